// The level's draws: clef, key, meter and scale lists from the melody
// description's masks, the entries drawn for a question and set on the
// song's staves, and the check that keeps a question from repeating one of
// the last five.

#include "activity/engine/Activity.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// An edit-locked example staff above the student's staff, in the activity's song.
struct Draws : TestSupport::StaffFixture {
    // Each test drives this one activity directly, with no Start call. The constructor points it
    // at the fixture's song, so a draw that reaches the staves changes `staff` and `student`.
    Activity activity;
    Staff* student = nullptr;
    Draws()
    {
        // Clearing just the editable bit leaves the staff's other flags alone. The two staves must
        // differ in these flags, because the tests expect some draws to reach one staff and not
        // the other.
        staff->flags &= ~static_cast<uint32_t>(kStaffEditable);
        student = AddStaffAt(200, "clef");
        student->flags = kStaffEditable | kStaffStudent;
        activity.songs.song = &song;
        // A fixed seed makes the tests that draw once repeatable. Tests that loop over seeds set
        // their own.
        activity.music.randomGenerator->SetSeed(11);
    }
    // The song belongs to the fixture, so the pointer is taken back before the activity is
    // destroyed.
    ~Draws() override { activity.songs.song = nullptr; }
    MelodyDescription& Description() { return *activity.music.melodyDescription; }
};

// Flattens the list to (offset, number) pairs, so that one comparison covers the values, the order
// and the length.
std::vector<std::pair<int, int>> ClefsOf(const Activity& activity)
{
    std::vector<std::pair<int, int>> clefs;
    for (const ClefDefinition& clef : activity.playBar.allowedClefs)
        clefs.emplace_back(clef.offset, clef.number);
    return clefs;
}

} // namespace

// ---- lists from the masks ------------------------------------------------------------------

TEST_F(Draws, ClefMaskBitsGiveTheirClefsInBitOrder)
{
    // 0x7FF sets bits 0 to 10 and gives eleven clefs in bit order, but the clef numbers do not
    // follow the bits: bit 6 gives number 11, and bits 7 to 10 give 7 to 10. Bits 20 and 30 each
    // give the same clef as bit 0.
    struct Case {
        uint32_t mask;
        std::vector<std::pair<int, int>> clefs;
    } cases[] = {
        {1u << 20, {{14, 1}}},
        {1u << 30, {{14, 1}}},
        {0x7FF,
         {{14, 1}, {2, 2}, {8, 3}, {6, 4}, {12, 5}, {10, 6}, {4, 11}, {7, 7}, {16, 8}, {4, 9}, {0, 10}}},
        {0x6, {{2, 2}, {8, 3}}},
    };
    // The same activity is used for each mask, so an exact match also shows that a build replaces
    // the old list instead of adding to it. The last mask, 0x6, leaves the two clefs that the
    // checks below count on.
    for (const Case& c : cases) {
        Description().allowedClefs = c.mask;
        activity.BuildClefList();
        EXPECT_EQ(ClefsOf(activity), c.clefs) << std::hex << c.mask;
    }
    // A clef the student chose keeps the list; so does an empty mask.
    activity.music.clefFixed = 1;
    // Mask 0x2 alone would give one clef, so a size of 2 shows that the list was not rebuilt.
    Description().allowedClefs = 0x2;
    activity.BuildClefList();
    EXPECT_EQ(activity.playBar.allowedClefs.size(), 2u);
    activity.music.clefFixed = 0;
    Description().allowedClefs = 0;
    activity.BuildClefList();
    EXPECT_EQ(activity.playBar.allowedClefs.size(), 2u);
}

TEST_F(Draws, ScaleMaskBitsZeroAndOneGiveMajorAndTheOneNoteScale)
{
    // The scale code is not the bit number: bit 0 gives code 1 and bit 1 gives code 16. The answer
    // numbers run 1, 2 in list order.
    Description().allowedScales = 0x3;
    activity.BuildScaleCandidateList();
    ASSERT_EQ(activity.playBar.scaleCandidates.size(), 2u);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].scaleCode, 1);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].answerNumber, 1);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].directionFlags, 1);
    EXPECT_FALSE(activity.playBar.scaleCandidates[0].name.empty());
    EXPECT_EQ(activity.playBar.scaleCandidates[1].scaleCode, 16);
    EXPECT_EQ(activity.playBar.scaleCandidates[1].answerNumber, 2);
    EXPECT_TRUE(activity.playBar.scaleCandidates[1].name.empty());
}

