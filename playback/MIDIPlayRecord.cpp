// The MIDI play record: off-line stepping that writes each channel's note
// events with their delta times, and the Standard MIDI File made of them.

#include "playback/MIDIPlayRecord.h"

#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace CantavoCore {

namespace {

constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kNoteOffStatus = 0x80;
// A quarter note's tempo in microseconds must fit the tempo event's 3 bytes.
constexpr int32_t kLongestFilePeriod = 16777;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int32_t bytes)
{
    for (int32_t shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendTag(std::vector<uint8_t>& out, const char (&tag)[5])
{
    AppendBigEndian(out, MakeTag(tag), 4);
}

// sf and mi of the key signature event: a key MIDI cannot name (a custom
// key, or a value outside -7 to 7) is written as C major, since readers
// refuse the file otherwise.
// The staff that plays on a channel; the first staff for a channel no
// staff plays on (the chord symbols').
const Staff* StaffOfChannel(const Song* song, int32_t channel)
{
    if (!song)
        return nullptr;
    for (const Staff* staff : song->staves)
        if (staff && staff->midiChannel == channel)
            return staff;
    return song->GetStaff(0);
}

std::pair<int8_t, uint8_t> FileKeySignature(const Staff* staff)
{
    if (!staff || staff->key.keySignature > 15)
        return {0, 0};
    const int32_t count = staff->key.keySignature & 7;
    const int8_t sharps = static_cast<int8_t>((staff->key.keySignature & 8) ? -count : count);
    return {sharps, static_cast<uint8_t>(staff->key.scale == 1 ? 0 : 1)};
}

struct FileMeter {
    uint8_t numerator = 4;
    uint8_t denominatorPower = 2;
    uint8_t clocksPerBeat = 24;
};

bool operator==(const FileMeter& a, const FileMeter& b)
{
    return a.numerator == b.numerator && a.denominatorPower == b.denominatorPower && a.clocksPerBeat == b.clocksPerBeat;
}

FileMeter FileTimeSignature(const MeterDefinition& meter)
{
    FileMeter out;
    const auto [numerator, denominator] = FiguresOf(meter);
    out.numerator = static_cast<uint8_t>(numerator);
    uint8_t power = 0;
    if (denominator >= 2) {
        power = 1;
        while (power < 8 && (1 << power) < denominator)
            ++power;
    }
    out.denominatorPower = power;
    out.clocksPerBeat = static_cast<uint8_t>(meter.beatValueIn64ths * 3 / 2);
    return out;
}

// Where a tick of the song sounds, in ms from its first beat.
int64_t PlayedMsAt(Song* song, int32_t tick)
{
    BeatTable* table = song ? song->beatTable : nullptr;
    if (!table || tick <= 0)
        return 0;
    const int beat = std::max(table->FindBeatAtTick(tick), 1);
    return table->GetElapsedMs(beat, tick - table->GetBeatStartTick(beat), 1);
}

// The file's quarter, in ms: the quarter as the song plays it, which is its
// beat's whole ms scaled to a quarter (in 6/8 at 333 ms a quarter each
// eighth beat lasts 166 ms, a quarter of 332), so that a tick stays a
// millisecond and every beat reads its written length; the song's own
// period when the beat's ms make no whole quarter.
int32_t PlayedQuarterMs(Song* song)
{
    const int32_t period = song ? song->playback.tempoPeriod : 500;
    BeatTable* table = song ? song->beatTable : nullptr;
    if (!table)
        return period;
    // The beat's ms as the beat table times it: the period times the beat
    // value over 16, cut.
    const int64_t beatValue = table->GetBeatValue(1);
    const int64_t beatMs = int64_t{period} * beatValue / 16;
    if (beatMs <= 0 || beatValue <= 0 || beatMs * 16 % beatValue != 0)
        return period;
    return static_cast<int32_t>(beatMs * 16 / beatValue);
}

// A song that opens with a pickup (a first measure shorter than its meter's)
// writes that measure in a meter of its own, the pickup's length over the
// meter's note value or a shorter one, as notation programs do, so that a
// reader bars the music from the pickup's end; `at` is where the first bar
// line stands, in the file's ticks. A pickup that ends inside a beat stands
// in the song behind a hidden rest (its measures hold whole beats): the file
// leaves that silence out, starting `pad` ms into the performance, and its
// first measure is the pickup's own length. Nothing without a pickup.
struct FilePickup {
    FileMeter meter;
    uint32_t at = 0;
    uint32_t pad = 0;
};
std::optional<FilePickup> FilePickupOf(Song* song, Staff* staff, const FileMeter& kept)
{
    if (!staff)
        return std::nullopt;
    MeterDefinition meter;
    staff->GetMeterAt(&meter, 1);
    // A bar line at time 0 (a start repeat before the pickup) ends no
    // measure: the pickup ends at the first bar line after it.
    StaffItem* bar = staff->firstItem;
    int32_t start = -1;
    for (; bar && !(bar->kind == kStaffItemBar && bar->GetTime() > 0); bar = bar->next)
        if (start < 0 && IsNoteOrRestKind(bar->kind) && !bar->IsGrace()
            && !(bar->IsMeasureFiller() && (bar->flags & kItemHidden)))
            start = bar->GetTime();
    if (!bar || bar->GetTime() <= 0 || bar->GetTime() >= meter.MeasureTicks())
        return std::nullopt;
    start = std::clamp(start, 0, bar->GetTime() - 1);
    const int32_t ticks = bar->GetTime() - start;
    if (ticks % kTicksPerSixtyFourth != 0)
        return std::nullopt;
    const int32_t sixtyFourths = ticks / kTicksPerSixtyFourth;
    int32_t power = std::max<int32_t>(kept.denominatorPower, 1);
    while (power < 6 && sixtyFourths % (64 >> power) != 0)
        ++power;
    const int32_t numerator = sixtyFourths / (64 >> power);
    if (sixtyFourths % (64 >> power) != 0 || numerator < 1 || numerator > 255)
        return std::nullopt;
    FilePickup pickup;
    pickup.meter = {static_cast<uint8_t>(numerator), static_cast<uint8_t>(power), kept.clocksPerBeat};
    const int64_t padMs = PlayedMsAt(song, start);
    pickup.pad = static_cast<uint32_t>(padMs);
    pickup.at = static_cast<uint32_t>(std::max<int64_t>(PlayedMsAt(song, bar->GetTime()) - padMs, 0));
    return pickup;
}

void AppendTimeSignature(std::vector<uint8_t>& out, uint32_t delta, const FileMeter& meter)
{
    uint8_t bytes[4] = {};
    EncodeVariableLength(delta, bytes);
    int32_t length = 0;
    ReadVariableLength(bytes, &length);
    out.insert(out.end(), bytes, bytes + length);
    out.insert(out.end(), {0xFF, 0x58, 0x04, meter.numerator, meter.denominatorPower, meter.clocksPerBeat, 8});
}

// The meter changes of a staff, each at the song's time it sounds at (in
// ms), the opening one at 0; a change to the meter in force is none.
struct MeterChange {
    int64_t ms = 0;
    FileMeter meter;
};
std::vector<MeterChange> MeterChangesOf(Song* song, Staff* staff)
{
    std::vector<MeterChange> changes{{0, FileMeter{}}};
    if (!staff)
        return changes;
    // A staff without time signature items plays in its meter.
    changes.front().meter = FileTimeSignature(staff->meter);
    bool first = true;
    for (StaffItem* item = staff->firstItem; item; item = item->next) {
        if (item->kind != kStaffItemTimeSignature)
            continue;
        MeterDefinition meter;
        item->GetMeter(&meter);
        if (first) {
            first = false;  // the opening one
            changes.front().meter = FileTimeSignature(ValidMeterOr44(meter));
            continue;
        }
        const FileMeter written = FileTimeSignature(ValidMeterOr44(meter));
        const int64_t ms = PlayedMsAt(song, item->GetTime());
        if (written == changes.back().meter)
            continue;
        if (ms <= changes.back().ms)
            changes.back().meter = written;
        else
            changes.push_back({ms, written});
    }
    return changes;
}

// The meter in force at a song's time.
FileMeter MeterInForce(const std::vector<MeterChange>& changes, int64_t ms)
{
    FileMeter meter = changes.front().meter;
    for (const MeterChange& change : changes)
        if (change.ms <= ms)
            meter = change.meter;
    return meter;
}

// The time signatures of a file, each at its MIDI time.
struct FileMeterAt {
    int64_t at = 0;
    FileMeter meter;
};
void AddFileMeter(std::vector<FileMeterAt>& list, int64_t at, const FileMeter& meter)
{
    at = std::max<int64_t>(at, list.empty() ? 0 : list.back().at);
    if (!list.empty() && list.back().at == at) {
        list.back().meter = meter;
        if (list.size() >= 2 && list[list.size() - 2].meter == meter)
            list.pop_back();
        return;
    }
    if (list.empty() || !(list.back().meter == meter))
        list.push_back({at, meter});
}

// The delta time of a packed event: its first four bytes.
uint32_t DeltaOf(uint64_t packed)
{
    uint8_t bytes[8];
    std::memcpy(bytes, &packed, sizeof bytes);
    return ReadVariableLength(bytes);
}

} // namespace

MIDIPlayRecord::MIDIPlayRecord(Song* from)
{
    offLine = 1;
    // It writes; nothing of it may reach the sampler.
    synth = nullptr;
    song = from;
    if (song)
        song->AssignMidiChannels();
    nextEventTime = kPlayTimeNone;
    secondaryNextTime = kPlayTimeNone;
    running = 1;
}

// ---- stepping ---------------------------------------------------------------------------------

bool MIDIPlayRecord::Advance(uint32_t elapsed, uint32_t)
{
    if (!song || m_slots.empty())
        return true;
    now = elapsed;
    const bool stoppedAtEntry = nextEventTime == kPlayTimeStopped;
    if (!stoppedAtEntry && running)
        StepDueSlots(elapsed);
    if (secondaryNextTime != kPlayTimeStopped && secondaryNextTime <= now && secondaryRunning)
        SecondaryStep(now);
    // The performance ends in this step: the tracks end with the song's
    // last beat, its last rests included (or here, when that lies before).
    if (!running && !m_ended) {
        m_ended = true;
        m_endTime = std::max<int64_t>(now, beatsEndTime);
    }
    return stoppedAtEntry || (secondaryNextTime == kPlayTimeStopped && secondaryRunning) || !running;
}

uint32_t MIDIPlayRecord::NoteOn(int32_t pitch, int32_t velocity, int32_t channel, int32_t, int32_t)
{
    AppendEvent(channel, kNoteOnStatus, PitchToMidiNote(static_cast<uint16_t>(pitch)), velocity);
    return static_cast<uint32_t>(pitch) * 65536u + static_cast<uint32_t>(channel & 0xFFFF);
}

void MIDIPlayRecord::NoteOff(int32_t, int32_t, uint32_t) {}

void MIDIPlayRecord::NoteOffHandle(uint32_t) {}

void MIDIPlayRecord::NoteOffChannel(uint32_t handle, int32_t, int32_t channel)
{
    AppendEvent(channel, kNoteOffStatus, PitchToMidiNote(static_cast<uint16_t>(handle / 65536u)), 0);
}

void MIDIPlayRecord::AppendEvent(int32_t channel, uint8_t status, int32_t note, int32_t velocity)
{
    // Data bytes hold 7 bits: a note MIDI cannot name is left out, as is an
    // event on a channel the file has no track for.
    if (note < 0 || note > 127 || channel < 0 || channel > 15)
        return;
    const int64_t time = now;   // the export's offline base is 0
    int64_t& last = channelTimes[static_cast<size_t>(channel)];
    const uint32_t delta = static_cast<uint32_t>(std::clamp<int64_t>(time - last, 0, 0x0FFFFFFF));
    last = time;
    const uint8_t vel = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
    channelEvents[static_cast<size_t>(channel)].push_back(
        PackEvent(delta, static_cast<uint8_t>(status + channel), static_cast<uint8_t>(note), vel));
}

int64_t MIDIPlayRecord::PickupPad()
{
    if (m_pad < 0) {
        Staff* first = song ? song->GetStaff(0) : nullptr;
        MeterDefinition opening;
        if (first)
            first->GetMeterAt(&opening, 1);
        const std::optional<FilePickup> pickup =
            leadIn == 0 ? FilePickupOf(song, first, FileTimeSignature(opening)) : std::nullopt;
        m_pad = pickup ? pickup->pad : 0;
    }
    return m_pad;
}

void MIDIPlayRecord::SetStartTime(uint32_t ms)
{
    // A jump: the channel times move back with the clock, so that the next
    // delta counts from the last event written.
    now = static_cast<uint32_t>(::GetNotationOfflineSteps());
    // A jump back to the start (a start repeat before the pickup, a D.C.)
    // goes to the pickup's first note: the silence before it is left out
    // on every pass, as it is at the start.
    const int64_t from = std::max<int64_t>(ms, PickupPad());
    if (m_passes.empty())
        m_passes.push_back({});
    Pass& left = m_passes.back();
    left.songTo = now;
    const int64_t midiAt = left.midiFrom + (static_cast<int64_t>(now) - left.songFrom);
    m_passes.push_back({from, midiAt, INT64_MAX});
    const int64_t shift = from - static_cast<int64_t>(now);
    for (int64_t& time : channelTimes)
        time += shift;
    offLine = 1;
    nextEventTime = ms;
    secondaryBase = ms;
    slotTime = ms;
}

uint32_t MIDIPlayRecord::GetChannelTime(int32_t channel)
{
    if (channel < 0 || channel > 15)
        return 0;
    return static_cast<uint32_t>(std::max<int64_t>(0, channelTimes[static_cast<size_t>(channel)]));
}

void MIDIPlayRecord::SetChannelTime(uint32_t time, int32_t channel)
{
    if (channel >= 0 && channel < 16)
        channelTimes[static_cast<size_t>(channel)] = time;
}

// ---- the file ---------------------------------------------------------------------------------

uint64_t MIDIPlayRecord::PackEvent(uint32_t delta, uint8_t status, uint8_t note, uint8_t velocity)
{
    uint8_t bytes[8] = {};
    EncodeVariableLength(delta, bytes);
    bytes[4] = status;
    bytes[5] = note;
    bytes[6] = velocity;
    uint64_t packed = 0;
    std::memcpy(&packed, bytes, sizeof packed);
    return packed;
}

void MIDIPlayRecord::AppendPackedEvent(std::vector<uint8_t>& out, uint64_t event)
{
    uint8_t bytes[8];
    std::memcpy(bytes, &event, sizeof bytes);
    for (int32_t i = 0; i < 4; ++i) {
        out.push_back(bytes[i]);
        if (!(bytes[i] & 0x80))
            break;
    }
    out.insert(out.end(), bytes + 4, bytes + 7);
}

uint16_t MIDIPlayRecord::FilePeriod(int32_t songPeriod)
{
    return static_cast<uint16_t>(std::clamp(songPeriod, 1, kLongestFilePeriod));
}

std::vector<uint8_t> MIDIPlayRecord::FileBytes()
{
    Staff* first = song ? song->GetStaff(0) : nullptr;
    const uint16_t period = FilePeriod(PlayedQuarterMs(song));
    int32_t tracks = 1;
    for (const std::vector<uint64_t>& events : channelEvents)
        if (!events.empty())
            ++tracks;

    std::vector<uint8_t> out;
    AppendTag(out, "MThd");
    AppendBigEndian(out, 6, 4);
    AppendBigEndian(out, 1, 2);
    AppendBigEndian(out, static_cast<uint32_t>(tracks), 2);
    AppendBigEndian(out, period, 2);

    AppendTag(out, "MTrk");
    AppendBigEndian(out, 11, 4);
    out.insert(out.end(), {0x00, 0xFF, 0x51, 0x03});
    AppendBigEndian(out, static_cast<uint32_t>(period) * 1000u, 3);
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});

    // The first staff's meters: at 0 the first (a pickup's own, where
    // there is one), then each change at its MIDI time on every pass.
    const std::vector<MeterChange> changes = MeterChangesOf(song, first);
    // A lead-in (a piece that opens with a slashed grace) comes before any
    // measure: the file keeps the first meter then.
    const std::optional<FilePickup> pickup =
        leadIn == 0 ? FilePickupOf(song, first, changes.front().meter) : std::nullopt;
    const int64_t pad = pickup ? pickup->pad : 0;
    // The pickup's meter opens the first pass only: played again after a
    // jump back, it completes the measure the jump left.
    const FileMeter opening = pickup ? pickup->meter : changes.front().meter;
    std::vector<FileMeterAt> meters;
    AddFileMeter(meters, 0, opening);
    if (pickup)
        AddFileMeter(meters, pickup->at, MeterInForce(changes, pad + pickup->at));
    const std::vector<Pass> passes = m_passes.empty() ? std::vector<Pass>{Pass{}} : m_passes;
    for (size_t p = 0; p < passes.size(); ++p) {
        const Pass& pass = passes[p];
        if (p > 0)
            AddFileMeter(meters, pass.midiFrom - pad, MeterInForce(changes, pass.songFrom));
        for (const MeterChange& change : changes)
            if (change.ms > pass.songFrom && change.ms < pass.songTo && (p > 0 || !pickup || change.ms > pad + pickup->at))
                AddFileMeter(meters, pass.midiFrom + (change.ms - pass.songFrom) - pad, change.meter);
    }
    for (int32_t channel = 0; channel < 16; ++channel) {
        // Copied out first: the record's lists stay as they are.
        const std::vector<uint64_t> events = channelEvents[static_cast<size_t>(channel)];
        if (events.empty())
            continue;
        AppendTag(out, "MTrk");
        const size_t lengthAt = out.size();
        AppendBigEndian(out, 0, 4);
        const size_t start = out.size();
        // Each track in the key of the staff it plays.
        const auto [sharps, minor] = FileKeySignature(StaffOfChannel(song, channel));
        out.insert(out.end(), {0x00, 0xFF, 0x59, 0x02, static_cast<uint8_t>(sharps), minor});
        AppendTimeSignature(out, 0, meters.front().meter);
        // A program MIDI cannot name (the percussion kit's 129 and beyond,
        // or none) is left out, judged before it is cut to a byte.
        const int32_t program = (song ? song->GetProgramForChannel(channel) : 1) - 1;
        if (program >= 0 && program <= 127)
            out.insert(out.end(), {0x00, static_cast<uint8_t>(0xC0 + channel), static_cast<uint8_t>(program)});
        // After a pickup the song's meter starts at the first bar line;
        // the silence before a pickup's first note is left out.
        uint32_t played = 0;  // the performance's time of the event
        uint32_t now = 0;     // the file's time of the last event written
        size_t nextMeter = 1;
        const auto writeMetersTo = [&](int64_t time, bool inclusive) {
            for (; nextMeter < meters.size() && (meters[nextMeter].at < time || (inclusive && meters[nextMeter].at == time));
                 ++nextMeter) {
                const uint32_t at = static_cast<uint32_t>(meters[nextMeter].at);
                AppendTimeSignature(out, at - now, meters[nextMeter].meter);
                now = at;
            }
        };
        for (uint64_t event : events) {
            played += DeltaOf(event);
            const uint32_t at = played > pad ? played - static_cast<uint32_t>(pad) : 0;
            writeMetersTo(at, true);
            uint8_t bytes[8];
            std::memcpy(bytes, &event, sizeof bytes);
            AppendPackedEvent(out, PackEvent(at - now, bytes[4], bytes[5], bytes[6]));
            now = at;
        }
        // The end of the track falls at the song's end, after its last rests.
        const uint32_t tail =
            m_ended ? static_cast<uint32_t>(std::clamp<int64_t>(m_endTime - channelTimes[static_cast<size_t>(channel)],
                                                                0, 0x0FFFFFFF))
                    : 0;
        // The meters of the rests after the track's last note.
        const uint32_t end = now + tail;
        writeMetersTo(end, false);
        AppendPackedEvent(out, PackEvent(end - now, 0xFF, 0x2F, 0x00));
        const uint32_t length = static_cast<uint32_t>(out.size() - start);
        for (int32_t i = 0; i < 4; ++i)
            out[lengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    return out;
}

uint8_t* MIDIPlayRecord::Finish(uint32_t* length)
{
    const std::vector<uint8_t> bytes = FileBytes();
    auto* array = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), array);
    if (length)
        *length = static_cast<uint32_t>(bytes.size());
    return array;
}

} // namespace CantavoCore
