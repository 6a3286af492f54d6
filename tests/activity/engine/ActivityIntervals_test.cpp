// Start pitches and intervals of a question: pitches in a clef's range, the
// drawn interval entry, the second note at the interval's distance, the
// retries of an interval question and the interval lists' services.

#include "activity/engine/Activity.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/SoundingPitch.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace CantavoCore;

namespace {

// Written from music theory: per interval code its generic number and its
// size in semitones. Each degree runs doubly diminished ... doubly augmented.
struct GoldenInterval {
    // Counts both end notes, so a unison is 1, a fifth 5 and an octave 8.
    int number;
    // Signed: the diminished unisons run to -1 and -2, because their second tone sounds on the
    // other side of the first.
    int semitones;
};

// Builds the expected table from compact runs, one per generic number. Unisons, fourths, fifths
// and their compounds have five sizes, the other degrees six. The codes between two runs, such as
// 8 to 11, have no entry, so a loop over the map skips them.
std::map<int, GoldenInterval> GoldenIntervals()
{
    struct Run {
        int firstCode, number;
        std::vector<int> semitones;
    } runs[] = {
        {3, 1, {-2, -1, 0, 1, 2}},           {12, 2, {-1, 0, 1, 2, 3, 4}},       {22, 3, {1, 2, 3, 4, 5, 6}},
        {32, 4, {3, 4, 5, 6, 7}},            {41, 5, {5, 6, 7, 8, 9}},           {50, 6, {6, 7, 8, 9, 10, 11}},
        {60, 7, {8, 9, 10, 11, 12, 13}},     {70, 8, {10, 11, 12, 13, 14}},      {79, 9, {11, 12, 13, 14, 15, 16}},
        {89, 10, {13, 14, 15, 16, 17, 18}},  {99, 11, {15, 16, 17, 18, 19}},     {108, 12, {17, 18, 19, 20, 21}},
        {117, 13, {18, 19, 20, 21, 22, 23}},
    };
    std::map<int, GoldenInterval> table;
    for (const Run& run : runs)
        for (size_t i = 0; i < run.semitones.size(); ++i)
            table[run.firstCode + static_cast<int>(i)] = {run.number, run.semitones[i]};
    return table;
}

// Neighbouring letters lie 8 codes apart for a whole tone and 7 for a semitone (B to C, E to F).
// Five times 8 plus twice 7 makes the 54 codes of an octave, which leaves room for accidentals
// between the letters.
constexpr int kNaturalSlots[] = {3, 11, 18, 26, 34, 41, 49}; // A B C D E F G

// Joins an Activity to the fixture's song and staff. Tests set the question, range and clef fields
// directly and then call one step of the question logic, so each has to set the fields that its
// step reads.
struct Intervals : TestSupport::StaffFixture {
    Activity activity;
    Intervals()
    {
        activity.songs.song = &song;
        song.activeStaff = staff;
        // A fixed seed keeps tests that draw without seeding repeatable. Tests that need several
        // outcomes reseed in a loop.
        activity.music.randomGenerator->SetSeed(5);
    }
    // The song belongs to the fixture, so activity's pointer to it is cleared here, before
    // activity's own destructor runs.
    ~Intervals() override { activity.songs.song = nullptr; }
    MelodyDescription& Description() { return *activity.music.melodyDescription; }
    // Appends an entry that the interval list owns. Each entry is allocated on its own, so raw
    // pointers taken from the list stay valid while it grows, but not after it is cleared. Code,
    // flags and answer are narrowed to 16 bits, so the out-of-table code 30000 still passes
    // unchanged.
    void AddInterval(int code, int flags, int answer, const wchar_t* name = L"")
    {
        auto entry = std::make_unique<IntervalListEntry>();
        entry->name = name;
        entry->intervalCode = static_cast<int16_t>(code);
        entry->flags = static_cast<int16_t>(flags);
        entry->answerNumber = static_cast<int16_t>(answer);
        entry->noteCode = 34;
        activity.question.intervalList.push_back(std::move(entry));
    }
};

} // namespace

// ---- the distance table against music theory -------------------------------------------------

