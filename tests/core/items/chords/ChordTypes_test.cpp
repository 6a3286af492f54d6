// Every chord type sounds and spells what its name says, on every root, and
// no builder of chords or scales hands out a code that spells no note.

#include "core/music/ChordArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

using CantavoCore::ChordObject;

namespace {

// An interval above the root: letters above it and semitones above it.
using Interval = std::pair<int, int>;

// Interval words as a theory book defines them.
const std::map<std::string, Interval> kIntervals = {
    {"P1", {0, 0}},   {"A1", {0, 1}},   {"M2", {1, 2}},   {"m3", {2, 3}},   {"M3", {2, 4}},
    {"P4", {3, 5}},   {"A4", {3, 6}},   {"AA4", {3, 7}},  {"d5", {4, 6}},   {"P5", {4, 7}},
    {"A5", {4, 8}},   {"M6", {5, 9}},   {"A6", {5, 10}},  {"d7", {6, 9}},   {"m7", {6, 10}},
    {"M7", {6, 11}},  {"P8", {7, 12}},  {"m9", {8, 13}},  {"M9", {8, 14}},  {"A9", {8, 15}},
    {"P11", {10, 17}}, {"A11", {10, 18}}, {"m13", {12, 20}}, {"M13", {12, 21}},
};

struct TypeSpelling {
    int type;
    const char* name;               // list 800
    std::vector<std::string> tones; // above the root the symbol is named on
};

// Written from the names, not from the table: a 9th, 11th or 13th chord
// holds the seventh and the extensions below its top; "no" leaves a tone out.
const TypeSpelling kSpellings[] = {
    {1, "major", {"P1", "M3", "P5"}},
    {2, "minor", {"P1", "m3", "P5"}},
    {3, "diminished", {"P1", "m3", "d5"}},
    {4, "augmented", {"P1", "M3", "A5"}},
    {5, "dominant 7th", {"P1", "M3", "P5", "m7"}},
    {6, "minor 7th", {"P1", "m3", "P5", "m7"}},
    {7, "diminished 7th", {"P1", "m3", "d5", "d7"}},
    {8, "6th", {"P1", "M3", "P5", "M6"}},
    {9, "major 7th", {"P1", "M3", "P5", "M7"}},
    {10, "minor-major 7th", {"P1", "m3", "P5", "M7"}},
    {11, "half-dim. 7th", {"P1", "m3", "d5", "m7"}},
    {12, "minor 6th", {"P1", "m3", "P5", "M6"}},
    {13, "9th", {"P1", "M3", "P5", "m7", "M9"}},
    {14, "minor flat 9", {"P1", "m3", "P5", "m7", "m9"}},
    {15, "sus 4", {"P1", "P4", "P5", "P8"}},
    {16, "6th add 9", {"P1", "M3", "P5", "M6", "M9"}},
    {17, "sharp 11th", {"P1", "M3", "P5", "m7", "M9", "A11"}},
    {18, "minor 11th", {"P1", "m3", "P5", "m7", "M9", "P11"}},
    {19, "7th sus 4", {"P1", "P4", "P5", "m7"}},
    {20, "minor 6th add 9", {"P1", "m3", "P5", "M6", "M9"}},
    {21, "13th", {"P1", "M3", "P5", "m7", "M9", "M13"}},
    {22, "minor flat 13th", {"P1", "m3", "P5", "m7", "M9", "m13"}},
    {23, "major 7th sus 4", {"P1", "P4", "P5", "M7"}},
    // The diminished seventh on the raised root: C#-7 is C# E G Bb.
    {24, "# diminished 7th", {"A1", "M3", "P5", "m7"}},
    // F B D# G#, named on its bass.
    {25, "Tristan chord", {"P1", "A4", "A6", "A9"}},
    // The augmented sixths, named on their bass (A-flat in C minor).
    {26, "German aug. 6th", {"P1", "M3", "P5", "A6"}},
    {27, "French aug. 6th", {"P1", "M3", "A4", "A6"}},
    {28, "Italian aug. 6th", {"P1", "M3", "A6"}},
    {29, "doubly-aug. 6th", {"P1", "M3", "AA4", "A6"}},
    {30, "major flat 5", {"P1", "M3", "d5", "P8"}},
    {31, "7th aug 5", {"P1", "M3", "A5", "m7"}},
    {32, "7th flat 5", {"P1", "M3", "d5", "m7"}},
    {33, "7th min 9", {"P1", "M3", "P5", "m7", "m9"}},
    {34, "7th aug 9", {"P1", "M3", "P5", "m7", "A9"}},
    {35, "major 9th", {"P1", "M3", "P5", "M7", "M9"}},
    {36, "minor 9th sharp 7", {"P1", "m3", "P5", "M7", "M9"}},
    {37, "13th min 9", {"P1", "M3", "P5", "m7", "m9", "M13"}},
    {38, "9th", {"P1", "M3", "P5", "m7", "M9"}},
    {39, "11th", {"P1", "M3", "P5", "m7", "M9", "P11"}},
    {40, "major 11th", {"P1", "M3", "P5", "M7", "M9", "P11"}},
    {41, "sharp 11th", {"P1", "M3", "P5", "m7", "A11"}},
    {42, "minor 9th", {"P1", "m3", "P5", "m7", "M9"}},
    {43, "minor flat 9 no 7", {"P1", "m3", "P5", "m9"}},
    {44, "7th no 5", {"P1", "M3", "m7", "P8"}},
    {45, "major 7th no 5", {"P1", "M3", "M7", "P8"}},
    {46, "9th no 5", {"P1", "M3", "m7", "M9"}},
    {47, "major 9th sharp 11", {"P1", "M3", "P5", "M7", "M9", "A11"}},
    {48, "major 9th aug 11", {"P1", "M3", "P5", "M7", "M9", "A11"}},
    {49, "7th minor 9 aug 5", {"P1", "M3", "A5", "m7", "m9"}},
    {50, "9th aug 5", {"P1", "M3", "A5", "m7", "M9"}},
    {51, "9th dim 5", {"P1", "M3", "d5", "m7", "M9"}},
    {52, "minor 9th major 7", {"P1", "m3", "P5", "M7", "M9"}},
    {53, "13th minor 9th dim 5", {"P1", "M3", "d5", "m7", "m9", "M13"}},
    // The second "7th aug 9" (symbol 7+9) is the one played without fifth.
    {54, "7th aug 9", {"P1", "M3", "m7", "A9"}},
    {55, "minor 9th no 7", {"P1", "m3", "P5", "M9"}},
    {56, "major with minor 13th", {"P1", "M3", "P5", "m7", "M9", "m13"}},
    {57, "minor with aug 11", {"P1", "m3", "P5", "m7", "M9", "A11"}},
    {59, "7th add 11", {"P1", "M3", "P5", "m7", "P11"}},
    {60, "7th add 13", {"P1", "M3", "P5", "m7", "M13"}},
    {61, "maj 7th add 11", {"P1", "M3", "P5", "M7", "P11"}},
    {62, "maj 7th add 13", {"P1", "M3", "P5", "M7", "M13"}},
    {63, "sus 2", {"P1", "M2", "P5"}},
    {64, "6th sus 4", {"P1", "P4", "P5", "M6"}},
    {65, "9th sus 4", {"P1", "P4", "P5", "m7", "M9"}},
    {66, "maj 9th sus 4", {"P1", "P4", "P5", "M7", "M9"}},
    {67, "min 9th sharp 5", {"P1", "m3", "A5", "m7", "M9"}},
    {68, "min 7th add 11", {"P1", "m3", "P5", "m7", "P11"}},
    {69, "minor major 7th add 11", {"P1", "m3", "P5", "M7", "P11"}},
    {70, "minor 7th add 13", {"P1", "m3", "P5", "m7", "M13"}},
    {71, "minor major 7th add 13", {"P1", "m3", "P5", "M7", "M13"}},
    {72, "major 7th aug 5", {"P1", "M3", "A5", "M7"}},
};

constexpr int kLetterSemitones[7] = {0, 2, 3, 5, 7, 8, 10}; // A B C D E F G above A

int LetterOf(int code)
{
    return LetterOfSlot(PitchSlot(code));
}

// The accidental a tone needs on its own letter: where it is beyond a double
// sharp or flat, the tone may stand on the neighbouring letter.
int AccidentalNeeded(int rootCode, const Interval& interval)
{
    const int rootLetter = LetterOf(rootCode);
    const int rootAccidental = AccidentalOffsetOfSlot(PitchSlot(rootCode));
    const int letter = rootLetter + interval.first;
    const int naturalSemitones = kLetterSemitones[letter % 7] + 12 * (letter / 7) - kLetterSemitones[rootLetter];
    return interval.second - naturalSemitones + rootAccidental;
}

std::vector<int> SpelledSlots()
{
    std::vector<int> slots;
    for (int slot = 1; slot < 54; ++slot) {
        if (IsSpelledSlot(slot))
            slots.push_back(slot);
    }
    return slots;
}

} // namespace

