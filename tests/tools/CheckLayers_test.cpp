// The include-order check that ./test runs before it builds
// (tools/check_layers.py), run on small source trees written here: each
// include that breaks the order is printed as "path:line: includes target
// (why)", and the check fails exactly when it printed one.

#include "tests/support/OutsideTool.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One file of a test tree: its path relative to the tree's root, with forward slashes, and its
// whole text.
struct SourceFile {
    std::string path;
    std::string text;
};

// What one run of the check gave. The status starts at -1, which matches neither the 0 nor the 1
// that the tests expect.
struct CheckRun {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the script on an existing folder and splits its output into lines. Both paths stand in
// single quotes in the command, so they may hold spaces but not a single quote. Since getline
// drops the line ends and adds no entry after the last one, a silent run gives an empty list.
CheckRun Check(const std::string& root)
{
    const std::string script = TestSupport::SourceDir() + "/tools/check_layers.py";
    const TestSupport::ToolRun run = TestSupport::RunTool("python3 '" + script + "' '" + root + "'");
    CheckRun result;
    result.status = run.status;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(line);
    return result;
}

// Writes the files into a fresh folder, runs the check there and removes the folder again. Only
// the listed files exist: their include targets are mostly not written, so the expected results
// rest on the paths and not on finding the headers.
CheckRun CheckTree(const std::vector<SourceFile>& files)
{
    const std::string root = TestSupport::MakeTemporaryFolder("check-layers");
    for (const SourceFile& file : files) {
        const std::filesystem::path path = std::filesystem::path(root) / file.path;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the script, a process of its own, reads it.
        std::ofstream(path) << file.text;
    }
    CheckRun run = Check(root);
    // A folder that cannot be removed does not change the outcome; the result already holds its
    // own copy of the output.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return run;
}

std::string Includes(const std::vector<std::string>& targets)
{
    std::string text = "// a source file\n";
    for (const std::string& target : targets)
        text += "#include \"" + target + "\"\n";
    return text;
}

bool HasPython() { return TestSupport::HasTool("python3"); }

} // namespace

