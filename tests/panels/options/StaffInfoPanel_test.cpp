// The staff information panel and the panels of one staff: the instrument
// chooser for a staff and for the chord symbols, the panel's layout by the
// activity's features, its options and commands, the notation type and
// bracket choosers, the staff transposition and the staff label.

#include "panels/options/StaffInfoPanel.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/strings/LocalizedLists.h"
#include "instruments/ui/InstrumentChooser.h"
#include "playback/PlayRecord.h"
#include "tests/panels/items/PanelFixture.h"
#include "platform/settings/UserDefaults.h"
#include "ui/hub/ProgramHub.h"
#include "ui/widgets/NSLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>

using namespace CantavoCore;
using OptionPanels::StaffControl;
using OptionPanels::StaffInfoLayout;

namespace {

// The chooser alone, as an options view builds it.
struct Chooser {
    QWidget view;
    InstrumentHeader* header = nullptr;
    InstrumentTableController* table = nullptr;

    Chooser()
    {
        // The header and the table are both created with this widget as parent, so the chooser has
        // no destructor. They are then linked in both directions, because a choice in the table
        // must update the header's text and default button.
        view.resize(480, 300);
        header = new InstrumentHeader(QRect(1, 0, 480, 60), &view);
        table = new InstrumentTableController(QRect(0, 61, 480, 75), &view);
        header->setTableController(table);
        table->setHeaderView(header);
    }
    void ForStaff(Staff* staff)
    {
        // The staff is handed over before its number. Setting the number goes through the same
        // table that writes a user's choice, and the tests check that showing the present number
        // leaves the song unmarked.
        table->setStaff(staff);
        table->setChosenInstrument(staff->instrument);
    }
    void ForSong(Song* song)
    {
        table->setSong(song);
        table->setChosenInstrument(song->chords.chordInstrument);
    }
    // Clicks the instrument's button in its category's list.
    void Choose(int instrument)
    {
        InstrumentChoicesContentView* v = table->choicesView();
        // The category comes first: the index found on the next line counts within one category's
        // list, and buttons() must already hold that list when the index is used.
        v->choseCategory(v->getCategoryForInstrument(instrument));
        v->buttons().at(static_cast<size_t>(v->getIndexForInstrument(instrument)))->click();
    }
    void TickDefault() { header->getDefaultButton()->click(); }
};

// Fixture for the panels of one staff. It puts a real Activity into the bridge, because the
// instrument choice depends on the activity's type and the panel's commands queue their work as
// tasks of the activity.
struct StaffPanels : PanelFixture {
    Activity activity;
    // The staff the panel works on. Open() gives the panel a callback that reads this field, so a
    // test that assigns it changes the target of later clicks; the widgets show the new staff's
    // values after configureForStaff().
    Staff* active = nullptr;
    std::vector<std::string> opened; // what the host was asked

    StaffPanels() { bridge.SetCurrentActivity(&activity); }
    ~StaffPanels() override
    {
        // The activity is a member of this struct and is destroyed before the base class's bridge.
        // Its waiting tasks are stopped and the bridge lets go of it here, while both still exist.
        activity.StopPendingTasks();
        bridge.SetCurrentActivity(nullptr);
    }

    // Adds a staff below the others and returns it. The first staff added becomes the active one
    // and stays so, whatever is added later; a test that wants another must set it itself. The
    // offset is taken from the count before the call, so the first staff gets 0, the second 150.
    Staff* AddStaff(const std::string& script)
    {
        Staff* added = TestSupport::AppendScoredStaff(*song, script, static_cast<int32_t>(song->staves.size()) * 150);
        if (!active)
            active = added;
        song->SetActiveStaff(active);
        return added;
    }
    StaffInfoPanel* Open(StaffInfoLayout::Features features = {})
    {
        // The three host callbacks write a word each instead of opening anything, so a test can
        // check both what was asked for and in which order.
        StaffInfoPanel::Host host;
        host.configureHeader = [this](Song*) { opened.push_back("configure"); };
        host.showStaffTranspositionPanel = [this] { opened.push_back("transposition"); };
        host.showStaffTransformsPanel = [this] { opened.push_back("transforms"); };
        return new StaffInfoPanel([this] { return active; }, std::move(features), 235, std::move(host));
    }
    std::vector<int> Instruments() const
    {
        std::vector<int> instruments;
        for (const Staff* each : song->staves)
            instruments.push_back(each->instrument);
        return instruments;
    }
};

// Finds a control of the panel by its kind and its widget class. EXPECT_NE is used because the
// ASSERT macros return without a value and so do not compile in a function that returns one.
template <class W>
W* Control(StaffInfoPanel* panel, StaffControl kind)
{
    W* widget = panel->control<W>(kind);
    EXPECT_NE(widget, nullptr);
    return widget;
}

} // namespace

// ---- the instrument chooser for a staff and for the chord symbols ---------------------------------

