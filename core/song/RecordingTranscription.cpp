// The transcription of a recording into notes: see RecordingTranscription.h.

#include "core/song/RecordingTranscription.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/song/RecordedEvent.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CantavoCore {

namespace {

constexpr int32_t kMaxHeldBeats = 64;
constexpr int kKeySignatureCode = 251;

int32_t ClampedTempoPeriod(int32_t period) { return std::clamp(period, 1, 32767); }

int32_t Round(int64_t value, int32_t unit)
{
    return static_cast<int32_t>(RoundToMultiple(static_cast<float>(value), static_cast<float>(unit)));
}

} // namespace

RecordingTranscription::RecordingTranscription(Song& song, bool mode)
    : m_song(song),
      m_mode(mode),
      m_records(song.input.recordedEvents),
      m_used(std::clamp(song.input.tapCount, 0, static_cast<int32_t>(m_records.size()))),
      m_grid(mode ? 6 : song.input.quantizeSetting),
      m_period(ClampedTempoPeriod(song.playback.tempoPeriod))
{
    m_song.input.transcribingFile = mode;
    m_active = m_song.GetActiveStaff();
    if (m_active) {
        m_active->GetMeterAt(&m_meter, 1);
        m_meter = ValidMeterOr44(m_meter);
        m_key = m_active->key;
    }
    m_beatMs = std::max(1, m_meter.beatValueIn64ths * m_period / 16);
    m_record = m_song.playback.cachedPlayRecord;
    m_clock = m_record ? HeldPlayRecord::Clock(*m_record) : PlayRecordClock{};
}

RecordingTranscription::~RecordingTranscription()
{
    for (StaffItem* item : m_replaced)
        delete item;
}

void RecordingTranscription::Run()
{
    ClearLiveMelody();
    if (m_used > 0) {
        if (!m_active)
            m_active = m_song.AddStaff(0);
        ChooseGrid();
        FirstPass();
        SecondPass();
        SnapToBeats();
        Emit();
        EnterTaps();
        if (m_active)
            m_active->StampModificationTime();
        m_song.MarkChanged();
        m_song.unsaved = 1;
    }
    Finish();
}

void RecordingTranscription::ClearLiveMelody()
{
    // A rhythm recorded for the staff's melody takes the place of its music;
    // the measures after it stay as they were.
    if (!(m_record && m_clock.playMode == 9 && m_used > 0 && m_active))
        return;
    for (StaffItem* item = m_active->FirstNoteOrRest(); item; item = item->GetNext())
        if (StaffItem* copy = StaffItem::CloneUnlinked(item))
            m_replaced.push_back(copy);
    m_active->ClearMusic();
}

void RecordingTranscription::ChooseGrid()
{
    // The rounding unit is a quarter divided so many times.
    m_snap = m_period / 8;
    int32_t unitsPerQuarter = 4;
    if (m_grid == 6) {
        m_snap = m_period / 16;
        unitsPerQuarter = 8;
    } else if (m_grid == 4) {
        m_snap = m_period / 4;
        unitsPerQuarter = 2;
    } else if (m_grid == 3) {
        m_snap = m_period / 2;
        unitsPerQuarter = 1;
    }
    m_unit = std::max(1, m_period / unitsPerQuarter);
    m_unitTicks = 15120 / unitsPerQuarter;
    m_window = std::max(1, m_grid == 6 ? m_period / 16 : m_period / 8);
}

int32_t RecordingTranscription::TicksOf(uint32_t ms) const
{
    return static_cast<int32_t>(static_cast<int64_t>(ms) * 15120 / m_period);
}

// A time in ms as ticks on the grid.
int32_t RecordingTranscription::GridTicksOf(int64_t ms) const
{
    return ms > 0 ? Round(ms * 15120 / m_period, m_unitTicks) : 0;
}

int32_t RecordingTranscription::RoundedEnd(const RecordedEvent& event) const
{
    return Round(static_cast<int64_t>(event.time) + event.duration, m_unit);
}

