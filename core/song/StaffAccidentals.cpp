// Accidental interpretation: notes that arrived as sounds (a MIDI file,
// recorded or transcribed playing) are spelled from their key and their
// melodic line, measure by measure. Only spellings change, never sounds:
// every move is between enharmonic spellings (6 codes apart) or octave
// equivalents of one spelling.

#include "core/song/Staff.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "framework/bridge/BridgeForwards.h"

#include <array>

namespace CantavoCore {

namespace {

// The semitone step from A (1 to 13; G double sharp is 13) of a spelled
// pitch class; 0 for a class that spells nothing.
int ChromaticStep(int code)
{
    static constexpr int kNaturalStep[7] = {1, 3, 4, 6, 8, 9, 11}; // A B C D E F G
    const int slot = PitchSlot(code);
    const int letter = LetterOfSlot(slot);
    if (letter < 0)
        return 0;
    const int step = kNaturalStep[letter] + AccidentalOffsetOfSlot(slot);
    return step <= 0 ? step + 12 : step;
}

// The accidental a spelling carries: 0 natural, 2 sharp, 3 flat, 4 double
// sharp, 5 double flat.
int SpellingAccidental(int code)
{
    const int accidental = AccidentalOfSlot(PitchSlot(code));
    return accidental == kAccidentalNatural || accidental == kAccidentalNone ? 0 : accidental;
}

bool IsRealPitch(int code)
{
    return code >= 1 && code <= kHighestPitchCode && !IsUnusedPitchCode(code) && ChromaticStep(code) != 0;
}

enum class Respelling { kKeep, kSharpToFlat, kFlatToSharp, kDoubleSharpToNatural, kDoubleFlatToNatural };

bool IsOrdinaryInterval(int code)
{
    static constexpr int kOrdinary[] = {14, 15, 24, 25, 34, 35, 42, 43, 52, 53, 62, 63, 72, 81, 82, 91, 92, 101, 102, 110, 119, 120};
    for (int ordinary : kOrdinary)
        if (code == ordinary)
            return true;
    return false;
}

// The choice between the spelling of the key (or measure) and its
// enharmonic neighbour, from the intervals to the previous note (ip) and
// to the next one (in) and the line's direction: bit 0 the next note lies
// lower, bit 1 the previous one lies higher.
Respelling ChooseRespelling(int a, int directions, int ip, int in, int nextPitch, int c)
{
    using R = Respelling;
    const bool close = in >= 1 && in <= 14;
    const bool close13 = in >= 1 && in <= 13;
    const auto ruleX = [&] {
        if (in != 6)
            return R::kKeep;
        return a == 3 ? R::kFlatToSharp : a == 5 ? R::kDoubleFlatToNatural : R::kKeep;
    };
    const auto ruleA = [&] {
        switch (a) {
        case 2: return close ? R::kKeep : R::kSharpToFlat;
        case 3: return R::kFlatToSharp;
        case 4: return close ? R::kKeep : R::kDoubleSharpToNatural;
        case 5: return R::kDoubleFlatToNatural;
        default: return R::kKeep;
        }
    };
    // The falling and the next-lower cases share their fallback; only the
    // flat's nearness differs.
    const auto byAccidental = [&](bool flatClose) {
        switch (a) {
        case 2: return R::kSharpToFlat;
        case 3: return flatClose ? R::kKeep : R::kFlatToSharp;
        case 4: return R::kDoubleSharpToNatural;
        case 5: return close ? R::kKeep : R::kDoubleFlatToNatural;
        default: return R::kKeep;
        }
    };
    switch (directions) {
    case 0:
        if (IsOrdinaryInterval(ip))
            return ruleX();
        if (ip == 6) {
            if (IsOrdinaryInterval(in))
                return R::kKeep;
            if (in == 6)
                return a == 3 ? R::kFlatToSharp : R::kKeep;
            return ruleA();
        }
        if (ip == 16) {
            if (nextPitch - c < 8)
                return R::kKeep;
            return a == 2 ? R::kSharpToFlat : a == 3 ? R::kFlatToSharp : a == 4 ? R::kDoubleSharpToNatural : R::kKeep;
        }
        return ruleA();
    case 1:
        if (IsOrdinaryInterval(ip))
            return R::kKeep;
        return byAccidental(close13);
    case 2:
        if (IsOrdinaryInterval(ip))
            return ruleX();
        if (ip == 6 || ip == 7 || ip == 16)
            return a == 3 ? R::kFlatToSharp : a == 5 ? R::kDoubleFlatToNatural : R::kKeep;
        return ruleA();
    default:
        if (ip == 14)
            return a == 2 && in == 6 ? R::kSharpToFlat : R::kKeep;
        if (IsOrdinaryInterval(ip))
            return R::kKeep;
        if (ip == 6) {
            if (a == 3)
                return in != 14 ? R::kFlatToSharp : R::kKeep;
            return a == 5 ? R::kDoubleFlatToNatural : R::kKeep;
        }
        return byAccidental(close);
    }
}

// The working state of one run.
struct Interpretation {
    ChordIdentifier identifier{::GetCurrentActivity()};
    std::array<int, 14> spell{}; // per chromatic step 1 to 13: the pitch class spelling it
    int previousStep = 0;
    int previousPitch = 0;
    int previousDiatonic = 0;

