// The melody description's stored forms: the 'MDs7' chunk it writes and
// reads, and the older 'MDs6', 'NMDs' and 'MDes' records it still reads,
// compared with bytes laid out by the test from the record tables.

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using TestSupport::Encode;
using TestSupport::Field;
using TestSupport::Tag;

namespace {

// Returns the whole chunk, its 8-byte head included. The activity may be null; when one is given,
// its current subactivity goes into the chunk at byte 10.
std::vector<uint8_t> Written(const MelodyDescription& description, const CantavoCore::Activity* activity = nullptr)
{
    return TestSupport::WrittenBy(
        [&](CantavoCore::ChunkedBuffer* out) { description.Write(out, activity); });
}

// The body of a written chunk (its 8-byte head taken off), cut to `length`.
std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& chunk, size_t length = 72)
{
    // The chunk must hold at least 8 + `length` bytes, as nothing here checks it. The default of
    // 72 is the whole body of an 80-byte chunk.
    return std::vector<uint8_t>(chunk.begin() + 8, chunk.begin() + 8 + static_cast<long>(length));
}

// Every field a description holds, for comparing whole descriptions.
std::vector<uint32_t> Fields(const MelodyDescription& d)
{
    // The values are widened to one type so that a single vector comparison covers 28 single
    // values and the 12 custom pitches. A field added to the description must be added here too,
    // or the tests that compare through this list would not notice when it is lost.
    std::vector<uint32_t> v = {d.version,        d.flags,           d.allowedClefs,    d.allowedScales,
                               d.allowedMeters,  d.allowedKeys,     d.scale,           d.reservedWord,
                               d.rhythm,         d.motion,          d.range.maxUpperLedgers,
                               d.range.maxLowerLedgers,             d.range.tessitura, d.range.reserved,
                               d.allowRests,     d.allowTies,       d.allowTriplets,   d.reservedFlag,
                               d.withChords,     d.length,          d.minErrors,       d.maxErrors,
                               d.errorOption,    d.maxErrorSize,    d.noteDisplay,     d.harmonyLevel,
                               d.performanceMode, d.noteLabels};
    v.insert(v.end(), std::begin(d.customPitches), std::end(d.customPitches));
    return v;
}

// Leaves `scale`, `reservedWord`, `reservedFlag`, `noteDisplay` and `harmonyLevel` at their
// defaults. A test that needs other values there sets them itself, as the clone test does for four
// of them.
MelodyDescription RandomDescription(std::mt19937& random)
{
    auto any = [&](uint32_t top) { return std::uniform_int_distribution<uint32_t>(0, top)(random); };
    MelodyDescription d;
    d.version = static_cast<uint16_t>(any(0xFFFF));
    d.flags = static_cast<uint16_t>(any(0xFFFF));
    d.allowedClefs = any(0xFFFFFFFF);
    d.allowedScales = any(0xFFFFFFFF);
    d.allowedMeters = any(0xFFFFFFFF);
    d.allowedKeys = any(0xFFFFFFFF);
    d.rhythm = static_cast<uint16_t>(any(0xFFFF));
    d.motion = static_cast<uint16_t>(any(0xFFFF));
    // Values in braces are evaluated from left to right, so the three draws keep a fixed order and
    // a seed gives the same range again.
    d.range = RangeDefinition{static_cast<uint8_t>(any(255)), static_cast<uint8_t>(any(255)),
                              static_cast<uint8_t>(any(255)), 0};
    // The four switches are drawn as 0 or 1 only, because the readers bring a stored flag to one
    // of these two and a larger value would not compare equal.
    d.allowRests = static_cast<uint8_t>(any(1));
    d.allowTies = static_cast<uint8_t>(any(1));
    d.allowTriplets = static_cast<uint8_t>(any(1));
    d.withChords = static_cast<uint8_t>(any(1));
    d.length = static_cast<uint16_t>(any(0xFFFF));
    d.minErrors = static_cast<uint16_t>(any(0xFFFF));
    d.maxErrors = static_cast<uint16_t>(any(0xFFFF));
    d.errorOption = static_cast<uint16_t>(any(0xFFFF));
    d.maxErrorSize = static_cast<uint16_t>(any(0xFFFF));
    for (uint16_t& pitch : d.customPitches)
        pitch = static_cast<uint16_t>(any(0xFFFF));
    d.performanceMode = static_cast<uint16_t>(any(0xFFFF));
    d.noteLabels = static_cast<uint16_t>(any(0xFFFF));
    return d;
}

