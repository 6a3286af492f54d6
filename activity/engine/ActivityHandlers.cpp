// The task handlers that the dispatcher hands its longer codes to.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityStaves.h"

#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"

#include <algorithm>

namespace CantavoCore {

namespace {
// Carries out single steps of an exercise: starting an attempt, checking a choice or an entered
// answer, revealing the solution, opening choosers and leaving practice. The handlers share the
// activity's exercise state and its current song, and what they return tells whether there was
// anything to do. The answered flag ties several of them together: starting an attempt clears it,
// revealing the answer or ending practice sets it, and the completeness check does nothing while
// it is set. Follow-up work such as evaluation or the next example is queued as a task instead of
// being called from here.
constexpr int32_t kCounterpointEdition = 567;
// The home pitches of the two sample songs, from which task 57 transposes
// them, and the pitch codes of an octave.
constexpr int32_t kFirstSampleHome = 18;
constexpr int32_t kSecondSampleHome = 3;
constexpr int32_t kOctaveCodes = 54;
// EndPracticeMode searches the play-bar slots for this task code to find the button whose title it
// sets.
constexpr uint16_t kTaskPracticeButton = 37;
// A staff's top and bottom lines stand this far above its y position.
constexpr int32_t kStaffTopLineRise = 91;
// Y grows downwards, so a single staff gives a band of 91 - 43 = 48 in SetUpBeatMarker.
constexpr int32_t kStaffBottomLineRise = 43;

TaskOutcome Done()
{
    return {};
}

TaskOutcome NothingToDo()
{
    return TaskOutcome{TaskResult::kNothingToDo, nullptr};
}

// The first stand-in that answered, else the later outcome.
void Keep(TaskOutcome& outcome, const TaskOutcome& step)
{
    // Once a step reports kNotAvailable, later steps cannot overwrite it. The results done, not
    // available, done therefore end as not available, and the caller still learns that one step
    // was missing.
    if (outcome.result != TaskResult::kNotAvailable)
        outcome = step;
}

// Notes of every staff, chord members counted.
int32_t CountSongNotes(const Song& song)
{
    int32_t count = 0;
    for (const Staff* staff : song.staves)
        count += staff->CountNotes();
    return count;
}

// Staves from the top: by y position, ties to the staff earlier in the list.
// Whether one of the first four play-bar buttons carries task 6.
bool HasNextExampleButton(const Activity& activity)
{
    // With no buttons the task slots are not consulted, whatever codes they still hold.
    if (!activity.playBar.playBarButtonCount)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (activity.playBar.playBarTasks[i] == Activity::kTaskNextExample)
            return true;
    }
    return false;
}

ChooserSubjectHandle AsChooserSubject(Activity* activity)
{
    // The handle is the activity's own address, not a new object, so it must not be used after the
    // activity is gone.
    return reinterpret_cast<ChooserSubjectHandle>(activity);
}
} // namespace

uint16_t Activity::CurrentQuestionMode() const
{
    // Subactivities count from 1; at 0 the exercise's own mode holds. Handlers and input code
    // branch on this result, so reading questionMode directly would miss a subactivity that asks
    // in another way.
    return exercise.currentSubactivity >= 1 ? exercise.subactivityQuestionMode : exercise.questionMode;
}

// Chooses by activity type what the beat marker follows: target 1, the active staff, or target 0
// with a band whose position and depth are worked out from the staves.
TaskOutcome Activity::SetUpBeatMarker()
{
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    const uint16_t type = identity.activityType;
    if ((type >= 22 && type <= 24) || type == 6) {
        song->playback.beatMarkerTarget = 1;
        // Without a sounding staff the notation keeps its former staff position, though the target
        // is already set.
        if (const Staff* sounding = song->FindFirstSoundingStaff())
            ::SetNotationStaffY(song->GetSystemHeight(0) + sounding->yPosition - kStaffTopLineRise);
        return Done();
    }
    if (type == 33) {
        // For type 33 the target depends on the answer, so this has to run again when answered
        // changes; CheckChoiceMade sets 1 itself.
        song->playback.beatMarkerTarget = exercise.answered ? 1 : 0;
        return Done();
    }
    if (type == 46) {
        song->SetBeatMarkerTarget(song->activeStaff);
        return Done();
    }
    song->playback.beatMarkerTarget = 0;
    // The band spans the staves from the top line of the top staff to the
    // bottom line of the bottom one.
    const Staff* top = song->GetTopStaff();
    const Staff* bottom = song->GetBottomStaff();
    // Types 20 and 31 leave the band where it was when there is no top staff. Other types go on
    // with a top line of 0.
    if (!top && (type == 20 || type == 31))
        return Done();
    const int32_t topLine = top ? top->yPosition - kStaffTopLineRise : 0;
    // With the top staff at y 200 and the bottom one at 400, the top line is 109 and the depth 400
    // - 43 - 109 = 248. Without a bottom staff the depth is 40.
    const int32_t depth = bottom ? bottom->yPosition - kStaffBottomLineRise - topLine : 40;
    ::SetBeatMarkerPosition(song->GetSystemHeight(0) + topLine, depth);
    return Done();
}

