/*
 * Guards each edit of a score item made from a panel. An action passes its change to WriteBack,
 * which asks IsAlive first, then runs undo handling, the change and the requested steps in a fixed
 * order. IsAlive compares the stored song pointer and serial with the open song and searches that
 * song for the item, so a stale pointer is compared, not followed. Once Detach has run, the
 * controller refuses further writes. The free functions at the end turn typed text into values.
 */
#include "panels/items/ItemPanelController.h"

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/PanelUndo.h"

#include <algorithm>
#include <climits>

namespace ItemPanels {

ItemPanelController::ItemPanelController(CantavoCore::StaffItem* item)
    : ItemPanelController(item, item ? item->GetSong() : nullptr)
{
}

// The serial is copied now because a later song could sit at the same address; IsAlive compares
// both.
ItemPanelController::ItemPanelController(CantavoCore::StaffItem* item, CantavoCore::Song* song)
    : m_item(item), m_song(song), m_song_serial(song ? song->serial : 0)
{
}

bool ItemPanelController::SongHoldsItem(const CantavoCore::Song* song, const CantavoCore::StaffItem* item)
{
    if (!song || !item)
        return false;
    // Only items reached through the song are read: `item` may be gone.
    for (const CantavoCore::Staff* staff : song->staves) {
        if (!staff)
            continue;
        for (CantavoCore::StaffItem* linked = staff->firstItem; linked; linked = linked->next) {
            if (linked == item)
                return true;
            // Chord members hang off their linked item and are not in the staff's main list, so
            // they need this inner walk.
            for (CantavoCore::StaffItem* member = linked->GetNextInChord(); member; member = member->GetNextInChord())
                if (member == item)
                    return true;
        }
        for (const CantavoCore::StaffItem* text = staff->firstTextItem; text; text = text->next)
            if (text == item)
                return true;
    }
    return false;
}

bool ItemPanelController::IsAlive() const
{
    // A panel of a whole song has no item: the song alone must still be open.
    if (m_detached || (!m_item && !m_song))
        return false;
    if (m_song) {
        // Read only once it is the open song, so alive.
        if (m_song != ::GetCurrentSong() || m_song->serial != m_song_serial ||
            (m_item && !SongHoldsItem(m_song, m_item)))
            return false;
    }
    return StillValid();
}

void ItemPanelController::Detach()
{
    m_detached = true;
    m_item = nullptr;
    m_song = nullptr;
}

bool ItemPanelController::WriteBack(unsigned steps, const std::function<void()>& change)
{
    if (!IsAlive()) {
        Detach();
        if (onGone)
            onGone();
        return false;
    }
    // Kept in a local because the change may lead to Detach, which clears m_song, while the steps
    // below still need the song.
    CantavoCore::Song* song = m_song;
    // Steps without a change (a redraw asked for) alter nothing.
    const bool alters = change && (steps & (kUndoSnapshot | kUnsaved | kMarkChanged));
    // One undo route or the other, not both: a full snapshot when asked for, else the shared step
    // of PanelUndo. Either comes before the change, so it records the old state.
    if (song && (steps & kUndoSnapshot))
        song->SaveUndoState();
    else if (song && alters)
        PanelUndo::BeforeChange(song);
    if (change)
        change();
    // The item's staff changed: Undo brings back the staff as it was.
    if (alters && m_item && m_item->staff && IsAlive())
        m_item->staff->StampModificationTime();
    if (!song)
        return true;
    if (steps & kUnsaved)
        song->unsaved = 1;
    if (steps & kMarkChanged)
        song->MarkChanged();
    if (steps & kRelayout)
        song->RelayoutAll();
    if (steps & kRefresh)
        song->Refresh();
    return true;
}

bool ItemPanelController::HasLabel() const { return m_item && !m_detached && m_item->Marks().label; }

bool ItemPanelController::RemoveLabel(bool refresh)
{
    return WriteBack(kUnsaved | (refresh ? kRefresh : 0u), [this] { m_item->DeleteLabel(); });
}

std::wstring CutToUtf16Units(const std::wstring& text, std::size_t units)
{
    std::size_t used = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        // A character above 0xFFFF needs two units. With units 3, two letters and an emoji held in
        // one wchar_t give 2, then 2 + 2 > 3, so only the letters stay.
        const std::size_t width = static_cast<uint32_t>(text[end]) > 0xFFFF ? 2 : 1;
        if (used + width > units)
            break;
        used += width;
    }
    return text.substr(0, end);
}

int ReadLeadingInteger(const std::wstring& text)
{
    std::size_t i = text.find_first_not_of(L" \t");
    if (i == std::wstring::npos)
        return 0;
    bool negative = false;
    if (text[i] == L'-' || text[i] == L'+')
        negative = text[i++] == L'-';
    long long value = 0;
    // Capping at 2^32 after each digit keeps the next multiplication by ten far from overflow,
    // however long the number; the clamp below then brings it into int range.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), 1LL << 32);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int ShownBeat(CantavoCore::StaffItem* item)
{
    if (!item)
        return 0;
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

} // namespace ItemPanels
