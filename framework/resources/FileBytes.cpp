/*
 * Reads a whole file in 64 KB pieces into a local buffer, swapped into the caller's vector only
 * after an error-free read, so a failure leaves that vector empty.
 */
#include "framework/resources/FileBytes.h"

#include <cstdio>

namespace AppEngine {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> read;
    uint8_t chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        read.insert(read.end(), chunk, chunk + count);
    // A zero count from fread means either end of file or an error; only ferror tells them apart.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    bytes.swap(read);
    return true;
}

} // namespace AppEngine
