// Moving through the music from a note, its voices, the accidental it must
// show, its scale degree, its notations and the slur that ends at it.
#include "core/items/ChordMembers.h"
#include "core/music/KeyArithmetic.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/system/Random.h"

#include <array>
#include <cmath>

namespace CantavoCore {

namespace {

// Degree codes by pitch slot (rows) and key signature (columns), built from
// the rule: the major key of the signature gives each letter its degree.
struct DegreeTable {
    std::array<std::array<int8_t, 16>, kPitchCodesPerOctave> codes{};
    DegreeTable()
    {
        const int16_t* steps = ScaleSteps(kScaleMajor);
        for (int column = 0; column < 16; ++column) {
            const int tonic = TonicSlotForSignature(kScaleMajor, column);
            const int tonicLetter = LetterOfSlot(tonic);
            if (tonicLetter < 0)
                continue;
            for (int slot = 0; slot < kPitchCodesPerOctave; ++slot) {
                const int letter = LetterOfSlot(slot);
                if (letter < 0)
                    continue;
                const int degree = (letter - tonicLetter + 7) % 7 + 1;
                const int expected = (tonic + steps[degree - 1]) % kPitchCodesPerOctave;
                // The same letter's slots are consecutive, so the difference
                // is the alteration of the degree.
                const int difference = slot - expected;
                if (difference >= -1 && difference <= 1)
                    codes[static_cast<size_t>(slot)][static_cast<size_t>(column)] =
                        static_cast<int8_t>(3 * degree - 1 + difference);
            }
        }
    }
};

const DegreeTable& Degrees()
{
    static const DegreeTable table;
    return table;
}

// Accidental code of a pitch with natural as 0 (2 sharp, 3 flat, 4 double
// sharp, 5 double flat).
int AccidentalCodeOfPitch(int code)
{
    const PitchCodeFacts* facts = FactsOfPitchCode(code);
    const int accidental = facts ? facts->accidental : AccidentalOfSlot(code % kPitchCodesPerOctave);
    return accidental >= kAccidentalSharp && accidental <= kAccidentalDoubleFlat ? accidental : 0;
}

int LetterStepOfPitch(int code)
{
    const PitchCodeFacts* facts = FactsOfPitchCode(code);
    return facts ? facts->step : PitchLetterIndex(code);
}


} // namespace

int NoteDegreeCode(int pitchCode, int keySignature)
{
    if (pitchCode <= 0 || keySignature < 0 || keySignature > 15)
        return 0;
    return Degrees().codes[static_cast<size_t>(pitchCode % kPitchCodesPerOctave)][static_cast<size_t>(keySignature)];
}

// ---- navigation ---------------------------------------------------------------

StaffItem* StaffItemNote::GetNextNote()
{
    for (StaffItem* item = GetNext(); item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

StaffItem* StaffItemNote::PreviousNote()
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

StaffItem* StaffItemNote::NextNoteInVoice()
{
    for (StaffItem* item = GetNext(); item; item = item->GetNext())
        if (StaffItem* member = ChordMembers::NoteOfVoice(item, voice))
            return member;
    return nullptr;
}

StaffItem* StaffItemNote::PreviousNoteInVoice()
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious())
        if (StaffItem* member = ChordMembers::NoteOfVoice(item, voice))
            return member;
    return nullptr;
}

StaffItem* StaffItemNote::PreviousNoteOrRestOfVoice(int forVoice)
{
    return ChordMembers::PreviousNoteOrRestOfVoice(this, forVoice);
}

StaffItem* StaffItemNote::PreviousInMeasureOfVoice(int forVoice)
{
    return ChordMembers::PreviousInMeasureOfVoice(this, forVoice);
}

StaffItem* StaffItemNote::PreviousInVoiceWithinMeasure()
{
    return ChordMembers::PreviousInVoiceWithinMeasure(this, voice);
}

StaffItem* StaffItemNote::FindChordMemberByVoice(int forVoice) { return ChordMembers::OfVoice(Head(), forVoice); }

StaffItem* StaffItemNote::FindNextByVoice(int forVoice) { return ChordMembers::NextOfVoice(this, forVoice); }

StaffItem* StaffItemNote::FirstNoteOfTie()
{
    if (!IsTiedBackward())
        return this;
    StaffItem* result = this;
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious()) {
        if (!IsNoteOrRestKind(item->kind))
            continue; // bar lines and other marks stand between tied notes
        StaffItem* member = ChordMembers::NoteOrRestOfVoice(item, voice);
        if (!member || member->kind != kStaffItemNote || !member->IsTiedForward())
            return result;
        if (!member->IsTiedBackward())
            return member;
        result = member;
    }
    return result;
}

StaffItem* StaffItemNote::LastNoteOfTie()
{
    for (StaffItem* note = GetNextNote(); note; note = note->GetNextNote()) {
        for (StaffItem* member = note->GetChordHead(); member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote || member->GetVoice() != voice)
                continue;
            if (!member->IsTiedBackward())
                return nullptr;
            if (!member->IsTiedForward())
                return member;
        }
    }
    return nullptr;
}

StaffItem* StaffItemNote::SlurEndNote()
{
    if (!(flags & kItemSlurStart))
        return nullptr;
    for (StaffItem* note = NextNoteInVoice(); note; note = note->NextNoteInVoice()) {
        if (note->flags & kItemSlurEnd)
            return note;
        if (note->flags & kItemSlurStart)
            return nullptr;
    }
    return nullptr;
}