uint16_t RecordingTranscription::Spell(const RecordedEvent& event) const
{
    return event.pitch != 0 ? static_cast<uint16_t>(event.pitch)
                            : static_cast<uint16_t>(m_active->PitchFromMidiNote(event.note));
}

void RecordingTranscription::FirstPass()
{
    // Onsets close together become one chord; each onset lasts until the
    // next onset or its own release.
    RecordedEvent* previousOnset = nullptr;
    RecordedEvent* open = nullptr;
    for (int32_t i = 0; i < m_used; ++i) {
        RecordedEvent& event = *m_records[static_cast<size_t>(i)];
        switch (event.kind) {
        case kRecordedNoteOn:
            if (previousOnset &&
                std::abs(static_cast<int64_t>(event.time) - static_cast<int64_t>(previousOnset->time)) < m_window) {
                event.time = previousOnset->time;
                event.sameOnset = 1;
            }
            event.note = Spell(event);
            if (open && !event.sameOnset) {
                open->duration = event.time - open->time;
                open->durationTicks = TicksOf(open->duration);
            }
            if (!event.sameOnset)
                open = &event;
            event.beat = static_cast<uint16_t>(std::min<uint32_t>(event.time / m_beatMs + 1, 65535));
            previousOnset = &event;
            break;
        case kRecordedNoteOff:
            event.note = Spell(event);
            if (open && event.note == open->note) {
                open->duration = event.time > open->time ? event.time - open->time : 0;
                open->durationTicks = TicksOf(open->duration);
                open = nullptr;
            }
            break;
        case kRecordedMeter: {
            m_meter = ValidMeterOr44(event.meter);
            auto* item = new StaffItemTimeSignature;
            item->SetMeter(m_meter);
            m_active->AppendItem(item);
            break;
        }
        case kRecordedKey: {
            m_key = event.key;
            StaffItem* item = m_active->CreateItem(kStaffItemKeySignature, kKeySignatureCode, 0);
            item->SetKey(m_key);
            m_active->AppendItem(item);
            break;
        }
        case kRecordedTempo:
            m_song.playback.tempoPeriod = static_cast<int16_t>(ClampedTempoPeriod(event.note));
            break;
        default:
            break;
        }
    }
}

void RecordingTranscription::SecondPass()
{
    RecordedEvent* before = nullptr;
    for (int32_t i = 0; i < m_used; ++i) {
        RecordedEvent& event = *m_records[static_cast<size_t>(i)];
        if (event.kind != kRecordedNoteOn)
            continue;
        if (event.sameOnset && before) {
            event.duration = before->duration;
            event.durationTicks = before->durationTicks;
        }
        before = &event;
    }
}

void RecordingTranscription::SnapToBeats()
{
    // Onsets near a beat snap to it, one onset to a beat unless they form a chord.
    RecordedEvent* previousNote = nullptr;
    int64_t lastExactBeat = -1;
    const int32_t snapEnd = std::min<int32_t>(m_used + 1, static_cast<int32_t>(m_records.size()));
    for (int32_t i = 0; i < snapEnd; ++i) {
        RecordedEvent& event = *m_records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNone) {
            if (previousNote)
                event.beat = previousNote->beat;
            continue;
        }
        if (event.kind != kRecordedNoteOn)
            continue;
        if (previousNote &&
            std::abs(static_cast<int64_t>(event.time) - static_cast<int64_t>(previousNote->time)) < m_window)
            event.time = previousNote->time;
        const uint32_t beat = event.time / static_cast<uint32_t>(m_beatMs);
        const int32_t within = static_cast<int32_t>(event.time % static_cast<uint32_t>(m_beatMs));
        event.beat = static_cast<uint16_t>(std::min<uint32_t>(beat, 65535));
        if (within < m_snap && (beat != lastExactBeat || event.sameOnset)) {
            event.inexact = 0;
            lastExactBeat = beat;
        } else if (m_beatMs - within < m_snap && (beat + 1 != lastExactBeat || event.sameOnset)) {
            event.inexact = 0;
            event.beat = static_cast<uint16_t>(std::min<uint32_t>(beat + 1, 65535));
            lastExactBeat = beat + 1;
        }
        if (event.inexact == 0)
            event.time = static_cast<uint32_t>(event.beat) * static_cast<uint32_t>(m_beatMs);
        previousNote = &event;
    }
}

