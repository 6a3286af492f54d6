#pragma once
// The legacy title table through which older activity records ('AcSr') are
// converted: an activity id gives the activity's title.

#include <cstdint>
#include <iterator>

// The title of the first row with the id; null when no row has it.
const char* LegacyTitleFor(uint32_t activityId);
int32_t LegacyTitleCount();
