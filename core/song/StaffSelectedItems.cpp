// Edits applied to a staff's selection: one operation code and a value, run
// over the selected items in chain order, then one relayout for the lot.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/music/Duration.h"
#include "core/music/Pitch.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <string>

namespace CantavoCore {

namespace {

// The two texts about rests and pitches inside a tie go through ShowTieWarning, so they need a
// song that has tie warnings turned on. The other texts depend only on the staff's quietMessages.
const wchar_t* const kGroupingMismatchText = L"Those items don't add up to the needed value for this grouping.";
const wchar_t* const kRestInTieText = L"Tied notes cannot be separated by a rest";
const wchar_t* const kTiePitchText = L"Tied notes must be the same pitch.";
const wchar_t* const kSlurredNotTiedText = L"Those notes are slurred, not tied.";
const wchar_t* const kTiedNotSlurredText = L"Those notes are tied, not slurred - use the untie button instead.";
const wchar_t* const kSlurNeedsNotesText = L"You need to select more than one note!";
const wchar_t* const kSlurSamePitchText = L"Those are the same pitch - you might want a tie rather than a slur?";

// Pitch offset of an accidental code: none, natural, sharp, flat, double
// sharp, double flat.
constexpr int kAccidentalPitchOffset[6] = {0, 0, 1, -1, 2, -2};

// The item code's written value: type in the low three bits, dots in bits 13 and 14.
constexpr uint16_t kValueBits = kDurationTypeMask | kDurationDotted | kDurationDoubleDotted;

// Both ends of a beam are cleared or kept together, so a note never holds on to one of them when
// SetNoteValue takes it out of a beam.
constexpr uint32_t kBeamFlags = kItemBeamStart | kItemBeamEnd;

// The articulations code 14 sets or clears: staccato, tenuto, accent, wedge.
constexpr uint16_t kArticulationMask = 3840;

// Selection is a flag of each chord member, not of the chord. A chord can be partly selected, so
// the loops below test every member they visit.
bool IsSelected(const StaffItem* item) { return (item->flags & kItemSelected) != 0; }

bool IsSelectedNote(const StaffItem* item) { return item->kind == kStaffItemNote && IsSelected(item); }

// Whether the rest or note code stands for a plain written value (not the
// beat rest or the multi-measure rest, which have no value to step).
bool HasPlainValue(const StaffItem* item)
{
    return !(item->kind == kStaffItemRest
             && (item->itemCode == kRestCodeShort || item->itemCode == kRestCodeMultiMeasure));
}

// Translates the item code's dot bits into the 16 and 32 that DurationCodeTicks takes: type 3 with
// the single dot becomes 3 | 16 = 19. If both dot bits are set, the single dot wins.
int32_t TicksOfValueCode(uint16_t code)
{
    const uint16_t type = code & kDurationTypeMask;
    const uint16_t dots = (code & kDurationDotted) ? 16 : (code & kDurationDoubleDotted) ? 32 : 0;
    return DurationCodeTicks(static_cast<uint16_t>(type | dots));
}

// The tuplet ratio the value of code 13 holds: count in the high byte, the
// "in the time of" number in the low byte.
RhythmWord TupletRatioOfValue(int32_t value)
{
    // The 0x7F masks keep both halves positive in a signed byte. 0x0302 yields 3 and 2; the value
    // 0, which removes a tuplet, yields a ratio of two zeros.
    return RhythmWord{static_cast<int8_t>((value >> 8) & 0x7F), static_cast<int8_t>(value & 0x7F)};
}

// Width of the accidental a note shows plus 2; 0 when it shows none.
int16_t AccidentalOffsetFor(StaffItemNote* note, Staff* staff)
{
    const int shown = note->NeedsAccidental(staff);
    // Only codes 1 to 5 have a glyph to measure; any other answer means that no room is reserved.
    if (shown < 1 || shown > 5)
        return 0;
    const Platform::CGSize size = ItemServices::GlyphDrawSize(StaffItemNote::AccidentalGlyph(shown));
    // The width is cut to a whole number before the 2 is added, so a glyph 7.6 wide gives 9.
    return static_cast<int16_t>(static_cast<int>(size.width) + 2);
}

// A note that lost its flag keeps no beam level marks; whether it stays
// in its beam is told by flag bits 1 and 2, which the caller decides.
void RenewBeamMarks(StaffItem* note)
{
    // The three flags are read before ClearBeams and written back after it, so they come out
    // unchanged whatever ClearBeams does to them. Reading them later would lose the note's place
    // in its beam.
    const uint32_t kept = note->flags & (kBeamFlags | kItemOwnStem);
    note->ClearBeams();
    note->flags = (note->flags & ~(kBeamFlags | kItemOwnStem)) | kept;
}

// One run of ModifySelectedItems over a staff.
class SelectedItemsWalk {
public:
    // The song pointer may be null, so each use of m_song below is guarded. An object serves one
    // Run only, because the state gathered during the walk is never reset.
    SelectedItemsWalk(Staff& staff, int16_t code, int32_t value)
        : m_staff(staff), m_song(staff.song), m_code(code), m_value(value)
    {
    }

