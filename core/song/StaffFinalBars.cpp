// Staff operations on measures and on the order of items: the final bar line
// of a staff or of the whole song, removing bar lines, splitting notes at
// their beat offsets after a melody is composed, inserting a clicked item so
// that its measure never overflows, the sizes an activity measures, and the
// items' horizontal order and offsets.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int32_t kWholeTicks = 60480;
constexpr int32_t kQuarterTicks = 15120;

// Pitched notes and rests that are not placeholders: the music a measure holds.
bool IsPitchedMusic(StaffItem* item)
{
    if (item->kind == kStaffItemNote)
        return item->GetPitch() != 0;
    return item->kind == kStaffItemRest && !(item->flags & kItemMeasureFiller);
}

// The written length of a duration code: the low four bits give the type,
// bit 13 the dotted value and, without it, bit 14 the double-dotted one.
// Type 8 is the hundred-twenty-eighth, which has no dotted value; a type
// past it has no length.
int32_t NominalTicks(uint32_t code)
{
    const uint32_t type = code & 0xF;
    const bool dotted = (code & kDurationDotted) != 0;
    const bool doubleDotted = !dotted && (code & kDurationDoubleDotted) != 0;
    if (type == 8)
        return dotted || doubleDotted ? 0 : kTicksPerSixtyFourth / 2;
    if (type > 8)
        return 0;
    const uint16_t column = dotted ? kDurationDotted : doubleDotted ? kDurationDoubleDotted : 0;
    return DurationCodeTicks(static_cast<uint16_t>(type | column));
}

// The longest written value not above the ticks, as a note shortened to them
// takes it; 0 when none is.
int32_t WrittenTicksAtMost(int32_t ticks)
{
    const WrittenValueRow* values = WrittenValueTable();
    for (int i = 0; i < kWrittenValueRows; ++i)
        if (values[i].ticks <= ticks)
            return values[i].ticks;
    return 0;
}

} // namespace

// ---- final bar lines --------------------------------------------------------------------

void Staff::AppendFinalBar()
{
    StaffItem* last = lastItem;
    if (!last)
        return;
    if (last->kind == kStaffItemBar) {
        last->flags |= kBarSegmentEnd;
        StampModificationTime();
        return;
    }
    if (IsNoteOrRestKind(last->kind)) {
        if (last->beatNumber < 0)
            last->beatNumber = 0;
        const int32_t beatTicks = song && song->beatTable ? song->beatTable->GetBeatTicks(last->beatNumber) : 0;
        // A last note that ends a run inside its beat keeps its length; one
        // that starts a beat, or a measure, fills the beat.
        const bool keeps = last->GetPrevious() != last->PreviousBar() && last->GetBeatOffset() != 0;
        if (!keeps && last->GetDurationTicks() < beatTicks)
            last->SetDurationFromTicks(beatTicks);
    }
    StaffItem* bar = CreateItem(kStaffItemBar, kBarThinDouble, 0);
    AppendAndReindex(bar);
    bar->flags |= kBarSegmentEnd;
    StampModificationTime();
    MarkSongChanged();
}

void Song::CompleteFinalBars()
{
    for (Staff* staff : staves)
        if (staff && staff->firstItem)
            staff->AppendFinalBar();
    Relayout(0, kWholeRange);
    Refresh();
}

void Song::CopyFinalBarTypeToStudentStaves()
{
    Staff* model = FindReadOnlyStaffBelow(0);
    StaffItem* modelBar = model ? model->LastBar() : nullptr;
    if (!modelBar)
        return;
    const uint16_t code = static_cast<uint16_t>(modelBar->itemCode);
    for (Staff* staff : staves) {
        if (!staff || !(staff->flags & kStaffStudent))
            continue;
        StaffItem* bar = staff->LastBar();
        if (bar && !bar->NextNoteOrRest()) {
            bar->SetItemType(code);
            staff->StampModificationTime();
        }
    }
}

// ---- removing bar lines --------------------------------------------------------------------

void Staff::RemoveBarLines()
{
    bool removed = false;
    for (StaffItem* item = firstItem; item;) {
        StaffItem* following = item->next;
        if (item->kind == kStaffItemBar) {
            DeleteItem(item);
            removed = true;
        }
        item = following;
    }
    ReindexItems();
    if (removed) {
        StampModificationTime();
        MarkSongChanged();
    }
}

void Song::RemoveBarLinesOnAllStaves() { ForEachStaff(&Staff::RemoveBarLines); }

// ---- splitting notes --------------------------------------------------------------------------

