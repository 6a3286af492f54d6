#pragma once
// Byte order, bit helpers and the MIDI variable-length quantity shared by
// every reader and writer of the program's big-endian files.

#include <cstddef>
#include <cstdint>
#include <vector>

// A four-character tag as the big-endian 32-bit value files store it as.
constexpr uint32_t MakeTag(const char (&tag)[5])
{
    return (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16)
           | (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
}

// The big-endian 16-bit value at data, sign-extended (FF FF gives -1).
int32_t ReadBigEndian16(const uint8_t* data);
// The big-endian 32-bit value at data.
uint32_t ReadBigEndian32(const uint8_t* data);
// Copies count bytes, exchanging the bytes of each unit of unitSize (1, 2 or
// 4). Only whole units are copied: the bytes of a partial last unit are
// neither read nor written, so nothing past count is touched. Null pointers
// or any other unit size: nothing.
void CopySwapped(const void* source, void* destination, int32_t count, int32_t unitSize);
// The native 16-bit value at data.
uint16_t ReadU16(const void* data);

bool TestBit32(uint32_t mask, int32_t bit);
void SetBit32(uint32_t* mask, int32_t bit);
bool VectorContainsInt(const std::vector<int32_t>& values, int32_t value);

// Writes value into out[0..3] as a variable-length quantity, most significant
// group first; unused bytes are 0. The quantity ends at the first byte with
// bit 7 clear. Values above 0x0FFFFFFF do not fit and are written as
// 0x0FFFFFFF.
void EncodeVariableLength(uint32_t value, uint8_t out[4]);
// Reads a variable-length quantity: up to and including the first byte with
// bit 7 clear, but never more than four bytes. bytesRead, when given, receives
// how many bytes were read (1 to 4).
uint32_t ReadVariableLength(const uint8_t* data, int32_t* bytesRead = nullptr);
// The same over data of known size: bytesRead is 0 (and the value 0) when the
// quantity runs past the end.
uint32_t ReadVariableLength(const uint8_t* data, size_t size, int32_t* bytesRead);
