#pragma once
// The growable output buffer every writer appends into: a doubly linked chain
// of chunks. Writers keep the first chunk (to flatten and release) and the
// current one (the result of the last Append).

#include <cstdint>

namespace CantavoCore {

class ChunkedBuffer {
public:
    static constexpr int32_t kChunkSize = 1024;

    ChunkedBuffer(int32_t capacity, ChunkedBuffer* previous);
    ~ChunkedBuffer();
    ChunkedBuffer(const ChunkedBuffer&) = delete;
    ChunkedBuffer& operator=(const ChunkedBuffer&) = delete;

    // Appends at the chain's end, whichever chunk of the chain it is called
    // on: fills the last chunk, then adds chunks of kChunkSize as needed;
    // returns the last chunk of the chain. A null source or a length of 0 or
    // less appends nothing.
    ChunkedBuffer* Append(const void* source, int32_t length);
    ChunkedBuffer* GetFirstChunk();
    int32_t TotalLength();
    // Every chunk's used bytes in chain order, in a new array the caller owns
    // (delete[]); null and length 0 when the buffer is empty.
    uint8_t* Flatten(uint32_t* length);
    // Patches count bytes of this chunk's storage at offset (a length written
    // earlier). Writes only when the whole range lies inside the storage; an
    // end exactly at the capacity is inside. Returns whether it wrote.
    bool OverwriteAt(const void* source, int32_t offset, int32_t count);

    // Deletes every chunk of the chain that holds `chunk`.
    static void DeleteChain(ChunkedBuffer* chunk);

    uint8_t* bytes = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
    ChunkedBuffer* previous = nullptr;
    ChunkedBuffer* next = nullptr;
};

} // namespace CantavoCore
