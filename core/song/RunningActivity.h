#pragma once
// What code below the activity engine asks of an activity, and the few
// actions it starts there: answers, never the object. The framework's random
// numbers, the score, and the notation, instruments, files, counterpoint,
// generation and student records stand below the engine and cannot include
// it; they ask here. The engine implements ActivityAnswers and installs it
// when it makes an activity, so wherever an activity exists it answers; with
// none installed every question gets the empty answer and every action does
// nothing.
//
// The queries that take an activity pointer ask that activity, or the hub's
// running activity for null, and give the empty answer without one. Those
// that take a reference ask the activity given.

#include "framework/system/InstalledSeam.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class DataRecord;

namespace CantavoCore {

class Activity;
class ChordIdentifier;
class ChordObject;
class Song;
class Staff;
class StaffItem;
struct CounterpointStyleRecord;

// The task codes: the activity dispatcher's complete vocabulary. Code below
// the engine queues them on an activity; the activity knows them as its own
// (Activity::kTaskEvaluate).
namespace ActivityTaskCodes {
enum Code : uint32_t {
    kTaskPlayExample = 1,
    kTaskPlayStudentWork = 2,
    kTaskPlayExampleAgain = 3,
    kTaskEvaluate = 5,
    kTaskNextExample = 6,
    kTaskStartAnswer = 7,
    kTaskShowAnswer = 8,
    kTaskChordVolume = 9,
    kTaskOpenFile = 10,
    kTaskCloseFile = 11,
    kTaskSaveFile = 12,
    kTaskNewFile = 13,
    kTaskTapMelody = 14,
    kTaskAddStaff = 17,
    kTaskDeleteStaff = 18,
    kTaskNewQuestion = 23,
    kTaskNextListExample = 24,
    kTaskGoToLevel1 = 27,
    kTaskGoToLevel2 = 28,
    kTaskGoToLevel3 = 29,
    kTaskGoToLevel4 = 30,
    kTaskFinishActivity = 31,
    kTaskShowInstructions = 32,
    kTaskTogglePractice = 37,
    kTaskSaveFileAs = 40,
    kTaskShowMelodyOptions = 42,
    kTaskGenerateMelody = 43,
    kTaskShowCounterpointStyle = 44,
    kTaskPlayMelodyOnKeys = 45,
    kTaskLoadSampleSongs = 57,
    kTaskRehearExample = 58,
    kTaskPlaybackEnded = 59,
    kTaskCheckAnswerComplete = 60,
    kTaskRetryRecording = 63,
    kTaskShowLevelChooser = 67,
    kTaskRecord = 68,
    kTaskRemoveStaff = 69,
    kTaskShowScoreTranspose = 70,
    kTaskRelayoutChords = 71,
    kTaskShowExampleList = 72,
    kTaskSuggestChords = 73,
    kTaskShowScoreInfo = 76,
    kTaskAskEraseStaff = 78,
    kTaskOpenFromFinder = 79,
    kTaskEraseStaff = 80,
    kTaskOpenBottomPanel = 83,
    kTaskBringKeyboardForward = 84,
    kTaskCompletePrinting = 85,
    kTaskDuplicateStaff = 86,
    kTaskRemoveBarlines = 87,
    kTaskReformatStaff = 88,
    kTaskImportMIDI = 89,
    kTaskImportABC = 90,
    kTaskImportMusicXML = 91,
    kTaskConvertChords = 92,
    kTaskOpenOnlineMusic = 93,
    kTaskOpenPendingSong = 94,
    kTaskQuit = 95,
    kTaskShowIdeasPanel = 96,
    kTaskFitMelodyToChords = 97,
    kTaskComposePitchesForRhythm = 98,
    kTaskOpenFileToOpen = 100,
    kTaskAfterMilestoneChime = 101,
    kTaskResetPositions = 102,
    kTaskAfterGraderDelay = 103,
    kTaskTapNewRhythm = 104,
    kTaskTranscribeTappedRhythm = 105,
};
constexpr uint32_t kLastTaskCode = 105;
} // namespace ActivityTaskCodes

// What outlives the activity: the flags that the idle tick reads on its own
// thread, and whether the activity still exists (read on the main thread).
struct ActivityToken {
    Activity* activity = nullptr; // valid while `alive`; main thread only
    std::atomic<bool> alive{true};
    std::atomic<uint8_t> paused{0};
    std::atomic<uint64_t> lastUserAction{0};
};

// The activity behind a token while it lives, else null (main thread).
inline Activity* LiveActivity(const std::weak_ptr<ActivityToken>& token)
{
    const std::shared_ptr<ActivityToken> held = token.lock();
    return held && held->alive.load() ? held->activity : nullptr;
}

// The engine's answers. Each default is the answer of no activity.
class ActivityAnswers {
public:
    virtual ~ActivityAnswers() = default;

