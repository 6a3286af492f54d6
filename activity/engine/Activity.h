#pragma once
// The running activity: one exercise, drill or composition task, or the
// document activity that hosts the score editor. It receives every command
// as a task code, keeps its timers, owns the song the user works on and
// decides what the score, the panels and the menus may do.
//
// Its state is grouped by role in nested structs; each subsystem's methods
// stand in a section of their own. Code below the activity engine reaches
// an activity through core/song/RunningActivity.h, not here.
//
// Threads: everything runs on the main thread except the idle timer's tick,
// which reads `timers.paused` and `timers.lastUserAction` (atomic). Timer
// listeners, event listeners and posted work hold the activity's token, never
// the activity: work that arrives after the activity is gone does nothing.

#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/music/RangeDefinition.h"
#include "activity/definitions/ListEntries.h"
#include "activity/engine/ExpectedEvent.h"
#include "activity/messages/CircumstanceMessage.h"
#include "core/song/RunningActivity.h"
#include "framework/system/DateTime.h"
#include "framework/bridge/BridgeTypes.h"
#include "framework/bridge/MenuStates.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class RandomGenerator;
class MelodyDescription;
class StudentReport;
class DataRecord;

namespace AppEngine {
class Timer;
class ListenerBase;
}

namespace CantavoCore {

class Activity;
class Song;
class Staff;
class StaffItem;
class TireloComposer;
class ChordObject;
class ChordIdentifier;
class SubactivityList;
class Analyzer;
class CounterpointStyle;
struct CounterpointStyleRecord;
struct ExampleSetUp;
struct SongReadOutcome;

// What a task did. A task of a subsystem the program does not have yet runs
// that subsystem's operation in its smallest form and answers kNotAvailable.
enum class TaskResult {
    kDone,         // the task ran
    kNothingToDo,  // its condition was not met (no song, not a document activity ...)
    kNoCase,       // a code without a case, or outside 1..105: only a user action
    kNotAvailable, // the subsystem that would carry it out is not part of the program
};

// What DoTask did, and, when a step's subsystem is missing, which operation
// stood in for it.
struct TaskOutcome {
    TaskResult result = TaskResult::kDone;
    const char* unavailable = nullptr;
    bool operator==(const TaskOutcome& other) const;
};

struct ViewPosition {
    int32_t viewId = 0;
    int32_t x = 0;
    int32_t y = 0;
};

struct ExampleEntry {
    uint32_t subactivityNumber = 0; // the subactivity current when it was read
    uint32_t possiblePoints = 0;
    uint32_t id = 0;
    uint32_t bestPoints = 0;
    uint32_t attempted = 0;
    uint32_t firstTime = 0;
    uint32_t lastTime = 0;
    uint32_t answerValue = 0;
    uint32_t exampleSeconds = 0;
    std::wstring name;
    std::vector<uint8_t> songBytes;
};

// When the activity leaves a subactivity: `conditionKind` 1 points, 2 share
// of the possible points over the recent problems, 3 problem count; the flag
// 8 advances automatically.
struct AdvanceCondition {
    uint16_t conditionKind = 0;
    uint32_t targetPoints = 0;
    int16_t targetPercent = 0;
    uint16_t problemCount = 0;
    uint16_t levelStart = 0;
    uint16_t problemCountCopy = 0;
    bool operator==(const AdvanceCondition&) const = default;
};
constexpr uint16_t kAdvanceAutomatically = 8;

// Carried from the definition to its writer; nothing else reads them.
struct SetupParameters {
    uint16_t first = 0;
    uint32_t second = 0;
    uint16_t third = 0;
    uint16_t fourth = 0;
    bool operator==(const SetupParameters&) const = default;
};

// One evaluated problem of the score history.
struct ScoreHistoryEntry {
    int16_t possible = 0;
    int16_t earned = 0;
};

// The settings that practice mode changes and gives back when it ends.
struct PracticeSettings {
    uint16_t timedRun = 0;
    uint16_t countdownSeconds = 0; // 0: no countdown
    uint16_t milestoneSettings[8] = {1, 0, 0, 1, 1, 1, 1, 0};
    uint16_t pointsMode = 0;       // 1: every example is worth pointsPerItem
    uint16_t pointsPerItem = 1;
};

class Activity final {
public:
    // The task codes: the dispatcher's complete vocabulary.
    using TaskCode = ActivityTaskCodes::Code;
    using enum ActivityTaskCodes::Code;
    static constexpr uint32_t kLastTaskCode = ActivityTaskCodes::kLastTaskCode;

    // This edition's own activity: the score editor.
    static constexpr uint32_t kSongwritingActivityId = 0x3849206D;

    Activity();
    // Stops the activity, then frees what it owns. Not virtual.
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    // ---- object and queries ----------------------------------------------------
    virtual SubactivityList* GetSubactivityList() { return exercise.subactivityList; }
    // The subactivity id when set, else the owner id, else the activity's own id.
    uint32_t GetActivityId() const;
    bool IsDocumentActivity() const;
    bool NeedsSongOptionBit7() const;
    bool OpensKeyboardPanel() const;
    bool ShowsAnswerCaptions() const;
    void OpenChoiceBoxes();
    void ShowMessage(const std::wstring& text);
    // The stored position of the view, else (100, 300).
    void GetViewPosition(int32_t viewId, double* x, double* y) const;
    // Ends the activity's work; may run more than once.
    void Stop();
    // Chord symbols may be dragged except in activity type 20.
    bool IsNotType20() const;
    // A number 0..n from the activity's own generator (made again when
    // missing); the generator advances even when n < 1, which gives 0.
    int RandomUpTo(int n);
    // Runs the work on the main thread after the delay, while the activity exists.
    void ContinueAfter(uint32_t delayMs, std::function<void(Activity&)> work);
    // The token that listeners and posted work hold.
    std::weak_ptr<ActivityToken> Token() const { return m_token; }

    // ---- task queue and dispatcher ------------------------------------------
    void QueueTask(int32_t code);
    void StartPendingTaskTimer();
    void RunNextPendingTask();
    void StopPendingTasks();
    void SetDelayedTask(uint32_t delayMs, int32_t code);
    TaskOutcome DoTask(uint32_t code);

    // ---- question generators (ActivityQuestions.cpp) ---------------------------
    // Each draws the values of a question of its question mode and, by
    // activity type, writes its example; presentation and answer boxes follow.
    TaskOutcome MakeStartPitchQuestion();
    TaskOutcome MakeIntervalQuestion();
    TaskOutcome MakeScaleQuestion();
    TaskOutcome MakeChordQuestion();
    TaskOutcome MakeProgressionQuestion();
    // The transposition of a progression from the source key's tonic to the
    // requested tonic: a difference of 25 codes or more goes the other way
    // round the octave.
    static int ProgressionTransposition(int tonicDifference);
    // The octave a progression staff moves by, from the staff positions of
    // its highest and lowest note: down above, up below the staff, else 0.
    static int OctaveFitOfStaff(int highest, int lowest);
    // Shows the button of every tool palette whose list offers a tool.
    TaskOutcome ShowToolPalettes();
    void HideToolButtonsHook();
    // The staves the activity writes into, from the top: the read-only
    // staves found below the top and then below each found staff.
    std::vector<Staff*> EditableStavesFromTop() const;
    // ---- answer choices (ActivityAnswerChoices.cpp) ------------------------------
    // The answer boxes of the question by activity type, their texts in the
    // fixed name orders, the lists' answer numbers renumbered by box and the
    // correct box recorded.
    TaskOutcome PrepareAnswerChoices();
    void SetCorrectBox(int32_t box);
    // Activity types 36, 48 (degree and solfege keys) and 40 (pitch names):
    // a text for each tone of the requested key's scale, the tonic once; in
    // harmonic and melodic minor the raised sixth and seventh come after
    // their natural forms.
    std::vector<std::wstring> ScaleDegreeChoiceTexts(uint16_t type);
    // ---- question presentation (ActivityPresentation.cpp) -------------------------
    // What the student sees and answers, written onto the staves.
    TaskOutcome ShowStartPitchQuestion();
    TaskOutcome ShowIntervalChoiceStaves();
    TaskOutcome ShowChordChoiceStaves();
    TaskOutcome ShowChordQuestion();
    TaskOutcome PrepareMode13Staves();
    // The note code of position 0-3 of rhythm pattern 0-2 of chord
    // presentation 308 (set A) or 309 (set B); a quarter past them.
    static int ChordPatternNoteCode(int presentation, int pattern, int position);
    // The steps the choice-staff presentations share: the editable staves
    // lettered and muted, the correct one drawn among the first four; its
    // music copied to the others; the staves locked and it made active.
    std::vector<Staff*> LetterChoiceStaves(bool changeKey);
    void CopyCorrectStaffToOthers(const std::vector<Staff*>& staves);
    // The distractor staves of an interval choice: each shows another entry of
    // the list from the asked start pitch; the asked values come back after.
    void WriteIntervalDistractors(const std::vector<Staff*>& staves);
    void FinishChoiceStaves();
    void OrderExamplePitches();
    void WriteInputVariant(int count);
    // ---- practice mode and recorded input (ActivityPractice.cpp) ----------------
    // Activity type 46: the layers recorded so far go and the question is asked again.
    TaskOutcome RetryRecording();
    void EnterPracticeMode();
    // The practice progressions' options and length, and the song numbers
    // 1 to 39 whose flag byte is set; the answer boxes are built again.
    void SetPracticeSongOptions(uint32_t options, uint16_t length, const uint8_t flags[40]);
    // Forgets the student's recorded input of the example.
    void ClearInputEvents();
    // ---- the student record (ActivityStudentRecord.cpp) ------------------------
    // With the hub's student report: the stored progress loaded at start and
    // the run's score entry added; the current subactivity's record written
    // or its counters loaded. kNothingToDo without a report.
    TaskOutcome LoadStudentProgress();
    TaskOutcome UpdateSubactivityRecord();
    TaskOutcome LoadSubactivityScore();
    // At Stop: the progress shown, the level noted and unsaved results handed to the student record.
    void HandOffToStudentRecordAtStop();
    // The file handler's open panel for songs, and for imports by the task
    // code (89 MIDI, 90 ABC, 91 MusicXML); kNotAvailable without a handler.
    TaskOutcome ShowOpenSongPanel();
    TaskOutcome ShowImportPanel(uint32_t code);
    // The save question at quit: kDone when quitting may go on, kNothingToDo
    // for "Don't quit", kNotAvailable without a file handler.
    TaskOutcome AskToSaveBeforeQuit();
    // ---- the question cycle (ActivityQuestionCycle.cpp) --------------------------
    // Presents the next question, or shows that a finished exam is complete.
    TaskOutcome NextQuestion();
    // Lets the subactivity list move on when the section's condition is met;
    // the new section's question is built once the chime has sounded.
    // True when the list moved on.
    bool AdvanceSubactivityIfDue();
    // The staff the example is written into: the first read-only staff from the top.
    Staff* GetTopEditableStaff() const;
    TaskOutcome ShowStartingNoteHint();
    TaskOutcome MarkStartingNoteOnKeyboard();
    void ApplyStartTool();
    // The steps of a question: generation, display and presentation by
    // question mode; the key signature tools of types 26 and 44; the new
    // section's counters after an advance.
    TaskOutcome GenerateQuestion(uint16_t mode);
    TaskOutcome DisplayQuestion(uint16_t mode);
    TaskOutcome DisplayMelodyQuestion();
    TaskOutcome PresentQuestion(uint16_t mode);
    void OfferKeySignatureTools();
    void StartNewSection();
    int32_t GetNextQuestionNumber() const { return cycle.questionNumber + 1; }
    // Every answer box back to normal, as each new question has them.
    void EnableChoiceBoxesHook();
    // A UTF-8 text of the platform on the message line, as the analyzer's.
    void ShowMessageFromNSString(const std::string& text);
    // The notation gives this activity the task after its next drawing of
    // the score, while the activity is still the current one.
    void SetNotationPendingTask(int32_t task);
    // Whether the play bar's first four buttons hold task 6, respectively 1.
    bool HasPlayBarTask6() const;
    bool HasPlayBarTask1() const;

