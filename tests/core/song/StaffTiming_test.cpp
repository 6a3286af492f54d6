// The staff timing pass: times, beats, offsets and measure numbers of items,
// pickups, doubled bar lines, chords across voices, partial passes, the
// accidental state and what the song's beat table learns.

#include "core/items/ChordMembers.h"
#include "core/items/ItemRecords.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/StaffTimingPass.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kMiddleC = 180;
constexpr uint32_t kPlaceholderFlag = 1u << 22;
constexpr uint32_t kSystemStartItemFlag = 1u << 26;

// A song with one staff that starts with a treble clef, C major and a meter.
struct TimedStaff {
    Song song;
    Staff* staff = new Staff;

    explicit TimedStaff(MeterDefinition meter = {})
    {
        song.AppendStaff(staff);
        staff->AppendItem(new StaffItemClef);
        staff->AppendItem(new StaffItemKeySignature(KeyDefinition{}, staff));
        auto* time = new StaffItemTimeSignature;
        time->SetMeter(meter);
        staff->AppendItem(time);
    }

    StaffItem* Add(StaffItem* item)
    {
        staff->AppendItem(item);
        return item;
    }
    StaffItem* Note(int type, bool dotted = false, int pitch = kMiddleC, int voice = 1)
    {
        auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type | (dotted ? kDurationDotted : 0)), staff);
        note->SetVoice(voice);
        return Add(note);
    }
    StaffItem* Rest(int type) { return Add(new StaffItemRest(type, false, staff)); }
    StaffItem* Bar(uint32_t flags = 0)
    {
        StaffItem* bar = Add(new StaffItemBar(kBarSingle));
        bar->flags |= flags;
        return bar;
    }
    void Time() { staff->Reformat(); }
};

struct Timing {
    int beat;
    int offset;
    int time;
    bool operator==(const Timing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Timing& t)
{
    return out << "{beat " << t.beat << ", offset " << t.offset << ", time " << t.time << "}";
}

Timing TimingOf(StaffItem* item) { return {item->beatNumber, item->GetBeatOffset(), item->GetTime()}; }

std::vector<StaffItem*> Chain(Staff* staff)
{
    std::vector<StaffItem*> items;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        items.push_back(item);
    return items;
}

} // namespace

TEST(StaffTiming, FourQuartersIn44)
{
    TimedStaff s;
    std::vector<StaffItem*> notes;
    for (int k = 0; k < 4; ++k)
        notes.push_back(s.Note(kQuarter));
    s.Time();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(TimingOf(notes[k]), (Timing{k + 1, 0, 15120 * k})) << k;
    EXPECT_EQ(s.staff->beatCount, 4);
    EXPECT_EQ(s.staff->firstBeatInMeasure, 1u) << "no bar line met";
    EXPECT_EQ(s.staff->highestVoice, 1);
    for (StaffItem* note : notes) {
        EXPECT_EQ(note->meterInForce, (MeterDefinition{4, 4, 4, 16}));
        EXPECT_EQ(note->measureNumber, 1);
    }
}

