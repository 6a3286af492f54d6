// The activity's tool handler: which tools act at once, which stay selected,
// the three refusals, and the undo snapshot before every edit and only then.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::Describe;
using TestSupport::RecordingHub;
using TestSupport::WriteScore;

namespace {

// The score every case starts from:
// [0] clef [1] key [2] 4/4 [3] q [4] -q [5] e [6] e [7] e [8] | [9] h [10] h [11] |
constexpr const char* kScore = "clef key 4/4 q@180 -q e@188 e@188 e@196 | h@180 h@196 |";
// Counts the items of kScore from zero, so it must move with the score text. Select and several
// checks also use the plain indexes 0 to 7, and an item added near the front of kScore shifts all
// of those as well.
constexpr size_t kBarIndex = 8;

// What Select marks before the tool is used. The symbol, direction and chord choices first add the
// thing they select, because kScore has none of them; the others pick from the items already
// written.
enum class Selected { kNothing, kNote, kTwoNotes, kThreeNotes, kRest, kBar, kClef, kKey, kMeter, kSymbol, kDirection, kChord };

// Declared ahead because Case holds functions that take the fixture by reference, while the
// fixture's Run in turn takes a list of Case.
struct ActivityTools;

// One row of a table run by Run. The rows are filled by position, so a new member has to go at the
// end with a default, as prepare does, or every row must change. A row with result false, no
// message and one snapshot is an edit; false with a message is a refusal and expects no snapshot;
// true means that the tool waits for a click.
struct Case {
    const char* name;
    int32_t tool;
    int32_t toolSet;
    Selected selected;
    uint16_t activityType;
    bool noteTools;         // the activity's palettes offer note values
    int32_t noteToolBefore; // the main view's note tool before this one
    bool result;
    const wchar_t* message; // null: none
    size_t snapshots;
    // What the call left in the song and the activity.
    std::function<void(ActivityTools&)> check;
    // Further set-up before the call.
    std::function<void(ActivityTools&)> prepare = nullptr;
};


// A song with one editable staff, an activity working on it and a recorder in place of the hub.
// Table tests go through Run, which calls Reset for each row; the other tests start from the
// constructor's state or call Reset themselves.
struct ActivityTools : ::testing::Test {
    ActivityTools()
    {
        staff = new Staff(&song);
        // From here the staff is reached through the song as well as through the raw pointer kept
        // here; the fixture never deletes it.
        song.AppendStaff(staff);
        staff->flags |= kStaffEditable;
        items = WriteScore(*staff, kScore);
        song.RelayoutAll();
        activity.songs.song = &song;
        activity.identity.activityType = 1;
        // Drops what the set-up itself sent to the hub, so that counts begin with the test body.
        bridge.ClearCalls();
    }
    // The activity deletes the songs it holds, but this song is a plain member of the fixture, so
    // the pointer has to be cleared before the activity is destroyed. The palette entries are raw
    // pointers into chords owned by the fixture and are dropped for the same reason.
    ~ActivityTools() override
    {
        activity.songs.song = nullptr;
        activity.playBar.chordPalette.clear();
    }
    // The listener table is not part of the fixture and outlasts it. Without this, listeners
    // registered for one test's activity could still be there when the next test builds its own.
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }

    // Adds to the present selection and clears nothing, so the caller starts from a deselected
    // score. The indexes hold only while items matches kScore, which is why Run calls this before
    // a row's prepare can erase an item.
    void Select(Selected what)
    {
        switch (what) {
        case Selected::kNothing:
            break;
        case Selected::kNote:
            items[3]->SelectChord();
            items[3]->ComputeStaffPosition(); // as drawing does
            break;
        // Items 5 and 6 are neighbouring eighths, both at 188. The equal pitch matters to the tie
        // row, and the beam and slur rows use the same pair.
        case Selected::kTwoNotes:
            items[5]->SelectChord();
            items[6]->SelectChord();
            break;
        // The run of eighths at 188, 188 and 196, enough for one group of three in the time of
        // two.
        case Selected::kThreeNotes:
            for (size_t i : {5, 6, 7})
                items[i]->SelectChord();
            break;
        case Selected::kRest:
            items[4]->Select();
            break;
        case Selected::kBar:
            items[kBarIndex]->Select();
            break;
        case Selected::kClef:
            items[0]->Select();
            break;
        case Selected::kKey:
            items[1]->Select();
            break;
        case Selected::kMeter:
            items[2]->Select();
            break;
        // The new item lands behind the last bar line and at the end of items, where the symbol
        // rows read it back with items.back(). The direction below works the same way.
        case Selected::kSymbol:
            Append(kStaffItemSymbol, 128)->Select(); // down bow
            break;
        case Selected::kDirection:
            Append(kStaffItemPerformanceDirection, 138)->Select(); // fermata
            break;
        case Selected::kChord:
            AddChord()->Select();
            break;
        }
    }

    // Puts the item in the staff and in items together. Adding it to the staff alone would leave
    // items.back() pointing at the closing bar line, and the checks on the symbol and direction
    // codes would read the wrong item.
    StaffItem* Append(int kind, int code)
    {
        StaffItem* item = staff->CreateItem(kind, code, 0);
        staff->AppendItem(item);
        items.push_back(item);
        return item;
    }

    // Gives the song a chord with root 180 and type 1. Both differ from the palette's second entry
    // (188, type 2), so a replaced chord can be told from one left alone. The chord is handed to
    // the song, and Reset removes it with DeleteAllChords.
    ChordObject* AddChord()
    {
        auto* chord = new ChordObject(1);
        chord->SetChord(180, 1);
        chord->UpdateName();
        song.AddChord(chord);
        return chord;
    }