void RecordingTranscription::Emit()
{
    // Each onset's beat goes to the beat transcription after the whole beats
    // before it are filled with held notes or rests. The beats only append
    // to the active staff, so its last note is asked of the chain as linked:
    // a re-index of the whole staff after every beat made a long
    // transcription (a MIDI file) quadratic.
    m_beatTicks = m_meter.BeatTicks();
    const int32_t size = static_cast<int32_t>(m_records.size());
    int32_t i = 0;
    while (i < m_used) {
        RecordedEvent& event = *m_records[static_cast<size_t>(i)];
        if (event.kind != kRecordedNoteOn) {
            ++i;
            continue;
        }
        const int64_t onset = event.inexact == 0 ? static_cast<int64_t>(event.beat) * m_beatMs : event.time;
        int64_t wholeBeats =
            onset > m_position && onset - m_position >= m_beatMs ? (onset - m_position) / m_beatMs : 0;
        // A long silence (an event an hour in) would write thousands of
        // rests: the beats filled before an onset stop at their range.
        if (wholeBeats > kMaxHeldBeats) {
            wholeBeats = kMaxHeldBeats;
            m_cutShort = true;
        }
        event.heldBeats = static_cast<uint16_t>(wholeBeats);
        const int64_t beatEnd = m_position + wholeBeats * m_beatMs + m_beatMs;

        int32_t stop = i + 1;
        while (stop < size) {
            const RecordedEvent& following = *m_records[static_cast<size_t>(stop)];
            if (following.kind == kRecordedNone ||
                (following.kind == kRecordedNoteOn && static_cast<int64_t>(following.time) >= beatEnd))
                break;
            ++stop;
        }
        int32_t lastIndex = i;
        for (int32_t j = i; j < stop; ++j) {
            const RecordedEvent& member = *m_records[static_cast<size_t>(j)];
            if (member.kind == kRecordedNoteOn && !member.sameOnset)
                lastIndex = j;
        }
        RecordedEvent* lastOnset = m_records[static_cast<size_t>(lastIndex)].get();

        if (wholeBeats > 0)
            FillHeldBeats(wholeBeats);

        m_active->TranscribeBeat(m_records, i, stop, m_meter, m_grid, m_held, static_cast<int32_t>(m_position));
        KeepHeldNote(*lastOnset, beatEnd);
        m_position = beatEnd;

        const bool endsRecording = stop < size && m_records[static_cast<size_t>(stop)]->kind == kRecordedNone;
        if (endsRecording && m_held && m_heldPitch != 0)
            HoldLastNoteOn(*lastOnset, lastIndex);
        i = stop;
    }
    if (m_held)
        m_held->ClearTieForwardForChord();
    if (m_cutShort)
        ::ShowMessagePanel(L"A silence of more than 64 beats in the recording was shortened to 64 beats.");
}

void RecordingTranscription::FillHeldBeats(int64_t wholeBeats)
{
    // The note before sounds on, every note of its chord, as far as it lasts
    // on the grid: whole beats of it, then the part of a beat it reaches into
    // and rests for the rest.
    if (m_heldRecord) {
        StaffItem* last = m_active->LastNoteOrRestInChain();
        m_held = last && last->kind == kStaffItemNote ? last : nullptr;
    } else {
        m_held = nullptr;
    }
    const int64_t heldEnd = m_heldRecord ? RoundedEnd(*m_heldRecord) : m_position;
    for (int64_t b = 0; b < wholeBeats; ++b) {
        m_held = FillBeat(m_held, GridTicksOf(heldEnd - m_position));
        m_position += m_beatMs;
    }
    if (m_held && heldEnd <= m_position)
        m_held = nullptr;
}

