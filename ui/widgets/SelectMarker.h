#pragma once
// The dot that marks the chosen row of a list (chord, root, type, play
// pattern, level): a green circle of 14 points at the left edge while
// selected, nothing otherwise. Its tag is the row it belongs to.

#include <QWidget>

class SelectMarker : public QWidget {
public:
    SelectMarker(const QRect& frame, QWidget* parent = nullptr);

    void setSelectState(bool selected);
    bool selectState() const { return m_selected; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    int m_tag = 0;
};