    // The activity's chord palette: the tonic chords of C major's first
    // three degrees, each with a name of its own.
    void MakePalette()
    {
        // Each entry can be recognised by four values. The second, for example, has root 188, type
        // 2, play pattern 300 + 1 = 301 and the name "palette 2", which is what the replacement
        // row in ChordTools looks for.
        const int roots[] = {180, 188, 196};
        const int types[] = {1, 2, 2};
        for (int i = 0; i < 3; ++i) {
            auto chord = std::make_unique<ChordObject>(types[i]);
            chord->SetChord(roots[i], types[i]);
            chord->SetPlayPattern(static_cast<uint16_t>(300 + i));
            chord->SetDisplayName("palette " + std::to_string(i + 1));
            // The activity gets the bare pointer while palette keeps ownership, so it must be
            // taken before the move empties the unique_ptr. Growth of the palette vector moves the
            // owners and not the chords, so earlier pointers stay good. A second call would append
            // three more entries; clear both lists before calling again.
            activity.playBar.chordPalette.push_back(chord.get());
            palette.push_back(std::move(chord));
        }
    }

    // Snapshots are counted by the hub call that goes with them, not by looking into the song's
    // undo history. ClearCalls therefore sets the count back to zero.
    size_t Snapshots() const { return bridge.CallsTo("EnableUndoButton").size(); }
    // Returns the texts in the order shown, in the recorder's own formatted form. An expected text
    // has to go through RecordingHub::Format before it is compared.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& call : bridge.CallsTo("ShowSmallMessage"))
            out.push_back(call.args.at(0));
        return out;
    }
    // The first staff's items with the pitches of its notes.
    std::string Score() const
    {
        // Describe names the items without their pitches: the first note, written as q@180, comes
        // back as a plain q. The pitches are added so that a note moved up or down counts as a
        // change.
        std::string out = Describe(*staff);
        for (int pitch : TestSupport::NotePitches(*staff))
            out += " " + std::to_string(pitch);
        return out;
    }
    // The cast is unchecked, so the index must be that of a note, such as 3 or 5 to 7 in kScore.
    // An index past the end throws from at().
    StaffItemNote* Note(size_t index) const { return static_cast<StaffItemNote*>(items.at(index)); }

    // Each case on a fresh score and fresh tool state.
    void Run(const std::vector<Case>& cases)
    {
        // The order matters: Reset first, then the activity type and palette setting, the
        // selection, the row's own set-up, and last the clearing of recorded calls. Failures are
        // reported under the row's name, and the rows after it still run.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            activity.identity.activityType = c.activityType;
            activity.playBar.listsNoteRestTools = c.noteTools;
            Select(c.selected);
            // Runs after Select, so it can delete an item, add a staff or override what Reset put
            // in the activity's context.
            if (c.prepare)
                c.prepare(*this);
            bridge.Script("GetSelectedNoteTool", c.noteToolBefore);
            // Set-up may reach the hub too. Clearing here leaves only the calls made by
            // DoToolAction for the counts below.
            bridge.ClearCalls();

            EXPECT_EQ(activity.DoToolAction(c.tool, c.toolSet), c.result);
            // A row without a message has a null pointer, and building a wstring from null is
            // undefined. The empty text only keeps this line valid; the next line then compares
            // with an empty list and ignores refusal.
            const std::vector<std::string> refusal{RecordingHub::Format(std::wstring(c.message ? c.message : L""))};
            EXPECT_EQ(Messages(), c.message ? refusal : std::vector<std::string>{});
            EXPECT_EQ(Snapshots(), c.snapshots);
            EXPECT_EQ(bridge.CountOf("EndSmallMessage"), 1u) << "every call closes the message first";
            // Goes over all the staves and not just the first, because some rows add a student's
            // staff and the tool may edit that one.
            for (Staff* each : song.staves)
                EXPECT_EQ(TestSupport::ChainFault(*each), "");
            if (c.check)
                c.check(*this);
        }
    }

    // Brings song, staff and activity back to one starting state so that rows cannot affect each
    // other. It leaves the chord palette alone: ChordTools builds that once and needs it in every
    // row. Any further state that a tool changes and a row checks should be reset here too.
    void Reset()
    {
        // RemoveActiveStaff works on the active staff, so each extra staff is made active before
        // it is removed. Going from the back keeps the first staff, which must be the one staff
        // points to.
        while (song.staves.size() > 1) {
            song.activeStaff = song.staves.back();
            song.RemoveActiveStaff();
        }
        song.activeStaff = staff;
        // The pointers in items refer to the items cleared here, so the list is replaced by the
        // result of WriteScore before anything reads it again.
        staff->ClearItems();
        // The staff's own clef, key and meter are kept apart from the signature items in it. Some
        // rows compare these members with a default value to show that a staff was left untouched.
        staff->clef = {};
        staff->key = {};
        staff->meter = {};
        items = WriteScore(*staff, kScore);
        song.RelayoutAll();
        song.DeselectAll();
        // Taken before Select and prepare, so the unchanged check suits only rows whose set-up
        // leaves the items and pitches of the first staff as they were.
        startScore = Score();
        song.DeleteAllChords();
        song.input.pendingAccidental = 0;
        song.toolEntry = {};
        Activity::MusicContext& music = activity.music;
        music.clef = {};
        music.key = {};
        music.meter = {};
        music.questionKey = {};
        music.studentKey = {};
        // Becomes the first member of the key that a key signature tool makes: with 1, two flats
        // give {1, 10, 0, 0}; with 3, set by one row, three sharps give {3, 3, 0, 0}.
        music.keyScale = 1;
        music.clefFixed = music.keyFixed = music.meterFixed = 0;
        activity.exercise.answered = 0;
        activity.exercise.c3Word = 0;
        activity.playBar.chosenTypicalChord = 0;
        activity.playBar.allowedKeys.clear();
        // Queued looks for a task anywhere in this list, so one left by an earlier row would
        // satisfy a later check.
        activity.timers.pendingTasks.clear();
        // A scripted answer stays until it is scripted again. One chord row arms the third palette
        // chord, and without this line the rows after it would act on that chord as well.
        bridge.Script("GetSelectedChordTool", int32_t{0});
    }

    // A second staff below the first, for the student to write into.
    Staff* AddStudentStaff()
    {
        auto* student = new Staff(&song);
        song.AppendStaff(student);
        // The first staff is made active again, so the rows for the student's key can see that the
        // handler itself moves the active staff to the student's.
        song.activeStaff = staff;
        student->SetYPosition(staff->yPosition + 200);
        // The student flag marks the staff as the one the student writes into; the row for
        // activity type 38, which has no such staff, expects the key tool to change nothing.
        student->flags |= kStaffEditable | kStaffStudent;
        WriteScore(*student, "clef key 4/4 w |");
        student->Reformat();
        return student;
    }
    bool Queued(uint32_t task) const
    {
        const auto& tasks = activity.timers.pendingTasks;
        return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
    }

    // Members are built in this order and destroyed in reverse. The hub recorder comes first
    // because headless is built on it, and the activity comes last so that it is destroyed while
    // the song, the palette and the recorder still exist.
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Song song;
    Staff* staff = nullptr;
    // The staff's items in score order, with the ones from Append at the end. The pointers are
    // borrowed: whoever deletes an item from the staff must erase it here too, and after an undo
    // the list must not be relied on until Reset has filled it again.
    std::vector<StaffItem*> items;
    std::string startScore; // Score() before the case's call
    std::vector<std::unique_ptr<ChordObject>> palette;
    Activity activity;
};

} // namespace

