/*
 * Measures whether a control's text fits its current size and lowers the font until it does. The
 * measure depends on the widget class and is taken again after each font change, so the control
 * needs its final size first.
 */
#include "ui/widgets/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace TextFit {

bool Fits(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap())
            return label->heightForWidth(label->width()) <= label->height();
        // Without wrapping only the widest line counts; the height is not checked.
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest <= label->contentsRect().width() - 2 * label->margin();
    }
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return control->sizeHint().width() <= control->width();
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        // The style's least width for a push button is no room its text needs.
        const QStyle* style = button->style();
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text()) +
                           style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return needed <= button->width();
    }
    return true;
}

void ShrinkToFit(QWidget* control, double leastPointSize)
{
    QFont font = control->font();
    // A font sized in pixels reports a point size of -1, so the loop leaves it unchanged.
    while (!Fits(control) && font.pointSizeF() > leastPointSize) {
        // From 9.2 with a least size of 8 the steps are 8.7, 8.2 and 8, the last one clamped.
        font.setPointSizeF(std::max(leastPointSize, font.pointSizeF() - 0.5));
        control->setFont(font);
    }
}

} // namespace TextFit
