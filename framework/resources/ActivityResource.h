#pragma once
// An activity definition file: its bytes, read at load time or on demand,
// give the activity's id and the activity itself.

#include "framework/resources/Resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CantavoCore {
class Activity;
}

namespace AppEngine {

class ActivityResource : public Resource {
public:
    // Keeps the path; reads the bytes when none are held yet.
    void Load(const char* path) override;
    void Unload() override {}

    // Reads the bytes from the kept path when none are held. A file that
    // could not be read is not tried again until the next Load.
    void ReadBytesFromURL();
    // The value of the definition's first chunk ('AcId', bytes 20-23,
    // big-endian); 0 without bytes or when the file is shorter than that.
    uint32_t GetActivityId();
    // The activity made from a copy of the definition, owned by the caller;
    // null when there are no bytes, no maker or the definition could not be
    // read.
    CantavoCore::Activity* CreateActivity();
    // The activity engine, which stands above this layer, supplies the maker:
    // a new activity that has read the bytes, or null.
    using ActivityMaker = CantavoCore::Activity* (*)(const uint8_t* data, int32_t size);
    static void SetActivityMaker(ActivityMaker maker);

    const std::vector<uint8_t>& GetBytes() const { return bytes; }
    int32_t GetLength() const { return length; }
    const std::string& GetURL() const { return url; }

    std::vector<uint8_t> bytes;
    int32_t length = 0;
    std::string url;

private:
    bool m_readTried = false;
};

} // namespace AppEngine
