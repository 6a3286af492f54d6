#include "platform/paths/Paths.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Paths, ResourceFolderIsBesideTheExecutable)
{
    std::string folder = Platform::ResourceFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(folder.ends_with("/MVRes/"));
    // Tests run from the build folder, so this is the built resource folder.
    EXPECT_TRUE(std::filesystem::equivalent(folder, TestSupport::BuiltResourceDir()));
}
