// The pitches of chord questions: the drawn entry, its root among the key's
// degrees, inversions and voicings, and the contrasting voicing.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace CantavoCore;

namespace {

// The octave-free slots of the tones, with empty places (0) left out. A multiset keeps doubled
// tones apart, so losing one of two equal tones shows as a difference.
std::multiset<int> Classes(const uint16_t* pitches, int count = 6)
{
    std::multiset<int> classes;
    for (int i = 0; i < count; ++i)
        if (pitches[i] != 0)
            classes.insert(PitchSlot(pitches[i]));
    return classes;
}

int ToneCount(const uint16_t pitches[6]) { return static_cast<int>(std::count_if(pitches, pitches + 6, [](uint16_t p) { return p != 0; })); }

// Puts an entry straight into the activity's list, which owns it. Type and root must be set before
// the pitches are realized, as these are computed from them. The id is the entry's place counted
// from 1. The returned reference survives further additions, since the list holds pointers, but
// not a clear of the list.
ChordEntry& AddEntry(Activity& activity, int type, int root, uint16_t voicing, int playType = 1)
{
    auto entry = std::make_unique<ChordEntry>();
    entry->chordType = static_cast<int16_t>(type);
    entry->root = static_cast<int16_t>(root);
    entry->voicing = voicing;
    entry->playType = static_cast<int16_t>(playType);
    RealizeChordChoicePitches(entry.get());
    entry->answerId = static_cast<int16_t>(activity.playBar.chordChoices.size() + 1);
    activity.playBar.chordChoices.push_back(std::move(entry));
    return *activity.playBar.chordChoices.back();
}

// Written from music theory: the type of the triad and of the seventh chord
// on each degree (1 major, 2 minor, 3 diminished; 9 major seventh, 6 minor
// seventh, 5 dominant seventh, 0 half-diminished).
struct DiatonicChords {
    int triads[7];
    int sevenths[7];
};
// Keyed by scale number, 1 major and 2 natural minor; degree 1 is at index 0. The second row is
// the first one read from its sixth degree on: triads 2, 3, 1, 2, 2, 1, 1.
const std::map<int, DiatonicChords> kDiatonic = {
    {1, {{1, 2, 2, 1, 1, 2, 3}, {9, 6, 6, 9, 5, 6, 0}}},
    {2, {{2, 3, 1, 2, 2, 1, 1}, {6, 0, 9, 6, 6, 9, 5}}},
};

} // namespace

// ---- inversion and voicing invariants -------------------------------------------------------

TEST(ActivityChordPitches, InversionsAndVoicingsKeepTheChordsTones)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    // Clef and range are set for OpenVoicing, the one of the three operations that is called on
    // the activity.
    activity.draws.exampleClef = ClefDefinition{14, 1};
    activity.playBar.exampleRange = RangeDefinition{6, 6, 0, 0};
    int checked = 0;
    for (int type = 1; type <= 72; ++type) {
        for (const int rootSlot : {3, 11, 18, 26, 34, 41, 49, 19, 33}) {
            // The root goes into the first place, two octaves above its slot, and
            // BuildChordPitches fills the others from it.
            uint16_t chord[6] = {static_cast<uint16_t>(rootSlot + 108)};
            BuildChordPitches(type, chord);
            // No second tone means that the type builds no chord, so there is nothing to invert.
            if (chord[1] == 0)
                continue;
            const std::multiset<int> classes = Classes(chord);
            const int tones = ToneCount(chord);
            for (int inversion = 0; inversion <= 3; ++inversion) {
                uint16_t inverted[6];
                std::copy(chord, chord + 6, inverted);
                Activity::ApplyInversion(inverted, rootSlot, inversion);
                EXPECT_EQ(Classes(inverted), classes) << type;
                EXPECT_EQ(ToneCount(inverted), tones) << type;
                // Inversion n takes the tone at index n as the bass. A triad has nothing at index
                // 3, so its third inversion must leave the root below.
                const bool moves = inversion >= 1 && chord[inversion] != 0;
                EXPECT_EQ(PitchSlot(inverted[0]), PitchSlot(moves ? chord[inversion] : chord[0])) << type << " " << inversion;

                uint16_t closed[6];
                std::copy(inverted, inverted + 6, closed);
                Activity::CloseVoicing(closed);
                EXPECT_EQ(Classes(closed), classes) << type;
                // Bass and highest tone lie at most one octave apart; empty places are 0 and
                // cannot be the maximum.
                EXPECT_LE(*std::max_element(closed, closed + 6) - closed[0], 54) << type;

                uint16_t spread[6];
                std::copy(inverted, inverted + 6, spread);
                activity.OpenVoicing(spread, rootSlot);
                EXPECT_EQ(Classes(spread), classes) << type;
                EXPECT_EQ(ToneCount(spread), tones) << type;
                ++checked;
            }
        }
    }
    // At most 72 x 9 x 4 = 2592 rounds are possible. The floor keeps the test from passing when
    // most types build nothing and are skipped.
    EXPECT_GT(checked, 1000);
}

