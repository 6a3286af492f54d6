// The interval and chord graders: intervals by activity type and mode,
// chords written as the student's chord, spelled here from music theory
// (outside the identifier's tables) in every inversion over several roots,
// and the comparison of chord tones.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/music/Pitch.h"
#include "tests/activity/engine/GraderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace CantavoCore;
using namespace GraderTest;

namespace {
// Letters A 0 ... G 6.
constexpr int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;

// A spelled note; octave 4 is the block of middle C (C to the B above it).
int Note(int letter, int accidental, int octave)
{
    // Middle C's block starts at A below it: A and B belong to the block
    // above their octave number.
    const int block = octave - (letter <= B ? 0 : 1) + (kC4 / kPitchCodesPerOctave - 3);
    // C to G take one block less than their octave number. With base = kC4 / kPitchCodesPerOctave,
    // C 4 gives 4 - 1 + base - 3 = base, and B 3 gives 3 - 0 + base - 3, the same block, while A 4
    // lands in base + 1. That is why the B flat chords below start at octave 3 and still lie just
    // under middle C.
    return Spelled(letter, accidental, block);
}

// Writes the student's answer as one whole-note chord in a 4/4 bar: codes 180, 196 and 211 become
// "clef 4/4 w@180+196+211 |". The vector must hold at least one pitch, because the first is read
// without a check.
std::string ChordScript(const std::vector<int>& pitches)
{
    std::string script = "clef 4/4 w@" + std::to_string(pitches[0]);
    // Starts at 1 because the first pitch has already opened the chord; a single pitch skips the
    // loop and leaves a plain whole note.
    for (size_t i = 1; i < pitches.size(); ++i)
        script += "+" + std::to_string(pitches[i]);
    return script + " |";
}

// Tone k of the chord raised an octave for each inversion step.
std::vector<int> Inverted(std::vector<int> tones, int inversion)
{
    // C4 E4 G4 becomes E4 G4 C5, then G4 C5 E5; inversion 0 returns the tones as given. A chord
    // wider than an octave comes out unsorted: the ninth chord C4 E4 G4 Bb4 D5 turns into E4 G4
    // Bb4 D5 C5, with the root listed after the ninth but sounding below it. For the voicings used
    // here the front tone is still the bass.
    for (int i = 0; i < inversion; ++i) {
        // The raised copy is appended before the original is erased; the other way round, front()
        // would already be the next tone.
        tones.push_back(tones.front() + kPitchCodesPerOctave);
        tones.erase(tones.begin());
    }
    return tones;
}

// Ask sets only the question side. The answer comes from the second staff of the song, or a test
// puts it into grading.answerPitches. Tests that use Ask call SetUpSong first, then Ask, then
// change the scoring values they need, and grade last.
struct ChordGrader : Grader {
    // The question: the example chord, its code and root by the identifier.
    void Ask(const std::vector<int>& example, uint16_t type, uint16_t mode)
    {
        // All slots are cleared first, so a triad asked after a seventh chord does not keep that
        // chord's fourth tone.
        std::fill(std::begin(activity.draws.examplePitches), std::end(activity.draws.examplePitches), int16_t{0});
        uint16_t pitches[6] = {};
        // At most six tones are taken, the size of pitches, and the slots after the last tone stay
        // zero. The longest chord asked here has five.
        for (size_t i = 0; i < example.size() && i < 6; ++i) {
            activity.draws.examplePitches[i] = static_cast<int16_t>(example[i]);
            pitches[i] = static_cast<uint16_t>(example[i]);
        }
        ChordIdentifier identifier;
        identifier.intervalMode = 1;
        int code = identifier.IdentifyByIntervalTable(pitches);
        // A code above 500 is brought down by 500, so 524 and 24 give the same expected code; 500
        // itself is left as it is.
        activity.question.expectedChordCode = code > 500 ? code - 500 : code;
        // The integer division followed by the multiplication drops middle C's position inside its
        // block and leaves the first code of that block, to which the root is added. GetRoot() has
        // to be read after the identification above.
        activity.question.expectedRoot = kC4 / kPitchCodesPerOctave * kPitchCodesPerOctave + identifier.GetRoot();
        activity.identity.activityType = type;
        activity.exercise.pitchComparisonMode = mode;
        // The flag has to agree with the mode: off for 1 and 2, on for 3 and 4. The interval tests
        // that use modes 3 and 4 set the same pair by hand.
        activity.exercise.compareByKey = mode >= 3;
    }
};
} // namespace

