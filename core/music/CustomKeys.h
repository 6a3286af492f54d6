#pragma once
// Key signatures built letter by letter: each letter A to G takes a sharp, a
// flat or neither (two bits per letter of KeyDefinition::customKeySignature,
// low bit sharp), and a tonic letter. A signature and tonic that form a
// standard key in one of six modes are recognised as that key.

#include "core/music/KeyDefinition.h"

#include <cstdint>

namespace CustomKeys {

constexpr int kLetterCount = 7; // A = 0 ... G = 6

enum class Choice { Natural, Sharp, Flat };

uint16_t SharpBit(int letter);
uint16_t FlatBit(int letter);
Choice ChoiceOfLetter(uint16_t mask, int letter);
// The mask with the letter's two bits set to the choice.
uint16_t WithChoice(uint16_t mask, int letter, Choice choice);

// The letters' bits of a standard signature (1 to 7 sharps, 9 to 15 for 1 to
// 7 flats); 0 for none or anything else.
uint16_t StandardSignatureMask(int keySignature);

// The tonic's pitch code: the letter's natural code, one up for a sharp, one
// down for a flat.
int TonicCode(int letter, Choice choice);
// The letter (and accidental) of a tonic code the editor writes; -1 for any
// other code (a double sharp or flat, no tonic).
int LetterOfTonicCode(int code);

// The key that applying the editor's choices gives: the tonic from the chosen
// letter (none chosen: the key's tonic stays), custom unless the mask is a
// standard signature and the tonic one of the first six degrees of its major
// scale, spelled with its accidentals; then the standard key in that mode.
// The custom fields keep what was chosen either way.
KeyDefinition ApplyCustomKey(const KeyDefinition& working, int tonicLetter);

} // namespace CustomKeys
