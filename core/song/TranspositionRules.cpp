#include "core/song/TranspositionRules.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/strings/LocalizedLists.h"

namespace CantavoCore {

namespace {

constexpr int kPitchNameList = 256;

// The semitone number (A 1 ... G sharp 12) of a code's pitch class; 0 for a
// slot that is no pitch. Read from a middle octave, so that a slot whose
// own octave lies below the lowest key still has its step.
int ChromaticStep(int code)
{
    const int slot = PitchSlot(code);
    if (!IsSpelledSlot(slot))
        return 0;
    const int key = PitchToKeyNumber(static_cast<uint16_t>(slot + 2 * kPitchCodesPerOctave));
    return key == 0 ? 0 : (key - 1) % 12 + 1;
}

} // namespace

int TranspositionRules::StartNote(int reference, int semitones, bool down, const Staff* staff)
{
    const int step = ChromaticStep(reference);
    if (!staff || reference <= 0 || step == 0)
        return 0;
    const int moved = step - 1 + (down ? -semitones : semitones);
    const int target = (moved % 12 + 12) % 12 + 1;
    // Only the slot counts: the step is asked for in the lowest octave.
    const int slot = PitchSlot(staff->PitchFromMidiNote(target + 20));
    return IsSpelledSlot(slot) ? slot : 0;
}

int TranspositionRules::KeyInterval(int from, int to, bool down)
{
    const int o = PitchSlot(from);
    const int n = PitchSlot(to);
    if (down)
        return n <= o ? n - o : n - o - kPitchCodesPerOctave;
    return n > o ? n - o : n - o + kPitchCodesPerOctave;
}

int TranspositionRules::NoteInterval(int from, int to, bool down)
{
    const int up = PitchSlot(PitchSlot(to) - PitchSlot(from));
    return down ? up - kPitchCodesPerOctave : up;
}

int TranspositionRules::ExactInterval(int from, int to, bool down, int semitones)
{
    const int near = NoteInterval(from, to, down);
    // The size in semitones of a move from the reference's slot, read in a
    // middle octave so that every candidate has a key number.
    const int base = PitchSlot(from) + 3 * kPitchCodesPerOctave;
    const auto size = [base](int delta) {
        return PitchToKeyNumber(static_cast<uint16_t>(base + delta)) - PitchToKeyNumber(static_cast<uint16_t>(base));
    };
    const int wanted = down ? -semitones : semitones;
    // The nearest code with the slot may lie an octave short or beyond (B
    // up an octave to C flat is 6 codes to the nearest C flat, 60 to the
    // one an octave up).
    for (int delta : {near, near + kPitchCodesPerOctave, near - kPitchCodesPerOctave})
        if (size(delta) == wanted)
            return delta;
    return semitones >= 12 ? (down ? -kPitchCodesPerOctave : kPitchCodesPerOctave) : near;
}

int TranspositionRules::ChordInterval(int from, int to, bool down, int semitones)
{
    const int o = PitchSlot(from);
    const int n = PitchSlot(to);
    if (n == o) {
        if (down)
            return -kPitchCodesPerOctave;
        return semitones == 12 ? kPitchCodesPerOctave : 0;
    }
    if (down)
        return n < o ? n - o : n - o - kPitchCodesPerOctave;
    return n > o ? n - o : n - o + kPitchCodesPerOctave;
}

int TranspositionRules::TonicFor(int spelling) const
{
    return PitchSlot(GetKeyTonic(&m_old_key) + KeyInterval(m_reference, spelling, down));
}

void TranspositionRules::Calculate(int reference, const Staff* spelling, const KeyDefinition& oldKey)
{
    m_reference = reference > 0 ? reference : 0;
    m_old_key = oldKey;
    m_left = StartNote(m_reference, semitones, down, spelling);
    m_right = m_left ? PitchSlot(GetPitchSpellingCode(m_left)) : 0;
    if (m_target == Target::Key) {
        // A spelling whose key would have no signature is not offered: the
        // tonic is tested against the keys of the old key's own mode.
        if (m_left && !KeyHasSignatureAtTonic(&m_old_key, TonicFor(m_left))) {
            m_left = 0;
            leftOn = false;
            rightOn = true;
        }
        if (m_right && !KeyHasSignatureAtTonic(&m_old_key, TonicFor(m_right))) {
            m_right = 0;
            rightOn = false;
            leftOn = true;
        }
    }
    if (m_left && !m_right)
        leftOn = true;
    else if (m_right && !m_left)
        rightOn = true;
    const int chosen = Chosen();
    if (m_target == Target::ChordRoot)
        m_new_tonic = chosen;
    else
        m_new_tonic = chosen ? TonicFor(chosen) : 0;
}

void TranspositionRules::ChooseLeft()
{
    leftOn = true;
    rightOn = false;
}

void TranspositionRules::ChooseRight()
{
    rightOn = true;
    leftOn = false;
}

int TranspositionRules::Chosen() const
{
    if (BothSpellings())
        return rightOn ? m_right : m_left;
    return m_left ? m_left : m_right;
}

int TranspositionRules::Interval() const
{
    const int chosen = Chosen();
    // Downward chord symbols always move, even by no semitones (an octave).
    if (m_target == Target::ChordRoot)
        return chosen && m_reference ? ChordInterval(m_reference, chosen, down, semitones) : 0;
    if (semitones <= 0 || !chosen || !m_reference)
        return 0;
    return ExactInterval(m_reference, chosen, down, semitones);
}

std::wstring TranspositionRules::SlotName(int code)
{
    if (code <= 0)
        return {};
    return GetLocalizedListString(kPitchNameList, PitchSlot(code));
}

std::wstring TranspositionRules::DestinationText(bool questionWhenEmpty) const
{
    std::wstring text = L"semitones, to start on ";
    if (BothSpellings())
        return text;
    const std::wstring name = SlotName(Chosen());
    return text + (name.empty() && questionWhenEmpty ? L"?" : name);
}

std::wstring TranspositionRules::NewKeyText(bool nameCustomKey) const
{
    const std::wstring name = SlotName(m_new_tonic);
    std::wstring text = L"New key will be " + (name.empty() ? std::wstring(L"?") : name);
    if (nameCustomKey && m_old_key.IsCustom())
        return text + L" (Arbitrary scale from custom key signature)";
    return text + (m_old_key.scale == kScaleMajor ? L" Major" : L" Minor");
}

std::wstring TranspositionRules::NewRootText() const
{
    const std::wstring name = SlotName(Chosen());
    return L"New root of first chord will be " + (name.empty() ? std::wstring(L"?") : name);
}

void ApplyStaffTransforms(Staff& staff, const TranspositionRules& rules, const StaffTransformChoice& choice)
{
    if (choice.realTransposition) {
        // Without an interval (no start note, or both spellings refused)
        // nothing moves and the key stays: no note lands on a slot that is
        // no pitch and no key without a tonic is stored.
        // Every key signature moves with the notes by the same interval, so
        // that each section keeps its own key, moved.
        if (const int delta = rules.Interval(); delta != 0) {
            if (choice.includeKeySignature && rules.NewTonic() != 0)
                staff.TransposeWithKeys(delta);
            else
                staff.TransposeByPitchCodes(delta);
        }
    } else if (choice.tonalTransposition && choice.tonalSteps != 0) {
        staff.TransposeNotes(choice.tonalDown ? -choice.tonalSteps : choice.tonalSteps);
    }
    if (choice.tonalInversion)
        staff.InvertMelody();
    else if (choice.realInversion)
        staff.InvertMelodyExact();
    if (choice.reversePitches)
        staff.ReversePitches();
    if (choice.reverseRhythms)
        staff.ReverseRhythms();
}

bool TransposeScore(Song& song, const TranspositionRules& rules)
{
    const int delta = rules.Interval();
    if (delta == 0)
        return false;
    song.TransposeAll(static_cast<int16_t>(delta));
    song.TransposeChords(static_cast<int16_t>(delta));
    return true;
}

} // namespace CantavoCore
