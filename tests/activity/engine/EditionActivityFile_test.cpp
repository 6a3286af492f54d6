// The edition's activity file as the build writes it from its manifest.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/ExpectedEvent.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/KeyDefinition.h"
#include "core/music/Pitch.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "generation/description/MelodyDescription.h"
#include "framework/system/Random.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/support/EditionActivityFile.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SoundingPitch.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPaths.h"
#include "tests/support/ToolListRanges.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

using List = TestSupport::ToolIdList;
using TestSupport::Join;
using TestSupport::Range;
using TestSupport::RecordingHub;

// The strings table the generator takes the intervals' names from.
std::string IntervalNamesTable() { return TestSupport::SourceDir() + "/resources/strings/lists.strings"; }

class EditionActivityFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Timers move only when a test moves them: the exercises' delayed tasks
    // (a replay 200 ms after a question, the reward's 1.5 s) would otherwise
    // fire into whatever question a slow run has reached by then.
    TestSupport::InstalledManualClock clock;
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

TEST_F(EditionActivityFile, TheBuiltFileReadsIntoTheScoreEditorActivity)
{
    std::unique_ptr<Activity> activity = TestSupport::EditionActivity();
    EXPECT_EQ(bridge.CountOf("ShowLocalizedAlert"), 0u);
    EXPECT_EQ(activity->identity.activityId, 0x3849206Du);
    EXPECT_EQ(activity->identity.activityType, 1);
    EXPECT_EQ(activity->identity.activityTitle, L"Melvane");
    EXPECT_EQ(activity->music.defaultTempo, 75u);
    EXPECT_EQ(activity->playBar.playBarButtonCount, 1u);
    EXPECT_EQ(activity->playBar.playBarTasks[0], Activity::kTaskShowIdeasPanel);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(activity->playBar.playBarLabels[0])), u"Ideas");
    EXPECT_EQ(activity->timers.keyboardStyle, 0);
    EXPECT_EQ(activity->timers.keyboardLatch, 0);
    EXPECT_TRUE(activity->feedback.definitionMessages.empty()) << "it asks no questions";
    EXPECT_EQ(activity->music.counterpointStyle, nullptr) << "the default style";

    EXPECT_EQ(activity->ToolList(kToolSetAccidentals), Range(556, 561));
    EXPECT_EQ(activity->ToolList(kToolSetBarline), Range(658, 665));
    EXPECT_EQ(activity->ToolList(kToolSetChord), Join(Join(Range(572, 578), Range(540, 542)), {717}));
    EXPECT_EQ(activity->ToolList(kToolSetClef).size(), 11u);
    EXPECT_EQ(activity->ToolList(kToolSetKey).size(), 15u);
    EXPECT_EQ(activity->ToolList(kToolSetMeter), Range(668, 686));
    EXPECT_EQ(activity->ToolList(kToolSetMiscSymbol).size(), 23u);
    EXPECT_EQ(activity->ToolList(kToolSetAction), Join(Join(Range(503, 516), {666, 667}), {744, 745}));
    EXPECT_EQ(activity->ToolList(kToolSetArticulation), Range(562, 566));
    const List values = Join(Join(Join(Range(519, 524), Range(527, 532)), {534, 643, 644, 645, 646, 746}),
                             Join(Range(919, 925), Range(927, 933)));
    EXPECT_EQ(activity->ToolList(kToolSetNoteRest), values);
    EXPECT_EQ(activity->ToolList(kToolSetKeyBuilding), (List{640, 641}));
    EXPECT_EQ(activity->playBar.textTool, 538u);

    ASSERT_FALSE(activity->songs.embeddedSong.empty());
    Song song;
    song.ReadFromData(activity->songs.embeddedSong, nullptr);
    ASSERT_EQ(song.staves.size(), 2u);
    for (Staff* staff : song.staves)
        EXPECT_EQ(TestSupport::Describe(*staff), "clef key 4/4 -w | -w | -w | -w |");
    EXPECT_NE(song.staves[0]->connections, song.staves[1]->connections) << "a brace opens and closes";
}