// Seen from outside: whether the tool stays selected, what the user is told,
// how many undo steps the call made and what it changed.
TEST_F(ActivityTools, EachToolSetActsRefusesOrArms)
{
    // Covers the items and pitches of the first staff only. Rows that care about armed state or
    // hub calls check those themselves.
    const auto unchanged = [](ActivityTools& t) { EXPECT_EQ(t.Score(), t.startScore); };
    // The rows on note values compare the first 17 characters of Describe, as in "clef key 4/4 q
    // -e", which reaches exactly to the end of item 4. That shows the edited item and its
    // neighbour and leaves open how the rest of the bar is filled up.
    const std::vector<Case> cases = {
        // Tool sets without tools of their own, and the click tools.
        {"set 2014", kToolTie, kToolSetKeyBuilding, Selected::kTwoNotes, 1, false, 0, true, nullptr, 0, unchanged},
        {"set 2000", kToolTie, 2000, Selected::kTwoNotes, 1, false, 0, true, nullptr, 0, unchanged},
        {"text tool", 0, kToolSetText, Selected::kNothing, 1, false, 0, true, nullptr, 0, unchanged},
        {"label tool", 0, kToolSetLabel, Selected::kNothing, 1, false, 0, true, nullptr, 0, unchanged},

        // Accidentals and articulations.
        {"sharp on a note", kToolSharp, kToolSetAccidentals, Selected::kNote, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(t.Note(3)->accidental, 2);
             // A sharp that acts on selected notes must not also be armed, or the next note
             // entered would get it too. The armed row below expects the opposite: the 2 goes here
             // and the score gets no snapshot.
             EXPECT_EQ(t.song.input.pendingAccidental, 0);
         }},
        {"sharp armed with a note tool", kToolSharp, kToolSetAccidentals, Selected::kNothing, 1, false,
         kToolQuarterNote, true, nullptr, 0, [](ActivityTools& t) { EXPECT_EQ(t.song.input.pendingAccidental, 2); }},
        {"sharp without notes or note tool", kToolSharp, kToolSetAccidentals, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectNotesMessage, 0, [](ActivityTools& t) { EXPECT_EQ(t.song.input.pendingAccidental, 0); }},
        {"sharp with only a bar line selected", kToolSharp, kToolSetAccidentals, Selected::kBar, 1, false, 0, false,
         Activity::kSelectNotesMessage, 0, unchanged},
        {"staccato on a note", kToolStaccato, kToolSetArticulation, Selected::kNote, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(t.Note(3)->articulations & 0xF00, 256); }},
        {"accent armed", kToolAccent, kToolSetArticulation, Selected::kNothing, 1, false, kToolEighthNote, true,
         nullptr, 0, [](ActivityTools& t) { EXPECT_EQ(t.song.toolEntry.entryArticulation, 1024u); }},
        {"tenuto without anything", kToolTenuto, kToolSetArticulation, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectNotesMessage, 0, [](ActivityTools& t) { EXPECT_EQ(t.song.toolEntry.entryArticulation, 0u); }},

        // Actions.
        {"beam without a selection", kToolBeam, kToolSetAction, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectSomethingMessage, 0, unchanged},
        {"step down without a selection", kToolDownArrow, kToolSetAction, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectNotesMessage, 0, unchanged},
        {"step up without a selection", kToolUpArrow, kToolSetAction, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectSomethingMessage, 0, unchanged},
        {"step up", kToolUpArrow, kToolSetAction, Selected::kNote, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(TestSupport::NotePitches(*t.staff).front(), 188) << "C up to D"; }},
        {"step down", kToolDownArrow, kToolSetAction, Selected::kNote, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(TestSupport::NotePitches(*t.staff).front(), 173) << "C down to B"; }},
        {"beam", kToolBeam, kToolSetAction, Selected::kTwoNotes, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_TRUE(t.items[5]->IsBeamed()); }},
        {"tie", kToolTie, kToolSetAction, Selected::kTwoNotes, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_TRUE(t.items[5]->IsTiedForward()); }},
        {"slur", kToolSlur, kToolSetAction, Selected::kTwoNotes, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_TRUE(t.items[5]->ChordHasSlurStartFlag()); }},
        {"triplet", kToolTriplet, kToolSetAction, Selected::kThreeNotes, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             // Read back from the first of the three notes: 3 in the time of 2.
             RhythmWord ratio{};
             t.items[5]->GetTupletRatio(&ratio);
             EXPECT_EQ(ratio, (RhythmWord{3, 2}));
         }},
        {"stem up without a selection", kToolStemUp, kToolSetAction, Selected::kNothing, 1, false, 0, false, nullptr,
         1,
         [](ActivityTools& t) {
             // Up is stored as 0, so this value alone would not show that a choice was made; the
             // Set member below does. Down is stored as 16. Setting the preference takes a
             // snapshot even with nothing selected.
             EXPECT_EQ(t.song.toolEntry.stemPreference, 0u);
             EXPECT_EQ(t.song.toolEntry.stemPreferenceSet, 1);
         }},
        {"stem down on a note", kToolStemDown, kToolSetAction, Selected::kNote, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(t.song.toolEntry.stemPreference, 16u);
             EXPECT_TRUE(t.items[3]->IsStemDown());
             // The preference is set for notes still to be entered, but of the notes already there
             // only the selected one turns; item 5 was not selected.
             EXPECT_FALSE(t.items[5]->IsStemDown());
         }},
        {"tuplet panel", kToolTuplet, kToolSetAction, Selected::kNote, 1, false, 0, false, nullptr, 0,
         [](ActivityTools& t) { EXPECT_EQ(t.bridge.CountOf("BottomPanelShowTupletInfo"), 1u); }},
        {"tuplet without a selection", kToolTuplet, kToolSetAction, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectSomethingMessage, 0,
         [](ActivityTools& t) { EXPECT_EQ(t.bridge.CountOf("BottomPanelShowTupletInfo"), 0u); }},
        {"autobeam needs no selection", kToolAutobeam, kToolSetAction, Selected::kNothing, 1, false, 0, false,
         nullptr, 1, [](ActivityTools& t) { EXPECT_TRUE(t.items[5]->IsBeamed()); }},
        {"autostem needs no selection", kToolAutostem, kToolSetAction, Selected::kNothing, 1, false, 0, false,
         nullptr, 1, nullptr},
        {"a tool that is no action", kToolSharp, kToolSetAction, Selected::kNote, 1, false, 0, false, nullptr, 0,
         unchanged},

        // Note and rest values.
        {"eighth on a rest", kToolEighthNote, kToolSetNoteRest, Selected::kRest, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(Describe(*t.staff).substr(0, 17), "clef key 4/4 q -e"); }},
        {"half on a note", kToolHalfNote, kToolSetNoteRest, Selected::kNote, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(Describe(*t.staff).substr(0, 17), "clef key 4/4 h -q"); }},
        {"quarter with nothing selected", kToolQuarterNote, kToolSetNoteRest, Selected::kNothing, 1, false, 0, true,
         nullptr, 0, unchanged},
        {"double dot", kToolDoubleDot, kToolSetNoteRest, Selected::kNote, 1, false, 0, true, nullptr, 0,
         [](ActivityTools& t) {
             // ASSERT leaves this function when no call was recorded, so the index in the next
             // line is never used on an empty list. The other rows that read a recorded argument
             // do the same.
             ASSERT_EQ(t.bridge.CallsTo("SetDoubleDotStatus").size(), 1u);
             EXPECT_EQ(t.bridge.CallsTo("SetDoubleDotStatus")[0].args, (std::vector<std::string>{"true"}));
         }},

        // Bar lines.
        {"end bar on a bar line", kToolEndDoubleBar, kToolSetBarline, Selected::kBar, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(t.items[kBarIndex]->itemCode, 164); }},
        {"bar line tool armed", kToolEndDoubleBar, kToolSetBarline, Selected::kNote, 1, false, 0, true, nullptr, 0,
         unchanged},
        {"autobar", kToolAutobar, kToolSetBarline, Selected::kNothing, 1, false, 0, false, nullptr, 1, nullptr},

        // Symbols and performance directions.
        {"trill on a symbol", kToolTrill, kToolSetMiscSymbol, Selected::kSymbol, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(t.items.back()->itemCode, 134); }},
        {"fermata under on a direction", kToolFermataUnder, kToolSetMiscSymbol, Selected::kDirection, 1, false, 0,
         false, nullptr, 1, [](ActivityTools& t) { EXPECT_EQ(t.items.back()->itemCode, 139); }},
        {"a direction's tool on a symbol", kToolFermata, kToolSetMiscSymbol, Selected::kSymbol, 1, false, 0, true,
         nullptr, 0, [](ActivityTools& t) { EXPECT_EQ(t.items.back()->itemCode, 128); }},
        {"a symbol's tool on a direction", kToolTrill, kToolSetMiscSymbol, Selected::kDirection, 1, false, 0, true,
         nullptr, 0, [](ActivityTools& t) { EXPECT_EQ(t.items.back()->itemCode, 138); }},
        {"symbol tool armed", kToolTrill, kToolSetMiscSymbol, Selected::kNote, 1, false, 0, true, nullptr, 0,
         unchanged},
    };

    Run(cases);
}