TEST_F(StaffPanels, ChoosingAnInstrumentForAStaffOrTheChordSymbols)
{
    // Each row starts from two staves with instruments 1 and 5 and chord instrument 30. In the
    // first row 12 replaces the 1 alone; under type 33 it replaces the 5 as well; in the chord row
    // both staves keep theirs and the 30 becomes 16385.
    const struct {
        const char* name;
        uint16_t activityType;
        int chosen;
        bool chords;
        std::vector<int> staves; // the staves' instruments afterwards
        int chordInstrument;
    } rows[] = {
        {"a staff takes the vibraphone", 0, 12, false, {12, 5}, 30},
        {"type 33: every staff takes it", 33, 12, false, {12, 12}, 30},
        {"the chord symbols take the drum kit", 0, 16385, true, {1, 5}, 16385},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The bridge must drop the old song before the assignment below destroys it. The active
        // pointer is cleared for the same reason: it still points into that song, and AddStaff()
        // adopts a new staff just when it is null.
        bridge.SetCurrentSong(nullptr);
        song = std::make_unique<Song>();
        bridge.SetCurrentSong(song.get());
        active = nullptr;
        AddStaff("clef q q");
        AddStaff("clef:bass q")->instrument = 5;
        song->chords.chordInstrument = 30;
        activity.identity.activityType = row.activityType;
        // Building the staves is not part of what is measured, so the flags are cleared last; the
        // checks below then see the chooser's own writes.
        ClearFlags();
        Chooser chooser;
        if (row.chords)
            chooser.ForSong(song.get());
        else
            chooser.ForStaff(active);
        // Showing the present number writes nothing.
        EXPECT_EQ(song->unsaved, 0);
        EXPECT_EQ(song->changed, 0);
        chooser.Choose(row.chosen);
        EXPECT_EQ(Instruments(), row.staves);
        EXPECT_EQ(song->chords.chordInstrument, row.chordInstrument);
        EXPECT_EQ(song->unsaved, 1);
        EXPECT_EQ(song->changed, 1);
        EXPECT_EQ(chooser.header->getDefaultButton()->text(),
                  row.chords ? QStringLiteral("Default for chords") : QStringLiteral("Default for this clef"));
        EXPECT_FALSE(chooser.header->getDefaultButton()->isHidden());
        // The same number again changes nothing more.
        ClearFlags();
        // The list button is clicked again although its number is already set. The chooser has to
        // compare with the stored number, otherwise a harmless click would mark the song as
        // unsaved.
        chooser.Choose(row.chosen);
        EXPECT_EQ(song->unsaved, 0);
    }
    activity.identity.activityType = 0;
}

// The second staff's 41 is the telltale. Under type 33 a choice goes to every staff, so if opening
// the panel passed the shown 12 through the writing path, the 41 would turn into 12.
TEST_F(StaffPanels, OpeningTheStaffPanelWritesNoInstrumentAlsoInTypeThirtyThree)
{
    AddStaff("clef q");
    AddStaff("clef q")->instrument = 41;
    active->instrument = 12;
    for (uint16_t type : {uint16_t{0}, uint16_t{33}}) {
        SCOPED_TRACE(type);
        activity.identity.activityType = type;
        ClearFlags();
        StaffInfoPanel* panel = Open();
        panel->configureForStaff(active);
        EXPECT_EQ(Instruments(), (std::vector<int>{12, 41}));
        EXPECT_EQ(song->unsaved, 0);
        EXPECT_EQ(song->changed, 0);
        // The list has moved to the category that holds instrument 12, so the panel did take over
        // the staff's number, without writing it back.
        EXPECT_EQ(panel->instruments()->choicesView()->getCurrentCategory(), 11);
        panel->close();
    }
    activity.identity.activityType = 0;
}

// Defaults are kept by slot: 2 serves the bass clef and 1 the treble clef, and 0 as a value means
// that no default is set. The box is a toggle: the first tick stores the staff's 33 in slot 2, the
// second puts 0 back.
TEST_F(StaffPanels, TheDefaultForTheStaffsClefAtBeatOne)
{
    AddStaff("clef:bass q q");
    active->instrument = 33;
    bridge.setDefaultInstrument(2, 0);
    Chooser chooser;
    chooser.ForStaff(active);
    EXPECT_FALSE(chooser.header->getDefaultButton()->isChecked());
    chooser.TickDefault();
    EXPECT_EQ(bridge.GetDefaultInstrument(2), 33);
    EXPECT_TRUE(chooser.header->getDefaultButton()->isChecked());
    chooser.TickDefault();
    EXPECT_EQ(bridge.GetDefaultInstrument(2), 0);
    EXPECT_FALSE(chooser.header->getDefaultButton()->isChecked());
    // The treble clef's default is not touched.
    EXPECT_EQ(bridge.GetDefaultInstrument(1), 0);
}

