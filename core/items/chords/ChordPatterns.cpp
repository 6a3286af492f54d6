// Play patterns of chord symbols: the performance of a chord is a small
// pattern song fitted to the chord, built once and kept while the song's
// chord instrument and its tempo at the chord's beat stay the same.

#include "core/items/chords/ChordPatterns.h"

#include "core/music/MeterDefinition.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "framework/system/Random.h"
#include "playback/PlayRecord.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int32_t kDefaultPatternTempo = 500;
constexpr int32_t kChannelWithoutSong = 2;
constexpr int32_t kPatternPlayMode = 1;

Song* TakeFromResources(int32_t number) { return AppEngine::LoadNumberedSongResource(number); }

void DropToResources(int32_t number, Song*)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    if (!manager)
        return;
    if (auto* resource =
            dynamic_cast<AppEngine::SongResource*>(manager->GetResource("SonG" + std::to_string(number) + ".mv3")))
        resource->DeleteSong();
}

PatternSongSource& Source()
{
    static PatternSongSource source{TakeFromResources, DropToResources};
    return source;
}

uint16_t OneOf(std::initializer_list<uint16_t> choices)
{
    const std::vector<uint16_t> list(choices);
    const uint16_t pick = ActivityRandom(static_cast<int32_t>(list.size()) - 1);
    return list[pick < list.size() ? pick : 0];
}

} // namespace

void SetPatternSongSource(PatternSongSource source)
{
    if (!source.take)
        source = PatternSongSource{TakeFromResources, DropToResources};
    if (!source.drop)
        source.drop = [](int32_t, Song*) {};
    Source() = std::move(source);
}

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
    Song* song = Source().take ? Source().take(pattern) : nullptr;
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
    if (Source().drop)
        Source().drop(pattern, song);

    if (owner && metronomeWasOn) {
        owner->playback.metronomeOn = 1;
        ::SetMetronomeState(true);
    }
    ::ResetUndoRedo();
    return patternRecord.get();
}

void ChordObject::ChoosePatternForMeter(const MeterDefinition* meter)
{
    if (!meter)
        return;
    const auto [numerator, denominator] = FiguresOf(*meter);
    uint16_t pattern = playPattern;
    if (denominator == 8 && (numerator == 3 || numerator == 6 || numerator == 9 || numerator == 12))
        pattern = 215;
    else if (denominator == 8 && (numerator == 2 || numerator == 4))
        pattern = OneOf({206, 213, 220, 221});
    else if (denominator == 4 && (numerator == 2 || numerator == 4))
        pattern = OneOf({205, 212, 221, 223});
    else if (denominator == 4 && (numerator == 3 || numerator == 6))
        pattern = OneOf({207, 214, 225, 226});
    else if (denominator == 4 && (numerator == 5 || numerator == 7))
        pattern = OneOf({206, 220, 221});
    else if (denominator == 2)
        pattern = OneOf({216, 221, 223});
    SetPlayPattern(pattern); // a changed pattern drops the cached performance
}

} // namespace CantavoCore