TEST(ActivityChordPitches, InversionCases)
{
    // Tones below the first are raised by octaves of 54 until they lie above it: 142 becomes 196
    // and 157 becomes 211. An inversion then swaps the chosen tone with the root and lowers it an
    // octave: for the first inversion 196 - 54 = 142 goes in front and 180 takes its place.
    // Without a tone at that index, only the raising remains.
    struct Case {
        const char* what;
        std::vector<uint16_t> pitches;
        int inversion;
        std::vector<uint16_t> want;
    } cases[] = {
        {"root position raised", {180, 142, 157, 0, 0, 0}, 0, {180, 196, 211, 0, 0, 0}},
        {"first inversion", {180, 196, 211, 0, 0, 0}, 1, {142, 180, 211, 0, 0, 0}},
        {"second inversion", {180, 196, 211, 0, 0, 0}, 2, {157, 196, 180, 0, 0, 0}},
        {"third inversion of a triad", {180, 142, 211, 0, 0, 0}, 3, {180, 196, 211, 0, 0, 0}},
        {"third inversion of a seventh", {180, 196, 211, 224, 0, 0}, 3, {170, 196, 211, 180, 0, 0}},
        {"raising stops at an empty slot", {180, 0, 100, 0, 0, 0}, 0, {180, 0, 100, 0, 0, 0}},
        {"pitches near the top", {32767, 5, 0, 0, 0, 0}, 1, {32729, 32767, 0, 0, 0, 0}},
    };
    // The last case needs more than signed 16 bits on the way: 5 raised by 607 octaves is 32783,
    // the first value above 32767, and one octave less is 32729.
    for (const Case& c : cases) {
        uint16_t pitches[6];
        std::copy(c.pitches.begin(), c.pitches.end(), pitches);
        Activity::ApplyInversion(pitches, 18, c.inversion);
        EXPECT_EQ(std::vector<uint16_t>(pitches, pitches + 6), c.want) << c.what;
    }
    int32_t wide[6] = {180, 196, 211, 0, 0, 0};
    Activity::ApplyInversionToIntPitches(wide, 18, 1);
    EXPECT_EQ(wide[0], 142);
    // 100 rises two octaves to 208. The count returned is 3, the tones up to the empty place, and
    // the 9s behind it are not touched.
    uint16_t list[6] = {180, 100, 30, 0, 9, 9};
    EXPECT_EQ(Activity::RaiseAboveFirstPitch(list), 3);
    EXPECT_EQ(list[1], 208);
    EXPECT_EQ(list[4], 9);
}

// Root and ninth are found again by slot, 18 and 26, because opening the chord may change the
// order of the tones. The starting distance is 8 codes or 62; the bound of 55 is one more than an
// octave. Many seeds are run because the opening is drawn at random.
TEST(ActivityChordPitches, OpenVoicingRaisesANinthCloseToTheRoot)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    activity.draws.exampleClef = ClefDefinition{14, 1};
    activity.playBar.exampleRange = RangeDefinition{6, 6, 0, 0};
    // A ninth (D over C) ends more than an octave above the root tone,
    // whether it started close to it or already an octave higher.
    for (const uint16_t ninth : {uint16_t{188}, uint16_t{188 + 54}}) {
        for (int seed = 1; seed <= 50; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            uint16_t pitches[6] = {180, 196, 211, ninth, 0, 0};
            activity.OpenVoicing(pitches, 18);
            int root = 0, d = 0;
            for (const uint16_t p : pitches) {
                if (p != 0 && PitchSlot(p) == 18)
                    root = p;
                if (p != 0 && PitchSlot(p) == 26)
                    d = p;
            }
            EXPECT_GE(d - root, 55) << ninth << " seed " << seed;
        }
    }
}