    void FillSpell(const KeyDefinition& key)
    {
        uint16_t row[13];
        Staff::ComputeKeySpelling(key, row);
        for (int k = 1; k <= 12; ++k)
            spell[static_cast<size_t>(k)] = PitchSlot(row[k]);
        spell[13] = spell[1]; // G double sharp sounds as A
    }

    // The interval code between two pitches less 500; 0 for none.
    int IntervalBetween(int a, int b)
    {
        uint16_t pair[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), 0, 0, 0, 0};
        const int code = identifier.IntervalCode(pair);
        return code > kIntervalCodeOffset ? code - kIntervalCodeOffset : 0;
    }
};

// The first note after the item whose pitch differs from c; null at a rest
// or the end.
StaffItem* NextDifferentNote(StaffItem* item, int c)
{
    for (StaffItem* next = item->GetNext(); next; next = next->GetNext()) {
        if (next->kind == kStaffItemRest)
            return nullptr;
        if (next->kind == kStaffItemNote && next->GetPitch() != c)
            return next;
    }
    return nullptr;
}

int AccidentalAt(const AccidentalTable& table, int step)
{
    return step >= 1 && static_cast<size_t>(step) < table.size() ? table[static_cast<size_t>(step)] : 0;
}

int SoundOf(int code)
{
    return PitchToKeyNumber(static_cast<uint16_t>(code));
}

// The code with the spelling (pitch class) of `spelling` that sounds as
// `sound`, nearest first; 0 when that spelling of the sound lies outside
// the codes in use (G double sharp below the lowest A).
int SpellAs(int sound, int spelling)
{
    const int near = NearestOctaveEquivalent(sound, spelling);
    for (int candidate : {near, near - kPitchCodesPerOctave, near + kPitchCodesPerOctave})
        if (IsRealPitch(candidate) && SoundOf(candidate) == SoundOf(sound))
            return candidate;
    return 0;
}

// The enharmonic spelling `offset` codes away when it exists, else the pitch.
int MovedIfReal(int pitch, int offset)
{
    const int moved = SpellAs(pitch, PitchSlot(pitch + offset));
    return moved ? moved : pitch;
}

} // namespace

