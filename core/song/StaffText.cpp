// The staff's chain of text items, the lyric line geometry, the note
// look-ups that lyrics rely on, and the passes that lay out and draw the
// text items.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace CantavoCore {

namespace {

// A note that can carry a syllable: not the continuation of a tie or a
// slur, and not visual only.
bool IsAnchorEligible(StaffItem* item)
{
    return item->kind == kStaffItemNote && !item->IsTiedBackward() && !item->IsSlurMiddle() &&
           !(item->flags & kItemVisualOnly);
}

// The anchor walk: the last eligible note at or left of `at` unless a rest
// lies between, else the first eligible note right of it.
template <typename Position, typename Where>
StaffItem* FindAnchor(StaffItem* first, Position at, Where where, Staff::LyricLookup::Anchors* anchors)
{
    if (anchors) {
        // The walk below, searched: it stops at the first eligible note
        // right of `at`, holding the one before unless a rest left of `at`
        // lies between them.
        if (!anchors->made) {
            anchors->made = true;
            int64_t earliestRest = INT64_MAX;
            for (StaffItem* item = first; item; item = item->GetNext()) {
                const int64_t itemAt = where(item);
                if (item->kind == kStaffItemRest) {
                    earliestRest = std::min(earliestRest, itemAt);
                } else if (IsAnchorEligible(item)) {
                    anchors->earliestRestBefore.push_back(earliestRest);
                    earliestRest = INT64_MAX;
                    anchors->latest.push_back(anchors->notes.empty() ? itemAt : std::max(anchors->latest.back(), itemAt));
                    anchors->notes.push_back(item);
                }
            }
            anchors->earliestRestBefore.push_back(earliestRest);
        }
        const int64_t place = at;
        const size_t right = static_cast<size_t>(
            std::upper_bound(anchors->latest.begin(), anchors->latest.end(), place) - anchors->latest.begin());
        const bool holds = right > 0 && anchors->earliestRestBefore[right] >= place;
        if (right < anchors->notes.size())
            return holds ? anchors->notes[right - 1] : anchors->notes[right];
        return holds ? anchors->notes[right - 1] : nullptr;
    }
    StaffItem* candidate = nullptr;
    for (StaffItem* item = first; item; item = item->GetNext()) {
        const Position itemAt = where(item);
        if (item->kind == kStaffItemRest) {
            if (itemAt < at)
                candidate = nullptr;
        } else if (IsAnchorEligible(item)) {
            if (at < itemAt)
                return candidate ? candidate : item;
            candidate = item;
        }
    }
    return candidate;
}

TextItem* NextText(StaffItem* item) { return static_cast<TextItem*>(item->GetNext()); }

} // namespace

int32_t Staff::GetLyricLineY(int line) const
{
    return static_cast<int32_t>(std::trunc(lyricBaseline)) - (line - 1) * lyricLineSpacing;
}

StaffItem* Staff::FindAnchorNoteAt(uint32_t x) const
{
    // Unsigned comparisons: a negative layout x lies right of every x.
    return FindAnchor(firstItem, x, [](StaffItem* item) { return static_cast<uint32_t>(item->layoutX); },
                      lyricLookup.active ? &lyricLookup.byX : nullptr);
}

StaffItem* Staff::FindAnchorNoteAtTime(int32_t time) const
{
    return FindAnchor(firstItem, time, [](StaffItem* item) { return item->GetTime(); },
                      lyricLookup.active ? &lyricLookup.byTime : nullptr);
}

void Staff::AppendTextItem(TextItem* item)
{
    if (!item)
        return;
    item->next = nullptr;
    TextItem* last = nullptr;
    if (m_appendedText && m_appendedTextHead == firstTextItem && !m_appendedText->GetNext()) {
        // A reader appends every syllable of a long song: no walk for each.
        last = m_appendedText;
    } else {
        last = firstTextItem;
        while (last && last->GetNext())
            last = NextText(last);
    }
    item->previous = last;
    if (last)
        last->next = item;
    else
        firstTextItem = item;
    item->staff = this;
    m_appendedText = item;
    m_appendedTextHead = firstTextItem;
}

