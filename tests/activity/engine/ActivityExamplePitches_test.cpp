// The activity's pitch, staff and key-signature operations for examples and
// grading: a played chord aligned to the expected one, answer staves, pitches
// placed in a clef's range, scale candidates, key signatures written with
// symbols and the tonic chord of the key.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

using Six = std::array<uint32_t, 6>;

Six Align(Activity& activity, const std::vector<uint16_t>& expected, Six played)
{
    std::fill(std::begin(activity.exercise.expectedPitches), std::end(activity.exercise.expectedPitches), uint16_t{0});
    std::copy(expected.begin(), expected.end(), activity.exercise.expectedPitches);
    activity.AlignExpectedPitchesToChord(played.data());
    return played;
}

} // namespace

TEST(ActivityExamplePitches, PlayedChordsMoveIntoTheExpectedOctavesWithTheirBassKept)
{
    Activity activity;
    struct Case {
        const char* what;
        std::vector<uint16_t> expected;
        Six played;
        Six aligned;
    } cases[] = {
        // The same classes and the same bass class: nothing changes.
        {"C E G an octave low", {180, 196, 211}, {126, 142, 157, 0, 0, 0}, {126, 142, 157, 0, 0, 0}},
        {"C E G in another order", {180, 196, 211}, {211, 180, 196, 0, 0, 0}, {211, 180, 196, 0, 0, 0}},
        // E in the bass of a C major chord: each tone moves to its expected
        // octave, then the E goes down below the C again.
        {"first inversion", {180, 196, 211}, {142, 180, 211, 0, 0, 0}, {142, 180, 211, 0, 0, 0}},
        // Two octaves low with an added B flat that no expected tone takes:
        // C E G rise to 180 196 211, and the C drops below the B flat (118).
        {"low with a foreign tone", {180, 196, 211}, {72, 88, 103, 118, 0, 0}, {72, 196, 211, 118, 0, 0}},
        // The doubled C that no expected tone took goes; the first C (a tie) is kept.
        {"doubling dropped", {180, 211}, {180, 211, 234, 226, 0, 0}, {180, 211, 226, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Align(activity, c.expected, c.played), c.aligned) << c.what;
}

TEST(ActivityExamplePitches, AlignedPitchesStayRealNotes)
{
    // Expected tones near the top and the bottom of the pitch codes: no
    // played tone moves past the highest code or to 0 and below.
    Activity activity;
    const std::vector<std::vector<uint16_t>> expected = {{365, 373}, {3, 11}, {20, 370}};
    for (const auto& e : expected) {
        for (uint32_t a = 1; a <= 375; a += 7) {
            if (!IsSpelledSlot(static_cast<int>(a)))
                continue;
            for (uint32_t b : {3u, 49u, 180u, 371u}) {
                const Six out = Align(activity, e, {a, b, 0, 0, 0, 0});
                for (uint32_t p : out) {
                    if (p == 0)
                        continue;
                    EXPECT_GE(p, 1u);
                    EXPECT_LE(p, 375u);
                }
            }
        }
    }
}

// ---- answer staves -----------------------------------------------------------------------

struct AnswerStaves : TestSupport::StaffFixture {
    Staff* AddStaff(const std::string& script, uint32_t flags, int32_t y)
    {
        auto* added = new Staff(&song);
        song.AppendStaff(added);
        added->flags = flags;
        added->yPosition = y;
        WriteScore(*added, script);
        added->Reformat();
        return added;
    }
};

TEST_F(AnswerStaves, EveryOtherStaffIsEmptiedAndFilledAfterTheLockedOne)
{
    // The fixture's staff comes first in the list and is editable: the
    // locked staff is found from the top down.
    staff->flags = kStaffEditable;
    staff->yPosition = 300;
    WriteScore(*staff, "clef key 4/4 q q h |");
    Staff* locked = AddStaff("clef key 4/4 w | w |", kStaffEditLocked | kStaffEditable, 100);
    Staff* below = AddStaff("clef key 4/4 h h | e e e e h |", kStaffEditable, 500);
    Activity activity;
    activity.songs.song = &song;
    const uint64_t generation = below->generation;
    activity.PrepareAnswerStaves();
    activity.songs.song = nullptr;

    EXPECT_EQ(Describe(*locked), "clef key 4/4 w | w |");
    EXPECT_EQ(Describe(*staff), "clef key 4/4 -p60480 | -p60480 |");
    EXPECT_EQ(Describe(*below), "clef key 4/4 -p60480 | -p60480 |");
    for (Staff* s : song.staves)
        EXPECT_EQ(ChainFault(*s), "");
    EXPECT_GT(below->generation, generation);
}

TEST_F(AnswerStaves, WithoutALockedStaffNothingChanges)
{
    staff->flags = kStaffEditable;
    WriteScore(*staff, "clef key 4/4 q q h |");
    Activity activity;
    activity.PrepareAnswerStaves(); // no song
    activity.songs.song = &song;
    activity.PrepareAnswerStaves();
    activity.songs.song = nullptr;
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q h |");
}

// ---- pitches in range ------------------------------------------------------------------------

TEST(ActivityExamplePitches, PitchesComeIntoRangeBelowTheTopOctave)
{
    Activity activity;
    activity.music.randomGenerator->SetSeed(11);
    const ClefDefinition treble{14, 1};
    const ClefDefinition bass{2, 2};
    struct Case {
        int pitch;
        ClefDefinition clef;
        int index;
        std::vector<int16_t> allowed;
    } cases[] = {
        // 20 lies 168 below the treble range 188-265: up four octaves to 236;
        // the top at index 6 (358) is three octaves away, so one more octave
        // may come; nothing may stay above 358 - 54.
        {20, treble, 6, {236, 290}},
        // 370 lies 105 above 265: down two octaves to 262, then below 265 - 54.
        {370, treble, 0, {208}},
        // Inside the range and more than an octave below the top: as it is.
        {200, treble, 0, {200}},
        // The bass clef's top at index 0 is 173.
        {200, bass, 0, {92}},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            const int16_t placed = activity.PlacePitchInRange(c.pitch, c.clef, c.index);
            EXPECT_TRUE(std::find(c.allowed.begin(), c.allowed.end(), placed) != c.allowed.end())
                << c.pitch << " gave " << placed;
        }
    }
}

TEST(ActivityExamplePitches, APlacedPitchNeverPassesAnOctaveBelowTheTop)
{
    Activity activity;
    activity.music.randomGenerator->SetSeed(3);
    for (uint8_t number = 1; number <= 12; ++number) {
        for (int index = 0; index <= 6; ++index) {
            int low = 0, high = 0;
            ASSERT_TRUE(Activity::GetRangeBounds(number, index, index, &low, &high));
            for (int pitch = 1; pitch <= 375; pitch += 5) {
                const int placed = activity.PlacePitchInRange(pitch, ClefDefinition{0, number}, index);
                EXPECT_LE(placed, high - 54) << int(number) << "/" << index << " pitch " << pitch;
                EXPECT_EQ(PitchSlot(placed), PitchSlot(pitch)) << "only whole octaves move";
            }
        }
    }
}

TEST(ActivityExamplePitches, ClefsAndIndexesOutsideTheTableLeaveThePitch)
{
    Activity activity;
    EXPECT_EQ(activity.PlacePitchInRange(20, ClefDefinition{0, 13}, 0), 20);
    EXPECT_EQ(activity.PlacePitchInRange(20, ClefDefinition{0, 0}, 0), 20);
    EXPECT_EQ(activity.PlacePitchInRange(20, ClefDefinition{14, 1}, 7), 20);
    EXPECT_EQ(activity.PlacePitchInRange(20, ClefDefinition{14, 1}, -1), 20);
    activity.music.melodyDescription->range = RangeDefinition{8, 0, 0, 0}; // from a file
    EXPECT_EQ(activity.PlacePitchInRange(20, ClefDefinition{14, 1}, 0), 20);
    activity.music.melodyDescription->range = RangeDefinition{};
    activity.music.clef = ClefDefinition{0, 200}; // the activity's own clef, from a file
    EXPECT_EQ(activity.PlacePitchInRange(20, ClefDefinition{14, 1}, 0), 20);
    int low = 0, high = 0;
    EXPECT_FALSE(Activity::GetRangeBounds(12, 7, 0, &low, &high));
    EXPECT_EQ(activity.GetDistanceOutsideRange(20, ClefDefinition{0, 13}, RangeDefinition{}), 0);
    EXPECT_EQ(activity.GetDistanceOutsideRange(20, ClefDefinition{14, 1}, RangeDefinition{9, 0, 0, 0}), 0);
}

TEST(ActivityExamplePitches, DistanceOutsideTheRange)
{
    Activity activity;
    const ClefDefinition treble{14, 1};
    // Lower bound at index 2 (157), upper bound at index 1 (281).
    const RangeDefinition range{1, 2, 0, 0};
    EXPECT_EQ(activity.GetDistanceOutsideRange(200, treble, range), 0);
    EXPECT_EQ(activity.GetDistanceOutsideRange(157, treble, range), 0);
    EXPECT_EQ(activity.GetDistanceOutsideRange(150, treble, range), -7);
    EXPECT_EQ(activity.GetDistanceOutsideRange(290, treble, range), 9);

    // A span of twelve semitones above the lower bound (157, G) ends on the
    // G an octave higher (211), spelled by the active staff.
    Song song;
    auto* staff = new Staff(&song);
    song.AppendStaff(staff);
    song.SetActiveStaff(staff);
    activity.songs.song = &song;
    EXPECT_EQ(activity.GetDistanceOutsideRange(212, treble, RangeDefinition{0, 2, 12, 0}), 1);
    EXPECT_EQ(activity.GetDistanceOutsideRange(211, treble, RangeDefinition{0, 2, 12, 0}), 0);
    activity.songs.song = nullptr;
}

// ---- scale candidates -------------------------------------------------------------------------

TEST(ActivityExamplePitches, UnusedCandidatesAreDrawnFromTheAllowedScales)
{
    Activity activity;
    activity.music.randomGenerator->SetSeed(5);
    // The default description allows the major scale alone.
    EXPECT_EQ(activity.PickUnusedCandidate({}), 0);
    ASSERT_EQ(activity.playBar.scaleCandidates.size(), 1u);
    EXPECT_EQ(activity.playBar.scaleCandidates[0].scaleCode, 1);

    activity.playBar.scaleCandidates.clear();
    activity.music.melodyDescription->allowedScales = 0x1 | 0x4 | 0x100; // major, natural minor, whole tone
    for (int round = 0; round < 30; ++round)
        EXPECT_EQ(activity.PickUnusedCandidate({1, 7}), 2);
    ASSERT_EQ(activity.playBar.scaleCandidates.size(), 3u);
    EXPECT_EQ(activity.playBar.scaleCandidates[2].scaleCode, 7);
    EXPECT_EQ(activity.playBar.scaleCandidates[2].answerNumber, 3);
}

TEST(ActivityExamplePitches, EveryCandidateUsedGivesTheThousandthDraw)
{
    Activity activity;
    activity.music.melodyDescription->allowedScales = 0x1 | 0x4 | 0x10 | 0x20; // 1, 2, 3, 4
    activity.BuildScaleCandidateList();
    activity.music.randomGenerator->SetSeed(77);
    RandomGenerator same;
    same.SetSeed(77);
    int16_t last = 0;
    for (int draw = 0; draw < 1000; ++draw)
        last = activity.playBar.scaleCandidates[same.Random(3)].scaleCode;
    EXPECT_EQ(activity.PickUnusedCandidate({1, 2, 3, 4}), last);
}

// ---- key signatures written with symbols ----------------------------------------------------------

struct KeySymbols : TestSupport::StaffFixture {
    Activity activity;
    KeySymbols()
    {
        activity.exercise.pointsPerItem = 2;
        activity.exercise.pointsPerError = 1;
        activity.exercise.c3Word = kC3StudentEnteredNothing;
        WriteScore(*staff, "clef");
    }
    StaffItem* Symbol(uint16_t code, int32_t verticalOffset)
    {
        auto* symbol = new StaffItemSymbol(code, staff);
        symbol->SetMark(&StaffItemMarks::verticalOffset, verticalOffset);
        staff->AppendItem(symbol);
        return symbol;
    }
};

constexpr uint16_t kSharp = 242;
constexpr uint16_t kFlat = 243;

TEST_F(KeySymbols, ThreeSharpsInPlaceAreRight)
{
    // Treble clef: the first sharp at staff position -4 (offset -24 - 80),
    // then steps of 3 and -4.
    activity.music.key.keySignature = 3;
    StaffItem* sharps[] = {Symbol(kSharp, -104), Symbol(kSharp, -86), Symbol(kSharp, -110)};
    activity.GradeKeySignatureSymbols(staff);
    for (StaffItem* sharp : sharps)
        EXPECT_EQ(sharp->Marks().markBits, 0u);
    EXPECT_EQ(activity.exercise.missingCount, 0u);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 0u);
    EXPECT_EQ(activity.results.possiblePoints, 6u);
    EXPECT_EQ(activity.results.examplePoints, 6);
    EXPECT_EQ(activity.results.deductions, 0);
    EXPECT_TRUE(activity.exercise.c4Word & kC4AnswerHasNoError);
    EXPECT_TRUE(activity.exercise.c3Word & kC3PerfectScoreForProblem);
    EXPECT_FALSE(activity.exercise.c3Word & kC3StudentEnteredNothing);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(KeySymbols, SymbolsAreReadLeftToRightWhateverTheirChainOrder)
{
    // The three sharps of the test above, entered third, first, second.
    activity.music.key.keySignature = 3;
    staff->firstItem->EditMarks().frameRect.origin.x = 10;
    StaffItem* third = Symbol(kSharp, -110);
    StaffItem* first = Symbol(kSharp, -104);
    StaffItem* second = Symbol(kSharp, -86);
    third->EditMarks().frameRect.origin.x = 140;
    first->EditMarks().frameRect.origin.x = 100;
    second->EditMarks().frameRect.origin.x = 120.7;
    activity.GradeKeySignatureSymbols(staff);
    for (StaffItem* sharp : {first, second, third})
        EXPECT_EQ(sharp->Marks().markBits, 0u);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 0u);
    EXPECT_EQ(activity.results.examplePoints, 6);
    EXPECT_EQ(staff->firstItem->GetNext(), first);
    EXPECT_EQ(first->GetNext(), second);
    EXPECT_EQ(staff->LastItem(), third);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(KeySymbols, WrongKindsPlacesAndExtrasCarryTheErrorMark)
{
    // Two flats asked for in the bass clef: first at position 2 (12 - 83),
    // then a step of -3 (three staff steps: 18 units).
    activity.music.clef = ClefDefinition{2, 2};
    staff->firstItem->SetClef(ClefDefinition{2, 2});
    activity.music.key.keySignature = kKeySignatureFlats | 2;
    StaffItem* sharp = Symbol(kSharp, 12 - 80);   // the wrong kind at the right place
    StaffItem* moved = Symbol(kFlat, -6 - 83 + 3); // three units off
    StaffItem* extra = Symbol(kFlat, -30);        // one more than asked
    activity.GradeKeySignatureSymbols(staff);
    for (StaffItem* wrong : {sharp, moved, extra})
        EXPECT_EQ(wrong->Marks().markBits, 0x800u);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 3u);
    EXPECT_EQ(activity.exercise.missingCount, 0u);
    EXPECT_EQ(activity.results.possiblePoints, 4u);
    EXPECT_EQ(activity.results.deductions, 3);
    EXPECT_EQ(activity.results.examplePoints, 0);
    EXPECT_FALSE(activity.exercise.c4Word & kC4AnswerHasNoError);
    // Nothing was right but nothing is missing either: "entered nothing" goes.
    EXPECT_FALSE(activity.exercise.c3Word & kC3StudentEnteredNothing);
}

