// Building a play record from a song: the events it makes, checked as
// (kind, time, length, pitch, channel, track) lists, and the properties every
// build keeps.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "playback/PlayRecord.h"
#include "core/music/Pitch.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace CantavoCore;

namespace {

using Row = std::tuple<int, uint32_t, int32_t, int, int, int>; // kind, time, length, pitch, channel, track

bool IsClick(const PlayEvent* e)
{
    return e->kind == kPlayEventAccentClickOn || e->kind == kPlayEventAccentClickOff ||
           e->kind == kPlayEventClickOn || e->kind == kPlayEventClickOff;
}

struct PlayRecordBuild : TestSupport::StaffFixture {
    PlayRecord record;

    PlayRecordBuild() { song.SetTempoPeriod(1000); }

    std::vector<StaffItem*> Score(const std::string& script)
    {
        std::vector<StaffItem*> items = Write(script);
        song.RelayoutAll();
        return items;
    }
    // The notes, rests and the end in slot order, clicks left out.
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        for (int32_t s = 0; PlayEvent* e = record.GetEventsAt(s); ++s)
            for (; e; e = e->next)
                if (!IsClick(e))
                    rows.emplace_back(e->kind, e->time, e->kind == kPlayEventNoteOff ? 0 : e->length, e->pitch,
                                      e->channel, e->track);
        return rows;
    }
    std::vector<PlayEvent*> OfKind(int16_t kind)
    {
        std::vector<PlayEvent*> found;
        for (int32_t s = 0; PlayEvent* e = record.GetEventsAt(s); ++s)
            for (; e; e = e->next)
                if (e->kind == kind)
                    found.push_back(e);
        return found;
    }
};

} // namespace

TEST_F(PlayRecordBuild, ATieOverThreeNotesSoundsOnceAndEndsWithTheFirst)
{
    // Items: the clef, the time signature, then the notes.
    std::vector<StaffItem*> items = Score("clef 4/4 q@180 q@180 q@180 q@182 |");
    StaffItem* first = items[2];
    first->SetTieForward();
    items[3]->SetTiedBackward(true);
    items[3]->SetTieForward();
    items[4]->SetTiedBackward(true);
    record.Build(&song, 1);
    const std::vector<Row> rows = Rows();
    const std::vector<Row> expected = {
        {1, 0, 1000, 180, 0, 1},    {1, 1000, 1000, 180, 0, 1}, {1, 2000, 1000, 180, 0, 1},
        {2, 2999, 0, 180, 0, 1},    {1, 3000, 1000, 182, 0, 1}, {2, 3999, 0, 182, 0, 1},
        {16, 3999, 0, 0, 0, 0},
    };
    EXPECT_EQ(rows, expected);
    std::vector<PlayEvent*> offs = OfKind(kPlayEventNoteOff);
    ASSERT_EQ(offs.size(), 2u);
    std::vector<PlayEvent*> ons = OfKind(kPlayEventNoteOn);
    EXPECT_EQ(offs[0]->partner, ons[0]) << "the tie's note-off ends the sound its first note started";
    EXPECT_EQ(offs[0]->item, first);
    EXPECT_TRUE(ons[1]->itemFlags & kPlayEventSilent);
    EXPECT_TRUE(ons[2]->itemFlags & kPlayEventSilent);
}

TEST_F(PlayRecordBuild, ANoteTiedOnWithoutItsTiesStartEndsTheLatestSoundOfItsPitch)
{
    // The second and the fourth note are tied on from notes that tie to
    // nothing: each ends the latest sound of its pitch so far, the first
    // note's; the others end their own.
    std::vector<StaffItem*> items = Score("clef 4/4 q@180 q@180 q@182 q@180 |");
    items[3]->SetTiedBackward(true);
    items[5]->SetTiedBackward(true);
    record.Build(&song, 1);
    const std::vector<PlayEvent*> ons = OfKind(kPlayEventNoteOn);
    const std::vector<PlayEvent*> offs = OfKind(kPlayEventNoteOff);
    ASSERT_EQ(ons.size(), 4u);
    ASSERT_EQ(offs.size(), 4u);
    EXPECT_TRUE(ons[1]->itemFlags & kPlayEventSilent);
    EXPECT_TRUE(ons[3]->itemFlags & kPlayEventSilent);
    const PlayEvent* expected[] = {ons[0], ons[0], ons[2], ons[0]};
    for (size_t i = 0; i < offs.size(); ++i)
        EXPECT_EQ(offs[i]->partner, expected[i]) << "note " << i;
}

