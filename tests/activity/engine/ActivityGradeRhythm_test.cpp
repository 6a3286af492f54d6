// The rhythm, bar-line and notation graders as tables of small songs:
// rhythms with and without bar lines, bar lines alone, beams by meter,
// respelled notes and key signatures.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/Grading.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/activity/engine/GraderFixture.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using namespace GraderTest;

namespace {
// The student writes bar lines with a tool: the grader keeps them as written.
void OfferBarlineTool(Activity& activity) { activity.ToolList(kToolSetBarline) = {1}; }

// Returns the first item of that kind in list order, or null when the staff has none. The callers
// below use the result without a null test, so their scripts must contain such an item.
StaffItem* FirstOfKind(Staff* staff, int kind)
{
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kind)
            return item;
    return nullptr;
}
} // namespace

// ---- rhythm ----------------------------------------------------------------------------------

TEST_F(Grader, Rhythms)
{
    struct Case {
        const char* name;
        std::string example, answer;
        // The bar line is an item too, so three notes and one bar line give 8 possible points.
        // Wrong items leave the points earned at 8 and cost a deduction; missing ones cost both,
        // so two missing leave 2 x (4 - 2) = 4 points with 2 deductions.
        Counts counts;
        // The two counts can differ: a rest in place of a quarter is one wrong item but two
        // duration errors, one from each pass.
        uint32_t wrongItems, durationErrors;
        bool perfect, incomplete;
    } cases[] = {
        {"right", "lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 q@180 q@188 h@196 |", {8, 8, 0, 0, 0}, 0, 0, true,
         false},
        // The first quarter meets a longer note, the second finds nothing.
        {"a half for two quarters", "lock clef 4/4 q@180 q@180 h@196 |", "clef 4/4 h@180 h@196 |", {8, 8, 1, 1, 0}, 1,
         1, false, false},
        // The rest is shorter than nothing matched (0), and the second pass
        // finds a note where the rest stands.
        {"a rest at a note's beat", "lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 -q q@188 h@196 |", {8, 8, 1, 1, 0},
         1, 2, false, false},
        // The bar line and the half note are both missing.
        {"the end left out", "lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 q@180 q@188", {8, 4, 2, 0, 2}, 0, 0, false,
         true},
    };
    for (const Case& c : cases) {
        SetUpSong({c.example, c.answer});
        OfferBarlineTool(activity);
        activity.identity.activityType = 8;
        activity.GradeRhythm();
        ExpectCounts(c.counts, c.name);
        EXPECT_EQ(activity.grading.wrongItemCount, static_cast<int32_t>(c.wrongItems)) << c.name;
        EXPECT_EQ(activity.exercise.durationErrorCount, c.durationErrors) << c.name;
        EXPECT_EQ((activity.exercise.c3Word & kC3PerfectScoreForProblem) != 0, c.perfect) << c.name;
        EXPECT_EQ((activity.exercise.c4Word & kC4AnswerIsIncomplete) != 0, c.incomplete) << c.name;
        EXPECT_EQ((activity.exercise.c4Word & kC4DurationErrorsFound) != 0, c.durationErrors != 0) << c.name;
    }
}

TEST_F(Grader, ARhythmRestAtANotesBeatIsMarked)
{
    SetUpSong({"lock clef 4/4 q@180 q@188 h@196 |", "clef 4/4 -q q@188 h@196 |"});
    OfferBarlineTool(activity);
    activity.identity.activityType = 8;
    activity.GradeRhythm();
    // The counts in the table cannot show where the error lands; here it must be on the rest the
    // student wrote.
    EXPECT_NE(FirstOfKind(Student(), kStaffItemRest)->Marks().markBits & kMarkWrong, 0);
}