    bool Run();

private:
    Staff& m_staff;
    Song* m_song;
    const int16_t m_code;
    const int32_t m_value;
    bool m_changed = false;   // a change that asks for a relayout
    bool m_touched = false;   // any change of the staff's music at all
    // Asks for Song::Refresh at the end of Run, independently of m_changed. That is how a finished
    // beam gets redrawn although it asks for no relayout.
    bool m_redraw = false;
    bool m_durations = false; // a change of durations: a guided staff fills its measures again

    // Beams, ties and slurs keep what the walk met so far.
    StaffItem* m_first = nullptr;
    // The slur and tuplet steps also use m_first and m_last; for a tuplet, m_last marks where the
    // music after it begins.
    StaffItem* m_last = nullptr;
    // Goes negative when removing a tuplet makes the items longer again.
    int32_t m_tupletFreed = 0; // ticks the tuplet took out of its measure
    // Fixed by the beam's first note. It decides which end of each later chord carries the beam,
    // and m_beamVoice is handed on to the later notes in the same way.
    int m_beamDirection = 0;
    int m_beamVoice = 0;
    int m_notes = 0;
    // Starts true and is cleared by the first pair of neighbouring slurred notes that sound
    // different.
    bool m_samePitchAll = true;
    bool m_pitchMismatch = false;
    bool m_sawSlurContinue = false;
    bool m_sawTie = false;
    StaffItem* m_previousWalked = nullptr;
    // Indexed by voice, 1 to 8; slot 0 stays unused. A slot holds the latest selected note of its
    // voice that can still be tied forward.
    StaffItem* m_tieSlots[9] = {};
    // Filled in only for kMovePitch: when notes are part of the selection, selected rests stay
    // where they are.
    bool m_notesSelected = false;

