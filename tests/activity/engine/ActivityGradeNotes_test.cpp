// The note and melody graders: note by note against the example, performed
// answers, transpositions, inversions and scales, each as a table of small
// songs; and the pitch comparison that every grader shares.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/Grading.h"
#include "activity/engine/PitchComparison.h"
#include "core/items/StaffItem.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/activity/engine/GraderFixture.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using namespace GraderTest;

// ---- the shared comparison -------------------------------------------------------------

TEST(PitchComparison, TheFourModesAgainstSpellingsAndOctaves)
{
    // Each row says whether the spelling matches C4 in modes 1 to 4. Mode 1 takes C4 alone, mode 2
    // adds the octave C5, mode 3 adds the enharmonic spellings B#3 and Dbb4 instead, and mode 4
    // takes both groups.
    struct Case {
        const char* name;
        int answer;
        bool byMode[4];
    } cases[] = {
        {"C4", kC4, {true, true, true, true}},
        {"B#3", BSharp3(), {false, false, true, true}},
        {"C5", kC5, {false, true, false, true}},
        {"Dbb4", DDoubleFlat4(), {false, false, true, true}},
        {"D4", kD4, {false, false, false, false}},
    };
    for (const Case& c : cases)
        for (int mode = 1; mode <= 4; ++mode)
            EXPECT_EQ(PitchesMatchByMode(mode, c.answer, kC4), c.byMode[mode - 1]) << c.name << " mode " << mode;
    // C5 is the telling pitch here, because modes 2 and 4 accept it against C4. A false answer for
    // mode 9 shows that an unlisted mode does not slip into the octave rule.
    EXPECT_FALSE(PitchesMatchByMode(9, kC5, kC4)) << "other modes compare the codes";
}

// Every grader that compares written notes with the pitch asked for gives
// the comparison's answer for C4.
TEST_F(Grader, EveryNoteGraderMatchesByTheSharedComparison)
{
    struct Spelling {
        const char* name;
        int pitch;
        bool byMode[4];
    } spellings[] = {
        {"C4", kC4, {true, true, true, true}},
        {"B#3", BSharp3(), {false, false, true, true}},
        {"C5", kC5, {false, true, false, true}},
        {"Dbb4", DDoubleFlat4(), {false, false, true, true}},
        {"D4", kD4, {false, false, false, false}},
    };
    // The member pointer picks the method directly. The type number is stored in the activity as
    // well, because a grader can behave differently by type, as the notes grader does for types 6
    // and 9.
    struct GraderCase {
        const char* name;
        uint16_t type;
        void (Activity::*grade)();
    } graders[] = {
        {"notes", 6, &Activity::GradeNotesAgainstExample},
        {"transposition", 22, &Activity::GradeTransposition},
        {"inversion", 38, &Activity::GradeInversion},
    };
    for (const GraderCase& g : graders)
        for (const Spelling& s : spellings)
            for (int mode = 1; mode <= 4; ++mode) {
                SetUpSong({"lock clef 4/4 w@180 |", "clef 4/4 w@" + std::to_string(s.pitch) + " |"});
                activity.identity.activityType = g.type;
                // With the start pitch on C4 the transposition of a single C4 is C4 again, and a
                // mirrored melody keeps its first note. All three graders therefore ask for the
                // same pitch and can share one table.
                activity.question.startPitch = kC4;
                activity.exercise.pitchComparisonMode = static_cast<uint16_t>(mode);
                (activity.*g.grade)();
                // The yes or no of the comparison is read from the count, not from the points,
                // because a wrong note lowers the points earned in the notes grader but not in the
                // other two.
                EXPECT_EQ(activity.exercise.wrongNoteCount == 0, s.byMode[mode - 1])
                    << g.name << " " << s.name << " mode " << mode;
            }
}

// ---- note by note ------------------------------------------------------------------------