TEST(StaffTiming, GoldensOfBeatsAndOffsets)
{
    {
        // A dotted quarter and an eighth: the eighth is halfway into beat 2.
        TimedStaff s;
        s.Note(kQuarter, true);
        StaffItem* eighth = s.Note(kEighth);
        s.Time();
        EXPECT_EQ(TimingOf(eighth), (Timing{2, 7560, 22680}));
        EXPECT_EQ(s.staff->beatCount, 2);
    }
    {
        // A quarter pickup in 4/4: the staff starts on beat 4 of its measure,
        // the first full measure is measure 2.
        TimedStaff s;
        s.Note(kQuarter);
        StaffItem* bar = s.Bar();
        StaffItem* after = s.Note(kQuarter);
        s.Time();
        EXPECT_EQ(s.staff->firstBeatInMeasure, 4u);
        EXPECT_EQ(s.song.timing.firstBeatInMeasure, 4);
        EXPECT_EQ(bar->measureNumber, 2);
        EXPECT_EQ(after->measureNumber, 3);
        EXPECT_EQ(TimingOf(after), (Timing{2, 0, 15120}));
        EXPECT_TRUE(s.song.beatTable->records[2].flags & kBeatMeasureStart);
    }
    {
        // A full first measure starts on beat 1; 6/8 counts dotted beats.
        TimedStaff s({6, 8, 2, 24});
        for (int k = 0; k < 6; ++k)
            s.Note(kEighth);
        StaffItem* bar = s.Bar();
        StaffItem* after = s.Note(kEighth);
        s.Time();
        EXPECT_EQ(s.staff->firstBeatInMeasure, 1u);
        EXPECT_EQ(bar->beatNumber, 2);
        EXPECT_EQ(TimingOf(after), (Timing{3, 0, 45360}));
    }
}

TEST(StaffTiming, TimesMatchBeatTableOnFullMeasures)
{
    // Full measures from a downbeat: every note's time is its beat's start
    // tick plus its offset, and times never decrease within the voice.
    TimedStaff s({3, 4, 3, 16});
    const int pattern[][2] = {{kQuarter, 0}, {kEighth, 0}, {kEighth, 0}, {kQuarter, 0},
                              {kHalf, 1},    {kQuarter, 1}, {kEighth, 0}, {kSixteenth, 0}, {kSixteenth, 0},
                              {kQuarter, 0}, {kQuarter, 0}};
    std::vector<StaffItem*> notes;
    int measureFill = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& p : pattern) {
            notes.push_back(s.Note(p[0], p[1] != 0));
            measureFill += notes.back()->GetDurationTicks();
            if (measureFill % (3 * 15120) == 0)
                s.Bar();
        }
    }
    s.Time();
    s.song.beatTable->EnsureBeats(s.staff->beatCount + 1);
    s.song.beatTable->RecomputeTimes();
    int previous = -1;
    for (StaffItem* note : notes) {
        EXPECT_EQ(note->GetTime(), s.song.beatTable->GetBeatStartTick(note->beatNumber) + note->GetBeatOffset())
            << note->beatNumber;
        EXPECT_GE(note->GetTime(), previous);
        previous = note->GetTime();
    }
}

TEST(StaffTiming, ChordStartsWhenItsLatestVoiceIsFree)
{
    TimedStaff s;
    // Voice 1 holds a half note while voice 2 has a quarter; the next chord
    // has members in both voices.
    StaffItem* first = s.Note(kHalf, false, kMiddleC, 1);
    auto* lower = new StaffItemNote(kQuarter, kMiddleC - 8, kQuarter, s.staff);
    lower->SetVoice(2);
    first->AddToChord(lower);
    StaffItem* second = s.Note(kQuarter, false, kMiddleC, 1);
    auto* secondLower = new StaffItemNote(kQuarter, kMiddleC - 8, kQuarter, s.staff);
    secondLower->SetVoice(2);
    second->AddToChord(secondLower);
    s.Time();
    EXPECT_EQ(second->GetTime(), 30240);
    EXPECT_EQ(secondLower->GetTime(), 30240) << "the behind voice waits for voice 1";
    EXPECT_EQ(s.staff->highestVoice, 2);
    EXPECT_EQ(lower->beatNumber, 1);
}

