/*
 * Spells the scales of standard and custom keys as pitch codes, and from them tells whether a
 * pitch belongs to a key, which degree it is and which note lies a step above or below. A
 * compile-time table turns a scale and signature into a tonic. From there a standard key follows a
 * row of steps, while a custom key goes letter by letter with the accidentals of its signature.
 * Scales and degree pitches are remembered in per-thread caches keyed by the whole KeyDefinition.
 * Moving a standard key works backwards, from the new tonic through the relative major to a
 * signature.
 */
#include "core/music/KeyArithmetic.h"

#include "core/music/Pitch.h"
#include "core/music/ResultCache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

namespace {

// Neighbouring letters lie 8 codes apart for a whole step and 7 for a half step, so from C (18)
// the major row gives 26, 34, 41, 49, 57, 65 and 72. Short rows are padded with zeros that are not
// steps; FillScaleFromTonic stops as soon as a step lands on the tonic's slot again.
constexpr int16_t kScaleRows[kScaleCount][12] = {
    {0},
    {0, 8, 16, 23, 31, 39, 47, 54},
    {0, 8, 15, 23, 31, 38, 46, 54},
    {0, 8, 15, 23, 31, 38, 47, 54},
    {0, 8, 15, 23, 31, 39, 47, 54},
    {0, 8, 16, 31, 39, 54},
    {0, 15, 23, 31, 46, 54},
    {0, 8, 16, 24, 32, 40, 54, 62},
    {0, 8, 15, 23, 30, 38, 39, 47},
    {0, 8, 15, 23, 31, 39, 46, 54},
    {0, 7, 15, 23, 31, 38, 46, 54},
    {0, 8, 16, 24, 31, 39, 47, 54},
    {0, 8, 16, 23, 31, 39, 46, 54},
    {0, 8, 15, 23, 31, 38, 46, 54},
    {0, 7, 15, 23, 30, 38, 46, 54},
    {0, 1, 8, 15, 16, 23, 24, 31, 32, 39, 46, 47},
};

constexpr int kMajorTonicSlot = 18; // C
// A fifth is 8 + 8 + 7 + 8 codes and a fourth 8 + 8 + 7. Together they make the octave of 54, so a
// fourth up reaches the same slot as a fifth down.
constexpr int kFifthUp = 31;
constexpr int kFourthUp = 23;

// Offset from the tonic of the relative major to the mode's tonic (a degree
// of the major scale), for scales whose tonic is not the major key's.
constexpr int ModeOffsetFromRelativeMajor(int scale)
{
    // The offset is added modulo an octave: C (18) plus 39 is 57, which wraps to slot 3, A.
    // SetKeyTonic takes the same offset back off, so both directions depend on this switch.
    switch (scale) {
    case kScaleNaturalMinor:
    case kScaleHarmonicMinor:
    case kScaleMelodicMinor:
    case kScaleMinorPentatonic:
    case kScaleAeolian:
        return 39; // a minor third below
    case kScaleDorian:
        return 8;
    case kScalePhrygian:
        return 16;
    case kScaleLydian:
        return 23;
    case kScaleMixolydian:
        return 31;
    case kScaleLocrian:
        return 47;
    default:
        return 0;
    }
}

// Signatures 0-7 count sharps and 8-15 count flats. The tonic row of scale 0 stays zero, so a
// standard key without a scale has tonic 0.
struct KeyTables {
    std::array<std::array<uint8_t, 16>, kScaleCount> tonic{};
    std::array<uint8_t, kPitchCodesPerOctave> majorSignature{};
};

// The major tonics follow the circle of fifths: each sharp a fifth up from
// C, each flat a fourth up; every other scale takes its degree of that key.
constexpr KeyTables MakeKeyTables()
{
    KeyTables t{};
    int majorTonic[16] = {};
    int sharp = kMajorTonicSlot;
    int flat = kMajorTonicSlot;
    // Sharps run from 18 through 49, 26 and 3 up to 19 (C sharp), flats from 18 through 41, 10 and
    // 33 up to 17 (C flat).
    for (int n = 0; n < 8; ++n) {
        majorTonic[n] = sharp;
        majorTonic[8 + n] = flat;
        sharp = (sharp + kFifthUp) % kPitchCodesPerOctave;
        flat = (flat + kFourthUp) % kPitchCodesPerOctave;
    }
    for (int scale = 1; scale < kScaleCount; ++scale) {
        for (int sig = 0; sig < 16; ++sig) {
            t.tonic[scale][sig] = static_cast<uint8_t>(
                (majorTonic[sig] + ModeOffsetFromRelativeMajor(scale)) % kPitchCodesPerOctave);
        }
    }
    for (auto& s : t.majorSignature)
        s = kNoMajorKeySignature;
    for (int sig = 0; sig < 16; ++sig) {
        // Without the skip, slot 18 would end with signature 8 in place of 0.
        if (sig != 8) // 8 is "no flats", the same key as 0
            t.majorSignature[majorTonic[sig]] = static_cast<uint8_t>(sig);
    }
    return t;
}

constexpr KeyTables kKeyTables = MakeKeyTables();

constexpr int kSharpOrder[7] = {5, 2, 6, 3, 0, 4, 1}; // F C G D A E B
constexpr int kFlatOrder[7] = {1, 4, 0, 3, 6, 2, 5};  // B E A D G C F

// The letter's natural slot moved by an accidental offset.
int SpelledSlot(int letter, int offset)
{
    return NaturalSlotOfLetter(letter) + offset;
}

int StepOfSlot(int slot)
{
    return PitchDiatonicStepEntry(slot);
}

// Gathers the non-zero scale entries of a key starting from a tonic code.
int FillKeyScaleFrom(const KeyDefinition* key, int start, uint16_t scale[12])
{
    for (int i = 0; i < 12; ++i)
        scale[i] = 0;
    // FillScaleForKey reads the tonic from the first entry; a start of 0 makes it fall back to the
    // key's own tonic.
    scale[0] = static_cast<uint16_t>(start);
    FillScaleForKey(key, scale);
    // The count includes the octave tonic when the list holds one: a major scale gives 8, a custom
    // key with a spelled tonic 7.
    int n = 0;
    while (n < 12 && scale[n] != 0)
        ++n;
    return n;
}

// The same, remembered: a melody's repairs step through one key thousands
// of times, and each step would spell the whole scale again.
int KeyScaleFrom(const KeyDefinition* key, int start, uint16_t scale[12])
{
    // The cache question copies *key, so a null key has to go around it.
    if (!key)
        return FillKeyScaleFrom(key, start, scale);
    struct Scale {
        int count = 0;
        std::array<uint16_t, 12> pitches{};
    };
    struct Question {
        KeyDefinition key;
        int start = 0;
        bool operator==(const Question&) const = default;
    };
    constinit thread_local ResultCache<Question, Scale, 16> known;
    // The hash leaves out customKeySignature: two custom keys that differ only there hash alike
    // but compare unequal as Questions.
    const Scale& found = known.Get(Question{*key, start},
                                   ResultHash(static_cast<uint32_t>(start), key->scale,
                                              key->keySignature + (uint32_t{key->customKeyTonic} << 8)),
                                   [&] {
                                       Scale made;
                                       made.count = FillKeyScaleFrom(key, start, made.pitches.data());
                                       return made;
                                   });
    // All 12 entries are copied, trailing zeros included, so nothing old stays in the caller's
    // array.
    std::copy(found.pitches.begin(), found.pitches.end(), scale);
    return found.count;
}

} // namespace

