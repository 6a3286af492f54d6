/*
 * Lays a see-through text field over the score for a text item and answers the core's text editor
 * operations on it. A view registers itself under a new handle when it is built; TextEditors looks
 * up the handle it is given and passes the call on, or gives back a neutral value when the view is
 * gone. m_frame holds the position with its fractions, and applyFrame derives the widget's
 * geometry from it after a move. The item takes text and position on a drop, and a view destroyed
 * while still linked commits its values first.
 */
#include "panels/items/TextItemView.h"

#include "core/items/text/TextItem.h"
#include "framework/bridge/BridgeForwards.h"
#include "platform/graphics/QtAccess.h"
#include "platform/strings/Utf8.h"
#include "ui/hub/Cantavo.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Falls back to the system font at the same size when the platform has none of that name, and
// writes the substitute's name to storedName. resolveFont passes m_font_name for both name and
// storedName, which works because name is read before storedName is written.
Platform::Font Resolve(const std::wstring& name, int32_t size, std::wstring& storedName)
{
    Platform::Font font(Platform::Utf8FromWide(name), size);
    // Qt would substitute any family: only a name the platform maps or has counts.
    if (font.IsNull()) {
        font = Platform::Font::SystemFont(size);
        storedName = Platform::WideFromUtf8(font.Name());
    }
    return font;
}

// Searches from the start after each replacement, so a run shrinks step by step: four spaces
// become three, two, then one. The loop ends because both pairs used here make the text one
// character shorter each round; a pair that reproduces its own search text would loop forever.
void ReplaceUntilGone(std::wstring& s, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = s.find(from); at != std::wstring::npos; at = s.find(from))
        s.replace(at, from.size(), to);
}

} // namespace

// ---- the view ----------------------------------------------------------------------------------

TextItemView::TextItemView(const QRectF& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    // Counts up before use, so the first handle is 1 and not null. The number is a key for
    // Views(), not an address to follow, and a later view does not reuse it.
    static std::uintptr_t next = 0;
    m_handle = reinterpret_cast<TextEditorHandle>(++next);
    TextEditors::Views()[m_handle] = this;
    auto* field = new QTextEdit(this);
    field->setFrameStyle(0);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setGeometry(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    m_text_view = field;
    resolveFont();
    applyFrame();
}

TextItemView::~TextItemView()
{
    unsetCursor();
    // A linked item takes the view's values before the view goes: it
    // would otherwise read empty answers at its next layout.
    if (m_parent_text_item && m_parent_text_item->editor == m_handle) {
        m_held_by_panel = true; // going already: the item's letting go must not delete it again
        m_parent_text_item->CommitEditor();
    }
    // Comes after CommitEditor, because the handle leads to this view only while the map still
    // holds it.
    TextEditors::Views().erase(m_handle);
}

void TextItemView::applyFrame()
{
    // Rounds the origin but takes the size up to the next whole pixel: x 10.4 and width 99.2 give
    // 10 and 100. m_frame keeps the fractions, so small steps add up instead of being lost.
    setGeometry(static_cast<int>(std::lround(m_frame.x())), static_cast<int>(std::lround(m_frame.y())),
                static_cast<int>(std::ceil(m_frame.width())), static_cast<int>(std::ceil(m_frame.height())));
}

void TextItemView::releaseTextField()
{
    if (m_text_view)
        m_text_view->hide();
    m_parent_text_item = nullptr;
}

// ---- text ---------------------------------------------------------------------------------------

void TextItemView::setText(const std::wstring& text)
{
    if (!m_text_view)
        return;
    m_text_view->setPlainText(QString::fromStdWString(text));
    sizeTextViewToFit();
}

void TextItemView::sizeTextViewToFit()
{
    if (!m_text_view)
        return;
    QTextDocument* document = m_text_view->document();
    document->setTextWidth(-1);
    const QSizeF size = document->size();
    // Grows the field but does not shrink it: a text 130.2 wide asks for 131 + 4 = 135, which
    // widens a field of 100, and a shorter text later leaves it at 135.
    m_text_view->resize(std::max(m_text_view->width(), static_cast<int>(std::ceil(size.width())) + 4),
                        std::max(m_text_view->height(), static_cast<int>(std::ceil(size.height())) + 4));
}

std::wstring TextItemView::getTextStandardString() const
{
    return m_text_view ? m_text_view->toPlainText().toStdWString() : std::wstring();
}

double TextItemView::getTextHeight()
{
    if (!m_text_view)
        return 0;
    m_text = getTextStandardString();
    if (m_text.empty())
        return 0;
    // Measures in a separate document, so the field's own layout is not disturbed. Without
    // wrapping, the height follows the line breaks in the text, not the field's width.
    QTextDocument document;
    document.setDefaultFont(m_text_view->font());
    document.setPlainText(QString::fromStdWString(m_text));
    document.setTextWidth(-1);
    return document.documentLayout()->documentSize().height();
}

// ---- font ---------------------------------------------------------------------------------------

void TextItemView::setFont(const Platform::Font& font)
{
    m_font = font;
    if (m_text_view && !font.IsNull())
        m_text_view->setFont(Platform::ToQFont(font, 72));
}

void TextItemView::resolveFont()
{
    setFont(Resolve(m_font_name, m_font_size, m_font_name));
}

void TextItemView::setFontName(const std::wstring& name)
{
    // The item gets the name after resolving, so it learns the substitute's name when the wanted
    // font was not found.
    m_font_name = name;
    resolveFont();
    if (m_parent_text_item)
        m_parent_text_item->SetFontName(m_font_name);
}

void TextItemView::setFontSize(int32_t size)
{
    m_font_size = size;
    resolveFont();
}

std::wstring TextItemView::getFontStandardName() const { return m_font_name; }

// ---- position and the mouse ---------------------------------------------------------------------

void TextItemView::move(double dx, double dy)
{
    m_frame.translate(dx, dy);
    // The offset counts upwards while the frame's y grows downwards: dy = 5 turns an offset of 20
    // into 15.
    m_y_offset_from_staff_baseline -= static_cast<float>(dy);
    m_x_offset_from_beat_position = static_cast<int32_t>(m_x_offset_from_beat_position + dx);
    applyFrame();
    update();
}

void TextItemView::offsetLocationByX(float dx, float dy)
{
    // Unlike move, this leaves the beat and baseline offsets alone; transferTextAndPosition later
    // hands the item the frame's origin instead.
    m_frame.moveTopLeft(QPointF(m_frame.x() + dx, m_frame.y() - dy));
    applyFrame();
}

void TextItemView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    // Global coordinates, because the view moves under the mouse and local ones would shift with
    // it.
    m_last_drag_point = event->globalPosition();
    // The view's own cursor: it goes with the view, whatever ends the drag.
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void TextItemView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // The vertical step is negated here and subtracted in offsetLocationByX: 7 pixels down are
    // passed as -7, and y - (-7) moves the view 7 down.
    const QPointF now = event->globalPosition();
    // The window's y grows downwards like the score's: the view moves by the mouse's own step.
    offsetLocationByX(static_cast<float>(now.x() - m_last_drag_point.x()),
                      static_cast<float>(-(now.y() - m_last_drag_point.y())));
    m_last_drag_point = now;
    update();
    ::AutoScrollIfNeeded(m_frame.x(), m_frame.y());
}

