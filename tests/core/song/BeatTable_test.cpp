// The song's beat table: growth, counting, tempo and times, lengths in
// milliseconds, position searches, justification and the beat numbers drawn
// above the chord row.

#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/BeatPositionModel.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// A table whose records all have the beat value and tempo, 1000 wide units
// apart from x 0 at beat 1.
void Uniform(BeatTable& table, int beats, int beatValue, int tempo)
{
    table.EnsureBeats(beats);
    for (size_t k = 0; k < table.records.size(); ++k) {
        table.records[k].beatValue = static_cast<int16_t>(beatValue);
        table.records[k].tempoPeriod = static_cast<int16_t>(tempo);
        table.records[k].x = k == 0 ? -1000 : static_cast<int32_t>(1000 * (k - 1));
    }
}

std::vector<int> BeatsInMeasure(BeatTable& table, int from, int to)
{
    std::vector<int> numbers;
    for (int beat = from; beat <= to; ++beat)
        numbers.push_back(table.GetBeatInMeasure(beat));
    return numbers;
}

} // namespace

TEST(BeatTable, StartsWithTwelveRecordsAndGrowsByContinuing)
{
    Song song;
    BeatTable& table = *song.beatTable;
    ASSERT_EQ(table.records.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(table.records[k].x, static_cast<int32_t>(35 * k)) << k;
        EXPECT_EQ(table.records[k].tempoPeriod, 600) << k;
        EXPECT_EQ(table.records[k].beatValue, 16) << k;
        EXPECT_EQ(table.records[k].widthPerMille, 1000) << k;
    }
    // Record 1 repeats record 0's number; then 4/4 counting.
    EXPECT_EQ(BeatsInMeasure(table, 0, 6), (std::vector<int>{1, 1, 2, 3, 4, 1, 2}));
    EXPECT_TRUE(table.glyphs.empty()) << "glyphs wait for the first drawing";

    // Asking for beat 40 makes beats up to 41: x one default width on each.
    EXPECT_EQ(table.GetBeatInMeasure(40), 4);
    ASSERT_EQ(table.records.size(), 42u);
    EXPECT_EQ(table.records[12].x, table.records[11].x + table.defaultBeatWidth);
    EXPECT_EQ(table.records[41].x, table.records[11].x + 30 * table.defaultBeatWidth);
    EXPECT_EQ(table.records[41].tempoPeriod, 600);

    // A negative beat grows nothing; the table never passes 32767 records.
    EXPECT_EQ(table.GetBeatInMeasure(-5), 0);
    EXPECT_EQ(table.records.size(), 42u);
    table.EnsureBeats(40000);
    EXPECT_EQ(table.records.size(), static_cast<size_t>(BeatTable::kMaxRecords));
    EXPECT_EQ(table.GetBeatInMeasure(32767), 0) << "no record after the last";
    EXPECT_EQ(table.GetBeatValue(32767), 16) << "the song's meter answers past the table";
}

namespace {

// A 3/4 time signature, then a quarter rest on each of beats 1 to `beats`;
// the rests by beat (index 0 unused).
std::vector<StaffItem*> AppendThreeFourRests(Staff* staff, int beats)
{
    auto* threeFour = new StaffItemTimeSignature;
    threeFour->SetMeter({3, 4, 3, 16});
    staff->AppendItem(threeFour);
    std::vector<StaffItem*> rests(static_cast<size_t>(beats) + 1, nullptr);
    for (int beat = 1; beat <= beats; ++beat) {
        rests[static_cast<size_t>(beat)] = new StaffItemRest(kQuarter, false, staff);
        rests[static_cast<size_t>(beat)]->beatNumber = static_cast<int16_t>(beat);
        staff->AppendItem(rests[static_cast<size_t>(beat)]);
    }
    return rests;
}

} // namespace

TEST(BeatTable, GrowingCountsUnderTheActiveStaffsMeters)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    // 3/4 from the start, a rest on each of beats 1 to 19, then 6/8 (a time
    // signature stands at the beat before the one it starts) and a rest.
    AppendThreeFourRests(staff, 19);
    auto* sixEight = new StaffItemTimeSignature;
    sixEight->SetMeter({6, 8, 2, 24});
    sixEight->beatNumber = 20;
    staff->AppendItem(sixEight);
    auto* rest = new StaffItemRest(kQuarter, false, staff);
    rest->beatNumber = 21;
    staff->AppendItem(rest);

    BeatTable& table = *song.beatTable;
    table.EnsureBeats(25);
    // Each record continues the one before under the meter at that beat;
    // the 6/8 item is already in force at the last beat before it.
    EXPECT_EQ(table.records[11].beatInMeasure, 3);
    EXPECT_EQ(table.records[12].beatsPerMeasure, 3);
    EXPECT_EQ(table.records[12].beatInMeasure, 1) << "4 wraps under 3/4";
    EXPECT_EQ(table.records[19].beatValue, 16);
    EXPECT_EQ(table.records[20].beatValue, 24);
    EXPECT_EQ(table.records[21].beatsPerMeasure, 2);
}

