#pragma once
// The text editing panel without its widgets: a working copy of one text
// item's text, flags, font and voice, written to the item only by Apply. A
// panel opened for a new text holds the text's editor view (by its handle)
// instead of an item; its first Apply with a text makes the item on the
// active staff, and from then on it edits that item.

#include "framework/bridge/BridgeTypes.h"
#include "panels/items/ItemPanelController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class Font;
}
namespace CantavoCore {
class TextItem;
}

namespace ItemPanels {

using TextFontRef = std::shared_ptr<const Platform::Font>;

class TextEditingController : public ItemPanelController {
public:
    // The flag bits the panel edits.
    static constexpr uint32_t kFree = 0x2;
    static constexpr uint32_t kCentred = 0x4;
    static constexpr uint32_t kLeft = 0x8;
    static constexpr uint32_t kRight = 0x10;
    static constexpr uint32_t kHidden = 0x800;
    static constexpr uint32_t kNeedsLayout = 0x400;
    // Fonts smaller than this show at 14 points.
    static constexpr double kSmallestShownSize = 2;

    // For an existing item.
    explicit TextEditingController(CantavoCore::TextItem* item);
    // For a new text's editor view, in the current song.
    explicit TextEditingController(TextEditorHandle editor);

    CantavoCore::TextItem* textItem() const;
    TextEditorHandle editor() const { return m_editor; }

    // Loads the working copy from the item, or empty in the song's text font.
    void Configure();

    const std::wstring& text() const { return m_text; }
    uint32_t flags() const { return m_text_flags; }
    int voice() const { return m_track_to_follow; }
    const TextFontRef& font() const { return m_text_font; }
    bool free() const { return m_text_flags & kFree; }
    bool left() const { return m_text_flags & kLeft; }
    bool centred() const { return m_text_flags & kCentred; }
    bool right() const { return m_text_flags & kRight; }
    bool invisible() const { return m_text_flags & kHidden; }
    bool followsAll() const { return m_track_to_follow == 0; }
    // The one-voice choice's number: the voice, or 1 below 1.
    int shownVoice() const { return m_track_to_follow < 1 ? 1 : m_track_to_follow; }
    std::wstring oneVoiceTitle() const;

    // ---- the working copy
    void ToggleFree() { m_text_flags ^= kFree; }
    // An alignment now on turns the other two off; one turned off leaves none.
    void ToggleLeft() { ToggleAlignment(kLeft); }
    void ToggleCentred() { ToggleAlignment(kCentred); }
    void ToggleRight() { ToggleAlignment(kRight); }
    void ToggleInvisible() { m_text_flags ^= kHidden; }
    void FollowAll() { m_track_to_follow = 0; }
    void FollowOne();
    void StepVoice(int voice);

    // The font panel's pick: the working font, and the item's font at once.
    bool ChangeFont(const TextFontRef& font);

    // "Apply changes" with the edit area's text. False when the panel has
    // nothing to act on any more (its item or song went).
    bool Apply(const std::wstring& areaText);

    // Spaces and tabs off both ends.
    static std::wstring Trimmed(const std::wstring& text);
    // A font shown at 14 points when it is smaller than 2.
    static TextFontRef ShownFont(const TextFontRef& font);

private:
    void ToggleAlignment(uint32_t bit);
    void Reset();
    // The song's active staff makes the item from the editor view.
    CantavoCore::TextItem* CreateItem(const std::wstring& text);
    void WriteItem(CantavoCore::TextItem* item, const std::wstring& text);
    void DeleteItem(CantavoCore::TextItem* item);
    // Whether Apply with this text would change nothing of the item.
    bool WouldLeaveAsItIs(const CantavoCore::TextItem& item, const std::wstring& text) const;

    TextEditorHandle m_editor = nullptr;
    std::wstring m_text;
    uint32_t m_text_flags = 0;
    int m_track_to_follow = 0;
    TextFontRef m_text_font;
};

} // namespace ItemPanels
