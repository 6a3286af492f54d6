#include "tests/support/TestPdf.h"

#include "tests/support/TestPaths.h"
#include "tools/glyphs/OnePagePdf.h"

#include <filesystem>

#include <unistd.h>

namespace TestSupport {

bool WriteTestPdf(const std::string& path, const PdfBox& page, const PdfBox& mark)
{
    using GlyphTools::PdfNumber;
    std::string content = "0 0 0 rg " + PdfNumber(mark.x - page.x) + " " + PdfNumber(mark.y - page.y) + " "
                          + PdfNumber(mark.width) + " " + PdfNumber(mark.height) + " re f\n";
    return GlyphTools::WriteOnePagePdf(path, page.width, page.height, content);
}

std::string FreshTempFolder(const std::string& name)
{
    std::filesystem::path folder = std::filesystem::path(MELVANE_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(getpid()));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    return folder.string() + "/";
}

} // namespace TestSupport
