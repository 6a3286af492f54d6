// The composer's set-up and shared steps: range from the clef table, the
// scale array, the 1/f sequence with its draws, its fitting to the range,
// and the melody driver's handling of what the rhythm leaves on the staff.

#include "generation/composer/Composer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/generation/composer/ComposerFixture.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <vector>

using namespace CantavoCore;

namespace {

// Copies the whole fixed array into a vector, so that two runs can be compared with == and a
// failure prints both.
std::vector<int> Sequence(const Composer& composer)
{
    return std::vector<int>(std::begin(composer.sequence), std::end(composer.sequence));
}

// Takes the full kScaleEntries entries, zeros after the last pitch included, so a comparison also
// checks that the unused tail is cleared.
std::vector<int> Pitches(const Composer& composer)
{
    return std::vector<int>(composer.pitches, composer.pitches + Composer::kScaleEntries);
}

// The scale array in the independent form: the degrees walked octave by
// octave from the base, up to 375 or 90 entries.
std::vector<int> ScaleFrom(int base, const std::vector<int>& degrees)
{
    // The first pitch above 375 ends the walk for good and the rest is filled with zeros. The
    // inner break at 90 entries leaves just the degree loop; the outer condition then ends the
    // walk. From base 18 the major scale's last octave starts at 342 and stops after 342 + 31 =
    // 373.
    std::vector<int> out;
    for (int octave = base; out.size() < 90; octave += 54)
        for (int degree : degrees) {
            if (out.size() == 90)
                break;
            if (octave + degree > 375) {
                out.resize(90, 0);
                return out;
            }
            out.push_back(octave + degree);
        }
    return out;
}

using TestSupport::ComposerFixture;

} // namespace

TEST_F(ComposerFixture, ANewComposerStartsFromTheDefaults)
{
    TireloComposer composer;
    EXPECT_EQ(composer.lowPitch, 188);
    EXPECT_EQ(composer.highPitch, 265);
    EXPECT_EQ(composer.motionRange, 3);
    EXPECT_EQ(composer.harmonyLevel, 2);
    EXPECT_EQ(composer.tonic, 18);
    EXPECT_EQ(composer.clef, ClefDefinition{});
    EXPECT_EQ(composer.key, KeyDefinition{});
    EXPECT_EQ(composer.meter, MeterDefinition{});
    EXPECT_EQ(composer.description.length, 4);
    EXPECT_EQ(composer.song, nullptr);
    EXPECT_EQ(Pitches(composer), std::vector<int>(90, 0));
    // Building a composer takes no draw, so the draw counts in the tests below belong to the calls
    // they make and a seed isn't partly used up beforehand.
    EXPECT_EQ(Count(), 0u);
}

TEST_F(ComposerFixture, SettingsAreCopiedWithTheCustomPitchesMadeSafeAndTheDiceHeld)
{
    MelodyDescription settings;
    settings.allowedScales = 0x100;
    settings.motion = 200;
    settings.length = 65535;
    // 375 is the first code replaced by 18 and 374 the last one kept, so the two slots hold the
    // limit from both sides; 60000 shows that values far beyond it are treated the same.
    settings.customPitches[0] = 375;
    settings.customPitches[1] = 374;
    settings.customPitches[2] = 60000;
    TireloComposer composer;
    composer.SetParameters(&settings);
    EXPECT_EQ(composer.key.scale, 7);
    EXPECT_EQ(composer.description.motion, Composer::kMaxMotion);
    EXPECT_EQ(composer.description.length, Composer::kMaxLength);
    EXPECT_EQ(composer.customPitches[0], 18);
    EXPECT_EQ(composer.customPitches[1], 374);
    EXPECT_EQ(composer.customPitches[2], 18);
    EXPECT_EQ(composer.description.customPitches[0], 375) << "the description keeps its own list";
    EXPECT_EQ(settings.motion, 200) << "the settings stay as they were";

    // The upper limit on the length has no counterpart at the bottom: 0 passes through and isn't
    // raised to 1.
    settings.length = 0;
    composer.SetParameters(&settings);
    EXPECT_EQ(composer.description.length, 0) << "a stored 0 still composes nothing";
    composer.SetParameters(nullptr);
    EXPECT_EQ(composer.key.scale, 7);
}