void RecordingTranscription::KeepHeldNote(RecordedEvent& lastOnset, int64_t beatEnd)
{
    const int32_t over = Round(static_cast<int64_t>(lastOnset.time) + lastOnset.duration - beatEnd, m_unit);
    if (over < 1) {
        m_held = nullptr;
        m_heldRecord = nullptr;
        return;
    }
    StaffItem* last = m_active->LastNoteOrRestInChain();
    m_held = last && last->kind == kStaffItemNote ? last : nullptr;
    m_heldRecord = &lastOnset;
    if (m_held) {
        m_held->SetTieForwardForChord();
        m_heldPitch = m_held->GetPitch();
    }
}

void RecordingTranscription::HoldLastNoteOn(RecordedEvent& lastOnset, int32_t lastIndex)
{
    // Whole beats, then the part of one it reaches into.
    const int64_t reach = RoundedEnd(lastOnset) - m_position;
    const int32_t room = std::max(0, kMaxHeldBeats - static_cast<int32_t>(lastOnset.heldBeats));
    const int32_t further = static_cast<int32_t>(std::clamp<int64_t>(reach / m_beatMs, 0, room));
    const int64_t tail = further < room ? reach - int64_t{further} * m_beatMs : 0;
    lastOnset.heldBeats = static_cast<uint16_t>(lastOnset.heldBeats + further);
    lastOnset.duration = static_cast<uint32_t>(std::max<int64_t>(tail, 0));
    bool written = true;
    for (int32_t b = 0; b < further; ++b) {
        StaffItem* note = m_active->LastNoteInChain();
        if (!note)
            break;
        note->SetTieForwardForChord();
        const int32_t lengthBefore = note->GetDurationTicks();
        // The transcription fills the one pending beat by lengthening the
        // note or tying a copy to it.
        lastOnset.pendingBeats = 1;
        m_active->TranscribeBeat(m_records, lastIndex, lastIndex + 1, m_meter, m_grid, note,
                                 static_cast<int32_t>(m_position));
        lastOnset.pendingBeats = 0;
        StaffItem* last = m_active->LastNoteInChain();
        written = last != note || note->GetDurationTicks() != lengthBefore;
        if (!written) {
            // Nothing was written for the beat: no tie into it.
            note->ClearTieForwardForChord();
            break;
        }
        if (last != note)
            last->SetTiedBackwardForChord();
        m_held = last;
        m_position += m_beatMs;
    }
    if (written && GridTicksOf(tail) > 0) {
        if (StaffItem* note = m_active->LastNoteInChain()) {
            m_held = FillBeat(note, GridTicksOf(tail));
            m_position += m_beatMs;
        }
    }
}

StaffItem* RecordingTranscription::HoldChordOn(StaffItem* chord, int32_t ticks)
{
    // Tied copies of the chord, the longest value first.
    while (ticks > 0) {
        uint16_t code = 0;
        const int32_t left = LargestPlainDurationNotAbove(&code, ticks);
        if (code == 0 || left == ticks)
            break;
        StaffItem* copy = chord->Duplicate();
        for (StaffItem* member = copy; member; member = member->GetNextInChord()) {
            member->ClearTies();
            member->SetTupletRatio(RhythmWord{});
            member->SetTupletObject(nullptr);
            member->flags &= ~static_cast<uint32_t>(kItemTupletLast);
        }
        copy->SetDurationCodeForChord(code);
        m_active->AppendItem(copy);
        chord->SetTieForwardForChord();
        copy->SetTiedBackwardForChord();
        chord = copy;
        ticks = left;
    }
    return chord;
}

