// Stepping play records in virtual time with a fake sampler: what sounds
// when, through repeats, endings, da capo and fine, loops and stops.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayRecord.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Logs "on <pitch code>@<ms>" and "off <pitch code>@<ms>" at the record's
// performance time.
class FakeSampler : public AppEngine::MidiResource {
public:
    const PlayRecord* record = nullptr;
    std::vector<std::string> log;
    std::map<uint32_t, int32_t> sounding; // handle -> MIDI note
    uint32_t next = 1;

    uint32_t StartNote(int32_t midiNote, int32_t, int32_t, int32_t, int32_t) override
    {
        log.push_back("on " + std::to_string(midiNote) + "@" + std::to_string(record->now));
        sounding[next] = midiNote;
        return next++;
    }
    void StopChannelNote(uint32_t handle, int32_t, int32_t) override
    {
        auto found = sounding.find(handle);
        if (found == sounding.end())
            return;
        log.push_back("off " + std::to_string(found->second) + "@" + std::to_string(record->now));
        sounding.erase(found);
    }
    void StopNote(uint32_t handle) override { StopChannelNote(handle, 0, 0); }
};

PlayEvent* Ev(int16_t kind, uint32_t time, int16_t pitch = 0)
{
    auto* e = new PlayEvent;
    e->kind = kind;
    e->time = time;
    e->pitch = pitch;
    e->mode = 1;
    return e;
}

struct PlayRecordStep : TestSupport::StaffFixture {
    PlayRecord record;
    FakeSampler sampler;

    PlayRecordStep()
    {
        song.SetTempoPeriod(1000);
        sampler.record = &record;
    }
    ~PlayRecordStep() override { record.synth = nullptr; }

    // Plays the record in 1 ms ticks; the play clock follows the record's
    // restarts of the notation clock, as the playback driver does.
    std::vector<std::string> Play(bool reset = true, int maxTicks = 100000)
    {
        record.synth = &sampler;
        if (reset)
            record.Reset();
        size_t restarts = bridge.CountOf("SetNotationPlayTime");
        uint32_t elapsed = 0;
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (record.Advance(elapsed, 1))
                break;
            std::vector<TestSupport::BridgeCall> calls = bridge.CallsTo("SetNotationPlayTime", restarts);
            if (!calls.empty()) {
                restarts += calls.size();
                elapsed = static_cast<uint32_t>(std::stoll(calls.back().args[0]));
            } else {
                ++elapsed;
            }
        }
        return sampler.log;
    }
    static std::string On(int pitch, int ms) { return "on " + std::to_string(PitchToMidiNote(pitch)) + "@" + std::to_string(ms); }
    static std::string Off(int pitch, int ms) { return "off " + std::to_string(PitchToMidiNote(pitch)) + "@" + std::to_string(ms); }
    // A note on and its note off as two slots' worth of events.
    void Note(uint32_t at, uint32_t length, int16_t pitch, PlayEvent* with = nullptr)
    {
        PlayEvent* on = Ev(kPlayEventNoteOn, at, pitch);
        if (with) {
            with->next = on;
            record.AppendSlot(with);
        } else {
            record.AppendSlot(on);
        }
        PlayEvent* off = Ev(kPlayEventNoteOff, at + length - 1, pitch);
        off->partner = on;
        record.AppendSlot(off);
    }
    // A repeat end at `at` that sends the play back once to slot `start`.
    void RepeatEnd(uint32_t at, int32_t start)
    {
        PlayEvent* repeat = Ev(kPlayEventRepeatEnd, at);
        repeat->owner = &record;
        repeat->repeatCount = 1;
        repeat->counting = 1;
        repeat->repeatStart = start;
        record.AppendSlot(repeat);
    }
    void HandBuilt()
    {
        record.song = &song;
        record.playMode = 1;
    }
};

} // namespace

TEST_F(PlayRecordStep, ABuiltSongPlaysItsNotesInTimeAndStops)
{
    Write("clef 4/4 q@180 q@182 h@188 |");
    song.RelayoutAll();
    record.Build(&song, 1);
    EXPECT_EQ(Play(), (std::vector<std::string>{On(180, 0), Off(180, 999), On(182, 1000), Off(182, 1999),
                                                On(188, 2000), Off(188, 3999)}));
    EXPECT_TRUE(record.halted);
    EXPECT_EQ(record.nextEventTime.load(), kPlayTimeStopped);
    sampler.log.clear();
    EXPECT_TRUE(record.Advance(5000, 1)) << "a stopped record answers ended";
    EXPECT_TRUE(sampler.log.empty()) << "no note sounds after the stop";
}