TEST_F(Grader, NotesAgainstTheExample)
{
    const std::string bSharp = std::to_string(BSharp3());
    struct Case {
        const char* name;
        // Type 9 runs the same grader with another pairing rule. Of four quarters worth 8 points,
        // C4 and E4 meet equal notes and earn 4; D4 is the one wrong note and F4 the one missing.
        uint16_t type;
        uint16_t mode;
        // With the value 2 the first note counts as given. The answer h@180 then has the same
        // counts as the row with a note left out, {4, 2, 0, 0, 1}, but is reported as nothing
        // entered.
        uint16_t firstGiven;
        std::string example, answer;
        // The rows fit the order possible points, points earned, deductions, wrong, missing. An
        // example note is worth 2, and a left-out note lowers the points earned without a
        // deduction. In the ties row the possible points still count three written example notes,
        // 6, but two pairs are compared, 4, and the surplus E4 costs nothing.
        Counts counts;
        bool nothing;
        // Bits in c4Set must all be present and bits in c4Clear all absent; a bit in neither mask
        // is not checked. The two rows that report nothing entered leave both masks at 0.
        uint32_t c4Set, c4Clear;
    } cases[] = {
        {"right", 6, 1, 0, "lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 q@180 q@188 h@196 |", {6, 6, 0, 0, 0}, false,
         0, kC4PitchErrorsFound | kC4CorrectButForEnharmonic},
        {"B-sharp for C, mode 1", 6, 1, 0, "lock clef 4/4 w@180 |", "clef 4/4 w@" + bSharp + " |", {2, 0, 1, 1, 0}, false,
         kC4PitchErrorsFound, kC4CorrectButForEnharmonic},
        {"B-sharp for C, mode 3", 6, 3, 0, "lock clef 4/4 w@180 |", "clef 4/4 w@" + bSharp + " |", {2, 2, 0, 0, 0}, false,
         kC4CorrectButForEnharmonic, kC4PitchErrorsFound},
        {"a note left out", 6, 1, 0, "lock clef 4/4 h@180 h@188 |", "clef 4/4 h@180 |", {4, 2, 0, 0, 1}, false, 0,
         kC4PitchErrorsFound},
        {"nothing written", 6, 1, 0, "lock clef 4/4 h@180 h@188 |", "clef 4/4 |", {4, 0, 0, 0, 2}, true, 0, 0},
        {"only the given first note", 6, 1, 2, "lock clef 4/4 h@180 h@188 |", "clef 4/4 h@180 |", {4, 2, 0, 0, 1}, true, 0,
         0},
        // Type 9 pairs by time: D4 meets the E4 that starts after it, F4 finds nothing.
        {"type 9 by time", 9, 1, 0, "lock clef 4/4 q@180 q@188 q@196 q@203 |", "clef 4/4 h@180 h@196 |",
         {8, 4, 1, 1, 1}, false, kC4PitchErrorsFound, 0},
        // A tied continuation is no note of its own.
        {"ties", 6, 1, 0, "lock clef 4/4 h@180~ q@180 q@188 |", "clef 4/4 h@180 q@188 q@196 |", {6, 4, 0, 0, 0}, false,
         0, kC4PitchErrorsFound},
    };
    for (const Case& c : cases) {
        SetUpSong({c.example, c.answer});
        activity.identity.activityType = c.type;
        activity.exercise.pitchComparisonMode = c.mode;
        activity.settings.firstItemGiven = c.firstGiven;
        activity.GradeNotesAgainstExample();
        ExpectCounts(c.counts, c.name);
        EXPECT_EQ((activity.exercise.c3Word & kC3StudentEnteredNothing) != 0, c.nothing) << c.name;
        EXPECT_EQ(activity.exercise.c4Word & c.c4Set, c.c4Set) << c.name;
        EXPECT_EQ(activity.exercise.c4Word & c.c4Clear, 0u) << c.name;
        EXPECT_TRUE(Student()->flags & kStaffGraded) << c.name;
    }
}

// The answer is one note short, so C4 meets C4, E4 meets D4, and the example's E4 has no partner.
// The marks land on different staves: a wrong answer on the student's note, a gap on the
// example's.
TEST_F(Grader, NotesMarkTheWrongAnswerAndTheMissedExampleNote)
{
    SetUpSong({"lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 q@180 q@196 |"});
    activity.identity.activityType = 6;
    activity.GradeNotesAgainstExample();
    const auto asked = Notes(Example());
    const auto written = Notes(Student());
    EXPECT_EQ(written[0]->Marks().markBits & kMarkWrong, 0);
    EXPECT_NE(written[1]->Marks().markBits & kMarkWrong, 0) << "E4 where D4 was asked";
    EXPECT_NE(asked[2]->Marks().markBits & kMarkWrong, 0) << "the example note no answer reached";
}