TEST_F(StaffPanels, DefaultsChosenInTheBoxesSurviveASettingsReload)
{
    // The setting outlives the test program, so it is removed before the test, lest an earlier run
    // supply the expected numbers, and again at the end for the tests that follow.
    Platform::RemoveUserDefaults("DefaultInstruments");
    AddStaff("clef q");
    {
        // A real hub takes the place of the fixture's bridge inside this block, since the defaults
        // must reach the stored settings. The hub is gone when the block ends, so the values read
        // below can have come from the settings alone.
        ProgramHub program;
        ScopedBridgeHub installed(&program);
        program.SetCurrentSong(song.get());
        Chooser chords;
        chords.ForSong(song.get());
        chords.Choose(16385);
        chords.TickDefault();
        Chooser staff;
        staff.ForStaff(active);
        staff.Choose(128);
        staff.TickDefault();
        // The song belongs to the fixture and outlives this hub, so the hub lets go of it before
        // it is destroyed.
        program.SetCurrentSong(nullptr);
    }
    ProgramHub reloaded;
    // Slot 0 holds the default for chord symbols and slot 1 the one for the treble clef, so the
    // two choices made above must not overwrite each other.
    EXPECT_EQ(reloaded.GetDefaultInstrument(0), 16385);
    EXPECT_EQ(reloaded.GetDefaultInstrument(1), 128);
    Platform::RemoveUserDefaults("DefaultInstruments");
}

TEST_F(StaffPanels, AStaffGivenTheDrumKitPlaysItAtTheNextPlayback)
{
    AddStaff("clef 4/4 q q q q |");
    song->RelayoutAll();
    // A play record is built before the choice on purpose. Without it the second request would
    // build a first record with the new instrument anyway, and a choice that failed to mark the
    // record as outdated would go unnoticed.
    ASSERT_NE(song->GetPlayRecord(kPlayModeNormal), nullptr);
    Chooser chooser;
    chooser.ForStaff(active);
    chooser.Choose(16385);
    PlayRecord* record = song->GetPlayRecord(kPlayModeNormal);
    ASSERT_NE(record, nullptr);
    int notes = 0;
    // Each slot holds a linked list of events, and the first slot without one ends the outer loop.
    for (int32_t slot = 0; PlayEvent* e = record->GetEventsAt(slot); ++slot)
        for (; e; e = e->next)
            if (e->kind == kPlayEventNoteOn) {
                ++notes;
                // The sampler plays any number but 1 to 128 on the percussion channel.
                EXPECT_EQ(e->instrument, 16385);
            }
    // The count guards the loop itself: with an empty record the instrument check inside would
    // never run and the test would pass without proving anything.
    EXPECT_EQ(notes, 4);
}

// Three cases of the header text: a category followed by the instrument's name, a category whose
// instrument has no name to add, which leaves the trailing space, and a number outside the
// categories, shown as digits.
TEST_F(StaffPanels, NumbersInNoCategoryShowTheirNameOrTheNumber)
{
    EXPECT_EQ(InstrumentChoice::HeaderText(12), L"Percussion " + GetLocalizedListString(113, 12));
    EXPECT_EQ(InstrumentChoice::HeaderText(16385), L"Drum kits ");
    EXPECT_EQ(InstrumentChoice::HeaderText(200), L"200");
}

// ---- layout ------------------------------------------------------------------------------------

TEST(StaffInfoLayout, HeightsAndPlacesByFeature)
{
    // The layout is built from a plain predicate over feature numbers, so it can be tested without
    // an activity or a widget.
    const auto all = [](int32_t) { return true; };
    const StaffInfoLayout full = StaffInfoLayout::Build(480, all, 235);
    EXPECT_EQ(full.height, 813);
    EXPECT_FALSE(full.has(StaffControl::LeftOutNote));
    // Feature 15 carries the example staff, and without it the panel is 813 - 781 = 32 lower.
    const StaffInfoLayout noRoles = StaffInfoLayout::Build(480, [](int32_t f) { return f != 15; }, 235);
    EXPECT_EQ(noRoles.height, 781);
    EXPECT_FALSE(noRoles.has(StaffControl::ExampleStaff));
    // Without the instruments the lines row is 26 below the MIDI note, else 165.
    const StaffInfoLayout noInstruments = StaffInfoLayout::Build(480, [](int32_t f) { return f != 7; }, 235);
    // Distances between two rows are compared instead of absolute places, so rows above them may
    // move without breaking the check. The instrument block accounts for 165 - 26 = 139.
    EXPECT_EQ(noInstruments.find(StaffControl::FiveLines)->y - noInstruments.find(StaffControl::MidiNote)->y, 26);
    EXPECT_EQ(full.find(StaffControl::FiveLines)->y - full.find(StaffControl::MidiNote)->y, 165);
    EXPECT_FALSE(noInstruments.has(StaffControl::InstrumentHeader));
    // Another edition says that options were left out.
    const StaffInfoLayout counterpoint = StaffInfoLayout::Build(480, [](int32_t f) { return f != 15; }, 567);
    // The same features as in noRoles, but with 567 in place of 235: the note appears and adds 811
    // - 781 = 30 to the height.
    EXPECT_TRUE(counterpoint.has(StaffControl::LeftOutNote));
    EXPECT_EQ(counterpoint.height, 811);
    // The label command needs the accidentals command beside it.
    EXPECT_FALSE(StaffInfoLayout::Build(480, [](int32_t f) { return f != 26; }, 235).has(StaffControl::EditLabel));
    // The esc note stands 44 above the bottom.
    EXPECT_EQ(full.find(StaffControl::EscHint)->y, 813 - 44);
}

