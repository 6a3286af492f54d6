// Chord guessing for music without chord symbols: the root a leaping short
// note implies, else a score for every letter as a root over a chain of
// thirds of the pitches heard in the beat (or half beat), with tie-breaks
// from the bass, the key, the previous chord and how notes move.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/MeterDefinition.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <cstdlib>

namespace CantavoCore {

namespace {

// Works out a chord root by two separate routes that share the guessValidUntil time. GuessChord
// folds the collected pitches into seven chain slots, marks and scores each filled slot as a root,
// compares the two leaders, then lets the final steps overrule the result from the tones around
// the examined slot. FindRootFromLeaps reads a single slice instead and moves guessValidUntil when
// it finds a root. The carried root from earlier harmony is read here but not changed, while
// guessRetried and the rewound guessValidUntil pass from one GuessChord call to the next.
constexpr int kEntries = 32;
constexpr int kSlots = 7;
constexpr uint16_t kStepDownNext = 0x08;
constexpr uint16_t kAtWindowStart = 0x10;
constexpr uint16_t kLeftByStep = 0x20;
constexpr uint16_t kApproachedByStep = 0x40;
constexpr uint16_t kEndsInWindow = 0x80;
constexpr uint16_t kFreshAttack = 0x100;
constexpr uint16_t kRepeatedNext = 0x800;
// These three bits, with 0x400 and 0x1000 below, are set by the scoring loop in the same word that
// holds the flags copied from the entries. Masking a slot's flags with 7 therefore tells which
// chord tones were found above it.
constexpr uint16_t kHasThird = 1;
constexpr uint16_t kHasFifth = 2;
constexpr uint16_t kHasSeventh = 4;
constexpr uint16_t kTriad = kHasThird | kHasFifth;
constexpr uint16_t kMajorThird = 0x400;
constexpr uint16_t kAugmentedFifth = 0x1000;
// A perfect fifth, made of a minor third (15) and a major third (16). Distances here are plain
// differences between classes, so an interval also appears as its complement to 54: 31 or 23 for
// the fifth, 15 or 39 for the minor third.
constexpr int kDominantDistance = 31;

// Chain-of-thirds slot of each letter (A 0 ... G 6): A C E G B D F.
constexpr int kSlotOfLetter[7] = {0, 4, 1, 5, 2, 6, 3};

// The second modulo handles negative slots, which the chain needs when looking downward. A fifth
// below A is slot -2, and (-2 + 7) % 7 gives 5, the slot of D.
int Wrap(int slot) { return ((slot % kSlots) + kSlots) % kSlots; }

int LetterOf(int pitch) { return LetterOfSlot(PitchSlot(pitch)); }

int ClassDistance(int a, int b) { return std::abs(a - b); }

// Scores are 16-bit: sums are made wide and cut back, never overflowing.
int16_t Cut(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

// A zero pitch ends the list, and the bound covers a completely full array, which has no
// terminator.
int CountEntries(const Analyzer::SoundingPitchEntry entries[kEntries])
{
    int n = 0;
    while (n < kEntries && entries[n].pitch != 0)
        ++n;
    return n;
}

int DistinctClasses(const Analyzer::SoundingPitchEntry entries[kEntries])
{
    bool seen[kPitchCodesPerOctave] = {};
    int distinct = 0;
    for (int i = 0; i < CountEntries(entries); ++i) {
        const int pc = PitchSlot(entries[i].pitch);
        if (pc != 0 && !seen[pc]) {
            seen[pc] = true;
            ++distinct;
        }
    }
    return distinct;
}

// Letter degree of a pitch above a root class (0 to 6).
int LetterDegree(int pitch, int rootClass)
{
    const int a = LetterOf(pitch);
    const int b = LetterOfSlot(rootClass);
    if (a < 0 || b < 0)
        return -1;
    // Adding 7 keeps the result positive when the pitch's letter comes before the root's: A over B
    // is (0 - 1 + 7) % 7 = 6, a seventh. Accidentals play no part, so any kind of third gives 2.
    return (a - b + 7) % 7;
}

// 45 and 46 are the diminished and minor sevenths; 9 and 8 are the same intervals when the seventh
// has the lower class number. A major seventh, 47 or 7, is left out.
bool IsChordSeventhDistance(int d) { return d == 8 || d == 9 || d == 45 || d == 46; }

// Inside the chord on the root class: its third, fifth or minor or
// diminished seventh by letter.
bool InsideChordOf(int pitch, int rootClass)
{
    const int degree = LetterDegree(pitch, rootClass);
    if (degree == 0 || degree == 2 || degree == 4)
        return true;
    return degree == 6 && IsChordSeventhDistance(ClassDistance(PitchSlot(pitch), rootClass));
}

} // namespace

// Pitches with the same letter share a slot, so C and C sharp add their lengths together and merge
// their flags, while the class and the last length come from the later entry. A single entry
// moving by step is thus enough to mark the whole slot.
void Analyzer::BuildThirdChain(const SoundingPitchEntry entries[kEntries], ThirdChainSlot slots[kSlots])
{
    std::fill(slots, slots + kSlots, ThirdChainSlot{});
    for (int i = 0; i < CountEntries(entries); ++i) {
        const int letter = LetterOf(entries[i].pitch);
        if (letter < 0)
            continue;
        ThirdChainSlot& slot = slots[kSlotOfLetter[letter]];
        slot.pitchClass = static_cast<uint16_t>(PitchSlot(entries[i].pitch));
        slot.total = static_cast<uint16_t>(slot.total + entries[i].length64ths);
        slot.last = entries[i].length64ths;
        slot.flags |= entries[i].flags;
    }
}

// Two tests can keep the previous chord: a lone foreign note among its tones, or a note that fits
// it but not the new root. Both need a nonzero carriedRoot, so a caller that gets true can use
// that root directly.
bool Analyzer::IsPreviousHarmonyContinuing(int root, const SoundingPitchEntry entries[kEntries]) const
{
    const int previous = carriedRoot;
    const int n = CountEntries(entries);
    if (previous != 0 && n > 0) {
        int inside = 0;
        int outside = 0;
        int lastOutsideDegree = -1;
        for (int i = 0; i < n; ++i) {
            if (InsideChordOf(entries[i].pitch, previous)) {
                ++inside;
            } else {
                ++outside;
                lastOutsideDegree = LetterDegree(entries[i].pitch, previous);
            }
        }
        // At least two notes must fit against exactly one that does not. Over C, the notes E, G
        // and D pass because D is degree 1, but A is degree 5 and fails: with C and E it would
        // form a triad of its own.
        if (outside == 1 && inside > outside && lastOutsideDegree != 5)
            return true;
    }
    if (root == 0 || previous == 0)
        return false;
    // A fresh note, neither approached nor left by step, that the new chord
    // cannot explain but the previous one can.
    for (int i = 0; i < n; ++i)
        if (!InsideChordOf(entries[i].pitch, root) && (entries[i].flags & 0x1E0) == (kEndsInWindow | kFreshAttack) &&
            InsideChordOf(entries[i].pitch, previous))
            return true;
    return false;
}

// Returns the default Guess when there is no song, when the beat is too crowded or when no slot
// scores above zero. Apart from the null case, guessValidUntil has already been updated by then,
// so an empty guess still changes the analyzer's state.
Analyzer::Guess Analyzer::GuessChord(Song* target, const KeyDefinition& key, int beat, int beatOffset)
{
    Guess guess;
    if (!target)
        return guess;
    const int tonic = PitchSlot(GetKeyTonic(&key));
    scaleDegrees[0] = static_cast<uint16_t>(tonic);
    uint16_t scale[12] = {static_cast<uint16_t>(tonic)};
    FillScaleFromTonic(key.scale, scale);
    const int mediant = PitchSlot(scale[2]);
    const int leadingNote = PitchSlot(scale[6]);
    const int dominant = (tonic + kDominantDistance) % kPitchCodesPerOctave;

    SoundingPitchEntry entries[kEntries];
    // The window is both input and output: collecting starts from the current guessValidUntil, and
    // the value written back replaces it, held at zero or above before the unsigned cast.
    int32_t window = static_cast<int32_t>(guessValidUntil);
    target->CollectSoundingPitches(&window, static_cast<int16_t>(beat), guessRetried, entries, guessesWalk ? &beatWindows : nullptr);
    guessValidUntil = static_cast<uint32_t>(std::max(0, window));
    const int32_t beatValue = target->GetBeatValue(static_cast<int16_t>(beat));
    const int32_t beatTicks = beatValue * kTicksPerSixtyFourth;

    int n = 0;
    int attacked = 0;
    int sustained = 0;
    int bassClass = -1; // half-beat windows have no bass
    // For a half-beat window this block is skipped, so n, attacked and sustained stay 0 and the
    // crowding limits do not apply. Later tests such as n >= 2 then fail even though entries has
    // pitches in it.
    if (!guessRetried) {
        if (DistinctClasses(entries) >= 6 && target->CountSoundingVoices() > 2)
            return guess;
        int bass = 0;
        for (n = 0; n < kEntries && entries[n].pitch != 0; ++n) {
            if (entries[n].flags & kAtWindowStart)
                ++attacked;
            else
                ++sustained;
            if (bass == 0 || entries[n].pitch < bass)
                bass = entries[n].pitch;
        }
        if (n == kEntries || n > 15)
            return guess;
        bassClass = bass ? PitchSlot(bass) : -1;
    }

    ThirdChainSlot slots[kSlots];
    BuildThirdChain(entries, slots);
    auto slot = [&slots](int i) -> ThirdChainSlot& { return slots[Wrap(i)]; };
    auto half = [](int32_t value) { return value / 2; };

    // ---- scoring ----
    int16_t best = 0;
    int bestSlot = 0;
    int16_t runner = 0;
    int runnerSlot = 0;
    for (int c = 0; c < kSlots; ++c) {
        ThirdChainSlot& R = slots[c];
        if (R.pitchClass == 0)
            continue;
        const ThirdChainSlot& T = slot(c + 1);
        const ThirdChainSlot& F = slot(c + 2);
        const ThirdChainSlot& V = slot(c + 3);
        // A root counts its full sounding length, plus half again for each side on which it does
        // not move by step. A total of 16 with neither step flag scores 16 + 8 + 8 = 32 before any
        // chord tones are added.
        int32_t s = R.total;
        if (!(R.flags & kLeftByStep))
            s += half(R.total);
        if (!(R.flags & kApproachedByStep))
            s += half(R.total);
        if (c <= 3 && (R.flags & kStepDownNext) && beatValue > R.last)
            s -= R.total;
        // Shared by the third and the fifth, and adds at most one and a half times the tone's
        // length on top of its own. A third of 16 struck with the root and free of steps brings 16
        // + 24 = 40.
        auto bonuses = [&](const ThirdChainSlot& tone) {
            if (R.flags & tone.flags & kAtWindowStart)
                s += half(tone.total);
            if (!(tone.flags & kLeftByStep))
                s += half(tone.total);
            if ((tone.flags & (kAtWindowStart | kApproachedByStep)) == kAtWindowStart)
                s += half(tone.total);
        };
        if (T.pitchClass != 0) {
            const int d = ClassDistance(R.pitchClass, T.pitchClass);
            // Accepts minor thirds (15, 39) and major thirds (16, 38). Any other spelling of the
            // third adds no score and leaves the slot without kHasThird.
            if (d == 15 || d == 39 || d == 16 || d == 38) {
                if (d == 16 || d == 38)
                    R.flags |= kMajorThird;
                s += T.total;
                R.flags |= kHasThird;
                bonuses(T);
            }
        }
        if (F.pitchClass != 0) {
            const int d = ClassDistance(R.pitchClass, F.pitchClass);
            // An augmented fifth (32 or 22) earns nothing and is just marked; the pass over struck
            // triads reads that mark later. Other fifths, diminished ones included, count in full.
            if (d == 32 || d == 22) {
                R.flags |= kAugmentedFifth;
            } else {
                s += F.total;
                R.flags |= kHasFifth;
                bonuses(F);
                // A fifth in the bass loses its basic credit again, because that points to an
                // inversion or another root. With bassClass at -1 the test cannot match.
                if (c <= 3 && bassClass == F.pitchClass)
                    s -= F.total;
            }
        }
        if (V.pitchClass != 0) {
            const int d = ClassDistance(R.pitchClass, V.pitchClass);
            // The distance alone is not enough: the seventh must also step down next or be
            // repeated, as a chord seventh does when it resolves or is held over. Otherwise it is
            // treated as a passing tone.
            if (IsChordSeventhDistance(d) && (V.flags & (kStepDownNext | kRepeatedNext))) {
                s += V.total;
                R.flags |= kHasSeventh;
                if (c <= 3) {
                    if (R.flags & V.flags & kAtWindowStart)
                        s += half(V.total);
                    if (bassClass == V.pitchClass)
                        s -= F.total;
                }
            }
        }
        int16_t score = Cut(s);
        // Ties go to the slot with the fuller triad.
        auto breakTie = [&](int16_t& held, int heldSlot) {
            const int a = slots[heldSlot].flags & kTriad;
            const int b = R.flags & kTriad;
            if (a == b)
                return;
            if (b == kTriad) {
                score = Cut(int32_t{held} + 2);
            } else {
                score = held;
                if (a == kTriad)
                    held = Cut(int32_t{held} + 2);
            }
        };
        if (score == best)
            breakTie(best, bestSlot);
        if (c == 6 && score == runner)
            breakTie(runner, runnerSlot);
        if (score > best) {
            runner = best;
            runnerSlot = bestSlot;
            best = score;
            bestSlot = c;
        } else if (score > runner) {
            runner = score;
            runnerSlot = c;
        }
    }

    // ---- seventh chords, then triads struck together ----
    int seventhSlot = -1;
    // Two complete seventh chords can overlap in the chain. When just one of them has a major
    // third, it is preferred, as in a dominant seventh. Finding any complete seventh chord skips
    // the struck-triad pass.
    for (int i = 0; i < kSlots; ++i)
        if ((slots[i].flags & 7) == 7) {
            seventhSlot = i;
            break;
        }
    if (seventhSlot >= 0) {
        const bool iMajor = slots[seventhSlot].flags & kMajorThird;
        for (int j = seventhSlot + 1; j < kSlots; ++j) {
            if ((slots[j].flags & 7) != 7)
                continue;
            const bool jMajor = slots[j].flags & kMajorThird;
            if (!iMajor && jMajor) {
                // The chosen slot takes twice the leading score, not its own, so a positive best
                // is sure to exceed the runner. With both at 30, it becomes 60 against 30 and the
                // clear-leader branch is taken.
                best = Cut(int32_t{best} * 2);
                bestSlot = j;
            } else if (iMajor && !jMajor) {
                best = Cut(int32_t{best} * 2);
                bestSlot = seventhSlot;
            }
        }
    } else {
        for (int i = 0; i < kSlots; ++i) {
            if ((slots[i].flags & kTriad) != kTriad)
                continue;
            const bool struck = (slot(i).flags & kAtWindowStart) && (slot(i + 1).flags & kAtWindowStart) &&
                                (slot(i + 2).flags & kAtWindowStart);
            // The slot a third below must be empty or carry an augmented fifth. Otherwise this
            // triad might be the upper part of a chord rooted lower, as C E G is over A. The first
            // match in chain order wins.
            const ThirdChainSlot& below = slot(i - 1);
            if (!struck || !(below.pitchClass == 0 || (below.flags & kAugmentedFifth)))
                continue;
            best = Cut(int32_t{best} * 2);
            bestSlot = i;
            // Three or more entries not at the window start suggest that the harmony changes
            // inside the beat. The end is pulled back half a beat, but not below zero: with
            // beatTicks 64, 100 becomes 68 and 20 becomes 0. This call still finishes its own
            // guess.
            if (sustained >= 3 && guessRetried == 0) {
                guessRetried = 1;
                guessValidUntil -= static_cast<uint32_t>(std::min<int64_t>(guessValidUntil, beatTicks / 2));
            }
            break;
        }
    }
    if (best <= 0)
        return guess;

    // Two slots down is the note a fifth below. Its last length must be shorter than this slot's
    // for the slot to be treated as a root in its own right.
    auto fifthBelow = [&](int k) {
        const ThirdChainSlot& under = slot(k - 2);
        return under.pitchClass != 0 && under.last < slot(k).last;
    };
    int root = 0;
    int examined = bestSlot;
    // Replaces all the slot's flags, including those from the entries. Later steps see a plain
    // triad, so the repair for incomplete chords is skipped.
    auto makeTriad = [&](int k) {
        slot(k).flags = kTriad;
        root = slot(k).pitchClass;
        examined = Wrap(k);
    };
    // The previous beat, whole, collected again into the entries.
    auto previousBeatIsBusy = [&]() {
        int32_t start = static_cast<int32_t>(guessValidUntil) - beatTicks;
        start = std::max<int32_t>(start, 0);
        target->CollectSoundingPitches(&start, static_cast<int16_t>(beat), 0, entries, guessesWalk ? &beatWindows : nullptr);
        return DistinctClasses(entries) >= 5;
    };

    if (best > runner) {
        const ThirdChainSlot& b = slots[bestSlot];
        root = b.pitchClass;
        switch (b.flags & 7) {
        // Nothing was found above the root. Two or more entries are enough to accept it as a
        // triad; a lone note must outlast the note a fifth below, or else lie a semitone, whole
        // tone, fourth or fifth (7, 8, 23, 31) from the carried root.
        case 0: {
            const ThirdChainSlot& under = slot(bestSlot - 2);
            if (under.pitchClass == 0 ? n >= 2 : (n >= 2 || under.last < b.last)) {
                makeTriad(bestSlot);
            } else if (carriedRoot != 0) {
                const int diff = std::abs(root - static_cast<int>(carriedRoot));
                if (diff != 7 && diff != 8 && diff != 23 && diff != 31)
                    root = 0;
            }
            break;
        }
        // A bare third is often the top of a chord whose root is missing. In C major, E with G is
        // read as C, and on the beat B with D is read as G.
        case 1:
            if (beatOffset != 0) {
                if (previousBeatIsBusy())
                    root = carriedRoot;
                else if (root == mediant)
                    root = tonic;
            } else if (root == mediant) {
                root = tonic;
            } else if (root == leadingNote) {
                root = dominant;
            }
            break;
        case 2:
        case 6: {
            // The runner-up replaces a leader without a third if it has more than half the score
            // and the tones the leader lacks. With best at 40, a runner of 21 qualifies and 20
            // does not. The examined slot stays with the leader.
            const uint16_t needed = (b.flags & 7) == 2 ? kHasThird : kTriad;
            if (fifthBelow(bestSlot))
                makeTriad(bestSlot);
            else if (half(best) < runner && (slots[runnerSlot].flags & needed) == needed)
                root = slots[runnerSlot].pitchClass;
            break;
        }
        case 3:
        case 7:
            if (bestSlot != 0 && (slot(bestSlot).flags & kAtWindowStart) &&
                (slot(bestSlot + 1).flags & kAtWindowStart) && (slot(bestSlot + 2).flags & kAtWindowStart) &&
                sustained >= attacked && guessRetried == 0) {
                guessRetried = 1;
                guessValidUntil -= static_cast<uint32_t>(std::min<int64_t>(guessValidUntil, beatTicks / 2));
            }
            break;
        // With just a seventh above it, the leader is doubtful. The seventh itself becomes the
        // root if it sounds longer in total, and the final steps then examine that slot.
        case 4:
            if (fifthBelow(bestSlot)) {
                makeTriad(bestSlot);
            } else if (slot(bestSlot + 3).total > b.total) {
                root = slot(bestSlot + 3).pitchClass;
                examined = Wrap(bestSlot + 3);
            } else if (beatOffset != 0 && previousBeatIsBusy()) {
                root = carriedRoot;
            }
            break;
        case 5:
            if (root == mediant)
                root = tonic;
            break;
        }
    } else {
        const ThirdChainSlot& b = slots[bestSlot];
        const ThirdChainSlot& r = slots[runnerSlot];
        const bool bTriad = (b.flags & kTriad) == kTriad;
        const bool rTriad = (r.flags & kTriad) == kTriad;
        int chosen = -1;
        // With no clear leader, completeness decides first: a full triad beats a partial one, then
        // a slot with a third beats one without.
        if (bTriad != rTriad)
            chosen = bTriad ? bestSlot : runnerSlot;
        else if (((b.flags & kHasThird) != 0) != ((r.flags & kHasThird) != 0))
            chosen = (b.flags & kHasThird) ? bestSlot : runnerSlot;
        if (chosen >= 0) {
            root = slots[chosen].pitchClass;
            examined = chosen;
            if (fifthBelow(chosen))
                makeTriad(chosen);
        } else if (fifthBelow(bestSlot)) {
            makeTriad(bestSlot);
        } else if (bTriad && rTriad) {
            // Two full triads that cannot be separated give no root, though the check for a lower
            // third below may still supply one.
            root = 0;
        } else if (fifthBelow(runnerSlot)) {
            makeTriad(runnerSlot);
        } else {
            uint16_t consulted = b.flags & kTriad;
            // Otherwise the previous harmony decides: a candidate equal to the carried root, or a
            // fourth or fifth away from it, is preferred, with the leader asked first. Sounding
            // length comes after that.
            auto related = [this](int pc) {
                const int d = ClassDistance(pc, carriedRoot);
                return d == 0 || d == 23 || d == 31;
            };
            if (related(b.pitchClass)) {
                root = b.pitchClass;
            } else if (related(r.pitchClass)) {
                root = r.pitchClass;
            } else if (b.total > r.total) {
                root = b.pitchClass;
            } else if (r.total > b.total) {
                root = r.pitchClass;
                examined = runnerSlot;
                consulted = r.flags;
            } else {
                root = guessRetried ? carriedRoot : 0;
            }
            if (root != 0 && root == leadingNote && !(consulted & (kHasFifth | kHasSeventh)))
                root = dominant;
        }
    }

    // ---- final steps on the examined slot ----
    ThirdChainSlot& k = slots[examined];
    if ((k.flags & 7) == kTriad && (slot(examined + 2).flags & kStepDownNext) && slot(examined - 1).pitchClass != 0) {
        // A triad over a third below that moves on: the upper part of a seventh chord.
        const int low = slot(examined - 1).pitchClass;
        // Both notes are raised by octaves until they lie above the lower third, so the
        // differences are true intervals. B D F over G gives 16 and 30, which adds up to 46, a
        // minor seventh, so the root becomes G. A minor third with a perfect fifth, 15 + 31,
        // reaches the same 46.
        int rootPitch = k.pitchClass;
        while (rootPitch < low)
            rootPitch += kPitchCodesPerOctave;
        int fifthPitch = slot(examined + 2).pitchClass;
        while (fifthPitch < rootPitch)
            fifthPitch += kPitchCodesPerOctave;
        if ((rootPitch - low == 15 && fifthPitch - rootPitch == 31) ||
            (rootPitch - low == 16 && fifthPitch - rootPitch == 30))
            root = low;
    }
    if ((slots[examined].flags & kTriad) != kTriad) {
        bool done = false;
        const uint16_t form = slots[examined].flags & 7;
        if (!(form & kHasThird) && form != 0) {
            const uint16_t suspension = kEndsInWindow | kStepDownNext;
            // Two slots down is also the fourth above, the usual suspension. Over G and D, a C
            // that ends in the window and steps down stands in for the missing third, so G is kept
            // as root. Failing that, the other slots are searched for the same pattern.
            if ((slot(examined - 2).flags & suspension) == suspension) {
                root = slots[examined].pitchClass;
            } else {
                for (int m : {2, 3, 4, 5, 6, 0, 1})
                    if (slots[m].pitchClass != 0 && (slot(m - 2).flags & suspension) == suspension) {
                        root = slots[m].pitchClass;
                        examined = m;
                        break;
                    }
            }
        }
        if ((slots[examined].flags & kTriad) == kHasThird) {
            done = true;
            for (int i = 1; i < kSlots; ++i)
                if (i != examined && i != Wrap(examined + 1) && slots[i].pitchClass != 0)
                    done = false;
        }
        // Last resort for an incomplete chord: the carried root replaces the guess when the
        // pitches still fit it.
        if (!done && (slots[examined].flags & kTriad) != kTriad && IsPreviousHarmonyContinuing(root, entries))
            root = carriedRoot;
    }

    guess.root = static_cast<uint16_t>(root);
    if (root != 0) {
        auto sounds = [&slots](int pc) {
            for (const ThirdChainSlot& s : slots)
                if (s.pitchClass != 0 && s.pitchClass == pc)
                    return true;
            return false;
        };
        // The quality comes from a third heard above the final root, whichever slot was scored: 1
        // for a major third, 2 for a minor one. With neither, chordCode keeps its default.
        if (sounds((root + 16) % kPitchCodesPerOctave))
            guess.chordCode = 1;
        else if (sounds((root + 15) % kPitchCodesPerOctave))
            guess.chordCode = 2;
    }
    return guess;
}

// Returns 0 when no accented rapid note leaps by a chord interval, and then leaves guessValidUntil
// alone. If several voices leap, the last one supplies the candidate.
int Analyzer::FindRootFromLeaps(const AnalyzerSlice* slice)
{
    if (!slice)
        return 0;
    int listed[16];
    int count = 0;
    auto list = [&](int pitch) {
        if (count < 16)
            listed[count++] = pitch;
    };
    int candidate = 0;
    uint32_t tick = 0;
    bool tickSet = false;
    bool fourthOrFifth = false;
    bool seventh = false;
    const bool halfBeatIsRapid = workingWords[kRhythmicExceptions] & kRhythmicDefineRapid;
    auto isRapid = [halfBeatIsRapid](StaffItem* note) {
        MeterDefinition meter;
        note->GetMeter(&meter);
        const int32_t halfBeat = meter.beatValueIn64ths * kTicksPerSixtyFourth / 2;
        const int32_t length = note->GetDurationTicks();
        // The rhythmic setting decides the limit case: a note of exactly half a beat is rapid with
        // it and not without it.
        return halfBeatIsRapid ? length <= halfBeat : length < halfBeat;
    };
    // Only a rapid note leaping a chord interval names a root: in a slice
    // without one no accent is asked (an accent reads the same whenever it
    // is read, and the rules read their own).
    auto leapsChordInterval = [](int code) {
        switch (code) {
        case 24: case 25: case 34: case 35: case 42: case 43: case 52: case 53: case 62: return true;
        default: return false;
        }
    };
    bool leaps = false;
    for (int v = 0; v < kSliceVoiceCount && slice->voices[v].pitch != 0 && !leaps; ++v) {
        const SliceVoice& voice = slice->voices[v];
        leaps = voice.item && leapsChordInterval(voice.intervalToNext) && isRapid(voice.item);
    }
    if (!leaps)
        return 0;
    for (int v = 0; v < kSliceVoiceCount && slice->voices[v].pitch != 0; ++v) {
        const SliceVoice& voice = slice->voices[v];
        if (!voice.item || !IsAccented(slice, v))
            continue;
        // Slower accented notes cannot name a root but are still listed, because they can confirm
        // or move the candidate below.
        if (!isRapid(voice.item)) {
            list(voice.pitch);
            continue;
        }
        const int low = std::min<int>(voice.pitch, voice.pitchAfter);
        const int high = std::max<int>(voice.pitch, voice.pitchAfter);
        int found = 0;
        // The root is the lower note for 24, 25, 42, 43 and 62 and the upper one for 34, 35, 52
        // and 53, just as a fourth from G up to C has C as its root.
        switch (voice.intervalToNext) {
        case 24: case 25: found = low; break;
        case 34: case 35: found = high; fourthOrFifth = true; break;
        case 42: case 43: found = low; fourthOrFifth = true; break;
        case 52: case 53: found = high; break;
        case 62: found = low; seventh = true; break;
        default: continue;
        }
        list(voice.pitch);
        list(voice.pitchAfter);
        candidate = found;
        if (voice.nextItem && voice.staff) {
            tick = static_cast<uint32_t>(std::max(0, voice.staff->GetItemTime(voice.nextItem)));
            // The guess reaches to the end of the note leaped to if that note is rapid too,
            // otherwise just to its start.
            if (voice.nextItem->kind == kStaffItemNote && isRapid(voice.nextItem))
                tick += static_cast<uint32_t>(std::max(0, voice.nextItem->GetDurationTicks()));
            tickSet = true;
        }
    }
    if (candidate == 0)
        return 0;
    int root = PitchSlot(candidate);
    if (!seventh && count >= 2) {
        const int letter = LetterOf(candidate);
        auto listedWithLetter = [&](int wanted) {
            for (int i = 0; i < count; ++i)
                if (LetterOf(listed[i]) == wanted)
                    return listed[i];
            return 0;
        };
        // Checks whether the candidate is really the third of a chord rooted a third lower. For a
        // leap C to G, a listed E confirms C; without E, a listed A makes A the root. For C to E,
        // the confirming letter is B instead.
        const int confirming = (letter + (fourthOrFifth ? 2 : 6)) % 7;
        if (!listedWithLetter(confirming))
            if (const int below = listedWithLetter((letter + 5) % 7))
                root = PitchSlot(below);
    }
    if (root != 0 && tickSet)
        guessValidUntil = tick;
    return root;
}

} // namespace CantavoCore