int32_t Staff::GetLyricLineOffset(int line) const
{
    return static_cast<int32_t>(std::trunc(static_cast<float>((line - 1) * lyricLineSpacing + yPosition) - lyricBaseline));
}

bool Staff::HasLyrics() const
{
    for (TextItem* item = firstTextItem; item; item = NextText(item))
        if (item->line != 0)
            return true;
    return false;
}

void Staff::LayoutTextItems(int32_t first, int32_t last)
{
    const bool pageView = song && song->layout.viewMode == kPageView;
    const int64_t from = song ? song->GetBeatPosition(first) : 0;
    const int64_t to = last == 2147483647 || !song ? int64_t{2147483647} : song->GetBeatPosition(last);
    // Laying a syllable out changes no note, so the lookups of one pass may
    // go on from each other.
    const LyricLookupPass lookups(*this);
    for (TextItem* item = firstTextItem; item;) {
        if (item->text.empty()) {
            TextItem* following = NextText(item);
            UnlinkTextItem(item);
            delete item;
            item = following;
            continue;
        }
        const int32_t beat = item->beatNumber < 0 ? 0 : item->beatNumber;
        if (beat > last)
            break;
        bool layOut = false;
        if (pageView) {
            layOut = first <= beat;
        } else {
            const int64_t x = item->layoutX;
            const int64_t width = item->GetDrawWidth();
            layOut = (x < from && from < x + width) || (from <= x && x <= to);
        }
        if (layOut) {
            // Free text that cannot be measured yet (the score was never
            // drawn) is laid out at its first drawing that can.
            item->flags |= TextItem::kTextNeedsLayout;
            item->UpdateLayout(this);
        }
        // Only now: a lyric line laid out again takes back the parts it
        // carried over to later systems (deleting them) and may carry a new
        // part over, which comes next.
        item = NextText(item);
    }
}

void Staff::LayoutTextItemsAll() { LayoutTextItems(0, 2147483647); }

bool Staff::ClaimLyricRoom(uint32_t pass)
{
    const LyricLookupPass lookups(*this);
    // The last word of each line and voice so far.
    std::map<std::pair<int32_t, int>, TextItem::PendingSyllable> pending;
    for (TextItem* item = firstTextItem; item; item = NextText(item))
        if (item->line > 0) {
            // The item may not have been laid out yet (read from a file).
            item->staff = this;
            item->ClaimSyllableRoom(pass, pending[{item->line, item->voice}]);
        }
    const bool claimed = !pending.empty();
    for (auto& [line, last] : pending)
        last.Give(pass, 0);
    return claimed;
}

void Staff::ReanchorTextItems()
{
    for (TextItem* item = firstTextItem; item; item = NextText(item)) {
        if (!item->anchorNote || item->line == 0)
            continue;
        item->time = item->anchorNote->GetTime();
        item->layoutX = item->anchorNote->layoutX;
        item->SetBeatNumber(item->anchorNote->beatNumber);
    }
}

int32_t Staff::ClampLyricLines()
{
    int32_t highest = 0;
    for (TextItem* item = firstTextItem; item; item = NextText(item)) {
        if (item->line > lyricLineCount)
            item->line = lyricLineCount;
        highest = std::max(highest, item->line);
    }
    return highest;
}

void Staff::DrawTextItemsForPage(int32_t page)
{
    if (!song)
        return;
    const int32_t nextFirstSystem = song->GetPageFirstSystem(page + 1);
    int64_t from = song->GetSystemStartPosition(song->GetPageFirstSystem(page));
    const int64_t to = nextFirstSystem == 2147483647 ? int64_t{2147483647} : song->GetSystemStartPosition(nextFirstSystem);
    if (page == 1)
        from = static_cast<int64_t>(std::trunc(static_cast<double>(from) - song->GetFirstSystemLeftMargin()));
    for (TextItem* item = firstTextItem; item; item = NextText(item)) {
        // A syllable follows its note onto the note's page.
        const int64_t x = item->anchorNote ? item->anchorNote->layoutX : item->layoutX;
        if (from <= x && x < to)
            item->Draw();
    }
}

