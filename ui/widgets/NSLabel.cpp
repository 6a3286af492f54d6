/*
 * A QLabel set up as plain static text; both constructors finish in textFieldToLabel.
 */
#include "ui/widgets/NSLabel.h"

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
    // Qt's default format would guess whether the text is markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void NSLabel::setText(const QString& text)
{
    // An empty string that is not null passes and clears the label.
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
    // The fraction is dropped: 80.9 gives 80.
    setGeometry(x(), y(), static_cast<int>(width), height());
}
