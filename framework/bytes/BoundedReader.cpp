/*
 * Walks big-endian data with a pointer and a count of bytes left, which move together. A
 * sequential read goes through ReadField, which fetches with the matching offset read and then
 * calls Skip; the signed reads reuse the unsigned ones. When ReadBytes, Skip or Take is asked for
 * too much, it calls Exhaust, so later non-empty reads fail as well.
 */
#include "framework/bytes/BoundedReader.h"

#include <cstring>

// A null pointer counts as no data, whatever size says, so the bounds checks alone keep it from
// being read.
BoundedReader::BoundedReader(const void* data, size_t size)
    : m_data(static_cast<const uint8_t*>(data)), m_remaining(data ? size : 0)
{
}

void BoundedReader::Exhaust()
{
    if (m_data)
        m_data += m_remaining;
    m_remaining = 0;
}

// Each read takes its field from the current position (the default when it
// is not all there) and then moves past it, or to the end.
template <typename T>
T BoundedReader::ReadField(T (BoundedReader::*at)(size_t, T) const, T absent)
{
    // Fetched before the move, because the offset counts from the current position. With one byte
    // left, ReadU16(7) gives 7 and Skip(2) then drops that byte.
    T v = (this->*at)(0, absent);
    Skip(sizeof(T));
    return v;
}

uint8_t BoundedReader::ReadU8(uint8_t absent) { return ReadField(&BoundedReader::U8At, absent); }
uint16_t BoundedReader::ReadU16(uint16_t absent) { return ReadField(&BoundedReader::U16At, absent); }
uint32_t BoundedReader::ReadU32(uint32_t absent) { return ReadField(&BoundedReader::U32At, absent); }

int8_t BoundedReader::ReadS8(int8_t absent)
{
    // The default survives the trip through unsigned: -1 goes in as 0xFF and comes back as -1.
    return static_cast<int8_t>(ReadU8(static_cast<uint8_t>(absent)));
}

int16_t BoundedReader::ReadS16(int16_t absent)
{
    return static_cast<int16_t>(ReadU16(static_cast<uint16_t>(absent)));
}

int32_t BoundedReader::ReadS32(int32_t absent)
{
    return static_cast<int32_t>(ReadU32(static_cast<uint32_t>(absent)));
}

bool BoundedReader::ReadBytes(void* destination, size_t count)
{
    if (!Has(count)) {
        Exhaust();
        return false;
    }
    if (count > 0 && destination)
        std::memcpy(destination, m_data, count);
    return Skip(count);
}

bool BoundedReader::Skip(size_t count)
{
    if (!Has(count)) {
        Exhaust();
        return false;
    }
    if (count > 0) {
        m_data += count;
        m_remaining -= count;
    }
    return true;
}

bool BoundedReader::Take(size_t count, BoundedReader& part)
{
    if (!Has(count)) {
        Exhaust();
        part = BoundedReader();
        return false;
    }
    // Shares the same memory instead of copying it, so the data must outlive part.
    part = BoundedReader(m_data, count);
    return Skip(count);
}

bool BoundedReader::ReadVariableLength(uint32_t& value)
{
    // Gathered in a local so that value keeps its old content when the data ends midway.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (AtEnd())
            return false;
        uint8_t b = ReadU8();
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    value = v;
    return true;
}

uint8_t BoundedReader::U8At(size_t offset, uint8_t absent) const
{
    return HasAt(offset, 1) ? m_data[offset] : absent;
}

uint16_t BoundedReader::U16At(size_t offset, uint16_t absent) const
{
    if (!HasAt(offset, 2))
        return absent;
    return static_cast<uint16_t>((m_data[offset] << 8) | m_data[offset + 1]);
}

int16_t BoundedReader::S16At(size_t offset, int16_t absent) const
{
    return static_cast<int16_t>(U16At(offset, static_cast<uint16_t>(absent)));
}

uint32_t BoundedReader::U32At(size_t offset, uint32_t absent) const
{
    if (!HasAt(offset, 4))
        return absent;
    const uint8_t* p = m_data + offset;
    // Each byte is widened first; shifting a promoted int by 24 could reach its sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

size_t BoundedReader::CopyUniString(uint16_t* destination, size_t maxUnits) const
{
    if (!destination)
        return 0;
    size_t n = 0;
    // An odd last byte fails the check: five bytes give at most two characters.
    while (n < maxUnits && HasAt(n * 2, 2)) {
        uint16_t unit = U16At(n * 2);
        if (unit == 0)
            break;
        destination[n++] = unit;
    }
    destination[n] = 0;
    return n;
}