TEST_F(ComposerFixture, TheRangeComesFromTheClefTableAndTheTessitura)
{
    struct Case {
        uint8_t clefNumber, upper, lower, tessitura;
        int low, high; // pitch codes; -1: checked through semitones below
    } cases[] = {
        {1, 0, 0, 0, 188, 265},
        {1, 1, 2, 0, 157, 281},
        {2, 0, 0, 0, 95, 173},
        {10, 6, 6, 0, 3, 250},
        {12, 3, 4, 0, 34, 311},
        {1, 200, 200, 0, 95, 358}, // ledger counts held to 6
        {40, 0, 0, 0, 188, 265},   // an unknown clef takes the treble row
        {0, 1, 0, 0, 188, 281},
    };
    for (const Case& c : cases) {
        // No song is attached. With a tessitura of 0 the clef row and the ledger counts are
        // enough; the next test shows that a tessitura does need a song.
        TireloComposer composer;
        composer.clef.number = c.clefNumber;
        composer.description.range = RangeDefinition{c.upper, c.lower, c.tessitura, 0};
        composer.SetRange();
        EXPECT_EQ(composer.lowPitch, c.low) << int(c.clefNumber) << " " << int(c.upper) << " " << int(c.lower);
        EXPECT_EQ(composer.highPitch, c.high) << int(c.clefNumber) << " " << int(c.upper) << " " << int(c.lower);
    }
}

TEST_F(ComposerFixture, ATessituraNarrowsTheRangeInSemitones)
{
    // A tessitura on a range with ledger lines on both sides, or on neither, is centred and halved
    // with integer division. For 42 to 59 the middle is 42 + 17 / 2 = 50, and 10 / 2 = 5 gives 45
    // to 55. The odd tessitura 11 also gives five each way, so its range spans 10 semitones and
    // not 11.
    struct Case {
        uint8_t upper, lower, tessitura;
        int lowKey, highKey;
    } cases[] = {
        // 188..265 are semitones 42..59: the middle 50, five each way.
        {0, 0, 10, 45, 55},
        {1, 2, 11, PitchToKeyNumber(157) + (PitchToKeyNumber(281) - PitchToKeyNumber(157)) / 2 - 5,
         PitchToKeyNumber(157) + (PitchToKeyNumber(281) - PitchToKeyNumber(157)) / 2 + 5},
        // Only upper ledger lines: the range hangs from the top.
        {2, 0, 7, PitchToKeyNumber(296) - 7, PitchToKeyNumber(296)},
        // Only lower ledger lines: it stands on the bottom.
        {0, 3, 9, PitchToKeyNumber(142), PitchToKeyNumber(142) + 9},
    };
    for (const Case& c : cases) {
        TireloComposer composer;
        // The tessitura branch needs the song; without one both limits come out as 0, as checked
        // after the loop.
        composer.song = &song;
        composer.description.range = RangeDefinition{c.upper, c.lower, c.tessitura, 0};
        composer.SetRange();
        // Compared as semitones because the tessitura is measured in them, while neighbouring
        // pitch codes can share one key.
        EXPECT_EQ(PitchToKeyNumber(composer.lowPitch), c.lowKey) << int(c.upper) << " " << int(c.lower);
        EXPECT_EQ(PitchToKeyNumber(composer.highPitch), c.highKey) << int(c.upper) << " " << int(c.lower);
    }

    TireloComposer songless;
    songless.description.range = RangeDefinition{0, 0, 10, 0};
    songless.SetRange();
    EXPECT_EQ(songless.lowPitch, 0);
    EXPECT_EQ(songless.highPitch, 0);
}

TEST_F(ComposerFixture, AFixedPitchSetIsItsOwnRange)
{
    MelodyDescription settings;
    // This scale bit selects the fixed pitch set. The tessitura of 10 set next would give 0 to 0
    // on a composer without a song, so the limits expected below also show that the tessitura is
    // passed over.
    settings.allowedScales = 0x20000;
    settings.range = RangeDefinition{0, 0, 10, 0};
    // The 0 ends the run: 300 stands behind it and doesn't count, which is why the top is 200.
    const uint16_t pitches[12] = {150, 160, 170, 200, 0, 300};
    settings.SetCustomPitches(pitches);
    TireloComposer composer;
    composer.SetParameters(&settings);
    EXPECT_EQ(composer.lowPitch, 150);
    EXPECT_EQ(composer.highPitch, 200) << "the last of the first run";

    settings.SetCustomPitches(nullptr);
    composer.SetParameters(&settings);
    EXPECT_EQ(composer.lowPitch, 0);
    EXPECT_EQ(composer.highPitch, 265) << "without pitches the clef's top stays";
}