    // ---- answer evaluation (ActivityEvaluation.cpp) -----------------------------
    TaskOutcome EvaluateExample();
    void UpdateScoreCircumstances();
    // The reward note; a new one first stops one still sounding.
    void PlayRewardSound();
    void ReleaseRewardSound();
    void TrackAwards();
    bool CheckAward(int32_t code);
    // The penalty of a wrong answer: the direction penalty when only the
    // direction was wrong.
    int32_t WrongAnswerPenalty() const;

    // The steps of an evaluation: the grader by question mode and type, the
    // choice, single-note and pitch-class or key answers, points and totals,
    // the reveal, what follows and the record.
    TaskOutcome GradeAnswer(uint16_t mode);
    void GradeChoice();
    void GradeSingleNote();
    TaskOutcome GradePitchClassOrKey();
    void MoveExampleNoteNearAnswer();
    void MarkAnswerWrong();
    void ScoreEvaluation(uint16_t listMode);
    void RevealAfterEvaluation();
    void FollowUpEvaluation(uint16_t mode);
    void RecordEvaluation(uint16_t listMode);

    // ---- note and melody graders (ActivityGradeNotes.cpp) -------------------------
    // Each compares the student's notes with what the answer requires and
    // writes the counts, points and circumstance bits that the evaluation
    // turns into a score.
    void GradeNotesAgainstExample();
    void GradePerformedNotes();
    void GradeTransposition();
    void GradeInversion();
    void GradeScale();
    // ---- interval and chord graders (ActivityGradeChords.cpp) ---------------------
    void GradeInterval();
    void GradeChord();
    // Every pitch class of the example matches one of the answer by the mode
    // and the other way round; false for other modes or an empty example.
    bool CompareChordTones(int mode) const;
    // Whether the lowest tones match by the mode; true for other modes.
    bool CompareChordBass(int mode) const;
    // After a chord answer with the right root: the example chord re-voiced
    // next to the answer, the answer's stray keys marked on the keyboard.
    void AlignStudentChord();
    bool AnswerHasStartPitch() const;
    bool AnswerHasStartPitchClass() const;
    bool AnswerHasSecondPitch() const;
    bool AnswerHasSecondPitchClass() const;

    // ---- label, chord-symbol and counterpoint graders (ActivityGradeLabels.cpp) ----
    // Answers chosen on item labels and on chord symbols, and a composition
    // judged by the counterpoint analyzer.
    void GradeLabels();
    void GradeChordSymbolAnswers();
    void GradeCounterpoint();
    // The activity's analyzer, made on first use; it goes with the activity.
    struct AnalyzerDeleter {
        void operator()(Analyzer* analyzer) const;
    };
    std::unique_ptr<Analyzer, AnalyzerDeleter> analyzer;
    Analyzer* GetAnalyzer();
    // ---- the chosen answer after a choice (ActivityChosenAnswer.cpp) ---------------
    // After a wrong choice: the correct box shown, the chosen interval or
    // chord written into the student staff and the staff revealed.
    void ShowChosenAnswer();
    void WriteChosenInterval();
    void WriteChosenChord();
    // The chord choice of the chosen box; null when no choice has its number.
    ChordEntry* FindChosenAnswerRecord();
    // correctStaff: the staff of number correctBox among the staves the
    // activity writes into, from the top; null when there is none.
    void FindChosenStaff();
    // The student staff below the example staff, emptied of notes and given
    // the example's clef; null without one.
    Staff* PrepareChosenAnswerStaff();

    // ---- rhythm, bar-line and notation graders (ActivityGradeRhythm.cpp) ----------
    void GradeRhythm();
    // The number of the example's bar lines.
    int GradeBarlines();
    void GradeBeaming();
    void GradeRespelledNotes();
    void GradeKeySignatureStaves();
    // Draw the eye to the student's key signature; write the requested one
    // beside it.
    void MarkStudentKeySignature();
    void WriteCorrectKeySignature();
    // Calls visit(example, student) for each example staff and the student
    // staff below it, from the top; the later example staves skip hidden ones.
    void ForEachExamplePair(const std::function<void(Staff* example, Staff* student)>& visit) const;
    // What the graders found in the answer beside the evaluation's counts.
    struct Grading {
        uint16_t answerPitches[8] = {}; // 0 empty
        int32_t answerNoteCount = 0;
        int32_t wrongItemCount = 0;
        int32_t identifiedCodeCopy = 0;
    } grading;

    // ---- performance timing (ActivityTimingGrader.cpp) ---------------------------
    void GradePerformanceTiming();
    int32_t GetPanelTempo() const;

    // What the question cycle counts beside the groups below. Elsewhere the
    // cycle's values live in: exercise.answered (exampleEvaluated),
    // exercise.retry (exampleAnswered), exercise.answerComplete,
    // exercise.playCount (rehearingCount), exercise.wrongNoteCount
    // (errorCount), exercise.exampleTryCount, exercise.firstAnswerPitch
    // (identifiedStartPitch), exercise.lastSinglePitch (answerPitch),
    // exercise.afterPlayAction (taskAfterPlayback), exercise.performanceRunning
    // (awaitingPerformance), exercise.performanceInput (performanceInputSeen),
    // exercise.firstInputTime (performanceStartMs), exercise.currentEventIndex
    // (nextEventIndex), exercise.problemsAnswered (evaluationCount),
    // exercise.pointsEarned (the section's earned points), results.examplePoints
    // (exampleScore), results.possiblePoints, results.deductions
    // (penaltyPoints), exercise.storedProblemCounter (highestQuestionNumber).
    struct QuestionCycle {
        int32_t questionNumber = 0;
        int32_t questionMilestone = 0;
        uint16_t awardGroup = 0;
        uint8_t preparingQuestion = 0; // a question is being built
        uint8_t playAfterPlayback = 0;
        uint8_t keyboardOption2 = 0;
        uint8_t mouseEntryDisabled = 0;
        uint64_t answerTimeMs = 0;
        int32_t timePenalty = 0;
        int32_t levelPossiblePoints = 0;
        int32_t levelPointsAtLastPass = 0;
        int32_t levelNetPoints = 0;
        int32_t totalNetPoints = 0;
        int32_t totalPossiblePoints = 0;
        int32_t sumOfferedPoints = 0;
        int32_t sumPossiblePoints = 0;
        int32_t totalErrors = 0;
        int32_t totalErrorsForReport = 0;
        int32_t reportedScore = 0;
        int32_t bestExampleScore = 0;
        int32_t correctStreak = 0;
        int32_t mostlyWrongStreak = 0;
        int32_t correctWithoutRehearing = 0;
        int32_t bestCorrectStreak = 0;
        int32_t bestCorrectWithoutRehearing = 0;
        uint32_t rewardNoteHandle = 0; // the reward note, until released
        // The countdown's seconds used, while a countdown is on screen; the
        // countdown panel reports them.
        bool countdownShown = false;
        float countdownSecondsUsed = 0;
    } cycle;

    // ---- the definition file (ActivityDefinition.cpp) -------------------------
    // The readers of a definition: a 12-byte head ('TCAc', a word, version,
    // flags) and chunks of tag, body size and body. The file reader takes a
    // copy of the bytes as the activity's definition; the subactivity reader
    // rereads them on a reload, keeping the subactivity list and the derived
    // flag; ApplyDefinitionChunks lays a subactivity's own chunks over the
    // reloaded activity without keeping them; ReadDefinitionData reads an
    // image held in memory with its own, older, set of tags. A wrong head
    // shows the alert and reads no chunk: the two file readers then answer
    // false.
    bool ReadActivityFile(const uint8_t* data, int32_t size);
    bool ReadSubactivityFile(const uint8_t* data, int32_t size);
    void ApplyDefinitionChunks(const uint8_t* data, uint32_t size);
    bool ReadDefinitionData(const uint8_t* data, int32_t size);
    // A new activity that has read a copy of the definition; null (after the
    // alert) when the bytes are not a definition.
    static Activity* CreateFromDefinition(const uint8_t* data, int32_t size);
    // How a reader entry treats a chunk tag.
    enum class DefinitionEntry : uint8_t { kFile, kSubactivity, kApply, kMemory };
    enum class ChunkHandling : uint8_t { kUnknown, kSkip, kRead };
    ChunkHandling HandlingOf(uint32_t tag, DefinitionEntry entry) const;
    // The frame's own body readers; a body too short for its field changes nothing.
    void ReadActivityIdentifier(const uint8_t* body, int32_t size, uint32_t* field);
    void ReadProgressionLength(const uint8_t* body, int32_t size);
    void ReadRootFunction(const uint8_t* body, int32_t size);
    void ReadEmbeddedSong(const uint8_t* body, int32_t size);
    // Both message lists and the search list emptied.
    void ClearMessageLists();
    // Identity, texts and stored examples. Texts are UTF-16; a unit limit
    // never splits a surrogate pair.
    void ReadTitle(const uint8_t* body, int32_t size);
    void ReadLevelName(const uint8_t* body, int32_t size);
    void ReadSubactivityName(const uint8_t* body, int32_t size);
    void ReadDescriptionText(const uint8_t* body, int32_t size);
    void ReadInstructionsHtml(const uint8_t* body, int32_t size);
    void ReadStartTool(const uint8_t* body, int32_t size);
    void ReadLevelExampleMode(const uint8_t* body, int32_t size);
    void ReadStoredExample(const uint8_t* body, int32_t size);
    // 'CPLs': the song numbers, then the source songs built from them.
    void ReadSongNumberList(const uint8_t* body, int32_t size);
    // The two source songs from the song resources of the listed numbers:
    // n + 500 then n + 600 for the first, n + 700 then n + 800 for the
    // second; nothing changes without numbers.
    void LoadListedSongResources();
    // Bit 1 of the flags, and an identifier of its own with the old one as
    // the source, unless the activity already comes from another.
    void MakeDerivedActivity();
    bool IsDerivedActivity() const;
    int32_t CountStoredExamples(int32_t subactivityNumber) const;
    // '6CpS' and '6MpS': a source song read from the image after a 4-byte
    // head, replacing the earlier one.
    void ReadFirstSourceSong(const uint8_t* body, int32_t size);
    void ReadSecondSourceSong(const uint8_t* body, int32_t size);