TEST_F(Intervals, EveryIntervalCodeIsPlacedAtItsSizeUpAndDown)
{
    // The widest treble range keeps every placement clear of the bounds.
    Description().range = RangeDefinition{6, 6, 0, 0};
    activity.draws.exampleClef = ClefDefinition{14, 1};
    // Unspelled placements are skipped below, so this set records which codes were really checked.
    // Without it the test would pass even if no placement succeeded.
    std::set<int> placed;
    for (const auto& [code, golden] : GoldenIntervals()) {
        for (const int slot : kNaturalSlots) {
            for (const int direction : {1, -1}) {
                activity.question.intervalFlags = 0;
                // Starts in octave 3, where slot 18 gives 3 * 54 + 18 = 180, middle C.
                activity.question.startPitch = 3 * kPitchCodesPerOctave + slot;
                // The sign of the code carries the direction: 43 is a fifth up, -43 a fifth down.
                activity.PlaceSecondIntervalPitch(direction * code);
                const int second = activity.question.secondPitch;
                if (second == 0)
                    continue; // no spelled pitch at that distance
                // Read again after the call, because the placement may move the start pitch by
                // octaves together with the second.
                const int start = activity.question.startPitch;
                // Upper and lower follow the asked direction, not the larger value. Sorting by
                // value would hide the crossing tones of a diminished unison.
                const int upper = direction > 0 ? second : start;
                const int lower = direction > 0 ? start : second;
                // Steps plus one give the generic number: C up to G is 4 letter steps, so 5.
                EXPECT_EQ(DiatonicStepOfCode(upper) - DiatonicStepOfCode(lower) + 1, golden.number) << code;
                // A diminished unison's tones cross: its size is counted unsigned.
                EXPECT_EQ(std::abs(PitchToMidiNote(static_cast<uint16_t>(upper)) - PitchToMidiNote(static_cast<uint16_t>(lower))),
                          std::abs(golden.semitones))
                    << "code " << code << " from slot " << slot << " direction " << direction;
                // The cross-check is kept to intervals within a seventh that sound at least one
                // semitone. Only the number is compared; the quality is not.
                if (golden.number <= 7 && golden.semitones > 0) {
                    uint16_t number = 0, quality = 0;
                    GetIntervalBetween(upper, lower, &number, &quality);
                    EXPECT_EQ(number, golden.number) << code;
                }
                placed.insert(code);
            }
        }
    }
    // Every perfect, major and minor interval spells from some natural note.
    for (const int code : {5, 14, 15, 24, 25, 34, 43, 52, 53, 62, 63, 72, 81, 82, 91, 92, 101, 110, 119, 120})
        EXPECT_TRUE(placed.count(code)) << code;
    // Distances are in pitch codes, not semitones: a fifth from C is 49 - 18 = 31 and an octave is
    // 54. Code 125 lies past the last entry, 122, and gives -1.
    EXPECT_EQ(Activity::IntervalCodeDistance(43), 31);
    EXPECT_EQ(Activity::IntervalCodeDistance(72), 54);
    EXPECT_EQ(Activity::IntervalCodeDistance(125), -1);
}

// ---- the placement cases -------------------------------------------------------------------

TEST_F(Intervals, ThePlacementCases)
{
    // Without range bounds (clef 0) and without a keyboard.
    activity.draws.exampleClef = ClefDefinition{0, 0};
    // A fifth up from 20 is 20 + 31 = 51. A fifth down would be -11, so both notes rise by 54 to
    // 74 and 43. Flag bit 8 widens the fifth by one octave to 105, bit 9 by two to 159. A code
    // outside the table leaves the start alone and sets the second pitch to 0.
    struct Case {
        const char* what;
        int start, code, flags;
        int wantStart, wantSecond;
    } cases[] = {
        {"perfect fifth up", 20, 43, 0, 20, 51},
        {"perfect fifth down, start raised", 20, -43, 0, 74, 43},
        {"one extra octave", 20, 43, 2 << 7, 20, 105},
        {"two extra octaves", 20, 43, 4 << 7, 20, 159},
        {"code past the table", 20, 30000, 0, 20, 0},
        {"negative code past the table", 20, -30000, 0, 20, 0},
    };
    for (const Case& c : cases) {
        activity.question.startPitch = c.start;
        activity.question.intervalFlags = c.flags;
        activity.PlaceSecondIntervalPitch(c.code);
        EXPECT_EQ(activity.question.startPitch, c.wantStart) << c.what;
        EXPECT_EQ(activity.question.secondPitch, c.wantSecond) << c.what;
    }
}

