// Waiting for a click, the milestone chime, the score history, the reset of
// an example's state, and the activity's answer to a quit.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/DataRecord.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/DateTime.h"
#include "framework/system/Milliseconds.h"
#include "framework/timers/Timer.h"

#include <algorithm>

namespace CantavoCore {

namespace {
// The chime: a high C on the glockenspiel, on a channel of its own.
constexpr int32_t kChimeNote = 84;
constexpr int32_t kChimeVelocity = 80;
constexpr int32_t kChimeInstrument = 12;
constexpr int32_t kChimeChannel = 5;
// The pause between starting the chime and the task that follows it.
constexpr uint32_t kAfterChimeMs = 1500;
} // namespace

bool Activity::IsWaitingForClick() const
{
    return (exercise.messageC3 & kC3WaitingForClick) != 0;
}

// Carries on after a message that waits for a click, and ignores clicks at other times. Result
// state 5 means the run is over and 1 that another example follows; a timed run and ordinary
// practice treat a passed level differently.
void Activity::ContinueAfterClick()
{
    if (!IsWaitingForClick())
        return;
    // Read up front, because the steps below change the message state.
    const bool levelPassed = (exercise.messageC3 & kC3LevelPassed) != 0;
    auto next = [this] {
        exercise.c3Word = 0;
        ::ClearCurrentMessage();
        QueueTask(songs.exampleListMode == 2 ? kTaskNextListExample : kTaskNextExample);
    };
    if (results.timedRun) {
        if (exercise.exampleResultState == 5) {
            // The activity is replaced only after this call has returned.
            PostToActivity([](Activity& activity) {
                activity.Stop();
                ::LoadPlaceholderActivity();
                ::QuitButtonPressed();
            });
            return;
        }
        // In a timed run a passed level ends the activity; outside one, the same click goes on to
        // the next example.
        if (levelPassed) {
            exercise.exampleResultState = 5;
            QueueTask(kTaskFinishActivity);
            return;
        }
        // An exam's question answered: the click goes on as in practice.
        if (exercise.exampleResultState == 1)
            next();
        return;
    }
    if (levelPassed) {
        exercise.exampleResultState = 1;
        next();
        return;
    }
    if (exercise.exampleResultState == 1)
        next();
    else if (exercise.exampleResultState == 5)
        QueueTask(kTaskFinishActivity);
}

void Activity::PlayMilestoneChime()
{
    // An older chime is released first, since its handle is about to be overwritten and the note
    // could then not be stopped.
    ReleaseMilestoneChime();
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        exercise.chimeHandle = synth->StartNote(kChimeNote, kChimeVelocity, 0, kChimeInstrument, kChimeChannel);
    // Scheduled even without a synthesizer, so a silent system goes on all the same.
    SetDelayedTask(kAfterChimeMs, kTaskAfterMilestoneChime);
}

void Activity::ReleaseMilestoneChime()
{
    const uint32_t handle = exercise.chimeHandle;
    // The handle is cleared before the note is stopped, so a second call finds 0 and does nothing.
    exercise.chimeHandle = 0;
    if (!handle)
        return;
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        synth->StopChannelNote(handle, kChimeInstrument, kChimeChannel);
}

// Adds up the newest n entries and returns earned points as a whole percentage, rounded down: 3 of
// 4 and 4 of 4 give 7 / 8, or 87. The result is -1 when n is below 1, fewer than n entries exist
// or one of them had no possible points.
int32_t Activity::PercentInLast(int32_t n) const
{
    const std::vector<ScoreHistoryEntry>& history = exercise.scoreHistory;
    if (n < 1 || history.empty())
        return -1;
    int32_t possible = 0;
    int32_t earned = 0;
    int32_t counted = 0;
    for (auto it = history.rbegin(); it != history.rend() && counted < n; ++it, ++counted) {
        if (it->possible == 0)
            return -1;
        possible += it->possible;
        earned += it->earned;
    }
    if (counted < n || possible == 0)
        return -1;
    return static_cast<int32_t>(static_cast<float>(earned) / static_cast<float>(possible) * 100.0f);
}

void Activity::ClearScoreHistory()
{
    exercise.scoreHistory.clear();
    exercise.scoreHistoryCounter = 0;
}

// Tells how many points, problems or perfect answers are still needed, depending on the advance
// condition, and 0 once it is met or when its kind is unknown. The condition is read afresh from
// the subactivity list if there is one.
int32_t Activity::RemainingToMilestone()
{
    if (SubactivityList* list = GetSubactivityList())
        list->GetAdvanceCondition(&exercise.advanceCondition, exercise.currentSubactivity);
    const AdvanceCondition& condition = exercise.advanceCondition;
    // The automatic-advance bit is only an option on top of the kind, so it is masked out before
    // the choice.
    switch (condition.conditionKind & ~kAdvanceAutomatically) {
    case 1: {
        int64_t earned = exercise.pointsEarned;
        // With an example list the best points of its entries replace the running total, so
        // repeating an example does not count twice. A target of 50 with 42 earned leaves 8.
        if (!songs.exampleList.empty()) {
            earned = 0;
            for (const auto& entry : songs.exampleList)
                earned += entry->bestPoints;
        }
        return static_cast<int32_t>(std::max<int64_t>(0, int64_t{condition.targetPoints} - earned));
    }
    case 3:
        return std::max(0, int32_t{condition.problemCount} - int32_t{exercise.problemsAnswered});
    case 2: {
        const int32_t window = condition.problemCount;
        if (window < 1)
            return 0;
        // Works on a copy, because invented answers are added below and must not reach the real
        // history.
        std::vector<ScoreHistoryEntry> history = exercise.scoreHistory;
        auto perfectShareReached = [&] {
            int32_t perfect = 0;
            int32_t seen = 0;
            for (auto it = history.rbegin(); it != history.rend() && seen < window; ++it, ++seen) {
                if (it->possible == 0)
                    break;
                if (it->earned >= it->possible)
                    ++perfect;
            }
            // Divides by the full window, not by the entries seen, so a short history counts its
            // missing answers as not perfect.
            return static_cast<float>(perfect) / static_cast<float>(window) >=
                   static_cast<float>(condition.targetPercent) / 100.0f;
        };
        if (perfectShareReached())
            return 0;
        // Adds perfect answers one at a time until the share is reached. With a window of 4, a
        // target of 75 and the history perfect, miss, perfect, miss, one more still gives 2 of 4;
        // the second pushes a miss out and gives 3 of 4, so the result is 2.
        for (int32_t added = 1; added <= window; ++added) {
            history.push_back(ScoreHistoryEntry{1, 1});
            if (perfectShareReached())
                return added;
        }
        // Reached only if a window full of perfect answers is not enough, which takes a target
        // above 100 percent.
        return 0;
    }
    default:
        return 0;
    }
}

void Activity::ClearNames()
{
    exercise.subactivityName.clear();
    identity.subactivityTitle[0] = 0;
    exercise.levelName.clear();
}

void Activity::CloseExampleListPanel()
{
    // Only the window closes: the next task 72 shows the same panel again.
    if (timers.exampleListPanel)
        ::CloseExampleListPanelOf(timers.exampleListPanel);
}

// Brings the activity back to a blank example: timer and message first, then choices, tools, names
// and answer flags. The score history and the earned points are left alone.
void Activity::ClearExampleState()
{
    timers.lastUserAction.store(GetMilliseconds());
    StopExampleTimer(); // the blink stops and every key is released
    exercise.afterPlayAction = 0;
    ::ClearCurrentMessage();
    exercise.expectedNoteCount = 0;
    answerBoxes.choiceTexts.clear();
    playBar.chordChoices.clear();
    playBar.scaleCandidates.clear();
    playBar.allowedKeys.clear();
    playBar.meterList.clear();
    ::RemoveChoiceBoxes();
    ClearToolLists();
    ClearNames();
    delete music.keyChord;
    // Reset after the deletion, so that clearing twice does no harm.
    music.keyChord = nullptr;
    exercise.answerComplete = 0;
    exercise.retry = 0;
    exercise.messageC3 = 0;
    exercise.messageC4 = 0;
}

TaskOutcome Activity::Reload()
{
    answerBoxes.choiceTexts.clear();
    songs.exampleList.clear();
    // The list that held the examples is empty now, so the current one must not be kept.
    songs.currentExample = nullptr;
    ReleaseExampleListPanel();
    // Has to run before the definition is read, because it would wipe the lists and names that
    // reading fills in.
    ClearExampleState();
    // An activity made in code has no definition to read again.
    if (identity.definitionBytes.empty())
        ClearMessageLists();
    else
        ReadSubactivityFile(identity.definitionBytes.data(), static_cast<int32_t>(identity.definitionBytes.size()));
    return TaskOutcome{};
}

// Halts the activity's tasks and timers, asks about unsaved work where that applies, and returns
// whether the program may close. If the answer is no, the timers are started again so the activity
// runs on.
bool Activity::ConfirmQuit()
{
    // 1.
    if (songs.song)
        songs.song->RunQueuedTasks();
    // 2.
    StopPendingTasks();
    DisarmTimer(timers.idleTimer, kIdleTimerSlot, true);
    CloseCountdownPanel();
    bool mayQuit = true;
    // With a tab bar the question covers the open songs and its answer stands alone; the unsaved
    // test below is then not made.
    if (::HasTitleTabBar()) {
        mayQuit = ::CloseSongsBeforeQuitting();
    } else if (songs.song && songs.song->unsaved &&
               (identity.activityType == 1 || identity.activityType == 31)) {
        // Without the file handler's question the song cannot be saved, and
        // the program must still close.
        const TaskResult answer = AskToSaveBeforeQuit().result;
        mayQuit = answer == TaskResult::kDone || answer == TaskResult::kNotAvailable;
    }
    if (!mayQuit) {
        StartPendingTaskTimer();
        StartIdleTimer();
    }
    return mayQuit;
}

bool Activity::StampSessionRecord()
{
    DataRecord* record = results.scoreEntry;
    // The highest byte written below is at offset 31, so a shorter record is refused before
    // anything is changed.
    if (!record || !::GetStudentReport() || record->size < 32)
        return false;
    uint8_t* entry = record->bytes;
    // Writes the highest byte first: 258 is stored as 0, 0, 1, 2.
    auto put32 = [entry](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            entry[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    // The run's points (none below 0: the field is unsigned) and seconds.
    put32(16, static_cast<uint32_t>(std::max(results.runPoints, 0)));
    put32(20, results.runSeconds);
    DateTime today;
    GetCurrentDateTime(today);
    // Day and month take one byte each and the year two, high byte first. Bytes 24 to 27 keep what
    // they held.
    entry[28] = static_cast<uint8_t>(today.day);
    entry[29] = static_cast<uint8_t>(today.month);
    entry[30] = static_cast<uint8_t>(today.year >> 8);
    entry[31] = static_cast<uint8_t>(today.year);
    return true;
}

} // namespace CantavoCore
