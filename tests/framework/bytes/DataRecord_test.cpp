/*
 * Tests tagged binary records and the linked list that holds them. A record is a raw byte array
 * with a four-byte tag, and ids, names and dates are decoded from fixed offsets only if the record
 * is long enough. The helpers build such arrays from offset and value pairs, so a test can state
 * just the bytes that matter. The list tests then change, search, flatten and compare chains of
 * these records.
 */
#include "framework/bytes/DataRecord.h"

#include "framework/system/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A record of `size` bytes: tag, then the given bytes at their offsets.
DataRecord* Make(const char* tag, uint32_t size, std::vector<std::pair<size_t, uint8_t>> set = {})
{
    // Zeroed, so bytes not set by a test read as 0 and names end by themselves. The array is
    // handed to the record and not freed here.
    uint8_t* bytes = new uint8_t[size]();
    // A record may be shorter than its tag, so the copy is limited to its size.
    std::memcpy(bytes, tag, std::min<uint32_t>(4, size));
    for (auto [at, v] : set)
        if (at < size)
            bytes[at] = v;
    return new DataRecord(bytes, size);
}

// Writes the id high byte first: Id(0x01020304) sets bytes 10 to 13 to 1, 2, 3 and 4.
std::vector<std::pair<size_t, uint8_t>> Id(uint32_t id, size_t at = 10)
{
    return {{at, uint8_t(id >> 24)}, {at + 1, uint8_t(id >> 16)}, {at + 2, uint8_t(id >> 8)},
            {at + 3, uint8_t(id)}};
}

// Joins two byte lists for Make, which applies them in order, so the right-hand one wins where
// both set the same offset.
std::vector<std::pair<size_t, uint8_t>> operator+(std::vector<std::pair<size_t, uint8_t>> a,
                                                  const std::vector<std::pair<size_t, uint8_t>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Follows the links from the first record, so a broken or stale link shows up as a wrong sequence.
std::vector<DataRecord*> Order(const DataRecordList& list)
{
    std::vector<DataRecord*> v;
    for (DataRecord* r = list.first; r; r = r->next)
        v.push_back(r);
    return v;
}

} // namespace

TEST(DataRecord, FieldsReadFromTheBytes)
{
    std::unique_ptr<DataRecord> r(Make("A7Se", 120, Id(0x01020304)));
    const char16_t name[] = u"Ann\u00E9e";
    // Names are stored as 16-bit units from byte 38, high byte first.
    for (size_t i = 0; name[i]; ++i) {
        r->bytes[38 + 2 * i] = uint8_t(name[i] >> 8);
        r->bytes[39 + 2 * i] = uint8_t(name[i]);
    }
    EXPECT_EQ(r->GetTag(), 0x41375365u);
    EXPECT_EQ(r->GetActivityId(), 0x01020304u);
    EXPECT_EQ(r->ReadName(), L"Ann\u00E9e");
    EXPECT_EQ(r->ReadSecondName(), L"Ann\u00E9e");
    EXPECT_EQ(r->ReadNameForCompare(), L"Ann\u00E9e");
    uint32_t size = 0;
    // The bytes are lent, not copied: the pointer is the record's own array.
    EXPECT_EQ(r->GetBytes(&size), r->bytes);
    EXPECT_EQ(size, 120u);
}

TEST(DataRecord, NameStopsAtThirtyTwoCharactersOrTheRecordsEnd)
{
    // There is room for 40 characters after byte 38, so the result of 32 comes from the limit and
    // not from the record's end.
    std::unique_ptr<DataRecord> full(Make("Stud", 38 + 80));
    for (size_t i = 0; i < 40; ++i)
        full->bytes[39 + 2 * i] = 'a' + static_cast<uint8_t>(i % 26);
    EXPECT_EQ(full->ReadName().size(), 32u);
    std::unique_ptr<DataRecord> cut(Make("Stud", 38 + 5, {{39, 'x'}, {41, 'y'}, {42, 0x01}}));
    EXPECT_EQ(cut->ReadName(), L"xy"); // the half unit at the end is no character
    std::unique_ptr<DataRecord> tiny(Make("Stud", 12));
    EXPECT_EQ(tiny->ReadName(), L"");
    EXPECT_EQ(tiny->GetActivityId(), 0u); // bytes 10-13 are not all there
}