int SignatureAccidentalOffset(int accidental)
{
    switch (accidental) {
    case kSignatureSharp:
        return 1;
    case kSignatureFlat:
        return -1;
    case kSignatureDoubleSharp:
        return 2;
    case kSignatureDoubleFlat:
        return -2;
    default:
        return 0;
    }
}

const int16_t* ScaleSteps(int scale)
{
    return scale >= 0 && scale < kScaleCount ? kScaleRows[scale] : nullptr;
}

int ScaleStepCount(int scale)
{
    // For the pentatonic scales 8 is an upper bound: their rows reach the octave at the sixth
    // entry.
    return scale == kScaleChromatic ? 12 : 8;
}

int TonicSlotForSignature(int scale, int keySignature)
{
    if (scale < 0 || scale >= kScaleCount || keySignature < 0 || keySignature > 15)
        return 0;
    return kKeyTables.tonic[scale][keySignature];
}

int MajorKeySignatureForSlot(int slot)
{
    if (slot < 0 || slot >= kPitchCodesPerOctave)
        return kNoMajorKeySignature;
    return kKeyTables.majorSignature[slot];
}

int KeySignatureAccidentalForLetter(const KeyDefinition* key, int letter)
{
    if (!key || letter < 0 || letter > 6)
        return kSignatureNatural;
    if (key->IsCustom()) {
        // A has bits 0-1 and G bits 12-13. The lower bit of a pair means sharp and wins if both
        // are set.
        const int bits = (key->customKeySignature >> (2 * letter)) & 3;
        if (bits & 1)
            return kSignatureSharp;
        if (bits & 2)
            return kSignatureFlat;
        return kSignatureNatural;
    }
    // A signature of 10 is 8 + 2, two flats, so B and E are found in kFlatOrder and the other
    // letters stay natural.
    const int count = key->keySignature & 7;
    const bool flats = (key->keySignature & kKeySignatureFlats) != 0;
    const int* order = flats ? kFlatOrder : kSharpOrder;
    for (int i = 0; i < count; ++i) {
        if (order[i] == letter)
            return flats ? kSignatureFlat : kSignatureSharp;
    }
    return kSignatureNatural;
}

