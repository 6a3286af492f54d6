#include "ui/widgets/OSXButton.h"

#include <QPainter>
#include <QtWidgets/qdrawutil.h>

OSXButton* OSXButton::buttonWithType(int type, QWidget* parent)
{
    auto* button = new OSXButton(parent);
    button->setCheckable(type == kOnOffButton);
    return button;
}

OSXButton::OSXButton(QWidget* parent) : QAbstractButton(parent)
{
    m_title_colors.fill(QColor(Qt::black));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

size_t OSXButton::Slot(int state)
{
    return state == kStateOn ? 1 : state == kStateDisabled ? 3 : 0;
}

void OSXButton::setButtonImage(const QPixmap& image, int state)
{
    if (image.isNull())
        return;
    // Scaled to the frame, unless the edges must stay: then drawn in slices.
    m_images[Slot(state)] = m_cap_insets.isNull() && !size().isEmpty()
                                ? image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                : image;
    update();
}

QPixmap OSXButton::backgroundImageForState(int state) const { return m_images[Slot(state)]; }

void OSXButton::setState(bool on)
{
    if (isCheckable())
        setChecked(on);
    update();
}

void OSXButton::setButtonTitle(const QString& title, int state)
{
    m_titles[Slot(state)] = title;
    update();
}

QString OSXButton::buttonTitle(int state) const { return m_titles[Slot(state)]; }

void OSXButton::setTitleColor(const QColor& color, int state)
{
    m_title_colors[Slot(state)] = color;
    update();
}

void OSXButton::addTarget(std::function<void()> action) { m_action = std::move(action); }

bool OSXButton::showsOnImage() const
{
    if (isDown())
        return true;
    return m_osx_type != kMomentaryChangeButton && isChecked();
}

void OSXButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const size_t slot = showsOnImage() ? 1 : 0;
    const QPixmap& image = m_images[slot].isNull() ? m_images[0] : m_images[slot];
    if (!image.isNull()) {
        if (m_cap_insets.isNull())
            painter.drawPixmap(rect(), image);
        else
            qDrawBorderPixmap(&painter, rect(), m_cap_insets, image);
    }
    const QString& title = m_titles[slot].isEmpty() ? m_titles[0] : m_titles[slot];
    if (!title.isEmpty()) {
        painter.setPen(m_title_colors[slot]);
        painter.drawText(rect(), Qt::AlignCenter, title);
    }
}