void RecordingTranscription::RestToBeatEnd(int32_t ticks)
{
    // The longest rest last.
    std::vector<uint16_t> codes;
    while (ticks > 0) {
        uint16_t code = 0;
        const int32_t left = LargestPlainDurationNotAbove(&code, ticks);
        if (code == 0 || left == ticks)
            break;
        codes.push_back(code);
        ticks = left;
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        m_active->AppendItem(m_active->CreateItem(kStaffItemRest, *code | 0xB0, 0));
}

StaffItem* RecordingTranscription::FillBeat(StaffItem* held, int32_t heldTicks)
{
    // The whole chord held on that long, rests for the rest of the beat.
    const int32_t holds = held ? std::clamp(heldTicks, 0, m_beatTicks) : 0;
    if (holds == 0) {
        if (held)
            held->ClearTieForwardForChord();
        RestToBeatEnd(m_beatTicks);
        return nullptr;
    }
    StaffItem* last = HoldChordOn(held, holds);
    if (holds == m_beatTicks)
        return last;
    RestToBeatEnd(m_beatTicks - holds);
    return nullptr;
}

void RecordingTranscription::EnterTaps()
{
    Activity* activity = ::GetCurrentActivity();
    const int32_t tapPeriod = std::max(1, m_record ? m_clock.beatPeriod : m_beatMs);
    for (int32_t t = 0; t < m_used; ++t) {
        const RecordedEvent& event = *m_records[static_cast<size_t>(t)];
        if (event.kind != kRecordedTap)
            continue;
        const int32_t beat = static_cast<int32_t>(event.time / static_cast<uint32_t>(tapPeriod)) +
                             (static_cast<int32_t>(event.time % static_cast<uint32_t>(tapPeriod)) < tapPeriod / 2 ? 1 : 2);
        m_song.chords.currentBeat =
            m_song.input.recordingStartBeat >= 1 ? beat + (1 - m_song.input.recordingStartBeat) : beat;
        if (ChordObject* chord = activity ? RunningActivity::PaletteChord(*activity, event.note) : nullptr) {
            ChordObject* copy = chord->Clone();
            copy->ClearFlags(4);
            copy->nameWidth = 20;
            m_song.AddChord(copy);
        }
    }
}

void RecordingTranscription::Finish()
{
    m_song.input.transcribingFile = false;
    m_song.ChooseBeatWidth();
    m_song.layout.relayoutAgain = 1;
    m_song.RelayoutAll();

    // Leading rests that only wait for the first note go when the record
    // moved time 0 back to the start of the measure.
    if (Staff* staff = m_song.GetActiveStaff(); staff && m_record && m_clock.alignment == 0 && m_clock.alignmentFlag == 0)
        staff->TrimLeadingBeatRests();
    // Played notes carry sounds, not spellings; live input (play mode 9)
    // followed written notes and keeps theirs.
    if (Staff* staff = m_song.GetActiveStaff(); staff && (!m_record || m_clock.playMode != 9))
        staff->InterpretAccidentals();
    // Stems first, so the beams by beats find their directions; the stems
    // then follow the new beams.
    m_song.AutostemAll();
    if (Staff* staff = m_song.GetActiveStaff()) {
        staff->RepairTies();
        staff->BeamByBeats();
    }
    m_song.AutostemAll();
    m_song.ArrangeChordsAll();

    if (!m_mode) {
        m_song.AutobarAll();
        if (Staff* staff = m_song.GetActiveStaff(); staff && !m_replaced.empty()) {
            // As long as the other staves, its bar lines in line with theirs.
            int measures = 0;
            for (const Staff* other : m_song.staves)
                if (other && other != staff)
                    measures = std::max(measures, other->CountBars());
            staff->ContinueWithMeasuresOf(m_replaced, measures);
        }
        m_song.RelayoutAll();
    }
    m_song.RedrawVisibleArea();
}

} // namespace CantavoCore
