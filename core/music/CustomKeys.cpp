/*
 * Converts between per-letter accidental bits, tonic pitch codes and standard key signatures, and
 * recognises when a hand-built key is really a standard one. The small helpers read and write one
 * letter's bits or one tonic code. ApplyCustomKey combines them: it marks the key custom first and
 * replaces that with a standard signature and mode only after every test has passed.
 */
#include "core/music/CustomKeys.h"

#include "core/music/KeyArithmetic.h"

#include <bit>

namespace CustomKeys {

namespace {

constexpr int kNaturalTonicCode[kLetterCount] = {3, 11, 18, 26, 34, 41, 49};
// Indexed by the number of accidentals; each mask adds one letter to the one before. One sharp is
// F (bit 10), the second adds C (bit 4).
constexpr uint16_t kSharpMasks[8] = {0, 0x0400, 0x0410, 0x1410, 0x1450, 0x1451, 0x1551, 0x1555};
constexpr uint16_t kFlatMasks[8] = {0, 0x0008, 0x0208, 0x020A, 0x028A, 0x228A, 0x22AA, 0x2AAA};
constexpr uint16_t kAllSharpBits = 0x1555;
constexpr uint16_t kAllFlatBits = 0x2AAA;
// The letter of each major key's tonic: C, then by sharps G D A E B F C, by flats F B E A D G C.
constexpr int kMajorLetterBySharps[8] = {2, 6, 3, 0, 4, 1, 5, 2};
constexpr int kMajorLetterByFlats[8] = {2, 5, 1, 4, 0, 3, 6, 2};
// The mode of each degree of the major scale from 1; degree 7 has none.
constexpr uint8_t kModeOfDegree[6] = {kScaleMajor,  kScaleDorian,     kScalePhrygian,
                                      kScaleLydian, kScaleMixolydian, kScaleNaturalMinor};

int CountOf(uint16_t bits) { return std::popcount(static_cast<unsigned>(bits)); }

} // namespace

uint16_t SharpBit(int letter) { return static_cast<uint16_t>(1u << (2 * letter)); }
uint16_t FlatBit(int letter) { return static_cast<uint16_t>(2u << (2 * letter)); }

Choice ChoiceOfLetter(uint16_t mask, int letter)
{
    if (mask & SharpBit(letter))
        return Choice::Sharp;
    if (mask & FlatBit(letter))
        return Choice::Flat;
    return Choice::Natural;
}

// Both bits are cleared first, so a letter never ends up sharp and flat at once. Without that,
// ChoiceOfLetter would report the sharp.
uint16_t WithChoice(uint16_t mask, int letter, Choice choice)
{
    mask = static_cast<uint16_t>(mask & ~(SharpBit(letter) | FlatBit(letter)));
    if (choice == Choice::Sharp)
        mask |= SharpBit(letter);
    else if (choice == Choice::Flat)
        mask |= FlatBit(letter);
    return mask;
}

uint16_t StandardSignatureMask(int keySignature)
{
    if (keySignature >= 1 && keySignature <= 7)
        return kSharpMasks[keySignature];
    if (keySignature >= 9 && keySignature <= 15)
        return kFlatMasks[keySignature - 8];
    return 0;
}

int TonicCode(int letter, Choice choice)
{
    const int natural = kNaturalTonicCode[letter];
    return choice == Choice::Sharp ? natural + 1 : choice == Choice::Flat ? natural - 1 : natural;
}

// The naturals lie at least seven codes apart, so the ranges of one code either side cannot
// overlap: 19 is C (18 + 1), while 13 is two above B and gives -1.
int LetterOfTonicCode(int code)
{
    for (int letter = 0; letter < kLetterCount; ++letter)
        if (code >= kNaturalTonicCode[letter] - 1 && code <= kNaturalTonicCode[letter] + 1)
            return letter;
    return -1;
}

KeyDefinition ApplyCustomKey(const KeyDefinition& working, int tonicLetter)
{
    KeyDefinition key = working;
    const uint16_t mask = key.customKeySignature;
    if (tonicLetter >= 0 && tonicLetter < kLetterCount)
        key.customKeyTonic = static_cast<uint16_t>(TonicCode(tonicLetter, ChoiceOfLetter(mask, tonicLetter)));
    // Each early return below leaves this custom mark in place and the scale as it was in the
    // working key.
    key.keySignature = kCustomKeySignature;

    const uint16_t sharps = mask & kAllSharpBits;
    const uint16_t flats = mask & kAllFlatBits;
    const int s = CountOf(sharps);
    const int f = CountOf(flats);
    if ((s > 0 && f > 0) || s > 7 || f > 7)
        return key;
    // The count alone is not enough: one sharp on G has the count of a standard signature but not
    // its letter, so it stays custom.
    if ((f > 0 && flats != kFlatMasks[f]) || (s > 0 && sharps != kSharpMasks[s]))
        return key;

    // The tonic must be a degree of the major scale spelled as the signature spells it.
    const int letter = LetterOfTonicCode(key.customKeyTonic);
    // This matters when no letter was chosen: the tonic kept from before may carry an accidental
    // the new signature does not give it.
    if (letter < 0 || key.customKeyTonic != TonicCode(letter, ChoiceOfLetter(mask, letter)))
        return key;
    // With F and C sharp the major tonic is D (3). A tonic of E (4) gives degree 1, so the key
    // becomes Dorian with signature 2. An empty mask takes the flats row, whose entry 0 is C.
    const int majorLetter = s > 0 ? kMajorLetterBySharps[s] : kMajorLetterByFlats[f];
    const int degree = (letter - majorLetter + kLetterCount) % kLetterCount; // 0 for the major tonic
    if (degree >= 6)
        return key;
    key.scale = kModeOfDegree[degree];
    key.keySignature = static_cast<uint8_t>(s > 0 ? s : f > 0 ? 8 + f : 0);
    return key;
}

} // namespace CustomKeys