StaffItem* StaffItemNote::SlurStartNote()
{
    if (!(flags & kItemSlurEnd))
        return nullptr;
    for (StaffItem* note = PreviousNoteInVoice(); note; note = note->PreviousNoteInVoice()) {
        if (note->flags & kItemSlurStart)
            return note;
        if (note->flags & kItemSlurEnd)
            return nullptr;
    }
    return nullptr;
}

StaffItem* StaffItemNote::NextSyllableNote(int forVoice)
{
    const bool beamsAsSlurs = staff && staff->vocalStyle;
    for (StaffItem* item = GetNext(); item; item = item->GetNext()) {
        for (StaffItem* member = item->GetChordHead(); member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote || member->IsTiedBackward())
                continue;
            if ((member->flags & (kItemSlurContinue | kItemSlurStart)) == kItemSlurContinue)
                continue;
            if (beamsAsSlurs && !member->RepairBeamStart() && member->IsBeamed())
                continue;
            if (forVoice == 0 || member->GetVoice() == forVoice)
                return member;
        }
    }
    return nullptr;
}

// ---- voices --------------------------------------------------------------------

int StaffItemNote::GetVoice() { return voice; }
void StaffItemNote::SetVoice(int newVoice) { voice = ChordMembers::HeldVoice(newVoice); }

void StaffItemNote::ClearVoiceArray()
{
    // A note without its record reads no voices' positions already.
    if (passFields.Has())
        for (uint32_t& end : passFields.ForWrite().voiceEnds)
            end = 0;
}

void StaffItemNote::FillVoiceArray(uint32_t positions[9], ChordMembers::VoiceLookback* lookback)
{
    if (positions)
        ChordMembers::FillVoiceEnds(this, VoiceEndsForWrite(), positions, lookback);
}

int StaffItemNote::VoiceEnteringChord() { return ChordMembers::VoiceEnteringChord(this, VoiceEnds(), voice); }

bool StaffItemNote::IsVoiceAbove(int forVoice)
{
    if (forVoice < 1 || forVoice > 8 || voice < 1 || voice > 8)
        return false;
    const uint32_t* const ends = VoiceEnds();
    return ends[forVoice] > ends[voice];
}

int StaffItemNote::LowerVoiceOf(int forVoice)
{
    if (forVoice < 1 || forVoice > 8 || voice < 1 || voice > 8)
        return forVoice;
    const uint32_t* const ends = VoiceEnds();
    return ends[voice] < ends[forVoice] ? voice : forVoice;
}

int StaffItemNote::VoiceForInsertion(int forVoice)
{
    return ChordMembers::VoiceForInsertion(Head(), VoiceEnds(), forVoice);
}

int StaffItemNote::VoiceOfLongestMember() { return ChordMembers::VoiceOfLongest(Head()); }

int StaffItemNote::VoiceOfShortestMember()
{
    StaffItem* head = Head();
    int bestVoice = head->GetVoice();
    int32_t shortest = head->GetDurationTicks();
    for (StaffItem* member = head->GetNextInChord(); member; member = member->GetNextInChord())
        if (member->GetDurationTicks() < shortest) {
            shortest = member->GetDurationTicks();
            bestVoice = member->GetVoice();
        }
    return bestVoice;
}

bool StaffItemNote::MembersLastLikeVoice(int forVoice)
{
    return ChordMembers::MembersLastLikeVoice(Head(), forVoice);
}

void StaffItemNote::SetVoiceForChord(int newVoice)
{
    if (voice == newVoice)
        return;
    if (!Head()->GetNextInChord()) {
        voice = newVoice;
        return;
    }
    StaffItem* holder = ChordMembers::NoteOfVoice(Head(), newVoice);
    if (!holder || holder == this)
        return;
    holder->SetVoice(voice);
    voice = newVoice;
}

void StaffItemNote::SetVoiceOfChord(int newVoice)
{
    if (voice == newVoice)
        return;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        if (member == this || member->kind != kStaffItemNote || member->GetVoice() != newVoice)
            continue;
        if (member->GetDurationTicks() != GetDurationTicks())
            continue;
        member->SetVoice(voice);
        voice = newVoice;
        return;
    }
}

void StaffItemNote::MergeChordVoices(StaffItem* otherFirst, int n)
{
    ChordMembers::Merge(Head(), otherFirst, voice, n);
}

void StaffItemNote::UnifyChordDuration()
{
    StaffItem* byVoice[9] = {};
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        const int v = member->GetVoice();
        if (v >= 1 && v <= 8)
            byVoice[v] = member;
    }
    int lowest = 0;
    for (int v = 1; v <= 8; ++v)
        if (byVoice[v]) {
            lowest = v;
            break;
        }
    if (lowest == 0 || lowest == 8)
        return;
    StaffItem* chosen = byVoice[lowest];
    if (!IsNoteOrRestKind(chosen->kind)) {
        chosen = byVoice[lowest + 1];
        if (!chosen)
            return;
    }
    const uint16_t value = static_cast<uint16_t>(chosen->itemCode) & 0x6007;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        if (!IsNoteOrRestKind(member->kind))
            continue;
        const uint16_t own = static_cast<uint16_t>(member->itemCode);
        member->SetDurationCode(static_cast<uint16_t>((own & ~0x6007) | value));
    }
}

