/*
 * Reads and edits the lyric settings of one staff, found again by its id on each call. The edits
 * go through Change(), which finds the staff, takes the undo step, runs the given function and
 * stamps the staff. When the staff cannot be found, the readers answer false, zero or null, while
 * an edit calls onGone and returns false.
 */
#include "panels/options/LyricOptionsController.h"

#include "core/items/StaffItemKind.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/PanelUndo.h"

#include <algorithm>

namespace OptionPanels {

LyricOptionsController::LyricOptionsController(int32_t staffId) { ConfigureForStaff(staffId); }

// The id is not checked here: an unknown one shows only later, when staff() finds nothing. Without
// a current song the staff counts as gone as well.
void LyricOptionsController::ConfigureForStaff(int32_t staffId)
{
    m_song = ::GetCurrentSong();
    m_song_serial = m_song ? m_song->serial : 0;
    m_staff_id = staffId;
}

CantavoCore::Staff* LyricOptionsController::staff() const
{
    // The order matters: the serial is read only once the pointer is known to be the current song.
    if (!m_song || m_song != ::GetCurrentSong() || m_song->serial != m_song_serial)
        return nullptr;
    return m_song->GetStaffById(static_cast<uint32_t>(m_staff_id));
}

// Like the other readers, it gives a plain default for a missing staff and does not call onGone.
bool LyricOptionsController::dragLock() const
{
    const CantavoCore::Staff* s = staff();
    return s && s->textDragLock;
}

bool LyricOptionsController::vocalStyle() const
{
    const CantavoCore::Staff* s = staff();
    return s && s->vocalStyle;
}

bool LyricOptionsController::centred() const
{
    const CantavoCore::Staff* s = staff();
    return s && s->centerLyrics;
}

int LyricOptionsController::lineCount() const
{
    const CantavoCore::Staff* s = staff();
    return s ? s->lyricLineCount : 0;
}

int LyricOptionsController::lineSpacing() const
{
    const CantavoCore::Staff* s = staff();
    return s ? s->lyricLineSpacing : 0;
}

bool LyricOptionsController::Change(const std::function<void(CantavoCore::Staff&)>& change)
{
    CantavoCore::Staff* s = staff();
    if (!s) {
        if (onGone)
            onGone();
        return false;
    }
    // The staff record keeps these values: each change is an Undo step.
    PanelUndo::BeforeChange(m_song);
    change(*s);
    // Undo brings back the staff as it was.
    s->StampModificationTime();
    return true;
}

bool LyricOptionsController::ToggleDragLock()
{
    // Only the flag: nothing on the score changes.
    return Change([](CantavoCore::Staff& s) { s.textDragLock = s.textDragLock ? 0 : 1; });
}

bool LyricOptionsController::ToggleVocalStyle()
{
    return Change([](CantavoCore::Staff& s) {
        s.vocalStyle = s.vocalStyle ? 0 : 1;
        s.LayoutTextItemsAll();
        s.NotifyChanged();
    });
}

bool LyricOptionsController::ChooseCentred(bool centred)
{
    return Change([centred](CantavoCore::Staff& s) {
        s.centerLyrics = centred ? 1 : 0;
        s.LayoutTextItemsAll();
        s.NotifyChanged();
    });
}

bool LyricOptionsController::StepLineCount(int count)
{
    return Change([count](CantavoCore::Staff& s) {
        // A count outside the range is pulled to its nearest end: 15 is stored as 12 and -1 as 0.
        s.lyricLineCount = std::clamp(count, kMinLines, kMaxLines);
        s.NotifyChanged();
    });
}

bool LyricOptionsController::ChangeSpacing(int spacing)
{
    // m_song can be used here without a test, since Change() runs the function only after staff()
    // has matched it to the current song.
    return Change([this, spacing](CantavoCore::Staff& s) {
        // The lines show while their spacing is being set.
        m_song->SetTextPlacementMode(true);
        s.lyricLineSpacing = std::clamp(spacing, kMinSpacing, kMaxSpacing);
        s.NotifyChanged();
    });
}

std::shared_ptr<const Platform::Font> LyricOptionsController::CurrentFont() const
{
    CantavoCore::Staff* s = staff();
    return s ? s->GetSelectedTextFont() : nullptr;
}

bool LyricOptionsController::ChangeFont(std::shared_ptr<const Platform::Font> font)
{
    // A null font returns false without onGone and without an undo step, so false alone does not
    // mean the staff went.
    if (!font)
        return false;
    // Taking the font by reference is fine because Change() runs the function before it returns.
    return Change([&font](CantavoCore::Staff& s) {
        // The selected texts take it, or all of them when none is selected
        // (a selection mark left from before counts for nothing).
        bool selected = false;
        for (const CantavoCore::StaffItem* text = s.firstTextItem; text; text = text->next)
            selected = selected || (text->flags & CantavoCore::kItemSelected);
        // Set from the texts' own flags before SetTextFont() is called, so that an old mark cannot
        // limit the change to a selection that no longer exists.
        s.textSelection = selected ? 1 : 0;
        s.SetTextFont(font);
    });
}

} // namespace OptionPanels
