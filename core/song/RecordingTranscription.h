#pragma once
// Writing a recording as notes of the active staff (Song::TranscribeRecordedNotes).
// The events are read in passes over the recorded list: onsets and releases
// give durations, a chord's notes share their onset's, onsets near a beat
// snap to it; then each beat's onsets go to the staff's beat transcription
// after the whole beats before them are filled with held notes or rests, and
// the taps enter the palette's chord symbols. The pass keeps the grid and the
// writing position as it goes; it lives for one transcription.

#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/song/HeldPlayRecord.h"
#include "core/song/PassObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace CantavoCore {

struct RecordedEvent;

class RecordingTranscription : PassObject {
public:
    // `mode` is a file's transcription: the finest grid, no bar lines.
    RecordingTranscription(Song& song, bool mode);
    ~RecordingTranscription();

    void Run();

private:
    // A melody recorded live takes the place of the staff's music.
    void ClearLiveMelody();
    // The rounding unit, snap tolerance and same-onset window of the grid.
    void ChooseGrid();
    // Durations from the onsets and releases; meters, keys and tempi met.
    void FirstPass();
    // Each note of a chord lasts as its onset does.
    void SecondPass();
    // Onsets near a beat are made exact on it.
    void SnapToBeats();
    // The onsets written beat by beat.
    void Emit();
    // The whole beats before an onset, filled with the note held into them
    // or with rests.
    void FillHeldBeats(int64_t wholeBeats);
    // After a group written: the note sounding on into the next beat, if any.
    void KeepHeldNote(RecordedEvent& lastOnset, int64_t beatEnd);
    // The recording's last note sounds on past its beat as far as it lasts.
    void HoldLastNoteOn(RecordedEvent& lastOnset, int32_t lastIndex);
    // Number keys tapped during the recording enter the palette's chord symbols.
    void EnterTaps();
    // Relayout, accidentals, stems, ties, beams and bar lines.
    void Finish();

    // Ties copies of the chord on for `ticks`, returning the last.
    StaffItem* HoldChordOn(StaffItem* chord, int32_t ticks);
    // Rests for the last `ticks` of a beat.
    void RestToBeatEnd(int32_t ticks);
    // One beat that `held` sounds into for `heldTicks`; the chord when it
    // still sounds at the beat's end.
    StaffItem* FillBeat(StaffItem* held, int32_t heldTicks);

    int32_t TicksOf(uint32_t ms) const;
    int32_t GridTicksOf(int64_t ms) const;
    int32_t RoundedEnd(const RecordedEvent& event) const;
    uint16_t Spell(const RecordedEvent& event) const;

    Song& m_song;
    const bool m_mode;
    std::vector<std::unique_ptr<RecordedEvent>>& m_records;
    const int32_t m_used;
    const int32_t m_grid;
    const int32_t m_period;
    Staff* m_active = nullptr;
    MeterDefinition m_meter;
    KeyDefinition m_key;
    int32_t m_beatMs = 1;
    PlayRecord* m_record = nullptr;
    PlayRecordClock m_clock;
    // The live melody's items, for the measures after the recording.
    std::vector<StaffItem*> m_replaced;

    // The grid.
    int32_t m_snap = 0;
    int32_t m_unit = 1;
    int32_t m_unitTicks = 0;
    int32_t m_window = 1;

    // The writing: where it ends, and the note that may sound on into the next beat.
    int32_t m_beatTicks = 0;
    int64_t m_position = 0;
    StaffItem* m_held = nullptr;
    RecordedEvent* m_heldRecord = nullptr;
    int32_t m_heldPitch = 0;
    bool m_cutShort = false;
};

} // namespace CantavoCore