TEST(DataRecord, CloneCopiesAndFreeEmpties)
{
    std::unique_ptr<DataRecord> r(Make("AcSr", 16, {{15, 9}}));
    std::unique_ptr<DataRecord> copy(r->Clone());
    ASSERT_TRUE(copy);
    // The clone has its own array, so freeing the bytes of the original below leaves it intact.
    EXPECT_NE(copy->bytes, r->bytes);
    EXPECT_EQ(copy->size, 16u);
    EXPECT_EQ(std::memcmp(copy->bytes, r->bytes, 16), 0);
    EXPECT_EQ(copy->next, nullptr);
    r->FreeBytes();
    EXPECT_EQ(r->size, 0u);
    EXPECT_EQ(r->bytes, nullptr);
    // A record without bytes cannot be cloned, and its tag reads as 0.
    EXPECT_EQ(r->Clone(), nullptr);
    EXPECT_EQ(r->GetTag(), 0u);
}

TEST(DataRecordList, ListOperations)
{
    DataRecordList list;
    // Made before the table, because the expected vectors copy these pointers when the table is
    // built. Once linked, a record is no longer freed by the test.
    DataRecord* a = Make("AAAA", 14, Id(1));
    DataRecord* b = Make("BBBB", 14, Id(2));
    DataRecord* c = Make("AAAA", 14, Id(3));
    DataRecord* d = Make("DDDD", 14, Id(4));
    DataRecord* e = Make("EEEE", 14, Id(5));
    DataRecord* f = Make("FFFF", 14, Id(6));
    DataRecord* g = Make("GGGG", 14, Id(7));
    DataRecord* h = Make("HHHH", 14, Id(8));
    DataRecord* i = Make("IIII", 14, Id(9));
    DataRecord* j = Make("JJJJ", 14, Id(10));
    DataRecord* k = Make("KKKK", 14, Id(11));
    // Stays outside the list throughout, so the test keeps ownership of it.
    std::unique_ptr<DataRecord> stranger(Make("XXXX", 14));
    DataRecordList other;

    // The steps build on each other and must run in this order. Appends follow the removal of the
    // last record, by Remove and by RemoveIf, because the list has to find its new end. The
    // RemoveIf step takes d, e and g, that is the first, a middle and the last record of six,
    // leaving a, b and f.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<DataRecord*> expected;
    } steps[] = {
        {"append to empty", [&] { list.Append(a); }, {a}},
        {"append", [&] { list.Append(c); }, {a, c}},
        {"insert after first", [&] { list.InsertAfter(a, b); }, {a, b, c}},
        {"insert at the front", [&] { list.InsertAfter(nullptr, d); }, {d, a, b, c}},
        {"insert after a stranger",
         [&] {
             // Not linked, so still ours to free.
             std::unique_ptr<DataRecord> y(Make("YYYY", 4));
             list.InsertAfter(stranger.get(), y.get());
         },
         {d, a, b, c}},
        {"remove a stranger", [&] { list.Remove(stranger.get()); }, {d, a, b, c}},
        {"insert after a record of another list",
         [&] {
             // Being linked somewhere is not enough: a record of another list must be refused as a
             // position and for removal, and that list keeps it.
             other.Append(Make("OOOO", 14));
             std::unique_ptr<DataRecord> y(Make("YYYY", 4));
             list.InsertAfter(other.first, y.get());
             list.Remove(other.first);
         },
         {d, a, b, c}},
        {"remove the last", [&] { list.Remove(c); }, {d, a, b}},
        {"append after the last went", [&] { list.Append(e); }, {d, a, b, e}},
        {"insert after the last, then append", [&] {
             list.InsertAfter(e, f);
             list.Append(g);
         },
         {d, a, b, e, f, g}},
        {"remove the chosen in one walk",
         [&] { list.RemoveIf([&](const DataRecord& r) { return &r == e || &r == g || &r == d; }); }, {a, b, f}},
        {"append after the walk", [&] { list.Append(h); }, {a, b, f, h}},
        {"remove the first", [&] { list.Remove(a); }, {b, f, h}},
        {"remove last", [&] { list.RemoveLast(); }, {b, f}},
        {"remove the rest", [&] {
             list.Remove(f);
             list.Remove(b);
         },
         {}},
        {"remove last of empty", [&] { list.RemoveLast(); }, {}},
        {"append to the emptied", [&] { list.Append(i); }, {i}},
        {"insert at the front of one", [&] { list.InsertAfter(nullptr, j); }, {j, i}},
        {"append after", [&] { list.Append(k); }, {j, i, k}},
    };
    for (Step& s : steps) {
        s.run();
        EXPECT_EQ(Order(list), s.expected) << s.what;
        // The count is compared apart from the walk, so it must agree with the links after each
        // step.
        EXPECT_EQ(list.Count(), static_cast<int32_t>(s.expected.size())) << s.what;
    }
}

