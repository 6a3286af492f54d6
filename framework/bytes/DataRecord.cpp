/*
 * Holds raw records as byte arrays, reads fields from them at fixed offsets, and keeps them in
 * singly linked lists that own and delete them. Field reads go through a BoundedReader over the
 * record's bytes and size, so a short record is handled as lacking the field. Each record carries
 * a pointer to its list, set on insertion, which lets the list tell its own records from foreign
 * ones without a walk. Operations that change the links must keep first, m_last and that pointer
 * in step. Most searches start at the first record and return the earliest match.
 */
#include "framework/bytes/DataRecord.h"

#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/system/DateTime.h"
#include "framework/text/UniString.h"

#include <cstring>
#include <initializer_list>

namespace {

struct Field {
    size_t offset;
    size_t length;
};

constexpr Field kTag{0, 4};
constexpr Field kActivityId{10, 4};

// Equal when both hold the field and its bytes are the same.
bool SameField(const uint8_t* a, uint32_t aSize, const uint8_t* b, uint32_t bSize, Field f)
{
    BoundedReader ra(a, aSize), rb(b, bSize);
    if (!ra.HasAt(f.offset, f.length) || !rb.HasAt(f.offset, f.length))
        return false;
    // Compares the raw bytes, so byte order plays no part.
    return std::memcmp(a + f.offset, b + f.offset, f.length) == 0;
}

// The first record of the chain that holds every field as the bytes do.
DataRecord* FindSameFields(DataRecord* first, const uint8_t* bytes, uint32_t size,
                           std::initializer_list<Field> fields)
{
    for (DataRecord* r = first; r; r = r->next) {
        bool same = true;
        for (Field f : fields)
            same = same && SameField(r->bytes, r->size, bytes, size, f);
        if (same)
            return r;
    }
    return nullptr;
}

std::wstring NameAt38(const DataRecord& r)
{
    BoundedReader reader(r.bytes, r.size);
    if (!reader.Skip(38))
        return {};
    // One unit more than the 32 requested, which leaves room for a closing 0.
    UniChar16 name[33];
    reader.CopyUniString(name, 32);
    return UniStrToWString(name, 32);
}

} // namespace

// Null bytes force the size to 0, so a nonzero size implies an array that can be read. Flatten and
// the comparisons test the size alone and depend on this.
DataRecord::DataRecord(uint8_t* bytes_, uint32_t size_) : bytes(bytes_), size(bytes_ ? size_ : 0)
{
}

DataRecord::~DataRecord()
{
    delete[] bytes;
}

void DataRecord::FreeBytes()
{
    // Clearing the pointer keeps the destructor from deleting the array a second time, and size 0
    // makes later field reads find nothing.
    delete[] bytes;
    bytes = nullptr;
    size = 0;
    next = nullptr;
}

DataRecord* DataRecord::Clone() const
{
    if (size == 0 || !bytes)
        return nullptr;
    uint8_t* copy = new uint8_t[size];
    std::memcpy(copy, bytes, size);
    // The copy belongs to no list until it is appended or inserted.
    return new DataRecord(copy, size);
}

const uint8_t* DataRecord::GetBytes(uint32_t* outSize) const
{
    if (outSize)
        *outSize = size;
    return bytes;
}

uint32_t DataRecord::GetTag() const
{
    return BoundedReader(bytes, size).U32At(0);
}

uint32_t DataRecord::GetActivityId() const
{
    return BoundedReader(bytes, size).U32At(10);
}

// All three read the same characters through NameAt38, so a change there reaches each of them.
std::wstring DataRecord::ReadName() const { return NameAt38(*this); }
std::wstring DataRecord::ReadSecondName() const { return NameAt38(*this); }
std::wstring DataRecord::ReadNameForCompare() const { return NameAt38(*this); }

