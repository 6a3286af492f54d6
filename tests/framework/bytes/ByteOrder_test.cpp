/*
 * Covers the free byte helpers: variable-length quantities, big-endian reads, swapped copies and
 * bit masks. Quantities are checked against a fixed table in both directions, then by random round
 * trips, then at the limits of four bytes and of the data. The swapped copy is tested on its own
 * and then together with the big-endian reads, which must undo it.
 */
#include "framework/bytes/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The example table of the Standard MIDI File format: value and its bytes.
struct VlqCase {
    uint32_t value;
    std::vector<uint8_t> bytes;
};
// Each byte carries seven bits, high group first, with the top bit set on all but the last. 0x2000
// is 64 * 128 + 0, hence 0xC0 0x00. The rows sit on both sides of each change in length, such as
// 0x7F and 0x80.
const VlqCase kMidiFileTable[] = {
    {0x00000000, {0x00}},
    {0x00000040, {0x40}},
    {0x0000007F, {0x7F}},
    {0x00000080, {0x81, 0x00}},
    {0x00002000, {0xC0, 0x00}},
    {0x00003FFF, {0xFF, 0x7F}},
    {0x00004000, {0x81, 0x80, 0x00}},
    {0x00100000, {0xC0, 0x80, 0x00}},
    {0x001FFFFF, {0xFF, 0xFF, 0x7F}},
    {0x00200000, {0x81, 0x80, 0x80, 0x00}},
    {0x08000000, {0xC0, 0x80, 0x80, 0x00}},
    {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
};

} // namespace

TEST(VariableLength, EncodesTheMidiFileExampleTable)
{
    for (const VlqCase& c : kMidiFileTable) {
        // Filled with 0xAA so that bytes the encoder leaves alone would show.
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EncodeVariableLength(c.value, out);
        std::vector<uint8_t> expected = c.bytes;
        expected.resize(4, 0); // unused bytes are cleared
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), expected) << std::hex << c.value;
    }
}

