#include "tests/support/TestPdf.h"

#include "tests/support/TestPaths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace TestSupport {

namespace {

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

} // namespace

bool WriteTestPdf(const std::string& path, const PdfBox& page, const PdfBox& mark)
{
    std::string box = "[" + Number(page.x) + " " + Number(page.y) + " " + Number(page.x + page.width) + " "
                      + Number(page.y + page.height) + "]";
    std::string content = "0 0 0 rg " + Number(mark.x) + " " + Number(mark.y) + " " + Number(mark.width) + " "
                          + Number(mark.height) + " re f\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /CropBox " + box
            + " /Resources << >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::ostringstream pdf;
    pdf << "%PDF-1.4\n";
    std::vector<long> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(static_cast<long>(pdf.tellp()));
        pdf << (i + 1) << " 0 obj\n" << objects[i] << "\nendobj\n";
    }
    long xref = static_cast<long>(pdf.tellp());
    pdf << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
    for (long offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010ld 00000 n \n", offset);
        pdf << line;
    }
    pdf << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    std::ofstream out(path, std::ios::binary);
    out << pdf.str();
    return static_cast<bool>(out);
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