TEST_F(PlayRecordBuild, ArticulationGapsShortenTheSound)
{
    struct Case {
        const char* name;
        uint16_t articulation;
        uint32_t flags;
        uint32_t offTime;
    } cases[] = {
        {"plain", 0, 0, 999},
        {"staccato", kArticulationStaccato, 0, 500},
        {"tenuto", kArticulationTenuto, 0, 999},
        {"wedge", kArticulationMarcato, 0, 250},
        {"inside a slur", kArticulationStaccato, kItemSlurContinue, 999},
        {"slur end", 0, kItemSlurContinue | kItemSlurEnd, 875},
        {"staccato slur end", kArticulationStaccato, kItemSlurContinue | kItemSlurEnd, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        staff->ClearItems();
        std::vector<StaffItem*> notes = Score("clef 4/4 q@180 q@182 |");
        notes[2]->SetArticulationBits(c.articulation); // after the clef and the time signature
        notes[2]->flags |= c.flags;
        record.Build(&song, 1);
        std::vector<PlayEvent*> offs = OfKind(kPlayEventNoteOff);
        ASSERT_FALSE(offs.empty());
        EXPECT_EQ(offs[0]->time, c.offTime);
        EXPECT_EQ(offs[0]->partner, OfKind(kPlayEventNoteOn)[0]);
    }
}

TEST_F(PlayRecordBuild, AStaffChannelOfSixteenPlaysOnZeroAndTracksCountVoices)
{
    Staff* second = new Staff(&song);
    song.AppendStaff(second);
    Score("clef 4/4 q@180 |");
    TestSupport::WriteScore(*second, "clef 4/4 q@160 |");
    song.RelayoutAll();
    staff->midiChannel = 16;
    second->midiChannel = 5;
    record.Build(&song, 1);
    std::vector<PlayEvent*> ons = OfKind(kPlayEventNoteOn);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0]->channel, 0);
    EXPECT_EQ(ons[0]->track, 1);
    EXPECT_EQ(ons[1]->channel, 5);
    EXPECT_EQ(ons[1]->track, 2) << "the second staff's voice 1 follows the first staff's voices";
}

TEST_F(PlayRecordBuild, PlayFromAtPlayToStillBuildsThatBeat)
{
    Score("clef 4/4 q@180 q@182 q@184 q@186 |");
    song.playback.playFromBeat = 3;
    song.playback.playToBeat = 2;
    record.Build(&song, 1);
    const std::vector<Row> expected = {{1, 0, 1000, 184, 0, 1}, {2, 999, 0, 184, 0, 1}, {16, 999, 0, 0, 0, 0}};
    EXPECT_EQ(Rows(), expected);
    song.playback.playToBeat = 30000;
}

TEST_F(PlayRecordBuild, ASongWithoutAPlayingStaffPlaysItsClicksAndEnds)
{
    Score("clef 4/4 q q q q |");
    staff->soundOn = 0;
    record.Build(&song, 1);
    ASSERT_GT(record.GetSlotCount(), 1);
    EXPECT_EQ(OfKind(kPlayEventAccentClickOn).size(), 4u);
    const PlayEvent* last = record.GetEventsAt(record.GetSlotCount() - 1);
    EXPECT_EQ(last->kind, kPlayEventEnd);
    EXPECT_EQ(last->time, record.GetEventsAt(0)->time) << "placed last, at the time of the first slot";
}

TEST_F(PlayRecordBuild, RepeatStartsBeyondSixteenAreNotStacked)
{
    // 17 nested repeat starts, then 17 repeat ends.
    std::string script = "clef 4/4";
    for (int i = 0; i < 34; ++i)
        script += " w |";
    std::vector<StaffItem*> items = Score(script);
    std::vector<StaffItemBar*> bars;
    for (StaffItem* item : items)
        if (item->kind == kStaffItemBar)
            bars.push_back(static_cast<StaffItemBar*>(item));
    ASSERT_EQ(bars.size(), 34u);
    for (int i = 0; i < 17; ++i)
        bars[static_cast<size_t>(i)]->itemCode = 165;
    for (int i = 17; i < 34; ++i) {
        bars[static_cast<size_t>(i)]->itemCode = 166;
        bars[static_cast<size_t>(i)]->repeatCount = 1;
    }
    record.Build(&song, 1);
    std::vector<PlayEvent*> starts = OfKind(kPlayEventRepeatStart);
    std::vector<PlayEvent*> ends = OfKind(kPlayEventRepeatEnd);
    ASSERT_EQ(starts.size(), 17u);
    ASSERT_EQ(ends.size(), 17u);
    auto slotOf = [&](const PlayEvent* event) {
        for (int32_t s = 0; s < record.GetSlotCount(); ++s)
            for (PlayEvent* e = record.GetEventsAt(s); e; e = e->next)
                if (e == event)
                    return s;
        return -1;
    };
    // The innermost end takes the 16th start; the 17th start was never stacked.
    EXPECT_EQ(ends[0]->repeatStart, slotOf(starts[15]));
    EXPECT_EQ(ends[15]->repeatStart, slotOf(starts[0]));
    EXPECT_EQ(ends[16]->repeatStart, 0) << "an unmatched end returns to the beginning";
    for (PlayEvent* end : ends)
        EXPECT_EQ(record.GetEventsAt(slotOf(end)), end) << "a repeat end starts a slot of its own";
}