// The recording hub is installed for the length of a test, so that a script such as GetEditionCode
// can answer the description's code. `installed` is declared after `bridge` and so is taken down
// before the hub it points to.
struct MelodyRecords : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
};

} // namespace

TEST_F(MelodyRecords, TheDefaultDescriptionWritesItsTwoCombinedWords)
{
    const std::vector<uint8_t> chunk = Written(MelodyDescription{});
    ASSERT_EQ(chunk.size(), 80u);
    // Read high byte first, these are the motion 3 and the rhythm 0x4002, which share one 32-bit
    // word.
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 16, chunk.begin() + 20), (std::vector<uint8_t>{0x00, 0x03, 0x40, 0x02}));
    // The low half of the allowed clefs, here 0, is followed by the flags 0x0410.
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 58, chunk.begin() + 62), (std::vector<uint8_t>{0x00, 0x00, 0x04, 0x10}));
}

TEST_F(MelodyRecords, TheChunkLaysEveryFieldOutAsTheRecordTableDoes)
{
    MelodyDescription d;
    d.version = 0x0102;
    d.allowedScales = 0x00030405;
    d.rhythm = 0x0888;
    d.motion = 9;
    // The 99 must not reach the chunk: the table below expects 12 at byte 62 and 0 at byte 63.
    d.range = RangeDefinition{2, 3, 12, 99};
    d.allowRests = 1;
    d.allowTriplets = 1;
    d.length = 0x0123;
    d.minErrors = 0x0102; // the record keeps the low byte
    d.maxErrors = 4;
    d.errorOption = 5;
    d.maxErrorSize = 6;
    for (int i = 0; i < 12; ++i)
        d.customPitches[i] = static_cast<uint16_t>(180 + i);
    // Wider than 16 bits on purpose. The chunk holds the low half 0xCDEF at byte 58 and the full
    // value at byte 76.
    d.allowedClefs = 0x00ABCDEF;
    d.flags = 0x1234;
    d.allowedKeys = 0x7FFF;
    d.allowedMeters = 0x00400100;
    d.performanceMode = 7;
    d.noteLabels = 4;
    CantavoCore::Activity activity;
    activity.exercise.currentSubactivity = 0x0A0B;

    // Each entry gives an offset, a width in bytes and a value. The offsets count from the start
    // of the chunk, so a body offset is 8 less. The motion 9 stands twice, at 16 and at 20. With
    // the pitches added below, the entries cover all 80 bytes without a gap.
    std::vector<Field> fields = {
        {0, 4, Tag("MDs7")}, {4, 4, 72},         {8, 2, 0x0102},  {10, 2, 0x0A0B},  {12, 4, 0x00030405},
        {16, 2, 9},          {18, 2, 0x0888},    {20, 2, 9},      {22, 1, 2},       {23, 1, 3},
        {24, 1, 1},          {25, 1, 0},         {26, 1, 1},      {27, 1, 1},       {28, 2, 0x0123},
        {30, 1, 2},          {31, 1, 4},         {32, 1, 5},      {33, 1, 6},       {58, 2, 0xCDEF},
        {60, 2, 0x1234},     {62, 1, 12},        {63, 1, 0},      {64, 4, 0x7FFF},  {68, 4, 0x00400100},
        {72, 2, 7},          {74, 2, 4},         {76, 4, 0x00ABCDEF},
    };
    // The twelve pitches fill bytes 34 to 57, right up to the clefs at 58.
    for (uint32_t i = 0; i < 12; ++i)
        fields.push_back({34 + 2 * i, 2, 180 + i});
    EXPECT_EQ(Written(d, &activity), Encode(80, fields));
}