TEST(VariableLength, ReadsTheMidiFileExampleTableAndReportsLength)
{
    for (const VlqCase& c : kMidiFileTable) {
        std::vector<uint8_t> data = c.bytes;
        // This byte has its top bit set, so reading too far would change both the value and the
        // length.
        data.push_back(0x99); // what follows is not part of the quantity
        int32_t n = -1;
        EXPECT_EQ(ReadVariableLength(data.data(), &n), c.value);
        EXPECT_EQ(n, static_cast<int32_t>(c.bytes.size()));
        int32_t bounded = -1;
        EXPECT_EQ(ReadVariableLength(data.data(), c.bytes.size(), &bounded), c.value);
        EXPECT_EQ(bounded, static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(VariableLength, RoundTripsManyValues)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // The shift is 4 to 31, so a value has at most 28 bits and always fits in four bytes; the
        // larger shifts bring in the short lengths.
        uint32_t value = rng() >> (4 + rng() % 28);
        uint8_t out[4];
        EncodeVariableLength(value, out);
        int32_t n = 0;
        ASSERT_EQ(ReadVariableLength(out, &n), value);
        // The length follows from the value: one byte per started 7 bits.
        int32_t expected = value < (1u << 7) ? 1 : value < (1u << 14) ? 2 : value < (1u << 21) ? 3 : 4;
        ASSERT_EQ(n, expected) << value;
    }
}

TEST(VariableLength, StopsAfterFourBytes)
{
    const uint8_t endless[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int32_t n = 0;
    EXPECT_EQ(ReadVariableLength(endless, &n), 0x0FFFFFFFu);
    EXPECT_EQ(n, 4);
}

TEST(VariableLength, BoundedReadOfATruncatedQuantityReadsNothing)
{
    // Both bytes announce a further one. The bounded read then reports length 0, which no complete
    // quantity has, so a caller can tell this from a real value of 0.
    const uint8_t cut[] = {0x81, 0x80};
    int32_t n = -1;
    EXPECT_EQ(ReadVariableLength(cut, sizeof cut, &n), 0u);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ReadVariableLength(cut, 0, &n), 0u);
    EXPECT_EQ(n, 0);
}

TEST(VariableLength, ValuesTooLargeAreWrittenAsTheLargest)
{
    uint8_t out[4];
    EncodeVariableLength(0xFFFFFFFF, out);
    EXPECT_EQ(ReadVariableLength(out), 0x0FFFFFFFu);
}

TEST(ByteOrder, BigEndianReads)
{
    const uint8_t a[] = {0x80, 0x00}, b[] = {0x00, 0xFF}, c[] = {0xFF, 0xFF};
    // The 16-bit read is signed, so 0x8000 comes back as -32768, while the 32-bit read below is
    // unsigned.
    EXPECT_EQ(ReadBigEndian16(a), -32768);
    EXPECT_EQ(ReadBigEndian16(b), 255);
    EXPECT_EQ(ReadBigEndian16(c), -1);
    const uint8_t d[] = {0x4E, 0x6F, 0x74, 0x65};
    EXPECT_EQ(ReadBigEndian32(d), 0x4E6F7465u); // 'Note'
    const uint8_t e[] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(ReadBigEndian32(e), 0xFFFFFFFEu);
}

TEST(ByteOrder, CopySwappedByUnitSize)
{
    const uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The count is in bytes, not units, and only whole units are copied: 9 bytes with unit 4 make
    // two swapped units and drop the ninth byte.
    struct Case {
        int32_t count, unit;
        std::vector<uint8_t> expected; // the first 10 destination bytes
    } cases[] = {
        {5, 1, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0}},
        {4, 2, {2, 1, 4, 3, 0, 0, 0, 0, 0, 0}},
        {3, 2, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0}}, // a partial unit: nothing past count
        {1, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {4, 4, {4, 3, 2, 1, 0, 0, 0, 0, 0, 0}},
        {5, 4, {4, 3, 2, 1, 0, 0, 0, 0, 0, 0}},
        {9, 4, {4, 3, 2, 1, 8, 7, 6, 5, 0, 0}},
        {4, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // unknown unit size
        {4, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t dst[10] = {};
        CopySwapped(src, dst, c.count, c.unit);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 10), c.expected) << c.count << "/" << c.unit;
    }
    uint8_t dst[4] = {};
    // A null source or destination makes the copy do nothing, so the array stays zero.
    CopySwapped(nullptr, dst, 4, 2);
    CopySwapped(src, nullptr, 4, 2);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), std::vector<uint8_t>(4, 0));
}

// Relies on a little-endian machine: 0x12345678 lies in memory as 78 56 34 12, and the swap stores
// 12 34 56 78.
TEST(ByteOrder, NativeStoredBigEndianReadsBack)
{
    uint32_t native = 0x12345678;
    uint8_t stored[4];
    CopySwapped(&native, stored, 4, 4);
    EXPECT_EQ(ReadBigEndian32(stored), native);
    uint16_t n16 = 0xBEEF;
    uint8_t s16[2];
    CopySwapped(&n16, s16, 2, 2);
    // The signed read gives 0xBEEF as -16657; the mask brings back the unsigned value. ReadU16
    // below takes the number in native order, without a swap.
    EXPECT_EQ(ReadBigEndian16(s16) & 0xFFFF, 0xBEEF);
    EXPECT_EQ(ReadU16(&n16), 0xBEEF);
}

TEST(ByteOrder, BitsAreTakenModulo32)
{
    uint32_t mask = 0;
    SetBit32(&mask, 3);
    // Bit 37 is 32 + 5 and lands on bit 5; likewise 35 tests bit 3 and 63 tests bit 31.
    SetBit32(&mask, 32 + 5);
    EXPECT_EQ(mask, (1u << 3) | (1u << 5));
    EXPECT_TRUE(TestBit32(mask, 35));
    EXPECT_FALSE(TestBit32(mask, 4));
    SetBit32(&mask, 31);
    EXPECT_TRUE(TestBit32(mask, 63));
    // A null mask must be ignored.
    SetBit32(nullptr, 1);
}

TEST(ByteOrder, VectorContainsInt)
{
    EXPECT_FALSE(VectorContainsInt({}, 0));
    EXPECT_TRUE(VectorContainsInt({4, -2, 9}, -2));
    EXPECT_FALSE(VectorContainsInt({4, -2, 9}, 2));
}
