// What a wrong choice shows: the right box, the chosen interval or chord
// written into the student staff, the staff revealed; the record of the
// chosen box, the staff that answers a lettered-staff question, and the
// placing of a pitch in the clef's range.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "tests/activity/engine/GraderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace CantavoCore;
using namespace GraderTest;

namespace {

// These codes name an interval in the question's list; they are not distances. The pitch that gets
// written is measured in pitch codes, so the entry with code 43 has to put the second note 31
// pitch codes from the start, which is the number the interval tests expect.
constexpr int kMajorThirdCode = 25;   // 16 pitch codes
constexpr int kPerfectFifthCode = 43; // 31 pitch codes
constexpr int kMajorTriad = 1;
constexpr int kMinorTriad = 2;
constexpr int kF4 = 203;

// Walks the chord from its head note through the linked members. A null head gives an empty list,
// and a single note gives a list of one.
std::vector<int> ChordPitches(StaffItem* head)
{
    std::vector<int> pitches;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        pitches.push_back(member->GetPitch());
    // The order of the links is not relied on. After sorting, front() is the bass and back() the
    // top note, which the inversion and voicing tests depend on.
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

// Reduces pitches to their place within the octave, so that two chords compare equal when they
// have the same tones in different octaves or inversions. A doubled tone counts once.
std::set<int> Classes(const std::vector<int>& pitches)
{
    std::set<int> classes;
    for (int p : pitches)
        classes.insert(PitchSlot(p));
    return classes;
}

// Each test lays out a song, fills the interval or chord list, sets the question through Ask and
// then calls the activity, usually ShowChosenAnswer. The result is read back from two places: the
// notes and flags of the student staff, and the calls recorded by the bridge. The presentation and
// the correct box, otherwise matters of chance, are set directly in activity.draws, so the outcome
// is fixed.
struct ChosenAnswer : Grader {
    ChosenAnswer()
    {
        // Gives tests that never call NewSong themselves an empty student staff to write into.
        NewSong("clef 4/4 |");
        activity.draws.correctBox = 1;
    }
    // An empty example staff over the student's, which is hidden as a
    // question staff.
    void NewSong(const std::string& student)
    {
        // The example staff is locked and the student's is not. The order matters too: the student
        // staff is the second one.
        SetUpSong({"lock clef 4/4 |", student});
        // Without this the staff would not start hidden, and the Revealed checks could not tell
        // whether the call had shown it.
        Student()->MarkAsQuestionStaff();
    }
    // The answer number ties an entry to a box: the entry whose number equals chosenBox is the one
    // the student picked. The position in the list plays no part in the setup.
    void AddInterval(int code, int answer)
    {
        auto entry = std::make_unique<IntervalListEntry>();
        entry->intervalCode = static_cast<int16_t>(code);
        entry->answerNumber = static_cast<int16_t>(answer);
        activity.question.intervalList.push_back(std::move(entry));
    }
    // Appends a chord choice and returns it so that a test can change it afterwards. The list owns
    // the entry through a pointer, so the reference stays good when later additions make the
    // vector grow.
    ChordEntry& AddChord(int type, int root, uint16_t voicing, int answer, int playType = 1)
    {
        auto entry = std::make_unique<ChordEntry>();
        entry->chordType = static_cast<int16_t>(type);
        entry->root = static_cast<int16_t>(root);
        entry->voicing = voicing;
        entry->playType = static_cast<int16_t>(playType);
        // Has to follow the type, root and voicing, since the pitches are worked out from them. A
        // test that wants other pitches overwrites them after this call.
        RealizeChordChoicePitches(entry.get());
        entry->answerId = static_cast<int16_t>(answer);
        activity.playBar.chordChoices.push_back(std::move(entry));
        return *activity.playBar.chordChoices.back();
    }
    // An interval question from middle C whose boxes name a major third
    // (1) and a perfect fifth (2).
    void AskThirdOrFifth(const std::string& student)
    {
        NewSong(student);
        // Leaves exactly the answers 1 and 2, so that box 3 is sure to have no entry even when a
        // test calls this once per case.
        activity.question.intervalList.clear();
        AddInterval(kMajorThirdCode, 1);
        AddInterval(kPerfectFifthCode, 2);
        activity.question.startPitch = kC4;
    }
    // The question: an interval (mode 2) or a chord (mode 4) of the type,
    // the chosen box wrong.
    void Ask(uint16_t mode, uint16_t type, uint32_t chosen)
    {
        activity.exercise.questionMode = mode;
        activity.identity.activityType = type;
        activity.answerBoxes.chosenBox = chosen;
        // Clears the flags of the answer, among them kC4AnswerHasNoError, so the choice counts as
        // wrong. A test that wants a right answer must set that flag after calling Ask.
        activity.exercise.c4Word = 0;
    }
    bool Revealed(Staff* staff) const { return (staff->flags & Staff::kPitchesShown) != 0; }
    // Gives the first argument of the latest call, or "none" when there was no call or it had no
    // arguments. Earlier calls stay in the record, so a test with several cases has to clear it
    // between them.
    std::string ShownBox() const
    {
        const auto calls = bridge.CallsTo("ShowCorrectChoiceBox");
        return calls.empty() || calls.back().args.empty() ? "none" : calls.back().args[0];
    }
};

// ---- intervals -----------------------------------------------------------------------------

TEST_F(ChosenAnswer, TheChosenIntervalIsWrittenFromTheStartNote)
{
    struct Case {
        const char* name;
        int presentation;
        uint16_t direction;
        int distance; // of the chosen interval, signed
        bool oneAfterTheOther;
    } cases[] = {
        {"together, upwards", 1, 1, 31, false},
        {"one after the other, upwards", 2, 1, 31, true},
        {"one after the other, downwards", 2, 2, -31, true},
    };
    for (const Case& c : cases) {
        AskThirdOrFifth("clef 4/4 |");
        activity.draws.intervalPresentation = c.presentation;
        activity.question.answerDirection = c.direction;
        Ask(2, 2, 2);
        activity.ShowChosenAnswer();
        const std::vector<StaffItem*> notes = Notes(Student());
        // Read after the call, so the expected pitches are relative to the start note as the
        // activity left it.
        const int start = activity.question.startPitch;
        if (c.oneAfterTheOther) {
            ASSERT_EQ(notes.size(), 2u) << c.name;
            EXPECT_EQ(notes[0]->GetPitch(), start) << c.name;
            EXPECT_EQ(notes[1]->GetPitch(), start + c.distance) << c.name;
            EXPECT_EQ(notes[0]->GetDurationTicks(), notes[1]->GetDurationTicks()) << c.name;
        } else {
            // Notes counts a chord once, by its head, so two pitches sounding together give a size
            // of 1.
            ASSERT_EQ(notes.size(), 1u) << c.name;
            EXPECT_EQ(ChordPitches(notes[0]), (std::vector<int>{start, start + c.distance})) << c.name;
        }
        // The question's second pitch must agree with what was written on the staff, sign
        // included.
        EXPECT_EQ(activity.question.secondPitch, start + c.distance) << c.name;
        EXPECT_EQ(activity.settings.exampleNoteCode, c.oneAfterTheOther ? 35 : 33) << c.name;
        EXPECT_TRUE(Revealed(Student())) << c.name;
    }
}

// Three ways to have no interval to write: box 0, box 3 where the entries stop at 2, and activity
// type 42 although box 2 has an entry. In all of them the right box is still shown.
TEST_F(ChosenAnswer, NothingIsWrittenWithoutAChosenEntry)
{
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t chosen;
    } cases[] = {
        {"no box chosen", 2, 0},
        {"a box past the list", 2, 3},
        {"an interval with its own display", 42, 2},
    };
    for (const Case& c : cases) {
        AskThirdOrFifth("clef 4/4 w@250 |");
        Ask(2, c.type, c.chosen);
        // Removes the calls of the case before. Otherwise its "1" could satisfy the ShownBox check
        // even if this case had shown no box.
        bridge.ClearCalls();
        activity.ShowChosenAnswer();
        // The student's own note stays; the staff is still revealed.
        ASSERT_EQ(Notes(Student()).size(), 1u) << c.name;
        EXPECT_EQ(Notes(Student())[0]->GetPitch(), 250) << c.name;
        EXPECT_TRUE(Revealed(Student())) << c.name;
        EXPECT_EQ(ShownBox(), "1") << c.name;
    }
}

TEST_F(ChosenAnswer, ARightAnswerShowsNothing)
{
    // The chosen box has a matching entry, so an empty staff at the end is due to the answer being
    // right and not to a missing interval.
    AddInterval(kMajorThirdCode, 1);
    activity.question.startPitch = kC4;
    Ask(2, 2, 1);
    // Must come after Ask, which resets this word to 0.
    activity.exercise.c4Word = kC4AnswerHasNoError;
    activity.ShowChosenAnswer();
    EXPECT_EQ(bridge.CountOf("ShowCorrectChoiceBox"), 0u);
    EXPECT_TRUE(Notes(Student()).empty());
    EXPECT_FALSE(Revealed(Student()));
}

// Through the evaluation: a wrong box in an interval-naming question shows
// the right box and the chosen interval on the staff.
TEST_F(ChosenAnswer, AWrongChoiceThroughTheEvaluation)
{
    AskThirdOrFifth("clef 4/4 |");
    activity.draws.intervalPresentation = 1;
    activity.draws.correctBox = 1;
    Ask(2, 2, 2);
    // Enters one level higher than the other tests: the evaluation itself has to find that box 2
    // is not box 1, take one deduction and go on to show the chosen answer.
    const TaskOutcome outcome = activity.EvaluateExample();
    EXPECT_EQ(outcome.unavailable, nullptr);
    EXPECT_EQ(ShownBox(), "1");
    const std::vector<StaffItem*> notes = Notes(Student());
    ASSERT_EQ(notes.size(), 1u);
    const int start = activity.question.startPitch;
    EXPECT_EQ(ChordPitches(notes[0]), (std::vector<int>{start, start + 31}));
    EXPECT_EQ(activity.results.deductions, 1);
}

// ---- chords ---------------------------------------------------------------------------------

TEST_F(ChosenAnswer, AChordOfAnotherTypeTakesTheQuestionsRootAndInversion)
{
    AddChord(kMajorTriad, kC4, kChordOptionRootPosition, 1);
    AddChord(kMinorTriad, kC4, kChordOptionRootPosition, 2);
    activity.question.expectedChordType = kMajorTriad;
    activity.question.expectedRoot = kF4;
    activity.question.expectedInversion = 1;
    activity.draws.intervalPresentation = 1;
    Ask(4, 2, 2);
    activity.ShowChosenAnswer();
    const std::vector<StaffItem*> notes = Notes(Student());
    ASSERT_EQ(notes.size(), 1u);
    const std::vector<int> written = ChordPitches(notes[0]);
    // A reference chord worked out separately from the activity. Its first three tones are root,
    // third and fifth, so tones[1] is the expected bass.
    ChordObject fMinor;
    fMinor.SetChord(kF4, kMinorTriad);
    uint16_t tones[6] = {};
    fMinor.GetPitches(tones);
    // Only the tones are compared, because the octave in which the chord is placed is not part of
    // this rule.
    EXPECT_EQ(Classes(written), Classes({tones[0], tones[1], tones[2]}));
    // First inversion: the third in the bass.
    EXPECT_EQ(PitchSlot(written.front()), PitchSlot(tones[1]));
    EXPECT_TRUE(Revealed(Student()));
}

TEST_F(ChosenAnswer, CloseVoicingKeepsTheChordWithinAnOctaveOfItsBass)
{
    // The same chord is written with and without the close voicing option, so the check shows that
    // the option makes the difference.
    for (const bool close : {true, false}) {
        NewSong("clef 4/4 |");
        activity.playBar.chordChoices.clear();
        ChordEntry& spread = AddChord(kChordTypeByPitches, kC4, kChordOptionRootPosition, 1);
        const int16_t pitches[6] = {kC4, 196, 211, 242, 0, 0}; // C E G and the D above the octave
        // Replaces the pitches that AddChord worked out. E at 196 and G at 211 lie 16 and 31 codes
        // above C at 180, and the D at 242 lies 62 above it, more than an octave.
        std::copy(pitches, pitches + 6, spread.pitches);
        activity.question.expectedChordType = kChordTypeByPitches;
        activity.question.expectedRoot = kC4;
        activity.question.chordVoicing = close ? kChordOptionCloseVoicing : 0;
        activity.draws.intervalPresentation = 1;
        Ask(4, 2, 1);
        activity.ShowChosenAnswer();
        const std::vector<StaffItem*> notes = Notes(Student());
        ASSERT_EQ(notes.size(), 1u) << close;
        const std::vector<int> written = ChordPitches(notes[0]);
        EXPECT_EQ(written.front(), kC4) << close;
        // Tests both directions at once: the span must fit in an octave with the option and must
        // exceed it without. A span of 62 codes is therefore required to survive when close is
        // false.
        EXPECT_EQ(written.back() - written.front() <= kPitchCodesPerOctave, close) << close;
        // The D has to be moved, not dropped, so all four notes are still there in either voicing.
        EXPECT_EQ(written.size(), 4u) << close;
    }
}

// With presentation 2 the triad becomes three separate notes. Direction 1 runs from the lowest up
// and direction 2 from the highest down; comparing the first and last notes is enough to tell them
// apart.
TEST_F(ChosenAnswer, AChordOneNoteAfterTheOther)
{
    for (const uint16_t direction : {1, 2}) {
        NewSong("clef 4/4 |");
        activity.playBar.chordChoices.clear();
        AddChord(kMajorTriad, kC4, kChordOptionRootPosition, 1);
        activity.question.expectedChordType = kMajorTriad;
        activity.question.expectedRoot = kC4;
        activity.question.answerDirection = direction;
        activity.draws.intervalPresentation = 2;
        Ask(4, 2, 1);
        activity.ShowChosenAnswer();
        const std::vector<StaffItem*> notes = Notes(Student());
        ASSERT_EQ(notes.size(), 3u) << direction;
        const bool rising = notes[0]->GetPitch() < notes[2]->GetPitch();
        EXPECT_EQ(rising, direction == 1) << direction;
        // Two eighths and a closing quarter.
        EXPECT_EQ(notes[0]->GetDurationTicks(), notes[1]->GetDurationTicks()) << direction;
        // The lengths are compared as a ratio, so the test does not depend on how many ticks an
        // eighth has.
        EXPECT_EQ(notes[2]->GetDurationTicks(), 2 * notes[0]->GetDurationTicks()) << direction;
    }
}

// The practice entry belongs to the definition's chord list: showing it
// changes neither its root nor its pitches.
TEST_F(ChosenAnswer, ThePracticeEntryIsLeftAsItWas)
{
    ChordEntry entry;
    entry.chordType = kMinorTriad;
    entry.root = kF4;
    entry.voicing = kChordOptionRootPosition;
    RealizeChordChoicePitches(&entry);
    // A full copy taken before the call, to compare the root and all six pitches with afterwards.
    const ChordEntry before = entry;
    // The list holds a plain pointer to a local variable and does not own it. In practice mode the
    // chosen box picks from this list, and box 1 is its first entry.
    activity.practice.practiceChordList = {&entry};
    activity.exercise.practiceMode = 1;
    activity.question.expectedChordType = kMajorTriad;
    activity.question.expectedRoot = kC4;
    activity.question.expectedInversion = 0;
    activity.draws.intervalPresentation = 1;
    Ask(4, 2, 1);
    activity.ShowChosenAnswer();
    // Undone before the checks, because a failing ASSERT leaves the test at once. The fixture
    // outlives the local entry, so the list must not keep a pointer to it.
    activity.exercise.practiceMode = 0;
    activity.practice.practiceChordList.clear();
    EXPECT_EQ(entry.root, before.root);
    EXPECT_TRUE(std::equal(entry.pitches, entry.pitches + 6, before.pitches));
    const std::vector<StaffItem*> notes = Notes(Student());
    ASSERT_EQ(notes.size(), 1u);
    // C minor, in root position, over the question's root.
    ChordObject cMinor;
    cMinor.SetChord(kC4, kMinorTriad);
    uint16_t tones[6] = {};
    cMinor.GetPitches(tones);
    const std::vector<int> written = ChordPitches(notes[0]);
    EXPECT_EQ(Classes(written), Classes({tones[0], tones[1], tones[2]}));
    EXPECT_EQ(PitchSlot(written.front()), PitchSlot(kC4));
}

// With several entries for the chosen number, the play type decides. In the third case entries 0,
// 1 and 2 carry number 2; 1 and 2 have play type 1, and the later one, index 2, is taken. In the
// fourth no play type is 2, so the first entry with the number, index 1, is the answer.
TEST_F(ChosenAnswer, TheRecordOfTheChosenBox)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> entries; // answer number, play type
        uint32_t chosen;
        int presentation;
        int expected; // index of the entry found, -1 none
    } cases[] = {
        {"one entry has the number", {{1, 1}, {2, 1}}, 2, 1, 1},
        {"none has it", {{1, 1}, {2, 1}}, 3, 1, -1},
        {"several: the last of the presentation", {{2, 2}, {2, 1}, {2, 1}, {1, 1}}, 2, 1, 2},
        {"several, none of the presentation: the first", {{1, 1}, {2, 1}, {2, 1}}, 2, 2, 1},
    };
    for (const Case& c : cases) {
        activity.playBar.chordChoices.clear();
        for (const auto& [answer, playType] : c.entries)
            AddChord(kMajorTriad, kC4, kChordOptionRootPosition, answer, playType);
        activity.answerBoxes.chosenBox = c.chosen;
        activity.draws.intervalPresentation = c.presentation;
        const ChordEntry* found = activity.FindChosenAnswerRecord();
        const ChordEntry* expected =
            c.expected < 0 ? nullptr : activity.playBar.chordChoices[static_cast<size_t>(c.expected)].get();
        // Compares addresses, not contents: the entries share type, root and voicing, so only the
        // pointer tells which one was found.
        EXPECT_EQ(found, expected) << c.name;
    }
}

