/*
 * Draws an image button whose look is chosen afresh at each paint from its state, its pressed flag
 * and its drawing type. The setters for images, titles, colours and font store their value and ask
 * for a repaint; paintEvent picks the picture and hands over to drawImage and drawTitle. Two
 * separate types are at work: m_button_type decides in flipsOnClick what a click does, while
 * m_osx_type steers the painting, so setting one leaves the other as it was.
 */
#include "ui/widgets/OSXButton.h"

#include "platform/graphics/QtAccess.h"
#include "ui/hub/Cantavo.h"

#include <QPainter>
#include <QtWidgets/qdrawutil.h>

OSXButton* OSXButton::buttonWithType(int type, QWidget* parent)
{
    auto* button = new OSXButton(parent);
    button->setButtonType(type);
    return button;
}

OSXButton* OSXButton::buttonWithTypeInFrame(int type, const QRect& frame, QWidget* parent)
{
    auto* button = new OSXButton(parent);
    // The frame must come before the images: setButtonImage scales only once the widget has been
    // given a size, and to the size it has then.
    button->setGeometry(frame);
    button->setTitleFont(Platform::Font::SystemFont(12));
    if (type == kOnOffButton) {
        button->setButtonType(type);
        button->setButtonImage(Cantavo::getImageByName("plainbuttonwithborder.png"), kStateOff);
        button->setButtonImage(Cantavo::getImageByName("plainbuttonhighlightedborder.png"), kStateOn);
    } else if (type == kSwitcherButton) {
        // The switcher is stored as type 1, so buttonType() answers 1 and not 7, and flipsOnClick
        // needs no case for it.
        button->setButtonType(kPushOnPushOffButton);
        button->setButtonImage(Cantavo::getImageByName("switcherbutton.png"), kStateOff);
        button->setButtonImage(Cantavo::getImageByName("switcherbuttonon.png"), kStateOn);
    } else {
        button->setButtonType(type);
    }
    return button;
}

OSXButton::OSXButton(QWidget* parent) : StatefulButton(parent)
{
    uIButtonToNSButton();
    m_button_type = kMomentaryChangeButton;
}

void OSXButton::uIButtonToNSButton()
{
    m_osx_type = 0;
    setVisible(true);
    m_tag = 0;
    // This is the base button's text, which paintEvent does not draw; the visible titles are
    // m_title and m_alternate_title.
    setText(QString());
}

// Cap insets belong before the image: with them the pixmap keeps its source size, so that
// drawImage can stretch the middle and spare the edges. Without them the image is scaled here
// once, and the scaled copy is stretched again at drawing if the button changes size later.
void OSXButton::setButtonImage(const QPixmap& image, int state)
{
    if (image.isNull())
        return;
    // Only a button given its frame scales: a widget's size before that is Qt's default.
    const QPixmap sized = m_cap_insets.isNull() && testAttribute(Qt::WA_Resized) && !size().isEmpty()
                              ? image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              : image;
    if (state == kStateDisabled)
        m_disabled_image = sized;
    else if (state == kStateOff)
        m_image = sized;
    else
        m_alternate_image = sized;
    update();
}

QPixmap OSXButton::backgroundImageForState(int state) const
{
    return state == kStateOff ? m_image : m_alternate_image;
}

void OSXButton::setImageForMixedState(const QPixmap& image)
{
    m_mixed_image = image;
    update();
}

void OSXButton::setButtonTitle(const QString& title, int state)
{
    if (state == kStateOff) {
        m_has_title = !title.isEmpty();
        m_title = title;
        // Defaults fill gaps only, so a colour or font set before the title survives.
        if (!m_title_color.isValid())
            m_title_color = Qt::white;
    } else {
        m_has_alternate_title = !title.isEmpty();
        m_alternate_title = title;
        if (!m_alternate_title_color.isValid())
            m_alternate_title_color = Qt::black;
    }
    if (m_title_font.IsNull())
        m_title_font = Platform::Font::SystemFont(14);
    update();
}