namespace {

// Reads the clef stored in the item itself, which can differ from the staff's clef member and from
// the activity's. The item must not be null. KeyOf and MeterOf work in the same way.
ClefDefinition ClefOf(StaffItem* item)
{
    ClefDefinition clef;
    item->GetClef(&clef);
    return clef;
}

KeyDefinition KeyOf(StaffItem* item)
{
    KeyDefinition key;
    item->GetKey(&key);
    return key;
}

MeterDefinition MeterOf(StaffItem* item)
{
    MeterDefinition meter;
    item->GetMeter(&meter);
    return meter;
}

const ClefDefinition kBass{2, 2};
// Used as the clef the activity remembers. It differs from the tool's clef {2, 2} and from the
// score's first clef {14, 1}, so the clef found after the call shows which source it came from.
const ClefDefinition kAlto{8, 3};
// The second member is the key signature: 2 for two sharps here, 1 for one sharp in a later row,
// and 10, which is 12 - 2, for two flats.
const KeyDefinition kDMajor{1, 2, 0, 0};
// Also placed in the activity's context before the row with the unknown meter tool, so that the
// 4/4 found afterwards must have been set by the call and not left from Reset.
const MeterDefinition kSixEight{6, 8, 2, 24};

} // namespace

// Clefs, keys, meters and key signatures change the staves in an ordinary
// score, wait for a click in the score editor, and are the answer in some
// exercises. A snapshot is taken only when a change follows.
TEST_F(ActivityTools, SignatureToolsByActivityType)
{
    const auto unchanged = [](ActivityTools& t) { EXPECT_EQ(t.Score(), t.startScore); };
    // The noteTools column decides much here: with activity type 1, the same bass clef tool waits
    // for a click when it is true and changes the staff at once when it is false. A selected clef,
    // key or time signature is changed directly even when it is true.
    const std::vector<Case> cases = {
        // Clefs.
        {"clef on a selected clef", kToolBassClef, kToolSetClef, Selected::kClef, 1, true, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(ClefOf(t.items[0]), kBass);
             EXPECT_EQ(t.activity.music.clef, kBass);
             // The clef is recorded in three places: the item, the activity's context and this
             // flag, which says that the clef has been settled.
             EXPECT_EQ(t.activity.music.clefFixed, 1);
         }},
        {"clef armed in the score editor", kToolBassClef, kToolSetClef, Selected::kNothing, 1, true, 0, true, nullptr,
         0,
         [](ActivityTools& t) {
             // The staff keeps its first clef while the tool waits for a click, yet the flag below
             // is already set by the choice of the tool.
             EXPECT_EQ(ClefOf(t.items[0]), (ClefDefinition{14, 1}));
             EXPECT_EQ(t.activity.music.clefFixed, 1);
         }},
        {"clef armed with a note selected", kToolBassClef, kToolSetClef, Selected::kNote, 1, true, 0, true, nullptr,
         0, unchanged},
        {"clef in the score editor on a staff without one", kToolBassClef, kToolSetClef, Selected::kNothing, 1, true,
         0, false, nullptr, 1,
         [](ActivityTools& t) {
             // The set-up deleted the only clef, so a clef found here was inserted by the call. It
             // is the remembered clef and not the tool's bass clef.
             ASSERT_NE(t.staff->FindClefItemAt(1), nullptr);
             EXPECT_EQ(ClefOf(t.staff->FindClefItemAt(1)), kAlto) << "the clef kept from before";
             EXPECT_EQ(t.activity.music.clef, kAlto);
         },
         [](ActivityTools& t) {
             // The staff deletes the item first, then the pointer to it is erased from items.
             // After this each index is one lower than the score comment shows: the key is at 0
             // and the first note at 2.
             t.staff->DeleteItem(t.items[0]);
             t.items.erase(t.items.begin());
             t.activity.music.clef = kAlto;
         }},
        {"clef in an ordinary score", kToolBassClef, kToolSetClef, Selected::kNothing, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(ClefOf(t.staff->FindClefItemAt(1)), kBass);
             EXPECT_EQ(t.activity.music.clef, kBass);
             // Only the answer to an exercise moves on to the next example. The row for type 5
             // below makes the same change and expects the task to be queued.
             EXPECT_FALSE(t.Queued(Activity::kTaskNextExample));
         }},
        {"clef in an ordinary score with a note selected", kToolBassClef, kToolSetClef, Selected::kNote, 1, false, 0,
         false, nullptr, 1, [](ActivityTools& t) { EXPECT_EQ(ClefOf(t.staff->FindClefItemAt(1)), kBass); }},
        {"clef as an exercise's answer", kToolBassClef, kToolSetClef, Selected::kNothing, 5, false, 0, false, nullptr,
         1,
         [](ActivityTools& t) {
             EXPECT_EQ(t.activity.exercise.answered, 1);
             // The set-up stores the "entered nothing" bit together with 1. Only that bit may go:
             // what remains is exactly 1, so the other bits of the word are kept.
             EXPECT_EQ(t.activity.exercise.c3Word, 1u);
             EXPECT_EQ(t.bridge.CountOf("ClearCurrentMessage"), 1u);
             EXPECT_TRUE(t.Queued(Activity::kTaskNextExample));
         },
         [](ActivityTools& t) { t.activity.exercise.c3Word = kC3StudentEnteredNothing | 1u; }},

        // Keys.
        {"key on a selected key signature", kToolDMajor, kToolSetKey, Selected::kKey, 1, true, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(KeyOf(t.items[1]), kDMajor);
             // At least one call is asked for and not an exact number, since only the fact that
             // the keyboard learns of the new key matters.
             EXPECT_GE(t.bridge.CountOf("SetKeyboardKeyContext"), 1u);
             EXPECT_EQ(t.activity.music.keyFixed, 1);
         }},
        {"key armed in the score editor", kToolDMajor, kToolSetKey, Selected::kNote, 1, true, 0, true, nullptr, 0,
         unchanged},
        {"key armed in activity type 44", kToolDMajor, kToolSetKey, Selected::kNothing, 44, false, 0, true, nullptr, 0,
         unchanged},
        {"key in an ordinary score", kToolDMajor, kToolSetKey, Selected::kNothing, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(t.staff->key, kDMajor);
             EXPECT_EQ(t.activity.music.key, kDMajor);
             // With no student's staff involved, the new key is also the one the question is asked
             // in, so all three copies have to agree.
             EXPECT_EQ(t.activity.music.questionKey, kDMajor);
         }},
        {"key for the student's staff", kToolDMajor, kToolSetKey, Selected::kNothing, 22, false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             Staff* student = t.song.staves.back();
             // The handler must switch the active staff before it sets the key; otherwise the
             // change would go to the example staff, which was active when the call began.
             EXPECT_EQ(t.song.activeStaff, student);
             EXPECT_EQ(student->key, kDMajor);
             EXPECT_EQ(t.staff->key, (KeyDefinition{})) << "the example staff keeps its key";
         },
         [](ActivityTools& t) { t.AddStudentStaff(); }},
        {"key without a student's staff", kToolDMajor, kToolSetKey, Selected::kNothing, 38, false, 0, false, nullptr,
         0, unchanged},

        // Meters.
        {"meter on a selected time signature", kToolSixEightMeter, kToolSetMeter, Selected::kMeter, 1, true, 0, false,
         nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(MeterOf(t.items[2]), kSixEight);
             EXPECT_EQ(t.activity.music.meterFixed, 1);
         }},
        {"meter armed with a note selected", kToolSixEightMeter, kToolSetMeter, Selected::kNote, 1, true, 0, true,
         nullptr, 0, unchanged},
        {"meter in an ordinary score", kToolSixEightMeter, kToolSetMeter, Selected::kNothing, 1, false, 0, false,
         nullptr, 1,
         [](ActivityTools& t) {
             // Reads through the pointer stored before the call, so this also expects the existing
             // time signature to be changed in place and not replaced by a new item.
             EXPECT_EQ(MeterOf(t.items[2]), kSixEight);
             EXPECT_EQ(t.activity.music.meter, kSixEight);
         }},
        {"meter for every staff in type 31", kToolSixEightMeter, kToolSetMeter, Selected::kNothing, 31, false, 0,
         false, nullptr, 1,
         [](ActivityTools& t) {
             // The meter goes to every staff, unlike the key in activity type 22, which goes to
             // the student's staff alone.
             EXPECT_EQ(t.staff->meter, kSixEight);
             EXPECT_EQ(t.song.staves.back()->meter, kSixEight);
         },
         [](ActivityTools& t) { t.AddStudentStaff(); }},
        {"an unknown meter tool gives 4/4", kToolTie, kToolSetMeter, Selected::kNothing, 31, false, 0, false, nullptr,
         1, [](ActivityTools& t) { EXPECT_EQ(t.activity.music.meter, (MeterDefinition{4, 4, 4, 16})); },
         [](ActivityTools& t) { t.activity.music.meter = kSixEight; }},

        // Key signatures.
        {"key signature on a selected key signature", kToolKeySignature3Sharps, kToolSetKeySignature, Selected::kKey,
         1, true, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(KeyOf(t.items[1]), (KeyDefinition{3, 3, 0, 0}));
             EXPECT_GE(t.bridge.CountOf("SetKeyboardKeyContext"), 1u);
         },
         [](ActivityTools& t) { t.activity.music.keyScale = 3; }},
        {"key signature as the answer", kToolKeySignature2Flats, kToolSetKeySignature, Selected::kNothing, 44, false,
         0, false, nullptr, 1,
         [](ActivityTools& t) {
             // The student's answer is kept apart from questionKey, so that the evaluation queued
             // below has two keys to compare.
             EXPECT_EQ(t.activity.music.studentKey, (KeyDefinition{1, 10, 0, 0}));
             EXPECT_EQ(t.staff->key, (KeyDefinition{1, 10, 0, 0}));
             EXPECT_TRUE(t.Queued(Activity::kTaskEvaluate));
         }},
        {"key signature armed", kToolKeySignature2Flats, kToolSetKeySignature, Selected::kNothing, 1, true, 0, true,
         nullptr, 0, unchanged},
        {"key signature in an ordinary score", kToolKeySignature1Sharp, kToolSetKeySignature, Selected::kNothing, 1,
         false, 0, false, nullptr, 1,
         [](ActivityTools& t) {
             EXPECT_EQ(t.staff->key, (KeyDefinition{1, 1, 0, 0}));
             EXPECT_EQ(t.activity.music.questionKey, (KeyDefinition{1, 1, 0, 0}));
             // Compare the next row: with an entry in allowedKeys the same tool leaves this flag
             // at 0.
             EXPECT_EQ(t.activity.music.keyFixed, 1);
         }},
        {"key signature with a list of allowed keys", kToolKeySignature1Sharp, kToolSetKeySignature,
         Selected::kNothing, 1, false, 0, false, nullptr, 1,
         [](ActivityTools& t) { EXPECT_EQ(t.activity.music.keyFixed, 0); },
         [](ActivityTools& t) { t.activity.playBar.allowedKeys.push_back(KeyDefinition{}); }},
    };
    Run(cases);
}

