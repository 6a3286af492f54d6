// Recording notes and chord-palette taps against the metronome, and writing
// the recorded events as notes of the active staff.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/song/HeldPlayRecord.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/system/Milliseconds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

// A press or tap may come this much before the recording's time 0.
constexpr int64_t kEarlyWindowMs = 200;
constexpr int32_t kMaxHeldBeats = 64;
constexpr int kKeySignatureCode = 251;

int32_t ClampedTempoPeriod(int32_t period) { return std::clamp(period, 1, 32767); }

int32_t Round(int64_t value, int32_t unit)
{
    return static_cast<int32_t>(RoundToMultiple(static_cast<float>(value), static_cast<float>(unit)));
}

// Holds the chord on for `ticks`: tied copies of it, the longest value
// first. Returns the last copy, or the chord when none was written.
StaffItem* HoldChordOn(Staff& staff, StaffItem* chord, int32_t ticks)
{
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
        staff.AppendItem(copy);
        chord->SetTieForwardForChord();
        copy->SetTiedBackwardForChord();
        chord = copy;
        ticks = left;
    }
    return chord;
}

// Rests for the last `ticks` of a beat, the longest last.
void RestToBeatEnd(Staff& staff, int32_t ticks)
{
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
        staff.AppendItem(staff.CreateItem(kStaffItemRest, *code | 0xB0, 0));
}

// A beat that a note written before sounds into for `heldTicks` (0 when it
// has ended): the whole chord held on that long, rests for the rest of the
// beat. Returns the chord when it still sounds at the beat's end.
StaffItem* FillBeat(Staff& staff, StaffItem* held, int32_t heldTicks, int32_t beatTicks)
{
    const int32_t holds = held ? std::clamp(heldTicks, 0, beatTicks) : 0;
    if (holds == 0) {
        if (held)
            held->ClearTieForwardForChord();
        RestToBeatEnd(staff, beatTicks);
        return nullptr;
    }
    StaffItem* last = HoldChordOn(staff, held, holds);
    if (holds == beatTicks)
        return last;
    RestToBeatEnd(staff, beatTicks - holds);
    return nullptr;
}

} // namespace

void Song::BeginRecording()
{
    input.recordedEvents.clear();
    input.tapCount = 0;
    input.tapLimit = kRecordingLimit;
    for (int32_t i = 0; i < kRecordingLimit; ++i)
        input.recordedEvents.push_back(std::make_unique<RecordedEvent>());
    input.tapCount = 0;
}

namespace {

// The first event of a recording fixes the time that stands for 0: the end
// of the count-in, moved back to the start of the measure unless the play
// record keeps its own alignment.
void StartRecordingClock(Song& song, uint64_t now, bool noteOn)
{
    PlayRecord* record = song.playback.cachedPlayRecord;
    const PlayRecordClock clock = record ? HeldPlayRecord::Clock(*record) : PlayRecordClock{};
    const bool liveMode = noteOn && record && clock.playMode == 9;
    int64_t start = static_cast<int64_t>(now);
    if (record && clock.countInMs != 0 && !liveMode)
        start = static_cast<int64_t>(clock.startTime) + clock.countInMs;
    int32_t startBeat = 1;
    int64_t lateness = 0;
    if (record) {
        const int32_t period = std::max(1, clock.beatPeriod);
        startBeat = clock.currentBeatInMeasure;
        lateness = static_cast<int64_t>(now) - static_cast<int64_t>(clock.lastBeatTick);
        if (lateness < 0)
            lateness = 0;
        if (period - lateness < period / 4) {
            lateness = 0;
            if (++startBeat > clock.beatsPerMeasure)
                startBeat = 1;
        }
        if (liveMode) {
            start = static_cast<int64_t>(now) - lateness;
        } else if (clock.alignment == 0) {
            start -= lateness;
            HeldPlayRecord::HideAttachedView(*record);
            start -= static_cast<int64_t>(startBeat - 1) * period;
        }
    }
    song.input.recordingStartMs = static_cast<uint64_t>(std::max<int64_t>(1, start));
    song.input.recordingStartBeat = startBeat;
    song.input.recordingStartLateness = static_cast<int32_t>(lateness);
}

bool RecordingFull(const Song& song)
{
    return song.input.tapCount >= song.input.tapLimit ||
           song.input.tapCount >= static_cast<int32_t>(song.input.recordedEvents.size());
}

} // namespace