TEST_F(Intervals, TheSecondPitchMovesIntoTheRangeAndOntoTheKeyboard)
{
    // The fifth over 20 ends at 51. Two octaves more give 159, still below 188, so the pair moves
    // up three: 182 and 213. The start at 182 stays under the range, since it is the second pitch
    // that has to reach it.
    activity.draws.exampleClef = ClefDefinition{14, 1};
    Description().range = RangeDefinition{0, 0, 0, 0}; // treble 188-265
    activity.question.intervalFlags = 0;
    activity.question.startPitch = 20;
    activity.PlaceSecondIntervalPitch(43);
    EXPECT_EQ(activity.question.secondPitch, 51 + 3 * kPitchCodesPerOctave);
    EXPECT_EQ(activity.question.startPitch, 20 + 3 * kPitchCodesPerOctave);

    // A keyboard from middle C (MIDI 60) up: the pair rises an octave onto it.
    bridge.Script("GetKeyboardLowestPitch", int32_t{60});
    bridge.Script("GetKeyboardHighestPitch", int32_t{96});
    Description().range = RangeDefinition{6, 6, 0, 0};
    // The fifth over 126 is 157, MIDI 55, which is under the lowest key. One octave up gives 180
    // and 211, MIDI 60 and 67, both on the keyboard.
    activity.question.startPitch = 126; // C below middle C
    activity.PlaceSecondIntervalPitch(43);
    EXPECT_EQ(activity.question.startPitch, 180);
    EXPECT_EQ(activity.question.secondPitch, 211);
}

TEST_F(Intervals, ExtraOctavesFollowFlagBitsSevenToNine)
{
    activity.draws.exampleClef = ClefDefinition{0, 0};
    // The key is the value of flag bits 7 to 9: bit 7 allows no extra octave, bit 8 one and bit 9
    // two. Where several are set, one of them is drawn, so 5 gives 0 or 2. With none set there is
    // no extra octave.
    const std::map<int, std::set<int>> extras = {
        {0, {0}}, {1, {0}}, {2, {1}}, {3, {0, 1}}, {4, {2}}, {5, {0, 2}}, {6, {1, 2}}, {7, {0, 1, 2}},
    };
    for (const auto& [bits, want] : extras) {
        std::set<int> seen;
        for (int seed = 1; seed <= 200; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            // Set again for each seed, because a placement may move the start pitch.
            activity.question.startPitch = 20;
            activity.question.intervalFlags = bits << 7;
            activity.PlaceSecondIntervalPitch(43);
            // 51 is the plain fifth over 20, so the whole octaves above it are the extra ones: 105
            // counts as 1, 159 as 2.
            seen.insert((activity.question.secondPitch - 51) / kPitchCodesPerOctave);
        }
        // The sets must match exactly, so an allowed octave that never comes up fails just like
        // one that is not allowed.
        EXPECT_EQ(seen, want) << bits;
    }
}

// ---- pitches in the range ------------------------------------------------------------------

TEST_F(Intervals, DrawnPitchesLieInTheirBoundsAndAreSpelled)
{
    // Values 1 to 7 count sharps and 9 to 15 count flats from 8 up: 3 is A major's signature and
    // 12 F minor's. The value 8 is left out.
    const int keySignatures[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    int drawn = 0;
    for (int clef = 1; clef <= 12; ++clef)
        for (int upper = 0; upper < 7; ++upper)
            for (int lower = 0; lower < 7; ++lower)
                for (const int signature : keySignatures) {
                    // The seed is computed from the combination under test, so a failing draw can
                    // be repeated alone.
                    activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(clef * 1000 + upper * 100 + lower * 10 + signature));
                    const KeyDefinition key{1, static_cast<uint8_t>(signature), 0, 0};
                    const ClefDefinition clefWord{0, static_cast<uint8_t>(clef)};
                    const int pitch = activity.DrawPitchInRange(clefWord, key, upper, lower, {});
                    int low = 0, high = 0;
                    // The argument order differs from the draw above: GetRangeBounds takes the
                    // lower index before the upper one, DrawPitchInRange the upper before the
                    // lower. Swapping them goes unnoticed when both are equal.
                    ASSERT_TRUE(Activity::GetRangeBounds(clef, lower, upper, &low, &high));
                    EXPECT_GE(pitch, low) << clef << " " << upper << " " << lower;
                    EXPECT_LE(pitch, high) << clef << " " << upper << " " << lower;
                    // Letter index 0 means that the code spells no note.
                    EXPECT_NE(PitchLetterIndex(pitch), 0) << pitch;
                    EXPECT_TRUE(IsPitchInKey(pitch, &key)) << pitch;
                    ++drawn;
                }
    EXPECT_GT(drawn, 0);
}

TEST_F(Intervals, TheTrebleRangeZeroPlacesBetween188And265)
{
    std::set<int> pitches;
    for (int seed = 1; seed <= 300; ++seed) {
        activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
        const int pitch = activity.DrawPitchInRange(ClefDefinition{14, 1}, KeyDefinition{1, 0, 0, 0}, 0, 0, {});
        EXPECT_GE(pitch, 188);
        EXPECT_LE(pitch, 265);
        pitches.insert(pitch);
    }
    // The set holds full pitch codes, not classes. There are eleven natural notes from 188 to 265,
    // yet only seven values may appear: each degree is placed in one octave of the range and not
    // spread over all that would fit.
    EXPECT_EQ(pitches.size(), 7u) << "every degree of C major";
}

