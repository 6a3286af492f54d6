/*
 * Places an image label at its frame and hands its print command to PrintScore.
 */
#include "ui/widgets/OSXImageView.h"

#include "framework/bridge/BridgeForwards.h"

OSXImageView::OSXImageView(const QRect& frame, QWidget* parent) : QLabel(parent) { setGeometry(frame); }

void OSXImageView::print() { ::PrintScore(); }
