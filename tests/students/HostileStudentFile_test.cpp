// Student files made to hurt: far more records than any student has (read
// to the bound, refused past it with the reader's message and nothing kept),
// a downloaded copy of tens of thousands of records merged both ways with a
// small report (checked against a model of the merge written here), and a
// file of hundreds of headers that each carry a readable password (one key
// derived for the whole read, the last header's password kept).
//
// The speeds are measured in bench/StudentFile_bench.cpp; here each step
// only has to end: a walk over all records for each record took minutes.

#include "students/StudentReport.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/ByteOrder.h"
#include "platform/crypto/PasswordDigest.h"
#include "platform/files/FileAccess.h"
#include "students/Registry.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/StudentFileImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using TestSupport::AddRecord;
using TestSupport::PutBig32;
using TestSupport::RecordingHub;
using TestSupport::StudentHeader;
using TestSupport::StudentRecord;

namespace {

// Each step runs in well under a second; a step of a walk over all records
// for each record ran for minutes. A hang guard, not a speed goal.
constexpr double kHangGuardSeconds = 60;

template <typename Step>
double Seconds(Step step)
{
    const auto began = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

uint32_t Get(const DataRecord& r, size_t at)
{
    return (uint32_t{r.bytes[at]} << 24) | (uint32_t{r.bytes[at + 1]} << 16) | (uint32_t{r.bytes[at + 2]} << 8) |
           r.bytes[at + 3];
}

int CountRecords(const StudentReport& report)
{
    int count = 0;
    for (const DataRecord* r = report.MainList().first; r; r = r->next)
        ++count;
    return count;
}

struct HostileStudentFile : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    FileHandler handler;
    std::string documents = TestSupport::MakeTemporaryFolder("hostile-student");

    HostileStudentFile()
    {
        Platform::SetDocumentsFolder(documents);
        bridge.setFileHandler(&handler);
    }
    ~HostileStudentFile() override
    {
        bridge.setStudentReport(nullptr);
        bridge.setFileHandler(nullptr);
        Platform::SetDocumentsFolder(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
};

} // namespace

TEST_F(HostileStudentFile, AFileOfMoreRecordsThanAnyStudentHasIsRefusedWhole)
{
    const size_t bound = StudentReport::kMostRecords;
    // Score entries of the smallest record the reader takes (tag and length
    // alone) and of their full size.
    std::vector<uint8_t> shortEntry = StudentRecord("A7Se", 8, 0);
    std::vector<uint8_t> entry = StudentRecord("A7Se", 36, 2);
    auto image = [](const std::vector<uint8_t>& record, size_t count) {
        std::vector<uint8_t> bytes = StudentHeader(L"Jane Miller", L"", L"evilclass");
        bytes.reserve(bytes.size() + record.size() * count);
        for (size_t i = 0; i < count; ++i)
            AddRecord(bytes, record);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool refused;
    } cases[] = {
        {"4 MiB of short records", image(shortEntry, (4u << 20) / 8), true},
        {"records to the bound", image(entry, bound), false},
        {"one record past the bound", image(entry, bound + 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.ClearCalls();
        std::unique_ptr<StudentReport> chosen;
        const double seconds =
            Seconds([&] { chosen = Registry::ReportFromFileData(c.bytes, L"MillerJane4711.stu"); });
        EXPECT_LT(seconds, kHangGuardSeconds);
        StudentReport constructed(c.bytes);
        if (c.refused) {
            EXPECT_EQ(chosen, nullptr);
            EXPECT_TRUE(constructed.Refused());
            EXPECT_EQ(constructed.MainList().first, nullptr) << "nothing of it kept";
            EXPECT_EQ(constructed.RecentList().first, nullptr);
            EXPECT_FALSE(constructed.IsChanged()) << "nothing to save over the file";
            EXPECT_FALSE(constructed.Save(true));
            // Both reads told the user why; neither told the hub of the account.
            const std::vector<TestSupport::BridgeCall> told = bridge.CallsTo("ShowMessagePanel");
            ASSERT_EQ(told.size(), 2u);
            for (const TestSupport::BridgeCall& call : told)
                EXPECT_EQ(call.args.at(0),
                          "The student file was not read: it holds more than 100000 records, far more than a "
                          "student's results.");
            EXPECT_EQ(bridge.CountOf("SetOrvellesAccount"), 0u);
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_FALSE(chosen->Refused());
            EXPECT_EQ(CountRecords(*chosen), static_cast<int>(bound) + 1) << "the header and every entry";
            EXPECT_EQ(CountRecords(constructed), static_cast<int>(bound) + 1);
            EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 0u);
            ASSERT_EQ(bridge.CallsTo("SetOrvellesAccount").size(), 2u) << "once a read";
            EXPECT_EQ(bridge.CallsTo("SetOrvellesAccount")[0].args.at(0), "evilclass");
        }
    }
}

TEST_F(HostileStudentFile, ARefusedLocalFileIsNeitherMergedNorWrittenOver)
{
    // The local copy of a downloaded report's file is past the bound.
    std::vector<uint8_t> local = StudentHeader(L"Jane Miller");
    const std::vector<uint8_t> entry = StudentRecord("A7Se", 8, 0);
    for (size_t i = 0; i <= StudentReport::kMostRecords; ++i)
        AddRecord(local, entry);
    ASSERT_TRUE(handler.WriteStudentFile(L"MillerJane4711.stu", local));

    std::vector<uint8_t> downloaded = StudentHeader(L"Jane Miller");
    std::vector<uint8_t> activity = StudentRecord("A6Sr", 270, 7);
    PutBig32(activity, 10, 0x3849206C);
    AddRecord(downloaded, activity);
    for (const bool adopt : {false, true}) {
        SCOPED_TRACE(adopt ? "adopted" : "merged with the local file");
        std::unique_ptr<StudentReport> report = Registry::ReportFromFileData(downloaded, L"MillerJane4711.stu");
        ASSERT_NE(report, nullptr);
        if (adopt)
            report->AdoptLocalCopy();
        else
            EXPECT_FALSE(report->MergeWithLocalFile());
        std::vector<uint8_t> kept;
        ASSERT_TRUE(handler.ReadStudentFile(L"MillerJane4711.stu", kept));
        EXPECT_EQ(kept, local);
        EXPECT_EQ(CountRecords(*report), 2) << "nothing merged in";
    }
}

TEST_F(HostileStudentFile, ADownloadedCopyOfFortyThousandRecordsIsMergedBothWays)
{
    // The copies (StudentFileImages.h) and a model of the merge: each record
    // once, with the better of its two values.
    const TestSupport::StudentCopies copies = TestSupport::FortyThousandRecordCopies();
    using Key = std::tuple<std::string, uint32_t, uint32_t>;
    std::map<Key, uint32_t> expected;
    for (uint32_t id = 1; id <= 1000; ++id)
        expected[{"A6Sr", id, 0}] = id % 10 == 0 ? id + 5000 : id;
    expected[{"A6Sr", 5000, 0}] = 9;
    for (uint32_t i = 0; i < 20000; ++i)
        expected[{"E6Sr", 1 + i % 1000, i / 1000}] = i % 7 == 0 ? 8 : 3;
    for (uint32_t i = 0; i < 19000; ++i)
        expected[{"A7Se", 1 + i % 1000, i / 1000}] = 0;
    std::unique_ptr<StudentReport> mine = Registry::ReportFromFileData(copies.current, L"MillerJane4711.stu");
    ASSERT_NE(mine, nullptr);
    bridge.setStudentReport(mine.release());
    StudentReport* report = bridge.GetStudentReport();

    // As the online copy of the student's file arrives from the server.
    Registry registry;
    const double seconds = Seconds([&] { registry.receivedStudentFileData(copies.online); });
    EXPECT_LT(seconds, kHangGuardSeconds);

    std::map<Key, uint32_t> merged;
    int records = 0;
    for (const DataRecord* r = report->MainList().first; r; r = r->next, ++records) {
        const std::string tag(reinterpret_cast<const char*>(r->bytes), 4);
        if (tag == "A6Sr")
            merged[{tag, Get(*r, 10), 0}] = Get(*r, 20);
        else if (tag == "E6Sr")
            merged[{tag, Get(*r, 10), Get(*r, 14)}] = Get(*r, 24);
        else if (tag == "A7Se")
            merged[{tag, Get(*r, 10), r->bytes[14]}] = 0;
    }
    EXPECT_EQ(records, 1 + 1001 + 20000 + 19000) << "the header and each record once";
    EXPECT_TRUE(merged == expected) << merged.size() << " records merged of " << expected.size();
    EXPECT_TRUE(report->IsChanged()) << "the next save keeps them";
}

TEST_F(HostileStudentFile, AFileOfManyHeadersDerivesOneKeyAndKeepsTheLastPassword)
{
    // 64 KiB of 80-byte headers, each with its own readable password: its
    // first character, all the field an 80-byte header holds.
    std::vector<uint8_t> image;
    int headers = 0;
    auto password = [](int header) { return std::wstring(1, static_cast<wchar_t>(0x100 + header)); };
    while (image.size() + 80 <= 64 * 1024)
        AddRecord(image, StudentHeader(L"Jane Miller", password(headers++), L"", 80));
    ASSERT_EQ(headers, 819);

    const uint64_t before = Platform::Pbkdf2Derivations();
    std::unique_ptr<StudentReport> report;
    const double seconds = Seconds([&] { report = Registry::ReportFromFileData(image, L"MillerJane4711.stu"); });
    EXPECT_LT(seconds, kHangGuardSeconds);
    EXPECT_EQ(Platform::Pbkdf2Derivations() - before, 1u) << "one key for the whole read";
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(CountRecords(*report), 1) << "one header stays";
    EXPECT_TRUE(report->CheckPassword(password(headers - 1)));
    EXPECT_FALSE(report->CheckPassword(password(0)));
    // The header kept holds the verifier, not the readable password.
    const DataRecord* header = report->MainList().first;
    EXPECT_EQ(header->bytes[78], 0xFF);
    EXPECT_EQ(header->bytes[79], 0xFF);

    // The legacy header counts alike: one derivation, its password kept.
    std::vector<uint8_t> legacy(58, 0);
    std::copy_n("TCSt", 4, legacy.begin());
    PutBig32(legacy, 4, 50);
    const char secret[] = "Secret";
    for (size_t i = 0; i < 6; ++i)
        legacy[44 + i] = static_cast<uint8_t>((secret[i] << 1) | (static_cast<uint8_t>(secret[i]) >> 7));
    const uint64_t legacyBefore = Platform::Pbkdf2Derivations();
    StudentReport read;
    read.ReadFromData(legacy.data(), static_cast<int32_t>(legacy.size()));
    EXPECT_EQ(Platform::Pbkdf2Derivations() - legacyBefore, 1u);
    EXPECT_TRUE(read.CheckPassword(L"Secret"));
}
