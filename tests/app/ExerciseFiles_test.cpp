// The exercises whose answer is written on a staff, each opened with File,
// Open from its built file: the question stands on the example staff, the
// student's staff below takes the answer, and the Check button grades it.

#include "tests/app/LaunchedView.h"

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using CantavoCore::Activity;
using CantavoCore::Song;
using CantavoCore::Staff;
using CantavoCore::StaffItem;

namespace {

constexpr uint16_t kWrongMark = 0x40;
constexpr uint16_t kAttentionMark = 0x0800;

// The program at its start, with a file handler for File, Open.
class ExerciseFiles : public ::testing::Test {
protected:
    void SetUp() override { launched.headless.hub().setFileHandler(&handler); }
    void TearDown() override
    {
        launched.view->endActivity();
        launched.headless.hub().setFileHandler(nullptr);
    }

    Activity* Open(const std::string& file)
    {
        Activity* exercise = OpenExercise(launched, file);
        if (exercise && exercise->songs.song) {
            example = exercise->songs.song->FindReadOnlyStaffBelow(0);
            student = exercise->songs.song->FindStudentStaffBelow(0);
        }
        return exercise;
    }
    void RunQueued(Activity* exercise)
    {
        for (int i = 0; i < 20 && !exercise->timers.pendingTasks.empty(); ++i)
            exercise->RunNextPendingTask();
        launched.headless.mainQueue().Pump();
        QCoreApplication::processEvents();
    }
    // The Check button.
    void Check(Activity* exercise)
    {
        exercise->DoTask(Activity::kTaskEvaluate);
        RunQueued(exercise);
    }
    // The Next button: the next question on the same staves.
    void Next(Activity* exercise)
    {
        exercise->DoTask(Activity::kTaskNextExample);
        RunQueued(exercise);
        example = exercise->songs.song->FindReadOnlyStaffBelow(0);
        student = exercise->songs.song->FindStudentStaffBelow(0);
    }

    LaunchedView launched{TestSupport::BuiltResourceDir()};
    FileHandler handler;
    Staff* example = nullptr;
    Staff* student = nullptr;
};

std::vector<StaffItem*> Notes(const Staff& staff)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* note = staff.FirstNote(); note; note = note->GetNextNote())
        notes.push_back(note);
    return notes;
}

bool AllHidden(const Staff& staff)
{
    for (StaffItem* note : Notes(staff))
        if (!(note->flags & CantavoCore::kItemHidden))
            return false;
    return true;
}

// The staff's notes, rests and bar lines as a score script with the given
// pitches (one for each note, in order; 0 leaves the note out), without the
// leading clef, key and time signature.
std::string ScriptWithPitches(const Staff& staff, const std::vector<int>& pitches)
{
    std::istringstream tokens(TestSupport::Describe(staff));
    std::string token, script;
    size_t note = 0;
    while (tokens >> token) {
        if (token.rfind("clef", 0) == 0 || token.rfind("key", 0) == 0 || token.find('/') != std::string::npos)
            continue;
        if (token[0] == '-' || token == "|") {
            script += token + " ";
            continue;
        }
        const int pitch = note < pitches.size() ? pitches[note] : 0;
        ++note;
        if (pitch != 0)
            script += token + "@" + std::to_string(pitch) + " ";
    }
    return script;
}

// The student writes this script on the staff in place of what it held.
void Write(Staff* staff, const std::string& script)
{
    staff->ClearMusic();
    TestSupport::WriteScore(*staff, script);
    staff->Reformat();
}

int32_t Score(const Activity* exercise) { return exercise->results.examplePoints; }
int32_t Possible(const Activity* exercise) { return static_cast<int32_t>(exercise->results.possiblePoints); }
// Correct and complete, as the evaluation's follow-up tells them.
bool Right(const Activity* exercise)
{
    const uint32_t c4 = exercise->exercise.c4Word;
    return (c4 & CantavoCore::kC4AnswerHasNoError) && !(c4 & CantavoCore::kC4AnswerIsIncomplete);
}