void StaffItemNote::TopMemberToVoiceOne()
{
    StaffItem* top = nullptr;
    double y = 5000;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->Marks().frameRect.origin.y < y) {
            y = member->Marks().frameRect.origin.y;
            top = member;
        }
    if (top)
        top->SetVoice(1);
}

StaffItem* StaffItemNote::FirstChordMemberWithSlurStart()
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->flags & kItemSlurStart)
            return member;
    return nullptr;
}

bool StaffItemNote::ChordHasSlurStartFlag() { return FirstChordMemberWithSlurStart() != nullptr; }

// ---- beam queries ----------------------------------------------------------------

bool StaffItemNote::IsBeamBegin(int level)
{
    if (!HasFlag() || !(flags & kItemBeamStart) || level < 4 || level > 7)
        return false;
    return (beamLevels >> (2 * (level - 4) + 1)) & 1;
}

bool StaffItemNote::IsBeamContinue(int level)
{
    if (!HasFlag() || !(flags & kItemBeamStart) || level < 4 || level > 7)
        return false;
    return ((beamLevels >> (2 * (level - 4))) & 3) == 0;
}

bool StaffItemNote::IsBeamEnd(int level)
{
    if (!HasFlag() || !(flags & kItemBeamStart) || level < 4 || level > 7)
        return false;
    return ((beamLevels >> (2 * (level - 4))) & 3) == 1;
}

// ---- accidentals ------------------------------------------------------------------

namespace {
// A note's pitch code, its spelling's accidental and the one its table holds
// for the letter.
struct SpellingAgainstTable {
    int code;
    int acc;
    int state;
};

// Per code with a table entry, its letter step and its spelling's accidental
// (AccidentalCodeOfPitch) side by side: every pass checks every note.
struct SpellingFacts {
    int16_t step = 0;
    uint8_t acc = 0;
};
const std::array<SpellingFacts, kPitchTableSize> kSpellingFacts = [] {
    std::array<SpellingFacts, kPitchTableSize> table{};
    for (int code = 0; code < kPitchTableSize; ++code)
        table[static_cast<size_t>(code)] = SpellingFacts{static_cast<int16_t>(LetterStepOfPitch(code)),
                                                         static_cast<uint8_t>(AccidentalCodeOfPitch(code))};
    return table;
}();

[[gnu::always_inline]] inline bool HasSpellingFacts(int code) { return code >= 0 && code < kPitchTableSize; }

[[gnu::always_inline]] inline int AccidentalCodeOf(int code)
{
    return HasSpellingFacts(code) ? kSpellingFacts[static_cast<size_t>(code)].acc : AccidentalCodeOfPitch(code);
}

[[gnu::always_inline]] inline SpellingAgainstTable SpellingOf(const StaffItemNote& note)
{
    const int code = note.pitch.GetCode();
    int step = 0;
    int acc = 0;
    if (HasSpellingFacts(code)) {
        const SpellingFacts& facts = kSpellingFacts[static_cast<size_t>(code)];
        step = facts.step;
        acc = facts.acc;
    } else {
        step = LetterStepOfPitch(code);
        acc = AccidentalCodeOfPitch(code);
    }
    const int state =
        step >= 0 && static_cast<size_t>(step) < kAccidentalTableSize ? note.accidentalState[static_cast<size_t>(step)] : 0;
    return SpellingAgainstTable{code, acc, state};
}
} // namespace

[[gnu::always_inline]] inline int StaffItemNote::NeedsAccidentalInPlace(Staff* onStaff)
{
    // A chord's head or a note alone, with no sign asked for and no tie
    // into it, shows its spelling's sign where the table holds another: the
    // common case, decided here.
    if ((flags & (kItemShowAccidental | kItemTiedBackward)) || chordHead != this)
        return ShownAccidental(onStaff);
    const auto [code, acc, state] = SpellingOf(*this);
    int shown = state == acc ? 0 : acc == 0 ? kSignNatural : acc;
    if (shown == state)
        shown = 0;
    return KeepShownAccidental(shown);
}

int StaffItemNote::NeedsAccidental(Staff* onStaff) { return NeedsAccidentalInPlace(onStaff); }

int StaffItemNote::ShownAccidental(Staff* onStaff)
{
    const auto [code, acc, state] = SpellingOf(*this);
    int shown = 0;
    if (flags & kItemShowAccidental) {
        shown = acc == 0 ? kSignNatural : acc;
    } else if (state == acc) {
        shown = 0;
    } else if (flags & kItemTiedBackward) {
        shown = 0;
        if (onStaff)
            onStaff->SetAccidentalState(code, static_cast<uint8_t>(acc));
    } else {
        shown = acc == 0 ? kSignNatural : acc;
        for (StaffItem* member = Head(); member && member != this; member = member->GetNextInChord()) {
            StaffItemNote* earlier = AsNote(member);
            if (!earlier || earlier->pitch.GetCode() != code)
                continue;
            shown = 0;
            if (earlier->headOffset > 0 && earlier->accidentalOffset == 0) {
                earlier->accidentalOffset = earlier->headOffset;
                // A check of the chord again would move it again after the
                // earlier member's own check cleared it.
                if (onStaff)
                    ++onStaff->walkedAccidentals.offsetsMoved;
            }
        }
        if (shown == state)
            shown = 0;
    }
    return KeepShownAccidental(shown);
}

