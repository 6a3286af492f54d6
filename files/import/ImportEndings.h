#pragma once
// Ending marks and other directions of imported files: the play finds an
// ending by the beat its mark carries.

namespace CantavoCore {

class Song;
class Staff;
class StaffItem;

// A mark that only closes the ending before it: not drawn, no text, no
// width. The staff makes it; the caller links it. Null when none could be made.
StaffItem* MakeClosingEndingMark(Staff& staff);

// Each ending mark takes the beat after the bar line before it, the first
// beat of the measure it stands at; every other direction or symbol (a
// dynamic, a wedge) the beat of its note: the note or rest it stands
// before, or, where marks follow their note (`marksFollowTheirNote`), the
// one it stands after (the next one for a mark before any); the one after
// the last bar line when there is none. A segno, which the play obeys from
// the beat after its own, takes the beat before that of the note or rest it
// stands before (the bar line's before a measure's first). A tempo mark
// takes the beat the layout finds for it. The timing pass leaves these
// marks' beats as they are, and the layout and the drawing find them by
// it. Run after the timing pass.
void PlaceMarkBeats(Song& song, bool marksFollowTheirNote = false);

// An ending's bracket or a wedge reaches to the item where it stops (the
// bar line the ending closes, the note at the wedge's end). Run after the
// layout.
void ReachMarkTo(StaffItem* mark, const StaffItem* end);

// Each drawn ending mark of the staff reaches to the first bar line after
// it that is more than a single bar line (a repeat, a double or final bar
// line), or to the last bar line before the next ending mark. Run after
// the layout.
void ReachEndingsToTheirBars(Staff& staff);

} // namespace CantavoCore
