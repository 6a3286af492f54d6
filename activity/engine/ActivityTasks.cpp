// The task queue, the delayed tasks and the dispatcher.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace CantavoCore {

namespace {
// Each tick of the task timer runs at most one queued code, so three codes queued together are
// spread over three ticks, half a second apart.
constexpr uint64_t kTaskIntervalNs = 500'000'000;
// The song plays while the student performs it on an instrument.
constexpr int32_t kLiveInputPlayMode = 9;

TaskOutcome Done()
{
    // Rests on the default values inside TaskOutcome, so changing those defaults changes what each
    // Done() here reports.
    return {};
}

TaskOutcome NothingToDo()
{
    return TaskOutcome{TaskResult::kNothingToDo, nullptr};
}
} // namespace

// Runs work on the main thread, but only if the activity still exists by then. The token is locked
// inside the posted block rather than before posting, because the activity may go away while the
// block waits. Work for an activity that has gone is dropped silently.
void Activity::PostTo(const std::weak_ptr<ActivityToken>& weak, std::function<void(Activity&)> work)
{
    Platform::PostToMainThread([weak, work = std::move(work)] {
        std::shared_ptr<ActivityToken> token = weak.lock();
        if (token && token->alive.load() && token->activity)
            work(*token->activity);
    });
}

// Gives a shared timer to this activity. The raw listener pointer kept in the slot is the mark of
// ownership: the other methods compare it with the timer's current listener to tell whether the
// timer is still theirs. Interval, repeat and listener are set before Start so that the first tick
// already finds them.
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

// Gives a timer back. With stop false the timer runs on without a listener. The slot is cleared
// even when another owner has taken the timer meanwhile, since the old pointer no longer proves
// anything.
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

// Adds a code to the end of the queue and makes sure that a timer serves it. Zero means no task,
// and a code already waiting is not added again: queuing 5, 7, 5 leaves 5, 7. A running task is no
// longer in the list, so it may queue its own code again.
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
    // The timer is shared and may still be running with another owner's interval and listener, so
    // it is stopped before it is armed anew.
    timer->Stop();
    // The listener holds only a weak token, so a timer that outlives the activity neither keeps
    // the token alive nor calls into a deleted activity.
    std::weak_ptr<ActivityToken> weak = m_token;
    ArmTimer(timer, kTaskTimerSlot, kTaskIntervalNs, true,
             [weak] { PostTo(weak, [](Activity& activity) { activity.RunNextPendingTask(); }); });
}

// One tick of the queue, first in, first out. The timer is not stopped when the last code is taken
// but on the next tick, which finds the list empty. That lets a task queue another one without the
// timer having to start again.
void Activity::RunNextPendingTask()
{
    std::vector<uint32_t>& pending = timers.pendingTasks;
    if (pending.empty()) {
        if (AppEngine::Timer* timer = ::GetActivityTaskTimer();
            timer && timer->listener.Get().get() == m_timerListeners[kTaskTimerSlot])
            timer->Stop();
        return;
    }
    // A question running modally keeps the tasks queued for the next tick:
    // none may change the current song under it.
    if (FileHandler* handler = ::GetFileHandler(); handler && handler->HeldWhileModal())
        return;
    // The code is copied and removed before it runs. DoTask may change the list or let further
    // ticks in, and a code still at the front would then run twice or block its own requeuing.
    const uint32_t code = pending.front();
    pending.erase(pending.begin());
    DoTask(code);
}

// Drops the codes that have not run yet. The list is cleared even if the timer now belongs to
// someone else, but in that case the timer is left running.
void Activity::StopPendingTasks()
{
    AppEngine::Timer* timer = ::GetActivityTaskTimer();
    // The slot must be non-null as well: a timer without a listener would otherwise match an empty
    // slot and be stopped although this activity never armed it.
    if (timer && m_timerListeners[kTaskTimerSlot] && timer->listener.Get().get() == m_timerListeners[kTaskTimerSlot])
        timer->Stop();
    timers.pendingTasks.clear();
}

