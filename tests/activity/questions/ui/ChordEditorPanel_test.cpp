// The chord choices panel: adding an entry, the option controls writing into
// the shown entry, a chosen chord type, typed pitches and names, "Finished",
// and the removal of rows while an entry is shown.

#include "activity/questions/ui/ChordEditorPanel.h"

#include "activity/engine/Activity.h"
#include "core/music/ChordEntry.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/SelectMarker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The order is the one optionBox(i) counts in, so each name serves as an index, and the ten values
// of Ticks() follow it too. A new entry reads true at 0, 5 and 8: root position, close and
// harmonic.
enum Box { kRoot, kFirst, kSecond, kThird, kOpen, kClose, kAscending, kDescending, kHarmonic, kMelodic };
// The indices for rootButton(i), in the order in which Roots() lists the four buttons.
enum Root { kAnyRoot, kAppropriate, kSecondaries, kNoTranspose };

// The tests put entries into the activity, open the panel on them through the editor and work its
// controls, then read both the stored entry and the labels, since an edit has to reach both. The
// bridge is declared before the headless set-up that takes it. `view` is null until Open() and is
// the content of the panel that the editor opened.
struct ChordChoices : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<Activity> owned = std::make_unique<Activity>();
    Activity& activity = *owned;
    LevelEditorView editor;
    ChordChoicesView* view = nullptr;

    ChordChoices() { bridge.SetCurrentActivity(&activity); }
    ~ChordChoices() override
    {
        // The panel goes before the activity whose entries it shows. A deletion left to
        // deleteLater is only posted, and no event loop runs here to carry it out, so posted
        // deletions are sent by hand. Only then is the activity taken from the bridge and
        // released.
        editor.closeChordChoices();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bridge.SetCurrentActivity(nullptr);
        owned.reset();
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    void Open() { view = editor.openChordChoices(&activity)->contentView(); }
    // In the default voicing 0x0381, 0x0001 is root position, 0x0080 is close and 0x0200 is any
    // root. The default note value 33 is the one the first note value button stands for.
    void AddEntry(int16_t type, int16_t noteValue = 33, uint16_t voicing = 0x0381)
    {
        ChordEntry entry = Activity::NewChordChoice();
        entry.chordType = type;
        entry.noteValue = noteValue;
        entry.voicing = voicing;
        activity.AddChordChoice(&entry);
    }
    // The index must name an entry of the list, as the pointer is dereferenced at once. The tests
    // ask again after each change, so they read the right entry even when rows have shifted.
    ChordEntry& Entry(int i) { return *activity.GetChordChoice(i); }
    // As a click on the button's box or title.
    void Click(QAbstractButton* button) { button->click(); }
    std::vector<bool> Ticks()
    {
        std::vector<bool> ticks;
        for (int i = 0; i < 10; ++i)
            ticks.push_back(view->optionBox(i)->isChecked());
        return ticks;
    }
    std::vector<bool> Roots()
    {
        std::vector<bool> on;
        for (int i = 0; i < 4; ++i)
            on.push_back(view->rootButton(i)->isChecked());
        return on;
    }
    std::vector<bool> NoteValues()
    {
        std::vector<bool> on;
        for (int i = 0; i < 3; ++i)
            on.push_back(view->noteValueButton(i)->isChecked());
        return on;
    }
    std::vector<QString> Pitches()
    {
        std::vector<QString> texts;
        for (int k = 0; k < 6; ++k)
            texts.push_back(view->pitchField(k)->text());
        return texts;
    }
    void Type(QLineEdit* field, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old text. Return makes a
        // QLineEdit report that editing is finished, which typing alone does not.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(ChordChoices, AtFirstOnlyTheListAddAndFinishedShow)
{
    Open();
    EXPECT_EQ(editor.chordChoicesPanel()->size(), QSize(600, 720));
    EXPECT_FALSE(view->optionsShown());
    EXPECT_TRUE(view->optionBox(kRoot)->isHidden());
    EXPECT_FALSE(view->addButton()->isHidden());
    EXPECT_EQ(view->finishedButton()->geometry(), QRect(10, 680, 580, 25));
    EXPECT_EQ(view->addButton()->geometry(), QRect(10, 650, 580, 25));
    EXPECT_EQ(view->listView()->height(), 100);
    EXPECT_FALSE(editor.changedState());
}

TEST_F(ChordChoices, AddChordOnAnEmptyListShowsTheNewEntry)
{
    Open();
    Click(view->addButton());
    ASSERT_EQ(activity.playBar.chordChoices.size(), 1u);
    EXPECT_EQ(view->listView()->getIndexedChordTypeLabel(0)->text(), "major");
    EXPECT_EQ(view->listView()->getIndexedChordNameLabel(0)->text(), "major");
    EXPECT_TRUE(view->listView()->getIndexedSelectMarker(0)->selectState());
    // The list is 100 high when empty and 30 higher for each row: 130 here, 160 with two rows.
    EXPECT_EQ(view->listView()->height(), 130);
    EXPECT_TRUE(view->optionsShown());
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, false, false, false, true, false, false, true, false}));
    EXPECT_EQ(NoteValues(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Roots(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(Pitches(), (std::vector<QString>{"C4", "E4", "G4", "C5", "", ""}));
    EXPECT_EQ(view->nameField()->text(), "major");
    EXPECT_TRUE(editor.changedState());
    EXPECT_EQ(Entry(0).answerId, 1);
}

// Traced from 0x0381: clicking root position off leaves 0x0380, yet its box shows checked, because
// no position at all reads as root position. Second gives 0x0384, close off 0x0304, and descending
// adds 0x1000. Melodic adds 2 to the play type 1 of harmonic, which makes 3.
TEST_F(ChordChoices, TheLastPositionBoxComesBackAsRootPosition)
{
    AddEntry(1, 33, 0x0381);
    Open();
    view->showChordOptions(0);
    Click(view->optionBox(kRoot));
    EXPECT_EQ(Entry(0).voicing & 0x000F, 0);
    EXPECT_TRUE(view->optionBox(kRoot)->isChecked());
    Click(view->optionBox(kSecond));
    EXPECT_EQ(Entry(0).voicing & 0x000F, 0x0004);
    Click(view->optionBox(kClose));
    Click(view->optionBox(kDescending));
    Click(view->optionBox(kMelodic));
    EXPECT_EQ(Entry(0).voicing, 0x0304 | 0x1000);
    EXPECT_EQ(Entry(0).playType, 3);
}

TEST_F(ChordChoices, AChosenTypeRebuildsThePitchesOverTheRoot)
{
    AddEntry(1);
    Open();
    view->showChordOptions(0);
    view->setChosenChordType(2);
    // A pitch rises by 54 for each octave, with C at 18 within it: C3 is 2 * 54 + 18 = 126. Eb3
    // lies 15 above that and G3 31 above. The places a triad does not use must be 0.
    const int16_t expected[6] = {126, 141, 157, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Entry(0).pitches[k], expected[k]) << k;
    EXPECT_EQ(Pitches(), (std::vector<QString>{"C3", "Eb3", "G3", "0", "0", "0"}));
    EXPECT_EQ(view->nameField()->text(), "minor");
    EXPECT_EQ(view->listView()->getIndexedChordTypeLabel(0)->text(), "minor");
    EXPECT_EQ(view->listView()->getIndexedChordNameLabel(0)->text(), "minor");
    EXPECT_EQ(Entry(0).chordType, 2);
    EXPECT_EQ(Entry(0).displayName[0], u'm');
}

TEST_F(ChordChoices, TypedPitchesAreStoredWhenTheFieldIsDone)
{
    AddEntry(1);
    Open();
    view->showChordOptions(0);
    // An unknown note name is stored as 0. Case does not matter in "c#4": C4 is 3 * 54 + 18 = 180,
    // and the sharp adds 1. Octave 9 is brought down to 7, as 357 is 6 * 54 + 33 where Eb3 is 2 *
    // 54 + 33. Without an octave the lowest is taken, so "C" is 18.
    struct Case {
        const char* text;
        int16_t pitch;
    } cases[] = {{"H4", 0}, {"c#4", 181}, {"Eb9", 357}, {"C", 18}};
    for (const Case& c : cases) {
        Type(view->pitchField(0), QString::fromUtf8(c.text));
        EXPECT_EQ(Entry(0).pitches[0], c.pitch) << c.text;
    }
    Type(view->nameField(), QStringLiteral("Tonic chord"));
    EXPECT_EQ(view->listView()->getIndexedChordNameLabel(0)->text(), "Tonic chord");
    EXPECT_EQ(Entry(0).displayName[0], u'T');
    // A name of more than 31 characters keeps 31.
    Type(view->nameField(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(Entry(0).displayName[30], u'x');
    EXPECT_EQ(Entry(0).displayName[31], 0);
}

// The three buttons stand for 33 to 35. The value 36 has no button, so all three are off, and its
// entry is melodic only, play type 2. A value of 0 is replaced in the entry itself by 33 once it
// is shown.
TEST_F(ChordChoices, NoteValuesAndPresentation)
{
    AddEntry(1, 36);
    AddEntry(1, 0);
    Open();
    view->showChordOptions(0);
    EXPECT_EQ(NoteValues(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(view->optionBox(kHarmonic)->isChecked());
    EXPECT_TRUE(view->optionBox(kMelodic)->isChecked());
    EXPECT_EQ(Entry(0).playType, 2);
    view->showChordOptions(1);
    EXPECT_EQ(Entry(1).noteValue, 33);
    EXPECT_EQ(NoteValues(), (std::vector<bool>{true, false, false}));
    Click(view->noteValueButton(2));
    EXPECT_EQ(Entry(1).noteValue, 35);
    EXPECT_EQ(NoteValues(), (std::vector<bool>{false, false, true}));
    // A chosen radio button stays on when clicked again.
    Click(view->noteValueButton(2));
    EXPECT_EQ(NoteValues(), (std::vector<bool>{false, false, true}));
    view->choseEighth();
    EXPECT_EQ(Entry(1).noteValue, 36);
    EXPECT_EQ(NoteValues(), (std::vector<bool>{false, false, false}));
}

TEST_F(ChordChoices, RootModes)
{
    AddEntry(1);
    Open();
    view->showChordOptions(0);
    // The steps run on one entry, each starting from the bits the last one left. The check masks
    // with 0x2A00, so 0x8000 is not compared: the first step expects 0x8A00 & 0x2A00 = 0x0A00.
    struct Step {
        Root button;
        uint16_t bits; // of 0xAA00
        std::vector<bool> on;
    } steps[] = {
        {kAppropriate, 0x8A00, {false, true, false, false}},
        {kSecondaries, 0x2200, {false, false, true, false}},
        {kNoTranspose, 0x0000, {false, false, false, true}},
        {kAnyRoot, 0x0200, {true, false, false, false}},
    };
    for (const Step& s : steps) {
        Click(view->rootButton(s.button));
        // The appropriate mark stays after a later mode: only the listed bits are cleared.
        EXPECT_EQ(Entry(0).voicing & 0x2A00, s.bits & 0x2A00) << s.button;
        EXPECT_EQ(Roots(), s.on) << s.button;
    }
    EXPECT_EQ(Entry(0).voicing & 0x0081, 0x0081) << "the other options stay";
}

TEST_F(ChordChoices, OptionsOfAnIndexBeyondTheList)
{
    AddEntry(1);
    AddEntry(2);
    Open();
    view->showChordOptions(1);
    // Index 5 names no entry, so the panel shows none and the marker leaves row 1. The controls
    // remain visible, and a click on one must not write into the entry shown before.
    view->showChordOptions(5);
    EXPECT_FALSE(view->listView()->getIndexedSelectMarker(1)->selectState());
    EXPECT_EQ(view->shownEntry(), nullptr);
    EXPECT_TRUE(view->optionsShown()) << "the controls stay as they were";
    const uint16_t before = Entry(1).voicing;
    Click(view->optionBox(kOpen));
    EXPECT_EQ(Entry(1).voicing, before);
}

TEST_F(ChordChoices, FinishedNamesTheTypedChord)
{
    ChordEntry pitchesOnly = Activity::NewChordChoice();
    pitchesOnly.chordType = kChordTypeByPitches;
    std::fill(std::begin(pitchesOnly.pitches), std::end(pitchesOnly.pitches), int16_t{0});
    activity.AddChordChoice(&pitchesOnly);
    Open();
    view->showChordOptions(0);
    // No Return follows the typing, so no field has been confirmed when "Finished" is clicked; the
    // chord must be named all the same.
    const char* typed[] = {"C4", "E4", "G4"};
    for (int k = 0; k < 3; ++k) {
        view->pitchField(k)->selectAll();
        QTest::keyClicks(view->pitchField(k), QString::fromUtf8(typed[k]));
    }
    QPointer<ChordEditorPanel> panel(editor.chordChoicesPanel());
    Click(view->finishedButton());
    EXPECT_EQ(Entry(0).chordType, 1);
    // The remainder by 54 drops the octave and leaves the note, 18 for C.
    EXPECT_EQ(Entry(0).root % 54, 18);
    EXPECT_EQ(editor.chordChoicesPanel(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
}

TEST_F(ChordChoices, RemovingRowsWhileAnEntryIsShown)
{
    AddEntry(1);
    AddEntry(2);
    AddEntry(3);
    Open();
    // An earlier row goes: the shown entry keeps being the one edited.
    view->showChordOptions(2);
    Click(view->listView()->removeButton(0));
    QCoreApplication::processEvents();
    // The shown entry was at index 2. With row 0 gone it is at 1, so the index has to move down
    // while the entry, type 3, stays the same.
    EXPECT_EQ(view->shownIndex(), 1);
    EXPECT_EQ(view->shownEntry(), activity.GetChordChoice(1));
    EXPECT_EQ(view->shownEntry()->chordType, 3);
    EXPECT_EQ(view->listView()->height(), 160);
    // The shown row goes: the options hide, and a click on one reaches nothing.
    Click(view->listView()->removeButton(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(activity.playBar.chordChoices.size(), 1u);
    EXPECT_FALSE(view->optionsShown());
    EXPECT_EQ(view->shownEntry(), nullptr);
    const uint16_t before = Entry(0).voicing;
    // These are called directly because the hidden controls cannot be used. With no shown entry
    // each must leave the remaining one, type 2, as it is.
    view->choseRootPosition();
    view->choseAppropriateRoot();
    view->setChosenChordType(4);
    view->closeChordChoices();
    EXPECT_EQ(Entry(0).voicing, before);
    EXPECT_EQ(Entry(0).chordType, 2);
}

} // namespace
