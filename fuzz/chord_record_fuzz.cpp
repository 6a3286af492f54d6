// The chord symbol's record reader over arbitrary bytes: the record is read
// (its pitches identified when the stored type or root asks for it), its
// name parsed, the symbol written again and its pitches identified in both
// interval modes.

#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordObject.h"
#include "framework/bytes/ChunkedBuffer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CantavoCore::ChordObject chord;
    if (!chord.ReadRecord(data, size))
        return 0;
    chord.ParseName();
    CantavoCore::ChunkedBuffer buffer(CantavoCore::ChunkedBuffer::kChunkSize, nullptr);
    chord.Write(buffer);
    CantavoCore::ChunkedBuffer* rest = buffer.next;
    if (rest) {
        buffer.next = nullptr;
        rest->previous = nullptr;
        CantavoCore::ChunkedBuffer::DeleteChain(rest);
    }
    for (uint16_t mode : {1, 2}) {
        CantavoCore::ChordIdentifier identifier;
        identifier.intervalMode = mode;
        identifier.SetDescriptionStyle(2);
        uint16_t pitches[6];
        chord.GetPitches(pitches);
        identifier.IdentifyAndSpellInKey(pitches, nullptr);
        chord.GetPitches(pitches);
        identifier.Identify(pitches);
        uint16_t scale[13] = {}; // a 0-ended list
        chord.GetPitches(scale);
        uint16_t out[3];
        CantavoCore::ChordIdentifier::IdentifyScale(scale, out);
    }
    return 0;
}