// ---- chords ----------------------------------------------------------------------------------

TEST_F(ChordGrader, ChordsSpelledByHandGradeRightInEveryInversionAndMode)
{
    // Spelling matters here as much as sound: the German sixth on A flat ends in F sharp, where a
    // dominant seventh on the same root would have G flat. The tones must be listed upwards from
    // the root, since Inverted takes the front one as the bass.
    struct Chord {
        const char* name;
        std::vector<int> tones; // root position, from the root up
    } chords[] = {
        {"C major", {Note(C, 0, 4), Note(E, 0, 4), Note(G, 0, 4)}},
        {"C minor", {Note(C, 0, 4), Note(E, -1, 4), Note(G, 0, 4)}},
        {"F# major", {Note(F, 1, 4), Note(A, 1, 4), Note(C, 1, 5)}},
        {"F# diminished", {Note(F, 1, 4), Note(A, 0, 4), Note(C, 0, 5)}},
        {"Bb major", {Note(B, -1, 3), Note(D, 0, 4), Note(F, 0, 4)}},
        {"Bb augmented", {Note(B, -1, 3), Note(D, 0, 4), Note(F, 1, 4)}},
        {"Eb major", {Note(E, -1, 4), Note(G, 0, 4), Note(B, -1, 4)}},
        {"C dominant seventh", {Note(C, 0, 4), Note(E, 0, 4), Note(G, 0, 4), Note(B, -1, 4)}},
        {"F# minor seventh", {Note(F, 1, 4), Note(A, 0, 4), Note(C, 1, 5), Note(E, 0, 5)}},
        {"Bb major seventh", {Note(B, -1, 3), Note(D, 0, 4), Note(F, 0, 4), Note(A, 0, 4)}},
        {"Eb half-diminished seventh", {Note(E, -1, 4), Note(G, -1, 4), Note(B, -2, 4), Note(D, -1, 5)}},
        {"C added sixth", {Note(C, 0, 4), Note(E, 0, 4), Note(G, 0, 4), Note(A, 0, 4)}},
        {"C dominant ninth", {Note(C, 0, 4), Note(E, 0, 4), Note(G, 0, 4), Note(B, -1, 4), Note(D, 0, 5)}},
        {"Ab German sixth", {Note(A, -1, 3), Note(C, 0, 4), Note(E, -1, 4), Note(F, 1, 4)}},
        {"Ab Italian sixth", {Note(A, -1, 3), Note(C, 0, 4), Note(F, 1, 4)}},
    };
    // A chord has as many voicings as tones, but no more than four are tried, so the ninth chord
    // is not tested with its ninth in the bass. The 8 three-note chords, 6 four-note chords and
    // the ninth chord make 24 + 24 + 4 = 52 voicings, each graded in 4 modes.
    for (const Chord& chord : chords)
        for (int inversion = 0; inversion < static_cast<int>(chord.tones.size()) && inversion < 4; ++inversion)
            for (uint16_t mode = 1; mode <= 4; ++mode) {
                // The same vector is both the question and the written answer, so a failure points
                // to the grader reading the staff differently from the way Ask identified these
                // pitches.
                const std::vector<int> voiced = Inverted(chord.tones, inversion);
                SetUpSong({"lock clef 4/4 |", ChordScript(voiced)});
                Ask(voiced, 18, mode);
                activity.GradeChord();
                EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError)
                    << chord.name << " inversion " << inversion << " mode " << mode;
                // Two points go to the chord as a whole, whether it has three tones or five.
                EXPECT_EQ(activity.results.examplePoints, 2) << chord.name << " inversion " << inversion;
                EXPECT_EQ(activity.results.deductions, 0) << chord.name << " inversion " << inversion;
            }
}

