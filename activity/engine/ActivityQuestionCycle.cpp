// The question cycle: the next question of a running activity (or the end
// of a completed exam), the section advance before it, the starting-note
// hint and the start tool.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/system/DateTime.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <array>

namespace CantavoCore {

namespace {
constexpr uint32_t kSectionChimeMs = 2000;
constexpr int32_t kNoteToolSet = 2004;
constexpr int32_t kChordToolSet = 2005;
constexpr int32_t kKeyToolSet = 2013;
constexpr int32_t kKeyButtonToolSet = 2002;
constexpr int32_t kToolWholeNote = 919;
constexpr int32_t kToolQuarterNote = 921;
// Activity type 46 writes each take into a staff of its own.
constexpr size_t kLayerLimit = 8;
constexpr uint32_t kWholeNoteAtOnceActivity = 0x3F15D0CF;
constexpr uint32_t kWholeNoteStartActivity = 0x3590C984;
constexpr std::array<uint32_t, 15> kQuarterNoteStartActivities = {
    0x100E04B1, 0x359000D7, 0x3590CBE0, 0x3590CCCC, 0x3590CCCD, 0x95350134, 0xA2FB03B6, 0x43DFB94B,
    0x57950B4F, 0xE4D39E76, 0xE780A5B7, 0xF5EF61A8, 0x02DF189A, 0x6D95CD07, 0x5D430E34,
};
// The cantus firmus activities that write their own first voice.
constexpr uint32_t kOwnCantusFirst = 0x1C0582ED;
constexpr uint32_t kOwnCantusLast = 0x1C0582EF;

// Once a step has reported kNotAvailable, that result stays; until then the latest step wins, so a
// kNothingToDo can be replaced by the next step's result. The step has already run when it gets
// here, so Keep cannot prevent it; a loop that must stop tests outcome.result itself, as in
// GenerateQuestion.
void Keep(TaskOutcome& outcome, const TaskOutcome& step)
{
    if (outcome.result != TaskResult::kNotAvailable)
        outcome = step;
}

bool IsOneOf(uint16_t value, std::initializer_list<uint16_t> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Modes 13 and 14 fall in the gap on purpose of the dispatch below: DisplayQuestion has cases of
// their own for them, and PresentQuestion runs none of its performance branches for them.
bool IsMelodyMode(uint16_t mode) { return (mode >= 9 && mode <= 12) || mode == 15; }

void HideWithQuestionMark(Staff& staff)
{
    staff.HideMusic();
    staff.options |= Staff::kOptionQuestionShown;
}
} // namespace

// Null without a song, and null when the search from position 0 finds no staff, so callers test
// the result. A non-null result also proves that songs.song is set.
Staff* Activity::GetTopEditableStaff() const
{
    return songs.song ? songs.song->FindReadOnlyStaffBelow(0) : nullptr;
}

bool Activity::HasPlayBarTask6() const
{
    // Without the play bar chunk the four task slots are not searched at all, so values in them
    // cannot count as a button.
    if (!identity.hasPlayBarChunk)
        return false;
    return std::find(playBar.playBarTasks, playBar.playBarTasks + 4, kTaskNextExample) != playBar.playBarTasks + 4;
}

bool Activity::HasPlayBarTask1() const
{
    if (!identity.hasPlayBarChunk)
        return false;
    return std::find(playBar.playBarTasks, playBar.playBarTasks + 4, kTaskPlayExample) != playBar.playBarTasks + 4;
}

void Activity::EnableChoiceBoxesHook()
{
    ::EnableChoiceBoxes();
}

void Activity::ShowMessageFromNSString(const std::string& text)
{
    ShowAnalyzerMessage(Platform::WideFromUtf8(text));
}

// The leading :: is needed: inside the class the plain name means this member, which takes only
// the task.
void Activity::SetNotationPendingTask(int32_t task)
{
    ::SetNotationPendingTask(this, task);
}

// A call that does not leave early does the resets at the top and the start tool and countdown at
// the end, but the build between them runs only while preparingQuestion is 0. Two paths leave
// early: a completed exam, and a due section advance, whose delayed call builds the question
// instead.
TaskOutcome Activity::NextQuestion()
{
    ExerciseState& ex = exercise;
    // 1. A completed exam builds no question.
    if (results.timedRun && scoring.examQuestionsAsked >= scoring.passThreshold) {
        // With a threshold of 20, the call that finds 20 questions asked ends here. It returns
        // before the resets, so the last question's answer fields, the metronome and the title
        // stay as they are.
        timers.progressMessage = L"Exam is completed";
        ::SetProgressMessage("Exam is completed");
        UpdateStudentReport(true);
        ex.exampleResultState = 5;
        ex.messageC3 = 0;
        ex.messageC4 = 0;
        ex.c3Word |= kC3WaitingForClick | kC3LevelPassed;
        ShowCircumstanceMessage();
        return TaskOutcome{};
    }
    // 2-5.
    ::SetClosedPanelActivityTask(0);
    // Written before the section check below, so it can still show the old section;
    // StartNewSection writes it again once the counters are reset.
    BuildProgressText();
    ex.answerComplete = 0;
    ex.firstAnswerPitch = 0;
    ex.exampleTryCount = 0;
    ex.answerStartTime = 0;
    ::ClearCurrentMessage();
    UpdateChallengeButton(true);
    ::PressStop();
    ::ClearKeyboardMarks();
    // Saved before PresentQuestion, which switches the metronome on for performance mode 6 and off
    // for 5 and 9 in the melody modes.
    timers.savedMetronomeState = ::GetMetronomeState() ? 1 : 0;
    // 6.
    const uint16_t mode = CurrentQuestionMode();
    // 7. A title that names a file would let a save overwrite the file the
    // question came from.
    if (::TitleIsFileName()) {
        if (FileHandler* handler = ::GetFileHandler())
            handler->pathString.clear();
        ::SetStandardTitle(BuildDisplayTitle());
    }
    // 8.
    std::fill(std::begin(ex.heldNotes), std::end(ex.heldNotes), uint16_t{0});
    TaskOutcome outcome;
    // 9. Entered again while a question is built (through the stored examples).
    if (!cycle.preparingQuestion) {
        // 10-15.
        ex.messageC3 = 0;
        ex.messageC4 = 0;
        ex.answered = 0;
        // On true the song is still the old one, and neither the start tool nor the countdown has
        // run. The question number has not been raised either, so the delayed call counts the new
        // section's first question once.
        if (AdvanceSubactivityIfDue())
            return outcome; // the new section's question follows the chime
        ++cycle.questionNumber;
        ex.wrongNoteCount = 0;
        ex.retry = 0;
        StopExampleTimer();
        ex.c3Word &= ~kC3WaitingForClick;
        // From here to the end of the block a nested call skips the build, so loading a stored
        // example cannot start a second question inside this one. Any new early return below must
        // set the flag back to 0, or no further question would be built.
        cycle.preparingQuestion = 1;
        answerBoxes.chosenBox = 0;
        ex.playCount = 0;
        cycle.playAfterPlayback = 0;
        // 16.
        if (!songs.exampleList.empty()) {
            // Number 0 means that no example of the list has been taken yet, which is also what
            // StartNewSection restores. The first question loads entry 0 and makes the number 1;
            // in list mode 1 the next questions make it 2, 3 and so on, while in other modes it
            // stays.
            if (songs.currentExampleNumber == 0) {
                LoadNextListExample(0);
                songs.currentExampleNumber = 1;
            } else if (songs.exampleListMode == 1) {
                ++songs.currentExampleNumber;
            }
        }
        // 17-19.
        ex.wrongNoteCount = 0;
        question.expectedIntervalCode = 0;
        question.identifiedDirection = 0;
        ex.lastSinglePitch = 0;
        ex.c3Word &= ~(kC3DisplayingScore | kC3ShowingAnswer | kC3LevelPassed);
        ex.c3Word |= kC3PresentingExample;
        // The bit is written in both directions, so it follows the score even when the last
        // question left it set.
        if (scoring.runningScore == 0)
            ex.c3Word |= kC3ScoreIsZero;
        else
            ex.c3Word &= ~kC3ScoreIsZero;
        ex.answered = 0;
        ApplyPlayDisplayFlags();
        EnableChoiceBoxesHook();
        // 20-25.
        if (Song* song = songs.song) {
            // Read before the generators run, because they can change it: mode 14, for one, may
            // set unsaved to 0 itself.
            const uint8_t unsavedBefore = song->unsaved;
            // Without this the student could undo back into the music of the previous question.
            song->ClearUndoHistory();
            song->playback.beatMarkerTarget = 0;
            Keep(outcome, GenerateQuestion(mode));
            // The flags are stashed between the two steps: after the notes are written, so that
            // the new items are covered, and before DisplayQuestion changes what is hidden. From
            // here on songs.song is tested again before each use instead of relying on the local
            // pointer, which was read before generation.
            if (identity.activityType != 1 && songs.song)
                songs.song->StashHiddenFlagsOnAllStaves();
            if (songs.song)
                Keep(outcome, DisplayQuestion(mode));
            if (songs.song)
                Keep(outcome, PresentQuestion(mode));
            // The question the exercise wrote is no work of the student's:
            // leaving it asks nothing until an answer is entered. A song the
            // student composes stays as unsaved as it was.
            const uint16_t type = identity.activityType;
            if (songs.song)
                songs.song->unsaved = type == 1 || type == 31 || IsDocumentActivity() ? unsavedBefore : 0;
        }
        // 26.
        const uint16_t type = identity.activityType;
        if (IsOneOf(type, {2, 20, 21, 28, 33, 34, 35, 36, 37, 39, 40, 42, 47, 48}))
            Keep(outcome, PrepareAnswerChoices());
        if (type == 26 || type == 44)
            OfferKeySignatureTools();
        ::ShowChoiceBoxes();
        ex.answered = 0;
        if (type == 49)
            ex.c3Word |= kC3StudentEnteredNothing;
        ShowCircumstanceMessage();
        // Cleared only after the choices, tools and message are in place, so a call arriving
        // earlier still counts as nested.
        cycle.preparingQuestion = 0;
        ::NotationViewRequestRedraw();
    }
    // 27.
    ApplyStartTool();
    // Runs for a nested call too, after the start tool is set, and its outcome goes through Keep
    // like that of the build steps.
    Keep(outcome, StartCountdown());
    return outcome;
}

void Activity::OfferKeySignatureTools()
{
    // Tool lists are indexed by set number less 2001, so set 2013 is entry 12 and set 2004 is
    // entry 3. The reference is to the activity's own list, so the defaults filled in below stay
    // for later questions.
    std::vector<int32_t>& keyTools = playBar.toolLists[kKeyToolSet - 2001];
    // A list the activity already has is left alone. The default leaves out tool 8.
    if (keyTools.empty())
        keyTools = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    // A palette that is already showing is not set up again; the note tools below follow the same
    // rule independently.
    if (!::ToolsShowing(kKeyToolSet)) {
        ::SetToolButtonHidden(kKeyButtonToolSet, true);
        ::SetToolsList(&keyTools, kKeyToolSet);
        ::SetKeyToolsID(kKeyToolSet);
        ::SetToolButtonHidden(kKeyButtonToolSet, false);
        ::ShowToolPalette(kKeyToolSet);
    }
    if (!::ToolsShowing(kNoteToolSet)) {
        ::SetToolButtonHidden(kNoteToolSet, false);
        ::SetToolsList(&playBar.toolLists[kNoteToolSet - 2001], kNoteToolSet);
    }
}

// Needs songs.song to be set, which NextQuestion checks. Only the writing of the question happens
// here; hiding and playing are left to the next two steps.
TaskOutcome Activity::GenerateQuestion(uint16_t mode)
{
    Song& song = *songs.song;
    const uint16_t type = identity.activityType;
    TaskOutcome outcome;
    auto chordLineOff = [&] { song.chords.chordLineShown = 0; };
    auto keyCleared = [&] { music.studentKey.scale = 0; };
    auto layerLimitReached = [&] {
        // With seven staves a further take is still made; with eight or more the bit is set and
        // MakeExample is skipped. PresentQuestion reads the same bit and then does not start
        // tapping.
        if (type == 46 && song.staves.size() >= kLayerLimit) {
            exercise.c3Word |= kC3ReachedLayerLimit;
            return true;
        }
        return false;
    };
    switch (mode) {
    case 1:
        chordLineOff();
        Keep(outcome, MakeStartPitchQuestion());
        draws.evaluationsOfExample = 0;
        // There is no limit on the redraws here: the loop ends when the question is no repeat, or
        // when a step reports kNotAvailable, which Keep then holds on to.
        while (outcome.result != TaskResult::kNotAvailable && IsRepeatOfRecentQuestion())
            Keep(outcome, MakeStartPitchQuestion());
        break;
    case 2:
        chordLineOff();
        Keep(outcome, MakeIntervalQuestion());
        break;
    case 3:
        chordLineOff();
        draws.evaluationsOfExample = 0;
        Keep(outcome, MakeScaleQuestion());
        while (outcome.result != TaskResult::kNotAvailable && IsRepeatOfRecentQuestion())
            Keep(outcome, MakeScaleQuestion());
        keyCleared();
        break;
    case 4:
        chordLineOff();
        Keep(outcome, MakeChordQuestion());
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        // In list mode 2 no progression is composed, so the music already in the song is kept.
        if (songs.exampleListMode != 2)
            Keep(outcome, MakeProgressionQuestion());
        break;
    case 9:
    case 10:
    case 11:
    case 12:
        if (type != 21)
            chordLineOff();
        // The layer test must come before MakeExample, as it counts the staves that exist before
        // the new take.
        if (type == 21 || !layerLimitReached())
            Keep(outcome, MakeExample());
        keyCleared();
        break;
    case 13:
        chordLineOff();
        DrawClef();
        DrawKeyAndScaleForMode13();
        keyCleared();
        if (type == 32) {
            song.options.fetch_or(kSongExampleLayout);
            Keep(outcome, ShowToolPalettes());
        }
        break;
    case 14:
        if (songs.exampleListMode == 1) {
            ClearStudentStavesMusic();
            const uint32_t id = GetActivityId();
            // The three identifiers from kOwnCantusFirst to kOwnCantusLast, both included, get
            // empty student staves but no generated example.
            if (id < kOwnCantusFirst || id > kOwnCantusLast)
                Keep(outcome, GenerateCantusFirmusExample());
            // Read again through songs.song, since the generation above ran in between and the
            // reference taken at the top need not be the current song.
            if (Song* current = songs.song) {
                current->BlockItemPickingOnAllStaves();
                current->unsaved = 0;
            }
        }
        break;
    case 15:
        if (!layerLimitReached())
            Keep(outcome, MakeExample());
        keyCleared();
        break;
    default:
        break;
    }
    return outcome;
}

TaskOutcome Activity::DisplayQuestion(uint16_t mode)
{
    Song& song = *songs.song;
    const uint16_t type = identity.activityType;
    const uint16_t variant = settings.questionVariant;
    Staff* editable = GetTopEditableStaff();
    TaskOutcome outcome;
    // Hides, reveals or marks the example staff as the variant asks.
    auto showByVariant = [&](bool hideOnly3) {
        if (!editable)
            return;
        // Variant 2 reveals the staff, 1 hides it and shows the question mark, and 3 hides it
        // without a mark. The last applies only when the caller passes true; the callers that pass
        // false have already excluded variant 3.
        if (variant == 2)
            editable->RevealQuestionStaff();
        else if (variant == 1)
            HideWithQuestionMark(*editable);
        else if (variant == 3 && hideOnly3)
            editable->HideMusic();
    };
    auto hideExampleStaves = [&](bool showFirstNote) {
        for (Staff* staff : song.staves) {
            // Student staves are skipped, since they take the answer and must stay readable.
            if (staff->flags & kStaffStudent)
                continue;
            staff->HideMusic();
            if (type == 35)
                staff->HideTimeSignatures();
            // Has to follow HideMusic, which would otherwise hide the first note again. A staff
            // without notes is simply left hidden.
            if (showFirstNote)
                if (StaffItem* first = staff->FirstNote())
                    first->ClearHiddenFlag();
        }
    };
    switch (mode) {
    case 1:
        Keep(outcome, ShowStartPitchQuestion());
        if (results.timedRun)
            ::SetKeyboardLatch(1);
        if (editable && variant != 3)
            showByVariant(false);
        break;
    case 2:
        if (type == 33)
            Keep(outcome, ShowIntervalChoiceStaves());
        showByVariant(true);
        break;
    case 3:
        if (songs.exampleListMode != 2)
            song.ClearMarks();
        if (editable && variant == 1)
            editable->options |= Staff::kOptionQuestionShown;
        break;
    case 4:
        Keep(outcome, type == 33 ? ShowChordChoiceStaves() : ShowChordQuestion());
        if (editable && variant != 3)
            showByVariant(false);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 14:
        // Mode 14 shares the hiding of the progressions but keeps its marks and is not reset for
        // variant 2.
        if (mode != 14 && songs.exampleListMode != 2)
            song.ClearMarks();
        // Variant 3 leaves the first note of each example staff visible as a starting point;
        // variant 1 hides that too.
        if (variant == 3)
            hideExampleStaves(true);
        else if (variant == 1)
            hideExampleStaves(false);
        else if (variant == 2 && mode != 14)
            song.ResetExampleStaves();
        break;
    case 13:
        Keep(outcome, PrepareMode13Staves());
        break;
    default:
        if (IsMelodyMode(mode))
            Keep(outcome, DisplayMelodyQuestion());
        break;
    }
    if (type == 33 && songs.song)
        songs.song->CompleteFinalBars();
    return outcome;
}

// The activity type decides here, not the mode, so modes 9 to 12 and 15 look the same for a given
// type.
TaskOutcome Activity::DisplayMelodyQuestion()
{
    Song& song = *songs.song;
    const uint16_t variant = settings.questionVariant;
    TaskOutcome outcome;
    switch (identity.activityType) {
    case 2:
        // Works on the active staff, not on the top editable one that the other modes use.
        if (Staff* active = song.activeStaff) {
            if (variant == 2)
                active->RevealQuestionStaff();
            else if (variant == 1)
                active->HideMusic();
        }
        break;
    case 6:
    case 7:
    case 9:
    case 12:
        song.ClearMarks();
        // The cast makes the top bit of a 16-bit value the sign: 0x8001 is negative and marks the
        // start pitch, 1 is not.
        if (static_cast<int16_t>(exercise.playMarkingMode) < 0)
            ::MarkKeyboardPitch(question.startPitch);
        break;
    case 8:
    case 11:
    case 46:
        song.ClearMarks();
        break;
    case 28:
    case 40:
        break;
    case 36:
        // Called before the labels are refreshed, and again by NextQuestion at the end of the
        // build, as type 36 is in its list too; the call must therefore bear repeating.
        Keep(outcome, PrepareAnswerChoices());
        song.RefreshItemLabelsAll();
        break;
    case 37:
        Keep(outcome, PrepareAnswerChoices());
        song.AddIntervalLabelsAll();
        song.RefreshItemLabelsAll();
        song.MarkQuestionStaves();
        break;
    case 41:
        song.AddNoteLabelsToExampleStaves(3);
        break;
    case 45: {
        Staff* editable = GetTopEditableStaff();
        Staff* student = song.FindStudentStaffBelow(0);
        // Both staves are required, or nothing is changed. ModifySelectedItems works on the
        // selection, so everything is selected first and deselected afterwards to leave no
        // selection for the student.
        if (editable && student) {
            student->RevealQuestionStaff();
            student->SelectAll();
            student->ModifySelectedItems(9, 0);
            student->DeselectAll();
            editable->SetSoundOn(false);
        }
        break;
    }
    default:
        if (songs.exampleListMode != 2)
            song.ClearMarks();
        break;
    }
    return outcome;
}

// Starts or prepares the playing that fits the performance mode, partly at once and partly through
// queued, delayed or pending tasks. The small functions at the top only bundle settings; their
// order in a case matters where a later line overrides one of them.
TaskOutcome Activity::PresentQuestion(uint16_t mode)
{
    Song& song = *songs.song;
    ExerciseState& ex = exercise;
    const uint16_t performance = ex.performanceMode;
    TaskOutcome outcome;
    auto hint = [&] { Keep(outcome, ShowStartingNoteHint()); };
    auto refresh = [&] {
        if (songs.song)
            songs.song->Refresh();
    };
    // NextQuestion sets this back to 0 for each question it builds, so a case that does not call
    // it leaves the flag off.
    auto thenContinue = [&] { cycle.playAfterPlayback = 1; };
    auto pendingPlay = [&] { ::SetNotationPendingTask(this, static_cast<int32_t>(kTaskPlayExample)); };
    auto preparePerformance = [&] {
        if (Staff* editable = GetTopEditableStaff())
            editable->MakeActive();
        PrepareExpectedEvents();
    };
    auto playOnKeys = [&] {
        ex.performanceRunning = 1;
        PrepareExpectedEvents();
        song.ResetPlaybackState();
        song.playback.metronomeOn = 0;
        ::SetMetronomeState(false);
        ex.afterPlayAction = 4;
        thenContinue();
    };
    auto liveTail = [&] {
        ex.firstInputTime = 0;
        song.playback.liveModePlayRecord = 1;
        QueueTask(kTaskPlayMelodyOnKeys);
    };
    if (mode == 1) {
        if (performance == 11) {
            refresh();
            ex.afterPlayAction = 2;
            QueueTask(kTaskLoadSampleSongs);
            thenContinue();
        }
    } else if (mode == 2 || mode == 4) {
        switch (performance) {
        case 2:
            refresh();
            if (identity.activityType == 42) {
                // Set before the example plays, because the boxes are enabled with it in the next
                // step.
                draws.correctBox = question.answerDirection;
                EnableChoiceBoxesHook();
            }
            // Runs at once, so its outcome can be kept; performance mode 10 queues the same task,
            // and its outcome is not seen here.
            Keep(outcome, DoTask(kTaskPlayExample));
            break;
        case 3:
        case 8:
        case 9:
            hint();
            refresh();
            thenContinue();
            break;
        case 10:
            refresh();
            QueueTask(kTaskPlayExample);
            break;
        case 11:
        case 12:
            refresh();
            ex.afterPlayAction = 2;
            if (performance == 11)
                QueueTask(kTaskLoadSampleSongs);
            thenContinue();
            break;
        default:
            break;
        }
    } else if (mode == 3 || (mode >= 5 && mode <= 8)) {
        if (IsOneOf(performance, {3, 5, 7, 8, 9, 2})) {
            hint();
            if (performance == 2)
                pendingPlay();
            refresh();
            // Only the scale goes on after playback; the progressions of modes 5 to 8 stop after
            // the hint and the redraw.
            if (mode == 3)
                thenContinue();
        }
    } else if (IsMelodyMode(mode)) {
        switch (performance) {
        case 2:
        case 3:
            // Answer kind 10 needs the expected events before the hint and before any playing; the
            // active staff is set first, ahead of PrepareExpectedEvents.
            if (ex.answerKind == 10)
                preparePerformance();
            hint();
            refresh();
            if (performance == 2)
                SetDelayedTask(200, kTaskPlayExample);
            break;
        case 4:
            // When GenerateQuestion reached the layer limit it wrote no new example, so there is
            // nothing to tap.
            if (!(ex.c3Word & kC3ReachedLayerLimit)) {
                ex.performanceRunning = 1;
                cycle.keyboardOption2 = 1;
                hint();
                ex.afterPlayAction = 4;
                thenContinue();
                QueueTask(kTaskTapMelody);
            }
            break;
        case 5:
            playOnKeys();
            hint();
            ex.firstInputTime = 0;
            song.playback.liveModePlayRecord = 1;
            cycle.keyboardOption2 = 0;
            QueueTask(kTaskPlayMelodyOnKeys);
            break;
        case 6:
        case 7:
            ex.performanceInput = 0;
            PrepareExpectedEvents();
            hint();
            if (performance == 6)
                ::SetMetronomeState(true);
            cycle.keyboardOption2 = performance == 6 ? 1 : 0;
            song.GetPlayRecord(1);
            AppEngine::FireEvent(AppEngine::kEventPlayRequested);
            thenContinue();
            break;
        case 8:
            hint();
            thenContinue();
            ex.performanceInput = 0;
            ex.currentEventIndex = 0;
            ex.performanceRunning = 0;
            break;
        case 9:
            hint();
            Keep(outcome, MarkStartingNoteOnKeyboard());
            cycle.keyboardOption2 = 0;
            playOnKeys();
            song.playback.metronomeOn = 0;
            ::SetMetronomeState(false);
            liveTail();
            break;
        default:
            break;
        }
    }
    // Comes last, so a student staff takes over from an example staff that was made active above.
    // Type 46 is left out, as it writes its takes into staves of their own.
    if (identity.activityType != 46 && songs.song)
        if (Staff* student = songs.song->FindStudentStaffBelow(0))
            student->MakeActive();
    return outcome;
}

// TryAdvance stands last in the test because a success already switches the section; without a
// list or in practice mode it must not run. On true the caller has to stop, as the question now
// belongs to the delayed call.
bool Activity::AdvanceSubactivityIfDue()
{
    SubactivityList* list = GetSubactivityList();
    // 1.
    if (!list || exercise.practiceMode || !list->TryAdvance(*this))
        return false;
    // 2. The chime sounds before the new section's first question.
    const std::wstring title = BuildDisplayTitle();
    if (!title.empty())
        ::SetStandardTitle(title);
    PlayMilestoneChime();
    // Held at 1 for the 2000 ms of the chime, so a NextQuestion call in that time builds nothing
    // from the half-opened section.
    cycle.preparingQuestion = 1;
    ContinueAfter(kSectionChimeMs, [](Activity& activity) {
        // The order is fixed: counters first, then the flag, then the question. With the flag
        // still at 1, NextQuestion would skip the build.
        activity.StartNewSection();
        activity.cycle.preparingQuestion = 0;
        activity.NextQuestion();
    });
    return true;
}

void Activity::StartNewSection()
{
    // 3.
    if (!songs.exampleList.empty())
        songs.currentExampleNumber = 0;
    // Zeroed before LoadSubactivityScore runs below; the other way round, a loaded score could be
    // wiped.
    exercise.problemsAnswered = 0;
    exercise.pointsEarned = 0;
    cycle.sumOfferedPoints = 0;
    scoring.totalPoints = 0;
    cycle.totalNetPoints = 0;
    cycle.totalPossiblePoints = 0;
    results.levelSeconds = 0;
    // 4.
    GetCurrentDateTime(results.levelStartTime);
    results.lastReportTime = results.levelStartTime;
    // 5. The switch gave the activity the section's identifiers.
    exercise.advanceDone = 0;
    // 6.
    if (::GetStudentReport())
        LoadSubactivityScore();
    // 7.
    const uint16_t type = identity.activityType;
    // Choices that exist already are kept; only an empty set is prepared.
    if (IsOneOf(type, {2, 28, 33, 36, 37, 40}) && answerBoxes.choiceTexts.empty())
        PrepareAnswerChoices();
    // 8.
    ::SetTopHeaderTitle();
    BuildProgressText();
    exercise.c3Word |= kC3IsFirstQuestion;
}

// The two hints are independent: the marker on the staff follows its setting, the key mark follows
// marking mode 4, and both can appear. The outcome tells of the key mark only.
TaskOutcome Activity::ShowStartingNoteHint()
{
    if (settings.startNoteMarker) {
        if (Staff* editable = GetTopEditableStaff())
            if (StaffItem* first = editable->FirstNote())
                songs.song->MoveUserPositionMarkerToItem(first);
    }
    if (exercise.playMarkingMode == 4)
        return MarkStartingNoteOnKeyboard();
    return TaskOutcome{};
}

TaskOutcome Activity::MarkStartingNoteOnKeyboard()
{
    Staff* editable = GetTopEditableStaff();
    StaffItem* first = editable ? editable->FirstNote() : nullptr;
    const int32_t pitch = first ? first->GetPitch() : 0;
    // Covers a missing staff, a staff without notes and a first item without a usable pitch, all
    // of which arrive as 0 or less.
    if (pitch <= 0)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    ::MarkKeyboardPitch(pitch);
    return TaskOutcome{};
}

void Activity::ApplyStartTool()
{
    // 1.
    const uint32_t id = GetActivityId();
    // Selects the tool without touching the stored start tool, and leaves before the palette is
    // shown.
    if (id == kWholeNoteAtOnceActivity) {
        ::SetSelectedTool(kToolWholeNote, kNoteToolSet);
        return;
    }
    const bool quarter = std::find(kQuarterNoteStartActivities.begin(), kQuarterNoteStartActivities.end(), id) !=
                         kQuarterNoteStartActivities.end();
    if (quarter || id == kWholeNoteStartActivity) {
        // These activities overwrite the start tool stored in identity, so the common part below
        // needs no special case.
        identity.startToolGiven = 1;
        identity.startToolSet = kNoteToolSet;
        identity.startTool = quarter ? kToolQuarterNote : kToolWholeNote;
    }
    // 2.
    if (!identity.startToolGiven)
        return;
    exercise.currentEventIndex = 0;
    const int32_t toolSet = identity.startToolSet;
    // With mouse entry disabled the note palette stays closed, yet the tool is still selected
    // below. For any set other than 2004 and 2005 only the event index is reset.
    if (toolSet == kChordToolSet || (toolSet == kNoteToolSet && !cycle.mouseEntryDisabled))
        ::ShowToolPalette(toolSet);
    if (toolSet == kChordToolSet || toolSet == kNoteToolSet)
        ::SetSelectedTool(identity.startTool, toolSet);
}

} // namespace CantavoCore