TEST_F(EditionActivityFile, GeneratingTwiceGivesTheSameBytes)
{
    const std::string tool = TestSupport::BinaryDir() + "/melvane_activity_files";
    const std::string manifest = TestSupport::SourceDir() + "/resources/activities/Melvane.manifest";
    ASSERT_TRUE(std::filesystem::exists(tool));
    const std::filesystem::path folder = TestSupport::FreshTempFolder("edition-activity-generator");
    const auto generate = [&](const std::string& name) {
        const std::string out = (folder / name).string();
        const std::string command =
            "\"" + tool + "\" \"" + manifest + "\" \"" + out + "\" \"" + IntervalNamesTable() + "\" 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> first = generate("first.act");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(generate("second.act"), first);
    EXPECT_EQ(TestSupport::EditionActivityBytes(), first) << "the built file is the manifest's";
    std::filesystem::remove_all(folder);
}

// The exercises written from their manifests beside the edition's.
TEST_F(EditionActivityFile, TheBuiltExerciseFilesReadWithTheirSettings)
{
    struct Case {
        const char* file;
        uint32_t id;
        uint16_t type;
        const wchar_t* title;
        uint16_t performanceMode;
        uint16_t answerKind;
        int16_t examQuestions; // 0: practice
    };
    const Case cases[] = {
        {"PlayItBack", 0x4D560101, 11, L"Play it back", 2, 10, 0},
        {"PlayItBackExam", 0x4D560102, 11, L"Play it back exam", 2, 10, 5},
        {"RhythmLayers", 0x4D560103, 46, L"Rhythm layers", 4, 3, 0},
        {"RhythmLayersExam", 0x4D560104, 46, L"Rhythm layers exam", 4, 3, 5},
    };
    for (const Case& c : cases) {
        std::ifstream in(TestSupport::BuiltResourceDir() + "Exercises/" + c.file + ".act", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << c.file << " is not built";
        std::unique_ptr<Activity> activity(Activity::CreateFromDefinition(bytes.data(), static_cast<int32_t>(bytes.size())));
        ASSERT_NE(activity, nullptr) << c.file;
        EXPECT_EQ(activity->identity.activityId, c.id) << c.file;
        EXPECT_EQ(activity->identity.activityType, c.type) << c.file;
        EXPECT_EQ(activity->identity.activityTitle, c.title) << c.file;
        EXPECT_EQ(activity->exercise.questionMode, 9) << c.file;
        EXPECT_EQ(activity->exercise.performanceMode, c.performanceMode) << c.file;
        EXPECT_EQ(activity->exercise.answerKind, c.answerKind) << c.file;
        EXPECT_EQ(activity->results.timedRun, c.examQuestions ? 1 : 0) << c.file;
        if (c.examQuestions) {
            EXPECT_EQ(activity->scoring.passThreshold, c.examQuestions) << c.file;
        }
        EXPECT_FALSE(activity->songs.embeddedSong.empty()) << c.file << ": the staves the example is written into";
    }
    EXPECT_EQ(bridge.CountOf("ShowLocalizedAlert"), 0u);
}

std::unique_ptr<Activity> ReadExercise(const std::string& file)
{
    std::ifstream in(TestSupport::BuiltResourceDir() + "Exercises/" + file + ".act", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return nullptr;
    return std::unique_ptr<Activity>(Activity::CreateFromDefinition(bytes.data(), static_cast<int32_t>(bytes.size())));
}

// The exercise started in the level with the seed, asked question after
// question as the clicks on the message bring them; `look` sees each
// question on the song's top staff, as the student does.
void AskQuestions(const char* file, int32_t level, uint32_t seed, int questions,
                  const std::function<void(Activity&, Song&, int question)>& look)
{
    std::unique_ptr<Activity> activity = ReadExercise(file);
    ASSERT_NE(activity, nullptr) << file;
    activity->Start();
    activity->StopPendingTasks();
    ASSERT_TRUE(activity->GetSubactivityList()->GoTo(*activity, level)) << file;
    activity->music.randomGenerator->SetSeed(seed);
    for (int question = 1; question <= questions && !::testing::Test::HasFatalFailure(); ++question) {
        SCOPED_TRACE(std::string(file) + " level " + std::to_string(level) + " seed " + std::to_string(seed) +
                     " question " + std::to_string(question));
        activity->NextQuestion();
        ASSERT_NE(activity->songs.song, nullptr);
        ASSERT_FALSE(activity->songs.song->staves.empty());
        look(*activity, *activity->songs.song, question);
        activity->StopPendingTasks();
    }
    activity->Stop();
}

// Each level's own intervals, chords or scales are laid over the exercise
// when the list goes to it; the songwriting edition keeps their question
// modes.
TEST_F(EditionActivityFile, TheExerciseFilesCarryTheirLevelsWithTheirOwnMaterial)
{
    bridge.Script("GetEditionCode", int32_t{235});
    struct Level {
        const wchar_t* name;
        size_t intervals, chords, scales;
    };
    struct Case {
        const char* file;
        uint16_t type;
        uint16_t questionMode;
        std::vector<Level> levels;
    };
    const Case cases[] = {
        {"PlayItBack", 11, 9, {{L"First level", 0, 0, 0}, {L"Second level", 0, 0, 0}}},
        {"RhythmLayersExam", 46, 9, {{L"First level", 0, 0, 0}, {L"Second level", 0, 0, 0}}},
        {"NameTheInterval", 2, 2, {{L"Seconds and thirds", 4, 0, 0}, {L"Up to the octave", 7, 0, 0}}},
        {"NameTheChord", 2, 4, {{L"Major and minor", 0, 2, 0}, {L"Four triads", 0, 4, 0}}},
        {"WhichStaff", 33, 2, {{L"Seconds and thirds", 4, 0, 0}, {L"Fourths and fifths", 4, 0, 0}}},
        {"NameTheDegree", 47, 1, {{L"Major keys", 0, 0, 0}, {L"More practice", 0, 0, 0}}},
        {"NameTheScale", 2, 3, {{L"Major and minor", 0, 0, 3}, {L"Modes", 0, 0, 4}}},
        {"SightReading", 10, 9, {{L"Melodies", 0, 0, 0}}},
        {"MelodicDictation", 6, 9, {{L"Two measures", 0, 0, 0}, {L"More practice", 0, 0, 0}}},
        {"TransposeTheMelody", 24, 9, {{L"Two measures", 0, 0, 0}, {L"More practice", 0, 0, 0}}},
        {"AddTheBarLines", 27, 9, {{L"Three measures", 0, 0, 0}, {L"More practice", 0, 0, 0}}},
        {"BeamTheNotes", 45, 9, {{L"Two measures", 0, 0, 0}, {L"More practice", 0, 0, 0}}},
        {"BuildTheChord", 18, 4, {{L"Major and minor", 0, 2, 0}, {L"Four triads", 0, 4, 0}}},
        {"FirstSpecies", 31, 14, {{L"Six measures", 0, 0, 0}, {L"More practice", 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Activity> activity = ReadExercise(c.file);
        ASSERT_NE(activity, nullptr) << c.file << " is not built or does not read";
        EXPECT_EQ(activity->identity.activityType, c.type) << c.file;
        EXPECT_EQ(activity->exercise.questionMode, c.questionMode) << c.file;
        SubactivityList* list = activity->GetSubactivityList();
        ASSERT_NE(list, nullptr) << c.file;
        ASSERT_EQ(list->GetCount(), static_cast<int32_t>(c.levels.size() + 1)) << c.file;
        EXPECT_EQ(activity->GetLevelCount(), c.levels.size() + 1) << c.file << ": the exercise itself and its levels";
        EXPECT_EQ(activity->playBar.playBarTasks[activity->playBar.playBarButtonCount - 1],
                  Activity::kTaskShowLevelChooser)
            << c.file << ": its last button opens the level chooser";
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const int32_t index = static_cast<int32_t>(i + 1);
            EXPECT_TRUE(list->IsLevelStart(index)) << c.file << " " << index;
            ASSERT_TRUE(list->GoTo(*activity, index)) << c.file << " " << index;
            const Level& level = c.levels[i];
            EXPECT_EQ(activity->exercise.levelName, level.name) << c.file << " " << index;
            EXPECT_EQ(activity->question.intervalList.size(), level.intervals) << c.file << " " << index;
            EXPECT_EQ(activity->playBar.chordChoices.size(), level.chords) << c.file << " " << index;
            EXPECT_EQ(activity->playBar.scaleCandidates.size(), level.scales) << c.file << " " << index;
            EXPECT_EQ(activity->exercise.subactivityQuestionMode, c.questionMode) << c.file << " " << index;
        }
        EXPECT_FALSE(list->IsLevelStart(0)) << c.file << ": the exercise itself is no level of its own";
    }
}

TEST_F(EditionActivityFile, TheExamsAreTimedAndSightReadingStoresItsMelodies)
{
    for (const char* file : {"PlayItBackExam", "RhythmLayersExam"}) {
        std::unique_ptr<Activity> exam = ReadExercise(file);
        ASSERT_NE(exam, nullptr) << file;
        EXPECT_EQ(exam->scoring.timeLimitSeconds, 30) << file;
        EXPECT_EQ(exam->scoring.timePenaltyPerSecond, 1) << file;
        EXPECT_EQ(exam->scoring.timeCircumstances, 1) << file << ": the countdown shows";
    }
    std::unique_ptr<Activity> practice = ReadExercise("PlayItBack");
    ASSERT_NE(practice, nullptr);
    EXPECT_EQ(practice->scoring.timeCircumstances, 0) << "untimed";

    std::unique_ptr<Activity> reading = ReadExercise("SightReading");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->playBar.playBarTasks[0], Activity::kTaskShowExampleList);
    ASSERT_EQ(reading->songs.exampleList.size(), 3u);
    EXPECT_EQ(reading->songs.exampleList[0]->name, L"Steps up and down");
    EXPECT_EQ(reading->songs.exampleList[2]->name, L"Leaps");
    EXPECT_EQ(reading->songs.exampleList[0]->id, 0x010A01u);
    EXPECT_NE(reading->songs.exampleList[1]->id, reading->songs.exampleList[0]->id);
    EXPECT_EQ(reading->songs.exampleListMode, 2) << "a free list of melodies";
    Song song;
    song.ReadFromData(reading->songs.exampleList[1]->songBytes, nullptr);
    EXPECT_EQ(song.document.saveTime, reading->songs.exampleList[1]->id) << "the melody's music carries its id";
    ASSERT_EQ(song.staves.size(), 1u);
    EXPECT_EQ(TestSupport::NotePitches(*song.staves.front()),
              (std::vector<int>{180, 196, 188, 203, 196, 211, 203, 219, 211}));
}

// Each choice exercise, started as File, Open starts it, asks its first
// question on its staves with its boxes, and grades the right box right.
TEST_F(EditionActivityFile, EachChoiceExerciseAsksItsFirstQuestionAndGradesTheRightBoxRight)
{
    bridge.Script("GetEditionCode", int32_t{235});
    struct Case {
        const char* file;
        bool evaluatedByTheCheckButton; // a staff chosen is graded when checked
    };
    for (const Case& c : {Case{"NameTheInterval", false}, Case{"NameTheChord", false}, Case{"WhichStaff", true},
                          Case{"NameTheDegree", false}, Case{"NameTheScale", false}}) {
        SCOPED_TRACE(c.file);
        bridge.ClearCalls();
        std::unique_ptr<Activity> activity = ReadExercise(c.file);
        ASSERT_NE(activity, nullptr);
        activity->Start();
        const auto runQueued = [&] {
            for (int i = 0; i < 20 && !activity->timers.pendingTasks.empty(); ++i)
                activity->RunNextPendingTask();
            headless.mainQueue().Pump();
        };
        runQueued();
        EXPECT_EQ(activity->cycle.questionNumber, 1);
        ASSERT_NE(activity->songs.song, nullptr);
        size_t written = 0;
        for (Staff* staff : activity->songs.song->staves)
            written += TestSupport::NotePitches(*staff).size();
        EXPECT_GT(written, 0u) << "the question is on the staves";
        EXPECT_GE(bridge.CountOf("CreateChoiceBoxes"), 1u);
        const int32_t right = activity->draws.correctBox;
        ASSERT_GT(right, 0);
        activity->ChooseBox(static_cast<uint32_t>(right));
        if (c.evaluatedByTheCheckButton)
            activity->DoTask(Activity::kTaskEvaluate);
        runQueued();
        EXPECT_TRUE(activity->exercise.c4Word & kC4AnswerHasNoError) << "box " << right;
        activity->Stop();
    }
}

// The exercises written on a staff: an example staff the question is
// composed on, the student's staff below it, and how the answer is compared
// and charged.
TEST_F(EditionActivityFile, TheStaffExercisesCarryTheirStavesMelodiesAndComparison)
{
    struct Case {
        const char* file;
        uint16_t questionVariant;
        uint16_t revealMode; // 3: a hidden example is shown once checked
        uint16_t pitchComparisonMode;
        uint16_t measures; // 0: the chords are drawn from its list, no melody is composed
        uint16_t rhythm;
        uint32_t allowedKeys;
    };
    // Keys 0, 1, 2 sharps and 1, 2 flats: bits 0, 1, 2, 8 and 9.
    const Case cases[] = {
        {"MelodicDictation", 1, 3, 1, 2, 6, 0},
        {"TransposeTheMelody", 2, 0, 1, 2, 6, 0x307},
        {"AddTheBarLines", 2, 0, 1, 3, 7, 0},
        {"BeamTheNotes", 2, 0, 1, 2, 12, 0},
        {"BuildTheChord", 1, 3, 2, 0, 0, 0},
        {"FirstSpecies", 2, 0, 1, 6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Activity> activity = ReadExercise(c.file);
        ASSERT_NE(activity, nullptr);
        EXPECT_EQ(activity->settings.questionVariant, c.questionVariant);
        EXPECT_EQ(activity->settings.revealMode, c.revealMode);
        EXPECT_EQ(activity->exercise.pitchComparisonMode, c.pitchComparisonMode);
        EXPECT_EQ(activity->scoring.errorPenalty, 1) << "an error costs a point";
        EXPECT_EQ(activity->scoring.scoringMode, 1);
        const MelodyDescription* melody = activity->music.melodyDescription;
        if (c.measures != 0) {
            ASSERT_NE(melody, nullptr);
            EXPECT_EQ(melody->length, c.measures);
            EXPECT_TRUE(melody->flags & MelodyDescription::kLengthInMeasures);
            EXPECT_EQ(melody->rhythm, c.rhythm);
            EXPECT_EQ(melody->allowedKeys, c.allowedKeys);
        }
        Song song;
        song.ReadFromData(activity->songs.embeddedSong, nullptr);
        ASSERT_EQ(song.staves.size(), 2u);
        Staff* example = song.FindReadOnlyStaffBelow(0);
        Staff* student = song.FindStudentStaffBelow(0);
        ASSERT_NE(example, nullptr);
        ASSERT_NE(student, nullptr);
        EXPECT_LT(example->yPosition, student->yPosition) << "the answer is written below the question";
    }
}

// Every shipped exercise prompts its question and answers a right, a wrong
// and an empty answer in words of its own; the exams also their end.
TEST_F(EditionActivityFile, EveryExerciseHasAPromptAndFeedbackForEachAnswer)
{
    const char* const files[] = {"PlayItBack",       "PlayItBackExam",     "RhythmLayers",   "RhythmLayersExam",
                                 "NameTheInterval",  "NameTheChord",       "WhichStaff",     "NameTheDegree",
                                 "NameTheScale",     "MelodicDictation",   "TransposeTheMelody", "AddTheBarLines",
                                 "BeamTheNotes",     "BuildTheChord",      "FirstSpecies"};
    const uint32_t graded = kC3DisplayingScore | kC3WaitingForClick;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<Activity> activity = ReadExercise(file);
        ASSERT_NE(activity, nullptr);
        const auto text = [&](uint32_t c3, uint32_t c4) {
            const CircumstanceMessage* message = activity->FindMessage(c3, c4);
            return message ? message->GetText(0) : std::wstring();
        };
        const std::wstring prompt = text(kC3PresentingExample | kC3IsFirstQuestion, 0);
        const std::wstring right = text(graded | kC3PerfectScoreForProblem, kC4AnswerHasNoError | kC4TimeWithinMargin);
        const std::wstring wrong = text(graded | kC3MostlyWrongForProblem, kC4TimeWithinMargin);
        const std::wstring empty = text(graded | kC3StudentEnteredNothing, kC4AnswerIsIncomplete);
        const std::wstring passed = text(graded | kC3LevelPassed, kC4AnswerHasNoError);
        for (const std::wstring* shown : {&prompt, &right, &wrong, &empty, &passed})
            EXPECT_FALSE(shown->empty());
        EXPECT_NE(prompt, right);
        EXPECT_NE(right, wrong);
        EXPECT_NE(wrong, empty);
        EXPECT_NE(passed, right);
        // A performance with notes left out is no right answer.
        if (activity->exercise.questionMode == 9) {
            EXPECT_NE(text(graded, kC4AnswerHasNoError | kC4AnswerIsIncomplete), right);
        }
        if (activity->results.timedRun) {
            EXPECT_EQ(passed, L"The exam is over. Click to return to the editor.");
        } else {
            EXPECT_EQ(passed, L"Level passed! Click to go on.");
        }
    }
    // Sight reading prompts its melody and points to the next one.
    std::unique_ptr<Activity> reading = ReadExercise("SightReading");
    ASSERT_NE(reading, nullptr);
    const CircumstanceMessage* prompt = reading->FindMessage(kC3PresentingExample, 0);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetText(0), L"Play the melody on the staff on the keyboard.");
    EXPECT_NE(reading->FindMessage(kC3DisplayingScore, 0), nullptr);
}

// "Which staff shows it?" over many questions of both levels, as the
// student hears and sees them: the correct staff sounds the asked interval,
// every staff rises (the levels ask their intervals upwards), and no two
// staves sound the same interval.
TEST_F(EditionActivityFile, WhichStaffShowsFourStavesThatSoundApartAtEveryQuestion)
{
    bridge.Script("GetEditionCode", int32_t{235});
    // A keyboard of four octaves from C3 is on screen.
    bridge.Script("GetKeyboardLowestPitch", int32_t{48});
    bridge.Script("GetKeyboardHighestPitch", int32_t{95});
    // The semitones of the levels' intervals, by their codes.
    const std::map<int, int> semitonesOfCode = {{14, 1}, {15, 2}, {24, 3}, {25, 4},
                                                {34, 5}, {35, 6}, {43, 7}, {53, 9}};
    for (int32_t level : {1, 2}) {
        std::set<int> asked;
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            AskQuestions("WhichStaff", level, seed, 8, [&](Activity& activity, Song& song, int question) {
                ASSERT_EQ(song.staves.size(), 4u);
                std::vector<std::vector<int>> shown;
                std::vector<int> sizes;
                for (Staff* staff : song.staves) {
                    shown.push_back(TestSupport::NotePitches(*staff));
                    ASSERT_EQ(shown.back().size(), 2u);
                    const int first = TestSupport::SoundingKey(shown.back()[0]);
                    const int second = TestSupport::SoundingKey(shown.back()[1]);
                    ASSERT_GE(first, 0);
                    ASSERT_GE(second, 0);
                    EXPECT_GT(second, first) << "staff " << sizes.size() << " falls";
                    sizes.push_back(second - first);
                }
                for (size_t a = 0; a < sizes.size(); ++a)
                    for (size_t b = a + 1; b < sizes.size(); ++b)
                        EXPECT_NE(sizes[a], sizes[b]) << "staves " << a << " and " << b << " sound alike";
                const int32_t box = activity.draws.correctBox;
                ASSERT_GE(box, 1);
                ASSERT_LE(box, 4);
                EXPECT_EQ(activity.correctStaff, song.staves[static_cast<size_t>(box - 1)]);
                const std::vector<int>& right = shown[static_cast<size_t>(box - 1)];
                EXPECT_EQ(right[0], activity.draws.examplePitches[0]);
                EXPECT_EQ(right[1], activity.draws.examplePitches[1]);
                const int code = std::abs(activity.question.expectedIntervalCode);
                ASSERT_TRUE(semitonesOfCode.count(code)) << code;
                asked.insert(code);
                EXPECT_EQ(sizes[static_cast<size_t>(box - 1)], semitonesOfCode.at(code)) << "the played interval";
                // A box chosen and checked: the staves stay as they were.
                activity.ChooseBox(static_cast<uint32_t>(question % 4 + 1));
                activity.DoTask(Activity::kTaskEvaluate);
                activity.StopPendingTasks();
                for (size_t a = 0; a < song.staves.size(); ++a)
                    EXPECT_EQ(TestSupport::NotePitches(*song.staves[a]), shown[a]) << "staff " << a << " after the answer";
            });
        }
        EXPECT_EQ(asked.size(), 4u) << "level " << level << " asks each of its four intervals";
    }
}

namespace {

// The key signature a staff shows: its first key signature item's, C major
// (no sharps or flats) without one.
uint8_t ShownKeySignature(Staff& staff)
{
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemKeySignature && !(item->flags & kItemHidden)) {
            KeyDefinition key;
            item->GetKey(&key);
            return key.keySignature;
        }
    return 0;
}

// The major scale's tonic of a key signature (0 to 7 sharps, 9 to 15 one to
// seven flats), in semitones above C.
int MajorTonicOf(uint8_t keySignature)
{
    static const int kSharps[8] = {0, 7, 2, 9, 4, 11, 6, 1};
    static const int kFlats[8] = {0, 5, 10, 3, 8, 1, 6, 11};
    return keySignature < 8 ? kSharps[keySignature] : kFlats[keySignature - 8];
}

// Semitones above C of a sounding key (SoundingKey counts from A).
int SemitoneAboveC(int soundingKey) { return ((soundingKey - 3) % 12 + 12) % 12; }

// Semitones above the tonic of the major scale's degrees.
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};

const std::set<int> kEveryKeySignature = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};

} // namespace