TEST_F(ExerciseFiles, MelodicDictationMarksWrongNotesAndCountsMissingOnes)
{
    Activity* exercise = Open("MelodicDictation");
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D56010Bu);
    EXPECT_EQ(exercise->identity.activityTitle, L"Melodic dictation");
    ASSERT_NE(example, nullptr);
    ASSERT_NE(student, nullptr);
    std::vector<int> melody = TestSupport::NotePitches(*example);
    ASSERT_GE(melody.size(), 3u) << "the melody is on the example staff";
    EXPECT_TRUE(AllHidden(*example)) << "the student only hears it";
    EXPECT_TRUE(Notes(*student).empty()) << "the student's staff waits for the answer";

    // Written as heard.
    Write(student, ScriptWithPitches(*example, melody));
    Check(exercise);
    EXPECT_TRUE(Right(exercise));
    EXPECT_TRUE(exercise->exercise.c3Word & CantavoCore::kC3PerfectScoreForProblem);
    EXPECT_EQ(Possible(exercise), static_cast<int32_t>(melody.size()));
    EXPECT_EQ(Score(exercise), Possible(exercise));
    EXPECT_EQ(exercise->exercise.missingCount, 0u);
    EXPECT_FALSE(AllHidden(*example)) << "the melody is shown once checked";

    // The next melody with its first note a step too high and its last note
    // left out.
    Next(exercise);
    melody = TestSupport::NotePitches(*example);
    ASSERT_GE(melody.size(), 3u);
    EXPECT_TRUE(AllHidden(*example));
    std::vector<int> written = melody;
    written.front() += 8;
    written.back() = 0;
    Write(student, ScriptWithPitches(*example, written));
    Check(exercise);
    EXPECT_FALSE(Right(exercise));
    EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4PitchErrorsFound);
    EXPECT_EQ(exercise->exercise.missingCount, 1u) << "the note left out";
    EXPECT_EQ(Possible(exercise), static_cast<int32_t>(melody.size()));
    EXPECT_EQ(Score(exercise), static_cast<int32_t>(melody.size()) - 2 - 1) << "two notes short, one point of penalty";
    const std::vector<StaffItem*> notes = Notes(*student);
    ASSERT_EQ(notes.size(), melody.size() - 1);
    EXPECT_TRUE(notes.front()->Marks().markBits & kWrongMark) << "the wrong note is marked";
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_FALSE(notes[i]->Marks().markBits & kWrongMark) << "note " << i << " is right";
}

TEST_F(ExerciseFiles, TransposeTheMelodyWantsTheNewKeysSignature)
{
    Activity* exercise = Open("TransposeTheMelody");
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D56010Cu);
    ASSERT_NE(example, nullptr);
    ASSERT_NE(student, nullptr);
    // The shift from the melody's key to the asked one, by their tonics.
    const auto shift = [&] {
        const int from = PitchSlot(GetKeyTonic(&exercise->question.exampleKey));
        const int to = PitchSlot(GetKeyTonic(&exercise->practice.requestedKey));
        return to - from;
    };
    ASSERT_FALSE(TestSupport::NotePitches(*example).empty());
    EXPECT_TRUE(Notes(*student).empty());
    EXPECT_NE(exercise->practice.requestedKey.keySignature, exercise->question.exampleKey.keySignature)
        << "another key is asked";

    // The melody moved to the new key, with its signature.
    int delta = shift();
    Write(student, ScriptWithPitches(*example, TestSupport::NotePitches(*example)));
    student->TransposeByPitchCodes(delta);
    student->TransposeKeySignatures(delta);
    Check(exercise);
    EXPECT_TRUE(Right(exercise));
    EXPECT_GT(Possible(exercise), 0);
    EXPECT_EQ(Score(exercise), Possible(exercise));

    // The next melody moved with its notes right but the old signature kept.
    Next(exercise);
    ASSERT_FALSE(TestSupport::NotePitches(*example).empty());
    delta = shift();
    Write(student, ScriptWithPitches(*example, TestSupport::NotePitches(*example)));
    student->TransposeByPitchCodes(delta);
    Check(exercise);
    // The signature is no wrong note: only the penalty and the marks tell it.
    EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4KeySignatureWrong);
    EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4CorrectButForKeySig);
    EXPECT_EQ(Score(exercise), Possible(exercise) - 1) << "one error: the signature";
    StaffItem* signature = student->FindKeyItemAt(1);
    ASSERT_NE(signature, nullptr);
    EXPECT_TRUE(signature->Marks().markBits & kWrongMark);
}