// Each case departs from the question in one respect: the bass, the quality of the third, or the
// spelling of the third. The grader should set the bit for that one difference, give no points and
// still take the penalty.
TEST_F(ChordGrader, WrongChords)
{
    const std::vector<int> cMajor = {kC4, Note(E, 0, 4), Note(G, 0, 4)};
    const std::vector<int> cMinor = {kC4, Note(E, -1, 4), Note(G, 0, 4)};
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<int> asked, written;
        uint32_t c4;
    } cases[] = {
        {"type 18 in root position where the first inversion is asked", 18, Inverted(cMajor, 1), cMajor,
         kC4ChordCorrectButForInversion},
        {"type 17 with a minor third", 17, cMajor, cMinor, kC4ChordCorrectButForType},
        {"type 16 spelled another way", 16, cMajor, {kC4, Spelled(F, -1), Note(G, 0, 4)}, kC4CorrectButForEnharmonic},
    };
    for (const Case& c : cases) {
        SetUpSong({"lock clef 4/4 |", ChordScript(c.written)});
        Ask(c.asked, c.type, 2); // by pitch class: the inversion's octaves do not count
        // The penalty is larger than the 2 points a right chord earns, so the deduction of 3
        // expected below shows that it is not cut down to the chord's worth.
        activity.scoring.errorPenalty = 3;
        activity.GradeChord();
        // Masked with the expected bit, so other bits set beside it do not fail the case.
        EXPECT_EQ(activity.exercise.c4Word & c.c4, c.c4) << c.name;
        EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError) << c.name;
        EXPECT_EQ(activity.results.examplePoints, 0) << c.name;
        EXPECT_EQ(activity.results.deductions, 3) << c.name;
        // The wrong chord is one mistake, not one for each tone, so the penalty of 3 is taken
        // once.
        EXPECT_EQ(activity.exercise.wrongNoteCount, 1u) << c.name;
    }
}

TEST_F(ChordGrader, PerElementScoringCountsTheChordTones)
{
    const std::vector<int> seventh = {kC4, Note(E, 0, 4), Note(G, 0, 4), Note(B, -1, 4)};
    SetUpSong({"lock clef 4/4 |", ChordScript(seventh)});
    Ask(seventh, 18, 1);
    activity.scoring.scoringMode = 2;
    activity.GradeChord();
    // Scoring mode 2 gives 2 points to each of the four tones, 8 in all; without it a right
    // seventh chord earns 2.
    EXPECT_EQ(activity.results.examplePoints, 4 * 2);
}

TEST_F(ChordGrader, NothingWrittenIsNothingEntered)
{
    // The second staff has a clef and a meter but no note. An empty answer must be reported as
    // empty, and it must not pass as an answer without errors either.
    SetUpSong({"lock clef 4/4 |", "clef 4/4 |"});
    Ask({kC4, Note(E, 0, 4), Note(G, 0, 4)}, 17, 1);
    activity.GradeChord();
    EXPECT_TRUE(activity.exercise.c3Word & kC3StudentEnteredNothing);
    EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError);
}