int GetKeyTonic(const KeyDefinition* key)
{
    if (!key)
        return 0;
    // The custom tonic comes back as stored, possibly 0 and not reduced to a slot.
    if (key->IsCustom())
        return key->customKeyTonic;
    return TonicSlotForSignature(key->scale, key->keySignature);
}

int FillScaleFromTonic(int scale, uint16_t pitches[12])
{
    // The tonic arrives in the first entry, so it must be read before the list is cleared.
    const int tonic = pitches[0];
    for (int i = 0; i < 12; ++i)
        pitches[i] = 0;
    const int16_t* steps = ScaleSteps(scale);
    if (!steps || (tonic != 0 && !IsSpelledSlot(tonic)))
        return 0; // a tonic that spells no note has no scale
    const int count = ScaleStepCount(scale);
    // The octave tonic is written but not counted: a major scale fills eight entries and returns
    // 7. The octatonic and chromatic rows hold no octave and return their full count.
    for (int i = 0; i < count; ++i) {
        const int code = TransposeSpelled(tonic, steps[i]);
        pitches[i] = static_cast<uint16_t>(code);
        if (i > 0 && PitchSlot(code) == PitchSlot(tonic))
            return i;
    }
    return count;
}

int FillScaleForKey(const KeyDefinition* key, uint16_t pitches[12])
{
    if (!key)
        return 0;
    if (pitches[0] == 0)
        pitches[0] = static_cast<uint16_t>(GetKeyTonic(key));
    if (!key->IsCustom())
        return FillScaleFromTonic(key->scale, pitches);
    const int tonic = pitches[0];
    for (int i = 1; i < 12; ++i)
        pitches[i] = 0;
    const int tonicLetter = LetterOfSlot(PitchSlot(tonic));
    // A tonic that spells no note has no letter to count from, so the list keeps that one entry.
    if (tonicLetter < 0)
        return 1;
    const int octaveBase = tonic - PitchSlot(tonic);
    int previous = tonic;
    for (int i = 1; i < 7; ++i) {
        const int letter = (tonicLetter + i) % 7;
        const int offset = SignatureAccidentalOffset(KeySignatureAccidentalForLetter(key, letter));
        int code = octaveBase + SpelledSlot(letter, offset);
        // Letters start in the tonic's octave and move up when they fall below the note before.
        // With tonic C (18), A starts as 3, below G at 49, and becomes 57.
        while (code < previous)
            code += kPitchCodesPerOctave;
        pitches[i] = static_cast<uint16_t>(code);
        previous = code;
    }
    // Unlike a standard scale, this list ends without the octave tonic; StepUpInKey makes up for
    // that.
    return 7;
}

