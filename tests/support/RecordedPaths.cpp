/*
 * Goes through the logged calls in order, gathering points since the last BeginPath and copying
 * them out at a stroke or fill.
 */
#include "tests/support/RecordedPaths.h"

namespace TestSupport {

RecordedPaths PathsOf(const Platform::RecordingContext& context, double x, double y)
{
    RecordedPaths paths;
    PathPoints path;
    double width = 0;
    for (const auto& call : context.Calls()) {
        if (call.name == "BeginPath") {
            path.clear();
        } else if (call.name == "MoveTo" || call.name == "LineTo") {
            path.emplace_back(call.args[0] - x, call.args[1] - y);
            width = call.state.lineWidth;
        } else if (call.name == "StrokePath") {
            // Drawing leaves path in place, so a path that is filled and then stroked without a
            // new BeginPath lands in both lists.
            paths.strokes.push_back(path);
            paths.strokeWidths.push_back(width);
        } else if (call.name == "FillPath") {
            paths.fills.push_back(path);
        }
    }
    return paths;
}

} // namespace TestSupport
