#pragma once
// What every item panel does apart from its widgets: it holds its song and
// item, checks before each action that both are still there, and writes a
// change back with the steps that follow it (undo snapshot, the change,
// unsaved, changed, relayout, redraw) in that order. Plain C++: the panels'
// views are thin Qt layers over these controllers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace CantavoCore {
class Song;
class StaffItem;
} // namespace CantavoCore

namespace ItemPanels {

// The write-back steps after a change, each run only when asked for.
// A change that alters the song (a value the file keeps or playback reads)
// is one Undo step: without kUndoSnapshot it still takes one, shared by the
// writes of one slider drag or one typed value (PanelUndo).
enum WriteStep : unsigned {
    kUndoSnapshot = 1u << 0, // before the change; also marks the song unsaved
    kUnsaved = 1u << 1,      // a value the song file keeps changed
    kMarkChanged = 1u << 2,  // a value playback reads changed
    kRelayout = 1u << 3,
    kRefresh = 1u << 4,
};

class ItemPanelController {
public:
    // The song is the one of the item's staff (none for an item on no staff).
    explicit ItemPanelController(CantavoCore::StaffItem* item);
    virtual ~ItemPanelController() = default;
    ItemPanelController(const ItemPanelController&) = delete;
    ItemPanelController& operator=(const ItemPanelController&) = delete;

    CantavoCore::StaffItem* item() const { return m_item; }
    CantavoCore::Song* song() const { return m_song; }

    // The item is still linked in a staff of its song, and that song is the
    // open one (the same song, not another made at its address); false for
    // ever after the panel was detached.
    bool IsAlive() const;
    // Whether the panel shows `item` (compared, never read: it may be going).
    virtual bool Shows(const CantavoCore::StaffItem* item) const { return item && item == m_item; }
    // The item is going: the controller forgets it and acts no more.
    void Detach();
    bool IsDetached() const { return m_detached; }

    // Runs `change` and the steps. When the item is gone it runs nothing,
    // calls `onGone` and answers false.
    bool WriteBack(unsigned steps, const std::function<void()>& change);
    // Called when an action found the item gone (the view closes itself).
    std::function<void()> onGone;

    // The label check box of the panels that show labels: whether the item
    // has one, and removing it (deleted, the song unsaved; redrawn when asked).
    bool HasLabel() const;
    bool RemoveLabel(bool refresh);

    // Whether `item` is linked in a staff of `song` (pointers compared only).
    static bool SongHoldsItem(const CantavoCore::Song* song, const CantavoCore::StaffItem* item);

protected:
    // For a panel whose item is found later (the tuplet's first item).
    ItemPanelController(CantavoCore::StaffItem* item, CantavoCore::Song* song);
    // More that must hold for the panel to act (a tuplet still owned by its item).
    virtual bool StillValid() const { return true; }
    // A panel that made its item (a new text) edits it from then on.
    void Rebind(CantavoCore::StaffItem* item) { m_item = item; }

private:
    CantavoCore::StaffItem* m_item;
    CantavoCore::Song* m_song;
    uint64_t m_song_serial = 0;
    bool m_detached = false;
};

// At most `units` UTF-16 units of `text`, never half a surrogate pair.
std::wstring CutToUtf16Units(const std::wstring& text, std::size_t units);

// The whole number a text field starts with, as the user typed it (leading
// blanks and a sign allowed, the rest ignored); 0 when it starts with none.
// Values beyond the int range stop at its ends.
int ReadLeadingInteger(const std::wstring& text);

// The item's beat number as the panels show it: a negative beat is set to 0 first.
int ShownBeat(CantavoCore::StaffItem* item);

} // namespace ItemPanels
