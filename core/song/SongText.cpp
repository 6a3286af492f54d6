// Song services that text items and lyrics read: the text font, the page
// width in view units, the scroll offset, and where a horizontal position
// lies among the systems and beats.

#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "framework/bridge/NotationBridge.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

Song::PageWidthAndZoom Song::GetPageWidthAndZoom() const
{
    PageWidthAndZoom result;
    result.zoom = GetLayoutZoom();
    result.width = static_cast<int32_t>(std::trunc(2.0 * layout.pageWidth / result.zoom));
    return result;
}

FontRef Song::GetTextFont()
{
    if (!m_textFont || m_textFontMadeName != fonts.textFontName || m_textFontMadeSize != fonts.textFontSize) {
        m_textFont = ItemServices::NamedFont(Platform::Utf8FromWide(fonts.textFontName), fonts.textFontSize);
        if (!m_textFont)
            m_textFont = ItemServices::SystemFont(fonts.textFontSize);
        m_textFontMadeName = fonts.textFontName;
        m_textFontMadeSize = fonts.textFontSize;
    }
    return m_textFont;
}

int32_t Song::GetSystemStartOrZero(int32_t systemIndex) const
{
    const int32_t start = GetSystemStartPosition(systemIndex);
    return start == kPastSystemList ? 0 : start;
}

uint32_t Song::FetchScrollOffset()
{
    layout.scrollOffset = static_cast<uint32_t>(::GetLeftHidden());
    return layout.scrollOffset;
}

int32_t Song::GetSystemStartForPosition(int32_t x) const
{
    const SystemStartList& starts = layout.systemStarts;
    if (x < 0 || starts.size() < 2)
        return 0;
    // The last entry is the end of the music, not the start of a system.
    const size_t count = starts.size();
    if (starts.FirstRunLength() == count) {
        const size_t above = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), x) - starts.begin());
        return above >= 1 && above < count ? starts[above - 1] : starts[count - 2];
    }
    for (size_t i = 0; i + 1 < count; ++i)
        if (starts[i] <= x && x < starts[i + 1])
            return starts[i];
    return starts[count - 2];
}

int32_t Song::FindSystemInFirstRunForPosition(int32_t position) const
{
    return FindSystemForPosition(position);
}

int32_t Song::GetSystemOfPosition(int32_t x) const
{
    if (!beatTable || x < GetBeatPosition(1))
        return 0;
    return beatTable->GetBeatSystem(GetBeatAtPosition(x));
}

int32_t Song::GetBeatAtPositionInSystem(int32_t x, int32_t systemIndex) const
{
    if (x < 1 || !beatTable)
        return 1;
    const int32_t count = static_cast<int32_t>(beatTable->records.size());
    int32_t beat = 1;
    // Within system 0 the walk is the plain one from beat 1.
    while (systemIndex > 0 && beat < count && beatTable->GetBeatSystem(beat) < systemIndex)
        ++beat;
    // Past the table, positions go on by the default beat width: the walk
    // stops after at most as many beats as fit into x.
    const int32_t step = beatTable->defaultBeatWidth > 0 ? beatTable->defaultBeatWidth : 35;
    const int32_t limit = count + x / step + 2;
    while (beat < limit && beatTable->GetBeatPosition(beat + 1) <= x)
        ++beat;
    return beat;
}

} // namespace CantavoCore
