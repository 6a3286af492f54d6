/*
 * Keeps one record a beat, with its x, meter, tempo, start time and system, and answers layout,
 * playback and drawing queries from them. Many lookups grow the table when asked past its end,
 * with meters read from a walk of the active staff's chain. Meter and tempo changes rewrite
 * records in place, after which RecomputeTimes has to sum the start ticks and milliseconds again.
 * Moves of x may wait, as one plain shift or as a move for each block of records; Settle writes
 * both into the records before code that needs final positions.
 */
#include "core/song/BeatTable.h"

#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/music/MeterDefinition.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/StaffContext.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace CantavoCore {

namespace {

// Milliseconds a quarter note lasts: 600 is 100 quarters a minute. It stands in for a missing song
// and for a period of zero or less.
constexpr int kDefaultTempoPeriod = 600;
constexpr int kInitialRecords = 12;
constexpr int kInitialStep = 35;
constexpr float kNumberScale = 1.2f;

int Truncated(double value)
{
    // The test is negated so that a NaN, which fails every comparison, also takes this branch.
    // Casting a double outside the int range is undefined, hence both limits.
    if (!(value > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// A running sum of start times held at the top of its range, so that the
// starts never decrease even for absurd tempos.
uint32_t AddHeld(uint32_t sum, int64_t add)
{
    // The sum is made in 64 bits, and a negative addend counts as nothing.
    const int64_t total = static_cast<int64_t>(sum) + std::max<int64_t>(add, 0);
    return static_cast<uint32_t>(std::min<int64_t>(total, std::numeric_limits<uint32_t>::max()));
}

// Milliseconds of ticks under a tempo period: ticks / (15120 / period) in
// single precision, truncated toward zero.
int TicksToMs(int64_t ticks, int tempoPeriod)
{
    // ValidTempoPeriod returns at least 1, so the division has no zero divisor. A period of 600
    // gives 25.2 ticks a millisecond, so 1000 ticks are 39.68 and come out as 39.
    const float ticksPerMs = static_cast<float>(kTicksPerQuarter) / static_cast<float>(ValidTempoPeriod(tempoPeriod));
    const float ms = static_cast<float>(ticks) / ticksPerMs;
    // As a float the largest int rounds up to 2147483648, so the test must include equality: that
    // value no longer fits an int.
    if (ms >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (ms <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(ms);
}

// The next beat-in-measure number, back to 1 above the beats per measure.
uint8_t CountOn(int previous, int beatsPerMeasure)
{
    // The number is stored in a byte, so it also restarts after 255, however long the measure is.
    // In a measure of four, 3 gives 4 and 4 gives 1.
    const int next = previous + 1;
    return static_cast<uint8_t>(next > beatsPerMeasure || next > 255 ? 1 : next);
}

MeterDefinition SongMeterAt(Song* song, int beat)
{
    MeterDefinition meter;
    if (song)
        song->GetMeterAt(beat, &meter);
    return ValidMeterOr44(meter);
}

int SongTempoPeriod(const Song* song)
{
    return ValidTempoPeriod(song ? song->playback.tempoPeriod : kDefaultTempoPeriod);
}

int SongFirstBeatInMeasure(const Song* song)
{
    // Held to 1 to 255 because the records store this number in a byte and the count starts at 1.
    const int b = song ? song->timing.firstBeatInMeasure : 1;
    return std::clamp(b, 1, 255);
}

// A record rewritten under a meter and tempo: one beat's ticks as its start
// (RecomputeTimes sums them), no time, system or spaces.
void Restart(BeatRecord& record, const MeterDefinition& meter, int tempo)
{
    // x, beatInMeasure, flags, lead-in and width factor are left alone for the callers to set.
    // RewriteFromBeat relies on this: it reads the old flags of its first record after calling
    // here.
    record.beatsPerMeasure = meter.beatsPerMeasure;
    record.beatValue = meter.beatValueIn64ths;
    record.tempoPeriod = static_cast<int16_t>(tempo);
    record.startTick = static_cast<uint32_t>(meter.BeatTicks());
    record.startMs = 0;
    record.systemIndex = 0;
    record.extraSpace = 0;
    record.clefSpace = 0;
    record.meterSpace = 0;
    record.keySpace = 0;
}

} // namespace

// The upper limit is the largest value the records' 16-bit tempo field holds, so results can be
// stored without wrapping.
int ValidTempoPeriod(int tempoPeriod)
{
    if (tempoPeriod <= 0)
        return kDefaultTempoPeriod;
    return std::min(tempoPeriod, 32767);
}

// ---- construction and bulk operations --------------------------------------------

BeatTable::BeatTable(Song* owner) : song(owner)
{
    const MeterDefinition meter = SongMeterAt(song, 1);
    const int tempo = SongTempoPeriod(song);
    const int startX = song ? song->GetSystemHeaderWidth(1) : 0;
    records.reserve(kInitialRecords);
    for (int k = 0; k < kInitialRecords; ++k) {
        BeatRecord record;
        // Record 0 stands before the first counted beat, so records 0 and 1 carry the same number
        // and counting goes on from record 2. With a first beat of 3 in a measure of four the
        // table opens 3, 3, 4, 1, 2.
        if (k == 0)
            record.beatInMeasure = static_cast<uint8_t>(SongFirstBeatInMeasure(song));
        else if (k == 1)
            record.beatInMeasure = records[0].beatInMeasure;
        else
            record.beatInMeasure = CountOn(records.back().beatInMeasure, meter.beatsPerMeasure);
        record.x = startX + kInitialStep * k;
        record.beatsPerMeasure = meter.beatsPerMeasure;
        record.beatValue = meter.beatValueIn64ths;
        record.tempoPeriod = static_cast<int16_t>(tempo);
        records.push_back(record);
    }
    // A song that has staves starts from a fixed width. Otherwise the song's own width is taken,
    // or 35 when there is no song or the value does not fit the 16-bit field.
    if (song && !song->staves.empty()) {
        defaultBeatWidth = 30;
    } else {
        const int width = song ? song->GetDefaultBeatWidth() : 0;
        defaultBeatWidth = static_cast<int16_t>(width > 0 && width <= 32767 ? width : 35);
    }
    // When this is not zero, both drawing methods leave out the number of beat 1.
    firstBeatPartial = static_cast<uint16_t>(song ? std::clamp(song->timing.timingMaximum, 0, 65535) : 0);
}

BeatTable::~BeatTable() = default;

// The record that follows `last` at the table's end. It takes the meter given, the tempo of
// `last`, and an x one unscaled default width further on, whatever width factor `last` has: 500
// and a width of 35 give 535. Start times are not worked out here, so RecomputeTimes must run
// before they are read.
BeatRecord BeatTable::Continue(const BeatRecord& last, const MeterDefinition& meter) const
{
    BeatRecord record;
    record.beatInMeasure = CountOn(last.beatInMeasure, meter.beatsPerMeasure);
    record.beatsPerMeasure = meter.beatsPerMeasure;
    record.beatValue = meter.beatValueIn64ths;
    record.tempoPeriod = last.tempoPeriod;
    record.x = static_cast<decltype(record.x)>(
        std::min<int64_t>(static_cast<int64_t>(last.x) + defaultBeatWidth, std::numeric_limits<decltype(record.x)>::max()));
    return record;
}

// Makes records up to the one after `beat`, because a beat's width is the distance to its
// successor: beat 20 needs 22 records. Growth stops at kMaxRecords, so callers compare the
// returned count with their beat. Appending may reallocate the vector, which invalidates pointers
// and references to records held across the call.
int BeatTable::GrowToBeat(int beat)
{
    if (beat < 0)
        return static_cast<int>(records.size());
    const int wanted = std::min(beat + 2, kMaxRecords);
    if (static_cast<int>(records.size()) >= wanted)
        return static_cast<int>(records.size());
    // A shift pending from an earlier record holds for the records appended
    // after it too, so growing leaves it pending; a width change's move
    // waiting over the last block is taken first, for the new records
    // continue from where the last one stands.
    if (!records.empty())
        SettleBlock((records.size() - 1) / kMoveBlock);
    // An empty table gets a blank record 0, so that the loop has a last record to continue from.
    if (records.empty())
        records.push_back(BeatRecord{});
    // One walk of the active staff serves every record appended here.
    MeterWalk& walk = MeterWalkFor(static_cast<int>(records.size()) - 1);
    const StaffItem* horizon = AheadHorizon();
    while (static_cast<int>(records.size()) < wanted) {
        // The meter is asked for at the last existing record, so a new record takes the meter
        // found for the beat before it.
        const int last = static_cast<int>(records.size()) - 1;
        MeterDefinition meter = walk.At(last, horizon);
        // A restarted walk has caught up with the part of the chain that the put-aside walk
        // already read to its end. `walk` refers to the kept walk, so this assignment replaces it,
        // and the rest of the chain is not read twice. The meter is then asked for again, from the
        // new walk.
        if (horizon && walk.Next() == horizon) {
            walk = m_aheadWalk.walk;
            m_aheadWalk = {};
            horizon = nullptr;
            meter = walk.At(last);
        }
        records.push_back(Continue(records[static_cast<size_t>(last)], ValidMeterOr44(meter)));
    }
    // The last beat the loop asked about. A later request for an earlier beat must start a new
    // walk, since a walk only goes forward.
    m_keptWalk.beat = static_cast<int>(records.size()) - 2;
    return static_cast<int>(records.size());
}

// Gives a walk that can answer for `beat`: the kept one when it still fits, otherwise a new one
// stored in its place. Without reuse, growing beat by beat would read the staff's chain from its
// first item each time. The reference points at the member, so what the caller reads through it is
// remembered.
MeterWalk& BeatTable::MeterWalkFor(int beat)
{
    const Staff* staff = song ? song->GetActiveStaff() : nullptr;
    KeptMeterWalk& kept = m_keptWalk;
    // The staff, its first item and its change counter must all match; otherwise the walk may
    // stand on items that are no longer linked as it read them.
    const bool sameChain = staff && kept.staff == staff && kept.first == staff->firstItem &&
                           kept.generationBeforeAppends == staff->generationBeforeAppends;
    // After a rewrite by the running pass, the kept walk goes on only if the pass has met no beat
    // beyond this one.
    const bool goesOn = sameChain && kept.beat >= 0 && kept.beat <= beat &&
                        (!kept.rewritten || (m_pass && m_pass->Within(beat)));
    if (!goesOn) {
        // A walk begun in this pass that has read the whole chain is put aside before it is
        // overwritten; GrowToBeat can return to it at the horizon.
        if (sameChain && m_pass && kept.start > m_startsBeforePass && kept.walk.PassedAll())
            m_aheadWalk = kept;
        MeterWalk walk(staff ? staff->firstItem : nullptr);
        // When the rewrite came from a time signature within reach, the new walk starts at that
        // item instead of the first one, which spares reading everything before it.
        if (sameChain && kept.rewritten && m_pass && m_pass->BeforeRewriteWithin(beat)) {
            // The walk reads the time signature's meter first.
            StaffItem* at = m_pass->rewrite.at;
            walk = MeterWalk(at, at->previous, MeterDefinition{});
        }
        kept = KeptMeterWalk{};
        if (staff)
            kept = {staff, staff->firstItem, staff->generationBeforeAppends, beat, ++m_meterWalkStarts, false, walk};
    }
    kept.rewritten = false;
    return kept.walk;
}

// The item at which a restarted walk may hand over to the put-aside one, or null when it may not.
// Both walks must have been made over the same staff in the same state, and the pass must be going
// in order.
const StaffItem* BeatTable::AheadHorizon() const
{
    const KeptMeterWalk& ahead = m_aheadWalk;
    const KeptMeterWalk& kept = m_keptWalk;
    if (!m_pass || !m_pass->inOrder || !m_pass->item || !ahead.staff || ahead.staff != kept.staff ||
        ahead.first != kept.first || ahead.generationBeforeAppends != kept.generationBeforeAppends)
        return nullptr;
    // The horizon is the first item after the pass's current one that does not belong to the chord
    // being stepped through.
    StaffItem* horizon = m_pass->item->next;
    while (horizon && horizon->GetChordHead() == m_pass->step)
        horizon = horizon->next;
    return horizon;
}

// The pointer is kept, not the data, so `passed` has to live until EndTimingPass, and what the
// pass notes in it meanwhile is seen here. The number of walk starts so far tells walks begun
// inside this pass from older ones.
void BeatTable::BeginTimingPass(const PassedBeats* passed)
{
    // A rewrite of a pass before is not this one's to vouch for.
    if (m_keptWalk.rewritten)
        m_keptWalk = {};
    m_pass = passed;
    m_startsBeforePass = m_meterWalkStarts;
    m_aheadWalk = {};
}

void BeatTable::EndTimingPass()
{
    // A walk that outlived a rewrite was vouched for by the pass's own notes, which are no longer
    // read from here on.
    if (m_keptWalk.rewritten)
        m_keptWalk = {};
    m_pass = nullptr;
    m_aheadWalk = {};
}

void PassedBeats::Pass(const StaffItem* item)
{
    const int beat = item->beatNumber;
    lowest = std::min(lowest, beat);
    // A time signature reaches one beat further than it stands, matching the way a new record
    // takes the meter of the beat before it. One at beat 5 makes the lowest at most 5 and the
    // highest at least 6.
    highest = std::max(highest, item->kind == kStaffItemTimeSignature ? beat + 1 : beat);
}

void PassedBeats::PassChord(const StaffItem* head)
{
    for (const StaffItem* item = head; item; item = item->GetNextInChord())
        Pass(item);
}

// Asks whether everything passed so far, the current chord and item included, lies from beat 0 to
// `beat`. The current ones are added to a copy, so asking does not change the ranges noted.
bool PassedBeats::Within(int beat) const
{
    PassedBeats now = *this;
    now.PassChord(step);
    if (item)
        now.Pass(item);
    return now.lowest >= 0 && now.highest <= beat;
}

bool PassedBeats::BeforeRewriteWithin(int beat) const
{
    return inOrder && rewrite.at && rewrite.lowest >= 0 && rewrite.highest <= beat;
}

// Carries both walks over the unlinking of one item, so they need not start again.
// `generationBefore` must be the staff's counter from before the change: a walk with another stamp
// is already stale and stays so. A walk passed over here keeps its old stamp and then fails the
// comparison in MeterWalkFor.
void BeatTable::KeepMeterWalkOver(const Staff& staff, const StaffItem* item, StaffItem* before, StaffItem* after,
                                  uint64_t generationBefore)
{
    for (KeptMeterWalk* kept : {&m_keptWalk, &m_aheadWalk}) {
        // A walk of another chain or state, or one from the item itself, is
        // started again when next asked.
        if (kept->staff != &staff || kept->generationBeforeAppends != generationBefore || kept->first == item ||
            item->kind == kStaffItemTimeSignature)
            continue;
        kept->walk.Unlinked(item, before, after);
        kept->generationBeforeAppends = staff.generationBeforeAppends;
    }
}

// Null means a negative beat or one past the size limit. The pointer holds only until the table
// grows again.
BeatRecord* BeatTable::GrownPastEnd(int beat)
{
    if (beat < 0)
        return nullptr;
    if (beat >= static_cast<int>(records.size()))
        EnsureBeats(beat);
    return beat < static_cast<int>(records.size()) ? &records[static_cast<size_t>(beat)] : nullptr;
}

int BeatTable::ScaledWidth(const BeatRecord& record) const
{
    if (record.widthPerMille == 1000)
        return defaultBeatWidth;
    // Truncated toward zero: a factor of 1500 on a default width of 35 gives 52, not 52.5.
    return static_cast<int>(static_cast<double>(record.widthPerMille) * defaultBeatWidth / 1000.0);
}

// Resets the table for an owner but keeps the number of records and their width factors. Restart
// leaves a beat's length in startTick, so RecomputeTimes must follow before times are read.
void BeatTable::Reinitialize(Song* owner)
{
    Settle();
    m_keptWalk = {};
    m_aheadWalk = {};
    song = owner;
    if (records.empty())
        return;
    const MeterDefinition meter = SongMeterAt(song, 1);
    const int first = SongFirstBeatInMeasure(song);
    const int tempo = SongTempoPeriod(song);
    if (song) {
        const int width = song->GetDefaultBeatWidth();
        defaultBeatWidth = static_cast<int16_t>(width > 0 && width <= 32767 ? width : 35);
    }
    double x = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        BeatRecord& record = records[k];
        Restart(record, meter, tempo);
        record.flags = 0;
        record.leadInWidth = 0;
        // Records 0 and 1 share both number and position, so the widths count from record 1 on.
        // With plain widths of 35 the positions run 0, 0, 35, 70.
        if (k <= 1) {
            record.beatInMeasure = static_cast<uint8_t>(first);
            record.x = 0;
        } else {
            record.beatInMeasure = CountOn(records[k - 1].beatInMeasure, meter.beatsPerMeasure);
            record.x = static_cast<int32_t>(x);
        }
        if (k >= 1)
            x = static_cast<int32_t>(x + ScaledWidth(record));
    }
}

void BeatTable::CopyRecordsFrom(const BeatTable& other)
{
    // Moves still pending here belong to the old records; settling first clears them, or they
    // would later be added to the copied ones. Only the records are taken over; owner, default
    // width and partial first beat stay.
    Settle();
    m_keptWalk = {};
    m_aheadWalk = {};
    if (&other != this)
        records = other.records;
}

// Starts a new measure at `beat` and gives every record from there on the new meter, the tempo in
// force at `beat`, and fresh positions laid out by width factor. Times and numbers are provisional
// until RecomputeTimes.
void BeatTable::RewriteFromBeat(int beat, const MeterDefinition& given, bool byPass)
{
    Settle();
    // The kept walk survives only a rewrite made by the running pass, and only if it was begun in
    // that pass; it is marked so that MeterWalkFor checks it before reuse. Any other rewrite drops
    // both walks.
    if (byPass && m_pass && m_keptWalk.staff && m_keptWalk.start > m_startsBeforePass) {
        m_keptWalk.rewritten = true;
    } else {
        m_keptWalk = {};
        m_aheadWalk = {};
    }
    if (records.empty() || beat < 0)
        return;
    const MeterDefinition meter = ValidMeterOr44(given);
    // This read grows the table to hold `beat`, so it has to come before the size check below.
    const int tempo = ValidTempoPeriod(GetTempoPeriod(beat));
    if (song) {
        // The base spacing is that of a quarter beat, 16 sixty-fourths. With a spacing of 40,
        // eighth beats (8) get 20 and half beats (32) get 80.
        const int width = static_cast<int>(song->layout.baseNoteSpacing * (meter.beatValueIn64ths * 0.0625));
        if (width > 0 && width <= 32767)
            defaultBeatWidth = static_cast<int16_t>(width);
    }
    if (beat >= static_cast<int>(records.size()))
        return;
    int32_t x = GetBeatPosition(beat);
    int count = 0;
    for (size_t k = static_cast<size_t>(beat); k < records.size(); ++k) {
        BeatRecord& record = records[k];
        // Starting from 0 makes the first rewritten record beat 1: three beats a measure from beat
        // 5 number beats 5 to 8 as 1, 2, 3, 1.
        count = count + 1 > meter.beatsPerMeasure ? 1 : count + 1;
        record.beatInMeasure = static_cast<uint8_t>(count);
        Restart(record, meter, tempo);
        // The first record keeps its flags and gains the measure start. Later records lose theirs,
        // including pinned positions, tempo changes and the mark left by justifying.
        record.flags = k == static_cast<size_t>(beat) ? static_cast<uint16_t>(record.flags | kBeatMeasureStart) : 0;
        record.x = x;
        x = static_cast<int32_t>(x + ScaledWidth(record));
    }
}

void BeatTable::ApplyMeterAtBeat(const MeterDefinition& given, int beat, bool byPass)
{
    BeatRecord* record = Grown(beat);
    if (!record)
        return;
    const MeterDefinition meter = ValidMeterOr44(given);
    // An unchanged meter must return here, since a rewrite would throw away flags and positions of
    // every later beat.
    if (record->beatValue == meter.beatValueIn64ths && record->beatsPerMeasure == meter.beatsPerMeasure)
        return;
    // At beats 0 and 1 the meter is written in place and positions and flags stay; the numbers in
    // the measure follow at the next RecomputeTimes.
    if (beat > 1) {
        RewriteFromBeat(beat, meter, byPass);
        return;
    }
    for (size_t k = static_cast<size_t>(beat); k < records.size(); ++k) {
        records[k].beatValue = meter.beatValueIn64ths;
        records[k].beatsPerMeasure = meter.beatsPerMeasure;
    }
}

// Mode 0 only marks the beat as a tempo change, mode 1 marks it and sets the tempo of that one
// beat, and mode 2 sets the tempo from the beat to the table's end without a mark. Records
// appended later copy the last one's tempo, so a mode 2 change carries on past the end. A period
// of zero or less still sets the mark in modes 0 and 1.
void BeatTable::ApplyTempoAtBeat(int tempoPeriod, int beat, int mode)
{
    BeatRecord* record = Grown(beat);
    if (!record)
        return;
    if (mode == 0 || mode == 1)
        record->flags |= kBeatTempoChange;
    if (tempoPeriod <= 0)
        return;
    const auto period = static_cast<int16_t>(ValidTempoPeriod(tempoPeriod));
    if (mode == 1) {
        record->tempoPeriod = period;
    } else if (mode == 2) {
        for (size_t k = static_cast<size_t>(beat); k < records.size(); ++k)
            records[k].tempoPeriod = period;
    }
}

// Sums the start of each beat from the lengths of those before it and counts the beats in their
// measures. It must run again after any change of meter, tempo or number of records. Each length
// is cut to whole milliseconds before it is added, and record 0 takes no time.
void BeatTable::RecomputeTimes()
{
    if (records.empty())
        return;
    records[0].startMs = 0;
    records[0].startTick = 0;
    if (records.size() < 2)
        return;
    int tempo = ValidTempoPeriod(records[1].tempoPeriod);
    int value = records[1].beatValue > 0 ? records[1].beatValue : SongMeterAt(song, 1).beatValueIn64ths;
    // The tempo period is that of a quarter, 16 sixty-fourths: 600 with eighth beats of 8 gives
    // 300 ms a beat.
    int64_t period = static_cast<int64_t>(tempo) * value / 16;
    int64_t ticks = static_cast<int64_t>(value) * kTicksPerSixtyFourth;
    uint32_t ms = 0;
    uint32_t tick = 0;
    // One less than the first number, because the loop counts on before it stores.
    int count = SongFirstBeatInMeasure(song) - 1;
    for (size_t k = 1; k < records.size(); ++k) {
        BeatRecord& record = records[k];
        record.startMs = ms;
        record.startTick = tick;
        const int recordTempo = ValidTempoPeriod(record.tempoPeriod);
        // The starts are stored before this, so a change at a beat alters that beat's own length
        // and shows first in the start of the next. A record without a beat value goes on with the
        // one before it.
        if (recordTempo != tempo || (record.beatValue > 0 && record.beatValue != value)) {
            tempo = recordTempo;
            if (record.beatValue > 0)
                value = record.beatValue;
            period = static_cast<int64_t>(tempo) * value / 16;
            ticks = static_cast<int64_t>(value) * kTicksPerSixtyFourth;
        }
        ++count;
        // A measure also restarts at a marked beat, even if the measure before is not full, and
        // after 255, the most the byte holds.
        if (count > record.beatsPerMeasure || count > 255 || (record.flags & kBeatMeasureStart))
            count = 1;
        record.beatInMeasure = static_cast<uint8_t>(count);
        ms = AddHeld(ms, period);
        tick = AddHeld(tick, ticks);
    }
}

void BeatTable::ShiftFrom(int beat, int dx)
{
    Settle();
    if (beat < 0 || dx == 0)
        return;
    // Widths read from a file can be huge: positions hold at the type's ends.
    using Position = decltype(records[0].x);
    for (size_t k = static_cast<size_t>(beat); k < records.size(); ++k)
        records[k].x = static_cast<Position>(
            std::clamp<int64_t>(static_cast<int64_t>(records[k].x) + dx, std::numeric_limits<Position>::min(),
                                std::numeric_limits<Position>::max()));
}

// One cursor for each staff, null for a null staff. The cursors point into the chains, so items
// must not be unlinked between calls.
WidestRunCursor::WidestRunCursor(const Song* song) : m_song(song)
{
    if (m_song)
        for (Staff* staff : m_song->staves)
            m_cursors.push_back(staff ? staff->firstItem : nullptr);
}

// The greatest width of neighbouring items other than notes and rests, over all staves, in beats
// `from` to `to` inclusive. Items of 20, 5 and 15, then a note, then one of 12 give 40. Callers
// should ask for rising ranges: the cursors then move forward only.
int32_t WidestRunCursor::Widest(int from, int to)
{
    if (!m_song)
        return 0;
    // A range that starts before the last one needs items already passed, so every cursor goes
    // back to its staff's first item.
    if (from < m_lastFrom) {
        for (size_t k = 0; k < m_cursors.size(); ++k)
            m_cursors[k] = m_song->staves[k] ? m_song->staves[k]->firstItem : nullptr;
    }
    m_lastFrom = from;
    int64_t widest = 0;
    for (size_t k = 0; k < m_cursors.size(); ++k) {
        StaffItem*& cursor = m_cursors[k];
        // A cursor is null where its staff is.
        const Staff* staff = k < m_song->staves.size() ? m_song->staves[k] : nullptr;
        // Items before the range were passed over by the earlier ranges.
        while (cursor && cursor->beatNumber < from) {
            PrefetchChainAhead(*staff, cursor);
            cursor = cursor->GetNext();
        }
        // The range is read with a pointer of its own and the cursor stays at the range's start,
        // because the next range may overlap this one.
        int64_t run = 0;
        for (StaffItem* item = cursor; item && item->beatNumber <= to; item = item->GetNext()) {
            PrefetchChainAhead(*staff, item);
            if (IsNoteOrRestKind(item->kind))
                run = 0;
            else
                widest = std::max(widest, run += std::max(item->width, 0));
        }
    }
    return static_cast<int32_t>(std::min<int64_t>(widest, std::numeric_limits<int32_t>::max()));
}

// Spreads the beats between pinned ones evenly. Pinned beats keep their x, and so do beats after
// the last pinned one.
void BeatTable::SpaceFreeBeats()
{
    Settle();
    const int count = static_cast<int>(records.size());
    if (count < 2)
        return;
    WidestRunCursor widestRun(song);
    int32_t running = records[1].x;
    int32_t anchor = 0;
    int k = 1;
    while (k < count) {
        if (records[static_cast<size_t>(k)].flags & kBeatFixed) {
            running = anchor = records[static_cast<size_t>(k)].x;
            ++k;
            continue;
        }
        int j = k + 1;
        while (j < count && !(records[static_cast<size_t>(j)].flags & kBeatFixed))
            ++j;
        if (j >= count)
            return;  // no pinned beat follows: the rest keep their positions
        const int32_t items = widestRun.Widest(k - 1, j);
        // The room from the last pinned beat to the next, less the widest run of signs, is shared
        // among the free beats and the last gap, at least 10 each. From 100 at beat 4 to 320 at
        // beat 8 with 20 of signs, the step is 200 / 4 = 50, so beats 5 to 7 stand at 150, 200 and
        // 250, each further right by the extra space summed so far.
        const int32_t step = std::max<int32_t>((records[static_cast<size_t>(j)].x - anchor - items) / (j - k + 1), 10);
        for (; k < j; ++k) {
            BeatRecord& record = records[static_cast<size_t>(k)];
            running += step + record.extraSpace;
            record.x = running;
        }
    }
}

// Stretches or shrinks the beats after `firstBeat` up to `lastBeat` by `delta` in all; the first
// beat stays and everything later moves along.
void BeatTable::JustifyBeats(int firstBeat, int lastBeat, int delta)
{
    SettleBlocks();
    const int a = std::max(firstBeat, 1);
    int b = lastBeat < a ? a + 1 : lastBeat;
    EnsureBeats(b);
    b = std::min(b, static_cast<int>(records.size()) - 1);
    if (b <= a)
        return;
    // The absolute value is taken in 64 bits, since that of the smallest int does not fit an int.
    const int64_t budget = std::llabs(static_cast<int64_t>(delta));
    // The quotient is cut toward zero and the rest given out one unit a beat from the left. A
    // delta of 10 over beats 5 to 8 gives shares 3, 3, 2 and 2, which move the beats by 3, 6, 8
    // and 10.
    const int q = delta / (b - a);
    // Each beat's share moves it and every later beat. The shares are
    // gathered first, the beats up to b moved in one pass and the later ones
    // by the whole delta given out, left pending while shifts are deferred:
    // moving the rest of the table for every beat, or for every system,
    // made breaking a long song into systems quadratic. The beats up to b
    // move as they are stored: a shift pending among them is added when it
    // is applied.
    std::vector<int64_t> shares(static_cast<size_t>(b - a), 0);
    const auto share = [&](int k) -> int64_t& { return shares[static_cast<size_t>(k - a - 1)]; };
    int64_t given = 0;
    bool stopped = false;
    for (int k = a + 1; k <= b && given < budget; ++k) {
        BeatRecord& record = records[static_cast<size_t>(k)];
        // A beat already justified ends the sharing, and what is left of the delta is not given
        // out; later beats then move only by what was given.
        if (record.flags & kBeatJustified) {
            stopped = true;
            break;
        }
        record.flags |= kBeatJustified;
        share(k) += q;
        given += std::abs(q);
    }
    const int unit = delta < 0 ? -1 : 1;
    while (!stopped && given < budget) {
        for (int k = a + 1; k <= b && given < budget; ++k) {
            share(k) += unit;
            ++given;
        }
    }
    int64_t shift = 0;
    for (int k = a + 1; k <= b; ++k) {
        shift += share(k);
        records[static_cast<size_t>(k)].x = static_cast<int32_t>(records[static_cast<size_t>(k)].x + shift);
    }
    if (m_deferShifts)
        DeferShiftFrom(b + 1, static_cast<int>(shift));
    else
        ShiftFrom(b + 1, static_cast<int>(shift));
}

// ---- per-beat setters --------------------------------------------------------------

void BeatTable::SetBeatInMeasure(int beat, int value)
{
    if (BeatRecord* record = Grown(beat))
        record->beatInMeasure = static_cast<uint8_t>(value);
}

void BeatTable::SetBeatValue(int beat, int sixtyFourths)
{
    if (BeatRecord* record = Grown(beat))
        record->beatValue = static_cast<int16_t>(sixtyFourths);
}

void BeatTable::SetBeatLeadIn(int beat, int width)
{
    if (BeatRecord* record = Grown(beat))
        record->leadInWidth = static_cast<int16_t>(width);
}

void BeatTable::SetBeatSystem(int system, int beat)
{
    if (BeatRecord* record = Grown(std::max(beat, 1)))
        record->systemIndex = static_cast<uint32_t>(system);
}

void BeatTable::SetBeatSystems(int system, int from, int to)
{
    // The range is half open: 3 to 6 writes beats 3, 4 and 5. An empty or reversed range writes
    // nothing.
    if (from >= to)
        return;
    // Each staff's placement records every beat: records the table holds
    // already are written in place, the others grow it as one by one.
    if (from >= 0 && std::max(to - 1, 1) < static_cast<int>(records.size())) {
        const auto value = static_cast<uint32_t>(system);
        // Beat 0 addresses beat 1, as SetBeatSystem takes it.
        int beat = from;
        // From 0 to 1 writes record 1 here and skips the loop, which is why the check above asks
        // for at least two records.
        if (beat == 0) {
            records[1].systemIndex = value;
            beat = 1;
        }
        for (; beat < to; ++beat)
            records[static_cast<size_t>(beat)].systemIndex = value;
        return;
    }
    for (int beat = from; beat < to; ++beat)
        SetBeatSystem(system, beat);
}

// Adds up over calls, where the three methods below keep the widest width noted. Restart sets all
// four back to zero.
void BeatTable::AddExtraSpace(int beat, int dx)
{
    if (BeatRecord* record = Grown(beat))
        record->extraSpace += dx;
}

void BeatTable::NoteClefSpace(int beat, int width)
{
    if (BeatRecord* record = Grown(beat))
        record->clefSpace = std::max(record->clefSpace, width);
}

void BeatTable::NoteMeterSpace(int beat, int width)
{
    if (BeatRecord* record = Grown(beat))
        record->meterSpace = std::max(record->meterSpace, width);
}

void BeatTable::NoteKeySpace(int beat, int width)
{
    if (BeatRecord* record = Grown(beat))
        record->keySpace = std::max(record->keySpace, width);
}

bool BeatTable::HeldShift::Moves() const { return m_add != 0 || m_low != INT32_MIN || m_high != INT32_MAX; }

// The bounds move with the shift, so a position that was held at an end moves on from that end.
// For x 2147483640, adding 20 and then -10 step by step gives 2147483637; the sum 10 with unmoved
// bounds would give 2147483647.
void BeatTable::HeldShift::Then(int64_t dx)
{
    m_add += dx;
    m_low = std::clamp<int64_t>(m_low + dx, INT32_MIN, INT32_MAX);
    m_high = std::clamp<int64_t>(m_high + dx, INT32_MIN, INT32_MAX);
}

void BeatTable::HeldShift::Then(const HeldShift& after)
{
    // Holding between two bounds and then between two others is holding
    // between the first bounds held by the second.
    m_add += after.m_add;
    m_low = std::clamp(m_low + after.m_add, after.m_low, after.m_high);
    m_high = std::clamp(m_high + after.m_add, after.m_low, after.m_high);
}

void BeatTable::SettleBlock(size_t block)
{
    if (block < m_firstMovedBlock || block >= m_blockMoves.size() || !m_blockMoves[block].Moves())
        return;
    const size_t end = std::min(records.size(), (block + 1) * kMoveBlock);
    for (size_t k = block * kMoveBlock; k < end; ++k)
        records[k].x = m_blockMoves[block].Apply(records[k].x);
    // Reset at once, so that settling the block again does not apply the move twice.
    m_blockMoves[block] = HeldShift();
}

void BeatTable::SettleBlocks()
{
    for (size_t block = m_firstMovedBlock; block < m_blockMoves.size(); ++block)
        SettleBlock(block);
    m_blockMoves.clear();
    m_firstMovedBlock = SIZE_MAX;
}

// Moves record k and all after it, but writes only the records of k's own block; each later block
// just notes the move. The cost is then one block and a list of blocks instead of the whole table.
void BeatTable::MoveFrom(size_t k, const HeldShift& move)
{
    if (!move.Moves() || k >= records.size())
        return;
    const size_t block = k / kMoveBlock;
    // The block's earlier move must be applied first: moves held at the ends of the range give
    // different results in another order.
    SettleBlock(block);
    const size_t blockEnd = std::min(records.size(), (block + 1) * kMoveBlock);
    for (size_t j = k; j < blockEnd; ++j)
        records[j].x = move.Apply(records[j].x);
    const size_t blocks = (records.size() + kMoveBlock - 1) / kMoveBlock;
    if (block + 1 >= blocks)
        return;
    if (m_blockMoves.size() < blocks)
        m_blockMoves.resize(blocks);
    for (size_t later = block + 1; later < blocks; ++later)
        m_blockMoves[later].Then(move);
    m_firstMovedBlock = std::min(m_firstMovedBlock, block + 1);
    if (!m_deferShifts)
        SettleBlocks();
}

void BeatTable::SetBeatWidthFactor(int beat, int perMille) { SetBeatWidthFactors(beat, beat, perMille); }

// Sets the width factor of beats `first` to `last` and moves what follows. The change is worked
// out from the present distance to the next record: with beats at 100 and 140, a factor of 1500
// moves the second and all later ones by 20.
void BeatTable::SetBeatWidthFactors(int first, int last, int perMille)
{
    static_assert(std::is_same_v<decltype(BeatRecord::x), int32_t>, "HeldShift holds 32-bit positions");
    if (first > last)
        return;
    SettleFixedShift();
    int beat = std::max(first, 0);
    // The records the run reads and writes take their blocks' moves first.
    if (!records.empty() && beat < static_cast<int>(records.size())) {
        // A beat's width reads the record after it, so the blocks settled reach one record past
        // `last`.
        const size_t lastRead = std::min(records.size() - 1, static_cast<size_t>(std::max(last, beat)) + 1);
        for (size_t block = static_cast<size_t>(beat) / kMoveBlock; block <= lastRead / kMoveBlock; ++block)
            SettleBlock(block);
    }
    // Records from `beat` on still lack `moved`, those before it are final.
    HeldShift moved;
    for (; beat <= last; ++beat) {
        if (beat + 1 >= static_cast<int>(records.size())) {
            // A grown record continues from the last one where it stands.
            for (size_t k = static_cast<size_t>(beat); k < records.size(); ++k)
                records[k].x = moved.Apply(records[k].x);
            moved = HeldShift();
            if (!Grown(beat + 1))
                break;
        }
        BeatRecord& record = records[static_cast<size_t>(beat)];
        record.x = moved.Apply(record.x);
        // A beat that already has the factor is left alone, so a repeated call does not widen it
        // again.
        if (record.widthPerMille == perMille)
            continue;
        record.widthPerMille = perMille;
        // This beat's x already holds `moved`, so the next one must be read with it too, or the
        // distance would be wrong by the shifts of the beats before.
        const int64_t w = static_cast<int64_t>(moved.Apply(records[static_cast<size_t>(beat) + 1].x)) - record.x;
        const double dx = static_cast<double>(perMille) / 1000.0 * static_cast<double>(w) - static_cast<double>(w);
        moved.Then(static_cast<int>(std::clamp(dx, -2147483647.0, 2147483647.0)));
    }
    MoveFrom(static_cast<size_t>(std::max(beat, 0)), moved);
}

// Pins a beat for SpaceFreeBeats and moves it and all later beats by dx. A dx of 0 still pins it;
// a beat outside the table does nothing.
void BeatTable::FixBeatPosition(int beat, int dx)
{
    if (!Existing(beat))
        return;
    records[static_cast<size_t>(beat)].flags |= kBeatFixed;
    if (m_deferShifts)
        DeferShiftFrom(beat, dx);
    else
        ShiftFrom(beat, dx);
}

// Keeps one pending shift that every record from m_pendingFrom on still lacks; -1 means none. With
// 10 pending from beat 5, a shift of 4 from beat 8 gives beats 5 to 7 their 10 now and leaves 14
// pending from 8. A shift of 4 from beat 3 instead gives beats 3 and 4 their 4 and leaves 14
// pending from 5.
void BeatTable::DeferShiftFrom(int beat, int dx)
{
    SettleBlocks(); // a plain shift waits only over records that lack nothing else
    if (dx == 0 || beat < 0 || beat >= static_cast<int>(records.size()))
        return;
    if (m_pendingFrom < 0) {
        m_pendingFrom = beat;
        m_pendingShift = dx;
    } else if (beat >= m_pendingFrom) {
        // The records up to the beat take the pending shift now; from the
        // beat on the new shift joins it.
        for (int k = m_pendingFrom; k < beat; ++k)
            records[static_cast<size_t>(k)].x += m_pendingShift;
        m_pendingFrom = beat;
        m_pendingShift += dx;
    } else {
        for (int k = beat; k < m_pendingFrom; ++k)
            records[static_cast<size_t>(k)].x += dx;
        m_pendingShift += dx;
    }
}

void BeatTable::BeginDeferredShifts() { m_deferShifts = true; }

// In nested scopes only the outermost holds the table; an inner one would otherwise end the
// deferring too early. A null table is accepted.
BeatTable::DeferredShifts::DeferredShifts(BeatTable* table)
    : m_table(table && !table->m_deferShifts ? table : nullptr)
{
    if (m_table)
        m_table->BeginDeferredShifts();
}

BeatTable::DeferredShifts::~DeferredShifts()
{
    if (m_table)
        m_table->EndDeferredShifts();
}

void BeatTable::EndDeferredShifts()
{
    Settle();
    m_deferShifts = false;
}

// DeferShiftFrom settles the block moves before it notes a shift, and SetBeatWidthFactors settles
// the shift before it moves blocks, so the two do not wait together.
void BeatTable::Settle()
{
    SettleFixedShift();
    SettleBlocks();
}

void BeatTable::SettleFixedShift()
{
    if (m_pendingFrom < 0)
        return;
    for (size_t k = static_cast<size_t>(m_pendingFrom); k < records.size(); ++k)
        records[k].x += m_pendingShift;
    m_pendingFrom = -1;
    m_pendingShift = 0;
}

// ---- per-beat queries ----------------------------------------------------------------

int BeatTable::PositionPastEnd(int beat) const
{
    if (records.empty())
        return 0;
    const int last = static_cast<int>(records.size()) - 1;
    // A const query cannot settle, so both kinds of pending move are added here by hand. From
    // there each beat takes a default width: last beat 11 at 400 and a width of 35 put beat 14 at
    // 505.
    const int atLast = MovedX(static_cast<size_t>(last)) + (m_pendingFrom >= 0 && last >= m_pendingFrom ? m_pendingShift : 0);
    return SaturatedInt(static_cast<int64_t>(atLast) + static_cast<int64_t>(defaultBeatWidth) * (beat - last));
}

// The distance to the next record, which is grown if needed; 0 for a negative beat or when the
// next record cannot be made.
int16_t BeatTable::GetBeatWidth(int beat)
{
    Settle();
    if (beat < 0 || !Grown(beat + 1))
        return 0;
    return static_cast<int16_t>(records[static_cast<size_t>(beat) + 1].x - records[static_cast<size_t>(beat)].x);
}

int BeatTable::GetBeatSystem(int beat) const
{
    if (beat < 1 || records.empty())
        return 0;
    const size_t last = records.size() - 1;
    // Beats past the end count as being in the last record's system.
    return static_cast<int>(records[std::min(static_cast<size_t>(beat), last)].systemIndex);
}

bool BeatTable::IsBeatFixed(int beat) const
{
    const BeatRecord* record = beat >= 1 ? Existing(beat) : nullptr;
    return record && (record->flags & kBeatFixed);
}

int16_t BeatTable::GetBeatFlagsWord(int beat) const
{
    const BeatRecord* record = Existing(beat);
    return record ? static_cast<int16_t>(record->flags) : 0;
}

bool BeatTable::HasTempoChange(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record && (record->flags & kBeatTempoChange);
}

int BeatTable::GetBeatInMeasure(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record ? record->beatInMeasure : 0;
}

int BeatTable::GetBeatsPerMeasure(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record ? record->beatsPerMeasure : 0;
}

int BeatTable::GetBeatValue(int beat)
{
    const BeatRecord* record = Grown(beat);
    if (record && record->beatValue != 0)
        return record->beatValue;
    // A record without a value of its own falls back on the song's meter at that beat.
    return SongMeterAt(song, beat).beatValueIn64ths;
}

int BeatTable::GetBeatTicks(int beat) { return GetBeatValue(beat) * kTicksPerSixtyFourth; }

int BeatTable::GetTempoPeriod(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record ? record->tempoPeriod : 0;
}

int BeatTable::GetBeatPeriod(int beat)
{
    const int64_t value = GetBeatValue(beat);
    return static_cast<int>(GetTempoPeriod(beat) * value / 16);
}

int BeatTable::GetDividedTickPeriod(int beat)
{
    const auto period = static_cast<int16_t>(GetBeatPeriod(beat));
    // A beat value divisible by 3 is a dotted beat and splits in three, others in two. At a period
    // of 600 a dotted quarter (24) lasts 900 and a quarter (16) lasts 600, and both give 300.
    return GetBeatValue(beat) % 3 == 0 ? period / 3 : period / 2;
}

int BeatTable::GetBeatStartMs(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record ? SaturatedInt(record->startMs) : 0;
}

int BeatTable::GetBeatStartTick(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record ? SaturatedInt(record->startTick) : 0;
}

void BeatTable::SetBeatAuxValue(uint32_t value, int beat)
{
    if (beat >= 1 && beat < static_cast<int>(records.size()))
        records[static_cast<size_t>(beat)].auxValue = value;
}

uint32_t BeatTable::GetBeatAuxValue(int beat) const
{
    const BeatRecord* record = beat >= 1 ? Existing(beat) : nullptr;
    return record ? record->auxValue : 0;
}

int BeatTable::GetSystemLeadIn(int beat) const
{
    // The lead-in also holds a clef or key change after the bar line, which
    // the system's header stands for.
    const BeatRecord* record = Existing(beat);
    return record ? std::max<int>(0, record->leadInWidth - record->clefSpace - record->keySpace) : 0;
}

int BeatTable::GetLengthMs(int beat, int offsetTicks, int ticks) { return ComputeLengthMs(beat, offsetTicks, ticks); }

// The time of a span that starts `offsetTicks` into a beat, each part timed at the tempo of the
// beat it falls in. With quarter beats of 15120 ticks at periods 600 and then 300, 15120 ticks
// from offset 7560 last 300 + 150 = 450 ms. Each part is cut to whole milliseconds.
int BeatTable::ComputeLengthMs(int beat, int offsetTicks, int ticks)
{
    EnsureBeats(beat);
    if (records.empty())
        return 0;
    // A beat past the table lasts record 0's beat value under the last tempo;
    // a beat without a value of its own takes the song's meter's.
    auto beatTicksOf = [this](int k) {
        const BeatRecord& record = k >= 0 && k < static_cast<int>(records.size()) ? records[static_cast<size_t>(k)] : records[0];
        const int value = record.beatValue > 0 ? record.beatValue : SongMeterAt(song, k).beatValueIn64ths;
        return static_cast<int64_t>(value) * kTicksPerSixtyFourth;
    };
    auto tempoOf = [this](int k) {
        const BeatRecord& record = k >= 0 && k < static_cast<int>(records.size()) ? records[static_cast<size_t>(k)] : records.back();
        return static_cast<int>(record.tempoPeriod);
    };
    // An offset at or past the beat's end leaves no room, and the whole span is timed in the beats
    // after it.
    const int64_t room = std::max<int64_t>(beatTicksOf(beat) - offsetTicks, 0);
    if (ticks <= room)
        return TicksToMs(ticks, tempoOf(beat));
    int64_t total = TicksToMs(room, tempoOf(beat));
    int64_t remaining = static_cast<int64_t>(ticks) - room;
    for (int k = beat + 1; remaining > 0; ++k) {
        const int64_t beatTicks = beatTicksOf(k);
        if (remaining <= beatTicks) {
            total += TicksToMs(remaining, tempoOf(k));
            break;
        }
        total += TicksToMs(beatTicks, tempoOf(k));
        remaining -= beatTicks;
    }
    return SaturatedInt(total);
}

// Milliseconds from the start of the reference beat to a point inside `beat`, or 0 when the point
// lies before it. It reads the stored starts, so RecomputeTimes must be up to date.
int BeatTable::GetElapsedMs(int beat, int ticksInBeat, int referenceBeat)
{
    const int64_t start = GetBeatStartMs(beat);
    const int64_t reference = GetBeatStartMs(referenceBeat);
    const int64_t inBeat = TicksToMs(static_cast<uint16_t>(ticksInBeat), GetTempoPeriod(beat));
    return SaturatedInt(std::max<int64_t>(start - reference + inBeat, 0));
}

int BeatTable::GetElapsedMsForPlay(int beat, int ticksInBeat, int referenceBeat)
{
    return GetElapsedMs(beat, ticksInBeat, referenceBeat);
}

// ---- position searches ----------------------------------------------------------------

// Searches past the table step by the default width, which must not be 0.
void BeatTable::RepairDefaultBeatWidth()
{
    if (defaultBeatWidth <= 0)
        defaultBeatWidth = 35;
}

// The first record after record 0 that lies right of x; the record count
// when none does.
int BeatTable::FirstRecordRightOf(int x) const
{
    const int count = static_cast<int>(records.size());
    for (int k = 1; k < count; ++k)
        if (records[static_cast<size_t>(k)].x > x)
            return k;
    return count;
}

// The beat whose stretch holds x; 0 only at or left of record 0. With record 0 at 50 and beats 1
// to 3 at 100, 135 and 170, 60 gives 1 and 150 gives 2. Past the last record default widths are
// counted: 240 gives 70 / 35 + 3 = 5.
int BeatTable::FindBeatAtPosition(int x)
{
    Settle();
    RepairDefaultBeatWidth();
    if (records.empty() || x <= records[0].x)
        return 0;
    const int last = static_cast<int>(records.size()) - 1;
    if (x > records.back().x)
        return SaturatedInt((static_cast<int64_t>(x) - records.back().x) / defaultBeatWidth + last);
    const int k = FirstRecordRightOf(x);
    return k > last ? last : std::max(k - 1, 1);
}

// Gives at least beat 1 and at most one beat past the table.
int BeatTable::FindNearestBeat(int x)
{
    Settle();
    RepairDefaultBeatWidth();
    if (records.empty() || x <= records[0].x)
        return 1;
    const int last = static_cast<int>(records.size()) - 1;
    if (x > records.back().x)
        return static_cast<int64_t>(x) >= static_cast<int64_t>(records.back().x) + defaultBeatWidth ? last + 1 : last;
    const int k = FirstRecordRightOf(x);
    if (k > last)
        return last;
    if (k == 1)
        return 1;
    const int64_t toLeft = static_cast<int64_t>(x) - records[static_cast<size_t>(k) - 1].x;
    const int64_t toRight = static_cast<int64_t>(records[static_cast<size_t>(k)].x) - x;
    // A tie goes to the right: between beats at 100 and 140, an x of 120 takes the one at 140.
    return toRight <= toLeft ? k : k - 1;
}

// Looks for the first beat at or right of x, not the one containing it, that lies in the given
// system or a later one. The record count means none was found.
int BeatTable::FindBeatAtPositionInSystem(int x, int system)
{
    Settle();
    RepairDefaultBeatWidth();
    if (records.empty() || x <= records[0].x)
        return 0;
    const int last = static_cast<int>(records.size()) - 1;
    if (x > records.back().x)
        return SaturatedInt((static_cast<int64_t>(x) - records.back().x) / defaultBeatWidth + last);
    for (int k = 1; k <= last; ++k) {
        const BeatRecord& record = records[static_cast<size_t>(k)];
        if (record.x >= x && static_cast<int64_t>(record.systemIndex) >= system)
            return k;
    }
    return static_cast<int>(records.size());
}

int BeatTable::GetSystemAtPosition(int x)
{
    Settle();
    const int beat = FindBeatAtPosition(x);
    return beat < 1 ? 0 : GetBeatSystem(beat);
}

// Finds the last record that starts at or before the tick, which needs starts that do not
// decrease. With beat 2 starting at 15120, tick 0 gives beat 1 and tick 15120 gives beat 2. When
// no record starts later, the result is the record count.
int BeatTable::FindBeatAtTick(int tick) const
{
    if (records.empty())
        return 0;
    for (size_t k = 0; k < records.size(); ++k)
        if (static_cast<int64_t>(records[k].startTick) > tick)
            return std::max(static_cast<int>(k) - 1, 0);
    return static_cast<int>(records.size());
}

} // namespace CantavoCore

// ---- drawing -------------------------------------------------------------------------------

namespace CantavoCore {

void BeatTable::DrawNumber(Platform::DrawingContext* context, int number, double x, double y)
{
    // Numbers past 12 have no glyph; beat 0 and a glyph that failed to
    // load draw nothing.
    if (number < 1 || number > kGlyphCount)
        return;
    // The glyphs are loaded once, at the first number drawn. A failed load keeps its empty place
    // in the list, so number n stays at index n - 1 and is not tried again.
    if (glyphs.empty()) {
        char name[16];
        for (int n = 97; n < 97 + kGlyphCount; ++n) {
            std::snprintf(name, sizeof name, "FON%i.pdf", n);
            glyphs.push_back(ItemServices::LoadGlyph(name));
        }
    }
    AppEngine::PDFResource* glyph = glyphs[static_cast<size_t>(number - 1)];
    if (!glyph)
        return;
    const double halfWidth = ItemServices::GlyphPageSize(glyph).width / 2;
    ItemServices::DrawGlyphAt(context, glyph, x - halfWidth, y, kNumberScale);
}

void BeatTable::DrawBeatNumbers(Platform::DrawingContext* context)
{
    Settle();
    if (!song)
        return;
    RepairDefaultBeatWidth();
    // Where the user writes rhythms, the count goes on over the whole view.
    const bool toLastVisible = ItemServices::CurrentActivityType() == 1;
    // The view's sizes and offsets are divided by the zoom to bring them to the scale of the
    // beats' positions.
    const double zoom = ItemServices::Magnification();
    const double visibleWidth = ::GetBoundsRect().size.width / zoom;
    const double contentOffset = ::GetContentXOffset() / zoom;
    const int leftHidden = ::GetLeftHidden();
    const int lastBeat = toLastVisible ? FindBeatAtPosition(Truncated(leftHidden + visibleWidth + contentOffset))
                                       : song->timing.songLengthBeats;
    const double y = song->chords.chordLineY + song->GetCurrentPageTop() - song->chords.chordFontSize - 30;
    const double margin = song->GetSystemLeftMarginInView(0);
    int k = 1;
    for (; k <= lastBeat && k < static_cast<int>(records.size()); ++k) {
        if (k == 1 && firstBeatPartial)
            continue;
        const double x = GetBeatPosition(k) + margin - leftHidden;
        if (x > 0)
            DrawNumber(context, GetBeatInMeasure(k), x, y);
    }
    if (!toLastVisible)
        return;
    // Beyond the stored records the numbers step by the default width, as new records do.
    // GetBeatInMeasure grows the table along the way, so kMaxRecords has to end the loop.
    for (double x = GetBeatPosition(k) + margin - leftHidden; x > 0 && x <= visibleWidth && k < kMaxRecords;
         x += defaultBeatWidth, ++k)
        DrawNumber(context, GetBeatInMeasure(k), x, y);
}

void BeatTable::DrawBeatNumbersForPage(Platform::DrawingContext* context, int systemTop, int firstBeat, int lastBeat)
{
    Settle();
    if (!song)
        return;
    const int b = firstBeat == 0 ? 1 : firstBeat;
    const int system = firstBeat == 0 ? 0 : GetBeatSystem(firstBeat);
    const double margin = song->GetSystemLeftMarginInView(system);
    double firstX = 0;
    double headerWidth = 0;
    if (b >= 2) {
        firstX = GetBeatPosition(b);
        headerWidth = song->GetSystemHeaderWidth(b);
    }
    // Where the system's first number stands unless the active staff has a note or rest exactly at
    // the start of that beat; then its drawn frame decides.
    double start = headerWidth + margin;
    if (Staff* staff = song->GetActiveStaff()) {
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (item->beatNumber > b)
                break;
            if (item->beatNumber == b && item->GetBeatOffset() == 0 && IsNoteOrRestKind(item->kind) && !item->IsBeamedRest()) {
                start = item->Marks().frame.origin.x;
                break;
            }
        }
    }
    // Beat positions run on through the whole song, so the offset brings the system's first beat
    // to `start`. With the first beat at 900 and a start of 80, a beat at 950 is drawn at 130. A
    // first position of 0 takes just the margin.
    const double offset = firstX == 0 ? margin : start - firstX;
    const double y = systemTop - song->chords.chordFontSize - 30;
    for (int k = b; k <= lastBeat && k < static_cast<int>(records.size()); ++k) {
        if (k == 1 && firstBeatPartial)
            continue;
        const double x = GetBeatPosition(k) + offset;
        if (x > 0)
            DrawNumber(context, GetBeatInMeasure(k), x, y);
    }
}

} // namespace CantavoCore
