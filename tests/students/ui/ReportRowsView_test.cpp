// A report's rows offscreen: the trash button only on the viewer's own
// activity rows, the question asked, "Delete it" removing the activity's
// records and saving, Cancel and an instructor's current exam keeping them.

#include "students/ui/ActivityScoreView.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/DataRecord.h"
#include "platform/files/FileAccess.h"
#include "students/StudentReport.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Builds a report from hand-made records, shows it in an offscreen view and clicks the trash
// buttons. Record() fills zeroed buffers and the fixture appends them to one report, which every
// view in a test shares. The view's question goes to a callback that logs it in asked and returns
// a fixed answer, so no dialog waits for a user. Tests then count the records left by tag, and the
// deleting one also compares the saved file with the report's image.
DataRecord* Record(const char* tag, uint32_t size, uint32_t id, uint16_t flags = 0)
{
    auto* bytes = new uint8_t[size]();
    std::memcpy(bytes, tag, 4);
    // The size is stored high byte first: 270 is 0x010E, so byte 6 holds 1 and byte 7 holds 14.
    bytes[6] = static_cast<uint8_t>(size >> 8);
    bytes[7] = static_cast<uint8_t>(size);
    bytes[9] = 7;
    // Only the low byte of the id is written, so ids here must stay below 256.
    bytes[13] = static_cast<uint8_t>(id);
    if (std::strcmp(tag, "A6Sr") == 0) {
        bytes[36] = static_cast<uint8_t>(flags >> 8);
        bytes[37] = static_cast<uint8_t>(flags);
        // This letter is the activity name that the expected question texts contain.
        bytes[39] = 'A';
    }
    return new DataRecord(bytes, size);
}

// The array reference accepts only four-character tags plus their terminator. Passing the last
// match back continues the search after it.
int Count(const StudentReport& report, const char (&tag)[5])
{
    int count = 0;
    for (DataRecord* r = report.MainList().FindNextByTag(nullptr, MakeTag(tag)); r;
         r = report.MainList().FindNextByTag(r, MakeTag(tag)))
        ++count;
    return count;
}

struct ReportRowsView : ::testing::Test {
    TestSupport::RecordingHub bridge;
    // Declared after bridge, so it is destroyed first and never outlives the hub it points to.
    ScopedBridgeHub installed{&bridge};
    std::string documents = TestSupport::MakeTemporaryFolder("report-rows");
    StudentReport report;
    std::vector<std::pair<std::wstring, bool>> asked;

    ReportRowsView()
    {
        Platform::SetDocumentsFolder(documents);
        report.SetNames(L"Jane", L"Miller");
        report.CreateHeaderRecord();
        report.MainList().Append(Record("A6Sr", 270, 1));
        report.MainList().Append(Record("SbSr", 170, 1));
        report.MainList().Append(Record("E6Sr", 102, 1));
        // Activity 2 alone carries flag bits, 0xC00 together; it is the one whose deletion is
        // refused.
        report.MainList().Append(Record("A6Sr", 270, 2, 0x400 | 0x800));
        report.MainList().Append(Record("E6Sr", 102, 2));
    }
    ~ReportRowsView() override
    {
        Platform::SetDocumentsFolder(std::string());
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::filesystem::remove_all(documents, ignored);
    }
    std::unique_ptr<StudentReportRowsView> View(bool owns, bool answer)
    {
        auto view = std::make_unique<StudentReportRowsView>(&report, owns, nullptr);
        view->resize(500, 300);
        view->asker = [this, answer](const std::wstring& question, bool canConfirm) {
            asked.emplace_back(question, canConfirm);
            return answer;
        };
        view->reload();
        // No event loop runs here, so pending deleteLater() calls are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view;
    }
    ActivityScoreView* ActivityRow(StudentReportRowsView& view, uint32_t id)
    {
        for (ActivityScoreView* row : view.rows())
            if (row->row().kind == ReportRows::Kind::kActivity && row->row().activityId == id)
                return row;
        return nullptr;
    }
};

} // namespace

TEST_F(ReportRowsView, OnlyTheViewersOwnActivityRowsCarryATrashButton)
{
    for (bool owns : {true, false}) {
        SCOPED_TRACE(owns);
        auto view = View(owns, false);
        ASSERT_EQ(view->rows().size(), 6u) << "two activities, a sublevel, two examples, the totals";
        for (ActivityScoreView* row : view->rows())
            EXPECT_EQ(row->deleteButton() != nullptr, owns && row->row().kind == ReportRows::Kind::kActivity);
    }
}

TEST_F(ReportRowsView, DeleteItRemovesTheActivitysRecordsAndSaves)
{
    auto view = View(true, true);
    ActivityScoreView* row = ActivityRow(*view, 1);
    ASSERT_NE(row, nullptr);
    row->deleteButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].second);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest open.
    EXPECT_EQ(asked[0].first.rfind(L"Delete scores for this level of A,", 0), 0u);
    EXPECT_EQ(Count(report, "A6Sr"), 1);
    EXPECT_EQ(Count(report, "SbSr"), 0);
    EXPECT_EQ(Count(report, "E6Sr"), 1);
    EXPECT_FALSE(report.IsChanged());
    std::vector<uint8_t> saved;
    ASSERT_TRUE(bridge.GetFileHandler()->ReadStudentFile(report.GetFileName(), saved));
    EXPECT_EQ(saved, report.Image());
    // The view builds its rows again.
    QCoreApplication::processEvents();
    // Left are activity 2, its example and the totals.
    EXPECT_EQ(view->rows().size(), 3u);
}

TEST_F(ReportRowsView, CancelAndTheInstructorsCurrentExamKeepTheRecords)
{
    auto view = View(true, false);
    ActivityRow(*view, 1)->deleteButton()->click();
    EXPECT_EQ(Count(report, "A6Sr"), 2);
    // The exam is refused whatever is answered: nothing to confirm.
    auto yes = View(true, true);
    ActivityRow(*yes, 2)->deleteButton()->click();
    // The cancelled click logged the first question, so the exam's is at index 1.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].second);
    EXPECT_EQ(asked[1].first, L"A is a current exam from your instructor and its score cannot be deleted.");
    EXPECT_EQ(Count(report, "A6Sr"), 2);
    EXPECT_EQ(Count(report, "E6Sr"), 2);
}
