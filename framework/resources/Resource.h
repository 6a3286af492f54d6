#pragma once
// A file of the resource folder held in memory. The resource manager makes
// each through the factory by its kind, loads it once and keeps it for the
// program's lifetime.

#include <cstdint>
#include <string>

namespace AppEngine {

// Type codes of the resource kinds, as the extension table stores them.
enum ResourceTypeCode : int32_t {
    kTextResource = 0,
    kImageResource = 1,
    kMidiResource = 2,
    kPDFResource = 3,
    kSongResource = 4,
    kActivityResource = 5,
    kResourceTypeCount = 6,
};

class Resource {
public:
    virtual ~Resource() = default;
    virtual void Load(const char* path) = 0;
    virtual void Unload() {}
};

class TextResource : public Resource {
public:
    // Reads the whole file as text; empty when it cannot be read.
    void Load(const char* path) override;
    const std::string& GetText() const { return text; }

    std::string text;
};

} // namespace AppEngine