// "Name the scale" and "Name the degree" list every key signature in every
// level: the student sees questions in every key.
TEST_F(EditionActivityFile, TheScaleAndDegreeExercisesListEveryKeySignatureInEachLevel)
{
    bridge.Script("GetEditionCode", int32_t{235});
    for (const char* file : {"NameTheScale", "NameTheDegree"}) {
        std::unique_ptr<Activity> activity = ReadExercise(file);
        ASSERT_NE(activity, nullptr) << file;
        SubactivityList* list = activity->GetSubactivityList();
        ASSERT_NE(list, nullptr) << file;
        for (int32_t level = 1; level < list->GetCount(); ++level) {
            ASSERT_TRUE(list->GoTo(*activity, level)) << file << " " << level;
            std::set<int> listed;
            for (const KeyDefinition& key : activity->playBar.allowedKeys) {
                EXPECT_EQ(key.scale, 1) << file << " " << level;
                listed.insert(key.keySignature);
            }
            EXPECT_EQ(activity->playBar.allowedKeys.size(), 15u) << file << " " << level;
            EXPECT_EQ(listed, kEveryKeySignature) << file << " " << level;
        }
    }
}

// "Name the degree" over many questions of both levels, as the student sees
// them: the note on the staff in the key its signature shows, and the box
// of its degree is the right one. Every key signature is shown.
TEST_F(EditionActivityFile, NameTheDegreeAsksInEveryKeyAndItsRightBoxIsTheDegreeOfTheShownNote)
{
    bridge.Script("GetEditionCode", int32_t{235});
    for (int32_t level : {1, 2}) {
        std::set<int> shownKeys;
        std::set<int> degrees;
        AskQuestions("NameTheDegree", level, static_cast<uint32_t>(level), 300, [&](Activity& activity, Song& song, int) {
            Staff& staff = *song.staves.front();
            const std::vector<int> notes = TestSupport::NotePitches(staff);
            ASSERT_EQ(notes.size(), 1u);
            const uint8_t signature = ShownKeySignature(staff);
            shownKeys.insert(signature);
            const int above = (SemitoneAboveC(TestSupport::SoundingKey(notes[0])) - MajorTonicOf(signature) + 12) % 12;
            const int* found = std::find(std::begin(kMajorScale), std::end(kMajorScale), above);
            ASSERT_NE(found, std::end(kMajorScale)) << "the note lies outside the shown key";
            const int degree = static_cast<int>(found - std::begin(kMajorScale)) + 1;
            degrees.insert(degree);
            EXPECT_EQ(activity.draws.correctBox, degree) << "key signature " << int(signature) << ", note " << notes[0];
        });
        EXPECT_EQ(shownKeys, kEveryKeySignature) << "level " << level;
        EXPECT_EQ(degrees.size(), 7u) << "level " << level;
    }
}