    // ---- tool lists, palettes, keyboard and play bar (ActivityToolLists.cpp) ---
    // The tool lists by tool set (2001 clefs ... 2014 key building).
    std::vector<int32_t>& ToolList(int32_t toolSet) { return playBar.toolLists[toolSet - 2001]; }
    const std::vector<int32_t>& ToolList(int32_t toolSet) const { return playBar.toolLists[toolSet - 2001]; }
    // 'ETLs': empties the lists and fills them from the entries and group
    // codes; an entry is read only whole.
    void ReadToolLists(const uint8_t* body, int32_t size);
    // The 'ETLs' body that gives the lists back; empty when they offer nothing.
    // A one-tool bar-line list is written as the single bar line.
    std::vector<uint8_t> ToolListsBody() const;
    void ReadPalettePositions(const uint8_t* body, int32_t size);  // 'TPPs'
    void ReadPlayBarButtons(const uint8_t* body, int32_t size);    // 'UABn'
    void ReadKeyboardSettings(const uint8_t* body, int32_t size);  // 'K7Ds'
    void ReadOldKeyboardSettings(const uint8_t* body, int32_t size); // 'KDes'
    void ReadKeyboardCodes(const uint8_t* body, int32_t size);     // 'KCLs'
    // Hands the lists to the bottom panel's palettes and buttons.
    TaskOutcome SetUpToolPalettes();
    void ApplyKeyboardSettings();
    bool HasTool(int32_t tool) const;
    // Buttons and palettes go; every list but the actions and key building empties.
    void ClearToolLists();
    TaskOutcome HideEmptyNoteToolButtons();
    // Practice mode's clef and key signature palettes when the definition gives none.
    void SetUpDefaultToolLists();
    // The seven diatonic chords of the question key (or the song's active key).
    void BuildDiatonicChordPalette();
    // The note and rest values, in ticks, that the offered tools stand for.
    void BuildDurationLists();

    // ---- the definition writer (ActivityDefinitionWriter.cpp) -------------------
    // The whole definition, kept as the activity's own; the caller must not
    // free the result (null for no bytes).
    const uint8_t* RebuildDefinition(uint32_t* length = nullptr);
    // A subactivity's definition in a new array the caller owns (delete[]).
    uint8_t* SerializeDefinition(uint32_t* length = nullptr);

    // ---- settings and scoring (ActivityDefinitionSettings.cpp) -----------------
    // 'AcDs' and 'ScPn': each value only when the body holds it whole.
    void ReadSettings(const uint8_t* body, int32_t size);
    void ReadScoring(const uint8_t* body, int32_t size);
    // The older scoring record: values stored as they are, without the rules.
    void ReadOldScoring(const uint8_t* body, int32_t size);
    // False for the activity types whose staves do not take neighbouring voices.
    bool UsesNeighbourVoices() const;
    // The scoring values from scoringMode to rehearingLimit, in their order.
    struct ScoringValues {
        uint16_t values[20] = {};
        uint32_t performancePoints = 0;
        uint16_t rehearingLimit = 0;
    };
    void GetScoringValues(ScoringValues* out) const;
    void SetScoringValues(const ScoringValues& values);
    // The counters of a run back to their start; the scoring values stay.
    void ResetScoreCounters();

    // ---- material lists, melody description and style (ActivityDefinitionMaterial.cpp)
    // Each list reader empties its list first; entries are read only whole.
    void ReadChordListV7(const uint8_t* body, int32_t size);
    void ReadChordListV6(const uint8_t* body, int32_t size);
    void ReadChordList(const uint8_t* body, int32_t size);
    void ReadIntervalListV71(const uint8_t* body, int32_t size);
    void ReadIntervalListV7(const uint8_t* body, int32_t size);
    void ReadIntervalList(const uint8_t* body, int32_t size);
    void ReadScaleListV7(const uint8_t* body, int32_t size);
    void ReadScaleList(const uint8_t* body, int32_t size);
    void ReadKeyList(const uint8_t* body, int32_t size);
    void ReadMeterList(const uint8_t* body, int32_t size);
    void ReadClefList(const uint8_t* body, int32_t size);
    void ReadPitchEntryList(const uint8_t* body, int32_t size);
    void ReadRangeLimits(const uint8_t* body, int32_t size);
    void ReadMelodyDescription(const uint8_t* body, int32_t size);
    void ReadMelodyDescriptionV6(const uint8_t* body, int32_t size);
    void ReadNewMelodyDescription(const uint8_t* body, int32_t size);
    void ReadOldMelodyDescription(const uint8_t* body, int32_t size);
    void ReadCounterpointStyle(const uint8_t* body, int32_t size);
    // The allowed meters from the melody description's meter mask, unless
    // the student chose the meter.
    void BuildMeterList();
    // The allowed keys from the melody description's key mask, unless the
    // student chose the key.
    void BuildAllowedKeyList();

    // ---- subactivities in a definition (ActivityDefinitionSettings.cpp) --------
    // '6Sb1': a record of the subactivity list, with its own definition bytes.
    void ReadSubactivityChunk(const uint8_t* body, int32_t size);
    // '6SCn': the activity's own advance condition, parameters and level.
    void ReadSubactivityCondition(const uint8_t* body, int32_t size);
    void SetCurrentSubactivityIndex(int32_t kind, int32_t index);

    // ---- feedback messages (ActivityFeedback.cpp) ------------------------------
    // A 'UMLs' body becomes a record of the definition's own list, or of the
    // current subactivity's, and takes its place in the search list; a body
    // without a text adds nothing.
    void ReadDefinitionMessage(const uint8_t* body, int32_t size);
    void ReadSubactivityMessage(const uint8_t* body, int32_t size);
    // Builds the search list afresh: the definition's records in file order,
    // the first of each set of equal conditions, then the subactivity's
    // records, each taking the place of a definition record with its
    // conditions. Whoever empties or changes the two lists otherwise than
    // through the readers calls it.
    void MergeMessageLists();
    // The first record of the search list that the words satisfy, or null.
    CircumstanceMessage* FindMessage(uint32_t c3, uint32_t c4) const;
    // Shows the feedback text of the circumstance words, when they differ
    // from the words of the message on screen.
    void ShowCircumstanceMessage();
    void ShowMilestoneBanner();

    // ---- feedback tokens (FeedbackTokens.cpp) ---------------------------------
    static constexpr size_t kMaxExpandedLength = 4096;
    static constexpr int kMaxTokenReplacements = 1000;
    static constexpr size_t kMaxTokenValueLength = 239;
    // The text with every bracketed token replaced by its value, left to
    // right; a value that brings in a '[' is expanded after it.
    std::wstring ExpandFeedbackText(const std::wstring& text);
    // The token (1 to 53) that the text at the '[' at `at` names, or 0.
    static int LookUpFeedbackToken(const std::wstring& text, size_t at);
    // The value of token 1 to 53; empty for any other number.
    std::wstring FeedbackTokenValue(int token);
    // The Roman-numeral symbol of a chord in a key (at most 64 characters).
    static std::wstring ChordSymbolText(int16_t root, int chordType, int inversion, const KeyDefinition* key);
    std::wstring TransposingInstrumentName() const;
    std::wstring ExpectedChordNumeralText();
    std::wstring IdentifiedChordNumeralText();
    std::wstring ScorePercentageText() const;
    // The subactivity at which the current level begins; 0 without a list.
    int GetCurrentLevelStart();
    // The smallest multiple of `step` above `points`; 0 for a step of 0 or below.
    static int64_t NextMilestoneAbove(int64_t points, int64_t step);

    // ---- progress line (ActivityProgressText.cpp) ------------------------------
    // Rebuilds `timers.progressMessage` and shows it in the top header.
    void BuildProgressText();

    // ---- start, listeners and timers ------------------------------------------
    void Start();
    void RegisterListeners();
    void ResetActivityClock();
    void CreatePlayBarButtons();
    void SeedRandom();
    uint32_t GetRandomSeed();
    void StartIdleTimer();
    // The body of one idle tick (any thread): posts the pause when idle.
    void IdleTick();
    void Pause(bool final);
    void RegisterUserAction();
    void StartBlink();
    void BlinkTick();
    void StopExampleTimer();
    void StopActivityTimers();
    void CloseCountdownPanel();
    // ---- the countdown and example list panels (ActivityPanels.cpp) ------------
    // A timed question's countdown, from the full time; nothing for the
    // document-like activity, without a limit or outside a timed exercise.
    TaskOutcome StartCountdown();
    // Stops a countdown on screen and keeps the whole seconds it used for
    // the evaluation; without one, no countdown counts.
    void StopCountdownForEvaluation();
    // Task 72: the stored examples' panel, made on first use with a row per
    // example, brought to the front with the current example selected.
    TaskOutcome ShowExampleListPanel();
    // Lets go of the example list panel, which the next task 72 builds anew.
    void ReleaseExampleListPanel();
    // The student's points on an example go to its row of the panel.
    void UpdateExampleListScore(const ExampleEntry& entry) const;
    void Quit();
    void PrepareStudentChord();
    void SetLevelTempo();
    void SetCenteringOption();
    void PlaceMessageBox();
    void ShowTitleTabs();
    // The event lists the activity registers on; Start and Stop empty them whole.
    static const std::vector<uint32_t>& ListenerEventIds();
    // Event 29: a song file received from outside replaces the song. Without
    // given bytes it reads the file handler's path inside Documents. A file
    // made with another template is refused with the wrong-template alert.
    TaskOutcome LoadReceivedDocument(const std::vector<uint8_t>& data = {});
    // The accepted file's song takes the current one's place.
    TaskOutcome ReadReceivedDocument(const std::vector<uint8_t>& data);
    // Checks a received song file's head: it needs 20 bytes; gives its
    // template id (u32 at byte 14) and kind (u16 at byte 18).
    static bool ReadTemplateHead(const std::vector<uint8_t>& data, uint32_t* templateId, uint16_t* templateKind);
    // Whether a received file of that template id and kind is accepted;
    // updates `songs.ownSongStamp` for the activities that take any file of a kind.
    bool AcceptsReceivedFile(uint32_t templateId, uint16_t templateKind);
    // The song the activity builds for itself (ActivitySongs.cpp).
    void CreateSong();

    // ---- policies and hooks ---------------------------------------------------
    bool AcceptsNotationClicks() const;
    bool AllowsItemEdit(int32_t kind) const;
    bool AllowsSignatureEdits() const;
    bool AllowsDeletingSelection() const;
    bool IsInLockedStaffSet() const;
    bool DrawsBeatMarker() const;
    void GetChoiceBoxesOrigin(double* x, double* y) const;
    uint32_t GetSongReadFlags() const;
    bool MayPlayExample() const;
    bool IsFeatureAvailable(int32_t feature) const;
    std::wstring GetPlayButtonTip(int32_t button) const;
    bool HandleReturnKey();
    void SetDraggableViewPosition(int32_t viewId, double x, double y);