// CompareChordTones is symmetric, and in mode 2 blind to octave and doubling.
TEST_F(ChordGrader, ChordTonesCompareSymmetricallyAndByClassInMode2)
{
    // The fixed seed gives the same 300 rounds on each run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(85);
    const int naturals[] = {Note(C, 0, 4), Note(D, 0, 4), Note(E, 0, 4), Note(F, 0, 4), Note(G, 0, 4),
                            Note(A, 0, 4), Note(B, 0, 4)};
    auto draw = [&](std::vector<int>& out) {
        out.clear();
        // One to four tones are drawn with repeats, so a set such as C4 C4 G4 can occur and
        // doublings are covered too.
        const int n = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < n; ++i)
            out.push_back(naturals[random() % 7]);
    };
    // Both arrays are cleared before copying, because the two sets can differ in length and tones
    // left from a longer set would join a shorter one. The lengths are not checked against the
    // arrays, so callers must keep the sets short; the longest here has five tones.
    auto load = [&](const std::vector<int>& example, const std::vector<int>& answer) {
        std::fill(std::begin(activity.draws.examplePitches), std::end(activity.draws.examplePitches), int16_t{0});
        std::fill(std::begin(activity.grading.answerPitches), std::end(activity.grading.answerPitches), uint16_t{0});
        std::copy(example.begin(), example.end(), activity.draws.examplePitches);
        std::copy(answer.begin(), answer.end(), activity.grading.answerPitches);
    };
    std::vector<int> a, b;
    for (int round = 0; round < 300; ++round) {
        draw(a);
        draw(b);
        for (int mode = 1; mode <= 4; ++mode) {
            load(a, b);
            // The result is kept before the sets change places, since the arrays hold one pair at
            // a time.
            const bool ab = activity.CompareChordTones(mode);
            load(b, a);
            EXPECT_EQ(ab, activity.CompareChordTones(mode)) << "round " << round << " mode " << mode;
        }
        // The same classes in other octaves, with a doubling added.
        std::vector<int> moved;
        // Each tone stays or goes up an octave at random, and the first is then doubled an octave
        // below itself. C4 G4 may become C5 G4 C3: three codes, but still only the classes C and
        // G.
        for (int p : a)
            moved.push_back(p + kPitchCodesPerOctave * static_cast<int>(random() % 2));
        moved.push_back(a.front() - kPitchCodesPerOctave);
        load(a, moved);
        EXPECT_TRUE(activity.CompareChordTones(2)) << "round " << round;
    }
    // The example's C5 has no partner in the answer, yet mode 1 accepts the pair because C4 comes
    // first among the Cs on both sides. In the next pair the example's only C is C5 against C4,
    // and the same mode refuses it.
    load({kC4, Note(E, 0, 4), Note(G, 0, 4), kC5}, {kC4, Note(E, 0, 4), Note(G, 0, 4)});
    EXPECT_TRUE(activity.CompareChordTones(1)) << "the first C of each set is the same code";
    load({kC5, Note(E, 0, 4), Note(G, 0, 4)}, {kC4, Note(E, 0, 4), Note(G, 0, 4)});
    EXPECT_FALSE(activity.CompareChordTones(1));
    EXPECT_FALSE(activity.CompareChordTones(7)) << "other modes never match";
    load({}, {kC4});
    EXPECT_FALSE(activity.CompareChordTones(2)) << "an empty example";
}

// ---- intervals --------------------------------------------------------------------------------

namespace {
// The 500 offset is removed as in Ask, so the result can serve as expectedIntervalCode. The
// pitches are passed on in the order given, and the four slots after them stay zero.
int IntervalCodeOf(int low, int high)
{
    ChordIdentifier identifier;
    uint16_t pair[6] = {static_cast<uint16_t>(low), static_cast<uint16_t>(high)};
    const int code = identifier.IntervalCode(pair);
    return code > 500 ? code - 500 : code;
}
} // namespace

// The answers go straight into grading.answerPitches over a student's staff without notes, so
// these cases test the grading rules and not the reading of a staff. The question stays C4 up to
// E4; the type, the mode and the answer change.
TEST_F(ChordGrader, Intervals)
{
    const int majorThird = IntervalCodeOf(kC4, Note(E, 0, 4));
    // D4 up to F sharp 4 appears twice to set two types apart: type 6 refuses it for its start
    // note, type 13 accepts it as a major third. A flat 3 with C4 is a major third as well, but
    // below the start note, so type 15 finds the size right and the direction wrong.
    struct Case {
        const char* name;
        uint16_t type, mode;
        std::vector<int> answer;
        bool right;
        uint32_t c4;
        int32_t penalty;
        bool waiting;
    } cases[] = {
        {"type 6 right", 6, 1, {kC4, Note(E, 0, 4)}, true, kC4AnswerHasNoError | kC4StartNoteIsCorrect, 0, true},
        {"type 6 from another start note", 6, 1, {kD4, Note(F, 1, 4)}, false, kC4CorrectButForStartNote, 2, true},
        {"type 6 another size", 6, 1, {kC4, Note(F, 0, 4)}, false, 0, 2, false},
        {"type 15 downwards where upwards is asked", 15, 1, {Note(A, -1, 3), kC4}, false,
         kC4CorrectButForDirection | kC4WantedUpGotDown, 5, true},
        {"type 15 right", 15, 1, {kC4, Note(E, 0, 4)}, true, kC4AnswerHasNoError, 0, true},
        {"type 13 right", 13, 1, {kD4, Note(F, 1, 4)}, true, kC4AnswerHasNoError, 0, true},
        {"type 13 in mode 2 is not graded", 13, 2, {kC4, Note(E, 0, 4)}, false, 0, 0, false},
        // By key an interval is what it sounds: C up to F flat sounds the
        // major third, C up to E flat does not.
        {"type 6 in mode 3, a diminished fourth", 6, 3, {kC4, Note(F, -1, 4)}, true, kC4AnswerHasNoError, 0, false},
        {"type 6 in mode 3, a minor third", 6, 3, {kC4, Note(E, -1, 4)}, false, 0, 2, false},
    };
    for (const Case& c : cases) {
        SetUpSong({"lock clef 4/4 |", "clef 4/4 |"});
        activity.identity.activityType = c.type;
        activity.exercise.pitchComparisonMode = c.mode;
        activity.exercise.compareByKey = c.mode >= 3;
        activity.question.startPitch = kC4;
        activity.question.expectedIntervalCode = majorThird;
        activity.question.answerDirection = 1;
        activity.draws.examplePitches[0] = kC4;
        activity.draws.examplePitches[1] = static_cast<int16_t>(Note(E, 0, 4));
        activity.scoring.errorPenalty = 2;
        // The two penalties differ, so the deduction tells which one was taken: the answer in the
        // wrong direction loses 5, not 2 and not 7.
        activity.scoring.directionPenalty = 5;
        for (size_t i = 0; i < c.answer.size(); ++i)
            activity.grading.answerPitches[i] = static_cast<uint16_t>(c.answer[i]);
        activity.GradeInterval();
        EXPECT_EQ((activity.exercise.c4Word & kC4AnswerHasNoError) != 0, c.right) << c.name;
        // Where c4 is 0 this check holds by itself, and the case rests on the other four.
        EXPECT_EQ(activity.exercise.c4Word & c.c4, c.c4) << c.name;
        EXPECT_EQ(activity.results.deductions, c.penalty) << c.name;
        EXPECT_EQ(activity.results.examplePoints, c.right ? 2 : 0) << c.name;
        // In mode 1 the bit is expected for right answers and for those wrong only in start note
        // or direction, but not for an interval of another size.
        EXPECT_EQ((activity.exercise.c3Word & kC3WaitingForClick) != 0, c.waiting) << c.name;
    }
}