// Every reindexing asks it of every chord: the note's own test is made in
// place and the links are the notes' own.
void StaffItemNote::CheckAccidentalsForChord(Staff* onStaff)
{
    for (StaffItem* member = Head(); member;) {
        StaffItemNote* note = AsNote(member);
        if (!note) {
            member = member->GetNextInChord();
            continue;
        }
        if (note->NeedsAccidentalInPlace(onStaff) != 0 && onStaff)
            onStaff->SetAccidentalState(note->pitch.GetCode(), static_cast<uint8_t>(AccidentalCodeOf(note->pitch.GetCode())));
        member = note->nextInChord;
    }
}

void StaffItemNote::SetGeometryForChord(const AccidentalTable& state) { ChordMembers::SetNoteGeometry(Head(), state); }


// ---- degrees and labels -------------------------------------------------------------

int StaffItemNote::GetDegreeCode()
{
    return NoteDegreeCode(pitch.GetCode(), keyInForce.keySignature);
}

void StaffItemNote::LabelWithDegree(bool solfege)
{
    int code = GetDegreeCode();
    if (code == 0)
        return;
    if (!solfege && keyInForce.scale != kScaleMajor)
        code = code < 16 ? code + 6 : code - 15;
    SetLabelText(GetLocalizedListString(solfege ? 3970 : 3980, code));
    SetLabelKind(static_cast<uint32_t>(code));
}

void StaffItemNote::LabelWithPitchName()
{
    const int code = pitch.GetCode();
    if (code % kPitchCodesPerOctave == 0)
        return;
    SetLabelText(GetLocalizedListString(256, code % kPitchCodesPerOctave));
}

bool StaffItemNote::IsTonicOrDominant()
{
    const int sounding = GetPitch() % kPitchCodesPerOctave;
    const int tonic = GetKeyTonic(&keyInForce) % kPitchCodesPerOctave;
    return sounding == tonic || sounding == (tonic + 31) % kPitchCodesPerOctave;
}

int StaffItemNote::GetChordPitches(uint16_t out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = 0;
    int count = 0;
    for (StaffItem* member = Head(); member && count < 8; member = member->GetNextInChord()) {
        if (member->kind != kStaffItemNote || member->GetPitch() == 0)
            continue;
        out[count++] = static_cast<uint16_t>(member->GetPitch());
    }
    return count;
}

// ---- notations ----------------------------------------------------------------------------

bool StaffItemNote::HasNotations()
{
    if (tuplet || IsTiedForward() || IsTiedBackward())
        return true;
    if (flags & (kItemTupletLast | kItemSlurStart | kItemSlurEnd))
        return true;
    return (articulations & 0xF00) != 0;
}

bool StaffItemNote::IsSlurMiddle() { return (flags & (kItemSlurStart | kItemSlurContinue)) == kItemSlurContinue; }

void StaffItemNote::MakeGrace()
{
    flags |= kItemGrace;
    flags &= ~static_cast<uint32_t>(kItemCue);
    graceMode = kGraceBefore;
}

void StaffItemNote::MakeCue()
{
    flags |= kItemGrace | kItemCue;
    graceMode = 0;
}

void StaffItemNote::ClearGraceAndCue()
{
    flags &= ~static_cast<uint32_t>(kItemMeasureFiller | kItemVisualOnly | kItemGrace | kItemSystemHeader | kItemCue);
    graceMode = 0;
}

void StaffItemNote::CopyGraceCueFrom(StaffItem* item)
{
    if (!item)
        return;
    constexpr uint32_t mask = kItemVisualOnly | kItemGrace | kItemCue;
    flags = (flags & ~mask) | (item->flags & mask);
    if (StaffItemNote* note = AsNote(item))
        graceMode = note->graceMode;
    else
        graceMode = 0;
}

bool StaffItemNote::IsGrace() { return graceMode != 0 && (flags & kItemGrace); }
bool StaffItemNote::IsGraceSoundingBefore() { return IsGrace() && (graceMode & kGraceBefore); }
bool StaffItemNote::IsGraceWithSlash() { return IsGrace() && (graceMode & kGraceSlash); }
bool StaffItemNote::IsNotCue() { return !(flags & kItemCue); }

// ---- slurs -----------------------------------------------------------------------------------

void StaffItemNote::MoveBy(float dx, float dy)
{
    NoteSlurDrawing& slur = SlurForWrite();
    slur.slurStartOffset.x += dx;
    slur.slurStartOffset.y += dy;
}

void StaffItemNote::ClearSlurFlags()
{
    if (Rare().slur.Has()) {
        NoteSlurDrawing& slur = SlurForWrite();
        slur.slurControlOffset = Platform::CGPoint{};
        slur.slurCurveAutomatic = false;
        slur.slurSide = 0;
    }
    flags &= ~static_cast<uint32_t>(kItemSlurStart | kItemSlurContinue | kItemSlurEnd);
}

