#include "tests/support/TestPdf.h"

#include "tests/support/TestPaths.h"
#include "tools/glyphs/OnePagePdf.h"

#include <filesystem>
#include <mutex>
#include <set>

#include <unistd.h>

namespace TestSupport {

bool WriteTestPdf(const std::string& path, const PdfBox& page, const PdfBox& mark)
{
    using GlyphTools::PdfNumber;
    std::string content = "0 0 0 rg " + PdfNumber(mark.x - page.x) + " " + PdfNumber(mark.y - page.y) + " "
                          + PdfNumber(mark.width) + " " + PdfNumber(mark.height) + " re f\n";
    return GlyphTools::WriteOnePagePdf(path, page.width, page.height, content);
}

namespace {

// The folders this process made; a static object's destructor removes them
// at exit. The shared parent stays: removing it when empty would race with
// another test process that has just made it and not yet its own folder.
class TempFolders {
public:
    ~TempFolders()
    {
        std::error_code error;
        for (const std::filesystem::path& folder : m_folders)
            std::filesystem::remove_all(folder, error);
    }
    void Add(const std::filesystem::path& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.insert(folder);
    }

private:
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_folders;
};

TempFolders& MadeFolders()
{
    static TempFolders folders;
    return folders;
}

} // namespace

std::string FreshTempFolder(const std::string& name)
{
    std::filesystem::path folder = std::filesystem::path(MELVANE_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(getpid()));
    MadeFolders().Add(folder);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    return folder.string() + "/";
}

} // namespace TestSupport
