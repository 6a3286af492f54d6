#pragma once
// Where tests find the source tree, the outside test material and the built
// resource folder.

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

std::string SourceDir();          // the repository root
std::string TestDataDir();        // ../shared/testdata beside the repository
std::string BinaryDir();          // the build folder
std::string BuiltResourceDir();   // the built MVRes/ folder, ending in "/"
// The General MIDI bank the build linked into MVRes/, else the one Debian
// installed; empty when there is none.
std::string LinkedSoundBank();

// The folder of the outside test material at `relative` under TestDataDir(),
// or empty when it is not there: a clone need not have ../shared beside it.
std::string TestDataFolder(const std::string& relative);

// The whole file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

} // namespace TestSupport

// In a test body: skips the test, naming the folder it missed, when the
// outside test material at `relative` is absent.
#define SKIP_WITHOUT_TESTDATA(relative)                                                             \
    do {                                                                                            \
        if (TestSupport::TestDataFolder(relative).empty())                                          \
            GTEST_SKIP() << "no test data folder " << TestSupport::TestDataDir() << "/" << (relative); \
    } while (0)