    bool ValueIsValid() const;
    // With counts set to false, the staff still gets a new modification time and the song is
    // marked unsaved, but no relayout runs and Run does not report a change.
    void Changed(bool counts = true)
    {
        m_touched = true;
        m_changed = m_changed || counts;
    }
    // A staff whose file is being read shows no messages.
    void ShowMessage(const wchar_t* text)
    {
        if (!m_staff.quietMessages)
            ::ShowMessagePanel(text);
    }
    void ShowTieWarning(const wchar_t* text)
    {
        if (m_song && m_song->selection.showTieWarnings)
            ShowMessage(text);
    }
    // Applies the code to the item the walk stands on; false ends the walk.
    bool Apply(StaffItem* item);
    void SetAccidental(StaffItem* item);
    void MovePitch(StaffItem* item);
    void SetNoteValue(StaffItem* item);
    void SetStems(StaffItem* item);
    void Unbeam(StaffItem* item);
    bool Beam(StaffItem* item);
    bool Tie(StaffItem* item);
    void Slur(StaffItem* item);
    void SetTuplet(StaffItem* item);
    void Transpose(StaffItem* item);
    void FinishBeam();
    void FinishSlur();
    void SpellLikeKey(int pitch);
    bool ValueFitsGuidedMeasure(StaffItem* member, uint16_t newValue);
};

// Checks the value before any item is touched, so a refused value leaves the staff as it was.
// Codes that accept every value here limit it themselves during the walk.
bool SelectedItemsWalk::ValueIsValid() const
{
    const int32_t v = m_value;
    switch (m_code) {
    case Staff::kSetAccidental: return v >= 0 && v <= 5;
    // 1 and -1 are steps up and down, so pitch code 1 cannot be set directly: it is read as a
    // step.
    case Staff::kMovePitch: return v == 0 || v == 1 || v == -1 || (v >= 1 && v <= kHighestPitchCode && !IsUnusedPitchCode(v));
    // 1 stands for the staff's own clef. Otherwise the high byte must be 1 to 12: 0x0300 passes,
    // 0x0D00 fails because 13 is too high.
    case Staff::kSetClef: return v == 1 || (v >= 0 && v <= 0xFFFF && ((v >> 8) & 0xFF) >= 1 && ((v >> 8) & 0xFF) <= 12);
    case Staff::kSetKey: {
        const int signature = v & 0xFF;
        // 1 stands for the staff's own key. Otherwise the low byte is the signature and the high
        // byte is not checked.
        return v == 1 || (v >= 0 && v <= 0xFFFF && (signature <= 15 || signature == kCustomKeySignature));
    }
    case Staff::kSetMeter: {
        // The value is made unsigned before shifting because a meter uses all four bytes, and a
        // first byte of 0x80 or more makes v negative.
        const auto byte = [v](int shift) { return static_cast<uint8_t>((static_cast<uint32_t>(v) >> shift) & 0xFF); };
        return v == 1 || MeterDefinition{byte(24), byte(16), byte(8), byte(0)}.IsValid();
    }
    case Staff::kSetTuplet: {
        const int count = (v >> 8) & 0xFF;
        const int base = v & 0xFF;
        // 0 removes the tuplet. 0x0302 passes with 3 and 2, while 0x0300 fails on a base of 0. The
        // limit of 127 matches the seven bits TupletRatioOfValue keeps.
        return v == 0 || (v > 0 && v <= 0xFFFF && count >= 1 && count <= 127 && base >= 1 && base <= 127);
    }
    case Staff::kSetStemDirection:
    case Staff::kBeam:
    case Staff::kTie:
    case Staff::kSlur:
    case Staff::kSetArticulation:
    case Staff::kTranspose:
    case Staff::kSetBarType:
    default: return true;
    }
}

// Checks the request, applies the code at each selected position in chain order, runs the closing
// step that beams, slurs and tuplets need, and only then stamps, relays out and redraws once.
bool SelectedItemsWalk::Run()
{
    if (m_code <= 0 || m_code > Staff::kSetSymbolType || !m_staff.hasSelection)
        return false;
    if (!ValueIsValid())
        return false;
    const bool changesDurations = m_code == Staff::kSetNoteValue || m_code == Staff::kSetTuplet;
    // Note values and tuplets are refused while the staff is in range mode.
    if (changesDurations && m_staff.rangeMode)
        return false;
    // This test comes before the walk so that a selection which cannot hold the tuplet is refused
    // whole, with no item half converted. Removing a tuplet needs no such test.
    if (m_code == Staff::kSetTuplet && m_value != 0
        && !m_staff.SelectionSpansWholeUnits(static_cast<int8_t>((m_value >> 8) & 0x7F))) {
        ShowMessage(kGroupingMismatchText);
        return false;
    }
    // SetAccidental reads the staff's accidental state when the value is 0, so the state is reset
    // before the first note.
    if (m_code == Staff::kSetAccidental)
        m_staff.ResetAccidentalState();
    if (m_code == Staff::kMovePitch)
        m_notesSelected = m_staff.HasSelectedNotes();

    StaffItem* item = m_staff.GetFirstSelectedItem();
    if (item && item->kind == 16 && item->GetNextInChord())
        item = item->GetNextInChord();
    while (item) {
        PrefetchChainAhead(m_staff, item);
        // A false result ends the walk but not the edit: the closing steps below still run on what
        // was gathered.
        if (!Apply(item))
            break;
        // Positions with nothing selected are skipped, and the walk then stands on the first
        // selected member of the next chord. The member loops start there and run to the chord's
        // end, so earlier members are left out unless a method goes back to the chord head.
        StaffItem* chain = item->GetNext();
        bool gap = false;
        while (chain && !chain->IsAnySelected()) {
            chain = chain->GetNext();
            gap = true;
        }
        // A beam covers one unbroken run of the selection.
        if (gap && m_code == Staff::kBeam && m_value != 0 && m_first)
            break;
        item = chain ? chain->FirstSelected() : nullptr;
    }

    // This must also run when the walk stopped early, since only here are the beam's two ends
    // written. With notes A and B selected, C not, and D selected, the beam covers A and B.
    if (m_code == Staff::kBeam && m_value != 0)
        FinishBeam();
    if (m_code == Staff::kTie && m_value == 0 && m_sawSlurContinue && !m_sawTie)
        ShowMessage(kSlurredNotTiedText);
    if (m_code == Staff::kSlur) {
        FinishSlur();
        m_staff.LayoutTextItemsAll();
    }
    // m_last is null when the selection held no note or rest, and then there is no end to mark.
    if (m_code == Staff::kSetTuplet && m_last) {
        if (m_value > 0)
            m_last->flags |= kItemTupletLast;
        else
            m_last->flags &= ~static_cast<uint32_t>(kItemTupletLast);
        // The measure keeps its length, the music after the tuplet its
        // beats; a guided staff's own fill completes its measures.
        if (!m_staff.HasGuideStaff())
            m_staff.KeepMeasureLengthAfter(m_last, m_tupletFreed);
    }
    if (changesDurations && m_song)
        m_song->layout.keyedOffsetsPending = 1;

    // Stamping depends on m_touched, not m_changed, so edits without a relayout still make the
    // song unsaved.
    if (m_touched) {
        m_staff.StampModificationTime();
        if (m_song)
            m_song->unsaved = 1;
    }
    if (m_changed) {
        // Measures are refilled before the relayout so that the relayout places the new rests too.
        if (m_durations && m_staff.HasGuideStaff())
            m_staff.RefillMeasuresWithRests();
        if (m_song) {
            m_song->layout.relayoutAgain = 1;
            m_song->RelayoutAll();
            m_song->MarkChanged();
        }
    }
    if (m_redraw && m_song)
        m_song->Refresh();
    return m_changed;
}

// Only Beam and Tie can end the walk; all other codes return true, and items of an unsuitable kind
// are passed over.
bool SelectedItemsWalk::Apply(StaffItem* item)
{
    switch (m_code) {
    case Staff::kSetAccidental: SetAccidental(item); break;
    case Staff::kMovePitch: MovePitch(item); break;
    case Staff::kSetNoteValue: SetNoteValue(item); break;
    case Staff::kSetClef:
        if (item->kind == kStaffItemClef && IsSelected(item)) {
            item->SetClef(m_value == 1 ? m_staff.clef : ClefDefinition::FromValue(static_cast<uint16_t>(m_value)));
            Changed();
        }
        break;
    case Staff::kSetKey:
        if (item->kind == kStaffItemKeySignature && IsSelected(item)) {
            KeyDefinition newKey = m_staff.key;
            if (m_value != 1)
                newKey = KeyDefinition{static_cast<uint8_t>((m_value >> 8) & 0xFF), static_cast<uint8_t>(m_value & 0xFF), 0, 0};
            item->SetKey(newKey);
            // The on-screen keyboard follows the active staff, so a key change on another staff
            // leaves it alone.
            if (m_song && m_song->activeStaff == &m_staff)
                ::SetKeyboardKeyContext(&newKey);
            Changed();
        }
        break;
    case Staff::kSetMeter:
        if (item->kind == kStaffItemTimeSignature && IsSelected(item)) {
            MeterDefinition newMeter = m_staff.meter;
            if (m_value != 1) {
                const auto v = static_cast<uint32_t>(m_value);
                // The duration code is reset only for an explicit meter. The value 1 copies the
                // staff's meter and leaves that code as it is.
                item->SetDurationCode(0);
                newMeter = MeterDefinition{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                           static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
            }
            item->SetMeter(newMeter);
            Changed();
        }
        break;
    case Staff::kSetBarType:
        // The ending number goes back to 1 with every change of bar type.
        if (item->kind == kStaffItemBar && IsSelected(item)) {
            item->SetItemType(static_cast<uint16_t>(m_value));
            item->SetEndingNumber(1);
            Changed();
        }
        break;
    case Staff::kSetStemDirection: SetStems(item); break;
    case Staff::kBeam:
        if (m_value == 0)
            Unbeam(item);
        else
            return Beam(item);
        break;
    case Staff::kTie: return Tie(item);
    case Staff::kSlur: Slur(item); break;
    case Staff::kSetTuplet: SetTuplet(item); break;
    case Staff::kSetArticulation: {
        bool any = false;
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!IsSelectedNote(member))
                continue;
            // The mask limits the edit to the four articulations: 0x1100 sets only 0x0100. The
            // value 0 clears all four.
            if (m_value != 0)
                member->SetArticulationBits(static_cast<uint16_t>(m_value & kArticulationMask));
            else
                member->ClearArticulationBits(kArticulationMask);
            any = true;
        }
        if (any) {
            // The chord is arranged once, after all its members have changed, rather than once per
            // member.
            item->ArrangeChord(&m_staff);
            Changed();
        }
        break;
    }
    case Staff::kTranspose: Transpose(item); break;
    case Staff::kMakeGrace:
        if (item->kind == kStaffItemNote) {
            item->MakeGrace();
            // The grace notes before it make room for it.
            int guard = static_cast<int>(m_staff.itemCount) * 8 + 8;
            // Each new grace note pushes the grace notes before it 5 further left, so turning
            // three notes in a row into grace notes moves the first by 10 and the second by 5. The
            // guard ends the loop even if the links run in a circle.
            for (StaffItem* before = item->FindJoiningItemInVoice(); before && before->IsGrace() && guard-- > 0;
                 before = before->FindJoiningItemInVoice())
                before->horizontalOffset -= 5.0f;
            Changed();
        }
        break;
    case Staff::kClearGrace:
        if (item->kind == kStaffItemNote) {
            item->ClearGraceAndCue();
            Changed();
        }
        break;
    case Staff::kMakeCue:
        if (IsNoteOrRestKind(item->kind)) {
            item->MakeCue();
            Changed();
        }
        break;
    // Makes the same call as kClearGrace, but accepts rests as well as notes.
    case Staff::kClearCue:
        if (IsNoteOrRestKind(item->kind)) {
            item->ClearGraceAndCue();
            Changed();
        }
        break;
    case Staff::kSetDirectionType:
        if (item->kind == kStaffItemPerformanceDirection) {
            // Each pair is the incoming value and the item type stored for it: 721 sets type 138.
            static constexpr int32_t kTypes[][2] = {{721, 138}, {722, 139}, {728, 156}, {729, 157},
                                                    {730, 158}, {731, 159}, {732, 207}};
            for (const auto& entry : kTypes)
                if (entry[0] == m_value)
                    item->SetItemType(static_cast<uint16_t>(entry[1]));
            Changed();
        }
        break;
    case Staff::kSetSymbolType:
        if (item->kind == kStaffItemSymbol) {
            // Only a value found here counts as a change; 728, for example, is not listed and
            // leaves the symbol alone.
            static constexpr int32_t kTypes[][2] = {
                {719, 154}, {720, 155}, {723, 128}, {724, 129}, {725, 133}, {726, 134}, {727, 132},
                {730, 158}, {731, 159}, {733, 246}, {734, 247}, {735, 248}, {736, 249}, {737, 250},
                {738, 251}, {739, 252}, {740, 253}, {741, 254}, {742, 240}, {743, 255}};
            for (const auto& entry : kTypes)
                if (entry[0] == m_value) {
                    item->SetItemType(static_cast<uint16_t>(entry[1]));
                    Changed();
                }
        }
        break;
    default: break;
    }
    return true;
}

// Records the spelling just used for a semitone in the staff's keySpelling table, without its
// octave. SetAccidental and Transpose call it for each note they change.
void SelectedItemsWalk::SpellLikeKey(int pitch)
{
    // The semitone's entry (1 to 12 from A) takes this spelling; the lowest
    // A flats belong to the G sharp of the octave below.
    int pitchClass = PitchSlot(pitch);
    if (pitchClass < 3)
        pitchClass += kPitchCodesPerOctave;
    const int keyNumber = PitchToKeyNumber(static_cast<uint16_t>(pitchClass));
    // The test keeps the index within entries 1 to 12.
    if (keyNumber >= 1 && keyNumber <= 12)
        m_staff.keySpelling[keyNumber] = static_cast<uint16_t>(pitchClass);
}

// Replaces an accidental instead of adding to it: the pitch is rebuilt from the note's letter plus
// the offset of the new code. A flat note given code 2 ends one above its natural, not one above
// the flat.
void SelectedItemsWalk::SetAccidental(StaffItem* item)
{
    bool any = false;
    for (StaffItem* member = item; member; member = member->GetNextInChord()) {
        StaffItemNote* note = AsNote(member);
        if (!note || !IsSelected(note))
            continue;
        // Pitch codes without a letter step are skipped, which also keeps the index into
        // accidentalState within the table.
        const int step = PitchDiatonicStepEntry(note->GetPitchCode());
        if (step < 1 || static_cast<size_t>(step) >= kAccidentalTableSize)
            continue;
        note->SetAccidentalOffset(0);
        note->flags &= ~static_cast<uint32_t>(kItemShowAccidental);
        // The value 0 takes whatever accidental the staff's state holds for this step. A state
        // outside 0 to 5 counts as no offset.
        const int accidental = m_value != 0 ? m_value : m_staff.accidentalState[static_cast<size_t>(step)];
        const int offset = accidental >= 0 && accidental <= 5 ? kAccidentalPitchOffset[accidental] : 0;
        const int pitch = LetterIndexToPitch(step) + offset;
        if (pitch < 1 || pitch > kHighestPitchCode)
            continue;
        note->SetPitch(pitch);
        SpellLikeKey(pitch);
        // Measured after SetPitch, because whether an accidental shows depends on the new pitch.
        note->SetAccidentalOffset(AccidentalOffsetFor(note, &m_staff));
        any = true;
    }
    if (any) {
        m_redraw = true;
        item->ArrangeChord(&m_staff);
        Changed();
    }
}

// Works in two ways: 1 and -1 move the selected members by steps, while a larger value is a pitch
// code given to each selected note.
void SelectedItemsWalk::MovePitch(StaffItem* item)
{
    // Returns before Changed, so a move by 0 leaves the song's saved state alone.
    if (m_value == 0)
        return;
    if (m_value == 1 || m_value == -1) {
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!IsSelected(member))
                continue;
            if (member->kind == kStaffItemNote) {
                member->MoveBySteps(m_value);
                Changed();
            } else if (member->kind == kStaffItemRest && !m_notesSelected) {
                // Moving a rest marks the song unsaved but asks for no relayout.
                member->MoveBySteps(m_value);
                Changed(false);
            }
        }
        return;
    }
    bool any = false;
    for (StaffItem* member = item; member; member = member->GetNextInChord()) {
        if (!IsSelectedNote(member))
            continue;
        member->SetPitch(m_value);
        // The note leaves the selection once it has its pitch. The walk goes on from the item's
        // chain link, so this does not cut it short.
        member->Deselect();
        any = true;
    }
    if (any) {
        item->ArrangeChord(&m_staff);
        Changed();
    }
}