TEST_F(PlayRecordBuild, DividedClicksStayInsideTheirBeat)
{
    bridge.Script("GetDividedTicksState", true);
    for (int tempo = 400; tempo <= 440; ++tempo) {
        SCOPED_TRACE(tempo);
        staff->ClearItems();
        song.SetTempoPeriod(static_cast<uint16_t>(tempo));
        Score("clef 6/8 q. q. |");
        record.Build(&song, 1);
        std::map<int, int> clicksOfBeat;
        for (PlayEvent* click : OfKind(kPlayEventClickOn))
            ++clicksOfBeat[click->beat];
        std::map<int, uint32_t> beatTime;
        for (PlayEvent* accent : OfKind(kPlayEventAccentClickOn))
            beatTime[accent->beat] = accent->time;
        for (auto [beat, count] : clicksOfBeat)
            EXPECT_LE(count, 2) << "beat " << beat;
        for (PlayEvent* click : OfKind(kPlayEventClickOn))
            if (beatTime.count(click->beat + 1)) {
                EXPECT_LT(click->time, beatTime[click->beat + 1]);
            }
    }
    bridge.Script("GetDividedTicksState", false);
}

TEST_F(PlayRecordBuild, GeneratedSongsKeepTheSlotAndNoteProperties)
{
    std::mt19937 random(7);
    const char* values[] = {"q", "e", "h", "-q", "-e"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        staff->ClearItems();
        std::string script = "clef 4/4";
        for (int measure = 0; measure < 4; ++measure) {
            int ticksLeft = 8; // in eighths
            while (ticksLeft > 0) {
                const char* value = values[random() % 5];
                const int eighths = value[0] == 'h' ? 4 : (value[0] == 'q' || value[1] == 'q') ? 2 : 1;
                if (eighths > ticksLeft)
                    continue;
                ticksLeft -= eighths;
                script += std::string(" ") + value;
                if (value[0] != '-')
                    script += "@" + std::to_string(160 + 2 * static_cast<int>(random() % 10));
            }
            script += " |";
        }
        std::vector<StaffItem*> items = Score(script);
        // Some ties between neighbouring notes, equal pitch or not.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (items[i]->kind == kStaffItemNote && items[i + 1]->kind == kStaffItemNote && random() % 4 == 0) {
                items[i]->SetTieForward();
                items[i + 1]->SetTiedBackward(true);
            }
        record.Build(&song, 1);
        const int32_t count = record.GetSlotCount();
        ASSERT_GT(count, 0);
        EXPECT_EQ(record.GetEventsAt(count - 1)->kind, kPlayEventEnd) << "the end plays last";
        std::set<uint32_t> seen;
        std::map<PlayEvent*, int> endings;
        for (int32_t s = 0; s + 1 < count; ++s) {
            PlayEvent* first = record.GetEventsAt(s);
            if (s > 0) {
                EXPECT_LE(record.GetEventsAt(s - 1)->time, first->time) << "slots ascend";
            }
            EXPECT_TRUE(seen.insert(first->time).second) << "one slot for each time";
            for (PlayEvent* e = first; e; e = e->next) {
                EXPECT_EQ(e->time, first->time) << "a slot's events share its time";
                if (e->kind == kPlayEventNoteOff) {
                    ASSERT_NE(e->partner, nullptr);
                    ++endings[e->partner];
                }
            }
        }
        for (PlayEvent* on : OfKind(kPlayEventNoteOn))
            if (!(on->itemFlags & kPlayEventSilent)) {
                EXPECT_EQ(endings[on], 1) << "every sounding note is ended once";
            }
    }
}