TEST_F(Grader, NotesWalkEveryPairOfStaves)
{
    // Two example staves, each with a student staff below it.
    SetUpSong({"lock clef 4/4 w@180 |", "clef 4/4 w@180 |", "lock clef 4/4 w@188 |", "clef 4/4 w@196 |"});
    activity.identity.activityType = 6;
    activity.GradeNotesAgainstExample();
    // Both pairs add to one set of totals. The first earns its 2 points; the second meets E4 for
    // D4 and brings the deduction and the wrong note. Stopping after the first pair would give {2,
    // 2, 0, 0, 0}.
    ExpectCounts({4, 2 + 0, 1, 1, 0}, "two pairs");
}

// ---- performed notes ---------------------------------------------------------------------

TEST_F(Grader, PerformedNotesCountTheMarksOfThePerformance)
{
    // No performance runs here: the marks and the event index it would leave are set by hand. A
    // note marked kMarkWrong costs a deduction and a wrong note, an unmarked one just a deduction,
    // as in {6, 4, 1, 0, 0}. Both 0x01 and 0x04 earn full points.
    struct Case {
        const char* name;
        std::vector<uint16_t> marks; // of the example notes after the performance
        // An index of 0 means nothing was played, and 2 of the three notes is incomplete. 3 is
        // complete although the list holds a fourth event, the rest.
        uint32_t played;             // the next expected event
        Counts counts;
        bool nothing, incomplete, perfect;
    } cases[] = {
        {"all right", {0x01, 0x01, 0x04}, 3, {6, 6, 0, 0, 0}, false, false, true},
        {"one wrong", {0x01, kMarkWrong, 0x01}, 3, {6, 4, 1, 1, 0}, false, false, false},
        {"one missed", {0x01, 0x01, 0}, 2, {6, 4, 1, 0, 0}, false, true, false},
        {"nothing played", {0, 0, 0}, 0, {6, 0, 3, 0, 0}, true, true, false},
    };
    for (const Case& c : cases) {
        SetUpSong({"lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 |"});
        activity.identity.activityType = 6;
        const auto notes = Notes(Example());
        for (size_t i = 0; i < notes.size(); ++i) {
            auto event = std::make_unique<ExpectedEvent>();
            event->kind = ExpectedEvent::kNote;
            event->noteItem = notes[i];
            notes[i]->SetMark(&StaffItemMarks::markBits, c.marks[i]);
            activity.exercise.expectedEvents.push_back(std::move(event));
        }
        auto rest = std::make_unique<ExpectedEvent>();
        rest->kind = ExpectedEvent::kRest; // no example note: not counted
        activity.exercise.expectedEvents.push_back(std::move(rest));
        activity.exercise.currentEventIndex = c.played;
        activity.GradePerformedNotes();
        ExpectCounts(c.counts, c.name);
        EXPECT_EQ((activity.exercise.c3Word & kC3StudentEnteredNothing) != 0, c.nothing) << c.name;
        EXPECT_EQ((activity.exercise.c4Word & kC4AnswerIsIncomplete) != 0, c.incomplete) << c.name;
        EXPECT_EQ((activity.exercise.c3Word & kC3PerfectScoreForProblem) != 0, c.perfect) << c.name;
        EXPECT_EQ((activity.exercise.c4Word & kC4AnswerHasNoError) != 0, c.perfect) << c.name;
    }
}

