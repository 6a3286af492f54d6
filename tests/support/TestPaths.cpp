/*
 * Builds paths from directories fixed at compile time and looks on disk afresh at each call,
 * reporting what is absent as an empty value.
 */
#include "tests/support/TestPaths.h"

#include "platform/audio/MusicDevice.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace TestSupport {

std::string SourceDir() { return MELVANE_SOURCE_DIR; }
std::string TestDataDir() { return MELVANE_TESTDATA_DIR; }
std::string BinaryDir() { return MELVANE_BINARY_DIR; }
std::string BuiltResourceDir() { return std::string(MELVANE_BINARY_DIR) + "/MVRes/"; }

std::string LinkedSoundBank()
{
    std::string bank = Platform::MusicDevice::FindBank(BuiltResourceDir());
    return bank.empty() ? Platform::MusicDevice::FindBank("/usr/share/sounds/sf2/") : bank;
}

std::string TestDataFolder(const std::string& relative)
{
    std::string folder = TestDataDir() + "/" + relative;
    std::error_code error;
    // With the error code overload a failed lookup gives false instead of throwing, and a plain
    // file gives false too.
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open reads as ended at once, so the caller can't tell it from an
    // empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace TestSupport