// Runs one code once after a delay, on the first of two timers that is idle. At most two delayed
// tasks can wait at a time; a third request is lost without notice. Which timer is taken also
// matters for pausing, as only the first one heeds it.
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
    // A task on the first timer that comes due during a pause is dropped, not postponed, because
    // the timer fires only once. A task on the second timer runs even while paused.
    const bool skipWhenPaused = slot == 1;
    // The delay is widened to 64 bits before multiplying: 5000 ms is 5,000,000,000 ns, more than
    // 32 bits hold. A delay of 0 is raised to the timer's minimum interval.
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

// Counts a hearing, or refuses it, tells the student and stops playback. A negative limit means no
// limit. The count is compared before it is raised, so with a limit of 2 and a count starting at 0
// the plays at 0, 1 and 2 pass, which is the first hearing and two repeats. A refused play is not
// counted.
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

// Sets up what sounds when an example plays. If the song has a read-only staff, the example staves
// are heard and the student's are not; without one, the student's staves are all there is to hear,
// so they are unmuted. The beat marker target is 1 only for exactly one read-only staff.
void Activity::ChooseStavesToHear(Song& song)
{
    if (song.FindReadOnlyStaffBelow(0)) {
        song.SoundAllButStudentStaves();
        song.SoundOnlyExampleStaves();
        song.playback.beatMarkerTarget = song.CountReadOnlyStaves() == 1 ? 1 : 0;
    } else {
        song.UnmuteStudentStaves();
        song.playback.beatMarkerTarget = 0;
    }
}

// Plays the example from the start, after choosing the staves to hear. A play refused by the
// rehearing limit still returns Done, so a caller cannot tell from the outcome whether anything
// sounded. Every return after the song check puts the active staff back first.
TaskOutcome Activity::PlayExample()
{
    ::PressStop();
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    Staff* active = song->activeStaff;
    // Whatever the staves to hear did to the active staff, editing goes on
    // where it was. No click chose the staff: the message shown (an answer's
    // feedback, a staff merge waiting for its click) stays.
    auto restoreActive = [song, active] {
        // The saved pointer is looked up in the staff list before use, so a staff removed in the
        // meantime is only compared, never dereferenced.
        if (active && std::find(song->staves.begin(), song->staves.end(), active) != song->staves.end())
            song->SetActiveStaff(active);
    };
    const uint16_t type = identity.activityType;
    SetUpBeatMarker();
    // Hearing the example again ends the run of examples answered unheard,
    // also when a grader replays it.
    exercise.examplesWithoutReplay = 0;
    // These types play the song as it stands: the play neither counts against the rehearing limit
    // nor changes which staves sound.
    if (type == 1 || type == 31 || type == 50) {
        ::PlayNotation(1);
        restoreActive();
        return Done();
    }
    if (!PassesRehearingCheck()) {
        restoreActive();
        return Done();
    }
    if (type == 33) {
        SoundChosenStaff();
        if (exercise.answered) {
            song->playback.beatMarkerTarget = 1;
        } else {
            song->SetBeatMarkerTarget(nullptr);
            song->playback.beatMarkerTarget = 0;
        }
    } else if (type != 46) {
        ChooseStavesToHear(*song);
    }
    song->MarkChanged();
    ::PlayNotation(1);
    restoreActive();
    return Done();
}

// Plays what the student has written or chosen. The outcome comes from the choice check or the
// chosen box staff where those apply, but it does not hold playback back: the play calls below run
// whatever it says.
TaskOutcome Activity::PlayStudentWorkTask()
{
    ::PressStop();
    if (!songs.song)
        return NothingToDo();
    Song& song = *songs.song;
    TaskOutcome outcome;
    switch (identity.activityType) {
    case 1:
        song.SetBeatMarkerTarget(nullptr);
        break;
    case 2:
        outcome = CheckChoiceMade();
        break;
    case 33:
        outcome = SoundChosenBoxStaff();
        song.playback.beatMarkerTarget = exercise.answered ? 1 : 0;
        break;
    case 46:
        song.playback.loopPlayback = 1;
        break;
    default:
        // Unmuting comes second so that a student staff ends up audible whatever the muting call
        // did to it.
        song.MuteLockedAndExampleStaves();
        song.UnmuteStudentStaves();
        song.playback.beatMarkerTarget = 1;
        break;
    }
    ::SetNotationPlayMode(1);
    ::PlayStudentWork();
    return outcome;
}