namespace {
// The control point's distance from the slur's chord: the curve's middle
// stands half as far, two staff spaces.
constexpr double kMaxSlurBend = 48.0;

// How far a slur of horizontal length d bends, signed by the start note's
// stem direction c; a long slur bends no deeper than a short phrase's.
double SlurBend(int c, double d)
{
    const double h = d < 31 ? c * d / 3.0 : c * d * 0.25;
    return std::clamp(h, -kMaxSlurBend, kMaxSlurBend);
}

// The control point, from s, of a curve from s to e whose control point
// stands h from the chord se.
Platform::CGPoint SlurControlVector(const Platform::CGPoint& s, const Platform::CGPoint& e, double h)
{
    double a = std::atan2(s.y - e.y, e.x - s.x);
    if (a == 0)
        a = 0.01;
    double half = (s.y - e.y) / std::sin(a) * 0.5;
    if (half == 0)
        half = (e.x - s.x) * 0.5;
    const double t = std::atan(h / half) * 57.29579;
    const double r = half / std::sin((90 - t) * 3.141592 / 180);
    const double b = t * 3.141592 / 180 + a;
    return Platform::CGPoint{r * std::cos(b), -r * std::sin(b)};
}
} // namespace

namespace {
// How far past a head or stem tip a slur passes.
constexpr double kSlurClearance = 3.0;
// The deepest a curve bends to clear the notes under it.
constexpr double kMaxClearingBend = 3 * kMaxSlurBend;

// The side a slur of one voice bends to, from its start note's stem: below
// (1, y runs down) for a stem up or not set, above (-1) for a stem down.
int StemSlurSide(StaffItem* startNote) { return startNote->GetStemDirection() < 1 ? 1 : -1; }

// Where another voice sounds on the staff while a slur runs, the slur keeps
// to its own voice's side, clear of the other's notes: above for the upper
// voice (the lowest number among those sounding), below for a lower one.
// 0 when no other voice sounds.
int VoiceSlurSide(StaffItem* startNote, StaffItem* endNote)
{
    const int ownVoice = startNote->GetVoice();
    const int32_t from = startNote->GetTime();
    const int32_t to = std::max(endNote->GetTime() + endNote->GetDurationTicks(), from + 1);
    // A note held into the slur starts in the slur's first measure.
    StaffItem* first = startNote->GetChordHead() ? startNote->GetChordHead() : startNote;
    while (first->previous && first->previous->kind != kStaffItemBar)
        first = first->previous;
    StaffItem* last = endNote->GetChordHead() ? endNote->GetChordHead() : endNote;
    bool pastEnd = false;
    int side = 0;
    for (StaffItem* item = first; item; item = item->next) {
        const bool timed = item->kind == kStaffItemNote || item->kind == kStaffItemRest;
        if (pastEnd && (item->kind == kStaffItemBar || (timed && item->GetTime() >= to)))
            break;
        pastEnd = pastEnd || item == last;
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote || (member->flags & kItemHidden) || member->GetPitch() == 0)
                continue;
            const int other = member->GetVoice();
            const int32_t at = member->GetTime();
            if (other == ownVoice || at >= to || at + member->GetDurationTicks() <= from)
                continue;
            if (other < ownVoice)
                return 1;
            side = -1;
        }
    }
    return side;
}

// The sign of a slur's bend, as a stem direction gives it: against the
// side, but level (before clearing) below a start without a stem direction.
int SlurBendSign(StaffItem* startNote, int side) { return startNote->GetStemDirection() == 0 && side > 0 ? 0 : -side; }

Platform::CGPoint QuadPoint(const Platform::CGPoint& s, const Platform::CGPoint& c, const Platform::CGPoint& e,
                            double t)
{
    const double u = 1 - t;
    return {u * u * s.x + 2 * t * u * c.x + t * t * e.x, u * u * s.y + 2 * t * u * c.y + t * t * e.y};
}

// The curve's parameter at x, for a curve that runs left to right; -1 when
// x lies outside it.
double QuadParameterAt(const Platform::CGPoint& s, const Platform::CGPoint& c, const Platform::CGPoint& e, double x)
{
    if (!(x > s.x && x < e.x))
        return -1;
    double low = 0;
    double high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (QuadPoint(s, c, e, mid).x < x ? low : high) = mid;
    }
    return (low + high) / 2;
}

// How far the control point v (from s) of the curve s to e, in the
// layout's places, moves to that side so that the curve clears the heads
// and stem tips of the voice's notes from `first` on, while `within`: where
// a note stands in the curve's way, by what the curve lacks there.
template <typename Within>
double ClearingLift(int voice, const Platform::CGPoint& s, const Platform::CGPoint& v, const Platform::CGPoint& e,
                    int side, StaffItem* first, Within within)
{
    double lift = 0;
    for (StaffItem* between = first; between && within(between); between = between->NextNoteInVoice()) {
        for (StaffItem* member = between->GetChordHead() ? between->GetChordHead() : between; member;
             member = member->GetNextInChord()) {
            StaffItemNote* note = AsNote(member);
            if (!note || note->GetVoice() != voice || (note->flags & kItemHidden) || note->GetPitch() == 0)
                continue;
            const double top = note->HeadTopInStaff();
            const double headEdge = side > 0 ? top + 12 : top;
            const Platform::CGPoint anchor = note->SlurAnchor(side, false);
            const double reach = side * std::max(side * headEdge, side * (top + anchor.y - side * 4.0));
            const double need = reach + side * kSlurClearance;
            for (const double x : {note->layoutX + 0.0, note->layoutX + 6.0, note->layoutX + 12.0}) {
                const Platform::CGPoint control{s.x + v.x, s.y + v.y + side * lift};
                const double t = QuadParameterAt(s, control, e, x);
                if (t < 0)
                    continue;
                const double lacking = side * (need - QuadPoint(s, control, e, t).y);
                if (lacking > 0)
                    lift += lacking / std::max(2 * t * (1 - t), 0.25);
            }
        }
    }
    return side * std::min(lift, kMaxClearingBend);
}
} // namespace

