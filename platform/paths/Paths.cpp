/*
 * Derives the resource folder from the path the kernel gives for the running executable, once, on
 * the first call.
 */
#include "platform/paths/Paths.h"

#include <unistd.h>

#include <vector>

namespace Platform {
namespace {

std::string ExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path short without an error, so a full buffer may hold only part of
        // it; a shorter result is whole.
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string ResourceFolder()
{
    static const std::string folder = [] {
        std::string exe = ExecutablePath();
        size_t slash = exe.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        return exe.substr(0, slash + 1) + "MVRes/";
    }();
    return folder;
}

} // namespace Platform
