// Notes from the instruments: entry with the note tool and the 249 ms chord
// window, the tool table, step entry into the student's chord, the student
// note operations, the key display and the exercise preparations.

#include "activity/engine/Activity.h"
#include "core/song/RecordedEvent.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/system/Milliseconds.h"
#include "hub/HeadlessSetUp.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// The tool table further down gives item type 35 for this tool, whether the double dot is on or
// off.
constexpr int32_t kToolQuarterNote = 921;
// MIDI note numbers of C4, E4 and G4.
constexpr uint32_t kC4 = 60, kE4 = 64, kG4 = 67;

// The order of the members matters: clock, queue and hub are built before the activity and the
// song and are destroyed after them, so both can use them for their whole life.
struct NoteInputTest : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    // A repeating timer ticks as it starts: its work waits here instead of
    // running at once on the timer thread, under the test's checks.
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue queued{&queue};
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    Song song;
    // Taken from song, so it must stay declared below it: members are initialised in the order
    // they are declared.
    Staff* staff = song.AddStaff(0);

    NoteInputTest()
    {
        bridge.SetCurrentActivity(&activity);
        TestSupport::WriteScore(*staff, "clef key 4/4");
        // Played notes go in behind the insertion item, here the time signature, the last sign of
        // a score that has no notes yet.
        staff->insertionItem = staff->lastItem;
        song.RelayoutAll();
    }
    ~NoteInputTest() override
    {
        activity.songs.song = nullptr; // the test's song, not the activity's
        // The activity is destroyed before the hub, so the hub must let go of its pointer first.
        bridge.SetCurrentActivity(nullptr);
    }

    // The clock counts in nanoseconds: 249 ms advance it by 249,000,000.
    void AdvanceMs(uint64_t ms) { clock.Advance(ms * 1'000'000ULL); }

    // The notes and rests of the staff: chain items with their chord sizes.
    std::vector<int> ChordSizes() const
    {
        std::vector<int> sizes;
        // A chord counts as one entry, because only its base stands in the chain; the other
        // members are counted through CountNotesInChord. Three keys in one chord give {3}, three
        // single notes {1, 1, 1}.
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                sizes.push_back(item->CountNotesInChord());
        return sizes;
    }
};

} // namespace

// ---- entry with the note tool ----------------------------------------------------------------

TEST_F(NoteInputTest, KeysWithinTheChordWindowFormOneChord)
{
    // The hub has to answer with a note tool, or the key enters nothing, as
    // WithoutANoteToolAKeyOnlyMovesTheLiveTime shows.
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.InstrumentNoteOn(kC4, 0);
    // The last key comes 200 ms after the first and 100 ms after the second, so this test holds
    // whether the window is counted from the first key or from the one before. It doesn't tell the
    // two apart.
    AdvanceMs(100);
    song.InstrumentNoteOn(kE4, 0);
    AdvanceMs(100);
    song.InstrumentNoteOn(kG4, 0);
    EXPECT_EQ(ChordSizes(), (std::vector<int>{3}));
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    EXPECT_EQ(song.selection.copiedItemsMark, staff->FirstNote()) << "the chord base";
    EXPECT_EQ(song.input.liveTime, ::GetMilliseconds());
}