Platform::CGPoint StaffItemNote::SlurAnchor(int side, bool atEnd)
{
    const double x = atEnd ? 4 : 7;
    const bool stemToward = durationType >= kHalf && !(flags & kItemNoStem) && stemDirection == side;
    if (stemToward)
        return {x, 6 + side * (stemLength + 4.0)};
    return {x, side > 0 ? 16.0 : -5.0};
}

int StaffItemNote::SlurSideFrom(StaffItem* startNote)
{
    if (Slur().slurSide != 0)
        return Slur().slurSide;
    const int side = VoiceSlurSide(startNote, this);
    return side != 0 ? side : StemSlurSide(startNote);
}

Platform::CGPoint StaffItemNote::LaidOutSlurControl(StaffItem* startNote, int side)
{
    const int c = SlurBendSign(startNote, side);
    StaffItemNote* start = AsNote(startNote);
    // Both ends on the slur's side, each past its head or its stem's tip;
    // heights from the pitches, the same before a drawing as after, so a
    // curve read from a file can be laid out again alike.
    const Platform::CGPoint startAnchor = start ? start->SlurAnchor(side, false) : Platform::CGPoint{7, side > 0 ? 16.0 : -5.0};
    const Platform::CGPoint endAnchor = SlurAnchor(side, true);
    const double startTop = start ? start->HeadTopInStaff() : std::trunc(startNote->Marks().frame.origin.y) - startNote->systemHeight;
    const int32_t d = layoutX - startNote->layoutX;
    double h = SlurBend(c, d);
    // The leap from the start to the next note of its line deepens the bend.
    StaffItem* p = VoiceSlurSide(startNote, this) != 0 ? startNote->NextNoteInVoice() : startNote->GetNextNote();
    if (p && p != this) {
        if (c < 1 && startNote->GetPitch() - p->GetPitch() > 8)
            h = std::max(-0.5 * d, -kMaxSlurBend);
        else if (c >= 1 && p->GetPitch() - startNote->GetPitch() > 8)
            h = std::min(0.5 * d, kMaxSlurBend);
    }
    const Platform::CGPoint s{startNote->layoutX + startAnchor.x, startTop + startAnchor.y};
    const Platform::CGPoint e{layoutX + endAnchor.x, HeadTopInStaff() + endAnchor.y};
    Platform::CGPoint v = SlurControlVector(s, e, h);

    // The curve passes over (or under) the heads and stem tips of the notes
    // of its voice between its ends.
    v.y += ClearingLift(voice, s, v, e, side, startNote->NextNoteInVoice(), [&](StaffItem* between) {
        return between != this && between->layoutX < layoutX;
    });
    return v;
}

// A piece of a slur split at a system break, from page point s to e,
// bent as a slur of its length and out past the notes of the slur's voice
// on its system. `layoutS` is where s stands in the layout's places.
Platform::CGPoint StaffItemNote::SlurHalfControl(StaffItem* startNote, int side, const Platform::CGPoint& s,
                                                 const Platform::CGPoint& e, const Platform::CGPoint& layoutS,
                                                 bool first)
{
    Platform::CGPoint v = SlurControlVector(s, e, SlurBend(SlurBendSign(startNote, side), e.x - s.x));
    const Platform::CGPoint layoutE{layoutS.x + e.x - s.x, layoutS.y + e.y - s.y};
    StaffItem* from = startNote->NextNoteInVoice();
    const int32_t system = first ? startNote->systemIndex : systemIndex;
    if (!first) {
        from = this;
        for (StaffItem* before = PreviousNoteInVoice(); before && before->systemIndex == system && before != startNote;
             before = before->PreviousNoteInVoice())
            from = before;
    }
    v.y += ClearingLift(voice, layoutS, v, layoutE, side, from, [&](StaffItem* between) {
        return between != this && between->systemIndex == system;
    });
    return Platform::CGPoint{s.x + v.x, s.y + v.y};
}

void StaffItemNote::LayoutSlurCurve(StaffItem* startNote)
{
    flags |= kItemSlurEnd;
    const NoteSlurDrawing& laid = Slur();
    const bool laidOut = laid.slurControlOffset.x != 0 || laid.slurControlOffset.y != 0;
    if (!startNote)
        return;
    if (laidOut && !laid.slurCurveAutomatic) {
        // A curve a file brought is the layout's when the layout would have
        // made it so (as the record rounds it); one dragged keeps its shape.
        if (!laid.slurCurveRead)
            return;
        NoteSlurDrawing& read = SlurForWrite();
        read.slurCurveRead = false;
        const int voiceSide = VoiceSlurSide(startNote, this);
        const int stemSide = StemSlurSide(startNote);
        // Laid out with the voices' side, or (saved before the voices had
        // their sides) with the start's stem side.
        const auto laidOutOn = [&](int side) {
            const Platform::CGPoint v = LaidOutSlurControl(startNote, side);
            return RoundedHalfAway(v.x) == read.slurControlOffset.x && RoundedHalfAway(v.y) == read.slurControlOffset.y;
        };
        if (!laidOutOn(voiceSide != 0 ? voiceSide : stemSide) && (voiceSide == 0 || !laidOutOn(stemSide))) {
            // Shaped by hand: on the side its control point bends to.
            read.slurSide = static_cast<int8_t>(stemSide);
            if (voiceSide != 0 && voiceSide != stemSide && BendsToward(startNote, voiceSide))
                read.slurSide = static_cast<int8_t>(voiceSide);
            return;
        }
    }
    const Platform::CGPoint v = LaidOutSlurControl(startNote, SlurSideFrom(startNote));
    NoteSlurDrawing& slur = SlurForWrite();
    slur.slurControlOffset = v;
    slur.slurCurveAutomatic = true;
    slur.slurCurveRead = false;
    slur.slurSide = 0;
}