// Tells whether a member of a guided staff may take the new value without overfilling its measure.
// It is not a pure test: in an overfull measure it shortens the member before returning true.
bool SelectedItemsWalk::ValueFitsGuidedMeasure(StaffItem* member, uint16_t newValue)
{
    const int32_t m = m_staff.meter.beatsPerMeasure * m_staff.meter.beatValueIn64ths * kTicksPerSixtyFourth;
    const int32_t f = m_staff.MeasureFillBefore(member->GetChordHead());
    const int32_t d = member->GetDurationTicks();
    // f - d is what the other items take up, so r is the room for this one. In simple units, with
    // m = 4, f = 3 and d = 1, r is 2: a new length of 2 fits, 3 does not.
    const int32_t r = m - (f - d);
    const int32_t t = TicksOfValueCode(newValue);
    // A value that is no longer than the present one is accepted even in an overfull measure.
    if (t <= d)
        return true;
    if (r == 0)
        return false;
    if (t + (f - d) <= m)
        return true;
    // Passes only an item that is itself longer than its room. With m = 4, f = 5 and d = 3, r is
    // 2, so a new length of 4 is accepted after the item has been cut to 2.
    if (r < 1 || d <= r)
        return false;
    // The measure is overfull already: the item first gives back what does
    // not fit, and the measure fill at the end absorbs the rest.
    member->FitsDuration(r);
    return true;
}

