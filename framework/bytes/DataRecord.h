#pragma once
// Raw file records kept as bytes (big-endian tag, length, body) in a singly
// linked list: a student record file in memory is a header record and three
// such lists. Fields a record is too short to hold read as absent: they match
// nothing and read as 0 or empty.
//
// A list's links are changed through its own operations only (`first` and
// `next` are there to be read): the list knows its last record and which
// records are its own, so appending, stepping from a record and inserting
// after one take no walk. A file of many thousands of records is read and
// merged in time proportional to its records.

#include <cstdint>
#include <string>

struct DateTime;
class DataRecordList;

class DataRecord {
public:
    // Takes over bytes (allocated with new[]).
    DataRecord(uint8_t* bytes, uint32_t size);
    ~DataRecord();
    DataRecord(const DataRecord&) = delete;
    DataRecord& operator=(const DataRecord&) = delete;

    void FreeBytes();
    // A copy with its own bytes (next null); null for a record of size 0.
    DataRecord* Clone() const;
    // The bytes, still owned by the record.
    const uint8_t* GetBytes(uint32_t* size) const;
    // Bytes 0-3; 0 for a record without them.
    uint32_t GetTag() const;
    // Bytes 10-13.
    uint32_t GetActivityId() const;
    // Big-endian 16-bit characters from byte 38: at most 32, ending at a 0.
    std::wstring ReadName() const;
    std::wstring ReadSecondName() const;
    std::wstring ReadNameForCompare() const;
    // Only for an 'A7Se' record: the session's date (year at bytes 26-27,
    // month at 25, day at 24; the time 0). Any other record, or one too short
    // to hold the date, leaves the output as it was.
    void ReadActivitySessionFields(DateTime& date) const;

    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    DataRecord* next = nullptr;

private:
    friend class DataRecordList;
    // The list the record stands in; null for none.
    const DataRecordList* m_list = nullptr;
};

class DataRecordList {
public:
    DataRecordList() = default;
    ~DataRecordList();
    DataRecordList(const DataRecordList&) = delete;
    DataRecordList& operator=(const DataRecordList&) = delete;

    void Clear();
    // Every record's bytes in list order, in a new array the caller owns
    // (delete[]); null and size 0 when there are none.
    uint8_t* Flatten(uint32_t* size) const;
    // At the end, without a walk.
    void Append(DataRecord* record);
    // Null after: the record becomes the first. After not in the list: nothing.
    void InsertAfter(DataRecord* after, DataRecord* record);
    // Unlinks and deletes the record when it is in the list.
    void Remove(DataRecord* record);
    void RemoveLast();
    // Unlinks and deletes, in one walk, every record the predicate (called
    // once a record, in list order) chooses.
    template <typename Predicate>
    void RemoveIf(Predicate choose)
    {
        DataRecord* kept = nullptr;
        for (DataRecord** link = &first; *link;) {
            DataRecord* record = *link;
            if (choose(static_cast<const DataRecord&>(*record))) {
                *link = record->next;
                delete record;
            } else {
                kept = record;
                link = &record->next;
            }
        }
        m_last = kept;
    }
    int32_t Count() const;
    // Null: the first record; else the record after the given one.
    DataRecord* GetNextAfter(const DataRecord* record) const;
    DataRecord* FindNextByTag(const DataRecord* after, uint32_t tag) const;
    DataRecord* FindByTagAndId(const DataRecord* record) const;
    DataRecord* FindSameTagAndId(const DataRecord* record) const;
    DataRecord* FindSameTagAndIdOfBytes(const uint8_t* bytes, uint32_t size) const;
    DataRecord* FindByTagIdAndLevel(const DataRecord* record) const;
    DataRecord* FindByTagIdAndByte102(const DataRecord* record) const;
    DataRecord* FindByTagIdKeyAndByte18(const DataRecord* record) const;
    DataRecord* FindByActivityId(uint32_t id) const;
    DataRecord* FindFirstWithActivityId(uint32_t id) const;
    DataRecord* FindIdentical(const DataRecord* record) const;
    DataRecord* FindScoreEntry(uint32_t tag, uint32_t id, uint32_t level) const;
    // True when either list is empty; otherwise compares pair by pair and is
    // true when the shorter list runs out without a difference.
    bool Equals(const DataRecordList& other) const;

    DataRecord* first = nullptr;

private:
    bool Contains(const DataRecord* record) const { return record && record->m_list == this; }
    void Adopt(DataRecord* record) { record->m_list = this; }

    DataRecord* m_last = nullptr;
};