bool StaffItemNote::BendsToward(StaffItem* startNote, int side)
{
    StaffItemNote* start = AsNote(startNote);
    const NoteSlurDrawing& slur = Slur();
    const double startY = (start ? start->HeadTopInStaff() : 0) + (start ? start->SlurAnchor(side, false).y : 0)
                          + slur.slurStartOffset.y;
    const double endY = HeadTopInStaff() + SlurAnchor(side, true).y + slur.slurEndOffset.y;
    return side * (startY + slur.slurControlOffset.y - (startY + endY) / 2) > 0;
}

namespace {
Platform::CGRect StrokeSlurPiece(Platform::DrawingContext* context, const Platform::CGPoint& s,
                                 const Platform::CGPoint& c, const Platform::CGPoint& e)
{
    ContextBeginPath(context);
    ContextMoveTo(context, static_cast<float>(s.x), static_cast<float>(s.y));
    ContextQuadCurveTo(context, static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(e.x),
                       static_cast<float>(e.y));
    const Platform::CGRect box = ContextGetPathBoundingBox(context);
    ContextStrokePath(context);
    return box;
}

Platform::CGRect Enclosing(const Platform::CGRect& a, const Platform::CGRect& b)
{
    if (a.size.width <= 0 && a.size.height <= 0)
        return b;
    const double left = std::min(a.origin.x, b.origin.x);
    const double top = std::min(a.origin.y, b.origin.y);
    const double right = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double bottom = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return Platform::MakeCGRect(left, top, right - left, bottom - top);
}
} // namespace

// Where the music of this note's system starts: one staff space before its
// first note or rest, after the system's clef and key.
double StaffItemNote::SystemMusicStartX()
{
    StaffItem* head = GetChordHead() ? GetChordHead() : this;
    const StaffItem* first = this;
    for (const StaffItem* item = head->previous; item && item->systemIndex == systemIndex; item = item->previous)
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            first = item;
    return first->Marks().frameRect.origin.x - 12;
}

namespace {
void BeginSlurStroke(Platform::DrawingContext* context, const StaffItem* startNote)
{
    const StaffItemNote* startAsNote = AsNote(const_cast<StaffItem*>(startNote));
    ContextSaveState(context);
    ContextSetLineWidth(context, 2.0f);
    ContextSetLineCap(context, 1);
    if (startAsNote && (startAsNote->Slur().slurStyle & 4))
        ContextSetDash(context, 5.0f);
}

// In page view a slur whose notes stand on two systems is drawn in two
// halves, each with the system of its note: to the end of the first system
// and from the start of the next.
bool SplitAtSystemBreak(const Song* song, const StaffItem* startNote, const StaffItem* endNote)
{
    return song && song->layout.viewMode == kPageView && startNote->systemIndex < endNote->systemIndex;
}
} // namespace

namespace {
// Where a slur meets its note on the drawing: the layout's place on the
// note's side plus the offset the user dragged it by.
Platform::CGPoint SlurPointOf(StaffItem* note, int side, bool atEnd, const Platform::CGPoint& offset)
{
    StaffItemNote* asNote = AsNote(note);
    const Platform::CGPoint anchor = asNote ? asNote->SlurAnchor(side, atEnd) : Platform::CGPoint{};
    const double x = atEnd ? note->Marks().frame.origin.x : std::trunc(note->Marks().frame.origin.x);
    const double y = atEnd ? note->Marks().frame.origin.y : std::trunc(note->Marks().frame.origin.y);
    return {x + anchor.x + offset.x, y + anchor.y + offset.y};
}

// A note the drawing has not placed yet has its frame at the origin.
bool Placed(const StaffItem* note) { return note->Marks().frame.origin.x != 0 || note->Marks().frame.origin.y != 0; }
} // namespace

void StaffItemNote::DrawSlurToSystemEnd(Platform::DrawingContext* context)
{
    StaffItemNote* end = AsNote(SlurEndNote());
    const Song* song = GetSong();
    if (!end || (end->flags & kItemHidden) || !SplitAtSystemBreak(song, this, end) || !Placed(this))
        return;
    const int side = end->SlurSideFrom(this);
    const Platform::CGPoint s = SlurPointOf(this, side, false, end->Slur().slurStartOffset);
    const double right = song->GetSystemLeftMarginInView(systemIndex) + song->GetSystemExtent(systemIndex) - 1;
    if (!(right > s.x))
        return;
    const Platform::CGPoint e{right, s.y};
    const Platform::CGPoint layoutS{layoutX + s.x - Marks().frame.origin.x,
                                    HeadTopInStaff() + s.y - std::trunc(Marks().frame.origin.y)};
    const Platform::CGPoint c = end->SlurHalfControl(this, side, s, e, layoutS, true);
    BeginSlurStroke(context, this);
    end->SlurForWrite().slurFrame = StrokeSlurPiece(context, s, c, e);
    ContextRestoreState(context);
}