void OSXButton::setTitleColor(const QColor& color, int state)
{
    (state == kStateOff ? m_title_color : m_alternate_title_color) = color;
    update();
}

void OSXButton::setTitleFont(const Platform::Font& font)
{
    m_title_font = font;
    update();
}

void OSXButton::setDisabled(bool disabled)
{
    // With a disabled image set, this flag alone makes paintEvent show it, although the widget
    // itself may still be enabled.
    m_disabled = disabled;
    if (!disabled)
        setEnabled(true);
    update();
}

bool OSXButton::flipsOnClick() const
{
    return m_button_type == kPushOnPushOffButton || m_button_type == kOnOffButton;
}

bool OSXButton::showsOnImage() const
{
    // Drawing type 5 needs an alternate image to turn on: pressed without one, it keeps the normal
    // image and the normal title too.
    if (m_osx_type == kMomentaryChangeButton)
        return isDown() && !m_alternate_image.isNull();
    return isDown() || state() == kStateOn;
}

void OSXButton::drawImage(QPainter& painter, const QPixmap& image) const
{
    if (m_cap_insets.isNull())
        painter.drawPixmap(rect(), image);
    else
        qDrawBorderPixmap(&painter, rect(), m_cap_insets, image);
}

// A title is centred across the bounds and set down by (H - P) / 2.5; an
// empty alternate title gives way to the title.
void OSXButton::drawTitle(QPainter& painter, bool alternate) const
{
    const bool useAlternate = alternate && !m_alternate_title.isEmpty();
    const QString& text = useAlternate ? m_alternate_title : m_title;
    if (text.isEmpty() || m_title_font.IsNull())
        return;
    const QColor& colour = useAlternate ? m_alternate_title_color : m_title_color;
    painter.setPen(colour.isValid() ? colour : QColor(Qt::black));
    painter.setFont(Platform::ToQFont(m_title_font, painter.device()->logicalDpiY()));
    // A button 30 high with a 12-point font starts its text (30 - 12) / 2.5 = 7.2 down.
    const double drop = (height() - m_title_font.PointSize()) / 2.5;
    painter.drawText(QRectF(0, drop, width(), height()), Qt::AlignHCenter | Qt::AlignTop, text);
}

void OSXButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a normal image the box is all there is: titles and the disabled image are skipped as
    // well.
    if (m_image.isNull()) {
        painter.fillRect(rect(), state() == kStateOn ? QColor(Qt::blue) : QColor(Qt::white));
        painter.setPen(QColor(85, 85, 85));
        // The half-pixel inset keeps the stroke inside the widget: at a width of 100 the sides lie
        // at 0.5 and 99.5, covering 0 to 1 and 99 to 100.
        painter.drawRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
        return;
    }
    // Comes before the state looks, so a disabled image wins over pressed and on, and no title is
    // drawn over it. Without such an image the button keeps its ordinary look.
    if ((m_disabled || !isEnabled()) && !m_disabled_image.isNull()) {
        drawImage(painter, m_disabled_image);
        return;
    }
    if (m_osx_type == kMomentaryChangeButton) {
        const bool alternate = showsOnImage();
        drawImage(painter, alternate ? m_alternate_image : m_image);
        drawTitle(painter, alternate);
        return;
    }
    // Pressed is tested before the mixed state, so a mixed button shows the alternate look while
    // held down. The alternate title is used even where the normal image stands in for a missing
    // alternate one.
    if (isDown() || state() == kStateOn) {
        drawImage(painter, m_alternate_image.isNull() ? m_image : m_alternate_image);
        drawTitle(painter, true);
    } else if (state() == kStateOff) {
        drawImage(painter, m_image);
        drawTitle(painter, false);
    } else if (!m_mixed_image.isNull()) {
        drawImage(painter, m_mixed_image);
        drawTitle(painter, false);
    }
}