    // ---- start steps ------------------------------------------------------------
    // The activities whose songs are not centred in panorama view.
    static bool ClearsCenteringOption(uint32_t activityId);
    // One blink of the example chord (activity types 4 and 5): from the member
    // whose pitch is the first expected pitch on, every member is shown
    // pressed or released by the blink phase.
    void BlinkExampleChord(StaffItem* firstNote);

    // ---- subactivities and levels (SubactivityLevels.cpp) -----------------------
    void GetAdvanceCondition(AdvanceCondition* out, int32_t index);
    void GetSetupParameters(SetupParameters* out, int32_t index);
    void SetCurrentLevelNumber(uint32_t number);
    // The level chooser's choice and tasks 27 to 30; nothing without a list.
    TaskOutcome GoToLevel(uint32_t index);
    void FinishCurrentSubactivity();
    uint32_t GetLevelCount();
    int32_t GetSubactivityCount();

    // ---- clicks, milestones, score history (ActivityProgress.cpp) ------------------
    bool IsWaitingForClick() const;
    void ContinueAfterClick();
    void PlayMilestoneChime();
    // Releases the milestone chime's note (task 101, the next chime, Stop).
    void ReleaseMilestoneChime();
    // Earned over possible points of the last n problems in percent; -1 when
    // fewer than n were scored or one of them had nothing possible.
    int32_t PercentInLast(int32_t n) const;
    void ClearScoreHistory();
    int32_t RemainingToMilestone();
    TaskOutcome Reload();
    void ClearExampleState();
    void ClearNames();
    void CloseExampleListPanel();
    // Whether the program may quit now.
    bool ConfirmQuit();
    // Writes the run's points and seconds and today's date into the session
    // entry of the student record; false when there is no entry of 32 bytes.
    bool StampSessionRecord();

    // ---- task handlers (ActivityHandlers.cpp) --------------------------------------
    // Places the beat marker band over the staves before the example plays.
    TaskOutcome SetUpBeatMarker();
    TaskOutcome StartAnswer();
    TaskOutcome CheckChoiceMade();
    TaskOutcome SoundChosenBoxStaff();
    TaskOutcome ShowAnswer();
    TaskOutcome PlayKeyChord();
    TaskOutcome EndPracticeMode();
    TaskOutcome ShowMaterialsChooser();
    TaskOutcome ShowMelodyOptions();
    TaskOutcome ShowCounterpointStylePanel();
    // Opens the style editor on the activity's style, made when missing.
    TaskOutcome ShowStylePanel();
    TaskOutcome LoadSampleSongs();
    TaskOutcome CheckAnswerComplete();
    TaskOutcome ShowExampleList();
    TaskOutcome OpenPendingSong();
    // Task 94's reading: the received bytes as a song, MIDI or ABC file into
    // a new song in the received tab; anything else gives the readers'
    // message, the tab goes and the song on screen stays.
    TaskOutcome ReadPendingSong();
    // The notation view asks before the active staff is removed or erased;
    // only for the song on screen. Confirmed, it queues task 69 or 80.
    TaskOutcome AskRemoveStaff(Song* song);
    TaskOutcome AskEraseStaff(Song* song);
    // Task 80: the active staff keeps only its leading clef, key and time signature.
    TaskOutcome EraseActiveStaff();
    // A file the server browser received, kept for task 94.
    void SetReceivedFileData(std::vector<uint8_t> bytes, const std::wstring& name, LoadingTabHandle object);
    // Keeps the settings that practice mode changes, for EndPracticeMode.
    void SavePracticeSettings();
    // The question mode in force: the subactivity's from subactivity 1 on.
    uint16_t CurrentQuestionMode() const;

    // ---- answer boxes (ActivityAnswerNames.cpp) -------------------------------------
    // Builds and shows the choice boxes of activity types 2, 20, 28 and 37
    // from the practice interval names, else the practice chord types' names,
    // else the chord names of the source song chosen by the requested key.
    void ShowAnswerChoices();
    // Builds the two practice source songs from the practice song numbers.
    void LoadChoiceSongs();
    // Orders interval names from unison up to the augmented thirteenth into
    // `choiceTexts`; when some name is not recognised the names are kept in
    // their given order.
    void SortIntervalNames(const std::vector<std::wstring>& names);
    // The same for roman-numeral chord names, after the first "|" of each name
    // has been replaced by "/" (in `names` itself).
    void SortChordNames(std::vector<std::wstring>& names);
    // The texts of the item labels of every staff of the current song, sorted
    // and without repeats; empty without a song.
    void CollectSortedLabelTexts(std::vector<std::wstring>& out);
    // Entry n (from 1) of `choiceTexts`; "invalid" outside the list or for an
    // empty entry.
    std::wstring GetAnswerChoiceText(int n) const;

    // ---- student input during an activity (ActivityInput.cpp) -----------------
    // A key went down: *pitch may come back respelled to the spelling the
    // question expects; the caller enters the note with that value. `time`
    // is the press time from GetMilliseconds.
    void HandleNoteInput(uint32_t* pitch, uint64_t time);
    // A key went up: *pitch comes back 0 when the performance ignores it.
    void HandleNoteRelease(uint32_t* pitch, uint64_t time);
    // A key of the student-chord entry was released (MIDI note number).
    void ReleaseHeldNote(int32_t noteNumber);
    // Whether a key played on an instrument is an answer: only before the
    // example is answered, and only for answer kinds 2, 4, 9 and 10.
    bool TakesInstrumentNotes() const;
    // Names the chord the student holds (activity types 49 and 50 only).
    void UpdatePlayedChord();
    // Every click in the score is a user action.
    void OnNotationMouseDown() { RegisterUserAction(); }
    // Moves the current event past the matched one and past rests.
    void AdvanceToNextNoteEvent();
    // Drawn with the score: the timing display over a graded rhythm answer.
    void UpdateInputMarks();
    void MarkTimingErrors();
    void DrawExpectedDurationBar(uint32_t index);
    // `cursor` is where the previous played bar ended; it moves past this one.
    void DrawPlayedDurationBar(uint32_t index, int32_t* cursor, bool onTime, int32_t offset);
    // Steps of the above: the completion check after a press, the matching
    // of a performed note (melody and timed paths), the performance release
    // and the release completion with its answer-kind step.
    void CheckCompletionAfterPress();
    void MatchPerformedNote(uint32_t* pitch, int32_t phase, uint64_t elapsed);
    void MatchMelodyNote(uint32_t* pitch);
    void MatchTimedNote(uint32_t* pitch, int32_t phase, uint64_t elapsed);
    void ReleasePerformedNote(uint32_t* pitch, uint64_t released);
    void CompleteAfterRelease(uint32_t releasedPitch);
    void FinishAnswerByKind(uint32_t releasedPitch);

    // ---- possible points of an example (ActivityPoints.cpp) --------------------
    // The points an example can give, kept also as the example's possible
    // points; products saturate at 65535.
    uint16_t GetPossiblePoints(Song* example);

    // ---- songs of an activity (ActivitySongs.cpp) -----------------------------------
    // What the message line says when a file cannot be read.
    static constexpr const wchar_t* kUnreadableFileMessage =
        L"That file is empty or was saved by another program - try re-opening its folder.";
    // What it says when the program has no reader for a song file yet.
    static constexpr const wchar_t* kOpeningNotAvailableMessage =
        L"Opening song files is not available yet in this version.";
    static constexpr const wchar_t* kSaveFailedMessage = L"The music could not be saved: the file was not written.";
    static constexpr const wchar_t* kNotAnExampleMessage =
        L"This saved music is not one of the examples belonging to this activity so it cannot be correctly evaluated.";
    // The song to open (the hub's), read by its kind. An activity file
    // (its 'TCAc' head) is not a song: it becomes the activity the main view
    // starts in place of this one.
    void OpenSavedMusic();
    void OpenActivityFile(const std::vector<uint8_t>& data, const std::string& url);
    // An activity that gives way to the editor ends, once this call has
    // returned, and the editor comes back for the task: 79 opens the hub's
    // song to open, 13 makes a new song.
    void GiveWayToEditor(uint32_t task);
    void SaveMusic(uint32_t followUp);
    void SaveMusicUnderNewName(int32_t followUp);
    void LoadExample(uint32_t exampleId);
    void LoadNextListExample(int32_t index);
    ExampleEntry* FindExampleById(uint32_t id);
    // Reads a file's bytes of a detected kind into the song; songs and old
    // songs keep the url as their file name.
    SongReadOutcome ReadSongOfKind(Song& song, uint32_t kind, const std::vector<uint8_t>& data,
                                   const std::wstring& url);
    void AddSongTitleTab(Song* song);
    // Re-keys the chord palette: to the key, or to the song's active key.
    void SetChordPaletteKey(const KeyDefinition* key);
    // The counterpoint edition's check of an opened song's style: the style
    // is taken when it was saved by this activity (or by one of the three
    // analyzer activities, which take any); otherwise the activity keeps its
    // own and the message line names the activity that saved it.
    void AdoptSongStyle(const CounterpointStyle* style);
    // Code 100: the file to open becomes the activity's instructions page.
    void ImportInstructionsPage();
    void StoreDefinition(int32_t subactivityIndex);

    // ---- expected performance, end of playback, results (ActivityPerformance.cpp) ----
    void PrepareExpectedEvents();
    // Code 59.
    void OnPlaybackEnded();
    void SoundChosenStaff();
    void ApplyPlayDisplayFlags();
    void UpdateStudentReport(bool final);
    void UpdateChallengeButton(bool hide);
    // The activities whose challenge button never shows.
    static bool AlwaysHidesChallengeButton(uint32_t activityId);

    // ---- state -----------------------------------------------------------------
    struct Identity {
        std::string instructionsPage;
        std::vector<uint8_t> definitionBytes; // definitionData: owned image; its size is definitionSize
        // Chunks met: later steps consult them, the readers set them.
        uint8_t extraGradingFlag = 0;      // 'CUTi'
        uint8_t startToolGiven = 0;        // 'StCr' with a body
        uint8_t keyboardSettingsGiven = 0; // 'K7Ds' or 'KDes'
        uint8_t melodyDescriptionGiven = 0; // 'MDes', 'NMDs', 'MDs6' or 'MDs7'
        uint8_t levelExamplesGiven = 0;    // a stored example of a subactivity
        uint32_t definitionSize = 0;
        // The file reader met the end of the data inside a chunk's frame or
        // body, or no chunk after the head: the file was cut short.
        uint8_t definitionCut = 0;
        uint16_t definitionVersion = 0x7003;
        uint16_t activityType = 0; // 1 and 31: the student composes
        uint8_t hasPlayBarChunk = 0; // playBarButtonsGiven: 'UABn' read
        uint16_t definitionFlags = 0; // bit 1: a derived activity, kept across reloads
        uint8_t hasToolListChunk = 0;
        uint32_t activityId = 0;      // 'AcId'
        uint32_t ownerActivityId = 0; // 'AOId'
        uint32_t subactivityId = 0;   // 'ASId'
        uint16_t activityName[64] = {};     // activityTitleUnits: 'AcTl', ended by 0
        uint16_t subactivityTitle[64] = {}; // subactivityNameUnits: 'SbTl'
        std::wstring activityTitle;         // 'AcTl'
        std::wstring descriptionText;       // 'AcDT'
        uint16_t startToolSet = 0;          // 'StCr'
        uint16_t startTool = 0;
        std::vector<uint16_t> phraseStarts; // 'PhSt' of an image read in memory
    } identity;

