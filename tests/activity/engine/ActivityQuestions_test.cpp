// Choice questions: the answer boxes in their fixed orders and the answer
// numbers by box, the start pitch question, the lettered choice staves of
// intervals and chords, chord presentations, progressions, the practice
// source songs, the retry of a layered recording and the tool palettes.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/ExpectedEvent.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/dispatch/MainQueue.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "framework/system/Random.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The literal pitches in these tests fit an octave of 54 codes: 180 is 3 * 54 + 18, so its slot
// within the octave is 18, and 126 and 234 lie one octave below and above it in the same slot.
constexpr int kOctave = kPitchCodesPerOctave;

// Fixture that runs a real Activity against a recording bridge. A test fills the activity's lists
// and draws, calls one of its question or box methods, then reads the activity's fields, the
// song's staves and the calls the bridge recorded. The member order matters: the scoped installers
// point at the hub and queue declared before them, and the activity, declared last, is destroyed
// first while the song, queue and bridge still exist.
struct Questions : ::testing::Test {
    RecordingHub bridge;
    // Holds a pointer to bridge, so it has to be declared after it and be destroyed before it.
    ScopedBridgeHub installed{&bridge};
    // The activity's task timer posts here: without a queue its tasks would
    // run on the timer's thread while the test runs.
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue queued{&queue};
    Song song;
    Activity activity;

    Questions()
    {
        // The activity gets a bare pointer to the fixture's own song. Tests add staves to that
        // song and see what the activity writes there.
        activity.songs.song = &song;
        // A fixed seed makes the draws repeatable. Tests that need several different draws set
        // their own seeds in a loop.
        activity.music.randomGenerator->SetSeed(7);
        // One default key as the sole candidate, so the choice of key adds no variation between
        // seeds.
        activity.playBar.allowedKeys = {KeyDefinition{}};
    }
    ~Questions() override
    {
        // Runs before the members are destroyed. The song is a plain member of the fixture, so the
        // activity must let go of it before its own destructor runs.
        activity.songs.song = nullptr;
        // The undo test registers the activity with the hub. The pointer is withdrawn here, before
        // the activity it names is gone; for the other tests this changes nothing they rely on.
        bridge.SetCurrentActivity(nullptr);
    }
    // n staves the activity writes into, 150 apart, and a student staff below.
    std::vector<Staff*> ExampleStaves(int n, bool student = true)
    {
        // The result holds the n example staves alone. The student staff, if asked for, is
        // reachable through song.staves. With n = 4 the examples sit at 150, 300, 450 and 600 and
        // the student staff at 750.
        std::vector<Staff*> staves;
        for (int i = 0; i < n; ++i)
            staves.push_back(TestSupport::AppendScoredStaff(song, "lock clef 4/4 |", 150 * (i + 1)));
        if (student)
            TestSupport::AppendScoredStaff(song, "clef 4/4 |", 150 * (n + 1))->flags |= kStaffStudent;
        return staves;
    }
    // Appends one entry to the question's interval list, which owns it. In flags, 0x8 means
    // downwards and 0x1 one note after the other. Tests whose answer comes from the staff drawn
    // pass 0 as the answer.
    void AddInterval(int code, int flags, int answer, const std::wstring& name = L"")
    {
        auto entry = std::make_unique<IntervalListEntry>();
        entry->name = name;
        entry->intervalCode = static_cast<int16_t>(code);
        entry->flags = static_cast<int16_t>(flags);
        entry->answerNumber = static_cast<int16_t>(answer);
        entry->noteCode = 33;
        activity.question.intervalList.push_back(std::move(entry));
    }
    // Appends one chord to the play bar's choices, starting from the activity's own template
    // entry. The pitches must not be empty, since the first becomes the root, and both pitches and
    // name must fit the entry's fixed arrays, because the copies do not check lengths.
    void AddChord(int type, std::vector<int16_t> pitches, int answer, const std::wstring& name = L"")
    {
        auto entry = std::make_unique<ChordEntry>(Activity::NewChordChoice());
        entry->chordType = static_cast<int16_t>(type);
        // Clears what the template brought before copying, so a triad leaves the slots after its
        // third pitch at 0 instead of keeping old pitches.
        std::fill(std::begin(entry->pitches), std::end(entry->pitches), int16_t{0});
        std::copy(pitches.begin(), pitches.end(), entry->pitches);
        entry->root = pitches.front();
        entry->answerId = static_cast<int16_t>(answer);
        // The same clearing for the name: the characters after a short name are 0 and end the
        // text.
        std::fill(std::begin(entry->displayName), std::end(entry->displayName), uint16_t{0});
        std::copy(name.begin(), name.end(), entry->displayName);
        activity.playBar.chordChoices.push_back(std::move(entry));
    }
    // The texts of the last boxes made.
    std::string Boxes() const
    {
        // The bridge records the box texts as one string such as "[Up|Down]". Without a recorded
        // call the result is "none", so a failed comparison prints something readable.
        const auto calls = bridge.CallsTo("CreateChoiceBoxes");
        return calls.empty() ? std::string("none") : calls.back().args.at(0);
    }
    // Splits the recorded string into single texts, for tests that check the count or one box. It
    // expects that boxes were made before it is called.
    std::vector<std::string> BoxList() const
    {
        std::string text = Boxes();
        std::vector<std::string> out;
        if (text.size() < 2)
            return out;
        text = text.substr(1, text.size() - 2);
        size_t start = 0;
        // After the brackets are cut, "Up|Down" gives "Up" at the first bar and start moves to 3.
        // No further bar is found, so the loop ends and the rest, "Down", is added below it.
        for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
            out.push_back(text.substr(start, bar - start));
            start = bar + 1;
        }
        out.push_back(text.substr(start));
        return out;
    }
};