int ScaleDegreeOfKeyNote(int midiNote, const KeyDefinition* key)
{
    uint16_t scale[12] = {};
    const int n = KeyScaleFrom(key, PitchSlot(GetKeyTonic(key)), scale);
    // Sounds are compared modulo 12, so the octave and spelling of the note do not matter. Only
    // the first seven entries count, so the eighth note of an octatonic scale gives 0.
    for (int i = 0; i < n && i < 7; ++i) {
        const int midi = PitchKeyNumberEntry(scale[i]) + 20;
        if (((midi - midiNote) % 12 + 12) % 12 == 0)
            return i + 1;
    }
    return 0;
}

int StepDownInKey(int pitch, const KeyDefinition* key)
{
    int c = PitchSlot(GetKeyTonic(key));
    // Finds the first tonic at or above the pitch; the scale then starts an octave lower, so a
    // tonic can step down into the octave beneath it. In C major, 72 stops at 72, starts from 18
    // and gives 65.
    while (c < pitch)
        c += kPitchCodesPerOctave;
    const int start = c <= kPitchCodesPerOctave ? c : c - kPitchCodesPerOctave;
    uint16_t scale[12] = {};
    const int n = KeyScaleFrom(key, start, scale);
    // There is nothing to search at or below the lowest tonic, so the pitch comes back unchanged:
    // in C major, 11 stays 11.
    if (n == 0 || scale[0] >= pitch)
        return pitch;
    int best = scale[0];
    for (int i = 0; i < n; ++i) {
        if (scale[i] < pitch && scale[i] > best)
            best = scale[i];
    }
    return best;
}

int StepUpInKey(int pitch, const KeyDefinition* key)
{
    int c = PitchSlot(GetKeyTonic(key));
    // The comparison lets a tonic pass, unlike in StepDownInKey, so that it starts its own octave:
    // in C major, 72 goes on to 126, starts from 72 and gives 80.
    while (c <= pitch)
        c += kPitchCodesPerOctave;
    const int start = c <= kPitchCodesPerOctave ? c : c - kPitchCodesPerOctave;
    uint16_t scale[12] = {};
    const int n = KeyScaleFrom(key, start, scale);
    if (n == 0)
        return pitch;
    int best = 0;
    for (int i = 0; i < n; ++i) {
        if (scale[i] > pitch && (best == 0 || scale[i] < best))
            best = scale[i];
    }
    // Lists without an octave tonic run out above their last note. The next step is then the
    // starting tonic an octave up: in a custom key on C, 65 leads to 18 + 54 = 72.
    return best != 0 ? best : scale[0] + kPitchCodesPerOctave;
}

int StepsDownInKey(int pitch, const KeyDefinition* key, int n)
{
    // A pitch of 0, or an n of 0 or less, skips the loop and comes back as it was.
    for (int i = 0; i < n && pitch != 0; ++i)
        pitch = StepDownInKey(pitch, key);
    return pitch;
}

int StepsUpInKey(int pitch, const KeyDefinition* key, int n)
{
    for (int i = 0; i < n && pitch != 0; ++i)
        pitch = StepUpInKey(pitch, key);
    return pitch;
}

namespace {

int PitchOfDegreeByRow(const KeyDefinition* key, int degree)
{
    // The steps come from the row of the scale code, for a custom key too; of its custom fields
    // only the tonic counts. The result is a slot without octave: degree 6 in G major is 49 + 39 =
    // 88, slot 34, E.
    const int16_t* steps = ScaleSteps(key->scale);
    if (!steps)
        return 0;
    if (degree < 1)
        degree = 1;
    if (degree > ScaleStepCount(key->scale))
        degree = ScaleStepCount(key->scale); // stay inside the scale's row
    return PitchSlot(TransposeSpelled(GetKeyTonic(key), steps[degree - 1]));
}

} // namespace

