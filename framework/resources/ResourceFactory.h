#pragma once
// Makes an empty resource of a kind by its type code.

#include "framework/resources/Resource.h"

#include <cstdint>
#include <memory>

namespace AppEngine {

class ResourceFactory {
public:
    class ResourceAllocatorBase {
    public:
        virtual ~ResourceAllocatorBase() = default;
        virtual Resource* Create() const = 0;
    };

    template <typename Kind>
    class ResourceAllocator final : public ResourceAllocatorBase {
    public:
        Resource* Create() const override { return new Kind(); }
    };

    // Creates the six allocators; later calls change nothing.
    static void Initialize();
    // A new resource of the kind (0 text, 1 image, 2 sampler, 3 PDF glyph,
    // 4 song, 5 activity), not loaded; the caller owns it. Null for any other
    // code or before Initialize.
    static Resource* CreateResource(int32_t typeCode);

private:
    static std::unique_ptr<ResourceAllocatorBase> s_allocators[kResourceTypeCount];
};

} // namespace AppEngine