// Every pitch of a staff's notes, chord members included, in order.
std::vector<int> AllPitches(const Staff& staff)
{
    std::vector<int> pitches;
    // The inner loop starts at the note itself, so a single note adds one pitch and a triad three.
    // Walking GetNextNote alone would miss the other chord members.
    for (StaffItem* note = staff.FirstNote(); note; note = note->GetNextNote())
        for (StaffItem* member = note; member; member = member->GetNextInChord())
            pitches.push_back(member->GetPitch());
    return pitches;
}

// Takes a copy, so the caller's vector keeps its order. Used where the set of pitches matters and
// not the order in which they were written.
std::vector<int> Sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A box text shows its key's text, or the key itself without a strings table.
bool ShowsKey(const std::string& shown, const std::string& key, const std::string& prefix)
{
    // With key "Degree1" and prefix "Degree", both "Degree1" and "1" pass. The test therefore
    // holds with or without a loaded strings table.
    return shown == key || prefix + shown == key;
}

} // namespace

// ---- the box orders ----------------------------------------------------------------------

TEST_F(Questions, IntervalBoxesTakeTheCanonicalOrderUnlessANameIsUnknown)
{
    // PrepareAnswerChoices sorts the boxes and then moves the answer numbers and the correct box
    // along with them. The entries start as 1, 2, 3 and end as 3, 2, 1, because the list was
    // filled in the reverse of the box order.
    activity.identity.activityType = 2;
    AddInterval(43, 0, 1, L"perfect 5th");
    AddInterval(35, 0, 2, L"augmented 4th");
    AddInterval(15, 0, 3, L"major 2nd");
    activity.draws.correctBox = 1; // the perfect 5th was drawn
    activity.PrepareAnswerChoices();
    EXPECT_EQ(Boxes(), "[major 2nd|augmented 4th|perfect 5th]");
    EXPECT_EQ(activity.draws.correctBox, 3);
    EXPECT_EQ(activity.question.intervalList[0]->answerNumber, 3);
    EXPECT_EQ(activity.question.intervalList[2]->answerNumber, 1);
    EXPECT_EQ(bridge.CallsTo("SetChoiceBoxesStickyState").back().args, (std::vector<std::string>{"true"}));

    // One name outside the known order switches the whole list to alphabetical. The second call
    // starts from the numbers the first one wrote: the perfect 5th holds 3 and so does correctBox,
    // and both move to 4.
    AddInterval(60, 0, 4, L"mystery");
    activity.PrepareAnswerChoices();
    EXPECT_EQ(Boxes(), "[augmented 4th|major 2nd|mystery|perfect 5th]") << "alphabetical, the unknown in its place";
    EXPECT_EQ(activity.draws.correctBox, 4);
}

