#pragma once
// Chord symbols with a hand-made cached pattern, for tests of the live chord:
// no pattern song is read, and the pattern is exactly the one note given.

#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/resources/MidiResource.h"
#include "playback/PlayEvent.h"
#include "playback/PlayRecord.h"

#include <memory>

namespace TestSupport {

inline CantavoCore::PlayEvent* MakePlayEvent(int16_t kind, uint32_t time, int16_t pitch = 0)
{
    auto* e = new CantavoCore::PlayEvent;
    e->kind = kind;
    e->time = time;
    e->pitch = pitch;
    e->mode = 1;
    return e;
}

// A chord symbol of `song` whose pattern, sounding through `synth`, holds
// `pitch` (a pitch code) from 0 to `offMs` and loops every `loopMs`. It has
// the song's chord instrument and tempo, so the cached pattern serves.
inline std::unique_ptr<CantavoCore::ChordObject> MakePatternChord(CantavoCore::Song* song,
                                                                  AppEngine::MidiResource* synth, int16_t pitch,
                                                                  uint32_t offMs, int32_t loopMs)
{
    using namespace CantavoCore;
    auto chord = std::make_unique<ChordObject>(1);
    chord->SetSong(song);
    chord->instrument = static_cast<int16_t>(song->chords.chordInstrument);
    chord->patternTempo = static_cast<uint16_t>(song->GetTempoAt(chord->beat));
    chord->patternRecord = std::make_shared<PlayRecord>();
    PlayRecord& pattern = *chord->patternRecord;
    pattern.synth = synth;
    pattern.SetPatternMode(true, chord.get());
    PlayEvent* on = MakePlayEvent(kPlayEventNoteOn, 0, pitch);
    pattern.AppendSlot(on);
    PlayEvent* off = MakePlayEvent(kPlayEventNoteOff, offMs, pitch);
    off->partner = on;
    pattern.AppendSlot(off);
    pattern.AppendSlot(MakePlayEvent(kPlayEventEnd, static_cast<uint32_t>(loopMs)));
    chord->patternLength = loopMs;
    return chord;
}

} // namespace TestSupport
