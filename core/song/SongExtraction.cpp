// One staff turned into an orchestra part: a new song with a copy of the
// staff, of every voice or of one voice alone, whose gaps are filled with
// rests; runs of empty measures become multi-measure rests, the lyrics and
// texts come along, and the new song is shown at once.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int32_t kPartStaffY = 133;

// Rest codes: 176 + type, 0x2000 for a dot.
constexpr int kWholeRest = 177;
constexpr int kHalfRest = 178;
constexpr int kQuarterRest = 179;
constexpr int kEighthRest = 180;
constexpr int kSixteenthRest = 181;
constexpr int kThirtySecondRest = 182;
constexpr int kSixtyFourthRest = 183;
constexpr int kDot = 0x2000;
constexpr int kLongestTupletNumber = 30;   // the most a stored tuplet ratio keeps

struct GapRest {
    int code = 0;
    RhythmWord ratio{};
    int32_t fillerTicks = 0;   // a placeholder of this length when no value is exact
};

// The rests that fill a gap: whole, half, quarter, eighth, sixteenth and
// thirty-second rests from the longest, one dotted rest where the gap is
// exactly a dotted half, quarter or eighth, and for what is left below a
// thirty-second a rest of exactly that length.
std::vector<GapRest> RestsForGap(int32_t gap)
{
    std::vector<GapRest> rests;
    const auto take = [&](int code, int32_t ticks) {
        while (gap >= ticks) {
            rests.push_back({code});
            gap -= ticks;
        }
    };
    const auto takeDotted = [&](int code, int32_t ticks) {
        if (gap != ticks)
            return false;
        rests.push_back({kDot + code});
        gap = 0;
        return true;
    };
    take(kWholeRest, 60480);
    if (takeDotted(kHalfRest, 45360))
        return rests;
    take(kHalfRest, 30240);
    if (takeDotted(kQuarterRest, 22680))
        return rests;
    take(kQuarterRest, 15120);
    if (takeDotted(kEighthRest, 11340))
        return rests;
    take(kEighthRest, 7560);
    take(kSixteenthRest, 3780);
    take(kThirtySecondRest, 1890);
    if (gap <= 0)
        return rests;
    // Below a thirty-second: a sixty-fourth, a tuplet of a sixty-fourth or
    // of a thirty-second, else a placeholder of the exact length, so that
    // the part's measures keep their length.
    if (gap == 945) {
        rests.push_back({kSixtyFourthRest});
        return rests;
    }
    const int32_t base = gap > 945 ? 1890 : 945;
    for (int number = 2; number <= kLongestTupletNumber; ++number) {
        if ((gap * number) % base != 0)
            continue;
        const int32_t inTimeOf = gap * number / base;
        if (inTimeOf < 1 || inTimeOf > kLongestTupletNumber)
            continue;
        rests.push_back({base == 1890 ? kThirtySecondRest : kSixtyFourthRest,
                         RhythmWord{static_cast<int8_t>(number), static_cast<int8_t>(inTimeOf)}});
        return rests;
    }
    rests.push_back({kSixtyFourthRest, RhythmWord{}, gap});
    return rests;
}

// A part's name: the file name without its extension.
std::wstring WithoutExtension(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    const size_t separator = name.find_last_of(L"/\\");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    if (dot == std::wstring::npos || dot <= nameStart)
        return name;
    return name.substr(0, dot);
}

} // namespace

StaffItem* StaffItem::FindPreviousInVoice(int voice)
{
    if (!IsNoteOrRestKind(kind) && kind != kStaffItemBar)
        return nullptr;
    StaffItem* start = IsNoteOrRestKind(kind) ? GetChordHead() : this;
    if (!start)
        start = this;
    for (StaffItem* item = start->GetPrevious(); item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar)
            return item;
        StaffItem* head = item->GetChordHead();
        for (StaffItem* member = head ? head : item; member; member = member->GetNextInChord())
            if (IsNoteOrRestKind(member->kind) && member->GetVoice() == voice)
                return member;
    }
    return nullptr;
}

