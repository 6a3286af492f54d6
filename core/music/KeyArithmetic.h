#pragma once
// Keys and scales on the spelled pitch code: every result keeps its
// spelling (a step up from D in E flat major gives E flat, not D sharp).
// Pitch lists are arrays of 16-bit codes.

#include "core/music/KeyDefinition.h"

#include <cstdint>

enum ScaleCode : uint8_t {
    kScaleNone = 0,
    kScaleMajor = 1,
    kScaleNaturalMinor = 2,
    kScaleHarmonicMinor = 3,
    kScaleMelodicMinor = 4,
    kScaleMajorPentatonic = 5,
    kScaleMinorPentatonic = 6,
    kScaleWholeTone = 7,
    kScaleOctatonic = 8,
    kScaleDorian = 9,
    kScalePhrygian = 10,
    kScaleLydian = 11,
    kScaleMixolydian = 12,
    kScaleAeolian = 13,
    kScaleLocrian = 14,
    kScaleChromatic = 15,
};
constexpr int kScaleCount = 16; // codes 0-15

// Accidental codes of the key-signature table and their offsets in codes.
enum SignatureAccidental : int {
    kSignatureNatural = 0,
    kSignatureSharp = 2,
    kSignatureFlat = 3,
    kSignatureDoubleSharp = 4,
    kSignatureDoubleFlat = 5,
};
int SignatureAccidentalOffset(int accidental); // natural 0, sharp +1, flat -1, x +2, bb -2

constexpr uint8_t kNoMajorKeySignature = 255;

// A scale's steps above the tonic in codes (12 entries; 8 used except for
// the chromatic scale). Null outside 0-15.
const int16_t* ScaleSteps(int scale);
int ScaleStepCount(int scale); // 12 for the chromatic scale, else 8
// The tonic slot for a scale and standard signature 0-15; 0 outside.
int TonicSlotForSignature(int scale, int keySignature);
// The major key signature of a tonic slot, or kNoMajorKeySignature.
int MajorKeySignatureForSlot(int slot);
// The accidental (SignatureAccidental) that the key signature gives a letter
// (A 0 ... G 6): from the standard signature, or from the custom bits.
int KeySignatureAccidentalForLetter(const KeyDefinition* key, int letter);

int GetKeyTonic(const KeyDefinition* key);
int FillScaleFromTonic(int scale, uint16_t pitches[12]);
// Uses pitches[0] as the tonic, or the key's tonic when it is 0.
int FillScaleForKey(const KeyDefinition* key, uint16_t pitches[12]);
int ScaleDegreeOfKeyNote(int midiNote, const KeyDefinition* key);
int StepDownInKey(int pitch, const KeyDefinition* key);
int StepUpInKey(int pitch, const KeyDefinition* key);
int StepsDownInKey(int pitch, const KeyDefinition* key, int n);
int StepsUpInKey(int pitch, const KeyDefinition* key, int n);
int PitchOfDegreeInKey(const KeyDefinition* key, int degree);
bool IsPitchInKey(int pitch, const KeyDefinition* key);
int GetDegreeCodeInKey(const KeyDefinition* key, int pitch);
// The solfege row of a degree code: the minor scales and Aeolian count from la.
int AdjustSlotForKind(int scaleKind, int slot);
int DegreeCodeInRelativeMajor(int scale, int degreeCode);
bool IsDiatonicInKeySignature(int pitch, const KeyDefinition* key);
int ApplyKeySignatureToPitch(int pitch, const KeyDefinition* key);
// Moves a key to a new tonic. A standard key whose tonic would need eight
// or more accidentals (G sharp major, F flat major) takes the enharmonic key
// (A flat major, E major) and returns true, so the caller can tell the user
// which key was taken; false when the key is the one asked for.
bool SetKeyTonic(int newTonic, KeyDefinition* key);
bool CopyKeyTonic(const KeyDefinition* from, KeyDefinition* to);
// Whether the key moved to the tonic (SetKeyTonic) keeps that tonic under a
// signature that spells its scale: a standard key when the tonic's key of
// the same mode has a signature (A sharp minor has, D flat minor has not),
// a custom key when no letter of its moved scale needs a double accidental.
bool KeyHasSignatureAtTonic(const KeyDefinition* key, int tonic);
// The spelling of the tonic's sound that the key can take with a signature:
// the tonic's own slot, else its enharmonic neighbour (G sharp major as A
// flat major, D flat minor as C sharp minor); 0 when neither can.
int SpellableTonic(const KeyDefinition* key, int tonic);
bool HasMajorKeySignature(int pitch);
int GetPitchSpellingCode(int pitch);