// The notes all carry right marks, and the errors come from a count kept during playing. The
// grader must keep that count; clearing it before grading would lose the three errors.
TEST_F(Grader, PerformedNotesWithErrorsCountedWhilePlaying)
{
    SetUpSong({"lock clef 4/4 q@180 h.@188 |", "clef 4/4 |"});
    for (StaffItem* note : Notes(Example())) {
        auto event = std::make_unique<ExpectedEvent>();
        event->noteItem = note;
        note->SetMark(&StaffItemMarks::markBits, 0x01);
        activity.exercise.expectedEvents.push_back(std::move(event));
    }
    activity.exercise.currentEventIndex = 2;
    activity.settings.afterEvaluationAction = 2;
    // Two notes at one point each make 2 possible points, the ceiling for the deduction: min(3, 2)
    // = 2. The error count itself is not cut and stays 3.
    activity.exercise.pointsPerItem = 1;
    activity.exercise.wrongNoteCount = 3; // wrong presses while playing
    activity.GradePerformedNotes();
    EXPECT_EQ(activity.results.deductions, 2) << "three errors, cut to the possible points";
    EXPECT_EQ(activity.exercise.wrongNoteCount, 3u);
    EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError);
}

// ---- transposition and inversion -------------------------------------------------------

TEST_F(Grader, Transpositions)
{
    // The type chooses how the target is found. Type 22 keeps the distance in pitch codes: 180 to
    // 211 is +31, so 188 becomes 219. Type 23 moves by letters: with C going to D, E (196) becomes
    // F (203), a shift of 8 on the first note and 7 on the second. Type 24 goes by the requested
    // key, with the start pitch left at 0.
    struct Case {
        const char* name;
        uint16_t type;
        int startPitch;
        KeyDefinition requested;
        std::string example, answer;
        // The points earned stay at the full 4 in all rows, and errors appear as deductions. A
        // left-out note counts as wrong and as missing but is deducted once; a missing key
        // signature is deducted without a wrong note.
        Counts counts;
        uint32_t c4Set, c4Clear;
    } cases[] = {
        {"by pitch codes, right", 22, 211, {}, "lock clef key 4/4 h@180 h@188 |", "clef key:1 4/4 h@211 h@219 |",
         {4, 4, 0, 0, 0}, kC4AnswerHasNoError, kC4KeySignatureWrong | kC4PitchErrorsFound},
        {"by pitch codes, one wrong", 22, 211, {}, "lock clef key 4/4 h@180 h@188 |", "clef key:1 4/4 h@211 h@227 |",
         {4, 4, 1, 1, 0}, kC4PitchErrorsFound, kC4AnswerHasNoError},
        {"by letters", 23, 188, {}, "lock clef key 4/4 h@180 h@196 |", "clef key 4/4 h@188 h@203 |", {4, 4, 0, 0, 0},
         kC4AnswerHasNoError, kC4PitchErrorsFound},
        {"by key, without its key signature", 24, 0, {1, 1, 0, 0}, "lock clef key 4/4 h@180 h@188 |",
         "clef 4/4 h@211 h@219 |", {4, 4, 1, 0, 0}, kC4KeySignatureWrong | kC4CorrectButForKeySig, kC4AnswerHasNoError},
        {"by key, with its key signature", 24, 0, {1, 1, 0, 0}, "lock clef key 4/4 h@180 h@188 |",
         "clef key:1 4/4 h@211 h@219 |", {4, 4, 0, 0, 0}, kC4AnswerHasNoError,
         kC4KeySignatureWrong | kC4CorrectButForKeySig},
        {"a note left out", 22, 211, {}, "lock clef key 4/4 h@180 h@188 |", "clef key:1 4/4 h@211 |", {4, 4, 1, 1, 1},
         kC4AnswerIsIncomplete, kC4AnswerHasNoError},
    };
    for (const Case& c : cases) {
        SetUpSong({c.example, c.answer});
        activity.identity.activityType = c.type;
        activity.question.startPitch = c.startPitch;
        activity.practice.requestedKey = c.requested;
        activity.question.exampleKey = KeyDefinition{};
        activity.GradeTransposition();
        ExpectCounts(c.counts, c.name);
        EXPECT_EQ(activity.exercise.c4Word & c.c4Set, c.c4Set) << c.name;
        EXPECT_EQ(activity.exercise.c4Word & c.c4Clear, 0u) << c.name;
        EXPECT_EQ(activity.songs.song->staves.size(), 2u) << "the scratch staff never joins the song";
    }
}