TEST_F(Intervals, PentatonicKeysDrawTheirFiveDegrees)
{
    for (const uint8_t scale : {uint8_t{5}, uint8_t{6}}) {
        // The first field selects the scale; 5 and 6 are the pentatonic ones, here without
        // accidentals.
        const KeyDefinition key{scale, 0, 0, 0};
        std::set<int> allowed, seen;
        for (int degree = 1; degree <= 5; ++degree)
            allowed.insert(PitchOfDegreeInKey(&key, degree));
        for (int seed = 1; seed <= 300; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            // Only the slot within the octave is compared, so the octave in which a degree lands
            // does not matter.
            seen.insert(PitchSlot(activity.DrawPitchInRange(ClefDefinition{14, 1}, key, 6, 6, {})));
        }
        EXPECT_EQ(seen, allowed) << int(scale);
    }
}

TEST_F(Intervals, APitchListGivesTheDrawnPitchesClass)
{
    const std::vector<uint16_t> list = {180 + 8, 0, 11}; // D; the list ends at the 0
    std::set<int> seen;
    for (int seed = 1; seed <= 50; ++seed) {
        activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
        seen.insert(PitchSlot(activity.DrawPitchInRange(ClefDefinition{14, 1}, KeyDefinition{}, 0, 0, list)));
    }
    // Slot 26 is D, from 188 - 3 * 54. The B at 11 stands behind the 0 and must never be drawn.
    EXPECT_EQ(seen, (std::set<int>{26}));
    // A code between the letters' slots spells no note: C.
    EXPECT_EQ(PitchSlot(activity.DrawPitchInRange(ClefDefinition{14, 1}, KeyDefinition{}, 0, 0, {7})), 18);
    // A flat of the lowest octave spells a note though it lies below the keyboard.
    EXPECT_EQ(PitchSlot(activity.DrawPitchInRange(ClefDefinition{14, 1}, KeyDefinition{}, 0, 0, {2})), 2);
}

TEST_F(Intervals, AListEntryZeroAtTheIndexTakesTheFirstEntry)
{
    const std::vector<uint16_t> list = {26, 34, 0, 41};
    // The index is passed by pointer and corrected. Index 1 is valid and stays. Index 2 hits the 0
    // itself, 3 lies behind it although 41 is stored there, and 200 is past the end: these three
    // take the first entry, 26, and write back index 0.
    struct Case {
        uint16_t index;
        int wantClass;
        uint16_t wantIndex;
    } cases[] = {{1, 34, 1}, {2, 26, 0}, {3, 26, 0}, {200, 26, 0}};
    for (const Case& c : cases) {
        uint16_t index = c.index;
        const int pitch = activity.PitchFromListInRange(ClefDefinition{14, 1}, KeyDefinition{}, 0, 0, list, &index);
        EXPECT_EQ(PitchSlot(pitch), c.wantClass) << c.index;
        EXPECT_EQ(index, c.wantIndex) << c.index;
        EXPECT_GE(pitch, 188);
        EXPECT_LE(pitch, 265);
    }
    // An empty list has no first entry to fall back on, so the result is a C, slot 18, and the
    // index is still reset to 0.
    uint16_t index = 3;
    EXPECT_EQ(PitchSlot(activity.PitchFromListInRange(ClefDefinition{14, 1}, KeyDefinition{}, 0, 0, {}, &index)), 18);
    EXPECT_EQ(index, 0);
}

TEST_F(Intervals, ASpanMeasuresTheUpperBoundFromTheLower)
{
    const ClefDefinition treble{14, 1};
    // The third field is a span in semitones. It puts the top at 157 + 54 = 211, replacing the 265
    // that upper index 0 would otherwise give, so 219 is already outside.
    const RangeDefinition span{0, 2, 12, 0}; // upper index 0, lower index 2 (157), an octave
    EXPECT_EQ(activity.GetDistanceOutsideRange(157 + kPitchCodesPerOctave, treble, span), 0);
    EXPECT_GT(activity.GetDistanceOutsideRange(157 + kPitchCodesPerOctave + 8, treble, span), 0);
    // The result is signed: below the range it is negative, here 150 - 157 = -7.
    EXPECT_EQ(activity.GetDistanceOutsideRange(150, treble, span), -7);
}

// ---- the interval entry --------------------------------------------------------------------