// The typical chords of the palette enter a chord at a click, or replace the
// selected chord symbol; the alter tools open a chooser for a chord.
TEST_F(ActivityTools, ChordTools)
{
    // Fetches the chord from the song after the call, so the rows do not depend on whether the
    // selected object was changed or exchanged for another.
    const auto selectedChord = [](ActivityTools& t) { return t.song.GetSelectedChord(); };
    const std::vector<Case> cases = {
        {"typical chord onto the selected chord", kToolChordII, kToolSetChord, Selected::kChord, 1, false, 0, false,
         nullptr, 1,
         [=](ActivityTools& t) {
             ChordObject* chord = selectedChord(t);
             ASSERT_NE(chord, nullptr);
             // GetRoot gives the pitch reduced to one octave of 54 steps: 188 % 54 = 26. In the
             // same way the untouched chord's 180 gives 18 in the row past the palette.
             EXPECT_EQ(chord->GetRoot(), 188 % 54) << "the pitch class of D";
             EXPECT_EQ(chord->GetType(), 2);
             EXPECT_EQ(chord->GetPlayPattern(), 301);
             EXPECT_EQ(chord->GetDisplayName(), "palette 2");
             // Counted from 1, so the second palette chord is 2 and 0 means that none was chosen.
             // The armed row expects the same number without any change to the song.
             EXPECT_EQ(t.activity.playBar.chosenTypicalChord, 2);
         }},
        {"typical chord armed", kToolChordII, kToolSetChord, Selected::kNothing, 1, false, 0, true, nullptr, 0,
         [](ActivityTools& t) { EXPECT_EQ(t.activity.playBar.chosenTypicalChord, 2); }},
        {"typical chord past the palette", kToolChordVII, kToolSetChord, Selected::kChord, 1, false, 0, true, nullptr,
         0, [=](ActivityTools& t) { EXPECT_EQ(selectedChord(t)->GetRoot(), 180 % 54); }},
        {"chord type without any chord", kToolChordType, kToolSetChord, Selected::kNothing, 1, false, 0, false,
         Activity::kSelectChordMessage, 0,
         [](ActivityTools& t) { EXPECT_EQ(t.activity.playBar.chosenTypicalChord, 0); }},
        {"chord type of the selected chord", kToolChordType, kToolSetChord, Selected::kChord, 1, false, 0, false,
         nullptr, 0,
         [=](ActivityTools& t) {
             ASSERT_EQ(t.bridge.CallsTo("ShowChordTypeChooserForChord").size(), 1u);
             // The recorder keeps arguments as text, so the chord's address is formatted in the
             // same way, as a const void pointer, before the two are compared.
             EXPECT_EQ(t.bridge.CallsTo("ShowChordTypeChooserForChord")[0].args[0],
                       RecordingHub::Format(static_cast<const void*>(selectedChord(t))));
         }},
        {"chord root of the armed palette chord", kToolChordRoot, kToolSetChord, Selected::kChord, 1, false, 0, false,
         nullptr, 0,
         [](ActivityTools& t) {
             // A chord is selected in this row too, but the chooser must open for the third
             // palette chord: an armed palette chord comes before the selected one.
             ASSERT_EQ(t.bridge.CallsTo("ShowChordRootChooserForChord").size(), 1u);
             EXPECT_EQ(t.bridge.CallsTo("ShowChordRootChooserForChord")[0].args[0],
                       RecordingHub::Format(static_cast<const void*>(t.palette[2].get())));
         },
         [](ActivityTools& t) { t.bridge.Script("GetSelectedChordTool", int32_t{kToolChordIII}); }},
        {"play pattern", kToolChordPattern, kToolSetChord, Selected::kChord, 1, false, 0, false, nullptr, 0,
         [](ActivityTools& t) { EXPECT_EQ(t.bridge.CountOf("ShowChordPatternChooserForChord"), 1u); }},
        {"chord pitches", kToolChordPitches, kToolSetChord, Selected::kChord, 1, false, 0, false, nullptr, 0,
         [](ActivityTools& t) { EXPECT_EQ(t.bridge.CountOf("ShowChordPitchChooserForChord"), 1u); }},
    };
    // Built once, before the rows, because Reset does not clear it. With only three entries, the
    // tool for the seventh chord finds none and leaves the selected chord as it was.
    MakePalette();
    Run(cases);
}