namespace {

// Grace notes by index among a script's notes: 2 unslashed, 3 slashed.
void MakeGraces(const std::vector<StaffItem*>& items, std::initializer_list<std::pair<size_t, int16_t>> graces)
{
    std::vector<StaffItemNote*> notes;
    for (StaffItem* item : items)
        if (item->kind == kStaffItemNote)
            notes.push_back(static_cast<StaffItemNote*>(item));
    for (auto [index, mode] : graces) {
        notes.at(index)->MakeGrace();
        notes.at(index)->graceMode = mode;
    }
}

// The note rows by time, then kind and pitch: the order of slots of equal
// time is free.
std::vector<Row> ByTime(const std::vector<Row>& rows)
{
    std::vector<Row> notes;
    for (const Row& row : rows)
        if (std::get<0>(row) == kPlayEventNoteOn || std::get<0>(row) == kPlayEventNoteOff)
            notes.push_back(row);
    std::stable_sort(notes.begin(), notes.end(), [](const Row& a, const Row& b) {
        return std::make_tuple(std::get<1>(a), std::get<0>(a), std::get<3>(a)) <
               std::make_tuple(std::get<1>(b), std::get<0>(b), std::get<3>(b));
    });
    return notes;
}

} // namespace

TEST_F(PlayRecordBuild, GraceNotesBeforeTheirMainNote)
{
    // One beat is 1000 ms: a 16th lasts 250, an eighth 500, a 32nd 125.
    struct Case {
        const char* name;
        const char* script;
        std::initializer_list<std::pair<size_t, int16_t>> graces;
        std::vector<Row> expected; // notes only, in slot order
    } cases[] = {
        // Graces of 500 ms in all before a 1000 ms note: on the beat, one
        // after the other, and the note follows them for what is left.
        {"two unslashed before a quarter",
         "clef 4/4 s@180 s@182 q@188 q@196 h@203 |",
         {{0, 2}, {1, 2}},
         {{1, 0, 250, 180, 0, 1}, {2, 249, 0, 180, 0, 1}, {1, 250, 250, 182, 0, 1}, {2, 499, 0, 182, 0, 1},
          {1, 500, 500, 188, 0, 1}, {2, 999, 0, 188, 0, 1}, {1, 1000, 1000, 196, 0, 1}, {2, 1999, 0, 196, 0, 1},
          {1, 2000, 2000, 203, 0, 1}, {2, 3999, 0, 203, 0, 1}}},
        // Graces of 750 ms before a 500 ms note: they take half of it, the
        // note starts at 250 - 1 and the last grace ends there. Each grace
        // keeps its share of the 250 ms (its times scaled by 250 / 750), so
        // none starts after the last grace's end and none sounds on.
        {"three unslashed longer than an eighth",
         "clef 4/4 s@180 s@182 s@184 e@188 e@196 q@203 h@211 |",
         {{0, 2}, {1, 2}, {2, 2}},
         {{1, 0, 250, 180, 0, 1}, {2, 83, 0, 180, 0, 1}, {1, 83, 250, 182, 0, 1}, {2, 166, 0, 182, 0, 1},
          {1, 166, 250, 184, 0, 1}, {2, 249, 0, 184, 0, 1}, {1, 249, 250, 188, 0, 1}, {2, 498, 0, 188, 0, 1},
          {1, 500, 500, 196, 0, 1}, {2, 999, 0, 196, 0, 1}, {1, 1000, 1000, 203, 0, 1}, {2, 1999, 0, 203, 0, 1},
          {1, 2000, 2000, 211, 0, 1}, {2, 3999, 0, 211, 0, 1}}},
        // A slashed grace before the second beat takes a 32nd from the note
        // before it, whose note-off moves 125 earlier.
        {"slashed before the second beat",
         "clef 4/4 q@180 s@182 q@188 h@196 |",
         {{1, 3}},
         {{1, 0, 1000, 180, 0, 1}, {2, 874, 0, 180, 0, 1}, {1, 875, 125, 182, 0, 1}, {2, 999, 0, 182, 0, 1},
          {1, 1000, 1000, 188, 0, 1}, {2, 1999, 0, 188, 0, 1}, {1, 2000, 2000, 196, 0, 1}, {2, 3999, 0, 196, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write(c.script);
        MakeGraces(items, c.graces);
        song.RelayoutAll();
        record.Build(&song, 1);
        EXPECT_EQ(ByTime(Rows()), ByTime(c.expected));
    }
}

TEST_F(PlayRecordBuild, ASlashedGraceAtTheStartPlaysEverythingABeatLater)
{
    std::vector<StaffItem*> items = Score("clef 4/4 s@182 q@180 q@188 h@196 |");
    MakeGraces(items, {{0, 3}});
    song.RelayoutAll();
    record.Build(&song, 1);
    const std::vector<Row> notes = ByTime(Rows());
    // The lead-in is one beat: the grace sounds in it, just before the music.
    const std::vector<Row> expected = {
        {1, 875, 125, 182, 0, 1},   {2, 999, 0, 182, 0, 1},     {1, 1000, 1000, 180, 0, 1}, {2, 1999, 0, 180, 0, 1},
        {1, 2000, 1000, 188, 0, 1}, {2, 2999, 0, 188, 0, 1},    {1, 3000, 2000, 196, 0, 1}, {2, 4999, 0, 196, 0, 1},
    };
    EXPECT_EQ(notes, expected);
    std::vector<uint32_t> accents;
    for (PlayEvent* click : OfKind(kPlayEventAccentClickOn))
        accents.push_back(click->time);
    EXPECT_EQ(accents, (std::vector<uint32_t>{1000, 2000, 3000, 4000})) << "the clicks come a beat later too";
    const PlayEvent* last = record.GetEventsAt(record.GetSlotCount() - 1);
    EXPECT_EQ(last->kind, kPlayEventEnd);
    EXPECT_EQ(last->time, 4999u);
    EXPECT_EQ(record.endTime, 5000);
}

// Only a sampler that sends to an external destination hands the song's
// instruments over first.
TEST_F(PlayRecordBuild, TheSongsInstrumentsGoOutOnlyWithExternalOutput)
{
    Score("clef 4/4 q@180 |");
    AppEngine::MidiResource sampler;
    bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
    record.Build(&song, 1);
    EXPECT_EQ(bridge.CountOf("SetSongGMInstruments"), 0u);
    sampler.SetExternalOutput(true);
    record.Build(&song, 1);
    ASSERT_EQ(bridge.CallsTo("SetSongGMInstruments").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("SetSongGMInstruments")[0].args, (std::vector<std::string>{TestSupport::RecordingHub::Format(static_cast<const void*>(&song))}));
}

TEST_F(PlayRecordBuild, TheGeneratedScoreSpellsEveryNote)
{
    Song generated;
    TestSupport::FillGeneratedScore(generated, 6, 40);
    int notes = 0;
    for (Staff* each : generated.staves)
        for (StaffItem* item = each->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote) {
                ++notes;
                EXPECT_TRUE(IsSpelledSlot(item->GetPitch())) << "code " << item->GetPitch();
            }
    EXPECT_GT(notes, 0);
}

// The clicks' velocity is the right panel's metronome volume; without the
// panel, the volume it starts with.
TEST_F(PlayRecordBuild, TheClickVolumeIsTheRightPanelsOrItsStartingVolume)
{
    bridge.Script("GetMetronomeVolume", int32_t{30});
    EXPECT_EQ(PlayRecord().clickVelocity, 30);
    bridge.Remove<RightPanelReceiver>();
    EXPECT_EQ(PlayRecord().clickVelocity, 80);
}

// A measure that ends inside its beat (three and a half quarters in 4/4, or
// a pickup of an eighth) ends there in time: the next measure, its notes and
// its downbeat click come at once, not after the rest of the beat.
TEST_F(PlayRecordBuild, AMeasureEndingInsideItsBeatEndsThereInTime)
{
    const struct {
        const char* script;
        std::vector<std::pair<int, uint32_t>> onsets; // pitch, ms; a quarter lasts 1000 ms
        std::vector<uint32_t> accents;
    } cases[] = {
        {"clef 4/4 h@180 q@182 e@184 | e@186 q.@188 h@190 |",
         {{180, 0}, {182, 2000}, {184, 3000}, {186, 3500}, {188, 4000}, {190, 5500}},
         {0, 1000, 2000, 3000, 3500, 4500, 5500, 6500}},
        {"clef 4/4 e@180 | q@182 q@184 q@186 q@188 | h@190 |",
         {{180, 0}, {182, 500}, {184, 1500}, {186, 2500}, {188, 3500}, {190, 4500}},
         {0, 500, 1500, 2500, 3500, 4500, 5500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        staff->ClearItems();
        Score(c.script);
        record.Build(&song, 1);
        std::vector<std::pair<int, uint32_t>> onsets;
        for (PlayEvent* on : OfKind(kPlayEventNoteOn))
            onsets.emplace_back(on->pitch, on->time);
        EXPECT_EQ(onsets, c.onsets);
        std::vector<uint32_t> accents;
        for (PlayEvent* click : OfKind(kPlayEventAccentClickOn))
            accents.push_back(click->time);
        EXPECT_EQ(accents, c.accents);
    }
}