// Moves on to the next example, or grades the current one if it is still unanswered, so the same
// command serves for both steps. Unsaved work in the activity's own song (type 31) or in the
// editor (type 1) turns the move into a save, with this task's code passed along as the follow-up.
TaskOutcome Activity::NextExample()
{
    if (!exercise.answered)
        return EvaluateExample();
    ::ResetScroll();
    ::ClearCurrentMessage();
    exercise.messageC3 = 0;
    exercise.messageC4 = 0;
    // Sets the presenting bit and clears the two bits left from the last answer; the other bits of
    // the word stay as they are.
    exercise.c3Word = (exercise.c3Word | kC3PresentingExample) & ~(kC3DisplayingScore | kC3StudentEnteredNothing);
    // Example numbers start at 1, so in a list of 10 the number 10 is the last one. The sublevel
    // advances only if a record for the next one exists, and the method then goes on to the song
    // below either way.
    if (songs.exampleListMode == 1 && songs.currentExampleNumber >= static_cast<int32_t>(songs.exampleList.size())) {
        SubactivityList* list = GetSubactivityList();
        if (list && list->GetRecord(exercise.currentSubactivity + 1))
            list->AdvanceToNextSublevel(exercise.currentSubactivity);
    }
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    if (song->document.saveTime == songs.ownSongStamp) {
        // The activity's own song.
        if (identity.activityType == 31 && song->unsaved) {
            FileHandler* handler = ::GetFileHandler();
            if (handler && !handler->pathString.empty())
                return AskToSaveChanges(*song, kTaskNextExample);
            SaveMusicUnderNewName(kTaskNextExample);
            return Done();
        }
        return NextQuestion();
    }
    if (identity.activityType == 1)
        return song->unsaved ? AskToSaveChanges(*song, kTaskNextExample) : NothingToDo();
    // The file handler must let go of the song first: in list mode 2 the song is deleted just
    // below, and the handler would keep a dangling pointer.
    if (FileHandler* handler = ::GetFileHandler(); handler && handler->currentSong == song)
        handler->currentSong = nullptr;
    if (songs.exampleListMode == 2) {
        DeleteSong();
        CreateSong();
    }
    return NextQuestion();
}

// Puts the save question for a song and leaves the follow-up code with the file handler. Done
// means only that the question was put, not that the song was saved, so callers return right after
// it.
TaskOutcome Activity::AskToSaveChanges(Song& song, uint32_t followUp)
{
    FileHandler* handler = ::GetFileHandler();
    if (!handler)
        return NothingToDo();
    handler->currentSong = &song;
    handler->followUp = followUp;
    handler->AskToSaveChanges(&song);
    return Done();
}

TaskOutcome Activity::NextListExample()
{
    if (AppEngine::Timer* blink = timers.blinkTimer) {
        DisarmTimer(blink, 4, true);
        timers.blinkTimer = nullptr;
    }
    ::ReleaseAllKeyboardKeys();
    // The number counts from 1 and the loader's index from 0: going from 3 to 4 loads index 3. In
    // mode 2 the list goes round, so after number 5 of 5 comes 1; in other modes the number may
    // pass the end.
    ++songs.currentExampleNumber;
    if (songs.exampleListMode == 2 && songs.currentExampleNumber > static_cast<int32_t>(songs.exampleList.size()))
        songs.currentExampleNumber = 1;
    LoadNextListExample(songs.currentExampleNumber - 1);
    return Done();
}