// Compared by key (modes 3 and 4) an answer is right when it sounds the
// asked interval, spelled any way; compared by spelling (mode 1) only the
// asked interval itself is. The semitones are counted here from the letters.
TEST_F(ChordGrader, ByKeyAnIntervalIsRightWhenItSoundsTheAskedOne)
{
    // Semitones above C of the letters A ... G.
    constexpr int kLetterSemitones[7] = {9, 11, 0, 2, 4, 5, 7};
    // The codes are written out as numbers instead of coming from IntervalCodeOf, so the question
    // does not depend on the identifier. Each interval starts on C4, so letter and accidental name
    // its upper note.
    struct Asked {
        const char* name;
        int code; // list 3100
        int letter, accidental;
    } asked[] = {
        {"minor 3rd", 24, E, -1}, {"major 3rd", 25, E, 0},   {"perfect 4th", 34, F, 0},
        {"augmented 4th", 35, F, 1}, {"perfect 5th", 43, G, 0}, {"minor 6th", 52, A, -1},
    };
    // These are six sounds in two spellings each, from D sharp and E flat at 3 semitones to G
    // sharp and A flat at 8. Each question therefore has two right answers in modes 3 and 4, and
    // one in mode 1.
    struct Answer {
        int letter, accidental;
    } answers[] = {{D, 1}, {E, -1}, {E, 0}, {F, -1}, {E, 1}, {F, 0}, {F, 1}, {G, -1},
                   {G, 0},  {A, -2}, {G, 1}, {A, -1}};
    // No wrap at the octave is needed, since the notes used lie 3 to 8 semitones above C. F flat
    // gives 5 - 1 = 4, the same as E, and A double flat gives 9 - 2 = 7, the same as G.
    const auto semitones = [&](int letter, int accidental) { return kLetterSemitones[letter] + accidental; };
    for (uint16_t mode : {1, 3, 4}) {
        for (const Asked& a : asked) {
            for (const Answer& answer : answers) {
                SetUpSong({"lock clef 4/4 |", "clef 4/4 |"});
                activity.identity.activityType = 6;
                activity.exercise.pitchComparisonMode = mode;
                activity.exercise.compareByKey = mode >= 3;
                activity.question.startPitch = kC4;
                activity.question.expectedIntervalCode = a.code;
                activity.question.answerDirection = 1;
                activity.draws.examplePitches[0] = kC4;
                activity.draws.examplePitches[1] = static_cast<int16_t>(Note(a.letter, a.accidental, 4));
                activity.grading.answerPitches[0] = kC4;
                activity.grading.answerPitches[1] = static_cast<uint16_t>(Note(answer.letter, answer.accidental, 4));
                activity.GradeInterval();
                const bool sameSound = semitones(answer.letter, answer.accidental) == semitones(a.letter, a.accidental);
                const bool sameSpelling = answer.letter == a.letter && answer.accidental == a.accidental;
                // For the minor third, D sharp and E flat both come to 3 and are both right by
                // key, but only E flat is right in mode 1.
                const bool right = mode == 1 ? sameSpelling : sameSound;
                EXPECT_EQ((activity.exercise.c4Word & kC4AnswerHasNoError) != 0, right)
                    << "mode " << mode << ", " << a.name << " asked, C up to letter " << answer.letter
                    << " accidental " << answer.accidental;
            }
        }
    }
}

