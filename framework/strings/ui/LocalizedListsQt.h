#pragma once
// The localised string lists for interface code, as Qt strings.

#include <QString>

#include <cstdint>

// The text of a list row, the index cut to signed 16 bits. Unlike the core's
// GetLocalizedListString, a chord type without a row in list 800 gives the
// empty string.
QString GetLocalizedListNSString(int32_t list, int32_t index);
// Both arguments cut to signed 16 bits first.
QString GetLocalizedListNSStringShort(int32_t list, int32_t index);
