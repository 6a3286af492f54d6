// The chord choosers and the chord pitches panel as the main view opens
// them: the present value marked and applied, the results on the song's
// selected chord symbols and on the palette, and the closing.

#include "app/CantavoView.h"
#include "app/panes/RightPanel.h"

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "panels/items/TempoPanels.h"
#include "panels/options/ChordChoosers.h"
#include "ui/widgets/PanelAnimator.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using CantavoCore::ChordObject;

namespace {

// Drives the chord choosers and the pitches panel on a real main view, against a song of three
// chords that are all selected. Each test opens a panel through a global bridge function, fetches
// it back from the view's static panel table by kind, works its controls and then reads the chords
// and the song. Since every chord is selected, a result must show on all three, whichever one the
// panel was opened for. The hub needs its activity and song before a panel opens, and the panels
// must close before the song and the window go.
struct ChordPanelsFixture : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    CantavoCore::Activity activity;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());
    std::unique_ptr<CantavoCore::Song> song = std::make_unique<CantavoCore::Song>();
    std::vector<ChordObject*> chords;

    ChordPanelsFixture()
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
        bridge.SetCurrentActivity(&activity);
        bridge.SetCurrentSong(song.get());
        // Set before the chords are made: they get no pattern of their own here, and the palette
        // test reads 205 back from them.
        song->chords.defaultPlayPattern = 205;
        for (int i = 0; i < 3; ++i) {
            auto* chord = new ChordObject(1);
            chord->SetChord(18, 4);
            chord->SetSong(song.get());
            if (chords.empty())
                song->chords.firstChord = chord;
            else
                chords.back()->next = chord;
            song->chords.lastChord = chord;
            chords.push_back(chord);
            chord->Select();
        }
        // Zeroed last, so that the counts the tests expect (0 or 1) start after the building and
        // selecting above.
        song->unsaved = 0;
    }
    ~ChordPanelsFixture() override
    {
        // Panels go first, while the song and its chords still exist. The window is reset by hand
        // because it is declared before the song, so member destruction alone would free the song
        // first.
        view->closeAllInfoPanels();
        Flush();
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
        window.reset();
        Flush();
    }
    // Gives null both when no panel of the kind is open and when the open one is of another class.
    static ChordChooserPanel* Chooser(const char* kind)
    {
        return dynamic_cast<ChordChooserPanel*>(CantavoView::openPanel(kind));
    }
    // Looks the choice up by its value, not its position. A failed assertion leaves only this
    // helper, and the calling test runs on.
    static void Click(ChordChooserPanel* panel, int32_t value)
    {
        ChordChoiceView* choice = panel->list()->choiceFor(value);
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton, {}, choice->rect().center());
    }
    // Widgets closed with deferred deletion live until the event loop runs. No loop runs here, so
    // the deletions are delivered by hand.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