// A snapshot holds the score as it was before the edit: undo brings it back.
TEST_F(ActivityTools, UndoTakesBackWhatATookDid)
{
    Select(Selected::kNote);
    const std::string before = Describe(*staff);
    ASSERT_FALSE(activity.DoToolAction(kToolHalfNote, kToolSetNoteRest));
    // Makes sure that the edit really changed something; if it had not, the comparison after Undo
    // would pass without proving anything.
    ASSERT_NE(Describe(*staff), before);
    song.Undo();
    // Reads the staff from the song and not through the staff member, so the check holds even if
    // Undo puts another Staff object in its place.
    EXPECT_EQ(Describe(*song.staves.front()), before);
}

// The changes that take their snapshot here come back whole with one undo.
TEST_F(ActivityTools, SignatureAndChordChangesAreUndoneInOneStep)
{
    struct Row {
        const char* name;
        int32_t tool;
        int32_t toolSet;
        uint16_t activityType;
        bool noteTools;
        // Called after Reset and before the description is taken, so its changes belong to the
        // state that Undo must bring back.
        std::function<void(ActivityTools&)> prepare;
    };
    const auto noClef = [](ActivityTools& t) {
        t.staff->DeleteItem(t.items[0]);
        t.items.erase(t.items.begin());
        t.activity.music.clef = kAlto;
    };
    const auto student = [](ActivityTools& t) { t.AddStudentStaff(); };
    // The palette is built anew for this row and cleared at the end of the loop. The selected
    // chord belongs to the song, so it is part of what Undo restores.
    const auto chord = [](ActivityTools& t) {
        t.MakePalette();
        t.Select(Selected::kChord);
    };
    const Row rows[] = {
        {"clef kept from before", kToolBassClef, kToolSetClef, 1, true, noClef},
        {"clef in an ordinary score", kToolBassClef, kToolSetClef, 1, false, nullptr},
        {"meter in an ordinary score", kToolSixEightMeter, kToolSetMeter, 1, false, nullptr},
        {"key for the student's staff", kToolDMajor, kToolSetKey, 24, false, student},
        {"key signature as the answer", kToolKeySignature2Flats, kToolSetKeySignature, 44, false, nullptr},
        {"typical chord onto the selected chord", kToolChordIII, kToolSetChord, 1, false, chord},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        activity.identity.activityType = row.activityType;
        activity.playBar.listsNoteRestTools = row.noteTools;
        if (row.prepare)
            row.prepare(*this);
        // Describe alone does not show which clef, key or meter a staff has, so these values and
        // the song's chords are added. Everything is read from the song on each call, so the
        // function can also be used after Undo.
        const auto describeAll = [this] {
            std::string out;
            for (Staff* each : song.staves)
                out += Describe(*each) + " clef " + std::to_string(each->clef.number) + " key "
                    + std::to_string(each->key.keySignature) + " beats " + std::to_string(each->meter.beatsPerMeasure)
                    + "; ";
            for (ChordObject* c = song.chords.firstChord; c; c = c->next)
                out += "chord " + std::to_string(c->GetRoot()) + " " + c->GetDisplayName() + "; ";
            return out;
        };
        const std::string all = describeAll();
        bridge.ClearCalls();
        EXPECT_FALSE(activity.DoToolAction(row.tool, row.toolSet));
        // One snapshot and no more: with two, the single Undo below would take back only the last
        // part of the change.
        EXPECT_EQ(Snapshots(), 1u);
        EXPECT_NE(describeAll(), all);
        song.Undo();
        // Takes the pointer anew from the song after Undo. The next round's Reset writes the score
        // through staff and needs the one now in the song.
        staff = song.staves.front();
        EXPECT_EQ(describeAll(), all);
        // The activity's raw pointers go first, then the chords they point to, so the activity is
        // never left with pointers to deleted chords.
        activity.playBar.chordPalette.clear();
        palette.clear();
    }
}

