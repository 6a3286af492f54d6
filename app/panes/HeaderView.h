#pragma once
// The score header: the strip left of the score with each staff's clef, key and handles. The main view makes it at its frame and lays it out.

#include <QRect>
#include <QWidget>

class HeaderView : public QWidget {
public:
    HeaderView(const QRect& frame, QWidget* parent);
};