StaffItem* Staff::ExtractTrack(uint32_t voice)
{
    const int wanted = static_cast<int>(voice);
    StaffItem* head = nullptr;
    StaffItem* tail = nullptr;
    int64_t end = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        const bool noteOrRest = IsNoteOrRestKind(item->kind);
        if (!noteOrRest && item->kind != kStaffItemBar) {
            if (StaffItem* copy = item->Copy()) {
                StaffItem::AppendToChain(head, tail, copy);
                copy->SetVoice(1);
            }
            continue;
        }
        StaffItem* source = noteOrRest ? item->FindChordMemberByVoice(wanted) : item;
        if (!source)
            continue;
        if (StaffItem* previous = source->FindPreviousInVoice(wanted))
            end = static_cast<int64_t>(previous->GetTime()) + previous->GetDurationTicks();
        const int64_t gap = source->GetTime() - end;
        if (gap > 0)
            for (const GapRest& rest : RestsForGap(static_cast<int32_t>(std::min<int64_t>(gap, INT32_MAX)))) {
                StaffItem* made = CreateItem(kStaffItemRest, rest.code, 0);
                if (!made)
                    continue;
                made->SetTupletRatio(rest.ratio);
                if (rest.fillerTicks > 0) {
                    made->SetFillerLength(static_cast<uint32_t>(rest.fillerTicks));
                    made->flags |= kItemHidden;
                }
                StaffItem::AppendToChain(head, tail, made);
                end += made->GetDurationTicks();
            }
        StaffItem* copy = source->Copy();
        if (!copy)
            continue;
        StaffItem::AppendToChain(head, tail, copy);
        copy->SetVoice(1);
        end += source->GetDurationTicks();
    }
    return head;
}

void Staff::ExtractPart(uint32_t track)
{
    Song* source = song;
    if (!source)
        return;
    auto* part = new Song;
    auto* staff = new Staff(part);
    part->CopySettingsFrom(*source);
    staff->CopySettings(*this);
    part->SetViewMode(1);
    ::SetViewType(1);
    staff->yPosition = kPartStaffY;
    staff->showMeasureNumbers = 1;
    part->AppendStaff(staff);
    staff->ClearItems();

    StaffItem* chain = nullptr;
    if (track == 0) {
        SelectEveryItem();
        chain = CopySelectedItems();
    } else {
        chain = ExtractTrack(track);
    }
    if (chain) {
        staff->InsertClipboardItems(chain);
        StaffItem::DeleteChain(chain);
    }
    staff->DeselectAll();
    DeselectAll();
    part->RemoveSystemStartItemsAll(0, INT_MAX);

    const std::wstring name =
        WithoutExtension(source->CopyFileName()) + L"-part" + std::to_wstring(source->document.extractedPartCount);
    ++source->document.extractedPartCount;
    part->SetTitleFromString(name);

    ::SetNotationSong(part);
    ::AddTitleTab(part);
    ::HeaderViewConfigure(part);
    part->unsaved = 1;
    part->RelayoutAll();

    SelectAllTextItems();
    TextItem* texts = CopySelectedTextItems();
    DeselectTextItems();
    if (texts) {
        staff->firstTextItem = texts;
        // A copy carries no time of its own: it takes its source's, or every
        // syllable would gather on the part's first note.
        TextItem* original = firstTextItem;
        const Staff::LyricLookupPass lookups(*staff);
        for (TextItem* text = texts; text; text = static_cast<TextItem*>(text->GetNext())) {
            if (original) {
                text->time = original->time;
                original = static_cast<TextItem*>(original->GetNext());
            }
            text->SetStaff(staff);
            if (text->line != 0)
                text->anchorNote = staff->FindAnchorNoteAtTime(text->GetTime());
        }
        staff->DeselectTextItems();
    }

    // The condensing deletes rests; the texts stay out of its way meanwhile.
    TextItem* kept = staff->firstTextItem;
    staff->firstTextItem = nullptr;
    staff->CondenseRestMeasures();
    part->RelayoutAll();
    staff->firstTextItem = kept;
    staff->ReanchorTextItems();
    staff->LayoutTextItems(0, INT_MAX);

    const int32_t frameWidth = NotationViewFrame();
    const int64_t twiceFrame = 2 * static_cast<int64_t>(frameWidth);
    const double width = layoutWidth > twiceFrame ? layoutWidth + 200.0 : static_cast<double>(twiceFrame);
    const double height = std::max<double>(part->GetSystemLowestY(1), ::GetBoundsRect().size.height);
    ::ChangeViewSize(width, height);
    part->Refresh();
}

} // namespace CantavoCore
