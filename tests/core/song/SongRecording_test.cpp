// Recording key presses and taps against the play record's clock, and
// writing recorded events as notes.

#include "core/items/StaffItem.h"
#include "core/song/RecordedEvent.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "playback/PlayRecord.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;

namespace {

// Drives a song's recording from a clock the tests move by hand and checks the stored events and
// the notes written from them. A test calls BeginRecording first, since that empties the list and
// sets tapCount to 0, then fills events through the Record calls or the fixture's NoteOn and
// NoteOff. TranscribeRecordedNotes reads the first tapCount events and appends items to the staff.
// By default the beat transcription is replaced by a hook that logs its arguments, so grouping and
// holding are checked apart from rhythm; tests that set the hook to null use the staff's own
// transcription.
struct CountingRecord : PlayRecord {
    int stops = 0;
    // Counts the call and still passes it on, so the record really stops and later presses meet
    // the same state as in play.
    void Stop() override
    {
        ++stops;
        PlayRecord::Stop();
    }
};

// What the song handed the beat transcription, one line per call.
std::vector<std::string>* g_calls = nullptr;

// A stand-in for the instruments' rhythm transcription: one quarter note of
// the group's first pitch for each call.
bool QuarterPerGroup(Staff& staff, const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                     int32_t last, const MeterDefinition&, int32_t grid, StaffItem* held, int32_t position)
{
    // A line such as "0-4 q5 p1000" means events 0 to 3 (the end index is not included), grid 5,
    // position 1000 ms. " held" is added when the call carries on a note already written.
    if (g_calls)
        g_calls->push_back(std::to_string(first) + "-" + std::to_string(last) + " q" + std::to_string(grid) + " p" +
                           std::to_string(position) + (held ? " held" : ""));
    // This reads the event's note, while the fixture's NoteOn fills only pitch. Tests that expect
    // their pitches back therefore also check that the transcription has set note before it calls
    // the hook.
    staff.AppendItem(staff.CreateItem(kStaffItemNote, 32 + 3, records[static_cast<size_t>(first)]->note));
    return true;
}

// The clock and the call list are members, so they exist before the constructor body uses them and
// outlive the destructor body.
struct Recording : TestSupport::StaffFixture {
    TestSupport::InstalledManualClock clock;
    std::vector<std::string> calls;

    Recording()
    {
        // Moves the clock on by 1,000,000 ms. Times are unsigned and the measure start is found by
        // going back from now, as in Now() - 1100, so a clock near zero would wrap around.
        clock.Advance(1'000'000'000'000ULL);
        g_calls = &calls;
        Staff::beatTranscriber = QuarterPerGroup;
        staff->Reformat();
    }
    ~Recording() override
    {
        // The hook and g_calls are global and outlast the fixture. Left set, they would have the
        // next transcription push into a destroyed vector.
        Staff::beatTranscriber = nullptr;
        g_calls = nullptr;
        delete song.playback.cachedPlayRecord;
        // Cleared after the delete so that the base fixture's teardown, which runs after this
        // body, finds no dangling pointer in the song.
        song.playback.cachedPlayRecord = nullptr;
    }
    uint64_t Now() const { return clock.NowNs() / 1'000'000; }
    void AdvanceMs(uint64_t ms) { clock.Advance(ms * 1'000'000); }
    // Puts a fresh record in the song and deletes the one before it. The song's pointer holds it,
    // so the returned pointer is only good until the next call or until a test deletes the cached
    // record.
    CountingRecord* Record()
    {
        auto* record = new CountingRecord;
        delete song.playback.cachedPlayRecord;
        song.playback.cachedPlayRecord = record;
        return record;
    }
    // Walks from note to note, so rests are left out: a staff described as "q -q -q q" gives two
    // pitches.
    std::vector<int32_t> Pitches() const
    {
        std::vector<int32_t> pitches;
        for (StaffItem* note = staff->FirstNote(); note; note = note->GetNextNote())
            pitches.push_back(note->GetPitch());
        return pitches;
    }
    // Valid for 0 to 299 once BeginRecording has made the records; the index is not checked.
    RecordedEvent& Event(int index) { return *song.input.recordedEvents[static_cast<size_t>(index)]; }
    // Recorded events by hand: note on (inexact unless told) or off at a
    // time, pitch given.
    void NoteOn(uint32_t time, uint16_t pitch, uint32_t inexact = 1)
    {
        // Takes the next slot and raises tapCount in one step; an event past tapCount would not be
        // transcribed. Fields not set here keep what BeginRecording left in them.
        RecordedEvent& event = Event(song.input.tapCount++);
        event.kind = kRecordedNoteOn;
        event.time = time;
        event.pitch = pitch;
        // 0 marks an onset exactly on a beat. A real press stores its distance in ms, 100 for one
        // that comes 100 ms after the tick.
        event.inexact = inexact;
    }
    void NoteOff(uint32_t time, uint16_t pitch)
    {
        RecordedEvent& event = Event(song.input.tapCount++);
        event.kind = kRecordedNoteOff;
        event.time = time;
        event.pitch = pitch;
    }
};

} // namespace