TEST_F(ComposerFixture, TheScaleArrayRunsUpFromTheLowestOctave)
{
    TireloComposer composer;
    composer.key.scale = 1;
    composer.tonic = 18;
    composer.BuildScale();
    const std::vector<int> major = ScaleFrom(18, {0, 8, 16, 23, 31, 39, 47});
    EXPECT_EQ(Pitches(composer), major);
    EXPECT_EQ((std::vector<int>(major.begin(), major.begin() + 8)),
              (std::vector<int>{18, 26, 34, 41, 49, 57, 65, 72}));
    // Six full octaves of seven degrees fill indexes 0 to 41. The seventh starts at 342 and
    // reaches 342 + 31 = 373 at index 46; the next degree would be 381, past 375, so index 47
    // stays 0.
    EXPECT_EQ(composer.pitches[46], 373);
    EXPECT_EQ(composer.pitches[47], 0);

    struct Case {
        uint8_t scale;
        std::vector<int> degrees;
    } cases[] = {
        {2, {0, 8, 15, 23, 31, 38, 46}},
        {4, {0, 8, 15, 23, 31, 38, 46}}, // melodic minor composes as natural minor
        {5, {0, 8, 16, 31, 39}},
        {6, {0, 15, 23, 31, 46}},
        {7, {0, 8, 16, 24, 32, 40}},
        {8, {0, 8, 15, 23, 30, 38, 39, 47}},
        {14, {0, 7, 15, 23, 30, 38, 46}},
        {15, {0, 1, 8, 15, 16, 23, 24, 31, 32, 39, 46, 47}},
    };
    for (const Case& c : cases) {
        composer.key.scale = c.scale;
        // From tonic 5 the seventh octave starts at 329, so a degree of 46 lands exactly on 375,
        // the highest pitch allowed, and has to be kept. The composer is reused from case to case,
        // so BuildScale must also clear what a longer scale left behind.
        composer.tonic = 5;
        composer.BuildScale();
        EXPECT_EQ(Pitches(composer), ScaleFrom(5, c.degrees)) << int(c.scale);
    }
}

TEST_F(ComposerFixture, OneNoteArbitraryAndFixedScalesComeFromTheCustomPitches)
{
    TireloComposer composer;
    // Scale 16 fills index 0 alone: 180 as long as no custom pitch has been set here, then the
    // first custom pitch. The other 89 entries stay 0.
    composer.key.scale = 16;
    composer.BuildScale();
    std::vector<int> one(90, 0);
    one[0] = 180;
    EXPECT_EQ(Pitches(composer), one);
    composer.customPitches[0] = 203;
    composer.BuildScale();
    one[0] = 203;
    EXPECT_EQ(Pitches(composer), one);

    composer.customPitches[0] = 0;
    composer.key.scale = 17;
    composer.BuildScale();
    EXPECT_EQ(Pitches(composer), std::vector<int>(90, 18)) << "an arbitrary scale without pitches";

    // An arbitrary scale uses its pitches modulo the octave of 54, in the order given and without
    // sorting: 54, 85 and 131 become the degrees 0, 31 and 23, repeated in each octave from 0
    // upwards.
    const uint16_t arbitrary[] = {54, 54 + 31, 108 + 23};
    std::copy(std::begin(arbitrary), std::end(arbitrary), composer.customPitches);
    composer.BuildScale();
    std::vector<int> expected = ScaleFrom(0, {0, 31, 23});
    // 0 means an empty entry in this array, so a real pitch can't be stored as 0 and is written as
    // 18.
    expected[0] = 18; // a pitch that comes out 0
    EXPECT_EQ(Pitches(composer), expected);

    // Unlike the arbitrary scale, a fixed set is copied once as it stands, neither reduced to
    // degrees nor repeated in other octaves.
    composer.key.scale = 18;
    for (int i = 0; i < 12; ++i)
        composer.customPitches[i] = static_cast<uint16_t>(100 + 10 * i);
    composer.BuildScale();
    std::vector<int> fixed(90, 0);
    for (int i = 0; i < 12; ++i)
        fixed[i] = 100 + 10 * i;
    EXPECT_EQ(Pitches(composer), fixed) << "a fixed set keeps all twelve";
}