TEST_F(ChordGrader, IntervalsPerElementScoreTwiceExceptTypes4And5)
{
    // Types 6, 13, 14 and 15 earn twice 2 points for the same right answer; type 4 is the
    // exception in this loop and stays at 2.
    for (uint16_t type : {6, 13, 14, 15, 4}) {
        SetUpSong({"lock clef 4/4 |", "clef 4/4 |"});
        activity.identity.activityType = type;
        activity.exercise.pitchComparisonMode = 1;
        activity.question.startPitch = kC4;
        activity.question.expectedIntervalCode = IntervalCodeOf(kC4, kE4);
        activity.question.answerDirection = 1;
        activity.draws.examplePitches[0] = kC4;
        activity.draws.examplePitches[1] = kE4;
        activity.scoring.scoringMode = 2;
        activity.grading.answerPitches[0] = kC4;
        activity.grading.answerPitches[1] = kE4;
        activity.GradeInterval();
        EXPECT_EQ(activity.results.examplePoints, type == 4 ? 2 : 4) << "type " << type;
    }
}

TEST_F(ChordGrader, AnIntervalWrittenOnTheStaffIsReadFromItsNotes)
{
    SetUpSong({"clef 4/4 h@180 h@196 |"});
    // Nothing is put into grading.answerPitches here: the grader has to collect the notes from the
    // active staff, so the staff must be made active before grading. The codes 180 and 196 are
    // expected to count as C4 and E4.
    activity.songs.song->SetActiveStaff(StaffAt(0));
    activity.identity.activityType = 6;
    activity.exercise.pitchComparisonMode = 1;
    activity.question.startPitch = kC4;
    activity.question.expectedIntervalCode = IntervalCodeOf(kC4, kE4);
    activity.GradeInterval();
    EXPECT_EQ(activity.grading.answerNoteCount, 2);
    // 1 stands for upwards, as the second note is the higher one.
    EXPECT_EQ(activity.question.identifiedDirection, 1);
    EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError);
}

// The number follows the letters, not the semitones. C4 to E flat 4 spans C D E and is a third
// like C4 to E4; C4 to F flat 4 sounds like a major third but spans C D E F.
TEST(ChordIdentifierNumbers, TheGenericNumberOfAnIntervalWhateverItsQuality)
{
    ChordIdentifier identifier;
    auto has = [&](int low, int high, int code) {
        uint16_t pair[6] = {static_cast<uint16_t>(low), static_cast<uint16_t>(high)};
        return identifier.HasIntervalNumber(pair, code);
    };
    const int majorThird = IntervalCodeOf(kC4, kE4);
    const int minorThird = IntervalCodeOf(kC4, Note(E, -1, 4));
    EXPECT_TRUE(has(kC4, Note(E, -1, 4), majorThird)) << "a minor third is a third";
    EXPECT_TRUE(has(kC4, kE4, -minorThird)) << "direction does not count";
    // The 500 offset is ignored just as the sign is, so a raw code and one already brought down
    // give the same answer.
    EXPECT_TRUE(has(kC4, kE4, 500 + minorThird));
    EXPECT_FALSE(has(kC4, Note(F, -1, 4), majorThird)) << "a diminished fourth is a fourth";
    EXPECT_FALSE(has(kC4, 0, majorThird)) << "one pitch is no interval";
    // Code 0 stands for no interval, so even a proper third does not match it.
    EXPECT_FALSE(has(kC4, kE4, 0));
}