// Value 1 applies the staff's current item type, 2 lowers the type code by one and 3 raises it by
// one. A higher type code is a shorter note, so 2 lengthens and 3 shortens.
void SelectedItemsWalk::SetNoteValue(StaffItem* item)
{
    const uint16_t t = static_cast<uint16_t>(m_staff.currentItemType);
    if (m_value == 1 && t == 0)
        return;
    bool arrange = false;
    for (StaffItem* member = item; member; member = member->GetNextInChord()) {
        if (!IsSelected(member) || !IsNoteOrRestKind(member->kind))
            continue;
        const auto c = static_cast<uint16_t>(member->itemCode);
        if (m_value == 3) {
            // The type has three bits; adding 1 to type 7 would carry into the next bit and change
            // what the code means.
            if (!HasPlainValue(member) || (c & 0xF) >= 7)
                continue;
            member->SetDurationCode(static_cast<uint16_t>(c + 1));
            arrange = true;
        } else if (m_value == 2) {
            // Type 1 is the lowest a step may reach, so only types 2 and up go down.
            if (!HasPlainValue(member) || (c & kDurationTypeMask) < 2)
                continue;
            // Read before the code changes: an undotted type 4 becomes 3, which carries no beam,
            // so the beam flags must go.
            const bool wasShortEnough = (c & kValueBits) <= 4;
            member->SetDurationCode(static_cast<uint16_t>(c - 1));
            if (member->IsBeamed() && wasShortEnough)
                member->flags &= ~kBeamFlags;
            arrange = true;
        } else if (m_value == 1) {
            // A multi-measure rest is set as a count of measures, starting at 2, not as a duration
            // code.
            if (member->kind == kStaffItemRest && t == static_cast<uint16_t>(kRestCodeMultiMeasure)) {
                member->SetMeasureCount(2);
                Changed(false);
                continue;
            }
            if (member->kind == kStaffItemRest && c == static_cast<uint16_t>(kRestCodeMultiMeasure)) {
                // The old code holds no written value to keep, so the new one is built from the
                // plain rest base plus the current type and dots.
                member->SetDurationCode(static_cast<uint16_t>(kRestCodeBase + ((t & kDurationTypeMask) | (t & (kDurationDotted | kDurationDoubleDotted)))));
                Changed(false);
                continue;
            }
            // Items flagged as measure fillers keep their value.
            if (member->flags & kItemMeasureFiller)
                continue;
            // Swaps only type and dots and keeps the other bits: 0x2014 with a current type of 3
            // becomes 0x0013, losing its dot and keeping bit 4.
            const uint16_t newCode = static_cast<uint16_t>((c & ~kValueBits) | (t & kValueBits));
            if (m_staff.HasGuideStaff() && !ValueFitsGuidedMeasure(member, t))
                continue;
            // Has to be read before SetDurationCode, since the next test compares the beam from
            // before with the flag from after.
            const bool wasBeamed = member->IsBeamed();
            member->SetDurationCode(newCode);
            if (wasBeamed && !member->HasFlag())
                RenewBeamMarks(member);
            if (member->IsBeamed() && (t & kValueBits) <= 3)
                member->flags &= ~kBeamFlags;
            arrange = true;
        }
    }
    if (arrange) {
        item->ArrangeChord(&m_staff);
        m_redraw = true;
        // Makes Run refill a guided staff's measures, whose contents no longer add up as before.
        m_durations = true;
        Changed();
    }
}

