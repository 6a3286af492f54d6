// The song's services for chord symbols: their font and row geometry, the
// nearest beat of a drop, tempo look-ups and the fitting of a play-pattern
// song to a chord.

#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <cstdlib>

namespace CantavoCore {

namespace {

constexpr int kCNatural = 18;
constexpr int kCodesPerOctave = 54;
constexpr uint16_t kPassingNoteMark = 1u << 6;
constexpr uint16_t kFittedMark = 1u << 15;
constexpr uint32_t kCueFlag = 1u << 30;

int PitchClass(int pitch)
{
    const int c = pitch % kCodesPerOctave;
    return c < 0 ? c + kCodesPerOctave : c;
}

// Every note of the staff, chord members after their head, in order.
template <typename Visit>
void ForEachNote(Staff* staff, Visit visit)
{
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote)
                visit(member);
}

} // namespace

FontRef Song::GetChordFont()
{
    if (!m_chordFont) {
        std::string name;
        for (wchar_t c : chords.chordFontName)
            name.push_back(static_cast<char>(c < 0x80 ? c : '?'));
        m_chordFont = ItemServices::NamedFont(name, chords.chordFontSize);
        if (!m_chordFont)
            m_chordFont = ItemServices::SystemFont(chords.chordFontSize);
    }
    return m_chordFont;
}

void Song::ForgetChordFont() { m_chordFont.reset(); }

float Song::GetBeatLeftMarginInView(int32_t beat) const
{
    int32_t system = 0;
    if (layout.viewMode == 2 && beatTable && beat >= 0)
        system = beatTable->GetBeatSystem(beat);
    const double zoom = ItemServices::Magnification();
    return static_cast<float>(GetSystemLeftMargin(system) / zoom);
}

int32_t Song::FindNearestBeatAtPosition(int32_t x) const
{
    if (x < 1 || !beatTable)
        return 1;
    const int32_t beat = GetBeatAtPosition(x);
    const int32_t own = std::abs(x - GetBeatPosition(beat));
    if (beat > 1 && std::abs(x - GetBeatPosition(beat - 1)) < own)
        return beat - 1;
    if (std::abs(GetBeatPosition(beat + 1) - x) < own)
        return beat + 1;
    return beat;
}

void Song::GetKeyAtBeat(KeyDefinition* out, int32_t beat) const
{
    if (!out)
        return;
    *out = KeyDefinition{};
    Staff* staff = GetActiveStaff();
    if (!staff)
        return;
    *out = staff->key;
    if (StaffItem* keyItem = staff->FindKeyItemAt(beat))
        keyItem->GetKey(out);
}

int32_t Song::GetTempoAt(int32_t beat) const
{
    if (beatTable && beat >= 0 && static_cast<size_t>(beat) < beatTable->records.size()) {
        const int16_t period = beatTable->records[static_cast<size_t>(beat)].tempoPeriod;
        if (period > 0)
            return period;
    }
    return playback.tempoPeriod;
}

void Song::SetTempoPeriod(int32_t msPerQuarter)
{
    if (!beatTable)
        beatTable = new BeatTable(this);
    const int period = ValidTempoPeriod(msPerQuarter);
    if (period != playback.tempoPeriod) {
        playback.tempoPeriod = static_cast<uint16_t>(period);
        changed = 1;
    }
    beatTable->ApplyTempoAtBeat(period, 1, 2);
}

void Song::FitPatternToChord(ChordObject* chord)
{
    Staff* top = GetTopStaff();
    if (!chord || !top)
        return;
    uint16_t chordPitches[6] = {};
    chord->GetPitches(chordPitches);
    const int rootClass = PitchClass(chord->GetRoot());

    int16_t classes[8] = {kCNatural, 0, 0, 0, 0, 0, 0, 0};
    int classCount = 1;
    ForEachNote(top, [&](StaffItem* note) {
        if (note->markBits & kPassingNoteMark)
            return;
        const int c = PitchClass(note->GetPitch());
        for (int k = 0; k < classCount; ++k)
            if (classes[k] == c)
                return;
        if (classCount < 8)
            classes[classCount++] = static_cast<int16_t>(c);
    });
    int16_t stacked[8] = {};
    StackChordInThirds(classes, kCNatural, stacked);

    int shift = rootClass - kCNatural;
    if (std::abs(shift) > 24)
        shift += rootClass <= kCNatural ? kCodesPerOctave : -kCodesPerOctave;

    int used[8] = {};
    ForEachNote(top, [&](StaffItem* note) {
        const int pitch = note->GetPitch();
        note->SetAlternatePitch(static_cast<int16_t>(pitch));
        if (!(note->markBits & kPassingNoteMark)) {
            for (int k = 0; k < 8 && stacked[k] != 0; ++k) {
                if (stacked[k] != PitchClass(pitch) || k >= 6 || chordPitches[k] == 0)
                    continue;
                const int candidate = NearestOctaveEquivalent(pitch, chordPitches[k]);
                if (used[k] != 0) {
                    bool refused = false;
                    for (int u : used)
                        if (u != 0 && u != candidate && std::abs(u - candidate) < 15)
                            refused = true;
                    if (refused)
                        continue;
                }
                note->SetPitch(candidate);
                used[k] = candidate;
                note->markBits = static_cast<uint16_t>(note->markBits | kFittedMark);
                break;
            }
            return;
        }
        int moved = pitch;
        StaffItem* before = note->PreviousNoteOrRest();
        StaffItem* after = note->GetNextNote();
        if (before && std::abs(before->GetAlternatePitch2() - pitch) <= 14)
            moved = NearestOctaveEquivalent(before->GetPitch(), pitch);
        else if (after && std::abs(after->GetPitch() - pitch) <= 14)
            moved = NearestOctaveEquivalent(after->GetPitch(), pitch);
        note->SetPitch(moved + shift);
        note->markBits = static_cast<uint16_t>(note->markBits | kFittedMark);
    });

    ForEachNote(top, [](StaffItem* note) {
        if (note->markBits & kFittedMark) {
            note->markBits = static_cast<uint16_t>(note->markBits & ~kFittedMark);
            note->flags &= ~kCueFlag;
        } else {
            note->flags |= kCueFlag;
        }
    });
}

void Song::SetInstrumentOfAllStaves(int32_t channelNumber, int32_t program)
{
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        staff->SetMidiChannel(channelNumber);
        staff->instrument = program;
    }
}

void Song::SetVolumeOfAllStaves(int32_t volume)
{
    for (Staff* staff : staves)
        if (staff)
            staff->volume = volume;
}

} // namespace CantavoCore
