/*
 * Collects output whose length isn't known in advance in a doubly linked chain of byte chunks,
 * then joins it into one array. Append grows the chain at its tail, while TotalLength, Flatten and
 * DeleteChain first follow the previous links back to the head, so the caller may hold whichever
 * chunk it likes. A chunk's destructor frees its own bytes and leaves its neighbours alone;
 * releasing a whole chain is DeleteChain's work.
 */
#include "framework/bytes/ChunkedBuffer.h"

#include <algorithm>
#include <cstring>

namespace CantavoCore {

ChunkedBuffer::ChunkedBuffer(int32_t capacity_, ChunkedBuffer* previous_)
    : capacity(std::max<int32_t>(capacity_, 0)), previous(previous_)
{
    if (capacity > 0)
        bytes = new uint8_t[static_cast<size_t>(capacity)]();
}

ChunkedBuffer::~ChunkedBuffer()
{
    delete[] bytes;
}

ChunkedBuffer* ChunkedBuffer::Append(const void* source, int32_t length)
{
    // Writers append to the current chunk, but any chunk of the chain may be
    // given: the bytes go at the chain's end, never into a middle chunk whose
    // next link a new chunk would replace.
    ChunkedBuffer* current = this;
    while (current->next)
        current = current->next;
    if (!source || length <= 0)
        return current;
    const uint8_t* s = static_cast<const uint8_t*>(source);
    int32_t remaining = length;
    // With 100 bytes free in the last chunk, a source of 1500 bytes is split into 100 here, then
    // 1024 and 376 in two new chunks, and the chunk returned has used at 376.
    if (current->capacity > current->used) {
        int32_t n = std::min(current->capacity - current->used, remaining);
        std::memcpy(current->bytes + current->used, s, static_cast<size_t>(n));
        current->used += n;
        s += n;
        remaining -= n;
    }
    while (remaining > 0) {
        // The constructor sets just the back link; the forward link has to be set here too, or
        // walks from the head would miss the chunk.
        ChunkedBuffer* chunk = new ChunkedBuffer(kChunkSize, current);
        current->next = chunk;
        int32_t n = std::min(kChunkSize, remaining);
        std::memcpy(chunk->bytes, s, static_cast<size_t>(n));
        chunk->used = n;
        s += n;
        remaining -= n;
        current = chunk;
    }
    return current;
}

ChunkedBuffer* ChunkedBuffer::GetFirstChunk()
{
    ChunkedBuffer* chunk = this;
    while (chunk->previous)
        chunk = chunk->previous;
    return chunk;
}

int32_t ChunkedBuffer::TotalLength()
{
    int32_t total = 0;
    for (ChunkedBuffer* chunk = GetFirstChunk(); chunk; chunk = chunk->next)
        total += chunk->used;
    return total;
}

uint8_t* ChunkedBuffer::Flatten(uint32_t* length)
{
    int32_t total = TotalLength();
    if (length)
        *length = static_cast<uint32_t>(std::max(total, 0));
    if (total <= 0)
        return nullptr;
    uint8_t* out = new uint8_t[static_cast<size_t>(total)];
    size_t at = 0;
    for (ChunkedBuffer* chunk = GetFirstChunk(); chunk; chunk = chunk->next) {
        if (chunk->used > 0) {
            std::memcpy(out + at, chunk->bytes, static_cast<size_t>(chunk->used));
            at += static_cast<size_t>(chunk->used);
        }
    }
    return out;
}

bool ChunkedBuffer::OverwriteAt(const void* source, int32_t offset, int32_t count)
{
    // Compares count with capacity - offset because offset + count could overflow. With capacity
    // 1024 and offset 1020, a count of 4 is written and 5 is refused.
    if (!bytes || !source || count <= 0 || offset < 0 || offset > capacity
        || count > capacity - offset)
        return false;
    std::memcpy(bytes + offset, source, static_cast<size_t>(count));
    return true;
}

void ChunkedBuffer::DeleteChain(ChunkedBuffer* chunk)
{
    if (!chunk)
        return;
    chunk = chunk->GetFirstChunk();
    while (chunk) {
        // Read before the delete, which takes the link with it.
        ChunkedBuffer* next = chunk->next;
        delete chunk;
        chunk = next;
    }
}

} // namespace CantavoCore
