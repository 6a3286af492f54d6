#pragma once
// Path steps the note's drawing files share.
#include "framework/bridge/DrawingBridge.h"

namespace CantavoCore {

inline void StrokeLine(Platform::DrawingContext* context, double x1, double y1, double x2, double y2)
{
    ContextBeginPath(context);
    ContextMoveTo(context, static_cast<float>(x1), static_cast<float>(y1));
    ContextLineTo(context, static_cast<float>(x2), static_cast<float>(y2));
    ContextStrokePath(context);
}

} // namespace CantavoCore
