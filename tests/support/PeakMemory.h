#pragma once
// The process's resident memory as the system counts it, for tests that
// bound what a piece of work holds at its peak: the peak (VmHWM) is started
// afresh from the present size, the work done, and the peak read again.

#include <malloc.h>

#include <fstream>
#include <string>

namespace TestSupport {

// The address sanitizer keeps freed blocks in quarantine and pads every
// block, so a peak measured under it says nothing of what the work holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryIsTheSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakMemoryIsTheSanitizers = true;
#else
inline constexpr bool kPeakMemoryIsTheSanitizers = false;
#endif
#else
inline constexpr bool kPeakMemoryIsTheSanitizers = false;
#endif

// A field of the process's status in bytes ("VmRSS:", "VmHWM:"), -1 when absent.
inline long long MemoryField(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::stoll(line.substr(name.size())) * 1024;
    return -1;
}

// Starts the process's peak resident memory (VmHWM) afresh from its present
// size; false when the system cannot.
inline bool ResetPeakMemory()
{
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    const long long resident = MemoryField("VmRSS:");
    return reset.flush() && resident >= 0 && MemoryField("VmHWM:") <= resident + (4 << 20);
}

// Gives the heap's free room back to the system first, so that work measured
// after other work takes new pages for what it holds instead of reusing the
// room the earlier work left (which the peak would not show).
inline bool ResetPeakMemoryAfterTrim()
{
    malloc_trim(0);
    return ResetPeakMemory();
}

} // namespace TestSupport
