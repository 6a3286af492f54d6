/*
 * Paints the current instrument onto a transparent overlay of its parent widget. Each paint event
 * fetches the instrument anew: a Fretboard gets the separate dirty rectangles as well as their
 * bounds, another keyboard only the bounds, and without an instrument nothing is drawn.
 */
#include "instruments/ui/FretboardPane.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/geometry/Geometry.h"
#include "instruments/Fretboard.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/QPainterContext.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// The rectangle truncated to whole numbers, as the instrument expects it.
Rect WholeRect(const QRect& r)
{
    return MakeRectFromInts(r.x(), r.y(), r.width(), r.height());
}

} // namespace

FretboardPane::FretboardPane(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (parent)
        setGeometry(parent->rect());
}

void FretboardPane::paintEvent(QPaintEvent* event)
{
    CantavoCore::Keyboard* keyboard = ::GetKeyboardObject();
    if (!keyboard)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Platform::QPainterContext context(&painter);
    // Declared after the painter and the context, so it ends before either of them is destroyed.
    Platform::ScopedCurrentContext current(&context);
    const Rect dirty = WholeRect(event->rect());
    if (auto* fretboard = dynamic_cast<CantavoCore::Fretboard*>(keyboard)) {
        // Two distant frets give one large bounding rectangle but two small ones here.
        std::vector<Rect> beingDrawn;
        for (const QRect& r : event->region())
            beingDrawn.push_back(WholeRect(r));
        fretboard->DrawInRects(dirty, beingDrawn);
    } else {
        keyboard->Draw(dirty);
    }
}