// Opens a new attempt in three steps: reset the flags, start what the question and performance
// modes call for, then show the message. Without a song the middle step is skipped. The outcome
// keeps the first step that was not available.
TaskOutcome Activity::StartAnswer()
{
    // 1.
    exercise.retry = 1;
    exercise.c3Word |= kC3PresentingExample | kC3ThisIsARetry;
    exercise.c3Word &= ~(kC3DisplayingScore | kC3WaitingForClick);
    // The score bit is written both ways, so a value left from the attempt before cannot reach the
    // message shown in step 3.
    if (exercise.exampleListPoints == 0)
        exercise.c3Word |= kC3ScoreIsZero;
    else
        exercise.c3Word &= ~kC3ScoreIsZero;
    exercise.answered = 0;
    // 2.
    TaskOutcome outcome;
    Song* song = songs.song;
    const uint16_t mode = CurrentQuestionMode();
    const uint16_t performance = exercise.performanceMode;
    auto liveTail = [&] {
        // A first input time of 0 makes HandleNoteInput take the next press as the origin from
        // which later presses and releases are timed.
        exercise.firstInputTime = 0;
        song->playback.liveModePlayRecord = 1;
        QueueTask(kTaskPlayMelodyOnKeys);
    };
    // Shared by performance modes 5 and 9. It uses the song without a test, so it may be called
    // just inside the block that has checked it.
    auto livePerformance = [&] {
        exercise.livePerformance = 1;
        // The expected events come before input is let in, because the matching code compares each
        // press with them.
        PrepareExpectedEvents();
        song->ResetPlaybackState();
        song->playback.metronomeOn = 0;
        ::SetMetronomeState(false);
        exercise.afterPlayAction = 4;
        exercise.performanceRunning = 1;
        Keep(outcome, ShowStartingNoteHint());
        liveTail();
    };
    if (song) {
        if (mode == 1) {
            song->ResetStudentChord();
        } else if (mode == 2) {
            song->ResetStudentChord();
            if (performance == 3 || performance == 8 || performance == 9)
                song->PlayFromStart();
        } else if ((mode >= 9 && mode <= 12) || mode == 15) {
            // The input code's AddMarks can add bits but not take them away, so marks from an
            // earlier attempt would mix with the new ones.
            song->ClearMarks();
            switch (performance) {
            case 3:
                song->PlayFromStart();
                break;
            case 4:
                Keep(outcome, DoTask(kTaskTapMelody));
                break;
            case 5:
                livePerformance();
                break;
            case 6:
            case 7:
                // MatchTimedNote sets this to 1 at the first timed press, so 0 means that nothing
                // has been played yet.
                exercise.performanceInput = 0;
                PrepareExpectedEvents();
                // There is a pickup when measure 1 does not begin on beat 1: a start on beat 4
                // gives true, a start on beat 1 false. Mode 7 leaves the flag alone and does not
                // switch on the metronome.
                if (performance == 6)
                    song->playback.pickupStart = song->GetMeasureStartBeat(1) != 1;
                Keep(outcome, ShowStartingNoteHint());
                if (performance == 6)
                    ::SetMetronomeState(true);
                song->GetPlayRecord(1);
                AppEngine::FireEvent(AppEngine::kEventPlayRequested);
                exercise.performanceRunning = 1;
                break;
            case 8:
                Keep(outcome, ShowStartingNoteHint());
                exercise.performanceRunning = 1;
                exercise.performanceInput = 0;
                exercise.currentEventIndex = 0;
                exercise.livePerformance = 0;
                song->playback.pickupStart = song->GetMeasureStartBeat(1) != 1;
                break;
            case 9:
                Keep(outcome, ShowStartingNoteHint());
                Keep(outcome, MarkStartingNoteOnKeyboard());
                livePerformance();
                break;
            default:
                break;
            }
        }
    }
    // 3.
    ShowCircumstanceMessage();
    // Cleared a second time so that the method leaves the answer open whatever the steps in
    // between did to the flag.
    exercise.answered = 0;
    return outcome;
}

