// What the computer keyboard and a click on empty score do to a song: the
// arrow keys move the input between staves, the number keys set the value of
// the selection, and the score options' settings (visible beats, measure
// numbering, scaling, fonts, default instruments, interval labels).

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

// Ticks of the number keys 1 to 7, plain and with Shift; the two shortest
// values have no dotted form here.
struct NumberKeyValue {
    int32_t plain;
    int32_t shifted;
};
constexpr NumberKeyValue kNumberKeyValues[7] = {
    {60480, 90720}, {30240, 45360}, {15120, 22680}, {7560, 11340}, {3780, 5670}, {1890, 1890}, {945, 945},
};

constexpr const wchar_t* kNoRoomInMeasureMessage = L"The measure has no room for that value.";

} // namespace

// ---- keyboard and click commands -----------------------------------------------------

void Song::ActivateStaffAbove()
{
    if (!activeStaff)
        return;
    if (Staff* above = GetStaffAbove(activeStaff))
        above->MakeActive();
}

void Song::ActivateStaffBelow()
{
    if (!activeStaff)
        return;
    if (Staff* below = GetStaffBelow(activeStaff))
        below->MakeActive();
}

void Song::SelectBetweenCursors()
{
    Staff* staff = activeStaff;
    if (!staff || staff->hasSelection)
        return;
    StaffItem* first = staff->insertionItem;
    StaffItem* second = staff->previousInsertionItem;
    const int32_t x1 = first ? first->layoutX : 0;
    const int32_t x2 = second ? second->layoutX : 0;
    if (x1 == x2)
        return;
    StaffItem* left = x1 < x2 ? first : second;
    StaffItem* right = x1 < x2 ? second : first;
    for (StaffItem* item = left ? left->GetNext() : staff->firstItem; item; item = item->GetNext()) {
        item->SelectChord();
        staff->hasSelection = 1;
        if (item == right)
            break;
    }
    Refresh();
}

void Song::ChangeSelectedDurationByNumberKey(int key, uint32_t modifierFlags)
{
    // Even a key that sets nothing leaves a step to undo, as every key did.
    SaveUndoState();
    if (key < 1 || key > 7)
        return;
    const NumberKeyValue& value = kNumberKeyValues[key - 1];
    const int32_t ticks = (modifierFlags & kShiftModifier) ? value.shifted : value.plain;
    bool refused = false;
    for (Staff* staff : staves)
        refused = !staff->SetDurationOfSelection(ticks) || refused;
    if (refused)
        ::ShowSmallMessage(kNoRoomInMeasureMessage);
    MarkChanged();
    Relayout(0, kWholeRange);
    Refresh();
}

bool Staff::SetDurationOfSelection(int ticks)
{
    bool changed = false;
    bool refused = false;
    for (StaffItem* item = FirstNoteOrRest(); item; item = item->NextNoteOrRest()) {
        if (!item->IsAnySelected())
            continue;
        const int32_t before = item->GetMeasuredTicks();
        // A value inside a tuplet keeps the tuplet's span, any other its measure's length.
        const bool inTuplet = item->GetChordHead()->HasTupletRatio();
        const int32_t room = inTuplet ? TupletRoomAfter(item) : RoomAfterInMeasure(item);
        struct Kept {
            StaffItem* member;
            int32_t ticks;
            uint32_t flags;
        };
        std::vector<Kept> kept;
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if ((member->flags & kItemSelected) && IsNoteOrRestKind(member->kind)) {
                // The written value, which ChangeDuration takes back.
                RhythmWord ratio;
                member->GetTupletRatio(&ratio);
                const int32_t measured = member->GetDurationTicks();
                const int32_t written = ratio.numerator != 0 && ratio.denominator != 0
                                            ? measured * ratio.numerator / ratio.denominator
                                            : measured;
                kept.push_back({member, written, member->flags});
                member->ChangeDuration(ticks);
            }
        const int32_t grown = item->GetMeasuredTicks() - before;
        if (room >= 0 && grown > room) {
            // No rest after it to give the time: the value stays.
            for (const Kept& k : kept) {
                k.member->ChangeDuration(k.ticks);
                k.member->flags = k.flags;
            }
            refused = true;
            continue;
        }
        changed = changed || !kept.empty();
        if (room >= 0 && grown != 0)
            inTuplet ? KeepTupletSpanAfter(item, -grown) : KeepMeasureLengthAfter(item, -grown);
    }
    if (changed) {
        StampModificationTime();
        MarkSongChanged();
    }
    return !refused;
}

// ---- settings and queries ----------------------------------------------------------------

void Song::SetVisibleBeatRange(int first, int last)
{
    layout.firstVisibleBeat = first;
    layout.lastVisibleBeat = last > first ? last : timing.songLengthBeats;
}

void Song::SetMeasureNumbering(int mode)
{
    layout.measureNumbering = mode;
    if (mode == 0)
        return;
    if (Staff* top = GetTopStaff())
        top->showMeasureNumbers = 1;
}

Staff* Song::FindStaffByPartName(const std::wstring& name) const
{
    for (Staff* staff : staves)
        if (staff && !staff->partName.empty() && staff->partName == name)
            return staff;
    return staves.empty() ? nullptr : staves.front();
}

void Song::MarkSecondaryDominantAnswers()
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->MarkSecondaryDominantAnswer();
}

void Song::SetShowIntervalsWithBass(bool show)
{
    const uint8_t value = show ? 1 : 0;
    if (layout.showIntervalsWithBass == value)
        return;
    layout.showIntervalsWithBass = value;
    Refresh();
}

void Song::ApplyDefaultInstruments()
{
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        ClefDefinition clef;
        staff->GetClefAt(&clef, 1);
        if (const int32_t instrument = ::GetDefaultInstrument(clef.number); instrument != 0)
            staff->SetInstrument(static_cast<uint32_t>(instrument));
    }
    if (const int32_t chordDefault = ::GetDefaultInstrument(0); chordDefault != 0)
        chords.chordInstrument = chordDefault;
}

void Song::SetSelectedTextFont(FontRef font, uint32_t size)
{
    if (activeStaff)
        activeStaff->SetFontOfSelectedTextItems(std::move(font), size);
}

void Song::SetScaling(int percent)
{
    if (percent == layout.scaling)
        return;
    layout.scaling = percent;
    unsaved = 1;
    changed = 1;
}

} // namespace CantavoCore
