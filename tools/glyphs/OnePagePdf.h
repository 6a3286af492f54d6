#pragma once
// Writes a PDF file of one page: a page box of width by height points (its
// MediaBox and CropBox alike) and one content stream of PDF drawing operators.
// Shared by the glyph generator and the tests' fixture files.

#include <string>

namespace GlyphTools {

// `resources` is the page's resource dictionary (fonts the content names).
bool WriteOnePagePdf(const std::string& path, double width, double height, const std::string& content,
                     const std::string& resources = "<< >>");

// A number as the content stream and the page box write it.
std::string PdfNumber(double value);

} // namespace GlyphTools