// The limit is tested from both sides: a gap of 249 ms still joins the second key to the first and
// gives {2}, while 250 ms starts a new note and gives {1, 1}.
TEST_F(NoteInputTest, TheChordWindowEndsAfter249Ms)
{
    struct Case {
        uint64_t gap;
        std::vector<int> sizes;
    } cases[] = {{0, {2}}, {249, {2}}, {250, {1, 1}}, {1000, {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        staff->DeleteAllItems();
        TestSupport::WriteScore(*staff, "clef key 4/4");
        staff->insertionItem = staff->lastItem;
        // The mark may still point to the chord base of the case before, whose items have just
        // been deleted. It is cleared so that no new key can be joined to it.
        song.selection.copiedItemsMark = nullptr;
        bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
        // The long pause puts the last key of the previous case well outside the window, so only
        // c.gap decides the result.
        AdvanceMs(5000);
        song.InstrumentNoteOn(kC4, 0);
        AdvanceMs(c.gap);
        song.InstrumentNoteOn(kE4, 0);
        EXPECT_EQ(ChordSizes(), c.sizes);
    }
}

// A gap of 50 ms lies inside the window, yet a pitch the chord already has doesn't join it. The
// second key becomes a note of its own, and the mark moves on to that note as the next chord base.
TEST_F(NoteInputTest, TheSameKeyTwiceMakesTwoNotes)
{
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.InstrumentNoteOn(kC4, 0);
    AdvanceMs(50);
    song.InstrumentNoteOn(kC4, 0);
    EXPECT_EQ(ChordSizes(), (std::vector<int>{1, 1}));
    EXPECT_EQ(song.selection.copiedItemsMark, staff->lastItem);
}

// The note number 60 would be spelled as C4, pitch code 180. The first key passes 199 along with
// it, and 199 is what must arrive, so a pitch other than 0 wins over the note number.
TEST_F(NoteInputTest, AGivenPitchIsEnteredAsItIs)
{
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.InstrumentNoteOn(kC4, 199);
    ASSERT_NE(staff->FirstNote(), nullptr);
    EXPECT_EQ(staff->FirstNote()->GetPitch(), 199);
    EXPECT_EQ(song.input.lastEnteredPitch, 199u);
    // A pitch of 0 is spelled on the active staff from the note number.
    AdvanceMs(1000);
    song.InstrumentNoteOn(kC4, 0);
    EXPECT_EQ(staff->LastNote()->GetPitch(), staff->PitchFromMidiNote(static_cast<int>(kC4)));
}

// No tool is scripted here. The key still counts as live input and sets liveTime, but it leaves no
// item and no undo step behind.
TEST_F(NoteInputTest, WithoutANoteToolAKeyOnlyMovesTheLiveTime)
{
    AdvanceMs(700);
    song.InstrumentNoteOn(kC4, 0);
    EXPECT_TRUE(ChordSizes().empty());
    EXPECT_EQ(song.input.liveTime, ::GetMilliseconds());
    EXPECT_EQ(song.undo.undoCount, 0) << "nothing to undo";
}

// Each key is an undo step of its own, even one that joins a chord. The two keys are 10 ms apart
// and form {2}; the first undo takes only E4 out and leaves {1}, the second empties the staff.
TEST_F(NoteInputTest, EntryIsAnUndoableEdit)
{
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.InstrumentNoteOn(kC4, 0);
    AdvanceMs(10);
    song.InstrumentNoteOn(kE4, 0);
    EXPECT_EQ(song.undo.undoCount, 2);
    song.Undo();
    EXPECT_EQ(ChordSizes(), (std::vector<int>{1}));
    song.Undo();
    EXPECT_TRUE(ChordSizes().empty());
}

// Three conditions are tried in turn, each with the others lifted: recording, instrument input
// switched off, and no current activity. The tool is scripted throughout, so a missing tool can't
// be the reason that nothing is entered.
TEST_F(NoteInputTest, KeysDoNothingWhenRecordingOrSwitchedOff)
{
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.input.recording = 1;
    song.InstrumentNoteOn(kC4, 0);
    song.input.recording = 0;
    activity.exercise.instrumentInput = 0;
    AdvanceMs(10);
    song.InstrumentNoteOn(kE4, 0);
    EXPECT_TRUE(ChordSizes().empty());
    // Unlike a key without a tool, these two keys don't even move liveTime. This is checked before
    // the third key, so it says nothing about the case without an activity.
    EXPECT_EQ(song.input.liveTime, 0u);
    bridge.SetCurrentActivity(nullptr);
    activity.exercise.instrumentInput = 1;
    song.InstrumentNoteOn(kE4, 0);
    EXPECT_TRUE(ChordSizes().empty()) << "no activity, no entry";
}

// A key the activity takes as an answer is entered with the spelling the
// question expects; an answered example takes no more keys.
TEST_F(NoteInputTest, TheActivityRespellsTheKeysItTakes)
{
    constexpr uint32_t kCSharp4 = 61;
    // An octave spans 54 slots. C4 is 180 and 180 % 54 is 18, so C sharp is 181 with remainder 19,
    // and its partner is 181 + 6 = 187, D flat, one slot below D4 at 188. Played as 187, the
    // remainder is 25 and the sum goes back to 181.
    const int32_t played = staff->PitchFromMidiNote(static_cast<int>(kCSharp4));
    // The other spelling of the black key in the same octave: C sharp and D flat
    // lie six slots apart.
    const int32_t other = played % 54 == 19 ? played + 6 : played - 6;
    ASSERT_NE(played, other);
    activity.songs.song = &song;
    activity.exercise.answerKind = 2;
    activity.exercise.questionMode = 1;
    activity.exercise.compareByKey = 1;
    // The question expects the spelling that is not played, so a note entered with this pitch can
    // only have been respelled by the activity.
    activity.exercise.expectedPitches[0] = static_cast<uint16_t>(other);
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    struct Case {
        uint8_t answered;
        int32_t entered;
    } cases[] = {{0, other}, {1, played}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered ? "answered" : "not answered");
        staff->DeleteAllItems();
        TestSupport::WriteScore(*staff, "clef key 4/4");
        staff->insertionItem = staff->lastItem;
        song.selection.copiedItemsMark = nullptr;
        activity.exercise.answered = c.answered;
        // Reset for each case, as the first case leaves the expected pitch here and the answered
        // case must show that the field stays 0.
        activity.exercise.firstAnswerPitch = 0;
        AdvanceMs(1000);
        // The played spelling is passed as a given pitch. Before the answer the activity's
        // spelling replaces it; afterwards it goes in unchanged.
        song.InstrumentNoteOn(kCSharp4, static_cast<uint32_t>(played));
        ASSERT_EQ(staff->CountNotes(), 1);
        EXPECT_EQ(staff->FirstNote()->GetPitch(), c.entered);
        EXPECT_EQ(activity.exercise.firstAnswerPitch, c.answered ? 0u : static_cast<uint32_t>(other));
    }
}

// Kinds 2, 4, 9 and 10 take keys, kinds 3 and 8 don't. A key that is taken shows up in heldNotes
// on the press and is gone from it after the release.
TEST_F(NoteInputTest, ReleasesReachTheActivityThatTakesKeys)
{
    activity.songs.song = &song;
    activity.exercise.questionMode = 2;
    struct Case {
        uint16_t answerKind;
        bool reaches;
    } cases[] = {{2, true}, {4, true}, {9, true}, {10, true}, {3, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("answer kind " + std::to_string(c.answerKind));
        activity.exercise.answerKind = c.answerKind;
        std::fill(std::begin(activity.exercise.heldNotes), std::end(activity.exercise.heldNotes), 0);
        AdvanceMs(1000);
        song.InstrumentNoteOn(kC4, 0);
        EXPECT_EQ(activity.exercise.heldNotes[0] != 0, c.reaches) << "the press";
        // The held note is written by hand after the press has been checked. Otherwise the kinds
        // that take no press would have an empty slot already, and the test couldn't see that the
        // release leaves it alone.
        activity.exercise.heldNotes[0] = static_cast<uint16_t>(staff->PitchFromMidiNote(static_cast<int>(kC4)));
        AdvanceMs(100);
        song.InstrumentNoteOff(kC4, 0);
        EXPECT_EQ(activity.exercise.heldNotes[0] == 0, c.reaches) << "the release";
    }
}

// While recording, presses and releases go to the recorded list, with or
// without an activity, and nothing is entered.
TEST_F(NoteInputTest, RecordingTakesPressesAndReleases)
{
    // With a tool chosen, the keys would be entered if the recording didn't take them, so the
    // empty staff means something.
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    for (bool withActivity : {true, false}) {
        SCOPED_TRACE(withActivity ? "with an activity" : "without an activity");
        bridge.SetCurrentActivity(withActivity ? &activity : nullptr);
        // The second pass expects tapCount to be 2 again, not 4: each recording has to start with
        // an empty list.
        song.BeginRecording();
        song.input.recording = 1;
        AdvanceMs(1000);
        song.InstrumentNoteOn(kC4, 0);
        AdvanceMs(300);
        song.InstrumentNoteOff(kC4, 0);
        song.input.recording = 0;
        EXPECT_TRUE(ChordSizes().empty());
        ASSERT_EQ(song.input.tapCount, 2);
        EXPECT_EQ(song.input.recordedEvents[0]->kind, kRecordedNoteOn);
        EXPECT_EQ(song.input.recordedEvents[0]->note, kC4);
        EXPECT_EQ(song.input.recordedEvents[1]->kind, kRecordedNoteOff);
        EXPECT_EQ(song.input.recordedEvents[1]->note, kC4);
        // The times are compared by their difference, since the clock has already moved on by the
        // second pass. Press and release are 300 ms apart.
        EXPECT_EQ(song.input.recordedEvents[1]->time - song.input.recordedEvents[0]->time, 300u);
    }
}

// The key gets as far as setting liveTime, but without a staff to spell it lastEnteredPitch keeps
// its 0.
TEST_F(NoteInputTest, WithoutAnActiveStaffAKeyEntersNothing)
{
    song.RemoveActiveStaff();
    ASSERT_EQ(song.activeStaff, nullptr);
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    AdvanceMs(20);
    song.InstrumentNoteOn(kC4, 0);
    EXPECT_EQ(song.input.liveTime, ::GetMilliseconds());
    EXPECT_EQ(song.input.lastEnteredPitch, 0u) << "no staff spells the key";
}

// Bit 8 of connections marks a blocked staff. The keys are 10 ms apart and would otherwise form
// one chord of two; here each is entered as a note by itself.
TEST_F(NoteInputTest, BlockedStavesTakeNoChords)
{
    song.BlockItemPickingOnAllStaves();
    EXPECT_TRUE(staff->connections & (1u << 8));
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.InstrumentNoteOn(kC4, 0);
    AdvanceMs(10);
    song.InstrumentNoteOn(kE4, 0);
    EXPECT_EQ(ChordSizes(), (std::vector<int>{1, 1}));
}

// The staff already holds two notes of pitch 180. The played key doesn't add a third: its pitch
// 166 goes to the next note behind the insertion item, and that note becomes the chord base. A
// mark on the played note would point to an item outside the chain.
TEST_F(NoteInputTest, InRangeModeTheChordBaseIsTheNoteThatTookThePitch)
{
    staff->DeleteAllItems();
    TestSupport::WriteScore(*staff, "clef key 4/4 q@180 q@180 |");
    staff->flags |= kStaffGuided;
    staff->rangeMode = 1;
    staff->insertionItem = staff->firstItem->GetNext()->GetNext();  // after the leading signs
    ASSERT_NE(staff->insertionItem, nullptr);
    StaffItem* given = staff->insertionItem->GetNextNote();
    ASSERT_NE(given, nullptr);
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    song.InstrumentNoteOn(kC4, 166);
    EXPECT_EQ(given->GetPitch(), 166);
    EXPECT_EQ(song.selection.copiedItemsMark, given);
    EXPECT_EQ(staff->CountNotes(), 2) << "the played note was not linked and did not leak";
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

// ---- played notes keep the measures -----------------------------------------------------------

namespace {

// Gives the x positions of the bar lines in chain order, so that two staves can be compared bar by
// bar.
std::vector<int32_t> BarXs(const Staff& staff)
{
    std::vector<int32_t> xs;
    for (const StaffItem* item = staff.firstItem; item; item = item->next)
        if (item->kind == kStaffItemBar)
            xs.push_back(item->layoutX);
    return xs;
}

} // namespace

TEST_F(NoteInputTest, PlayedNotesTakeTheRestsPlacesAndFillTheMeasuresInTurn)
{
    // Pitch codes: C4 180, D4 188, E4 196, F4 203, G4 211.
    const std::vector<int> sixteen = {180, 188, 196, 203, 211, 203, 196, 188,
                                      180, 188, 196, 203, 211, 203, 196, 188};
    // A rest gives up as much time as the note needs. In the second case the quarter rest and the
    // half rest take D, C and D, three quarters in all, and the other four notes fill the whole
    // rest of the next measure. In the last case position 6 is the fourth quarter of a full
    // measure, so the new note goes behind the bar line.
    struct Case {
        const char* what;
        const char* treble;
        size_t caret; // chain position of the insertion item
        std::vector<int> played;
        const char* expected;
        std::vector<int> pitches; // every note of the staff afterwards
    } cases[] = {
        {"sixteen quarters into a new song", "clef key 4/4 -w | -w | -w | -w |", 2, sixteen,
         "clef key 4/4 q q q q | q q q q | q q q q | q q q q |", sixteen},
        {"E clicked in, then D C D E E E F typed", "clef key 4/4 q@196 -q -h | -w | -w | -w |", 3,
         {188, 180, 188, 196, 196, 196, 203}, "clef key 4/4 q q q q | q q q q | -w | -w |",
         {196, 188, 180, 188, 196, 196, 196, 203}},
        {"a rest between notes gives its place", "clef key 4/4 q@180 -q q@196 -q | -w | -w | -w |", 3, {188},
         "clef key 4/4 q q q -q | -w | -w | -w |", {180, 188, 196}},
        {"past the last measure, as a click there", "clef key 4/4 q q q q |", 6, {188},
         "clef key 4/4 q q q q | q", {180, 180, 180, 180, 188}},
    };
    bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a song of its own, so no notes carry over, while the hub, the clock and
        // the activity remain those of the fixture.
        Song twoStaves;
        Staff* treble = TestSupport::AppendScoredStaff(twoStaves, c.treble, 100);
        // The bass is never played on. Its four bar lines are the measure against which the
        // treble's are compared.
        Staff* bass = TestSupport::AppendScoredStaff(twoStaves, "clef:bass key 4/4 -w | -w | -w | -w |", 250);
        twoStaves.SetActiveStaff(treble);
        treble->insertionItem = treble->GetItemAtIndex(static_cast<uint32_t>(c.caret));
        for (int pitch : c.played) {
            AdvanceMs(300); // one key after another, no chord
            // The note number is 60 for every key; the pitch passed with it decides which note is
            // entered.
            twoStaves.InstrumentNoteOn(60, static_cast<uint32_t>(pitch));
        }
        EXPECT_EQ(TestSupport::Describe(*treble), c.expected);
        EXPECT_EQ(TestSupport::NotePitches(*treble), c.pitches);
        EXPECT_EQ(TestSupport::ChainFault(*treble), "");
        // The bar lines the staves share stand in line.
        twoStaves.RelayoutAll();
        std::vector<int32_t> trebleBars = BarXs(*treble);
        const std::vector<int32_t> bassBars = BarXs(*bass);
        ASSERT_GE(trebleBars.size(), 1u);
        // The staves may differ in their number of bars: in the last case the treble has one and
        // the bass four. Only the bars both have are compared.
        trebleBars.resize(std::min(trebleBars.size(), bassBars.size()));
        EXPECT_EQ(trebleBars, std::vector<int32_t>(bassBars.begin(), bassBars.begin() + static_cast<long>(trebleBars.size())));
    }
}

// ---- the tool table ----------------------------------------------------------------------------

TEST(NoteTools, PaletteToolsMapToItemTypes)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    struct Case {
        // For the dotted tools the type is that of the plain tool plus 8192, or plus 16384 with
        // the double dot. Tool 921 gives 35, so tool 521 gives 8227 or 16419. Some tools, such as
        // 524 and 646, keep the 8192 form in both states. A tool that enters nothing gives 0.
        int32_t tool, plain, doubleDot;
    } cases[] = {
        {519, 8225, 16417}, {521, 8227, 16419}, {523, 8229, 16421}, {524, 8230, 8230}, {527, 8369, 8369},
        {532, 8374, 8374},  {534, 191, 191},    {640, 242, 242},    {641, 243, 243},   {643, 40, 40},
        {644, 8232, 16424}, {645, 176, 176},    {646, 8368, 8368},  {658, 162, 162},   {659, 169, 169},
        {660, 163, 163},    {661, 164, 164},    {662, 165, 165},    {663, 166, 166},   {664, 170, 170},
        {722, 139, 139},    {724, 129, 129},    {725, 133, 133},    {726, 143, 143},   {729, 157, 157},
        {730, 158, 158},    {734, 247, 247},    {736, 249, 249},    {739, 252, 252},   {741, 254, 254},
        {919, 33, 33},      {921, 35, 35},      {925, 39, 39},      {927, 177, 177},   {933, 183, 183},
        // Tools that enter nothing.
        {525, 0, 0}, {526, 0, 0}, {533, 0, 0}, {642, 0, 0}, {647, 0, 0}, {657, 0, 0},
        {733, 0, 0}, {740, 0, 0}, {926, 0, 0}, {518, 0, 0}, {934, 0, 0},
    };
    for (bool doubleDot : {false, true}) {
        // The mapping asks the hub for the double dot, so the whole table is run once for each
        // state.
        bridge.Script("GetDoubleDotStatus", doubleDot);
        for (const Case& c : cases)
            EXPECT_EQ(Song::GetItemTypeForTool(c.tool), doubleDot ? c.doubleDot : c.plain)
                << "tool " << c.tool << (doubleDot ? " double dot" : "");
    }
}

TEST(NoteTools, TheDefaultTupletIsFiveInTheTimeOfFour)
{
    const RhythmWord ratio = Song::GetDefaultTupletRatio();
    uint16_t packed = 0;
    // The ratio is compared as the raw 16 bits it occupies: 5 in the low byte and 4 in the high
    // byte make 4 * 256 + 5 = 1029. In the same way 3 in the time of 2 makes 2 * 256 + 3 = 515. A
    // changed layout of RhythmWord would fail here.
    std::memcpy(&packed, &ratio, sizeof packed);
    EXPECT_EQ(packed, 1029);
    const RhythmWord triplet{3, 2};
    std::memcpy(&packed, &triplet, sizeof packed);
    EXPECT_EQ(packed, 515);
}

// ---- step entry into the student's chord -----------------------------------------------------

struct StepEntryTest : NoteInputTest {
    // Adds a student staff with a chord of three notes to the fixture. The base class is built
    // first, so song is ready when the staff is added.
    Staff* student = nullptr;
    StaffItem* chord = nullptr;

    StepEntryTest()
    {
        student = song.AddStaff(0);
        student->flags |= kStaffStudent;
        TestSupport::WriteScore(*student, "clef key 4/4 q@180+188+196 |");
        chord = student->FirstNote();
        // A pitch of 0 marks a member that is still to be filled. The pitches in the score line
        // only serve to create three members.
        for (StaffItem* member = chord; member; member = member->GetNextInChord())
            member->SetPitch(0);
        // As long as a student note is set, keys go to its chord instead of being entered on the
        // active staff.
        song.input.studentNote = chord;
    }

    // Starts from the first note of the chord and lists every member, with 0 for those not filled.
    std::vector<int32_t> Pitches() const
    {
        std::vector<int32_t> pitches;
        for (StaffItem* member = chord->FirstNoteInChord(); member; member = member->GetNextInChord())
            pitches.push_back(member->GetPitch());
        return pitches;
    }
};

TEST_F(StepEntryTest, KeysFillTheChordMemberByMember)
{
    song.InstrumentNoteOn(kC4, 0);
    song.InstrumentNoteOn(kC4, 0);
    EXPECT_EQ(song.CountStudentChordPitches(), 1) << "the same key twice fills one member";
    song.InstrumentNoteOn(kE4, 0);
    EXPECT_EQ(song.CountStudentChordPitches(), 2);
    EXPECT_EQ(ChordSizes(), std::vector<int>{}) << "nothing is entered on the active staff";

    song.InstrumentNoteOff(kC4, 0);
    EXPECT_EQ(song.CountStudentChordPitches(), 1) << "a release takes its member's pitch back";
    song.InstrumentNoteOff(kG4, 0);
    EXPECT_EQ(song.CountStudentChordPitches(), 1) << "a key that is not held changes nothing";
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
}

// The activity hears each key of the student's chord and lets go of it on
// its release; once the example is answered a release leaves the chord shown.
TEST_F(StepEntryTest, TheActivityFollowsTheStudentsKeys)
{
    activity.songs.song = &song;
    activity.exercise.questionMode = 2;
    song.InstrumentNoteOn(kC4, 0);
    // The spelling is read from the chord rather than assumed, and then compared with what the
    // activity heard.
    const uint32_t c = static_cast<uint32_t>(Pitches()[0]);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(activity.exercise.lastPressedPitch, c);
    EXPECT_EQ(activity.exercise.heldNotes[0], c);
    song.InstrumentNoteOff(kC4, 0);
    EXPECT_EQ(activity.exercise.heldNotes[0], 0);
    EXPECT_EQ(Pitches()[0], 0);

    song.InstrumentNoteOn(kE4, 0);
    // The example is answered while the key is down, so press and release fall on different sides
    // of the answer. The release then clears neither the chord member nor the held note.
    activity.exercise.answered = 1;
    song.InstrumentNoteOff(kE4, 0);
    EXPECT_EQ(song.CountStudentChordPitches(), 1) << "the answer stays on the staff";
    EXPECT_NE(activity.exercise.heldNotes[0], 0);
}

// There is no chord to take a pitch from, yet the release is still passed on. It clears only the
// held note whose pitch matches G4; C4 in the next slot stays.
TEST_F(StepEntryTest, ReleasingAKeyAgainReachesTheActivityWithoutAStudentNote)
{
    song.input.studentNote = nullptr;
    activity.exercise.heldNotes[0] = static_cast<uint16_t>(staff->PitchFromMidiNote(static_cast<int>(kG4)));
    activity.exercise.heldNotes[1] = static_cast<uint16_t>(staff->PitchFromMidiNote(static_cast<int>(kC4)));
    song.ReleaseStudentNote(kG4);
    EXPECT_EQ(activity.exercise.heldNotes[0], 0);
    EXPECT_NE(activity.exercise.heldNotes[1], 0);
}

TEST_F(StepEntryTest, ACompleteChordIsEvaluatedWhenAsked)
{
    // With this flag set, the press leaves exactly one task waiting in the timers, the evaluation.
    activity.exercise.evaluateWhenComplete = 1;
    song.InstrumentNoteOn(kG4, 0);
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskEvaluate}));
}

