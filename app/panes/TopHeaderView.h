#pragma once
// The top header: the title, page stepper and margin controls above the score. The main view makes it at its frame and lays it out.

#include <QRect>
#include <QWidget>

class TopHeaderView : public QWidget {
public:
    TopHeaderView(const QRect& frame, QWidget* parent);
};