TEST_F(MelodyRecords, WritingThenReadingKeepsEveryStoredField)
{
    // The songwriting edition loses a flag on the way, which the other code, 567, keeps. Each
    // edition seeds its own generator, so a failing round comes back on the next run.
    for (int32_t edition : {kSongwritingEdition, 567}) {
        bridge.Script("GetEditionCode", edition);
        std::mt19937 random(static_cast<uint32_t>(edition));
        for (int round = 0; round < 200; ++round) {
            const MelodyDescription written = RandomDescription(random);
            const std::vector<uint8_t> body = BodyOf(Written(written));
            MelodyDescription read;
            ASSERT_TRUE(read.Read(body.data(), static_cast<int>(body.size())));

            // From here `expected` is changed from what was written to what must come back. The
            // four error fields are stored in one byte each, so 0x1234 returns as 0x34, and
            // `scale` returns as 0.
            MelodyDescription expected = written;
            expected.scale = 0;
            expected.minErrors &= 0xFF;
            expected.maxErrors &= 0xFF;
            expected.errorOption &= 0xFF;
            expected.maxErrorSize &= 0xFF;
            expected.range.reserved = read.range.reserved; // not stored
            expected.flags |= MelodyDescription::kScalesAreMask;
            // In this edition a description comes back without kEndOnTonic, even when it was
            // written with it.
            if (edition == kSongwritingEdition)
                expected.flags &= static_cast<uint16_t>(~MelodyDescription::kEndOnTonic);
            // Worked out from the flags and not drawn: 0 when kSplitOffbeatNotes is set, 1 when it
            // is not.
            expected.reservedFlag = (expected.flags & MelodyDescription::kSplitOffbeatNotes) ? 0 : 1;
            ASSERT_EQ(Fields(read), Fields(expected)) << "edition " << edition << " round " << round;
        }
    }
}

TEST_F(MelodyRecords, AStoredMotionBeyondTheDiceReadsAndWritesBackUnchanged)
{
    MelodyDescription d;
    d.motion = 200;
    d.flags |= MelodyDescription::kScalesAreMask; // which every reader adds
    const std::vector<uint8_t> chunk = Written(d);
    MelodyDescription read;
    ASSERT_TRUE(read.Read(chunk.data() + 8, 72));
    EXPECT_EQ(read.motion, 200);
    // Compares whole chunks. Had the flag not been set above, the flags word would differ on the
    // second writing.
    EXPECT_EQ(Written(read), chunk);
}

TEST_F(MelodyRecords, TheTailOfAnMDs7BodyIsReadAsFarAsItReaches)
{
    MelodyDescription stored;
    stored.performanceMode = 5;
    stored.noteLabels = 2;
    stored.allowedClefs = 0x41;
    const std::vector<uint8_t> chunk = Written(stored);

    // Lengths are those of the body, where the performance mode takes bytes 64 and 65, the labels
    // 66 and 67 and the clefs 68 to 71. A field is read only when it fits completely, so 71 bytes
    // still leave the clefs alone. The mode differs from the other two: when it is missing it
    // becomes 0 and does not keep its earlier value.
    struct Case {
        int length;
        uint16_t performanceMode, noteLabels;
        uint32_t clefs;
    } cases[] = {
        {64, 0, 9, 0x700}, // previous labels and clefs stay
        {66, 5, 9, 0x700},
        {68, 5, 2, 0x700},
        {71, 5, 2, 0x700},
        {72, 5, 2, 0x41},
    };
    for (const Case& c : cases) {
        // The earlier values 8, 9 and 0x700 differ from the stored 5, 2 and 0x41, so each check
        // can tell a kept field from one that was read.
        MelodyDescription read;
        read.performanceMode = 8;
        read.noteLabels = 9;
        read.allowedClefs = 0x700;
        ASSERT_TRUE(read.Read(chunk.data() + 8, c.length)) << c.length;
        EXPECT_EQ(read.performanceMode, c.performanceMode) << c.length;
        EXPECT_EQ(read.noteLabels, c.noteLabels) << c.length;
        EXPECT_EQ(read.allowedClefs, c.clefs) << c.length;
    }
}

