// The student record file: images built by an independent python3 script
// from the record layouts read and saved to the same bytes; the reader's
// edge cases; the file name; password verifiers; saving through the file
// handler and its failures.

#include "students/StudentReport.h"

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/system/DateTime.h"
#include "platform/files/FileAccess.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using TestSupport::RecordingHub;

namespace {

// Builds images from the record tables with its own rotation; prints them in hex.
constexpr const char* kImageScript = R"PY(
import struct, sys, hashlib
def rotl16(u): return ((u << 1) | (u >> 15)) & 0xFFFF
def rotl8(b): return ((b << 1) | (b >> 7)) & 0xFF
def units(text, n, turn=False):
    return b''.join(struct.pack('>H', rotl16(ord(c)) if turn else ord(c)) for c in text[:n])
def field(data, size): return data + bytes(size - len(data))
def header(number, name, account='', password=None, marker=2222):
    pw = bytes(24) if password is None else password
    b = b'StHd' + struct.pack('>IHI', 168, 7, number) + field(units(name, 31, True), 64) + pw
    b += field(units(account, 31), 64) + struct.pack('>h', marker)
    assert len(b) == 168
    return b
def record(tag, size, version, body):
    b = bytearray(size)
    b[0:4] = tag
    struct.pack_into('>IH', b, 4, size, version)
    for offset, data in body:
        b[offset:offset + len(data)] = data
    return bytes(b)
def a6sr(ident, points):
    return record(b'A6Sr', 270, 7, [(10, struct.pack('>I', ident)), (15, b'\x02'),
        (16, struct.pack('>IIIII', 3600, points, 7, 10, 4)), (38, units('Composition', 32)),
        (102, struct.pack('>HH', 5, 1)), (106, units('Level one', 32)), (170, struct.pack('>IIII', 3, 2, 5, 1)),
        (186, bytes([9, 16, 16, 12, 16, 12]) + struct.pack('>H', 2026)), (202, struct.pack('>I', 40))])
def sbsr(ident, index, points):
    return record(b'SbSr', 170, 7, [(10, struct.pack('>IIIIIII', ident, ident, 60, points, 9, 8, 2)),
        (38, units('Steps', 32)), (102, bytes([index, 2, 1, 0]))])
def e6sr(ident, key, sub, best):
    return record(b'E6Sr', 102, 7, [(10, struct.pack('>II', ident, key)), (18, bytes([sub, 1])),
        (20, struct.pack('>IIII', 30, best, 10, 2)), (38, units('Example', 32))])
def a7se(ident, day, month, year, goal):
    date = bytes([day, month]) + struct.pack('>H', year)
    return record(b'A7Se', 36, 2, [(10, struct.pack('>I', ident)), (24, date + date),
        (32, struct.pack('>I', goal))])
kind = sys.argv[1]
if kind == 'full':
    image = header(4711, 'Jane Miller', 'myclass') + a6sr(0x3849206C, 30) + sbsr(0x3849206C, 0, 12)
    image += e6sr(0x3849206C, 77, 0, 8) + a7se(0x3849206C, 16, 12, 2026, 10)
    image += record(b'S6Pr', 584, 1, [(10, bytes(range(200)))])
    image += record(b'ReAc', 14, 7, [(10, struct.pack('>I', 0x3849206C))])
    image += record(b'FaAc', 14, 7, [(10, struct.pack('>I', 0x3849206D))])
elif kind == 'header':
    image = header(4711, 'Jane Miller')
elif kind == 'entry':
    image = a7se(0x3849206C, 16, 12, 2026, 10)
elif kind == 'legacy':
    body = struct.pack('>I', 815) + field(b'Old Student', 32) + field(bytes(rotl8(b) for b in b'Secret'), 12)
    body += struct.pack('>H', 2222)
    image = b'TCSt' + struct.pack('>I', len(body)) + body
    acsr = struct.pack('>I', 0x3849206C) + b'\x00\x05' + struct.pack('>IhIh', 900, -3, 25, 12)
    image += b'AcSr' + struct.pack('>I', len(acsr)) + acsr
elif kind == 'converted':
    image = record(b'A6Sr', 270, 7, [(10, struct.pack('>I', 0x3849206C)), (14, b'\x05\x01'),
        (16, struct.pack('>IIII', 900, 25, 0xFFFFFFFD, 12)), (38, units('Composition', 32))])
elif kind == 'verifier':
    salt = bytes(range(1, 9))
    key = hashlib.pbkdf2_hmac('sha256', 'Secret'.encode('utf-8'), salt, 20000, 14)
    image = header(9, 'Ann Lee', password=b'\xff\xff' + salt + key)
elif kind == 'turned':
    image = header(9, 'Ann Lee', password=field(units('Secret', 11, True), 24))
sys.stdout.write(image.hex())
)PY";