void TextItemView::mouseReleaseEvent(QMouseEvent* event)
{
    setDragging(false);
    event->accept();
}

void TextItemView::hideEvent(QHideEvent* event)
{
    // A view hidden in mid-drag may not get the mouse release, so the drag and its cursor end
    // here.
    setDragging(false);
    QWidget::hideEvent(event);
}

void TextItemView::setDragging(bool dragging)
{
    if (!dragging)
        unsetCursor();
    m_dragging = dragging;
}

// ---- editing ------------------------------------------------------------------------------------

void TextItemView::showEditor()
{
    // Tidied before the panel is asked for, so the field and the item already hold the cleaned
    // text by then.
    if (m_parent_text_item && m_parent_text_item->line != 0)
        removeSpacingChars();
    ::ShowInfoForTextView(m_handle);
}

void TextItemView::transferTextAndPosition()
{
    if (!m_parent_text_item)
        return;
    m_parent_text_item->TakeDrop(m_frame.x(), m_frame.y(), getTextStandardString());
    m_text.clear();
}

void TextItemView::print() { ::PrintScore(); }

std::wstring TextItemView::WithoutSpacingChars(std::wstring text)
{
    // Spaces go first, so that a hyphen has at most one left after it: "glo -  ri  a" becomes "glo
    // - ri a", then "glo -ri a". A space before a hyphen stays.
    ReplaceUntilGone(text, L"  ", L" ");
    ReplaceUntilGone(text, L"- ", L"-");
    return text;
}

void TextItemView::removeSpacingChars()
{
    if (!m_text_view || m_text_view->toPlainText().isEmpty())
        return;
    const std::wstring tidy = WithoutSpacingChars(getTextStandardString());
    m_text_view->setPlainText(QString::fromStdWString(tidy));
    if (m_parent_text_item)
        m_parent_text_item->SetText(tidy);
}

// ---- the bridge's text editor -------------------------------------------------------------------

std::map<TextEditorHandle, QPointer<TextItemView>>& TextEditors::Views()
{
    static std::map<TextEditorHandle, QPointer<TextItemView>> views;
    return views;
}

TextEditors& TextEditors::shared()
{
    static TextEditors editors;
    return editors;
}

TextItemView* TextEditors::viewOf(TextEditorHandle handle)
{
    const auto it = Views().find(handle);
    return it == Views().end() ? nullptr : it->second.data();
}

