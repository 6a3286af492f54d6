#pragma once
// Check boxes and radio buttons whose title wraps onto further lines when
// their column is narrower than it: the whole title shows, as a label would.

#include <QCheckBox>
#include <QRadioButton>

namespace WrappingButtons {

// The height a button of the kind (check box or radio) needs at `width`.
int HeightForWidth(const QAbstractButton& button, bool radio, int width);
// Draws the mark and the wrapped title.
void Paint(QAbstractButton& button, bool radio);

} // namespace WrappingButtons

class WrappingCheckBox : public QCheckBox {
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return WrappingButtons::HeightForWidth(*this, false, width); }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override { WrappingButtons::Paint(*this, false); }
    // The whole of it takes the click, its wrapped title too.
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
};

class WrappingRadioButton : public QRadioButton {
public:
    explicit WrappingRadioButton(const QString& text, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return WrappingButtons::HeightForWidth(*this, true, width); }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override { WrappingButtons::Paint(*this, true); }
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
};
