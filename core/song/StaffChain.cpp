// The staff's item chain: linking, unlinking and deleting items while the
// ends, the count and every pointer into the chain stay right.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/text/TextItem.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/RunningActivity.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace CantavoCore {

namespace {

// The courtesy clef, key signature and start repeat the layout makes at each
// system start and takes away at the next relayout: linking or unlinking
// them changes nothing of the staff's music, so the undo ring, which copies
// the staves whose generation moved, need not copy the staff for them.
bool IsMadeByTheLayout(const StaffItem* item)
{
    return (item->flags & kItemSystemHeader) &&
           (item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature || item->kind == kStaffItemBar);
}

// The member after `member` in its chord, read from the note's own link
// where the kind says it is a note: the reindexing steps through every
// chord twice.
[[gnu::always_inline]] inline StaffItem* NextChordMember(StaffItem* member)
{
    if (member->kind == kStaffItemNote || member->kind == kStaffItemChordHeadWithoutGlyph)
        return static_cast<StaffItemNote*>(member)->nextInChord;
    return member->GetNextInChord();
}

// The reindexing's part for a chord, in one pass over its members from
// its head: their staff, whether any is selected, whether any note is
// slurred, and for a chord of notes the accidentals in force before it,
// given to every note member before the chord's own accidentals are
// checked against them, unless the walk takes the accidentals walked before.
template <bool kNoteChord>
[[gnu::always_inline]] inline void ReindexChord(Staff& staff, StaffItem* head, bool checkAccidentals)
{
    // The flags of every member are gathered, the note members' apart.
    uint32_t memberFlags = 0;
    uint32_t noteFlags = 0;
    for (StaffItem* member = head; member; member = NextChordMember(member)) {
        member->staff = &staff;
        memberFlags |= member->flags;
        if (member->kind == kStaffItemNote) {
            noteFlags |= member->flags;
            if constexpr (kNoteChord)
                if (checkAccidentals)
                    static_cast<StaffItemNote*>(member)->accidentalState = staff.accidentalState;
        }
    }
    if (memberFlags & kItemSelected)
        staff.hasSelection = 1;
    if (noteFlags & (kItemSlurStart | kItemSlurEnd))
        staff.reindexFindings.slurMarks = true;
    if constexpr (kNoteChord)
        if (checkAccidentals)
            static_cast<StaffItemNote*>(head)->StaffItemNote::CheckAccidentalsForChord(&staff);
}

// The addresses of a batch of items going, found again by a hash of the
// address in an open table at most half full: sorting a staff's few hundred
// system-start items took more than every lookup of the batch.
class GoingItems {
public:
    explicit GoingItems(size_t count)
        : m_mask(std::bit_ceil(std::max<size_t>(2 * count, 16)) - 1),
          m_shift(64 - static_cast<int>(std::bit_width(m_mask))),
          m_slots(std::make_unique<const StaffItem*[]>(m_mask + 1))
    {
    }

    void Add(const StaffItem* item)
    {
        for (size_t at = Slot(item);; at = (at + 1) & m_mask) {
            if (m_slots[at] == item)
                return;
            if (!m_slots[at]) {
                m_slots[at] = item;
                ++m_count;
                return;
            }
        }
    }

    bool Contains(const StaffItem* item) const
    {
        if (!item || m_count == 0)
            return false;
        for (size_t at = Slot(item);; at = (at + 1) & m_mask) {
            if (m_slots[at] == item)
                return true;
            if (!m_slots[at])
                return false;
        }
    }

    size_t Count() const { return m_count; }

private:
    size_t Slot(const StaffItem* item) const
    {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(item) * uint64_t{0x9E3779B97F4A7C15}) >> m_shift);
    }

    size_t m_mask;
    int m_shift;
    std::unique_ptr<const StaffItem*[]> m_slots;
    size_t m_count = 0;
};

// The pointers that mark a place move to the item before (a chord member's
// place is its head's).
void MovePlacesOffItem(Staff& staff, StaffItem* item)
{
    StaffItem* head = item->GetChordHead();
    const bool member = head && head != item;
    StaffItem* before = member ? head : item->previous;
    if (staff.insertionItem == item) {
        staff.insertionItem = before;
        if (staff.insertionIndex > 0 && !member)
            --staff.insertionIndex;
    }
    for (StaffItem** place : {&staff.previousInsertionItem, &staff.timingStart, &staff.currentPageItem, &staff.firstDrawnItem})
        if (*place == item)
            *place = before;
}

bool AnyPlaceNamed(const Staff& staff, const auto& named)
{
    return named(staff.insertionItem) || named(staff.previousInsertionItem) || named(staff.timingStart) ||
           named(staff.currentPageItem) || named(staff.firstDrawnItem);
}

// The pointers that only name an item are cleared; which of them go does not
// hang on the order the items go in, so a batch clears them at once.
template <class Named>
void ClearPointersNaming(Staff& staff, const Named& named)
{
    const Staff::BreakWalkCursor& cursor = staff.breakWalkCursor;
    if (named(cursor.previous) || named(cursor.item) || named(cursor.keyItem))
        staff.breakWalkCursor = {};
    for (StaffItem** pointer : {&staff.clefItem, &staff.keyItem, &staff.lastDrawnItem, &staff.freeSpaceCursor.item})
        if (named(*pointer))
            *pointer = nullptr;
    for (StaffItem*& note : staff.lastDrawnNote)
        if (named(note))
            note = nullptr;
    Song* song = staff.song;
    if (!song)
        return;
    for (StaffItem** pointer : {&song->input.studentNote, &song->selection.copiedItemsMark, &song->playback.positionMarkerItem,
                                &song->playback.positionMarkerTarget})
        if (named(*pointer))
            *pointer = nullptr;
    for (StaffItem*& pending : song->input.pendingTupletItems)
        if (named(pending))
            pending = nullptr;
}