void Song::RecordNoteOn(int32_t noteNumber, int32_t pitch)
{
    if (input.recordedEvents.empty() || RecordingFull(*this) || input.recordingStopped)
        return;
    const uint64_t now = GetMilliseconds();
    if (input.recordingStartMs == 0)
        StartRecordingClock(*this, now, true);
    const int64_t start = static_cast<int64_t>(input.recordingStartMs);
    const int64_t early = start - static_cast<int64_t>(now);
    if (early > kEarlyWindowMs)
        return;
    RecordedEvent& event = *input.recordedEvents[static_cast<size_t>(input.tapCount)];
    event = RecordedEvent{};
    event.kind = kRecordedNoteOn;
    event.velocity = 100;
    event.note = static_cast<uint16_t>(noteNumber);
    event.pitch = static_cast<uint16_t>(pitch);
    if (early <= 0) {
        event.time = static_cast<uint32_t>(-early);
        const uint64_t lastBeat =
            playback.cachedPlayRecord ? HeldPlayRecord::Clock(*playback.cachedPlayRecord).lastBeatTick : 0;
        event.inexact = now > lastBeat ? static_cast<uint32_t>(now - lastBeat) : 0;
    }
    ++input.tapCount;
    if (RecordingFull(*this) && playback.cachedPlayRecord)
        HeldPlayRecord::Stop(*playback.cachedPlayRecord);
}

void Song::RecordTap(int32_t key)
{
    if (input.recordedEvents.empty() || !input.recording.load() || RecordingFull(*this) || input.recordingStopped)
        return;
    const uint64_t now = GetMilliseconds();
    if (input.recordingStartMs == 0)
        StartRecordingClock(*this, now, false);
    PlayRecord* record = playback.cachedPlayRecord;
    const int64_t start = static_cast<int64_t>(input.recordingStartMs);
    const int64_t early = start - static_cast<int64_t>(now);
    if (early <= kEarlyWindowMs) {
        RecordedEvent& event = *input.recordedEvents[static_cast<size_t>(input.tapCount)];
        event = RecordedEvent{};
        event.kind = kRecordedTap;
        event.velocity = 100;
        event.time = static_cast<uint32_t>(std::max<int64_t>(0, -early) +
                                           (record ? HeldPlayRecord::Clock(*record).countInMs : 0));
        event.note = static_cast<uint16_t>(key - 1);
        ++input.tapCount;
    }
    if (record && HeldPlayRecord::Clock(*record).countInMs != 0)
        HeldPlayRecord::StopRunning(*record);
    if (RecordingFull(*this) && record)
        HeldPlayRecord::Stop(*record);
}

void Song::RecordNoteOff(int32_t noteNumber, int32_t pitch)
{
    if (input.recordedEvents.empty())
        return;
    if (RecordingFull(*this)) {
        if (playback.cachedPlayRecord && input.recording.load())
            HeldPlayRecord::Stop(*playback.cachedPlayRecord);
        return;
    }
    const uint64_t now = GetMilliseconds();
    if (input.recordingStartMs == 0)
        input.recordingStartMs = now;
    RecordedEvent& event = *input.recordedEvents[static_cast<size_t>(input.tapCount)];
    event = RecordedEvent{};
    event.kind = kRecordedNoteOff;
    event.time = now > input.recordingStartMs ? static_cast<uint32_t>(now - input.recordingStartMs) : 0;
    event.note = static_cast<uint16_t>(noteNumber);
    event.pitch = static_cast<uint16_t>(pitch);
    ++input.tapCount;
}