// The chords start with type 4, so opening only marks that choice and leaves the song unchanged.
// The click on 9 alters all three chords but takes unsaved only to 1.
TEST_F(ChordPanelsFixture, TheTypeChooserAppliesOnlyAChangedType)
{
    ::ShowChordTypeChooserForChord(chords[0]);
    ChordChooserPanel* panel = Chooser(CantavoView::kChordTypePanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->list()->choiceFor(4)->isSelected());
    EXPECT_EQ(song->unsaved, 0);
    Click(panel, 9);
    for (ChordObject* chord : chords)
        EXPECT_EQ(chord->GetType(), 9);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(ChordPanelsFixture, TheRootChooserGivesTheSelectedChordsThePresentRootAtOnce)
{
    chords[0]->ApplyChordTool(1, 33); // E flat
    // Compared modulo 54, because the root may carry whole multiples of 54: 33 and 87 would both
    // pass.
    ASSERT_EQ(chords[0]->GetRoot() % 54, 33);
    ::ShowChordRootChooserForChord(chords[0]);
    // The panel only has to be open. No choice is clicked, so the equal roots below come from the
    // opening itself.
    ASSERT_NE(Chooser(CantavoView::kChordRootPanel), nullptr);
    for (ChordObject* chord : chords)
        EXPECT_EQ(chord->GetRoot(), chords[0]->GetRoot());
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(ChordPanelsFixture, ThePatternChooserScrollsAppliesAndBecomesTheSongsDefault)
{
    // Only the first chord gets 212 and the other two still have 205, so opening the chooser has
    // to carry it to them and into the song's default.
    chords[0]->SetPlayPattern(212);
    ::ShowChordPatternChooserForChord(chords[0]);
    ChordChooserPanel* panel = Chooser(CantavoView::kChordPatternPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->scrollTarget(), 825);
    for (ChordObject* chord : chords)
        EXPECT_EQ(chord->GetPlayPattern(), 212);
    EXPECT_EQ(song->chords.defaultPlayPattern, 212);
    // This chord is never linked to the song or given a pattern, so the 212 it reports comes from
    // the new default.
    ChordObject later(1);
    EXPECT_EQ(later.GetPlayPattern(), 212);
}

TEST_F(ChordPanelsFixture, WithoutASongOnlyThePaletteChordChanges)
{
    auto* palette = new ChordObject(1);
    palette->SetChord(18, 1);
    activity.playBar.chordPalette.push_back(palette);
    // The three chords stay selected, but with no current song the choosers must not reach them:
    // they keep type 4 and pattern 205.
    bridge.SetCurrentSong(nullptr);
    palette->SetPlayPattern(208);
    ::ShowChordPatternChooserForChord(palette);
    ChordChooserPanel* patterns = Chooser(CantavoView::kChordPatternPanel);
    ASSERT_NE(patterns, nullptr);
    Click(patterns, 210);
    EXPECT_EQ(palette->GetPlayPattern(), 210);
    ::ShowChordTypeChooserForChord(palette);
    Click(Chooser(CantavoView::kChordTypePanel), 2);
    EXPECT_EQ(palette->GetType(), 2);
    for (ChordObject* chord : chords) {
        EXPECT_EQ(chord->GetType(), 4);
        EXPECT_EQ(chord->GetPlayPattern(), 205);
    }
    // The order matters: the choosers opened for this chord close first, then the palette drops
    // its pointer, and only then is the chord freed.
    view->closeAllInfoPanels();
    activity.playBar.chordPalette.clear();
    delete palette;
}

TEST_F(ChordPanelsFixture, ThePitchesPanelAltersTheSelectionAndClosesWithTheInfoPanels)
{
    ::ShowChordPitchChooserForChord(chords[1]);
    // A QPointer turns null when the widget is deleted, which is what the last check reads. A
    // plain pointer would dangle there.
    QPointer<ChordPitchesPanel> panel = dynamic_cast<ChordPitchesPanel*>(CantavoView::openPanel(CantavoView::kChordPitchesPanel));
    ASSERT_FALSE(panel.isNull());
    panel->nameField()->setText(QStringLiteral("X"));
    panel->pitchField(0)->setText(QStringLiteral("D4"));
    // One click applies both fields. The panel was opened for the middle chord, yet all three
    // selected chords take the name and the pitch, where D4 is stored as 188.
    panel->applyButton()->click();
    for (ChordObject* chord : chords) {
        EXPECT_EQ(chord->displayName, L"X");
        EXPECT_EQ(chord->pitches[0], 188);
    }
    EXPECT_EQ(song->unsaved, 1);
    view->closeAllInfoPanels();
    Flush();
    EXPECT_TRUE(panel.isNull());
}

TEST_F(ChordPanelsFixture, TheTempoButtonOpensTheTempoSettings)
{
    view->rightPanel()->tempoButtonPressed();
    auto* panel = view->rightPanel()->tempoInfoPanel();
    ASSERT_NE(panel, nullptr);
    // findChild searches the whole widget tree, so the settings view may lie at any depth in the
    // panel.
    EXPECT_NE(panel->findChild<TempoInfoView*>(), nullptr);
    panel->close();
}