TEST_F(KeySymbols, MissingSymbolsMakeTheAnswerIncomplete)
{
    struct Case {
        uint8_t signature;
        int written;
        uint16_t pointsMode;
        uint32_t missing;
        int earned, lost;
        uint32_t possible;
        bool enteredNothing;
    } cases[] = {
        {3, 1, 0, 2, 2, 2, 6, false},
        {3, 0, 0, 3, 0, 3, 6, true},
        {3, 1, 1, 2, 0, 1, 2, false}, // one mode: a lost item costs at most its points
        {0, 0, 0, 0, 2, 0, 0, false}, // nothing asked, nothing written: one item's points
    };
    for (const Case& c : cases) {
        Activity fresh;
        fresh.exercise.pointsPerItem = 2;
        fresh.exercise.pointsPerError = 1;
        fresh.exercise.pointsMode = c.pointsMode;
        fresh.exercise.c3Word = kC3StudentEnteredNothing;
        fresh.music.key.keySignature = c.signature;
        Staff own(&song);
        WriteScore(own, "clef");
        if (c.written) {
            auto* symbol = new StaffItemSymbol(kSharp, &own);
            symbol->SetMark(&StaffItemMarks::verticalOffset, -104);
            own.AppendItem(symbol);
        }
        fresh.GradeKeySignatureSymbols(&own);
        const auto& ex = fresh.exercise;
        EXPECT_EQ(ex.missingCount, c.missing) << int(c.signature) << "/" << c.written;
        EXPECT_EQ(fresh.results.examplePoints, c.earned) << int(c.signature) << "/" << c.written;
        EXPECT_EQ(fresh.results.deductions, c.lost) << int(c.signature) << "/" << c.written;
        EXPECT_EQ(fresh.results.possiblePoints, c.possible) << int(c.signature) << "/" << c.written;
        EXPECT_EQ((ex.c4Word & kC4AnswerIsIncomplete) != 0, c.missing > 0);
        EXPECT_EQ((ex.c4Word & kC4AnswerHasNoError) != 0, c.missing == 0);
        EXPECT_EQ((ex.c3Word & kC3StudentEnteredNothing) != 0, c.enteredNothing);
    }
}

