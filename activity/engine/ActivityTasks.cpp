// The task queue, the delayed tasks and the dispatcher.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"

#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace CantavoCore {

namespace {
constexpr uint64_t kTaskIntervalNs = 500'000'000;

TaskOutcome Done()
{
    return {};
}

TaskOutcome NothingToDo()
{
    return TaskOutcome{TaskResult::kNothingToDo, nullptr};
}
} // namespace

void Activity::PostTo(const std::weak_ptr<ActivityToken>& weak, std::function<void(Activity&)> work)
{
    Platform::PostToMainThread([weak, work = std::move(work)] {
        std::shared_ptr<ActivityToken> token = weak.lock();
        if (token && token->alive.load() && token->activity)
            work(*token->activity);
    });
}

void Activity::ArmTimer(AppEngine::Timer* timer, int slot, uint64_t intervalNs, bool repeat, std::function<void()> fire)
{
    if (!timer)
        return;
    timer->SetInterval(intervalNs);
    timer->repeat = repeat;
    auto* listener = new AppEngine::Listener<std::function<void()>>(std::move(fire));
    m_timerListeners[slot] = listener;
    timer->listener = listener;
    timer->Start();
}

void Activity::DisarmTimer(AppEngine::Timer* timer, int slot, bool stop)
{
    if (!timer || !m_timerListeners[slot])
        return;
    // Only the listener this activity gave: another activity may own the timer now.
    if (timer->listener.Get().get() == m_timerListeners[slot]) {
        if (stop)
            timer->Stop();
        timer->listener = nullptr;
    }
    m_timerListeners[slot] = nullptr;
}

void Activity::QueueTask(int32_t code)
{
    if (code == 0)
        return;
    const uint32_t task = static_cast<uint32_t>(code);
    std::vector<uint32_t>& pending = timers.pendingTasks;
    if (std::find(pending.begin(), pending.end(), task) != pending.end())
        return;
    pending.push_back(task);
    AppEngine::Timer* timer = ::GetActivityTaskTimer();
    // A timer that runs for another owner would never reach this list.
    if (timer && (!timer->IsRunning() || timer->listener.Get().get() != m_timerListeners[kTaskTimerSlot]))
        StartPendingTaskTimer();
}

void Activity::StartPendingTaskTimer()
{
    AppEngine::Timer* timer = ::GetActivityTaskTimer();
    if (!timer)
        return;
    timer->Stop();
    std::weak_ptr<ActivityToken> weak = m_token;
    ArmTimer(timer, kTaskTimerSlot, kTaskIntervalNs, true,
             [weak] { PostTo(weak, [](Activity& activity) { activity.RunNextPendingTask(); }); });
}

void Activity::RunNextPendingTask()
{
    std::vector<uint32_t>& pending = timers.pendingTasks;
    if (pending.empty()) {
        if (AppEngine::Timer* timer = ::GetActivityTaskTimer();
            timer && timer->listener.Get().get() == m_timerListeners[kTaskTimerSlot])
            timer->Stop();
        return;
    }
    const uint32_t code = pending.front();
    pending.erase(pending.begin());
    DoTask(code);
}

void Activity::StopPendingTasks()
{
    AppEngine::Timer* timer = ::GetActivityTaskTimer();
    if (timer && m_timerListeners[kTaskTimerSlot] && timer->listener.Get().get() == m_timerListeners[kTaskTimerSlot])
        timer->Stop();
    timers.pendingTasks.clear();
}

void Activity::SetDelayedTask(uint32_t delayMs, int32_t code)
{
    AppEngine::Timer* timer = ::GetDelayedTaskTimer();
    int slot = 1;
    if (!timer || timer->IsRunning()) {
        timer = ::GetDelayedTaskTimer2();
        slot = 2;
        if (!timer || timer->IsRunning())
            return; // both busy: dropped
    }
    if (slot == 1)
        timers.delayedTaskTimer = timer;
    else
        timers.delayedTaskTimer2 = timer;
    std::weak_ptr<ActivityToken> weak = m_token;
    const bool skipWhenPaused = slot == 1;
    const uint64_t delayNs = std::max<uint64_t>(uint64_t{delayMs} * 1'000'000, AppEngine::Timer::kMinimumIntervalNs);
    ArmTimer(timer, slot, delayNs, false, [weak, code, skipWhenPaused] {
        std::shared_ptr<ActivityToken> token = weak.lock();
        if (!token || !token->alive.load())
            return;
        if (skipWhenPaused && token->paused.load())
            return;
        PostTo(weak, [code](Activity& activity) { activity.DoTask(static_cast<uint32_t>(code)); });
    });
}

