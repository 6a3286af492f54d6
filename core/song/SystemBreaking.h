#pragma once
// Breaking the longest staff into systems and pages (Staff::BreakIntoSystems).
// One walk over the staff's spaced items from its timing start: each item
// takes its system, clef, key and measure, and its right end is measured
// against the limit of the system; where the limit is passed (or a break is
// fixed) the system ends after the last bar line or beat end met, the page
// ends when the next system would not fit on it, the finished system is
// justified while the pages wait for their layout, and in page view the
// courtesy clef, key signature and start repeat open the next system. Each
// break goes on to the other staves (SystemBreakPropagation).

#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/song/PassObject.h"

#include <cstdint>

namespace CantavoCore {

class SystemBreaking : PassObject {
public:
    SystemBreaking(Staff& staff, int first, int last);

    void Run();

private:
    // The context, the first limit and the page values; false when the
    // system leaves too little room beside its left margin to break at all.
    bool SetUp();
    void Walk();
    // The steps for each item walked. (The first five run for every item:
    // inline in the walk.)
    inline void SystemAndContext(StaffItem* x);
    // Breaks of an earlier pass move unless fixed.
    inline void MoveEarlierBreaks(StaffItem* x);
    // A kept break opens the next system at the item.
    inline void OpenKeptBreak(StaffItem* x);
    // The item's measure and right end; its chord width.
    inline int32_t RightEnd(StaffItem* x);
    // The item's share of its beat's free space, by its offset in the beat.
    inline int64_t ShareOfFreeSpace(StaffItem* x, int32_t offset);
    // Whether the right end the item sets is read again, before the next
    // item sets it, only by bar lines that end nothing by themselves.
    static bool OnlyPlainBarsBeforeNextRightEnd(StaffItem* x);
    // Whether the system ends at or before the item.
    inline bool BreakTest(const StaffItem* x) const;
    // The system ends at or before the item: after the item when it breaks,
    // else after the last bar line or beat end.
    void Break(StaffItem* x);
    // The last bar line and the last beat end met.
    inline void LastBarAndBeatEnd(StaffItem* x, int32_t chordWidth);
    // The music ends a system.
    void End();

    // A new break after the item, which closes the system walked.
    void NewBreak(StaffItem* breakItem, StaffItem* x);
    // The page ends after the break item when the new system would not fit on it.
    void BreakPage(StaffItem* breakItem, int32_t newSystem);
    // The finished system spread to its limit, the break item at its end.
    void JustifySystem(StaffItem* breakItem);
    // The limit and first beat of the system after the break item.
    void StartNextSystem(StaffItem* breakItem);
    // The courtesy clef, key signature and start repeat that open the
    // system after the break item.
    void SystemStartItems(StaffItem* breakItem, int32_t system);
    void StampSystemStart(StaffItem* item, StaffItem* breakItem, int32_t system) const;

    Staff& m_staff;
    const int m_first;
    const int m_last;
    Song* m_song = nullptr;
    BeatTable* m_table = nullptr;
    bool m_pageView = false;

    // The set-up.
    StaffItem* m_start = nullptr;
    int32_t m_extent = 0;
    int32_t m_pageHeight = 0;
    bool m_layoutPending = false;
    bool m_makesPages = false;

    // The running context.
    ClefDefinition m_clef{};
    KeyDefinition m_key{};
    MeterDefinition m_meter{};
    int32_t m_beatTicks = 15120;
    int32_t m_measure = 1;
    int32_t m_system = 0;
    bool m_keyMet = false;

    // The system walked: where it is full, how far its music reaches, and
    // the places it may end.
    int64_t m_limit = 0;
    int64_t m_right = 0;
    int32_t m_extra = 0;
    int m_systemFirstBeat = 1;
    StaffItem* m_lastBar = nullptr;
    StaffItem* m_lastBeatEnd = nullptr;
    StaffItem* m_previousBreak = nullptr;
    StaffItem* m_processedBefore = nullptr;  // counts once an item with a width was met
    StaffItem* m_lastWithWidth = nullptr;
    // How far below the paper's top the current system stands: a page's
    // first system at system 0's advance, each later one an advance lower.
    int64_t m_accumulatedHeight = 0;
    bool m_ended = false;
};

} // namespace CantavoCore