TEST_F(PlayRecordStep, ARepeatPlaysItsPassageOnceMorePerCount)
{
    struct Case {
        int count;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {On(180, 0), Off(180, 3999), On(182, 4000), Off(182, 7999)}},
        {1, {On(180, 0), Off(180, 3999), On(182, 4000), Off(182, 7999), On(182, 4000), Off(182, 7999)}},
        {2, {On(180, 0), Off(180, 3999), On(182, 4000), Off(182, 7999), On(182, 4000), Off(182, 7999), On(182, 4000),
             Off(182, 7999)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        staff->ClearItems();
        sampler.log.clear();
        std::vector<StaffItem*> items = Write("clef 4/4 w@180 | w@182 |");
        std::vector<StaffItemBar*> bars;
        for (StaffItem* item : items)
            if (item->kind == kStaffItemBar)
                bars.push_back(static_cast<StaffItemBar*>(item));
        ASSERT_EQ(bars.size(), 2u);
        bars[0]->itemCode = 165;
        bars[1]->itemCode = 166;
        bars[1]->repeatCount = c.count;
        song.RelayoutAll();
        record.Build(&song, 1);
        EXPECT_EQ(Play(), c.expected);
    }
}

TEST_F(PlayRecordStep, ARepeatEndWithoutStartReturnsToTheBeginning)
{
    std::vector<StaffItem*> items = Write("clef 4/4 w@180 | w@182 |");
    for (StaffItem* item : items)
        if (item->kind == kStaffItemBar) {
            item->itemCode = 166;
            static_cast<StaffItemBar*>(item)->repeatCount = 1;
            break;
        }
    song.RelayoutAll();
    record.Build(&song, 1);
    EXPECT_EQ(Play(), (std::vector<std::string>{On(180, 0), Off(180, 3999), On(180, 0), Off(180, 3999), On(182, 4000),
                                                Off(182, 7999)}));
}

TEST_F(PlayRecordStep, FirstAndSecondEndings)
{
    // A |: B [1. C :| [2. D
    HandBuilt();
    Note(0, 1000, 180);
    Note(1000, 1000, 182, Ev(kPlayEventRepeatStart, 1000));
    PlayEvent* ending = Ev(kPlayEventEndingStart, 2000);
    ending->passesLeft = 1;
    ending->counting = 1;
    Note(2000, 1000, 188, ending);
    RepeatEnd(3000, 2);
    Note(3000, 1000, 196, Ev(kPlayEventEndingEnd, 3000));
    record.AppendSlot(Ev(kPlayEventEnd, 3999));
    EXPECT_EQ(Play(), (std::vector<std::string>{On(180, 0), Off(180, 999), On(182, 1000), Off(182, 1999),
                                                On(188, 2000), Off(188, 2999), On(182, 1000), Off(182, 1999),
                                                On(196, 3000), Off(196, 3999)}));
}

TEST_F(PlayRecordStep, DaCapoAlFineJumpsOnceAndEndsAtTheFine)
{
    // A | (fine) B | D.C.
    HandBuilt();
    Note(0, 1000, 180);
    PlayEvent* fine = Ev(kPlayEventRepeatStart, 1000);
    fine->flags = kPlayEventFineMark;
    Note(1000, 1000, 182, fine);
    PlayEvent* daCapo = Ev(kPlayEventRepeatEnd, 2000);
    daCapo->owner = &record;
    daCapo->flags = kPlayEventDaCapoMark;
    daCapo->counting = 1;
    record.AppendSlot(daCapo);
    record.AppendSlot(Ev(kPlayEventEnd, 1999));
    const std::vector<std::string> log = Play();
    // The note after the fine does not start: the music ends at the fine.
    EXPECT_EQ(log, (std::vector<std::string>{On(180, 0), Off(180, 999), On(182, 1000), Off(182, 1999), On(180, 0),
                                             Off(180, 999)}));
    EXPECT_TRUE(record.halted);
    EXPECT_TRUE(sampler.sounding.empty());
}

TEST_F(PlayRecordStep, LoopingStartsAgainAndLoopOffStops)
{
    Write("clef 4/4 h@180 |");
    song.RelayoutAll();
    song.playback.loopPlayback = 1;
    record.Build(&song, 1);
    const std::vector<std::string> log = Play(true, 4500);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{On(180, 0), Off(180, 1999), On(180, 0), Off(180, 1999)}));
    EXPECT_FALSE(record.halted);
    record.Stop();
    EXPECT_TRUE(sampler.sounding.empty());
    song.playback.loopPlayback = 0;
}

