// The analysis's index of chord symbols answers every lookup as the song's
// own search of its chain does: in beat order, with symbols sharing a beat,
// before the first and after the last, and for a chain out of beat order.

#include "counterpoint/analyzer/ChordSymbolIndex.h"

#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

namespace {

constexpr uint32_t kBeatTicks = 15120;

class ChordSymbolIndexTest : public ::testing::Test {
protected:
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    void SetUp() override
    {
        // Beat b starts at tick 15120 b.
        BeatTable& table = *song.beatTable;
        table.records.assign(16, BeatRecord{});
        for (size_t b = 0; b < table.records.size(); ++b)
            table.records[b].startTick = static_cast<uint32_t>(b) * kBeatTicks;
    }
    // A chain of symbols at these beats, in this order, linked by hand (the
    // song deletes them as its own).
    void Chain(const std::vector<int16_t>& beats)
    {
        ChordObject* last = nullptr;
        for (int16_t beat : beats) {
            auto* chord = new ChordObject(1);
            chord->beat = beat;
            (last ? last->next : song.chords.firstChord) = chord;
            last = chord;
        }
        song.chords.lastChord = last;
    }
};

TEST_F(ChordSymbolIndexTest, AnswersAsTheSongsSearch)
{
    const std::vector<std::vector<int16_t>> chains = {
        {},
        {5},
        {2, 4, 4, 7, 9},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {-3, 0, 6},
        {6, 2, 9, 4}, // out of beat order
    };
    for (const std::vector<int16_t>& beats : chains) {
        SCOPED_TRACE(::testing::PrintToString(beats));
        song.DeleteAllChords();
        Chain(beats);
        ChordSymbolIndex index;
        index.Build(&song);
        ASSERT_TRUE(index.Covers(&song));
        for (int32_t beat = -5; beat <= 14; ++beat) {
            EXPECT_EQ(index.At(beat), song.FindChordAt(beat)) << beat;
            EXPECT_EQ(index.AtOrBefore(beat), song.FindChordAtOrBefore(beat)) << beat;
        }
        // A beat beyond 16 bits compares as the song stores it.
        EXPECT_EQ(index.At(65536 + 4), song.FindChordAt(65536 + 4));
        for (uint32_t tick = 0; tick <= 16 * kBeatTicks; tick += kBeatTicks / 3)
            EXPECT_EQ(index.NextChordTime(tick), song.GetNextChordTime(tick)) << tick;
    }
}

TEST_F(ChordSymbolIndexTest, NextChordTimeFollowsATableThatGrowsOrHasRecordsWithoutTimes)
{
    Chain({2, 5, 9, 14});
    ChordSymbolIndex index;
    index.Build(&song);
    BeatTable& table = *song.beatTable;
    auto agrees = [&](const char* what) {
        for (uint32_t tick = 0; tick <= 24 * kBeatTicks; tick += kBeatTicks / 4)
            EXPECT_EQ(index.NextChordTime(tick), song.GetNextChordTime(tick)) << what << " " << tick;
    };
    agrees("as built");
    // Records appended after the index was built, without times yet (as a
    // query that grows the table leaves them), then with their times.
    table.records.resize(22, BeatRecord{});
    agrees("grown, untimed");
    for (size_t b = 16; b < table.records.size(); ++b)
        table.records[b].startTick = static_cast<uint32_t>(b) * kBeatTicks;
    index.Build(&song); // timed again, indexed again
    agrees("grown, timed");
    // A table whose times stop rising part way.
    table.records[10].startTick = 3 * kBeatTicks;
    index.Build(&song);
    agrees("out of order");
}

TEST_F(ChordSymbolIndexTest, CoversOnlyTheSongItWasBuiltFor)
{
    Song other;
    ChordSymbolIndex index;
    EXPECT_FALSE(index.Covers(&song));
    index.Build(&song);
    EXPECT_TRUE(index.Covers(&song));
    EXPECT_FALSE(index.Covers(&other));
    EXPECT_FALSE(index.Covers(nullptr));
    index.Clear();
    EXPECT_FALSE(index.Covers(&song));
}

} // namespace
