#pragma once
// The one reader of the program's binary formats: a position and the number of
// bytes left. A field that would run past the end reads as absent: the caller's
// default comes back and the reader stands at the end, so every later field is
// absent too. Nothing here ever touches a byte outside the range it was given.

#include <cstddef>
#include <cstdint>

class BoundedReader {
public:
    BoundedReader() = default;
    BoundedReader(const void* data, size_t size);

    const uint8_t* Position() const { return m_data; }
    size_t Remaining() const { return m_remaining; }
    bool AtEnd() const { return m_remaining == 0; }
    bool Has(size_t count) const { return count <= m_remaining; }

    // Sequential fields, big-endian. Absent fields give the default.
    uint8_t ReadU8(uint8_t absent = 0);
    int8_t ReadS8(int8_t absent = 0);
    uint16_t ReadU16(uint16_t absent = 0);
    int16_t ReadS16(int16_t absent = 0);
    uint32_t ReadU32(uint32_t absent = 0);
    int32_t ReadS32(int32_t absent = 0);

    // Copies count bytes and advances; false (destination untouched, reader at
    // the end) when fewer remain.
    bool ReadBytes(void* destination, size_t count);
    // Advances by count; false and at the end when fewer remain.
    bool Skip(size_t count);
    // The next count bytes as a reader of their own, and advances past them.
    // False when fewer remain: the walk over the data ends there (the reader
    // moves to the end and `part` is empty).
    bool Take(size_t count, BoundedReader& part);

    // A MIDI variable-length quantity: at most four bytes, the last one with
    // bit 7 clear. False (reader at the end) when the data ends first; a
    // quantity whose fourth byte still has bit 7 set ends there all the same.
    bool ReadVariableLength(uint32_t& value);

    // Fields at a byte offset from the current position, without moving.
    uint8_t U8At(size_t offset, uint8_t absent = 0) const;
    int16_t S16At(size_t offset, int16_t absent = 0) const;
    uint16_t U16At(size_t offset, uint16_t absent = 0) const;
    uint32_t U32At(size_t offset, uint32_t absent = 0) const;
    bool HasAt(size_t offset, size_t count) const
    {
        return offset <= m_remaining && count <= m_remaining - offset;
    }

    // Big-endian 16-bit characters from the current position into
    // `destination`, up to a 0 character, `maxUnits` characters or the end of
    // the data, whichever comes first; always terminated (the destination holds
    // maxUnits + 1 units). Does not move. Returns the number of characters.
    size_t CopyUniString(uint16_t* destination, size_t maxUnits) const;

private:
    void Exhaust();
    template <typename T>
    T ReadField(T (BoundedReader::*at)(size_t, T) const, T absent);

    const uint8_t* m_data = nullptr;
    size_t m_remaining = 0;
};