TEST_F(MelodyRecords, AnMDs6RecordReadsItsLayoutAndItsShortForm)
{
    // Offsets count from the start of the body, as this record is read without a head. The scales
    // come from the 0x8004 at byte 6; the 0xFFFFFFFF at byte 2 would show up if they were read
    // from there. The words at 14 to 20 are flags judged by their low byte: 0x0100 gives 0 and
    // 0x00FF gives 1. In the same way 0xFF0C at byte 78 gives the tessitura 12.
    std::vector<Field> fields = {
        {0, 2, 3},      {2, 4, 0xFFFFFFFF}, {6, 2, 0x8004}, {8, 2, 136},  {10, 2, 9},   {12, 1, 1},
        {13, 1, 2},     {14, 2, 0x0100},    {16, 2, 0x0001}, {18, 2, 0},  {20, 2, 0x00FF}, {22, 2, 16},
        {24, 1, 1},     {25, 1, 3},         {26, 1, 2},     {27, 1, 4},
        {76, 2, 0x0098}, {78, 2, 0xFF0C},   {80, 4, 0x10},  {84, 4, 0x80},
    };
    for (uint32_t i = 0; i < 12; ++i)
        fields.push_back({28 + 2 * i, 2, 100 + i});
    const std::vector<uint8_t> body = Encode(88, fields);

    MelodyDescription d;
    // Set to other values than 0, so that the reset checked at the end can be seen.
    d.noteLabels = 2;
    d.performanceMode = 3;
    ASSERT_TRUE(d.ReadMDs6Record(body.data(), 88));
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.allowedScales, 0x8004u) << "zero-extended";
    EXPECT_EQ(d.rhythm, 136);
    EXPECT_EQ(d.motion, 9);
    EXPECT_EQ(d.range, (RangeDefinition{1, 2, 12, 0}));
    EXPECT_EQ(d.allowRests, 0) << "only the low byte of a flag word counts";
    EXPECT_EQ(d.allowTies, 1);
    EXPECT_EQ(d.allowTriplets, 0);
    EXPECT_EQ(d.withChords, 1);
    EXPECT_EQ(d.length, 16);
    EXPECT_EQ(d.minErrors, 1);
    EXPECT_EQ(d.maxErrors, 3);
    EXPECT_EQ(d.errorOption, 2);
    EXPECT_EQ(d.maxErrorSize, 4);
    EXPECT_EQ(d.customPitches[0], 100);
    EXPECT_EQ(d.customPitches[11], 111);
    EXPECT_EQ(d.flags, 0x0098 | MelodyDescription::kScalesAreMask);
    EXPECT_EQ(d.allowedKeys, 0x10u);
    EXPECT_EQ(d.allowedMeters, 0x80u);
    EXPECT_EQ(d.scale, 0);
    EXPECT_EQ(d.noteLabels, 0);
    EXPECT_EQ(d.performanceMode, 0);

    MelodyDescription shortForm;
    // At 76 bytes the body ends just before the flags, so tessitura, keys and meters are missing
    // as well and the values below stand in for them.
    ASSERT_TRUE(shortForm.ReadMDs6Record(body.data(), 76));
    EXPECT_EQ(shortForm.flags, MelodyDescription::kScalesAreMask);
    EXPECT_EQ(shortForm.range.tessitura, 0);
    EXPECT_EQ(shortForm.allowedKeys, 1u);
    EXPECT_EQ(shortForm.allowedMeters, 0x100u) << "4/4";
}