TEST(StaffTiming, DoubledBarLines)
{
    {
        TimedStaff s;
        s.Note(kWhole);
        StaffItem* first = s.Bar();
        s.Bar();
        StaffItem* after = s.Note(kWhole);
        s.Time();
        const std::vector<StaffItem*> chain = Chain(s.staff);
        ASSERT_EQ(chain.size(), 6u) << "the second bar line is removed";
        EXPECT_EQ(chain[4], first);
        EXPECT_EQ(first->GetNext(), after);
        EXPECT_EQ(after->measureNumber, 3);
    }
    {
        TimedStaff s;
        s.Note(kWhole);
        s.Bar(kPlaceholderFlag);
        s.Bar();
        s.Note(kWhole);
        s.Time();
        EXPECT_EQ(Chain(s.staff).size(), 7u) << "a placeholder bar line keeps its neighbour";
    }
    {
        // The removed bar line was where the next partial pass would start.
        TimedStaff s;
        s.Note(kWhole);
        s.Bar();
        StaffItem* second = s.Bar();
        s.Note(kWhole);
        s.staff->timingStart = second;
        s.staff->RecalculateTiming(0, 2147483647);
        s.staff->timingStart = nullptr;
        s.Time();
        EXPECT_EQ(Chain(s.staff).size(), 6u);
    }
}

TEST(StaffTiming, SystemStartBarLineClosesNoMeasure)
{
    TimedStaff s;
    s.Note(kWhole);
    StaffItem* bar = s.Bar();
    s.Note(kHalf);
    StaffItem* courtesy = s.Bar(kSystemStartItemFlag);
    StaffItem* after = s.Note(kHalf);
    s.Time();
    EXPECT_EQ(bar->measureNumber, 2);
    EXPECT_EQ(after->measureNumber, 3) << "the courtesy bar line counts no measure";
    EXPECT_EQ(courtesy->GetTime(), 60480 + 30240);
    EXPECT_EQ(TimingOf(after), (Timing{7, 0, 60480 + 30240}));
    EXPECT_EQ(s.staff->beatCount, 8);
}