void Staff::SplitNotesAtMeasureEnds()
{
    timingStart = firstItem;
    RecalculateTiming(0, INT_MAX);
    bool split = false;
    for (StaffItem* note = FirstNoteFrom(firstItem); note; note = note->GetNextNote()) {
        const int32_t length = note->GetDurationTicks();
        const int32_t offset = note->GetBeatOffset();
        // A grace note takes no time, and a tuplet's values hold no part of it.
        if (offset == 0 || length <= offset || note->IsGrace() || note->HasTupletRatio())
            continue;
        // The first part takes the longest value within the offset, the second
        // all that is left, which is more than length - offset when no written
        // value reaches the offset. A note whose second part no value holds
        // (off the grid an incomplete tuplet left) stays whole, so that the
        // staff keeps its length.
        const int32_t kept = WrittenTicksAtMost(offset);
        bool written = false;
        WrittenValueForTicks(length - kept, &written);
        if (kept == 0 || !written)
            continue;
        StaffItem* second = CreateItem(kStaffItemNote, note->itemCode, note->GetPitch());
        if (!second)
            continue;
        second->SetTupletRatio(RhythmWord{});
        second->ChangeDuration(length - kept);
        note->SetDurationAtMostTicks(offset);
        if (!InsertItemAfter(note, second)) {
            delete second;
            note->ChangeDuration(length);
            continue;
        }
        split = true;
        note = second;
    }
    if (split)
        StampModificationTime();
}

// ---- inserting into a measure ---------------------------------------------------------------

StaffItem* Staff::InsertItemIntoMeasure(StaffItem* after, int kind, uint32_t code, int pitch)
{
    if (after && !ContainsItem(after))
        return nullptr;
    int32_t fill = 0;
    if (after) {
        fill = MeasureFillBefore(after);
        // Without a bar line before it the measure starts with the chain,
        // its first item included.
        const bool barBefore = after->kind == kStaffItemBar || after->PreviousBar();
        if (!barBefore && firstItem && IsPitchedMusic(firstItem))
            fill += firstItem->GetMeasuredTicks();
    }
    MeterDefinition meter;
    if (after)
        after->GetMeter(&meter);
    else if (song)
        song->GetActiveMeter(&meter);
    else
        meter = this->meter;
    const int32_t measure = meter.beatsPerMeasure * meter.beatValueIn64ths * kTicksPerSixtyFourth;
    if (measure <= fill)
        return nullptr;
    const int32_t room = measure - fill;
    StaffItem* item = CreateItem(static_cast<int16_t>(kind), static_cast<uint16_t>(code), static_cast<int16_t>(pitch));
    if (!item)
        return nullptr;
    const bool fits = NominalTicks(code) <= room || item->FitsDuration(room);
    if (!fits || !InsertItemAfter(after, item)) {
        item->DeleteChordMembers();
        delete item;
        return nullptr;
    }
    StampModificationTime();
    if (song)
        song->unsaved = 1;
    return item;
}

// ---- measuring a staff ---------------------------------------------------------------------

int Staff::CountBeatsOfPitchedMusic() const
{
    int32_t beatTicks = kQuarterTicks;
    int64_t sum = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemTimeSignature)
            beatTicks = item->GetBeatTicks();
        else if (IsPitchedMusic(item))
            sum += item->GetMeasuredTicks();
    }
    const int64_t beats = beatTicks == 0 ? sum : sum / beatTicks;
    return static_cast<int>(std::clamp<int64_t>(beats, INT_MIN, INT_MAX));
}

int Staff::GetShortestDuration() const
{
    int32_t shortest = kWholeTicks;
    if (!firstItem)
        return shortest;
    for (StaffItem* item = firstItem; item; item = item->NextNoteOrRest()) {
        const int32_t length = item->GetDurationTicks();
        if (length != 0 && length < shortest)
            shortest = length;
    }
    return shortest;
}

// ---- order and offsets of the items ----------------------------------------------------------

void Staff::SortItemsByX()
{
    std::vector<StaffItem*> items;
    for (StaffItem* item = firstItem; item; item = item->next)
        items.push_back(item);
    // The key is the left edge cut to a whole number; equal keys keep their order.
    const auto key = [](const StaffItem* item) { return std::trunc(item->Marks().frameRect.origin.x); };
    if (std::is_sorted(items.begin(), items.end(), [&](StaffItem* a, StaffItem* b) { return key(a) < key(b); }))
        return;
    std::stable_sort(items.begin(), items.end(), [&](StaffItem* a, StaffItem* b) { return key(a) < key(b); });
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->previous = i > 0 ? items[i - 1] : nullptr;
        items[i]->next = i + 1 < items.size() ? items[i + 1] : nullptr;
    }
    firstItem = items.front();
    lastItem = items.back();
    ++chainChanges;
    StampModificationTime();
    MarkSongChanged();
}

void Staff::ResetItemX()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        item->SetX(0);
    MarkSongChanged();
}

void Staff::ContributeKeyedPositions()
{
    if (!song)
        return;
    for (StaffItem* item = firstItem; item; item = item->NextSpacedItem()) {
        if (!IsNoteOrRestKind(item->kind))
            continue;
        const int offset = item->GetX();
        if (offset == 0)
            continue;
        const int32_t time = item->GetTime();
        if (std::abs(offset) > song->GetKeyedValue(time))
            song->SetKeyedValue(time, offset);
    }
}

} // namespace CantavoCore