// Growing a beat at a time goes on along the active staff, as a layout
// grows the table; a change of the staff's chain or meters in between is
// followed from there on.
TEST(BeatTable, GrowingInStepsFollowsTheStaffAsItStandsAtEachStep)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    const std::vector<StaffItem*> rests = AppendThreeFourRests(staff, 60);
    BeatTable& table = *song.beatTable;
    const auto valuesFrom = [&](int from, int to) {
        std::vector<int> values;
        for (int beat = from; beat <= to; ++beat)
            values.push_back(table.records[static_cast<size_t>(beat)].beatValue);
        return values;
    };

    for (int beat = 10; beat <= 20; ++beat)
        table.EnsureBeats(beat);
    EXPECT_EQ(valuesFrom(12, 21), std::vector<int>(10, 16));
    EXPECT_EQ(table.records[21].beatInMeasure, 1);

    // A 6/8 item before the beats the growing has passed: later records
    // follow it.
    auto* sixEight = new StaffItemTimeSignature;
    sixEight->SetMeter({6, 8, 2, 24});
    sixEight->beatNumber = 5;
    staff->InsertItemAfter(rests[5], sixEight);
    for (int beat = 21; beat <= 30; ++beat)
        table.EnsureBeats(beat);
    EXPECT_EQ(valuesFrom(22, 31), std::vector<int>(10, 24));

    // The meter changed in its item, the chain unchanged.
    sixEight->SetMeter({2, 2, 2, 32});
    staff->StampModificationTime();
    for (int beat = 31; beat <= 40; ++beat)
        table.EnsureBeats(beat);
    EXPECT_EQ(valuesFrom(32, 41), std::vector<int>(10, 32));

    // Another staff becomes the active one.
    auto* other = new Staff;
    song.AppendStaff(other);
    song.SetActiveStaff(other);
    table.EnsureBeats(45);
    EXPECT_EQ(valuesFrom(42, 46), std::vector<int>(5, 16)) << "4/4 without a time signature";
}

// A song file being read grows the table as each item is appended: items
// appended after the growing passed the end of the chain are followed.
TEST(BeatTable, GrowingWhileItemsAreAppendedFollowsThem)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    AppendThreeFourRests(staff, 6);
    BeatTable& table = *song.beatTable;
    table.EnsureBeats(12);
    ASSERT_EQ(table.records[13].beatsPerMeasure, 3);

    // 6/8 at beat 13, appended after the growing walked every item.
    auto* sixEight = new StaffItemTimeSignature;
    sixEight->SetMeter({6, 8, 2, 24});
    sixEight->beatNumber = 13;
    staff->AppendItem(sixEight);
    for (int beat = 14; beat <= 20; ++beat) {
        auto* rest = new StaffItemRest(kQuarter, false, staff);
        rest->beatNumber = static_cast<int16_t>(beat);
        staff->AppendItem(rest);
        table.EnsureBeats(beat);
    }
    for (int beat = 14; beat <= 21; ++beat) {
        EXPECT_EQ(table.records[static_cast<size_t>(beat)].beatValue, 24) << beat;
        EXPECT_EQ(table.records[static_cast<size_t>(beat)].beatsPerMeasure, 2) << beat;
    }

    // An item linked before the last one is followed too: 2/2 at beat 21,
    // linked before the rest of beat 20.
    auto* twoTwo = new StaffItemTimeSignature;
    twoTwo->SetMeter({2, 2, 2, 32});
    twoTwo->beatNumber = 21;
    staff->InsertItemAfter(staff->lastItem->previous, twoTwo);
    table.EnsureBeats(24);
    for (int beat = 22; beat <= 25; ++beat)
        EXPECT_EQ(table.records[static_cast<size_t>(beat)].beatValue, 32) << beat;
}

