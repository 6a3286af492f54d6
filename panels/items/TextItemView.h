#pragma once
// The view that stands in for a text item while it is typed or dragged: a
// text field without background over the score, with the position, beat and
// font that go with the text. The core reaches it only through the text
// editor operations of the bridge, answered by TextEditors, which maps each
// handle to a live view: a handle whose view is gone does nothing.

#include "framework/bridge/Receivers.h"
#include "platform/graphics/Font.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <map>
#include <string>

class QTextEdit;

namespace CantavoCore {
class Staff;
class TextItem;
} // namespace CantavoCore

class TextItemView : public QWidget {
public:
    static constexpr const char* kStartFontName = "Avenir-Book";
    static constexpr int kStartFontSize = 16;

    explicit TextItemView(const QRectF& frame, QWidget* parent = nullptr);
    ~TextItemView() override;

    // The handle the core knows the view by.
    TextEditorHandle handle() const { return m_handle; }

    // ---- linking
    void setParentTextItem(CantavoCore::TextItem* item) { m_parent_text_item = item; }
    CantavoCore::TextItem* getParentTextItem() const { return m_parent_text_item; }
    void setParentStaff(CantavoCore::Staff* staff) { m_parent_staff = staff; }
    CantavoCore::Staff* getParentStaff() const { return m_parent_staff; }
    void setLinkedBeat(int32_t beat) { m_beat_number = beat; }
    int32_t getLinkedBeat() const { return m_beat_number; }
    void setYOffsetFromBaseline(int32_t offset) { m_y_offset_from_staff_baseline = static_cast<float>(offset); }
    int32_t getYOffsetFromBaseline() const { return static_cast<int32_t>(m_y_offset_from_staff_baseline); }
    float yOffset() const { return m_y_offset_from_staff_baseline; }
    void setXOffsetFromBeat(int32_t offset) { m_x_offset_from_beat_position = offset; }
    int32_t getXOffsetFromBeat() const { return m_x_offset_from_beat_position; }
    // The item lets the view go: the text field is hidden (the view keeps it)
    // and the view forgets the item.
    void releaseTextField();

    // ---- text
    void setText(const std::wstring& text);
    std::wstring getTextStandardString() const;
    // The height of the text in the field's font; 0 without a text.
    double getTextHeight();
    QTextEdit* textView() const { return m_text_view; }

    // ---- font
    void setFont(const Platform::Font& font);
    // Store the name or size and resolve the font: a name no font has
    // becomes the system font's name. A new name also goes to the item.
    void setFontName(const std::wstring& name);
    void setFontSize(int32_t size);
    const Platform::Font& getFont() const { return m_font; }
    std::wstring getFontStandardName() const;
    int32_t getFontSize() const { return m_font_size; }

    // ---- position, in the notation view's coordinates
    QPointF getPositionInView() const { return m_frame.topLeft(); }
    QRectF getFrame() const { return m_frame; }
    // A drag step of the item: the frame moves by (dx, dy), the offsets follow.
    void move(double dx, double dy);
    // The origin moves to (x + dx, y - dy).
    void offsetLocationByX(float dx, float dy);
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }

    // ---- editing
    // Opens the text panel for the view (a lyric's spacing tidied first).
    void showEditor();
    // Hands the drop position and the text to the item.
    void transferTextAndPosition();
    void requestRedraw() { update(); }
    // The print command reaching the view prints the score.
    void print();
    // Runs of spaces become one, a hyphen loses the spaces after it; the
    // item takes the result.
    void removeSpacingChars();
    // What removeSpacingChars does to a text.
    static std::wstring WithoutSpacingChars(std::wstring text);

    // A panel holds the view (a new text's): it is not deleted when the item lets it go.
    void setHeldByPanel(bool held) { m_held_by_panel = held; }
    bool heldByPanel() const { return m_held_by_panel; }

protected:
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void hideEvent(class QHideEvent* event) override;

private:
    void applyFrame();
    void resolveFont();
    void sizeTextViewToFit();

    TextEditorHandle m_handle = nullptr;
    QTextEdit* m_text_view = nullptr; // owned as a child
    CantavoCore::TextItem* m_parent_text_item = nullptr;
    std::wstring m_text;
    float m_y_offset_from_staff_baseline = 0;
    int32_t m_x_offset_from_beat_position = 0;
    int32_t m_beat_number = 1;
    CantavoCore::Staff* m_parent_staff = nullptr;
    QPointF m_last_drag_point;
    bool m_dragging = false;
    std::wstring m_font_name = L"Avenir-Book";
    int32_t m_font_size = kStartFontSize;
    Platform::Font m_font;
    QRectF m_frame;
    bool m_held_by_panel = false;
};

// The bridge's text editor: every operation finds the live view of its handle.
class TextEditors : public TextEditorReceiver {
public:
    // The one that answers the bridge.
    static TextEditors& shared();
    // The live view of a handle, or null.
    static TextItemView* viewOf(TextEditorHandle handle);
    // The views that are alive now.
    static std::size_t liveCount();

    TextEditorHandle TextEditorCreate(const Platform::CGRect& frame) override;
    void TextEditorAddToNotationView(TextEditorHandle editor) override;
    void TextEditorRemoveFromNotationView(TextEditorHandle editor) override;
    void TextEditorSetParentTextItem(TextEditorHandle editor, CantavoCore::TextItem* item) override;
    void TextEditorSetYOffsetFromBaseline(TextEditorHandle editor, int32_t offset) override;
    void TextEditorSetXOffsetFromBeat(TextEditorHandle editor, int32_t offset) override;
    void TextEditorSetParentStaff(TextEditorHandle editor, CantavoCore::Staff* staff) override;
    void TextEditorSetFont(TextEditorHandle editor, const Platform::Font* font) override;
    void TextEditorSetText(TextEditorHandle editor, const std::wstring& text) override;
    void TextEditorSetLinkedBeat(TextEditorHandle editor, int32_t beat) override;
    std::wstring TextEditorGetText(TextEditorHandle editor) override;
    std::wstring TextEditorGetFontName(TextEditorHandle editor) override;
    int32_t TextEditorGetFontSize(TextEditorHandle editor) override;
    const Platform::Font* TextEditorGetFont(TextEditorHandle editor) override;
    Platform::CGRect TextEditorGetFrame(TextEditorHandle editor) override;
    int32_t TextEditorGetYOffsetFromBaseline(TextEditorHandle editor) override;
    int32_t TextEditorGetXOffsetFromBeat(TextEditorHandle editor) override;
    int32_t TextEditorGetLinkedBeat(TextEditorHandle editor) override;
    void TextEditorMove(TextEditorHandle editor, double dx, double dy) override;
    void TextEditorTransferTextAndPosition(TextEditorHandle editor) override;
    void TextEditorReleaseTextField(TextEditorHandle editor) override;
    void TextEditorRequestRedraw(TextEditorHandle editor) override;
    void TextEditorSetFontName(TextEditorHandle editor, const std::wstring& name) override;
    void TextEditorSetFontSize(TextEditorHandle editor, int32_t size) override;
    void TextEditorShowEditor(TextEditorHandle editor) override;

private:
    friend class TextItemView;
    static std::map<TextEditorHandle, QPointer<TextItemView>>& Views();
};