// A bar line before the first note (a start repeat at the top of a tune)
// opens measure 1: the bar lines after it show the numbers a player counts,
// and a pickup after it still starts on its beat.
TEST(StaffTiming, ABarLineBeforeTheMusicOpensMeasureOne)
{
    struct Case {
        const char* name;
        int pickupQuarters; // 0: a full first measure
        unsigned firstBeat;
    };
    const Case cases[] = {
        {"full first measure", 0, 1},
        {"quarter pickup", 1, 4},
        {"three-quarter pickup", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedStaff s;
        StaffItem* leading = s.Bar();
        for (int k = 0; k < (c.pickupQuarters ? c.pickupQuarters : 4); ++k)
            s.Note(kQuarter);
        StaffItem* second = s.Bar();
        s.Note(kWhole);
        StaffItem* third = s.Bar();
        s.Note(kWhole);
        s.Time();
        EXPECT_EQ(leading->GetMeasureNumber(), 1);
        EXPECT_EQ(second->GetMeasureNumber(), 2);
        EXPECT_EQ(third->GetMeasureNumber(), 3);
        EXPECT_EQ(s.staff->firstBeatInMeasure, c.firstBeat);
        EXPECT_EQ(s.song.timing.firstBeatInMeasure, static_cast<int>(c.firstBeat));
    }
}

TEST(StaffTiming, MultiMeasureRestAdvancesMeasureNumbers)
{
    auto measureAfter = [](int count) {
        TimedStaff s;
        s.Note(kWhole);
        s.Bar();
        auto* rest = static_cast<StaffItemRest*>(s.Rest(kWhole));
        rest->SetMeasureCount(count);
        s.Bar();
        StaffItem* after = s.Note(kWhole);
        s.Time();
        return after->measureNumber;
    };
    EXPECT_EQ(measureAfter(4) - measureAfter(0), 3);
}

TEST(StaffTiming, PartialPassKeepsLaterItems)
{
    TimedStaff s;
    std::vector<StaffItem*> notes;
    for (int k = 0; k < 8; ++k)
        notes.push_back(s.Note(kQuarter));
    s.Time();
    // Lengthen the first note: a pass up to beat 3 re-times only what it reaches.
    static_cast<StaffItemNote*>(notes[0])->SetDurationCode(kHalf);
    s.staff->timingStart = nullptr;
    s.staff->RecalculateTiming(0, 3);
    EXPECT_EQ(notes[1]->beatNumber, 3);
    EXPECT_EQ(notes[1]->GetTime(), 30240);
    EXPECT_EQ(notes[2]->beatNumber, 3) << "the item that reached the last beat is still timed";
    EXPECT_EQ(notes[3]->beatNumber, 4) << "later items keep their old values";
    EXPECT_EQ(notes[3]->GetTime(), 45360);
}

TEST(StaffTiming, BeatNumbersHoldAt32767)
{
    // Beats of one sixty-fourth: 700 whole notes pass the 16-bit beat range.
    TimedStaff s({1, 64, 1, 1});
    StaffItem* last = nullptr;
    for (int k = 0; k < 700; ++k)
        last = s.Note(kWhole);
    s.Time();
    EXPECT_EQ(last->beatNumber, 32767);
    EXPECT_EQ(s.staff->beatCount, 32766) << "one below the beat reached, as on any staff";
    int previous = 0;
    for (StaffItem* item = s.staff->firstItem; item; item = item->GetNext()) {
        EXPECT_GE(item->beatNumber, previous);
        previous = item->beatNumber;
    }
}

TEST(StaffTiming, InvalidMetersEndIn44)
{
    // A time signature record with 0 beats or a denominator of 128 reads as
    // 4/4, so the pass ends and counts quarter beats.
    const MeterDefinition bad[] = {{3, 4, 0, 16}, {3, 128, 3, 16}, {0, 4, 4, 16}, {3, 4, 3, 0}, {3, 6, 3, 16}};
    for (const MeterDefinition& meter : bad) {
        const auto bytes = TestSupport::Encode(46, {{0, 4, TestSupport::Tag("Metr")}, {4, 4, 46}, {8, 2, 0x100},
                                                    {42, 1, meter.numerator}, {43, 1, meter.denominator},
                                                    {44, 1, meter.beatsPerMeasure}, {45, 1, meter.beatValueIn64ths}});
        StaffItemTimeSignature read;
        ItemReadContext context;
        ASSERT_TRUE(read.ReadRecord(bytes.data(), &context, 46));
        EXPECT_EQ(read.meter, (MeterDefinition{4, 4, 4, 16}));

        TimedStaff s(meter);
        StaffItem* note = nullptr;
        for (int k = 0; k < 3; ++k)
            note = s.Note(kQuarter);
        s.Time();
        EXPECT_EQ(note->beatNumber, 3);
        EXPECT_EQ(s.song.beatTable->GetBeatsPerMeasure(2), 4);
    }
    EXPECT_TRUE((MeterDefinition{7, 64, 7, 1}.IsValid()));
    EXPECT_TRUE((MeterDefinition{1, 1, 1, 64}.IsValid()));
}

TEST(StaffTiming, AccidentalStateHoldsForAMeasure)
{
    TimedStaff s;
    constexpr int kFSharp = kMiddleC + 23 + 1;  // F natural slot 41 is 23 above C's 18
    constexpr int kFNatural = kMiddleC + 23;
    StaffItem* sharp = s.Note(kQuarter, false, kFSharp);
    StaffItem* same = s.Note(kQuarter, false, kFSharp);
    StaffItem* natural = s.Note(kHalf, false, kFNatural);
    s.Bar();
    StaffItem* next = s.Note(kWhole, false, kFNatural);
    s.Time();
    EXPECT_EQ(sharp->NeedsAccidental(nullptr), kAccidentalSharp);
    EXPECT_EQ(same->NeedsAccidental(nullptr), 0) << "the sharp holds in the measure";
    EXPECT_EQ(natural->NeedsAccidental(nullptr), kAccidentalNatural);
    EXPECT_EQ(next->NeedsAccidental(nullptr), 0) << "a bar line restores the key's accidentals";
}

TEST(StaffTiming, EachMeasureAndKeyChangeStartsFromTheKeysOwnAccidentals)
{
    // Sharps and naturals in every measure; keys C, D major, C, D major
    // again and a custom key, each kept for two measures or changed inside
    // one. The first note after each bar line or key signature must see
    // exactly the table the key gives, whatever the measure before showed.
    constexpr int kFSharp = kMiddleC + 23 + 1;
    constexpr int kFNatural = kMiddleC + 23;
    constexpr int kCSharp = kMiddleC + 1;
    const KeyDefinition cMajor{};
    const KeyDefinition dMajor{1, 2, 0, 0};
    const KeyDefinition custom{1, kCustomKeySignature, static_cast<uint16_t>((2u << 2) | (1u << 10)), 26};
    TimedStaff s;
    struct First {
        StaffItem* note;
        KeyDefinition key;
    };
    std::vector<First> firsts;
    const auto measure = [&](const KeyDefinition& key) {
        firsts.push_back({s.Note(kQuarter, false, kFSharp), key});
        s.Note(kQuarter, false, kCSharp);
        s.Note(kHalf, false, kFNatural);
        s.Bar();
    };
    const auto keyChange = [&](const KeyDefinition& key) { s.Add(new StaffItemKeySignature(key, s.staff)); };
    measure(cMajor);
    measure(cMajor);
    keyChange(dMajor);
    measure(dMajor);
    measure(dMajor);
    keyChange(cMajor);
    measure(cMajor);
    keyChange(dMajor);
    measure(dMajor);
    // A key change inside a measure, after a sharp.
    s.Note(kQuarter, false, kCSharp);
    keyChange(custom);
    firsts.push_back({s.Note(kQuarter, false, kFNatural), custom});
    s.Note(kHalf, false, kCSharp);
    s.Bar();
    measure(custom);
    s.Time();
    for (size_t i = 0; i < firsts.size(); ++i) {
        uint8_t fresh[kAccidentalTableSize] = {};
        Staff::ResetAccidentalTable(firsts[i].key, fresh);
        const AccidentalTable seen = static_cast<StaffItemNote*>(firsts[i].note)->accidentalState.Unpacked();
        EXPECT_TRUE(std::equal(seen.begin() + 1, seen.end(), fresh + 1)) << "measure start " << i;
    }
    // After the last bar line the staff stands at the custom key's table.
    uint8_t fresh[kAccidentalTableSize] = {};
    Staff::ResetAccidentalTable(custom, fresh);
    EXPECT_TRUE(std::equal(s.staff->accidentalState.begin() + 1, s.staff->accidentalState.end(), fresh + 1));
}

TEST(StaffTiming, AKeySignatureSpellsAfreshFromItsKeyEvenAfterTheSameKey)
{
    // Signs outside the key change the staff's spelling; a key signature
    // builds it again from its key, also when it repeats the key before it.
    const KeyDefinition dMajor{1, 2, 0, 0};
    uint16_t fromKey[13] = {};
    Staff::ComputeKeySpelling(dMajor, fromKey);
    const auto spellingAfter = [&](bool keyAgainAtTheEnd) {
        TimedStaff s;
        s.Add(new StaffItemKeySignature(dMajor, s.staff));
        for (int pitch : {kMiddleC, kMiddleC + 23, kMiddleC + 16 - 1, kMiddleC + 1 + 54})
            s.Note(kQuarter, false, pitch);
        s.Bar();
        if (keyAgainAtTheEnd)
            s.Add(new StaffItemKeySignature(dMajor, s.staff));
        s.Time();
        return std::vector<uint16_t>(std::begin(s.staff->spelling), std::end(s.staff->spelling));
    };
    const std::vector<uint16_t> keys(std::begin(fromKey), std::end(fromKey));
    ASSERT_NE(spellingAfter(false), keys) << "the signs must have changed the spelling";
    EXPECT_EQ(spellingAfter(true), keys);
}

TEST(StaffTiming, ResetFromTheKey)
{
    Staff staff;
    staff.key = KeyDefinition{1, 1, 0, 0};  // G major
    staff.ResetAccidentalState();
    for (int step = 1; step < 56; ++step)
        EXPECT_EQ(staff.accidentalState[static_cast<size_t>(step)], (step - 6) % 7 == 0 ? 2 : 0) << step;
    EXPECT_EQ(staff.accidentalState[0], 0);

    // A custom key with both bits of a letter takes the sharp.
    staff.key = KeyDefinition{1, kCustomKeySignature, 0x3 << 10, 0};
    staff.ResetAccidentalState();
    EXPECT_EQ(staff.accidentalState[6], 2);
    EXPECT_EQ(staff.accidentalState[1], 0);
}

TEST(StaffTiming, RecordingAnAccidentalKeepsItsSpelling)
{
    Staff staff;
    staff.ResetAccidentalState();
    constexpr int kEFlat = kMiddleC + 16 - 1;  // E natural slot 34 is 16 above C
    staff.SetAccidentalState(kEFlat, kAccidentalFlat);
    EXPECT_EQ(staff.accidentalState[static_cast<size_t>(PitchLetterIndex(kEFlat))], kAccidentalFlat);
    const int keyNumber = PitchToKeyNumber(static_cast<uint16_t>(kEFlat % 54));
    ASSERT_GT(keyNumber, 0);
    EXPECT_EQ(staff.spelling[static_cast<size_t>(keyNumber)], kEFlat % 54);
    // A code that spells nothing changes no entry.
    const auto before = staff.accidentalState;
    staff.SetAccidentalState(0, kAccidentalSharp);
    EXPECT_EQ(staff.accidentalState, before);
}

TEST(StaffTiming, PickupOperations)
{
    {
        TimedStaff s;
        s.Note(kQuarter);
        s.Note(kEighth);
        s.Bar();
        s.Note(kWhole);
        EXPECT_TRUE(s.staff->HasShortFirstMeasure());
        s.staff->ComputePickupRemainder();
        EXPECT_EQ(s.staff->pickupRemainder, 7560u);
        EXPECT_EQ(s.song.timing.timingMaximum, 7560);
    }
    {
        TimedStaff s;
        s.Note(kWhole);
        s.Bar();
        EXPECT_FALSE(s.staff->HasShortFirstMeasure());
        EXPECT_FALSE(s.song.AnyStaffHasShortFirstMeasure());
        s.staff->ComputePickupRemainder();
        EXPECT_EQ(s.staff->pickupRemainder, 0u);
    }
    {
        TimedStaff s;
        s.Note(kHalf);
        EXPECT_TRUE(s.staff->HasShortFirstMeasure()) << "the end of the chain";
        s.staff->ComputePickupRemainder();
        EXPECT_EQ(s.staff->pickupRemainder, 0u) << "only a bar line makes a pickup";
    }
    Staff empty;
    EXPECT_TRUE(empty.HasShortFirstMeasure());
    empty.Reformat();
    EXPECT_EQ(empty.firstItem, nullptr);
}

// A grace note takes its time from the note it leads to: the pickup
// operations leave it out.
TEST(StaffTiming, PickupsLeaveGraceNotesOut)
{
    {
        TimedStaff s;
        s.Note(kQuarter);
        s.Note(kEighth)->MakeGrace();
        s.Bar();
        s.Note(kWhole);
        s.staff->ComputePickupRemainder();
        EXPECT_EQ(s.staff->pickupRemainder, 0u) << "a pickup of one whole beat";
    }
    {
        TimedStaff s;
        s.Note(kHalf, true);
        s.Note(kQuarter)->MakeGrace();
        s.Bar();
        s.Note(kWhole);
        EXPECT_TRUE(s.staff->HasShortFirstMeasure());
    }
}

TEST(StaffTiming, TellsTheBeatTableMetersAndTempo)
{
    TimedStaff s({3, 4, 3, 16});
    s.song.playback.tempoPeriod = 750;
    for (int k = 0; k < 3; ++k)
        s.Note(kQuarter);
    s.Bar();
    auto* change = new StaffItemTimeSignature;
    change->SetMeter({2, 4, 2, 16});
    s.Add(change);
    for (int k = 0; k < 4; ++k)
        s.Note(kQuarter);
    s.Time();
    BeatTable& table = *s.song.beatTable;
    EXPECT_EQ(change->beatNumber, 3);
    EXPECT_EQ(table.GetTempoPeriod(1), 750);
    EXPECT_EQ(table.GetBeatsPerMeasure(3), 3);
    EXPECT_EQ(table.GetBeatsPerMeasure(4), 2);
    table.RecomputeTimes();
    std::vector<int> numbers;
    for (int beat = 1; beat <= 7; ++beat)
        numbers.push_back(table.GetBeatInMeasure(beat));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 1, 2, 1, 2}));
}

