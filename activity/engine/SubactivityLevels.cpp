// The activity's side of subactivities and levels.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/system/DateTime.h"

namespace CantavoCore {

// Without a list the index is ignored and the activity's own condition is given. With a list, an
// index outside it leaves `*out` as the caller passed it.
void Activity::GetAdvanceCondition(AdvanceCondition* out, int32_t index)
{
    if (SubactivityList* list = GetSubactivityList())
        list->GetAdvanceCondition(out, index);
    else
        *out = exercise.advanceCondition;
}

void Activity::GetSetupParameters(SetupParameters* out, int32_t index)
{
    if (SubactivityList* list = GetSubactivityList())
        list->GetSetupParameters(out, index);
    else
        *out = exercise.setupParameters;
}

// The number goes to the activity and also to the record at `list->current`. A switch must
// therefore move `current` first, or the record being left would take the new section's number.
void Activity::SetCurrentLevelNumber(uint32_t number)
{
    exercise.currentLevel = number;
    if (SubactivityList* list = GetSubactivityList())
        list->SetLevelNumber(number, list->current);
}

// With a list, the count is rebuilt from the records before it is read, so this getter also
// renumbers them. Without one, the stored count is returned as it is.
uint32_t Activity::GetLevelCount()
{
    if (SubactivityList* list = GetSubactivityList())
        list->RenumberLevels();
    return exercise.levelCount;
}

int32_t Activity::GetSubactivityCount()
{
    SubactivityList* list = GetSubactivityList();
    return list ? list->GetCount() : 0;
}

// Nonzero example list points replace the running points before the report is updated, so the
// report sees the final figure. This has to run before the points are cleared for the next level.
void Activity::FinishCurrentSubactivity()
{
    if (exercise.exampleListPoints)
        results.points = static_cast<int32_t>(exercise.exampleListPoints);
    if (::GetStudentReport())
        UpdateStudentReport(false);
}

// `index` is a record index that also serves as the level number. A refused switch skips only the
// counters, score and progress steps: the message words, the example queueing and the palettes are
// handled either way, and the same default outcome is returned.
TaskOutcome Activity::GoToLevel(uint32_t index)
{
    SubactivityList* list = GetSubactivityList();
    if (!list)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    // 1.
    ::PressStop();
    exercise.ownToolChoice = 0;
    exercise.ownMaterialChoice = 0;
    exercise.ownOptionChoice = 0;
    // 2.
    const bool switched = list->GoToLevelStart(*this, static_cast<int32_t>(index));
    TaskOutcome outcome;
    exercise.messageC3 = 0;
    exercise.messageC4 = 0;
    // Assigned, not combined, so bits left from the previous section are dropped.
    exercise.c3Word = kC3SubactivityJustAdvanced | kC3IsFirstQuestion;
    exercise.c4Word = 0;
    // 3.
    if (switched) {
        if (!songs.exampleList.empty())
            songs.currentExampleNumber = 0;
        // Takes the requested index even when the list fell back to record 0, so asking for 1
        // gives level 1 while subactivity 0 runs.
        exercise.chosenLevel = index;
        exercise.currentLevel = index;
        GetCurrentDateTime(results.levelStartTime);
        results.lastReportTime = results.levelStartTime;
        exercise.answered = 1;
        exercise.problemsAnswered = 0;
        exercise.pointsEarned = 0;
        exercise.advanceDone = 0;
        // Cleared only now because the switch has already reported the points of the section being
        // left.
        results.points = 0;
        results.runPoints = 0;
        identity.activityId = list->ownerId;
        results.studentRecordId = list->savedReportId;
        results.studentReport = ::GetStudentReport();
        if (results.studentReport)
            LoadSubactivityScore();
        if (identity.activityType != 1)
            ::ShowProgress(reinterpret_cast<ProgressHandle>(this));
        SetLevelTempo();
    }
    // 4.
    exercise.answered = 1;
    // Leaving practice mode takes the place of queueing an example. Otherwise one is queued only
    // when there is no song or the song carries no activity id.
    if (exercise.practiceMode) {
        EndPracticeMode();
    } else if (!songs.song || !songs.song->HasActivityId()) {
        QueueTask(kTaskNextExample);
    }
    // 5.
    if (identity.activityType == 46)
        RetryRecording();
    ShowCircumstanceMessage();
    PrepareAnswerChoices();
    SetUpToolPalettes();
    ::SetTopHeaderTitle();
    return outcome;
}

} // namespace CantavoCore
