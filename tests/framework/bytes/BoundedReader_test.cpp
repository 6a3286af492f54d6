/*
 * Exercises a reader that walks big-endian data without running past its end. Sequential reads
 * move the position and give the caller's fallback when a field does not fit, offset reads leave
 * the position alone, and Take cuts off a part with its own end. A failed sequential field uses up
 * the rest of the data, so a parser can read on and check once.
 */
#include "framework/bytes/BoundedReader.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BoundedReader, ReadsBigEndianFieldsInOrder)
{
    // The fields take 1, 2, 2, 4 and 1 bytes, which is exactly the ten given; FF FE is -2 as a
    // signed 16-bit value.
    const uint8_t data[] = {0x01, 0xFF, 0xFE, 0x12, 0x34, 0x80, 0x00, 0x00, 0x01, 0x7F};
    BoundedReader r(data, sizeof data);
    EXPECT_EQ(r.ReadU8(), 0x01);
    EXPECT_EQ(r.ReadS16(), -2);
    EXPECT_EQ(r.ReadU16(), 0x1234);
    EXPECT_EQ(r.ReadS32(), int32_t(0x80000001u));
    EXPECT_EQ(r.ReadS8(), 0x7F);
    EXPECT_TRUE(r.AtEnd());
}

TEST(BoundedReader, FieldPastTheEndIsAbsentAndSoIsEveryLaterOne)
{
    const uint8_t data[] = {0x00, 0x05, 0xAA, 0xBB, 0xCC};
    BoundedReader r(data, sizeof data);
    EXPECT_EQ(r.ReadU16(), 5);
    // The failed read skips the three leftover bytes, so AA is not mistaken for the next one-byte
    // field.
    EXPECT_EQ(r.ReadU32(77), 77u); // only three bytes left
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.ReadU8(9), 9);     // a one-byte field after it is absent too
    EXPECT_EQ(r.ReadS16(-1), -1);
}

TEST(BoundedReader, TakeSplitsChunksAndRejectsALengthPastTheData)
{
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e'};
    BoundedReader r(data, sizeof data);
    BoundedReader part;
    ASSERT_TRUE(r.Take(2, part));
    EXPECT_EQ(part.Remaining(), 2u);
    EXPECT_EQ(part.ReadU8(), 'a');
    EXPECT_EQ(part.ReadU8(), 'b');
    EXPECT_EQ(part.ReadU8(0), 0); // the part ends where its chunk ends
    EXPECT_EQ(r.ReadU8(), 'c');
    // Two bytes, d and e, are left. The refused Take empties both the part and the source, so
    // neither can go on with misaligned data.
    EXPECT_FALSE(r.Take(3, part));
    EXPECT_TRUE(part.AtEnd());
    EXPECT_TRUE(r.AtEnd());
}

TEST(BoundedReader, OffsetFieldsAndBytes)
{
    const uint8_t data[] = {0, 1, 2, 3, 4, 5};
    BoundedReader r(data, sizeof data);
    EXPECT_EQ(r.U32At(2), 0x02030405u);
    EXPECT_EQ(r.U32At(3, 42), 42u);
    EXPECT_EQ(r.U16At(5, 7), 7);
    EXPECT_EQ(r.U8At(5), 5);
    EXPECT_EQ(r.U8At(6, 9), 9);
    // Adding the field size to SIZE_MAX would wrap to a small number and seem to fit.
    EXPECT_EQ(r.U8At(SIZE_MAX, 9), 9); // no overflow past the end
    EXPECT_FALSE(r.HasAt(SIZE_MAX, 2));
    EXPECT_EQ(r.Remaining(), 6u);      // offset reads do not move
    // The array is smaller than the seven bytes asked for, so the refusal has to come before
    // anything is copied.
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.ReadBytes(out, 7));
    EXPECT_EQ(out[0], 9);
}

TEST(BoundedReader, NullDataIsEmpty)
{
    // A null pointer overrides the stated size of 100.
    BoundedReader r(nullptr, 100);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.ReadU32(3), 3u);
    uint32_t v = 0;
    EXPECT_FALSE(r.ReadVariableLength(v));
}

TEST(BoundedReader, VariableLengthStopsAtTheEndOrAfterFourBytes)
{
    const uint8_t data[] = {0x81, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x81};
    BoundedReader r(data, sizeof data);
    uint32_t v = 0;
    ASSERT_TRUE(r.ReadVariableLength(v));
    EXPECT_EQ(v, 0x80u);
    // Four bytes of seven bits give 28 ones, 0x0FFFFFFF. The fourth byte still has its
    // continuation bit set, but the quantity ends there and 05 starts the next one.
    ASSERT_TRUE(r.ReadVariableLength(v));
    EXPECT_EQ(v, 0x0FFFFFFFu);
    ASSERT_TRUE(r.ReadVariableLength(v));
    EXPECT_EQ(v, 5u);
    EXPECT_FALSE(r.ReadVariableLength(v)); // 0x81 wants a further byte
}

TEST(BoundedReader, CopyUniStringStopsAtZeroLimitOrEnd)
{
    const uint8_t text[] = {0, 'H', 0, 'i', 0, 0, 0, 'x'};
    uint16_t out[8];
    EXPECT_EQ(BoundedReader(text, sizeof text).CopyUniString(out, 7), 2u);
    EXPECT_EQ(out[0], 'H');
    EXPECT_EQ(out[2], 0);
    // The limit leaves out the terminator, so the output needs one more element than the limit.
    // Here the zero replaces the 'i' of the first call.
    EXPECT_EQ(BoundedReader(text, sizeof text).CopyUniString(out, 1), 1u);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(BoundedReader(text, 3).CopyUniString(out, 7), 1u); // odd byte left over
    EXPECT_EQ(out[1], 0);
}
