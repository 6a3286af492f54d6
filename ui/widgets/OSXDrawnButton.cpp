/*
 * Draws a flat text button: paintEvent asks showsOnLook which of the two looks applies, then
 * fills, frames and titles the button in that look. Titles are drawn from the Attributes pairs
 * that setTitleColor fills, so a font given to setTitleFont waits there until the next colour is
 * set. Keys skip the base class and go to ForwardKeyToKeyboard.
 */
#include "ui/widgets/OSXDrawnButton.h"

#include "platform/graphics/QtAccess.h"
#include "ui/widgets/KeyboardForwarding.h"

#include <QPainter>

OSXDrawnButton::OSXDrawnButton(const QRect& frame, QWidget* parent) : StatefulButton(parent)
{
    setGeometry(frame);
    setVisible(true);
}

void OSXDrawnButton::setTitle(const QString& title)
{
    m_title_for_selected = title;
    m_title_for_unselected = title;
    update();
}

void OSXDrawnButton::setTitle(const QString& title, int state)
{
    (state == kStateOff ? m_title_for_unselected : m_title_for_selected) = title;
    update();
}

void OSXDrawnButton::setTitleColor(const QColor& color, int state)
{
    if (state == kStateOn) {
        m_selected_title_color = color;
        m_selected_attributes = {color, m_selected_title_font};
    } else {
        m_title_color = color;
        m_attributes = {color, m_title_font};
    }
    update();
}

bool OSXDrawnButton::showsOnLook() const
{
    // A push on/push off button does not react to the press itself, only to its state; other types
    // follow the press.
    return m_button_type == kPushOnPushOff ? state() == kStateOn : isDown();
}

void OSXDrawnButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // Strokes are centred on the bounds' edge, as the platform strokes a rectangle.
    auto outline = [&](double lineWidth) {
        painter.setPen(QPen(m_frame_color, lineWidth));
        painter.setBrush(Qt::NoBrush);
        // The outer half of the stroke falls outside the widget and is clipped, so a width of 2.5
        // leaves about 1.25 in view.
        painter.drawRect(bounds);
    };
    const bool on = showsOnLook();
    const Attributes& attributes = on ? m_selected_attributes : m_attributes;
    if (on) {
        // A wanted highlight thickens an existing border while pressed; without a border it draws
        // a thin one for as long as the press lasts.
        painter.fillRect(bounds, m_highlight_color);
        if (m_wants_border)
            outline(m_wants_border_highlight && isDown() ? 2.5 : 1.0);
        else if (m_wants_border_highlight && isDown())
            outline(1.0);
    } else {
        painter.fillRect(bounds, m_background_color);
        if (m_wants_border)
            outline(1.0);
    }
    const QString& title = on ? m_title_for_selected : m_title_for_unselected;
    if (title.isEmpty() || attributes.font.IsNull())
        return;
    painter.setPen(attributes.color);
    painter.setFont(Platform::ToQFont(attributes.font, painter.device()->logicalDpiY()));
    // Centred down by the current title font's size, whichever font draws.
    const double drop = (bounds.height() - m_title_font.PointSize()) * 0.5;
    // At a height of 40 with the default 15-point title font, the text starts (40 - 15) * 0.5 =
    // 12.5 down.
    painter.drawText(bounds.translated(0, drop), Qt::AlignHCenter | Qt::AlignTop, title);
}

// The answer can be dropped because the event itself carries the accepted flag back to Qt.
void OSXDrawnButton::keyPressEvent(QKeyEvent* event) { ForwardKeyToKeyboard(event); }

void OSXDrawnButton::keyReleaseEvent(QKeyEvent* event) { ForwardKeyToKeyboard(event); }