// Checks the renumbering on 200 random lists in which names may repeat. Whatever the order, the
// correct box must show the drawn entry's name, and entries with equal names must share one box.
TEST_F(Questions, RenumberingGivesEachNameOneBoxAndTheDrawnEntryTheCorrectOne)
{
    const std::vector<std::wstring> pool = {L"Min2", L"Maj2", L"P4", L"P5", L"octave", L"Min3", L"Aug4"};
    // A generator of the test's own with a fixed seed, separate from the activity's, so a failing
    // round comes back on the next run.
    std::mt19937 random(11);
    activity.identity.activityType = 34;
    for (int round = 0; round < 200; ++round) {
        activity.question.intervalList.clear();
        // Gives 2 to 8 entries. There are 7 names, so a list of 8 is sure to repeat one.
        const int n = 2 + static_cast<int>(random() % 7);
        std::vector<int> numbers(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            numbers[static_cast<size_t>(i)] = i + 1;
        // Shuffled so that an entry's answer number differs from its list position; code that
        // mixed up the two would otherwise pass.
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (int i = 0; i < n; ++i)
            AddInterval(15, 0, numbers[static_cast<size_t>(i)], pool[random() % pool.size()]);
        const size_t drawn = random() % static_cast<size_t>(n);
        activity.draws.correctBox = activity.question.intervalList[drawn]->answerNumber;
        activity.PrepareAnswerChoices();
        const std::vector<std::wstring>& texts = activity.answerBoxes.choiceTexts;
        // These two are assertions because correctBox, which counts from 1, is used as an index
        // right after. A value outside 1 to the number of texts would read past the vector.
        ASSERT_GE(activity.draws.correctBox, 1);
        ASSERT_LE(static_cast<size_t>(activity.draws.correctBox), texts.size());
        EXPECT_EQ(texts[static_cast<size_t>(activity.draws.correctBox - 1)], activity.question.intervalList[drawn]->name);
        std::map<std::wstring, int> boxOfName;
        for (const auto& entry : activity.question.intervalList) {
            ASSERT_GE(entry->answerNumber, 1);
            EXPECT_EQ(texts[static_cast<size_t>(entry->answerNumber - 1)], entry->name);
            // emplace keeps the first box stored for a name, so it->second is the earlier box when
            // the name comes again, and the comparison then requires the same number.
            const auto [it, fresh] = boxOfName.emplace(entry->name, entry->answerNumber);
            EXPECT_EQ(it->second, entry->answerNumber) << "one name, one box";
        }
    }
    // An answer number no entry holds leaves the correct box as it was.
    activity.draws.correctBox = 77;
    activity.PrepareAnswerChoices();
    EXPECT_EQ(activity.draws.correctBox, 77);
}

// Two sources of boxes with two orders: the chord choices sort by character, while type 20 with
// question mode 5 takes choiceTexts and sorts by roman degree.
TEST_F(Questions, ChordEntriesAreAlphabeticalAndProgressionChordsRoman)
{
    activity.identity.activityType = 2;
    AddChord(5, {180, 196, 211, 226}, 1, L"V7");
    AddChord(2, {180, 195, 211}, 2, L"ii");
    AddChord(1, {180, 196, 211}, 3, L"I");
    activity.draws.correctBox = 2;
    activity.PrepareAnswerChoices();
    // Capitals sort before small letters, so "V7" comes before "ii". The drawn "ii" thus moves
    // from box 2 to box 3.
    EXPECT_EQ(Boxes(), "[I|V7|ii]");
    EXPECT_EQ(activity.draws.correctBox, 3);
    EXPECT_TRUE(activity.answerBoxes.choiceTexts.empty()) << "the chord list's boxes leave the texts alone";

    // The chord list has to be emptied so the next call takes its boxes from choiceTexts. The
    // expected order follows the degrees one, two and five, not the characters.
    activity.playBar.chordChoices.clear();
    activity.identity.activityType = 20;
    activity.exercise.questionMode = 5;
    activity.answerBoxes.choiceTexts = {L"V7", L"ii", L"I"};
    activity.PrepareAnswerChoices();
    EXPECT_EQ(Boxes(), "[I|ii|V7]");
}

// The activity type alone changes between these calls. The interval entry stays in the list, yet
// types 33 and 42 show their fixed boxes and not its name.
TEST_F(Questions, LetteredAndDirectionBoxes)
{
    AddInterval(15, 0, 1, L"Maj2");
    activity.identity.activityType = 33;
    activity.PrepareAnswerChoices();
    EXPECT_EQ(Boxes(), "[A|B|C|D]");
    EXPECT_TRUE(song.options.load() & kSongCentredExample);
    activity.identity.activityType = 42;
    activity.PrepareAnswerChoices();
    EXPECT_EQ(Boxes(), "[Up|Down]");
    activity.identity.activityType = 6;
    // The two earlier calls are already counted, so the check compares with this number and not
    // with zero.
    const size_t made = bridge.CountOf("CreateChoiceBoxes");
    activity.PrepareAnswerChoices();
    EXPECT_EQ(bridge.CountOf("CreateChoiceBoxes"), made) << "no boxes for another type";
}

TEST_F(Questions, DegreeAndSolfegeBoxesForEveryKeyOfTheFirstFourScales)
{
    // Written by hand per scale: degree numerals and movable-do syllables
    // (minor scales from la), the raised forms after their natural ones.
    const std::map<int, std::vector<std::string>> degrees = {
        {1, {"1", "2", "3", "4", "5", "6", "7"}},
        {2, {"1", "2", "3", "4", "5", "6", "7"}},
        {3, {"1", "2", "3", "4", "5", "6", "7", "#7"}},
        {4, {"1", "2", "3", "4", "5", "6", "#6", "7", "#7"}},
    };
    // Lines up box by box with the degrees above: for scale 4 the seventh box is "#6" in one table
    // and "Fi" in the other, for scale 3 the eighth is "#7" and "Si".
    const std::map<int, std::vector<std::string>> solfege = {
        {1, {"Do", "Re", "Mi", "Fa", "So", "La", "Ti"}},
        {2, {"La", "Ti", "Do", "Re", "Mi", "Fa", "So"}},
        {3, {"La", "Ti", "Do", "Re", "Mi", "Fa", "So", "Si"}},
        {4, {"La", "Ti", "Do", "Re", "Mi", "Fa", "Fi", "So", "Si"}},
    };
    for (int scale = 1; scale <= 4; ++scale) {
        // Fifteen signature values; 8 is left out. The expected texts depend on the scale alone,
        // so a box that changes with the signature fails here.
        for (int signature : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
            KeyDefinition key;
            key.scale = static_cast<uint8_t>(scale);
            key.keySignature = static_cast<uint8_t>(signature);
            // Both key fields get the same key, so the result does not depend on which of them the
            // boxes are made from.
            activity.music.questionKey = key;
            activity.practice.requestedKey = key;
            for (const auto& [type, table, prefix] :
                 {std::tuple{36, &degrees, std::string("Degree")}, std::tuple{48, &solfege, std::string("Solfege")}}) {
                activity.identity.activityType = static_cast<uint16_t>(type);
                activity.PrepareAnswerChoices();
                const std::vector<std::string> shown = BoxList();
                const std::vector<std::string>& expected = table->at(scale);
                // Stops on a wrong count before the loop below indexes both lists with the same i.
                // The message names the scale and signature, which the nested loops would
                // otherwise hide.
                ASSERT_EQ(shown.size(), expected.size()) << Boxes() << " scale " << scale << " key " << signature;
                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_TRUE(ShowsKey(shown[i], prefix + expected[i], prefix))
                        << Boxes() << " scale " << scale << " key " << signature;
            }
            // Named degrees stay at seven boxes even for scales 3 and 4, where the numerals have
            // eight and nine. The last one is the leading tone in scales 1 and 3 and the subtonic
            // in 2 and 4.
            activity.identity.activityType = 47;
            activity.PrepareAnswerChoices();
            const std::vector<std::string> named = BoxList();
            ASSERT_EQ(named.size(), 7u);
            EXPECT_EQ(named[6], scale == 1 || scale == 3 ? "leading tone" : "subtonic") << scale;
            EXPECT_EQ(named[0], "tonic");
        }
    }
    activity.identity.activityType = 37;
    activity.exercise.questionMode = 9;
    activity.PrepareAnswerChoices();
    EXPECT_EQ(BoxList().size(), 12u) << Boxes();
}

// ---- the start pitch question -------------------------------------------------------------

TEST_F(Questions, StartPitchListOfOctavesCountsOneEntry)
{
    // All three list pitches lie in slot 18, one octave apart, so they count as one choice. The
    // first entry's answer, 5, must come out for each seed, never 7 or 9.
    ExampleStaves(1);
    activity.playBar.startPitchList = {{180, 0, 5}, {234, 0, 7}, {126, 0, 9}};
    for (int seed = 1; seed <= 20; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeStartPitchQuestion();
        EXPECT_EQ(activity.draws.correctBox, 5);
        // Compares the slot and not the pitch itself, because this test leaves open in which
        // octave the question starts.
        EXPECT_EQ(PitchSlot(activity.question.startPitch), 18);
        EXPECT_EQ(activity.draws.examplePitches[0], activity.question.startPitch);
    }
}

// Guards the step from the shortened list back to the original one. G is the third distinct choice
// but the fourth entry; using its shortened position in the full list would give answer 30 instead
// of 40.
TEST_F(Questions, StartPitchAfterASkippedOctaveTakesItsOwnEntrysAnswer)
{
    ExampleStaves(1);
    // C, E, C an octave up (skipped), G: G's answer is the fourth entry's.
    activity.playBar.startPitchList = {{180, 0, 10}, {196, 0, 20}, {234, 0, 30}, {211, 0, 40}};
    // The keys are the pitches less three octaves of 54: 180, 196 and 211 become 18, 34 and 49.
    const std::map<int, int> answerOfSlot = {{18, 10}, {34, 20}, {49, 40}};
    std::set<int> seen;
    for (int seed = 1; seed <= 60; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeStartPitchQuestion();
        const int slot = PitchSlot(activity.question.startPitch);
        ASSERT_TRUE(answerOfSlot.count(slot)) << activity.question.startPitch;
        EXPECT_EQ(activity.draws.correctBox, answerOfSlot.at(slot));
        seen.insert(slot);
    }
    // All three slots must have come up within the 60 seeds. Otherwise a wrong answer for G could
    // go unnoticed because G was never drawn.
    EXPECT_EQ(seen.size(), 3u);
}

// For type 47 the box follows from the degree of the start pitch, and the list entry's own answer
// is used just for degrees without a box.
TEST_F(Questions, DegreeQuestionsAnswerWithTheDegreesBox)
{
    ExampleStaves(1);
    activity.identity.activityType = 47;
    // Several degree codes can share a box: 18 and 19 both lead to 6, and 21, 22 and 24 to 7.
    const std::map<int, int> boxOfDegree = {{3, 1},  {6, 2},  {9, 3},  {12, 4}, {15, 5},
                                            {18, 6}, {19, 6}, {21, 7}, {22, 7}, {24, 7}};
    std::set<int> degrees;
    for (int slot = 0; slot < kOctave; ++slot) {
        if (!IsSpelledSlot(slot))
            continue;
        // A list of one entry leaves nothing to draw, so each spelled slot is tested in turn. Its
        // answer, 99, is no real box and shows when the entry's number was kept.
        activity.playBar.startPitchList = {{static_cast<uint16_t>(3 * kOctave + slot), 0, 99}};
        activity.MakeStartPitchQuestion();
        const int d = GetDegreeCodeInKey(&activity.practice.requestedKey, activity.question.startPitch);
        degrees.insert(d);
        EXPECT_EQ(activity.question.expectedDegree, d);
        const auto found = boxOfDegree.find(d);
        EXPECT_EQ(activity.draws.correctBox, found == boxOfDegree.end() ? 99 : found->second) << "degree " << d;
    }
    // Makes sure both outcomes were reached: 19 and 22 are in the table, while 20 and 23 are not
    // and must have given 99.
    for (int d : {19, 20, 22, 23})
        EXPECT_TRUE(degrees.count(d)) << d;
}

// ---- lettered choice staves -------------------------------------------------------------------

TEST_F(Questions, IntervalChoiceStavesShowTheAskedIntervalOnTheCorrectStaffOnly)
{
    // Type 33 locks every staff, a student staff too: it has none.
    const std::vector<Staff*> staves = ExampleStaves(4, false);
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 2;
    // Four different intervals for four staves, so each distractor can show one of its own. The
    // answer numbers stay 0 because the correct box comes from the staff drawn.
    for (int code : {15, 25, 34, 43})
        AddInterval(code, 0, 0);
    std::set<int> boxes;
    for (int seed = 1; seed <= 40; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        // The order matters: this call draws the interval and its pitches, and the next one
        // spreads the asked interval and the distractors over the staves.
        activity.MakeIntervalQuestion();
        activity.ShowIntervalChoiceStaves();
        const int box = activity.draws.correctBox;
        ASSERT_GE(box, 1);
        ASSERT_LE(box, 4);
        boxes.insert(box);
        // Boxes count from 1 and staves from 0, so box 3 belongs to staves[2].
        ASSERT_EQ(activity.correctStaff, staves[static_cast<size_t>(box - 1)]);
        const std::vector<int> asked = Sorted({activity.question.startPitch, activity.question.secondPitch});
        EXPECT_EQ(Sorted(AllPitches(*activity.correctStaff)), asked) << seed;
        // The asked pitches are sorted, so their difference is never negative. The expected code
        // can carry a sign, hence the absolute value before it is turned into a distance.
        EXPECT_EQ(asked[1] - asked[0],
                  Activity::IntervalCodeDistance(std::abs(activity.question.expectedIntervalCode)));
        for (Staff* staff : staves) {
            EXPECT_FALSE(staff->flags & kStaffEditable);
            if (staff != activity.correctStaff) {
                EXPECT_NE(Sorted(AllPitches(*staff)), asked) << "a distractor shows another interval";
            }
        }
        EXPECT_EQ(staves[0]->label, L"A");
        EXPECT_EQ(staves[3]->label, L"D");
    }
    // Each of the four staves must have been the correct one at least once; an answer that stuck
    // to one staff would pass the checks inside the loop.
    EXPECT_EQ(boxes.size(), 4u);
}

TEST_F(Questions, AFifthStaffStaysAnUnletteredDistractor)
{
    const std::vector<Staff*> staves = ExampleStaves(5, false);
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 2;
    // Five intervals, so the fifth staff can also show one that differs from the rest.
    for (int code : {15, 25, 34, 43, 24})
        AddInterval(code, 0, 0);
    std::set<int> boxes;
    for (int seed = 1; seed <= 60; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeIntervalQuestion();
        activity.ShowIntervalChoiceStaves();
        boxes.insert(activity.draws.correctBox);
        EXPECT_NE(activity.correctStaff, staves[4]);
        EXPECT_TRUE(staves[4]->label.empty());
    }
    // Compares the exact set: boxes 1 to 4 must all occur, and 5 must not, since there are just
    // four lettered boxes.
    EXPECT_EQ(boxes, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(Questions, ADescendingIntervalOneAfterTheOtherStartsHigh)
{
    ExampleStaves(4, false);
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 2;
    for (int code : {15, 25, 34, 43})
        AddInterval(code, 0x8 | 0x1, 0); // downwards, one after the other
    for (int seed = 1; seed <= 10; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeIntervalQuestion();
        activity.ShowIntervalChoiceStaves();
        // Left unsorted on purpose, because the order of writing is what is tested: the higher
        // note has to come first.
        const std::vector<int> written = AllPitches(*activity.correctStaff);
        ASSERT_EQ(written.size(), 2u);
        EXPECT_GT(written[0], written[1]);
        // The distractors are entries too, and writing them must not leave the question with other
        // flags. Both bits, 0x8 and 0x1, are checked together through the mask 0x9.
        EXPECT_EQ(activity.question.intervalFlags & 0x9, 0x9) << "the asked entry's flags come back";
    }
}

TEST_F(Questions, AnIntervalQuestionWritesItsIntervalAndASeriesLabelsEachOne)
{
    // Type 2 writes the drawn interval onto the example staff.
    const std::vector<Staff*> staves = ExampleStaves(1);
    activity.identity.activityType = 2;
    activity.exercise.questionMode = 2;
    for (int code : {15, 25, 34, 43})
        AddInterval(code, 0, 0);
    for (int seed = 1; seed <= 10; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeIntervalQuestion();
        // Sorted on both sides, as the second pitch may lie below the first.
        EXPECT_EQ(Sorted(AllPitches(*staves[0])),
                  Sorted({activity.question.startPitch, activity.question.secondPitch}))
            << seed;
    }

    // Type 28 writes a series of intervals, each first note labelled with its entry's name.
    activity.identity.activityType = 28;
    // The entries of the first half have no names and would be drawn into the series as well, so
    // the list is emptied before the named ones are added.
    activity.question.intervalList.clear();
    AddInterval(15, 0x1, 0, L"third");
    AddInterval(25, 0x1, 0, L"fifth");
    // Three intervals from two entries mean that at least one name appears twice. The check
    // therefore counts labels and does not look for each name.
    activity.playBar.intervalsPerQuestion = 3;
    activity.MakeIntervalQuestion();
    int labelled = 0;
    for (StaffItem* note = staves[0]->FirstNote(); note; note = note->GetNextNote())
        if (note->Marks().label && (note->Marks().label->text2 == L"third" || note->Marks().label->text2 == L"fifth"))
            ++labelled;
    EXPECT_EQ(labelled, 3);
}

TEST_F(Questions, ChordChoiceStavesKeepTheAskedChordCode)
{
    // Type 33 locks every staff, a student staff too: it has none.
    const std::vector<Staff*> staves = ExampleStaves(4, false);
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 4;
    // Triads all: a shorter voicing replaces only the first pitches of a longer chord.
    AddChord(1, {180, 196, 211}, 0);
    AddChord(2, {180, 195, 211}, 0);
    AddChord(3, {180, 196, 212}, 0);
    AddChord(4, {180, 195, 210}, 0);
    for (int seed = 1; seed <= 20; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeChordQuestion();
        // Read before the staves are filled, because showing the distractors must not replace the
        // code of the question. The entry at chosenEntryIndex confirms that it belongs to the
        // chord drawn.
        const int asked = activity.question.expectedChordCode;
        ASSERT_EQ(asked, activity.playBar.chordChoices[static_cast<size_t>(activity.question.chosenEntryIndex)]->chordType);
        activity.ShowChordChoiceStaves();
        EXPECT_EQ(activity.question.expectedChordCode, asked) << "not the last distractor's";
        const std::vector<int> shown = Sorted(AllPitches(*activity.correctStaff));
        for (Staff* staff : staves)
            if (staff != activity.correctStaff) {
                EXPECT_NE(Sorted(AllPitches(*staff)), shown);
            }
    }
}

// Scale 4 is the special case: descending, it must be written with the notes of scale 2. The other
// scales keep their own notes, and no two staves may look alike.
TEST_F(Questions, ScaleChoiceStavesShowDifferentScalesAndDescendingMelodicMinorAsNatural)
{
    const std::vector<Staff*> staves = ExampleStaves(4, false);
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 3;
    // Every scale descending; the natural minor is not offered itself.
    for (int code : {1, 3, 4, 9})
        activity.playBar.scaleCandidates.push_back({static_cast<int16_t>(code), 2, 0, L""});
    // Reduces pitches to their slots, so the octave, the direction and a repeated tonic do not
    // affect the comparison.
    const auto classes = [](std::vector<int> pitches) {
        std::set<int> out;
        for (int p : pitches)
            out.insert(PitchSlot(p));
        return out;
    };
    // Builds the expected notes from the question's own start pitch, so the question has to be
    // made first. The list holds at most 12 pitches and ends at the first 0.
    const auto scaleClasses = [&](int scale) {
        uint16_t list[12] = {static_cast<uint16_t>(activity.question.startPitch)};
        FillScaleFromTonic(scale, list);
        std::vector<int> pitches;
        for (int i = 0; i < 12 && list[i] != 0; ++i)
            pitches.push_back(list[i]);
        return classes(pitches);
    };
    std::set<int> asked;
    for (int seed = 1; seed <= 30; ++seed) {
        for (Staff* staff : staves) {
            // Type 33 locks the staves when it shows a question, so each round unlocks and empties
            // them first. Notes of the round before would otherwise mix with the new scale.
            staff->flags |= kStaffEditable;
            staff->ClearMusic();
        }
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeScaleQuestion();
        ASSERT_EQ(activity.question.answerDirection, 2);
        ASSERT_NE(activity.correctStaff, nullptr);
        asked.insert(activity.draws.questionScale);
        // If scale 4 was asked, the staff is compared with scale 2, its descending form.
        const int shown = activity.draws.questionScale == 4 ? 2 : activity.draws.questionScale;
        EXPECT_EQ(classes(AllPitches(*activity.correctStaff)), scaleClasses(shown)) << seed;
        for (size_t i = 0; i < staves.size(); ++i) {
            EXPECT_NE(classes(AllPitches(*staves[i])), scaleClasses(4)) << "melodic minor descends as natural";
            // Here the full pitches in written order are compared, for each pair of staves once.
            for (size_t j = i + 1; j < staves.size(); ++j)
                EXPECT_NE(AllPitches(*staves[i]), AllPitches(*staves[j])) << seed << ": staves " << i << " and " << j;
        }
    }
    // Without scale 4 among the questions asked, the special case above would never have run.
    EXPECT_TRUE(asked.count(4));
}

// ---- chord presentations ----------------------------------------------------------------------

TEST_F(Questions, ChordPresentationRowsWriteTheirNoteValues)
{
    // The last argument counts pitches from 0, so 4 is the fifth pitch. Code 35 is a quarter and
    // 36 an eighth, as in the triad test further down.
    EXPECT_EQ(Activity::ChordPatternNoteCode(308, 0, 0), 35);
    EXPECT_EQ(Activity::ChordPatternNoteCode(308, 0, 2), 34);
    EXPECT_EQ(Activity::ChordPatternNoteCode(308, 1, 0), 34);
    EXPECT_EQ(Activity::ChordPatternNoteCode(308, 2, 3), 34);
    EXPECT_EQ(Activity::ChordPatternNoteCode(309, 0, 0), 36);
    EXPECT_EQ(Activity::ChordPatternNoteCode(309, 1, 3), 35);
    EXPECT_EQ(Activity::ChordPatternNoteCode(309, 2, 2), 36);
    EXPECT_EQ(Activity::ChordPatternNoteCode(309, 0, 4), 35) << "a fifth pitch is a quarter";

    ExampleStaves(2);
    activity.identity.activityType = 33;
    const int16_t triad[] = {180, 196, 211};
    struct Case {
        int style;
        size_t notes;    // note items written
        int firstCode;   // the first note's code; 0 any of the pattern's
    } cases[] = {
        {300, 1, 33}, {301, 1, 34}, {302, 1, 35}, {303, 1, 36}, {304, 3, 33},
        {305, 3, 34}, {306, 3, 35}, {307, 3, 36}, {308, 3, 0},  {309, 3, 0}, {400, 1, 33},
    };
    // Styles 300 to 303 write one chord and 304 to 307 three single notes, each group with codes
    // 33 to 36 in turn. Styles 308 and 309 write a mixed pattern, and 400 gives one chord with
    // code 33.
    for (const Case& c : cases) {
        // The round before locked the staves, as type 33 does, so they are made editable again,
        // the student staff included.
        for (Staff* staff : song.staves)
            staff->flags |= kStaffEditable;
        std::fill(std::begin(activity.draws.examplePitches), std::end(activity.draws.examplePitches), int16_t{0});
        std::copy(std::begin(triad), std::end(triad), activity.draws.examplePitches);
        activity.question.chordPresentation = c.style;
        activity.ShowChordChoiceStaves();
        Staff& shown = *activity.correctStaff;
        // Counts note items, not pitches. A stacked and a broken triad both hold three pitches;
        // the item count of 1 or 3 tells them apart.
        size_t notes = 0;
        for (StaffItem* note = shown.FirstNote(); note; note = note->GetNextNote())
            ++notes;
        EXPECT_EQ(notes, c.notes) << c.style;
        EXPECT_EQ(Sorted(AllPitches(shown)), (std::vector<int>{180, 196, 211})) << c.style;
        // For 308 and 309 the first code depends on the pattern's row: the table above allows 35
        // or 34 to start 308. Any of 34 to 36 is accepted.
        if (c.firstCode)
            EXPECT_EQ(shown.FirstNote()->itemCode, c.firstCode) << c.style;
        else
            EXPECT_TRUE(shown.FirstNote()->itemCode == 34 || shown.FirstNote()->itemCode == 35 ||
                        shown.FirstNote()->itemCode == 36)
                << c.style;
    }
}

// The fourth pitch, 234, is the root 180 plus one octave of 54. It is left out, whether the chord
// is written together or note by note.
TEST_F(Questions, AFourthPitchDoublingTheRootSoundsAsATriad)
{
    ExampleStaves(1);
    activity.identity.activityType = 6;
    activity.question.answerDirection = 1;
    activity.draws.intervalPresentation = 1;
    const int16_t doubled[] = {180, 196, 211, 234};
    std::copy(std::begin(doubled), std::end(doubled), activity.draws.examplePitches);
    activity.ShowChordQuestion();
    Staff* example = activity.GetTopEditableStaff();
    EXPECT_EQ(AllPitches(*example), (std::vector<int>{180, 196, 211}));

    // One after the other: a triad is eighth, eighth, quarter.
    std::copy(std::begin(doubled), std::end(doubled), activity.draws.examplePitches);
    // Presentation 2 writes the notes in turn. Three codes, and not four, show that the doubled
    // root is dropped here as well.
    activity.draws.intervalPresentation = 2;
    activity.ShowChordQuestion();
    std::vector<int> codes;
    for (StaffItem* note = example->FirstNote(); note; note = note->GetNextNote())
        codes.push_back(note->itemCode);
    EXPECT_EQ(codes, (std::vector<int>{36, 36, 35}));
}

// Each pair is a question variant and the number of chord members left visible out of three:
// variant 3 shows one, variant 1 none and variant 2 all.
TEST_F(Questions, TheInputVariantHidesByTheQuestionVariant)
{
    const std::vector<Staff*> staves = ExampleStaves(1);
    activity.identity.activityType = 33;
    for (const auto& [variant, shownCount] : {std::pair{3, 1}, std::pair{1, 0}, std::pair{2, 3}}) {
        staves[0]->flags |= 1u << 9;
        staves[0]->ClearMusic();
        activity.settings.questionVariant = static_cast<uint16_t>(variant);
        const int16_t triad[] = {180, 196, 211};
        std::fill(std::begin(activity.draws.examplePitches), std::end(activity.draws.examplePitches), int16_t{0});
        std::copy(std::begin(triad), std::end(triad), activity.draws.examplePitches);
        activity.ShowChordChoiceStaves();
        StaffItem* chord = staves[0]->FirstNote();
        ASSERT_NE(chord, nullptr);
        int visible = 0;
        // Hidden members stay in the chord and differ by a flag, so the chain is walked and the
        // flag tested; counting pitches would give 3 each time.
        for (StaffItem* member = chord; member; member = member->GetNextInChord())
            visible += (member->flags & kItemHidden) ? 0 : 1;
        EXPECT_EQ(visible, shownCount) << variant << " " << TestSupport::Describe(*staves[0]);
        // The note count includes the hidden members, so it is 3 in each variant.
        EXPECT_EQ(activity.question.exampleNoteCount, 3);
    }
}

// ---- progressions ----------------------------------------------------------------------------

TEST_F(Questions, ProgressionsGoTheShorterWayAndIntoTheStaffsOctave)
{
    // A move of more than 24 codes is turned round by an octave: 30 becomes 30 - 54 = -24 and 25
    // becomes -29, while 24 itself stays. Downwards, -30 becomes 24 and -24 stays.
    EXPECT_EQ(Activity::ProgressionTransposition(30), -24);
    EXPECT_EQ(Activity::ProgressionTransposition(-30), 24);
    EXPECT_EQ(Activity::ProgressionTransposition(24), 24);
    EXPECT_EQ(Activity::ProgressionTransposition(-24), -24);
    EXPECT_EQ(Activity::ProgressionTransposition(25), -29);
    // Both limits must be met before the octave changes. It goes down from high 26 and low 15
    // upwards, so 25/15 and 26/14 stay; it goes up from high 15 and low 6 downwards, so 16/6 and
    // 15/7 stay.
    struct Row {
        int high, low, move;
    } rows[] = {
        {26, 15, -kOctave}, {30, 20, -kOctave}, {25, 15, 0}, {26, 14, 0},
        {15, 6, kOctave},   {10, -3, kOctave},  {16, 6, 0},  {15, 7, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Activity::OctaveFitOfStaff(r.high, r.low), r.move) << r.high << " " << r.low;
}

// ---- practice source songs ----------------------------------------------------------------------

TEST_F(Questions, PracticeSongsInterleaveTheirResources)
{
    // A folder of this process's own: another test process may clear its folders.
    const std::string root = ::testing::TempDir() + "melvane_practice_songs_" + std::to_string(::getpid()) + "/";
    // Removes what an interrupted run with the same process number may have left, so the manager
    // loads just the twelve files written below.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::vector<int> numbers;
    for (int n = 1; n <= 3; ++n)
        for (int offset : {500, 600, 700, 800})
            numbers.push_back(n + offset);
    for (int number : numbers)
        std::ofstream(root + "SonG" + std::to_string(number) + ".mv4") << "song";
    {
        // The inner block ends the manager's life before the folder is deleted at the end of the
        // test.
        AppEngine::ResourceManager manager(root);
        // The extension has to be registered before the folder is loaded, so that the .mv4 files
        // are taken as song resources.
        manager.RegisterExtension(".mv4", AppEngine::kSongResource);
        manager.LoadResourceFolder();
        AppEngine::ScopedResourceManager served(&manager);
        // Each resource's song holds one note whose pitch tells its number.
        const auto pitchOf = [](int number) { return 100 + (number / 100 - 5) * 30 + number % 100; };
        // Turns resource numbers into the pitches that stand for them, so expectations can be
        // written as numbers: 501 becomes 101, 601 becomes 131 and 802 becomes 192. No two of the
        // twelve share a pitch.
        const auto pitches = [&](std::vector<int> of) {
            for (int& n : of)
                n = pitchOf(n);
            return of;
        };
        // Gives each resource a new song with one note. It is called before each of the two loads,
        // so the expected pitches hold whatever the first load did to the resources' songs.
        const auto stock = [&] {
            for (int number : numbers) {
                auto* resource = dynamic_cast<AppEngine::SongResource*>(manager.GetResource("SonG" + std::to_string(number) + ".mv4"));
                // Inside this lambda a failed assertion leaves the lambda alone; the test body
                // goes on after stock().
                ASSERT_NE(resource, nullptr);
                resource->song.reset(new Song);
                TestSupport::AppendScoredStaff(*resource->song, "clef q@" + std::to_string(pitchOf(number)), 150);
            }
        };
        // Reads the first staff of a built song. A missing song or one without staves gives an
        // empty list, so the comparison fails instead of crashing.
        const auto loaded = [&](int which) {
            Song* built = activity.practice.practiceSourceSongs[which];
            return built && !built->staves.empty() ? TestSupport::NotePitches(*built->staves[0]) : std::vector<int>{};
        };
        // Starts at 1 so that the 0 expected at the end is a real change.
        activity.exercise.practiceMode = 1;
        stock();
        activity.practice.practiceSongNumbers = {1, 2};
        activity.LoadChoiceSongs();
        // The first song takes the 500 and 600 series and the second the 700 and 800 series, and
        // both go number by number: 501, 601, then 502, 602.
        EXPECT_EQ(loaded(0), pitches({501, 601, 502, 602}));
        EXPECT_EQ(loaded(1), pitches({701, 801, 702, 802}));

        // A second call rebuilds both: nothing of the first remains.
        stock();
        activity.practice.practiceSongNumbers = {3};
        activity.LoadChoiceSongs();
        EXPECT_EQ(loaded(0), pitches({503, 603}));
        EXPECT_EQ(loaded(1), pitches({703, 803}));

        // No numbers: practice ends and no song is built.
        activity.practice.practiceSongNumbers.clear();
        activity.LoadChoiceSongs();
        EXPECT_EQ(activity.practice.practiceSourceSongs[0], nullptr);
        EXPECT_EQ(activity.practice.practiceSourceSongs[1], nullptr);
        EXPECT_EQ(activity.exercise.practiceMode, 0);
    }
    std::filesystem::remove_all(root);
}

// ---- recorded input, the retry and the palettes ---------------------------------------------------

TEST_F(Questions, RetryRecordingDropsTheLayersAndAsksAgain)
{
    const auto addEvent = [this] { activity.exercise.expectedEvents.push_back(std::make_unique<ExpectedEvent>()); };
    addEvent();
    // Type 6 is not handled by the retry: it reports nothing to do, and the event added above must
    // survive.
    activity.identity.activityType = 6;
    EXPECT_EQ(activity.RetryRecording(), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
    EXPECT_EQ(activity.exercise.expectedEvents.size(), 1u) << "another type keeps its events";

    activity.identity.activityType = 46;
    // Without a song the events are still dropped, but no question follows. The zero count of
    // shown boxes here also gives the later check for at least one its meaning.
    activity.songs.song = nullptr;
    EXPECT_EQ(activity.RetryRecording(), TaskOutcome{});
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
    EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), 0u) << "no question without a song";

    activity.songs.song = &song;
    TestSupport::AppendScoredStaff(song, "clef 4/4 q q |", 150);
    for (int i = 0; i < 3; ++i)
        TestSupport::AppendScoredStaff(song, "clef 4/4 q |", 300 + 150 * i)->flags |= kStaffStudent;
    // The first staff is the example and the active one; the three student staves below it stand
    // for recorded layers. Of these four staves, one must remain.
    song.activeStaff = song.staves[0];
    // Set by hand as if the last layer had been recorded; the retry has to clear it, or the new
    // attempt would start at the limit.
    activity.exercise.c3Word |= kC3ReachedLayerLimit;
    addEvent();
    activity.exercise.questionMode = 9;
    activity.RetryRecording();
    // The layer staves are freed by the retry, so the test keeps no pointers to them and goes
    // through song.staves afterwards.
    EXPECT_EQ(song.staves.size(), 1u) << "the layers are gone (and freed)";
    EXPECT_NE(song.staves[0]->FirstNote(), nullptr) << "the next question composes a new example";
    EXPECT_EQ(song.staves[0]->midiChannel, 9);
    EXPECT_EQ(song.staves[0]->instrument, 129);
    EXPECT_FALSE(activity.exercise.c3Word & kC3ReachedLayerLimit);
    EXPECT_GE(bridge.CountOf("ShowChoiceBoxes"), 1u) << "the question is asked again";
}

TEST_F(Questions, UndoAndRedoForgetTheRecordedInput)
{
    // Undo and Redo are called on the song, so the activity is registered with the hub first as
    // the one in use.
    bridge.SetCurrentActivity(&activity);
    Staff* staff = TestSupport::AppendScoredStaff(song, "clef 4/4 q |", 150);
    song.activeStaff = staff;
    // Saved before the staff is cleared, so that Undo has a state to go back to and Redo a change
    // to repeat.
    song.SaveUndoState();
    staff->ClearMusic();
    activity.exercise.expectedEvents.push_back(std::make_unique<ExpectedEvent>());
    song.Undo();
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
    // Undo has just emptied the list. A new event is needed to show that Redo empties it by
    // itself.
    activity.exercise.expectedEvents.push_back(std::make_unique<ExpectedEvent>());
    song.Redo();
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
}

// The expected order is the palettes' own and not that of their numbers: 2004 comes first and 2009
// last, although the lists are filled in ascending order.
TEST_F(Questions, ToolPalettesShowInTheirOrderSkippingEmptyLists)
{
    activity.ToolList(2001) = {1};
    activity.ToolList(2002) = {2};
    activity.ToolList(2004) = {3};
    activity.ToolList(2009) = {4};
    activity.ToolList(2010) = {5};
    // No list is filled for 2011 in this test, yet it is expected among the palettes shown; the
    // text tool is set for it here.
    activity.playBar.textTool = 538;
    activity.ShowToolPalettes();
    std::vector<std::string> shown;
    for (const auto& call : bridge.CallsTo("SetToolButtonHidden")) {
        // Each recorded call must show a button. A palette with an empty list gets no call at all,
        // not one that hides it, so its number does not appear in shown.
        EXPECT_EQ(call.args.at(1), "false");
        shown.push_back(call.args.at(0));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2004", "2001", "2002", "2010", "2011", "2009"}));
}
