// The clef, key and meter in force at a beat of a staff, and the song values
// built on them that rests read: the space of one beat and the width of a
// system's clef and key area.
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/StaffContext.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <cstring>

namespace CantavoCore {

namespace {

// Beat number of an item on a walk: a negative one is taken as 0 and the 0
// written back.
int WalkBeat(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

// The definition of the last item of the kind before the first item past
// the beat; an item of the kind that is itself that item still counts.
template <class Definition, class Read>
Definition InForceAt(StaffItem* first, int16_t kind, int beat, Read read)
{
    Definition out{};
    for (StaffItem* item = first; item; item = item->next) {
        if (item->kind == kind) {
            read(item, &out);
            if (WalkBeat(item) >= beat)
                break;
        } else if (WalkBeat(item) > beat) {
            break;
        }
    }
    return out;
}

// The last item of a kind up to and including the first item that reaches
// the beat.
StaffItem* FindItemInForce(StaffItem* first, int16_t kind, int beat)
{
    StaffItem* found = nullptr;
    for (StaffItem* item = first; item; item = item->next) {
        if (item->kind == kind)
            found = item;
        if (WalkBeat(item) >= beat)
            break;
    }
    return found;
}

// Width of the first item of the kind that has one.
int FirstWidthOfKind(StaffItem* first, int16_t kind)
{
    for (StaffItem* item = first; item; item = item->next)
        if (item->kind == kind)
            if (const int width = item->CalculateWidth())
                return width;
    return 0;
}

// The position a new leading item goes in at: `wanted`, or the item count of
// a shorter chain.
int LeadingPosition(const Staff& staff, int wanted)
{
    return staff.itemCount < static_cast<uint32_t>(wanted) ? static_cast<int>(staff.itemCount) : wanted;
}

} // namespace

MeterDefinition MeterWalk::At(int beat, const StaffItem* horizon)
{
    if (!m_item && m_last)
        m_item = m_last->next;
    for (; m_item && m_item != horizon; m_last = m_item, m_item = m_item->next) {
        if (m_item->kind == kStaffItemTimeSignature) {
            m_item->GetMeter(&m_meter);
            if (WalkBeat(m_item) >= beat)
                break;
        } else if (WalkBeat(m_item) > beat) {
            break;
        }
    }
    return m_meter;
}

void Staff::GetMeterAt(MeterDefinition* out, int beat)
{
    if (out)
        *out = MeterWalk(firstItem).At(beat);
}

void Staff::GetClefAt(ClefDefinition* out, int beat)
{
    if (out)
        *out = InForceAt<ClefDefinition>(firstItem, kStaffItemClef, beat,
                                         [](StaffItem* item, ClefDefinition* clef) { item->GetClef(clef); });
}

void Staff::GetKeyAt(KeyDefinition* out, int beat)
{
    if (out)
        *out = InForceAt<KeyDefinition>(firstItem, kStaffItemKeySignature, beat,
                                        [](StaffItem* item, KeyDefinition* key) { item->GetKey(key); });
}

StaffItem* Staff::FindClefItemAt(int beat)
{
    return FindItemInForce(firstItem, kStaffItemClef, beat);
}

StaffItem* Staff::FindKeyItemAt(int beat)
{
    return FindItemInForce(firstItem, kStaffItemKeySignature, beat);
}

StaffItem* Staff::FindMeterItemAt(int beat)
{
    return FindItemInForce(firstItem, kStaffItemTimeSignature, beat);
}

StaffItem* Staff::FindMeterItemAtBeat(int beat)
{
    for (StaffItem* item = firstItem; item; item = item->next) {
        const int at = WalkBeat(item);
        if (at > beat)
            return nullptr;
        if (item->kind == kStaffItemTimeSignature && at == beat)
            return item;
    }
    return nullptr;
}

int Staff::GetFirstClefWidth() { return FirstWidthOfKind(firstItem, kStaffItemClef); }
int Staff::GetFirstKeySignatureWidth() { return FirstWidthOfKind(firstItem, kStaffItemKeySignature); }
int Staff::GetFirstTimeSignatureWidth() { return FirstWidthOfKind(firstItem, kStaffItemTimeSignature); }

void Staff::ChangeClef(const ClefDefinition& newClef)
{
    if (StaffItem* item = FindClefItemAt(1)) {
        item->SetClef(newClef);
    } else {
        ReindexItems();
        StaffItem* added = CreateItem(kStaffItemClef, 0, 0);
        added->SetClef(newClef);
        LinkItemAfter(nullptr, added);
    }
    clef = newClef;
    StampModificationTime();
    if (song) {
        song->RelayoutAll();
        song->Refresh();
    }
}

void Staff::ChangeKey(const KeyDefinition& newKey)
{
    const int oldTonic = GetKeyTonic(&key);
    int newTonic = GetKeyTonic(&newKey);
    if (newTonic < oldTonic)
        newTonic += kPitchCodesPerOctave;
    StaffItem* item = FindKeyItemAt(1);
    if (item) {
        item->GetKey(&key);
        item->SetKey(newKey);
    } else {
        ReindexItems();
        item = new StaffItemKeySignature(key, this);
        item->SetStaff(this);
        item->SetKey(newKey);
        InsertItemAtIndex(item, LeadingPosition(*this, 1));
    }
    // Later key signatures move by the same step as the first one.
    const int currentTonic = GetKeyTonic(&key);
    const int target = newTonic < currentTonic ? newTonic + kPitchCodesPerOctave : newTonic;
    for (StaffItemKeySignature* later = static_cast<StaffItemKeySignature*>(item)->NextKeySignature(); later;
         later = later->NextKeySignature())
        later->TransposeBy(target - currentTonic);
    key = newKey;
    StampModificationTime();
    ReindexItems();
    if (song && song->GetActiveStaff() == this)
        ::SetKeyboardKeyContext(&key);
}

void Staff::ChangeMeter(const MeterDefinition& newMeter)
{
    // A meter that counts no beats or has an unknown denominator is 4/4.
    const MeterDefinition valid = ValidMeterOr44(newMeter);
    if (StaffItem* item = FindMeterItemAt(1)) {
        item->SetMeter(valid);
    } else {
        ReindexItems();
        auto* added = new StaffItemTimeSignature;
        added->SetStaff(this);
        added->SetMeter(valid);
        InsertItemAtIndex(added, LeadingPosition(*this, 2));
    }
    meter = valid;
    ReindexItems();
    StampModificationTime();
}

void Staff::ResetAccidentalTable(const KeyDefinition& forKey, uint8_t table[kAccidentalTableSize])
{
    // The letter's accidental comes through the key-signature lookup, which
    // masks the code, so a code read from a file never indexes past a table.
    // Entry 0 stands for no step and is left alone; step n has letter (n - 1) mod 7.
    // The layout resets the table at every bar line, nearly always for the
    // key of the reset before: the table last filled is kept and copied.
    struct Filled {
        KeyDefinition key{};
        bool valid = false;
        uint8_t table[kAccidentalTableSize] = {};
    };
    thread_local Filled last;
    if (!last.valid || !(last.key == forKey)) {
        uint8_t letters[7];
        for (int letter = 0; letter < 7; ++letter)
            letters[letter] = static_cast<uint8_t>(KeySignatureAccidentalForLetter(&forKey, letter));
        for (size_t step = 1, letter = 0; step < kAccidentalTableSize; ++step, letter = letter == 6 ? 0 : letter + 1)
            last.table[step] = letters[letter];
        last.key = forKey;
        last.valid = true;
    }
    std::memcpy(table + 1, last.table + 1, kAccidentalTableSize - 1);
}

int32_t Song::GetTempoInMeterUnits()
{
    Staff* staff = GetActiveStaff();
    if (!staff)
        return 35;
    MeterDefinition meter;
    staff->GetMeterAt(&meter, 1);
    return layout.baseNoteSpacing * meter.beatValueIn64ths / 16;
}

Song::HeaderWidthSweep::HeaderWidthSweep(Song& song) : m_song(song)
{
    if (m_song.m_headerSweeps++ == 0)
        m_song.m_headerCursors.clear();
}

Song::HeaderWidthSweep::~HeaderWidthSweep()
{
    if (--m_song.m_headerSweeps == 0)
        m_song.m_headerCursors.clear();
}

void Song::FindHeaderItems(size_t index, Staff* staff, int32_t beat, StaffItem** clefItem, StaffItem** keyItem)
{
    if (m_headerCursors.size() <= index)
        m_headerCursors.resize(index + 1);
    HeaderCursor& cursor = m_headerCursors[index];
    // A changed chain or an earlier beat starts the search again.
    const bool resumable =
        cursor.staff == staff && cursor.stop && cursor.chainChanges == staff->chainChanges && beat >= cursor.beat;
    StaffItem* item = nullptr;
    if (!resumable) {
        cursor = HeaderCursor{staff, nullptr, nullptr, nullptr, staff->chainChanges, beat};
        item = staff->firstItem;
    } else if (WalkBeat(cursor.stop) < beat) {
        item = cursor.stop->next;
    }
    for (; item; item = item->next) {
        // The search reads only the chain link, kind and beat, which lie in
        // an item's first line.
        PrefetchChainAhead(*staff, item, 1);
        if (item->kind == kStaffItemClef)
            cursor.clef = item;
        else if (item->kind == kStaffItemKeySignature)
            cursor.key = item;
        cursor.stop = item;
        if (WalkBeat(item) >= beat)
            break;
    }
    cursor.beat = beat;
    *clefItem = cursor.clef;
    *keyItem = cursor.key;
}

namespace {

// One staff's part of a header width: its clef's and key's widths, and
// whether a system-start bar line follows either.
struct HeaderPart {
    int32_t clef = 0;
    int32_t key = 0;
    bool bar = false;
};

[[gnu::always_inline]] inline HeaderPart MeasureHeaderItems(StaffItem* clefItem, StaffItem* keyItem)
{
    auto followedByHeaderBar = [](StaffItem* item) {
        return item && item->next && item->next->kind == kStaffItemBar && (item->next->flags & kItemSystemHeader);
    };
    HeaderPart part;
    if (clefItem)
        part.clef = clefItem->CalculateWidth();
    if (keyItem)
        part.key = keyItem->CalculateWidth();
    part.bar = followedByHeaderBar(clefItem) || followedByHeaderBar(keyItem);
    return part;
}

// The widest clef and key of the staves, and 20 more after a system-start
// bar line.
struct HeaderTotal {
    int32_t clef = 0;
    int32_t key = 0;
    int32_t extra = 0;
    void Add(const HeaderPart& part)
    {
        clef = std::max(clef, part.clef);
        key = std::max(key, part.key);
        if (part.bar)
            extra = 20;
    }
    int32_t Width() const { return extra + key + clef; }
};

} // namespace

[[gnu::always_inline]] inline void Song::HeaderItemsAt(size_t index, Staff* staff, int32_t beat, int count,
                                                      StaffItem** clefItems, StaffItem** keyItems)
{
    if (m_headerSweeps > 0) {
        // The beats the index leaves, from where it stopped, the resumed search
        // answers, as it would have each of them asked alone.
        for (int k = IndexedHeaderItems(staff, beat, count, clefItems, keyItems); k < count; ++k)
            FindHeaderItems(index, staff, beat + k, &clefItems[k], &keyItems[k]);
    } else {
        for (int k = 0; k < count; ++k) {
            clefItems[k] = staff->FindClefItemAt(beat + k);
            keyItems[k] = staff->FindKeyItemAt(beat + k);
        }
    }
}

int32_t Song::GetSystemHeaderWidth(int32_t beat)
{
    int32_t width = 0;
    GetSystemHeaderWidths(beat, &width, nullptr);
    return width;
}

void Song::GetSystemHeaderWidths(int32_t beat, int32_t* atBeat, int32_t* atNextBeat)
{
    HeaderTotal here;
    HeaderTotal next;
    const int count = atNextBeat ? 2 : 1;
    for (size_t index = 0; index < staves.size(); ++index) {
        Staff* staff = staves[index];
        if (!staff)
            continue;
        StaffItem* clefItems[2] = {};
        StaffItem* keyItems[2] = {};
        // Each staff's lookups stand apart from the other staves', so the
        // staff answers both beats at once.
        HeaderItemsAt(index, staff, beat, count, clefItems, keyItems);
        const HeaderPart part = MeasureHeaderItems(clefItems[0], keyItems[0]);
        here.Add(part);
        // Nothing a lookup or a measure writes changes what the widths read:
        // the same items at the next beat give the same part.
        if (count == 2)
            next.Add(clefItems[1] == clefItems[0] && keyItems[1] == keyItems[0]
                         ? part
                         : MeasureHeaderItems(clefItems[1], keyItems[1]));
    }
    *atBeat = here.Width();
    if (atNextBeat)
        *atNextBeat = next.Width();
}

} // namespace CantavoCore