TEST_F(ComposerFixture, OneSeedGivesOneSequenceAsVossDiceDo)
{
    TireloComposer composer;
    composer.key.scale = 1;
    composer.tonic = 18;
    composer.BuildScale();
    composer.motionRange = 9;
    // Seeded directly before the sequence, so that both runs and the reference below start at the
    // same draw.
    Seed(42);
    composer.GenerateFractalSequence();
    const std::vector<int> first = Sequence(composer);
    Seed(42);
    composer.GenerateFractalSequence();
    EXPECT_EQ(Sequence(composer), first);

    // The same dice rolled from the same generator, written out plainly.
    RandomGenerator reference;
    // The order of draws has to match the composer's exactly: sixteen starting rolls in array
    // order, then at each step the dice whose bit changes, lowest first. At step 4 the counter
    // goes from 3 to 4, 3 ^ 4 = 7, and dice 0, 1 and 2 are rolled. One extra or swapped draw would
    // change the values after it.
    reference.SetSeed(42);
    int dice[16];
    std::vector<int> values;
    for (int& die : dice)
        die = reference.Random(9);
    values.push_back(std::accumulate(std::begin(dice), std::end(dice), 0));
    for (int i = 1; i < 500; ++i) {
        for (int k = 0; k < 13; ++k)
            if (((i - 1) ^ i) & (1 << k))
                dice[k] = reference.Random(9);
        values.push_back(std::accumulate(std::begin(dice), std::end(dice), 0));
    }
    // The sums are shifted so that the smallest becomes 0, which makes the sequence usable as
    // offsets into the scale array.
    const int smallest = *std::min_element(values.begin(), values.end());
    for (int& v : values)
        v -= smallest;
    EXPECT_EQ(first, values);
    EXPECT_EQ(*std::min_element(first.begin(), first.end()), 0);

    // Sixteen dice of at most 15 add up to at most 240, hence 241 bins. max_element returns the
    // first maximum, so when two values are equally frequent the lower one is the centre.
    std::vector<int> bins(241, 0);
    for (int v : values)
        ++bins[v];
    EXPECT_EQ(composer.sequenceCentre, std::max_element(bins.begin(), bins.end()) - bins.begin());
}

TEST_F(ComposerFixture, DieKIsRolledAgainEveryTwoToTheKSteps)
{
    TireloComposer composer;
    composer.motionRange = 3;
    Seed(5);
    composer.GenerateFractalSequence();
    // Sixteen starting rolls, then at step i one roll for each bit that changes between i - 1 and
    // i. Over steps 1 to 499 that makes 991, so 1007 draws in all.
    size_t expected = 16;
    for (int i = 1; i < 500; ++i)
        expected += static_cast<size_t>(std::popcount(static_cast<unsigned>(((i - 1) ^ i) & 0x1FFF)));
    EXPECT_EQ(Count(), expected);
    EXPECT_TRUE(std::all_of(ranges.begin(), ranges.end(), [](int16_t n) { return n == 3; }));

    // Just thirteen dice take part in the rerolls; the last three keep their starting roll and add
    // a constant to the sums.
    const uint16_t keptDice[3] = {composer.dice[13], composer.dice[14], composer.dice[15]};
    // The steps past 500 are called directly because the sequence itself never gets that far. 4096
    // is the first turn of die 12. At 8192 a die 13 would be due as well, yet the count stays at
    // thirteen and the kept dice don't move.
    for (int i : {1, 2, 3, 4, 8, 12, 16, 256, 4096, 6000, 8192}) {
        const size_t before = Count();
        composer.NextFractalValue(i);
        int rolled = 0;
        for (int k = 0; k < 13; ++k)
            if (i % (1 << k) == 0)
                ++rolled; // die k's turn comes at every multiple of 2^k
        EXPECT_EQ(Count() - before, static_cast<size_t>(rolled)) << i;
    }
    EXPECT_EQ(composer.dice[13], keptDice[0]);
    EXPECT_EQ(composer.dice[14], keptDice[1]);
    EXPECT_EQ(composer.dice[15], keptDice[2]);
}