    struct Songs {
        Song* song = nullptr;                     // owned: the current song
        Song* choiceSongs[2] = {nullptr, nullptr}; // owned; progressions in major keys, then other keys
        std::vector<uint16_t> sourceSongNumbers;   // 'CPLs': the resources that build choiceSongs
        uint32_t songListValue = 0;                // 'CPLs': kept and written back
        uint32_t currentExampleIndex = 0;
        int32_t currentExampleNumber = 0;
        ExampleEntry* currentExample = nullptr;
        std::vector<std::unique_ptr<ExampleEntry>> exampleList;
        uint32_t ownSongStamp = 0;
        std::vector<uint8_t> embeddedSong; // 'TScr'; its size is embeddedSongSize
        Song* sampleSongs[2] = {nullptr, nullptr}; // the built-in sample songs; their resources own them
        uint32_t embeddedSongSize = 0;
        Song* auxiliarySong = nullptr; // owned
        uint32_t untitledCount = 0;
        uint16_t exampleListMode = 1; // 2: a free list that wraps
        uint8_t showIntervalsWithBass = 0; // handed to the songs of activity type 31
        uint32_t storedAnswerValue = 0;    // the current example's stored answer value
        // Opened from its file in place of the score editor: a new song, or a
        // song this activity did not save, ends it and brings the editor back.
        bool givesWayToEditor = false;
        // Songs opening again into the editor's tabs as an exercise ends:
        // where their music belongs was told when they were first opened.
        bool reopeningTabs = false;
    } songs;

    struct AnswerBoxes {
        uint32_t chosenBox = 0;               // answer box chosen last, from 1; 0 none
        std::vector<std::wstring> choiceTexts; // the box texts in box order
        uint32_t answerSelector = 0;
        uint32_t chosenChordCode = 0; // the chord code of the chosen chord choice, for the grader
    } answerBoxes;

    struct PracticeMaterial {
        // The entries belong to the definition's lists; these lists do not own them.
        std::vector<IntervalListEntry*> practiceIntervalList;
        std::vector<ChordEntry*> practiceChordList;
        std::vector<uint16_t> practiceSongNumbers;
        // Bit 16 is the chord-name mode that the answer boxes hand to the song.
        uint32_t practiceSongOptions = 0;
        uint8_t sourceSongOption = 0; // chord-name mode handed to the song's choice collectors
        KeyDefinition requestedKey;   // its scale chooses the source song: major the first
        uint16_t practiceIntervalFlags = 5; // one note after the other, upwards
        uint32_t practiceIntervalPresentation = 0;
        uint16_t practiceProgressionLength = 0;
        // Owned: the practice progressions' sources, for major keys and for
        // the others, built from the practice song numbers.
        Song* practiceSourceSongs[2] = {nullptr, nullptr};
    } practice;

    struct PlayBarAndTools {
        uint32_t playBarButtonCount = 0;
        uint16_t playBarTasks[6] = {};
        uint16_t playBarLabels[6][32] = {};
        std::vector<int32_t> toolLists[14];
        std::vector<ChordObject*> chordPalette; // at most 8
        KeyDefinition paletteKey;
        std::vector<ViewPosition> viewPositions; // view 2012 is the message box
        uint32_t textTool = 0;                   // 538 when the text tool (button 2011) is offered
        // Practice mode's palettes; kept while the activity lives.
        std::vector<int32_t> defaultClefTools;
        std::vector<int32_t> defaultKeyTools;
        std::vector<uint32_t> noteDurations; // ticks, ascending
        std::vector<uint32_t> restDurations;
        uint8_t nextExampleButtonPresent = 0; // a play-bar task is 6
        // The chords the student assembled in the chord choices panel: the
        // activity's own copies, numbered from 1 as they were added.
        std::vector<std::unique_ptr<ChordEntry>> chordChoices;
        std::vector<MeterDefinition> meterList; // allowedMeters: 'MrLs', or the melody description's mask
        std::vector<KeyDefinition> allowedKeys;
        std::vector<ScaleListEntry> scaleCandidates; // allowedScales
        // The definition's clefs, start pitches and example range.
        std::vector<ClefDefinition> allowedClefs;
        struct StartPitch {
            uint16_t pitch = 0;
            uint16_t flags = 0;
            int16_t answerValue = 0;
            bool operator==(const StartPitch&) const = default;
        };
        std::vector<StartPitch> startPitchList; // at most 25
        RangeDefinition exampleRange;
        int32_t intervalsPerQuestion = 0;
        int16_t keyboardOption4 = 0; // the on-screen keyboard's octave shift
        uint8_t listsNoteRestTools = 0;  // the tool lists offer a note or rest value
        uint8_t chosenTypicalChord = 0;  // the armed chord tool 572 to 578 as 1 to 7; 0 none
        // From the definition: presses on staves are ignored except with the
        // chord-line tool palette.
        uint8_t staffMouseLock = 0;
    } playBar;

    struct MusicContext {
        ChordIdentifier* chordIdentifier = nullptr; // owned, made on first use
        ClefDefinition clef;                        // treble {14, 1}
        KeyDefinition key;
        MeterDefinition meter; // 4/4
        MelodyDescription* melodyDescription = nullptr;        // owned once the generator exists
        MelodyDescription* exampleMelodyDescription = nullptr; // owned once the generator exists
        RandomGenerator* randomGenerator = nullptr;             // owned; made by the constructor
        uint32_t randomSeed = 0;
        uint32_t defaultTempo = 75;
        CounterpointStyleRecord* counterpointStyleRecord = nullptr; // owned; 'CpSt' of the definition, else made on first use
        CounterpointStyle* counterpointStyle = nullptr;             // owned, made on first use
        ChordObject* keyChord = nullptr; // owned: the tonic chord of `key`, made by EnsureKeyChord
        RangeDefinition range;           // the melody description's, taken when a pitch is placed
        KeyDefinition questionKey;       // the key in force while composing or asking
        KeyDefinition studentKey;        // the key the student answered with
        uint8_t keyScale = 1;            // the scale the key signature tools give their keys
        // The student chose the clef, key or meter with a tool: the example
        // generator keeps it.
        uint8_t clefFixed = 0;
        uint8_t keyFixed = 0;
        uint8_t meterFixed = 0;
        // Set while one request of the ideas panel runs its tasks after the
        // undo snapshot it took itself: the tasks then take none, so one
        // Undo undoes the whole request.
        uint8_t undoSnapshotTaken = 0;
        // The repair rounds of the last generated melody after its first
        // repair and check (0 to 200), and whether any repair run changed it.
        uint16_t melodyRepairRounds = 0;
        uint8_t melodyRepaired = 0;
    } music;

    struct ExerciseState {
        uint32_t currentLevel = 1;
        uint32_t levelCount = 1;
        std::wstring levelName;
        std::wstring subactivityName;
        int32_t currentSubactivity = 0;
        SubactivityList* subactivityList = nullptr; // owned
        uint16_t subactivityQuestionMode = 9; // levelQuestionMode
        uint16_t levelExampleListMode = 1;    // 'TpSc'
        uint16_t questionMode = 9;
        uint16_t answerKind = 3;
        uint16_t performanceMode = 2;
        uint16_t inputTimingMode = 5;
        uint8_t answered = 0;
        uint8_t practiceMode = 0;
        // Pitches are compared by key number (pitch-matching modes 3 and 4): the
        // chord identifier then respells a chord of notes to the chord it names.
        uint8_t compareByKey = 0;
        uint32_t c3Word = 0;    // stateCircumstances
        uint32_t c4Word = 0;    // answerCircumstances
        uint32_t messageC3 = 0; // lastShownStateCircumstances: the words of the message on screen
        uint32_t messageC4 = 0; // lastShownAnswerCircumstances
        std::vector<std::unique_ptr<ExpectedEvent>> expectedEvents; // owned
        uint16_t heldNotes[8] = {};
        uint16_t expectedPitches[12] = {};
        int16_t rehearLimit = -1;
        int32_t playCount = 0;
        // Examples answered in a row without a replay; a play from idle clears it.
        uint32_t examplesWithoutReplay = 0;
        // Set when the stop button ends a play whose end would evaluate the answer.
        uint8_t inputReceived = 0;
        uint32_t afterPlayAction = 0;
        uint8_t performanceRunning = 0;
        uint8_t livePerformance = 0;   // read when playback ends
        uint64_t firstInputTime = 0; // ms of the first press of the answer (GetMilliseconds)
        uint32_t currentEventIndex = 0;
        uint16_t wrongNotePolicy = 0;  // the result state of an answer shown in question modes 5 to 8
        uint16_t answerDisplayValue = 0; // the display flags an answer shows with in activity type 1
        Staff* answerStaff = nullptr;  // the staff of the current answer (type 33); not owned
        uint8_t performanceInput = 0;
        uint16_t answerDisplayMode = 2;
        uint16_t playDisplayMode = 1;
        uint16_t playMarkingMode = 2; // 3: the example plays only once answered
        uint16_t playDisplayOption1 = 8;
        uint16_t playDisplayOption2 = 8;
        uint16_t milestoneSettings[8] = {1, 0, 0, 1, 1, 1, 1, 0};
        std::vector<ScoreHistoryEntry> scoreHistory; // oldest first
        uint32_t scoreHistoryCounter = 0;
        uint8_t challengeShown = 0;
        uint16_t exampleResultState = 0; // 1 continue; 5 the timed run or activity is finished
        uint16_t pointsMode = 0;         // 1: every example is worth pointsPerItem
        uint16_t pointsPerItem = 1;
        // Subactivities and levels.
        AdvanceCondition advanceCondition; // the activity's own, or the current record's
        SetupParameters setupParameters;
        uint32_t subactivityDefinitionCount = 0;
        uint32_t pointsEarned = 0;
        uint16_t problemsAnswered = 0;
        uint8_t advanceDone = 0; // sectionComplete: the advance condition was met in this subactivity
        uint32_t chosenLevel = 0;
        uint32_t exampleListPoints = 0; // the example-list entries' points together
        // The student chose tools, materials or options of their own.
        uint8_t ownToolChoice = 0;
        uint8_t ownMaterialChoice = 0;
        uint8_t ownOptionChoice = 0;
        uint32_t chimeHandle = 0; // the milestone chime's note, until released
        // Activity 0x173D0689 keeps its place by problem number: the number
        // the student reached (from the student record) and how many are done.
        int32_t storedProblemCounter = 0;
        int32_t problemsDone = 0;
        uint8_t exampleAttempted = 0;
        uint32_t exampleTryCount = 0;
        uint32_t expectedNoteCount = 0;
        uint8_t answerComplete = 0;
        uint8_t retry = 0;
        uint8_t practiceSettingsSaved = 0; // SavePracticeSettings ran when practice began
        PracticeSettings savedPracticeSettings;
        std::vector<std::wstring> practiceChordNames;
        uint16_t sampleSongSetting = 0; // which built-in sample song task 57 plays
        KeyDefinition sampleKey;
        // Student input during an activity.
        uint8_t answerReady = 0;          // complete; the evaluation waits for a key release
        // How a played pitch matches an expected one: 1 the same code, 2 the
        // same spelled pitch class (code modulo 54), 3 the same key, 4 the
        // same key modulo 12. `compareByKey` is set with 3 and 4.
        uint16_t pitchComparisonMode = 1;
        uint16_t wiggleOnError = 0;       // a wrong performed note shakes the score
        uint16_t timingDisplayMode = 0;   // 0: duration errors get green bars
        uint8_t timingDisplayOff = 0;
        uint32_t currentPitch = 0;        // the last press, respelled
        uint32_t lastPressedPitch = 0;    // the last press as it arrived
        uint32_t lastSinglePitch = 0;     // answerPitch
        uint32_t firstAnswerPitch = 0;    // identifiedStartPitch: quoted by the feedback texts
        uint32_t wrongNoteCount = 0;
        uint32_t durationErrorCount = 0;
        uint32_t lastMatchedIndex = 0;
        int32_t beatLength = 0;           // ms per beat; 0 until the expected events are made
        uint64_t answerStartTime = 0;
        uint64_t elapsedAtLastPress = 0;  // ms from the first input
        uint32_t previousInputTime = 0;   // elapsed ms of the previous timed note
        uint64_t lastReleaseTime = 0;     // elapsed ms of the last release
        uint32_t chordResult = 0;         // of UpdatePlayedChord
        uint32_t chordCode = 0;
        int16_t chordRoot = 0;
        uint32_t passageCode = 0;
        uint32_t heldCount = 0;
        // Points settings beside pointsMode and pointsPerItem.
        uint16_t pointsPerError = 0;
        uint8_t cantusFirmusMarking = 0;

