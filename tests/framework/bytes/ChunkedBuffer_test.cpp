/*
 * Tests a byte buffer that grows as a doubly linked chain of chunks. Append fills the last chunk,
 * links new ones as needed and returns the chunk that is last afterwards, which a writer keeps for
 * its next call. Flatten joins the chain into one array, and OverwriteAt patches bytes already
 * written. The tests compare the flattened result with plain vectors and check the links and fill
 * levels between chunks.
 */
#include "framework/bytes/ChunkedBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using CantavoCore::ChunkedBuffer;

namespace {

// Owns a chain for one test and frees all of it from the first chunk. The order of the fields
// matters, because current is initialized from first. Tests must store the result of Append in
// current, or it may stop being the last chunk.
struct Chain {
    ChunkedBuffer* first = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    ChunkedBuffer* current = first;
    ~Chain() { ChunkedBuffer::DeleteChain(first); }

    // The caller owns the array that Flatten returns; an empty chain gives null, which becomes an
    // empty vector here.
    std::vector<uint8_t> Flat()
    {
        uint32_t n = 0;
        std::unique_ptr<uint8_t[]> bytes(first->Flatten(&n));
        return bytes ? std::vector<uint8_t>(bytes.get(), bytes.get() + n) : std::vector<uint8_t>();
    }
};

// Steps of 7 modulo 256 repeat only after 256 bytes, so neighbouring bytes differ and a lost or
// doubled byte shows. Pattern(3, 3) is 3, 10, 17.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

} // namespace

TEST(ChunkedBuffer, FifteenHundredBytesFillOneChunkAndStartAnother)
{
    Chain c;
    std::vector<uint8_t> data = Pattern(1500, 3);
    c.current = c.current->Append(data.data(), 1500);
    ASSERT_NE(c.current, c.first);
    EXPECT_EQ(c.first->used, 1024);
    // 1500 - 1024 = 476 bytes spill into the second chunk.
    EXPECT_EQ(c.current->used, 476);
    EXPECT_EQ(c.current->capacity, 1024);
    EXPECT_EQ(c.current->previous, c.first);
    EXPECT_EQ(c.first->next, c.current);
    EXPECT_EQ(c.current->next, nullptr);
    EXPECT_EQ(c.first->TotalLength(), 1500);
    // The length covers the whole chain whichever chunk is asked.
    EXPECT_EQ(c.current->TotalLength(), 1500);
    EXPECT_EQ(c.current->GetFirstChunk(), c.first);
    EXPECT_EQ(c.Flat(), data);
}

TEST(ChunkedBuffer, EmptyBufferFlattensToNothing)
{
    Chain c;
    // The 99 shows that Flatten sets the size even when it returns null.
    uint32_t n = 99;
    EXPECT_EQ(c.first->Flatten(&n), nullptr);
    EXPECT_EQ(n, 0u);
    uint8_t b = 1;
    // A zero or negative count and a null source all leave the chain unchanged and still return
    // the last chunk.
    EXPECT_EQ(c.current->Append(&b, 0), c.current);
    EXPECT_EQ(c.current->Append(&b, -5), c.current);
    EXPECT_EQ(c.current->Append(nullptr, 5), c.current);
    EXPECT_EQ(c.first->TotalLength(), 0);
}

TEST(ChunkedBuffer, MatchesAPlainVectorUnderRandomAppends)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        Chain c;
        std::vector<uint8_t> oracle;
        int appends = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < appends; ++i) {
            // Mostly small pieces, now and then one spanning several chunks.
            size_t n = rng() % 8 == 0 ? rng() % 5000 : rng() % 40;
            std::vector<uint8_t> piece = Pattern(n, static_cast<uint8_t>(rng()));
            c.current = c.current->Append(piece.data(), static_cast<int32_t>(n));
            oracle.insert(oracle.end(), piece.begin(), piece.end());
            ASSERT_EQ(c.current->next, nullptr);
        }
        ASSERT_EQ(c.current->TotalLength(), static_cast<int32_t>(oracle.size()));
        ASSERT_EQ(c.Flat(), oracle);
        // Every chunk but the last is full.
        for (ChunkedBuffer* k = c.first; k->next; k = k->next)
            ASSERT_EQ(k->used, k->capacity);
    }
}

TEST(ChunkedBuffer, AppendOnAnEarlierChunkGoesToTheChainsEnd)
{
    Chain c;
    std::vector<uint8_t> data = Pattern(2000, 5);
    c.current = c.current->Append(data.data(), 2000);
    ChunkedBuffer* last = c.current;
    ASSERT_NE(last, c.first);

    // A writer that kept the first chunk appends through it.
    std::vector<uint8_t> tail = Pattern(10, 200);
    // The 2000 bytes left 976 in the second chunk, so ten more fit there and no chunk is added.
    EXPECT_EQ(c.first->Append(tail.data(), 10), last);
    data.insert(data.end(), tail.begin(), tail.end());
    EXPECT_EQ(c.first->TotalLength(), 2010);
    EXPECT_EQ(c.Flat(), data);

    // Enough to need a new chunk: it is linked behind the old last one.
    std::vector<uint8_t> more = Pattern(1500, 9);
    // The last chunk holds 986 bytes, so 38 go into it and the other 1462 need two new chunks, the
    // final one holding 438.
    ChunkedBuffer* end = c.first->Append(more.data(), 1500);
    data.insert(data.end(), more.begin(), more.end());
    EXPECT_EQ(end->next, nullptr);
    EXPECT_EQ(end->GetFirstChunk(), c.first);
    // An empty append through an old chunk writes nothing and serves to find the current end.
    EXPECT_EQ(c.first->Append(nullptr, 0), end);
    EXPECT_EQ(c.Flat(), data);
}

TEST(ChunkedBuffer, OverwriteAtPatchesInsideTheFirstChunk)
{
    struct Case {
        // A patch is written whole or not at all. Offset 1020 with 4 bytes ends at 1024 and fits,
        // 1021 does not, and 0x7FFFFFFF plus 4 would overflow a signed 32-bit sum.
        int32_t offset, count;
        bool writes;
    } cases[] = {
        {0, 4, true},
        {1020, 4, true},   // ends exactly at the capacity
        {1021, 4, false},  // would run past it
        {-1, 2, false},
        {10, 0, false},
        {1024, 1, false},
        {0x7FFFFFFF, 4, false},
    };
    for (const Case& k : cases) {
        Chain c;
        std::vector<uint8_t> zeros(1024, 0);
        c.current = c.current->Append(zeros.data(), 1024);
        const uint8_t patch[4] = {0xDE, 0xAD, 0xBE, 0xEF};
        EXPECT_EQ(c.first->OverwriteAt(patch, k.offset, k.count), k.writes) << k.offset;
        std::vector<uint8_t> expected = zeros;
        // The iterator is formed only for accepted cases, as a refused offset may lie outside the
        // vector.
        if (k.writes)
            std::copy(patch, patch + k.count, expected.begin() + k.offset);
        EXPECT_EQ(c.Flat(), expected) << k.offset;
    }
}