// A code on a slot between two letters names no key: the key table would
// sound it as MIDI note 20. Such a note is not sounded; its neighbours play.
TEST_F(PlayRecordStep, ANoteWhoseCodeSpellsNothingIsNotSounded)
{
    for (int unspelled : {208, 183, 54 * 2 + 15}) {
        SCOPED_TRACE(unspelled);
        staff->ClearItems();
        sampler.log.clear();
        Write("clef 4/4 q@180 q@" + std::to_string(unspelled) + " h@188 |");
        song.RelayoutAll();
        record.Build(&song, 1);
        EXPECT_EQ(Play(), (std::vector<std::string>{On(180, 0), Off(180, 999), On(188, 2000), Off(188, 3999)}));
    }
}

TEST_F(PlayRecordStep, EverySlotDueByATickPlaysInIt)
{
    HandBuilt();
    record.AppendSlot(Ev(kPlayEventNoteOn, 0, 180));
    record.AppendSlot(Ev(kPlayEventNoteOn, 5, 182));
    record.AppendSlot(Ev(kPlayEventNoteOn, 9, 188));
    record.AppendSlot(Ev(kPlayEventNoteOn, 20, 186));
    record.AppendSlot(Ev(kPlayEventEnd, 30));
    record.synth = &sampler;
    record.Reset();
    record.Advance(10, 10);
    EXPECT_EQ(sampler.log.size(), 3u) << "the slots at 0, 5 and 9 ms all play in the tick at 10 ms";
    EXPECT_EQ(record.nextEventTime.load(), 20u);
    record.Advance(18, 8);
    EXPECT_EQ(sampler.log.size(), 3u) << "nothing before its time";
    record.Advance(26, 8);
    EXPECT_EQ(sampler.log.size(), 4u);
    record.Stop();
}

TEST_F(PlayRecordStep, AJumpBackPlaysTheTargetAndWaitsForTheRestartedClock)
{
    // A |: B :| with ticks of 8 ms: the tick that reaches the repeat end
    // jumps and plays B's first slot, and B's later slots wait for their
    // time by the restarted clock.
    HandBuilt();
    Note(0, 8, 180);
    Note(8, 8, 182, Ev(kPlayEventRepeatStart, 8));
    RepeatEnd(16, 2);
    record.AppendSlot(Ev(kPlayEventEnd, 16));
    record.synth = &sampler;
    record.Reset();
    record.Advance(16, 16);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{On(180, 16), Off(180, 16), On(182, 16), Off(182, 16),
                                                     On(182, 8)}))
        << "the second pass of B does not play in the same tick";
    record.Stop();
}

TEST_F(PlayRecordStep, AJumpStopsTheNotesStillSounding)
{
    // A note whose note off lies past a jump: tied across a repeat end, or
    // open at a da capo or dal segno. The jump stops it; the second pass
    // starts it afresh.
    struct Case {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"a repeat end", 0},
        {"a da capo", kPlayEventDaCapoMark},
        {"a dal segno", kPlayEventDalSegnoMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearEvents();
        sampler.log.clear();
        sampler.sounding.clear();
        HandBuilt();
        PlayEvent* on = Ev(kPlayEventNoteOn, 0, 180);
        on->next = Ev(kPlayEventSegno, 0);
        record.AppendSlot(on);
        PlayEvent* jump = Ev(kPlayEventRepeatEnd, 1000);
        jump->owner = &record;
        jump->counting = 1;
        jump->repeatCount = c.flags ? 0 : 1;
        jump->flags = c.flags;
        record.AppendSlot(jump);
        // The note's silent continuation after the bar, and its note off.
        PlayEvent* continued = Ev(kPlayEventNoteOn, 1000, 180);
        continued->itemFlags = kPlayEventSilent;
        record.AppendSlot(continued);
        PlayEvent* off = Ev(kPlayEventNoteOff, 1999, 180);
        off->partner = on;
        record.AppendSlot(off);
        record.AppendSlot(Ev(kPlayEventEnd, 2000));
        EXPECT_EQ(Play(), (std::vector<std::string>{On(180, 0), Off(180, 1000), On(180, 0), Off(180, 1999)}));
        EXPECT_TRUE(sampler.sounding.empty()) << "no note left sounding";
    }
}

TEST_F(PlayRecordStep, TheUsersVoiceIsSilentInLiveInputMode)
{
    Write("clef 4/4 q@180 q@182 |");
    song.RelayoutAll();
    song.SetActiveStaff(staff);
    record.Build(&song, 9);
    for (int32_t s = 0; PlayEvent* e = record.GetEventsAt(s); ++s)
        for (; e; e = e->next)
            if (e->kind == kPlayEventNoteOn) {
                EXPECT_TRUE(e->flags & kPlayEventExpectsAnswer);
            }
    EXPECT_EQ(record.waiting, 1);
    // Played as a listening record, the user's notes still make no sound.
    for (int32_t s = 0; PlayEvent* e = record.GetEventsAt(s); ++s)
        for (; e; e = e->next)
            e->mode = 1;
    EXPECT_TRUE(Play().empty());
}

