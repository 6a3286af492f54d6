// Rests that fill measures: the hidden placeholder rests that keep every
// measure of a guided staff full, the leading rests copied from a guide
// staff, and multi-measure rests for extracted parts.

#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

namespace {

constexpr int kPlaceholderRestCode = 177;

// A meter's full measure from its figures; 0 for a meter without a
// denominator, which leaves its measures unfilled.
int32_t FullMeasureTicks(const MeterDefinition& meter)
{
    if (meter.denominator == 0)
        return 0;
    return meter.numerator * (64 / meter.denominator) * kTicksPerSixtyFourth;
}

} // namespace

int32_t Staff::FillLength(const MeterDefinition& meter, int32_t beatTicks, bool firstMeasure) const
{
    // Only the first measure is a pickup; every measure after the first bar
    // line is full.
    if (firstMeasure && song) {
        const int32_t beats = meter.beatsPerMeasure - song->timing.firstBeatInMeasure + 1;
        const int32_t length = (beats == meter.beatsPerMeasure ? 0 : beats) * beatTicks + song->timing.timingMaximum;
        if (length != 0)
            return length;
    }
    return FullMeasureTicks(meter);
}

void Staff::RefillMeasuresWithRests()
{
    if (!(flags & kStaffGuided))
        return;
    StaffItem* resume = insertionItem;
    const uint32_t index = insertionIndex;
    MeterDefinition meter;
    GetMeterAt(&meter, 1);
    const int32_t beatTicks = meter.beatValueIn64ths * kTicksPerSixtyFourth;
    bool firstMeasure = true;
    int32_t length = FillLength(meter, beatTicks, firstMeasure);
    DeselectAll();
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            item->flags |= kItemMeasureFiller;

    int32_t sum = 0;
    bool inserted = false;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (IsNoteOrRestKind(item->kind)) {
            if (item->flags & kItemMeasureFiller) {
                item->Select();
                hasSelection = 1;
                if (item == resume)
                    resume = item->GetNext();
            } else {
                sum += item->GetMeasuredTicks();
            }
        } else if (item->kind == kStaffItemBar) {
            item->flags |= kItemMeasureFiller;
            // The nested deletion and insertion must not start the fill again.
            flags &= ~kStaffGuided;
            if (hasSelection)
                DeleteSelectedItems();
            if (length > sum) {
                StaffItem* rest = CreateItem(kStaffItemRest, kPlaceholderRestCode, 0);
                rest->flags |= kItemHidden;
                rest->SetFillerLength(static_cast<uint32_t>(length - sum));
                // The re-index of the insertion gives the rest the bar line's context.
                InsertItemAfter(item->GetPrevious(), rest);
                inserted = true;
            }
            flags |= kStaffGuided;
            sum = 0;
            firstMeasure = false;
            length = FillLength(meter, beatTicks, firstMeasure);
        } else if (item->kind == kStaffItemTimeSignature) {
            // After music in the first measure the new meter counts the
            // measure whole: the pickup that the timing finds there depends
            // on this fill's own rest, and the fill would change it on every
            // run.
            item->GetMeter(&meter);
            length = FillLength(meter, beatTicks, firstMeasure && sum == 0);
        }
    }
    if (!inserted)
        ::UnselectCurrentTool();

    insertionIndex = index;
    if (firstItem) {
        StaffItem* atIndex = GetItemAtIndex(index);
        if (atIndex && atIndex->kind == kStaffItemBar) {
            atIndex->flags |= kItemMeasureFiller;
            insertionIndex = index + 1;
        }
    }
    insertionItem = lastItem;
    for (StaffItem* item = resume; item; item = item->GetNext()) {
        StaffItem* following = item->GetNext();
        if (following && following->kind == kStaffItemRest) {
            insertionItem = item;
            break;
        }
    }
    if (song)
        song->RelayoutAll();
}

void Staff::CopyLeadingRestsFromGuide()
{
    if (!guideStaff || !guideStaff->firstItem)
        return;
    StaffItem* item = guideStaff->firstItem;
    while (item && !IsNoteOrRestKind(item->kind))
        item = item->GetNext();
    for (; item && item->kind == kStaffItemRest; item = item->GetNext()) {
        int code = item->itemCode;
        if (item->IsDotted())
            code |= kDurationDotted;
        if (StaffItem* copy = CreateItem(kStaffItemRest, code, 0))
            AppendItem(copy);
    }
}

void Staff::CondenseRestMeasures()
{
    bool noteSeen = false;
    bool runOpen = false;
    StaffItem* runFirst = nullptr;
    StaffItem* runLast = nullptr;
    int measures = 0;
    bool condensed = false;

    const auto closeRun = [&]() {
        if (runOpen && measures >= 2) {
            runFirst->SetDurationCode(kMultiMeasureRestCode);
            runFirst->CalculateWidth();
            runFirst->SetMeasureCount(measures);
            for (StaffItem* item = runFirst->GetNext(); item; item = item->GetNext()) {
                item->Select();
                if (item == runLast)
                    break;
            }
            condensed = true;
        }
        runOpen = false;
    };

    StaffItem* before = nullptr;
    for (StaffItem* item = firstItem; item; before = item, item = item->GetNext()) {
        switch (item->kind) {
        case kStaffItemRest:
            // A measure starts after a bar line, and after the clef, key or
            // meter that a new measure may open with.
            if (!runOpen && (!noteSeen || (before && (before->kind == kStaffItemBar || IsSignatureKind(before->kind))))) {
                runOpen = true;
                runFirst = runLast = item;
                measures = 0;
            }
            break;
        case kStaffItemBar:
            if (runOpen) {
                ++measures;
                runLast = before;
                if (item == lastItem)
                    closeRun();
            }
            break;
        case kStaffItemNote:
            noteSeen = true;
            closeRun();
            break;
        case kStaffItemClef:
        case kStaffItemKeySignature:
        case kStaffItemTimeSignature:
            // A change of clef, key or meter stays in the part: it ends the run.
            closeRun();
            break;
        default:
            break;
        }
    }
    if (condensed)
        DeleteSelectedItems();
}

} // namespace CantavoCore