// Any value other than 0 turns stems down; 0 turns them up.
void SelectedItemsWalk::SetStems(StaffItem* item)
{
    bool any = false;
    const bool down = m_value != 0;
    for (StaffItem* member = item; member; member = member->GetNextInChord()) {
        if (!IsSelectedNote(member))
            continue;
        // The stem goes back to length 40 only when its direction really flips, so a length set
        // earlier survives a repeated command.
        if (member->IsStemDown() != down)
            member->SetStemLength(40);
        if (down || member->HasStem())
            member->SetStemDown(down);
        member->flags &= ~static_cast<uint32_t>(kItemKeepStemDirection);
        // Beamed notes are left out, because their stem belongs to the beam.
        if (!member->IsBeamed())
            member->flags |= kItemOwnStem;
        any = true;
    }
    if (any) {
        // The flag cleared on each note above is set here before ArrangeChord, so the chosen
        // direction is in place when the chord is arranged.
        item->SetFlags(kItemKeepStemDirection);
        item->ArrangeChord(&m_staff);
        Changed();
    }
}

// Takes the selected notes of a chord out of their beam and leaves the chord with one stem.
void SelectedItemsWalk::Unbeam(StaffItem* item)
{
    if (item->kind != kStaffItemNote)
        return;
    // Starts at the head, so flagged members count even when they are not selected.
    StaffItem* head = item->GetChordHead();
    int flagged = 0;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->HasFlag())
            ++flagged;
    const int direction = item->GetStemDirection();
    // A downward stem belongs to the lowest selected note, any other to the highest.
    StaffItem* stemEnd = direction < 0 ? item->ChordLowestSelected() : item->ChordHighestSelected();
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (IsSelectedNote(member))
            member->ClearBeams();
    // With several flagged notes, only the one at the stem end keeps its own stem; otherwise each
    // would draw one.
    if (flagged >= 2 && stemEnd) {
        for (StaffItem* member = head; member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote)
                continue;
            if (member == stemEnd && stemEnd->GetStemDirection() == head->GetStemDirection())
                member->flags |= kItemOwnStem;
            else if (member != stemEnd)
                member->flags &= ~static_cast<uint32_t>(kItemOwnStem);
        }
    }
    item->ArrangeChord(&m_staff);
    Changed(false);
}