// ---- options -----------------------------------------------------------------------------------

TEST_F(StaffPanels, BarLineConnectionsThroughBothCheckBoxes)
{
    AddStaff("clef q | q |");
    StaffInfoPanel* panel = Open();
    auto* connect = Control<QCheckBox>(panel, StaffControl::ConnectBarlines);
    auto* lineEnds = Control<QCheckBox>(panel, StaffControl::ConnectAtLineEnds);
    // The value 0 shows as the first box ticked, 1 as the second, and 2 as neither; both together
    // cannot occur. Clicking a ticked box therefore gives 2, and clicking the empty one clears the
    // other: from 1, a click on connect gives 0 and unticks the line ends.
    const struct {
        int before;
        QCheckBox* clicked;
        int after;
        bool connectOn, lineEndsOn;
    } rows[] = {
        {0, connect, 2, false, false},  {2, connect, 0, true, false},   {2, lineEnds, 1, false, true},
        {1, lineEnds, 2, false, false}, {1, connect, 0, true, false},   {0, lineEnds, 1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before * 10 + row.after);
        active->barConnection = static_cast<uint8_t>(row.before);
        // The value was written straight into the staff, so the boxes must be filled again before
        // the click. A click toggles what the box shows, and a box left from the previous row
        // would toggle the wrong way.
        panel->configureForStaff(active);
        ClearFlags();
        row.clicked->click();
        EXPECT_EQ(active->barConnection, row.after);
        EXPECT_EQ(connect->isChecked(), row.connectOn);
        EXPECT_EQ(lineEnds->isChecked(), row.lineEndsOn);
        EXPECT_EQ(song->unsaved, 1);
    }
    EXPECT_GE(bridge.CountOf("InvalidateNotationPageImages"), 6u);
}

// The bridge is told to answer that play is paused, and keeps answering so after a stop. Every
// control that stops play thus adds one to the count: volume makes it 1, the sound switch 2, and
// the number of lines leaves it at 2.
TEST_F(StaffPanels, SoundVolumeAndLinesStopAPausedPlayWhereTheyShould)
{
    AddStaff("clef q");
    StaffInfoPanel* panel = Open();
    bridge.Script("PlayBarPaused", true);
    ClearFlags();
    Control<QSlider>(panel, StaffControl::VolumeSlider)->setValue(40);
    EXPECT_EQ(active->volume, 40);
    EXPECT_EQ(Control<NSLabel>(panel, StaffControl::VolumeText)->text(), "40");
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(bridge.CountOf("PressStop"), 1u);
    Control<QCheckBox>(panel, StaffControl::SoundSwitch)->click();
    EXPECT_EQ(active->soundOn, 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"configure"}));
    EXPECT_EQ(bridge.CountOf("PressStop"), 2u);
    Control<QRadioButton>(panel, StaffControl::OneLine)->click();
    EXPECT_EQ(active->GetLineCount(), 1);
    EXPECT_FALSE(Control<QRadioButton>(panel, StaffControl::FiveLines)->isChecked());
    EXPECT_EQ(bridge.CountOf("PressStop"), 2u);
    bridge.Script("PlayBarPaused", false);
}

// Pitches count 54 steps to the octave, so 54 gives C5 and 108 gives C6. Spellings are told apart
// by single steps: 7 down from C is B, 6 down is B sharp, and 8 down is B flat.
TEST_F(StaffPanels, TranspositionTexts)
{
    const struct {
        int transposition;
        const wchar_t* note;
    } rows[] = {{-15, L"A3"}, {-8, L"Bb3"}, {-7, L"B3"}, {-6, L"B#3"}, {54, L"C5"}, {108, L"C6"}, {0, L"C4"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.transposition);
        EXPECT_EQ(OptionPanels::StaffTranspositionText(row.transposition),
                  std::wstring(L"Transposition: C4 sounds as ") + row.note);
    }
    // A code the names do not cover shows the octave alone, never a fault.
    EXPECT_EQ(OptionPanels::StaffTranspositionText(-1000), L"Transposition: C4 sounds as -15");
}

