// The staff's item stream reader over arbitrary bytes: the records are read
// into items of the staves of a song (system lookups included), then every
// staff writes its items' records again and the song deletes them.

#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"

#include <cstddef>
#include <cstdint>

// Label records name fonts; the font lookup keeps fontconfig's caches for
// the process's lifetime, which the leak checker would report at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CantavoCore::Song song;
    song.layout.systemStarts = {0, 500, 1000};
    song.layout.systemHeights = {200, 220};
    auto* staff = new CantavoCore::Staff;
    song.AppendStaff(staff);

    BoundedReader reader(data, size);
    CantavoCore::ItemReadContext context;
    context.staff = staff;
    while (!reader.AtEnd()) {
        // Past a record that ends the staff's items, the rest is read into
        // the next staff, as the song reader does.
        if (CantavoCore::ReadItemRecords(reader, context) > 0) {
            staff = new CantavoCore::Staff;
            song.AppendStaff(staff);
            context = CantavoCore::ItemReadContext{};
            context.staff = staff;
        }
        if (!reader.Skip(1))
            break;
    }

    auto* first = new CantavoCore::ChunkedBuffer(CantavoCore::ChunkedBuffer::kChunkSize, nullptr);
    CantavoCore::ChunkedBuffer* current = first;
    for (CantavoCore::Staff* read : song.staves)
        current = CantavoCore::WriteItemRecords(current, read->firstItem);
    CantavoCore::ChunkedBuffer::DeleteChain(first);
    return 0;
}
