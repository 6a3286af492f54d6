// The feedback message body reader over arbitrary bytes: the record read is
// written back, and the written chunk's body reads to the same texts.

#include "activity/messages/CircumstanceMessage.h"
#include "framework/bytes/ChunkedBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Takes one message body through a full round trip: ReadBody makes a record, WriteChunk puts it
// into a buffer chain, and the flattened bytes go through ReadBody again. Input that gives no
// record ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CantavoCore::CircumstanceMessage> record = CantavoCore::CircumstanceMessage::ReadBody(data, size);
    if (!record)
        return 0;
    CantavoCore::ChunkedBuffer buffer(CantavoCore::ChunkedBuffer::kChunkSize, nullptr);
    record->WriteChunk(&buffer);
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(buffer.Flatten(&length));
    // The first buffer stands on the stack, so DeleteChain may get just the buffers linked after
    // it.
    CantavoCore::ChunkedBuffer* rest = buffer.next;
    if (rest) {
        buffer.next = nullptr;
        rest->previous = nullptr;
        CantavoCore::ChunkedBuffer::DeleteChain(rest);
    }
    // The body starts 8 bytes in; a smaller length would wrap in the unsigned length - 8.
    if (length < 8)
        return 0;
    std::unique_ptr<CantavoCore::CircumstanceMessage> again =
        CantavoCore::CircumstanceMessage::ReadBody(bytes.get() + 8, length - 8);
    if (!again || !again->SameConditions(record.get()))
        std::abort();
    for (int i = 0; i < CantavoCore::CircumstanceMessage::kShownTexts; ++i)
        if (again->GetText(i) != record->GetText(i))
            std::abort();
    return 0;
}