TEST_F(PlayRecordStep, AStaleStopLeavesTheNewRunPlaying)
{
    Platform::PumpedMainQueue queue;
    Platform::MainQueue::Install(&queue);
    HandBuilt();
    Note(0, 10, 180);
    record.AppendSlot(Ev(kPlayEventEnd, 9));
    record.synth = &sampler;
    record.Reset();
    for (uint32_t t = 0; t < 20; ++t)
        record.Advance(t, 1);
    EXPECT_TRUE(record.halted) << "the run ended and posted its stop";
    ASSERT_GT(queue.Pending(), 0u);
    record.Reset(); // Play pressed again before the stop ran
    queue.Pump();
    EXPECT_FALSE(record.halted);
    EXPECT_NE(record.nextEventTime.load(), kPlayTimeStopped);
    EXPECT_FALSE(record.Advance(0, 1));
    record.Stop();
    Platform::MainQueue::Install(nullptr);
}

TEST_F(PlayRecordStep, ScrollingToThePlayPosition)
{
    record.song = &song;
    bridge.Script("GetBoundsRect", Platform::MakeCGRect(0, 0, 1000, 500));
    record.ScrollToPlayPosition(100, 0);
    EXPECT_EQ(bridge.CountOf("ScrollContentViewToPoint"), 1u) << "100 scrolls home";
    EXPECT_EQ(bridge.CountOf("ScrollDocumentToPoint"), 0u);
    struct Case {
        int32_t x;
        std::string hidden;
    } cases[] = {{101, "0"}, {2000, "1000"}, {2500, "2000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        bridge.ClearCalls();
        record.ScrollToPlayPosition(c.x, 0);
        ASSERT_EQ(bridge.CountOf("ScrollDocumentToPoint"), 1u);
        std::vector<TestSupport::BridgeCall> hidden = bridge.CallsTo("SetLeftHidden");
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(hidden[0].args[0], c.hidden);
    }
    bridge.Script("GetBoundsRect", Platform::MakeCGRect(0, 0, 0, 0));
    bridge.ClearCalls();
    record.ScrollToPlayPosition(5000, 0);
    std::vector<TestSupport::BridgeCall> hidden = bridge.CallsTo("SetLeftHidden");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].args[0], "0") << "a view without width hides nothing";
}

TEST_F(PlayRecordStep, TheCountInClicksAccentsAndDividedBeats)
{
    HandBuilt();
    record.synth = &sampler;
    record.beatPeriod = 1000;
    record.clickInterval = 500;
    record.meter.beatsPerMeasure = 2;
    record.nextAccentTime = 0;
    record.nextClickTime = 0;
    // Two beats in 1 ms steps: accents at 0 and 1000, a beat click half way
    // through each beat and none on an accent.
    std::vector<int> accents;
    std::vector<int> clicks;
    const int32_t accentNote = PitchToMidiNote(static_cast<uint16_t>(record.accentPitch));
    for (int32_t e = 0; e < 2000; ++e) {
        const size_t before = sampler.log.size();
        record.CountInTick(static_cast<uint32_t>(e), e == 0 ? 0 : 1);
        for (size_t i = before; i < sampler.log.size(); ++i)
            if (sampler.log[i].rfind("on ", 0) == 0)
                (sampler.log[i].rfind("on " + std::to_string(accentNote) + "@", 0) == 0 ? accents : clicks)
                    .push_back(static_cast<int>(record.clickClock));
    }
    EXPECT_EQ(accents, (std::vector<int>{0, 1000}));
    EXPECT_EQ(clicks, (std::vector<int>{500, 1500}));
    EXPECT_EQ(record.currentBeatInMeasure, 2);
}

// ---- built songs against an unrolled oracle ------------------------------------
//
// A song of measures of four quarter notes, one pitch a measure, with repeat
// bars, first endings, a segno, D.C., D.S. and fine. The oracle unrolls the
// measures as a player reads them, independently of the record; the song is
// built and stepped in 1 ms ticks, and the two note logs must agree.

