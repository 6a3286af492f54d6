/*
 * Measures intervals between spelled pitch codes and tests pitches and chords by them. Two
 * measures work together: the difference in diatonic steps gives an interval's number, and the
 * difference in codes, 54 to the octave, gives its quality. Functions that ignore octaves first
 * reduce a code to its slot within the octave. Only the full interval question is cached, per
 * thread. In the pitch lists a 0 ends the list.
 */
#include "core/music/IntervalArithmetic.h"

#include "core/music/Pitch.h"
#include "core/music/ResultCache.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Not limited to the table: GetIntervalBetween raises a low pitch by octaves
// above a high one, past the highest code in use.
int Step(int code)
{
    return DiatonicStepOfCode(code);
}

// The quality of a code distance within the row that starts at `first`:
// perfect-type rows have five qualities, the others six.
uint16_t QualityInRow(int distance, int first, bool perfectType)
{
    static constexpr uint16_t perfect[5] = {kQualityDoublyDiminished, kQualityDiminished, kQualityPerfect,
                                            kQualityAugmented, kQualityDoublyAugmented};
    static constexpr uint16_t imperfect[6] = {kQualityDoublyDiminished, kQualityDiminished, kQualityMinor,
                                              kQualityMajor, kQualityAugmented, kQualityDoublyAugmented};
    // Each quality is one code wider than the one before. A third's row starts at 13, so 15 is
    // minor and 16 major; a distance outside the row has no quality.
    const int i = distance - first;
    if (perfectType)
        return i >= 0 && i < 5 ? perfect[i] : kQualityNone;
    return i >= 0 && i < 6 ? imperfect[i] : kQualityNone;
}

// Nearest code with the slot to a target, the lower one on a tie.
int PlaceSlotNear(int target, int slot)
{
    // Starts in the target's own octave, then tries one octave either side. For target 49 and slot
    // 3 the base is 3, 46 away, but 57 is only 8 away and wins.
    const int base = target - PitchSlot(target) + slot;
    int best = base;
    for (int candidate : {base - kPitchCodesPerOctave, base + kPitchCodesPerOctave}) {
        if (candidate < 0)
            continue;
        const int d = std::abs(candidate - target);
        const int bestD = std::abs(best - target);
        if (d < bestD || (d == bestD && candidate < best))
            best = candidate;
    }
    return best;
}

} // namespace

namespace {

// The interval is measured from b up to a. If a is lower it is raised by octaves, which inverts
// the interval: a = 18 and b = 49 become 72 and 49, 23 codes and three steps apart, a perfect
// fourth. If either pitch is 0, the number is 0 with no quality.
void GetIntervalBetweenByRule(int a, int b, uint16_t* number, uint16_t* quality)
{
    uint16_t n = 0;
    uint16_t q = kQualityNone;
    if (a != 0 && b != 0) {
        while (a < b)
            a += kPitchCodesPerOctave;
        const int steps = Step(a) - Step(b);
        const int distance = a - b;
        n = static_cast<uint16_t>(steps + 1);
        switch (n) {
        case 1:
            // A unison a chromatic half step wide is augmented, two doubly augmented.
            q = distance == 0 ? kQualityPerfect
                : distance == 1 ? kQualityAugmented
                : distance == 2 ? kQualityDoublyAugmented
                                : kQualityNone;
            break;
        case 2: q = QualityInRow(distance, 5, false); break;
        case 3: q = QualityInRow(distance, 13, false); break;
        case 4: q = QualityInRow(distance, 21, true); break;
        case 5: q = QualityInRow(distance, 29, true); break;
        case 6: q = QualityInRow(distance, 36, false); break;
        case 7: q = QualityInRow(distance, 44, false); break;
        // The octave, tenth and twelfth take their quality from their own wider row but are
        // reported as 1, 3 and 5. The ninth, eleventh and thirteenth keep their numbers.
        case 8: q = QualityInRow(distance, 52, true); n = 1; break;
        case 9: q = QualityInRow(distance, 59, false); break;
        case 10: q = QualityInRow(distance, 67, false); n = 3; break;
        case 11: q = QualityInRow(distance, 75, true); break;
        case 12: q = QualityInRow(distance, 83, true); n = 5; break;
        case 13: q = QualityInRow(distance, 90, false); break;
        // Anything wider than a thirteenth keeps its number and gets no quality.
        default: break;
        }
    }
    if (number)
        *number = n;
    if (quality)
        *quality = q;
}

} // namespace

void GetIntervalBetween(int a, int b, uint16_t* number, uint16_t* quality)
{
    struct Question {
        int a = 0;
        int b = 0;
        bool operator==(const Question&) const = default;
    };
    struct Interval {
        uint16_t number = 0;
        uint16_t quality = 0;
    };
    constinit thread_local ResultCache<Question, Interval, 256> known;
    // The rule always fills both halves, whichever pointers this caller left null, because the
    // stored answer also serves later callers.
    const Interval& found = known.Get(Question{a, b}, ResultHash(static_cast<uint32_t>(a), static_cast<uint32_t>(b)), [&] {
        Interval made;
        GetIntervalBetweenByRule(a, b, &made.number, &made.quality);
        return made;
    });
    if (number)
        *number = found.number;
    if (quality)
        *quality = found.quality;
}

// The result is 1 to 7: a seventh stays 7, an octave becomes 1 and a ninth 2.
int SimpleIntervalNumber(int a, int b)
{
    int d = std::abs(Step(a) - Step(b));
    if (d >= 6)
        d %= 7;
    return d + 1;
}

int IntervalNumber(int a, int b)
{
    int d = std::abs(Step(a) - Step(b));
    // Compounds up to a twelfth are kept; a thirteenth, 12 steps, drops to a sixth.
    while (d > 11)
        d -= 7;
    return d + 1;
}