// ---- the staff of a lettered-staff question -------------------------------------------------

TEST_F(ChosenAnswer, TheCorrectStaffIsCountedAmongTheStavesTheActivityWrites)
{
    SetUpSong({"lock clef 4/4 |", "lock clef 4/4 |", "clef 4/4 |", "lock clef 4/4 |"});
    // The lettered staves have lost their editable flag: they still count.
    for (size_t i : {0u, 1u, 3u})
        StaffAt(i)->LockEditing();
    // Indexed by box number. Staff 2 is the student's and is skipped, so box 3 means staff 3. Box
    // 0 and box 4, one past the three lettered staves, give no staff.
    const Staff* expected[] = {nullptr, StaffAt(0), StaffAt(1), StaffAt(3), nullptr};
    for (int box = 0; box <= 4; ++box) {
        activity.draws.correctBox = box;
        // Starts from a staff that is not the answer for any box, so a null result has to be
        // written by the call and cannot be left over from the box before.
        activity.correctStaff = StaffAt(2);
        activity.FindChosenStaff();
        EXPECT_EQ(activity.correctStaff, expected[box]) << "box " << box;
    }
}

// ---- a pitch in the clef's range -------------------------------------------------------------

struct ClefRange : Grader {
    // The two indexes select a row of the range table for the clef. They are stored as single
    // bytes, so values up to 255, such as 200, arrive unchanged.
    void SetRange(int clef, int lowIndex, int highIndex)
    {
        activity.draws.exampleClef.number = static_cast<uint8_t>(clef);
        activity.playBar.exampleRange.maxLowerLedgers = static_cast<uint8_t>(lowIndex);
        activity.playBar.exampleRange.maxUpperLedgers = static_cast<uint8_t>(highIndex);
    }
};

