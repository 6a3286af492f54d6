#pragma once
// The marks an import hangs on notes (dynamics, wedges, tempo marks,
// fermatas) stand at these offsets from their staff, the nearest places to
// it: each time the song is laid out, each still there moves out past the
// notes it stands by, the directions of a staff move apart, and the staves
// move apart where a mark needs the room. What the spacing adds to a mark's
// offsets is the layout's: it is taken back before the next layout, left
// out of the record, and a mark the user placed is never moved.

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace CantavoCore {

class Song;
class Staff;
class StaffItem;

// A direction's offset from its staff: a dynamic or wedge just under the
// staff's lowest line (clear of a lower staff of the part) or over its top
// line; a tempo mark and a fermata over the top line, an inverted fermata
// under the bottom one.
constexpr int kDynamicBelowStaff = -35;
constexpr int kDynamicAboveStaff = -125;
constexpr int kWedgeBelowStaff = -29;
constexpr int kWedgeAboveStaff = -108;
constexpr int kTempoMarkAboveStaff = -120;
constexpr int kFermataOverStaff = -110;
constexpr int kFermataUnderStaff = -40;
constexpr int kFermataOver = 138;
constexpr int kFermataUnder = 139;

// How far a staff's marks reach from its base: the lowest bottom of those
// below it, the highest top of those above.
struct MarkReach {
    double below = std::numeric_limits<double>::lowest();
    double above = std::numeric_limits<double>::max();
    // How high the staff's notes reach (filled where the staff above has a
    // lyric line, which must stand clear of them).
    double notesTop = std::numeric_limits<double>::max();
};

// Each mark of the staff still at its import's place stands clear of the
// notes it stands by. `wedgeEnds`: the time each wedge reaches. Run after
// the layout.
MarkReach StandMarksClearOfNotes(Staff& staff, const std::map<const StaffItem*, int32_t>& wedgeEnds = {});

// No two of the staff's dynamics, wedges, segni, codas and direction words
// touch: each moves right past those before it that it would touch (a wedge
// keeps its end). Run after the marks stand clear of the notes.
void KeepMarksApart(Staff& staff);

// Where a staff's marks or lyric lines would reach into the staff below it
// or its notes (or a mark over that staff into the one above), that staff
// and those under it move down.
void MakeRoomForMarks(std::vector<Staff*> staves, const std::map<const Staff*, MarkReach>& reaches);

// Takes back what the last spacing of the song's directions added to their
// offsets, so that the layout and the next spacing start from the marks'
// own places.
void TakeBackDirectionSpacing(Song& song);

// The layout's spacing of the song's directions: takes back the last, then
// on each staff stands the marks clear of their notes and keeps them apart
// (remembering what it added), and makes room between the staves.
// `wedgeEnds` as for StandMarksClearOfNotes; a wedge without an entry
// reaches the last note, rest or bar line its width reaches.
void SpaceDirections(Song& song, const std::map<const StaffItem*, int32_t>& wedgeEnds = {});

} // namespace CantavoCore
