// Repair mode: a rule that finds a fault moves the note instead of reporting
// it, by small steps (a scale step, an octave, a chord tone), so that a
// generated melody comes to obey the style. Notes the generator fixed (the
// cadence) never move.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/RandomPitch.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"
#include "framework/system/Random.h"

#include <algorithm>
#include <cstdlib>

namespace CantavoCore {

namespace {

// The codes a note record may hold.
constexpr int kLowestNotePitch = 3;

bool IsNote(const StaffItem* item) { return item && item->kind == kStaffItemNote; }

// A null item leaves the key as default-constructed, so callers may ask without checking the item
// first.
KeyDefinition KeyAt(const StaffItem* item)
{
    KeyDefinition key;
    if (item)
        item->GetKeyDefinition(&key);
    return key;
}

// The code of two pitches with the higher brought within an octave above the lower.
int ReducedIntervalCode(int a, int b)
{
    // Pitch 0 stands for no note. The result 0 then matches none of the codes the callers look
    // for.
    if (a <= 0 || b <= 0)
        return 0;
    int lower = std::min(a, b);
    int upper = std::max(a, b);
    // The comparison is strict, so an exact octave stays an octave and does not collapse to a
    // unison.
    while (upper - lower > kPitchCodesPerOctave)
        upper -= kPitchCodesPerOctave;
    return PlainIntervalCode(lower, upper);
}

// The code does not tell direction, so a caller that needs a step down compares the two pitches as
// well.
bool IsStep(int intervalCode) { return intervalCode == 14 || intervalCode == 15; }

// The chord tones of the slice: root, third, fifth, seventh (0 where none).
void FillChordTones(const AnalyzerSlice* slice, uint16_t tones[4])
{
    // Cleared before the early return, so a slice without root or chord type yields four zeros
    // rather than whatever the caller's array held.
    std::fill(tones, tones + 4, uint16_t{0});
    if (slice->root == 0 || slice->chordType == 0)
        return;
    // BuildChordPitches works on six entries, with the root given in the first. Only the first
    // four are handed on, so tones above the seventh never reach the repairs.
    uint16_t pitches[6] = {slice->root, 0, 0, 0, 0, 0};
    BuildChordPitches(slice->chordType, pitches);
    std::copy(pitches, pitches + 4, tones);
}

} // namespace

// A missing note counts as not fixed. Callers that only test this still need the item check, which
// SetNotePitch makes for those that go on to move the note.
bool Analyzer::IsFixedNote(const StaffItem* note) { return note && (note->alternateBits & kNoteFixed); }

// The one place in this code where a note's pitch is written. A pitch outside the range is
// refused, not clamped, so a step or octave that runs off either end leaves the note where it was
// and returns false. The parameter is an int so that a negative result of a subtraction is still
// seen as too low. pitchMoves counts each accepted call, even one that sets the pitch the note
// already had.
bool Analyzer::SetNotePitch(StaffItem* note, int pitch)
{
    if (!IsNote(note) || pitch < kLowestNotePitch || pitch > kHighestPitchCode)
        return false;
    note->UpdatePitchDisplay(pitch);
    ++pitchMoves;
    if (note->staff)
        note->staff->StampModificationTime();
    return true;
}

// Returns true only if the note took the pitch. Callers use that to decide whether the slice
// record may follow, since a fixed note must keep its old pitch in both places.
bool Analyzer::MoveNote(StaffItem* note, int pitch) { return !IsFixedNote(note) && SetNotePitch(note, pitch); }

// Repairs one fault of voice v, with code naming the fault. The usual choice is the next note or
// this one, and when that one is fixed its neighbour moves instead. The pitches are copied to
// locals at the start, so the arithmetic rests on the state before the repair while the record
// fields take the new values. A code without a case moves nothing.
void Analyzer::RepairNote(AnalyzerSlice* slice, int v, int code)
{
    // Set before the checks, so it reports that a repair was asked for, not that a note moved;
    // pitchMoves tells the latter.
    changed = 1;
    if (!slice || v < 0 || v >= kSliceVoiceCount)
        return;
    SliceVoice& r = slice->voices[v];
    const int p = r.pitch;
    const int b = r.pitchBefore;
    const int a = r.pitchAfter;
    const int a2 = r.pitchTwoAfter;
    const int b2 = r.pitchTwoBefore;
    if (p == 0)
        return;
    // Both directions are false when there is no previous pitch or when it equals this one. The
    // branches below that test only one of them put those cases on their else side.
    const bool approachedUp = b != 0 && b < p;
    const bool approachedDown = b > p;
    // Steps are counted in the key at this note, even when a neighbour is the one that moves.
    const KeyDefinition key = KeyAt(r.item);
    auto up = [&key](int x, int n = 1) { return StepsUpInKey(x, &key, n); };
    auto down = [&key](int x, int n = 1) { return StepsDownInKey(x, &key, n); };
    // Each move also updates the record's field, so that the later checks of
    // the slice see the new pitch.
    auto moveThis = [&r](int q) {
        // The record changes only after the note did; otherwise later checks would judge a pitch
        // that a fixed note does not have.
        if (MoveNote(r.item, q))
            r.pitch = static_cast<uint16_t>(q);
    };
    auto moveNext = [&r](int q) {
        if (MoveNote(r.nextItem, q))
            r.pitchAfter = static_cast<uint16_t>(q);
    };
    auto moveTwoAfter = [&r](int q) {
        if (MoveNote(r.itemTwoAfter, q))
            r.pitchTwoAfter = static_cast<uint16_t>(q);
    };
    const bool nextFixed = IsFixedNote(r.nextItem);
    const bool thisFixed = IsFixedNote(r.item);

    switch (code) {
    case MelodicError::kLeapBeyondFifth:
        // With the next note free, it is placed anew at a set number of steps from this one, on
        // the same side as before. With it fixed, this note steps toward it to narrow the leap,
        // provided a previous note exists.
        if (!nextFixed) {
            int q = 0;
            if (a <= p) {
                q = down(p, 3);
                // A result exactly 30 codes away is rejected. Downward the move then becomes five
                // steps, upward only one.
                if (std::abs(p - q) == 30)
                    q = down(p, 5);
            } else {
                q = up(p, 3);
                if (std::abs(p - q) == 30)
                    q = up(p, 1);
            }
            moveNext(q);
        } else if (b != 0) {
            int q = 0;
            if (a <= p) {
                q = down(p, 1);
                // Moving this note changes the interval from the previous one too, so here the
                // distance of 30 is tested against that note.
                if (std::abs(b - q) == 30)
                    q = down(p, 2);
            } else {
                q = up(p, 1);
                if (std::abs(b - q) == 30)
                    q = up(p, 2);
            }
            moveThis(q);
        }
        break;
    case MelodicError::kLeapBeyondOctave:
        // The leap is cut to exactly one octave in its old direction, by setting the next note
        // from this one or, if the next is fixed, this one from the next.
        if (!nextFixed)
            moveNext(a > p ? p + kPitchCodesPerOctave : p - kPitchCodesPerOctave);
        else if (b != 0)
            moveThis(a > p ? a - kPitchCodesPerOctave : a + kPitchCodesPerOctave);
        break;
    case MelodicError::kOctaveLeapNotFramed:
        if ((a > p && !approachedUp) || (a <= p && approachedDown)) {
            if (a != 0)
                moveNext(down(a, 1));
        } else if (b == 0 || b2 != 0) {
            const int q = up(b, 1);
            MoveNote(r.previousItem, q);
            r.pitchBefore = static_cast<uint16_t>(q);
        }
        break;
    case MelodicError::kSuccessiveLeaps:
    case MelodicError::kSuccessiveLeapsNotTriad:
    case MelodicError::kSuccessiveLeapsSameDirection:
    case MelodicError::kSuccessiveLeapsBeyondOctave:
    case 8:
    case MelodicError::kMoreThanTwoLeaps:
        // The leap into the note becomes a single step on the other side of the previous note:
        // approached from below, it now lies one step beneath that note.
        if (b != 0)
            moveThis(approachedUp ? down(b, 1) : up(b, 1));
        break;
    case MelodicError::kLargeLeapWithoutTurn:
    case MelodicError::kFifthLeapWithoutTurn:
    case 157:
    case 158:
    case MelodicError::kCompensatedNotByStep:
        // A missing note passes this test as not fixed, which is why the branch checks for it
        // again before stepping.
        if (!IsFixedNote(r.itemTwoAfter)) {
            if (!r.itemTwoAfter || a == 0)
                break;
            // The note after the leap is set one step back from the leap's goal, against the
            // leap's direction.
            int q = a > p ? down(a) : up(a);
            const uint32_t w0 = workingWords[kMelodicRules];
            const uint32_t w1 = workingWords[kMelodicExceptions];
            // When successive leaps are avoided and neither exception applies, the single step
            // stands even if it outlines a tritone: going one step further would turn it into a
            // second leap.
            const bool keep = (w0 & kMelodicAvoidSuccessiveLeaps) &&
                              !(w1 & (kMelodicAllowSuccessiveWithDirectionChange | kMelodicAllowSuccessiveInTriad));
            if ((w0 & kMelodicAvoidOutliningTritone) && !keep) {
                const int outline = ReducedIntervalCode(p, q);
                if (outline == 42 || outline == 35)
                    q = a > p ? down(q) : up(q);
            }
            moveTwoAfter(q);
        } else if (b != 0) {
            // The turning note is fixed, so the leap itself is narrowed by moving this note one
            // step toward the next.
            moveThis(a <= p ? down(p, 1) : up(p, 1));
        }
        break;
    case MelodicError::kChromaticInterval: {
        // The note itself is put in its key first, then the next note in the key at its own place,
        // which may differ after a key change. Only when both already fit is a note shifted by a
        // step.
        if (!IsPitchInKey(p, &key)) {
            moveThis(ApplyKeySignatureToPitch(p, &key));
            break;
        }
        if (IsNote(r.nextItem) && a != 0) {
            const KeyDefinition nextKey = KeyAt(r.nextItem);
            if (!IsPitchInKey(a, &nextKey)) {
                moveNext(ApplyKeySignatureToPitch(a, &nextKey));
                break;
            }
        }
        if (approachedUp) {
            if (!nextFixed) {
                if (a != 0) {
                    // If the step would land on the pitch that follows, the other direction is
                    // taken, so the repair does not make a repeated note.
                    const int q = down(a);
                    moveNext(q == a2 ? up(a) : q);
                }
            } else {
                // The same care toward the previous note: a step that would repeat it is turned
                // the other way.
                const int q = up(p);
                moveThis(q == b ? down(p) : q);
            }
        } else if (!nextFixed) {
            if (a != 0) {
                const int q = up(a);
                moveNext(q == a2 ? down(a) : q);
            }
        } else if (b != 0) {
            const int q = down(p);
            moveThis(q == b ? up(p) : q);
        }
        break;
    }
    case 12:
    case MelodicError::kTritoneLeap:
        if (!thisFixed) {
            moveThis(approachedUp ? down(p, 1) : up(p, 1));
        } else if (b == 0 || b2 != 0) {
            // With this note fixed, the previous one moves a step toward it, but only if another
            // note precedes that one; the first note of a line stays.
            const int q = approachedUp ? up(b, 1) : down(b, 1);
            if (b != 0 && MoveNote(r.previousItem, q))
                r.pitchBefore = static_cast<uint16_t>(q);
        }
        break;
    case MelodicError::kOutlinedTritone:
        if (a2 != 0 && (std::abs(p - a2) == 24 || std::abs(p - a2) == 30)) {
            int q = 0;
            if (a <= p) {
                q = up(a2, 1);
                // Landing on the middle note would repeat it, so a second step is taken past it.
                if (q == a)
                    q = up(a2, 2);
            } else {
                q = down(a2, 1);
                if (q == a)
                    q = down(a2, 2);
            }
            moveTwoAfter(q);
        }
        break;
    case MelodicError::kRepeatedPitch:
        // The record keeps its pitches: a repeated pitch moved here is judged
        // again by the next run.
        if (a != 0 && !thisFixed) {
            int q = 0;
            // If the next note is a neighbour step, this one moves away from it, since moving
            // toward it would create a new repetition. If it lies further off, the step goes
            // toward it; if the pitches are equal, the draw picks the side.
            if (down(p) == a)
                q = up(p);
            else if (up(p) == a)
                q = down(p);
            else if (a > p)
                q = up(p);
            else if (a < p)
                q = down(p);
            else
                q = ActivityRandom(1) == 0 ? up(p) : down(p);
            MoveNote(r.item, q);
        } else if ((b == 0 || b2 != 0) && b != 0 && IsNote(r.previousItem) && !IsFixedNote(r.previousItem)) {
            MoveNote(r.previousItem, ActivityRandom(1) == 0 ? down(b) : up(b));
        }
        break;
    case MelodicError::kAscendingLeapOrder:
    case MelodicError::kDescendingLeapOrder:
        // Above 51 the next note is pulled one step toward this one; otherwise this note rises a
        // step, if it has a predecessor.
        if (r.intervalToNext > 51) {
            moveNext(a <= p ? up(a, 1) : down(a, 1));
        } else if (b != 0) {
            moveThis(up(p, 1));
        }
        break;
    case DissonanceError::kNoDissonance:
    case DissonanceError::kLeapToDissonance:
    case DissonanceError::kSimultaneous:
    case DissonanceError::kAccented:
        SetVoiceToChordTone(slice, v);
        break;
    case MelodicError::kConsecutivePitchPair:
        if (b != 0 && a != 0) {
            const int d = std::abs(DiatonicStepOfCode(p) - DiatonicStepOfCode(a));
            const int n = 1 + ActivityRandom(d - 1);
            // The steps are counted from the next note, not from this one. Approached from below
            // with d of 3, the note goes above the next; approached from above, it does so only
            // with d up to 2, and with 3 it goes below.
            const bool upward = (approachedUp && d >= 3) || (approachedDown && d <= 2);
            moveThis(upward ? up(a, n) : down(a, n));
        }
        break;
    case HarmonicError::kOutsideMode:
        // One step up and one down cancel out, so what remains is the pitch as the key's own steps
        // give it.
        moveThis(down(up(p, 1), 1));
        break;
    default:
        break;
    }
}

// Builds root, third and fifth by taking two and four steps in the key of the first voice that has
// an item. Without such a voice the output is left untouched, so the caller must clear it
// beforehand.
void Analyzer::GuessTriadForSlice(const AnalyzerSlice* slice, uint16_t out[3])
{
    if (!slice || !out)
        return;
    for (const SliceVoice& record : slice->voices) {
        if (!record.item)
            continue;
        const KeyDefinition key = KeyAt(record.item);
        out[0] = slice->root;
        out[1] = static_cast<uint16_t>(StepsUpInKey(slice->root, &key, 2));
        out[2] = static_cast<uint16_t>(StepsUpInKey(slice->root, &key, 4));
        return;
    }
}

// Chooses a chord tone for voice v from what the slice still lacks, then places the note on it.
// The lowest voice is bound to the tone of the inversion; the others fill gaps.
void Analyzer::SetVoiceToChordTone(AnalyzerSlice* slice, int v)
{
    if (!slice || v < 0 || v >= kSliceVoiceCount)
        return;
    // A lone voice without chord symbols gives no chord to fit it to, so it is left as it is.
    if (slice->CountVoices() < 2 && !hasChordSymbols)
        return;
    uint16_t tones[4] = {};
    if (slice->chordType != 0)
        FillChordTones(slice, tones);
    else if (slice->root != 0)
        GuessTriadForSlice(slice, tones);
    changed = 1;
    SliceVoice& r = slice->voices[v];
    if (r.pitch == 0 || IsFixedNote(r.item))
        return;

    const int rootClass = PitchSlot(tones[0]);
    const int thirdClass = PitchSlot(tones[1]);
    const int fifthClass = PitchSlot(tones[2]);
    // The fourth entry may merely double the root. Counted as a seventh, it would be asked for as
    // a missing tone.
    const int seventhClass = tones[3] != 0 && PitchSlot(tones[3]) != rootClass ? PitchSlot(tones[3]) : 0;
    int lowest = -1;
    bool hasThird = false;
    bool hasFifth = false;
    bool hasSeventh = false;
    // Voice v counts here with its present pitch. If it alone holds the third, the third is taken
    // as present and the voice may be given another tone.
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const int pitch = slice->voices[i].pitch;
        if (pitch == 0)
            continue;
        if (lowest < 0 || pitch < slice->voices[lowest].pitch)
            lowest = i;
        const int pc = PitchSlot(pitch);
        if (pc == rootClass)
            continue;
        hasThird = hasThird || pc == thirdClass;
        hasFifth = hasFifth || pc == fifthClass;
        hasSeventh = hasSeventh || (seventhClass != 0 && pc == seventhClass);
    }