TEST_F(ActivityTools, AnArmedAccidentalOutlastsAnArticulation)
{
    // With nothing selected, it is the chosen note tool that lets an accidental or articulation be
    // armed; without it the calls below would be refused with a message and return false.
    bridge.Script("GetSelectedNoteTool", int32_t{kToolQuarterNote});
    EXPECT_TRUE(activity.DoToolAction(kToolSharp, kToolSetAccidentals));
    EXPECT_TRUE(activity.DoToolAction(kToolStaccato, kToolSetArticulation));
    EXPECT_EQ(song.input.pendingAccidental, 2);
    EXPECT_EQ(song.toolEntry.entryArticulation, 256u);
    // A second accidental tool replaces the first; the no-accidental tool clears it.
    EXPECT_TRUE(activity.DoToolAction(kToolFlat, kToolSetAccidentals));
    EXPECT_EQ(song.input.pendingAccidental, 3);
    EXPECT_TRUE(activity.DoToolAction(kToolNoAccidental, kToolSetAccidentals));
    EXPECT_EQ(song.input.pendingAccidental, 0);
    // Clearing the accidental leaves the articulation from the earlier call, since the two are
    // stored separately and neither tool resets the other.
    EXPECT_EQ(song.toolEntry.entryArticulation, 256u);
}