TEST(ChordTypes, EveryRowSpellsItsNameOnEveryRoot)
{
    ASSERT_EQ(std::size(kSpellings), static_cast<size_t>(kChordTypeCount - 1)); // all but "unknown"
    for (const TypeSpelling& s : kSpellings) {
        for (int rootSlot : SpelledSlots()) {
            ChordObject chord(s.type);
            chord.RealizePitches(rootSlot);
            const int rootCode = rootSlot + 2 * 54;
            std::vector<Interval> got;
            for (uint16_t p : chord.pitches) {
                if (p == 0)
                    continue;
                ASSERT_TRUE(IsSpelledSlot(p)) << s.name << " on " << rootSlot;
                got.push_back({DiatonicStepOfCode(p) - DiatonicStepOfCode(rootCode),
                               PitchKeyNumberEntry(p) - PitchKeyNumberEntry(rootCode)});
            }
            std::vector<Interval> wanted;
            for (const std::string& word : s.tones)
                wanted.push_back(kIntervals.at(word));
            ASSERT_EQ(got.size(), wanted.size()) << s.name << " on " << rootSlot;
            // Match each wanted interval with a tone: the same sound, on its
            // own letter unless that letter would need a triple accidental.
            std::vector<bool> used(got.size());
            for (const Interval& w : wanted) {
                const int accidental = AccidentalNeeded(rootCode, w);
                const bool respellable = accidental > 2 || accidental < -2;
                bool found = false;
                for (size_t i = 0; i < got.size() && !found; ++i) {
                    // A doubly augmented fourth on B double sharp moves two letters.
                    const bool letterOk = got[i].first == w.first
                                          || (respellable && std::abs(got[i].first - w.first) <= 2);
                    if (!used[i] && got[i].second == w.second && letterOk) {
                        used[i] = true;
                        found = true;
                    }
                }
                EXPECT_TRUE(found) << s.name << " (type " << s.type << ") on root slot " << rootSlot
                                   << ": no tone " << w.first << " letters, " << w.second << " semitones up";
            }
        }
    }
}

