#pragma once
// A dump against the golden text at a path, line by line so that a
// difference names its place: the last line above it that starts "# " or
// "staff ". With MELVANE_WRITE_GOLDEN set the dump is written there instead
// and the test is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport {

inline void ExpectGoldenLines(const std::string& dump, const std::string& path)
{
    if (std::getenv("MELVANE_WRITE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << dump;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    std::istringstream expected(golden.str());
    std::istringstream actual(dump);
    std::string want;
    std::string got;
    std::string section;
    for (int line = 1; std::getline(expected, want); ++line) {
        ASSERT_TRUE(std::getline(actual, got)) << "the dump ends before line " << line;
        if (want.rfind("# ", 0) == 0 || want.rfind("staff ", 0) == 0)
            section = want;
        ASSERT_EQ(got, want) << "line " << line << " in " << section;
    }
    EXPECT_FALSE(std::getline(actual, got)) << "the dump has more lines than the golden file";
}

} // namespace TestSupport