    const bool hasNote = IsNote(r.item);
    int target = 0;
    // Missing tones are filled in the order third, seventh, fifth. With only root and fifth
    // sounding, an upper voice gets the third. A missing root is not looked for; it comes only
    // from the draw or from the bass.
    if (v != lowest) {
        if (!hasThird)
            target = thirdClass;
        else if (seventhClass != 0 && !hasSeventh)
            target = seventhClass;
        else if (!hasFifth)
            target = fifthClass;
        else
            // Without a note nothing is placed, so nothing is drawn.
            target = hasNote && ActivityRandom(1) != 0 ? fifthClass : rootClass;
    } else {
        // Inversions past the seventh (a ninth or more in the bass) name no tone here.
        static constexpr int kToneOfInversion[4] = {0, 1, 2, 3};
        if (slice->inversion > 3)
            return;
        target = PitchSlot(tones[kToneOfInversion[slice->inversion]]);
    }
    if (target == 0)
        return; // no pitch class: no tone to take

    if (!hasNote) {
        // Without a note only the record changes, to the nearest octave of the tone, so that the
        // slice reads as repaired; pitchMoves does not count it.
        r.pitch = static_cast<uint16_t>(NearestOctaveEquivalent(r.pitch, target));
        return;
    }
    StaffItem* note = r.item;
    if (note->PreviousNoteOrRest()) {
        // Placed once by the clef's narrower range; the final placement below
        // replaces it.
        if (MoveNote(note, NearestOctaveEquivalent(note->GetPitch(), target)))
            AssignRandomPitch(note, note);
    }
    const int placed = RandomPitchFromTable(note->clefInForce.Value(), 0, 0, target);
    if (MoveNote(note, placed))
        r.pitch = static_cast<uint16_t>(placed);
}