// Each bar line the answer leaves out is one missing item, counted once.
TEST_F(Grader, RhythmCountsEachMissingBarLineOnce)
{
    struct Case {
        const char* answer;
        uint32_t missing;
    } cases[] = {
        {"clef 4/4 q@180 q@188 h@196 | w@180 |", 0},
        {"clef 4/4 q@180 q@188 h@196 w@180 |", 1},
        {"clef 4/4 q@180 q@188 h@196 w@180", 2},
    };
    for (const Case& c : cases) {
        SetUpSong({"lock clef 4/4 q@180 q@188 h@196 | w@180 |", c.answer});
        OfferBarlineTool(activity);
        activity.identity.activityType = 8;
        activity.GradeRhythm();
        EXPECT_EQ(activity.exercise.missingCount, c.missing) << c.answer;
        EXPECT_EQ(activity.results.possiblePoints, 12u) << c.answer;
        // Four notes and two bar lines make six items, 12 points. One missing bar line leaves 2 x
        // (6 - 1) = 10 and two leave 8; counting the same gap twice would already give 8 in the
        // second row.
        EXPECT_EQ(activity.results.examplePoints, 2 * (6 - static_cast<int32_t>(c.missing))) << c.answer;
        EXPECT_EQ(activity.results.deductions, static_cast<int32_t>(c.missing)) << c.answer;
        EXPECT_EQ((activity.exercise.c4Word & kC4AnswerIsIncomplete) != 0, c.missing != 0) << c.answer;
    }
}

TEST_F(Grader, RhythmOfType43LeavesTheBarLinesAlone)
{
    SetUpSong({"lock clef 4/4 q@180 q@188 h@196 | w@180 |", "clef 4/4 q@180 q@188 h@196 w@180"});
    OfferBarlineTool(activity);
    // The tool is offered just as for type 8, so the type alone makes the difference: four notes
    // at 2 points make 8, and the two absent bar lines are not held against the answer.
    activity.identity.activityType = 43;
    activity.GradeRhythm();
    EXPECT_EQ(activity.exercise.missingCount, 0u);
    EXPECT_EQ(activity.results.possiblePoints, 8u);
}

// ---- bar lines -------------------------------------------------------------------------------

TEST_F(Grader, BarLines)
{
    struct Case {
        const char* name;
        const char* answer;
        // A bar line left out costs 1. One in the wrong place costs 2, since the right place is
        // empty as well. With no right bar line the full 4 points go, more than the two missing
        // ones add up to, and the answer counts as nothing entered. An extra bar line after the
        // example's last is free.
        int32_t penalty;
        uint32_t missing;
        int32_t wrong;
        bool nothing, barError;
    } cases[] = {
        {"right", "clef 4/4 q@180 q@188 h@196 | w@180 |", 0, 0, 0, false, false},
        {"one after the example's last", "clef 4/4 q@180 q@188 h@196 | w@180 | w@180 |", 0, 0, 0, false, false},
        {"one missing", "clef 4/4 q@180 q@188 h@196 w@180 |", 1, 1, 0, false, true},
        {"one in the wrong place", "clef 4/4 q@180 q@188 | h@196 w@180 |", 2, 1, 1, false, true},
        {"no right bar line", "clef 4/4 q@180 q@188 h@196 w@180", 4, 2, 0, true, true},
    };
    for (const Case& c : cases) {
        SetUpSong({"lock clef 4/4 q@180 q@188 h@196 | w@180 |", c.answer});
        activity.identity.activityType = 27;
        // The return value is 2 in all rows, as many as the example has bar lines, so it says
        // nothing about the answer; the errors are read from the fields.
        EXPECT_EQ(activity.GradeBarlines(), 2) << c.name;
        EXPECT_EQ(activity.results.possiblePoints, 4u) << c.name;
        EXPECT_EQ(activity.results.examplePoints, 4) << c.name;
        EXPECT_EQ(activity.results.deductions, c.penalty) << c.name;
        EXPECT_EQ(activity.exercise.missingCount, c.missing) << c.name;
        EXPECT_EQ(activity.grading.wrongItemCount, c.wrong) << c.name;
        EXPECT_EQ((activity.exercise.c3Word & kC3StudentEnteredNothing) != 0, c.nothing) << c.name;
        EXPECT_EQ((activity.exercise.c4Word & kC4BarlineErrorFound) != 0, c.barError) << c.name;
    }
}