TEST_F(Intervals, TheIntervalEntrySetsPresentationAndDirection)
{
    // Flag bits 0 and 1 choose the presentation, 1 together or 2 one after the other, and both
    // bits leave it to the draw. Bits 2 and 3 do the same for up and down, with up as the default.
    // Bit 8 alone turns the fifth, 43, into the twelfth, 110, while the octave, 72, keeps its
    // code. The expected box 4 is the entry's answer number.
    struct Case {
        const char* what;
        int code, flags;
        uint16_t type;
        std::set<int> codes;
        std::set<int> presentations;
        int box;
    } cases[] = {
        {"plain", 43, 0, 0, {43}, {1}, 4},
        {"one after the other", 43, 1, 0, {43}, {2}, 4},
        {"together", 43, 2, 0, {43}, {1}, 4},
        {"presentation drawn", 43, 3, 0, {43}, {1, 2}, 4},
        {"downwards", 43, 8, 0, {-43}, {1}, 4},
        {"direction drawn", 43, 12, 0, {43, -43}, {1}, 4},
        {"bit 2 alone is upwards", 43, 4, 0, {43}, {1}, 4},
        {"an octave wider", 43, 0x100, 0, {110}, {1}, 4},
        {"bits 8 and 9 keep the code", 43, 0x300, 0, {43}, {1}, 4},
        {"a compound code stays", 72, 0x100, 0, {72}, {1}, 4},
        {"type 33 keeps the box", 43, 0, 33, {43}, {1}, 0},
    };
    for (const Case& c : cases) {
        activity.question.intervalList.clear();
        AddInterval(c.code, c.flags, 4);
        activity.identity.activityType = c.type;
        std::set<int> codes, presentations;
        for (int seed = 1; seed <= 60; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            // Cleared before each draw, so that a box left by the last seed cannot pass for a new
            // one. For type 33 the remaining 0 shows that the draw did not write it.
            activity.draws.correctBox = 0;
            activity.DrawIntervalEntry();
            codes.insert(activity.question.expectedIntervalCode);
            presentations.insert(activity.draws.intervalPresentation);
            // Direction 2 means down and 1 up, in step with the sign of the expected code.
            EXPECT_EQ(activity.question.answerDirection, activity.question.expectedIntervalCode < 0 ? 2 : 1) << c.what;
            EXPECT_EQ(activity.settings.exampleNoteCode, activity.draws.intervalPresentation == 2 ? 35 : 33) << c.what;
            EXPECT_EQ(activity.draws.correctBox, c.box) << c.what;
        }
        // Exact sets again: where a flag leaves the choice open, both outcomes must turn up within
        // the 60 seeds.
        EXPECT_EQ(codes, c.codes) << c.what;
        EXPECT_EQ(presentations, c.presentations) << c.what;
    }
}

TEST_F(Intervals, PracticeDrawsFromThePracticeList)
{
    AddInterval(43, 0, 9);
    AddInterval(34, 8, 9);
    activity.exercise.practiceMode = 1;
    // The practice list holds plain pointers to entries that the interval list owns. Only the
    // second entry is in it, a fourth with flag 8, so the result must be -34.
    activity.practice.practiceIntervalList = {activity.question.intervalList[1].get()};
    activity.DrawIntervalEntry();
    EXPECT_EQ(activity.question.expectedIntervalCode, -34);
    // Both entries carry answer number 9, so a 1 can only come from the position in the practice
    // list, 0 plus 1.
    EXPECT_EQ(activity.draws.correctBox, 1) << "the practice list's own position";
    EXPECT_EQ(activity.question.chosenEntryIndex, 0);

    activity.practice.practiceIntervalList.clear();
    // A nonzero box shows that a draw from an empty practice list really resets it. Presentation
    // and note code fall back to the values for notes sounding together.
    activity.draws.correctBox = 5;
    activity.DrawIntervalEntry();
    EXPECT_EQ(activity.question.expectedIntervalCode, 0);
    EXPECT_EQ(activity.draws.correctBox, 0);
    EXPECT_EQ(activity.draws.intervalPresentation, 1);
    EXPECT_EQ(activity.settings.exampleNoteCode, 33);
    activity.practice.practiceIntervalList.clear();
}

TEST_F(Intervals, EveryEntryOfTheIntervalListIsDrawn)
{
    for (int code : {5, 14, 15, 24, 25, 34, 43})
        AddInterval(code, 0, 1);
    std::set<int> codes;
    for (int seed = 1; seed <= 1000; ++seed) {
        activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
        activity.DrawIntervalEntry();
        codes.insert(activity.question.expectedIntervalCode);
    }
    // Seven entries with different codes: a draw that could not reach the first or the last would
    // leave fewer.
    EXPECT_EQ(codes.size(), 7u);
}

// ---- the interval question ------------------------------------------------------------------