void Staff::InterpretAccidentals()
{
    Interpretation run;
    key = KeyDefinition{1, 0, 0, 0};
    if (StaffItem* first = FindKeyItemAt(1))
        first->GetKey(&key);
    run.FillSpell(key);
    ResetAccidentalsToKeyInForce();

    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar) {
            run.FillSpell(key);
            ResetAccidentalsToKeyInForce();
            continue;
        }
        if (item->kind == kStaffItemKeySignature) {
            item->GetKey(&key);
            run.FillSpell(key);
            ResetAccidentalsToKeyInForce();
            continue;
        }
        if (item->kind != kStaffItemNote || item->IsTiedBackward())
            continue;

        // 1. The key's (or the measure's) spelling of the note's sound. A
        // code that spells nothing, or whose spelling would leave the range,
        // is passed over as it is.
        const int p = item->GetPitch();
        const int s = IsRealPitch(p) ? ChromaticStep(p) : 0;
        if (s == 0)
            continue;
        int c = SpellAs(p, run.spell[static_cast<size_t>(s)]);
        if (c == 0)
            continue;
        const int a = SpellingAccidental(c);
        const int d = PitchLetterIndex(c);

        // 2. The accidental the note would show in this measure.
        int shown;
        if (s == run.previousStep) {
            if (const int aligned = AlignEnharmonicOctave(run.previousPitch, c); aligned && SpellAs(c, aligned) == aligned)
                c = aligned;
            shown = a;
        } else {
            const int t = AccidentalAt(accidentalState, d);
            shown = a != 0 || a == t ? t : 1;
        }
        // 3.
        item->SetPitch(c);

        // 4-6. A note that needs an accidental is judged by its neighbours.
        int nextPitch = 0;
        int directions = 0;
        if (shown != a) {
            int in = 0;
            if (StaffItem* next = NextDifferentNote(item, c)) {
                nextPitch = next->GetPitch();
                if (nextPitch != 0) {
                    const int nextStep = PitchLetterIndex(nextPitch);
                    if (nextStep < d || (nextStep == d && nextPitch < c))
                        directions |= 1;
                    in = run.IntervalBetween(c, nextPitch);
                }
            }
            int ip = 0;
            if (run.previousPitch != 0) {
                if (run.previousDiatonic > d || (run.previousDiatonic == d && run.previousPitch > c))
                    directions |= 2;
                ip = run.IntervalBetween(c, run.previousPitch);
            }
            switch (ChooseRespelling(a, directions, ip, in, nextPitch, c)) {
            case Respelling::kKeep:
                break;
            case Respelling::kSharpToFlat:
                c += 6;
                shown = 3;
                break;
            case Respelling::kFlatToSharp:
                c -= 6;
                shown = 2;
                break;
            case Respelling::kDoubleSharpToNatural:
                c += 6;
                shown = 1;
                break;
            case Respelling::kDoubleFlatToNatural:
                c -= 6;
                shown = 1;
                break;
            }
        }

        // 7. The final spelling; spellings that are never shown give way
        // to their neighbours.
        const int present = item->GetPitch();
        int pitch = present;
        if (const int candidate = SpellAs(present, PitchSlot(c)))
            pitch = candidate;
        switch (PitchSlot(pitch)) {
        case 13: case 36: // B and E double sharp
            pitch = MovedIfReal(pitch, 6);
            break;
        case 16: case 39: // C and F double flat
            pitch = MovedIfReal(pitch, -6);
            break;
        default:
            break;
        }
        if (shown == 4 && (directions & 1))
            pitch = MovedIfReal(pitch, 6);
        else if (shown == 5 && (directions & 2))
            pitch = MovedIfReal(pitch, -6);
        item->SetPitch(pitch);

        // 8. What the rest of the measure keeps.
        const int finalStep = ChromaticStep(pitch);
        run.spell[static_cast<size_t>(finalStep)] = PitchSlot(pitch);
        run.previousStep = finalStep;
        if (shown != 0) {
            const int step = PitchLetterIndex(pitch);
            if (step >= 1 && static_cast<size_t>(step) < accidentalState.size())
                accidentalState[static_cast<size_t>(step)] = static_cast<uint8_t>(shown);
        }
        // 9-10. The chord's spelling may change its notes again (C sharp
        // and E, not D flat and E), so the ties pass on the spellings it
        // leaves, every member's to its own tied copy.
        if (item->HasNextInChord()) {
            item->IdentifyChord(&run.identifier);
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                const int memberPitch = member->GetPitch();
                if (member->kind == kStaffItemNote && IsRealPitch(memberPitch))
                    run.spell[static_cast<size_t>(ChromaticStep(memberPitch))] = PitchSlot(memberPitch);
            }
        }
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote && member->IsTiedForward())
                PropagatePitchAlongTie(member);
        // 11. A repeated note is judged against the note after the repetitions.
        if (nextPitch != pitch) {
            run.previousPitch = pitch;
            run.previousDiatonic = PitchLetterIndex(pitch);
        }
    }
}

void Staff::PropagatePitchAlongTie(StaffItem* note)
{
    if (!note)
        return;
    const int pitch = note->GetPitch();
    for (StaffItem* next = note->NextNoteInVoice(); next; next = next->NextNoteInVoice()) {
        // The tied copy is the note of the same sound in the next chord of
        // the voice; only a respelling of that sound is passed on.
        StaffItem* copy = nullptr;
        for (StaffItem* member = next; member && !copy; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote && member->IsTiedBackward() && SoundOf(member->GetPitch()) == SoundOf(pitch))
                copy = member;
        if (!copy)
            break;
        copy->SetPitch(pitch);
        if (!copy->IsTiedForward())
            break;
    }
}

} // namespace CantavoCore
