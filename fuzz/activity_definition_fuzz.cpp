// The four activity definition readers over any bytes, each on a fresh
// activity, and the subactivity chunks laid over a reread one.

#include "activity/engine/Activity.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    const auto length = static_cast<int32_t>(size);
    {
        CantavoCore::Activity activity;
        activity.ReadActivityFile(data, length);
        activity.ReadSubactivityFile(activity.identity.definitionBytes.data(),
                                     static_cast<int32_t>(activity.identity.definitionBytes.size()));
        activity.exercise.currentSubactivity = 1;
        activity.ApplyDefinitionChunks(data, static_cast<uint32_t>(size));
    }
    {
        CantavoCore::Activity activity;
        activity.ReadDefinitionData(data, length);
    }
    return 0;
}
