#include "core/music/ClefDefinition.h"
#include "core/music/Pitch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Independent spelling model: letter and accidental of each slot, MIDI note
// from scientific pitch notation.
struct Spelling {
    int letter;     // A 0 ... G 6
    int alteration; // -2 ... +2
};

bool SpellingOfSlot(int slot, Spelling* out)
{
    static const int firstSlots[7] = {1, 9, 16, 24, 32, 39, 47};
    for (int letter = 0; letter < 7; ++letter) {
        if (slot >= firstSlots[letter] && slot <= firstSlots[letter] + 4) {
            *out = {letter, slot - firstSlots[letter] - 2};
            return true;
        }
    }
    return false;
}

int ScientificMidi(int code)
{
    static const int pitchClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    Spelling s{};
    SpellingOfSlot(code % 54, &s);
    // The printed octave changes between G and A; scientific octaves change between B and C.
    const int octaveIndex = code / 54;
    const int scientificOctave = s.letter <= 1 ? octaveIndex : octaveIndex + 1;
    return 12 * (scientificOctave + 1) + pitchClass[s.letter] + s.alteration;
}

} // namespace

TEST(Pitch, MidiNoteAgreesWithLetterAndAccidentalForEveryUsedCode)
{
    int checked = 0;
    for (int code = 1; code <= 374; ++code) {
        Spelling s{};
        if (!SpellingOfSlot(code % 54, &s)) {
            EXPECT_TRUE(IsUnusedPitchCode(code)) << code;
            continue;
        }
        EXPECT_FALSE(IsUnusedPitchCode(code)) << code;
        int expected = ScientificMidi(code);
        if (code == 1 || code == 2)
            expected += 12; // nothing is spelled below A0: raised an octave
        EXPECT_EQ(Pitch(code).GetMidiNote(), expected) << code;
        EXPECT_EQ(PitchToMidiNote(static_cast<uint16_t>(code)), expected) << code;
        EXPECT_EQ(PitchToKeyNumber(static_cast<uint16_t>(code)), expected - 20) << code;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(Pitch, KnownCodes)
{
    struct Row {
        int code;
        int midi;
        int step;
        int accidental;
    };
    const Row rows[] = {
        {1, 31, 1, kAccidentalDoubleFlat}, {2, 32, 1, kAccidentalFlat},
        {3, 21, 1, kAccidentalNatural},    {180, 60, 24, kAccidentalNatural},
        {181, 61, 24, kAccidentalSharp},   {165, 57, 22, kAccidentalNatural},
        {196, 64, 26, kAccidentalNatural}, {375, 105, 49, kAccidentalDoubleSharp},
        {172, 58, 23, kAccidentalFlat},    {36, 30, 5, kAccidentalDoubleSharp},
    };
    for (const Row& r : rows) {
        const Pitch p(r.code);
        EXPECT_EQ(p.GetMidiNote(), r.midi) << r.code;
        EXPECT_EQ(PitchLetterIndex(r.code), r.step) << r.code;
        EXPECT_EQ(p.GetAccidental(), r.accidental) << r.code;
        EXPECT_EQ(p.GetAccidentalOrZero(), r.accidental) << r.code;
    }
}

TEST(Pitch, UnusedSlotsAndOutOfRangeCodes)
{
    for (int code : {0, 6, 7, 8, 14, 15, 21, 29, 37, 44, 52, 53, 54, 60, 376, 380}) {
        EXPECT_TRUE(IsUnusedPitchCode(code)) << code;
        if (code < 375) {
            EXPECT_EQ(Pitch(code).GetAccidental(), kAccidentalNone) << code;
            EXPECT_EQ(Pitch(code).GetAccidentalOrZero(), 0) << code;
            EXPECT_EQ(PitchLetterIndex(code), 0) << code;
        }
    }
    EXPECT_TRUE(IsUnusedPitchCode(375)); // spelled, but above the range that is interpreted
    EXPECT_FALSE(IsUnusedPitchCode(374));
    EXPECT_TRUE(IsUnusedPitchCode(-18));
    EXPECT_EQ(Pitch(-18).GetAccidental(), kAccidentalNone);
    EXPECT_EQ(PitchToMidiNote(0), 0);
    EXPECT_EQ(PitchToMidiNote(380), 0);
    EXPECT_EQ(PitchToKeyNumber(60000), 0);
    EXPECT_EQ(PitchLetterIndex(381), 0);
    EXPECT_EQ(PitchLetterIndex(-3), 0);
    EXPECT_EQ(Pitch(100000).GetMidiNote(), 20);
}

TEST(Pitch, NaturalByStepInvertsDiatonicStep)
{
    EXPECT_EQ(LetterIndexToPitch(0), 0);
    EXPECT_EQ(LetterIndexToPitch(1), 3);
    EXPECT_EQ(LetterIndexToPitch(24), 180);
    EXPECT_EQ(LetterIndexToPitch(49), 49 + 6 * 54);
    EXPECT_EQ(LetterIndexToPitch(64), 0);
    EXPECT_EQ(LetterIndexToPitch(-1), 0);
    for (int step = 1; step <= 49; ++step) {
        const int natural = LetterIndexToPitch(step);
        EXPECT_EQ(PitchLetterIndex(natural), step);
        EXPECT_EQ(Pitch(natural).GetAccidental(), kAccidentalNatural);
        // Every spelling of that letter and octave shares the step.
        for (int offset = -2; offset <= 2; ++offset)
            EXPECT_EQ(PitchLetterIndex(natural + offset), step);
    }
}

TEST(Pitch, StepOfAnyCodeExtendsTheTableByOctaves)
{
    for (int code = 0; code < 381; ++code)
        EXPECT_EQ(DiatonicStepOfCode(code), PitchLetterIndex(code)) << code;
    // Past the table every octave adds seven steps; unused slots stay 0.
    for (int code = 1; code < 54; ++code) {
        const int base = PitchLetterIndex(code);
        EXPECT_EQ(DiatonicStepOfCode(code + 7 * 54), base == 0 ? 0 : base + 49) << code;
    }
    EXPECT_EQ(DiatonicStepOfCode(396), 52); // the C above G of the last octave
    EXPECT_EQ(DiatonicStepOfCode(-18), 0);
}

TEST(Pitch, StaffPositionUnderClefs)
{
    const ClefDefinition treble = ClefDefinitionForNumber(kClefTreble);
    const ClefDefinition bass = ClefDefinitionForNumber(kClefBass);
    const ClefDefinition alto = ClefDefinitionForNumber(kClefAlto);
    EXPECT_EQ(Pitch(196).GetStaffPosition(&treble), 13); // E4 on the bottom line
    EXPECT_EQ(Pitch(103).GetStaffPosition(&bass), 13);   // G2 on the bottom line of the bass staff
    EXPECT_EQ(Pitch(180).GetStaffPosition(&alto), 17);   // middle C on the alto clef's middle line
    EXPECT_EQ(Pitch(180).GetStaffPosition(&treble), 11); // one ledger line below
    EXPECT_EQ(Pitch(180).GetStaffPosition(&bass), 23);   // one ledger line above
}

TEST(ClefDefinition, ElevenClefsAndTheirValues)
{
    const uint16_t values[12] = {0, 270, 514, 776, 1030, 1292, 1546, 1799, 2064, 2308, 2560, 2820};
    for (int n = 1; n <= kClefCount; ++n) {
        const ClefDefinition clef = ClefDefinitionForNumber(n);
        EXPECT_EQ(clef.Value(), values[n]) << n;
        EXPECT_EQ(ClefDefinition::FromValue(values[n]), clef) << n;
    }
    EXPECT_EQ(ClefDefinition{}.Value(), kDefaultClefValue);
    EXPECT_EQ(ClefDefinitionForNumber(0).Value(), kDefaultClefValue);
    EXPECT_EQ(ClefDefinitionForNumber(12).Value(), kDefaultClefValue);
}

TEST(Pitch, TransposingKeepsTheIntervalOfEveryOffsetOnEverySpelledCode)
{
    // Letters counted from the C of scientific octave 0, and the MIDI note
    // of each natural letter.
    auto letterIndex = [](int code) {
        Spelling s{};
        SpellingOfSlot(code % 54, &s);
        const int scientificOctave = s.letter <= 1 ? code / 54 : code / 54 + 1;
        return 7 * scientificOctave + (s.letter + 5) % 7;
    };
    auto naturalMidi = [](int letters) {
        static const int fromC[7] = {0, 2, 4, 5, 7, 9, 11};
        return 12 * (letters / 7 + 1) + fromC[letters % 7];
    };
    // The interval an offset stands for, read from middle C (180): its
    // letter steps and semitones; every spelled code moves by the same,
    // spelled on the interval's letter unless that needs more than a
    // double accidental.
    const int c = 180;
    int intervals = 0;
    int checked = 0;
    for (const int offset : {-201, -200, -163, -162, -108, -62, -54, -31, -23, -16, -15, -8, -7, -1, 0, 1, 7, 8,
                             15, 16, 23, 24, 30, 31, 46, 47, 54, 62, 85, 108, 131, 162, 170, 200, 215}) {
        const int reached = TransposeSpelled(c + 216, offset) - 216;
        Spelling interval{};
        if (!SpellingOfSlot(((reached % 54) + 54) % 54, &interval))
            continue; // an offset that names no interval lands on no note
        ++intervals;
        const int semitones = ScientificMidi(reached + 216) - ScientificMidi(c + 216);
        const int letters = letterIndex(reached + 216) - letterIndex(c + 216);
        for (int code = 110; code <= 270; ++code) {
            Spelling from{};
            if (!SpellingOfSlot(code % 54, &from) || code + offset < 60 || code + offset > 380)
                continue;
            const int moved = TransposeSpelled(code, offset);
            Spelling to{};
            ASSERT_TRUE(SpellingOfSlot(moved % 54, &to)) << code << " + " << offset;
            const int midi = ScientificMidi(code) + semitones;
            EXPECT_EQ(ScientificMidi(moved), midi) << code << " + " << offset;
            const int letter = letterIndex(code) + letters;
            const int alteration = midi - naturalMidi(letter);
            if (alteration >= -2 && alteration <= 2) {
                EXPECT_EQ(letterIndex(moved), letter) << code << " + " << offset;
            }
            ++checked;
        }
    }
    EXPECT_GT(intervals, 25);
    EXPECT_GT(checked, 2000);
}

// The facts kept for the accidental bookkeeping against the spelling model
// above, for every code with a table entry; none past them.
TEST(Pitch, CodeFactsAgreeWithTheSpellingOfEveryCode)
{
    const int accidentalOf[5] = {kAccidentalDoubleFlat, kAccidentalFlat, kAccidentalNatural, kAccidentalSharp,
                                 kAccidentalDoubleSharp};
    for (int code = 0; code < kPitchTableSize; ++code) {
        const PitchCodeFacts* facts = FactsOfPitchCode(code);
        ASSERT_NE(facts, nullptr) << code;
        Spelling s{};
        const bool spelled = SpellingOfSlot(code % 54, &s);
        EXPECT_EQ(facts->step, spelled ? 7 * (code / 54) + s.letter + 1 : 0) << code;
        EXPECT_EQ(facts->accidental, spelled ? accidentalOf[s.alteration + 2] : kAccidentalNone) << code;
        const int spellingCode = code % 54 < 3 ? code % 54 + 54 : code % 54;
        EXPECT_EQ(facts->spellingCode, spellingCode) << code;
        Spelling ofSpelling{};
        EXPECT_EQ(facts->spellingKey,
                  SpellingOfSlot(spellingCode % 54, &ofSpelling) ? ScientificMidi(spellingCode) - 20 : 0)
            << code;
    }
    EXPECT_EQ(FactsOfPitchCode(-1), nullptr);
    EXPECT_EQ(FactsOfPitchCode(kPitchTableSize), nullptr);
    EXPECT_EQ(SpellingCodeOf(180), 18);
    EXPECT_EQ(SpellingCodeOf(163), 55); // A double flat: the slot an octave up
}

TEST(Pitch, LetterOfEverySlotAsWrittenOut)
{
    // One character a slot of an octave: the letter it spells, '-' for an
    // unused slot (five spellings a letter, double flat to double sharp).
    constexpr const char* kLetters = "-AAAAA---BBBBB--CCCCC---DDDDD---EEEEE--FFFFF---GGGGG--";
    ASSERT_EQ(std::string(kLetters).size(), static_cast<size_t>(kPitchCodesPerOctave));
    for (int slot = 0; slot < kPitchCodesPerOctave; ++slot) {
        const int expected = kLetters[slot] == '-' ? -1 : kLetters[slot] - 'A';
        EXPECT_EQ(LetterOfSlot(slot), expected) << slot;
    }
    for (int slot : {-54, -1, 54, 55, 1000})
        EXPECT_EQ(LetterOfSlot(slot), -1) << slot;
}
