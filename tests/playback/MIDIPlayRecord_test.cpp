// The MIDI play record's pieces by hand-worked bytes: the packed events and
// their variable-length deltas, the channel times across a jump back, and
// the file's header, conductor track and track heads with their guards
// (division and tempo range, programs and keys MIDI cannot name, common and
// cut time, dotted beats). Whole songs are exported in
// tests/notation/NotationMidiExport_test.cpp.

#include "playback/MIDIPlayRecord.h"

#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace CantavoCore;

namespace {

using Bytes = std::vector<uint8_t>;

// Packs and unpacks in one go, so a wrong field in either step shows in the bytes.
Bytes EventBytes(uint32_t delta, uint8_t status, uint8_t note, uint8_t velocity)
{
    Bytes out;
    MIDIPlayRecord::AppendPackedEvent(out, MIDIPlayRecord::PackEvent(delta, status, note, velocity));
    return out;
}

// The bytes of the first channel track after its 8-byte head, up to its end.
Bytes FirstTrackBody(const Bytes& file)
{
    // Header 14 bytes, conductor 19 bytes.
    const size_t head = 14 + 19;
    // An empty result makes the caller's comparison fail instead of reading past the end of a
    // short file.
    if (file.size() < head + 8)
        return {};
    // Chunk lengths are stored high byte first, after the 4 letters of the chunk's name.
    const uint32_t length = (uint32_t(file[head + 4]) << 24) | (uint32_t(file[head + 5]) << 16) |
                            (uint32_t(file[head + 6]) << 8) | file[head + 7];
    if (file.size() < head + 8 + length)
        return {};
    return Bytes(file.begin() + static_cast<long>(head + 8), file.begin() + static_cast<long>(head + 8 + length));
}

struct MIDIPlayRecordTest : TestSupport::StaffFixture {
    // At 500 ms a quarter the file has 500 ticks a quarter, so one tick is one millisecond and the
    // deltas below can be read as ms.
    MIDIPlayRecordTest() { song.SetTempoPeriod(500); }
    // A note on at ms `at` on a channel, as the record's step writes it.
    void OnAt(MIDIPlayRecord& record, uint32_t at, int16_t pitch, int32_t channel, int32_t velocity = 90)
    {
        // NoteOn takes its time from `now`, so this has to be set before the call.
        record.now = at;
        record.NoteOn(pitch, velocity, channel, 0, 1);
    }
};

} // namespace

TEST(MIDIPlayRecordEvents, DeltasAreVariableLengthQuantities)
{
    // Each byte holds 7 bits, highest first, and all but the last have the top bit set. For
    // example 499 = 3 x 128 + 115 gives 0x83, 0x73. The last case is the largest delta that fits
    // in four bytes.
    struct Case {
        uint32_t delta;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x90, 60, 100}},
        {127, {0x7F, 0x90, 60, 100}},
        {128, {0x81, 0x00, 0x90, 60, 100}},
        {499, {0x83, 0x73, 0x90, 60, 100}},
        {16383, {0xFF, 0x7F, 0x90, 60, 100}},
        {16384, {0x81, 0x80, 0x00, 0x90, 60, 100}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(EventBytes(c.delta, 0x90, 60, 100), c.bytes);
    }
}