    // ---- identity and settings
    virtual int32_t Type(const Activity&) const { return 0; }
    virtual uint32_t Id(const Activity&) const { return 0; }
    virtual uint16_t DefinitionVersion(const Activity&) const { return 0; }
    virtual std::weak_ptr<ActivityToken> Token(const Activity&) const { return {}; }
    virtual Song* SongOf(const Activity&) const { return nullptr; }
    virtual int32_t CurrentSubactivity(const Activity&) const { return 0; }
    virtual bool HasExamples(const Activity&) const { return false; }
    virtual std::optional<uint16_t> Draw(Activity&, int16_t) const { return std::nullopt; }

    // ---- what the score and the mouse may do
    virtual bool AllowsChordDrag(const Activity&) const { return true; }
    virtual bool AllowsItemEdit(const Activity&, int32_t) const { return true; }
    virtual bool AllowsSignatureEdits(const Activity&) const { return true; }
    virtual bool AllowsDeletingSelection(const Activity&) const { return true; }
    virtual bool DisablesMouseEntry(const Activity&) const { return false; }
    virtual bool LocksStaffMouse(const Activity&) const { return false; }
    virtual bool AcceptsNotationClicks(const Activity&) const { return false; }
    virtual bool ShowsAnswerCaptions(const Activity&) const { return false; }
    virtual bool UsesNeighbourVoices(const Activity&) const { return false; }
    virtual bool NeedsSongOptionBit7(const Activity&) const { return false; }
    virtual uint32_t SongReadFlags(const Activity&) const { return 0; }

    // ---- answers, chords and the student's input
    virtual bool ComparesByKey(const Activity&) const { return false; }
    virtual void ChosenAnswer(const Activity&, uint32_t*, std::wstring*) const {}
    virtual std::wstring ChosenChordText(const Activity&) const { return {}; }
    virtual ChordObject* PaletteChord(const Activity&, int32_t) const { return nullptr; }
    virtual ChordIdentifier* ChordIdentifierOf(Activity&) const { return nullptr; }
    virtual bool TakesInstrumentInput(const Activity&) const { return false; }
    virtual bool TakesInstrumentNotes(const Activity&) const { return false; }
    virtual bool Answered(const Activity&) const { return false; }
    virtual bool EvaluatesWhenComplete(const Activity&) const { return false; }
    virtual bool IsWaitingForClick(const Activity&) const { return false; }
    virtual bool MayPlayExample(const Activity&) const { return false; }
    virtual bool PerformanceRunning(const Activity&) const { return false; }
    virtual bool IsInAnalyzerExceptionSet(const Activity&) const { return false; }
    virtual void CopyCounterpointStyleRecord(Activity&, CounterpointStyleRecord*) const {}

    // ---- actions
    virtual void DoTask(Activity&, uint32_t) const {}
    virtual void QueueTask(Activity&, int32_t) const {}
    virtual void SetDelayedTask(Activity&, uint32_t, int32_t) const {}
    virtual void DoToolAction(Activity&, int32_t, int32_t) const {}
    virtual void RekeyChordPalette(Activity&, const Song*) const {}
    virtual void ReleaseChordPlaySongs(Activity&) const {}
    virtual void HandleNoteInput(Activity&, uint32_t*, uint64_t) const {}
    virtual void HandleNoteRelease(Activity&, uint32_t*, uint64_t) const {}
    virtual void UpdatePlayedChord(Activity&) const {}
    virtual void IdentifyStudentChord(Activity&, StaffItem*) const {}
    virtual void ReleaseHeldNote(Activity&, int32_t) const {}
    virtual void ClearInputEvents(Activity&) const {}
    virtual void ForgetExpectedEvents(Activity&, const Staff*, bool) const {}
    virtual void OnNotationMouseDown(Activity&) const {}
    virtual void UpdateInputMarks(Activity&) const {}
    virtual void SetUpBeatMarker(Activity&) const {}
    virtual void OnPlaybackEnded(Activity&) const {}
    virtual void SetSong(Activity&, Song*) const {}
    virtual void ContinueAfterClick(Activity&) const {}
    virtual void ShowAnalyzerMessage(Activity&, const std::wstring&) const {}
    virtual void ComposeChordsForSong(Activity&) const {}
    virtual void SetUndoSnapshotTaken(Activity&, bool) const {}
    virtual void ForgetScoreEntry(Activity&, const DataRecord*) const {}