// Octaves are removed but the distance is not folded to the shorter way round: 3 and 49 are 46
// apart, not 8.
int PitchClassDistance(int a, int b)
{
    return std::abs(a - b) % kPitchCodesPerOctave;
}

int ReducedPitchDistance(int a, int b)
{
    int d = std::abs(a - b);
    // The limit of 94 is an augmented thirteenth, so wide chord intervals survive; 95 drops to 41.
    while (d > 94)
        d -= kPitchCodesPerOctave;
    return d;
}

int NearestPitchWithClass(int a, int b)
{
    int code = PlaceSlotNear(a, PitchSlot(b));
    // Staying below the highest code comes before nearness, so near the top the result can lie an
    // octave under the closest match.
    while (code >= kHighestPitchCode)
        code -= kPitchCodesPerOctave;
    return code;
}

// A 0 on either side means there is nothing to align, and the pitch comes back as it was. Unlike
// NearestPitchWithClass, this sets no upper limit.
int NearestOctaveEquivalent(int target, int pitch)
{
    if (target == 0 || pitch == 0)
        return pitch;
    return PlaceSlotNear(target, PitchSlot(pitch));
}

int NearestPitchIndex(int pitch, const int16_t pitches[6])
{
    int best = 0;
    int bestDiff = -1;
    for (int i = 0; i < 6; ++i) {
        const int d = std::abs(PitchSlot(pitches[i]) - PitchSlot(pitch));
        // The strict comparison keeps the earliest of equally close entries.
        if (bestDiff < 0 || d < bestDiff) {
            best = i;
            bestDiff = d;
        }
    }
    return best;
}

// Respells the pitch with the reference's slot while keeping its sound. Pitches of different
// semitone classes are returned unchanged, and a missing one gives 0.
int AlignEnharmonicOctave(int reference, int pitch)
{
    if (reference < 1 || pitch < 1)
        return 0;
    if (!HaveSameSemitoneClass(reference, pitch))
        return pitch;
    const int refSlot = PitchSlot(reference);
    const int pitchSlot = PitchSlot(pitch);
    int code = pitch - pitchSlot + refSlot;
    // The octave of codes turns over between G and A, so a respelling across that border needs an
    // octave's correction. For reference 50 (G sharp) and pitch 56 (A flat), the swap of slots
    // gives 104, and 104 - 54 = 50 is the same key.
    if (refSlot >= 47 && pitchSlot < 4)
        code -= kPitchCodesPerOctave;
    else if (pitchSlot >= 47 && refSlot < 4)
        code += kPitchCodesPerOctave;
    return code;
}

bool HaveSameSemitoneClass(int a, int b)
{
    // The remainder is still needed after taking slots: G sharp (50) and A flat (2) sit at
    // opposite ends of the octave, twelve semitones apart.
    return PitchKeyNumberEntry(PitchSlot(a)) % 12 == PitchKeyNumberEntry(PitchSlot(b)) % 12;
}

bool IsEnharmonicEqual(int a, int b)
{
    return PitchKeyNumberEntry(a) == PitchKeyNumberEntry(b);
}

// Compares spelling, not sound: C sharp (19) and D flat (25) differ here, though
// HaveSameSemitoneClass treats them as equal.
bool IsSamePitchClass(int a, int b)
{
    return a % kPitchCodesPerOctave == b % kPitchCodesPerOctave;
}

bool HasIntervalFromFirst(const uint16_t* list, int interval)
{
    if (!list || list[0] == 0)
        return false;
    for (int i = 1; list[i] != 0; ++i) {
        // The distance is in codes and is not reduced by octaves, so 31 finds a perfect fifth but
        // not a twelfth (85).
        if (list[i] - list[0] == interval)
            return true;
    }
    return false;
}

bool HasPitchClassInList(int pitch, const uint16_t* list)
{
    if (!list)
        return false;
    for (int i = 0; list[i] != 0; ++i) {
        if (PitchSlot(list[i]) == PitchSlot(pitch))
            return true;
    }
    return false;
}

bool ChordHasDegree(const uint16_t* list, int degree)
{
    if (!list || list[0] == 0)
        return false;
    const int reference = PitchSlot(list[0]);
    // At most eight entries are read, so a full list of eight needs no closing 0.
    for (int i = 1; i <= 7 && list[i] != 0; ++i) {
        int e = list[i];
        // Tones more than an octave above the reference come down, so a ninth counts as degree 2,
        // while an exact octave stays and counts as degree 8.
        while (e - reference > kPitchCodesPerOctave)
            e -= kPitchCodesPerOctave;
        if (Step(e) - Step(reference) == degree - 1)
            return true;
    }
    return false;
}

// Only steps are compared, so accidentals do not matter: any stack of two thirds passes, whatever
// its quality.
bool OutlinesTriad(int p, int q, int r)
{
    int v[3] = {p, q, r};
    std::sort(v, v + 3);
    const int low = v[0];
    const int middle = v[1];
    const int high = v[2];
    const int u = Step(high) - Step(middle);
    const int l = Step(middle) - Step(low);
    // The close positions: two thirds, a third below a fourth (first inversion), or a fourth below
    // a third (second inversion).
    if ((l == 3 && u == 2) || (l == 2 && (u == 2 || u == 3)))
        return true;
    if (low == middle && (u == 2 || u == 4 || u == 5 || l == 3))
        return true;
    if ((high == middle || high == low) && l >= 2 && l <= 5)
        return true;
    // With the outer notes an octave or more apart on one slot, the middle note decides: a third
    // or fifth above the low note passes, as does a fourth with a fifth over it.
    if (PitchSlot(high) == PitchSlot(low))
        return (u == 4 && l == 3) || l == 2 || l == 4;
    return false;
}
