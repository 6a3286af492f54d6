// The performance of a chord symbol's play pattern: its pattern song fitted
// to the chord and built into a play record, kept while the song's chord
// instrument and its tempo at the chord's beat stay the same. A member of
// the chord symbol kept beside the play record, which stands above it.

#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordPatterns.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "playback/PlayRecord.h"

namespace CantavoCore {

namespace {

constexpr int32_t kDefaultPatternTempo = 500;
constexpr int32_t kChannelWithoutSong = 2;
constexpr int32_t kPatternPlayMode = 1;

} // namespace

PlayRecord* ChordObject::GetPlayRecord()
{
    if (!owner)
        owner = ::GetCurrentSong();
    if (patternRecord && owner &&
        (owner->chords.chordInstrument != instrument || owner->GetTempoAt(beat) != patternTempo))
        InvalidatePlayRecord();
    if (patternRecord)
        return patternRecord.get();

    patternRecord = std::make_shared<PlayRecord>();
    patternLength = 0;
    patternTempo = kDefaultPatternTempo;
    int32_t volume = percent;
    int32_t channel = kChannelWithoutSong;
    bool metronomeWasOn = false;
    if (owner) {
        instrument = static_cast<int16_t>(owner->chords.chordInstrument);
        volume = percent * owner->chords.chordVolume / 100;
        if (beat < 1)
            beat = 1;
        patternTempo = static_cast<uint16_t>(owner->GetTempoAt(beat));
        channel = owner->chords.chordChannel;
        metronomeWasOn = owner->playback.metronomeOn != 0;
    }

    const int32_t pattern = playPattern;
    Song* song = TakePatternSong(pattern);
    if (!song)
        return patternRecord.get(); // no pattern: an empty performance of length 0

    song->FitPatternToChord(this);
    if (owner)
        song->playback.temperament = owner->playback.temperament;
    song->SetTempoPeriod(patternTempo);
    song->RecalculateTimingAll();
    song->playback.playFromBeat = 1;
    song->chords.chordInstrument = instrument;
    song->chords.chordChannel = channel;
    song->SetInstrumentOfAllStaves(channel, instrument);
    song->SetVolumeOfAllStaves(volume);

    patternRecord->SetPatternMode(true, this);
    patternLength = patternRecord->Build(song, kPatternPlayMode);

    song->changed = 0;
    DropPatternSong(pattern, song);

    if (owner && metronomeWasOn) {
        owner->playback.metronomeOn = 1;
        ::SetMetronomeState(true);
    }
    ::ResetUndoRedo();
    return patternRecord.get();
}

} // namespace CantavoCore