TEST_F(Grader, TranspositionWithoutAPairGradesNothing)
{
    SetUpSong({"lock clef 4/4 h@180 h@188 |"});
    activity.identity.activityType = 22;
    // The stale 7 gives the zero below its meaning: with no student staff to pair, the old total
    // must still be cleared.
    activity.results.possiblePoints = 7;
    activity.GradeTransposition();
    EXPECT_EQ(activity.results.possiblePoints, 0u);
    EXPECT_EQ(activity.results.deductions, 0);
}

TEST_F(Grader, Inversions)
{
    // The mirror works by letter steps, not by equal distances in pitch codes. D is 8 above C and
    // becomes B, 7 below (188 to 173); E is 16 above and becomes A, 15 below (196 to 165).
    struct Case {
        const char* name;
        std::string example, answer;
        Counts counts;
    } cases[] = {
        // C D E mirrored about C: C B A.
        {"right", "lock clef key 4/4 q@180 q@188 h@196 |", "clef key 4/4 q@180 q@173 h@165 |", {6, 6, 0, 0, 0}},
        {"one wrong", "lock clef key 4/4 q@180 q@188 h@196 |", "clef key 4/4 q@180 q@188 h@165 |", {6, 6, 1, 1, 0}},
        {"one missed", "lock clef key 4/4 q@180 q@188 h@196 |", "clef key 4/4 q@180 q@173 |", {6, 6, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SetUpSong({c.example, c.answer});
        activity.identity.activityType = 38;
        // A missed note costs this penalty while a wrong one costs 1, so the last row deducts 2
        // and the middle row 1.
        activity.scoring.secondaryErrorPenalty = 2;
        activity.GradeInversion();
        ExpectCounts(c.counts, c.name);
    }
}

// ---- scales ----------------------------------------------------------------------------------

namespace {
// Pitch codes from C4 to C5. A whole step to the next letter adds 8 and a half step 7, so E to F
// goes from 196 to 203. The tests hand the scale to the grader in this rising order for downward
// questions too.
const int kCMajor[] = {180, 188, 196, 203, 211, 219, 227, 234};
std::string ScaleScript(bool down)
{
    std::string script = "clef 4/4";
    for (int i = 0; i < 8; ++i)
        script += " q@" + std::to_string(kCMajor[down ? 7 - i : i]);
    return script + " |";
}
} // namespace

TEST_F(Grader, Scales)
{
    struct Case {
        const char* name;
        uint16_t direction;
        // Mode 1 gives one award for the whole scale, so 3 points are possible; mode 2 gives 3 for
        // each of eight notes, 24. The wrong direction costs the entire 3 in mode 1, and 8 times
        // the direction penalty of 2, 16, in mode 2.
        uint16_t scoringMode;
        std::string answer;
        // The penalty is not cut to the possible points: the nine-note answer loses 8 where 3 are
        // possible. A reversed scale is a fault of direction, not of pitch, so its errors stay 0.
        int32_t possible, penalty, errors; // the penalty holds one per missing note
        uint32_t c4Set, c4Clear;
    } cases[] = {
        {"up, right", 1, 1, ScaleScript(false), 3, 0, 0, kC4AnswerHasNoError | kC4StartNoteIsCorrect,
         kC4CorrectButForDirection},
        {"down, right", 2, 1, ScaleScript(true), 3, 0, 0, kC4AnswerHasNoError, kC4CorrectButForDirection},
        {"downwards where upwards is asked, one award", 1, 1, ScaleScript(true), 3, 3, 0,
         kC4CorrectButForDirection, kC4AnswerHasNoError},
        {"downwards where upwards is asked, per element", 1, 2, ScaleScript(true), 24, 16, 0,
         kC4CorrectButForDirection, kC4AnswerHasNoError},
        // The notes written are right: only the missing ones cost.
        {"two notes short", 1, 2, "clef 4/4 q@180 q@188 q@196 q@203 q@211 q@219 |", 24, 2, 0,
         kC4AnswerIsIncomplete | kC4AnswerHasNoError, kC4CorrectButForDirection},
        // An answer longer than the scale counts every scale note missing.
        {"one note too many", 1, 1, "clef 4/4 q@180 q@188 q@196 q@203 q@211 q@219 q@227 q@234 q@242 |", 3, 8, 0,
         kC4AnswerHasNoError, kC4AnswerIsIncomplete},
    };
    for (const Case& c : cases) {
        // The example staff has no notes. The scale asked for comes from examplePitches, with
        // exampleNoteCount saying how many entries count.
        SetUpSong({"lock clef 4/4 |", c.answer});
        activity.identity.activityType = 7;
        activity.question.answerDirection = c.direction;
        activity.question.expectedScaleType = 1;
        activity.question.startPitch = kC4;
        activity.question.exampleNoteCount = 8;
        activity.scoring.scoringMode = c.scoringMode;
        activity.scoring.directionPenalty = 2;
        activity.exercise.pointsPerItem = 3;
        std::copy(std::begin(kCMajor), std::end(kCMajor), activity.draws.examplePitches);
        activity.GradeScale();
        EXPECT_EQ(activity.results.possiblePoints, static_cast<uint32_t>(c.possible)) << c.name;
        EXPECT_EQ(activity.results.deductions, c.penalty) << c.name;
        EXPECT_EQ(activity.exercise.wrongNoteCount, static_cast<uint32_t>(c.errors)) << c.name;
        EXPECT_EQ(activity.exercise.c4Word & c.c4Set, c.c4Set) << c.name;
        EXPECT_EQ(activity.exercise.c4Word & c.c4Clear, 0u) << c.name;
    }
}

TEST_F(Grader, ScaleOfAnotherTypeMarksEachNoteOffTheScale)
{
    // The third note is 195 instead of 196 and the other seven agree, so scoring per element finds
    // one error and takes one point.
    SetUpSong({"lock clef 4/4 |", "clef 4/4 q@180 q@188 q@195 q@203 q@211 q@219 q@227 q@234 |"});
    activity.identity.activityType = 7;
    activity.question.expectedScaleType = 1;
    activity.question.startPitch = kC4;
    activity.question.answerDirection = 1;
    activity.question.exampleNoteCount = 8;
    activity.scoring.scoringMode = 2;
    std::copy(std::begin(kCMajor), std::end(kCMajor), activity.draws.examplePitches);
    activity.GradeScale();
    EXPECT_EQ(activity.exercise.wrongNoteCount, 1u) << "E flat for E";
    EXPECT_EQ(activity.results.deductions, 1);
    EXPECT_NE(Notes(Student())[2]->Marks().markBits & kMarkWrong, 0);
    EXPECT_TRUE(activity.exercise.c4Word & kC4PitchErrorsFound);
}

// A descending scale graded twice (a retry) is right both times: the
// question's scale is not reversed by the first grading.
TEST_F(Grader, ADescendingScaleAnsweredAgainIsRightAgain)
{
    SetUpSong({"lock clef 4/4 |", ScaleScript(true)});
    activity.identity.activityType = 7;
    activity.exercise.questionMode = 3;
    activity.exercise.pitchComparisonMode = 1;
    activity.question.answerDirection = 2;
    activity.question.expectedScaleType = 1;
    activity.question.startPitch = kC4;
    activity.question.exampleNoteCount = 8;
    activity.scoring.scoringMode = 2;
    activity.settings.afterEvaluationAction = 4; // the student may answer again
    std::copy(std::begin(kCMajor), std::end(kCMajor), activity.draws.examplePitches);
    for (int round = 0; round < 2; ++round) {
        activity.EvaluateExample();
        EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError) << "round " << round;
        EXPECT_EQ(activity.exercise.wrongNoteCount, 0u) << "round " << round;
        EXPECT_EQ(activity.results.examplePoints, 16) << "round " << round;
        // Element 0 is still the low C4. Had the descending question turned the array round in
        // place, it would hold C5 here and the second round would compare with a rising scale.
        EXPECT_EQ(activity.draws.examplePitches[0], kC4) << "round " << round;
        // A retry begins with answered at 0, so the second round must not inherit the value left
        // by the first.
        activity.exercise.answered = 0;
    }
}
