#pragma once
// A line placeholder that the notation view moves about (the staff divider,
// the margin line): hidden until placed, drawing nothing of its own.

#include <QPointF>
#include <QSizeF>
#include <QWidget>

class DividerLineView : public QWidget {
public:
    DividerLineView(const QRect& frame, QWidget* parent = nullptr);

    // Moves the origin there, keeping the size, and shows the view.
    void setPosition(const QPointF& origin);
    // Keeps the origin; does not show the view.
    void setSize(const QSizeF& size);
};