void DataRecord::ReadActivitySessionFields(DateTime& date) const
{
    BoundedReader reader(bytes, size);
    // Bytes 24 to 27 are checked together before the first assignment, so the date is either
    // filled completely or left untouched.
    if (!reader.HasAt(24, 4) || GetTag() != MakeTag("A7Se"))
        return;
    date.year = reader.U16At(26);
    date.month = static_cast<int8_t>(reader.U8At(25));
    date.day = static_cast<int8_t>(reader.U8At(24));
    date.hour = 0;
    date.minute = 0;
    date.second = 0;
}

DataRecordList::~DataRecordList()
{
    Clear();
}

void DataRecordList::Clear()
{
    while (first) {
        DataRecord* next = first->next;
        delete first;
        first = next;
    }
    // InsertAfter sets m_last on a front insertion only if it is null. A stale pointer would
    // survive that, and the next Append would write into a deleted record.
    m_last = nullptr;
}

uint8_t* DataRecordList::Flatten(uint32_t* outSize) const
{
    // Summed in 64 bits, as the 32-bit sizes of several records could wrap around; a total that
    // does not fit the 32-bit output is refused below.
    uint64_t total = 0;
    for (DataRecord* r = first; r; r = r->next)
        total += r->size;
    // Set before the early return, so a null result comes with size 0.
    if (outSize)
        *outSize = 0;
    if (total == 0 || total > UINT32_MAX)
        return nullptr;
    uint8_t* out = new uint8_t[total];
    size_t at = 0;
    for (DataRecord* r = first; r; r = r->next) {
        if (r->size) {
            std::memcpy(out + at, r->bytes, r->size);
            at += r->size;
        }
    }
    if (outSize)
        *outSize = static_cast<uint32_t>(total);
    return out;
}

// The list takes ownership and will delete the record, so it must come from new and stand in no
// list already: its next link is overwritten here.
void DataRecordList::Append(DataRecord* record)
{
    if (!record)
        return;
    record->next = nullptr;
    Adopt(record);
    if (!first) {
        first = m_last = record;
        return;
    }
    m_last->next = record;
    m_last = record;
}

void DataRecordList::InsertAfter(DataRecord* after, DataRecord* record)
{
    if (!record)
        return;
    if (!after) {
        record->next = first;
        first = record;
        if (!m_last)
            m_last = record;
        Adopt(record);
        return;
    }
    // On this refusal the record is neither linked nor adopted, so the caller still owns it.
    if (!Contains(after))
        return;
    record->next = after->next;
    after->next = record;
    // Inserting C after B in the list A, B makes C the last record; without this the next Append
    // would overwrite B's link and lose C.
    if (m_last == after)
        m_last = record;
    Adopt(record);
}

void DataRecordList::Remove(DataRecord* record)
{
    if (!Contains(record))
        return;
    DataRecord* before = nullptr;
    // link points at the pointer that leads to the current record, first or some next field, so
    // unlinking the head needs no special case. before trails one record behind for the sake of
    // m_last.
    for (DataRecord** link = &first; *link; before = *link, link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            // Removing C from A, B, C leaves before at B. Removing a sole record leaves it null,
            // which matches the now empty list.
            if (m_last == record)
                m_last = before;
            delete record;
            return;
        }
    }
}

void DataRecordList::RemoveLast()
{
    // On an empty list m_last is null, and Remove ignores it. Otherwise this costs a full walk,
    // since a record has no link to the one before it.
    Remove(m_last);
}

int32_t DataRecordList::Count() const
{
    int32_t n = 0;
    for (DataRecord* r = first; r; r = r->next)
        ++n;
    return n;
}

DataRecord* DataRecordList::GetNextAfter(const DataRecord* record) const
{
    if (!record)
        return first;
    return Contains(record) ? record->next : nullptr;
}

DataRecord* DataRecordList::FindNextByTag(const DataRecord* after, uint32_t tag) const
{
    // A record of another list would otherwise continue the search in that list. Passing each
    // result back in as after visits the matching records in turn.
    if (after && !Contains(after))
        return nullptr;
    for (DataRecord* r = after ? after->next : first; r; r = r->next)
        if (r->GetTag() == tag)
            return r;
    return nullptr;
}