TEST_F(MIDIPlayRecordTest, NotesGoToTheirChannelsWithTheTimeSinceThatChannelsLastEvent)
{
    MIDIPlayRecord record(&song);
    OnAt(record, 0, 180, 0);
    OnAt(record, 300, 182, 1);
    const uint32_t handle = [&] {
        record.now = 500;
        return record.NoteOn(188, 64, 0, 0, 1);
    }();
    EXPECT_EQ(handle, 188u * 65536u + 0u) << "the handle names the pitch code and the channel";
    // The note began on channel 0 but ends on channel 1, so its delta counts from channel 1's last
    // event: 999 - 300 = 699.
    record.now = 999;
    // A note off on another channel than its note on is written there.
    record.NoteOffChannel(handle, 1, 1);
    // The calls take pitch codes, while the events hold MIDI note numbers.
    const int n180 = PitchToMidiNote(180);
    const int n182 = PitchToMidiNote(182);
    const int n188 = PitchToMidiNote(188);
    ASSERT_EQ(record.channelEvents[0].size(), 2u);
    ASSERT_EQ(record.channelEvents[1].size(), 2u);
    Bytes channel0;
    for (uint64_t e : record.channelEvents[0])
        MIDIPlayRecord::AppendPackedEvent(channel0, e);
    // The second delta is 500 - 0 = 3 x 128 + 116, hence 0x83, 0x74; the event on channel 1 at 300
    // ms does not shorten it.
    EXPECT_EQ(channel0, (Bytes{0x00, 0x90, uint8_t(n180), 90, 0x83, 0x74, 0x90, uint8_t(n188), 64}));
    Bytes channel1;
    for (uint64_t e : record.channelEvents[1])
        MIDIPlayRecord::AppendPackedEvent(channel1, e);
    // 300 = 2 x 128 + 44; 699 = 5 x 128 + 59.
    EXPECT_EQ(channel1, (Bytes{0x82, 0x2C, 0x91, uint8_t(n182), 90, 0x85, 0x3B, 0x81, uint8_t(n188), 0}));
    // A channel's time is that of its own last event, so channel 0 stays at 500 although `now` has
    // moved on to 999.
    EXPECT_EQ(record.GetChannelTime(0), 500u);
    EXPECT_EQ(record.GetChannelTime(1), 999u);
}

