#pragma once
// The image view of the on-screen keyboard's style pictures. The print
// command given while it has the focus prints the score.

#include <QLabel>

class OSXImageView : public QLabel {
public:
    OSXImageView(const QRect& frame, QWidget* parent = nullptr);

    void print();
};