// The latest beat and its largest offset over voices 0 to 7 (both at least
// 0), followed one moved voice at a time as the walk does, against the
// plain maxima taken over all eight after every step.
TEST(StaffTimingVoiceClock, TheMaximaFollowedVoiceByVoiceAreTheOnesTakenOverAllVoices)
{
    struct Maxima {
        int beat;
        int64_t offset;
        bool operator==(const Maxima&) const = default;
    };
    auto plain = [](const StaffTimingPass::VoiceClock& clock) {
        Maxima m{0, 0};
        for (int v = 0; v < 8; ++v)
            m.beat = std::max(m.beat, clock.beat[v]);
        for (int v = 0; v < 8; ++v)
            if (clock.beat[v] == m.beat)
                m.offset = std::max(m.offset, clock.offset[v]);
        return m;
    };
    std::mt19937 random(145);
    int followed = 0;
    int retaken = 0;
    for (int run = 0; run < 40; ++run) {
        StaffTimingPass::VoiceClock clock;
        clock.ComputeMaxima();
        // Few beats and offsets, so voices often share the latest beat.
        const int beats = 2 + run % 5;
        for (int step = 0; step < 500; ++step) {
            if (random() % 16 == 0) {
                clock.RestartAtLatest();
                ASSERT_EQ((Maxima{clock.maxBeat, clock.maxOffset}), plain(clock)) << "restart, run " << run;
                continue;
            }
            // A bar line restarts voices 1 to 7 at a beat, before or after
            // voice 0's, or at 0.
            if (random() % 16 == 0) {
                const int at = static_cast<int>(random() % (beats + 1));
                clock.RestartVoices(1, 7, at);
                clock.MaximaAfterRestart(at);
                ASSERT_EQ((Maxima{clock.maxBeat, clock.maxOffset}), plain(clock))
                    << "bar line restart at " << at << ", run " << run << ", voice 0 at beat " << clock.beat[0]
                    << " offset " << clock.offset[0];
                continue;
            }
            const int voice = static_cast<int>(random() % 8);
            const int beatBefore = clock.beat[voice];
            const int64_t offsetBefore = clock.offset[voice];
            // Mostly on by a little, as notes move a voice; now and then back.
            if (random() % 4 == 0) {
                clock.beat[voice] = static_cast<int>(random() % beats);
                clock.offset[voice] = static_cast<int64_t>(random() % 4);
            } else {
                clock.offset[voice] += static_cast<int64_t>(random() % 3);
                clock.beat[voice] += static_cast<int>(clock.offset[voice] / 2);
                clock.offset[voice] %= 2;
            }
            if (clock.FollowVoice(voice, beatBefore, offsetBefore)) {
                ++followed;
            } else {
                clock.ComputeMaxima();
                ++retaken;
            }
            ASSERT_EQ((Maxima{clock.maxBeat, clock.maxOffset}), plain(clock))
                << "run " << run << ", step " << step << ", voice " << voice << " from beat " << beatBefore
                << " offset " << offsetBefore << " to beat " << clock.beat[voice] << " offset "
                << clock.offset[voice];
        }
    }
    EXPECT_GT(followed, 0);
    EXPECT_GT(retaken, 0) << "some moves must ask for all the voices";
}

