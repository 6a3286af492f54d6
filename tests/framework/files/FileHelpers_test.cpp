/*
 * Checks reading a text file and listing a folder tree against real files, which each test writes
 * into a temporary folder of its own that is removed when the test ends.
 */
#include "framework/files/FileHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. It
        // returns a pointer into that buffer, and the assignment copies the text before the local
        // string goes away.
        std::string pattern = (fs::temp_directory_path() / "melvane-files-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        fs::remove_all(m_path, ec);
    }
    std::string Write(const std::string& relative, const std::string& bytes = "x")
    {
        fs::path p = fs::path(m_path) / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the bytes are
        // written out before a caller opens the path.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

TEST(ReadTextFile, BytesUpToTheFirstZero)
{
    TempFolder folder;
    std::string text = "keep";
    EXPECT_FALSE(ReadTextFile(folder.Path() + "/missing.txt", text));
    EXPECT_EQ(text, "keep");
    // The length 18 is given because the literal contains a zero byte; without it the string would
    // stop there and the tail would not reach the file.
    EXPECT_TRUE(ReadTextFile(folder.Write("a.txt", std::string("line 1\nline 2\0tail", 18)), text));
    EXPECT_EQ(text, "line 1\nline 2");
    EXPECT_TRUE(ReadTextFile(folder.Write("empty.txt", ""), text));
    EXPECT_EQ(text, "");
    std::string big(100000, 'q');
    EXPECT_TRUE(ReadTextFile(folder.Write("big.txt", big), text));
    EXPECT_EQ(text, big);
}

TEST(ListFilesRecursive, SortedSkippingHiddenAndExtras)
{
    TempFolder folder;
    const std::string& root = folder.Path();
    folder.Write("image.png");
    folder.Write("_Extras/other.png");
    folder.Write("b/deep/c.pdf");
    folder.Write("b/a.png");
    folder.Write(".hidden");
    folder.Write(".git/config");
    folder.Write("a.txt");
    folder.Write("_extrasX/kept.png");
    fs::create_directories(root + "/empty");
    fs::create_symlink(root + "/b", root + "/link-to-b");

    std::vector<std::string> paths = {"already here"};
    ASSERT_TRUE(ListFilesRecursive(root, paths));
    // The earlier entry stays in front, so just the appended paths are sorted. They are in byte
    // order, which puts '_' before 'a'. The link to b adds nothing, or its two files would be
    // listed twice.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "already here",
                         root + "/_extrasX/kept.png",
                         root + "/a.txt",
                         root + "/b/a.png",
                         root + "/b/deep/c.pdf",
                         root + "/image.png",
                     }));
}

TEST(ListFilesRecursive, MissingFolderListsNothing)
{
    std::vector<std::string> paths;
    EXPECT_FALSE(ListFilesRecursive("/nonexistent/melvane/folder", paths));
    EXPECT_TRUE(paths.empty());
}