int PitchOfDegreeInKey(const KeyDefinition* key, int degree)
{
    if (!key)
        return 0;
    struct Question {
        KeyDefinition key;
        int degree = 0;
        bool operator==(const Question&) const = default;
    };
    constinit thread_local ResultCache<Question, int, 32> known;
    return known.Get(Question{*key, degree},
                     ResultHash(static_cast<uint32_t>(degree), key->scale,
                                key->keySignature + (uint32_t{key->customKeyTonic} << 8)),
                     [&] { return PitchOfDegreeByRow(key, degree); });
}

bool IsPitchInKey(int pitch, const KeyDefinition* key)
{
    // Slots are compared, so spelling counts and octave does not. The scale decides, not the
    // signature: A harmonic minor contains G sharp but not G.
    uint16_t scale[12] = {};
    const int n = KeyScaleFrom(key, PitchSlot(GetKeyTonic(key)), scale);
    for (int i = 0; i < n; ++i) {
        if (PitchSlot(scale[i]) == PitchSlot(pitch))
            return true;
    }
    return false;
}

// A pitch on its expected degree gets three times the degree, a raised one 1 more and a lowered
// one 1 less. F sharp in C major is slot 42, one above the expected 41 of degree 4, so it gives
// 13. The value 23 lies above the highest of these, 22, and covers the rest.
int GetDegreeCodeInKey(const KeyDefinition* key, int pitch)
{
    if (pitch == 0 || !key)
        return 0;
    const int tonic = PitchSlot(GetKeyTonic(key));
    int p = PitchSlot(pitch);
    if (p < tonic)
        p += kPitchCodesPerOctave;
    int d = PitchDiatonicStepEntry(p) - StepOfSlot(tonic) + 1;
    int octave = 0;
    // C flat in C is slot 17, moved to 71, with d 8. That becomes degree 1 with an expected code
    // of 18 + 0 + 54 = 72, and the result is 2.
    if (d > 7) {
        // A spelling of the tonic's letter just below the tonic (C flat in
        // C) lands an octave up: it is an altered tonic.
        d -= 7;
        octave = kPitchCodesPerOctave;
    }
    if (d < 1)
        return 23;
    // Scales other than major and none are measured against natural minor, so G sharp in A
    // harmonic minor counts as a raised seventh, 22.
    const int16_t* row = key->scale == kScaleMajor ? kScaleRows[kScaleMajor]
                         : key->scale == kScaleNone ? kScaleRows[kScaleNone]
                                                    : kScaleRows[kScaleNaturalMinor];
    const int expected = tonic + row[d - 1] + octave;
    if (p == expected)
        return 3 * d;
    if (p == expected + 1)
        return 3 * d + 1;
    if (p == expected - 1)
        return 3 * d - 1;
    return 23;
}

int DegreeCodeInRelativeMajor(int scale, int code)
{
    // A degree is worth three codes, so add and wrap sum to 21, the seven degrees, in each case.
    // In minor the tonic's 3 becomes 18, the sixth degree of the major key, and the third's 9
    // becomes 3.
    int add = 0;
    int wrap = 0;
    switch (scale) {
    case kScaleNaturalMinor:
    case kScaleHarmonicMinor:
    case kScaleMelodicMinor:
    case kScaleAeolian:
        add = 15;
        wrap = 6;
        break;
    case kScaleDorian:
        add = 3;
        wrap = 18;
        break;
    case kScalePhrygian:
        add = 6;
        wrap = 15;
        break;
    case kScaleLydian:
        add = 9;
        wrap = 12;
        break;
    case kScaleMixolydian:
        add = 12;
        wrap = 9;
        break;
    default:
        return code;
    }
    return code > wrap ? code - wrap : code + add;
}