TEST(ChordTypes, NoBuilderHandsOutAnUnusedSlot)
{
    auto expectSpelled = [](const uint16_t* codes, int n, const std::string& what) {
        for (int i = 0; i < n; ++i) {
            if (codes[i] != 0) {
                EXPECT_TRUE(IsSpelledSlot(codes[i])) << what << ": entry " << i << " is " << codes[i];
            }
        }
    };
    for (int root = 0; root < 54; ++root) {
        for (int type = 1; type <= kChordTypeCount; ++type) {
            const std::string what = "type " + std::to_string(type) + " on " + std::to_string(root);
            // A root that spells no note is left as given and builds nothing.
            uint16_t built[6] = {static_cast<uint16_t>(root + 108)};
            BuildChordPitches(type, built);
            if (IsSpelledSlot(root))
                expectSpelled(built, 6, "BuildChordPitches " + what);
            else
                EXPECT_EQ(built[1], 0) << what;

            CantavoCore::ChordEntry choice;
            choice.chordType = static_cast<int16_t>(type);
            choice.root = static_cast<int16_t>(root);
            RealizeChordChoicePitches(&choice);
            uint16_t realized[6] = {};
            std::copy(std::begin(choice.pitches), std::end(choice.pitches), realized);
            expectSpelled(realized, 6, "RealizeChordChoicePitches " + what);

            for (int inversion = 0; inversion < 4; ++inversion) {
                ChordObject chord(type);
                chord.inversion = static_cast<uint8_t>(inversion);
                chord.RealizePitches(root);
                expectSpelled(chord.pitches, 6, "RealizePitches " + what);
                // Up a major third and down a diminished fourth from a
                // double sharp lands on triple sharps without respelling.
                chord.Transpose(16);
                expectSpelled(chord.pitches, 6, "Transpose " + what);
                EXPECT_TRUE(!IsSpelledSlot(root) || IsSpelledSlot(chord.root)) << what;
                chord.Transpose(-22);
                expectSpelled(chord.pitches, 6, "Transpose " + what);
            }
        }
        for (int scale = 0; scale < kScaleCount; ++scale) {
            uint16_t notes[12] = {static_cast<uint16_t>(root + 54)};
            FillScaleFromTonic(scale, notes);
            expectSpelled(notes, 12, "FillScaleFromTonic scale " + std::to_string(scale) + " on " + std::to_string(root));
        }
    }
    for (int scale = 1; scale < kScaleCount; ++scale) {
        for (int signature = 0; signature < 16; ++signature) {
            const KeyDefinition key{static_cast<uint8_t>(scale), static_cast<uint8_t>(signature), 0, 0};
            for (int degree = 1; degree <= 12; ++degree) {
                const int p = PitchOfDegreeInKey(&key, degree);
                EXPECT_TRUE(p == 0 || IsSpelledSlot(p)) << scale << " " << signature << " " << degree;
            }
        }
    }
}

TEST(ChordTypes, TonicsNeedingTripleAccidentalsTakeTheNeighbouringLetter)
{
    // A# B# C## D## E## F###: the sixth note is written G#.
    uint16_t notes[12] = {4 + 54};
    ASSERT_EQ(FillScaleFromTonic(kScaleWholeTone, notes), 6);
    const int wholeTone[6] = {4, 12, 20, 28, 36, 50};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PitchSlot(notes[i]), wholeTone[i]) << i;

    // B#+ is B# D## F###: the fifth is written G#. Cb-7 is Cb Ebb Gbb Bbbb:
    // the seventh is written A-flat.
    ChordObject augmented(4);
    augmented.RealizePitches(12);
    EXPECT_EQ(PitchSlot(augmented.pitches[2]), 50);
    ChordObject diminished(7);
    diminished.RealizePitches(17);
    EXPECT_EQ(PitchSlot(diminished.pitches[3]), 2);
    EXPECT_EQ(PitchKeyNumberEntry(diminished.pitches[3]) - PitchKeyNumberEntry(diminished.pitches[0]), 9);
}