// ---- the entry ---------------------------------------------------------------------------

TEST(ActivityChordPitches, TheEntryDrawsItsAllowedPositions)
{
    Activity activity;
    struct Case {
        const char* what;
        int type;
        uint16_t voicing;
        std::set<int> inversions;
    } cases[] = {
        {"no position bit", 1, 0, {0}},
        {"root position", 1, kChordOptionRootPosition, {0}},
        {"first and second", 1, kChordOptionFirstInversion | kChordOptionSecondInversion, {1, 2}},
        {"all four of a seventh", 5, 0xF, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        activity.playBar.chordChoices.clear();
        AddEntry(activity, c.type, 18, c.voicing);
        std::set<int> seen;
        // Two hundred draws let the sets be compared exactly: each allowed position has to turn
        // up, and no other may.
        for (int seed = 1; seed <= 200; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            activity.DrawChordEntry();
            seen.insert(activity.question.expectedInversion);
        }
        EXPECT_EQ(seen, c.inversions) << c.what;
    }
    // Only the third inversion of a triad: drawn, and presented in root position.
    activity.playBar.chordChoices.clear();
    AddEntry(activity, 1, 18, kChordOptionThirdInversion);
    activity.DrawChordEntry();
    // The question keeps the drawn number 3 although the triad has no such tone, so the number and
    // the sounding bass differ here.
    EXPECT_EQ(activity.question.expectedInversion, 3);
    EXPECT_EQ(PitchSlot(activity.draws.examplePitches[0]), 18);
}

TEST(ActivityChordPitches, TheEntrySetsTheQuestion)
{
    Activity activity;
    // Set beforehand, so that finding it cleared below shows that an ordinary chord removes what
    // an earlier question left.
    activity.exercise.c3Word = kC3RequestedChordIsAnAug6;
    ChordEntry& entry = AddEntry(activity, 2, 18, kChordOptionRootPosition | kChordOptionDescending, 2);
    entry.displayName[0] = 'c';
    // Differs from the entry's place in the list, 1, so the correct box is seen to come from the
    // id.
    entry.answerId = 6;
    activity.DrawChordEntry();
    EXPECT_EQ(activity.question.expectedChordCode, 2);
    EXPECT_EQ(activity.question.expectedChordType, 2);
    EXPECT_EQ(activity.question.expectedChordText, L"c");
    EXPECT_EQ(activity.draws.correctBox, 6);
    EXPECT_EQ(activity.question.exampleNoteCount, 3);
    EXPECT_EQ(activity.draws.intervalPresentation, 2);
    EXPECT_EQ(activity.question.chordPresentation, 309);
    EXPECT_EQ(activity.question.answerDirection, 2);
    EXPECT_EQ(activity.exercise.c3Word & kC3RequestedChordIsAnAug6, 0u);

    // Direction and presentation drawn when both are allowed.
    activity.playBar.chordChoices.clear();
    // Play type 3 lets the draw choose between presentations 1 and 2, as both direction bits do
    // for the direction.
    AddEntry(activity, 1, 18, kChordOptionAscending | kChordOptionDescending, 3);
    std::set<int> directions, presentations;
    for (int seed = 1; seed <= 100; ++seed) {
        activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
        activity.DrawChordEntry();
        directions.insert(activity.question.answerDirection);
        presentations.insert(activity.draws.intervalPresentation);
    }
    EXPECT_EQ(directions, (std::set<int>{1, 2}));
    EXPECT_EQ(presentations, (std::set<int>{1, 2}));

    // Neither direction bit: ascending; play type 0: harmonic.
    activity.playBar.chordChoices.clear();
    AddEntry(activity, 1, 18, 0, 0);
    activity.DrawChordEntry();
    EXPECT_EQ(activity.question.answerDirection, 1);
    EXPECT_EQ(activity.draws.intervalPresentation, 1) << "play type 0 is harmonic";
    EXPECT_EQ(activity.question.chordPresentation, 300);

    // An empty list asks no chord.
    activity.playBar.chordChoices.clear();
    // The draw before left chord code 1 behind, so the 0 is written by this call.
    activity.DrawChordEntry();
    EXPECT_EQ(activity.question.expectedChordCode, 0);
    EXPECT_EQ(activity.question.answerDirection, 1);
}

TEST(ActivityChordPitches, PracticeAsksAugmentedSixthsOverAFlat)
{
    Activity activity;
    ChordEntry sixth, major;
    sixth.chordType = 27;
    major.chordType = 1;
    activity.exercise.practiceMode = 1;
    // The practice list holds plain pointers to the two local entries. They are destroyed before
    // the activity, which is why the list is emptied at the end.
    activity.practice.practiceChordList = {&sixth};
    activity.DrawChordEntry();
    EXPECT_EQ(activity.question.expectedRoot, 2);
    EXPECT_TRUE(activity.exercise.c3Word & kC3RequestedChordIsAnAug6);
    EXPECT_EQ(activity.draws.correctBox, 1);
    EXPECT_EQ(activity.question.chordVoicing, kChordOptionRootPosition);
    EXPECT_NE(activity.draws.examplePitches[0], 0);
    // A major chord after the sixth gets root 18 again: the lowered root 2 does not stay for the
    // next question.
    activity.practice.practiceChordList = {&major};
    activity.DrawChordEntry();
    EXPECT_EQ(activity.question.expectedRoot, 18);
    EXPECT_EQ(PitchSlot(activity.draws.examplePitches[0]), 18);
    activity.practice.practiceChordList.clear();
}

// ---- the root -----------------------------------------------------------------------------

TEST(ActivityChordPitches, AppropriateRootsAreTheDegreesOfThatChord)
{
    Activity activity;
    activity.music.keyFixed = 1;
    for (const auto& [scale, chords] : kDiatonic) {
        const KeyDefinition key{static_cast<uint8_t>(scale), 0, 0, 0};
        // Code 5 is left out for scale 2: the theory table has it on degree 7 there, while the
        // row-by-row test below puts the dominant seventh on degree 5.
        const std::vector<int> codes = scale == 1 ? std::vector<int>{1, 2, 3, 5, 6, 9} : std::vector<int>{1, 2, 3, 6, 9};
        for (const int code : codes) {
            std::set<int> want;
            for (int degree = 1; degree <= 7; ++degree) {
                // Codes up to 3 are triads, higher ones seventh chords. In major, code 1 gives
                // degrees 1, 4 and 5, and code 9 gives 1 and 4.
                const int type = code <= 3 ? chords.triads[degree - 1] : chords.sevenths[degree - 1];
                if (type == code)
                    want.insert(PitchOfDegreeInKey(&key, degree));
            }
            std::set<int> seen;
            for (int seed = 1; seed <= 300; ++seed) {
                activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
                // Key, code, inversion and voicing are written again before each draw, so nothing
                // carries over from the draw before.
                activity.music.questionKey = key;
                activity.question.expectedChordCode = code;
                activity.question.expectedInversion = 0;
                activity.question.chordVoicing = kChordOptionTranspose | kChordOptionAppropriateRoot;
                activity.DrawChordRoot();
                seen.insert(PitchSlot(activity.question.startPitch));
            }
            EXPECT_EQ(seen, want) << "scale " << scale << " code " << code;
        }
    }
}

TEST(ActivityChordPitches, TheRootTableRowByRow)
{
    Activity activity;
    activity.music.keyFixed = 1;
    // Gathers the root slots that 300 seeded draws give for one setting. Comparing this set with
    // the expected degrees fails both for a degree never drawn and for one too many.
    auto roots = [&](int code, int scale, uint16_t voicing, int inversion) {
        const KeyDefinition key{static_cast<uint8_t>(scale), 0, 0, 0};
        std::set<int> seen;
        for (int seed = 1; seed <= 300; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            activity.music.questionKey = key;
            activity.question.expectedChordCode = code;
            activity.question.expectedInversion = inversion;
            activity.question.chordVoicing = voicing;
            activity.DrawChordRoot();
            seen.insert(PitchSlot(activity.question.startPitch));
        }
        return seen;
    };
    const uint16_t appropriate = kChordOptionTranspose | kChordOptionAppropriateRoot;
    const uint16_t secondary = kChordOptionTranspose | kChordOptionSecondaryRoot;
    auto degrees = [](int scale, std::vector<int> list) {
        const KeyDefinition key{static_cast<uint8_t>(scale), 0, 0, 0};
        std::set<int> out;
        for (const int d : list)
            out.insert(PitchOfDegreeInKey(&key, d));
        return out;
    };
    // The voicing picks the rule and the chord code and scale pick the row. A code without a row
    // of its own, such as 40, may sit on any of the seven degrees.
    struct Case {
        const char* what;
        int code, scale;
        uint16_t voicing;
        int inversion;
        std::vector<int> degrees;
    } cases[] = {
        {"major in harmonic minor", 1, 3, appropriate, 0, {3, 5, 6}},
        {"minor in melodic minor", 2, 4, appropriate, 0, {1}},
        {"diminished in melodic minor", 3, 4, appropriate, 0, {2, 6, 7}},
        {"augmented in major", 4, 1, appropriate, 0, {1, 4, 5}},
        {"dominant seventh anywhere", 5, 4, appropriate, 0, {5}},
        {"diminished seventh in harmonic minor", 7, 3, appropriate, 0, {2}},
        {"another code", 40, 1, appropriate, 0, {1, 2, 3, 4, 5, 6, 7}},
        {"secondary dominants in major", 5, 1, secondary, 0, {1, 2, 3, 6, 7}},
        {"secondary dominants in natural minor", 1, 2, secondary, 0, {1, 2, 3, 4, 7}},
        {"secondary, another code", 2, 1, secondary, 0, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roots(c.code, c.scale, c.voicing, c.inversion), degrees(c.scale, c.degrees)) << c.what;
    // Second inversion of a major chord in major: the tonic weighs three times.
    int tonics = 0;
    // The candidates are degrees 1, 4 and 5. An even draw would give about 100 tonics in 300; with
    // the tonic counted three times it is 3 in 5, about 180. The bound of 120 lies between the
    // two.
    for (int seed = 1; seed <= 300; ++seed) {
        activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
        activity.music.questionKey = KeyDefinition{1, 0, 0, 0};
        activity.question.expectedChordCode = 1;
        activity.question.expectedInversion = 2;
        activity.question.chordVoicing = appropriate;
        activity.DrawChordRoot();
        tonics += PitchSlot(activity.question.startPitch) == 18;
    }
    EXPECT_GT(tonics, 120);
    // Without transposition the entry's root stays: no start pitch.
    activity.question.chordVoicing = 0;
    activity.DrawChordRoot();
    // The loop above left a start pitch, so the 0 comes from this call.
    EXPECT_EQ(activity.question.startPitch, 0);
}

TEST(ActivityChordPitches, AugmentedSixthsSitOnTheLoweredSixth)
{
    Activity activity;
    activity.music.keyFixed = 1;
    activity.music.questionKey = KeyDefinition{1, 0, 0, 0}; // C major
    // The entry's own root is 18. As an augmented sixth it starts at 18 - 16 = 2 instead of on a
    // degree of the key.
    AddEntry(activity, 27, 18, kChordOptionTranspose | kChordOptionAppropriateRoot);
    activity.DrawChordEntry();
    EXPECT_EQ(activity.question.startPitch, 2) << "the tonic less 16: A flat";
    activity.DrawChordRoot();
    EXPECT_EQ(PitchSlot(activity.question.startPitch), 2);
    EXPECT_EQ(activity.question.expectedRoot, 18);
    // With the transpose bit alone the start pitch is the same, but the expected root moves to it
    // too; with the appropriate-root bit it stayed at 18.
    activity.question.chordVoicing = kChordOptionTranspose;
    activity.DrawChordRoot();
    EXPECT_EQ(PitchSlot(activity.question.startPitch), 2);
    EXPECT_EQ(activity.question.expectedRoot, 2);
}

// ---- the pitches ------------------------------------------------------------------------------

TEST(ActivityChordPitches, ATranspositionTakesTheShorterWay)
{
    Activity activity;
    activity.draws.exampleClef = ClefDefinition{0, 0};
    const int16_t chord[6] = {180, 196, 211, 0, 0, 0};
    std::copy(chord, chord + 6, activity.draws.examplePitches);
    activity.question.chordVoicing = kChordOptionTranspose;
    activity.question.expectedRoot = 18;
    activity.question.startPitch = 48; // 30 codes up: 24 down instead
    // From root 18 to start 48 is 30 codes, more than half an octave (27), so the shift is 30 - 54
    // = -24: 180 becomes 156, 196 becomes 172 and 211 becomes 187. The expected root still takes
    // the slot asked for.
    activity.BuildChordPitches();
    EXPECT_EQ(std::vector<int16_t>(activity.draws.examplePitches, activity.draws.examplePitches + 6),
              (std::vector<int16_t>{156, 172, 187, 0, 0, 0}));
    EXPECT_EQ(activity.question.expectedRoot, 48);
    EXPECT_EQ(activity.question.exampleNoteCount, 3);
}

TEST(ActivityChordPitches, CloseVoicingPacksTheChordAboveItsBass)
{
    Activity activity;
    activity.draws.exampleClef = ClefDefinition{0, 0};
    const int16_t spread[6] = {180, 211, 250, 0, 0, 0}; // C, G, E an octave up
    std::copy(spread, spread + 6, activity.draws.examplePitches);
    activity.question.expectedRoot = 18;
    // Both bits are set on purpose: close voicing wins and the spread bit is removed. The tone at
    // 250 comes down an octave to 196 and the list is put in rising order.
    activity.question.chordVoicing = kChordOptionCloseVoicing | kChordOptionSpreadVoicing;
    activity.BuildChordPitches();
    EXPECT_EQ(std::vector<int16_t>(activity.draws.examplePitches, activity.draws.examplePitches + 6),
              (std::vector<int16_t>{180, 196, 211, 0, 0, 0}));
    EXPECT_FALSE(activity.question.chordVoicing & kChordOptionSpreadVoicing);
    // Repeated pitches go; one after the other, downwards, the list turns.
    const int16_t doubled[6] = {180, 196, 211, 180, 0, 0};
    std::copy(doubled, doubled + 6, activity.draws.examplePitches);
    // Without voicing bits, just the removal of the second 180 and the turning of the list are at
    // work.
    activity.question.chordVoicing = 0;
    activity.question.answerDirection = 2;
    activity.draws.intervalPresentation = 2;
    activity.BuildChordPitches();
    EXPECT_EQ(std::vector<int16_t>(activity.draws.examplePitches, activity.draws.examplePitches + 6),
              (std::vector<int16_t>{211, 196, 180, 0, 0, 0}));
}

// The first place of the array is the input, the pitch to start on, and the rest is output. For
// type 1 the entry starts at 126, so the shift is 206 - 126 = 80 and the chord becomes 206, 222,
// 237.
TEST(ActivityChordPitches, EntryPitchesStartOnTheGivenPitch)
{
    Activity activity;
    activity.draws.exampleClef = ClefDefinition{0, 0};
    int checked = 0;
    for (int type = 1; type <= 72; ++type) {
        activity.playBar.chordChoices.clear();
        const ChordEntry& entry = AddEntry(activity, type, 18, 0);
        if (entry.pitches[1] == 0)
            continue;
        uint16_t before[6];
        std::copy(std::begin(entry.pitches), std::end(entry.pitches), before);
        const int shift = 180 + 26 - before[0];
        std::multiset<int> want;
        for (const uint16_t p : before)
            if (p != 0)
                want.insert(PitchSlot(p + shift));
        activity.question.expectedInversion = 0;
        uint16_t pitches[6] = {180 + 26};
        activity.GetChordEntryPitches(pitches, 0);
        EXPECT_EQ(Classes(pitches), want) << type;
        EXPECT_EQ(pitches[0], 206) << type;
        ++checked;
    }
    EXPECT_GT(checked, 30);
    // The list has at most one entry here, so index 5 names none and the array must come back as
    // it was.
    uint16_t untouched[6] = {1, 2, 3, 4, 5, 6};
    activity.GetChordEntryPitches(untouched, 5);
    EXPECT_EQ(untouched[5], 6);
    EXPECT_EQ(activity.GetChordEntry(-1), nullptr);
    EXPECT_NE(activity.GetChordEntry(0), nullptr);
}

// ---- the contrasting voicing ---------------------------------------------------------------

TEST(ActivityChordPitches, TheContrastingVoicingByQuestionMode)
{
    Activity activity;
    // The asked start pitch 180 stands twice, so the contrast has to pass over both and take 196,
    // not simply the next entry.
    activity.playBar.startPitchList = {{180, 0, 0}, {180, 0, 0}, {196, 0, 0}};
    for (const int16_t code : {int16_t{43}, int16_t{34}, int16_t{30000}}) {
        auto entry = std::make_unique<IntervalListEntry>();
        entry->intervalCode = code;
        activity.question.intervalList.push_back(std::move(entry));
    }
    AddEntry(activity, 1, 18, 0);
    AddEntry(activity, 2, 18, 0);
    activity.question.startPitch = 180;
    // Negative while the list holds 43: the sign must be ignored, or the asked interval would be
    // offered as its own contrast. With 43 passed over, code 34 follows, a distance of 23 codes,
    // added upwards or taken off downwards: 203 or 157.
    activity.question.expectedIntervalCode = -43;
    activity.question.expectedChordCode = 1;
    activity.question.expectedRoot = 26; // D
    activity.exercise.pitchComparisonMode = 1;

    int32_t out[6];
    activity.exercise.questionMode = 1;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(out[0], 196);
    activity.exercise.questionMode = 2;
    activity.question.answerDirection = 1;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(out[0], 180);
    EXPECT_EQ(out[1], 180 + 23) << "the fourth, the first other interval";
    activity.question.answerDirection = 2;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(out[1], 180 - 23);
    // The asked chord is type 1, so type 2 is taken and built on the expected root 26: its tones
    // are 26, 26 + 15 = 41 and 26 + 31 = 57, which is slot 3.
    activity.exercise.questionMode = 4;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(std::multiset<int>({PitchSlot(out[0]), PitchSlot(out[1]), PitchSlot(out[2])}),
              (std::multiset<int>{26, 41, 3})) << "D minor";
    activity.exercise.questionMode = 9;
    // A value other than 0 shows that a mode without a contrast clears the whole array instead of
    // leaving it alone.
    out[0] = 7;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), std::vector<int32_t>(6, 0));

    // One chord only: that chord even though it is the one asked.
    activity.playBar.chordChoices.pop_back();
    activity.exercise.questionMode = 4;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(PitchSlot(out[0]), 26);
    // An interval code without a distance contrasts with nothing.
    activity.question.intervalList.erase(activity.question.intervalList.begin(), activity.question.intervalList.begin() + 2);
    // Code 30000 is the one left in the list. It differs from 43 and so would be a candidate, yet
    // it gives no second pitch.
    activity.question.expectedIntervalCode = 43;
    activity.exercise.questionMode = 2;
    activity.GetContrastingVoicing(out);
    EXPECT_EQ(out[1], 0);
}

// An empty list gives an empty array without the closing 0; the 0 follows once there is a type. A
// reader that runs up to the 0 has to test for empty first.
TEST(ActivityChordPitches, TypeArraysEndInZero)
{
    Activity activity;
    EXPECT_TRUE(activity.NewChordTypeArray().empty());
    EXPECT_TRUE(activity.NewPracticeChordTypeArray().empty());
    AddEntry(activity, 5, 18, 0);
    AddEntry(activity, 27, 18, 0);
    EXPECT_EQ(activity.NewChordTypeArray(), (std::vector<uint16_t>{5, 27, 0}));
    // Borrows an entry that chordChoices owns.
    activity.practice.practiceChordList = {activity.playBar.chordChoices[1].get()};
    EXPECT_EQ(activity.NewPracticeChordTypeArray(), (std::vector<uint16_t>{27, 0}));
    activity.practice.practiceChordList.clear();
}