std::size_t TextEditors::liveCount()
{
    std::size_t count = 0;
    for (const auto& [handle, view] : Views())
        count += view ? 1 : 0;
    return count;
}

TextEditorHandle TextEditors::TextEditorCreate(const Platform::CGRect& frame)
{
    // Has no parent yet: TextEditorAddToNotationView gives it one, while
    // TextEditorRemoveFromNotationView or TextEditorShowEditor may delete it.
    auto* view = new TextItemView(QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height));
    return view->handle();
}

void TextEditors::TextEditorAddToNotationView(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    QWidget* notation = Cantavo::cantavo()->notationView();
    if (!view || !notation)
        return;
    // setParent hides a widget, so show has to follow; raise puts the view above its siblings.
    view->setParent(notation);
    view->show();
    view->raise();
}

void TextEditors::TextEditorRemoveFromNotationView(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    if (!view)
        return;
    view->hide();
    // A drag view has no other holder: it goes now that its item let it go.
    if (!view->heldByPanel()) {
        // Unlinked first, so that the destructor does not commit to the item again. deleteLater
        // lets calls still running on the view finish before it goes.
        view->setParentTextItem(nullptr);
        view->deleteLater();
    }
}

// Makes the setters that share one shape: find the view, pass the value on, or drop it when the
// view is gone. TextEditorSetFont is written out, as it must also check its pointer.
#define MELVANE_TEXT_EDITOR_SETTER(Name, Type, call)                   \
    void TextEditors::Name(TextEditorHandle editor, Type value)        \
    {                                                                  \
        if (TextItemView* view = viewOf(editor))                       \
            view->call(value);                                         \
    }

MELVANE_TEXT_EDITOR_SETTER(TextEditorSetParentTextItem, CantavoCore::TextItem*, setParentTextItem)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetYOffsetFromBaseline, int32_t, setYOffsetFromBaseline)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetXOffsetFromBeat, int32_t, setXOffsetFromBeat)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetParentStaff, CantavoCore::Staff*, setParentStaff)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetText, const std::wstring&, setText)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetLinkedBeat, int32_t, setLinkedBeat)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetFontName, const std::wstring&, setFontName)
MELVANE_TEXT_EDITOR_SETTER(TextEditorSetFontSize, int32_t, setFontSize)
#undef MELVANE_TEXT_EDITOR_SETTER

void TextEditors::TextEditorSetFont(TextEditorHandle editor, const Platform::Font* font)
{
    if (TextItemView* view = viewOf(editor); view && font)
        view->setFont(*font);
}

std::wstring TextEditors::TextEditorGetText(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    return view ? view->getTextStandardString() : std::wstring();
}

std::wstring TextEditors::TextEditorGetFontName(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    return view ? view->getFontStandardName() : std::wstring();
}

int32_t TextEditors::TextEditorGetFontSize(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    return view ? view->getFontSize() : 0;
}

const Platform::Font* TextEditors::TextEditorGetFont(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    // Points into the view's own m_font: valid only while the view lives, and a later setFont
    // changes what it points to.
    return view && !view->getFont().IsNull() ? &view->getFont() : nullptr;
}

Platform::CGRect TextEditors::TextEditorGetFrame(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    if (!view)
        return {};
    const QRectF frame = view->getFrame();
    return Platform::MakeCGRect(frame.x(), frame.y(), frame.width(), frame.height());
}

int32_t TextEditors::TextEditorGetYOffsetFromBaseline(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    return view ? view->getYOffsetFromBaseline() : 0;
}

int32_t TextEditors::TextEditorGetXOffsetFromBeat(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    return view ? view->getXOffsetFromBeat() : 0;
}

int32_t TextEditors::TextEditorGetLinkedBeat(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    // 0 means that the view is gone; a new view starts at beat 1.
    return view ? view->getLinkedBeat() : 0;
}

void TextEditors::TextEditorMove(TextEditorHandle editor, double dx, double dy)
{
    if (TextItemView* view = viewOf(editor))
        view->move(dx, dy);
}

void TextEditors::TextEditorTransferTextAndPosition(TextEditorHandle editor)
{
    if (TextItemView* view = viewOf(editor))
        view->transferTextAndPosition();
}

void TextEditors::TextEditorReleaseTextField(TextEditorHandle editor)
{
    if (TextItemView* view = viewOf(editor))
        view->releaseTextField();
}

void TextEditors::TextEditorRequestRedraw(TextEditorHandle editor)
{
    if (TextItemView* view = viewOf(editor))
        view->requestRedraw();
}

void TextEditors::TextEditorShowEditor(TextEditorHandle editor)
{
    TextItemView* view = viewOf(editor);
    if (!view)
        return;
    // Has to run before the test below, since a panel can take hold of the view only during this
    // call.
    view->showEditor();
    // No panel took the new text: it has nowhere to go.
    if (!view->heldByPanel() && !view->parentWidget())
        view->deleteLater();
}
