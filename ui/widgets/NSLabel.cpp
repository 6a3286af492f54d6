#include "ui/widgets/NSLabel.h"

#include <QFontMetrics>

#include <algorithm>

NSLabel::NSLabel(QWidget* parent) : QLabel(parent) { textFieldToLabel(); }

NSLabel::NSLabel(const QRect& frame, QWidget* parent) : QLabel(parent)
{
    setGeometry(frame);
    textFieldToLabel();
}

void NSLabel::textFieldToLabel()
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void NSLabel::setText(const QString& text)
{
    if (!text.isNull())
        QLabel::setText(text);
}

void NSLabel::setFontSize(double pointSize)
{
    QFont sized = font();
    sized.setPointSizeF(pointSize);
    setFont(sized);
}

void NSLabel::setWidth(float width)
{
    setGeometry(x(), y(), static_cast<int>(width), height());
}

bool NSLabel::textFits() const
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (wordWrap())
        return heightForWidth(width()) <= height();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest <= room.width();
}

void NSLabel::shrinkToFit(double leastPointSize)
{
    while (!textFits() && fontSize() - 0.5 >= leastPointSize)
        setFontSize(fontSize() - 0.5);
}
