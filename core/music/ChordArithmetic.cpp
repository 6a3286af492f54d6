/*
 * Turns a chord type and a spelled root into pitch codes by applying the type's row of offsets,
 * and tells whether a pitch belongs to such a chord. Building and membership each put a per-thread
 * result cache in front of a ByRow function, so those functions must depend on nothing but the
 * cached question. Realizing a chord choice fills its record directly, without a cache. Stacking
 * in thirds works the other way round and sorts given pitches by their step above a root.
 */
#include "core/music/ChordArithmetic.h"

#include "core/music/Pitch.h"
#include "core/music/ResultCache.h"
#include "core/items/chords/ChordTypes.h"

#include <algorithm>
#include <array>

namespace {

bool IsAugmentedSixthType(int chordType)
{
    return chordType >= 26 && chordType <= 29;
}

} // namespace

namespace {

// The root is read before the loop overwrites pitches[0], so one array serves as input and output.
// With an unknown type or an unspelled root all six entries stay as they came.
void BuildChordPitchesByRow(int chordType, uint16_t pitches[6])
{
    const int16_t* offsets = ChordTypeOffsets(chordType);
    if (!offsets)
        return;
    int root = pitches[0];
    if (!IsSpelledSlot(root))
        return; // a root that spells no note builds no chord
    // Fifteen codes make a minor third. Where that would fall below 0, the root goes up 39 instead
    // (54 - 15), the same note an octave higher.
    if (IsAugmentedSixthType(chordType)) {
        // The augmented sixths are spelled from the note a minor third below.
        root = root - 15 < 0 ? TransposeSpelled(root, 39) : TransposeSpelled(root, -15);
    }
    for (int i = 0; i < 6; ++i) {
        const bool used = i < 3 || offsets[i] != 0;
        pitches[i] = used ? static_cast<uint16_t>(TransposeSpelled(root, offsets[i])) : 0;
    }
}

bool IsPitchInChordTypeByRow(int pitch, int chordType, int root)
{
    const int16_t* offsets = ChordTypeOffsets(chordType);
    if (!offsets)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (PitchSlot(pitch) == PitchSlot(TransposeSpelled(PitchSlot(root), offsets[i])))
            return true;
    }
    return false;
}

} // namespace

void BuildChordPitches(int chordType, uint16_t pitches[6])
{
    // The chord of a type on a root, asked slice after slice of a pass.
    struct Question {
        int chordType = 0;
        std::array<uint16_t, 6> given{};
        bool operator==(const Question&) const = default;
    };
    // All six given pitches are part of the question, not just the root, because a chord that
    // cannot be built hands them back unchanged.
    Question question{chordType, {}};
    std::copy(pitches, pitches + 6, question.given.begin());
    constinit thread_local ResultCache<Question, std::array<uint16_t, 6>, 64> known;
    const std::array<uint16_t, 6>& built =
        known.Get(question, ResultHash(static_cast<uint32_t>(chordType), pitches[0], pitches[1]), [&] {
            std::array<uint16_t, 6> made = question.given;
            BuildChordPitchesByRow(chordType, made.data());
            return made;
        });
    std::copy(built.begin(), built.end(), pitches);
}

bool IsExtendedCode(int code)
{
    return IsChordType(code) || code == CantavoCore::kChordTypeByPitches;
}

bool IsPitchInChordType(int pitch, int chordType, int root)
{
    struct Question {
        int pitchSlot = 0;
        int chordType = 0;
        int root = 0;
        bool operator==(const Question&) const = default;
    };
    constinit thread_local ResultCache<Question, bool, 128> known;
    // The pitch enters as its slot, so one entry answers for it in every octave; this holds
    // because the ByRow function looks at nothing but the slot.
    const Question question{PitchSlot(pitch), chordType, root};
    return known.Get(question, ResultHash(static_cast<uint32_t>(question.pitchSlot), static_cast<uint32_t>(chordType),
                                          static_cast<uint32_t>(root)),
                     [&] { return IsPitchInChordTypeByRow(pitch, chordType, root); });
}

void RealizeChordChoicePitches(CantavoCore::ChordEntry* record)
{
    if (!record || record->chordType == CantavoCore::kChordTypeByPitches)
        return;
    const int16_t* offsets = ChordTypeOffsets(record->chordType);
    if (!offsets)
        return;
    int root = record->root == 0 ? 18 : record->root;
    // A root outside one octave is folded into it: 72 becomes 18, and the chord is then built from
    // 18 + 108 = 126.
    if (root >= 55 || root < 0)
        root = PitchSlot(root);
    if (!IsSpelledSlot(root))
        return; // a root that spells no note builds no chord
    for (int i = 0; i < 6; ++i) {
        const bool used = i < 3 || offsets[i] != 0;
        record->pitches[i] = used ? static_cast<int16_t>(TransposeSpelled(root + 108, offsets[i])) : 0;
    }
}

void StackChordInThirds(const int16_t pitches[8], int root, int16_t stacked[8])
{
    // stacked is cleared before pitches is read, so the two must not be the same array.
    for (int i = 0; i < 8; ++i)
        stacked[i] = 0;
    stacked[0] = static_cast<int16_t>(root);
    const int rootStep = PitchDiatonicStepEntry(root);
    // Each pitch is tried in the first octave above the root and again in the next. D (26) over C
    // (18) is one step up, which is no third; raised to 80 it is eight steps up and goes to
    // stacked[4]. A later pitch replaces an earlier one in the same entry.
    for (int i = 0; i < 8; ++i) {
        if (pitches[i] == 0)
            continue;
        const int slot = PitchSlot(pitches[i]);
        int near = slot;
        while (near < root)
            near += kPitchCodesPerOctave;
        const int d = PitchDiatonicStepEntry(near) - rootStep;
        if (d == 2 || d == 4 || d == 6)
            stacked[d / 2] = static_cast<int16_t>(near);
        int far = slot;
        while (far < root + kPitchCodesPerOctave)
            far += kPitchCodesPerOctave;
        const int e = PitchDiatonicStepEntry(far) - rootStep;
        if (e == 8 || e == 10 || e == 12)
            stacked[e / 2] = static_cast<int16_t>(far);
    }
}