TEST_F(Recording, BeginMakesThreeHundredEmptyRecords)
{
    // A leftover count, to show that BeginRecording resets it.
    song.input.tapCount = 7;
    song.BeginRecording();
    ASSERT_EQ(song.input.recordedEvents.size(), 300u);
    EXPECT_EQ(song.input.tapCount, 0);
    EXPECT_EQ(song.input.tapLimit, 300);
    EXPECT_EQ(Event(299).kind, kRecordedNone);
    EXPECT_FALSE(song.IsRecordingInput());
    song.input.recording = 1;
    EXPECT_TRUE(song.IsRecordingInput());
    // Cleared first, so that the live mode flag alone has to make the next check true.
    song.input.recording = 0;
    song.playback.liveModePlayRecord = 1;
    EXPECT_TRUE(song.IsRecordingInput());
}

TEST_F(Recording, TheThreeHundredFirstEventIsNotStored)
{
    CountingRecord* record = Record();
    record->alignment = 1;
    song.BeginRecording();
    song.input.recording = 1;
    // Presses 10 ms apart take slots 0 to 298 at times 0 to 2980. The next one fills slot 299 at
    // 2990 and, as the last that fits, stops the record.
    for (int i = 0; i < 299; ++i) {
        song.RecordNoteOn(60, 180);
        AdvanceMs(10);
    }
    EXPECT_EQ(record->stops, 0);
    song.RecordNoteOn(60, 180);
    EXPECT_EQ(song.input.tapCount, 300);
    EXPECT_EQ(record->stops, 1);
    // Neither this press nor the tap is stored. They do not stop the record again either: the
    // count reaches 2 only with the release below.
    song.RecordNoteOn(60, 180);
    song.RecordTap(1);
    EXPECT_EQ(song.input.tapCount, 300);
    EXPECT_EQ(Event(299).time, 2990u);
    // A release with the list full stops the record again.
    song.RecordNoteOff(60, 180);
    EXPECT_EQ(record->stops, 2);
}

TEST_F(Recording, NothingIsRecordedWithoutAListOrOnceStopped)
{
    // BeginRecording has not run yet, so there is no list to write to and each call must return
    // without storing.
    song.RecordNoteOn(60, 180);
    song.RecordNoteOff(60, 180);
    song.RecordTap(1);
    EXPECT_EQ(song.input.tapCount, 0);
    song.BeginRecording();
    song.input.recordingStopped = 1;
    song.RecordNoteOn(60, 180);
    EXPECT_EQ(song.input.tapCount, 0);
    // Lifted again so that only the missing recording flag can keep the tap out.
    song.input.recordingStopped = 0;
    song.RecordTap(1);  // taps only while recording
    EXPECT_EQ(song.input.tapCount, 0);
}

