/*
 * Creates resources by type code through a process-wide table with one allocator for each kind.
 * Initialize fills the table and must run first: until then CreateResource finds empty slots and
 * returns null.
 */
#include "framework/resources/ResourceFactory.h"

#include "framework/resources/ActivityResource.h"
#include "framework/resources/ImageResource.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/PDFResource.h"
#include "framework/resources/SongResource.h"

namespace AppEngine {

std::unique_ptr<ResourceFactory::ResourceAllocatorBase> ResourceFactory::s_allocators[kResourceTypeCount];

void ResourceFactory::Initialize()
{
    // Slot 0 is the text kind's and is filled first, so it stands for the whole table.
    if (s_allocators[0])
        return;
    s_allocators[kTextResource] = std::make_unique<ResourceAllocator<TextResource>>();
    s_allocators[kImageResource] = std::make_unique<ResourceAllocator<ImageResource>>();
    s_allocators[kMidiResource] = std::make_unique<ResourceAllocator<MidiResource>>();
    s_allocators[kPDFResource] = std::make_unique<ResourceAllocator<PDFResource>>();
    s_allocators[kSongResource] = std::make_unique<ResourceAllocator<SongResource>>();
    s_allocators[kActivityResource] = std::make_unique<ResourceAllocator<ActivityResource>>();
}

Resource* ResourceFactory::CreateResource(int32_t typeCode)
{
    // The range is tested before the table is indexed: -1 and 6 both give null.
    if (typeCode < 0 || typeCode >= kResourceTypeCount || !s_allocators[typeCode])
        return nullptr;
    return s_allocators[typeCode]->Create();
}

} // namespace AppEngine