// Adding a staff does not reach an open panel by itself, so it is configured again before the
// button is checked. The click merges nothing yet: it notes the active staff in the selection and
// marks the merge as pending.
TEST_F(StaffPanels, MergeIsEnabledFromTwoStaves)
{
    AddStaff("clef q");
    StaffInfoPanel* panel = Open();
    EXPECT_FALSE(Control<QPushButton>(panel, StaffControl::Merge)->isEnabled());
    AddStaff("clef q");
    panel->configureForStaff(active);
    auto* merge = Control<QPushButton>(panel, StaffControl::Merge);
    EXPECT_TRUE(merge->isEnabled());
    merge->click();
    EXPECT_EQ(song->selection.staffMergePending, 1);
    EXPECT_EQ(song->selection.staffToMerge, active);
}

// Tracks come from the voices in the staff, here three. Moving the stepper also switches from all
// tracks to one, so the user need not click the radio button first.
TEST_F(StaffPanels, ExtractionTracks)
{
    AddStaff("clef 4/4 q v2:q v3:q |");
    song->RelayoutAll();
    ASSERT_EQ(OptionPanels::StaffInfoController::trackCount(*active), 3);
    StaffInfoPanel* panel = Open();
    auto* one = Control<QRadioButton>(panel, StaffControl::OneTrack);
    auto* all = Control<QRadioButton>(panel, StaffControl::AllTracks);
    auto* stepper = Control<QSpinBox>(panel, StaffControl::TrackStepper);
    EXPECT_TRUE(all->isChecked());
    EXPECT_TRUE(one->isEnabled());
    EXPECT_EQ(stepper->maximum(), 3);
    stepper->setValue(3);
    EXPECT_EQ(panel->exportTrack(), 3);
    EXPECT_EQ(one->text(), "Track 3");
    EXPECT_TRUE(one->isChecked());
    EXPECT_FALSE(all->isChecked());
    // Past 8 the title stays.
    stepper->setRange(1, 9);
    stepper->setValue(8);
    stepper->setValue(9);
    EXPECT_EQ(one->text(), "Track 8");
    EXPECT_EQ(panel->exportTrack(), 9);

    // One track: the controls are off.
    AddStaff("clef q");
    active = song->staves.back();
    panel->configureForStaff(active);
    EXPECT_FALSE(one->isEnabled());
    EXPECT_FALSE(stepper->isEnabled());
    // The widened range of 9 is set back for the new staff, which also brings the stepper's value,
    // the title and the exported track back to 1.
    EXPECT_EQ(stepper->maximum(), 1);
    EXPECT_EQ(one->text(), "Track 1");
    EXPECT_EQ(panel->exportTrack(), 1);
}

// Each voice has its own pitch, 180, 200 and 220, so the pitches in the extracted part tell which
// tracks were taken.
TEST_F(StaffPanels, ExtractionGetsTheChosenTrack)
{
    AddStaff("clef 4/4 q@180 v2:q@200 v3:q@220 |");
    song->RelayoutAll();
    StaffInfoPanel* panel = Open();
    // The part is shown through the bridge, which the test then owns.
    const auto extract = [&]() -> std::unique_ptr<Song> {
        // Earlier calls are dropped so that exactly one shown song belongs to this click. The
        // bridge records its arguments as text, so the pointer is read back with %p, which is
        // valid within the same run, and the unique_ptr then frees the part.
        bridge.ClearCalls();
        Control<QPushButton>(panel, StaffControl::Extract)->click();
        const std::vector<TestSupport::BridgeCall> shown = bridge.CallsTo("SetNotationSong");
        if (shown.size() != 1)
            return nullptr;
        void* part = nullptr;
        std::sscanf(shown[0].args.at(0).c_str(), "%p", &part);
        return std::unique_ptr<Song>(static_cast<Song*>(part));
    };
    std::unique_ptr<Song> whole = extract();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(TestSupport::NotePitches(*whole->staves[0]), TestSupport::NotePitches(*active));
    // Setting the stepper is enough to extract one track, since it also selects the one-track
    // button.
    Control<QSpinBox>(panel, StaffControl::TrackStepper)->setValue(3);
    std::unique_ptr<Song> third = extract();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(TestSupport::NotePitches(*third->staves[0]), (std::vector<int>{220}));
    // Extraction asks for the part to be shown but does not make it the current song on its own.
    EXPECT_EQ(::GetCurrentSong(), song.get());
}