TEST_F(ClefRange, TwoOctavesOfTheClassAreBothDrawn)
{
    int low = 0, high = 0;
    ASSERT_TRUE(Activity::GetRangeBounds(kClefTreble, 0, 2, &low, &high));
    SetRange(kClefTreble, 0, 2);
    // The octaves of C inside the range.
    std::set<int> inRange;
    // Steps through the octaves of C from the lowest one. The lower bound belongs to the range and
    // the upper one does not.
    for (int p = PitchSlot(kC4); p < high; p += kPitchCodesPerOctave)
        if (p >= low)
            inRange.insert(p);
    ASSERT_EQ(inRange.size(), 2u);
    std::set<int> drawn;
    // The choice between the two octaves is random, so one call proves little. Fixed seeds make
    // the run repeatable, and forty of them give both octaves the chance to turn up.
    for (int seed = 1; seed <= 40; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        drawn.insert(activity.PlacePitchInClefRange(kC4 - kPitchCodesPerOctave));
    }
    // Equality checks two things: both octaves were drawn, and no pitch outside the range was,
    // although the pitch passed in lies an octave below middle C.
    EXPECT_EQ(drawn, inRange);
}

TEST_F(ClefRange, FewerThanTwoOctavesMoveThePitchByOneOctave)
{
    int low = 0, high = 0;
    ASSERT_TRUE(Activity::GetRangeBounds(kClefTreble, 0, 0, &low, &high));
    SetRange(kClefTreble, 0, 0);
    // The first pitch is already in place and stays. The second comes down from two octaves above
    // middle C to one, and the third from five octaves to four.
    struct Case {
        int pitch, placed;
    } cases[] = {
        {kC4 + kPitchCodesPerOctave, kC4 + kPitchCodesPerOctave}, // the one octave inside
        {kC4 + 2 * kPitchCodesPerOctave, kC4 + kPitchCodesPerOctave},
        {5 * kPitchCodesPerOctave, 4 * kPitchCodesPerOctave}, // class 0: moved by default
    };
    for (const Case& c : cases) {
        const int32_t state = activity.music.randomGenerator->state;
        EXPECT_EQ(activity.PlacePitchInClefRange(c.pitch), c.placed) << c.pitch;
        // An unchanged generator state shows that no random number was used. A needless draw would
        // shift every later random choice of the activity.
        EXPECT_EQ(activity.music.randomGenerator->state, state) << c.pitch << ": nothing drawn";
    }
}

// A clef or range index from a file that the table lacks leaves the pitch
// as it was given.
TEST_F(ClefRange, AClefOrRangeOutsideTheTableLeavesThePitch)
{
    // Clefs 0 and 99 are not in the table; the last two cases have a valid clef but a lower index
    // of 9 or an upper index of 200.
    struct Case {
        int clef, low, high;
    } cases[] = {{0, 2, 2}, {99, 2, 2}, {kClefTreble, 9, 2}, {kClefBass, 2, 200}};
    for (const Case& c : cases) {
        SetRange(c.clef, c.low, c.high);
        // Three pitches far apart, so that a fallback to some fixed octave would change at least
        // one of them.
        for (int pitch : {kC4, kC5 + kPitchCodesPerOctave, 20})
            EXPECT_EQ(activity.PlacePitchInClefRange(pitch), pitch) << c.clef << " " << c.low << " " << c.high;
    }
}

} // namespace
