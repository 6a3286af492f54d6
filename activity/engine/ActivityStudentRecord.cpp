// The running activity and the student's record file: what the activity
// loads from the hub's student report at start and when a level is chosen,
// and what it writes back as the student works.

#include "activity/engine/Activity.h"

#include "framework/bridge/BridgeForwards.h"
#include "students/StudentReport.h"

namespace CantavoCore {

TaskOutcome Activity::LoadStudentProgress()
{
    StudentReport* report = results.studentReport = ::GetStudentReport();
    if (!report)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    // A timed run starts from nothing: an exam's earlier results do not count.
    if (results.timedRun)
        report->DeleteActivityRecords(GetActivityId());
    else
        report->LoadActivityProgress(*this);
    if (GetActivityId() != StudentReport::kNoRecordActivityId)
        results.scoreEntry = report->AddScoreEntry(*this);
    if (GetSubactivityList())
        report->LoadSubactivityScore(*this);
    return TaskOutcome{TaskResult::kDone, nullptr};
}

TaskOutcome Activity::UpdateSubactivityRecord()
{
    StudentReport* report = results.studentReport = ::GetStudentReport();
    if (!report)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    report->UpdateSubactivityRecord(*this);
    return TaskOutcome{TaskResult::kDone, nullptr};
}

TaskOutcome Activity::LoadSubactivityScore()
{
    StudentReport* report = results.studentReport = ::GetStudentReport();
    if (!report)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    report->LoadSubactivityScore(*this);
    return TaskOutcome{TaskResult::kDone, nullptr};
}

void Activity::HandOffToStudentRecordAtStop()
{
    StudentReport* report = results.studentReport = ::GetStudentReport();
    if (!report)
        return;
    ::ShowProgress(reinterpret_cast<ProgressHandle>(this));
    if (exercise.currentSubactivity >= 1)
        report->SetCurrentSubactivity(*this, exercise.currentSubactivity);
    // The run's last work (the score entry made at its start included) goes
    // into the file before the activity and its examples go.
    if (report->IsChanged())
        UpdateStudentReport(true);
}

} // namespace CantavoCore
