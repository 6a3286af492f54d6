/*
 * Fills the song's list of system heights from its staff positions, then adjusts it to the chord
 * row and the lyrics. ComputeSystemPositions rebuilds the list from scratch;
 * FitFirstSystemToContent reads its first two entries, so it belongs after that. Both change the
 * song in place, and the second can also move the chord line.
 */
#include "files/song/SongSystemsAfterReading.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace CantavoCore {

void ComputeSystemPositions(Song& song)
{
    auto& heights = song.layout.systemHeights;
    heights.clear();
    // The span of the staves: the lowest bottom from 0 up, the highest top
    // from 1000 down (starting the other way round would make every system
    // at least 1000 high, one to a page).
    int32_t bottom = 0;
    int32_t top = 1000;
    for (const Staff* staff : song.staves) {
        bottom = std::max(bottom, staff->yPosition + 7);
        top = std::min(top, staff->yPosition - 141);
    }
    const int32_t height = bottom - top;
    song.layout.defaultSystemHeight = height;
    heights.push_back(song.layout.savedFirstSystemHeight);
    const float scale = static_cast<float>(song.GetScalingPercent()) / 100.0f;
    const float limitF = 2.0f * static_cast<float>(song.layout.pageHeight) / scale;
    // A scaling of 0 makes the quotient infinite or NaN, which has no defined integer conversion,
    // so the limit becomes 1.
    const int64_t pageLimit = std::isfinite(limitF) ? std::clamp<int64_t>(static_cast<int64_t>(limitF), 1, INT32_MAX) : 1;
    int64_t y = song.layout.savedFirstSystemHeight;
    int64_t page = 1;
    for (int i = 0; i < 100; ++i) {
        y += height;
        int64_t entry = height;
        // A system that leaves no room for another takes the rest of the page: first height 200,
        // height 300 and limit 1000 turn the entry at y 800 into 500.
        if (y + height > page * pageLimit) {
            entry = page * pageLimit - y + height;
            ++page;
        }
        heights.push_back(static_cast<int32_t>(std::clamp<int64_t>(entry, INT32_MIN, INT32_MAX)));
    }
}

void FitFirstSystemToContent(Song& song)
{
    auto& heights = song.layout.systemHeights;
    const int32_t a = heights.size() > 0 ? heights[0] : 250;
    int32_t b = heights.size() > 1 ? heights[1] : 250;
    int32_t& c = song.chords.chordLineY;
    // A chord line at -30 with a first height of 250 asks for 200; a result under 20 sets both to
    // 20.
    if (c < 20) {
        const int32_t t = c + a - 20;
        if (t < 20) {
            song.SetSystemHeight(0, 20.0f);
            c = 20;
        } else {
            song.SetSystemHeight(0, static_cast<float>(t));
        }
    }
    int32_t top = std::min(c, 10000);
    int32_t bottom = std::max(c, 0);
    for (Staff* staff : song.staves) {
        const int32_t y = staff->yPosition;
        top = std::min(top, y - 91);
        const int32_t lines = staff->ClampLyricLines();
        bottom = std::max({bottom, y - 43, y - staff->GetLyricLineY(lines + 1)});
        if (bottom > b) {
            b = bottom + 12;
            song.SetSystemHeight(1, static_cast<float>(b));
        }
    }
    const int32_t difference = bottom - top;
    // Entry 0 is left out, and taller entries, such as those stretched to a page end, keep their
    // height.
    if (difference > 0)
        for (size_t i = 1; i < heights.size(); ++i)
            heights[i] = std::max(heights[i], difference);
}

} // namespace CantavoCore