TEST_F(ComposerFixture, NoMotionKeepsEveryValueAtTheCentre)
{
    MelodyDescription settings;
    settings.motion = 0;
    TireloComposer composer;
    composer.SetParameters(&settings);
    composer.motionRange = 0; // as Compose takes it from the description
    composer.tonic = 18;
    composer.BuildScale();
    composer.GenerateFractalSequence();
    // Random(0) can give just 0, so the sixteen dice add up to 0 at each step.
    EXPECT_EQ(Sequence(composer), std::vector<int>(500, 0));
    composer.FindCentrePitch();
    composer.FitSequenceToRange(composer.centrePitch);
    const int centre = static_cast<int>(std::find(composer.pitches, composer.pitches + 90, composer.centrePitch) -
                                        composer.pitches);
    EXPECT_EQ(composer.pitches[centre], composer.centrePitch);
    // The values are all equal here, so the spread that scaling divides by is 0. That case must
    // leave them on the centre index where fitting put them.
    composer.ScaleSequenceToRange();
    EXPECT_EQ(Sequence(composer), std::vector<int>(500, centre));
}

TEST_F(ComposerFixture, LargeMotionsStayInsideTheBins)
{
    for (uint16_t motion : {15, 16, 200, 65535}) {
        MelodyDescription settings;
        settings.motion = motion;
        TireloComposer composer;
        composer.SetParameters(&settings);
        composer.BuildScale();
        composer.motionRange = motion; // even set directly, a die rolls at most 15
        composer.GenerateFractalSequence();
        const std::vector<int> values = Sequence(composer);
        // The limit is 16 dice times 15. A larger sum would fall outside the bins that count the
        // most frequent value.
        EXPECT_LE(*std::max_element(values.begin(), values.end()), 240) << motion;
        EXPECT_LE(composer.sequenceCentre, 240) << motion;
        // These three calls have no expectations of their own; they are here to run through with
        // the widest sequences.
        composer.FindCentrePitch();
        composer.FitSequenceToRange(composer.centrePitch);
        composer.ScaleSequenceToRange();
    }
}

TEST_F(ComposerFixture, RandomCustomPitchesGiveIndexesIntoTheirList)
{
    MelodyDescription settings;
    settings.flags |= MelodyDescription::kCustomPitchesAtRandom;
    const uint16_t pitches[12] = {180, 196, 211, 227};
    settings.SetCustomPitches(pitches);
    TireloComposer composer;
    composer.SetParameters(&settings);
    composer.BuildScale();
    Seed(3);
    composer.GenerateFractalSequence();
    EXPECT_EQ(composer.scaleSize, 4);
    // In this mode each of the 500 values is a single draw from 0 to scaleSize - 1, here 0 to 3,
    // and no dice are rolled. The values are already indexes into the custom list, so a shift or a
    // stretch would point them at other entries.
    EXPECT_EQ(Count(), 500u);
    EXPECT_TRUE(std::all_of(ranges.begin(), ranges.end(), [](int16_t n) { return n == 3; }));
    const std::vector<int> values = Sequence(composer);
    EXPECT_EQ(std::set<int>(values.begin(), values.end()), (std::set<int>{0, 1, 2, 3}));
    composer.FindCentrePitch();
    composer.FitSequenceToRange(composer.centrePitch);
    composer.ScaleSequenceToRange();
    EXPECT_EQ(Sequence(composer), values) << "neither fitted nor scaled";
    EXPECT_EQ(composer.sequenceCentre, 0);
}