// Opening the transforms changes no music, so it leaves a paused play alone. The six clicks from
// Duplicate to the second Duplicate and the transposition after them each stop it, which makes 7.
TEST_F(StaffPanels, CommandsStopAPausedPlayBeforeTheyChangeTheMusic)
{
    AddStaff("clef q");
    AddStaff("clef q");
    StaffInfoPanel* panel = Open();
    bridge.Script("PlayBarPaused", true);
    Control<QPushButton>(panel, StaffControl::Transforms)->click();
    EXPECT_EQ(bridge.CountOf("PressStop"), 0u);
    EXPECT_EQ(opened, (std::vector<std::string>{"transforms"}));
    Control<QPushButton>(panel, StaffControl::Duplicate)->click();
    EXPECT_EQ(bridge.CountOf("PressStop"), 1u);
    Control<QPushButton>(panel, StaffControl::AddStaff)->click();
    Control<QPushButton>(panel, StaffControl::DeleteStaff)->click();
    Control<QPushButton>(panel, StaffControl::ResetPositions)->click();
    Control<QPushButton>(panel, StaffControl::RemoveBarlines)->click();
    Control<QPushButton>(panel, StaffControl::Duplicate)->click(); // waiting already: not queued twice
    // The commands wait in the activity in the order of the clicks: 86 is Duplicate, 17 AddStaff,
    // 18 DeleteStaff, 102 ResetPositions and 87 RemoveBarlines. Nothing runs them here, and the
    // fixture's destructor drops them.
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{86, 17, 18, 102, 87}));
    Control<QPushButton>(panel, StaffControl::ChangeTransposition)->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"transforms", "transposition"}));
    EXPECT_EQ(bridge.CountOf("PressStop"), 7u);
    bridge.Script("PlayBarPaused", false);
}

TEST_F(StaffPanels, AutobeamIsUndoneInOneStep)
{
    AddStaff("clef 4/4 e e e e e e e e |");
    song->RelayoutAll();
    // The staff is looked up in the song at each call and not captured, because Undo() replaces
    // the staff objects and a kept pointer would be stale for the last count.
    const auto beamed = [this] {
        int count = 0;
        for (StaffItem* item = song->staves[0]->firstItem; item; item = item->next)
            count += item->IsBeamed() ? 1 : 0;
        return count;
    };
    ASSERT_EQ(beamed(), 0);
    StaffInfoPanel* panel = Open();
    ClearFlags();
    Control<QPushButton>(panel, StaffControl::Autobeam)->click();
    EXPECT_EQ(song->unsaved, 1);
    EXPECT_GT(beamed(), 0);
    song->Undo();
    EXPECT_EQ(beamed(), 0);
    // Undo replaced the staff: the panel finds the active one again.
    active = song->staves[0];
    ClearFlags();
    Control<QPushButton>(panel, StaffControl::Autostem)->click();
    EXPECT_EQ(song->unsaved, 1);
}

// The two staves differ in labelling, notation type and number of tracks, so a control that was
// not refreshed would show A's value for B.
TEST_F(StaffPanels, ANewActiveStaffShowsItsOwnValues)
{
    Staff* a = AddStaff("clef q");
    Staff* b = AddStaff("clef 4/4 q v2:q |");
    song->RelayoutAll();
    a->SetLabelling(1);
    b->SetLabelling(3);
    b->SetNotationType(5);
    StaffInfoPanel* panel = Open();
    EXPECT_TRUE(Control<QRadioButton>(panel, StaffControl::MoveableDo)->isChecked());
    EXPECT_EQ(panel->notationTypes()->currentNotationType(), 0);
    EXPECT_EQ(Control<QSpinBox>(panel, StaffControl::TrackStepper)->maximum(), 1);
    // Both steps are needed: the field redirects the commands, which ask the callback for their
    // staff, and configureForStaff() refreshes what the controls show.
    active = b;
    panel->configureForStaff(b);
    EXPECT_TRUE(Control<QRadioButton>(panel, StaffControl::PitchNames)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(panel, StaffControl::MoveableDo)->isChecked());
    EXPECT_EQ(panel->notationTypes()->currentNotationType(), 5);
    EXPECT_TRUE(panel->notationTypes()->button(5)->isChecked());
    EXPECT_EQ(Control<QSpinBox>(panel, StaffControl::TrackStepper)->maximum(), 2);
    // The actions act on B.
    Control<QRadioButton>(panel, StaffControl::NoLabels)->click();
    EXPECT_EQ(b->GetLabelling(), 0);
    EXPECT_EQ(a->GetLabelling(), 1);
}

// ---- notation types and brackets ---------------------------------------------------------------

TEST_F(StaffPanels, NotationTypeStopsAPausedPlayThenRedraws)
{
    AddStaff("clef q q");
    StaffInfoPanel* panel = Open();
    bridge.Script("PlayBarPaused", true);
    ClearFlags();
    bridge.ClearCalls();
    panel->notationTypes()->button(4)->click();
    EXPECT_EQ(active->GetNotationType(), 4u);
    EXPECT_EQ(song->unsaved, 1);
    EXPECT_EQ(song->changed, 0); // playback reads no notation type
    const std::vector<std::string> calls = bridge.CallNames();
    // The order matters, not just the presence: the search up to the stop must find no redraw
    // request, and the search from the stop onwards must find one.
    const auto stop = std::find(calls.begin(), calls.end(), "PressStop");
    ASSERT_NE(stop, calls.end());
    EXPECT_EQ(std::find(calls.begin(), stop, "NotationViewRequestRedraw"), stop);
    EXPECT_NE(std::find(stop, calls.end(), "NotationViewRequestRedraw"), calls.end());
    bridge.Script("PlayBarPaused", false);
    for (int type = 0; type < NotationTypesView::kTypes; ++type)
        EXPECT_EQ(panel->notationTypes()->button(type)->isChecked(), type == 4);
    // The titles have the list's width, less its scroller.
    EXPECT_GT(panel->notationTypes()->button(0)->width(), 360 - 60);
}