TEST_F(MIDIPlayRecordTest, EventsMIDICannotHoldAreLeftOut)
{
    MIDIPlayRecord record(&song);
    OnAt(record, 10, 180, 16);    // no such channel
    OnAt(record, 20, 180, -1);
    OnAt(record, 30, 180, 2, 300);
    // Channel 2 is left out here because it gets the one valid note. Checking the rest shows that
    // 16 and -1 are dropped and not masked into a channel: their low four bits would be 0 and 15.
    for (int c : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(record.channelEvents[static_cast<size_t>(c)].empty());
    ASSERT_EQ(record.channelEvents[2].size(), 1u);
    Bytes bytes;
    MIDIPlayRecord::AppendPackedEvent(bytes, record.channelEvents[2][0]);
    EXPECT_EQ(bytes.back(), 127) << "a velocity above 127 is held at 127";
}

TEST_F(MIDIPlayRecordTest, AJumpBackKeepsTheNextDeltaTheTimeSinceTheLastEvent)
{
    MIDIPlayRecord record(&song);
    OnAt(record, 0, 180, 0);
    record.now = 3999;
    record.NoteOffChannel(180u * 65536u, 1, 0);
    // The repeat end is met at the step of 4000 ms and jumps back to 0.
    bridge.Script("GetNotationOfflineSteps", uint64_t{4000});
    // The scripted 4000 ends up in `now`, while the next event time and the slot time go to the
    // target, 0.
    record.SetStartTime(0);
    EXPECT_EQ(record.now, 4000u);
    EXPECT_EQ(record.nextEventTime.load(), 0u);
    EXPECT_EQ(record.slotTime, 0u);
    EXPECT_EQ(record.GetChannelTime(0), 0u) << "read as 0 while it lies before the target";
    // The note is played at 0 after an event at 3999, so a plain subtraction would be negative.
    // The jump has to shift the channel's time as well, which leaves 4000 - 3999 = 1.
    OnAt(record, 0, 180, 0);
    Bytes last;
    MIDIPlayRecord::AppendPackedEvent(last, record.channelEvents[0].back());
    EXPECT_EQ(last[0], 0x01) << "the note sounds 1 ms after the last note off, as heard";
    record.SetChannelTime(77, 3);
    // The time comes first and the channel second in SetChannelTime; reading a channel outside 0
    // to 15, as on the next line, gives 0.
    EXPECT_EQ(record.GetChannelTime(3), 77u);
    EXPECT_EQ(record.GetChannelTime(16), 0u);
}

TEST_F(MIDIPlayRecordTest, TheFileHeadAndConductorTrackCarryTheTempoPeriod)
{
    // The division is the period in ms and the tempo is the same period in microseconds, so a tick
    // stays 1 ms. For 600 the tempo is 600000 = 0x0927C0; at the upper limit 16777000 = 0xFFFF28
    // still fits in three bytes. Both values are clamped together, or the playing speed would
    // change.
    struct Case {
        int16_t period;
        uint16_t division;
        Bytes tempo;
    } cases[] = {
        {500, 500, {0x07, 0xA1, 0x20}},
        {600, 600, {0x09, 0x27, 0xC0}},
        {1, 1, {0x00, 0x03, 0xE8}},
        // The division cannot be 0 (or negative), nor can the tempo's 3
        // bytes hold more than 16777 ms a quarter.
        {0, 1, {0x00, 0x03, 0xE8}},
        {-5, 1, {0x00, 0x03, 0xE8}},
        {16777, 16777, {0xFF, 0xFF, 0x28}},
        {20000, 16777, {0xFF, 0xFF, 0x28}},
        {32767, 16777, {0xFF, 0xFF, 0x28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        // The field is written directly, so the record meets the period just as listed, 0 and
        // negative values included.
        song.playback.tempoPeriod = c.period;
        MIDIPlayRecord record(&song);
        const Bytes file = record.FileBytes();
        ASSERT_EQ(file.size(), 14u + 19u) << "no events: the header and the conductor only";
        // The header announces 6 bytes: format 1, one track and the division. The conductor's
        // length of 11 is 7 bytes of tempo event plus 4 of end of track.
        const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, uint8_t(c.division >> 8),
                                uint8_t(c.division), 'M', 'T', 'r', 'k', 0, 0, 0, 11, 0x00, 0xFF, 0x51, 0x03,
                                c.tempo[0], c.tempo[1], c.tempo[2], 0x00, 0xFF, 0x2F, 0x00};
        EXPECT_EQ(file, expected);
    }
}

TEST_F(MIDIPlayRecordTest, TrackHeadsNameKeyMeterAndProgram)
{
    // The key's first number is 1 for major and 2 for minor; its second counts sharps, or flats
    // from 8 up, so 8 + 4 is written as -4, or 0xFC. The meter's last number is the beat's length
    // with a quarter as 16, and the file wants 24 clocks a quarter: a 6/8 beat of 24 gives 24 x 24
    // / 16 = 36. The denominator goes out as its power of two, and the program is the instrument
    // less one.
    struct Case {
        const char* name;
        KeyDefinition key;
        MeterDefinition meter;
        int32_t instrument;
        Bytes head;   // key signature, time signature and program change
    } cases[] = {
        {"C major 4/4 piano", {1, 0}, {4, 4, 4, 16}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xC0, 0}},
        {"three sharps minor 3/4", {2, 3}, {3, 4, 3, 16}, 41,
         {0, 0xFF, 0x59, 2, 3, 1, 0, 0xFF, 0x58, 4, 3, 2, 24, 8, 0, 0xC0, 40}},
        {"four flats 6/8", {1, 8 + 4}, {6, 8, 2, 24}, 1,
         {0, 0xFF, 0x59, 2, 0xFC, 0, 0, 0xFF, 0x58, 4, 6, 3, 36, 8, 0, 0xC0, 0}},
        {"6/4 counted in two", {1, 0}, {6, 4, 2, 48}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 6, 2, 72, 8, 0, 0xC0, 0}},
        {"common time", {1, 0}, {kCommonTimeGlyph, 4, 4, 16}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xC0, 0}},
        {"cut time", {1, 0}, {kCutTimeGlyph, 2, 2, 32}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 2, 1, 48, 8, 0, 0xC0, 0}},
        {"3/1", {1, 0}, {3, 1, 3, 64}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 3, 0, 96, 8, 0, 0xC0, 0}},
        // A custom key (32) is no MIDI key: C major, or readers refuse the file.
        {"custom key", {1, kCustomKeySignature}, {4, 4, 4, 16}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xC0, 0}},
        {"custom key in minor", {2, kCustomKeySignature}, {4, 4, 4, 16}, 1,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xC0, 0}},
        // Instrument 129 would be program 128, past the byte's 7 bits; the
        // percussion kit's 16385 cut to a byte would read as program 0.
        {"instrument 129", {1, 0}, {4, 4, 4, 16}, 129,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8}},
        {"instrument 0", {1, 0}, {4, 4, 4, 16}, 0,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8}},
        {"instrument 16385 on channel 0", {1, 0}, {4, 4, 4, 16}, 16385,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8}},
        {"instrument 128", {1, 0}, {4, 4, 4, 16}, 128,
         {0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xC0, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is made before the staff is changed, so the expected heads appear only if the
        // staff is read after construction.
        MIDIPlayRecord record(&song);
        staff->key = c.key;
        staff->meter = c.meter;
        staff->instrument = c.instrument;
        staff->midiChannel = 0;
        // A channel without events gets no track, so one note is needed to have a head to look at.
        OnAt(record, 0, 180, 0);
        Bytes expected = c.head;
        // The note follows the head at delta 0, then comes the end of track. Where the instrument
        // has no program, the note comes straight after the time signature.
        const Bytes note = {0, 0x90, uint8_t(PitchToMidiNote(180)), 90, 0, 0xFF, 0x2F, 0};
        expected.insert(expected.end(), note.begin(), note.end());
        EXPECT_EQ(FirstTrackBody(record.FileBytes()), expected);
    }
}