// The log-log slope of the averaged power spectrum of many sequences, over
// the frequencies where Voss's dice approximate 1/f noise.
double SpectrumSlope(const std::vector<std::vector<int>>& runs)
{
    // The length of the first run is used for all of them, so the list must not be empty and the
    // runs must be equally long.
    const size_t n = runs.front().size();
    const double pi = 3.14159265358979323846;
    std::vector<double> power(n / 2 + 1, 0.0);
    std::vector<std::complex<double>> turns(n); // e^(-2 pi i k / n)
    for (size_t k = 0; k < n; ++k)
        turns[k] = std::polar(1.0, -2.0 * pi * static_cast<double>(k) / static_cast<double>(n));
    for (const std::vector<int>& run : runs) {
        // Taking the mean away keeps the large constant part of the sums from adding rounding
        // error to the low frequencies.
        const double mean = std::accumulate(run.begin(), run.end(), 0.0) / static_cast<double>(n);
        for (size_t f = 1; f <= n / 2; ++f) {
            std::complex<double> sum = 0;
            for (size_t t = 0; t < n; ++t)
                sum += (run[t] - mean) * turns[(f * t) % n];
            // The powers are added up and never divided by the number of runs: a constant factor
            // moves the logarithms up or down together and leaves the slope alone.
            power[f] += std::norm(sum);
        }
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
    // The fit leaves out frequency 1 and stops at 125, half of the highest frequency that 500
    // values can carry.
    for (size_t f = 2; f <= 125; ++f) {
        const double x = std::log(static_cast<double>(f)), y = std::log(power[f]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++count;
    }
    // The least-squares slope of log power over log frequency. Power proportional to 1/f gives -1,
    // and white noise would give 0.
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

TEST_F(ComposerFixture, TheSequenceIsOneOverFNoise)
{
    std::vector<std::vector<int>> composed, voss;
    // A separate generator with its own fixed seed, so the reference doesn't depend on the
    // framework's draws.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> die(0, 9);
    for (int seed = 1; seed <= 120; ++seed) {
        TireloComposer composer;
        composer.motionRange = 9;
        Seed(seed);
        composer.GenerateFractalSequence();
        composed.push_back(Sequence(composer));

        // Voss's published method: die k rolled again whenever bit k of the
        // step's counter changes.
        int dice[16];
        for (int& d : dice)
            d = die(random);
        std::vector<int> run;
        // The first value is the starting roll itself. Without the i > 0 test, -1 ^ 0 would have
        // all its bits set and roll the sixteen dice again at once. Fewer than 500 steps change no
        // bit above 8, so sixteen dice here and thirteen in the composer come to the same thing.
        for (int i = 0; i < 500; ++i) {
            for (int k = 0; k < 16 && i > 0; ++k)
                if (((i - 1) ^ i) & (1 << k))
                    dice[k] = die(random);
            run.push_back(std::accumulate(std::begin(dice), std::end(dice), 0));
        }
        voss.push_back(run);
    }
    const double slope = SpectrumSlope(composed);
    const double reference = SpectrumSlope(voss);
    // Stepped dice only approximate 1/f, so the distance from -1 is held loosely, while the
    // comparison with the same method from another generator can be tighter.
    EXPECT_NEAR(slope, -1.0, 0.3) << reference;
    EXPECT_NEAR(slope, reference, 0.15);
}

TEST_F(ComposerFixture, TheCentrePitchLiesInTheMiddleOfTheRangesScale)
{
    TireloComposer composer;
    composer.key = KeyDefinition{};
    composer.tonic = 18;
    composer.BuildScale();
    composer.lowPitch = 188;
    composer.highPitch = 265;
    composer.FindCentrePitch();
    // 188 stands at index 22 and 265 at 32: the centre is index 27.
    EXPECT_EQ(composer.pitches[22], 188);
    EXPECT_EQ(composer.pitches[32], 265);
    // Index 28 is the tonic 234, so index 27 is the degree below it, 180 + 47 = 227.
    EXPECT_EQ(composer.centrePitch, composer.pitches[27]);

    composer.description.flags |= MelodyDescription::kCentreOnTonic;
    composer.FindCentrePitch();
    // From 227 the tonic 234 is 7 away and 180 is 47 away.
    EXPECT_EQ(composer.centrePitch, 234) << "the nearest C";

    // Halfway between two tonics the lower one wins.
    std::fill(composer.pitches, composer.pitches + 90, uint16_t{0});
    // With both limits at 0 the middle is index 0, so this one entry sets the pitch whose nearest
    // tonic is looked for. 207 is 27 away from both 180 and 234.
    composer.pitches[0] = 207;
    composer.lowPitch = 0;
    composer.highPitch = 0;
    composer.FindCentrePitch();
    EXPECT_EQ(composer.centrePitch, 180);
    // Above every candidate the last one, 342, is the nearest.
    composer.pitches[0] = 370;
    // The next tonic up, 396, would be closer to 370 (26 against 28), but it lies above the
    // highest pitch and isn't a candidate.
    composer.FindCentrePitch();
    EXPECT_EQ(composer.centrePitch, 342);
}

TEST_F(ComposerFixture, FittingShiftsTheMostFrequentValueToTheCentreIndex)
{
    TireloComposer composer;
    composer.tonic = 18;
    composer.BuildScale();
    std::fill(std::begin(composer.sequence), std::end(composer.sequence), int16_t{3});
    composer.sequence[0] = 0;
    composer.sequence[1] = 9;
    composer.sequenceCentre = 3;
    // The shift is 27 - 3 = 24 and is added to each value, so the steps between values are kept:
    // 0, 3 and 9 become 24, 27 and 33.
    composer.FitSequenceToRange(227); // index 27
    EXPECT_EQ(composer.sequenceCentre, 27);
    EXPECT_EQ(composer.sequence[0], 24);
    EXPECT_EQ(composer.sequence[1], 33);
    EXPECT_EQ(composer.sequence[2], 27);

    composer.FitSequenceToRange(100); // an index below the centre: no shift
    EXPECT_EQ(composer.sequenceCentre, 27);
    EXPECT_EQ(composer.sequence[0], 24);

    // The shift is now 90 - 27 = 63, which takes 33 to 96. Fitted values can therefore lie beyond
    // the scale array.
    composer.FitSequenceToRange(400); // past the array: index 90
    EXPECT_EQ(composer.sequenceCentre, 90);
    EXPECT_EQ(composer.sequence[1], 96);

    // In the one-note scale the centre is set back to index 0 and the values are left alone.
    composer.key.scale = 16;
    composer.FitSequenceToRange(227);
    EXPECT_EQ(composer.sequenceCentre, 0);
    EXPECT_EQ(composer.sequence[1], 96);
}

TEST_F(ComposerFixture, ScalingStretchesTheSequenceAroundTheLowIndex)
{
    TireloComposer composer;
    composer.tonic = 18;
    composer.BuildScale();
    composer.lowPitch = 188;  // index 22
    composer.highPitch = 265; // index 32
    std::fill(std::begin(composer.sequence), std::end(composer.sequence), int16_t{30});
    composer.sequence[0] = 20;
    composer.sequence[1] = 40;
    composer.sequence[2] = 23;
    composer.sequence[3] = 25;
    composer.ScaleSequenceToRange();
    // f = (32 - 22) / (40 - 20) = 0.5
    EXPECT_EQ(composer.sequence[0], 21);
    // A value v becomes 22 + (v - 22) * f. Index 22 is the point that stays put, not the smallest
    // value, so 20 goes to 21 and 40 to 31.
    EXPECT_EQ(composer.sequence[1], 31);
    EXPECT_EQ(composer.sequence[2], 23) << "22.5 rounds up";
    EXPECT_EQ(composer.sequence[3], 24) << "23.5 rounds up";
    EXPECT_EQ(composer.sequence[4], 26);
    // 30 is still the value counted as most frequent, although those entries now hold 26.
    EXPECT_EQ(composer.sequenceCentre, 30) << "counted before the scaling";

    // A stretch maps around the low index, so values fall below 0.
    composer.lowPitch = 72;   // index 7
    composer.highPitch = 373; // index 46
    std::fill(std::begin(composer.sequence), std::end(composer.sequence), int16_t{0});
    composer.sequence[0] = 3;
    composer.ScaleSequenceToRange();
    EXPECT_EQ(composer.sequence[0], 7 - 4 * 13); // f = (46 - 7) / 3
    EXPECT_EQ(composer.sequence[1], 7 - 7 * 13);

    // The recount reaches values past 240.
    std::fill(std::begin(composer.sequence), std::end(composer.sequence), int16_t{331});
    composer.sequence[0] = 0;
    // Fitting can add up to 90 to a value of up to 240, so the recount can't stop at the 241 bins
    // that are enough for a fresh sequence.
    composer.ScaleSequenceToRange();
    EXPECT_EQ(composer.sequenceCentre, 331);

    // Without a scale both indexes are 0 and every value goes to 0.
    std::fill(composer.pitches, composer.pitches + 90, uint16_t{0});
    composer.sequence[0] = 5;
    composer.ScaleSequenceToRange();
    EXPECT_EQ(composer.sequence[0], 0);
    EXPECT_EQ(composer.sequence[1], 0);
}

namespace {

// A composer whose rhythm is a fixed script, and which remembers what the
// song's composing flag was while it wrote.
class ScriptedRhythm : public Composer {
public:
    // The script holds notes, rests and bar lines alone; clef, key and meter must already stand on
    // the staff.
    explicit ScriptedRhythm(std::string script) : m_script(std::move(script)) {}
    // Called from within Compose and adds the script after the items already on the active staff.
    // It uses that staff without a check, so Compose must not get here when the song has none.
    void ComposeRhythm(Song* target) override
    {
        flagWhileWriting = target->composingFlag;
        TestSupport::WriteScore(*target->GetActiveStaff(), m_script);
    }
    // Stays at -1 until a rhythm is asked for, which lets a test tell "never called" from a flag
    // of 0.
    int flagWhileWriting = -1;

private:
    std::string m_script;
};

} // namespace

TEST_F(ComposerFixture, AShortRestThatStartsTheMelodyBecomesANoteOfItsLength)
{
    struct Case {
        // A tick count is sixty-fourths times 945, so an eighth is 8 * 945. Eighth and sixteenth
        // rests at the start turn into notes of the same length; a quarter or a half rest is long
        // enough to stay.
        const char* rhythm;
        int firstKind;
        int firstTicks;
    } cases[] = {
        {"-e q q q e |", kStaffItemNote, 8 * 945},
        {"-s q q q e. |", kStaffItemNote, 4 * 945},
        {"-h h |", kStaffItemRest, 32 * 945},
        {"-q q q q |", kStaffItemRest, 16 * 945},
    };
    for (const Case& c : cases) {
        // The staff still holds the melody of the case before, and the scripted rhythm would be
        // added behind it.
        staff->ClearItems();
        TestSupport::WriteScore(*staff, "clef key 4/4");
        staff->Reformat();
        ScriptedRhythm composer(c.rhythm);
        MelodyDescription settings;
        composer.SetParameters(&settings);
        composer.Compose(&song);
        // The flag is 0 while the rhythm is being written and 1 once Compose has returned.
        EXPECT_EQ(composer.flagWhileWriting, 0) << c.rhythm;
        EXPECT_EQ(song.composingFlag, 1) << c.rhythm;
        EXPECT_EQ(TestSupport::ChainFault(*staff), "") << c.rhythm;
        StaffItem* first = staff->FirstNoteOrRest();
        ASSERT_NE(first, nullptr) << c.rhythm;
        EXPECT_EQ(first->kind, c.firstKind) << c.rhythm;
        EXPECT_EQ(first->GetDurationTicks(), c.firstTicks) << c.rhythm;
        if (c.firstKind == kStaffItemNote) {
            // The new note needs a pitch like the others, so the rest has to be replaced before
            // pitches are given out.
            EXPECT_NE(first->GetPitch(), 0) << c.rhythm;
        }
    }
}

TEST_F(ComposerFixture, AMelodyCountedInNotesKeepsThatManyAndLosesItsTies)
{
    // The half note across the bar line is split into two tied quarters.
    for (uint8_t allowTies : {0, 1}) {
        staff->ClearItems();
        TestSupport::WriteScore(*staff, "clef key 4/4");
        staff->Reformat();
        ScriptedRhythm composer("q q q h q q q q");
        MelodyDescription settings;
        // Notes are counted after the split at the bar line: three quarters and the two halves of
        // the split note make five, and the rest is cut. Without ties both quarters remain and
        // just the tie between them goes.
        settings.SetLengthInNotes(5);
        settings.allowTies = allowTies;
        settings.motion = 300;
        composer.SetParameters(&settings);
        composer.Compose(&song);
        EXPECT_EQ(composer.motionRange, Composer::kMaxMotion);
        EXPECT_EQ(TestSupport::DescribeVoices(*staff),
                  allowTies ? "clef key 4/4 q q q q~ | q" : "clef key 4/4 q q q q | q");
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }
}

TEST_F(ComposerFixture, WithoutAnActiveStaffNothingIsComposed)
{
    Song empty;
    ScriptedRhythm composer("q q q q |");
    composer.Compose(&empty);
    // The rhythm step was never reached, yet the composing flag ends at 1 as it does after a full
    // run.
    EXPECT_EQ(composer.flagWhileWriting, -1);
    EXPECT_EQ(empty.composingFlag, 1);
    // The remaining calls have nothing to check afterwards; they must simply return.
    composer.Compose(nullptr);
    composer.ComposePitchesForRhythm(&empty);
    composer.ComposePitchesForRhythm(nullptr);
}

TEST_F(ComposerFixture, PitchesForARhythmLeaveTheRhythmAsItIs)
{
    staff->ClearItems();
    TestSupport::WriteScore(*staff, "clef key 4/4 q e e h | -q q h |");
    staff->Reformat();
    // The text taken before composing covers the rests and bar lines too, so an added, split or
    // dropped item would show.
    const std::string before = TestSupport::Describe(*staff);
    TireloComposer composer;
    MelodyDescription settings;
    composer.SetParameters(&settings);
    composer.ComposePitchesForRhythm(&song);
    EXPECT_EQ(TestSupport::Describe(*staff), before);
    // BuildScale isn't called in this test, so the array and the centre pitch show that
    // ComposePitchesForRhythm does that set-up itself.
    EXPECT_EQ(composer.pitches[0], 18) << "the scale of the staff's key";
    EXPECT_NE(composer.centrePitch, 0);
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}
