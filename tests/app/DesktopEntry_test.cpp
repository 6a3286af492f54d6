// The desktop entry passes our song files and ABC files to the program and
// claims no other type: not XML, not plain text.

#include "tests/support/OutsideTool.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Each line is split at its first '=', so a value may itself contain more of them, and lines
// without one, such as group headers, are dropped. Groups are not kept apart: a key found in two
// groups keeps the later value. A file that cannot be opened gives an empty map, which the caller
// must check before it reads keys with at().
std::map<std::string, std::string> ReadEntry(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

} // namespace

TEST(DesktopEntry, IsValidAndOpensOnlyOurSongsAndAbcFiles)
{
    const std::string path = TestSupport::BinaryDir() + "/melvane.desktop";
    const std::map<std::string, std::string> entry = ReadEntry(path);
    ASSERT_FALSE(entry.empty()) << path;
    EXPECT_EQ(entry.at("MimeType"), "application/x-melvane-song;text/vnd.abc;");
    const std::string exec = entry.at("Exec");
    // Only the last 11 characters are compared ("/melvane" is 8, the space 1, "%f" 2), so the
    // folder in front of the program may differ between builds.
    EXPECT_EQ(exec.substr(exec.size() - 11), "/melvane %f") << "one file path as the argument";
    if (!TestSupport::HasTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const TestSupport::ToolRun run = TestSupport::RunTool("desktop-file-validate '" + path + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    // The command sends its error stream into the output too, so a message printed with exit
    // status 0 still fails here.
    EXPECT_EQ(run.output, "");
}

TEST(DesktopEntry, TheSongTypeGlobsOurThreeExtensions)
{
    const std::string path = TestSupport::SourceDir() + "/resources/desktop/melvane-song.xml";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The quotes are part of the searched text, so the whole attribute value must match:
    // pattern="*.mv4x" would not count as "*.mv4".
    for (const char* glob : {"*.mv4", "*.mv3", "*.mv2"})
        EXPECT_NE(text.str().find(std::string("pattern=\"") + glob + "\""), std::string::npos) << glob;
    EXPECT_EQ(text.str().find("*.xml"), std::string::npos);
    EXPECT_EQ(text.str().find("*.txt"), std::string::npos);
    if (!TestSupport::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    const TestSupport::ToolRun run = TestSupport::RunTool("xmllint --noout '" + path + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
}
