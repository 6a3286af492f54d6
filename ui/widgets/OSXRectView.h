#pragma once
// A filled grey rectangle; the option panels use it, one point high, as a
// divider line. Its colour is fixed: callers pass the text colour, and the
// rectangle stays grey.

#include <QColor>
#include <QWidget>

class OSXRectView : public QWidget {
public:
    // The system grey.
    static inline const QColor kGrey = QColor(142, 142, 147);

    OSXRectView(const QRect& frame, QWidget* parent = nullptr);
    // Accepted and ignored.
    void setColor(const QColor&) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