DataRecord* DataRecordList::FindSameTagAndIdOfBytes(const uint8_t* bytes, uint32_t size) const
{
    return FindSameFields(first, bytes, size, {kTag, kActivityId});
}

DataRecord* DataRecordList::FindSameTagAndId(const DataRecord* record) const
{
    return record ? FindSameTagAndIdOfBytes(record->bytes, record->size) : nullptr;
}

DataRecord* DataRecordList::FindByTagAndId(const DataRecord* record) const
{
    return FindSameTagAndId(record);
}

DataRecord* DataRecordList::FindByTagIdAndLevel(const DataRecord* record) const
{
    // The given record must hold the compared fields as well: one of 14 bytes ends at byte 13,
    // lacks byte 14 and so finds nothing.
    return record ? FindSameFields(first, record->bytes, record->size, {kTag, kActivityId, {14, 1}}) : nullptr;
}

DataRecord* DataRecordList::FindByTagIdAndByte102(const DataRecord* record) const
{
    return record ? FindSameFields(first, record->bytes, record->size, {kTag, kActivityId, {102, 1}}) : nullptr;
}

DataRecord* DataRecordList::FindByTagIdKeyAndByte18(const DataRecord* record) const
{
    return record ? FindSameFields(first, record->bytes, record->size, {kTag, kActivityId, {14, 4}, {18, 1}}) : nullptr;
}

DataRecord* DataRecordList::FindByActivityId(uint32_t id) const
{
    for (DataRecord* r = first; r; r = r->next) {
        BoundedReader reader(r->bytes, r->size);
        // The presence check keeps an id of 0 from matching records too short to hold one.
        if (reader.HasAt(10, 4) && reader.U32At(10) == id)
            return r;
    }
    return nullptr;
}

DataRecord* DataRecordList::FindFirstWithActivityId(uint32_t id) const
{
    return FindByActivityId(id);
}

DataRecord* DataRecordList::FindIdentical(const DataRecord* record) const
{
    if (!record)
        return nullptr;
    for (DataRecord* r = first; r; r = r->next)
        if (r->size == record->size
            && (r->size == 0 || std::memcmp(r->bytes, record->bytes, r->size) == 0))
            return r;
    return nullptr;
}

// The tag decides where the id and level stand and how wide the level is. For A7Se the level is
// ignored.
DataRecord* DataRecordList::FindScoreEntry(uint32_t tag, uint32_t id, uint32_t level) const
{
    for (DataRecord* r = first; r; r = r->next) {
        BoundedReader reader(r->bytes, r->size);
        if (!reader.HasAt(0, 4) || reader.U32At(0) != tag)
            continue;
        if (tag == MakeTag("E6Sr")) {
            if (reader.HasAt(10, 8) && reader.U32At(10) == id && reader.U32At(14) == level)
                return r;
        } else if (tag == MakeTag("AcSr")) {
            // Only the low 16 bits of level take part: 0x10002 is compared as 2, and 0xFFFFFFFF as
            // -1.
            if (reader.HasAt(8, 6) && reader.U32At(8) == id
                && reader.S16At(12) == static_cast<int16_t>(level & 0xFFFF))
                return r;
        } else if (tag == MakeTag("A7Se")) {
            if (reader.HasAt(10, 4) && reader.U32At(10) == id)
                return r;
        } else {
            // The record already matched the tag, so a tag with no known layout can end the search
            // here.
            return nullptr;
        }
    }
    return nullptr;
}

bool DataRecordList::Equals(const DataRecordList& other) const
{
    if (!first || !other.first)
        return true;
    // Pairs records by position, so order matters. Lists of three and two records whose first two
    // pairs agree are equal.
    for (DataRecord *a = first, *b = other.first; a && b; a = a->next, b = b->next) {
        if (a->size != b->size)
            return false;
        if (a->size && std::memcmp(a->bytes, b->bytes, a->size) != 0)
            return false;
    }
    return true;
}
