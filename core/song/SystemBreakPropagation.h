#pragma once
// Carrying a system break of the longest staff over to every other staff
// (Song::PropagateSystemBreak). Each staff is walked over its spaced items,
// its clef, key and meter in force set on the way, to the item where the
// break falls: that item or the one before it is marked, and in page view
// the courtesy clef, key signature and start repeat that open the next
// system are linked after it. The walk goes on from where the staff's last
// one stopped, so a relayout's breaks stay linear in the staff's length.

#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/song/PassObject.h"

#include <cstdint>

namespace CantavoCore {

class SystemBreakPropagation : PassObject {
public:
    SystemBreakPropagation(Song& song, Staff* longest, StaffItem* breakItem);

    void Run();

private:
    // The signs in force as the walk goes. The meter runs on from staff to
    // staff; the clef and key start from each staff's own.
    struct Signs {
        ClefDefinition clef{};
        KeyDefinition key{};
        StaffItem* keyItem = nullptr;
        MeterDefinition meter{};
        bool meterFromStaff = false;  // a time signature of this staff set the meter
    };
    // How the break falls on a staff.
    enum class BreakCase : char {
        kNone = 0,
        kBeforeNoteOrBar = 'a',  // a note or rest at the break, or a bar line after it: the item before
        kOnBar = 'b',            // a bar line at the break: the bar line itself
        kBeforeLater = 'c',      // any other item after the break: the item before
    };

    void PropagateTo(Staff* staff);
    // Where the staff's walk begins: where its last walk stopped, when the
    // chain is as it was and the break comes later.
    StaffItem* ResumeWalk();
    // The clef, key and meter an item sets or stands under. (These two run
    // for every item walked: inline in the walk.)
    static inline void Context(StaffItem* item, Signs& signs);
    // How the break falls at the item, if it does, the spaced item before
    // it `previous`.
    static inline BreakCase BreakAt(const StaffItem* item, const StaffItem* previous, int32_t breakTime);
    // Marks the break at the item as it falls.
    void Break(StaffItem* item);
    // The walk's stop, for a later break's walk on this staff.
    void KeepCursor(StaffItem* item, const Signs& before);
    // In page view, the items that open the next system after the marked one.
    void SystemStartItems();
    void Clef();
    void KeySignature();
    void StartRepeat();
    void Link(StaffItem* added);
    // Stamps an item made here with its place in time and the signs in force.
    void MarkAutomatic(StaffItem* item, int16_t beat) const;
    // The walk's stop moves over the items linked after the marked one.
    void KeepCursorOverLinks(uint32_t changesBeforeLinks);

    Song& m_song;
    Staff* const m_longest;
    StaffItem* const m_breakItem;
    int32_t m_breakTime = 0;
    uint32_t m_breakFlags = 0;
    Signs m_signs;
    Signs m_signsBefore;  // before the last clef, key or time signature walked

    // The staff walked.
    Staff* m_staff = nullptr;
    StaffItem* m_previous = nullptr;
    StaffItem* m_marked = nullptr;
    BreakCase m_case = BreakCase::kNone;

    // The system-start items: the item after the marked one, where the
    // next is linked, and the beat and time they take.
    StaffItem* m_following = nullptr;
    StaffItem* m_anchor = nullptr;
    int16_t m_markedBeat = 0;
    int32_t m_startTime = 0;
};

} // namespace CantavoCore