TEST_F(MIDIPlayRecordTest, ASongWithoutStavesWritesCMajorIn44)
{
    Song empty;
    empty.SetTempoPeriod(500);
    MIDIPlayRecord record(&empty);
    OnAt(record, 0, 180, 14);
    const Bytes body = FirstTrackBody(record.FileBytes());
    ASSERT_GE(body.size(), 14u);
    // Only the first 14 bytes are compared: 6 of key signature and 8 of time signature. What
    // follows them is left open here.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 14), (Bytes{0, 0xFF, 0x59, 2, 0, 0, 0, 0xFF, 0x58, 4, 4, 2, 24, 8}));
}

TEST_F(MIDIPlayRecordTest, TracksFollowInChannelOrderAndEachLengthCountsItsBytes)
{
    MIDIPlayRecord record(&song);
    // The notes are added out of channel order, so the order of the tracks cannot come from the
    // order of the calls.
    OnAt(record, 0, 180, 9);
    OnAt(record, 0, 182, 1);
    OnAt(record, 0, 188, 14);
    const Bytes file = record.FileBytes();
    ASSERT_GE(file.size(), 14u);
    // Byte 11 is the low byte of the header's track count.
    EXPECT_EQ(file[11], 4) << "the conductor and three channel tracks";
    std::vector<int> statuses;
    size_t at = 14;
    while (at + 8 <= file.size()) {
        ASSERT_EQ(Bytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4)),
                  (Bytes{'M', 'T', 'r', 'k'}));
        const uint32_t length = (uint32_t(file[at + 4]) << 24) | (uint32_t(file[at + 5]) << 16) |
                                (uint32_t(file[at + 6]) << 8) | file[at + 7];
        ASSERT_LE(at + 8 + length, file.size());
        // The last 4 bytes inside the counted length must be the end of track; a length that is
        // too short or too long would move this window off it.
        const Bytes end(file.begin() + static_cast<long>(at + 8 + length - 4),
                        file.begin() + static_cast<long>(at + 8 + length));
        EXPECT_EQ(end, (Bytes{0, 0xFF, 0x2F, 0})) << "each length ends at its end of track";
        // The conductor at 14 holds no notes and is skipped. In the others the last 8 bytes are a
        // 4-byte note event and the 4-byte end of track, so the status is one byte past the note's
        // delta. This counts on the delta being 0, which takes a single byte.
        if (at > 14)
            statuses.push_back(file[at + 8 + length - 8 + 1] & 0x0F);
        at += 8 + length;
    }
    // The walk has to end exactly at the file's end, with no bytes left over.
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(statuses, (std::vector<int>{1, 9, 14}));
}

TEST_F(MIDIPlayRecordTest, FinishHandsOverTheFileBytes)
{
    MIDIPlayRecord record(&song);
    OnAt(record, 0, 180, 0);
    uint32_t length = 0;
    // The caller owns the array Finish returns and frees it with delete[]; its size comes back
    // only through the pointer argument.
    uint8_t* bytes = record.Finish(&length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + length), record.FileBytes());
    delete[] bytes;
}

TEST_F(MIDIPlayRecordTest, WithoutSlotsAdvanceEndsAtOnce)
{
    MIDIPlayRecord record(&song);
    // True means the record has reached its end, so a loop that advances until then stops at once
    // for a song without slots, and for no song at all.
    EXPECT_TRUE(record.Advance(0, 0));
    MIDIPlayRecord none(nullptr);
    EXPECT_TRUE(none.Advance(0, 0));
    // Even without a song the file has its 14-byte header and 19-byte conductor track.
    EXPECT_EQ(none.FileBytes().size(), 33u);
}