namespace {

struct MeasureSpec {
    int16_t barCode = 0;      // the bar after the measure: 0 plain, 165 start, 166 end, 170 both
    int repeatCount = 0;      // of an end or both bar
    bool daCapo = false;      // on the bar after the measure
    bool dalSegno = false;    // on the bar after the measure
    bool fine = false;        // on the bar after the measure
    bool segno = false;       // the segno stands at this measure's start
    bool firstEnding = false; // the measure is a first ending (one measure long)
};

constexpr int kMeasureMs = 4000;

int PitchOfMeasure(size_t m) { return 180 + 8 * static_cast<int>(m % 8); }

// The measures in the order a player plays them.
std::vector<size_t> Unroll(const std::vector<MeasureSpec>& measures)
{
    std::vector<size_t> played;
    std::vector<int> taken(measures.size(), 0); // repeats taken at each end bar
    bool daCapoTaken = false;
    bool dalSegnoTaken = false;
    auto repeatStartOf = [&](size_t m) {
        for (size_t s = m; s > 0; --s)
            if (measures[s - 1].barCode == 165 || measures[s - 1].barCode == 170)
                return s;
        return size_t{0};
    };
    auto segnoMeasure = [&] {
        for (size_t s = 0; s < measures.size(); ++s)
            if (measures[s].segno)
                return s;
        return size_t{0};
    };
    size_t m = 0;
    while (m < measures.size() && played.size() < 1000) {
        const MeasureSpec& spec = measures[m];
        // A first ending is played on every pass but the last of its repeat.
        if (spec.firstEnding) {
            size_t end = m;
            while (end < measures.size() && measures[end].barCode != 166 && measures[end].barCode != 170)
                ++end;
            if (end < measures.size() && measures[end].repeatCount > 0 && taken[end] >= measures[end].repeatCount) {
                taken[end] = 0;
                m = end + 1;
                continue;
            }
        }
        played.push_back(m);
        if (spec.fine && (daCapoTaken || dalSegnoTaken))
            break;
        if (spec.daCapo && !daCapoTaken) {
            daCapoTaken = true;
            std::fill(taken.begin(), taken.end(), 0);
            m = 0;
            continue;
        }
        if (spec.dalSegno && !dalSegnoTaken) {
            dalSegnoTaken = true;
            std::fill(taken.begin(), taken.end(), 0);
            m = segnoMeasure();
            continue;
        }
        const bool endBar = spec.barCode == 166 || spec.barCode == 170;
        if (endBar && taken[m] < spec.repeatCount) {
            ++taken[m];
            m = repeatStartOf(m);
            continue;
        }
        if (endBar)
            taken[m] = 0; // a later arrival (after a jump) repeats afresh
        ++m;
    }
    return played;
}

} // namespace

struct PlayRecordOracle : PlayRecordStep {
    // The staff for the measures; returns its bar lines in order.
    std::vector<StaffItemBar*> BuildMeasures(const std::vector<MeasureSpec>& measures)
    {
        staff->ClearItems();
        Write("clef 4/4");
        std::vector<StaffItemBar*> bars;
        for (size_t m = 0; m < measures.size(); ++m) {
            const MeasureSpec& spec = measures[m];
            // Signs carry the beat where they stand, as placing them gives it.
            const int16_t firstBeat = static_cast<int16_t>(4 * m + 1);
            if (spec.firstEnding) {
                auto* ending = new StaffItemPerformanceDirection(StaffItemPerformanceDirection::kEndingOpen, staff);
                staff->AppendItem(ending);
                ending->beatNumber = firstBeat;
            }
            const std::string p = "@" + std::to_string(PitchOfMeasure(m));
            Write(" q" + p + " q" + p + " q" + p + " q" + p);
            if (m + 1 < measures.size() && measures[m + 1].segno) {
                // At the measure's last beat: a segno acts from the beat after it.
                auto* segno = new StaffItemPerformanceDirection(StaffItemPerformanceDirection::kSegno, staff);
                staff->AppendItem(segno);
                segno->beatNumber = static_cast<int16_t>(firstBeat + 3);
            }
            std::vector<StaffItem*> bar = Write(" |");
            auto* line = static_cast<StaffItemBar*>(bar.back());
            if (spec.barCode)
                line->itemCode = spec.barCode;
            line->repeatCount = static_cast<int16_t>(spec.repeatCount);
            if (spec.daCapo)
                line->flags |= 1u << 27;
            if (spec.dalSegno)
                line->flags |= 1u << 28;
            if (spec.fine)
                line->flags |= 1u << 29;
            bars.push_back(line);
            if (spec.firstEnding) {
                auto* ending = new StaffItemPerformanceDirection(StaffItemPerformanceDirection::kEndingOpen, staff);
                staff->AppendItem(ending);
                ending->beatNumber = static_cast<int16_t>(firstBeat + 4);
            }
        }
        song.SetActiveStaff(staff);
        song.RelayoutAll();
        return bars;
    }
    static std::vector<std::string> Expected(const std::vector<size_t>& order)
    {
        std::vector<std::string> log;
        for (size_t m : order)
            for (int beat = 0; beat < 4; ++beat) {
                const int at = static_cast<int>(m) * kMeasureMs + beat * 1000;
                log.push_back(On(PitchOfMeasure(m), at));
                log.push_back(Off(PitchOfMeasure(m), at + 999));
            }
        return log;
    }
};