TEST_F(StepEntryTest, StudentChordOperations)
{
    for (uint32_t key : {kC4, kE4, kG4})
        song.InstrumentNoteOn(key, 0);
    EXPECT_EQ(song.CountStudentChordPitches(), 3);

    song.ReleaseStudentNote(kE4);
    EXPECT_EQ(song.CountStudentChordPitches(), 2);

    // Respelled to the enharmonic equal of the list; others stay.
    const int32_t c = Pitches()[0];
    // The list names the pitch the member already has, so respelling must leave it as it is. The
    // other five slots are filled with 0.
    const int16_t spellings[6] = {static_cast<int16_t>(c), 0, 0, 0, 0, 0};
    song.RespellStudentChord(spellings);
    EXPECT_EQ(Pitches()[0], c);

    song.ClearStudentChord();
    EXPECT_EQ(song.CountStudentChordPitches(), 0);
    // Clearing sets the pitches back to 0 but keeps the notes, so the same chord can be filled
    // again. Without a student note the count is 0 as well.
    EXPECT_EQ(song.GetStudentNote(), chord);
    song.input.studentNote = nullptr;
    EXPECT_EQ(song.CountStudentChordPitches(), 0);
}

TEST_F(StepEntryTest, AClearedChordIsNamedAgain)
{
    activity.identity.activityType = 49;
    activity.songs.song = &song;
    for (uint32_t key : {kC4, kE4, kG4})
        song.InstrumentNoteOn(key, 0);
    ASSERT_EQ(activity.exercise.chordCode, 1u);
    // The result is kept only to see it change: after clearing, both the result and the code must
    // differ from those of C, E and G.
    const uint32_t named = activity.exercise.chordResult;
    song.ClearStudentChord();
    EXPECT_NE(activity.exercise.chordResult, named);
    EXPECT_NE(activity.exercise.chordCode, 1u);
}