TEST(DataRecordList, FindsByTagIdAndKeys)
{
    DataRecordList list;
    // Eight bytes hold the tag but not the id, which needs bytes 10 to 13.
    DataRecord* shortOne = Make("E6Sr", 8);
    // The two long E6Sr records share tag and id and differ in bytes 14, 18 and 102, so each
    // search below shows which bytes it compares.
    DataRecord* e1 = Make("E6Sr", 120, Id(7) + Id(0x02000000, 14) + std::vector<std::pair<size_t, uint8_t>>{{18, 5}, {102, 1}});
    DataRecord* e2 = Make("E6Sr", 120, Id(7) + Id(0x03000000, 14) + std::vector<std::pair<size_t, uint8_t>>{{18, 6}, {102, 2}});
    // For this tag the id is at byte 8, followed by a 16-bit value at byte 12, here 0xFFFE or -2.
    DataRecord* ac = Make("AcSr", 14, Id(7, 8) + std::vector<std::pair<size_t, uint8_t>>{{12, 0xFF}, {13, 0xFE}});
    DataRecord* se = Make("A7Se", 30, Id(9));
    for (DataRecord* r : {shortOne, e1, e2, ac, se})
        list.Append(r);

    // Mixes the two candidates: bytes 14 and 18 agree with e2, byte 102 with e1. Searches by tag
    // and id alone give e1, the first match.
    std::unique_ptr<DataRecord> probe2(Make("E6Sr", 120, Id(7) + Id(0x03000000, 14) + std::vector<std::pair<size_t, uint8_t>>{{18, 6}, {102, 1}}));
    EXPECT_EQ(list.FindSameTagAndId(probe2.get()), e1);
    EXPECT_EQ(list.FindByTagAndId(probe2.get()), e1);
    EXPECT_EQ(list.FindSameTagAndIdOfBytes(probe2->bytes, probe2->size), e1);
    EXPECT_EQ(list.FindByTagIdAndLevel(probe2.get()), e2);  // byte 14 is the level
    EXPECT_EQ(list.FindByTagIdAndByte102(probe2.get()), e1);
    EXPECT_EQ(list.FindByTagIdKeyAndByte18(probe2.get()), e2);
    std::unique_ptr<DataRecord> probeCut(Make("E6Sr", 12));
    EXPECT_EQ(list.FindSameTagAndId(probeCut.get()), nullptr); // it has no id to match

    EXPECT_EQ(list.FindByActivityId(7), e1);
    EXPECT_EQ(list.FindFirstWithActivityId(9), se);
    EXPECT_EQ(list.FindByActivityId(0), nullptr); // the short record has no id

    // Null starts the search at the head; otherwise it begins behind the given record, which must
    // belong to this list. The number is the tag E6Sr as a big-endian value.
    EXPECT_EQ(list.FindNextByTag(nullptr, 0x45365372), shortOne);
    EXPECT_EQ(list.FindNextByTag(shortOne, 0x45365372), e1);
    EXPECT_EQ(list.FindNextByTag(e2, 0x45365372), nullptr);
    std::unique_ptr<DataRecord> stranger(Make("E6Sr", 14));
    EXPECT_EQ(list.FindNextByTag(stranger.get(), 0x45365372), nullptr);
    EXPECT_EQ(list.GetNextAfter(nullptr), shortOne);
    EXPECT_EQ(list.GetNextAfter(ac), se);

    const uint32_t E6Sr = 0x45365372, AcSr = 0x41635372, A7Se = 0x41375365;
    // What the last argument is compared with depends on the tag. E6Sr takes the four bytes at 14
    // as one number, so 0x03000000 matches and 0x03 does not. AcSr takes just the low 16 bits, and
    // A7Se finds its record with an unrelated 123.
    EXPECT_EQ(list.FindScoreEntry(E6Sr, 7, 0x03000000), e2);
    EXPECT_EQ(list.FindScoreEntry(E6Sr, 7, 0x03), nullptr);
    EXPECT_EQ(list.FindScoreEntry(AcSr, 7, 0x0001FFFE), ac); // low 16 bits, signed
    EXPECT_EQ(list.FindScoreEntry(AcSr, 7, 0xFFFE), ac);
    EXPECT_EQ(list.FindScoreEntry(A7Se, 9, 123), se);
    EXPECT_EQ(list.FindScoreEntry(0x58585858, 7, 3), nullptr);

    std::unique_ptr<DataRecord> same(e2->Clone());
    EXPECT_EQ(list.FindIdentical(same.get()), e2);
    // One flipped bit far from the tag, id and keys is enough to end the match.
    same->bytes[100] ^= 1;
    EXPECT_EQ(list.FindIdentical(same.get()), nullptr);
}