// Adds one note per chord to the growing beam. False ends the walk, so that the beam stays one
// unbroken run.
bool SelectedItemsWalk::Beam(StaffItem* item)
{
    // Items other than notes are passed over before the beam begins and end it afterwards.
    if (item->kind != kStaffItemNote)
        return m_first == nullptr;
    // The first chord's vote settles the direction, and every later note follows it so that all
    // stems reach the same beam.
    const int direction = m_first ? m_beamDirection : item->SelectedChordStemVote();
    StaffItem* note = nullptr;
    if (item->CountNotesInChord() == 1) {
        if (direction != 0)
            item->SetStemDirection(static_cast<int8_t>(direction));
        note = IsSelected(item) ? item : nullptr;
    } else if (direction != 0) {
        note = direction < 0 ? item->ChordLowestSelected() : item->ChordHighestSelected();
    }
    if (!note)
        return true;
    // A note without a flag cannot be beamed, so the beam ends before it.
    if (!note->HasFlag())
        return false;
    if (!m_first) {
        m_first = note;
        m_beamDirection = direction != 0 ? direction : note->GetStemDirection();
        m_beamVoice = note->GetVoice();
        note->SetBeamStart(4, true);
    } else {
        note->SetVoiceForChord(m_beamVoice);
    }
    // Every note gets the start flag while the walk runs; FinishBeam adds the end flag once the
    // last note is known.
    note->flags |= kItemBeamStart;
    note->flags &= ~static_cast<uint32_t>(kItemOwnStem);
    // Other selected notes on the same side share the beamed note's stem and give up their own.
    for (StaffItem* member = note->GetChordHead(); member; member = member->GetNextInChord())
        if (member != note && IsSelectedNote(member) && member->HasFlag()
            && member->GetStemDirection() == note->GetStemDirection())
            member->flags &= ~static_cast<uint32_t>(kItemOwnStem);
    m_last = note;
    Changed(false);
    return true;
}

// Closes the beam once the last note is known, which Beam cannot tell while it is still walking.
void SelectedItemsWalk::FinishBeam()
{
    if (!m_first)
        return;
    if (m_first == m_last) {
        // One note makes no beam.
        m_first->ClearBeams();
        return;
    }
    m_first->flags |= kItemBeamStart;
    m_first->SetBeamStart(15, true);
    m_first->SetBeamLevelBits(170);
    m_last->flags |= kItemBeamEnd;
    m_last->SetBeamEnd(15, true);
    m_last->SetBeamLevelBits(85);
    // Beam asks for no relayout, so without this the finished beam would not be redrawn.
    m_redraw = true;
}

// Value 0 removes ties, any other value ties each selected note to an earlier one of the same
// pitch.
bool SelectedItemsWalk::Tie(StaffItem* item)
{
    if (item->kind == kStaffItemRest) {
        if (m_previousWalked && m_previousWalked->kind == kStaffItemNote)
            ShowTieWarning(kRestInTieText);
        m_previousWalked = item;
        // A rest stops the making of ties but not their removal.
        return m_value == 0;
    }
    if (item->kind != kStaffItemNote) {
        // Recording this item keeps the pitch comparison below from reaching across it, for
        // example across a bar line.
        m_previousWalked = item;
        return true;
    }
    if (m_value == 0) {
        // Noted before ClearTies runs; Run uses both marks to tell a user who tried to untie a
        // slur.
        if (item->flags & kItemSlurContinue)
            m_sawSlurContinue = true;
        if (item->flags & (kItemTiedForward | kItemTiedBackward))
            m_sawTie = true;
        // Unties the whole chord from its head, including members that are not selected.
        for (StaffItem* member = item->GetChordHead(); member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote) {
                if (member->IsTiedForward() || member->IsTiedBackward())
                    Changed(false);
                member->ClearTies();
            }
    } else {
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!IsSelectedNote(member))
                continue;
            // Searches all voices for the same pitch. On a match the note takes the earlier note's
            // voice, and the slot is emptied so that the earlier note is tied forward only once.
            for (int slot = 1; slot <= 8; ++slot) {
                StaffItem* earlier = m_tieSlots[slot];
                if (!earlier || earlier->GetPitch() != member->GetPitch())
                    continue;
                member->SetVoiceOfChord(earlier->GetVoice());
                earlier->SetTieForward();
                member->SetTiedBackwardIfPreviousTies();
                m_tieSlots[slot] = nullptr;
                Changed(false);
            }
            // The voice is read again because a match may have changed it. Storing the note here
            // lets three equal notes tie as a chain: first to second, second to third.
            const int voice = member->GetVoice();
            if (voice >= 1 && voice <= 8)
                m_tieSlots[voice] = member;
        }
        // Compares sounding keys, so two spellings of one key raise no warning, although the slots
        // above ask for the same pitch value. A mismatch stays set for the rest of the walk.
        if (m_previousWalked && m_previousWalked->kind == kStaffItemNote
            && PitchToKeyNumber(static_cast<uint16_t>(m_previousWalked->GetPitch()))
                   != PitchToKeyNumber(static_cast<uint16_t>(item->GetPitch())))
            m_pitchMismatch = true;
        if (m_pitchMismatch)
            ShowTieWarning(kTiePitchText);
    }
    // Lyrics under a tied note move with it.
    m_staff.LayoutTextItemsAll();
    m_previousWalked = item;
    return true;
}