bool Activity::PassesRehearingCheck()
{
    if (exercise.rehearLimit >= 0 && exercise.playCount > exercise.rehearLimit) {
        ::ShowSmallMessage(L"You've reached the rehearing limit for this one!");
        ::PressStop();
        return false;
    }
    ++exercise.playCount;
    return true;
}

TaskOutcome Activity::PlayExample()
{
    ::PressStop();
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    const uint16_t type = identity.activityType;
    TaskOutcome outcome = SetUpBeatMarker();
    if (type == 1 || type == 31 || type == 50) {
        ::PlayNotation(1);
        return outcome;
    }
    if (!PassesRehearingCheck())
        return Done();
    if (type == 33)
        SoundChosenStaff();
    else if (type != 46)
        outcome = ChooseStavesToHear();
    song->MarkChanged();
    ::PlayNotation(1);
    return outcome;
}

TaskOutcome Activity::PlayStudentWorkTask()
{
    ::PressStop();
    if (!songs.song)
        return NothingToDo();
    TaskOutcome outcome;
    switch (identity.activityType) {
    case 2:
        outcome = CheckChoiceMade();
        break;
    case 33:
        outcome = SoundChosenBoxStaff();
        break;
    default:
        // The beat-marker target, the loop switch and the staff muting are
        // the song's staff-role services.
        outcome = SongStaffCommand();
        break;
    }
    ::SetNotationPlayMode(1);
    ::PlayStudentWork();
    return outcome;
}

TaskOutcome Activity::NextExample()
{
    if (!exercise.answered)
        return EvaluateExample();
    ::ResetScroll();
    ::ClearCurrentMessage();
    exercise.messageC3 = 0;
    exercise.messageC4 = 0;
    exercise.c3Word = (exercise.c3Word | kC3PresentingExample) & ~(kC3DisplayingScore | kC3StudentEnteredNothing);
    if (songs.exampleListMode == 1 && songs.currentExampleNumber >= static_cast<int32_t>(songs.exampleList.size())) {
        SubactivityList* list = GetSubactivityList();
        if (list && list->GetRecord(exercise.currentSubactivity + 1))
            list->AdvanceToNextSublevel(exercise.currentSubactivity);
    }
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    // Songs keep no stored ids yet: the song is taken as the activity's own
    // when the activity noted none.
    if (songs.ownSongStamp == 0) {
        if (identity.activityType == 31 && song->unsaved)
            return AskToSaveChanges();
        return NextQuestion();
    }
    if (identity.activityType == 1)
        return song->unsaved ? AskToSaveChanges() : NothingToDo();
    if (songs.exampleListMode == 2) {
        exercise.expectedEvents.clear();
        CreateSong();
    }
    return NextQuestion();
}

TaskOutcome Activity::NextListExample()
{
    if (AppEngine::Timer* blink = timers.blinkTimer) {
        DisarmTimer(blink, 4, true);
        timers.blinkTimer = nullptr;
    }
    ::ReleaseAllKeyboardKeys();
    ++songs.currentExampleNumber;
    if (songs.exampleListMode == 2 && songs.currentExampleNumber > static_cast<int32_t>(songs.exampleList.size()))
        songs.currentExampleNumber = 1;
    LoadNextListExample(songs.currentExampleNumber - 1);
    return Done();
}