void TellViewsItemGoes(StaffItem* item)
{
    // A mouse gesture in progress may hold the item.
    ::NotationForgetItem(item);
    // So may a panel showing it.
    ::CloseItemPanelsOf(item);
}

} // namespace

void Staff::AppendItem(StaffItem* item)
{
    if (!item)
        return;
    // Signature items set what the items after them are read against.
    if (item->kind == kStaffItemClef)
        item->GetClef(&clef);
    else if (item->kind == kStaffItemKeySignature)
        item->GetKey(&key);
    else if (item->kind == kStaffItemTimeSignature)
        item->GetMeter(&meter);
    if (!firstItem) {
        // The first item of a chain takes no context and changes nothing.
        item->SetStaff(this);
        LinkItemAfter(nullptr, item);
        insertionItem = previousInsertionItem = item;
        return;
    }
    if (item != lastItem)
        LinkItemAfter(lastItem, item);
    previousInsertionItem = insertionItem;
    insertionItem = item;
    item->SetClefInForce(clef);
    item->keyInForce = key;
    item->meterInForce = meter;
    insertionIndex = itemCount;
    if (song)
        song->MarkChanged();
}

void Staff::LinkItemAfter(StaffItem* after, StaffItem* item)
{
    if (!item)
        return;
    item->SetStaff(this);
    item->previous = after;
    item->next = after ? after->next : firstItem;
    if (item->next)
        item->next->previous = item;
    else
        lastItem = item;
    if (after)
        after->next = item;
    else
        firstItem = item;
    // An item linked at the end takes the next place of the order the walks
    // prefetch by, so a chain being built (an import) is walked as fast as
    // a reindexed one. Elsewhere the order waits for the next reindexing.
    if (!item->next) {
        const uint32_t position = after ? after->chainPosition + 1 : 0;
        item->chainPosition = position;
        if (position < chainOrder.size())
            chainOrder[position] = item;
        else if (position == chainOrder.size())
            chainOrder.push_back(item);
    }
    ++itemCount;
    ++chainChanges;
    const uint64_t next = Song::NextUndoGeneration();
    if (!IsMadeByTheLayout(item))
        generation = next;
    else
        ++layoutMadeLinks;
    if (item->next)
        generationBeforeAppends = next;
}

void Staff::UnlinkItem(StaffItem* item)
{
    if (!item || !ContainsItem(item))
        return;
    ForgetItem(item);
    DetachItem(item);
}

void Staff::DetachItem(StaffItem* item)
{
    StaffItem* const before = item->previous;
    StaffItem* const after = item->next;
    const uint64_t generationBefore = generationBeforeAppends;
    if (item->previous)
        item->previous->next = item->next;
    else
        firstItem = item->next;
    if (item->next)
        item->next->previous = item->previous;
    else
        lastItem = item->previous;
    item->next = nullptr;
    item->previous = nullptr;
    --itemCount;
    ++chainChanges;
    const uint64_t next = Song::NextUndoGeneration();
    if (!IsMadeByTheLayout(item))
        generation = next;
    generationBeforeAppends = next;
    if (song && song->beatTable)
        song->beatTable->KeepMeterWalkOver(*this, item, before, after, generationBefore);
}

void Staff::ForgetItem(StaffItem* item)
{
    if (!item)
        return;
    ForgetItemPlaces(item);
    if (m_deletionBatch) {
        m_deletionBatch->insert(item);
        return;
    }
    ForgetListedItems([item](const StaffItem* entry) { return entry == item; });
}

template <class Named>
void Staff::ForgetListedItems(const Named& named)
{
    std::erase_if(systemBreaks, named);
    // The first page has no item; its null entry stays.
    pageBreaks.erase(std::remove_if(pageBreaks.begin() + (pageBreaks.empty() ? 0 : 1), pageBreaks.end(), named),
                     pageBreaks.end());
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        if (text->anchorNote && named(text->anchorNote))
            text->anchorNote = nullptr;
}

// The lists that name items are walked once for all of a batch: a walk of
// the text chain for each item made every relayout of a long song with
// lyrics quadratic, as it takes out the system-start items of each system.
Staff::DeletionBatch::DeletionBatch(Staff& staff) : m_staff(staff), m_outer(staff.m_deletionBatch == nullptr)
{
    if (m_outer)
        m_staff.m_deletionBatch = &m_going;
}

Staff::DeletionBatch::~DeletionBatch()
{
    if (!m_outer)
        return;
    m_staff.m_deletionBatch = nullptr;
    if (!m_going.empty())
        m_staff.ForgetListedItems([this](const StaffItem* entry) { return m_going.count(entry) != 0; });
}

void Staff::DeleteItemsTogether(const std::vector<StaffItem*>& items)
{
    const DeletionBatch batch(*this);
    for (StaffItem* item : items)
        DeleteItem(item);
}

