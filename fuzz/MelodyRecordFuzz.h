// What the melody description's record fuzz targets share: a body read by one
// of the readers; when accepted, the description written again, its chunk
// read back (which must give the same chunk), and a composer set from it that
// builds its range, scale and fitted 1/f sequence.

#pragma once

#include "framework/bytes/ChunkedBuffer.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace MelodyFuzz {

inline uint8_t* WrittenChunk(const MelodyDescription& description, uint32_t* length)
{
    CantavoCore::ChunkedBuffer buffer(CantavoCore::ChunkedBuffer::kChunkSize, nullptr);
    description.Write(&buffer, nullptr);
    uint8_t* bytes = buffer.Flatten(length);
    CantavoCore::ChunkedBuffer* rest = buffer.next;
    if (rest) {
        buffer.next = nullptr;
        rest->previous = nullptr;
        CantavoCore::ChunkedBuffer::DeleteChain(rest);
    }
    return bytes;
}

inline int Run(bool (MelodyDescription::*read)(const uint8_t*, int), const uint8_t* data, size_t size)
{
    const int length = size > static_cast<size_t>(std::numeric_limits<int>::max())
                           ? std::numeric_limits<int>::max()
                           : static_cast<int>(size);
    MelodyDescription description;
    if (!(description.*read)(data, length))
        return 0;

    uint32_t first = 0;
    uint8_t* chunk = WrittenChunk(description, &first);
    MelodyDescription again;
    if (!chunk || first != MelodyDescription::kChunkLength || !again.Read(chunk + 8, static_cast<int>(first) - 8))
        std::abort();
    uint32_t second = 0;
    uint8_t* rewritten = WrittenChunk(again, &second);
    if (second != first || std::memcmp(chunk, rewritten, first) != 0)
        std::abort(); // a chunk read back writes the same chunk
    delete[] chunk;
    delete[] rewritten;

    CantavoCore::TireloComposer composer;
    composer.SetParameters(&description);
    composer.BuildScale();
    composer.GenerateFractalSequence();
    composer.FindCentrePitch();
    composer.FitSequenceToRange(composer.centrePitch);
    composer.ScaleSequenceToRange();
    return 0;
}

} // namespace MelodyFuzz