TEST_F(Recording, PressesUpToTwoHundredMsBeforeTheCountInEndCountAsTimeZero)
{
    struct Case {
        uint64_t early;
        int32_t stored;
    };
    // With a count-in of 2000 ms, a press at 1850 is 150 early and is stored as time 0, while one
    // at 1750 is 250 early and is dropped. A press at exactly 2000 is time 0 without any
    // adjustment.
    for (const Case c : {Case{150, 1}, Case{250, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.early);
        CountingRecord* record = Record();
        record->alignment = 1;
        record->countInMs = 2000;
        record->startTime = Now();
        record->lastBeatTick = Now();
        AdvanceMs(2000 - c.early);
        song.BeginRecording();
        // Puts the start back to 0 so that this case works out its own and does not measure from
        // the previous one's.
        song.input.recordingStartMs = 0;
        song.RecordNoteOn(62, 182);
        ASSERT_EQ(song.input.tapCount, c.stored);
        if (c.stored) {
            EXPECT_EQ(Event(0).kind, kRecordedNoteOn);
            EXPECT_EQ(Event(0).velocity, 100);
            EXPECT_EQ(Event(0).time, 0u);
            EXPECT_EQ(Event(0).note, 62);
            EXPECT_EQ(Event(0).pitch, 182);
        }
        AdvanceMs(1000);
        delete song.playback.cachedPlayRecord;
        song.playback.cachedPlayRecord = nullptr;
    }
}

TEST_F(Recording, TheStartMovesBackToTheStartOfTheMeasure)
{
    // Beat 3 of 4/4 at 500 ms a beat, the press 100 ms after its tick:
    // time 0 is the start of the measure, 1100 ms before.
    CountingRecord* record = Record();
    record->beatPeriod = 500;
    record->currentBeatInMeasure = 3;
    record->lastBeatTick = Now();
    AdvanceMs(100);
    song.BeginRecording();
    song.RecordNoteOn(60, 180);
    EXPECT_EQ(song.input.recordingStartMs, Now() - 1100);
    EXPECT_EQ(song.input.recordingStartBeat, 3);
    EXPECT_EQ(song.input.recordingStartLateness, 100);
    EXPECT_EQ(Event(0).time, 1100u);
    EXPECT_EQ(Event(0).inexact, 100u);
    EXPECT_TRUE(record->attachedViewHidden);

    // A press in the last quarter of a beat starts on the next beat.
    song.input.recordingStartMs = 0;
    // At 500 ms a beat the last quarter begins at 375 ms, so a press at 450 belongs to the next
    // beat. After beat 4 that is beat 1 of a new measure, and the start is the press itself with
    // no lateness.
    record->currentBeatInMeasure = 4;
    record->lastBeatTick = Now();
    AdvanceMs(450);
    song.BeginRecording();
    song.RecordNoteOn(60, 180);
    EXPECT_EQ(song.input.recordingStartBeat, 1);
    EXPECT_EQ(song.input.recordingStartLateness, 0);
    EXPECT_EQ(song.input.recordingStartMs, Now());
}

TEST_F(Recording, TapsComeAfterTheCountInAndStopTheRecordRunning)
{
    CountingRecord* record = Record();
    record->alignment = 1;
    record->countInMs = 1000;
    record->startTime = Now();
    record->halted = false;
    song.BeginRecording();
    song.input.recording = 1;
    AdvanceMs(900);   // 100 ms early
    song.RecordTap(3);
    ASSERT_EQ(song.input.tapCount, 1);
    EXPECT_EQ(Event(0).kind, kRecordedTap);
    // Tap times run from the record's start with the count-in included, unlike key presses, which
    // count from its end. The tap at 900 ms is raised to 1000, and the one 600 ms later keeps its
    // 1500.
    EXPECT_EQ(Event(0).time, 1000u);
    // The number passed in is stored less one, so 3 becomes 2.
    EXPECT_EQ(Event(0).note, 2);
    EXPECT_EQ(record->secondaryRestart, kPlayTimeNone) << "its chord pattern stops";
    AdvanceMs(600);
    song.RecordTap(1);
    EXPECT_EQ(Event(1).time, 1500u);
}

TEST_F(Recording, TapsGiveTheNearestBeat)
{
    struct Case {
        uint32_t time;
        int32_t startBeat;
        int32_t beat;
    };
    // At 1000 ms a beat, 1600 rounds to two beats and gives beat 3, while 1400 rounds to one and
    // gives beat 2. A start on beat 2 takes one off, so 1600 gives 2; a start beat of 0 counts as
    // 1.
    const Case cases[] = {{1600, 1, 3}, {1400, 1, 2}, {0, 1, 1}, {1600, 2, 2}, {1600, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        CountingRecord* record = Record();
        record->beatPeriod = 1000;
        song.BeginRecording();
        song.input.recordingStartBeat = c.startBeat;
        Event(0).kind = kRecordedTap;
        Event(0).time = c.time;
        song.input.tapCount = 1;
        song.TranscribeRecordedNotes(false);
        EXPECT_EQ(song.chords.currentBeat, c.beat);
        delete song.playback.cachedPlayRecord;
        song.playback.cachedPlayRecord = nullptr;
    }
}

TEST_F(Recording, NotesThirtyMsApartBecomeOneChord)
{
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    NoteOn(1000, 180);
    NoteOn(1030, 184);
    NoteOff(1900, 180);
    NoteOff(1950, 184);
    song.TranscribeRecordedNotes(false);
    EXPECT_EQ(Event(1).sameOnset, 1);
    EXPECT_EQ(Event(1).time, Event(0).time);
    EXPECT_EQ(Event(0).duration, 900u);
    // A beat of 1000 ms is 15120 ticks, so 900 ms comes to 13608.
    EXPECT_EQ(Event(0).durationTicks, 900 * 15120 / 1000);
    // The chord has one length. This note's own release at 1950 would give at least 920, but it
    // takes the 900 of the chord's first note.
    EXPECT_EQ(Event(1).duration, 900u);
    // One group: both onsets go to one call.
    EXPECT_EQ(calls, (std::vector<std::string>{"0-4 q5 p1000"}));
}

TEST_F(Recording, OnsetsSnapToBeatsByTheGrid)
{
    struct Case {
        bool finest;
        int32_t grid;
        uint32_t time;
        uint32_t snapped;
        uint16_t beat;
        bool exact;
    };
    // How far an onset may move depends on the grid and on the finest mode. Grid 3 pulls in an
    // onset 400 ms away. Grid 5 takes 100 ms but not 200, and in the finest mode 50 ms but not
    // 100. Beats count from 0, so 1000 ms is beat 1, and an onset that is not moved still gets the
    // beat it lies in.
    const Case cases[] = {
        {false, 3, 1400, 1000, 1, true},
        {false, 3, 2600, 3000, 3, true},
        {true, 5, 1100, 1100, 1, false},
        {true, 5, 1050, 1000, 1, true},
        {false, 5, 1100, 1000, 1, true},
        {false, 5, 1200, 1200, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        song.playback.tempoPeriod = 1000;
        song.input.quantizeSetting = c.grid;
        song.BeginRecording();
        NoteOn(c.time, 180);
        NoteOff(c.time + 500, 180);
        song.TranscribeRecordedNotes(c.finest);
        // The staff is not cleared between cases, so only the event is checked here.
        EXPECT_EQ(Event(0).time, c.snapped);
        EXPECT_EQ(Event(0).beat, c.beat);
        EXPECT_EQ(Event(0).inexact == 0, c.exact);
    }
}

TEST_F(Recording, OnlyOneOnsetIsMadeExactOnABeat)
{
    song.playback.tempoPeriod = 1000;
    song.input.quantizeSetting = 3;
    song.BeginRecording();
    NoteOn(1100, 180);
    NoteOn(1300, 182);  // also within the tolerance of beat 1, but beat 1 is taken
    song.TranscribeRecordedNotes(false);
    EXPECT_EQ(Event(0).time, 1000u);
    EXPECT_EQ(Event(1).inexact, 1u);
    // A beat takes one exact onset, so this one keeps its recorded time and the inexact value
    // NoteOn gave it.
    EXPECT_EQ(Event(1).time, 1300u);
}

TEST_F(Recording, WholeBeatsBeforeAnOnsetAreHeldNotesOrRests)
{
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    // Held: a note of 2.5 beats, then an onset on beat 3. It holds on for
    // the half beat it reaches into, a rest to the onset.
    NoteOn(0, 180, 0);
    NoteOff(2500, 180);
    NoteOn(3000, 184, 0);
    NoteOff(4000, 184);
    song.TranscribeRecordedNotes(true);
    // The first and last quarters come from the hook. The song itself fills beats 1 and 2 between
    // them, so the log below has only two calls: a tied quarter for the full beat, then an eighth
    // and an eighth rest for the half.
    EXPECT_EQ(Describe(*staff), "q q e -e q");
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{180, 180, 180, 184}));
    std::vector<StaffItem*> notes;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        notes.push_back(item);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_TRUE(notes[0]->IsTiedForward());
    EXPECT_TRUE(notes[1]->IsTiedBackward());
    EXPECT_TRUE(notes[1]->IsTiedForward());
    EXPECT_TRUE(notes[2]->IsTiedBackward());
    EXPECT_FALSE(notes[2]->IsTiedForward());
    // The beats to fill are kept on the later onset, not on the note being held. From the end of
    // beat 0 to the onset at 3000 there are two.
    EXPECT_EQ(Event(2).heldBeats, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"0-2 q6 p0", "2-4 q6 p3000"}));
    EXPECT_EQ(ChainFault(*staff), "");

    // Released early: rests fill the beats.
    staff->ClearItems();
    calls.clear();
    song.BeginRecording();
    NoteOn(0, 180, 0);
    NoteOff(500, 180);
    NoteOn(3000, 184, 0);
    NoteOff(3500, 184);
    song.TranscribeRecordedNotes(true);
    // The first note is a quarter although it was let go at 500 ms, because the hook writes
    // quarters whatever the length. The two rests are the beats filled before the next onset.
    EXPECT_EQ(Describe(*staff), "q -q -q q");
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{180, 184}));
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(Recording, ALongLastNoteIsWrittenOnceMoreForEachHeldBeat)
{
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    NoteOn(0, 188, 0);
    NoteOff(3500, 188);
    song.TranscribeRecordedNotes(true);
    // With no later onset, the last note keeps its own count. Of 3500 ms the first beat takes 1000
    // and two held beats 2000, which leaves the duration of 500 checked next.
    EXPECT_EQ(Event(0).heldBeats, 2);
    EXPECT_EQ(Event(0).duration, 500u);
    EXPECT_EQ(calls, (std::vector<std::string>{"0-2 q6 p0", "0-1 q6 p1000 held", "0-1 q6 p2000 held"}));
    // The half beat left holds on too, a rest to the beat's end.
    EXPECT_EQ(Describe(*staff), "q q q e -e");
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{188, 188, 188, 188}));
    std::vector<StaffItem*> notes;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        notes.push_back(item);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_TRUE(notes[0]->IsTiedForward());
    EXPECT_TRUE(notes[1]->IsTiedBackward());
    EXPECT_TRUE(notes[1]->IsTiedForward());
    EXPECT_TRUE(notes[2]->IsTiedBackward());
    EXPECT_TRUE(notes[2]->IsTiedForward());
    EXPECT_TRUE(notes[3]->IsTiedBackward());
    // A rest follows this last half beat, so the chain of ties ends here.
    EXPECT_FALSE(notes[3]->IsTiedForward());
}