void Staff::DeleteSystemStartItemsKeepingStorage(const std::vector<StaffItem*>& items)
{
    // Panorama's relayouts list none.
    if (items.empty())
        return;
    // Only the three kinds the breaking makes, without chord members, are
    // kept; anything else, and a removal inside an outer batch, which must
    // leave the lists to that batch, is deleted as ever.
    // The kind names the one class a kept item may have; the type test,
    // which then matches at once, makes sure of it.
    auto keptSize = [](const StaffItem* item) -> size_t {
        switch (item->kind) {
        case kStaffItemClef:
            return typeid(*item) == typeid(StaffItemClef) ? sizeof(StaffItemClef) : 0;
        case kStaffItemKeySignature:
            return typeid(*item) == typeid(StaffItemKeySignature) ? sizeof(StaffItemKeySignature) : 0;
        case kStaffItemBar:
            return typeid(*item) == typeid(StaffItemBar) ? sizeof(StaffItemBar) : 0;
        default:
            return 0;
        }
    };
    const bool keepable = !m_deletionBatch && std::all_of(items.begin(), items.end(), [&](const StaffItem* item) {
        return item && keptSize(item) != 0 && !item->GetNextInChord();
    });
    if (!keepable) {
        DeleteItemsTogether(items);
        return;
    }
    auto release = [&](StaffItem* item) {
        DetachItem(item);
        item->DeleteChordMembers();
        const size_t size = keptSize(item);
        item->~StaffItem();
        m_spareItemStorage.Keep(item, size);
    };
    // What DeleteItem does inside a batch, the batch's set a table here.
    GoingItems going(items.size());
    bool allLinked = true;
    for (const StaffItem* item : items) {
        if (ContainsItem(item))
            going.Add(item);
        else
            allLinked = false;
    }
    auto named = [&going](const StaffItem* entry) { return going.Contains(entry); };
    // With every item linked and listed once (removing one leaves the next
    // linked as it was), the pointers that only name an item are cleared for
    // all at once, and the ones that mark a place are moved item by item only
    // when one of the items holds one: where they end hangs on the order of
    // the removals.
    if (allLinked && going.Count() == items.size()) {
        const bool placesHeld = AnyPlaceNamed(*this, named);
        ClearPointersNaming(*this, named);
        for (StaffItem* item : items) {
            if (placesHeld)
                MovePlacesOffItem(*this, item);
            TellViewsItemGoes(item);
            release(item);
        }
    } else {
        going = GoingItems(items.size());
        for (StaffItem* item : items) {
            if (!ContainsItem(item))
                continue;
            ForgetItemPlaces(item);
            going.Add(item);
            release(item);
        }
    }
    if (going.Count() == 0)
        return;
    ForgetListedItems(named);
}

Staff::SpareItemStorage::~SpareItemStorage()
{
    for (auto& [size, blocks] : m_bySize)
        for (void* block : blocks)
            ::operator delete(block);
}

