#pragma once
// The song's staves in the order they stand on the page, for the activity
// steps that walk them "from the top".

#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

inline std::vector<Staff*> StavesFromTop(const Song& song)
{
    std::vector<Staff*> staves = song.staves;
    std::stable_sort(staves.begin(), staves.end(),
                     [](const Staff* a, const Staff* b) { return a->yPosition < b->yPosition; });
    return staves;
}

} // namespace CantavoCore