// "Name the scale" over many questions of both levels, as the student hears
// them: the scale's steps in semitones name the right box, and no scale
// always starts on the same note.
TEST_F(EditionActivityFile, NameTheScaleStartsEachScaleOnManyNotesAndItsRightBoxNamesTheStepsHeard)
{
    bridge.Script("GetEditionCode", int32_t{235});
    const std::map<std::vector<int>, std::wstring> steps = {
        {{2, 2, 1, 2, 2, 2, 1}, L"major"},         {{2, 1, 2, 2, 1, 2, 2}, L"natural minor"},
        {{2, 1, 2, 2, 1, 3, 1}, L"harmonic minor"}, {{2, 1, 2, 2, 2, 1, 2}, L"Dorian"},
        {{2, 2, 2, 1, 2, 2, 1}, L"Lydian"},        {{2, 2, 1, 2, 2, 1, 2}, L"Mixolydian"},
    };
    for (int32_t level : {1, 2}) {
        std::map<std::wstring, std::set<int>> tonics;
        std::set<int> shownKeys;
        AskQuestions("NameTheScale", level, static_cast<uint32_t>(level), 300, [&](Activity& activity, Song& song, int) {
            Staff& staff = *song.staves.front();
            const std::vector<int> notes = TestSupport::NotePitches(staff);
            ASSERT_EQ(notes.size(), 8u);
            std::vector<int> heard;
            for (size_t i = 1; i < notes.size(); ++i)
                heard.push_back(TestSupport::SoundingKey(notes[i]) - TestSupport::SoundingKey(notes[i - 1]));
            ASSERT_TRUE(steps.count(heard)) << "no scale of the levels";
            const std::wstring& name = steps.at(heard);
            const int32_t box = activity.draws.correctBox;
            ASSERT_GE(box, 1);
            ASSERT_LE(static_cast<size_t>(box), activity.answerBoxes.choiceTexts.size());
            EXPECT_EQ(activity.answerBoxes.choiceTexts[static_cast<size_t>(box - 1)], name);
            tonics[name].insert(SemitoneAboveC(TestSupport::SoundingKey(notes[0])));
            // The scale is written in the key its signature shows: only the
            // harmonic minor raises a note (its seventh) outside it.
            const uint8_t signature = ShownKeySignature(staff);
            shownKeys.insert(signature);
            std::set<int> outside;
            for (const int note : notes) {
                const int above = (SemitoneAboveC(TestSupport::SoundingKey(note)) - MajorTonicOf(signature) + 12) % 12;
                if (!std::count(std::begin(kMajorScale), std::end(kMajorScale), above))
                    outside.insert(above);
            }
            EXPECT_EQ(outside.size(), name == L"harmonic minor" ? 1u : 0u) << "key signature " << int(signature);
        });
        EXPECT_EQ(tonics.size(), level == 1 ? 3u : 4u) << "level " << level;
        for (const auto& [name, starts] : tonics)
            EXPECT_GE(starts.size(), 6u) << "level " << level << ": the tonics the " << std::string(name.begin(), name.end())
                                         << " starts on";
        EXPECT_EQ(shownKeys, kEveryKeySignature) << "level " << level;
    }
}

