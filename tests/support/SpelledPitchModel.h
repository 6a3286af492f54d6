#pragma once
// A pitch model for checking transpositions, written from the pitch code's
// definition alone (octave x 54 + slot, octaves from A; the five slots of a
// letter run double flat to double sharp around its natural) and from
// letters, semitones and the line of fifths. It uses nothing of the code
// under test, so expected notes and keys come from it independently.

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport::PitchModel {

// Letters from A: A 0 ... G 6.
inline constexpr int kNaturalSlot[7] = {3, 11, 18, 26, 34, 41, 49};
inline constexpr int kNaturalSemitone[7] = {0, 2, 3, 5, 7, 8, 10};
// The natural's place on the line of fifths (C 0, G 1, F -1).
inline constexpr int kNaturalFifths[7] = {3, 5, 0, 2, 4, -1, 1};

// A spelled pitch: the letter counted from the A of octave 0 (so the
// octave is step / 7) and the sound in semitones from that A.
struct Spelled {
    int step = 0;
    int semitone = 0;
    bool operator==(const Spelled&) const = default;
};

inline int Letter(const Spelled& p) { return ((p.step % 7) + 7) % 7; }
inline int Octave(const Spelled& p) { return p.step >= 0 ? p.step / 7 : -((-p.step + 6) / 7); }
inline int NaturalSemitone(int step)
{
    const int letter = ((step % 7) + 7) % 7;
    const int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
    return 12 * octave + kNaturalSemitone[letter];
}
inline int Alteration(const Spelled& p) { return p.semitone - NaturalSemitone(p.step); }

// The letter and alteration of a slot; nullopt for a slot that spells nothing.
inline std::optional<std::pair<int, int>> LetterOfSlot(int slot)
{
    for (int letter = 0; letter < 7; ++letter)
        if (std::abs(slot - kNaturalSlot[letter]) <= 2)
            return std::make_pair(letter, slot - kNaturalSlot[letter]);
    return std::nullopt;
}

inline std::optional<Spelled> FromCode(int code)
{
    const auto la = LetterOfSlot(((code % 54) + 54) % 54);
    if (!la || code < 0)
        return std::nullopt;
    const int step = 7 * (code / 54) + la->first;
    return Spelled{step, NaturalSemitone(step) + la->second};
}

// The code of a spelled pitch; 0 when its alteration is beyond a double one
// or it lies outside the codes.
inline int ToCode(const Spelled& p)
{
    const int alteration = Alteration(p);
    if (std::abs(alteration) > 2 || p.step < 0)
        return 0;
    const int code = 54 * Octave(p) + kNaturalSlot[Letter(p)] + alteration;
    return code >= 1 && code <= 375 ? code : 0;
}

inline Spelled Move(const Spelled& p, int steps, int semitones) { return {p.step + steps, p.semitone + semitones}; }

// The pitch spelled with the slot's letter and alteration that lies exactly
// `semitones` from p (negative downward); nullopt when the slot spells nothing.
inline std::optional<Spelled> SpelledAt(const Spelled& p, int slot, int semitones)
{
    const auto la = LetterOfSlot(slot);
    if (!la)
        return std::nullopt;
    const int target = p.semitone + semitones;
    for (int octave = Octave(p) - 3; octave <= Octave(p) + 3; ++octave) {
        const int step = 7 * octave + la->first;
        if (NaturalSemitone(step) + la->second == target)
            return Spelled{step, target};
    }
    return std::nullopt;
}

// Key signatures: a count of sharps (positive) or flats (negative) on the
// line of fifths. A minor key lies three fifths below its relative major.
inline int Fifths(const Spelled& tonic) { return kNaturalFifths[Letter(tonic)] + 7 * Alteration(tonic); }
inline int SignatureFifths(const Spelled& tonic, bool minor) { return Fifths(tonic) - (minor ? 3 : 0); }
inline bool HasSignature(const Spelled& tonic, bool minor) { return std::abs(SignatureFifths(tonic, minor)) <= 7; }
// The program's signature number: 0 to 7 sharps, 8 + n for n flats.
inline int SignatureCode(int fifths) { return fifths >= 0 ? fifths : 8 - fifths; }

// The pitch at a place of the line of fifths (C 0, F sharp 6, B flat -2),
// in the octave of index `octave`.
inline Spelled OnLineOfFifths(int fifths, int octave)
{
    static constexpr int kOrder[7] = {5, 2, 6, 3, 0, 4, 1}; // F C G D A E B
    const int place = fifths + 1;
    const int index = ((place % 7) + 7) % 7;
    const int alteration = (place - index) / 7;
    const int step = 7 * octave + kOrder[index];
    return {step, NaturalSemitone(step) + alteration};
}

// The degree (0 the tonic, 7 the octave) of the major or the natural minor scale.
inline Spelled Degree(const Spelled& tonic, bool minor, int degree)
{
    static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const int within = degree - 7 * octave;
    return Move(tonic, degree, 12 * octave + (minor ? kMinor : kMajor)[within]);
}

// The same sound on the neighbouring letter: one letter up or down.
inline Spelled Enharmonic(const Spelled& p, int letters) { return {p.step + letters, p.semitone}; }

// LilyPond's name of a spelled pitch: "fisis'" for F double sharp above middle C.
inline std::string LilyPond(const Spelled& p)
{
    static const char* const kAccidentals[] = {"eses", "es", "", "is", "isis"};
    std::string name(1, "abcdefg"[Letter(p)]);
    name += kAccidentals[Alteration(p) + 2];
    // LilyPond's octaves start at C: c' is middle C, octave index 3 of the
    // codes (whose octaves start at A) with its A and B one index higher.
    const int octave = Octave(p) - (Letter(p) <= 1 ? 4 : 3);
    const int marks = octave + 1;
    name += std::string(marks > 0 ? marks : 0, '\'') + std::string(marks < 0 ? -marks : 0, ',');
    return name;
}

} // namespace TestSupport::PitchModel
