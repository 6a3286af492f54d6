// Variable-length quantities: the bounded readers over any bytes agree with
// each other, never read past the end, and what they read encodes back to the
// same bytes when it was written in the shortest form.
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BoundedReader reader(data, size);
    while (!reader.AtEnd()) {
        const uint8_t* at = reader.Position();
        size_t left = reader.Remaining();
        int32_t count = 0;
        uint32_t flat = ReadVariableLength(at, left, &count);
        uint32_t value = 0;
        if (!reader.ReadVariableLength(value)) {
            if (count != 0 || flat != 0)
                abort();
            break;
        }
        if (count < 1 || count > 4 || static_cast<size_t>(count) != left - reader.Remaining()
            || flat != value || value > 0x0FFFFFFF)
            abort();
        uint8_t encoded[4];
        EncodeVariableLength(value, encoded);
        int32_t encodedCount = 0;
        if (ReadVariableLength(encoded, &encodedCount) != value)
            abort();
        bool shortest = count == 1 || at[0] != 0x80;
        if (shortest && (encodedCount != count || std::memcmp(encoded, at, static_cast<size_t>(count)) != 0)) {
            // A four-byte quantity whose last byte still has bit 7 set is cut
            // there; it re-encodes with bit 7 clear.
            if (!(count == 4 && (at[3] & 0x80)))
                abort();
        }
    }
    return 0;
}