// Gives a new pitch to the first voice that has exactly the pitch of an earlier voice; an octave
// doubling does not count. The search ends at the first empty voice.
void Analyzer::RevoiceDoubledNote(AnalyzerSlice* slice)
{
    changed = 1;
    if (!slice)
        return;
    int doubled = -1;
    for (int i = 0; i < kSliceVoiceCount && doubled < 0; ++i) {
        const SliceVoice& r = slice->voices[i];
        if (r.pitch == 0)
            break;
        // RepairRecordChordTone marks the note that resolves a kept figure. It may not be moved,
        // but a later voice that doubles it still can be.
        if (r.item && (r.item->flags & kNoteKeptResolution))
            continue;
        for (int j = 0; j < i; ++j)
            if (slice->voices[j].pitch == r.pitch) {
                doubled = i;
                break;
            }
    }
    if (doubled < 0)
        return;
    SliceVoice& d = slice->voices[doubled];
    // A note with no neighbour on either side is not revoiced.
    if (!IsNote(d.item) || IsFixedNote(d.item) || (d.pitchBefore == 0 && d.pitchAfter == 0))
        return;
    const int placed = RandomPitchFromTable(d.item->clefInForce.Value(), 1, 1, d.item->GetPitch());
    if (MoveNote(d.item, placed))
        d.pitch = static_cast<uint16_t>(placed);
}