void Staff::HideTextItems()
{
    for (TextItem* item = firstTextItem; item; item = NextText(item))
        item->flags |= kItemHidden;
}

void Staff::ShowTextItems()
{
    for (TextItem* item = firstTextItem; item; item = NextText(item))
        item->flags &= ~uint32_t{kItemHidden};
}

TextItem* Staff::AddTextItemFromEditor(TextEditorHandle editor)
{
    if (!editor)
        return nullptr;
    const Platform::CGRect frame = ::TextEditorGetFrame(editor);
    auto* item = new TextItem(this);
    int32_t beat = 0;
    int32_t system = 0;
    int32_t x = static_cast<int32_t>(std::trunc(frame.origin.x));
    if (song)
        song->LocatePoint(&beat, &system, &x, nullptr, nullptr, frame.origin.x, frame.origin.y);
    item->layoutX = x;
    item->systemIndex = system;
    item->beatNumber = static_cast<int16_t>(beat);
    item->xOffsetFromBeat = song ? x - song->GetBeatPosition(beat) : 0;
    item->yOffsetFromBaseline = static_cast<int32_t>(std::trunc(GetYPositionAt(x) - frame.origin.y));
    item->SetMark(&StaffItemMarks::frameRect, frame);
    item->SetEditField(editor);
    ::TextEditorSetLinkedBeat(editor, beat);
    TextItem* last = firstTextItem;
    while (last && last->GetNext())
        last = static_cast<TextItem*>(last->GetNext());
    InsertTextItemAfter(last, item);
    return item;
}

void Staff::DeleteTextItemOfEditor(TextEditorHandle editor)
{
    for (StaffItem* t = firstTextItem; t; t = t->GetNext()) {
        auto* item = static_cast<TextItem*>(t);
        if (!item->IsEditedBy(editor))
            continue;
        UnlinkTextItem(item);
        delete item;
        RelinkTextItems();
        return;
    }
}

void Staff::UnlinkTextItem(TextItem* item)
{
    if (!item)
        return;
    m_appendedText = nullptr;
    if (item->previous)
        item->previous->next = item->next;
    else if (firstTextItem == item)
        firstTextItem = static_cast<TextItem*>(item->next);
    if (item->next)
        item->next->previous = item->previous;
    item->next = nullptr;
    item->previous = nullptr;
}

int32_t Staff::LyricLineAtY(float y) const
{
    // Lines are measured from the top of the system: in page view the system
    // that holds y, in panorama view the first system's height.
    double top = 0;
    if (song)
        top = song->layout.viewMode == kPageView ? song->GetSystemYOnPage(song->SystemAtY(y)) : song->GetSystemHeight(0);
    const double b = static_cast<double>(yPosition) - lyricBaseline + top;
    for (int32_t n = 1; n <= lyricLineCount; ++n) {
        const double upper = b + static_cast<double>(n - 2) * lyricLineSpacing;
        const double lower = b + static_cast<double>(n - 1) * lyricLineSpacing;
        if (upper < y && y < lower)
            return n;
    }
    return 0;
}

StaffItem* Staff::FindAnchorNoteNearX(int32_t systemIndex, float x, float xOffset) const
{
    int64_t start = static_cast<int64_t>(xOffset);
    if (song)
        start = static_cast<int64_t>(std::trunc(static_cast<double>(song->GetSystemStartPosition(systemIndex)) + xOffset));
    StaffItem* item = firstItem;
    while (item && item->layoutX < start)
        item = item->GetNext();
    StaffItem* found = nullptr;
    for (; item; item = item->GetNext()) {
        if (!IsAnchorEligible(item))
            continue;
        if (item->systemIndex > systemIndex || std::trunc(item->Marks().frameRect.origin.x) > x)
            break;
        found = item;
    }
    return found;
}

namespace {

// A syllable at a note's own time stays there, inside a slur too: a file
// that gives each slurred note its syllable (a phrase mark, not a melisma)
// would otherwise pile the syllables up on the slur's first note.
bool TakesSyllableAtOwnTime(StaffItem* note)
{
    return IsAnchorEligible(note) ||
           (note->IsSlurMiddle() && !note->IsTiedBackward() && !(note->flags & kItemVisualOnly));
}

// A note a later syllable may hold on to: not a tie's or slur's continuation.
bool HoldsLaterSyllables(StaffItem* note) { return !note->IsTiedBackward() && !note->IsSlurMiddle(); }

} // namespace

