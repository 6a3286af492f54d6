/*
 * Assembles a whole one-page PDF in memory, noting where each object starts, so the
 * cross-reference table can be built from real byte positions before anything reaches the disk.
 */
#include "tools/glyphs/OnePagePdf.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace GlyphTools {

std::string PdfNumber(double value)
{
    char text[32];
    // Values that would round to zero are written as plain zero, so -0.00003 gives "0.0000" and
    // not "-0.0000".
    std::snprintf(text, sizeof text, "%.4f", std::fabs(value) < 5e-5 ? 0.0 : value);
    return text;
}

bool WriteOnePagePdf(const std::string& path, double width, double height, const std::string& content,
                     const std::string& resources)
{
    std::string box = "[0 0 " + PdfNumber(width) + " " + PdfNumber(height) + "]";
    // Order matters: an entry's index plus one is its object number, which the references such as
    // "4 0 R" rely on.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /CropBox " + box + " /Resources " + resources + " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::ostringstream pdf;
    pdf << "%PDF-1.4\n";
    std::vector<long> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(static_cast<long>(pdf.tellp()));
        pdf << i + 1 << " 0 obj\n" << objects[i] << "\nendobj\n";
    }
    long xref = static_cast<long>(pdf.tellp());
    pdf << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
    for (long offset : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(line, sizeof line, "%010ld 00000 n \n", offset);
        pdf << line;
    }
    pdf << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    // Binary mode prevents newline translation, which would shift the recorded offsets.
    std::ofstream out(path, std::ios::binary);
    out << pdf.str();
    return static_cast<bool>(out);
}

} // namespace GlyphTools