TEST_F(Intervals, TheIntervalQuestionPlacesBothNotesInTheRange)
{
    Description().allowedClefs = 1; // treble
    Description().range = RangeDefinition{1, 1, 0, 0};
    AddInterval(43, 0, 1);
    // Flag 8 makes this one fall, so the loop covers a rising fifth and a falling minor seventh.
    AddInterval(62, 8, 2);
    for (int seed = 1; seed <= 100; ++seed) {
        activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
        activity.DrawIntervalQuestion();
        const int start = activity.question.startPitch;
        const int second = activity.question.secondPitch;
        ASSERT_NE(second, 0) << seed;
        EXPECT_EQ(activity.draws.examplePitches[0], start);
        EXPECT_EQ(activity.draws.examplePitches[1], second);
        // A 0 ends the list of example pitches after the two notes.
        EXPECT_EQ(activity.draws.examplePitches[2], 0);
        EXPECT_EQ(activity.GetDistanceOutsideRange(second, activity.draws.exampleClef, activity.playBar.exampleRange), 0) << seed;
        const int distance = Activity::IntervalCodeDistance(activity.question.expectedIntervalCode);
        // The expected code is negative for a falling interval, yet its distance must come out
        // positive. The -1 of an unknown code could never equal an absolute difference.
        EXPECT_EQ(std::abs(second - start), distance) << seed;
    }
}

TEST_F(Intervals, AnIntervalThatCannotBePlacedLeavesTheSecondPitchEmpty)
{
    // No start pitch can help a code that has no distance, so the question has to go through its
    // retries. Flag bit 4 is set here because the last stage clears it, which the test checks
    // below.
    AddInterval(30000, 0x10, 1);
    activity.playBar.startPitchList = {{180, 0, 0}, {200, 0, 0}};
    activity.DrawIntervalQuestion();
    EXPECT_EQ(activity.question.secondPitch, 0);
    EXPECT_EQ(activity.question.intervalFlags & 0x10, 0) << "the last retry stage ran";
    EXPECT_EQ(activity.draws.examplePitches[1], 0);
    // The question keeps a first note even though the second is missing, so callers must test the
    // second pitch for 0.
    EXPECT_NE(activity.question.startPitch, 0);
}

TEST_F(Intervals, TheKeyboardShiftsDownForALowInterval)
{
    bridge.Script("GetKeyboardLowestPitch", int32_t{60});
    bridge.Script("GetKeyboardHighestPitch", int32_t{84});
    Description().allowedClefs = 2; // bass
    Description().range = RangeDefinition{0, 0, 0, 0};
    AddInterval(43, 0, 1);
    // Starting from 0 makes the shift countable: -1 is one octave down, and a second shift would
    // show as -2.
    activity.playBar.keyboardOption4 = 0;
    activity.DrawIntervalQuestion();
    ASSERT_NE(activity.question.secondPitch, 0);
    // The bass range lies under middle C: the keyboard shifts an octave down, once.
    EXPECT_EQ(activity.playBar.keyboardOption4, -1);
    // The shifted keyboard has to be laid out again, which shows as a recorded bridge call.
    EXPECT_GE(bridge.CountOf("BottomPanelRequestLayout"), 1u);
}

TEST_F(Intervals, EntryPitchesPlaceTheEntrysIntervalOverTheStart)
{
    activity.draws.exampleClef = ClefDefinition{0, 0};
    AddInterval(43, 0, 1);
    AddInterval(25, 0, 2); // a major third
    activity.question.startPitch = 180;
    // Filled with nonzero values, so the expected zeros prove that the unused places are cleared.
    uint16_t out[6] = {1, 2, 3, 4, 5, 6};
    activity.GetIntervalEntryPitches(out, 1);
    // The index counts from 0, so 1 is the major third: 180 + 16 = 196, C to E.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{180, 196, 0, 0, 0, 0}));
    uint16_t untouched[6] = {1, 2, 3, 4, 5, 6};
    // An index past the end or below 0 must leave the caller's array as it was.
    activity.GetIntervalEntryPitches(untouched, 2);
    activity.GetIntervalEntryPitches(untouched, -1);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(untouched[2], 3);
}

