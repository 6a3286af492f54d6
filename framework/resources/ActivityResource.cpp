#include "framework/resources/ActivityResource.h"

#include "framework/bytes/ByteOrder.h"
#include "framework/resources/FileBytes.h"

namespace AppEngine {

namespace {
// Set once by the hub before any resource is asked for an activity.
ActivityResource::ActivityMaker s_activityMaker = nullptr;
}

void ActivityResource::Load(const char* path)
{
    url = path ? path : "";
    m_readTried = false;
    if (bytes.empty())
        ReadBytesFromURL();
}

void ActivityResource::ReadBytesFromURL()
{
    // Every id lookup walks all activity resources: one whose file is missing
    // must not open it again each time.
    if (url.empty() || !bytes.empty() || m_readTried)
        return;
    m_readTried = true;
    if (ReadFileBytes(url, bytes))
        length = static_cast<int32_t>(bytes.size());
    else
        length = 0;
}

uint32_t ActivityResource::GetActivityId()
{
    ReadBytesFromURL();
    // The id lies in bytes 20-23; a shorter file has none (and must not be read past its end).
    if (bytes.size() < 24)
        return 0;
    return ReadBigEndian32(bytes.data() + 20);
}

CantavoCore::Activity* ActivityResource::CreateActivity()
{
    ReadBytesFromURL();
    if (bytes.empty())
        return nullptr;
    return s_activityMaker ? s_activityMaker(bytes.data(), static_cast<int32_t>(bytes.size())) : nullptr;
}

void ActivityResource::SetActivityMaker(ActivityMaker maker)
{
    s_activityMaker = maker;
}

} // namespace AppEngine