TEST_F(ExerciseFiles, AddTheBarLinesGradesTheBarLinesWritten)
{
    Activity* exercise = Open("AddTheBarLines");
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D56010Du);
    ASSERT_NE(example, nullptr);
    ASSERT_NE(student, nullptr);
    const auto bars = [](const Staff& staff) {
        int count = 0;
        for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
            count += item->kind == CantavoCore::kStaffItemBar ? 1 : 0;
        return count;
    };
    ASSERT_GE(bars(*example), 2);
    EXPECT_EQ(bars(*student), 0) << "the melody is copied without its bar lines";
    EXPECT_EQ(TestSupport::NotePitches(*student), TestSupport::NotePitches(*example));

    // Every bar line put back.
    const int expected = bars(*example);
    Write(student, ScriptWithPitches(*example, TestSupport::NotePitches(*example)));
    Check(exercise);
    EXPECT_TRUE(Right(exercise));
    EXPECT_EQ(Possible(exercise), expected);
    EXPECT_EQ(Score(exercise), expected);

    // The next melody checked as it was given: every bar line missing.
    Next(exercise);
    ASSERT_GE(bars(*example), 2);
    ASSERT_EQ(bars(*student), 0);
    Check(exercise);
    EXPECT_FALSE(Right(exercise));
    EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4BarlineErrorFound);
    EXPECT_TRUE(exercise->exercise.c3Word & CantavoCore::kC3StudentEnteredNothing);
    EXPECT_EQ(Score(exercise), 0);
    for (StaffItem* item = example->firstItem; item; item = item->GetNext())
        if (item->kind == CantavoCore::kStaffItemBar) {
            EXPECT_TRUE(item->Marks().markBits & kAttentionMark) << "each missing bar line is shown on the example";
        }
}

TEST_F(ExerciseFiles, BeamTheNotesGradesTheBeamsByTheBeat)
{
    Activity* exercise = Open("BeamTheNotes");
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D56010Eu);
    ASSERT_NE(example, nullptr);
    ASSERT_NE(student, nullptr);
    // A melody whose example beams some of its notes: the rhythm is drawn,
    // and not every one has two eighths in a beat.
    const auto beamed = [](const Staff& staff) {
        for (StaffItem* note : Notes(staff))
            if (note->flags & 0x2)
                return true;
        return false;
    };
    for (int i = 0; i < 30 && !beamed(*example); ++i)
        Next(exercise);
    ASSERT_TRUE(beamed(*example));
    EXPECT_EQ(TestSupport::NotePitches(*student), TestSupport::NotePitches(*example));
    EXPECT_FALSE(beamed(*student)) << "the melody is copied without its beams";

    // Checked as it was given: the notes that want a beam are shown.
    Check(exercise);
    EXPECT_FALSE(Right(exercise));
    EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4PitchErrorsFound);
    EXPECT_LT(Score(exercise), Possible(exercise));
    int shown = 0;
    for (StaffItem* note : Notes(*student))
        shown += (note->Marks().markBits & kAttentionMark) ? 1 : 0;
    EXPECT_GE(shown, 2) << "two eighths in a beat at least";

    // The next melody beamed by the beat.
    for (int i = 0; i < 30; ++i) {
        Next(exercise);
        if (beamed(*example))
            break;
    }
    ASSERT_TRUE(beamed(*example));
    student->Autobeam();
    Check(exercise);
    EXPECT_TRUE(Right(exercise));
    EXPECT_GT(Possible(exercise), 0);
    EXPECT_EQ(Score(exercise), Possible(exercise));
}