void StaffItemNote::DrawSlur(Platform::DrawingContext* context, StaffItem* startNote)
{
    if ((flags & kItemHidden) || !startNote)
        return;
    const int side = SlurSideFrom(startNote);
    NoteSlurDrawing& slur = SlurForWrite();
    const Platform::CGPoint s = SlurPointOf(startNote, side, false, slur.slurStartOffset);
    const Platform::CGPoint e = SlurPointOf(this, side, true, slur.slurEndOffset);
    // The curve stays between its ends, within its system, whatever its
    // control point was dragged or laid out to.
    const Platform::CGPoint c{std::clamp(s.x + slur.slurControlOffset.x, std::min(s.x, e.x), std::max(s.x, e.x)),
                              s.y + slur.slurControlOffset.y};
    slur.slurStart = s;
    slur.slurEnd = e;
    slur.slurControl = c;
    const Song* song = GetSong();
    const bool split = SplitAtSystemBreak(song, startNote, this);
    if (!split && (!(e.x > s.x) || !Placed(startNote)))
        return;
    if (split) {
        const double lineStart = song->GetSystemLeftMarginInView(systemIndex);
        const double left = std::max(std::min(SystemMusicStartX(), e.x - 12), lineStart + 1);
        if (!(e.x > left))
            return;
        const Platform::CGPoint from{left, e.y};
        const Platform::CGPoint layoutS{layoutX + left - Marks().frame.origin.x, HeadTopInStaff() + e.y - Marks().frame.origin.y};
        const Platform::CGPoint control = SlurHalfControl(startNote, side, from, e, layoutS, false);
        BeginSlurStroke(context, startNote);
        const Platform::CGRect second = StrokeSlurPiece(context, from, control, e);
        // The first half counts while it stands on the page drawn.
        const bool samePage = startNote->systemIndex >= song->GetCurrentPageFirstSystem();
        slur.slurFrame = samePage ? Enclosing(slur.slurFrame, second) : second;
    } else {
        BeginSlurStroke(context, startNote);
        slur.slurFrame = StrokeSlurPiece(context, s, c, e);
    }
    if (Rare().hitParts[kHitSlurSelected]) {
        ContextSetStrokeRGBA(context, 0.0f, 0.1f, 1.0f, 1.0f);
        const bool below = side > 0;
        const double lift = below ? 0 : -12;
        slur.slurHandleFrames[0] = Platform::MakeCGRect(s.x - 14, s.y + lift, 12, 12);
        slur.slurHandleFrames[1] = Platform::MakeCGRect(c.x - 6, below ? c.y + 10 : c.y - 12, 12, 12);
        slur.slurHandleFrames[2] = Platform::MakeCGRect(e.x + 2, e.y + lift, 12, 12);
        for (const Platform::CGRect& handle : slur.slurHandleFrames)
            ContextStrokeRect(context, handle);
    }
    ContextRestoreState(context);
}

// ---- exercise error generators -------------------------------------------------------------

StaffItemNote* StaffItemNote::RandomTargetNote()
{
    StaffItem* target = this;
    const int count = CountNotesInChord();
    if (count >= 2) {
        int index = ActivityRandom(count);
        for (StaffItem* member = FirstNoteInChord(); member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote)
                continue;
            if (index-- == 0) {
                target = member;
                break;
            }
        }
    }
    return AsNote(target);
}

void StaffItemNote::RandomChordNote()
{
    StaffItemNote* note = RandomTargetNote();
    if (!note)
        return;
    const int code = note->pitch.GetCode();
    const bool up = ActivityRandom(2) == 1;
    int moved = 0;
    if (up)
        moved = code > 366 ? StepDownInKey(code, &note->keyInForce) : StepUpInKey(code, &note->keyInForce);
    else
        moved = code < 12 ? StepUpInKey(code, &note->keyInForce) : StepDownInKey(code, &note->keyInForce);
    note->SetPitch(moved);
}

void StaffItemNote::RandomChordNoteSpelled()
{
    StaffItemNote* note = RandomTargetNote();
    if (!note)
        return;
    const int code = note->pitch.GetCode();
    const int slot = code % kPitchCodesPerOctave;
    const int letter = LetterOfSlot(slot);
    if (letter < 0)
        return;
    const int natural = code - slot + NaturalSlotOfLetter(letter);
    const bool coin = ActivityRandom(2) == 1;
    int changed = code;
    switch (AccidentalOfSlot(slot)) {
    case kAccidentalFlat:
    case kAccidentalSharp: changed = natural; break;
    case kAccidentalNatural: changed = coin ? natural + 1 : natural - 1; break;
    case kAccidentalDoubleSharp: changed = coin ? natural : natural + 1; break;
    case kAccidentalDoubleFlat: changed = coin ? natural : natural - 1; break;
    default: break;
    }
    note->SetPitch(changed);
}

} // namespace CantavoCore