        // Notes played on the instruments are entered into the song only while set.
        uint8_t instrumentInput = 1;
        // Step entry queues the evaluation once the student's chord changes.
        uint8_t evaluateWhenComplete = 0;

        // The expected performance and its timing.
        uint32_t scoringNoteCount = 0;
        uint16_t pointsPerNote = 1;
        uint8_t passRunning = 0;          // a performance pass is running
        uint32_t passCounter = 0;         // per-pass counter, cleared at its end
        uint32_t inputCounter = 0;
        Staff* chosenStaff = nullptr;     // activity type 33; not owned
        uint32_t missingCount = 0;        // items the answer left out
    } exercise;

    struct Results {
        int32_t points = 0;
        uint32_t bestPoints = 0;
        uint32_t possiblePoints = 0;
        int32_t runPoints = 0;
        uint32_t activitySeconds = 0;
        uint32_t exampleSeconds = 0;
        int32_t examplePoints = 0; // exampleScore: the points of the current example
        int32_t deductions = 0;
        uint32_t levelSeconds = 0;
        uint32_t runSeconds = 0;
        DateTime startTime, levelStartTime, exampleStartTime;
        DateTime nowTime, lastUpdateTime, lastReportTime;
        uint16_t timedRun = 0; // examMode
        uint16_t countdownSeconds = 0; // follows timedRun in the practice settings
        uint32_t studentRecordId = 0;
        StudentReport* studentReport = nullptr; // the hub's, fetched before each use
        // The run's score entry: a record of the student report, which owns
        // it; dropped before the report goes.
        DataRecord* scoreEntry = nullptr;
        uint32_t examplePossiblePoints = 0; // the loaded example's, for the student record
        // The student record's values that no other group holds, and the
        // totals as they were loaded from it (a hand-off adds the run to these).
        uint32_t activitySecondsAtLoad = 0;
        int32_t pointsAtLoad = 0;
        uint32_t levelSecondsAtLoad = 0;
        uint32_t exampleSecondsAtLoad = 0;
        uint16_t goalCount = 0;
        uint32_t examplesDone = 0;
        uint32_t examplesDoneHigh = 0;
        uint32_t lastMilestone = 0;
        uint16_t activityFlags = 0;
        uint32_t bestRun = 0;
        uint32_t currentRun = 0;
        uint32_t bestRunWithoutHelp = 0;
        uint32_t currentRunWithoutHelp = 0;
        uint32_t possiblePointsDone = 0;
        uint32_t subactivityDefinitionId = 0;
        uint32_t subactivityPossiblePoints = 0;
        uint32_t subactivityScoreSum = 0;
    } results;

    // Settings of the definition's 'AcDs' that no other group holds; kept
    // and written back where nothing else reads them.
    struct Settings {
        uint16_t settingsWord3 = 0;
        uint16_t exampleNoteCode = 33;
        uint16_t questionVariant = 2; // a new activity shows its examples
        uint16_t settingsWord9 = 0;
        uint16_t practiceDisplayFlags = 0;
        uint16_t settingsWord11 = 0;
        uint16_t afterEvaluationAction = 0;
        uint16_t afterCorrectAction = 0;
        uint16_t revealMode = 0;
        uint16_t beatDisplayMode = 0;
        uint16_t settingsWord22 = 0;
        uint16_t settingsWord23 = 0;
        uint16_t firstItemGiven = 0;
        uint16_t startNoteMarker = 0;
        uint16_t settingsWord26 = 0;
        uint16_t variationKind = 0;
        uint8_t settingsSwitch = 1;
    } settings;

    // The four masks of a message record, in their stored order.
    using MessageConditions = std::array<uint32_t, 4>;
    // Feedback messages: the records of the definition and of the current
    // subactivity (owned), the search list over them and the text on screen.
    struct Feedback {
        std::vector<std::unique_ptr<CircumstanceMessage>> definitionMessages;
        std::vector<std::unique_ptr<CircumstanceMessage>> subactivityMessages;
        std::vector<CircumstanceMessage*> activeMessages; // rebuilt whenever either list changes
        std::wstring messageText;  // the expanded text of the message on screen
        uint8_t levelFinished = 0; // a level was passed; cleared when the chime plays
        // The conditions each list holds, for keeping the search list.
        std::set<MessageConditions> definitionConditions;
        std::set<MessageConditions> subactivityConditions;
    } feedback;

    // Points of the level and the run, and the scoring settings that the
    // progress line and the feedback texts quote.
    struct Scoring {
        int32_t levelPoints = 0;
        int32_t totalPoints = 0;
        int32_t earnedPoints = 0;  // what the example added to the level
        int32_t runningScore = 0;  // never below 0
        int16_t passThreshold = 0; // level points from one milestone to the next; in an exam the question count
        uint16_t scoringMode = 1;  // 1 or 2: how an exam's question count is made
        int32_t examQuestionsAsked = 0;
        int32_t progressionLength = 0; // chords per example of question modes 5 to 8
        uint16_t rootFunction = 0;     // 'RtFn': kept and written back
        // The rest of 'ScPn'; examplePoints is exercise.pointsPerItem,
        // wiggleOnError exercise.wiggleOnError, examMode results.timedRun and
        // rehearingLimit exercise.rehearLimit.
        // Without a scoring chunk an error and a wrong direction cost a point.
        uint16_t errorPenalty = 1;
        int16_t directionPenalty = 1;
        int16_t scoringValue6 = 0;
        int16_t scoringValue7 = 0;
        uint16_t scoringSwitch8 = 0;
        uint16_t secondaryErrorPenalty = 1;
        uint16_t timeLimitSeconds = 0;
        int16_t timePenaltyPerSecond = 0;
        uint16_t timingTolerance = 0;
        uint16_t scoringValue13 = 0;
        uint16_t rewardSound = 0;
        uint16_t scoringValue16 = 0;
        uint16_t rehearingPenalty = 0;
        uint16_t timeCircumstances = 0;
        uint16_t scoringFlags = 0; // bit 4: a scoring chunk was read
        uint32_t performancePoints = 0;
    } scoring;

    // What the question asks, and what was found in the answer.
    struct QuestionValues {
        std::vector<std::unique_ptr<IntervalListEntry>> intervalList; // the definition's intervals
        int32_t chosenEntryIndex = 0;     // the entry of intervalList drawn
        int32_t expectedIntervalCode = 0; // negative: downwards
        std::wstring expectedChordText;
        int32_t expectedChordCode = 0;
        int32_t expectedRoot = 0;
        int32_t expectedChordType = 0; // 1000: given by pitches
        int32_t expectedInversion = 0;
        int32_t expectedQuality = 0;   // 1 to 7; 0 none
        int32_t expectedDegree = 0;
        int32_t expectedScaleType = 0;
        int32_t startPitch = 0;
        int32_t secondPitch = 0;       // of an interval question; 0 when it could not be placed
        int32_t intervalFlags = 0;     // the flag word of the drawn interval entry
        uint16_t chordVoicing = 0;     // the option word of the drawn chord entry
        int32_t chordPresentation = 0; // 300 together, 309 one after the other
        int32_t exampleNoteCount = 0;  // the chord's tones
        uint16_t answerDirection = 0;  // 2 descending
        KeyDefinition exampleKey;
        KeyDefinition baseKey;         // the example's key before a random key changed it
        int32_t identifiedCode = 0;    // a chord code, or 500 + an interval code
        int32_t identifiedRoot = 0;
        int32_t identifiedInversion = 0;
        int32_t identifiedDirection = 0; // 2 descending
        int32_t identifiedDegree = 0;    // of answerPitch in the requested key; written by the tokens
    } question;

    // What the level's draws chose for the question, and the recent
    // questions' fingerprints that keep a new one from repeating them
    // (ActivityDraws.cpp).
    struct QuestionDraws {
        ClefDefinition exampleClef;
        MeterDefinition exampleMeter;
        int32_t requestedTonic = 0;
        int32_t questionScale = 0;
        int16_t examplePitches[12] = {}; // a chord's tones (6) or a scale (12); 0 ends
        int32_t intervalPresentation = 0;
        int32_t progressionSignature = 0;
        uint32_t repeatFingerprint = 0;
        uint32_t recentFingerprints[5] = {}; // newest first; 0 empty
        uint32_t evaluationsOfExample = 0;   // counts the repeat checks of a question
        int32_t correctBox = 0;              // the answer box of the drawn scale, from 1
        // Key numbers of the scale degrees 1-7 (entries 0-6) of the key, one
        // row per octave; entry 7 stays as it is.
        int16_t scaleDegreeKeys[8][8] = {};
    } draws;

