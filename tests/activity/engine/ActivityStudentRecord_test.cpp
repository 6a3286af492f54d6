// A running activity's stop hands its results to the current student's
// record: the activity, example and score-entry records reach the student's
// file before the activity goes, and a record without unsaved changes is not
// written again.

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/DataRecord.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "platform/files/FileAccess.h"
#include "platform/strings/Utf8.h"
#include "students/StudentReport.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// StartExercise gives the activity this id and Count filters on it, so a record in the file that
// belongs to some other activity does not raise a count.
constexpr uint32_t kExerciseId = 0x4D56010A;

// The members are declared in the order they depend on each other: headless takes a reference to
// bridge, so bridge is built first and destroyed last. The documents folder exists before the
// constructor body points the platform at it. Keep this order when adding members.
struct ActivityStudentRecord : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    FileHandler handler;
    std::string documents = TestSupport::MakeTemporaryFolder("activity-student-record");

    ActivityStudentRecord()
    {
        Platform::SetDocumentsFolder(documents);
        bridge.setFileHandler(&handler);
    }
    // This body runs while the members are still alive, so the hub lets go of the report and the
    // handler before the handler is destroyed. The listener table is static and outlives the
    // fixture, which is why the activity's event ids are cleared by hand.
    ~ActivityStudentRecord() override
    {
        bridge.setStudentReport(nullptr);
        bridge.setFileHandler(nullptr);
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
        Platform::SetDocumentsFolder(std::string());
        // With an error code, remove_all reports a file system failure instead of throwing it. An
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
    StudentReport* MakeStudent()
    {
        // The names and the number are filled in before the header record is created, and before
        // FilePath asks the report for its file name. The caller keeps the plain pointer to look
        // at the report's change flag later.
        auto* report = new StudentReport;
        report->SetNames(L"Jane", L"Miller");
        report->SetNumber(11);
        report->CreateHeaderRecord();
        bridge.setStudentReport(report);
        return report;
    }
    // The path is put together from the handler's folder and the report's own file name, so the
    // tests look where a save is expected without spelling out a name.
    std::string FilePath(StudentReport& report)
    {
        return handler.GetStudentFilesFolder() + "/" + Platform::Utf8FromWide(report.GetFileName());
    }
    // The records of the exercise in the file on disk, by tag.
    static int Count(const std::string& path, const char (&tag)[5])
    {
        std::ifstream in(path, std::ios::binary);
        // The iterator pair reads the whole file byte by byte. Count then parses that image into a
        // fresh report, so it sees what was written to disk and not what the student's report in
        // memory holds.
        const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        StudentReport read(image);
        int count = 0;
        for (DataRecord* record = read.MainList().first; record; record = record->next)
            if (record->GetTag() == MakeTag(tag) && record->GetActivityId() == kExerciseId)
                ++count;
        return count;
    }
    // An exercise with one stored example, started and showing that example.
    static void StartExercise(Activity& activity)
    {
        activity.identity.activityType = 6;
        activity.identity.activityId = kExerciseId;
        auto entry = std::make_unique<ExampleEntry>();
        entry->id = 0x010A01;
        entry->name = L"Steps";
        // The list owns the entry from here on. currentExample below is only a borrowed pointer to
        // it and stays valid as long as the entry remains in the list.
        activity.songs.exampleList.push_back(std::move(entry));
        activity.Start();
        activity.songs.currentExample = activity.songs.exampleList.front().get();
    }
};

} // namespace

TEST_F(ActivityStudentRecord, StoppingWritesTheRunsRecordsIntoTheStudentsFile)
{
    StudentReport* jane = MakeStudent();
    const std::string path = FilePath(*jane);
    {
        // The activity lives only inside this block, so the file is examined after the activity
        // has been destroyed.
        Activity activity;
        StartExercise(activity);
        EXPECT_TRUE(jane->IsChanged()) << "the start's score entry";
        // Starting changes the report in memory but creates no file. The file found after the
        // block can therefore only come from the stop.
        EXPECT_FALSE(std::filesystem::exists(path));
        activity.Stop();
        EXPECT_EQ(bridge.CountOf("ShowProgress"), 1u);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(jane->IsChanged());
    EXPECT_EQ(Count(path, "A6Sr"), 1) << "the activity record";
    EXPECT_EQ(Count(path, "E6Sr"), 1) << "the example record";
    EXPECT_EQ(Count(path, "A7Se"), 1) << "the score entry";
}

TEST_F(ActivityStudentRecord, StoppingWithNothingNewOrNoStudentWritesNothing)
{
    // No student: nothing is written and nothing shown.
    {
        Activity activity;
        StartExercise(activity);
        activity.Stop();
    }
    EXPECT_EQ(bridge.CountOf("ShowProgress"), 0u);
    EXPECT_TRUE(handler.ListStudentFiles().empty());

    // Everything already saved: the file is not written again.
    StudentReport* jane = MakeStudent();
    const std::string path = FilePath(*jane);
    Activity activity;
    StartExercise(activity);
    // The start has already left an unsaved score entry, so this save is needed to bring the
    // report to a state without changes.
    ASSERT_TRUE(jane->Save(false));
    // Removing the file makes a second write visible: if Stop saved again, the file would be back.
    std::filesystem::remove(path);
    activity.Stop();
    EXPECT_FALSE(std::filesystem::exists(path));
}
