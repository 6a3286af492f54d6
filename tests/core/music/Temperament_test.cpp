#include "core/music/Pitch.h"
#include "core/music/Temperament.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Cents from equal temperament of a note reached by `fifths` fifths of the
// given size from A, A itself at 0.
double ChainCents(int fifths, double fifthCents)
{
    return fifths * (fifthCents - 700.0);
}

// A semitone (0 = A, ..., 11 = G sharp) as a number of fifths from A.
int FifthsFromA(int semitone, int lowest)
{
    for (int f = lowest; f < lowest + 12; ++f) {
        if (((f * 7) % 12 + 12) % 12 == semitone)
            return f;
    }
    return 0;
}

const double kPureFifth = 1200.0 * std::log2(1.5);
const double kSyntonicComma = 1200.0 * std::log2(81.0 / 80.0);
const double kPythagoreanComma = 1200.0 * std::log2(531441.0 / 524288.0);

int MidiOfSemitoneFromA(int semitone)
{
    return 69 + semitone;
}

} // namespace

TEST(Temperament, QuarterCommaMeantoneTruncated)
{
    // Chain from E flat to G sharp: A is 0, C is -3 fifths, E flat -6, G sharp +5.
    const double fifth = kPureFifth - kSyntonicComma / 4;
    for (int s = 0; s < 12; ++s) {
        const int expected = static_cast<int>(ChainCents(FifthsFromA(s, -6), fifth));
        EXPECT_EQ(TemperamentCentsForKey(MidiOfSemitoneFromA(s), kMeantone), expected) << s;
        EXPECT_EQ(TemperamentCentsForKey(MidiOfSemitoneFromA(s), kExtendedMeantone), expected) << s;
    }
}

TEST(Temperament, PythagoreanRounded)
{
    // Pure fifths from G flat to B.
    for (int s = 0; s < 12; ++s) {
        const int expected = static_cast<int>(std::lround(ChainCents(FifthsFromA(s, -9), kPureFifth)));
        EXPECT_EQ(TemperamentCentsForKey(MidiOfSemitoneFromA(s), kPythagorean), expected) << s;
    }
}

TEST(Temperament, VallotiRounded)
{
    // F-C-G-D-A-E-B narrowed by a sixth of the Pythagorean comma, the rest pure.
    const double tempered = kPureFifth - kPythagoreanComma / 6;
    for (int s = 0; s < 12; ++s) {
        const int f = FifthsFromA(s, -4); // F ... A sharp
        double cents = 0;
        if (f < 0) {
            cents = ChainCents(f, tempered);
        } else {
            const int narrow = std::min(f, 2);
            cents = ChainCents(narrow, tempered) + ChainCents(f - narrow, kPureFifth);
        }
        EXPECT_EQ(TemperamentCentsForKey(MidiOfSemitoneFromA(s), kValloti), std::lround(cents)) << s;
    }
}

TEST(Temperament, JustNaturalsInC)
{
    // 5-limit ratios from C; the slot table counts from C.
    const struct {
        int slot;
        double ratio;
    } rows[] = {{18, 1.0}, {26, 9.0 / 8}, {34, 5.0 / 4}, {41, 4.0 / 3}, {49, 3.0 / 2}, {3, 5.0 / 3}, {11, 15.0 / 8}};
    const int semitonesFromC[] = {0, 2, 4, 5, 7, 9, 11};
    for (int i = 0; i < 7; ++i) {
        const double cents = 1200.0 * std::log2(rows[i].ratio) - 100.0 * semitonesFromC[i];
        EXPECT_EQ(TemperamentCentsForPitch(rows[i].slot + 162, kJustTuningInC), std::lround(cents)) << rows[i].slot;
    }
}

TEST(Temperament, JustTuningSoundsEachWhiteKeyAsItsSpelledNatural)
{
    // The two tables of just tuning have their own zero (A for the keys, C
    // for the spellings), so each natural compares with C in its own table.
    const int naturalSlots[7] = {3, 11, 18, 26, 34, 41, 49}; // A B C D E F G
    const int midiNotes[7] = {69, 71, 60, 62, 64, 65, 67};
    const int keyC = TemperamentCentsForKey(60, kJustTuningInC);
    const int spelledC = TemperamentCentsForPitch(18 + 162, kJustTuningInC);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TemperamentCentsForKey(midiNotes[i], kJustTuningInC) - keyC,
                  TemperamentCentsForPitch(naturalSlots[i] + 162, kJustTuningInC) - spelledC)
            << "MIDI note " << midiNotes[i];
}

TEST(Temperament, ExtendedMeantoneSpellsEachNoteApart)
{
    const double fifth = kPureFifth - kSyntonicComma / 4;
    // Fifths from A of each letter's natural: A 0, B 2, C -3, D -1, E 1, F -4, G -2;
    // a sharp adds seven fifths.
    const int naturalFifths[7] = {0, 2, -3, -1, 1, -4, -2};
    for (int slot = 0; slot < 54; ++slot) {
        const int letter = LetterOfSlot(slot);
        if (letter < 0) {
            EXPECT_EQ(TemperamentCentsForPitch(slot, kExtendedMeantone), 0);
            continue;
        }
        const int fifths = naturalFifths[letter] + 7 * AccidentalOffsetOfSlot(slot);
        EXPECT_NEAR(TemperamentCentsForPitch(slot, kExtendedMeantone), ChainCents(fifths, fifth), 2.0) << slot;
    }
    EXPECT_EQ(TemperamentCentsForPitch(4, kExtendedMeantone), -25);
    EXPECT_EQ(TemperamentCentsForPitch(10, kExtendedMeantone), 17);
}

TEST(Temperament, SpellingsShareTheirKeyInTheClosedTemperaments)
{
    EXPECT_EQ(TemperamentCentsForKey(71, kMeantone), -6);
    EXPECT_EQ(TemperamentCentsForPitch(11, kMeantone), -6);
    EXPECT_EQ(TemperamentCentsForPitch(4, kValloti), 6);
    EXPECT_EQ(TemperamentCentsForPitch(10, kValloti), 6);
    for (int t = kMeantone; t <= kPythagorean; ++t) {
        for (int code = 3; code < 375; ++code) {
            if (IsUnusedPitchCode(code))
                continue;
            EXPECT_EQ(TemperamentCentsForPitch(code, t), TemperamentCentsForKey(Pitch(code).GetMidiNote(), t))
                << "temperament " << t << " code " << code;
        }
    }
    for (int t : {0, 8, -1}) {
        EXPECT_EQ(TemperamentCentsForPitch(18, t), 0);
        EXPECT_EQ(TemperamentCentsForKey(60, t), 0);
    }
    EXPECT_EQ(TemperamentCentsForPitch(-18, kMeantone), 0);
}