TEST_F(Grader, AMissingBarLineIsMarkedOnTheExample)
{
    SetUpSong({"lock clef 4/4 q@180 q@188 h@196 | w@180 |", "clef 4/4 q@180 q@188 | h@196 w@180 |"});
    activity.identity.activityType = 27;
    activity.GradeBarlines();
    // The two sides use different bits: the gap is kMarkAttention on the example's bar line, the
    // misplaced one kMarkWrong on the student's. The first bar line comes after E4 in the example
    // but after D4 in the answer.
    EXPECT_NE(FirstOfKind(Example(), kStaffItemBar)->Marks().markBits & kMarkAttention, 0);
    EXPECT_NE(FirstOfKind(Student(), kStaffItemBar)->Marks().markBits & kMarkWrong, 0);
}

// ---- beams -----------------------------------------------------------------------------------

TEST_F(Grader, BeamsByMeter)
{
    struct Case {
        const char* name;
        const char* answer;
        bool beamed;
        // Flagged notes are the eighths and sixteenths, worth 2 points each. Six eighths in 6/8
        // make 12 possible points and, with five errors, 2 x (6 - 5) = 2 earned. Eighths on either
        // side of a beat, as in q. e e q., may stay apart without an error.
        int flagged, errors;
    } cases[] = {
        {"4/4 two eighths unbeamed", "clef 4/4 e@180 e@188 q@196 h@203 |", false, 2, 2},
        {"4/4 two eighths beamed", "clef 4/4 e@180 e@188 q@196 h@203 |", true, 2, 0},
        {"4/4 eighths on beat two, beamed", "clef 4/4 q@180 e@188 e@196 h@203 |", true, 2, 0},
        {"4/4 a lone eighth off the beat", "clef 4/4 e@180 q@188 e@196 h@203 |", false, 2, 0},
        {"4/4 eighths around a beat, apart", "clef 4/4 q.@180 e@188 e@196 q.@203 |", false, 2, 0},
        {"4/4 sixteenths beamed", "clef 4/4 s@180 s@188 s@196 s@203 q@180 h@188 |", true, 4, 0},
        {"4/4 sixteenths unbeamed", "clef 4/4 s@180 s@188 s@196 s@203 q@180 h@188 |", false, 4, 4},
        {"3/4 four eighths beamed", "clef 3/4 e@180 e@188 e@196 e@203 q@211 |", true, 4, 0},
        {"3/4 four eighths unbeamed", "clef 3/4 e@180 e@188 e@196 e@203 q@211 |", false, 4, 4},
        // Each eighth of 6/8 starts a beat of its own here: every eighth
        // followed by another must begin a beam, the last need not.
        {"6/8 six eighths unbeamed", "clef 6/8 e@180 e@188 e@196 e@203 e@211 e@219 |", false, 6, 5},
    };
    for (const Case& c : cases) {
        SetUpSong({c.answer});
        activity.identity.activityType = 45;
        // Beaming works on the finished song and must come before grading; the rows without it
        // leave the flags separate.
        if (c.beamed)
            StaffAt(0)->Autobeam();
        activity.GradeBeaming();
        EXPECT_EQ(activity.results.possiblePoints, static_cast<uint32_t>(2 * c.flagged)) << c.name;
        EXPECT_EQ(activity.results.examplePoints, 2 * (c.flagged - c.errors)) << c.name;
        EXPECT_EQ(activity.results.deductions, c.errors) << c.name;
        EXPECT_EQ(activity.exercise.wrongNoteCount, static_cast<uint32_t>(c.errors)) << c.name;
        EXPECT_EQ((activity.exercise.c4Word & kC4AnswerHasNoError) != 0, c.errors == 0) << c.name;
        int marked = 0;
        for (StaffItem* note : Notes(StaffAt(0)))
            marked += (note->Marks().markBits & kMarkAttention) != 0;
        // As many notes are marked as errors counted, so no two errors share a note.
        EXPECT_EQ(marked, c.errors) << c.name;
    }
}