void Song::ChooseBeatWidth()
{
    if (staves.empty()) {
        layout.baseNoteSpacing = 40;
        return;
    }
    int32_t shortest = 60480;
    for (Staff* staff : staves)
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (IsNoteOrRestKind(item->kind)) {
                const int32_t ticks = item->GetDurationTicks();
                if (ticks > 0)
                    shortest = std::min(shortest, ticks);
            }
    layout.baseNoteSpacing = shortest < 3780 ? 80 : shortest < 7560 ? 70 : 40;
}

void Song::TranscribeRecordedNotes(bool mode)
{
    std::vector<std::unique_ptr<RecordedEvent>>& records = input.recordedEvents;
    const int32_t used = std::clamp(input.tapCount, 0, static_cast<int32_t>(records.size()));
    const int32_t grid = mode ? 6 : input.quantizeSetting;
    input.transcribingFile = mode;
    const int32_t period = ClampedTempoPeriod(playback.tempoPeriod);
    Staff* active = GetActiveStaff();
    MeterDefinition meter;
    KeyDefinition key;
    if (active) {
        active->GetMeterAt(&meter, 1);
        meter = ValidMeterOr44(meter);
        key = active->key;
    }
    const int32_t beatMs = std::max(1, meter.beatValueIn64ths * period / 16);
    PlayRecord* record = playback.cachedPlayRecord;
    const PlayRecordClock clock = record ? HeldPlayRecord::Clock(*record) : PlayRecordClock{};

    // A rhythm recorded for the staff's melody takes the place of its music;
    // the measures after it stay as they were.
    std::vector<StaffItem*> replaced;
    if (record && clock.playMode == 9 && used > 0 && active) {
        for (StaffItem* item = active->FirstNoteOrRest(); item; item = item->GetNext())
            if (StaffItem* copy = StaffItem::CloneUnlinked(item))
                replaced.push_back(copy);
        active->ClearMusic();
    }

    if (used > 0) {
        if (!active)
            active = AddStaff(0);
        // The rounding unit is a quarter divided so many times.
        int32_t snap = period / 8;
        int32_t unitsPerQuarter = 4;
        if (grid == 6) {
            snap = period / 16;
            unitsPerQuarter = 8;
        } else if (grid == 4) {
            snap = period / 4;
            unitsPerQuarter = 2;
        } else if (grid == 3) {
            snap = period / 2;
            unitsPerQuarter = 1;
        }
        const int32_t unit = std::max(1, period / unitsPerQuarter);
        const int32_t unitTicks = 15120 / unitsPerQuarter;
        const int32_t window = std::max(1, grid == 6 ? period / 16 : period / 8);
        auto ticksOf = [&](uint32_t ms) { return static_cast<int32_t>(static_cast<int64_t>(ms) * 15120 / period); };
        auto spell = [&](const RecordedEvent& event) {
            return event.pitch != 0 ? static_cast<uint16_t>(event.pitch)
                                    : static_cast<uint16_t>(active->PitchFromMidiNote(event.note));
        };

        // Onsets close together become one chord; each onset lasts until the
        // next onset or its own release.
        RecordedEvent* previousOnset = nullptr;
        RecordedEvent* open = nullptr;
        for (int32_t i = 0; i < used; ++i) {
            RecordedEvent& event = *records[static_cast<size_t>(i)];
            switch (event.kind) {
            case kRecordedNoteOn:
                if (previousOnset &&
                    std::abs(static_cast<int64_t>(event.time) - static_cast<int64_t>(previousOnset->time)) < window) {
                    event.time = previousOnset->time;
                    event.sameOnset = 1;
                }
                event.note = spell(event);
                if (open && !event.sameOnset) {
                    open->duration = event.time - open->time;
                    open->durationTicks = ticksOf(open->duration);
                }
                if (!event.sameOnset)
                    open = &event;
                event.beat = static_cast<uint16_t>(std::min<uint32_t>(event.time / beatMs + 1, 65535));
                previousOnset = &event;
                break;
            case kRecordedNoteOff:
                event.note = spell(event);
                if (open && event.note == open->note) {
                    open->duration = event.time > open->time ? event.time - open->time : 0;
                    open->durationTicks = ticksOf(open->duration);
                    open = nullptr;
                }
                break;
            case kRecordedMeter: {
                meter = ValidMeterOr44(event.meter);
                auto* item = new StaffItemTimeSignature;
                item->SetMeter(meter);
                active->AppendItem(item);
                break;
            }
            case kRecordedKey: {
                key = event.key;
                StaffItem* item = active->CreateItem(kStaffItemKeySignature, kKeySignatureCode, 0);
                item->SetKey(key);
                active->AppendItem(item);
                break;
            }
            case kRecordedTempo:
                playback.tempoPeriod = static_cast<int16_t>(ClampedTempoPeriod(event.note));
                break;
            default:
                break;
            }
        }

        RecordedEvent* before = nullptr;
        for (int32_t i = 0; i < used; ++i) {
            RecordedEvent& event = *records[static_cast<size_t>(i)];
            if (event.kind != kRecordedNoteOn)
                continue;
            if (event.sameOnset && before) {
                event.duration = before->duration;
                event.durationTicks = before->durationTicks;
            }
            before = &event;
        }

        // Onsets near a beat snap to it, one onset to a beat unless they form a chord.
        RecordedEvent* previousNote = nullptr;
        int64_t lastExactBeat = -1;
        const int32_t snapEnd = std::min<int32_t>(used + 1, static_cast<int32_t>(records.size()));
        for (int32_t i = 0; i < snapEnd; ++i) {
            RecordedEvent& event = *records[static_cast<size_t>(i)];
            if (event.kind == kRecordedNone) {
                if (previousNote)
                    event.beat = previousNote->beat;
                continue;
            }
            if (event.kind != kRecordedNoteOn)
                continue;
            if (previousNote &&
                std::abs(static_cast<int64_t>(event.time) - static_cast<int64_t>(previousNote->time)) < window)
                event.time = previousNote->time;
            const uint32_t beat = event.time / static_cast<uint32_t>(beatMs);
            const int32_t within = static_cast<int32_t>(event.time % static_cast<uint32_t>(beatMs));
            event.beat = static_cast<uint16_t>(std::min<uint32_t>(beat, 65535));
            if (within < snap && (beat != lastExactBeat || event.sameOnset)) {
                event.inexact = 0;
                lastExactBeat = beat;
            } else if (beatMs - within < snap && (beat + 1 != lastExactBeat || event.sameOnset)) {
                event.inexact = 0;
                event.beat = static_cast<uint16_t>(std::min<uint32_t>(beat + 1, 65535));
                lastExactBeat = beat + 1;
            }
            if (event.inexact == 0)
                event.time = static_cast<uint32_t>(event.beat) * static_cast<uint32_t>(beatMs);
            previousNote = &event;
        }

        // Writing: each onset's beat goes to the beat transcription after the
        // whole beats before it are filled with held notes or rests.
        const int32_t beatTicks = meter.BeatTicks();
        // A time in ms as ticks on the grid.
        auto gridTicksOf = [&](int64_t ms) {
            return ms > 0 ? Round(ms * 15120 / period, unitTicks) : 0;
        };
        int64_t position = 0;
        StaffItem* held = nullptr;
        RecordedEvent* heldRecord = nullptr;
        int32_t heldPitch = 0;
        bool cutShort = false;
        auto roundedEnd = [&](const RecordedEvent& event) {
            return Round(static_cast<int64_t>(event.time) + event.duration, unit);
        };
        // The beats only append to the active staff, so its last note is
        // asked of the chain as linked: a re-index of the whole staff after
        // every beat made a long transcription (a MIDI file) quadratic.
        int32_t i = 0;
        while (i < used) {
            RecordedEvent& event = *records[static_cast<size_t>(i)];
            if (event.kind != kRecordedNoteOn) {
                ++i;
                continue;
            }
            const int64_t onset = event.inexact == 0 ? static_cast<int64_t>(event.beat) * beatMs : event.time;
            int64_t wholeBeats = onset > position && onset - position >= beatMs ? (onset - position) / beatMs : 0;
            // A long silence (an event an hour in) would write thousands of
            // rests: the beats filled before an onset stop at their range.
            if (wholeBeats > kMaxHeldBeats) {
                wholeBeats = kMaxHeldBeats;
                cutShort = true;
            }
            event.heldBeats = static_cast<uint16_t>(wholeBeats);
            const int64_t beatEnd = position + wholeBeats * beatMs + beatMs;

            int32_t stop = i + 1;
            while (stop < static_cast<int32_t>(records.size())) {
                const RecordedEvent& following = *records[static_cast<size_t>(stop)];
                if (following.kind == kRecordedNone ||
                    (following.kind == kRecordedNoteOn && static_cast<int64_t>(following.time) >= beatEnd))
                    break;
                ++stop;
            }
            int32_t lastIndex = i;
            for (int32_t j = i; j < stop; ++j) {
                const RecordedEvent& member = *records[static_cast<size_t>(j)];
                if (member.kind == kRecordedNoteOn && !member.sameOnset)
                    lastIndex = j;
            }
            RecordedEvent* lastOnset = records[static_cast<size_t>(lastIndex)].get();

            if (wholeBeats > 0) {
                // The note before sounds on, every note of its chord, as far
                // as it lasts on the grid: whole beats of it, then the part of
                // a beat it reaches into and rests for the rest.
                if (heldRecord) {
                    StaffItem* last = active->LastNoteOrRestInChain();
                    held = last && last->kind == kStaffItemNote ? last : nullptr;
                } else {
                    held = nullptr;
                }
                const int64_t heldEnd = heldRecord ? roundedEnd(*heldRecord) : position;
                for (int64_t b = 0; b < wholeBeats; ++b) {
                    held = FillBeat(*active, held, gridTicksOf(heldEnd - position), beatTicks);
                    position += beatMs;
                }
                if (held && heldEnd <= position)
                    held = nullptr;
            }

            active->TranscribeBeat(records, i, stop, meter, grid, held, static_cast<int32_t>(position));

            const int32_t over =
                Round(static_cast<int64_t>(lastOnset->time) + lastOnset->duration - beatEnd, unit);
            if (over < 1) {
                held = nullptr;
                heldRecord = nullptr;
            } else {
                StaffItem* last = active->LastNoteOrRestInChain();
                held = last && last->kind == kStaffItemNote ? last : nullptr;
                heldRecord = lastOnset;
                if (held) {
                    held->SetTieForwardForChord();
                    heldPitch = held->GetPitch();
                }
            }
            position = beatEnd;

            const bool endsRecording =
                stop < static_cast<int32_t>(records.size()) && records[static_cast<size_t>(stop)]->kind == kRecordedNone;
            if (endsRecording && held && heldPitch != 0) {
                // The last note sounds on past its beat as far as it lasts on
                // the grid: whole beats, then the part of one it reaches into.
                const int64_t reach = roundedEnd(*lastOnset) - position;
                const int32_t room = std::max(0, kMaxHeldBeats - static_cast<int32_t>(lastOnset->heldBeats));
                const int32_t further = static_cast<int32_t>(std::clamp<int64_t>(reach / beatMs, 0, room));
                const int64_t tail = further < room ? reach - int64_t{further} * beatMs : 0;
                lastOnset->heldBeats = static_cast<uint16_t>(lastOnset->heldBeats + further);
                lastOnset->duration = static_cast<uint32_t>(std::max<int64_t>(tail, 0));
                bool written = true;
                for (int32_t b = 0; b < further; ++b) {
                    StaffItem* note = active->LastNoteInChain();
                    if (!note)
                        break;
                    note->SetTieForwardForChord();
                    const int32_t lengthBefore = note->GetDurationTicks();
                    // The transcription fills the one pending beat by
                    // lengthening the note or tying a copy to it.
                    lastOnset->pendingBeats = 1;
                    active->TranscribeBeat(records, lastIndex, lastIndex + 1, meter, grid, note,
                                           static_cast<int32_t>(position));
                    lastOnset->pendingBeats = 0;
                    StaffItem* last = active->LastNoteInChain();
                    written = last != note || note->GetDurationTicks() != lengthBefore;
                    if (!written) {
                        // Nothing was written for the beat: no tie into it.
                        note->ClearTieForwardForChord();
                        break;
                    }
                    if (last != note)
                        last->SetTiedBackwardForChord();
                    held = last;
                    position += beatMs;
                }
                if (written && gridTicksOf(tail) > 0) {
                    if (StaffItem* note = active->LastNoteInChain()) {
                        held = FillBeat(*active, note, gridTicksOf(tail), beatTicks);
                        position += beatMs;
                    }
                }
            }
            i = stop;
        }
        if (held)
            held->ClearTieForwardForChord();
        if (cutShort)
            ::ShowMessagePanel(L"A silence of more than 64 beats in the recording was shortened to 64 beats.");

        // Number keys tapped during the recording enter the palette's chord symbols.
        Activity* activity = ::GetCurrentActivity();
        const int32_t tapPeriod = std::max(1, record ? clock.beatPeriod : beatMs);
        for (int32_t t = 0; t < used; ++t) {
            const RecordedEvent& event = *records[static_cast<size_t>(t)];
            if (event.kind != kRecordedTap)
                continue;
            const int32_t beat = static_cast<int32_t>(event.time / static_cast<uint32_t>(tapPeriod)) +
                                 (static_cast<int32_t>(event.time % static_cast<uint32_t>(tapPeriod)) < tapPeriod / 2 ? 1 : 2);
            chords.currentBeat =
                input.recordingStartBeat >= 1 ? beat + (1 - input.recordingStartBeat) : beat;
            if (ChordObject* chord = activity ? RunningActivity::PaletteChord(*activity, event.note) : nullptr) {
                ChordObject* copy = chord->Clone();
                copy->ClearFlags(4);
                copy->nameWidth = 20;
                AddChord(copy);
            }
        }
        if (active)
            active->StampModificationTime();
        MarkChanged();
        unsaved = 1;
    }

    input.transcribingFile = false;
    ChooseBeatWidth();
    layout.relayoutAgain = 1;
    RelayoutAll();

    // Leading rests that only wait for the first note go when the record
    // moved time 0 back to the start of the measure.
    if (Staff* staff = GetActiveStaff(); staff && record && clock.alignment == 0 && clock.alignmentFlag == 0)
        staff->TrimLeadingBeatRests();
    // Played notes carry sounds, not spellings; live input (play mode 9)
    // followed written notes and keeps theirs.
    if (Staff* staff = GetActiveStaff(); staff && (!record || clock.playMode != 9))
        staff->InterpretAccidentals();
    // Stems first, so the beams by beats find their directions; the stems
    // then follow the new beams.
    AutostemAll();
    if (Staff* staff = GetActiveStaff()) {
        staff->RepairTies();
        staff->BeamByBeats();
    }
    AutostemAll();
    ArrangeChordsAll();

    if (!mode) {
        AutobarAll();
        if (Staff* staff = GetActiveStaff(); staff && !replaced.empty()) {
            // As long as the other staves, its bar lines in line with theirs.
            int measures = 0;
            for (const Staff* other : staves)
                if (other && other != staff)
                    measures = std::max(measures, other->CountBars());
            staff->ContinueWithMeasuresOf(replaced, measures);
        }
        RelayoutAll();
    }
    for (StaffItem* item : replaced)
        delete item;
    RedrawVisibleArea();
}

} // namespace CantavoCore