// Expects answered to be set by the choice itself. Without it the student gets a message and the
// task still counts as done, since the message was the work.
TaskOutcome Activity::CheckChoiceMade()
{
    if (!exercise.answered) {
        ShowMessage(L"You haven't made a choice yet!");
        return Done();
    }
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    // This is the default target; the branches below can move it on to a staff, so it has to be
    // set first.
    song->playback.beatMarkerTarget = 1;
    TaskOutcome outcome;
    const uint16_t type = identity.activityType;
    const uint32_t box = answerBoxes.chosenBox;
    if (type == 33 && box) {
        Keep(outcome, SoundChosenBoxStaff());
        ::PlayNotation(1);
    }
    if ((type == 2 || type == 34) && box) {
        const uint16_t mode = CurrentQuestionMode();
        // A box number counts from 1 and must lie within the practice list of the current mode.
        // With three intervals in the list, box 4 returns here with no staff muted.
        size_t choices = 0;
        if (mode == 2)
            choices = practice.practiceIntervalList.size();
        else if (mode == 4)
            choices = practice.practiceChordList.size();
        else
            return outcome;
        if (box > choices)
            return outcome;
        Staff* student = song->FindStudentStaffBelow(0);
        const bool editable = std::any_of(song->staves.begin(), song->staves.end(),
                                          [](const Staff* staff) { return !staff->IsEditLocked(); });
        if (editable && student) {
            // Muting comes first so that the student staves end up sounding even if the first call
            // silenced them.
            song->MuteLockedAndExampleStaves();
            song->UnmuteStudentStaves();
            song->SetBeatMarkerTarget(student);
        }
    }
    return outcome;
}

TaskOutcome Activity::SoundChosenBoxStaff()
{
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    // Cleared before the search, so a selector that matches no staff leaves null and not the staff
    // of an earlier question.
    exercise.answerStaff = nullptr;
    Staff* chosen = nullptr;
    uint32_t number = 0;
    for (Staff* staff : StavesFromTop(*song)) {
        // Boxes are numbered by the staves from the top, the top one being 1. With selector 2 and
        // chosen box 3, the third staff is turned on and the second, the answer, is turned off.
        ++number;
        if (number == answerBoxes.answerSelector)
            exercise.answerStaff = staff;
        if (number == answerBoxes.chosenBox)
            chosen = staff;
    }
    if (chosen) {
        chosen->SetSoundOn(true);
        song->SetBeatMarkerTarget(chosen);
    }
    if (exercise.answerStaff && exercise.answerStaff != chosen)
        exercise.answerStaff->SetSoundOn(false);
    return Done();
}