TEST_F(Grader, BeamingWithoutAStudentStaffIsPerfectWithoutPoints)
{
    SetUpSong({"lock clef 4/4 e@180 e@188 q@196 h@203 |"});
    activity.GradeBeaming();
    EXPECT_EQ(activity.results.possiblePoints, 0u);
    EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError);
    EXPECT_TRUE(activity.exercise.c3Word & kC3PerfectScoreForProblem);
}

// ---- respelled notes and key signatures -------------------------------------------------------

TEST_F(Grader, RespelledNotes)
{
    // With no alternate pitch on any note there is nothing to compare, and 2 points are granted in
    // full instead of a result of 0 out of 0.
    SetUpSong({"clef 4/4 q@180 q@188 h@196 |"});
    activity.identity.activityType = 29;
    activity.GradeRespelledNotes();
    EXPECT_EQ(activity.results.possiblePoints, 2u) << "nothing to respell";
    EXPECT_EQ(activity.results.examplePoints, 2);
    EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError);

    SetUpSong({"clef 4/4 q@180 q@188 h@196 |"});
    const auto notes = Notes(StaffAt(0));
    // A note takes part when it has an alternate pitch, which is the spelling asked for. Note 0 is
    // 180 and asks for 180, right; note 1 is 188 and asks for B#3, wrong. Note 2 has none, so two
    // notes make 4 possible points.
    notes[0]->SetAlternatePitchFlagged(180); // written as asked
    notes[1]->SetAlternatePitchFlagged(BSharp3());
    activity.GradeRespelledNotes();
    EXPECT_EQ(activity.results.possiblePoints, 4u);
    EXPECT_EQ(activity.results.examplePoints, 2);
    EXPECT_EQ(activity.results.deductions, 1);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 1u);
    EXPECT_NE(notes[0]->Marks().markBits & kMarkRight, 0);
    EXPECT_NE(notes[1]->Marks().markBits & kMarkWrong, 0);
    EXPECT_EQ(notes[2]->Marks().markBits, 0) << "not to respell";
    EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError);
}

TEST_F(Grader, EveryStudentStaffOfKeySignatureSymbolsIsGraded)
{
    SetUpSong({"lock clef", "clef", "clef", "clef"});
    activity.identity.activityType = 32;
    activity.music.key.keySignature = 1;
    // Staff 0 is the locked example, so the sharps go on staves 1 to 3. Grading just the first of
    // these would give 2 points instead of 6.
    for (size_t i = 1; i < 4; ++i) {
        auto* sharp = new StaffItemSymbol(242, StaffAt(i));
        sharp->SetMark(&StaffItemMarks::verticalOffset, -104); // the first sharp of the treble clef
        StaffAt(i)->AppendItem(sharp);
    }
    activity.GradeKeySignatureStaves();
    EXPECT_EQ(activity.results.possiblePoints, 6u) << "one sharp on each of three staves";
    EXPECT_EQ(activity.results.examplePoints, 6);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 0u);
}

TEST_F(Grader, TheCorrectKeySignatureIsWrittenBesideTheStudents)
{
    SetUpSong({"lock clef key 4/4 w@180 |", "clef key 4/4 w@180 |"});
    // The second value is the keySignature, read back as 2 at the end.
    activity.practice.requestedKey = KeyDefinition{1, 2, 0, 0};
    activity.MarkStudentKeySignature();
    StaffItem* written = FirstOfKind(Student(), kStaffItemKeySignature);
    EXPECT_NE(written->Marks().markBits & kMarkAttention, 0);
    activity.WriteCorrectKeySignature();
    StaffItem* added = written->GetNext();
    // The new signature must come directly after the student's. In the script the meter follows
    // the key, so if nothing were inserted the next item would be the 4/4, and the test would stop
    // here before GetKey reads it.
    ASSERT_EQ(added->kind, kStaffItemKeySignature);
    KeyDefinition key;
    added->GetKey(&key);
    EXPECT_EQ(key.keySignature, 2);
}