TEST_F(KeySymbols, AClefOutsideTheTableGradesNothing)
{
    activity.music.key.keySignature = 1;
    staff->firstItem->SetClef(ClefDefinition{0, 13});
    StaffItem* sharp = Symbol(kSharp, 0);
    activity.GradeKeySignatureSymbols(staff);
    activity.GradeKeySignatureSymbols(nullptr);
    EXPECT_EQ(sharp->Marks().markBits, 0u);
    EXPECT_EQ(activity.exercise.wrongNoteCount, 0u);
    EXPECT_EQ(activity.results.possiblePoints, 0u);
    EXPECT_EQ(activity.exercise.c4Word, 0u);
}

// ---- the tonic chord of the key ------------------------------------------------------------------------

TEST(ActivityExamplePitches, TheKeyChordFollowsTheKey)
{
    Activity activity;
    activity.music.key = KeyDefinition{0, 0, 0, 0}; // no scale: C major
    activity.EnsureKeyChord();
    ChordObject* chord = activity.music.keyChord;
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(activity.music.key.scale, 1);
    EXPECT_EQ(chord->GetType(), 1);
    EXPECT_EQ(chord->GetRoot(), 18);
    EXPECT_EQ(chord->GetPlayPattern(), 202);
    uint16_t pitches[6];
    chord->GetPitches(pitches);
    EXPECT_EQ(std::vector<uint16_t>(pitches, pitches + 6), (std::vector<uint16_t>{180, 196, 211, 0, 0, 0}));

    activity.EnsureKeyChord();
    EXPECT_EQ(activity.music.keyChord, chord) << "the same key keeps its chord";

    activity.music.key = KeyDefinition{2, 0, 0, 0}; // A minor
    activity.EnsureKeyChord();
    chord = activity.music.keyChord;
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetType(), 2);
    EXPECT_EQ(chord->GetRoot(), 3);
    chord->GetPitches(pitches);
    EXPECT_EQ(pitches[0], 165);

    activity.Stop();
    EXPECT_EQ(activity.music.keyChord, nullptr);
}

TEST(ActivityExamplePitches, TaskNinePlaysTheKeyChordAtFullVolume)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    activity.EnsureKeyChord();
    activity.music.keyChord->SetPercent(0);
    activity.DoTask(Activity::kTaskChordVolume);
    EXPECT_EQ(activity.music.keyChord->GetPercent(), 100);
    EXPECT_EQ(bridge.CountOf("NotationStartLiveChord"), 1u);
}
