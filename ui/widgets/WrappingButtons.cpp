/*
 * Measures and paints check boxes and radio buttons with wrapped titles. Both classes share free
 * functions, whose radio flag picks the style metrics. Measuring and painting reserve the same
 * width for the mark, so the lines a layout makes room for through heightForWidth are the lines
 * that get drawn.
 */
#include "ui/widgets/WrappingButtons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// The mark's size and the gap after it, as the style draws them.
int MarkWidth(const QAbstractButton& button, bool radio)
{
    const QStyle* style = button.style();
    const int mark = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                        nullptr, &button);
    const int gap = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                       nullptr, &button);
    return mark + gap;
}

int MarkHeight(const QAbstractButton& button, bool radio)
{
    return button.style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight,
                                       nullptr, &button);
}

QRect TextRect(const QAbstractButton& button, bool radio, int width)
{
    const QFontMetrics metrics(button.font());
    const int left = MarkWidth(button, radio);
    // The height of 100000 leaves the text practically unbounded downwards, so the result gives
    // the full wrapped height. The width stays at least 1 when the column is narrower than the
    // mark.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width - left), 100000), Qt::TextWordWrap, button.text());
}

} // namespace

namespace WrappingButtons {

int HeightForWidth(const QAbstractButton& button, bool radio, int width)
{
    // Paint starts the title 2 below the top, so the 4 added below leaves 2 above the text and 2
    // under it.
    const int text = TextRect(button, radio, width).height();
    // A one-line title keeps the button's usual height.
    return std::max({text + 4, MarkHeight(button, radio), button.sizeHint().height()});
}

void Paint(QAbstractButton& button, bool radio)
{
    QPainter painter(&button);
    QStyleOptionButton option;
    option.initFrom(&button);
    option.state |= button.isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (button.isDown())
        option.state |= QStyle::State_Sunken;
    const int markHeight = MarkHeight(button, radio);
    const int lineHeight = QFontMetrics(button.font()).height();
    // Centres the mark on the first line, not on the whole wrapped title. With a line height of
    // 16, a mark of 14 and a button 52 high, the band is min(52, 20) = 20 and the top is 3.
    const int top = std::max(0, (std::min(button.height(), lineHeight + 4) - markHeight) / 2);
    option.rect = QRect(0, top, MarkWidth(button, radio), markHeight);
    // MarkWidth includes the gap before the title; the style gets the width of the mark alone.
    option.rect.setWidth(button.style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                      nullptr, &button));
    button.style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &option,
                                  &painter, &button);
    painter.setPen(button.palette().color(button.isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::WindowText));
    // The same left edge and wrapping as in TextRect, so the title breaks where it was measured
    // to.
    const int left = MarkWidth(button, radio);
    painter.drawText(QRect(left, 2, button.width() - left, button.height() - 2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     button.text());
}

} // namespace WrappingButtons

namespace {

void MakeWrapping(QAbstractButton& button)
{
    // Preferred lets a layout make the button narrower than its size hint, and taller when the
    // title wraps.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    button.setSizePolicy(policy);
}

} // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    MakeWrapping(*this);
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    // Narrow enough for a column; a longer title wraps.
    const int narrow = MarkWidth(*this, false) + QFontMetrics(font()).averageCharWidth() * 12;
    // With a mark and gap of 20 and an average character of 7, narrow is 104: a title hinting 200
    // may shrink to 104, one hinting 60 stays at 60.
    return {std::min(narrow, sizeHint().width()), MarkHeight(*this, false)};
}

WrappingRadioButton::WrappingRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    MakeWrapping(*this);
}

QSize WrappingRadioButton::minimumSizeHint() const
{
    const int narrow = MarkWidth(*this, true) + QFontMetrics(font()).averageCharWidth() * 12;
    return {std::min(narrow, sizeHint().width()), MarkHeight(*this, true)};
}
