#pragma once
// Writes small one-page PDF files for tests, independently of the program's
// own PDF reading: a page with one filled rectangle on it.

#include <string>

namespace TestSupport {

struct PdfBox {
    double x = 0, y = 0, width = 0, height = 0; // PDF units, y up from the page's bottom
};

// Writes a PDF whose MediaBox and CropBox are the page's size (its origin
// moved to 0, 0) and which fills `mark` (in the page's units) black. Returns false when the file cannot be written.
bool WriteTestPdf(const std::string& path, const PdfBox& page, const PdfBox& mark);

// A fresh, empty folder of this process under the build's temporary area,
// ending in "/"; removed and made again on each call, and removed with
// everything in it when the process exits.
std::string FreshTempFolder(const std::string& name);

} // namespace TestSupport
