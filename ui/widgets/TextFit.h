#pragma once
// The option panels keep their controls in fixed frames: a text longer than
// its frame takes a smaller font, in half points down to a least size, so
// that it shows whole rather than cut.

class QWidget;

namespace TextFit {

// The least size most panels' texts go down to.
constexpr double kLeastPointSize = 8;

// Whether the whole text of a label or button fits the control's width (a
// wrapping label: its height). Other widgets always fit.
bool Fits(const QWidget* control);
void ShrinkToFit(QWidget* control, double leastPointSize);

} // namespace TextFit