// Works on the chord's first selected note only when making a slur; removal covers all selected
// members.
void SelectedItemsWalk::Slur(StaffItem* item)
{
    if (!IsSelectedNote(item))
        return;
    if (m_value == 0) {
        if (item->flags & kItemSlurContinue)
            m_sawSlurContinue = true;
        if (item->flags & (kItemTiedForward | kItemTiedBackward))
            m_sawTie = true;
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (IsSelectedNote(member) && (member->flags & (kItemSlurStart | kItemSlurContinue | kItemSlurEnd))) {
                member->ClearSlurFlags();
                Changed();
            }
        return;
    }
    if (!m_first) {
        item->flags |= kItemSlurStart;
        m_first = item;
    } else if (m_last && PitchToKeyNumber(static_cast<uint16_t>(m_last->GetPitch()))
                             != PitchToKeyNumber(static_cast<uint16_t>(item->GetPitch()))) {
        m_samePitchAll = false;
    }
    // Every note under the slur carries this flag; the start and end flags mark only the outer
    // two.
    item->flags |= kItemSlurContinue;
    m_last = item;
    // Counts walked positions, so one chord of three selected notes counts as 1 and is too little
    // for a slur.
    ++m_notes;
}

void SelectedItemsWalk::FinishSlur()
{
    if (m_value == 0) {
        if (m_sawTie && !m_sawSlurContinue)
            ShowMessage(kTiedNotSlurredText);
        return;
    }
    if (!m_first)
        return;
    if (m_notes < 2) {
        // A slur needs two notes: the one note keeps no half of it.
        m_first->ClearSlurFlags();
        ShowMessage(kSlurNeedsNotesText);
        return;
    }
    // The flags are set on both ends before the curve is laid out from the last note back to the
    // first.
    m_first->flags |= kItemSlurStart;
    m_last->flags |= kItemSlurEnd;
    m_last->LayoutSlurCurve(m_first);
    Changed();
    // This is only a hint: the slur has been made and stays.
    if (m_samePitchAll)
        ShowMessage(kSlurSamePitchText);
}

// Gives the selected notes and rests the tuplet ratio, or clears it, and adds up how much measure
// time that sets free. Run marks the last item afterwards.
void SelectedItemsWalk::SetTuplet(StaffItem* item)
{
    if (!IsNoteOrRestKind(item->kind))
        return;
    const RhythmWord ratio = TupletRatioOfValue(m_value);
    if (!m_first) {
        m_first = item;
        // The tuplet object hangs on the first item only. It takes the ratio packed with the
        // denominator in the high byte.
        if (m_value != 0)
            item->AttachTuplet((ratio.denominator << 8) | static_cast<uint8_t>(ratio.numerator));
    }
    StaffItem* head = item->GetChordHead();
    // Ticks are added before the ratio changes and subtracted after it. Three notes going from 48
    // to 32 ticks free 3 x 16 = 48; removing that tuplet gives -48.
    m_tupletFreed += head->GetMeasuredTicks();
    for (StaffItem* member = item; member; member = member->GetNextInChord()) {
        if (!IsSelected(member) || !IsNoteOrRestKind(member->kind))
            continue;
        member->SetTupletRatio(ratio);
        if (m_value == 0) {
            member->SetTupletObject(nullptr);
            member->flags &= ~static_cast<uint32_t>(kItemTupletFirst | kItemTupletLast);
            member->CalculateWidth();
        }
    }
    m_tupletFreed -= head->GetMeasuredTicks();
    m_last = item;
    m_durations = true;
    Changed();
}

// Moves each selected note by m_value pitch codes. A note whose target is unusable stays put while
// the others move.
void SelectedItemsWalk::Transpose(StaffItem* item)
{
    if (m_value == 0)
        return;
    bool any = false;
    for (StaffItem* member = item; member; member = member->GetNextInChord()) {
        StaffItemNote* note = AsNote(member);
        if (!note || !IsSelected(note))
            continue;
        // ValueIsValid lets any value through for this code, so the sum is made in 64 bits, where
        // it cannot overflow.
        const int64_t pitch = static_cast<int64_t>(note->GetPitchCode()) + m_value;
        if (pitch < 1 || pitch > kHighestPitchCode || PitchDiatonicStepEntry(static_cast<int>(pitch)) == 0)
            continue;
        note->SetPitch(static_cast<int32_t>(pitch));
        SpellLikeKey(static_cast<int>(pitch));
        note->flags &= ~static_cast<uint32_t>(kItemShowAccidental);
        note->SetAccidentalOffset(AccidentalOffsetFor(note, &m_staff));
        any = true;
    }
    if (any) {
        if (m_song)
            m_song->layout.relayoutAgain = 1;
        m_redraw = true;
        item->ArrangeChord(&m_staff);
        Changed();
    }
}

} // namespace

// Returns true only when the edit asked for a relayout. Making a beam or a tie changes the music
// and still returns false, so callers cannot read false as nothing done.
bool Staff::ModifySelectedItems(int16_t code, int32_t value)
{
    return SelectedItemsWalk(*this, code, value).Run();
}

// Selects every chord except the signatures at the start of the staff. A staff that is empty or
// holds only those ends with hasSelection at 0.
void Staff::SelectAll()
{
    hasSelection = 0;
    bool leading = true;
    bool any = false;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        PrefetchChainAhead(*this, item);
        // Only the opening signatures are skipped; after the first other item, a clef, key or
        // meter change within the music is selected too.
        if (leading && IsSignatureKind(item->kind))
            continue;
        leading = false;
        item->SelectChord();
        any = true;
    }
    if (any) {
        hasSelection = 1;
        EnableSwipeLeftGesture();
    }
}

} // namespace CantavoCore