namespace {

// A first-species line under a cantus firmus, found by search: note
// against note, consonances below it in the key its signature shows, the
// outer notes at the octave, stepwise or small leaps, no parallel perfect
// intervals and no more than three thirds or sixths in a row. Each line
// the search completes is written onto the student's staff and graded; the
// first the grader finds no fault in is kept. Pitches are built here from
// the code layout: letter steps and semitones counted as SoundingKey does.
bool WriteFirstSpecies(Activity& activity, Staff& student, const std::vector<int>& cantus, uint8_t keySignature)
{
    // The accidental the key signature gives each letter (A 0 ... G 6).
    int keyAccidental[7] = {};
    static const int kSharpOrder[7] = {5, 2, 6, 3, 0, 4, 1}; // F C G D A E B
    static const int kFlatOrder[7] = {1, 4, 0, 3, 6, 2, 5};  // B E A D G C F
    const int sharps = keySignature < 8 ? keySignature : 0;
    const int flats = keySignature > 8 ? keySignature - 8 : 0;
    for (int i = 0; i < sharps; ++i)
        keyAccidental[kSharpOrder[i]] = 1;
    for (int i = 0; i < flats; ++i)
        keyAccidental[kFlatOrder[i]] = -1;
    const auto step = [](int code) { return code / TestSupport::kCodesPerBlock * 7 + TestSupport::LetterOfCode(code); };
    const auto codeOfStep = [&](int s) {
        const int letter = ((s % 7) + 7) % 7;
        return (s - letter) / 7 * TestSupport::kCodesPerBlock + TestSupport::kLetterFirstSlots[letter] + 2 +
               keyAccidental[letter];
    };
    // Interval below the cantus by letter steps, and its consonant sizes.
    struct Below {
        int steps;
        std::vector<int> semitones;
        bool perfect;
    };
    const std::vector<Below> imperfect = {{2, {3, 4}, false}, {5, {8, 9}, false}, {9, {15, 16}, false}};
    const std::vector<Below> outer = {{7, {12}, true}, {0, {0}, true}};
    const size_t n = cantus.size();
    std::vector<int> line(n, 0);
    std::vector<int> kind(n, -1); // steps below the cantus
    int tried = 0;
    Staff* example = activity.songs.song->FindReadOnlyStaffBelow(0);
    std::function<bool(size_t)> place = [&](size_t i) -> bool {
        if (i == n) {
            if (++tried > 2000)
                return false;
            student.CopyItems(*example);
            size_t k = 0;
            for (StaffItem* note = student.FirstNote(); note && k < n; note = note->GetNextNote())
                note->UpdatePitchDisplay(line[k++]);
            for (StaffItem* item = student.firstItem; item; item = item->GetNext())
                item->flags &= ~kItemHidden;
            activity.GradeCounterpoint();
            return activity.results.deductions == 0;
        }
        const std::vector<Below>& choices = i == 0 || i + 1 == n ? outer : imperfect;
        for (const Below& below : choices) {
            const int code = codeOfStep(step(cantus[i]) - below.steps);
            const int size = TestSupport::SoundingKey(cantus[i]) - TestSupport::SoundingKey(code);
            if (std::find(below.semitones.begin(), below.semitones.end(), size) == below.semitones.end())
                continue;
            if (i > 0) {
                const int leap = std::abs(step(code) - step(line[i - 1]));
                if (leap == 0 || leap > 4)
                    continue;
                // Into an octave or unison only by contrary motion.
                const int cantusMotion = cantus[i] - cantus[i - 1];
                const int lineMotion = code - line[i - 1];
                if (below.perfect && (cantusMotion > 0) == (lineMotion > 0))
                    continue;
                if (i >= 3 && kind[i - 1] == below.steps && kind[i - 2] == below.steps && kind[i - 3] == below.steps)
                    continue;
            }
            line[i] = code;
            kind[i] = below.steps;
            if (place(i + 1))
                return true;
        }
        return false;
    };
    return place(0);
}

// The right answer to the question on screen, given as the student gives it,
// and the check asked for.
void AnswerRightly(Activity& activity)
{
    Song& song = *activity.songs.song;
    switch (activity.identity.activityType) {
    case 2:
    case 47:
        activity.ChooseBox(static_cast<uint32_t>(activity.draws.correctBox));
        return;
    case 33:
        activity.ChooseBox(static_cast<uint32_t>(activity.draws.correctBox));
        activity.DoTask(Activity::kTaskEvaluate);
        return;
    case 18: {
        // The chord's tones on the student's answer chord.
        StaffItem* chord = song.GetStudentNote();
        int i = 0;
        for (StaffItem* member = chord; member && i < 6 && activity.draws.examplePitches[i] != 0;
             member = member->GetNextInChord())
            member->UpdatePitchDisplay(activity.draws.examplePitches[i++]);
        activity.DoTask(Activity::kTaskEvaluate);
        return;
    }
    case 6:   // the melody heard, written down
    case 27:  // the melody with its bar lines
    case 45: { // the melody with its beams
        Staff* example = song.FindReadOnlyStaffBelow(0);
        Staff* student = example ? song.FindStudentStaffBelow(example->yPosition) : nullptr;
        ASSERT_NE(student, nullptr);
        student->CopyItems(*example);
        for (StaffItem* item = student->firstItem; item; item = item->GetNext())
            item->flags &= ~kItemHidden;
        activity.DoTask(Activity::kTaskEvaluate);
        return;
    }
    case 24: { // the melody moved to the asked key, with its key signature
        Staff* example = song.FindReadOnlyStaffBelow(0);
        Staff* student = example ? song.FindStudentStaffBelow(example->yPosition) : nullptr;
        ASSERT_NE(student, nullptr);
        const int shift = PitchSlot(GetKeyTonic(&activity.practice.requestedKey)) -
                          PitchSlot(GetKeyTonic(&activity.question.exampleKey));
        student->CopyItems(*example);
        student->TransposeByPitchCodes(shift);
        student->TransposeKeySignatures(shift);
        activity.DoTask(Activity::kTaskEvaluate);
        return;
    }
    case 31: { // a line note against note under the cantus firmus
        Staff* example = song.FindReadOnlyStaffBelow(0);
        Staff* student = example ? song.FindStudentStaffBelow(example->yPosition) : nullptr;
        ASSERT_NE(student, nullptr);
        const std::vector<int> cantus = TestSupport::NotePitches(*example);
        ASSERT_FALSE(cantus.empty());
        EXPECT_TRUE(WriteFirstSpecies(activity, *student, cantus, ShownKeySignature(*example)))
            << "no faultless line found under the cantus firmus";
        activity.DoTask(Activity::kTaskEvaluate);
        return;
    }
    case 11:   // the melody played back
    case 46: { // the rhythm tapped
        // Each note of the example pressed on its time and held three
        // quarters of its length, counted from the start of the play run.
        const std::vector<std::unique_ptr<ExpectedEvent>>& events = activity.exercise.expectedEvents;
        ASSERT_FALSE(events.empty()) << "nothing to perform";
        PlayRecord*& record = song.playback.cachedPlayRecord;
        if (!record)
            record = new PlayRecord;
        record->startTime = 100000; // ms on the clock the presses are timed by
        const uint64_t start = record->startTime;
        uint64_t noteStart = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            const ExpectedEvent& event = *events[i];
            if (event.kind != ExpectedEvent::kNote)
                continue;
            noteStart += event.expectedGap;
            uint32_t pitch = event.expectedPitch;
            activity.HandleNoteInput(&pitch, start + noteStart);
            uint32_t released = pitch;
            activity.HandleNoteRelease(&released, start + noteStart + event.expectedDuration * 3 / 4);
        }
        activity.DoTask(Activity::kTaskEvaluate);
        return;
    }
    default:
        ADD_FAILURE() << "no answer for activity type " << activity.identity.activityType;
        return;
    }
}

} // namespace

