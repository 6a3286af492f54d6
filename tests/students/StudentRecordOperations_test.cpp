// The record operations on small reports: what an activity's results do to
// its records and what loading gives back; deleting an activity's records;
// merging two reports and a downloaded report with the local file; and the
// activity working with the hub's report: the score entry at start, the
// hand-offs, a new current student mid-run and a failing save.

#include "students/StudentReport.h"

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/system/DateTime.h"
#include "platform/files/FileAccess.h"
#include "students/ReportRows.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using CantavoCore::Activity;
using CantavoCore::ExampleEntry;
using TestSupport::RecordingHub;

namespace {

// The id of the fixture's activity. Tests that need a second activity use kId + 1, so the two must
// stay distinct.
constexpr uint32_t kId = 0x0ABC0001;

// Reads a big-endian number straight from the record's bytes, so the tests check the stored layout
// and not an accessor. The offset is not checked against the record's size. The casts keep the top
// byte's shift out of signed arithmetic.
uint32_t U32(const DataRecord* record, size_t offset)
{
    const uint8_t* b = record->bytes + offset;
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The counterpart of U32: what it writes, U32 reads back.
void Put32(DataRecord* record, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        record->bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Counts over the whole main list, header included. The array reference takes only a literal of
// four characters and its terminator, so a tag of another length does not compile.
int CountTag(const StudentReport& report, const char (&tag)[5])
{
    int count = 0;
    for (const DataRecord* r = report.MainList().first; r; r = r->next)
        count += r->GetTag() == MakeTag(tag);
    return count;
}

// Joins the bytes of the records in list order. Comparing two results therefore catches a changed
// byte, a missing record and a different order alike.
std::vector<uint8_t> Main(const StudentReport& report)
{
    std::vector<uint8_t> bytes;
    for (const DataRecord* r = report.MainList().first; r; r = r->next)
        bytes.insert(bytes.end(), r->bytes, r->bytes + r->size);
    return bytes;
}

// Makes a report whose list holds just the header record. Merging goes by the names: the merge
// test joins two reports numbered 11 and 12 because both are Jane Miller's.
std::unique_ptr<StudentReport> Student(const wchar_t* first, const wchar_t* last, uint32_t number = 11)
{
    auto report = std::make_unique<StudentReport>();
    report->SetNames(first, last);
    report->SetNumber(number);
    report->CreateHeaderRecord();
    return report;
}

// The best score may be given above the possible points, as in 12 of 10, to test that the report
// limits it.
ExampleEntry Entry(uint32_t key, uint32_t best, uint32_t possible)
{
    ExampleEntry entry;
    entry.id = key;
    entry.bestPoints = best;
    entry.possiblePoints = possible;
    entry.name = L"Example";
    return entry;
}

// Only writing fails; everything else is the normal handler. The error text is set because the
// test looks for it in the message to the user.
struct FailingHandler : FileHandler {
    bool WriteFile(const std::string&, const std::vector<uint8_t>&) override
    {
        lastWriteError = "Read-only file system";
        return false;
    }
};

// The member order matters: the hub is built before the guard that installs its address, and
// members are destroyed in reverse order, so the guard goes before the hub it points to.
struct RecordOperations : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::string documents = TestSupport::MakeTemporaryFolder("student-records");
    Activity activity;

    // The folder is set before a test can save, so its files land in the temporary folder.
    RecordOperations()
    {
        Platform::SetDocumentsFolder(documents);
        activity.identity.activityId = kId;
    }
    // The members are still alive while this body runs. The activity is detached first because
    // changing the report while one is current can hand over its results and save. The handler
    // must be reset too: one that a test made as a local variable is already gone by now.
    ~RecordOperations() override
    {
        bridge.SetCurrentActivity(nullptr);
        bridge.setStudentReport(nullptr);
        bridge.setFileHandler(nullptr);
        Platform::SetDocumentsFolder(std::string());
        // With an error code remove_all reports file errors instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
    }
    // Reads through the hub's handler, so the tests compare what was stored and not the report
    // still in memory.
    std::vector<uint8_t> LocalFile(const std::wstring& name)
    {
        std::vector<uint8_t> data;
        bridge.GetFileHandler()->ReadStudentFile(name, data);
        return data;
    }
};

} // namespace

// The second update brings lower values, 20 points and 50 seconds, and the record must keep 30 and
// 100. It must also reuse the record that the first update made, hence the count of 1.
TEST_F(RecordOperations, PointsAndTimeNeverGoDownAndLoadingGivesThemBack)
{
    auto report = Student(L"Jane", L"Miller");
    activity.results.points = 30;
    activity.results.activitySeconds = 100;
    report->UpdateActivityRecord(activity);
    activity.results.points = 20;
    activity.results.activitySeconds = 50;
    activity.results.examplesDone = 3;
    activity.results.examplesDoneHigh = 5;
    report->UpdateActivityRecord(activity);
    const DataRecord* record = report->FindActivityRecord(kId);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(U32(record, 20), 30u);
    EXPECT_EQ(U32(record, 16), 100u);
    EXPECT_EQ(U32(record, 32), 5u) << "the high-water mark of examples done";
    EXPECT_EQ(CountTag(*report, "A6Sr"), 1);

    // A fresh activity with the same id: whatever it holds after loading can only come from the
    // record. The values at load are set as well, as the base from which the run's own gain is
    // counted.
    Activity later;
    later.identity.activityId = kId;
    report->LoadActivityProgress(later);
    EXPECT_EQ(later.results.points, 30);
    EXPECT_EQ(later.results.pointsAtLoad, 30);
    EXPECT_EQ(later.results.activitySecondsAtLoad, 100u);
    EXPECT_EQ(later.results.examplesDone, 5u);
}

// The record has its full size but claims an older version. The later fields get values other than
// 0 on purpose, so a loader that goes by size and ignores the version would be caught.
TEST_F(RecordOperations, AnOlderActivityRecordLoadsOnlyTheFieldsItsVersionHas)
{
    auto report = Student(L"Jane", L"Miller");
    report->CreateActivityRecord(activity);
    DataRecord* record = report->FindActivityRecord(kId);
    record->bytes[9] = 4; // version 4
    Put32(record, 24, 9);   // score of the current example
    Put32(record, 170, 6);  // best run
    Put32(record, 174, 8);  // current run
    Put32(record, 178, 5);  // best run without help (version 5)
    Put32(record, 182, 4);
    Put32(record, 202, 77); // possible points (version 7)
    report->LoadActivityProgress(activity);
    // The stored best run of 6 is lower than the current run of 8, so loading raises the best to
    // 8.
    EXPECT_EQ(activity.results.bestRun, 8u);
    EXPECT_EQ(activity.results.currentRun, 8u);
    EXPECT_EQ(activity.results.bestRunWithoutHelp, 0u);
    EXPECT_EQ(activity.results.currentRunWithoutHelp, 0u);
    // The 9 comes from offset 24; the 77 at offset 202 must be ignored.
    EXPECT_EQ(activity.results.possiblePointsDone, 9u) << "below version 7 the score of the current example";
}

TEST_F(RecordOperations, ExampleRecordsKeepTheBestScoreWithinThePossiblePoints)
{
    auto report = Student(L"Jane", L"Miller");
    ExampleEntry entry = Entry(77, 12, 10);
    // The report has no record for the activity yet, so this call must add nothing.
    report->CreateExampleRecord(activity, entry);
    EXPECT_EQ(CountTag(*report, "E6Sr"), 0) << "no example record without its activity's";
    report->CreateActivityRecord(activity);
    report->CreateExampleRecord(activity, entry);
    DataRecord* record = report->FindExampleRecord(activity, entry);
    ASSERT_NE(record, nullptr);
    // The list is the header, the activity's record, then the example's.
    EXPECT_EQ(report->MainList().first->next->next, record) << "right after its activity's record";
    report->LoadExampleRecord(activity, entry);
    // The entry claimed 12 of 10 possible points, so 10 is stored.
    EXPECT_EQ(U32(record, 24), 10u);
    EXPECT_EQ(activity.results.bestPoints, 10u);

    entry.bestPoints = 15;
    entry.exampleSeconds = 40;
    entry.answerValue = 3;
    report->SaveExampleEntry(activity, entry);
    // Saving also corrects the caller's entry: the 15 it came with is brought down to the 10
    // possible points.
    EXPECT_EQ(entry.bestPoints, 10u);
    // The new entry has 0 possible points, and still the stored 10 must come back without being
    // limited by that 0.
    ExampleEntry again = Entry(77, 0, 0);
    report->LoadExampleEntry(activity, again);
    EXPECT_EQ(again.bestPoints, 10u);
    EXPECT_EQ(again.exampleSeconds, 40u);
    EXPECT_EQ(again.answerValue, 3u);
    ExampleEntry other = Entry(78, 0, 0);
    report->LoadExampleEntry(activity, other);
    EXPECT_EQ(other.bestPoints, 0u) << "an entry without a record stays as it was";
}

// A subactivity record is found by the activity's id and the index together. Updating creates it
// when it is missing, but only if the activity's own record exists.
TEST_F(RecordOperations, SubactivityRecordsAreKeyedByIndexAndNeedTheirActivitysRecord)
{
    auto report = Student(L"Jane", L"Miller");
    report->CreateSubactivityRecord(activity);
    EXPECT_EQ(CountTag(*report, "SbSr"), 0);
    report->CreateActivityRecord(activity);
    // Index 0 stores 10 points and index 1 stores 11, so loading the wrong record would show.
    for (int32_t index : {0, 1}) {
        activity.exercise.currentSubactivity = index;
        activity.exercise.pointsEarned = 10 + static_cast<uint32_t>(index);
        report->UpdateSubactivityRecord(activity);
    }
    EXPECT_EQ(CountTag(*report, "SbSr"), 2);
    activity.exercise.currentSubactivity = 1;
    // Cleared first, so that the 11 expected below can only come from the record.
    activity.exercise.pointsEarned = 0;
    report->LoadSubactivityScore(activity);
    EXPECT_EQ(activity.exercise.pointsEarned, 11u);
    EXPECT_EQ(report->FindSubactivityRecord(kId, 2), nullptr);
    report->SetCurrentSubactivity(activity, 1);
    EXPECT_EQ(report->GetCurrentSubactivity(activity), 1);
}

// There are several records of most kinds, so a deletion that stops at the first match would leave
// some behind. The other activity has an activity record and a score entry that must both survive.
TEST_F(RecordOperations, DeletingAnActivityRemovesAllItsRecordsAndSaves)
{
    auto report = Student(L"Jane", L"Miller");
    Activity other;
    other.identity.activityId = kId + 1;
    report->CreateActivityRecord(other);
    report->CreateActivityRecord(activity);
    for (int i = 0; i < 3; ++i)
        report->AddScoreEntry(activity);
    report->AddScoreEntry(other);
    for (int32_t index : {0, 1}) {
        activity.exercise.currentSubactivity = index;
        report->CreateSubactivityRecord(activity);
    }
    for (uint32_t key = 1; key <= 5; ++key)
        report->CreateExampleRecord(activity, Entry(key, 1, 2));
    // That makes 14 records: the header, two activities, three score entries and one of the other
    // activity, two subactivities and five examples. Deleting takes 1 + 3 + 2 + 5 = 11 of them.
    ASSERT_EQ(report->MainList().Count(), 1 + 2 + 3 + 1 + 2 + 5);
    EXPECT_TRUE(report->DeleteActivityRecords(kId));
    EXPECT_EQ(report->MainList().Count(), 3) << "the header and the other activity's two records";
    // Deleting saves on its own, so no change is left pending, and the file must hold the same
    // bytes as the report.
    EXPECT_FALSE(report->IsChanged());
    StudentReport saved(LocalFile(report->GetFileName()));
    EXPECT_EQ(Main(saved), Main(*report));
}

// MergeInto changes its argument, not the report it is called on. Records are compared pair by
// pair: the better activity score is in one report and the better example score in the other, so
// taking one report whole would fail.
TEST_F(RecordOperations, MergingKeepsTheBetterRecordOfEachPairAndRefusesAnotherStudent)
{
    auto mine = Student(L"Jane", L"Miller");
    auto theirs = Student(L"Jane", L"Miller", 12);
    Activity second;
    second.identity.activityId = kId + 1;
    activity.results.points = 30;
    mine->CreateActivityRecord(activity);
    activity.results.points = 10;
    theirs->CreateActivityRecord(activity);
    second.results.points = 5;
    theirs->CreateActivityRecord(second);
    theirs->CreateSubactivityRecord(second);
    mine->CreateExampleRecord(activity, Entry(1, 2, 9));
    theirs->CreateExampleRecord(activity, Entry(1, 7, 9));
    mine->AddScoreEntry(activity);
    // Building the records marked the reports as changed. Clearing that lets the checks below see
    // what the merge alone does.
    mine->SetChanged(false);
    theirs->SetChanged(false);

    // Another student: refused, nothing changes.
    auto stranger = Student(L"John", L"Miller");
    stranger->SetChanged(false);
    const std::vector<uint8_t> before = Main(*stranger);
    EXPECT_FALSE(mine->MergeInto(*stranger));
    EXPECT_EQ(Main(*stranger), before);
    EXPECT_FALSE(stranger->IsChanged());
    EXPECT_FALSE(mine->IsChanged());

    // The first call gives theirs the best of both, and the second brings that back to mine. The
    // score entry must go over once and not return as a duplicate, so each report ends with one.
    ASSERT_TRUE(mine->MergeInto(*theirs));
    ASSERT_TRUE(theirs->MergeInto(*mine));
    for (StudentReport* report : {mine.get(), theirs.get()}) {
        EXPECT_EQ(U32(report->FindActivityRecord(kId), 20), 30u);
        ASSERT_NE(report->FindActivityRecord(kId + 1), nullptr);
        EXPECT_NE(report->FindSubactivityRecord(kId + 1, 0), nullptr);
        EXPECT_EQ(U32(report->FindExampleRecord(activity, Entry(1, 0, 0)), 24), 7u);
        EXPECT_EQ(CountTag(*report, "A7Se"), 1);
        EXPECT_TRUE(report->IsChanged());
    }
    // Again: nothing changes.
    mine->SetChanged(false);
    theirs->SetChanged(false);
    const std::vector<uint8_t> mineBefore = Main(*mine);
    const std::vector<uint8_t> theirsBefore = Main(*theirs);
    ASSERT_TRUE(mine->MergeInto(*theirs));
    ASSERT_TRUE(theirs->MergeInto(*mine));
    EXPECT_EQ(Main(*mine), mineBefore);
    EXPECT_EQ(Main(*theirs), theirsBefore);
    EXPECT_FALSE(mine->IsChanged());
    EXPECT_FALSE(theirs->IsChanged());
}

// The local file has 50 points, and the download has 20 and a second activity. The merged file
// must have both the 50 and the new activity.
TEST_F(RecordOperations, ADownloadedReportMergedWithTheLocalFileKeepsTheLocalBetterRecords)
{
    auto local = Student(L"Jane", L"Miller");
    activity.results.points = 50;
    local->CreateActivityRecord(activity);
    ASSERT_TRUE(local->Save(true));
    const std::wstring name = local->GetFileName();

    auto downloaded = Student(L"Jane", L"Miller");
    activity.results.points = 20;
    downloaded->CreateActivityRecord(activity);
    Activity second;
    second.identity.activityId = kId + 1;
    downloaded->CreateActivityRecord(second);
    // Sharing the file name is what makes the local file the one to merge with. The merge writes
    // the result itself; the test makes no call to Save for it.
    downloaded->SetFileName(name);
    ASSERT_TRUE(downloaded->MergeWithLocalFile());
    StudentReport saved(LocalFile(name));
    EXPECT_EQ(U32(saved.FindActivityRecord(kId), 20), 50u);
    EXPECT_NE(saved.FindActivityRecord(kId + 1), nullptr);

    // Another student's file of that name keeps what it holds.
    const std::vector<uint8_t> kept = LocalFile(name);
    auto stranger = Student(L"Jim", L"Other");
    stranger->SetFileName(name);
    EXPECT_FALSE(stranger->MergeWithLocalFile());
    EXPECT_EQ(LocalFile(name), kept);
}

// Loading the progress creates both the activity's record and the run's score entry. The activity
// keeps a pointer straight to that entry in the list, which later hand-offs write through.
TEST_F(RecordOperations, TheActivityAddsAScoreEntryAtStartAndCountsAnHourOnce)
{
    bridge.setStudentReport(Student(L"Jane", L"Miller").release());
    StudentReport* report = bridge.GetStudentReport();
    ASSERT_EQ(activity.LoadStudentProgress().result, CantavoCore::TaskResult::kDone);
    EXPECT_EQ(CountTag(*report, "A6Sr"), 1);
    ASSERT_EQ(CountTag(*report, "A7Se"), 1);
    EXPECT_EQ(activity.results.scoreEntry, report->MainList().FindNextByTag(nullptr, MakeTag("A7Se")));

    // The run began an hour ago; two hand-offs count the hour once.
    DateTime now;
    GetCurrentDateTime(now);
    DateTime hourAgo = now;
    // At midnight the hour before is 23 on the previous day. On the first of a month that day
    // would be 0, and the test is skipped rather than working out the month's length.
    if (hourAgo.hour > 0) {
        --hourAgo.hour;
    } else {
        hourAgo.hour = 23;
        --hourAgo.day;
    }
    if (hourAgo.day < 1)
        GTEST_SKIP() << "the first hour of a month";
    // All the times move back together, so about 3600 seconds have passed since the last hand-off
    // as well as since the start.
    activity.results.startTime = activity.results.levelStartTime = activity.results.exampleStartTime = hourAgo;
    activity.results.lastReportTime = activity.results.lastUpdateTime = hourAgo;
    activity.results.points = 7;
    activity.UpdateStudentReport(false);
    // This second call may add only the time since the first one. Counting again from the start
    // would give about 7200 seconds.
    activity.UpdateStudentReport(false);
    const uint32_t seconds = U32(report->FindActivityRecord(kId), 16);
    EXPECT_GE(seconds, 3600u);
    // The 100 seconds of slack allow for the time the test itself takes.
    EXPECT_LT(seconds, 3700u) << "not 7200";
    // The run's session entry holds what the run added, as its report row shows.
    const DataRecord* entry = activity.results.scoreEntry;
    EXPECT_EQ(U32(entry, 16), 7u);
    EXPECT_EQ(U32(entry, 20), seconds);
    // With a single session the closing totals equal that session, so they check the entry's
    // points and seconds.
    const ReportRows::Row session = ReportRows::RowsOf(*report).back();
    EXPECT_EQ(session.kind, ReportRows::Kind::kSessionTotals);
    EXPECT_EQ(session.points, 7u);
    EXPECT_EQ(session.seconds, seconds);
    EXPECT_FALSE(report->IsChanged()) << "each hand-off saves";
    StudentReport saved(LocalFile(report->GetFileName()));
    EXPECT_EQ(U32(saved.FindActivityRecord(kId), 16), seconds);

    // Without a report the stand-ins' work has nothing to do.
    bridge.setStudentReport(nullptr);
    EXPECT_EQ(activity.LoadSubactivityScore().result, CantavoCore::TaskResult::kNothingToDo);
}

// The same steps run once untimed and once timed, and only the timed run clears the earlier
// records before it starts.
TEST_F(RecordOperations, ATimedRunStartsWithoutTheActivitysEarlierRecords)
{
    for (uint16_t timed : {0, 1}) {
        SCOPED_TRACE(timed);
        bridge.setStudentReport(Student(L"Jane", L"Miller").release());
        StudentReport* report = bridge.GetStudentReport();
        activity.results.points = 40;
        report->CreateActivityRecord(activity);
        report->CreateExampleRecord(activity, Entry(1, 1, 2));
        report->AddScoreEntry(activity);
        // The 40 points are now only in the record, so finding them after loading proves that they
        // were read from there.
        activity.results.points = 0;
        activity.results.timedRun = timed;
        ASSERT_EQ(activity.LoadStudentProgress().result, CantavoCore::TaskResult::kDone);
        // The exam's own score entry is the only one left; outside an exam the
        // earlier points are loaded and the entries kept.
        EXPECT_EQ(CountTag(*report, "A7Se"), timed ? 1 : 2);
        EXPECT_EQ(CountTag(*report, "E6Sr"), timed ? 0 : 1);
        EXPECT_EQ(activity.results.points, timed ? 0 : 40);
        if (timed) {
            // The removal must have reached the file too, not just the report in memory.
            StudentReport saved(LocalFile(report->GetFileName()));
            EXPECT_EQ(CountTag(saved, "E6Sr"), 0);
        }
    }
}

// The hub has to know the current activity, since replacing the report is what makes the old one
// take its results.
TEST_F(RecordOperations, ANewCurrentStudentMidRunTakesTheResultsAndDropsTheEntry)
{
    bridge.SetCurrentActivity(&activity);
    bridge.setStudentReport(Student(L"Jane", L"Miller").release());
    // Taken now because the old report can no longer be reached through the hub after the switch.
    const std::wstring oldName = bridge.GetStudentReport()->GetFileName();
    activity.LoadStudentProgress();
    ASSERT_NE(activity.results.scoreEntry, nullptr);
    activity.results.points = 12;

    // The same report again changes nothing.
    bridge.setStudentReport(bridge.GetStudentReport());
    EXPECT_NE(activity.results.scoreEntry, nullptr);

    bridge.setStudentReport(Student(L"Ann", L"Lee").release());
    // The entry belongs to the old report's list, so the activity must drop its pointer when that
    // report is replaced.
    EXPECT_EQ(activity.results.scoreEntry, nullptr);
    StudentReport old(LocalFile(oldName));
    ASSERT_NE(old.FindActivityRecord(kId), nullptr) << "the old report took the results and was saved";
    // The test never handed over the 12 points itself; they can only have come through the switch.
    EXPECT_EQ(U32(old.FindActivityRecord(kId), 20), 12u);
    // The activity goes on with the new report; a stamp has no entry to write.
    EXPECT_FALSE(activity.StampSessionRecord());
    activity.UpdateStudentReport(false);
    EXPECT_NE(bridge.GetStudentReport()->FindActivityRecord(kId), nullptr);
}

// A failed write must leave the report marked as changed, so that the data still counts as
// unsaved. The user gets one message, which carries the handler's error text.
TEST_F(RecordOperations, AFailingSaveReturnsFalseKeepsChangedAndTellsTheUser)
{
    FailingHandler handler;
    bridge.setFileHandler(&handler);
    auto report = Student(L"Jane", L"Miller");
    report->CreateActivityRecord(activity);
    EXPECT_FALSE(report->Save(true));
    EXPECT_TRUE(report->IsChanged());
    ASSERT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
    EXPECT_NE(bridge.CallsTo("ShowMessagePanel")[0].args.at(0).find("Read-only file system"), std::string::npos);
    // Deleting ends with a save, so its result is false when that save fails.
    EXPECT_FALSE(report->DeleteActivityRecords(kId));
    EXPECT_TRUE(report->IsChanged());
}