TEST_F(StepEntryTest, PlaceAndAppendStudentNotes)
{
    // The new note is not part of the staff's chain until PlaceStudentNote links it. It is hidden
    // beforehand so that the test can see the placing make it visible.
    StaffItem* placed = student->CreateItem(kStaffItemNote, 35, 180);
    placed->flags |= kItemHidden;
    song.PlaceStudentNote(placed);
    EXPECT_EQ(song.GetStudentNote(), placed);
    EXPECT_EQ(student->FirstNote(), placed) << "the old first note went";
    EXPECT_FALSE(placed->flags & kItemHidden);
    EXPECT_FLOAT_EQ(placed->horizontalOffset, 30.0f);
    EXPECT_EQ(TestSupport::ChainFault(*student), "");

    EXPECT_EQ(song.GetTopStaffFirstNote(), nullptr) << "no read-only staff yet";
    Staff* example = song.AddStaff(0);
    // GetTopStaffFirstNote finds its staff by this flag; before such a staff exists it returns
    // null.
    example->flags |= kStaffExample;
    TestSupport::WriteScore(*example, "clef key 4/4 q@200 |");
    StaffItem* shown = example->CreateItem(kStaffItemNote, 35, 190);
    // Although the call speaks of the student, the note goes to the example staff and becomes its
    // first note, ahead of whatever remains of the 200 written before.
    song.AppendStudentNote(shown);
    EXPECT_EQ(example->FirstNote(), shown);
    EXPECT_EQ(song.GetTopStaffFirstNote(), shown);
    EXPECT_EQ(TestSupport::ChainFault(*example), "");
}