    // The installed answers, else the empty ones. Any thread.
    static const ActivityAnswers& Installed() { return ::InstalledSeam<ActivityAnswers>::Get(); }
    static void Install(const ActivityAnswers* answers) { ::InstalledSeam<ActivityAnswers>::Install(answers); }
};

namespace RunningActivity {

// ---- the hub's running activity, or the one given

// The hub's running activity, or null; only to hand back to these queries.
Activity* Current();
// Its activity type; 0 without an activity.
int32_t Type(const Activity* activity = nullptr);
// Chord symbols may be dragged: every activity but type 20, and no activity.
bool AllowsChordDrag(const Activity* activity = nullptr);
// Its pitch-matching switch: chords of held notes are respelled to the chord they name.
bool ComparesByKey(const Activity* activity = nullptr);
// The answer box chosen last (from 1, 0 none) and that box's text; false
// without an activity.
bool ChosenAnswer(uint32_t* number, std::wstring* text, const Activity* activity = nullptr);
// The version of its definition file; 0 without an activity.
uint16_t DefinitionVersion(const Activity* activity = nullptr);
// A draw of 0..n from the activity's own generator; none without an activity.
std::optional<uint16_t> Draw(int16_t n);
// Runs the task code on the hub's running activity; false without one.
bool DoTask(uint32_t code);
// Whether items of the kind may be edited with the mouse; true without an activity.
bool AllowsItemEdit(int32_t kind, const Activity* activity = nullptr);
// Its keyboard settings keep the student from placing items with the mouse;
// false without an activity.
bool DisablesMouseEntry(const Activity* activity = nullptr);
// Its staff mouse lock: presses on staves are ignored; false without an activity.
bool LocksStaffMouse(const Activity* activity = nullptr);
// Applies the tool of the tool set through the hub's running activity, as a
// tool button does; false without one.
bool DoToolAction(int32_t tool, int32_t toolSet);
// When the song is the running activity's, its chord palette takes the key
// of the song's active staff.
void RekeyChordPalette(const Song* song);
// The running activity's palette chords drop their cached performances.
void ReleaseChordPlaySongs();

// ---- the activity given

inline const ActivityAnswers& Of() { return ActivityAnswers::Installed(); }

// Its own id: the subactivity's when set, else the owner's, else its own.
inline uint32_t Id(const Activity& a) { return Of().Id(a); }
// The token that posted work and views hold instead of the activity.
inline std::weak_ptr<ActivityToken> Token(const Activity& a) { return Of().Token(a); }
// The song the activity works on.
inline Song* SongOf(const Activity& a) { return Of().SongOf(a); }
inline int32_t CurrentSubactivity(const Activity& a) { return Of().CurrentSubactivity(a); }
// It has a list of stored examples.
inline bool HasExamples(const Activity& a) { return Of().HasExamples(a); }
inline bool AllowsSignatureEdits(const Activity& a) { return Of().AllowsSignatureEdits(a); }
inline bool AllowsDeletingSelection(const Activity& a) { return Of().AllowsDeletingSelection(a); }
// A click on the score where nothing is hit starts a selection band.
inline bool AcceptsNotationClicks(const Activity& a) { return Of().AcceptsNotationClicks(a); }
// Its answers are captioned under the student's notes.
inline bool ShowsAnswerCaptions(const Activity& a) { return Of().ShowsAnswerCaptions(a); }
// Clicked notes join a neighbour's voice rather than the staff's own.
inline bool UsesNeighbourVoices(const Activity& a) { return Of().UsesNeighbourVoices(a); }
// What a song file read for the activity takes from it.
inline bool NeedsSongOptionBit7(const Activity& a) { return Of().NeedsSongOptionBit7(a); }
inline uint32_t SongReadFlags(const Activity& a) { return Of().SongReadFlags(a); }
// The text of the chosen answer box of a chord-naming activity; empty otherwise.
inline std::wstring ChosenChordText(const Activity& a) { return Of().ChosenChordText(a); }
// The chord of its palette at the index (from 0); null past the palette.
inline ChordObject* PaletteChord(const Activity& a, int32_t index) { return Of().PaletteChord(a, index); }
// Its chord identifier, made on first use.
inline ChordIdentifier* ChordIdentifierOf(Activity& a) { return Of().ChordIdentifierOf(a); }
// Its switch for notes played on the instruments, and whether it takes them itself.
inline bool TakesInstrumentInput(const Activity& a) { return Of().TakesInstrumentInput(a); }
inline bool TakesInstrumentNotes(const Activity& a) { return Of().TakesInstrumentNotes(a); }
// The example is answered.
inline bool Answered(const Activity& a) { return Of().Answered(a); }
// A complete answer is evaluated at once.
inline bool EvaluatesWhenComplete(const Activity& a) { return Of().EvaluatesWhenComplete(a); }
// It waits for a click (a key press) to go on.
inline bool IsWaitingForClick(const Activity& a) { return Of().IsWaitingForClick(a); }
inline bool MayPlayExample(const Activity& a) { return Of().MayPlayExample(a); }
// The student's performance is being played or recorded.
inline bool PerformanceRunning(const Activity& a) { return Of().PerformanceRunning(a); }
inline bool IsInAnalyzerExceptionSet(const Activity& a) { return Of().IsInAnalyzerExceptionSet(a); }
// The counterpoint style the analyzer works from.
inline void CopyCounterpointStyleRecord(Activity& a, CounterpointStyleRecord* out)
{
    Of().CopyCounterpointStyleRecord(a, out);
}

inline void DoTask(Activity& a, uint32_t code) { Of().DoTask(a, code); }
inline void QueueTask(Activity& a, int32_t code) { Of().QueueTask(a, code); }
inline void SetDelayedTask(Activity& a, uint32_t delayMs, int32_t code) { Of().SetDelayedTask(a, delayMs, code); }
// A key played on an instrument or released: the activity may respell the
// pitch, or answer 0 for a release its performance ignores.
inline void HandleNoteInput(Activity& a, uint32_t* pitch, uint64_t time) { Of().HandleNoteInput(a, pitch, time); }
inline void HandleNoteRelease(Activity& a, uint32_t* pitch, uint64_t time) { Of().HandleNoteRelease(a, pitch, time); }
inline void UpdatePlayedChord(Activity& a) { Of().UpdatePlayedChord(a); }
inline void IdentifyStudentChord(Activity& a, StaffItem* note) { Of().IdentifyStudentChord(a, note); }
inline void ReleaseHeldNote(Activity& a, int32_t noteNumber) { Of().ReleaseHeldNote(a, noteNumber); }
// Forgets the student's recorded input of the example.
inline void ClearInputEvents(Activity& a) { Of().ClearInputEvents(a); }
// Its expected events let go of the items of the staff, and of the staff
// itself when it goes.
inline void ForgetExpectedEvents(Activity& a, const Staff* staff, bool staffGoes)
{
    Of().ForgetExpectedEvents(a, staff, staffGoes);
}
inline void OnNotationMouseDown(Activity& a) { Of().OnNotationMouseDown(a); }
inline void UpdateInputMarks(Activity& a) { Of().UpdateInputMarks(a); }
inline void SetUpBeatMarker(Activity& a) { Of().SetUpBeatMarker(a); }
inline void OnPlaybackEnded(Activity& a) { Of().OnPlaybackEnded(a); }
// The song shown becomes the activity's song.
inline void SetSong(Activity& a, Song* song) { Of().SetSong(a, song); }
inline void ContinueAfterClick(Activity& a) { Of().ContinueAfterClick(a); }
inline void ShowAnalyzerMessage(Activity& a, const std::wstring& text) { Of().ShowAnalyzerMessage(a, text); }
inline void ComposeChordsForSong(Activity& a) { Of().ComposeChordsForSong(a); }
// The ideas panel's request has taken its one undo state: the tasks it runs take none.
inline void SetUndoSnapshotTaken(Activity& a, bool taken) { Of().SetUndoSnapshotTaken(a, taken); }
// The activity drops its score entry when it is the record.
inline void ForgetScoreEntry(Activity& a, const DataRecord* record) { Of().ForgetScoreEntry(a, record); }

} // namespace RunningActivity
} // namespace CantavoCore
