#pragma once
// Placing a staff's items at their beats once the song's grid is final
// (Staff::PlaceItemsAtBeats). One walk from the staff's timing start: notes
// and rests move to their beats' positions (inside a beat in proportion to
// their offset across the room it leaves free), bar lines to the ends of
// their measures, signs after the item before them and tempo directions to
// their beats; the beat table learns the tempo changes. The running x, the
// last items of each kind met and the measure's rest are the pass's state.

#include "core/items/StaffItem.h"
#include "core/song/PassObject.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace CantavoCore {

class BeatTable;

// Each beat's system as a walk of a staff's chain from its first item gives
// it: the system starts met so far, for the beats up to each item's. Taken
// item by item in chain order, then written to the beat table run by run.
// The runs' list is shared from staff to staff (a staff has a run a
// system), so one recorder lives at a time.
class BeatSystemRuns {
public:
    BeatSystemRuns();
    BeatSystemRuns(const BeatSystemRuns&) = delete;
    BeatSystemRuns& operator=(const BeatSystemRuns&) = delete;
    [[gnu::always_inline]] inline void Take(StaffItem* item);
    void Write(BeatTable& grid) const;
    StaffItem* Last() const { return m_last; }

private:
    struct Run {
        int from;
        int to;
        int system;
    };
    std::vector<Run>& m_runs;
    int m_systems = 0;
    int m_from = 0;
    StaffItem* m_last = nullptr;
};

void BeatSystemRuns::Take(StaffItem* item)
{
    if (item->flags & kItemSystemStart)
        ++m_systems;
    const int to = std::max<int>(item->beatNumber, 0);
    if (to > m_from) {
        if (!m_runs.empty() && m_runs.back().system == m_systems && m_runs.back().to == m_from)
            m_runs.back().to = to;
        else
            m_runs.push_back({m_from, to, m_systems});
        m_from = to;
    }
    m_last = item;
}

class BeatPlacement : PassObject {
public:
    // The walk always starts at the timing start; `last` is the beat it
    // stops at (Song::kWholeRange: the staff's end values are set too).
    BeatPlacement(Staff& staff, int last);

    void Run();

private:
    void Walk();
    // The steps for each item walked, inline in the walk. The glyphless
    // head of a chord stands for its first member.
    [[gnu::always_inline]] inline StaffItem* StandIn(StaffItem* item) const;
    [[gnu::always_inline]] inline static bool IsTempoDirection(StaffItem* item);
    void TempoDirection(StaffItem* current);
    // A note or rest moves to its beat, and its chord with it; the item
    // walked on from (the chord's head when it moved), or null when the
    // walk ends at a chord that belongs to a later beat.
    [[gnu::always_inline]] inline StaffItem* NoteOrRest(StaffItem* current);
    // How far a grace note moves: right before its note or after what
    // comes before it.
    int32_t GraceShift(StaffItem* current);
    // How far a note or rest inside its beat moves (never a grace note:
    // those stand by GraceShift).
    int32_t ShiftInsideBeat(StaffItem* current, int32_t offset);
    // The first bar line after the chord of `current`, as NextBar finds it.
    StaffItem* BarAfter(StaffItem* current);
    [[gnu::always_inline]] inline void OtherItem(StaffItem* current);
    void BarLine(StaffItem* current);
    // The x the next item starts from, after one that takes width.
    [[gnu::always_inline]] inline void Advance(StaffItem* current);
    // The staff's end values and the view's width.
    void Finish();
    // Each beat's system, as Staff::RecordBeatSystems gives it, read on
    // the walk from the first item, the items past the walk's end read
    // after it. False when the walk cannot stand for the staff's own walk
    // (not from the first item, or the chain or layout changed meanwhile).
    bool WriteRecordedSystems();

    // The farthest right a grace note may stand: its note's place less the
    // widths of the graces from it to the note (INT_MAX without a note at
    // the start of its beat).
    int32_t GraceRoomBeforeItsNote(StaffItem* grace) const;
    void MoveBeat(StaffItem* item, int beat);

    // Voices 1 to 8, and 0 for any other.
    static constexpr int kVoiceSlots = 9;
    [[gnu::always_inline]] inline static int VoiceSlot(StaffItem* item);

    Staff& m_staff;
    const int m_last;
    Song* m_song = nullptr;
    // The song's beat table, which the walk reads directly: the song keeps
    // it while a placement runs.
    BeatTable* m_grid = nullptr;
    bool m_pageView = false;
    bool m_fromFirst = false;
    uint32_t m_chainBefore = 0;

    // The walk.
    StaffItem* m_walked = nullptr;
    bool m_stopped = false;
    int m_x = 0;
    int m_prevX = 0;
    StaffItem* m_lastSpaced = nullptr;  // the last item that took width
    StaffItem* m_lastPlaced = nullptr;  // the last note or rest placed
    bool m_seenBar = false;
    // The last note or rest placed in each voice.
    StaffItem* m_lastInVoice[kVoiceSlots] = {};
    // The chain item walked, and the first bar line after it once looked
    // for (null when none follows), good while the chain is unchanged.
    StaffItem* m_item = nullptr;
    StaffItem* m_barAhead = nullptr;
    bool m_barAheadKnown = false;
    uint32_t m_barAheadChanges = 0;

    // The beats' systems read on the walk.
    std::optional<BeatSystemRuns> m_systems;
    bool m_recordingOnWalk = false;
    uint32_t m_relayoutsBefore = 0;

    // The measure walked: its notes and rests, its last rest, and the rest
    // to centre in it.
    int m_n = 0;
    StaffItem* m_lastRest = nullptr;
    StaffItem* m_centred = nullptr;
};

} // namespace CantavoCore
