// Walks any bytes as the song reader does when it resynchronises: skip to the
// next known record, step over it by its length, repeat.
#include "framework/bytes/BoundedReader.h"
#include "framework/files/FileKind.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    uint32_t position = 0;
    uint32_t end = static_cast<uint32_t>(size);
    while (position < end) {
        uint32_t skipped = SkipToNextKnownRecord(p, position, end);
        position += skipped;
        if (p != data + position)
            abort();
        if (position >= end)
            break;
        if (!IsKnownSongRecord(p, end - position))
            abort(); // found a record that is none
        uint32_t length = BoundedReader(p, end - position).U32At(4);
        uint32_t step = length < 10 ? 1 : length;
        if (step > end - position)
            break;
        p += step;
        position += step;
    }
    return 0;
}
