#pragma once
// What a recording context was given, read back as boxes on the drawing's
// base coordinates (the recorded transform applied): each glyph with the box
// it was drawn into and the box of its ink, each text with the box its
// letters take (measured with its font), each stroked or filled path with
// its points and bounds (grown by half the line width for a stroke).
//
// A glyph's ink is found by rendering its file and looking for the pixels
// that are not transparent, so it does not depend on how the glyph was made.

#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/Types.h"

#include <string>
#include <vector>

namespace TestSupport {

struct DrawnBox {
    enum class Kind { Glyph, Text, Stroke, Fill };
    Kind kind = Kind::Glyph;
    // The glyph's file name ("FON242.pdf") or the text; empty for paths.
    std::string what;
    // The rectangle the glyph or text was drawn into (a text drawn at a
    // point: its measured box); a path's bounds.
    Platform::CGRect box{};
    // The glyph's ink; the text's letters; a path's bounds with its width.
    Platform::CGRect ink{};
    // A path's points (curves by their end points), on base coordinates.
    std::vector<Platform::CGPoint> points;
    double fontSize = 0;
    // A text's font name as recorded ("System" ...).
    std::string font;
};

std::vector<DrawnBox> DrawnBoxesOf(const Platform::RecordingContext& context);

// The glyphs of that file, in drawing order.
std::vector<DrawnBox> GlyphsNamed(const std::vector<DrawnBox>& boxes, const std::string& file);
// The texts equal to `text`, in drawing order.
std::vector<DrawnBox> TextsEqual(const std::vector<DrawnBox>& boxes, const std::string& text);

// The words of a drawn text (split at runs of spaces), each with the box
// its letters take, measured in the text's font from where the text starts.
std::vector<DrawnBox> WordsOf(const DrawnBox& text);

// The share of a glyph file's page that its ink covers (x, y, width, height
// from 0 to 1, y down); all zero for a missing file or an empty page.
Platform::CGRect GlyphInkShare(const std::string& file);

// True when the two rectangles share more than `slack` in both directions.
bool Overlap(const Platform::CGRect& a, const Platform::CGRect& b, double slack = 0.05);

double Right(const Platform::CGRect& r);
double Bottom(const Platform::CGRect& r);

// "(x, y, w, h)" for messages.
std::string Describe(const Platform::CGRect& r);

} // namespace TestSupport