// Every note and rest that heads its chord keeps the voice ends that its
// voices' positions give through the plain fill (which looks back along the
// chain for each voice): each voice's position is where its latest member in
// the timed stretch ends (the stretch's start time before any; a grace note
// moves none), and a chord's voices meet at the chord's time. Whole passes
// and passes from a later bar line, where the silent voices start at the bar
// line's time and their previous notes must be looked for.
TEST(StaffTiming, EveryNoteAndRestKeepsTheVoiceEndsItsVoicesPositionsGive)
{
    const std::vector<std::string> scripts = {
        "clef key 4/4 q q h | q q q q | w | h h",
        "clef key 4/4 v2:q q q+v3:h | -q v2:q q@188+v2:e+v4:q h | q q q q | v3:-h q@190+196 q | v4:w | q q h",
        "clef key 3/4 q@180+188+196 q h | v2:h. | e e q+v2:h q | -q q q | v2:-h. | h.+v3:q q q",
        "clef key 4/4 q+v2:h q v3:w | v5:q v6:q v7:h v8:w | -w | q q+v4:e e h",
    };
    for (const std::string& script : scripts) {
        Song song;
        Staff* staff = song.AddStaff(0);
        TestSupport::WriteScore(*staff, script);
        song.RelayoutAll();
        std::vector<StaffItem*> bars;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemBar)
                bars.push_back(item);
        ASSERT_GE(bars.size(), 2u) << script;
        for (StaffItem* from : {static_cast<StaffItem*>(nullptr), bars[1], bars.back()}) {
            const int first = from ? from->beatNumber + 1 : 0;
            staff->SetTimingContextAt(first);
            if (!from)
                staff->timingStart = staff->firstItem;
            staff->RecalculateTiming(first, INT_MAX);
            StaffItem* start = staff->timingStart;
            ASSERT_TRUE(start) << script;
            ASSERT_EQ(start, from ? from : staff->firstItem) << script;
            uint32_t positions[9];
            std::fill(std::begin(positions), std::end(positions), static_cast<uint32_t>(start->GetTime()));
            int checked = 0;
            for (StaffItem* x = start; x; x = x->GetNext()) {
                if (!IsNoteOrRestKind(x->kind) || x->GetChordHead() != x)
                    continue;
                uint32_t given[9] = {};
                const bool chord = x->GetNextInChord() && !(x->flags & kItemVisualOnly);
                std::memcpy(given, positions, sizeof given);
                if (chord)
                    for (StaffItem* m = x; m; m = m->GetNextInChord())
                        given[m->GetVoice()] = static_cast<uint32_t>(x->GetTime());
                uint32_t expected[9] = {};
                ChordMembers::FillVoiceEnds(x, expected, given);
                const uint32_t* kept = x->kind == kStaffItemNote ? static_cast<StaffItemNote*>(x)->VoiceEnds()
                                                                  : static_cast<StaffItemRest*>(x)->VoiceEnds();
                for (int k = 0; k < 9; ++k)
                    EXPECT_EQ(kept[k], expected[k]) << script << ", from beat " << first << ", item at time "
                                                    << x->GetTime() << ", voice " << k;
                ++checked;
                if (x->IsGrace())
                    continue;
                for (StaffItem* m = x; m; m = m->GetNextInChord())
                    positions[m->GetVoice()] = static_cast<uint32_t>(m->GetTime() + m->GetDurationTicks());
            }
            EXPECT_GT(checked, 0) << script;
        }
    }
}