TEST_F(Draws, KeyMaskBitsGiveTheirKeySignatures)
{
    // Bits 0 to 7 give signatures 0 to 7 and bits 8 to 14 give 9 to 15, so code 8 is skipped. That
    // is why 0x0101, with bits 0 and 8, gives 0 and 9.
    struct Case {
        uint32_t mask;
        std::vector<int> codes;
    } cases[] = {
        {0x0101, {0, 9}},
        {0x8001, {0}}, // bit 15 names no key
        {0x7FFF, {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        Description().allowedKeys = c.mask;
        activity.BuildAllowedKeyList();
        std::vector<int> codes;
        for (const KeyDefinition& key : activity.playBar.allowedKeys) {
            codes.push_back(key.keySignature);
            EXPECT_EQ(key.scale, 1);
            EXPECT_EQ(key.customKeySignature, 0);
            EXPECT_EQ(key.customKeyTonic, 0);
        }
        EXPECT_EQ(codes, c.codes) << std::hex << c.mask;
    }
}

// ---- draws --------------------------------------------------------------------------------

TEST_F(Draws, EveryEntryOfAListIsDrawnOverSeeds)
{
    // A draw that never reaches the last entry (k - 2 instead of k - 1)
    // would leave the bass clef, seven flats and the last scale out.
    Description().allowedClefs = 0x7FF;
    Description().allowedKeys = 0x7FFF;
    // Eighteen bits are set here, but the test does not assume eighteen different scales. It takes
    // the wanted codes from the built list further down.
    Description().allowedScales = 0x3FFFF;
    std::set<int> clefs, keys, scales;
    // Setting a new seed each round gives a fixed set of a thousand draws, far more than fifteen
    // keys need for each to turn up, so the result is the same on every run.
    for (int seed = 1; seed <= 1000; ++seed) {
        activity.music.randomGenerator->SetSeed(seed);
        activity.DrawClef();
        clefs.insert(activity.draws.exampleClef.number);
        activity.identity.melodyDescriptionGiven = 1;
        activity.DrawKey();
        keys.insert(activity.music.questionKey.keySignature);
        // The loop makes no DrawScale call, so the scale has to come out of the draws above.
        scales.insert(activity.draws.questionScale);
    }
    EXPECT_EQ(clefs.size(), 11u);
    EXPECT_EQ(keys.size(), 15u);
    std::set<int> listed;
    for (const ScaleListEntry& entry : activity.playBar.scaleCandidates)
        listed.insert(entry.scaleCode);
    // The minimum of ten keeps the comparison below from passing on two empty or nearly empty
    // sets.
    EXPECT_GE(listed.size(), 10u);
    EXPECT_EQ(scales, listed);
}

TEST_F(Draws, TheDrawnClefGoesOnTheExampleStaff)
{
    // With one bit set the list has one entry, so the result does not depend on the seed. Number 2
    // must reach the example staff, while the student's staff keeps number 1.
    Description().allowedClefs = 1u << 1; // bass
    activity.DrawClef();
    EXPECT_EQ(activity.draws.exampleClef.number, 2);
    EXPECT_EQ(staff->clef.number, 2);
    EXPECT_EQ(student->clef.number, 1);

    // A clef the student chose: the active staff's clef is the example's.
    activity.music.clefFixed = 1;
    // Bit 2 would give clef number 3. The example staff staying at 2 shows that the mask was not
    // drawn from.
    Description().allowedClefs = 1u << 2;
    activity.DrawClef();
    ClefDefinition active;
    song.GetActiveClef(&active);
    EXPECT_EQ(activity.draws.exampleClef.number, active.number);
    EXPECT_EQ(staff->clef.number, 2);
}

TEST_F(Draws, ScaleQuestionsDrawTheDirectionTheEntryAllows)
{
    activity.exercise.questionMode = 3;
    activity.identity.activityType = 2;
    // Flag 1 allows direction 1 and flag 2 allows direction 2. Flags 3 allow both, so both must
    // appear over the seeds, and flags 0 fall back to direction 1.
    struct Case {
        uint8_t flags;
        std::set<int> directions;
    } cases[] = {{3, {1, 2}}, {1, {1}}, {2, {2}}, {0, {1}}};
    for (const Case& c : cases) {
        // A single entry fixes the scale, so only the direction can vary. Its code 4 and answer
        // number 7 are the values looked for below.
        activity.playBar.scaleCandidates = {ScaleListEntry{4, c.flags, 7, L"melodic"}};
        std::set<int> directions;
        for (int seed = 1; seed <= 200; ++seed) {
            activity.music.randomGenerator->SetSeed(seed);
            activity.DrawScale();
            directions.insert(activity.question.answerDirection);
        }
        EXPECT_EQ(directions, c.directions) << int(c.flags);
        // The definition's list stays in question mode 3.
        EXPECT_EQ(activity.playBar.scaleCandidates.size(), 1u);
        // The correct box comes from the entry's answer number, while the next three checks follow
        // its scale code into the question, the question key and the description.
        EXPECT_EQ(activity.draws.correctBox, 7);
        EXPECT_EQ(activity.question.expectedScaleType, 4);
        EXPECT_EQ(activity.music.questionKey.scale, 4);
        EXPECT_EQ(Description().scale, 4);
    }
}

TEST_F(Draws, AnEmptyKeyListGivesCMajorWithTheCustomFieldsKept)
{
    activity.playBar.allowedKeys.clear();
    // No field matches a plain C major. The first two must change to 1 and 0, and the non-zero
    // custom fields would show a reset that cleared the whole key.
    activity.music.questionKey = KeyDefinition{3, 11, 0x1234, 77};
    activity.DrawKey();
    EXPECT_EQ(activity.music.questionKey, (KeyDefinition{1, 0, 0x1234, 77}));
    EXPECT_EQ(activity.practice.requestedKey, activity.music.questionKey);
    EXPECT_EQ(staff->key.keySignature, 0);
    EXPECT_EQ(student->key.keySignature, 0);

    // A key the student chose stays.
    activity.music.keyFixed = 1;
    // The list is still empty, so a draw would have put the signature back to 0.
    activity.music.questionKey = KeyDefinition{1, 3, 0, 0};
    activity.DrawKey();
    EXPECT_EQ(activity.music.questionKey.keySignature, 3);
}

TEST(ActivityDraws, TheDrawnKeyGoesOnTheStavesTheActivityShows)
{
    // In the last two columns -1 means that the staff keeps its marker key. In the first row the
    // question's key is still 3, but flag 0x40 puts signature 0 on both staves. The two rows below
    // the plain example list show an id and a type that hold the key back from the student's
    // staff.
    struct Case {
        const char* what;
        uint16_t flags;
        uint16_t mode;
        uint16_t type;
        uint16_t variant;
        uint16_t listMode;
        uint32_t id;
        int exampleKey;
        int studentKey;
    } cases[] = {
        {"no key signature", 0x40, 9, 0, 0, 1, 0, 0, 0},
        {"interval questions", 0, 2, 0, 0, 2, 0, 3, 3},
        {"interval choices, variant 1", 0, 2, 2, 1, 1, 0, -1, -1},
        {"example list", 0, 9, 0, 0, 1, 0, 3, 3},
        {"example list, example key only", 0, 9, 0, 0, 1, 0xF5EF61A8, 3, -1},
        {"example list, type 32", 0, 9, 32, 0, 1, 0, 3, -1},
        {"free list", 0, 9, 0, 0, 2, 0, -1, -1},
    };
    for (const Case& c : cases) {
        // Hub, song and activity are new for each row, so no key or draw carries over. They are
        // destroyed in reverse order, which keeps the hub installed until the song and activity
        // are gone.
        TestSupport::RecordingHub bridge;
        ScopedBridgeHub installed{&bridge};
        Song song;
        Staff* example = new Staff(&song);
        song.AppendStaff(example);
        example->flags = 0;
        Staff* student = TestSupport::AppendScoredStaff(song, "clef", 200);
        student->flags = kStaffEditable | kStaffStudent;
        example->key = student->key = KeyDefinition{1, 13, 0, 0}; // marks an untouched staff
        Activity activity;
        activity.songs.song = &song;
        activity.music.melodyDescription->flags = c.flags;
        // Bit 3 is the only key allowed, so the draw must give signature 3 and can never give the
        // marker 13.
        activity.music.melodyDescription->allowedKeys = 1u << 3;
        activity.identity.melodyDescriptionGiven = 1;
        activity.exercise.questionMode = c.mode;
        activity.identity.activityType = c.type;
        activity.settings.questionVariant = c.variant;
        activity.songs.exampleListMode = c.listMode;
        activity.identity.activityId = c.id;
        activity.DrawKey();
        activity.songs.song = nullptr;
        EXPECT_EQ(activity.music.questionKey.keySignature, 3) << c.what;
        EXPECT_EQ(activity.question.exampleKey.keySignature, 3) << c.what;
        EXPECT_EQ(activity.draws.requestedTonic, GetKeyTonic(&activity.music.questionKey)) << c.what;
        EXPECT_EQ(example->key.keySignature, c.exampleKey < 0 ? 13 : c.exampleKey) << c.what;
        EXPECT_EQ(student->key.keySignature, c.studentKey < 0 ? 13 : c.studentKey) << c.what;
    }
}

TEST_F(Draws, TheLevelQuestionModeRulesInASubactivity)
{
    // Question mode 2 of the level sets the key on both staves even where
    // the example list alone would not.
    Description().allowedKeys = 1u << 2;
    activity.identity.melodyDescriptionGiven = 1;
    // With list mode 2 and question mode 9, the free list row of the test above leaves both staves
    // untouched.
    activity.songs.exampleListMode = 2;
    // From subactivity 1 on, subactivityQuestionMode counts. questionMode keeps its default of 9,
    // so the keys can reach the staves only through the level's mode 2.
    activity.exercise.currentSubactivity = 1;
    activity.exercise.subactivityQuestionMode = 2;
    activity.DrawKey();
    EXPECT_EQ(staff->key.keySignature, 2);
    EXPECT_EQ(student->key.keySignature, 2);
}

TEST_F(Draws, TheDrawnMeterGoesOnBothStaves)
{
    Description().allowedMeters = 0x1;
    activity.DrawMeter();
    ASSERT_FALSE(activity.playBar.meterList.empty());
    // The expected values come from the draw itself, so the test does not depend on which meter
    // bit 0 names.
    const MeterDefinition drawn = activity.draws.exampleMeter;
    EXPECT_EQ(staff->meter.numerator, drawn.numerator);
    EXPECT_EQ(student->meter.numerator, drawn.numerator);
    EXPECT_EQ(staff->meter.beatsPerMeasure, drawn.beatsPerMeasure);

    // A meter the student chose is set again, not drawn.
    activity.music.meterFixed = 1;
    activity.draws.exampleMeter = MeterDefinition{6, 8, 2, 24};
    activity.DrawMeter();
    EXPECT_EQ(staff->meter.numerator, 6);
    EXPECT_EQ(student->meter.numerator, 6);
}

// ---- the repeat check -----------------------------------------------------------------------

namespace {

// Only the start pitch changes between calls, so two checks have equal fingerprints just when
// their pitches are equal.
bool CheckWithStart(Activity& activity, int startPitch)
{
    activity.question.startPitch = startPitch;
    return activity.IsRepeatOfRecentQuestion();
}

} // namespace

TEST(ActivityDraws, TheLastFiveQuestionsAreRemembered)
{
    Activity activity;
    // Five different pitches fill the five places, leaving 104 as the newest and 100 as the
    // oldest.
    for (int pitch = 100; pitch < 105; ++pitch)
        EXPECT_FALSE(CheckWithStart(activity, pitch));
    EXPECT_TRUE(CheckWithStart(activity, 103)) << "the second-newest";
    EXPECT_TRUE(CheckWithStart(activity, 100)) << "the oldest of five";
    // A hit must not move or add an entry. If the hit on 100 had made it the newest, 105 would
    // have pushed out 101, and the next check of 100 would still be a repeat.
    EXPECT_FALSE(CheckWithStart(activity, 105)) << "a sixth";
    EXPECT_FALSE(CheckWithStart(activity, 100)) << "the sixth pushed out the first";
    EXPECT_EQ(activity.draws.recentFingerprints[0], activity.draws.repeatFingerprint);
}

TEST(ActivityDraws, AfterAHundredChecksNothingRepeats)
{
    // This is check 1 and the loop makes checks 2 to 99. The hundredth still compares before it
    // empties the memory, so it reports a repeat and leaves five zeros.
    Activity activity;
    EXPECT_FALSE(CheckWithStart(activity, 60));
    for (int check = 2; check <= 99; ++check)
        EXPECT_TRUE(CheckWithStart(activity, 60)) << check;
    EXPECT_TRUE(CheckWithStart(activity, 60)) << "the hundredth still reports";
    for (uint32_t fingerprint : activity.draws.recentFingerprints)
        EXPECT_EQ(fingerprint, 0u);
    EXPECT_FALSE(CheckWithStart(activity, 60));
    EXPECT_FALSE(CheckWithStart(activity, 60));
    // The question flow starts the count again for the next question.
    activity.draws.evaluationsOfExample = 0;
    // This is new again, so the two checks past the hundredth did not store their fingerprint
    // either.
    EXPECT_FALSE(CheckWithStart(activity, 60));
    EXPECT_TRUE(CheckWithStart(activity, 60));
}

TEST(ActivityDraws, TheFingerprintAddsTheQuestionsValuesByMode)
{
    Activity activity;
    activity.question.expectedIntervalCode = 10;
    activity.question.startPitch = 20;
    activity.question.expectedChordCode = 30;
    activity.question.expectedRoot = 40;
    activity.question.expectedInversion = 1;
    activity.draws.examplePitches[0] = -5;
    activity.draws.examplePitches[5] = 7;
    activity.draws.exampleClef = ClefDefinition{2, 2};
    activity.draws.intervalPresentation = 3;
    activity.draws.progressionSignature = 100;
    activity.question.answerDirection = 2;
    activity.practice.requestedKey.keySignature = 9;
    activity.question.expectedScaleType = 4;
    // The fingerprint is a plain sum, and a negative pitch lowers it: the base is 208. Mode 2 adds
    // the direction for 210, mode 13 the key signature for 217 and mode 3 the scale type for 212.
    // Mode 9 adds nothing.
    const uint32_t base = 10 + 20 + 30 + 40 + 1 - 5 + 7 + 2 + 3 + 100;
    struct Case {
        uint16_t mode;
        uint32_t fingerprint;
    } cases[] = {{2, base + 2}, {13, base + 9}, {3, base + 4}, {9, base}};
    for (const Case& c : cases) {
        activity.exercise.questionMode = c.mode;
        activity.ComputeQuestionFingerprint();
        EXPECT_EQ(activity.draws.repeatFingerprint, c.fingerprint) << c.mode;
    }
}

TEST_F(Draws, OldKeyQuestionsRedrawTheKeyUntilItIsNew)
{
    // A definition numbered 0x6400 takes the older path, for which this test builds the key list
    // itself before drawing.
    activity.identity.definitionVersion = 0x6400;
    activity.identity.melodyDescriptionGiven = 1;
    activity.exercise.questionMode = 13;
    Description().allowedKeys = 0x3; // no sharps, one sharp
    activity.BuildAllowedKeyList();
    std::vector<int> drawn;
    for (int question = 0; question < 2; ++question) {
        // Only the count starts again. The recent fingerprints stay, so with two keys allowed the
        // second question must get the other one.
        activity.draws.evaluationsOfExample = 0;
        activity.DrawKeyAndScaleForMode13();
        drawn.push_back(activity.practice.requestedKey.keySignature);
        EXPECT_EQ(Description().scale, activity.music.questionKey.scale);
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(Draws, NewKeyQuestionsDrawFromTheDescription)
{
    activity.identity.definitionVersion = 0x7003;
    activity.exercise.questionMode = 13;
    Description().allowedKeys = 0x7;
    Description().allowedScales = 0x1;
    std::vector<int> drawn;
    // Three keys and three questions: each draw has to avoid the ones before it, so all three
    // signatures appear. Here the test does not build the list first, unlike the one for older
    // definitions.
    for (int question = 0; question < 3; ++question) {
        activity.draws.evaluationsOfExample = 0;
        activity.DrawKeyAndScaleForMode13();
        drawn.push_back(activity.practice.requestedKey.keySignature);
        EXPECT_EQ(activity.practice.requestedKey.scale, 1);
    }
    EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()).size(), 3u);
}