TEST(DataRecordList, FlattenAndEquals)
{
    DataRecordList a, b, empty;
    uint32_t size = 99;
    EXPECT_EQ(empty.Flatten(&size), nullptr);
    EXPECT_EQ(size, 0u);
    a.Append(Make("One ", 6, {{5, 1}}));
    a.Append(Make("Two ", 5));
    a.Append(Make("Thre", 4));
    std::unique_ptr<uint8_t[]> flat(a.Flatten(&size));
    // The records are joined without separators or lengths: 6 + 5 + 4 = 15 bytes. The length is
    // given to the strings below because the data contains zero bytes.
    ASSERT_EQ(size, 15u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flat.get()), 15),
              std::string("One \0\x01Two \0Thre", 15));

    // The comparison stops at the end of the shorter list, so an empty list equals any other. A
    // caller that needs equal lengths must compare the counts too.
    EXPECT_TRUE(a.Equals(empty));
    EXPECT_TRUE(empty.Equals(a));
    // Clones have their own bytes, so the change to b below cannot reach a.
    b.Append(a.first->Clone());
    b.Append(a.first->next->Clone());
    EXPECT_TRUE(a.Equals(b)); // the shorter list runs out first
    EXPECT_TRUE(b.Equals(a));
    b.first->next->bytes[4] = 9;
    EXPECT_FALSE(a.Equals(b));
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
}

TEST(DataRecord, SessionDateOnlyFromSessionRecords)
{
    // Day at byte 24, month at 25 and a big-endian year at 26: 0x07EA is 2026.
    const std::vector<std::pair<size_t, uint8_t>> date = {{24, 31}, {25, 12}, {26, 0x07}, {27, 0xEA}};
    DateTime d;
    d.hour = 5;
    std::unique_ptr<DataRecord>(Make("A7Se", 40, date))->ReadActivitySessionFields(d);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    // The time of day is reset along with the date, so the 5 set above is gone.
    EXPECT_EQ(d.hour, 0);

    struct Case {
        const char* what;
        DataRecord* record;
    } untouched[] = {
        {"other tag", Make("AcSr", 40, date)},
        {"too short for the year", Make("A7Se", 27, date)},
        {"no bytes", new DataRecord(nullptr, 40)},
    };
    for (const Case& c : untouched) {
        DateTime keep;
        keep.year = 1999;
        keep.minute = 7;
        c.record->ReadActivitySessionFields(keep);
        EXPECT_EQ(keep.year, 1999) << c.what;
        EXPECT_EQ(keep.minute, 7) << c.what;
        delete c.record;
    }
}