// A distractor's interval placed over the question's start pitch: where the
// placement moves the notes by octaves into the range, both move, and the
// interval goes the way the asked one goes.
TEST_F(Intervals, EntryPitchesMoveBothNotesAndFollowTheAskedDirection)
{
    activity.draws.exampleClef = ClefDefinition{14, 1};
    Description().range = RangeDefinition{0, 0, 0, 0}; // treble 188-265
    AddInterval(25, 0, 1); // a major third: 4 semitones
    AddInterval(24, 0, 2); // a minor third: 3 semitones
    // Over 265 a major third would end at 281, above the range, so both notes drop an octave to
    // 211 and 227. Down from 188 it would end at 172, so both rise to 242 and 226. The last case
    // already fits.
    struct Case {
        const char* name;
        int start;
        uint16_t direction;
        int entry;
        int semitones; // signed, as heard from the first note to the second
    } cases[] = {
        {"a major third up from the top of the range", 265, 1, 0, 4},
        {"a minor third up from the top of the range", 265, 1, 1, 3},
        {"a major third down from the foot of the range", 188, 2, 0, -4},
        {"a minor third down inside the range", 242, 2, 1, -3},
    };
    for (const Case& c : cases) {
        activity.question.startPitch = c.start;
        // Both entries have flags 0, upwards by themselves. The falling results therefore depend
        // on this direction, which has to be set before the call.
        activity.question.answerDirection = c.direction;
        uint16_t out[6] = {};
        activity.GetIntervalEntryPitches(out, c.entry);
        // Sounding keys are compared instead of pitch codes, so the check is on what is heard,
        // whatever the spelling. A negative key stands for no note.
        const int first = TestSupport::SoundingKey(out[0]);
        const int second = TestSupport::SoundingKey(out[1]);
        ASSERT_GE(first, 0) << c.name;
        ASSERT_GE(second, 0) << c.name;
        EXPECT_EQ(second - first, c.semitones) << c.name;
        EXPECT_EQ((TestSupport::SoundingKey(c.start) - first) % 12, 0) << c.name << ": the start moves by octaves only";
        for (const uint16_t pitch : {out[0], out[1]}) {
            EXPECT_GE(pitch, 188) << c.name;
            // The first note may lie above the range when a falling interval has been raised, so
            // the limit is one octave above 265.
            EXPECT_LE(pitch, 265 + 54) << c.name;
        }
    }
}

// ---- the interval lists ---------------------------------------------------------------------

TEST_F(Intervals, TheListServices)
{
    // An empty list gives an empty array, without even the closing 0 that a filled one gets.
    EXPECT_TRUE(activity.NewIntervalCodeArray().empty());
    EXPECT_EQ(activity.GetFirstIntervalFlags(), 0);
    AddInterval(43, 0x21, 1);
    AddInterval(34, 0x8, 2);
    AddInterval(62, 0x4, 2);
    EXPECT_EQ(activity.NewIntervalCodeArray(), (std::vector<uint16_t>{43, 34, 62, 0}));
    EXPECT_EQ(activity.GetFirstIntervalFlags(), 0x21);
    EXPECT_EQ(activity.settings.exampleNoteCode, 34);
    activity.exercise.practiceMode = 1;
    // In practice mode the answer is 5, which is not the flags value of any entry here (0x21, 8
    // and 4).
    EXPECT_EQ(activity.GetCurrentIntervalFlags(), 5);
    activity.exercise.practiceMode = 0;

    std::vector<IntervalListEntry*> all;
    for (const auto& entry : activity.question.intervalList)
        all.push_back(entry.get());
    EXPECT_EQ(Activity::FindIntervalEntryByAnswer(all, 2), all[1]) << "the first of two";
    EXPECT_EQ(Activity::FindIntervalEntryByAnswer(all, 3), nullptr);

    // The practice list fills from the definition's and keeps only its entries.
    EXPECT_EQ(activity.GetPracticeIntervalList(), all);
    IntervalListEntry stranger;
    // The entry that is not in the definition's list is dropped. The others keep the order in
    // which they were passed, not the definition's order.
    activity.SetPracticeIntervalList({all[2], &stranger, all[0]});
    EXPECT_EQ(activity.practice.practiceIntervalList, (std::vector<IntervalListEntry*>{all[2], all[0]}));
    // The argument is the very list being replaced. Emptying the target before reading the
    // argument would lose both entries.
    activity.SetPracticeIntervalList(activity.practice.practiceIntervalList);
    EXPECT_EQ(activity.practice.practiceIntervalList.size(), 2u);
    activity.practice.practiceIntervalList.clear();
}

// ---- the scale-degree key table ------------------------------------------------------------

