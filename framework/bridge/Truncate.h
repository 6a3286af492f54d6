#pragma once
// Cutting a platform coordinate to a whole number the way the receivers
// expect: toward zero, and safely for values no 32-bit number holds.

#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