void Staff::SpareItemStorage::Keep(void* storage, size_t size)
{
    for (auto& [kept, blocks] : m_bySize)
        if (kept == size) {
            blocks.push_back(storage);
            return;
        }
    try {
        m_bySize.emplace_back(size, std::vector<void*>{storage});
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
}

void* Staff::SpareItemStorage::Take(size_t size)
{
    for (auto& [kept, blocks] : m_bySize)
        if (kept == size && !blocks.empty()) {
            void* block = blocks.back();
            blocks.pop_back();
            return block;
        }
    return nullptr;
}

void Staff::ForgetItemPlaces(StaffItem* item)
{
    MovePlacesOffItem(*this, item);
    ClearPointersNaming(*this, [item](const StaffItem* entry) { return entry == item; });
    TellViewsItemGoes(item);
}

void Staff::ForgetChordMembers(StaffItem* head)
{
    for (StaffItem* member = head->GetNextInChord(); member; member = member->GetNextInChord())
        ForgetItem(member);
}

void Staff::DeleteItem(StaffItem* item)
{
    if (!item || !ContainsItem(item))
        return;
    // The members go with their head: the places they mark move to it first.
    ForgetChordMembers(item);
    UnlinkItem(item);
    item->DeleteChordMembers();
    delete item;
}

void Staff::DeleteItemsAfter(StaffItem* item)
{
    if (item && !ContainsItem(item))
        return;
    while (StaffItem* following = item ? item->next : firstItem)
        DeleteItem(following);
}

void Staff::ClearItems()
{
    // The insertion index outlives the chain (a copy of another chain keeps it).
    const uint32_t keptIndex = insertionIndex;
    // Every item goes, so the lists that name items are emptied below and
    // the text anchors cleared in one walk: a walk of the text chain for each
    // item made closing a song with lyrics quadratic. The addresses are
    // looked up in a sorted list: a hash set of a long song's items waited on
    // the memory at every insertion and lookup. Without texts (a deleted
    // staff takes them first) there is nothing to look up.
    if (firstTextItem) {
        std::vector<const StaffItem*> going;
        going.reserve(itemCount);
        for (StaffItem* item = firstItem; item; item = item->next)
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                going.push_back(member);
        std::sort(going.begin(), going.end());
        ForgetListedItems([&going](const StaffItem* entry) { return std::binary_search(going.begin(), going.end(), entry); });
    }
    StaffItem* item = firstItem;
    while (item) {
        StaffItem* following = item->next;
        for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
            ForgetItemPlaces(member);
        ForgetItemPlaces(item);
        item->DeleteChordMembers();
        delete item;
        item = following;
    }
    firstItem = lastItem = nullptr;
    clefItem = keyItem = nullptr;
    insertionItem = previousInsertionItem = timingStart = nullptr;
    firstDrawnItem = lastDrawnItem = currentPageItem = nullptr;
    std::fill(std::begin(lastDrawnNote), std::end(lastDrawnNote), nullptr);
    systemBreaks.clear();
    pageBreaks.clear();
    itemCount = 0;
    insertionIndex = keptIndex;
    ++chainChanges;
    generation = Song::NextUndoGeneration();
    generationBeforeAppends = generation;
}

bool Staff::ContainsItem(const StaffItem* item) const
{
    // In a consistent chain an item is linked exactly when its neighbours
    // (or the ends) name it; a stray item's old links no longer do.
    if (!item || item->staff != this)
        return false;
    return item->previous ? item->previous->next == item : firstItem == item;
}

StaffItem* Staff::GetItemAtIndex(uint32_t position) const
{
    StaffItem* item = firstItem;
    for (uint32_t i = 0; item && i < position; ++i)
        item = item->next;
    return item;
}

bool Staff::InsertItemAtIndex(StaffItem* item, int position)
{
    if (!item || ContainsItem(item))
        return false;
    if (!firstItem) {
        LinkItemAfter(nullptr, item);
        return true;
    }
    StaffItem* after = firstItem;
    int walked = 1;
    while (walked < position && after->next) {
        after = after->next;
        ++walked;
    }
    LinkItemAfter(after, item);
    insertionIndex = static_cast<uint32_t>(walked + 1);
    previousInsertionItem = insertionItem;
    insertionItem = item;
    if (song)
        song->MarkChanged();
    return true;
}

void Staff::ResetNoteAndRestX()
{
    for (StaffItem* item = firstItem; item; item = item->NextSpacedItem())
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            item->SetX(0);
}

// ---- inserting, re-indexing and the insertion point ------------------------------

namespace {

constexpr ClefDefinition kTrebleClef{14, 1};
constexpr uint32_t kFixedVoice = 1u << 8;     // connections: clicked notes keep their voice
constexpr uint32_t kSystemBreakFlags = kItemSystemStart | kItemPageStart;

bool IsBar(const StaffItem* item) { return item && item->kind == kStaffItemBar; }

// A key signature that shows no sharps or flats, which a new key signature
// clicked next to it replaces rather than joins.
bool IsEmptyKeySignature(StaffItem* item)
{
    if (!item || item->kind != kStaffItemKeySignature)
        return false;
    KeyDefinition shown;
    item->GetKey(&shown);
    return shown.keySignature == 0;
}

// Mathematical remainder, so that a bar on beat 0 counts as the last beat
// of the measure before.
int PositiveModulo(int value, int divisor) { return ((value % divisor) + divisor) % divisor; }

} // namespace

void Staff::StoreInsertionItem(StaffItem* item)
{
    previousInsertionItem = insertionItem;
    insertionItem = item;
}

bool Staff::LinkFirstOrAtFront(StaffItem* after, StaffItem* item)
{
    if (firstItem && after)
        return false;
    const bool wasEmpty = !firstItem;
    LinkItemAfter(nullptr, item);
    if (!wasEmpty)
        insertionIndex = 1;
    return true;
}

void Staff::MarkChangedWithKeyedOffsets()
{
    if (!song)
        return;
    song->MarkChanged();
    song->layout.keyedOffsetsPending = 1;
}

int32_t Staff::MeasureFillBefore(StaffItem* after)
{
    StaffItem* start = nullptr;
    if (IsBar(after))
        start = after;
    else if (StaffItem* bar = after ? after->PreviousBar() : nullptr)
        start = bar;
    else
        start = firstItem;
    if (!start)
        return 0;
    int32_t fill = 0;
    for (StaffItem* item = start->GetNext(); item && !IsBar(item); item = item->GetNext()) {
        const bool sounding = item->kind == kStaffItemNote && item->GetPitch() != 0;
        const bool counted = item->kind == kStaffItemRest && !(item->flags & kItemMeasureFiller);
        if (sounding || counted)
            fill += item->GetMeasuredTicks();
    }
    return fill;
}

bool Staff::CanInsert(StaffItem* after, StaffItem* item)
{
    if (!item)
        return false;
    if (!(flags & kStaffGuided)) {
        if (!after || !IsBar(item))
            return true;
        if (IsBar(after) || IsBar(after->GetNext())) {
            ::UnselectCurrentTool();
            return false;
        }
        return true;
    }
    if (IsBar(item))
        return false;
    const int32_t duration = item->GetDurationTicks();
    if (duration == 0)
        return true;
    const int32_t fill = MeasureFillBefore(after);
    if (fill == 0)
        return true;
    const int32_t measure = meter.beatsPerMeasure * meter.beatValueIn64ths * kTicksPerSixtyFourth;
    if (fill >= measure)
        return false;
    if (fill + duration <= measure)
        return true;
    // Shortened to what is left of the measure, when some value fits.
    return item->FitsDuration(measure - fill);
}

bool Staff::InsertUserItemAfter(StaffItem* after, StaffItem* item)
{
    if (!item || ContainsItem(item) || RunningActivity::DisablesMouseEntry())
        return false;
    if (item->kind == kStaffItemKeySignature) {
        item->GetKey(&key);
        StaffItem* absorbing = nullptr;
        if (IsEmptyKeySignature(after))
            absorbing = after;
        else if (StaffItem* following = after ? after->GetNext() : firstItem; IsEmptyKeySignature(following))
            absorbing = following;
        if (absorbing)
            absorbing->SetKey(key);
        if (song && song->GetActiveStaff() == this)
            ::SetKeyboardKeyContext(&key);
        if (absorbing) {
            // The clicked key signature stays with the caller.
            previousInsertionItem = insertionItem;
            RefillMeasuresWithRests();
            MarkChangedWithKeyedOffsets();
            return false;
        }
    }
    item->SetStaff(this);
    if (LinkFirstOrAtFront(after, item))
        return true;
    int voice = currentVoice;
    if (!(connections & kFixedVoice)) {
        voice = 0;
        if (after->IsVoiceAbove(currentVoice))
            voice = currentVoice;
        else if (after->GetPrimaryItem())
            voice = after->VoiceForInsertion(currentVoice);
        if (voice == 0)
            voice = 1;
    }
    item->SetVoice(voice);
    currentVoice = static_cast<int8_t>(voice);
    if (!IsNoteOrRestKind(item->kind)) {
        if (after->beatNumber < 0)
            after->beatNumber = 0;
        item->SetBeatNumber(after->beatNumber);
    }
    LinkItemAfter(after, item);
    StoreInsertionItem(item);
    RefillMeasuresWithRests();
    MarkChangedWithKeyedOffsets();
    return true;
}

bool Staff::InsertItemAfter(StaffItem* after, StaffItem* item)
{
    if (!item || ContainsItem(item) || (after && !ContainsItem(after)))
        return false;
    if (LinkFirstOrAtFront(after, item))
        return true;
    int voice = 1;
    if (after->GetPrimaryItem())
        voice = after->VoiceForInsertion(currentVoice);
    item->SetVoice(voice == 0 ? 1 : voice);
    LinkItemAfter(after, item);
    StoreInsertionItem(item);
    ReindexItems();
    RefillMeasuresWithRests();
    if (song)
        song->MarkChanged();
    return true;
}

bool Staff::InsertAtInsertionPoint(StaffItem* item)
{
    if (!item || ContainsItem(item))
        return false;
    if (!firstItem) {
        LinkItemAfter(nullptr, item);
        return true;
    }
    if (item->kind == kStaffItemKeySignature && song && song->GetActiveStaff() == this) {
        item->GetKey(&key);
        ::SetKeyboardKeyContext(&key);
    }
    StaffItem* const oldInsertion = insertionItem;
    // A non-empty chain always has a last item to fall back on.
    StaffItem* point = insertionItem ? insertionItem : lastItem;
    insertionItem = point;

    int voice = 0;
    if (StaffItem* head = point->GetChordHead()) {
        voice = head->VoiceEnteringChord();
        for (StaffItem* member = head->GetNextInChord(); voice == 0 && member; member = member->GetNextInChord())
            voice = member->VoiceEnteringChord();
    }
    item->SetVoice(voice == 0 ? 1 : voice);

    const bool guided = (flags & kStaffGuided) != 0;
    if (guided) {
        if (StaffItem* following = point->GetNext(); IsBar(following)) {
            point = following;
            ++insertionIndex;
        }
        if (rangeMode) {
            // The student changes pitches of given notes: the new note's
            // pitch goes to the next note, and the new item stays with the
            // caller.
            StaffItem* following = point->GetNext();
            if (following && following->kind == kStaffItemNote && item->kind == kStaffItemNote) {
                following->SetPitch(item->GetPitch());
                insertionItem = following;
                previousInsertionItem = oldInsertion;
                MarkChangedWithKeyedOffsets();
            }
            return false;
        }
    }
    LinkItemAfter(point, item);
    insertionItem = item;
    if (StaffItem* following = item->GetNext(); !following) {
        if (guided)
            ::UnselectCurrentTool();
    } else if (guided) {
        if (IsBar(following)) {
            insertionItem = following;
            if (following == lastItem)
                ::UnselectCurrentTool();
        } else if (following->flags & kItemMeasureFiller) {
            insertionItem = item;
        }
    }
    // Set before the refill: a placeholder it deletes moves the pointer on
    // through the removal path instead of leaving it dangling.
    previousInsertionItem = oldInsertion;
    if (guided && item->GetNext())
        RefillMeasuresWithRests();
    MarkChangedWithKeyedOffsets();
    return true;
}

// The reindexing's walk, its only user, has it inline.
[[gnu::always_inline]] inline void Staff::LatestSignTimes::Take(StaffItem* item)
{
    if (!usable)
        return;
    // A walk may stop at a grace note past its beat, and reading a beat
    // below 0 may change it: the index answers those chains. Only notes,
    // with or without a glyph, are ever grace notes.
    const bool note = item->kind == kStaffItemNote || item->kind == kStaffItemChordHeadWithoutGlyph;
    // The flag first: the note's own test asks it too.
    const bool grace =
        note && (item->flags & kItemGrace) && static_cast<StaffItemNote*>(item)->StaffItemNote::IsGrace();
    if (item->beatNumber < 0 || grace) {
        usable = false;
        return;
    }
    if (IsNoteOrRestKind(item->kind))
        return;
    const auto beat = static_cast<size_t>(item->beatNumber);
    // The beats come nearly one by one: appending in place of a resize
    // keeps the growth inline.
    while (byBeat.size() <= beat)
        byBeat.push_back(INT32_MIN);
    byBeat[beat] = std::max(byBeat[beat], item->GetTime());
}

void Staff::LatestSignTimes::Finish(uint32_t ofSweep, uint32_t chain)
{
    for (size_t beat = 1; beat < byBeat.size(); ++beat)
        byBeat[beat] = std::max(byBeat[beat], byBeat[beat - 1]);
    sweep = ofSweep;
    chainChanges = chain;
}

// Inline in the reindexing's walk, which asks it of every chord.
[[gnu::always_inline]] inline void Staff::NoteSlurMarks(const StaffItem* head)
{
    for (const StaffItem* member = head; member && !reindexFindings.slurMarks; member = member->GetNextInChord())
        reindexFindings.slurMarks = member->kind == kStaffItemNote && (member->flags & (kItemSlurStart | kItemSlurEnd));
}

bool Staff::WalkedAccidentalsStand() const
{
    const WalkedAccidentals& walked = walkedAccidentals;
    return walked.known && song && walked.chainChanges == chainChanges && walked.generation == generation &&
           walked.relayout == song->layout.relayoutsDone;
}

bool Staff::WalkedAccidentalsStandOverLayoutLinks() const
{
    const WalkedAccidentals& walked = walkedAccidentals;
    return walked.known && song && chainChanges - walked.chainChanges == layoutMadeLinks - walked.layoutMadeLinks &&
           walked.generation == generation && walked.relayout == song->layout.relayoutsDone;
}

uint32_t Staff::ReindexItems() { return Reindex(true); }

uint32_t Staff::ReindexItemsBeforeBreaking() { return Reindex(false); }

uint32_t Staff::Reindex(bool withSystemOffsets)
{
    // Every link and unlink counts in `chainChanges`, and only they and the
    // reindexing write the order, the places and the backward links.
    const bool chainAsLastWalked = ReindexFindingsCurrent();
    for (;;) {
        const std::optional<uint32_t> count =
            chainAsLastWalked ? ReindexWalk<true>(withSystemOffsets) : ReindexWalk<false>(withSystemOffsets);
        if (count)
            return *count;
    }
}

namespace {

// Whether no chord before the item wrote the accidental table since its
// last reset: the walk resets it at every key signature and, once the music
// has begun, at every bar line.
bool NoChordSinceTableReset(const StaffItem* item)
{
    for (const StaffItem* before = item->previous; before; before = before->previous) {
        if (before->kind == kStaffItemBar || before->kind == kStaffItemKeySignature)
            return true;
        if (IsNoteOrRestKind(before->kind) || before->kind == kStaffItemChordHeadWithoutGlyph)
            return false;
    }
    return true;
}

// Whether an item the layout made at a system start, just met by a walk that
// takes the accidentals walked before it was linked, leaves them as they
// were: a clef or key the same as the one in force (which the walk gave the
// item), and a key or bar line that resets a table no chord has written
// since its last reset.
bool LeavesWalkedAccidentals(StaffItem* item)
{
    switch (item->kind) {
    case kStaffItemClef: {
        ClefDefinition itsClef = item->clefInForce;
        item->GetClef(&itsClef);
        return itsClef == item->clefInForce;
    }
    case kStaffItemKeySignature: {
        KeyDefinition itsKey = item->keyInForce;
        item->GetKey(&itsKey);
        return itsKey == item->keyInForce && NoChordSinceTableReset(item);
    }
    default:
        return NoChordSinceTableReset(item);
    }
}

} // namespace

template <bool kChainAsLastWalked>
std::optional<uint32_t> Staff::ReindexWalk(bool withSystemOffsets)
{
    // After the breaking of a relayout, the accidentals worked out before it
    // stand (WalkedAccidentals); the walk before it keeps them. In page view
    // the breaking linked system-start items since, which the walk checks.
    const bool accidentalsWalkedOnChain = withSystemOffsets && WalkedAccidentalsStand();
    const bool overLayoutLinks =
        withSystemOffsets && !accidentalsWalkedOnChain && WalkedAccidentalsStandOverLayoutLinks();
    const bool accidentalsWalked = accidentalsWalkedOnChain || overLayoutLinks;
    const uint32_t offsetsMovedBefore = walkedAccidentals.offsetsMoved;
    walkedAccidentals.known = false;
    hasSelection = 0;
    StaffItem* const kept = insertionItem;
    insertionItem = previousInsertionItem = nullptr;

    ClefDefinition runningClef = kTrebleClef;
    KeyDefinition runningKey{1, 0, 0, 0};
    MeterDefinition runningMeter{4, 4, 4, 16};
    int32_t measure = 1;
    inSegment = startsInSegment;
    ResetAccidentalTable(runningKey, accidentalState.data());
    // Every bar line resets the accidentals to the key's: the key's table is
    // made at each key signature and copied at the bar lines. Entry 0 is
    // never written by the walk, so the whole table may be copied.
    AccidentalTable keyTable = accidentalState;
    systemBreaks.assign(1, firstItem);
    systemBreakCount = 0;
    pageBreaks.assign(1, nullptr);
    const bool longest = song && song->longestStaff == this;
    bool firstBarSeen = false;
    bool musicSeen = false;
    int32_t pageCount = 1;
    // The longest staff carries the song's systems and pages, so its walk
    // rebuilds the song's lists from scratch.
    std::optional<Song::HeaderWidthSweep> sweep;
    if (longest) {
        if (withSystemOffsets)
            sweep.emplace(*song);
        song->ClearStaffSystemCounters();
        song->ResetPageList();
        song->ResetSystemLists();
    }

    uint32_t count = 0;
    StaffItem* handled = nullptr;
    if constexpr (!kChainAsLastWalked) {
        nextChainOrder.clear();
        reindexFindings.directions.clear();
    }
    reindexFindings.systemStarts.clear();
    // Inside a free-space sweep the walk reads the staff's latest sign times.
    const uint32_t freeSpaceSweep = song ? song->CurrentFreeSpaceSweep() : 0;
    latestSignTimes.byBeat.clear();
    latestSignTimes.sweep = 0;
    latestSignTimes.usable = freeSpaceSweep != 0;
    reindexFindings.slurMarks = false;
    // A rest's chord, through the item's own calls.
    const auto reindexAnyChord = [this, accidentalsWalked](StaffItem* item) {
        if (item->IsAnySelected())
            hasSelection = 1;
        item->SetStaff(this);
        if (!accidentalsWalked) {
            item->SetGeometryForChord(accidentalState);
            item->CheckAccidentalsForChord(this);
        }
        NoteSlurMarks(item);
    };
    // A kind that holds no chord members: its own staff and selection.
    const auto takeOwnPart = [this](StaffItem* item) {
        item->staff = this;
        if (item->flags & kItemSelected)
            hasSelection = 1;
    };
    for (StaffItem* item = firstItem; item; item = item->next) {
        // The order of the last reindexing asks for the items ahead; the
        // new one is built beside it.
        PrefetchChainAhead(*this, item);
        if constexpr (!kChainAsLastWalked) {
            nextChainOrder.push_back(item);
            item->chainPosition = count;
        }
        if (item == kept)
            insertionItem = item;
        const int16_t kind = item->kind;
        if constexpr (!kChainAsLastWalked)
            item->previous = handled;
        item->SetKeyDefinition(runningKey);
        item->SetClefInForce(runningClef);
        item->meterInForce = runningMeter;
        // The kinds come apart once: notes, rests and glyphless heads set
        // their chord members' staff and tell their selection, the other
        // kinds hold no members and set their own; the signs set what the
        // items after them are read against.
        switch (kind) {
        case kStaffItemRest:
            if (item->itemCode == kMultiMeasureRestCode && item->GetRestMeasureCount() > 0)
                measure += item->GetRestMeasureCount() - 1;
            musicSeen = true;
            // A rest alone (the common case) is its own chord: its staff,
            // its selection and its head, as its own calls would set them.
            if (auto* rest = static_cast<StaffItemRest*>(item);
                typeid(*item) == typeid(StaffItemRest) && !rest->nextInChord &&
                (!rest->chordHead || rest->chordHead == item)) {
                rest->chordHead = item;
                rest->staff = this;
                if (rest->flags & kItemSelected)
                    hasSelection = 1;
            } else {
                reindexAnyChord(item);
            }
            break;
        case kStaffItemNote:
            musicSeen = true;
            // A chain item heads its own chord (made its head when it has
            // none, as the note's own calls do); one that does not takes
            // the general path.
            if (auto* note = static_cast<StaffItemNote*>(item); !note->chordHead)
                note->chordHead = item;
            if (static_cast<StaffItemNote*>(item)->chordHead == item)
                ReindexChord<true>(*this, item, !accidentalsWalked);
            else
                reindexAnyChord(item);
            break;
        case kStaffItemBar: {
            takeOwnPart(item);
            if (item->flags & kItemSegmentStart)
                inSegment = 1;
            else if (item->flags & kBarSegmentEnd)
                inSegment = 0;
            // A bar line before the first note or rest opens measure 1, as
            // the timing pass counts it; the first bar line after the music
            // places the pickup.
            if (!musicSeen && !item->HasNumberingStart())
                break;
            if (longest && !firstBarSeen && song->beatTable) {
                if (item->beatNumber < 0)
                    item->beatNumber = 0;
                const int perMeasure = runningMeter.beatsPerMeasure > 0 ? runningMeter.beatsPerMeasure : 1;
                song->beatTable->SetBeatInMeasure(1, perMeasure - PositiveModulo(item->beatNumber - 1, perMeasure));
            }
            firstBarSeen = true;
            measure = item->HasNumberingStart() ? item->GetNumberingStart() : measure + 1;
            accidentalState = keyTable;
            break;
        }
        case kStaffItemChordHeadWithoutGlyph:
            musicSeen = true;
            ReindexChord<false>(*this, item, false);
            break;
        case kStaffItemPerformanceDirection:
            takeOwnPart(item);
            if constexpr (!kChainAsLastWalked)
                reindexFindings.directions.push_back(item);
            break;
        case kStaffItemClef:
            takeOwnPart(item);
            item->GetClef(&runningClef);
            clef = runningClef;
            break;
        case kStaffItemTimeSignature:
            takeOwnPart(item);
            item->GetMeter(&runningMeter);
            item->meterInForce = runningMeter;
            break;
        case kStaffItemKeySignature:
            takeOwnPart(item);
            item->GetKey(&runningKey);
            ResetAccidentalTable(runningKey, accidentalState.data());
            keyTable = accidentalState;
            break;
        default:
            takeOwnPart(item);
            break;
        }
        item->measureNumber = measure;
        item->systemIndex = static_cast<int32_t>(systemBreakCount);
        // Few items start a system or a page or were made for a system's
        // header: one test passes the rest by.
        if (item->flags & (kSystemBreakFlags | kItemSystemHeader)) [[unlikely]] {
            if (overLayoutLinks && IsMadeByTheLayout(item) && !LeavesWalkedAccidentals(item)) {
                insertionItem = kept;
                return std::nullopt;
            }
            if (IsMadeByTheLayout(item))
                reindexFindings.systemStarts.push_back(item);
            if (item->flags & kSystemBreakFlags) {
                systemBreaks.push_back(item);
                ++systemBreakCount;
                if (longest) {
                    song->AppendSystemStart(static_cast<float>(song->GetBeatPosition(item->beatNumber + 1)));
                    if (withSystemOffsets)
                        song->AppendSystemOffset(song->GetSystemHeaderWidth(item->beatNumber));
                }
            }
            if (item->flags & kItemPageStart) {
                pageBreaks.push_back(item);
                ++pageCount;
                if (longest)
                    song->SetPageFirstSystem(pageCount, static_cast<int32_t>(systemBreakCount));
            }
        }
        // A bar line carries the segment state that follows it.
        item->inSegment = inSegment;
        if (latestSignTimes.usable)
            latestSignTimes.Take(item);
        if constexpr (!kChainAsLastWalked) {
            lastItem = item;
            handled = item;
        }
        ++count;
    }
    if constexpr (!kChainAsLastWalked)
        chainOrder.swap(nextChainOrder);
    else
        lastItem = chainOrder.empty() ? nullptr : chainOrder.back();
    if (accidentalsWalked) {
        accidentalState = walkedAccidentals.tableAtEnd;
        std::copy(std::begin(walkedAccidentals.spellingAtEnd), std::end(walkedAccidentals.spellingAtEnd),
                  std::begin(spelling));
    } else if (!withSystemOffsets && song && walkedAccidentals.offsetsMoved == offsetsMovedBefore) {
        WalkedAccidentals& walked = walkedAccidentals;
        walked.tableAtEnd = accidentalState;
        std::copy(std::begin(spelling), std::end(spelling), std::begin(walked.spellingAtEnd));
        walked.generation = generation;
        walked.chainChanges = chainChanges;
        walked.layoutMadeLinks = layoutMadeLinks;
        walked.relayout = song->layout.relayoutsDone;
        walked.known = true;
    }
    reindexFindings.chainChanges = chainChanges;
    reindexFindings.known = true;
    if (latestSignTimes.usable)
        latestSignTimes.Finish(freeSpaceSweep, chainChanges);
    if (!firstItem)
        lastItem = nullptr;
    if (!insertionItem)
        insertionItem = lastItem;
    if (song) {
        song->UpdateCurrentPageFirstSystem();
        if (longest)
            song->StorePageCount(pageCount);
    }
    if (lastItem)
        layoutWidth = lastItem->layoutX + lastItem->GetDrawWidth();
    itemCount = count;
    return count;
}

StaffItem* Staff::InsertionItemByIndex() const
{
    if (insertionItem)
        return insertionItem;
    if (insertionIndex < 1 || !firstItem)
        return nullptr;
    StaffItem* item = firstItem;
    for (uint32_t position = 1; position < insertionIndex && item->GetNext(); ++position)
        item = item->GetNext();
    return item;
}

StaffItem* Staff::GetInsertionItem()
{
    insertionItem = InsertionItemByIndex();
    return insertionItem;
}

void Staff::MoveInsertionPoint(int steps)
{
    if (steps == 0)
        return;
    const int64_t moved = static_cast<int64_t>(insertionIndex) + steps;
    insertionIndex = moved < 0 ? 0 : static_cast<uint32_t>(moved);
    if (!insertionItem)
        return;
    // One item whatever the number of steps.
    if (StaffItem* to = steps < 0 ? insertionItem->GetPrevious() : insertionItem->GetNext())
        insertionItem = to;
}

void Staff::PlaceInsertionPointAfter(StaffItem* item)
{
    uint32_t position = 0;
    if (item) {
        for (StaffItem* at = firstItem; at; at = at->GetNext()) {
            ++position;
            if (at == item)
                break;
        }
    }
    previousInsertionItem = insertionItem = item;
    insertionIndex = position;
}

void Staff::PlaceInsertionPointBeforeMusic()
{
    StaffItem* music = FirstNoteOrRest();
    PlaceInsertionPointAfter(music ? music->GetPrevious() : lastItem);
}

int32_t Staff::GetInsertionX() const
{
    StaffItem* item = InsertionItemByIndex();
    if (!item)
        return 0;
    const int32_t margin = song ? song->GetSystemLeftMargin(item->systemIndex) : 0;
    return static_cast<int32_t>(static_cast<int64_t>(item->layoutX) + item->CalculateWidth() + margin);
}

} // namespace CantavoCore
