// Test main for the headless tests: the user's settings go to a folder of
// the run's own, so no test reads or writes the settings of the person
// running them, and test processes that ctest runs side by side do not
// change each other's settings under them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "melvane-settings-XXXXXX").string();
    const bool made = mkdtemp(folder.data()) != nullptr;
    if (made)
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (made) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return result;
}
