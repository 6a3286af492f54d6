#pragma once
// A view filled with a pattern image (the right panel's background), the
// pattern lined up with the view's top edge.

#include <QPixmap>
#include <QWidget>

class PanelContentView : public QWidget {
public:
    PanelContentView(const QRect& frame, QWidget* parent = nullptr);

    void setBackground(const QPixmap& pattern);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background_pattern;
};