// Starts a live performance for three codes: tapping the melody, playing it on keys, or tapping a
// new rhythm. Only the last one writes into the song, so only it saves an undo state, records, and
// needs no expected events. The flags and counters are reset before playback starts, so nothing
// from the previous performance carries over.
TaskOutcome Activity::PerformMelody(uint32_t code)
{
    ::PressStop();
    ::NotationStopLiveMetronome();
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    const uint16_t type = identity.activityType;
    const bool tapMelody = code == kTaskTapMelody;
    const bool tapRhythm = code == kTaskTapNewRhythm;
    if (tapRhythm)
        song->SaveUndoState();
    exercise.answerStartTime = 0;
    // Tapping gives only the times: the expected pitches sound.
    song->input.liveInputFlagF = tapMelody || tapRhythm ? 1 : 0;
    if (!tapRhythm)
        PrepareExpectedEvents();
    exercise.performanceRunning = 1;
    exercise.inputCounter = 0;
    exercise.performanceInput = 0;
    // A tapped rhythm is turned into notes afterwards by the DoTask case for this code.
    if (tapRhythm)
        exercise.afterPlayAction = kTaskTranscribeTappedRhythm;
    else
        exercise.afterPlayAction = type == 1 ? 0 : 4;
    ::SetAsFirstResponder();
    if (tapMelody)
        ::ShowSmallMessage(L"Use any pair of letter keys in middle row to tap the melody of the chosen staff");
    else if (!tapRhythm && type == 6)
        ::ShowSmallMessage(L"The arrow above the staff tells you which note to play.");
    else if (!tapRhythm && type == 9)
        ::ShowSmallMessage(L"Use letter keys or a MIDI keyboard to play the melody of chosen staff!");
    exercise.c3Word |= kC3PresentingExample;
    ShowCircumstanceMessage();
    // The metronome: the song's switch and the right panel's together.
    bool metronome = true;
    // A new rhythm always gets the metronome. Melody tapping turns it on too, except in type 1,
    // where both switches stay untouched. Playing on keys follows the panel's state in type 1,
    // turns it on for types 11 and 12, and off for the rest.
    bool setMetronome = true;
    if (tapMelody)
        setMetronome = type != 1;
    else if (!tapRhythm)
        metronome = type == 1 ? ::GetMetronomeState() : (type == 11 || type == 12);
    if (setMetronome) {
        song->playback.metronomeOn = metronome ? 1 : 0;
        ::SetMetronomeState(metronome);
    }
    song->GetPlayRecord(kLiveInputPlayMode);
    if (code != kTaskPlayMelodyOnKeys)
        song->ScrollToPlayStart();
    if (tapRhythm) {
        song->input.recording = 1;
        song->input.recordingStartMs = 0;
        song->BeginRecording();
        song->input.recordingStopped = 0;
        ::ShowSmallMessage(L"Use any pair of letter keys in the middle row to tap the desired rhythm for the active staff's melody");
    }
    ::PlayNotation(kLiveInputPlayMode);
    return TaskOutcome{};
}

// Runs one command on the active staff. Cases that break share the Refresh at the end; those that
// return do without it or have already refreshed. An edit's undo state is saved before its first
// change.
TaskOutcome Activity::RunStaffCommand(uint32_t code, Song& song)
{
    Staff* active = song.GetActiveStaff();
    // A copy of the active staff below it, made active.
    auto appendCopy = [&song, active](int32_t below, bool empty) {
        if (!active)
            return;
        Staff* copy = active->Clone(&song);
        // With the active staff at 200, an added staff lands at 300 and a duplicate at 290.
        copy->SetYPosition(active->yPosition + below);
        if (empty)
            copy->ClearMusic();
        song.AppendStaff(copy);
    };
    // Uses the active staff without a check, so each case must rule out null before calling it.
    auto reformat = [&song, active] {
        song.ResetKeyedPositions();
        active->ResetItemX();
        active->ResetBarSpacing();
        song.RebuildKeyedPositions();
        song.RelayoutAll();
        song.Refresh();
    };
    switch (code) {
    case kTaskAddStaff:
        song.SaveUndoState();
        if (active) {
            appendCopy(100, true);
            ::HeaderViewConfigure(&song);
        }
        break;
    case kTaskDuplicateStaff:
        song.SaveUndoState();
        if (active) {
            appendCopy(90, false);
            song.RelayoutAll();
            ::HeaderViewConfigure(&song);
        }
        break;
    case kTaskRelayoutChords:
        song.ArrangeChordsAll();
        break;
    case kTaskConvertChords:
        song.SaveUndoState();
        song.GenerateAccompanimentFromChords();
        return Done();
    case kTaskRemoveBarlines:
        if (!active)
            return NothingToDo();
        song.SaveUndoState();
        active->RemoveBarLines();
        break;
    case kTaskReformatStaff:
        if (!active)
            return NothingToDo();
        // The importers' own last layout, run after the first drawing: no
        // edit, so no undo step (the import has left the song unsaved).
        reformat();
        return Done();
    case kTaskResetPositions:
        if (!active)
            return NothingToDo();
        song.SaveUndoState();
        active->ResetNoteAndRestX();
        active->ResetBarSpacing();
        song.RebuildKeyedPositions();
        song.RelayoutAll();
        song.Refresh();
        // Then the reformatting of code 88, under the one snapshot.
        reformat();
        return Done();
    case kTaskRemoveStaff:
        // The last staff cannot be removed. Here the command just does nothing, while the delete
        // case in DoTask shows a message.
        if (song.staves.size() < 2)
            return NothingToDo();
        song.SaveUndoState();
        song.RemoveActiveStaff();
        ::HeaderViewConfigure(&song);
        break;
    default:
        return TaskOutcome{TaskResult::kNoCase, nullptr};
    }
    song.Refresh();
    return Done();
}