bool IsDiatonicInKeySignature(int pitch, const KeyDefinition* key)
{
    const int slot = PitchSlot(pitch);
    const int letter = LetterOfSlot(slot);
    if (letter < 0 || !key)
        return false;
    // Only the signature counts here: G sharp is not diatonic in A harmonic minor, although
    // IsPitchInKey accepts it.
    const int wanted = SignatureAccidentalOffset(KeySignatureAccidentalForLetter(key, letter));
    return AccidentalOffsetOfSlot(slot) == wanted;
}

int ApplyKeySignatureToPitch(int pitch, const KeyDefinition* key)
{
    const int slot = PitchSlot(pitch);
    const int letter = LetterOfSlot(slot);
    if (letter < 0 || !key || pitch <= 0)
        return pitch;
    if (IsDiatonicInKeySignature(pitch, key))
        return pitch;
    const int offset = SignatureAccidentalOffset(KeySignatureAccidentalForLetter(key, letter));
    // Letter and octave stay and the accidental is replaced: in G major, F at 95 becomes 95 - 41 +
    // 41 + 1 = 96.
    int code = pitch - slot + NaturalSlotOfLetter(letter) + offset;
    // A natural with at most one accidental is always spelled, so the loop acts only on codes
    // above 374 and walks them down to 374.
    while (code > 0 && IsUnusedPitchCode(code))
        --code;
    return code;
}

bool SetKeyTonic(int newTonic, KeyDefinition* key)
{
    if (!key)
        return false;
    if (!key->IsCustom()) {
        // Back from the mode's tonic to its relative major, whose signature
        // the key takes; a major key beyond seven accidentals is written as
        // its enharmonic neighbour (G sharp as A flat).
        const int toMajor = (kPitchCodesPerOctave - ModeOffsetFromRelativeMajor(key->scale)) % kPitchCodesPerOctave;
        const int majorSlot = PitchSlot(TransposeSpelled(newTonic, toMajor));
        int signature = MajorKeySignatureForSlot(majorSlot);
        // G sharp, slot 50, has no signature, but its other spelling A flat, slot 2, has 12. If
        // neither spelling has one, the key gets signature 0.
        if (signature == kNoMajorKeySignature)
            signature = MajorKeySignatureForSlot(GetPitchSpellingCode(majorSlot));
        key->keySignature = static_cast<uint8_t>(signature == kNoMajorKeySignature ? 0 : signature);
        return key->scale != kScaleNone && GetKeyTonic(key) != PitchSlot(newTonic);
    }
    const int newSlot = PitchSlot(newTonic);
    const int oldTonic = key->customKeyTonic == 0 ? kMajorTonicSlot : PitchSlot(key->customKeyTonic);
    const int distance = newSlot - oldTonic;
    uint16_t bits = 0;
    for (int letter = 0; letter < 7; ++letter) {
        const int offset = SignatureAccidentalOffset(KeySignatureAccidentalForLetter(key, letter));
        // Each letter's note moves by the tonic's distance, and its accidental is read where it
        // lands. From a plain C to D, 8 codes, E (34) becomes 42, F sharp, and B (11) becomes 19,
        // C sharp.
        const int moved = PitchSlot(SpelledSlot(letter, offset) + distance);
        const int newLetter = LetterOfSlot(moved);
        if (newLetter < 0)
            continue;
        const int newOffset = AccidentalOffsetOfSlot(moved);
        // The two bits cannot hold a double accidental, so a double sharp is stored as a sharp.
        // KeyHasSignatureAtTonic can tell beforehand whether a move would need one.
        if (newOffset > 0)
            bits |= static_cast<uint16_t>(1u << (2 * newLetter));
        else if (newOffset < 0)
            bits |= static_cast<uint16_t>(2u << (2 * newLetter));
    }
    key->customKeySignature = bits;
    key->customKeyTonic = static_cast<uint16_t>(newSlot);
    return false;
}

bool CopyKeyTonic(const KeyDefinition* from, KeyDefinition* to)
{
    return SetKeyTonic(GetKeyTonic(from), to);
}

