#pragma once
// Random keys and pitches for generated exercises, drawn from the
// activity's random source.

#include <cstdint>

// Re-draws the signature count of a two-byte key {scale, signature}: the
// same kind of accidentals (flats or sharps; a coin for none) and a count
// that differs from the present one. A custom key is left alone.
void RandomizeKeyChoice(uint8_t key[2]);

// A pitch with the slot of `pitch`, placed at random inside the range of a
// clef (the clef's high byte chooses the row; past 12 the treble clef's):
// between lower bound j and upper bound i, each 0-6, widening away from the
// staff.
int RandomPitchFromTable(uint16_t clefValue, int upperIndex, int lowerIndex, int pitch);

namespace CantavoCore {
class StaffItem;
}

// Gives the item a random pitch near the model's: the model's slot in the
// octave nearer the item's pitch, placed at random within one step of the
// range of the item's clef.
void AssignRandomPitch(CantavoCore::StaffItem* model, CantavoCore::StaffItem* item);