TEST_F(Intervals, ScaleDegreeRowsStepByTwelve)
{
    for (const uint8_t scale : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}})
        for (int signature = 0; signature <= 15; ++signature) {
            if (signature == 8)
                continue;
            const KeyDefinition key{scale, static_cast<uint8_t>(signature), 0, 0};
            // A row has eight places but a scale only seven degrees. The marker in the last place
            // shows that the computation leaves it alone.
            activity.draws.scaleDegreeKeys[3][7] = 99;
            activity.ComputeScaleDegreeKeys(key);
            // Entries are key numbers in semitones, so each row repeats the one before, 12 higher.
            // For C major the first row starts at 4 and the second at 16.
            for (int octave = 1; octave < 8; ++octave)
                for (int degree = 0; degree < 7; ++degree)
                    EXPECT_EQ(activity.draws.scaleDegreeKeys[octave][degree],
                              activity.draws.scaleDegreeKeys[octave - 1][degree] + 12);
            EXPECT_EQ(activity.draws.scaleDegreeKeys[3][7], 99) << "entry 7 stays";
        }
    // C major from C (key 4): 4 6 8 9 11 13 15.
    activity.ComputeScaleDegreeKeys(KeyDefinition{1, 0, 0, 0});
    EXPECT_EQ(std::vector<int16_t>(activity.draws.scaleDegreeKeys[0], activity.draws.scaleDegreeKeys[0] + 7),
              (std::vector<int16_t>{4, 6, 8, 9, 11, 13, 15}));
}

TEST_F(Intervals, TheScaleTableSpellsKeyTwelveByTheKeysRow)
{
    // Key 12 is the black key between G and A. Slot 50 is one above G at 49, the sharp; slot 2 is
    // one below A at 3, the flat. The drawn pitch must use the spelling that belongs to the key,
    // and the expected scale type is 0 for the major key and 16 for the minor one.
    struct Case {
        const char* what;
        KeyDefinition key;
        int wantClass, otherClass;
        int scaleType;
    } cases[] = {
        {"A major spells G sharp", {1, 3, 0, 0}, 50, 2, 0},
        {"F minor spells A flat", {2, 12, 0, 0}, 2, 50, 16},
    };
    for (const Case& c : cases) {
        std::set<int> classes;
        for (int seed = 1; seed <= 200; ++seed) {
            activity.music.randomGenerator->SetSeed(static_cast<uint32_t>(seed));
            const int pitch = activity.DrawPitchFromScaleTable(ClefDefinition{14, 1}, c.key, 0, 0, {});
            EXPECT_GE(pitch, 188) << c.what;
            EXPECT_LE(pitch, 265) << c.what;
            classes.insert(PitchSlot(pitch));
        }
        // Both halves are needed: the right spelling has to appear within the 200 seeds, and the
        // other one must never do so.
        EXPECT_TRUE(classes.count(c.wantClass)) << c.what;
        EXPECT_FALSE(classes.count(c.otherClass)) << c.what;
        EXPECT_EQ(activity.question.expectedScaleType, c.scaleType) << c.what;
    }
    // A list names the pitches itself.
    EXPECT_EQ(PitchSlot(activity.DrawPitchFromScaleTable(ClefDefinition{14, 1}, KeyDefinition{}, 0, 0, {34})), 34);
}

// ---- bad values --------------------------------------------------------------------------------

TEST_F(Intervals, BadValuesFromFilesReturnQuietly)
{
    // No placement results are listed, as the call only has to return. Clef 99 lies past the 12
    // clefs that have bounds, and the last two starts are the ends of the signed 16-bit range,
    // where adding or subtracting a fifth's 31 codes leaves it.
    struct Case {
        const char* what;
        ClefDefinition clef;
        RangeDefinition range;
        int start;
        int code;
    } cases[] = {
        {"interval code 30000", {14, 1}, {0, 0, 0, 0}, 180, 30000},
        {"range byte 200", {14, 1}, {200, 200, 0, 0}, 180, 43},
        {"clef 99", {0, 99}, {0, 0, 0, 0}, 180, 43},
        {"start near the top", {14, 1}, {0, 0, 0, 0}, 32767, 43},
        {"start near the bottom", {14, 1}, {0, 0, 0, 0}, -32768, -43},
    };
    for (const Case& c : cases) {
        activity.draws.exampleClef = c.clef;
        Description().range = c.range;
        activity.question.startPitch = c.start;
        activity.question.intervalFlags = 0;
        activity.PlaceSecondIntervalPitch(c.code);
        const int pitch = activity.DrawPitchInRange(c.clef, KeyDefinition{}, c.range.maxUpperLedgers, c.range.maxLowerLedgers, {});
        // Even with a bad clef or range the draw must give a code that spells a note.
        EXPECT_NE(PitchLetterIndex(pitch), 0) << c.what;
    }
    // Scale and signature 200 both lie far outside the values used elsewhere, up to 6 and 15. The
    // last call has no expectation of its own: it passes by returning.
    activity.music.questionKey = KeyDefinition{200, 200, 0, 0};
    EXPECT_NE(activity.DrawPitchInRange(ClefDefinition{14, 1}, activity.music.questionKey, 0, 0, {}), 0);
    activity.ComputeScaleDegreeKeys(activity.music.questionKey);
}