TEST_F(ExerciseFiles, BuildTheChordTellsWhenOnlyTheInversionIsWrong)
{
    Activity* exercise = Open("BuildTheChord");
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D56010Fu);
    ASSERT_NE(example, nullptr);
    ASSERT_NE(student, nullptr);
    // The chord heard, lowest first.
    const auto heard = [&] {
        std::vector<int> pitches;
        for (StaffItem* member = example->FirstNote(); member; member = member->GetNextInChord())
            pitches.push_back(member->GetPitch());
        std::sort(pitches.begin(), pitches.end());
        return pitches;
    };
    // The student's answer chord takes these pitches; its other notes stay empty.
    const auto build = [&](const std::vector<int>& pitches) {
        size_t i = 0;
        for (StaffItem* member = student->FirstNote(); member; member = member->GetNextInChord(), ++i)
            member->UpdatePitchDisplay(i < pitches.size() ? pitches[i] : 0);
    };
    std::vector<int> chord = heard();
    ASSERT_EQ(chord.size(), 3u) << "a triad on the example staff";
    EXPECT_TRUE(AllHidden(*example));
    ASSERT_NE(student->FirstNote(), nullptr) << "the answer chord waits on the student's staff";

    build(chord);
    Check(exercise);
    EXPECT_TRUE(Right(exercise));
    EXPECT_EQ(Score(exercise), 2);

    // The next chord with its bass moved up an octave: the right tones over
    // another bass.
    Next(exercise);
    chord = heard();
    ASSERT_EQ(chord.size(), 3u);
    build({chord[1], chord[2], chord[0] + 54});
    Check(exercise);
    EXPECT_FALSE(Right(exercise));
    EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4ChordCorrectButForInversion);
    EXPECT_EQ(Score(exercise), 0);
    EXPECT_FALSE(AllHidden(*example)) << "the chord asked is shown once checked";

    // And one with its third a semitone off: no inversion is blamed.
    Next(exercise);
    chord = heard();
    ASSERT_EQ(chord.size(), 3u);
    build({chord[0], chord[1] == chord[0] + 16 ? chord[1] - 1 : chord[1] + 1, chord[2]});
    Check(exercise);
    EXPECT_FALSE(Right(exercise));
    EXPECT_FALSE(exercise->exercise.c4Word & CantavoCore::kC4ChordCorrectButForInversion);
}

TEST_F(ExerciseFiles, FirstSpeciesIsGradedByTheCounterpointAnalyzer)
{
    Activity* exercise = Open("FirstSpecies");
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D560110u);
    ASSERT_NE(example, nullptr);
    ASSERT_NE(student, nullptr);
    const std::vector<int> cantus = TestSupport::NotePitches(*example);
    EXPECT_EQ(cantus.size(), 6u) << "a cantus firmus of six whole notes";
    EXPECT_EQ(example->label, L"c.f.");
    EXPECT_TRUE(Notes(*student).empty());

    // A known cantus on the locked staff, so that the lines below are known
    // to be right or wrong: C5 D5 F5 E5 D5 C5.
    Write(example, "w@234 | w@242 | w@257 | w@250 | w@242 | w@234 |");
    // Against it in contrary and tenth motion, ending on the octave by the
    // leading note: C4 B3 A3 C4 B3 C4.
    Write(student, "w@180 | w@173 | w@165 | w@180 | w@173 | w@180 |");
    TestSupport::RetimeSong(*exercise->songs.song);
    Check(exercise);
    EXPECT_TRUE(Right(exercise));
    EXPECT_EQ(Possible(exercise), 24) << "a point for each beat of the student's staff";
    EXPECT_EQ(Score(exercise), 24);
    EXPECT_EQ(student->CountMarkedItems(), 0);

    // The next question answered in octaves with the same cantus: parallel
    // octaves throughout.
    Next(exercise);
    Write(example, "w@234 | w@242 | w@257 | w@250 | w@242 | w@234 |");
    Write(student, "w@180 | w@188 | w@203 | w@196 | w@188 | w@180 |");
    TestSupport::RetimeSong(*exercise->songs.song);
    Check(exercise);
    EXPECT_FALSE(Right(exercise));
    const int32_t marked = student->CountMarkedItems();
    EXPECT_GT(marked, 0) << "the analyzer marks the parallels";
    EXPECT_EQ(Score(exercise), 24 - marked) << "a point for each marked error";
}

} // namespace