TEST_F(MelodyRecords, AnNMDsRecordTurnsItsRhythmCodeThroughTheLegacyTable)
{
    // Indexed by code - 1, so code 1 gives 1, code 5 gives 0x4001 and code 16 gives 272.
    const uint16_t table[] = {1, 2, 4, 8, 0x4001, 0x4002, 0x4003, 0x4004, 128, 64, 32, 6, 12, 24, 136, 272};
    // The parameters are signed so that a test can pass -1, which the cast stores as 0xFFFF.
    auto body = [](int16_t scales, int16_t code) {
        return Encode(54, {{4, 2, uint16_t(scales)}, {6, 2, uint16_t(code)}, {8, 2, 3}, {10, 1, 4}, {11, 1, 5},
                           {12, 2, 1}, {18, 2, 1}, {20, 2, 8}, {22, 1, 7}, {26, 2, 180}, {28, 2, 0},
                           {50, 2, 0x0400}, {52, 2, 6}});
    };
    // Runs past both ends of the table: the codes -1, 0 and 17 must give the rhythm 4.
    for (int16_t code = -1; code <= 17; ++code) {
        const std::vector<uint8_t> bytes = body(5, code);
        MelodyDescription d;
        ASSERT_TRUE(d.ReadNMDsRecord(bytes.data(), 54));
        const uint16_t expected = code >= 1 && code <= 16 ? table[code - 1] : 4;
        EXPECT_EQ(d.rhythm, expected) << code;
    }

    // Scales of -1 show the sign extension, where the MDs6 reader fills with zeros.
    const std::vector<uint8_t> bytes = body(-1, 3);
    MelodyDescription d;
    // Values the record does not carry, set beforehand to see what becomes of them: the version
    // turns into 4, the scale stays and the last two are cleared.
    d.version = 7;
    d.scale = 9;
    d.noteLabels = 1;
    d.performanceMode = 2;
    ASSERT_TRUE(d.ReadNMDsRecord(bytes.data(), 54));
    EXPECT_EQ(d.version, 4);
    EXPECT_EQ(d.allowedScales, 0xFFFFFFFFu) << "sign-extended";
    EXPECT_EQ(d.scale, 9) << "left as it was";
    EXPECT_EQ(d.motion, 3);
    EXPECT_EQ(d.range, (RangeDefinition{4, 5, 6, 0}));
    EXPECT_EQ(d.allowRests, 1);
    EXPECT_EQ(d.allowTies, 0);
    EXPECT_EQ(d.allowTriplets, 0);
    EXPECT_EQ(d.withChords, 1);
    EXPECT_EQ(d.length, 8);
    EXPECT_EQ(d.minErrors, 7);
    EXPECT_EQ(d.customPitches[0], 180);
    EXPECT_EQ(d.flags, 0x0400 | MelodyDescription::kScalesAreMask);
    EXPECT_EQ(d.noteLabels, 0);
    EXPECT_EQ(d.performanceMode, 0);

    MelodyDescription shortForm;
    // Fifty bytes are the fixed part alone, without the flags at byte 50 and the tessitura at byte
    // 52.
    ASSERT_TRUE(shortForm.ReadNMDsRecord(bytes.data(), 50));
    EXPECT_EQ(shortForm.flags, MelodyDescription::kScalesAreMask);
    EXPECT_EQ(shortForm.range.tessitura, 0);
}

TEST_F(MelodyRecords, AnMDesPitchListEndsAtItsFirstZeroOrAtTwelve)
{
    // Errors, keys, meters, clefs and flags have no place in this record and must come through the
    // reading as they are, apart from the added scale flag. The 99 among the pitches must go.
    MelodyDescription kept;
    kept.maxErrors = 3;
    kept.allowedKeys = 6;
    kept.allowedMeters = 0x100;
    kept.allowedClefs = 2;
    kept.flags = 0x0410;
    kept.customPitches[5] = 99;

    // The pitches begin at byte 22, two bytes each: 180, 0, 200, 210. The 0 ends the list, so 200
    // and 210 must not be taken over. Rhythm code 15 gives 136, as in the NMDs table. The scales
    // word 0xFFFE is kept as it is in `scale` and sign-extended in `allowedScales`.
    const std::vector<uint8_t> shortList =
        Encode(30, {{4, 2, 0xFFFE}, {6, 2, 15}, {8, 2, 9}, {10, 1, 1}, {14, 2, 1}, {20, 2, 6}, {22, 2, 180},
                    {24, 2, 0}, {26, 2, 200}, {28, 2, 210}});
    MelodyDescription d = kept;
    ASSERT_TRUE(d.ReadMDesRecord(shortList.data(), 30));
    EXPECT_EQ(d.version, 4);
    EXPECT_EQ(d.allowedScales, 0xFFFFFFFEu);
    EXPECT_EQ(d.scale, 0xFFFE);
    EXPECT_EQ(d.rhythm, 136);
    EXPECT_EQ(d.motion, 9);
    EXPECT_EQ(d.range, (RangeDefinition{1, 0, 16, 0}));
    EXPECT_EQ(d.allowTies, 1);
    EXPECT_EQ(d.length, 6);
    EXPECT_EQ(d.customPitches[0], 180);
    for (int i = 1; i < 12; ++i)
        EXPECT_EQ(d.customPitches[i], 0) << "stops after the 0; the old list is cleared";
    EXPECT_EQ(d.maxErrors, 3);
    EXPECT_EQ(d.allowedKeys, 6u);
    EXPECT_EQ(d.allowedMeters, 0x100u);
    EXPECT_EQ(d.allowedClefs, 2u);
    EXPECT_EQ(d.flags, 0x0410 | MelodyDescription::kScalesAreMask);

    // Thirteen pitches fill the body to its end at 48, one more than the description has room for.
    // The reader must stop at twelve by itself, as no 0 comes to end the list.
    std::vector<Field> twelve = {{4, 2, 1}, {6, 2, 3}};
    for (uint32_t i = 0; i < 13; ++i)
        twelve.push_back({22 + 2 * i, 2, 100 + i});
    const std::vector<uint8_t> full = Encode(48, twelve);
    MelodyDescription all;
    ASSERT_TRUE(all.ReadMDesRecord(full.data(), 48));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(all.customPitches[i], 100 + i);

    // A list that the body cuts short ends with the body.
    MelodyDescription cut = kept;
    // Five bytes remain after the first 22: two whole pitches and half of a third, which must not
    // be read.
    ASSERT_TRUE(cut.ReadMDesRecord(full.data(), 27));
    EXPECT_EQ(cut.customPitches[0], 100);
    EXPECT_EQ(cut.customPitches[1], 101);
    EXPECT_EQ(cut.customPitches[2], 0);
    EXPECT_EQ(cut.customPitches[5], 0);
}

