// The letter keys' notes at each letter octave, and the instrument each
// keyboard style makes.

#include "instruments/LetterKeys.h"

#include "core/music/Pitch.h"
#include "instruments/EnharmonicKeyboard.h"
#include "instruments/Fretboard.h"
#include "instruments/KeyboardStyles.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

namespace {

// Key code, US key, MIDI note at octave 3, spelled pitch offset.
struct LetterKey {
    int32_t code;
    const char* key;
    int32_t note;
    int32_t offset;
};

constexpr LetterKey kLetterKeys[] = {
    {0, "A", 60, 18},  {1, "S", 62, 26},  {2, "D", 64, 34},  {3, "F", 65, 41},  {5, "G", 67, 49},
    {4, "H", 69, 57},  {38, "J", 71, 65}, {40, "K", 72, 72}, {37, "L", 74, 80}, {41, ";", 76, 88},
    {39, "'", 77, 95}, {36, "Return", 79, 103}, {12, "Q", 60, 12}, {13, "W", 61, 19}, {14, "E", 63, 27},
    {15, "R", 65, 35}, {17, "T", 66, 42}, {16, "Y", 68, 50}, {32, "U", 70, 58}, {34, "I", 72, 66},
    {31, "O", 73, 73}, {35, "P", 75, 81}, {33, "[", 77, 89}, {30, "]", 78, 96}, {42, "\\", 80, 104},
};

} // namespace

TEST(LetterKeys, MiddleRowPlaysWhiteKeysAndTheRowAboveBlackKeys)
{
    for (const LetterKey& key : kLetterKeys) {
        EXPECT_EQ(LetterKeyOffset(key.code), key.offset) << key.key;
        const int32_t pitch = LetterKeyPitch(key.code, kDefaultLetterKeysOctave);
        EXPECT_EQ(pitch, 3 * 54 + key.offset) << key.key;
        EXPECT_EQ(PitchToMidiNote(static_cast<uint16_t>(pitch)), key.note) << key.key;
        // An octave higher sounds twelve semitones higher.
        EXPECT_EQ(PitchToMidiNote(static_cast<uint16_t>(LetterKeyPitch(key.code, 4))), key.note + 12) << key.key;
    }
}

TEST(LetterKeys, PitchesOutsideFourTo374AreSilent)
{
    for (const LetterKey& key : kLetterKeys) {
        EXPECT_EQ(LetterKeyPitch(key.code, 7), 0) << key.key;
        // At octave 6 only the offsets up to 50 stay within 374: A to G and Q to Y.
        EXPECT_EQ(LetterKeyPitch(key.code, 6) != 0, key.offset <= 50) << key.key;
        EXPECT_EQ(LetterKeyPitch(key.code, 0), key.offset) << key.key;
    }
}

TEST(LetterKeys, OtherKeysHaveNoNote)
{
    // Z, X, M, the digits 1 and 0, Tab, space, Escape, "," ".", F1, the arrows.
    for (int32_t code : {6, 7, 46, 18, 29, 48, 49, 53, 43, 47, 122, 123, 126, -1, 200}) {
        EXPECT_EQ(LetterKeyOffset(code), -1) << code;
        EXPECT_EQ(LetterKeyPitch(code, 3), 0) << code;
    }
}

TEST(KeyboardStyles, EachStyleMakesItsInstrument)
{
    KeyboardTests::Bench bench;
    const std::unique_ptr<Keyboard> piano = MakeKeyboardForStyle(kStylePiano);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->kind, 0);
    EXPECT_EQ(dynamic_cast<EnharmonicKeyboard*>(piano.get()), nullptr);
    const std::unique_ptr<Keyboard> enharmonic = MakeKeyboardForStyle(kStyleEnharmonicPiano);
    ASSERT_NE(dynamic_cast<EnharmonicKeyboard*>(enharmonic.get()), nullptr);
    EXPECT_EQ(enharmonic->kind, 1);
    for (int32_t fretboard : {kStyleFretboard, kStyleLeftHandedFretboard}) {
        const std::unique_ptr<Keyboard> made = MakeKeyboardForStyle(fretboard);
        ASSERT_NE(dynamic_cast<Fretboard*>(made.get()), nullptr) << fretboard;
        EXPECT_EQ(made->kind, fretboard);
        EXPECT_EQ(dynamic_cast<LHFretboard*>(made.get()) != nullptr, fretboard == kStyleLeftHandedFretboard);
    }
    for (int32_t other : {-1, 4, 99})
        EXPECT_EQ(MakeKeyboardForStyle(other), nullptr) << other;
}