// Reveals the answer once per attempt; a second call does nothing until StartAnswer clears the
// flag. The result state is set by question mode first, then overruled by activity type, then by
// the lack of a next-example button.
TaskOutcome Activity::ShowAnswer()
{
    if (exercise.answered)
        return NothingToDo();
    // 1.
    exercise.answered = 1;
    Song* song = songs.song;
    TaskOutcome outcome;
    if (song) {
        song->RelayoutAll();
        song->ResetExampleStaves();
        song->ClearChordEditMarks();
        // A revealed answer earns nothing, so both points and possible points go to zero and no
        // notes are expected any more.
        exercise.expectedNoteCount = 0;
        results.points = 0;
        results.possiblePoints = 0;
        // Waiting for a click is dropped here for all modes; modes 1, 2 and 4 set it again in step
        // 2, and step 4 may do so for the others.
        exercise.c3Word &= ~(kC3PresentingExample | kC3DisplayingScore | kC3ShowingAnswer | kC3WaitingForClick);
        exercise.c3Word |= kC3DisplayingScore | kC3ShowingAnswer;
        exercise.c4Word = 0;
    }
    // 2.
    const uint16_t mode = CurrentQuestionMode();
    if (mode == 1 || mode == 2 || mode == 4) {
        exercise.exampleResultState = 1;
        exercise.c3Word |= kC3DisplayingScore | kC3ShowingAnswer | kC3WaitingForClick;
    } else if (mode == 3 || (mode >= 9 && mode <= 12) || mode == 15) {
        exercise.exampleResultState = 1;
    } else if (mode >= 5 && mode <= 8) {
        exercise.exampleResultState = exercise.wrongNotePolicy;
    }
    // 3.
    const uint16_t type = identity.activityType;
    bool blink = false;
    if (song) {
        song->ResetExampleStaves();
        song->ClearChordEditMarks();
        if (type == 1) {
            ApplyPlayDisplayFlags();
        } else if (type == 2 || type == 33 || type == 34) {
            blink = true;
        } else if (type == 3 || type == 4 || type == 6 || type == 7) {
            // The bit is added to the flags in force, so the other display settings survive.
            song->SetPlayDisplayFlags(song->playback.playDisplayFlags | 4);
            QueueTask(kTaskPlayExample);
            exercise.exampleResultState = HasNextExampleButton(*this) ? 3 : 1;
            // A song of one single note also blinks; longer ones are just played.
            blink = CountSongNotes(*song) == 1;
        } else if (type == 5) {
            song->SetPlayDisplayFlags(song->playback.playDisplayFlags | 4);
            song->PlayFromStart();
            exercise.exampleResultState = 3;
            blink = true;
        } else if ((type >= 8 && type <= 19) || type == 46) {
            song->SetPlayDisplayFlags(song->playback.playDisplayFlags | 4);
            exercise.exampleResultState = 3;
            blink = true;
        }
    }
    if (blink)
        StartBlink();
    // 4.
    if (!HasNextExampleButton(*this) && !(exercise.messageC3 & kC3WaitingForClick) && songs.exampleListMode != 2) {
        // Without a next-example button a click has to lead on. For type 8 the state 3 set above
        // thus becomes 1, unless the message flags already wait for a click or the list mode is 2.
        exercise.c3Word |= kC3WaitingForClick;
        exercise.exampleResultState = 1;
    }
    // 5.
    ShowCircumstanceMessage();
    if (song)
        song->RedrawVisibleArea();
    return outcome;
}

TaskOutcome Activity::PlayKeyChord()
{
    EnsureKeyChord();
    ChordObject* chord = music.keyChord;
    if (!chord)
        return NothingToDo();
    // A chord at 0 percent is raised to 100 before it starts; any other value is kept.
    if (chord->GetPercent() == 0)
        chord->SetPercent(100);
    ::NotationStartLiveChord(chord);
    return Done();
}

// Keeps the settings that EndPracticeMode puts back. It must run before practice changes them, and
// there is one store, so a second call replaces what the first one saved.
void Activity::SavePracticeSettings()
{
    PracticeSettings& saved = exercise.savedPracticeSettings;
    saved.timedRun = results.timedRun;
    saved.countdownSeconds = results.countdownSeconds;
    std::copy(std::begin(exercise.milestoneSettings), std::end(exercise.milestoneSettings),
              saved.milestoneSettings);
    saved.pointsMode = exercise.pointsMode;
    saved.pointsPerItem = exercise.pointsPerItem;
    exercise.practiceSettingsSaved = 1;
}

// Outside practice mode this just closes the question and queues the next example; the restoring
// and tidying are skipped.
TaskOutcome Activity::EndPracticeMode()
{
    exercise.answered = 1;
    TaskOutcome outcome;
    if (exercise.practiceMode) {
        // 1.
        exercise.practiceMode = 0;
        // The flag keeps unsaved values from being put back, and clearing it keeps the same set
        // from being restored twice.
        if (exercise.practiceSettingsSaved) {
            const PracticeSettings& saved = exercise.savedPracticeSettings;
            results.timedRun = saved.timedRun;
            results.countdownSeconds = saved.countdownSeconds;
            std::copy(std::begin(saved.milestoneSettings), std::end(saved.milestoneSettings),
                      exercise.milestoneSettings);
            exercise.pointsMode = saved.pointsMode;
            exercise.pointsPerItem = saved.pointsPerItem;
            exercise.practiceSettingsSaved = 0;
        }
        // Tested after the restore: a practice countdown of 60 over a saved 0 closes the panel.
        if (results.countdownSeconds == 0)
            CloseCountdownPanel();
        // 2.
        exercise.messageC3 = 0;
        exercise.messageC4 = 0;
        exercise.ownToolChoice = 0;
        exercise.ownMaterialChoice = 0;
        exercise.ownOptionChoice = 0;
        // 3.
        int32_t button = 0;
        // The scan ends at the first empty slot or after six. Button numbers count from 1, so
        // tasks 12, 37, 6, 0 give button 2, while 0 means that no practice button was found.
        for (int i = 0; i < 6 && playBar.playBarTasks[i]; ++i) {
            if (playBar.playBarTasks[i] == kTaskPracticeButton)
                button = i + 1;
        }
        if (button)
            ::SetPlayBarButtonTitle(button, static_cast<int32_t>(playBar.playBarButtonCount), L"Practice");
        // 4.
        exercise.practiceChordNames.clear();
        ::HidePracticeMaterialsButton();
        outcome = HideEmptyNoteToolButtons();
        if (identity.activityType != 1 && identity.activityType != 44)
            ::SetToolButtonHidden(2002, true);
    }
    QueueTask(kTaskNextExample);
    return outcome;
}

