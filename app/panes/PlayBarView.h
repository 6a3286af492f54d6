#pragma once
// The transport bar: the play, pause, stop and activity buttons across the top of the window. The main view makes it at its frame and lays it out.

#include <QRect>
#include <QWidget>

class PlayBarView : public QWidget {
public:
    PlayBarView(const QRect& frame, QWidget* parent);
};
