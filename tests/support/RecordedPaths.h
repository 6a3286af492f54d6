#pragma once
// The paths a recording context was given, read back as point lists: each
// path from its BeginPath up to the StrokePath or FillPath that draws it.

#include "platform/graphics/RecordingContext.h"

#include <utility>
#include <vector>

namespace TestSupport {

using PathPoint = std::pair<double, double>;
using PathPoints = std::vector<PathPoint>;

struct RecordedPaths {
    std::vector<PathPoints> strokes;
    std::vector<PathPoints> fills;
    // The line width each stroke was drawn with, in the order of `strokes`.
    std::vector<double> strokeWidths;
};

// Points relative to (x, y), so that a test can state them from a head's corner.
RecordedPaths PathsOf(const Platform::RecordingContext& context, double x = 0, double y = 0);

} // namespace TestSupport