TEST_F(Recording, AFinishedTranscriptionHasItsBarLines)
{
    // The finest grid (mode set) leaves the bar lines to the caller.
    for (bool finest : {true, false}) {
        SCOPED_TRACE(finest);
        staff->ClearItems();
        song.playback.tempoPeriod = 1000;
        song.BeginRecording();
        for (uint32_t beat = 0; beat < 6; ++beat) {
            // Each onset lies exactly on its beat. The 100 ms gaps after the releases leave no
            // rests, since the hook fills the whole beat.
            NoteOn(beat * 1000, 180, 0);
            NoteOff(beat * 1000 + 900, 180);
        }
        song.TranscribeRecordedNotes(finest);
        EXPECT_EQ(Describe(*staff), finest ? "q q q q q q" : "q q q q | q q");
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(Recording, ARecordedRhythmKeepsTheMeasuresAfterItInLineWithTheOtherStaves)
{
    // Record New Rhythm on the treble of a grand staff: live input (play
    // mode 9) replaces the staff's music with the taps' quarters.
    struct Case {
        const char* what;
        const char* treble;
        int taps; // one a beat
        const char* expected;
    } cases[] = {
        {"a one-note melody, one tap", "clef key 4/4 q@196 -q -h | -w | -w | -w |", 1,
         "clef key 4/4 q -q -h | -w | -w | -w |"},
        {"a one-note melody, five taps", "clef key 4/4 q@196 -q -h | -w | -w | -w |", 5,
         "clef key 4/4 q q q q | q -q -h | -w | -w |"},
        {"a new song, nine taps", "clef key 4/4 -w | -w | -w | -w |", 9,
         "clef key 4/4 q q q q | q q q q | q -q -h | -w |"},
        {"a new song, eight taps", "clef key 4/4 -w | -w | -w | -w |", 8,
         "clef key 4/4 q q q q | q q q q | -w | -w |"},
    };
    // Written once and left alone, so its four measures are the measure count the treble must keep
    // in every case.
    Staff* bass = AddStaffAt(300, "clef:bass key 4/4 -w | -w | -w | -w |");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTimed(c.treble);
        song.SetActiveStaff(staff);
        Record()->playMode = 9;
        song.playback.tempoPeriod = 1000;
        song.BeginRecording();
        for (int beat = 0; beat < c.taps; ++beat) {
            NoteOn(static_cast<uint32_t>(beat) * 1000, 196, 0);
            NoteOff(static_cast<uint32_t>(beat) * 1000 + 900, 196);
        }
        song.TranscribeRecordedNotes(false);
        // Five taps fill one measure and a beat of the next. That measure is completed with rests
        // and two rest measures remain, so there are still four. Eight taps end on a bar line and
        // need no filling.
        EXPECT_EQ(Describe(*staff), c.expected);
        EXPECT_EQ(ChainFault(*staff), "");
        EXPECT_EQ(staff->CountBars(), bass->CountBars());
    }
}

TEST_F(Recording, TheBeatTranscriptionLengthensALongLastNote)
{
    // The staff's own transcription: each further held beat lengthens the
    // note while one value holds it, then ties a copy on.
    Staff::beatTranscriber = nullptr;
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    NoteOn(0, 188, 0);
    NoteOff(3500, 188);
    song.TranscribeRecordedNotes(true);
    // Three full beats fit one dotted half. The 500 ms left become a tied eighth, with a rest to
    // the end of the beat.
    EXPECT_EQ(Describe(*staff), "h. e -e");
    EXPECT_TRUE(staff->FirstNote()->IsTiedForward());
    ASSERT_NE(staff->FirstNote()->GetNextNote(), nullptr);
    EXPECT_FALSE(staff->FirstNote()->GetNextNote()->IsTiedForward());
    // Every held beat has been worked into a note by the end, so none is left waiting.
    EXPECT_EQ(Event(0).pendingBeats, 0);
    EXPECT_EQ(ChainFault(*staff), "");

    staff->ClearItems();
    song.BeginRecording();
    NoteOn(0, 188, 0);
    NoteOff(5500, 188);
    song.TranscribeRecordedNotes(true);
    // Of 5500 ms the whole note takes four beats. The fifth cannot be added to it as a single
    // value, so a quarter is tied on, and then an eighth for the half beat.
    EXPECT_EQ(Describe(*staff), "w q e -e");
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{188, 188, 188}));
    EXPECT_TRUE(staff->FirstNote()->IsTiedForward());
    EXPECT_TRUE(staff->FirstNote()->GetNextNote()->IsTiedBackward());
    EXPECT_EQ(ChainFault(*staff), "");
}

