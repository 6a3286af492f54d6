// Play patterns of chord symbols: where their pattern songs come from, and
// the pattern a chord takes for a meter. The performance built from a
// pattern song is in playback/ChordPatternRecord.cpp.

#include "core/items/chords/ChordPatterns.h"

#include "core/music/MeterDefinition.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "framework/system/Random.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

// Each pattern song is read once and kept by its resource; every chord
// symbol fits a copy of it to its chord, and the copy goes once it has
// served.
Song* TakeFromResources(int32_t number)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    auto* resource = manager ? dynamic_cast<AppEngine::SongResource*>(
                                   manager->GetResource("SonG" + std::to_string(number) + ".mv3"))
                             : nullptr;
    const Song* kept = resource ? resource->GetKeptSong() : nullptr;
    if (!kept)
        return nullptr;
    auto* copy = new Song;
    copy->CopyFrom(*kept);
    return copy;
}

void DropToResources(int32_t, Song* song) { delete song; }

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

Song* TakePatternSong(int32_t number) { return Source().take ? Source().take(number) : nullptr; }

void DropPatternSong(int32_t number, Song* song)
{
    if (Source().drop)
        Source().drop(number, song);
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