    struct TimersAndPanels {
        explicit TimersAndPanels(ActivityToken& token) : paused(token.paused), lastUserAction(token.lastUserAction) {}
        AppEngine::Timer* blinkTimer = nullptr; // the hub's, while the activity blinks
        uint8_t blinkPhase = 0;
        AppEngine::Timer* delayedTaskTimer = nullptr;
        AppEngine::Timer* delayedTaskTimer2 = nullptr;
        std::vector<uint32_t> pendingTasks; // never 0, never a code twice
        AppEngine::Timer* idleTimer = nullptr;
        std::atomic<uint8_t>& paused;            // read by the idle tick
        std::atomic<uint64_t>& lastUserAction;   // ms; read by the idle tick
        uint32_t savedMetronomeState = 0;
        uint16_t keyboardStyle = 0; // keyboardKind: 0 piano, 1 enharmonic, 2 fretboard, 3 left-handed
        uint16_t keyLabelStyle = 0; // 0 none, 1 note names, 2 movable do, 3 fixed do
        uint16_t keyboardLatch = 0; // 1: keys stay down until released
        uint8_t keyboardOption1 = 1;
        uint8_t keyboardOption2 = 0;
        uint8_t keyboardOption3 = 1;
        uint16_t keyboardOption4 = 0;
        uint16_t keyboardOption5 = 0;
        // The student places nothing with the mouse; the note palette stays closed.
        uint8_t mouseEntryDisabled = 0;
        uint16_t panelMode = 0; // 1 open the bottom panel, 2 the keyboard forward, 0 by type
        int16_t keyboardOctave = 2; // the bottom panel's octave stepper writes its 0-3 here
        CountdownHandle countdownPanel = nullptr;
        ExampleListHandle exampleListPanel = nullptr;
        std::wstring progressMessage; // progressStatusText: the top header's progress line
        // The file the server browser received, for task 94.
        std::vector<uint8_t> receivedFileData;
        std::wstring receivedFileName;
        LoadingTabHandle receivedFileObject = nullptr;
    };

    // ---- the chord palette as recording taps and a song's chord row read it
    // The palette's chord at the 0-based position, or null.
    ChordObject* GetChordObject(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < playBar.chordPalette.size() ? playBar.chordPalette[static_cast<size_t>(index)] : nullptr;
    }

    // ---- the chosen answer's chord name (ActivityChordChoices.cpp) -------------
    // The name a click on a chord symbol gives it in activity type 20: the
    // practice chord name of the chosen box in practice mode, else the box's
    // text; empty for other types, without a chosen box or past the lists.
    std::wstring GetChosenChordText() const;

    // ---- chord palette, chord choices, style and melody settings (ActivityStyleSettings.cpp, ActivityChordChoices.cpp)
    // Every palette chord drops its cached pattern performance.
    void ReleaseChordPlaySongs();
    // A click on answer box `box` (from 1): selects the chord tool of that box
    // or evaluates the answer, by activity type.
    TaskOutcome ChooseBox(uint32_t box);
    // Keeps a copy of the record and gives both the number of the copy (the
    // new count); the copy is the one the list and the grader use.
    ChordEntry* AddChordChoice(ChordEntry* record);
    // The entry "Add chord" starts from: C major from middle C, root
    // position, close and spread voicing, any scale tone as its root, whole
    // notes, harmonic; its answer number is set when it is added.
    static ChordEntry NewChordChoice();
    // Nothing for an index outside the list; the others keep their numbers.
    void RemoveChordChoice(int32_t index);
    ChordEntry* GetChordChoice(int32_t index) const;
    // Closes the gaps among the record's pitches and names its chord.
    void IdentifyChordChoice(ChordEntry* record);
    // The activity's chord identifier, made on first use.
    ChordIdentifier* GetChordIdentifier();
    // Names the chord of the note (or, without one, of the held keys) in
    // activity types 49 and 50.
    void IdentifyStudentChord(StaffItem* note);
    // The naming steps that the played and the entered chord share: a
    // passage (code 501 or more) changes the root only with `rootOfPassages`.
    void NameStudentChord(const uint16_t pitches[8], bool rootOfPassages);
    // The style object, made on first use; its owner is set each time.
    CounterpointStyle* GetCounterpointStyle();
    // The activity's style record with its effective id; an activity without
    // one is first given the built-in default rules.
    void CopyCounterpointStyleRecord(CounterpointStyleRecord* out);
    // The record a generated melody is repaired and checked with: the
    // activity's, with the melodic rules a singable line needs forced on.
    void CopyGeneratedMelodyStyleRecord(CounterpointStyleRecord* out);
    // The activities whose counterpoint grading counts no rest penalty.
    bool IsInAnalyzerExceptionSet() const;
    // The analyzer's message on the activity's message line.
    void ShowAnalyzerMessage(const std::wstring& text);
    MelodyDescription* GetMelodyDescription();
    void SetMelodyDescription(const MelodyDescription& description);
    TaskOutcome ComposeChordsForSong();
    // Task 97: the active staff's melody moved onto the chord symbols' tones,
    // by the hub's description.
    TaskOutcome FitMelodyToChords();
    // Task 73: chord symbols suggested for the song's music by a composer
    // with its own defaults.
    TaskOutcome SuggestChords();
    // Task 98: new pitches on the active staff's rhythm, by the hub's
    // description; the active staff's clef unless the description allows clefs.
    TaskOutcome ComposePitchesForRhythm();
    template <class Operation>
    TaskOutcome RunComposer(bool fromDescription, Operation operation);

    // ---- pitches, staves and key signatures of examples (ActivityExamplePitches.cpp)
    // Moves the played chord's tones into the octaves of the expected tones
    // and drops doubled classes, keeping the played bass lowest.
    void AlignExpectedPitchesToChord(uint32_t pitches[6]);
    // Empties every staff but the first edit-locked one and fills it with
    // measure rests after that staff.
    void PrepareAnswerStaves();
    // The pitch moved by octaves into the description's range, at most an
    // octave below the clef's upper bound at `rangeIndex`. A clef number
    // outside 1-12 or an index outside 0-6 leaves the pitch as it is.
    int16_t PlacePitchInRange(int pitch, ClefDefinition clef, int rangeIndex);
    // 0 inside the range; else the pitch minus the bound it passes.
    int16_t GetDistanceOutsideRange(int pitch, ClefDefinition clef, const RangeDefinition& range);
    // The lowest and highest pitch of a clef's table row; false for a clef
    // number outside 1-12 or an index outside 0-6.
    static bool GetRangeBounds(int clefNumber, int lowIndex, int highIndex, int* low, int* high);
    // A random scale candidate whose value is not in `used`; 0 with fewer
    // than two candidates.
    int16_t PickUnusedCandidate(const std::vector<int16_t>& used);
    // The scales the melody description allows, with their names.
    void BuildScaleCandidateList();
    // ---- interval and start-pitch placement (ActivityIntervals.cpp) ----------------
    // A pitch of the list (or, with an empty one, a degree of the key) moved
    // into the clef's range at the two indexes. The list ends at its first 0
    // or after 24 entries.
    int16_t DrawPitchInRange(ClefDefinition clef, const KeyDefinition& key, int upperIndex, int lowerIndex,
                             const std::vector<uint16_t>& pitchList);
    // The list's pitch at *index (the first, and *index 0, past its end)
    // moved into the range.
    int16_t PitchFromListInRange(ClefDefinition clef, const KeyDefinition& key, int upperIndex, int lowerIndex,
                                 const std::vector<uint16_t>& pitchList, uint16_t* index);
    // The start pitch of a question after the clef and key draws.
    void DrawStartPitch();
    void DrawListStartPitch(uint16_t* index);
    // The interval, its presentation and direction of a question.
    void DrawIntervalEntry();
    // `secondPitch` at the interval from `startPitch` (negative code:
    // downwards), both moved into the range and onto the keyboard; 0 when
    // no spelled pitch lies there.
    void PlaceSecondIntervalPitch(int intervalCode);
    void DrawIntervalQuestion();
    // out[0] the start pitch, out[1] the second pitch of entry `index`, its
    // interval in the asked direction, both notes where the placement put
    // them.
    void GetIntervalEntryPitches(uint16_t out[6], int index);
    // ---- the example of a generated question (ActivityMakeExample.cpp) ------------
    // The level's clef, key and meter drawn, a melody composed on each example
    // staff (none for a stored example), the example finished by the activity
    // type and handed to the notation.
    TaskOutcome MakeExample();
    void ComposeExampleStaves(MelodyDescription* description, int exampleStaves, ClefDefinition* localClef);
    void ComposeOnStaff(TireloComposer& composer, Staff* staff, const MelodyDescription* description);
    // Activity type 46: the staff to fill, a new layer after a perfect answer.
    Staff* AddRhythmLayer(Staff* staff);
    void FinishExample(const MelodyDescription* description);
    void FinishIntervalStart(Staff* example);
    void FinishTransposition(Staff* example, const MelodyDescription* description);
    void FinishCopyExercise(bool barLines);
    void FinishRhythmVariant(const MelodyDescription* description);
    void FinishChoiceStaves(const MelodyDescription* description);
    void RecomposeModel(Staff* staff, const MelodyDescription* description);
    // The example's length and rhythm as the description gives them. The
    // description's length counts measures when its flag says so, else notes.
    // Without a description: 8 measures, rhythm mask 0x4002, scale 9, and a
    // length of 6, or the progression length of the chord-progression
    // activity.
    uint16_t GetMelodyLengthInMeasures() const;
    int32_t GetExampleLengthSetting() const;
    void SetExampleLengthSetting(int32_t length);
    uint16_t GetRhythmMask() const;
    void SetRhythmMask(uint16_t mask);
    void SetMelodyLengthAndRhythmMask(uint16_t length, uint16_t mask);
    uint16_t GetDescriptionScale();
    // The question's scale, a play-along length in measures, and the staves:
    // each a student staff but the n-th from the top (from 1), which plays
    // along locked; n = 0 makes every staff a student staff.
    void SetScaleAndPlayAlongStaff(int scale, uint16_t length, int n);
    void HideStaffInfoButtonsHook();
    void ShowStaffInfoButtonsHook();
    // ---- examples written onto the staves (ActivityExamples.cpp) -------------------
    // The drawn interval on the top editable staff, which is emptied with the
    // student staff below it; the student's answer chord or copy for the
    // types that play the answer, the contrasting voicing for type 34.
    void WriteIntervalExample();
    // The drawn interval appended to the top editable staff, its first note
    // labelled with the entry's name for the student to answer.
    void WriteLabelledIntervalExample();
    // The two notes appended as a chord or one after the other; the first.
    StaffItem* AppendIntervalNotes(Staff* staff, int firstPitch, int secondPitch, bool oneAfterTheOther);
    static IntervalListEntry* FindIntervalEntryByAnswer(const std::vector<IntervalListEntry*>& list, int answerNumber);
    // Keeps only entries of `intervalList`, then builds the answer boxes again.
    void SetPracticeIntervalList(const std::vector<IntervalListEntry*>& list);
    std::vector<IntervalListEntry*> GetPracticeIntervalList();
    int16_t GetFirstIntervalFlags();
    int16_t GetCurrentIntervalFlags();
    // The interval codes in list order and a closing 0; empty without entries.
    std::vector<uint16_t> NewIntervalCodeArray() const;
    void ComputeScaleDegreeKeys(const KeyDefinition& key);
    // As DrawPitchInRange, the degrees spelled from their key numbers.
    int16_t DrawPitchFromScaleTable(ClefDefinition clef, const KeyDefinition& key, int upperIndex, int lowerIndex,
                                    const std::vector<uint16_t>& pitchList);
    // The distance in pitch codes of an interval code's absolute value; -1
    // past the table.
    static int IntervalCodeDistance(int intervalCode);
    // ---- chord question pitches (ActivityChordPitches.cpp) -----------------------------
    // Called in this order by the chord question generator: the entry, its
    // root in the drawn key, and its pitches voiced, placed in the range and
    // on the keyboard.
    void DrawChordEntry();
    void DrawChordRoot();
    void BuildChordPitches();
    // Every tone up to the first empty slot rises by octaves to the first or
    // above; the number of tones walked.
    static int RaiseAboveFirstPitch(uint16_t pitches[6]);
    // Tone k + 1 into the bass; inversion 3 of a triad stays in root position.
    static void ApplyInversion(uint16_t pitches[6], int root, int inversion);
    static void ApplyInversionToIntPitches(int32_t pitches[6], int root, int inversion);
    // Every later tone within an octave above the first.
    static void CloseVoicing(uint16_t pitches[6]);
    // The tones spread over the example's range from the bass up.
    void OpenVoicing(uint16_t pitches[6], int rootClass);
    // The pitch moved by octaves into the example's range, drawn among the
    // octaves the range holds.
    int PlacePitchInClefRange(int pitch);
    // The entry of chordChoices at the 0-based index (null outside), its
    // tones raised above its first.
    ChordEntry* GetChordEntry(int index);
    // The voicing of entry `index` moved to start on pitches[0] and fitted to
    // the example's tones; the list stays as given without an entry.
    void GetChordEntryPitches(uint16_t pitches[6], int index);
    // A voicing of the level's list that differs from the one asked; six
    // zeros where the question mode has no such list.
    void GetContrastingVoicing(int32_t out[6]);
    // The chord types in list order and a closing 0; empty without entries.
    std::vector<uint16_t> NewChordTypeArray() const;
    std::vector<uint16_t> NewPracticeChordTypeArray() const;
    // ---- the level's draws (ActivityDraws.cpp) ----------------------------------
    // The allowed clefs from the melody description's clef mask, unless the
    // student chose the clef.
    void BuildClefList();
    // Each draws one entry of its list and sets it on the song's staves.
    void DrawClef();
    void DrawScale();
    void DrawKey();
    void DrawMeter();
    // The key and scale of a question of question mode 13, drawn until they
    // repeat none of the recent questions.
    void DrawKeyAndScaleForMode13();
    void ComputeQuestionFingerprint();
    // Whether the question repeats one of the last five; a new one joins
    // them. After 100 checks of a question the history empties.
    bool IsRepeatOfRecentQuestion();
    // Grades a key signature written with sharp and flat symbols on the staff
    // against `key`.
    void GradeKeySignatureSymbols(Staff* staff);
    // Makes `keyChord` the tonic triad of `key` unless it is already.
    void EnsureKeyChord();