// A chord held over beats sounds on whole, each note tied on (only its
// lowest note went on past its first beat).
TEST_F(Recording, AChordHeldOverBeatsKeepsEveryNote)
{
    Staff::beatTranscriber = nullptr;
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    const uint16_t chord[] = {180, 196, 211};
    for (uint16_t pitch : chord)
        NoteOn(0, pitch, 0);
    for (uint16_t pitch : chord)
        NoteOff(3000, pitch);
    NoteOn(3000, 188, 0);
    NoteOff(4000, 188);
    song.TranscribeRecordedNotes(true);
    // Beats held before another onset stay separate tied quarters; they are not merged into one
    // longer value as a long last note is.
    EXPECT_EQ(Describe(*staff), "q(3) q(3) q(3) q");
    std::vector<std::vector<int32_t>> chords; // the pitches of each, tied on from the one before first
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        // The first number of each list is a flag, 1 when the chord's first note is tied back. The
        // pitches follow it, made negative where that member is tied forward.
        std::vector<int32_t> pitches{item->IsTiedBackward() ? 1 : 0};
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            pitches.push_back(member->GetPitch() * (member->IsTiedForward() ? -1 : 1));
        chords.push_back(pitches);
    }
    // Negative: tied on to the next.
    EXPECT_EQ(chords, (std::vector<std::vector<int32_t>>{
                          {0, -180, -196, -211}, {1, -180, -196, -211}, {1, 180, 196, 211}, {0, 188}}));
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(Recording, TheBeatTranscriptionWritesRestsAndShortValues)
{
    Staff::beatTranscriber = nullptr;
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    // Beat 1: two eighths; beat 2: a sixteenth rest and a dotted eighth.
    NoteOn(0, 180, 0);
    NoteOff(450, 180);
    NoteOn(500, 184);
    NoteOff(950, 184);
    // 250 ms after beat 1, hence the sixteenth rest. The release comes 700 ms later, which is
    // written as the nearest value, a dotted eighth of 750.
    NoteOn(1250, 187, 250);
    NoteOff(1950, 187);
    song.TranscribeRecordedNotes(true);
    EXPECT_EQ(Describe(*staff), "e e -s e.");
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{180, 184, 187}));
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(Recording, ALongSilenceIsShortenedAndSaysSo)
{
    song.playback.tempoPeriod = 1000;
    song.BeginRecording();
    NoteOn(0, 180, 0);
    NoteOff(500, 180);
    NoteOn(3'600'000, 184, 0);   // an hour later
    NoteOff(3'600'500, 184);
    song.TranscribeRecordedNotes(true);
    EXPECT_EQ(Event(2).heldBeats, 64);
    // An hour at this tempo would be 3599 beats to fill. The limit leaves 64 rests, and with the
    // two played quarters that makes 66 items; the finest grid adds no bar lines to the count.
    EXPECT_EQ(staff->itemCount, 66u);
    EXPECT_TRUE(Called("ShowMessagePanel"));
}