// All the files form one tree, so the uses between middle folders add up over the whole list. Here
// notation/ uses playback/, while playback/ uses only core/, which leaves no ring. An added entry
// that makes playback/ include notation/ would turn this into a failing tree.
TEST(CheckLayers, IncludesThatKeepTheOrderPass)
{
    // The skip stands in the test body because GTEST_SKIP returns from the function it is in;
    // inside a helper it would only leave the helper.
    if (!HasPython())
        GTEST_SKIP() << "python3 is not installed";
    const CheckRun run = CheckTree({
        {"platform/audio/Device.h", Includes({"platform/audio/Other.h"})},
        {"framework/events/Event.cpp", Includes({"framework/events/Event.h", "platform/audio/Device.h"})},
        {"core/song/Song.cpp", Includes({"core/song/Song.h", "framework/events/Event.h"})},
        // One folder of the middle tier using another, one way.
        {"notation/Notation.cpp", Includes({"core/song/Song.h", "playback/PlayRecord.h"})},
        {"playback/PlayRecord.cpp", Includes({"core/song/Song.h"})},
        {"activity/engine/Activity.cpp", Includes({"notation/Notation.h", "students/Report.h"})},
        {"hub/CoreHub.cpp", Includes({"activity/engine/Activity.h", "files/FileHandler.h"})},
        // Interface code may include anything, the hub included.
        {"notation/ui/NotationView.cpp", Includes({"hub/CoreHub.h", "app/Window.h"})},
        {"counterpoint/markers/Marker.cpp", Includes({"activity/engine/Activity.h"})},
        {"app/Window.cpp", Includes({"hub/CoreHub.h", "panels/Panel.h"})},
        // System headers, commented includes and other folders are not the check's.
        {"core/song/Staff.cpp", "#include <vector>\n// #include \"activity/engine/Activity.h\"\n"
                                "#include \"tests/support/Fixture.h\"\n#include \"Local.h\"\n"},
        {"tests/core/Song_test.cpp", Includes({"hub/CoreHub.h"})},
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{});
}

// Each case gets a tree of its own. In a shared tree the middle folders of one case could join
// those of another into a ring and change the messages.
TEST(CheckLayers, EachIncludeThatBreaksTheOrderIsPrintedAndFails)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* name;
        std::vector<SourceFile> files;
        std::vector<std::string> printed;
    };
    const std::vector<Case> cases = {
        {"core includes the engine",
         {{"core/song/Song.cpp", Includes({"core/song/Song.h", "activity/engine/Activity.h"})}},
         {"core/song/Song.cpp:3: includes activity/engine/Activity.h (activity/ stands above core/)"}},
        {"core includes the middle tier",
         {{"core/items/Chord.cpp", Includes({"playback/PlayRecord.h"})}},
         {"core/items/Chord.cpp:2: includes playback/PlayRecord.h (playback/ stands above core/)"}},
        {"a header of the middle tier includes the hub",
         {{"students/Registry.h", Includes({"framework/events/Event.h", "hub/CoreHub.h"})}},
         {"students/Registry.h:3: includes hub/CoreHub.h (hub/ stands above students/)"}},
        {"the framework includes the core",
         {{"framework/bridge/Bridge.h", Includes({"core/song/Song.h"})}},
         {"framework/bridge/Bridge.h:2: includes core/song/Song.h (core/ stands above framework/)"}},
        {"the platform includes the framework",
         {{"platform/net/Http.cpp", Includes({"framework/events/Event.h"})}},
         {"platform/net/Http.cpp:2: includes framework/events/Event.h (framework/ stands above platform/)"}},
        {"the engine includes the hub",
         {{"activity/engine/Activity.cpp", Includes({"hub/CoreHub.h"})}},
         {"activity/engine/Activity.cpp:2: includes hub/CoreHub.h (hub/ stands above activity/)"}},
        {"core includes interface code",
         {{"core/song/Song.cpp", Includes({"notation/ui/NotationView.h", "ui/widgets/Button.h"})}},
         {"core/song/Song.cpp:2: includes notation/ui/NotationView.h (interface code)",
          "core/song/Song.cpp:3: includes ui/widgets/Button.h (interface code)"}},
        {"two folders of the middle tier use each other",
         {{"files/FileHandler.cpp", Includes({"students/Report.h"})},
          {"students/Report.cpp", Includes({"core/song/Song.h", "files/FileHandler.h"})}},
         {"files/FileHandler.cpp:2: includes students/Report.h (files/ and students/ use each other)",
          "students/Report.cpp:3: includes files/FileHandler.h (students/ and files/ use each other)"}},
        {"three folders of the middle tier in a ring, a fourth beside it",
         {{"notation/Notation.cpp", Includes({"playback/PlayRecord.h"})},
          {"playback/PlayRecord.cpp", Includes({"instruments/Keyboard.h"})},
          {"instruments/Keyboard.cpp", Includes({"notation/Notation.h", "generation/Composer.h"})}},
         {"instruments/Keyboard.cpp:2: includes notation/Notation.h "
          "(a ring: instruments/ -> notation/ -> playback/ -> instruments/)",
          "notation/Notation.cpp:2: includes playback/PlayRecord.h "
          "(a ring: notation/ -> playback/ -> instruments/ -> notation/)",
          "playback/PlayRecord.cpp:2: includes instruments/Keyboard.h "
          "(a ring: playback/ -> instruments/ -> notation/ -> playback/)"}},
    };
    for (const Case& c : cases) {
        // Python also ends with status 1 after an uncaught exception, so the status alone does not
        // show that the check worked; the exact lines do.
        const CheckRun run = CheckTree(c.files);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.lines, c.printed) << c.name;
    }
}

// Runs on the real source tree, through Check and not CheckTree, which would remove the folder it
// checked. When it fails, the comparison prints the offending includes.
TEST(CheckLayers, TheRepositoryKeepsTheOrder)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not installed";
    const CheckRun run = Check(TestSupport::SourceDir());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{});
}