TaskOutcome Activity::PerformMelody(bool tap)
{
    ::PressStop();
    ::NotationStopLiveMetronome();
    if (!songs.song)
        return NothingToDo();
    exercise.performanceRunning = 1;
    exercise.performanceInput = 0;
    exercise.afterPlayAction = identity.activityType == 1 ? 0 : 4;
    ::SetAsFirstResponder();
    if (tap)
        ::ShowSmallMessage(L"Use any pair of letter keys in middle row to tap the melody of the chosen staff");
    else if (identity.activityType == 6)
        ::ShowSmallMessage(L"The arrow above the staff tells you which note to play.");
    else if (identity.activityType == 9)
        ::ShowSmallMessage(L"Use letter keys or a MIDI keyboard to play the melody of chosen staff!");
    PrepareExpectedEvents();
    return Done();
}

TaskOutcome Activity::DoTask(uint32_t code)
{
    RegisterUserAction();
    if (code == kTaskTapMelody && exercise.performanceMode == 5)
        code = kTaskPlayMelodyOnKeys;
    Song* song = songs.song;
    const bool document = IsDocumentActivity();
    switch (code) {
    case kTaskPlayExample:
    case kTaskPlayExampleAgain:
        return PlayExample();
    case kTaskPlayStudentWork:
        return PlayStudentWorkTask();
    case kTaskEvaluate:
        return song ? EvaluateExample() : NothingToDo();
    case kTaskNextExample:
        return NextExample();
    case kTaskStartAnswer:
        ::PressStop();
        return StartAnswer();
    case kTaskShowAnswer:
        exercise.c3Word |= kC3ShowingAnswer;
        return ShowAnswer();
    case kTaskChordVolume:
        return PlayKeyChord();
    case kTaskOpenFile:
        if (!document && song && song->unsaved) {
            SaveMusic(kTaskOpenFile);
            return Done();
        }
        return ShowOpenSongPanel();
    case kTaskCloseFile:
        if (!document || !song)
            return NothingToDo();
        ::PressPlayBarStopButton();
        if (song->unsaved)
            return AskToSaveChanges();
        if (identity.activityType != 1)
            return Done();
        // The title tabs that would hold the other songs come with the bottom panel.
        ::UserRequestedCloseCurrentSong();
        if (!::HasTitleTabBar())
            CreateSong();
        return Done();
    case kTaskSaveFile:
        if (!song)
            return NothingToDo();
        if (FileHandler* handler = ::GetFileHandler())
            handler->currentSong = song;
        SaveMusic(0);
        return Done();
    case kTaskNewFile:
        if (!document && song && song->unsaved) {
            SaveMusic(kTaskNewFile);
            return Done();
        }
        CreateSong();
        if (document) {
            ::ShowTitleTabView();
            ::AddTitleTab(songs.song);
            return Done();
        }
        return identity.activityType == 1 ? Done() : NextQuestion();
    case kTaskTapMelody:
        return PerformMelody(true);
    case kTaskPlayMelodyOnKeys:
        return PerformMelody(false);
    case kTaskAddStaff:
    case kTaskDuplicateStaff:
    case kTaskRelayoutChords:
    case kTaskConvertChords:
        return song ? SongStaffCommand() : NothingToDo();
    case kTaskRemoveBarlines:
    case kTaskReformatStaff:
    case kTaskResetPositions:
        return song && song->GetActiveStaff() ? SongStaffCommand() : NothingToDo();
    case kTaskRemoveStaff:
        return song && song->staves.size() >= 2 ? SongStaffCommand() : NothingToDo();
    case kTaskDeleteStaff:
        if (!song)
            return NothingToDo();
        if (song->staves.size() < 2) {
            ::ShowMessagePanel(L"You need to keep at least one staff!");
            return Done();
        }
        return AskRemoveStaff(song);
    case kTaskNewQuestion:
        return NextQuestion();
    case kTaskNextListExample:
        return NextListExample();
    case kTaskGoToLevel1:
    case kTaskGoToLevel2:
    case kTaskGoToLevel3:
    case kTaskGoToLevel4:
        // Songs keep no activity records yet: there are none to clear.
        return GoToLevel(code - kTaskGoToLevel1 + 1);
    case kTaskFinishActivity:
        if (song && song->unsaved && identity.activityType == 1) {
            SaveMusic(kTaskFinishActivity);
            return Done();
        }
        ::QuitButtonPressed();
        return Done();
    case kTaskShowInstructions:
        ::ShowInstructions(identity.instructionsPage);
        return Done();
    case kTaskTogglePractice:
        return exercise.practiceMode ? EndPracticeMode() : ShowMaterialsChooser();
    case kTaskSaveFileAs:
        if (!song)
            return NothingToDo();
        if (FileHandler* handler = ::GetFileHandler()) {
            handler->pathString.clear();
            handler->currentSong = song;
        }
        song->StampSaveTime();
        song->document.fileURL.clear();
        SaveMusic(0);
        return Done();
    case kTaskShowMelodyOptions:
        return ShowMelodyOptions();
    case kTaskGenerateMelody:
        return GenerateCantusFirmusExample();
    case kTaskShowCounterpointStyle:
        return ShowCounterpointStylePanel();
    case kTaskLoadSampleSongs:
        return LoadSampleSongs();
    case kTaskRehearExample:
        if (PassesRehearingCheck())
            ::PlayNotation(1);
        return Done();
    case kTaskPlaybackEnded:
        OnPlaybackEnded();
        return Done();
    case kTaskCheckAnswerComplete:
        return CheckAnswerComplete();
    case kTaskRetryRecording:
        return RetryRecording();
    case kTaskShowLevelChooser:
        ::ShowLevelChooser(this);
        return Done();
    case kTaskRecord:
        ::ClearCurrentMessage();
        ::NotationRecord();
        return Done();
    case kTaskShowScoreTranspose:
        ::ShowScoreTransposePanel(song);
        return Done();
    case kTaskShowExampleList:
        return ShowExampleList();
    case kTaskSuggestChords:
        return SuggestChords();
    case kTaskShowScoreInfo:
        ::ShowScoreInfo(song);
        return Done();
    case kTaskAskEraseStaff:
        if (!song)
            return NothingToDo();
        return identity.activityType == 1 && song->unsaved ? AskEraseStaff(song) : EraseActiveStaff();
    case kTaskOpenFromFinder:
        OpenSavedMusic();
        return Done();
    case kTaskEraseStaff:
        return EraseActiveStaff();
    case kTaskOpenBottomPanel:
        AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
        return Done();
    case kTaskBringKeyboardForward:
        ::BringKeyboardPanelForward();
        return Done();
    case kTaskCompletePrinting:
        ::CompletePrinting();
        return Done();
    case kTaskImportMIDI:
    case kTaskImportABC:
    case kTaskImportMusicXML:
        return document ? ShowImportPanel() : NothingToDo();
    case kTaskOpenOnlineMusic:
        ::ShowMusicLibraryBrowser();
        return Done();
    case kTaskOpenPendingSong:
        return OpenPendingSong();
    case kTaskQuit:
        Quit();
        return Done();
    case kTaskShowIdeasPanel:
        ::ShowIdeasPanel();
        return Done();
    case kTaskFitMelodyToChords:
        return FitMelodyToChords();
    case kTaskComposePitchesForRhythm:
        return ComposePitchesForRhythm();
    case kTaskOpenFileToOpen:
        ImportInstructionsPage();
        return Done();
    case kTaskTapNewRhythm:
        ::PressStop();
        ::NotationStopLiveMetronome();
        if (!song)
            return NothingToDo();
        exercise.performanceRunning = 1;
        exercise.performanceInput = 0;
        exercise.afterPlayAction = kTaskTranscribeTappedRhythm;
        ::ShowSmallMessage(L"Use any pair of letter keys in the middle row to tap the desired rhythm for the active staff's melody");
        return BeginRecording();
    case kTaskAfterMilestoneChime:
        ReleaseMilestoneChime();
        return Done();
    case kTaskTranscribeTappedRhythm:
        return song ? TranscribeRecordedNotes() : NothingToDo();
    default:
        return TaskOutcome{TaskResult::kNoCase, nullptr};
    }
}

} // namespace CantavoCore