TEST_F(Recording, ABadTempoDoesNotDivideByZero)
{
    // 0 cannot be divided by and -5 would give negative beats. 1 is the smallest usable period and
    // puts the onset at 20 ms twenty beats on. Only a sound chain is asked for, not particular
    // notes.
    for (int16_t period : {int16_t{0}, int16_t{-5}, int16_t{1}}) {
        song.playback.tempoPeriod = period;
        staff->ClearItems();
        song.BeginRecording();
        NoteOn(0, 180, 0);
        NoteOff(10, 180);
        NoteOn(20, 182, 0);
        song.TranscribeRecordedNotes(false);
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(Recording, MeterKeyAndTempoRecordsChangeTheStaffAndSong)
{
    song.BeginRecording();
    RecordedEvent& meter = Event(song.input.tapCount++);
    meter.kind = kRecordedMeter;
    meter.meter = MeterDefinition{3, 4, 3, 16};
    RecordedEvent& tempo = Event(song.input.tapCount++);
    tempo.kind = kRecordedTempo;
    // A tempo event carries its beat length in ms in the note field. It changes the song's
    // tempoPeriod and puts no item on the staff, where only the meter appears.
    tempo.note = 750;
    song.TranscribeRecordedNotes(true);
    EXPECT_EQ(Describe(*staff), "3/4");
    EXPECT_EQ(song.playback.tempoPeriod, 750);
    EXPECT_TRUE(song.unsaved);
}

TEST_F(Recording, WithoutEventsTheSongIsStillFinished)
{
    song.layout.baseNoteSpacing = 50;
    song.BeginRecording();
    song.TranscribeRecordedNotes(false);
    // The width changes from 50 to 40 although nothing was recorded, which shows that the closing
    // steps run for an empty list too.
    EXPECT_EQ(song.layout.baseNoteSpacing, 40);
    EXPECT_EQ(song.staves.size(), 1u);
    EXPECT_EQ(song.input.tapCount, 0);
}

TEST_F(Recording, BeatWidthFollowsTheShortestNote)
{
    struct Case {
        const char* script;
        int32_t spacing;
    };
    // A sixteenth widens the beat to 70, and a sixteenth rest counts like a note. With nothing
    // shorter than an eighth the width is 40, which a song without staves gets as well.
    const Case cases[] = {{"q e q", 40}, {"q s", 70}, {"h -s", 70}, {"w", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->ClearItems();
        TestSupport::WriteScore(*staff, c.script);
        song.ChooseBeatWidth();
        EXPECT_EQ(song.layout.baseNoteSpacing, c.spacing);
    }
    Song empty;
    empty.layout.baseNoteSpacing = 50;
    empty.ChooseBeatWidth();
    EXPECT_EQ(empty.layout.baseNoteSpacing, 40);
}

TEST_F(Recording, PlayedSoundsAreSpelledInTheKeyExceptInLiveInput)
{
    // C sharp falling to C is written D flat; live input keeps the notes' spelling.
    for (int32_t playMode : {-1, 0, 9}) {
        staff->ClearItems();
        // -1 stands for no play record at all. It has to come first in the list, since the records
        // made for 0 and 9 stay in the song between rounds.
        if (playMode >= 0)
            Record()->playMode = playMode;
        song.playback.tempoPeriod = 1000;
        song.BeginRecording();
        NoteOn(0, 181, 0);
        NoteOff(900, 181);
        NoteOn(1000, 180, 0);
        NoteOff(1900, 180);
        song.TranscribeRecordedNotes(true);
        EXPECT_EQ(Pitches(), (std::vector<int32_t>{playMode == 9 ? 181 : 187, 180})) << playMode;
        EXPECT_EQ(ChainFault(*staff), "");
    }
}