TEST(BeatTable, RecomputeTimesCountsMeasuresAndSumsTimes)
{
    BeatTable table(nullptr);
    table.EnsureBeats(9);
    for (BeatRecord& record : table.records) {
        record.beatsPerMeasure = 3;
        record.tempoPeriod = 500;
        record.beatValue = 16;
    }
    table.RecomputeTimes();
    EXPECT_EQ(BeatsInMeasure(table, 1, 9), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
    for (int beat = 1; beat <= 9; ++beat) {
        EXPECT_EQ(table.GetBeatStartMs(beat), 500 * (beat - 1)) << beat;
        EXPECT_EQ(table.GetBeatStartTick(beat), 15120 * (beat - 1)) << beat;
    }

    // A measure start restarts the count mid-measure; a tempo change and a
    // dotted beat value take effect from their record on.
    table.MarkMeasureStart(5);
    table.records[7].tempoPeriod = 1000;
    table.records[7].beatValue = 24;
    table.RecomputeTimes();
    EXPECT_EQ(BeatsInMeasure(table, 1, 9), (std::vector<int>{1, 2, 3, 1, 1, 2, 3, 1, 2}));
    EXPECT_EQ(table.GetBeatStartMs(8), 6 * 500 + 1500);
    EXPECT_EQ(table.GetBeatStartTick(8), 6 * 15120 + 22680);
    // The next record's own values take over again.
    EXPECT_EQ(table.GetBeatStartMs(9), 6 * 500 + 1500 + 500);
}

TEST(BeatTable, StartTimesNeverDecrease)
{
    // Deterministic mix of tempos (held ones included) and beat values.
    BeatTable table(nullptr);
    table.EnsureBeats(3000);
    uint32_t seed = 12345;
    for (BeatRecord& record : table.records) {
        seed = seed * 1103515245u + 12345u;
        record.tempoPeriod = static_cast<int16_t>(seed >> 17);  // 0 to 32767
        record.beatValue = static_cast<int16_t>((seed >> 9) % 130);
        record.beatsPerMeasure = static_cast<uint8_t>(seed % 13);
    }
    table.RecomputeTimes();
    for (size_t k = 1; k < table.records.size(); ++k) {
        EXPECT_GE(table.records[k].startMs, table.records[k - 1].startMs) << k;
        EXPECT_GE(table.records[k].startTick, table.records[k - 1].startTick) << k;
        EXPECT_GE(table.records[k].beatInMeasure, 1) << k;
    }
}

TEST(BeatTable, TempoModesAndHeldPeriods)
{
    BeatTable table(nullptr);
    table.ApplyTempoAtBeat(400, 1, 2);
    for (size_t k = 1; k < table.records.size(); ++k) {
        EXPECT_EQ(table.records[k].tempoPeriod, 400) << k;
        EXPECT_FALSE(table.HasTempoChange(static_cast<int>(k))) << k;
    }
    EXPECT_EQ(table.records[0].tempoPeriod, 600) << "mode 2 starts at its beat";

    table.ApplyTempoAtBeat(300, 5, 1);
    EXPECT_TRUE(table.HasTempoChange(5));
    EXPECT_EQ(table.GetTempoPeriod(5), 300);
    EXPECT_EQ(table.GetTempoPeriod(6), 400);

    table.ApplyTempoAtBeat(200, 7, 0);
    EXPECT_TRUE(table.HasTempoChange(7));
    EXPECT_EQ(table.GetTempoPeriod(7), 400) << "mode 0 only marks";

    table.ApplyTempoAtBeat(0, 8, 1);
    EXPECT_TRUE(table.HasTempoChange(8));
    EXPECT_EQ(table.GetTempoPeriod(8), 400) << "a period of 0 stores nothing";

    // A period past 16 bits (600 ms at 1 %) is held at 32767, never wrapped.
    table.ApplyTempoAtBeat(60000, 9, 1);
    EXPECT_EQ(table.GetTempoPeriod(9), 32767);
    EXPECT_EQ(ValidTempoPeriod(-3), 600);
    EXPECT_EQ(ValidTempoPeriod(0), 600);
    EXPECT_EQ(ValidTempoPeriod(1), 1);
}

TEST(BeatTable, PeriodsAndLengthsInMilliseconds)
{
    BeatTable table(nullptr);
    Uniform(table, 20, 16, 1000);
    EXPECT_EQ(table.GetBeatPeriod(3), 1000);
    EXPECT_EQ(table.GetDividedTickPeriod(3), 500) << "a quarter beat ticks in halves";
    EXPECT_EQ(table.ComputeLengthMs(3, 0, 7560), 500);
    EXPECT_EQ(table.GetLengthMs(3, 0, 15120), 1000);
    // Starting halfway into the beat: 500 + 500, each part truncated alone.
    EXPECT_EQ(table.ComputeLengthMs(3, 7560, 15120), 1000);

    table.records[4].beatValue = 24;
    EXPECT_EQ(table.GetBeatPeriod(4), 1500);
    EXPECT_EQ(table.GetDividedTickPeriod(4), 500) << "a dotted beat ticks in thirds";

    // Tempo 700 truncates: a length over three beats is the sum of its
    // per-beat truncated parts.
    Uniform(table, 20, 16, 700);
    const int quarter = table.ComputeLengthMs(1, 0, 15120);
    const int third = table.ComputeLengthMs(1, 0, 5040);
    EXPECT_EQ(quarter, 700);
    EXPECT_EQ(third, 233);
    // 5040 ticks left in beat 1, beats 2 and 3 whole, 5040 into beat 4.
    EXPECT_EQ(table.ComputeLengthMs(1, 10080, 15120 + 15120 + 5040 + 5040), third + quarter + quarter + third);
}

TEST(BeatTable, LengthSplitAtABeatBoundaryMatchesTheWhole)
{
    const int tempos[] = {1, 7, 333, 500, 600, 997, 32767};
    const int values[] = {8, 16, 24, 64};
    for (int tempo : tempos) {
        for (int value : values) {
            BeatTable table(nullptr);
            Uniform(table, 30, value, tempo);
            table.records[6].tempoPeriod = static_cast<int16_t>(tempo / 2 + 1);
            const int beatTicks = value * 945;
            for (int offset : {0, 945, beatTicks / 2}) {
                for (int ticks : {beatTicks, 3 * beatTicks + 945, 7 * beatTicks - 1}) {
                    const int room = beatTicks - offset;
                    if (ticks <= room)
                        continue;
                    const int whole = table.ComputeLengthMs(4, offset, ticks);
                    const int split = table.ComputeLengthMs(4, offset, room) + table.ComputeLengthMs(5, 0, ticks - room);
                    EXPECT_EQ(whole, split) << tempo << " " << value << " " << offset << " " << ticks;
                }
            }
        }
    }
}

TEST(BeatTable, ElapsedMsFromAReferenceBeat)
{
    BeatTable table(nullptr);
    Uniform(table, 20, 16, 1000);
    table.RecomputeTimes();
    EXPECT_EQ(table.GetElapsedMs(5, 7560, 2), 3500);
    EXPECT_EQ(table.GetElapsedMsForPlay(5, 7560, 2), 3500);
    EXPECT_EQ(table.GetElapsedMs(2, 0, 5), 0) << "never negative";
}

TEST(BeatTable, PositionSearches)
{
    BeatTable table(nullptr);
    Uniform(table, 10, 16, 600);  // record 0 at -1000, beat k at 1000 (k - 1)
    table.defaultBeatWidth = 100;
    const int last = static_cast<int>(table.records.size()) - 1;
    const int lastX = table.records[static_cast<size_t>(last)].x;

    EXPECT_EQ(table.FindBeatAtPosition(-1000), 0);
    EXPECT_EQ(table.FindBeatAtPosition(-500), 1) << "between record 0 and beat 1";
    EXPECT_EQ(table.FindBeatAtPosition(2999), 3);
    EXPECT_EQ(table.FindBeatAtPosition(3000), 4);
    EXPECT_EQ(table.FindBeatAtPosition(lastX), last);
    EXPECT_EQ(table.FindBeatAtPosition(lastX + 250), last + 2) << "steps of the default width";

    EXPECT_EQ(table.FindNearestBeat(-1000), 1);
    EXPECT_EQ(table.FindNearestBeat(1499), 2);
    EXPECT_EQ(table.FindNearestBeat(1500), 3) << "halfway goes to the later beat";
    EXPECT_EQ(table.FindNearestBeat(lastX), last);
    EXPECT_EQ(table.FindNearestBeat(lastX + 99), last);
    EXPECT_EQ(table.FindNearestBeat(lastX + 100), last + 1);

    for (size_t k = 1; k < table.records.size(); ++k)
        table.records[k].systemIndex = k >= 6 ? 1 : 0;
    EXPECT_EQ(table.FindBeatAtPositionInSystem(500, 0), 2);
    EXPECT_EQ(table.FindBeatAtPositionInSystem(500, 1), 6);
    EXPECT_EQ(table.FindBeatAtPositionInSystem(500, 2), static_cast<int>(table.records.size()));
    EXPECT_EQ(table.GetSystemAtPosition(6000), 1);
    EXPECT_EQ(table.GetSystemAtPosition(-2000), 0);

    // A non-positive default width is taken as 35 by the searches.
    table.defaultBeatWidth = 0;
    EXPECT_EQ(table.FindBeatAtPosition(lastX + 70), last + 2);

    table.RecomputeTimes();
    EXPECT_EQ(table.FindBeatAtTick(0), 1);
    EXPECT_EQ(table.FindBeatAtTick(15119), 1);
    EXPECT_EQ(table.FindBeatAtTick(15120), 2);
    EXPECT_EQ(table.FindBeatAtTick(1 << 30), static_cast<int>(table.records.size()));
    EXPECT_EQ(BeatTable(nullptr).FindBeatAtTick(-5), 0);
}

TEST(BeatTable, JustifyBeatsSpreadsTheSpareWidth)
{
    BeatTable table(nullptr);
    Uniform(table, 12, 16, 600);
    const std::vector<BeatRecord> before = table.records;
    table.JustifyBeats(4, 7, 7);
    const int moved[] = {0, 0, 0, 0, 0, 3, 5, 7, 7, 7};
    for (int beat = 1; beat <= 9; ++beat)
        EXPECT_EQ(table.records[static_cast<size_t>(beat)].x - before[static_cast<size_t>(beat)].x, moved[beat]) << beat;
    EXPECT_EQ(table.records.back().x - before.back().x, 7);

    // Beats already justified take no second share.
    const std::vector<BeatRecord> once = table.records;
    table.JustifyBeats(4, 7, 7);
    for (size_t k = 0; k < once.size(); ++k)
        EXPECT_EQ(table.records[k].x, once[k].x) << k;

    // A negative delta pulls beats left.
    BeatTable narrow(nullptr);
    Uniform(narrow, 12, 16, 600);
    narrow.JustifyBeats(1, 3, -5);
    EXPECT_EQ(narrow.records[2].x, 1000 - 3);
    EXPECT_EQ(narrow.records[3].x, 2000 - 5);
}

// Breaking a song justifies system after system with the shifts of the
// later beats deferred: positions read on the way, and the records at the
// end, are those of every shift applied at once.
TEST(BeatTable, DeferredJustifyingMovesAsAtOnce)
{
    BeatTable direct(nullptr);
    BeatTable deferred(nullptr);
    Uniform(direct, 40, 16, 600);
    Uniform(deferred, 40, 16, 600);
    const auto steps = [](BeatTable& table) {
        table.JustifyBeats(1, 5, 7);
        table.FixBeatPosition(8, 4);
        table.JustifyBeats(5, 12, 13);
        table.JustifyBeats(12, 20, -5);
        table.FixBeatPosition(3, 2);
        table.JustifyBeats(3, 9, 6);      // stops at the beats justified before
        table.JustifyBeats(20, 60, 100);  // past the end of the table
    };
    steps(direct);
    {
        const BeatTable::DeferredShifts scope(&deferred);
        {
            const BeatTable::DeferredShifts nested(&deferred);
            steps(deferred);
        }
        for (int beat = 0; beat < static_cast<int>(direct.records.size()); ++beat)
            EXPECT_EQ(deferred.GetBeatPosition(beat), direct.GetBeatPosition(beat)) << beat;
    }
    ASSERT_EQ(deferred.records.size(), direct.records.size());
    for (size_t k = 0; k < direct.records.size(); ++k) {
        EXPECT_EQ(deferred.records[k].x, direct.records[k].x) << k;
        EXPECT_EQ(deferred.records[k].flags, direct.records[k].flags) << k;
    }
}

TEST(BeatTable, WidthFactorFixedBeatsAndFreeSpacing)
{
    BeatTable table(nullptr);
    Uniform(table, 12, 16, 600);
    table.FixBeatPosition(3, 40);
    EXPECT_TRUE(table.IsBeatFixed(3));
    EXPECT_FALSE(table.IsBeatFixed(2));
    EXPECT_EQ(table.GetBeatPosition(3), 2040);
    EXPECT_EQ(table.GetBeatPosition(4), 3040);
    EXPECT_EQ(table.GetBeatWidth(2), 1040);
    table.FixBeatPosition(500, 10);  // past the end: nothing, no growth
    EXPECT_EQ(table.records.size(), 14u);
    EXPECT_FALSE(table.IsBeatFixed(500));

    // Free beats 4 to 6 spread evenly up to the pinned beat 7.
    BeatTable spaced(nullptr);
    Uniform(spaced, 12, 16, 600);
    spaced.AddBeatFlags(1, kBeatFixed);
    spaced.AddBeatFlags(7, kBeatFixed);
    spaced.records[7].x = 1200;
    spaced.AddExtraSpace(4, 8);
    spaced.SpaceFreeBeats();
    EXPECT_EQ(spaced.GetBeatPosition(2), 200);
    EXPECT_EQ(spaced.GetBeatPosition(3), 400);
    EXPECT_EQ(spaced.GetBeatPosition(4), 608);
    EXPECT_EQ(spaced.GetBeatPosition(6), 1008);
    EXPECT_EQ(spaced.GetBeatPosition(7), 1200);
    EXPECT_EQ(spaced.GetBeatPosition(8), 7000) << "no pinned beat after: positions kept";
}

TEST(BeatTable, SettersQueriesAndSpaces)
{
    BeatTable table(nullptr);
    table.NoteClefSpace(3, 20);
    table.NoteClefSpace(3, 10);
    table.NoteMeterSpace(3, 5);
    table.NoteKeySpace(3, 7);
    EXPECT_EQ(table.GetSignatureSpace(3), 32);
    EXPECT_EQ(table.GetSignatureSpace(5000), 0);
    table.SetBeatLeadIn(2, 14);
    EXPECT_EQ(table.GetLeadInWidth(2), 14);
    EXPECT_EQ(table.GetLeadInWidth(9000), 0);
    table.SetBeatSystem(4, -2);
    EXPECT_EQ(table.GetBeatSystem(1), 4) << "beats below 1 address beat 1";
    EXPECT_EQ(table.GetBeatSystem(8000), table.GetBeatSystem(static_cast<int>(table.records.size()) - 1));
    table.SetBeatValue(6, 0);
    EXPECT_EQ(table.GetBeatValue(6), 16) << "a record without a value takes the meter's";
    EXPECT_EQ(table.GetBeatTicks(6), 15120);
    table.SetBeatInMeasure(60, 3);
    EXPECT_EQ(table.GetBeatInMeasure(60), 3);
    EXPECT_EQ(table.GetBeatFlagsWord(70000), 0);
}

TEST(BeatTable, MeterChangesRewriteOrReplaceRecords)
{
    Song song;
    BeatTable& table = *song.beatTable;
    table.EnsureBeats(20);
    const int x5 = table.GetBeatPosition(5);
    table.ApplyMeterAtBeat({3, 4, 3, 16}, 5);
    EXPECT_EQ(table.records[5].flags & kBeatMeasureStart, kBeatMeasureStart);
    EXPECT_EQ(BeatsInMeasure(table, 5, 11), (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(table.GetBeatPosition(5), x5);
    EXPECT_EQ(table.GetBeatsPerMeasure(4), 4);

    // The same meter again changes nothing.
    table.records[6].flags = kBeatFixed;
    table.ApplyMeterAtBeat({3, 4, 3, 16}, 5);
    EXPECT_EQ(table.records[6].flags, kBeatFixed);

    // At beat 1 only the values change.
    table.ApplyMeterAtBeat({6, 8, 2, 24}, 1);
    EXPECT_EQ(table.GetBeatValue(1), 24);
    EXPECT_EQ(table.GetBeatsPerMeasure(15), 2);
    EXPECT_EQ(table.records[6].flags, kBeatFixed);

    // A meter that is not valid enters as 4/4.
    table.ApplyMeterAtBeat({0, 4, 0, 16}, 9);
    EXPECT_EQ(table.GetBeatsPerMeasure(9), 4);
    EXPECT_EQ(table.GetBeatValue(9), 16);
}

namespace {

// The meter a growth reads for each beat it appends, as the table read it
// before it kept its walk over a timing pass's rewrites: a walk from the
// first item at the first growth after each rewrite, going on from where
// it stopped at later ones. It stops at the first item past the beat (a
// time signature at the beat itself), holding the meter of the last time
// signature it came to, 4/4 before any; a negative beat on its way is set
// to 0.
struct FromFirstItemModel {
    std::map<const StaffItem*, MeterDefinition> meters;
    StaffItem* at = nullptr;
    StaffItem* last = nullptr;
    MeterDefinition meter{};
    bool restart = true;

    MeterDefinition At(Staff& staff, int beat)
    {
        if (restart) {
            at = staff.firstItem;
            last = nullptr;
            meter = MeterDefinition{};
            restart = false;
        }
        if (!at && last)
            at = last->next;
        for (; at; last = at, at = at->next) {
            if (at->beatNumber < 0)
                at->beatNumber = 0;
            const bool sign = meters.count(at) != 0;
            if (sign)
                meter = meters[at];
            if (sign ? at->beatNumber >= beat : at->beatNumber > beat)
                break;
        }
        return meter;
    }
};

} // namespace

// A timing pass gives the staff's items their beats one after the other,
// rewrites the table at each time signature and grows it as it goes; the
// items ahead still hold the beats of before. Each record grown holds the
// meter a walk from the first item gives, whether the walk goes on over
// the rewrite, starts again at the time signature or from the first item.
TEST(BeatTable, AfterARewriteAtATimeSignatureGrowingReadsTheMetersAsFromTheFirstItem)
{
    struct Case {
        const char* name;
        int staleShift;   // the beats ahead are the real ones moved by this
        bool staleZero;   // or all 0, as in a file just read
        int lead;         // the growth after a measure reaches so far past its last beat
        bool inOrder;     // the pass went from the first item
        size_t growEvery; // items
    } cases[] = {
        {"a file just read, the table grown past each measure", 0, true, 1, true, 2},
        {"a file just read, the measures running past the table", 0, true, -2, true, 2},
        {"a file just read, the table grown to the beat before each item", 0, true, -1, true, 1},
        {"beats of an earlier layout", 0, false, 1, true, 2},
        {"beats of an earlier layout, the measures running past the table", 0, false, -2, true, 2},
        {"beats of before a longer measure", 3, false, -1, true, 2},
        {"beats of before a shorter measure, some negative", -4, false, 1, true, 2},
        {"a pass from an item inside the staff", 0, true, -2, false, 2},
    };
    const MeterDefinition kMeters[] = {{3, 4, 3, 16}, {2, 4, 2, 16}, {6, 8, 2, 24}, {2, 2, 2, 32}};
    // The meter of each measure, by index into kMeters.
    const int kMeasures[] = {0, 0, 1, 1, 2, 3, 3, 0, 2, 2, 1, 3, 0, 0, 0, 1, 2, 3, 1, 0, 2};
    for (const Case& c : cases) {
        Song song;
        auto* staff = new Staff;
        song.AppendStaff(staff);
        FromFirstItemModel model;
        // The chain and the beats the pass gives: a time signature where the
        // meter changes, at the beat before its measure, then a rest a beat.
        std::vector<std::pair<StaffItem*, int>> items;
        int beat = 1;
        int previous = -1;
        for (const int m : kMeasures) {
            if (m != previous) {
                auto* sign = new StaffItemTimeSignature;
                sign->SetMeter(kMeters[m]);
                staff->AppendItem(sign);
                model.meters[sign] = kMeters[m];
                items.push_back({sign, beat - 1});
                previous = m;
            }
            for (int k = 0; k < kMeters[m].beatsPerMeasure; ++k, ++beat) {
                auto* rest = new StaffItemRest(kQuarter, false, staff);
                staff->AppendItem(rest);
                items.push_back({rest, beat});
            }
        }
        for (auto& [item, given] : items)
            item->beatNumber = static_cast<int16_t>(c.staleZero ? 0 : given + c.staleShift);

        BeatTable& table = *song.beatTable;
        std::string fault;
        // Grows the table to the beat as `grow` does, checking the records
        // appended below `checkedBelow` against the model.
        const auto grown = [&](int target, size_t checkedBelow, const auto& grow) {
            const size_t from = table.records.size();
            std::vector<MeterDefinition> expected;
            for (int last = static_cast<int>(from) - 1; last < std::min(target + 2, BeatTable::kMaxRecords) - 1; ++last)
                expected.push_back(model.At(*staff, last));
            grow();
            if (table.records.size() != from + expected.size())
                fault = "grown to " + std::to_string(table.records.size()) + " records";
            for (size_t k = from; k < std::min(table.records.size(), checkedBelow) && fault.empty(); ++k) {
                const BeatRecord& record = table.records[k];
                const MeterDefinition& meter = expected[k - from];
                if (record.beatsPerMeasure != meter.beatsPerMeasure || record.beatValue != meter.beatValueIn64ths)
                    fault = "record " + std::to_string(k) + " holds " + std::to_string(record.beatsPerMeasure) + "x" +
                            std::to_string(record.beatValue) + ", the walk from the first item reads " +
                            std::to_string(meter.beatsPerMeasure) + "x" + std::to_string(meter.beatValueIn64ths);
            }
        };
        PassedBeats passed;
        passed.inOrder = c.inOrder;
        table.BeginTimingPass(&passed);
        for (size_t i = 0; i < items.size() && fault.empty(); ++i) {
            StaffItem* item = items[i].first;
            if (passed.item)
                passed.Pass(passed.item);
            passed.item = passed.step = item;
            item->beatNumber = static_cast<int16_t>(items[i].second);
            if (model.meters.count(item)) {
                // The rewrite reads the tempo at its beat, which grows the
                // table to it; the records from there on are rewritten.
                passed.rewrite = {item, passed.lowest, passed.highest};
                model.restart = true;
                const int at = item->beatNumber + 1;
                const bool grows = at >= static_cast<int>(table.records.size());
                grown(grows ? at : -1, static_cast<size_t>(at),
                      [&] { table.RewriteFromBeat(at, model.meters[item], true); });
            }
            const int target = items[i].second + c.lead;
            if (i % c.growEvery == c.growEvery - 1 || i + 1 == items.size())
                grown(target, SIZE_MAX, [&] { table.EnsureBeats(target); });
        }
        table.EndTimingPass();
        EXPECT_EQ(fault, "") << c.name;
    }
}

TEST(BeatTable, CopyAndReinitialize)
{
    Song song;
    BeatTable& table = *song.beatTable;
    table.EnsureBeats(15);
    table.SetBeatWidthFactor(3, 2000);
    table.AddBeatFlags(4, kBeatFixed);
    table.NoteKeySpace(4, 9);

    BeatTable copy(nullptr);
    copy.CopyRecordsFrom(table);
    ASSERT_EQ(copy.records.size(), table.records.size());
    EXPECT_EQ(copy.records[4].flags, kBeatFixed);
    EXPECT_EQ(copy.song, nullptr) << "only the records are copied";

    table.Reinitialize(&song);
    const int w = table.defaultBeatWidth;
    EXPECT_EQ(table.records[1].x, 0);
    EXPECT_EQ(table.records[2].x, w);
    EXPECT_EQ(table.records[3].x, 2 * w);
    EXPECT_EQ(table.records[4].x, 4 * w) << "beat 3 keeps its doubled width";
    EXPECT_EQ(table.records[3].widthPerMille, 2000);
    EXPECT_EQ(table.records[4].flags, 0);
    EXPECT_EQ(table.GetSignatureSpace(4), 0);
    EXPECT_EQ(table.records[5].startTick, 15120u) << "not cumulative until RecomputeTimes";
}

// ---- beat numbers --------------------------------------------------------------------

namespace {

class BeatNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.RegisterExtension(".pdf", 3);
        manager.LoadResourceFolder();
        bridge.ServeResourceManager(&manager);
        ASSERT_NE(manager.GetPDFResource("FON97.pdf"), nullptr) << "the glyph files are built into MVRes/";
        song.timing.songLengthBeats = 6;
        song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = 0; // numbers stand at their beats' x
        BeatTable& table = *song.beatTable;
        table.EnsureBeats(8);
        for (size_t k = 0; k < table.records.size(); ++k)
            table.records[k].x = static_cast<int32_t>(100 * k);
    }
    size_t Images() const { return context.CallsNamed("DrawImage").size(); }

    AppEngine::ResourceManager manager{TestSupport::BuiltResourceDir()};
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::RecordingContext context;
    Song song;
};

} // namespace

TEST_F(BeatNumbers, UpToTheSongLengthWithGlyphsLoadedOnFirstDraw)
{
    BeatTable& table = *song.beatTable;
    EXPECT_TRUE(table.glyphs.empty());
    table.DrawBeatNumbers(&context);
    EXPECT_EQ(Images(), 6u);
    EXPECT_EQ(table.glyphs.size(), 12u);

    // A piece that starts with a partial beat shows no number at beat 1;
    // beat-in-measure numbers above 12 and 0 draw nothing.
    context.Clear();
    table.firstBeatPartial = 7560;
    table.records[3].beatInMeasure = 13;
    table.records[4].beatInMeasure = 0;
    table.DrawBeatNumbers(&context);
    EXPECT_EQ(Images(), 3u);

    context.Clear();
    table.DrawBeatNumbersForPage(&context, 400, 2, 5);
    // The system starts at beat 2 with no header or margin: beat 2 lands at
    // x 0 and is not drawn, beats 3 and 4 have no glyph, beat 5 is drawn.
    EXPECT_EQ(Images(), 1u);
}


TEST(BeatTable, WidthFactorsOverARunMoveTheBeatsAsSettingThemOneByOne)
{
    // A run of beats with a factor (a bar line's spacing over its measure),
    // or with fixBy set, a beat pinned and moved while the shifts are
    // deferred (a layout in progress).
    struct Step {
        int first, last, perMille;
        int fixBy = 0;
    };
    struct Case {
        const char* name;
        int grownTo;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"measures one after another", 40, {{2, 5, 1500}, {6, 9, 1250}, {10, 13, 700}, {14, 14, 1000}}},
        {"measures of several staves over the same beats",
         40,
         {{2, 9, 1500}, {3, 7, 800}, {2, 9, 1500}, {5, 12, 1333}, {6, 6, 1000}, {2, 20, 1333}}},
        {"a run past the end grows the table", 12, {{8, 30, 1700}, {25, 60, 400}}},
        {"a run that reaches past the largest beat", 32700, {{32690, 32767, 1900}, {32760, 40000, 700}}},
        {"empty and negative runs", 20, {{9, 4, 1500}, {-3, 4, 1200}, {-10, -2, 900}}},
        {"factors that push the positions to the 32-bit ends",
         30,
         {{2, 25, 2000000000}, {3, 20, 1999999999}, {2, 25, -2000000000}, {4, 9, 3000}, {2, 28, -7}}},
        {"a pending shift of a layout before the run", 30, {{0, 0, 0, 25}, {2, 9, 1500}, {0, 0, 0, -10}, {4, 12, 600}}},
        {"runs over many blocks of records, in no order, while the shifts wait",
         3000,
         {{0, 0, 0, 5},
          {2, 300, 1500},
          {2000, 2100, 700},
          {40, 40, 1300},
          {511, 513, 2500},
          {0, 0, 0, -7},
          {2990, 3100, 1200},
          {100, 2900, 900},
          {256, 256, 3000},
          {255, 257, 400}}},
        {"positions held at the 32-bit ends while the shifts wait",
         1200,
         {{0, 0, 0, 3},
          {2, 600, 2000000000},
          {700, 900, -2000000000},
          {3, 3, 5000},
          {258, 1100, 1999999999},
          {1, 1199, -7},
          {600, 1300, 2000000000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        BeatTable& table = *song.beatTable;
        table.EnsureBeats(c.grownTo);
        TestSupport::BeatPositionModel model(table);
        for (const Step& step : c.steps) {
            if (step.fixBy != 0) {
                table.BeginDeferredShifts();
                table.FixBeatPosition(3, step.fixBy);
                model.Shift(3, step.fixBy);
                continue;
            }
            table.SetBeatWidthFactors(step.first, step.last, step.perMille);
            for (int beat = step.first; beat <= step.last; ++beat)
                model.SetFactor(beat, step.perMille);
        }
        table.EndDeferredShifts();
        ASSERT_EQ(table.records.size(), model.x.size());
        for (size_t k = 0; k < model.x.size(); ++k) {
            ASSERT_EQ(table.records[k].x, model.x[k]) << "record " << k;
            ASSERT_EQ(table.records[k].widthPerMille, model.factor[k]) << "record " << k;
        }
    }
}

TEST(BeatTable, BeatSystemsOverARunAreTheOneByOneSettersOwn)
{
    // What each staff's placement records: the system of every beat from
    // one item's beat up to the next, beat 0 standing for record 1, and a
    // run past the end growing the table.
    struct Run {
        int system, from, to;
    };
    struct Case {
        const char* name;
        int grownTo;
        std::vector<Run> runs;
    };
    const std::vector<Case> cases = {
        {"runs inside the table from beat 0", 40, {{0, 0, 1}, {1, 1, 9}, {2, 9, 30}, {3, 30, 41}}},
        {"a run that ends at the table's last record", 20, {{4, 5, 21}}},
        {"a run past the end grows the table", 12, {{1, 0, 8}, {2, 8, 30}, {5, 30, 75}}},
        {"empty and backward runs change nothing", 20, {{7, 9, 9}, {7, 9, 4}, {7, 0, 0}}},
        {"later staves write over the same beats", 30, {{0, 0, 12}, {1, 12, 25}, {0, 0, 6}, {2, 6, 26}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song runs;
        Song oneByOne;
        runs.beatTable->EnsureBeats(c.grownTo);
        oneByOne.beatTable->EnsureBeats(c.grownTo);
        for (const Run& run : c.runs) {
            runs.beatTable->SetBeatSystems(run.system, run.from, run.to);
            for (int beat = run.from; beat < run.to; ++beat)
                oneByOne.beatTable->SetBeatSystem(run.system, beat);
        }
        const std::vector<BeatRecord>& got = runs.beatTable->records;
        const std::vector<BeatRecord>& want = oneByOne.beatTable->records;
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].systemIndex, want[k].systemIndex) << k;
            EXPECT_EQ(got[k].x, want[k].x) << k;
            EXPECT_EQ(got[k].beatInMeasure, want[k].beatInMeasure) << k;
        }
    }
    // By hand: beat 0 is record 1's, record 0 keeps its system.
    Song song;
    BeatTable& table = *song.beatTable;
    table.SetBeatSystems(6, 0, 1);
    EXPECT_EQ(table.records[0].systemIndex, 0u);
    EXPECT_EQ(table.records[1].systemIndex, 6u);
    table.SetBeatSystems(2, 3, 5);
    EXPECT_EQ(table.GetBeatSystem(2), 0);
    EXPECT_EQ(table.GetBeatSystem(3), 2);
    EXPECT_EQ(table.GetBeatSystem(4), 2);
    EXPECT_EQ(table.GetBeatSystem(5), 0);
}