TEST(PlayRecordOracleSelf, TheOracleUnrollsAsAPlayerReads)
{
    // The oracle itself, against orders worked by hand.
    struct Case {
        const char* name;
        std::vector<MeasureSpec> measures;
        std::vector<size_t> order;
    } cases[] = {
        {"plain", {{}, {}, {}}, {0, 1, 2}},
        {"repeat once", {{165}, {166, 1}, {}}, {0, 1, 1, 2}},
        {"repeat count 0", {{165}, {166, 0}, {}}, {0, 1, 2}},
        {"end without start", {{}, {166, 1}, {}}, {0, 1, 0, 1, 2}},
        {"first ending", {{165}, {}, {166, 1, false, false, false, false, true}, {}}, {0, 1, 2, 1, 3}},
        {"first ending of three passes", {{165}, {}, {166, 2, false, false, false, false, true}, {}}, {0, 1, 2, 1, 2, 1, 3}},
        {"D.C. al fine", {{165, 0, false, false, true}, {}, {166, 0, true}}, {0, 1, 2, 0}},
        {"D.S.", {{}, {0, 0, false, false, false, true}, {166, 0, false, true}, {}}, {0, 1, 2, 1, 2, 3}},
        {"D.C. al fine on plain bars", {{0, 0, false, false, true}, {}, {0, 0, true}}, {0, 1, 2, 0}},
        {"D.C. at a start repeat", {{0, 0, false, false, true}, {165, 0, true}, {166, 1}, {}}, {0, 1, 0}},
        {"a fine inside a repeat", {{165}, {0, 0, false, false, true}, {166, 1}, {}}, {0, 1, 2, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unroll(c.measures), c.order);
    }
}

TEST_F(PlayRecordOracle, BuiltRepeatsEndingsAndJumpsPlayAsTheOracleUnrollsThem)
{
    struct Case {
        const char* name;
        std::vector<MeasureSpec> measures;
    } cases[] = {
        {"plain", {{}, {}, {}}},
        {"repeat count 0", {{165}, {166, 0}, {}}},
        {"repeat count 1", {{165}, {166, 1}, {}}},
        {"repeat count 2", {{165}, {166, 2}, {}}},
        {"repeat end without start", {{}, {166, 1}, {}}},
        {"two repeats in a row", {{165}, {166, 1}, {165}, {166, 1}, {}}},
        {"double repeat bar", {{165}, {170, 1}, {166, 1}, {}}},
        {"first and second endings", {{165}, {}, {166, 1, false, false, false, false, true}, {}}},
        {"an ending played on two of three passes", {{165}, {}, {166, 2, false, false, false, false, true}, {}}},
        {"D.C. al fine", {{165, 0, false, false, true}, {}, {166, 0, true}}},
        {"D.C. over a repeat", {{165, 0, false, false, true}, {165}, {166, 1, true}, {}}},
        {"D.S.", {{}, {0, 0, false, false, false, true}, {166, 0, false, true}, {}}},
        {"D.S. al fine", {{}, {165, 0, false, false, true, true}, {166, 0, false, true}, {}}},
        // The bar line panel sets the marks on any bar line.
        {"D.C. al fine on plain bars", {{0, 0, false, false, true}, {}, {0, 0, true}}},
        {"D.S. al fine on plain and final bars",
         {{}, {0, 0, false, false, true, true}, {164, 0, false, true}, {}}},
        {"D.C. at a start repeat", {{0, 0, false, false, true}, {165, 0, true}, {166, 1}, {}}},
        {"a fine before a repeat, D.C. at a plain bar", {{0, 0, false, false, true}, {165}, {166, 1}, {0, 0, true}}},
        {"a fine inside a repeat closes no repeat", {{165}, {0, 0, false, false, true}, {166, 1}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sampler.log.clear();
        sampler.sounding.clear();
        BuildMeasures(c.measures);
        record.Build(&song, 1);
        EXPECT_EQ(Play(), Expected(Unroll(c.measures)));
        EXPECT_TRUE(sampler.sounding.empty()) << "no note sounds on after the run";
        EXPECT_TRUE(record.halted);
    }
}

TEST_F(PlayRecordOracle, WithLoopOnTheUnrolledPieceStartsAgain)
{
    const std::vector<MeasureSpec> measures = {{165}, {166, 1}, {}};
    BuildMeasures(measures);
    song.playback.loopPlayback = 1;
    record.Build(&song, 1);
    const std::vector<std::string> round = Expected(Unroll(measures));
    std::vector<std::string> twice = round;
    twice.insert(twice.end(), round.begin(), round.end());
    // Two rounds of 4 measures of 4000 ms, and a little of the third.
    const std::vector<std::string> log = Play(true, 2 * 4 * kMeasureMs + 500);
    ASSERT_GT(log.size(), twice.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(twice.size())), twice)
        << "the repeat plays again in the second round";
    EXPECT_EQ(log[twice.size()], twice[0]);
    EXPECT_FALSE(record.halted);
    record.Stop();
    EXPECT_TRUE(sampler.sounding.empty());
    EXPECT_EQ(round.size(), 4u * 4u * 2u) << "four measures: the repeat was unrolled";
    song.playback.loopPlayback = 0;
}

TEST_F(PlayRecordOracle, InLiveInputTheUsersVoiceNeverSoundsAndTheOtherStaffKeepsTime)
{
    // The active staff is the user's: its voice 1 waits for input and never
    // sounds. A second staff in half notes plays as written.
    BuildMeasures({{}, {}});
    Staff* band = AddStaffAt(200, "clef 4/4 h@164 h@166 | h@172 h@173 |");
    song.SetActiveStaff(staff);
    song.RelayoutAll();
    record.Build(&song, 9);
    song.input.recording = 1; // taking live input: the run waits instead of ending
    record.synth = &sampler;
    record.Reset();
    int answered = 0;
    uint32_t elapsed = 0;
    for (int tick = 0; tick < 8200; ++tick, ++elapsed) {
        record.Advance(elapsed, 1);
        // A slot that waits for the user's note: the note arrives at once.
        if (!record.halted && record.nextEventTime.load() == kPlayTimeNone) {
            PlayEvent* first = record.GetEventsAt(record.currentSlot);
            if (first && first->ExpectsLiveInput() && record.currentSlot < record.GetSlotCount() - 1) {
                first->flags |= kPlayEventSlotAnswered;
                record.SetCurrentSlot(record.currentSlot);
                record.Advance(elapsed, 0);
                ++answered;
            }
        }
    }
    record.Stop();
    song.input.recording = 0;
    (void)band;
    const std::vector<std::string> expected = {On(164, 0),    Off(164, 1999), On(166, 2000), Off(166, 3999),
                                               On(172, 4000), Off(172, 5999), On(173, 6000), Off(173, 7999)};
    EXPECT_EQ(sampler.log, expected);
    EXPECT_GE(answered, 8) << "each of the user's eight notes was waited for";
}

namespace {

struct PatternSpec {
    int16_t pitch;
    uint32_t noteMs;
    uint32_t loopMs;
};

// A chord's pattern record: one note at its start, then its end.
std::shared_ptr<PlayRecord> MakePattern(const PatternSpec& spec)
{
    auto pattern = std::make_shared<PlayRecord>();
    PlayEvent* on = Ev(kPlayEventNoteOn, 0, spec.pitch);
    pattern->AppendSlot(on);
    PlayEvent* off = Ev(kPlayEventNoteOff, spec.noteMs - 1, spec.pitch);
    off->partner = on;
    pattern->AppendSlot(off);
    pattern->AppendSlot(Ev(kPlayEventEnd, spec.loopMs - 1));
    return pattern;
}

// What sounds: each chord's pattern loops from its time until the next
// chord's time or the end, where a sounding note is released.
std::vector<std::string> UnrollPatterns(const std::vector<std::pair<uint32_t, PatternSpec>>& chords, uint32_t end)
{
    std::vector<std::string> log;
    for (size_t i = 0; i < chords.size(); ++i) {
        const auto& [at, spec] = chords[i];
        const uint32_t until = i + 1 < chords.size() ? chords[i + 1].first : end;
        for (uint32_t start = at; start < until; start += spec.loopMs) {
            log.push_back(PlayRecordStep::On(spec.pitch, static_cast<int>(start)));
            const uint32_t off = std::min(start + spec.noteMs - 1, until);
            log.push_back(PlayRecordStep::Off(spec.pitch, static_cast<int>(off)));
        }
    }
    return log;
}

} // namespace

TEST_F(PlayRecordStep, ChordPatternsReplaceEachOtherAsTheOracleSays)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, PatternSpec>> chords;
        uint32_t end;
    } cases[] = {
        {"each pattern ends before the next chord", {{0, {172, 500, 1000}}, {2500, {203, 300, 600}}}, 4000},
        {"the next chord cuts a sounding note", {{0, {172, 800, 1000}}, {2300, {203, 300, 600}}}, 4000},
        {"three chords, the last cut by the end", {{0, {172, 400, 500}}, {1200, {188, 900, 1000}}, {2100, {196, 700, 750}}},
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearEvents();
        sampler.log.clear();
        sampler.sounding.clear();
        HandBuilt();
        for (const auto& [at, spec] : c.chords) {
            PlayEvent* chord = Ev(kPlayEventChord, at);
            chord->pattern = MakePattern(spec);
            chord->length = static_cast<int32_t>(spec.loopMs);
            record.AppendSlot(chord);
        }
        record.AppendSlot(Ev(kPlayEventEnd, c.end));
        EXPECT_EQ(Play(), UnrollPatterns(c.chords, c.end));
        EXPECT_TRUE(sampler.sounding.empty()) << "no pattern note sounds after the end";
    }
}

TEST_F(PlayRecordStep, GraceNotesLongerThanTheirNoteEachEndBeforeItStarts)
{
    // Three 16th graces (750 ms) before an eighth (500 ms) share its first
    // half; each grace stops before the next one starts, and none sounds on.
    // A grace that moved onto the time of another slot plays in its tick,
    // after that slot, as slots due together do.
    std::vector<StaffItem*> items = Write("clef 4/4 s@180 s@188 s@196 e@203 e@211 q@180 h@188 |");
    int graces = 0;
    for (StaffItem* item : items)
        if (item->kind == kStaffItemNote && graces < 3) {
            item->MakeGrace();
            ++graces;
        }
    song.RelayoutAll();
    record.Build(&song, 1);
    const std::vector<std::string> expected = {
        On(180, 0),    Off(180, 83),  On(188, 83),    Off(188, 166),   On(196, 166),    Off(196, 249), On(203, 249),
        Off(203, 498), On(211, 500),  Off(211, 999),  On(180, 1000),   Off(180, 1999),  On(188, 2000), Off(188, 3999),
    };
    EXPECT_EQ(Play(), expected);
}

TEST_F(PlayRecordStep, AChordPromptsPatternPlaysOnceAnOrdinaryOneLoops)
{
    for (uint8_t once : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int{once});
        ChordObject chord(1);
        chord.playOnce = once;
        chord.patternLength = 100;
        PlayRecord pattern;
        FakeSampler sampler;
        sampler.record = &pattern;
        pattern.song = &song;
        pattern.synth = &sampler;
        pattern.SetPatternMode(true, &chord);
        PlayEvent* on = Ev(kPlayEventNoteOn, 0, 180);
        pattern.AppendSlot(on);
        PlayEvent* off = Ev(kPlayEventNoteOff, 50, 180);
        off->partner = on;
        pattern.AppendSlot(off);
        pattern.AppendSlot(Ev(kPlayEventEnd, 100));
        pattern.StartSecondaryStream(&chord);
        for (uint32_t ms = 0; ms <= 250; ++ms)
            pattern.AdvanceSecondary(ms, 1);
        const auto starts = std::count_if(sampler.log.begin(), sampler.log.end(),
                                          [](const std::string& line) { return line.rfind("on ", 0) == 0; });
        EXPECT_EQ(starts, once ? 1 : 3);
        EXPECT_EQ(pattern.secondaryRunning != 0, !once);
        EXPECT_TRUE(sampler.sounding.empty());
    }
}

// A piece that opens with a slashed grace note waits out its lead-in: the
// grace sounds a thirty-second (125 ms at 1,000 ms a quarter) before its
// note, not the whole lead-in before it.
TEST_F(PlayRecordStep, AnOpeningSlashedGraceSoundsJustBeforeItsNote)
{
    std::vector<StaffItem*> items = Write("clef 4/4 s@182 q@180 q@188 h@196 |");
    for (StaffItem* item : items)
        if (item->kind == kStaffItemNote) {
            item->MakeGrace();
            static_cast<StaffItemNote*>(item)->graceMode |= kGraceSlash;
            break;
        }
    song.RelayoutAll();
    record.Build(&song, 1);
    EXPECT_EQ(Play(), (std::vector<std::string>{On(182, 875), Off(182, 999), On(180, 1000), Off(180, 1999),
                                                On(188, 2000), Off(188, 2999), On(196, 3000), Off(196, 4999)}));
}