// Every exercise that is no exam passes its first level when the level's
// advance condition is met: "Level passed! Click to go on." is shown, and
// the click on it opens the second level.
TEST_F(EditionActivityFile, EveryPracticeExercisePassesItsFirstLevelAndTheClickOpensTheSecond)
{
    bridge.Script("GetEditionCode", int32_t{235});
    bridge.Script("GetKeyboardLowestPitch", int32_t{36});
    bridge.Script("GetKeyboardHighestPitch", int32_t{96});
    const std::string passed = RecordingHub::Format(std::wstring(L"Level passed! Click to go on."));
    const char* const files[] = {"NameTheInterval", "NameTheChord", "WhichStaff", "NameTheDegree", "NameTheScale",
                                 "BuildTheChord", "MelodicDictation", "TransposeTheMelody", "AddTheBarLines",
                                 "BeamTheNotes", "FirstSpecies", "PlayItBack", "RhythmLayers"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        bridge.ClearCalls();
        std::unique_ptr<Activity> activity = ReadExercise(file);
        ASSERT_NE(activity, nullptr);
        SubactivityList* list = activity->GetSubactivityList();
        ASSERT_NE(list, nullptr);
        const std::wstring second = list->GetLevelName(2);
        const auto runQueued = [&] {
            for (int i = 0; i < 40 && !activity->timers.pendingTasks.empty(); ++i)
                activity->RunNextPendingTask();
            headless.mainQueue().Pump();
        };
        const auto lastMessage = [&] {
            const auto calls = bridge.CallsTo("ShowMessage");
            return calls.empty() ? std::string() : calls.back().args.at(0);
        };
        activity->Start();
        runQueued();
        ASSERT_EQ(activity->exercise.currentSubactivity, 1);
        ASSERT_NE(list->GetRecord(1), nullptr);
        const uint32_t target = list->GetRecord(1)->advanceCondition.targetPoints;
        ASSERT_GT(target, 0u) << "the first level is passed by points";
        bool shown = false;
        int question = 0;
        for (; question < 60 && !shown; ++question) {
            SCOPED_TRACE("question " + std::to_string(question + 1));
            ASSERT_NE(activity->songs.song, nullptr);
            const uint32_t before = activity->exercise.pointsEarned;
            AnswerRightly(*activity);
            runQueued();
            EXPECT_TRUE(activity->exercise.c4Word & kC4AnswerHasNoError) << "a right answer";
            EXPECT_GT(activity->exercise.pointsEarned, before) << "it earns points";
            shown = lastMessage() == passed;
            // Passed the moment the level's points are reached.
            EXPECT_EQ(shown, activity->exercise.pointsEarned >= target) << activity->exercise.pointsEarned << " points";
            EXPECT_EQ(activity->exercise.currentSubactivity, 1);
            if (shown)
                break;
            // The next question, as the student brings it.
            if (activity->IsWaitingForClick())
                activity->ContinueAfterClick();
            else
                activity->DoTask(Activity::kTaskNextExample);
            runQueued();
        }
        ASSERT_TRUE(shown) << "after " << question << " questions, " << activity->exercise.pointsEarned << " points";
        EXPECT_TRUE(activity->IsWaitingForClick());
        EXPECT_TRUE(activity->exercise.messageC3 & kC3LevelPassed);
        // The click opens the second level.
        activity->ContinueAfterClick();
        runQueued();
        EXPECT_EQ(activity->exercise.currentSubactivity, 2);
        EXPECT_EQ(activity->exercise.levelName, second);
        activity->Stop();
    }
}

