// Examples stitched from the measures of a source song: each new measure is
// one whose first beat sounds what began the passage copied before.

#include "generation/composer/Composer.h"

#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "framework/system/Random.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kFirstPassageBeats = 500;
constexpr size_t kMaxUsedStarts = 32;
constexpr int kFirstTries = 100;
// Tries triple after every miss of an exact match; past this a long target
// without matches would spend its time drawing.
constexpr int kMaxTries = 2700;
constexpr int kClassTriesPerTry = 12;
// Passages in a row that leave the target where it was end the walk: a
// source that copies nothing never reaches the length.
constexpr int kMaxStalledPassages = 16;

} // namespace

void Composer::ComposeFromSourceSong(Song* target, Song* source, int length)
{
    if (!target || !source)
        return;
    source->RelayoutAll();
    const int bars = source->CountBars();
    std::vector<int> usedStarts;

    int last = 0;
    auto drawMeasure = [&] {
        if (bars >= 2) {
            int index = last;
            while (index == last)
                index = ActivityRandom(bars - 1);
            last = index;
        }
        return last;
    };
    auto measureStart = [&](int index) { return source->GetMeasureStartBeat(static_cast<int16_t>(index + 1)); };
    auto sourcePitches = [&](int beat, uint16_t out[6]) { source->CollectPitchesStartingAtBeat(static_cast<int16_t>(beat), out); };

    int pos = 0;
    int stalled = 0;
    // Appends a passage; one that copies nothing keeps the last start.
    auto append = [&](int start, int count) {
        const int begun = target->AppendPassageFromSong(source, static_cast<int16_t>(std::clamp(start, 0, SHRT_MAX)),
                                                        static_cast<int16_t>(std::clamp(count, 0, SHRT_MAX)));
        target->RecalculateTimingAll();
        if (begun > pos) {
            pos = begun;
            stalled = 0;
        } else {
            ++stalled;
        }
    };
    auto record = [&](int start) {
        if (usedStarts.size() < kMaxUsedStarts)
            usedStarts.push_back(start);
    };

    const int m = bars >= 2 ? ActivityRandom(bars - 1) : 0;
    last = m;
    const int first = (description.flags & MelodyDescription::kStartOnTonic)
                          ? source->FindNextTonicBeat(static_cast<int16_t>(m + 1))
                          : measureStart(m);
    append(first, kFirstPassageBeats);
    uint16_t previous[6];
    target->CollectPitchesStartingAtBeat(static_cast<int16_t>(pos), previous);

    int tries = kFirstTries;
    uint16_t candidate[6];
    while (pos < length && stalled < kMaxStalledPassages) {
        bool matched = false;
        for (int t = 0; t < tries && !matched; ++t) {
            const int start = measureStart(drawMeasure());
            if (start == 0 || std::find(usedStarts.begin(), usedStarts.end(), start) != usedStarts.end())
                continue;
            sourcePitches(start, candidate);
            if (SamePitchSet(candidate, previous)) {
                // The first beat sounds already: the copy goes on after it.
                append(start + 1, length - pos);
                record(start);
                matched = true;
            }
        }
        if (!matched && bars != 0)
            for (int t = 0; t < kClassTriesPerTry * tries && !matched; ++t) {
                const int start = measureStart(drawMeasure());
                sourcePitches(start, candidate);
                if (SamePitchClassSet(candidate, previous)) {
                    append(start, length - pos);
                    record(start);
                    tries = std::min(3 * tries, kMaxTries);
                    matched = true;
                }
            }
        if (!matched) {
            tries = std::min(3 * tries, kMaxTries);
            append(measureStart(bars == 0 ? 0 : drawMeasure()), length - pos);
        }
        target->CollectPitchesStartingAtBeat(static_cast<int16_t>(pos), previous);
    }

    target->AutostemAll();
    target->SetPageLayoutPending(1);
    target->RelayoutAll();
}

} // namespace CantavoCore
