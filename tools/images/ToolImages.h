#pragma once

#include <functional>
#include <string>

namespace Platform {
class DrawingContext;
}

// Draws an image of width by height points and writes it as a PNG file of
// that name into the folder; false (after saying so) when it cannot.
bool WriteDrawnImage(const std::string& folder, const std::string& name, double width, double height,
                     const std::function<void(Platform::DrawingContext&)>& draw);

// Writes every tool button image of the tool table, and the palettes'
// dismiss button images, into the folder, which already holds the score
// glyph files they are drawn from. Answers how many images were written,
// or -1 after reporting what failed.
int WriteToolImages(const std::string& folder);
