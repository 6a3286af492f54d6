/*
 * Edits one text item through a working copy. Configure loads the copy, the toggles and voice
 * calls change it, and Apply compares it with the item, then creates, rewrites or deletes the
 * item. ChangeFont is the exception, since it sets an existing item's font at once. A panel for a
 * new text starts with an editor handle and no item; once CreateItem succeeds, Rebind makes the
 * new item the one later calls edit.
 */
#include "panels/items/TextEditingController.h"

#include "core/items/ItemServices.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cmath>

namespace ItemPanels {

namespace {

constexpr double kNewTextSize = 16;
constexpr double kShownSmallSize = 14;

} // namespace

TextEditingController::TextEditingController(CantavoCore::TextItem* item) : ItemPanelController(item) {}

TextEditingController::TextEditingController(TextEditorHandle editor)
    : ItemPanelController(nullptr, ::GetCurrentSong()), m_editor(editor)
{
}

CantavoCore::TextItem* TextEditingController::textItem() const
{
    return static_cast<CantavoCore::TextItem*>(item());
}

// A text of nothing but spaces and tabs comes back empty, which Apply takes as a request to
// delete. Line breaks are not trimmed. For " ab " first is 1 and last is 2, so two characters from
// index 1 are kept.
std::wstring TextEditingController::Trimmed(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const std::size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

TextFontRef TextEditingController::ShownFont(const TextFontRef& font)
{
    // A null font passes through unchanged. A 1.5-point font becomes the same name at 14, or the
    // system font at 14 if NamedFont gives none.
    if (!font || font->PointSize() >= kSmallestShownSize)
        return font;
    TextFontRef shown = CantavoCore::ItemServices::NamedFont(font->Name(), kShownSmallSize);
    return shown ? shown : CantavoCore::ItemServices::SystemFont(kShownSmallSize);
}

void TextEditingController::Reset()
{
    m_text.clear();
    m_text_flags = 0;
    m_track_to_follow = 0;
    CantavoCore::Song* current = song();
    m_text_font = current ? current->GetTextFont() : CantavoCore::ItemServices::SystemFont(kNewTextSize);
}

void TextEditingController::Configure()
{
    Reset();
    // A detached controller, as after a delete, loads as a blank new text.
    if (CantavoCore::TextItem* text = textItem(); text && !IsDetached()) {
        m_text_flags = text->flags;
        if (text->font)
            m_text_font = text->font;
        m_text = text->text;
        m_track_to_follow = text->voice;
    }
    m_text_font = ShownFont(m_text_font);
}

std::wstring TextEditingController::oneVoiceTitle() const
{
    return L"If on lyric line, text follows only notes of voice: " + std::to_wstring(shownVoice());
}

void TextEditingController::ToggleAlignment(uint32_t bit)
{
    // Centre chosen while left is on: 0x8 ^ 0x4 is 0xC, the centre bit is set, and clearing 0x18
    // leaves 0x4. Choosing centre again gives 0, and the clearing is skipped.
    m_text_flags ^= bit;
    if (m_text_flags & bit)
        m_text_flags &= ~((kLeft | kCentred | kRight) & ~bit);
}

void TextEditingController::FollowOne()
{
    if (m_track_to_follow == 0)
        m_track_to_follow = 1;
}

// A step to 0 becomes 1, so stepping does not turn into following all voices, which is stored as
// 0.
void TextEditingController::StepVoice(int voice) { m_track_to_follow = std::clamp(voice, 1, 8); }

bool TextEditingController::ChangeFont(const TextFontRef& font)
{
    if (!font)
        return false;
    if (IsDetached())
        return false;
    m_text_font = font;
    CantavoCore::TextItem* text = textItem();
    if (!text)
        return true;
    // The item shows the font at once; its name and size wait for Apply.
    return WriteBack(kUnsaved | kRefresh, [text, font] { text->font = font; });
}

CantavoCore::TextItem* TextEditingController::CreateItem(const std::wstring& text)
{
    // The staff builds the item from the editor view, so the text has to be in the editor first.
    // Without an active staff or an editor nothing is made.
    CantavoCore::Staff* staff = song()->activeStaff;
    if (!staff || !m_editor)
        return nullptr;
    ::TextEditorSetText(m_editor, text);
    CantavoCore::TextItem* made = staff->AddTextItemFromEditor(m_editor);
    if (!made)
        return nullptr;
    Rebind(made);
    ::TextEditorSetYOffsetFromBaseline(m_editor, made->yOffsetFromBaseline);
    ::TextEditorSetXOffsetFromBeat(m_editor, made->xOffsetFromBeat);
    return made;
}

void TextEditingController::WriteItem(CantavoCore::TextItem* text, const std::wstring& trimmed)
{
    CantavoCore::Song* current = song();
    if (m_editor && m_text_font)
        ::TextEditorSetFont(m_editor, m_text_font.get());
    const std::wstring name = Platform::WideFromUtf8(CantavoCore::ItemServices::FontName(m_text_font));
    // Truncated, so a 12.7-point font is stored with size 12.
    const auto size = static_cast<int32_t>(std::trunc(CantavoCore::ItemServices::FontPointSize(m_text_font)));
    text->SetText(trimmed);
    text->flags = m_text_flags;
    text->font = m_text_font;
    if (!name.empty())
        text->SetFontName(name);
    if (size > 0)
        text->SetFontSize(static_cast<uint32_t>(size));
    // Set after the flags are copied, since that assignment would wipe it.
    text->flags |= kNeedsLayout;
    text->voice = static_cast<uint8_t>(m_track_to_follow);
    // The song's text font is the next new text's font.
    if (!name.empty())
        current->fonts.textFontName = name;
    if (size > 0)
        current->fonts.textFontSize = size;
    current->SetSelectedTextFont(m_text_font, static_cast<uint32_t>(std::max(size, 0)));
    for (CantavoCore::Staff* each : current->staves)
        if (each)
            each->LayoutTextItemsAll();
}

// Repeats the name and size rules of WriteItem, so the two must change together. kNeedsLayout is
// left out because WriteItem sets it on each write. Fonts are compared as pointers: an equal font
// in another object counts as a change.
bool TextEditingController::WouldLeaveAsItIs(const CantavoCore::TextItem& text, const std::wstring& trimmed) const
{
    const std::wstring name = Platform::WideFromUtf8(CantavoCore::ItemServices::FontName(m_text_font));
    const auto size = static_cast<int32_t>(std::trunc(CantavoCore::ItemServices::FontPointSize(m_text_font)));
    return text.text == trimmed && (text.flags & ~kNeedsLayout) == (m_text_flags & ~kNeedsLayout) &&
           text.font == m_text_font && text.voice == static_cast<uint8_t>(m_track_to_follow) &&
           (name.empty() || text.fontName == name) && (size <= 0 || text.fontSize == size);
}

void TextEditingController::DeleteItem(CantavoCore::TextItem* text)
{
    // Through its own staff, which may not be the active one.
    CantavoCore::Staff* owner = text->staff;
    if (owner) {
        // The staff deletes what is selected, so the selection is first narrowed to this item.
        owner->DeselectTextItems();
        text->Select();
        owner->DeleteSelectedTextItems();
    }
    // The item went (its panel heard it and closes): nothing more to edit.
    Detach();
}

bool TextEditingController::Apply(const std::wstring& areaText)
{
    if (!IsAlive()) {
        Detach();
        if (onGone)
            onGone();
        return false;
    }
    CantavoCore::Song* current = song();
    CantavoCore::TextItem* text = textItem();
    const std::wstring trimmed = Trimmed(areaText);
    // Apply on a text as it stands is no edit: no undo step, nothing unsaved.
    if (text && !trimmed.empty() && WouldLeaveAsItIs(*text, trimmed))
        return true;
    // Saved before the first change to the item or staff, so undo returns to the state before
    // Apply.
    current->SaveUndoState();
    if (trimmed.empty()) {
        // An empty or blank text deletes the item, as the staff's layout would.
        if (text)
            DeleteItem(text);
    } else {
        if (!text)
            text = CreateItem(trimmed);
        if (text)
            WriteItem(text, trimmed);
        m_text = trimmed;
    }
    ::NotationViewRequestRedraw();
    return true;
}

} // namespace ItemPanels