// The mode decides which chooser fits, modes 5 to 8 sharing the one for chord pairs. Modes without
// materials report that there was nothing to do.
TaskOutcome Activity::ShowMaterialsChooser()
{
    const uint16_t mode = CurrentQuestionMode();
    if (mode == 2)
        ::ShowIntervalChooser(AsChooserSubject(this));
    else if (mode == 4)
        ::ShowChordChooser(AsChooserSubject(this));
    else if (mode >= 5 && mode <= 8)
        ::ShowChordPairChooser(AsChooserSubject(this));
    else if (mode == 9)
        ::ShowMelodyOptionsChooser(AsChooserSubject(this));
    else
        return NothingToDo();
    return Done();
}

// Unlike ShowMaterialsChooser this opens a chooser in every mode: mode 14 has its own and the rest
// get the melody options.
TaskOutcome Activity::ShowMelodyOptions()
{
    if (CurrentQuestionMode() == 14)
        ::ShowCantusOptionsChooser(AsChooserSubject(this));
    else
        ::ShowMelodyOptionsChooser(AsChooserSubject(this));
    return Done();
}

TaskOutcome Activity::ShowCounterpointStylePanel()
{
    if (Forward(&HubStateReceiver::GetEditionCode) != kCounterpointEdition)
        return NothingToDo();
    return ShowStylePanel();
}

TaskOutcome Activity::ShowStylePanel()
{
    if (!music.counterpointStyle) {
        // The grader prefers the style object to the record, so a new object
        // takes the rules graded so far: opening and cancelling the editor
        // then changes no grading.
        CounterpointStyleRecord record;
        // Copied out before GetCounterpointStyle is called, so the record holds the rules in force
        // up to now. A style that exists already is left alone and keeps the user's changes.
        CopyCounterpointStyleRecord(&record);
        GetCounterpointStyle()->CopyFrom(record);
    }
    ::ShowCounterpointStyleEditor(this);
    return Done();
}

// Reloads both sample songs, picks one by the setting, moves it to the sample key and plays it
// invisibly.
TaskOutcome Activity::LoadSampleSongs()
{
    // A sample song may still play invisibly: it stops before it is dropped.
    Forward(&NotationReceiver::NotationStop, false);
    // The pointers are dropped before DeleteSong below, so none is left pointing at a deleted
    // song.
    songs.sampleSongs[0] = songs.sampleSongs[1] = nullptr;
    AppEngine::ResourceManager* resources = AppEngine::ResourceManager::Instance();
    bool unread[2] = {false, false};
    const char* names[2] = {"SonG901.mv4", "SonG902.mv4"};
    for (int slot = 0; slot < 2 && resources; ++slot) {
        auto* resource = dynamic_cast<AppEngine::SongResource*>(resources->LookUpResource(names[slot]));
        if (!resource)
            continue;
        // Dropping the resource's song before asking for it again gives one at its home pitch. A
        // song already transposed by an earlier call would otherwise be moved a second time.
        resource->DeleteSong();
        songs.sampleSongs[slot] = resource->GetSong();
        // Only a resource that has bytes but yields no song counts as unread; a missing or empty
        // one is passed over without a message.
        unread[slot] = !songs.sampleSongs[slot] && resource->GetLength() > 0;
    }
    int slot = -1;
    switch (exercise.sampleSongSetting) {
    case 2: case 3: case 4:
        slot = 1;
        break;
    case 15:
        slot = RandomUpTo(1) == 0 ? 1 : 0;
        break;
    case 1:
        slot = 0;
        break;
    default:
        // Other settings leave both songs loaded and play neither.
        return NothingToDo();
    }
    Song* song = songs.sampleSongs[slot];
    if (!song) {
        // A damaged built-in song is said once, in the message line; the
        // exercise goes on without it.
        if (unread[slot])
            ShowMessageFromNSString(std::string("\u201C") + names[slot] + "\u201D could not be read.");
        return NothingToDo();
    }
    // The song moves from its home pitch to the sample key's tonic, by the
    // shorter way.
    const int32_t home = slot == 1 ? kSecondSampleHome : kFirstSampleHome;
    // The remainder keeps its sign and lies between -53 and 53; the correction brings it within
    // -27 to 27. From home 18 to tonic 50 is 32, more than 27, so the song goes down by 22
    // instead.
    int32_t distance = (GetKeyTonic(&exercise.sampleKey) - home) % kOctaveCodes;
    if (distance > kOctaveCodes / 2)
        distance -= kOctaveCodes;
    else if (distance < -kOctaveCodes / 2)
        distance += kOctaveCodes;
    if (distance)
        song->TransposeWithChords(static_cast<int16_t>(distance));
    exercise.performanceRunning = 1;
    ::NotationPlayInvisibly(song);
    return Done();
}