// Carries out one task code, whether it comes from the queue, a delayed timer or a direct call.
// Each call registers a user action, so timed tasks count as one too. The song pointer is read
// once at the top; a case that creates a song must read songs.song again.
TaskOutcome Activity::DoTask(uint32_t code)
{
    RegisterUserAction();
    // The code is swapped before the switch, so PerformMelody sees a key performance and treats
    // pitches, messages, metronome and scrolling accordingly.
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
        // Where opening would replace the song, unsaved work is saved first, and the code passed
        // along lets the command be taken up again. A document activity that does not give way to
        // the editor goes straight to the panel.
        if ((!document || songs.givesWayToEditor) && song && song->unsaved) {
            SaveMusic(kTaskOpenFile);
            return Done();
        }
        return ShowOpenSongPanel();
    case kTaskCloseFile:
        if (!document || !song)
            return NothingToDo();
        ::PressPlayBarStopButton();
        // The song is closed only once it has nothing unsaved; until then the close is left as the
        // follow-up of the question.
        if (song->unsaved)
            return AskToSaveChanges(*song, kTaskCloseFile);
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
        if ((!document || songs.givesWayToEditor) && song && song->unsaved) {
            SaveMusic(kTaskNewFile);
            return Done();
        }
        // A new song is the editor's.
        if (songs.givesWayToEditor) {
            GiveWayToEditor(kTaskNewFile);
            return Done();
        }
        // The local song pointer is stale after this call, which is why the title tab below is
        // given songs.song.
        CreateSong();
        if (document) {
            ::ShowTitleTabView();
            ::AddTitleTab(songs.song);
            return Done();
        }
        return identity.activityType == 1 ? Done() : NextQuestion();
    case kTaskTapMelody:
    case kTaskPlayMelodyOnKeys:
    case kTaskTapNewRhythm:
        return PerformMelody(code);
    case kTaskAddStaff:
    case kTaskDuplicateStaff:
    case kTaskRelayoutChords:
    case kTaskConvertChords:
    case kTaskRemoveBarlines:
    case kTaskReformatStaff:
    case kTaskResetPositions:
    case kTaskRemoveStaff:
        return song ? RunStaffCommand(code, *song) : NothingToDo();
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
        if (song)
            song->ClearActivityIdRecords();
        // Turns the code into a level from 1 to 4, which requires the four level codes to be
        // consecutive: the third one gives 2 + 1 = 3.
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
        // The song keeps its file until the panel gives a new one: a
        // cancel changes nothing.
        if (FileHandler* handler = ::GetFileHandler()) {
            handler->pathString.clear();
            handler->currentSong = song;
            handler->followUp = 0;
            handler->SaveSongAs(song, L"Untitled");
        }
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
        // Only unsaved work in type 1 brings up a question; otherwise the staff is erased at once,
        // as it is by kTaskEraseStaff.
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
        return document ? ShowImportPanel(code) : NothingToDo();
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
    case kTaskAfterMilestoneChime:
        ReleaseMilestoneChime();
        return Done();
    case kTaskAfterGraderDelay:
        ReleaseRewardSound();
        return Done();
    case kTaskTranscribeTappedRhythm:
        if (!song)
            return NothingToDo();
        // The song's own queued tasks run first, so none is left waiting when the recorded notes
        // are transcribed.
        song->RunQueuedTasks();
        song->TranscribeRecordedNotes(false);
        return Done();
    default:
        // Tells the caller that the code is unknown here, as distinct from a known task that found
        // nothing to do.
        return TaskOutcome{TaskResult::kNoCase, nullptr};
    }
}

} // namespace CantavoCore