// ---- key display and exercise preparations ----------------------------------------------------

TEST(KeyDisplay, FollowsInvisiblePlayAndTheLatch)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    // No Keyboard is built in these bytes; the test only needs an address for the hub to hand out.
    // Being static, it stays valid beyond the test body.
    alignas(8) static char keyboard[8];
    bridge.Script("GetKeyboardObject", reinterpret_cast<CantavoCore::Keyboard*>(keyboard));
    Song song;
    struct Case {
        bool invisible, latch;
        size_t downs, ups;
    } cases[] = {{false, false, 1, 1}, {false, true, 1, 0}, {true, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.invisible ? "invisible" : "visible") + (c.latch ? " latched" : ""));
        song.options = c.invisible ? kSongInvisiblePlay : 0u;
        bridge.Script("GetKeyboardLatch", c.latch);
        bridge.ClearCalls();
        song.ShowKeyboardKeyDown(180);
        song.ShowKeyboardKeyUp(180);
        // Work sent to the main queue waits until it is pumped, so this has to come before the
        // calls are counted.
        headless.mainQueue().Pump();
        EXPECT_EQ(bridge.CountOf("ShowKeyboardKeyDown"), c.downs);
        EXPECT_EQ(bridge.CountOf("ShowKeyboardKeyUp"), c.ups);
    }
}

TEST_F(NoteInputTest, CantusFirmusPreparation)
{
    Staff* cantus = song.AddStaff(0);
    TestSupport::WriteScore(*cantus, "clef key 4/4 w@180 | w@188 |");
    Staff* empty = song.AddStaff(0);
    // The staff starts with ordinary whole rests. Had they been left in place they would still
    // read -w, so the -p60480 expected below shows that they were replaced, two measures for the
    // two of the cantus.
    TestSupport::WriteScore(*empty, "clef key 4/4 -w | -w |");
    song.RelayoutAll();
    song.PrepareStavesForCantusFirmus(cantus);
    EXPECT_TRUE(cantus->flags & kStaffGuided);
    // A staff without notes loses its music and takes a measure rest for
    // each measure of the cantus.
    EXPECT_EQ(TestSupport::Describe(*empty), "clef key 4/4 -p60480 | -p60480 |");
    EXPECT_EQ(TestSupport::ChainFault(*empty), "");
}