// Decides whether a tone may stay as a step figure or must become a chord tone. The result tells
// that a rewrite was asked for, even if a fixed note then kept its pitch. The pass carries what
// has been kept from one call to the next, and must not be null.
bool Analyzer::RepairRecordChordTone(AnalyzerSlice* slice, int v, int number, int quality, bool chordTone,
                                     ChordTonePass* pass)
{
    SliceVoice& r = slice->voices[v];
    const int c = slice->chordType;
    auto in = [c](std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    const bool stepDownNext = r.pitchAfter != 0 && r.pitchAfter < r.pitch && IsStep(r.intervalToNext);
    auto markNext = [&r]() {
        if (r.nextItem)
            r.nextItem->flags |= kNoteKeptResolution;
    };
    bool rewrite = false;
    switch (number) {
    case 2:
    case 4:
    case 6:
        if (number == 6 && !hasChordSymbols) {
            rewrite = in({1, 2, 3});
            break;
        }
        {
            bool figure = false;
            // A 2 needs a step on both sides, in either direction. A 4 or 6 must be reached from
            // below and left by a step down.
            if (number == 2)
                figure = IsStep(r.intervalFromPrevious) && IsStep(r.intervalToNext);
            else
                figure = stepDownNext && r.pitchBefore != 0 && r.pitchBefore < r.pitch;
            // Only one such figure is kept in a pass: after a kept 4, a later 2 is rewritten even
            // if it moves by step. A 6 obeys the mark but does not set it.
            if (figure && !pass->keptStepFigure) {
                if (number != 6)
                    pass->keptStepFigure = true;
                markNext();
            } else {
                rewrite = true;
            }
        }
        break;
    // A third or fifth is rewritten only where the chord does not take it:
    // the chord's own tones stay, so that a complete chord is left alone.
    case 3:
    case 10:
        // Together the two lists hold the same codes as the case for 5 and 12 below; other chord
        // types leave the tone alone.
        rewrite = !chordTone && (in({2, 3, 6, 7, 11}) || in({1, 4, 5, 9}));
        break;
    case 5:
    case 12:
        rewrite = !chordTone && in({1, 2, 3, 4, 5, 6, 7, 9, 11});
        break;
    case 7:
        // Chords 1 to 3 have no seventh of their own, so one is kept per pass if it comes from
        // below and steps down. It also uses up the step figure.
        if (in({1, 2, 3})) {
            if (stepDownNext && r.pitchBefore != 0 && !pass->keptSeventh) {
                pass->keptSeventh = pass->keptStepFigure = true;
                markNext();
            } else {
                rewrite = true;
            }
        } else if (c == 4) {
            rewrite = true;
        } else if (in({5, 6, 11})) {
            // These chords own a minor seventh, so only another quality is rewritten. A seventh
            // that stays and steps down has its resolution marked against revoicing.
            rewrite = quality != kQualityMinor;
            if (!rewrite && stepDownNext)
                markNext();
        } else if (c == 7) {
            rewrite = quality != kQualityDiminished;
        } else if (c == 9) {
            rewrite = quality != kQualityMajor;
        }
        break;
    default:
        break;
    }
    if (!rewrite)
        return false;
    // Cleared before the move and regardless of its outcome, so the record no longer counts as a
    // non-chord tone even if the note is fixed.
    r.flags &= static_cast<uint16_t>(~kSliceNotChordTone);
    SetVoiceToChordTone(slice, v);
    return true;
}

// Sets the bass to the inversion first, then looks for missing tones in the pitches as they now
// stand, and frees at most one doubled note to supply them.
void Analyzer::RepairSliceChord(AnalyzerSlice* slice)
{
    if (slice->chordType == 0 || slice->root == 0)
        return;
    uint16_t tones[4];
    FillChordTones(slice, tones);
    int lowest = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const int pitch = slice->voices[i].pitch;
        if (pitch != 0 && (lowest < 0 || pitch < slice->voices[lowest].pitch))
            lowest = i;
    }
    if (lowest < 0)
        return;
    // The range test must come first, as it guards the index. An inversion whose tone is 0 asks
    // nothing of the bass.
    if (slice->inversion <= 3 && tones[slice->inversion] != 0 &&
        PitchSlot(slice->voices[lowest].pitch) != PitchSlot(tones[slice->inversion]))
        SetVoiceToChordTone(slice, lowest);

    const int seventhClass = tones[3] != 0 && PitchSlot(tones[3]) != PitchSlot(tones[0]) ? PitchSlot(tones[3]) : 0;
    auto present = [slice](int pc) {
        for (const SliceVoice& r : slice->voices)
            if (r.pitch != 0 && PitchSlot(r.pitch) == pc)
                return true;
        return false;
    };
    // Compared by pitch class, so a tone counts in any octave. A chord without a seventh is
    // complete with three tones.
    const bool complete = present(PitchSlot(tones[0])) && present(PitchSlot(tones[1])) &&
                          present(PitchSlot(tones[2])) && (seventhClass == 0 || present(seventhClass));
    if (!complete)
        RevoiceDoubledNote(slice);
}

} // namespace CantavoCore