// Decides whether enough has been entered to evaluate. HandleNoteInput queues it after presses in
// modes 2, 3, 4 and 16; mode 16 has no case here and so is not completed this way.
TaskOutcome Activity::CheckAnswerComplete()
{
    if (!songs.song || exercise.answered)
        return NothingToDo();
    int32_t held = 0;
    for (uint16_t pitch : exercise.heldNotes)
        held += pitch != 0;
    const int32_t needed = static_cast<int32_t>(exercise.expectedNoteCount);
    const uint16_t kind = exercise.answerKind;
    bool complete = false;
    switch (CurrentQuestionMode()) {
    case 4:
        complete = kind == 10 && held >= needed;
        break;
    case 3:
        // Answer kind 2 needs one held note, while kind 10 counts what stands on the student staff
        // and not the held slots.
        if (kind == 2)
            complete = exercise.heldNotes[0] != 0;
        else if (kind == 10) {
            const Staff* student = songs.song->FindStudentStaffBelow(0);
            complete = student && student->CountNotes() >= needed;
        }
        break;
    case 2:
        // Kind 10 needs both notes of the interval, kind 2 is complete with one.
        complete = (kind == 10 && held >= 2) || (kind == 2 && held >= 1);
        break;
    default:
        break;
    }
    if (!complete)
        return NothingToDo();
    exercise.answerComplete = 1;
    QueueTask(kTaskEvaluate);
    return Done();
}

// The permission request names no song, so it is made just when the caller's song is the one on
// screen.
TaskOutcome Activity::AskRemoveStaff(Song* song)
{
    if (!song || song != ::GetCurrentSong())
        return NothingToDo();
    ::AskPermissionToRemoveStaff();
    return Done();
}

TaskOutcome Activity::AskEraseStaff(Song* song)
{
    if (!song || song != ::GetCurrentSong())
        return NothingToDo();
    ::AskPermissionToEraseStaff();
    return Done();
}

// Erases without asking. The layout is renewed before the refresh, so the song is not refreshed
// with places worked out from the removed music.
TaskOutcome Activity::EraseActiveStaff()
{
    Song* song = songs.song;
    if (!song)
        return NothingToDo();
    if (Staff* staff = song->GetActiveStaff())
        staff->ClearMusic();
    song->RelayoutAll();
    song->Refresh();
    return Done();
}

TaskOutcome Activity::ShowExampleList()
{
    return ShowExampleListPanel();
}

// Reads the received file just for the two document ids, or for type 31 unless its list mode is 2.
// Otherwise the bytes stay pending.
TaskOutcome Activity::OpenPendingSong()
{
    const uint32_t id = GetActivityId();
    const bool document = id == 0x3849206C || id == 0x3849206D ||
                          (identity.activityType == 31 && songs.exampleListMode != 2);
    if (!document || timers.receivedFileData.empty())
        return NothingToDo();
    return ReadPendingSong();
}

void Activity::SetReceivedFileData(std::vector<uint8_t> bytes, const std::wstring& name, LoadingTabHandle object)
{
    // A file received before the last one was read replaces it: its tab goes.
    if (timers.receivedFileObject && timers.receivedFileObject != object)
        ::RemoveLoadingTab(timers.receivedFileObject);
    // The bytes come by value and are moved in, so a large file is not copied again here.
    timers.receivedFileData = std::move(bytes);
    timers.receivedFileName = name;
    timers.receivedFileObject = object;
    if (songs.song)
        songs.song->RedrawVisibleArea();
}

} // namespace CantavoCore
