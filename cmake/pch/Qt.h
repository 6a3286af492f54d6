// Precompiled for the interface targets: the standard headers and the Qt
// Widgets headers most interface sources include.
#pragma once

#include "cmake/pch/Std.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>