bool KeyHasSignatureAtTonic(const KeyDefinition* key, int tonic)
{
    const int slot = PitchSlot(tonic);
    if (!key || !IsSpelledSlot(slot))
        return false;
    if (key->IsCustom()) {
        // As SetKeyTonic moves it: the scale, letter by letter, must keep to single accidentals.
        const int oldTonic = key->customKeyTonic == 0 ? kMajorTonicSlot : PitchSlot(key->customKeyTonic);
        for (int letter = 0; letter < 7; ++letter) {
            const int offset = SignatureAccidentalOffset(KeySignatureAccidentalForLetter(key, letter));
            const int reached = PitchSlot(SpelledSlot(letter, offset) + slot - oldTonic);
            if (LetterOfSlot(reached) < 0 || std::abs(AccidentalOffsetOfSlot(reached)) > 1)
                return false;
        }
        return true;
    }
    // The tonic of such a standard key is 0 under each signature, so the trial move below could
    // not match a spelled slot.
    if (key->scale == kScaleNone)
        return HasMajorKeySignature(slot);
    // The move is tried on a copy, which leaves the caller's key alone; the tonic is kept if it
    // reads back the same.
    KeyDefinition moved = *key;
    SetKeyTonic(slot, &moved);
    return GetKeyTonic(&moved) == slot;
}

// The slot asked for is tried first, so a spelling that already has a signature is kept. A whole
// step is 8 codes for two semitones and a half step 7 for one, so 6 codes change the letter but
// not the sound: 50 + 6 = 56 is slot 2, G sharp as A flat.
int SpellableTonic(const KeyDefinition* key, int tonic)
{
    const int slot = PitchSlot(tonic);
    if (!IsSpelledSlot(slot))
        return 0;
    // The same sound on the letter above or below lies 6 codes away.
    for (int candidate : {slot, PitchSlot(slot + 6), PitchSlot(slot - 6)})
        if (IsSpelledSlot(candidate) && PitchToKeyNumber(static_cast<uint16_t>(candidate + 3 * kPitchCodesPerOctave)) % 12 ==
                                            PitchToKeyNumber(static_cast<uint16_t>(slot + 3 * kPitchCodesPerOctave)) % 12
            && KeyHasSignatureAtTonic(key, candidate))
            return candidate;
    return 0;
}

bool HasMajorKeySignature(int pitch)
{
    return MajorKeySignatureForSlot(PitchSlot(pitch)) != kNoMajorKeySignature;
}

// Sharps are respelled on the letter above and flats on the letter below. Of the naturals only B,
// C, E and F have such a neighbour; A, D and G give 0. The result is a slot, so the octave is
// lost.
int GetPitchSpellingCode(int pitch)
{
    static constexpr int kLetterSemitone[7] = {1, 3, 4, 6, 8, 9, 11};
    const int slot = PitchSlot(pitch);
    const int letter = LetterOfSlot(slot);
    if (pitch == 0 || letter < 0)
        return 0;
    const int offset = AccidentalOffsetOfSlot(slot);
    int target;
    if (offset > 0) {
        target = (letter + 1) % 7;
    } else if (offset < 0) {
        target = (letter + 6) % 7;
    } else {
        switch (letter) {
        case 1: // B
        case 4: // E
            target = letter + 1;
            break;
        case 2: // C
        case 5: // F
            target = letter - 1;
            break;
        default:
            return 0;
        }
    }
    // G sharp against A gives 11 + 1 - 1 = 11, which wraps to -1, A flat. B against C gives 3 - 4
    // = -1, C flat.
    int diff = kLetterSemitone[letter] + offset - kLetterSemitone[target];
    diff = ((diff + 6) % 12 + 12) % 12 - 6; // into -6..5
    if (diff < -2 || diff > 2)
        return 0;
    return SpelledSlot(target, diff);
}

int AdjustSlotForKind(int scaleKind, int slot)
{
    // These scales shift as in DegreeCodeInRelativeMajor, 3 to 18 and 9 to 3. Dorian, which is
    // shifted there, is left alone here.
    if (scaleKind != 2 && scaleKind != 3 && scaleKind != 4 && scaleKind != 13)
        return slot;
    return slot > 6 ? slot - 6 : slot + 15;
}