// The staves draw ledger guides only while a note value is chosen, so the
// view is redrawn when a chosen value starts or stops being a note value.
TEST_F(ActivityTools, ChoosingANoteValueRedrawsOnlyWhenTheGuidesChange)
{
    // A redraw is expected when exactly one of tool and before is a note value. From a half note
    // to a quarter note both are, so there is none; from a half note to a quarter rest the guides
    // must go, so there is one. Rests, the slash and 0 do not count as note values.
    struct Row {
        int32_t tool;
        int32_t before;
        bool redraw;
    };
    const Row rows[] = {
        {kToolQuarterNote, 0, true},
        {kToolDottedHalfNote, 0, true},
        {kToolBreveNote, 0, true},
        {kToolQuarterNote, kToolHalfNote, false},
        {kToolQuarterRest, kToolHalfNote, true},
        {kToolQuarterRest, 0, false},
        {kToolSlash, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        bridge.Script("GetSelectedNoteTool", row.before);
        bridge.ClearCalls();
        EXPECT_TRUE(activity.DoToolAction(row.tool, kToolSetNoteRest));
        // Only whether a redraw was asked for is compared, so more than one request in a call is
        // accepted.
        EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw") > 0, row.redraw);
    }
}

TEST_F(ActivityTools, UserActionsAreRecordedOutsideTheScoreEditor)
{
    activity.identity.activityType = 5;
    // Set to zero so that any time stored by the call can be seen. The text tool is used because
    // it neither edits the score nor needs a selection, which leaves the activity type as the only
    // difference between the two halves.
    activity.timers.lastUserAction = 0;
    activity.DoToolAction(0, kToolSetText);
    EXPECT_NE(activity.timers.lastUserAction.load(), 0u);
    activity.identity.activityType = 1;
    activity.timers.lastUserAction = 0;
    activity.DoToolAction(0, kToolSetText);
    EXPECT_EQ(activity.timers.lastUserAction.load(), 0u);
}

// Without a song of its own the handler works on the song on screen, and
// does not take it over: the activity deletes the songs it holds.
TEST_F(ActivityTools, WorksOnTheSongOnScreenWithoutTakingIt)
{
    // With this null, the handler has to ask the hub for the song on screen.
    activity.songs.song = nullptr;
    bridge.SetCurrentSong(&song);
    Select(Selected::kNote);
    EXPECT_FALSE(activity.DoToolAction(kToolSharp, kToolSetAccidentals));
    EXPECT_EQ(Note(3)->accidental, 2);
    // Had the handler stored the song here, the activity would delete it on destruction although
    // it is a member of the fixture.
    EXPECT_EQ(activity.songs.song, nullptr);
    // The recorder is declared before the song and so outlives it; the pointer is taken back
    // before the song is destroyed.
    bridge.SetCurrentSong(nullptr);
}

TEST_F(ActivityTools, WithoutAnySongNothingBreaks)
{
    activity.songs.song = nullptr;
    bridge.SetCurrentSong(nullptr);
    // A chosen note tool sends the sharp and the staccato down the path that arms them, which
    // would write to the song's entry state, instead of ending early in a refusal.
    bridge.Script("GetSelectedNoteTool", int32_t{kToolQuarterNote});
    const int32_t sets[][2] = {{kToolTrebleClef, kToolSetClef},   {kToolGMajor, kToolSetKey},
                               {kToolSixEightMeter, kToolSetMeter}, {kToolHalfNote, kToolSetNoteRest},
                               {kToolAutobar, kToolSetBarline},   {kToolTrill, kToolSetMiscSymbol},
                               {kToolSharp, kToolSetAccidentals}, {kToolStemUp, kToolSetAction},
                               {kToolAutobeam, kToolSetAction},   {kToolBeam, kToolSetAction},
                               {kToolStaccato, kToolSetArticulation}, {kToolChordII, kToolSetChord},
                               {kToolChordType, kToolSetChord},   {3, kToolSetKeySignature}};
    // The return values are not compared, since these calls only have to come back without a song.
    // The count after the loop shows that none of them reported an undo step.
    for (const auto& pair : sets) {
        SCOPED_TRACE(pair[0]);
        activity.DoToolAction(pair[0], pair[1]);
    }
    EXPECT_EQ(bridge.CountOf("EnableUndoButton"), 0u);
}