// The choices share the bits of mask 0x1E, bits 1 to 4: choice 0 shows bit 1 and choice 2 writes
// bit 3, while choice 4 clears them all. With two bits set the lowest one decides what is shown.
// Bits outside the mask belong to others and must be kept.
TEST_F(StaffPanels, BracketsAndBraces)
{
    AddStaff("clef q");
    // Bits 1 and 3 from a file: the bracket shows.
    active->connections = (1u << 1) | (1u << 3) | (1u << 8);
    auto* panel = new StaffConnectionsPanel(song.get(), active->staffId);
    EXPECT_TRUE(panel->choice(0)->isChecked());
    EXPECT_FALSE(panel->choice(2)->isChecked());
    ClearFlags();
    panel->choice(2)->click();
    EXPECT_EQ(active->connections & 0x1Eu, 1u << 3);
    EXPECT_EQ(song->unsaved, 1);
    // A bit set elsewhere while the panel is open survives.
    active->connections |= 1u << 5;
    panel->choice(4)->click();
    EXPECT_EQ(active->connections, (1u << 8) | (1u << 5));
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(panel->choice(index)->isChecked(), index == 4);
}

// ---- staff transposition -----------------------------------------------------------------------

TEST_F(StaffPanels, StaffTranspositionSlider)
{
    AddStaff("clef 4/4 q@180 |");
    song->RelayoutAll();
    // Position 9 stands for no transposition. The value 12 matches no position either, so the
    // slider rests at 9, and opening the panel must not write that 0 over the 12.
    for (int transposition : {0, 12}) {
        active->transposition = transposition;
        StaffTranspositionPanel panel(song.get(), active->staffId, {});
        EXPECT_EQ(panel.slider()->value(), 9);
        EXPECT_EQ(panel.tickLabel(9)->text(), "C4");
        EXPECT_EQ(active->transposition, transposition);
    }
    StaffInfoPanel* info = Open();
    int resets = 0;
    StaffTranspositionPanel panel(song.get(), active->staffId, [&] {
        ++resets;
        info->resetTranspositionLabel();
    });
    // The positions are not evenly spaced in steps: one below the middle is -8, a B flat, and the
    // same note an octave lower is -8 - 54 = -62. The lowest is -15 - 54 = -69, and the highest
    // two octaves up, 108.
    const struct {
        int position, transposition;
        const char* label;
    } rows[] = {{8, -8, "Bb3"}, {1, -62, "Bb2"}, {0, -69, "A2"}, {17, 108, "C6"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ClearFlags();
        panel.slider()->setValue(row.position);
        EXPECT_EQ(active->transposition, row.transposition);
        EXPECT_EQ(panel.tickLabel(row.position)->text(), row.label);
        EXPECT_EQ(song->unsaved, 1);
        EXPECT_EQ(song->changed, 1);
        EXPECT_EQ(Control<NSLabel>(info, StaffControl::TranspositionText)->text(),
                  QStringLiteral("Transposition: C4 sounds as ") + row.label);
    }
    EXPECT_EQ(resets, 4);
    // A written C sounds as the B flat below at the next playback.
    panel.slider()->setValue(8);
    PlayRecord* record = song->GetPlayRecord(kPlayModeNormal);
    ASSERT_NE(record, nullptr);
    std::vector<int> sounded;
    for (int32_t slot = 0; PlayEvent* e = record->GetEventsAt(slot); ++slot)
        for (; e; e = e->next)
            if (e->kind == kPlayEventNoteOn)
                sounded.push_back(e->pitch);
    // The written C is 180 and the transposition -8, so 172 is heard; the note in the staff itself
    // is not moved.
    EXPECT_EQ(sounded, (std::vector<int>{172}));
}

// ---- staff label -------------------------------------------------------------------------------

TEST_F(StaffPanels, StaffLabel)
{
    AddStaff("clef q");
    active->labelFontSize = 20;
    active->labelStyle = 5;
    StaffInfoPanel* info = Open();
    Control<QPushButton>(info, StaffControl::EditLabel)->click();
    StaffLabelPanel* panel = info->staffLabelPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(400, 300));

    // The size is drawn at once, before Apply.
    bridge.ClearCalls();
    panel->fontSizeStepper()->setValue(30);
    EXPECT_EQ(active->labelFontSize, 30);
    EXPECT_EQ(panel->fontSizeLabel()->text(), "30");
    EXPECT_GE(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    panel->blueSwitch()->click();
    // The blue switch writes a whole style rather than changing the old one: from 5 it goes to
    // 348, and switching off gives 8, not the 5 from before.
    EXPECT_EQ(active->labelStyle, 348);
    panel->blueSwitch()->click();
    EXPECT_EQ(active->labelStyle, 8);
    panel->repeatSwitch()->click();
    EXPECT_EQ(active->repeatLabel, 1);

    // Twenty characters: fifteen are kept, as the song file keeps them.
    panel->textField()->setText(QStringLiteral("abcdefghijklmnopqrst"));
    panel->applyLabel();
    EXPECT_EQ(active->label, L"abcdefghijklmno");
    ClearFlags();
    panel->textField()->clear();
    // The staff's size now differs from the stepper's 30. Apply must write the text alone, or the
    // 12 would be overwritten. An empty text is a valid label and removes the old one.
    active->labelFontSize = 12;
    panel->applyLabel();
    EXPECT_EQ(active->label, L"");
    EXPECT_EQ(active->labelFontSize, 12);
    EXPECT_EQ(song->unsaved, 1);

    panel->textField()->setText(QStringLiteral("Trumpet in Bb long"));
    panel->applyLabel();
    SaveAndReopen();
    // Fifteen characters reach as far as the l of "long". The check reads the fixture's staff, as
    // active still points to the one from before the reopening.
    EXPECT_EQ(staff->label, L"Trumpet in Bb l");
}

// The controller is called directly, with no text field that could shorten the text first, so this
// proves its own cut to fifteen characters.
TEST_F(StaffPanels, ALabelLongerThanTheFieldIsCutWhenApplied)
{
    AddStaff("clef q");
    OptionPanels::StaffLabelController label(song.get(), active->staffId);
    EXPECT_TRUE(label.apply(L"abcdefghijklmnopqrst"));
    EXPECT_EQ(active->label, L"abcdefghijklmno");
}

// ---- lifetime ----------------------------------------------------------------------------------

TEST_F(StaffPanels, SmallPanelsOfADeletedStaffCloseAndDoNothing)
{
    AddStaff("clef q");
    Staff* second = AddStaff("clef q");
    // AddStaff() leaves the first staff active, and RemoveActiveStaff() takes the active one. The
    // id is read now because the pointer is no longer valid after the removal, which is also why
    // the panels are given an id.
    song->SetActiveStaff(second);
    const int32_t id = second->staffId;
    QPointer<StaffConnectionsPanel> brackets = new StaffConnectionsPanel(song.get(), id);
    QPointer<StaffLabelPanel> label = new StaffLabelPanel(song.get(), id);
    // What "Delete this staff" runs once the user agrees.
    song->SaveUndoState();
    song->RemoveActiveStaff();
    ClearFlags();
    // The label panel is used twice before Flush(), so a panel that finds its staff gone must not
    // delete itself inside the click; it has to close and stay harmless until then.
    brackets->choice(1)->click();
    label->blueSwitch()->click();
    label->applyLabel();
    Flush();
    EXPECT_TRUE(brackets.isNull());
    EXPECT_TRUE(label.isNull());
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(song->staves.size(), 1u);
}

// The undo state is saved between the two staves, so Undo() takes away the second one while its
// panels are open. The first staff must not receive their values instead.
TEST_F(StaffPanels, SmallPanelsOfAStaffUndoneAwayClose)
{
    AddStaff("clef q");
    song->SaveUndoState();
    Staff* added = AddStaff("clef q");
    QPointer<StaffTranspositionPanel> transposition = new StaffTranspositionPanel(song.get(), added->staffId, {});
    QPointer<StaffLabelPanel> label = new StaffLabelPanel(song.get(), added->staffId);
    song->Undo();
    ASSERT_EQ(song->staves.size(), 1u);
    ClearFlags();
    // The value has to differ from the slider's present 9, because Qt sends no change signal for
    // an equal value and the panel would not notice anything.
    transposition->slider()->setValue(3);
    label->fontSizeStepper()->setValue(40);
    Flush();
    EXPECT_TRUE(transposition.isNull());
    EXPECT_TRUE(label.isNull());
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(song->staves[0]->transposition, 0);
}

// The song itself still exists in the fixture; it is merely no longer the current one. The panel
// must therefore compare with the current song before it writes, and the bracket bits stay clear.
TEST_F(StaffPanels, SmallPanelsOfAClosedSongDoNothing)
{
    AddStaff("clef q");
    QPointer<StaffConnectionsPanel> brackets = new StaffConnectionsPanel(song.get(), active->staffId);
    bridge.SetCurrentSong(nullptr);
    brackets->choice(0)->click();
    Flush();
    EXPECT_TRUE(brackets.isNull());
    bridge.SetCurrentSong(song.get());
    EXPECT_EQ(active->connections & 0x1Eu, 0u);
}