TEST_F(MelodyRecords, ABodyShorterThanItsFixedPartIsRefusedAndChangesNothing)
{
    // Filled with a value other than 0, so that a field stored by mistake would differ from
    // `before`.
    const std::vector<uint8_t> bytes(100, 0x5A);
    using Reader = bool (MelodyDescription::*)(const uint8_t*, int);
    // The smallest body each reader accepts. The readers share one signature, so a single loop can
    // call them through a member pointer.
    struct Case {
        const char* name;
        Reader read;
        int fixedPart;
    } cases[] = {
        {"MDs7", &MelodyDescription::Read, 64},
        {"MDs6", &MelodyDescription::ReadMDs6Record, 52},
        {"NMDs", &MelodyDescription::ReadNMDsRecord, 50},
        {"MDes", &MelodyDescription::ReadMDesRecord, 22},
    };
    MelodyDescription before;
    before.length = 11;
    before.customPitches[0] = 234;
    before.performanceMode = 4;
    for (const Case& c : cases) {
        // Covers negative lengths and 0 as well as both sides of every limit: for MDes 21 must be
        // refused and 22 accepted. It stops at 100, the size of the buffer, so a reader that keeps
        // to its length stays inside it.
        for (int length = -1; length <= 100; ++length) {
            MelodyDescription d = before;
            const bool accepted = (d.*c.read)(bytes.data(), length);
            EXPECT_EQ(accepted, length >= c.fixedPart) << c.name << " " << length;
            // A refused body must leave no trace, so a reader has to check the length before it
            // stores its first field.
            if (!accepted) {
                EXPECT_EQ(Fields(d), Fields(before)) << c.name << " " << length;
            }
        }
        MelodyDescription d = before;
        // A length of 80 is enough for each of the four readers, so the null pointer alone must
        // cause the refusal.
        EXPECT_FALSE((d.*c.read)(nullptr, 80)) << c.name;
        EXPECT_EQ(Fields(d), Fields(before)) << c.name;
    }
}

TEST_F(MelodyRecords, ACloneCopiesEveryField)
{
    std::mt19937 random(3);
    MelodyDescription d = RandomDescription(random);
    // RandomDescription leaves these four at their defaults, where a clone that forgot them would
    // go unnoticed.
    d.reservedWord = 77;
    d.scale = 12;
    d.noteDisplay = 0;
    d.harmonyLevel = 4;
    const std::unique_ptr<MelodyDescription> copy = d.Clone();
    // The copy must be an object of its own, or the comparison below would hold a description
    // against itself.
    ASSERT_NE(copy.get(), &d);
    EXPECT_EQ(Fields(*copy), Fields(d));
}
