// Staff and song services that notes read.
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"

#include <cmath>

namespace CantavoCore {

namespace {

// The top taken where the song holds no height for the system.
constexpr int32_t kUnknownSystemTop = 250;

} // namespace

int32_t Staff::GetSpacingValue() const
{
    return song ? song->layout.noteSpacingMode : 258;
}

void Staff::SetLastDrawnNoteForVoice(StaffItem* note, int voice)
{
    // A voice outside 0 to 8 falls into slot 1, so voice 9 replaces voice 1's note.
    lastDrawnNote[voice >= 0 && voice <= 8 ? voice : 1] = note;
}

// Can return null: DrawPage clears every slot before it draws a system's items.
StaffItem* Staff::GetLastDrawnNoteForVoice(int voice) const
{
    return lastDrawnNote[voice >= 0 && voice <= 8 ? voice : 1];
}

int32_t Staff::GetDrawingTop() const
{
    if (!song)
        return 0;
    const auto& heights = song->layout.systemHeights;
    // Outside view mode 2 the first height serves whichever system is being drawn, without the Y
    // offset.
    if (song->layout.viewMode != 2)
        return heights.empty() ? kUnknownSystemTop : heights.front();
    const auto index = static_cast<size_t>(song->layout.drawingSystemIndex);
    // With three heights, index 3 or -1 takes the fallback 250, and the offset is still added.
    const int32_t top = song->layout.drawingSystemIndex >= 0 && index < heights.size() ? heights[index] : kUnknownSystemTop;
    return top + song->layout.drawingYOffset;
}

} // namespace CantavoCore
