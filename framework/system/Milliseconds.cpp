/*
 * Scales the monotonic nanosecond clock to whole milliseconds, dropping the remainder.
 */
#include "framework/system/Milliseconds.h"

#include "platform/dispatch/Clock.h"

uint64_t GetMilliseconds()
{
    return Platform::MonotonicNowNs() / 1'000'000;
}

uint64_t GetMillisecondsCopy()
{
    return GetMilliseconds();
}
