#pragma once
// Whole-file reading for the resource kinds that keep a file's bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace AppEngine {

// The file's bytes; false (and nothing read) when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace AppEngine