    // ---- example variants (ActivityVariants.cpp) --------------------------------
    // A checksum of the staff's items (the first one never counts); 0 for an
    // empty staff.
    static uint32_t StaffFingerprint(Staff* staff);
    // Up to `changes` rhythm changes (at most 12) at drawn beats, each keeping
    // its measure's length; counts them in `rhythmVariationCount`.
    void VaryRhythm(Staff* staff, uint32_t* tries, int changes, const MelodyDescription* description);
    // A one-note staff gets a wrong note outside the scale; any other staff
    // changes to a mode not yet in `usedModes`.
    void VaryPitches(Staff* staff, uint32_t* tries, uint32_t* usedModes);
    // Copies of the model varied by `settings.variationKind` until one is new
    // to the history; false when none was found in time.
    bool MakeVariantStaff(Staff* model, Staff* variant, uint32_t history[12], uint32_t* tries,
                          const MelodyDescription* description);
    // Every staff but `correctStaff` becomes a variant of the first staff.
    bool MakeVariantStaves(const MelodyDescription* description);
    // Looks the fingerprint up in the history and stores it at the first free
    // entry when it is new; true when it was already there.
    static bool AddUniqueFingerprint(uint32_t history[12], uint32_t fingerprint);
    // ---- cantus firmus and melody generation (ActivityCantusFirmus.cpp) ----------
    // Every student staff from the top keeps only its leading signatures.
    void ClearStudentStavesMusic();
    // A new melody on the cantus staff (activity type 31: the last edit-locked
    // staff, labelled "c.f."; otherwise the active staff), repaired by the
    // counterpoint analyzer; kNothingToDo without a song or a staff.
    TaskOutcome GenerateCantusFirmusExample();
    // The song composed afresh, with chords, from the application's description.
    void RecomposeIdeas();

    // ---- stored examples arranged per activity (ActivityExampleSetUp.cpp) ------
    // After a stored example became the current song: the arrangement of the
    // activity's identifier, then the example's points and the user's tempo.
    void SetUpExampleForActivityId();
    void RunExampleSetUpSteps(const ExampleSetUp& setUp);
    void SetUpGuidedOneLineStaves();
    void SetUpChordNameQuestion();
    void SetUpGuideWithStudentCopy();
    void SetUpHiddenExample();
    void SetUpHiddenLockedModel();

    // The changes the last rhythm variation made (read by the grading).
    int16_t rhythmVariationCount = 0;
    // The unchanged staff of a lettered choice question (activity type 33).
    Staff* correctStaff = nullptr;

    // ---- menu enabling (ActivityMenus.cpp) ----------------------------------------
    // Whether the command of the index (0 to 34) is available in this
    // activity; false for the indexes that name no command.
    bool IsCommandEnabled(int32_t index) const;
    // The menu items' states for this activity, in the order the menu bar
    // applies them; items the activity leaves alone are not listed.
    std::vector<MenuItemState> ComputeMenuStates() const;
    // Hands the states to the menu bar; once per start.
    void UpdateMenus();

    // ---- titles and names (ActivityTitles.cpp) -------------------------------------
    std::wstring BuildDisplayTitle();
    std::wstring GetLevelName(int32_t index);
    std::wstring GetSubactivityName(int32_t index);
    // The subactivity title, at most 32 characters; empty when none.
    std::wstring GetSubactivityLabel() const;
    // The name, terminated, into 32 units.
    void CopyActivityName(uint16_t out[32]) const;
    // The subactivity name, at most 31 units and terminated, into 32 units;
    // a character outside the 16-bit range takes two units or is left out whole.
    void CopySubactivityName(uint16_t out[32]) const;
    // The name of the program's activity file with that id (its own id or
    // its first chunk's), as its title gives it; empty when no file has it.
    static std::wstring NameOfActivityFile(uint32_t id);

    // ---- applying a palette tool (ActivityTools.cpp) ---------------------------------
    static constexpr const wchar_t* kSelectNotesMessage = L"You need to select some notes first!";
    static constexpr const wchar_t* kSelectSomethingMessage = L"You need to select something first!";
    static constexpr const wchar_t* kSelectChordMessage = L"You need to select a chord first!";
    // A tool button or an arrow key chose the tool of the tool set. True: the
    // tool stays selected for the next click in the score; false: it did its
    // work at once, or refused with a message.
    bool DoToolAction(int32_t tool, int32_t toolSet);
    // The chord alter tools 540 (type), 541 (root), 542 (play pattern) and
    // 717 (pitches) open their chooser for the armed palette chord, else for
    // the selected chord symbol.
    void ApplyChordEditTool(int32_t tool);

    // ---- the computer keyboard
    // Whether the activity allows the command (codes 0 to 34); 15 deletes the selection.
    bool HandleKey(int32_t code) const { return code != 15 || AllowsDeletingSelection(); }
    // Whether the letter keys play notes; an activity definition may clear it.
    uint8_t letterKeysPlayNotes = 1;

private:
    std::shared_ptr<ActivityToken> m_token = std::make_shared<ActivityToken>();

public:
    TimersAndPanels timers{*m_token};

private:
    // The hub timers' slots in m_timerListeners.
    static constexpr int kTaskTimerSlot = 0;
    static constexpr int kIdleTimerSlot = 3;
    static constexpr int kBlinkTimerSlot = 4;
    // Runs work on the main thread later, only while the activity exists.
    static void PostTo(const std::weak_ptr<ActivityToken>& token, std::function<void(Activity&)> work);
    void PostToActivity(std::function<void(Activity&)> work) { PostTo(m_token, std::move(work)); }
    bool PassesRehearingCheck();
    // The definition readers' shared steps (ActivityDefinition.cpp).
    bool TakeDefinitionHead(const uint8_t* data, int32_t size, std::vector<uint8_t>& held);
    // False when the data ends inside a chunk's frame or declared body, or
    // holds no chunk after the head.
    bool WalkDefinitionChunks(const uint8_t* data, size_t size, DefinitionEntry entry);
    void ReadDefinitionChunk(uint32_t tag, const uint8_t* body, int32_t size, DefinitionEntry entry);
    void CloseDefinitionRead(bool keepKeyList = false);
    TaskOutcome PlayExample();
    TaskOutcome PlayStudentWorkTask();
    TaskOutcome NextExample();
    TaskOutcome NextListExample();
    // Codes 14, 45 and 104: the student performs or taps while the song
    // plays in live-input mode.
    TaskOutcome PerformMelody(uint32_t code);
    // Code 1 outside activity types 1, 31, 33, 46 and 50: the example
    // staves sound, else the student staves.
    void ChooseStavesToHear(Song& song);
    // The staff commands of codes 17, 69, 71, 86, 87, 88, 92 and 102.
    TaskOutcome RunStaffCommand(uint32_t code, Song& song);
    // The song goes to the file handler, which asks whether to save it and
    // then runs the follow-up.
    TaskOutcome AskToSaveChanges(Song& song, uint32_t followUp);
    // The expected performance names items of the song: it goes with the song.
    void DropExpectedPerformance();
    void DeleteSong();
    // The songs of an activity (ActivitySongs.cpp).
    void LetGoOfSong();
    bool KeepsOldSongWithTab() const;
    Song* ReadExampleSong(const ExampleEntry& entry);
    void ShowExampleSong(Song* song, const ExampleEntry& entry);
    std::vector<std::unique_ptr<AppEngine::ListenerBase>> m_eventListeners;
    // The task an evaluation queues at its end; 0 none.
    uint32_t m_nextTaskAfterEvaluation = 0;
    // One-shot timers of ContinueAfter; destroyed first, with the activity.
    std::vector<std::unique_ptr<AppEngine::Timer>> m_continuations;
    bool m_started = false;
    // The listeners this activity gave the hub's timers, so that Stop clears
    // only its own: task timer, delayed 1, delayed 2, idle, blink.
    AppEngine::ListenerBase* m_timerListeners[5] = {};
    void ArmTimer(AppEngine::Timer* timer, int slot, uint64_t intervalNs, bool repeat, std::function<void()> fire);
    void DisarmTimer(AppEngine::Timer* timer, int slot, bool stop);
};

} // namespace CantavoCore
