/*
 * Converts between big-endian bytes and native integers, handles single mask bits, and encodes and
 * decodes variable-length quantities. The functions keep no state. Reads without a size check no
 * bounds, so the caller must provide enough bytes; the sized ReadVariableLength goes through
 * BoundedReader instead.
 */
#include "framework/bytes/ByteOrder.h"

#include "framework/bytes/BoundedReader.h"

#include <algorithm>
#include <cstring>

int32_t ReadBigEndian16(const uint8_t* data)
{
    // The int16_t step makes the widening sign-extend: FF FE becomes 0xFFFE, then -2.
    return static_cast<int16_t>(static_cast<uint16_t>((data[0] << 8) | data[1]));
}

uint32_t ReadBigEndian32(const uint8_t* data)
{
    return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8)
           | uint32_t(data[3]);
}

void CopySwapped(const void* source, void* destination, int32_t count, int32_t unitSize)
{
    if (!source || !destination || count <= 0)
        return;
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    if (unitSize == 1) {
        std::memmove(d, s, static_cast<size_t>(count));
        return;
    }
    if (unitSize != 2 && unitSize != 4)
        return;
    // Rounds down to whole units: count 7 with unitSize 4 swaps one unit and leaves three bytes
    // alone.
    const int32_t units = count / unitSize;
    for (int32_t u = 0; u < units; ++u) {
        // Holding the unit here lets source and destination be the same buffer; otherwise the
        // first writes would destroy bytes still to be read.
        uint8_t unit[4];
        std::memcpy(unit, s + u * unitSize, static_cast<size_t>(unitSize));
        for (int32_t i = 0; i < unitSize; ++i)
            d[u * unitSize + i] = unit[unitSize - 1 - i];
    }
}

uint16_t ReadU16(const void* data)
{
    uint16_t v;
    // memcpy allows data to be unaligned.
    std::memcpy(&v, data, sizeof v);
    return v;
}

bool TestBit32(uint32_t mask, int32_t bit)
{
    // The bit number wraps modulo 32, keeping the shift defined: 33 tests bit 1 and -1 tests bit
    // 31.
    return (mask >> (static_cast<uint32_t>(bit) & 31u)) & 1u;
}

void SetBit32(uint32_t* mask, int32_t bit)
{
    if (mask)
        *mask |= 1u << (static_cast<uint32_t>(bit) & 31u);
}

bool VectorContainsInt(const std::vector<int32_t>& values, int32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

void EncodeVariableLength(uint32_t value, uint8_t out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0;
    value = std::min<uint32_t>(value, 0x0FFFFFFF);
    // Starts at one so that 0 still takes a byte. For 200, 200 >> 7 is 1, so there are two groups,
    // written as 81 48.
    int groups = 1;
    while (groups < 4 && (value >> (7 * groups)) != 0)
        ++groups;
    for (int i = 0; i < groups; ++i) {
        uint8_t group = static_cast<uint8_t>((value >> (7 * (groups - 1 - i))) & 0x7F);
        out[i] = static_cast<uint8_t>(i + 1 < groups ? group | 0x80 : group);
    }
}

uint32_t ReadVariableLength(const uint8_t* data, int32_t* bytesRead)
{
    uint32_t value = 0;
    int32_t n = 0;
    while (n < 4) {
        uint8_t b = data[n++];
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    if (bytesRead)
        *bytesRead = n;
    return value;
}

uint32_t ReadVariableLength(const uint8_t* data, size_t size, int32_t* bytesRead)
{
    BoundedReader reader(data, size);
    uint32_t value = 0;
    bool complete = reader.ReadVariableLength(value);
    // The bytes used are the drop in Remaining, meaningful only after success, since a failed read
    // also leaves the reader at the end.
    if (bytesRead)
        *bytesRead = complete ? static_cast<int32_t>(size - reader.Remaining()) : 0;
    return complete ? value : 0;
}