StaffItem* Staff::FindLyricNoteAt(int32_t time) const
{
    LyricLookup& lookup = lyricLookup;
    if (!lookup.active) {
        StaffItem* previousNote = nullptr;
        for (StaffItem* item = firstItem; item; item = item->GetNext()) {
            // A syllable at a grace note's time belongs to the note the grace
            // leads to, which starts at the same time.
            if (item->kind != kStaffItemNote || item->IsGrace())
                continue;
            const int32_t start = item->GetTime();
            if (start == time && TakesSyllableAtOwnTime(item))
                return item;
            if (start > time && previousNote)
                return previousNote;
            if (HoldsLaterSyllables(item))
                previousNote = item;
        }
        return nullptr;
    }
    if (!lookup.made) {
        // The walk above, written down once: what it carries from note to
        // note depends on no time.
        lookup.made = true;
        lookup.notes.clear();
        lookup.owners.clear();
        lookup.firstHeld = 0;
        StaffItem* previousNote = nullptr;
        int32_t latestStart = INT32_MIN;
        for (StaffItem* item = firstItem; item; item = item->GetNext()) {
            if (item->kind != kStaffItemNote || item->IsGrace())
                continue;
            const int32_t start = item->GetTime();
            if (!previousNote)
                lookup.firstHeld = lookup.notes.size() + 1;
            else
                latestStart = std::max(latestStart, start);
            lookup.notes.push_back({item, previousNote, latestStart});
            if (TakesSyllableAtOwnTime(item))
                lookup.owners.emplace_back(start, lookup.notes.size() - 1);
            if (HoldsLaterSyllables(item))
                previousNote = item;
        }
        std::sort(lookup.owners.begin(), lookup.owners.end());
    }
    // The walk stops at the first note that starts at the time and takes
    // the syllable, or at the first later one with a note before it.
    size_t owner = SIZE_MAX;
    const auto found = std::lower_bound(lookup.owners.begin(), lookup.owners.end(), std::make_pair(time, size_t{0}));
    if (found != lookup.owners.end() && found->first == time)
        owner = found->second;
    const auto held = std::upper_bound(lookup.notes.begin() + static_cast<std::ptrdiff_t>(std::min(lookup.firstHeld, lookup.notes.size())),
                                       lookup.notes.end(), time,
                                       [](int32_t t, const LyricLookup::Note& n) { return t < n.latestStart; });
    const size_t later = static_cast<size_t>(held - lookup.notes.begin());
    if (owner < later)
        return lookup.notes[owner].note;
    if (later < lookup.notes.size())
        return lookup.notes[later].previousNote;
    return nullptr;
}

int Staff::InsertTextItemAfter(TextItem* after, TextItem* item)
{
    if (!item)
        return RelinkTextItems();
    if (!after) {
        item->next = firstTextItem;
        firstTextItem = item;
        return RelinkTextItems();
    }
    for (StaffItem* t = firstTextItem; t; t = t->GetNext()) {
        if (t != after)
            continue;
        item->next = after->next;
        after->next = item;
        break;
    }
    return RelinkTextItems();
}

int Staff::RelinkTextItems()
{
    textSelection = 0;
    int count = 0;
    StaffItem* previousItem = nullptr;
    for (StaffItem* t = firstTextItem; t; t = t->GetNext()) {
        t->previous = previousItem;
        if (t->flags & kItemSelected)
            textSelection = 1;
        previousItem = t;
        ++count;
    }
    if (textSelection)
        ::EnableSwipeLeftRecognizer(true);
    return count;
}

void Staff::DeleteTextItems()
{
    m_appendedText = nullptr;
    StaffItem* t = firstTextItem;
    firstTextItem = nullptr;
    while (t) {
        StaffItem* following = t->next;
        delete t;
        t = following;
    }
}

} // namespace CantavoCore