TEST_F(EditionActivityFile, AManifestWithAnUnknownKeyOrABadNumberWritesNothing)
{
    const std::string tool = TestSupport::BinaryDir() + "/melvane_activity_files";
    const std::filesystem::path folder = TestSupport::FreshTempFolder("bad-activity-manifest");
    const char* const manifests[] = {
        "title = No id\n",
        "id = 0x4D560199\ncolour = red\n",
        "id = 0x4D560199\nexam = five\n",
        "id = 0x4D560199\ntype = 1\ntype = 2\n",
        "id = 0x4D560199\nkeyboard = 4\n",
        "id = 0x4D560199\nsong = string quartet\n",
        // Intervals, chords and scales: a code out of range, no name, no pitches.
        "id = 0x4D560199\ninterval = 2 1 tiny\n",
        "id = 0x4D560199\ninterval = 14 1\n",
        "id = 0x4D560199\ninterval = second 1 minor 2nd\n",
        "id = 0x4D560199\nchord = 73 180 196 211 odd\n",
        "id = 0x4D560199\nchord = 1 major\n",
        "id = 0x4D560199\nchord = 1 180 196 211\n",
        "id = 0x4D560199\nchord = 1 180 196 211 226 240 250 270 seven\n",
        "id = 0x4D560199\nscale = 16 odd\n",
        "id = 0x4D560199\nscale = 1\n",
        // Levels: no name, a key of the exercise's own after one, an
        // unknown or incomplete condition, a condition twice.
        "id = 0x4D560199\nlevel =\n",
        "id = 0x4D560199\nlevel = One\ntype = 2\n",
        "id = 0x4D560199\nlevel = One\nadvance = forever\n",
        "id = 0x4D560199\nlevel = One\nadvance = percent 80\n",
        "id = 0x4D560199\nlevel = One\nadvance = points 5\nadvance = points 6\n",
        "id = 0x4D560199\nadvance = percent 101 of 5\n",
        // Points and the time limit.
        "id = 0x4D560199\npoints = many\n",
        "id = 0x4D560199\ntimeLimit = 30\n",
        "id = 0x4D560199\ntimeLimit = 0 2\n",
        // Stored examples: no colon, no name, no pitches, a pitch out of range.
        "id = 0x4D560199\nexample = Steps 180 188\n",
        "id = 0x4D560199\nexample = : 180 188\n",
        "id = 0x4D560199\nexample = Steps :\n",
        "id = 0x4D560199\nexample = Steps : 180 999\n",
        "id = 0x4D560199\nlevel = One\nexample = Steps : 180\n",
        // Question variant, reveal, comparison mode and penalty out of range.
        "id = 0x4D560199\nquestionVariant = 4\n",
        "id = 0x4D560199\nrevealMode = 7\n",
        "id = 0x4D560199\npitchComparisonMode = 0\n",
        "id = 0x4D560199\npenalty = many\n",
        // Melodies: no length, a rhythm without its code, no key after
        // "keys", 8 taken for a key signature, an unknown word.
        "id = 0x4D560199\nmelody = 2\n",
        "id = 0x4D560199\nmelody = measures\n",
        "id = 0x4D560199\nmelody = measures 2 rhythm\n",
        "id = 0x4D560199\nmelody = measures 2 keys\n",
        "id = 0x4D560199\nmelody = measures 2 keys 8\n",
        "id = 0x4D560199\nmelody = measures 2 tempo 90\n",
        // Messages: no colon, an unknown circumstance, an empty text, five
        // texts, a message of a level's own; the follow-up out of range.
        "id = 0x4D560199\nmessage = kC3PresentingExample Listen.\n",
        "id = 0x4D560199\nmessage = kC3Listening : Listen.\n",
        "id = 0x4D560199\nmessage = kC3DisplayingScore : Right | | Well done\n",
        "id = 0x4D560199\nmessage = kC3DisplayingScore :\n",
        "id = 0x4D560199\nmessage = : one | two | three | four | five\n",
        "id = 0x4D560199\nlevel = One\nmessage = kC3LevelPassed : Passed.\n",
        "id = 0x4D560199\nafterCorrect = 10\n",
        "id = 0x4D560199\nafterWrong = next\n",
        // An interval called by another interval's name: code 36 is the
        // doubly augmented fourth, 72 the perfect octave.
        "id = 0x4D560199\ninterval = 36 1 augmented 4th\n",
        "id = 0x4D560199\nlevel = One\ninterval = 24 1 major 3rd\n",
        "id = 0x4D560199\ninterval = 72 1 octave\n",
        // Key signatures: before a level, 8, none, one twice, the line twice.
        "id = 0x4D560199\nkeys = 0 1\n",
        "id = 0x4D560199\nlevel = One\nkeys = 0 8\n",
        "id = 0x4D560199\nlevel = One\nkeys =\n",
        "id = 0x4D560199\nlevel = One\nkeys = 1 2 1\n",
        "id = 0x4D560199\nlevel = One\nkeys = 1\nkeys = 2\n",
        // A level's condition always opens the next level: no word follows it.
        "id = 0x4D560199\nlevel = One\nadvance = points 20 next\n",
    };
    const std::string manifest = (folder / "bad.manifest").string();
    const std::string out = (folder / "bad.act").string();
    const auto generate = [&](const std::string& strings) {
        std::filesystem::remove(out);
        const std::string command =
            "\"" + tool + "\" \"" + manifest + "\" \"" + out + "\" \"" + strings + "\" 2>/dev/null";
        return std::system(command.c_str());
    };
    for (const char* text : manifests) {
        std::ofstream(manifest) << text;
        EXPECT_NE(generate(IntervalNamesTable()), 0) << text;
        EXPECT_FALSE(std::filesystem::exists(out)) << text;
    }
    // The same lines with the intervals' own names write a file; without
    // the table that names them nothing is written.
    std::ofstream(manifest) << "id = 0x4D560199\ninterval = 35 1 augmented 4th\ninterval = 36 1 doubly augmented 4th\n"
                               "level = One\ninterval = 72 1 perfect octave\nkeys = 0 9 15\nadvance = points 4\n";
    EXPECT_EQ(generate(IntervalNamesTable()), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_NE(generate((folder / "no.strings").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove_all(folder);
}

} // namespace