// Runs the script with the kind as its argument and folds the hex it prints back into bytes, two
// digits at a time, so "5374" becomes 0x53 0x74.
std::vector<uint8_t> Built(const std::string& kind)
{
    const TestSupport::ToolRun run = TestSupport::RunPython(kImageScript, kind);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // noted here and the caller goes on with whatever was printed.
    EXPECT_EQ(run.status, 0) << kind;
    std::vector<uint8_t> bytes;
    // The bound on i + 1 leaves out a lone last character, which would otherwise be read as half a
    // pair. Output that is not hex makes stoi throw.
    for (size_t i = 0; i + 1 < run.output.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(run.output.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A null record gives an empty vector, so a lookup that found nothing shows up as a plain mismatch
// with the expected image instead of a crash.
std::vector<uint8_t> Bytes(const DataRecord* record)
{
    return record ? std::vector<uint8_t>(record->bytes, record->bytes + record->size) : std::vector<uint8_t>();
}

// Reads a big-endian number, the byte order of the script's '>I'. At offset 4 it yields a record's
// own length field: 00 00 00 A8 gives 168. The record must not be null and must hold four bytes
// from the offset on.
uint32_t U32(const DataRecord* record, size_t offset)
{
    const uint8_t* b = record->bytes + offset;
    // The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Gives the text as big-endian 16-bit units without terminator or padding, so that it can be
// searched for inside a longer field. Turned, each unit is rotated left by one bit as the script's
// rotl16 does: 'S' is 0x0053, becomes 0x00A6 and is stored as 00 A6.
std::vector<uint8_t> Utf16(const std::wstring& text, bool turned)
{
    std::vector<uint8_t> bytes;
    for (wchar_t c : text) {
        // Where wchar_t has 32 bits this keeps the low 16, which is enough for the plain letters
        // used here.
        auto unit = static_cast<uint16_t>(c);
        if (turned)
            unit = static_cast<uint16_t>((unit << 1) | (unit >> 15));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
        bytes.push_back(static_cast<uint8_t>(unit));
    }
    return bytes;
}

// Stands in for the clock when a score entry is made. Day, month and year must agree with the 16,
// 12, 2026 that the script writes for the kind "entry"; change one and the other has to follow.
void FixedDate(DateTime& out)
{
    out = DateTime{};
    out.year = 2026;
    out.month = 12;
    out.day = 16;
    out.hour = 9;
}

// A file handler whose writes fail as a full disk would.
struct FailingHandler : FileHandler {
    // Touches no disk. The reason is left in lastWriteError before false is returned, because the
    // failed-save test looks for that text in the message shown to the user.
    bool WriteFile(const std::string&, const std::vector<uint8_t>&) override
    {
        lastWriteError = "No space left on device";
        return false;
    }
};

// Gives each test a hub of its own and a fresh documents folder, so saved files cannot meet those
// of another test. The hub is declared before the object that installs it and is therefore
// destroyed after it.
struct StudentReportTest : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::string documents = TestSupport::MakeTemporaryFolder("student-report");

    StudentReportTest() { Platform::SetDocumentsFolder(documents); }
    // The documents folder and the date source are set through static calls and outlive the
    // fixture, so both are reset here. Otherwise a FixedDate set by one test would still date the
    // entries of the next.
    ~StudentReportTest() override
    {
        Platform::SetDocumentsFolder(std::string());
        StudentReport::SetDateSource(nullptr);
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
    // Reads through the handler the hub holds at that moment, so a test that installed a failing
    // one must take it out first. The result of the read is not checked here; callers judge by the
    // size and bytes they get.
    std::vector<uint8_t> SavedFile(const std::wstring& name)
    {
        std::vector<uint8_t> data;
        bridge.GetFileHandler()->ReadStudentFile(name, data);
        return data;
    }
};

} // namespace

// The images come from a separate implementation of the layouts. An offset that the C++ reader and
// writer both had wrong would survive a plain round trip, but not a comparison with these bytes.
TEST_F(StudentReportTest, ImagesOfEveryRecordKindAreReadAndSavedToTheSameBytes)
{
    if (!TestSupport::HasTool("python3"))
        GTEST_SKIP() << "python3 builds the images";
    const std::vector<uint8_t> image = Built("full");
    // One term for each record in the order the script joins them, 1358 bytes in all. A wrong size
    // stops the test, since the comparisons after it would say nothing.
    ASSERT_EQ(image.size(), 168u + 270 + 170 + 102 + 36 + 584 + 14 + 14);
    StudentReport report(image);
    // Reading alone does not mark the report changed, as long as the header holds no password in
    // the older, turned form.
    EXPECT_FALSE(report.IsChanged());
    EXPECT_EQ(report.GetFullName(), L"Jane Miller");
    EXPECT_EQ(report.GetNumber(), 4711u);
    EXPECT_EQ(report.GetAccount(), L"myclass");
    EXPECT_EQ(report.GetMarker(), 2222);
    EXPECT_EQ(report.GetHeaderVersion(), 7);
    // The comparison covers bytes that no getter here shows, such as the 0 to 199 pattern inside
    // the S6Pr record, so contents must be carried through untouched.
    EXPECT_EQ(report.Image(), image);

    // The flag is raised by hand so that the check after Save proves that saving clears it; it was
    // false before.
    report.SetChanged(true);
    ASSERT_TRUE(report.Save(true));
    EXPECT_FALSE(report.IsChanged());
    // The name is built from the header: "Jane Miller" is split, the last name goes first, and the
    // number and extension follow.
    EXPECT_EQ(report.GetFileName(), L"MillerJane4711.stu");
    EXPECT_EQ(SavedFile(L"MillerJane4711.stu"), image);
}

// Covers the writing side without any reading. The expected header also fixes what was not set
// here: version 7, an empty account, 24 zero password bytes and the marker 2222.
TEST_F(StudentReportTest, ANewHeaderAndScoreEntryAreTheTablesBytes)
{
    if (!TestSupport::HasTool("python3"))
        GTEST_SKIP() << "python3 builds the images";
    StudentReport report;
    report.SetNames(L"Jane", L"Miller");
    report.SetNumber(4711);
    report.CreateHeaderRecord();
    EXPECT_EQ(report.Image(), Built("header"));

    // Must be set before the entry is made, because the expected record carries the date twice, at
    // offsets 24 and 28. The fixture's destructor withdraws it.
    StudentReport::SetDateSource(FixedDate);
    CantavoCore::Activity activity;
    activity.identity.activityId = 0x3849206C;
    // The goal count is the number expected at offset 32 of the entry; the activity id goes to
    // offset 10.
    activity.results.goalCount = 10;
    EXPECT_EQ(Bytes(report.AddScoreEntry(activity)), Built("entry"));
}

// The legacy layout has a tag and a length followed directly by the body, with no version: number,
// 32-byte name, 12 password bytes each rotated left by one bit, and the marker.
TEST_F(StudentReportTest, ALegacyImageBecomesAHeaderAndConvertedRecords)
{
    if (!TestSupport::HasTool("python3"))
        GTEST_SKIP() << "python3 builds the images";
    const std::vector<uint8_t> image = Built("legacy");
    // The data constructor reads no legacy image.
    StudentReport refused(image);
    EXPECT_EQ(refused.MainList().first, nullptr);

    StudentReport report;
    report.ReadFromData(image.data(), static_cast<int32_t>(image.size()));
    // A converted header reports version 5, not the 7 of a newly made one, so the version still
    // tells where the report came from.
    EXPECT_EQ(report.GetHeaderVersion(), 5);
    EXPECT_EQ(report.GetNumber(), 815u);
    EXPECT_EQ(report.GetFullName(), L"Old Student");
    ASSERT_NE(report.MainList().first, nullptr);
    EXPECT_EQ(report.MainList().first->GetTag(), MakeTag("StHd"));
    // The conversion reorders and widens. The legacy record holds 900, -3, 25, 12 with -3 in 16
    // bits; the new one holds 900, 25, -3, 12 in 32 bits each, so -3 must be sign-extended to
    // 0xFFFFFFFD. The title is absent from the legacy record and has to be supplied.
    EXPECT_EQ(Bytes(report.FindActivityRecord(0x3849206C)), Built("converted"));
    EXPECT_TRUE(report.HasPassword());
    // The stored bytes must be turned back by one bit before they match: 'S' is 0x53 and lies in
    // the file as 0xA6. The comparison respects case.
    EXPECT_TRUE(report.CheckPassword(L"Secret"));
    EXPECT_FALSE(report.CheckPassword(L"secret"));
}

// The verifier fills the header's 24 password bytes: two bytes FF FF that mark it, 8 bytes of salt
// and 14 bytes of PBKDF2 key. Marker, salt length, round count and key length must all agree with
// the script, or existing passwords would stop matching.
TEST_F(StudentReportTest, APasswordIsKeptAsAVerifierOnly)
{
    if (!TestSupport::HasTool("python3"))
        GTEST_SKIP() << "python3 builds the images";
    // A verifier made by python3's hashlib with a fixed salt.
    StudentReport verified(Built("verifier"));
    // A header that already holds a verifier needs no rewriting, unlike the turned password
    // further down.
    EXPECT_FALSE(verified.IsChanged());
    EXPECT_TRUE(verified.CheckPassword(L"Secret"));
    EXPECT_FALSE(verified.CheckPassword(L"secret"));
    EXPECT_FALSE(verified.CheckPassword(L""));

    // An older file's turned password checks, and once saved is gone.
    StudentReport old(Built("turned"));
    EXPECT_TRUE(old.IsChanged()) << "the readable password must be rewritten";
    EXPECT_TRUE(old.CheckPassword(L"Secret"));
    EXPECT_FALSE(old.CheckPassword(L"Secret2"));
    EXPECT_FALSE(old.CheckPassword(L"SECRET"));
    ASSERT_TRUE(old.Save(false));
    const std::vector<uint8_t> saved = SavedFile(old.GetFileName());
    ASSERT_EQ(saved.size(), 168u);
    // Both spellings are searched for, the turned units the older file held and the plain ones, so
    // neither may be left anywhere in the 168 bytes.
    EXPECT_FALSE(Contains(saved, Utf16(L"Secret", true)));
    EXPECT_FALSE(Contains(saved, Utf16(L"Secret", false)));
    // Reading the saved bytes into a new report shows that the verifier alone is enough to check
    // the password, with nothing remembered by the old object.
    StudentReport again(saved);
    EXPECT_TRUE(again.CheckPassword(L"Secret"));

    // Set, changed and removed.
    StudentReport report;
    report.SetNames(L"Ann", L"Lee");
    report.CreateHeaderRecord();
    EXPECT_FALSE(report.HasPassword());
    // The password has 34 characters, while the turned form had room for 11. The second check uses
    // just the first 11, "a much long", and would pass if the password were cut to the old length.
    report.SetPassword(L"a much longer password than eleven");
    EXPECT_TRUE(report.CheckPassword(L"a much longer password than eleven"));
    EXPECT_FALSE(report.CheckPassword(L"a much long"));
    report.SetPassword(L"");
    EXPECT_FALSE(report.HasPassword());
    // The password field starts at 78, after 10 bytes of tag, length and version, 4 of number and
    // 64 of name, and ends before 102. Removing the password must zero all of it, not just its
    // marker.
    EXPECT_EQ(std::vector<uint8_t>(report.MainList().first->bytes + 78, report.MainList().first->bytes + 102),
              std::vector<uint8_t>(24, 0));
}

namespace {

// Builds a zero-filled record with its tag, big-endian length at 4 and version at 8. The size must
// be at least 10, since the version's second byte is written at index 9.
std::vector<uint8_t> Record(const char* tag, uint32_t size, uint16_t version, uint32_t lengthField = 0)
{
    std::vector<uint8_t> b(size, 0);
    std::copy(tag, tag + 4, b.begin());
    // A length of 0 means "use the real size", so a record that claims a length of zero cannot be
    // made with this helper.
    const uint32_t length = lengthField ? lengthField : size;
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    b[8] = static_cast<uint8_t>(version >> 8);
    b[9] = static_cast<uint8_t>(version);
    return b;
}

// A bare version-7 header in which only the number at offset 10 is filled in; 77 ends up in b[13].
// Name, password and marker stay zero.
std::vector<uint8_t> Header(uint32_t number)
{
    std::vector<uint8_t> b = Record("StHd", 168, 7);
    for (int i = 0; i < 4; ++i)
        b[10 + i] = static_cast<uint8_t>(number >> (24 - 8 * i));
    return b;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST_F(StudentReportTest, TheReaderKeepsWhatItCanAndNeverReadsPastARecord)
{
    // No bytes: the data constructor says so and keeps nothing; the reader makes a header.
    {
        // The braces matter: with round ones the line would declare a function and no report would
        // be made.
        StudentReport empty{std::vector<uint8_t>()};
        EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
        EXPECT_EQ(empty.MainList().first, nullptr);
        StudentReport read;
        read.ReadFromData(nullptr, 0);
        ASSERT_NE(read.MainList().first, nullptr);
        EXPECT_EQ(read.MainList().first->GetTag(), MakeTag("StHd"));
        EXPECT_EQ(read.MainList().first->next, nullptr);
        // The header was made up by the reader and is in no file yet, so the report counts as
        // changed.
        EXPECT_TRUE(read.IsChanged());
    }
    // Junk before the header.
    {
        StudentReport report;
        // The header begins at offset 4 here. The reader has to search for it, and the count of 1
        // shows that the junk does not become a record.
        const std::vector<uint8_t> image = Join({{1, 2, 3, 4}, Header(77)});
        report.ReadFromData(image.data(), static_cast<int32_t>(image.size()));
        EXPECT_EQ(report.GetNumber(), 77u);
        EXPECT_EQ(report.MainList().Count(), 1);
    }
    // A 200-byte header: kept as 168, the walk goes on 168 bytes after it.
    {
        std::vector<uint8_t> header = Header(5);
        header.resize(200);
        // This is the low byte of the length field, so the header now claims its real 200 bytes.
        // The next record lies at 200, so a walk resuming at 168 has to get over 32 zero bytes to
        // find it.
        header[7] = 200;
        const std::vector<uint8_t> image = Join({header, Record("A7Se", 36, 2)});
        StudentReport report(image);
        ASSERT_EQ(report.MainList().Count(), 2);
        EXPECT_EQ(report.MainList().first->size, 168u);
        // The stored length must shrink along with the record, or the next reading would skip 32
        // bytes too many.
        EXPECT_EQ(U32(report.MainList().first, 4), 168u);
        EXPECT_EQ(report.MainList().first->next->GetTag(), MakeTag("A7Se"));
    }
    // A version-5 activity record of 200 bytes is widened; so is a short
    // version-7 one, which stays after a save.
    for (uint16_t version : {5, 7}) {
        std::vector<uint8_t> activity = Record("A6Sr", 200, version);
        // The fill makes leftovers visible: from byte 100 on, a field that is meant to be cleared
        // or padded cannot look right by chance.
        std::fill(activity.begin() + 100, activity.end(), 0xAB);
        const std::vector<uint8_t> image = Join({Header(9), activity});
        StudentReport report(image);
        const DataRecord* record = report.MainList().first->next;
        ASSERT_NE(record, nullptr) << version;
        EXPECT_EQ(record->size, 270u);
        EXPECT_EQ(U32(record, 4), 270u);
        // The version decides the meaning of this area. For version 5 the 0xAB bytes at 102 must
        // be cleared and not taken over as version-7 fields.
        if (version == 5) {
            EXPECT_EQ(U32(record, 102), 0u);
        }
        // The 70 bytes gained by widening must be zero and must not show whatever lay after the
        // record in the image.
        EXPECT_TRUE(std::all_of(record->bytes + 200, record->bytes + 270, [](uint8_t b) { return b == 0; }));
        const std::vector<uint8_t> saved = report.Image();
        // A second reading must leave the widened record as it is, so that a file does not change
        // again each time it is opened and saved.
        StudentReport again(saved);
        ASSERT_NE(again.MainList().first->next, nullptr) << version;
        EXPECT_EQ(Bytes(again.MainList().first->next), Bytes(record));
    }
    // Short records of every kind are padded to their size.
    for (const char* tag : {"A7Se", "E6Sr", "SbSr", "ReAc", "FaAc"}) {
        // Twelve bytes hold the 10-byte record start and two bytes of body, fewer than the
        // smallest kind needs.
        const std::vector<uint8_t> image = Join({Header(9), Record(tag, 12, 7)});
        StudentReport report(image);
        const DataRecord* record = report.MainList().first->next;
        // ReAc and FaAc records are kept in lists of their own, so nothing follows the header in
        // the main list for them.
        if (!record)
            record = report.RecentList().first ? report.RecentList().first : report.FavouritesList().first;
        ASSERT_NE(record, nullptr) << tag;
        // 14 is the size of the two smallest kinds, ReAc and FaAc; the others are longer.
        EXPECT_GE(record->size, 14u) << tag;
        EXPECT_EQ(U32(record, 4), record->size) << tag;
    }
    // A 40-character name keeps 31.
    {
        StudentReport report;
        report.SetNames(std::wstring(20, L'a'), std::wstring(19, L'b'));
        report.CreateHeaderRecord();
        uint16_t name[32];
        report.GetHeaderName(name);
        // 20 letters, a space and 10 of the 19 letters make 31. The 32nd unit is kept for the
        // terminating zero.
        EXPECT_EQ(std::wstring(name, name + 31), std::wstring(20, L'a') + L" " + std::wstring(10, L'b'));
        EXPECT_EQ(name[31], 0);
    }
    // A 20-byte image beginning "TCSt": fields past the image are absent.
    {
        std::vector<uint8_t> image = Record("TCSt", 20, 0, 20);
        image[8] = 0;
        // Low byte of the legacy number, which starts at 8 right after tag and length. The claimed
        // length of 20 would run to byte 28, and the password would start at 44, both beyond the
        // 20 bytes given.
        image[11] = 42;
        StudentReport report;
        report.ReadFromData(image.data(), static_cast<int32_t>(image.size()));
        EXPECT_EQ(report.GetNumber(), 42u);
        EXPECT_FALSE(report.HasPassword());
        EXPECT_EQ(report.MainList().Count(), 1);
    }
    // Another first tag: nothing read, marker -1.
    {
        StudentReport report(std::vector<uint8_t>{'X', 'X', 'X', 'X', 0, 0, 0, 8});
        // The marker tells an unreadable image apart from a proper one, whose header carries 2222
        // in the images above.
        EXPECT_EQ(report.GetMarker(), -1);
        EXPECT_EQ(report.MainList().first, nullptr);
    }
}

TEST_F(StudentReportTest, TheFileNameIsOnePathComponent)
{
    // Slashes, backslashes and control characters turn into underscores, and so does a dot at the
    // very start. Later dots stay: "..x" and "A/B" with 3 give "_.xA_B3.stu". With an empty first
    // name the last name is used twice.
    struct Case {
        const wchar_t* first;
        const wchar_t* last;
        uint32_t number;
        const wchar_t* fileName;
    } cases[] = {
        {L"Jane", L"Miller", 4711, L"MillerJane4711.stu"},
        {L"", L"Cher", 7, L"CherCher7.stu"},
        {L"A/B", L"..x", 3, L"_.xA_B3.stu"},
        {L"a\\b", L"c\x01", 4, L"c_a_b4.stu"},
        {L"", L".hidden", 5, L"_hidden.hidden5.stu"},
    };
    for (const Case& c : cases) {
        StudentReport report;
        report.SetNumber(c.number);
        if (*c.first)
            report.SetNames(c.first, c.last);
        else
            report.SetNames(L"", c.last);
        EXPECT_EQ(report.GetFileName(), c.fileName) << c.last;
    }
    // The full name alone: "Cher" stands for both names.
    StudentReport cher;
    cher.SetNumber(7);
    cher.SetNames(L"", L"");
    EXPECT_EQ(cher.GetFileName(), L"") << "no name, no file name";
    StudentReport named;
    // A name given directly gets the same treatment as a built one. The first dot and the slash
    // are replaced, so "../evil" cannot lead out of the folder.
    named.SetFileName(L"../evil");
    EXPECT_EQ(named.GetFileName(), L"_._evil");
}

TEST_F(StudentReportTest, TheServerPathOfAnAccount)
{
    // Spaces are taken out of the account and the file name is appended unchanged.
    EXPECT_EQ(StudentReport::ServerPath(L"my class", L"MillerJane4711.stu"),
              "vornel3/orvelles/myclass/MillerJane4711.stu");
    // 33 characters: the 32nd goes before the spaces do.
    const std::wstring account = std::wstring(30, L'a') + L" XY";
    EXPECT_EQ(StudentReport::ServerPath(account, L"A1.stu"), "vornel3/orvelles/" + std::string(30, 'a') + "Y/A1.stu");
    // An empty path is the refusal. Accounts that are empty, a single character, start with a dot
    // or hold a slash, backslash or quote get it, and so do file names with such characters or
    // without the .stu ending.
    for (const wchar_t* bad : {L"", L"a", L"a/b", L"a\"b", L".a", L"a\\b"})
        EXPECT_EQ(StudentReport::ServerPath(bad, L"A1.stu"), "") << bad;
    for (const wchar_t* bad : {L"A1.txt", L"a/A1.stu", L".A1.stu", L"A\"1.stu"})
        EXPECT_EQ(StudentReport::ServerPath(L"myclass", bad), "") << bad;
}

TEST_F(StudentReportTest, AFailedSaveKeepsTheReportChangedAndSaysWhy)
{
    FailingHandler handler;
    bridge.setFileHandler(&handler);
    StudentReport report;
    report.SetNames(L"Jane", L"Miller");
    report.SetNumber(4711);
    report.CreateHeaderRecord();
    EXPECT_FALSE(report.Save(true));
    EXPECT_TRUE(report.IsChanged());
    // Has to stop the test on a mismatch, because the next line takes the first recorded call.
    ASSERT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
    const std::string message = bridge.CallsTo("ShowMessagePanel")[0].args.at(0);
    EXPECT_NE(message.find("MillerJane4711.stu"), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    // From here on saves must reach the disk again, as the second half reads the file back.
    bridge.setFileHandler(nullptr);

    // The header comes first even when the first record was another.
    StudentReport headless;
    headless.SetNames(L"Jane", L"Miller");
    headless.SetNumber(12);
    const std::vector<uint8_t> entry = Record("A7Se", 36, 2);
    headless.MainList().Append(new DataRecord(new uint8_t[36](), 36));
    // The record was made with 36 zero bytes and gets its contents here, so the list holds a score
    // entry and no header when Save is called.
    std::copy(entry.begin(), entry.end(), headless.MainList().first->bytes);
    ASSERT_TRUE(headless.Save(false));
    const std::vector<uint8_t> saved = SavedFile(L"MillerJane12.stu");
    // The header is created during the save and placed in front: 168 bytes, then the 36 of the
    // entry.
    ASSERT_EQ(saved.size(), 168u + 36);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 168, saved.end()), entry) << "the entry's bytes are its own";
}
