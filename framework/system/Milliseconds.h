#pragma once
// Milliseconds of the monotonic clock, for input times and time stamps.

#include <cstdint>

uint64_t GetMilliseconds();
// The same clock; the song's save-time stamp reads it under this name.
uint64_t GetMillisecondsCopy();
