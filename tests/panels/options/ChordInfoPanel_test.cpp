// The chord-symbol options panel: its height by the features offered, and
// what its controls do to the song it was opened for.

#include "panels/options/ChordInfoPanel.h"

#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "instruments/ui/InstrumentChooser.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/NSLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Opens the chord-symbol options panel on a fresh song in a headless hub, works its controls, and
// reads the outcome from the song's fields, the hub's recorded calls and two header callbacks. The
// constructor makes the song the hub's current one before a test opens a panel, and Open builds
// the panel on that same song. Panels are created with new and kept by no member, so the
// destructor looks for them among the application's top-level widgets. They go while the song and
// the bridge still exist, because members are destroyed after the destructor's body.
struct ChordInfoFixture : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<CantavoCore::Song> song = std::make_unique<CantavoCore::Song>();
    std::vector<bool> buttonStates;
    int transposeOpened = 0;

    ChordInfoFixture() { bridge.SetCurrentSong(song.get()); }
    ~ChordInfoFixture() override
    {
        // topLevelWidgets() returns its list by value, so deleting a panel here does not disturb
        // the loop.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<ChordInfoPanel*>(widget))
                delete widget;
        // The song is freed after this body and before the bridge, so the hub must let go of the
        // pointer first.
        bridge.SetCurrentSong(nullptr);
    }
    // Numbers in missing are features to withhold: the predicate answers true for a number not in
    // the list, so an empty list offers everything. It holds its own copy of the list, while the
    // header callbacks hold this and must not outlive the fixture.
    ChordInfoPanel* Open(const std::vector<int>& missing = {})
    {
        ChordInfoView::Header header;
        header.setChordInfoButtonForSoundState = [this](bool on) { buttonStates.push_back(on); };
        header.showChordTransposePanel = [this] { ++transposeOpened; };
        auto* panel = new ChordInfoPanel(450, song.get(), header, [missing](int feature) {
            return std::find(missing.begin(), missing.end(), feature) == missing.end();
        });
        panel->show();
        return panel;
    }
};

} // namespace

TEST_F(ChordInfoFixture, TheHeightFollowsTheFeaturesOffered)
{
    ChordInfoView* all = Open()->view();
    EXPECT_EQ(all->getViewHeight(), 452);
    EXPECT_EQ(all->leftOutNote(), nullptr);
    ASSERT_NE(all->transposeButton(), nullptr);
    all->transposeButton()->click();
    EXPECT_EQ(transposeOpened, 1);

    // Withholding 46 removes the transpose button and brings up the note about what was left out.
    ChordInfoView* without = Open({46})->view();
    EXPECT_EQ(without->getViewHeight(), 417);
    EXPECT_EQ(without->transposeButton(), nullptr);
    ASSERT_NE(without->leftOutNote(), nullptr);
    EXPECT_TRUE(without->leftOutNote()->isVisibleTo(without));
    // 452 - 417 = 35, so the Esc label moves up by just the height the view loses.
    EXPECT_EQ(all->escLabel()->y() - without->escLabel()->y(), 35);

    // The sound switch and the volume slider both hang on feature 43.
    ChordInfoView* noSound = Open({43})->view();
    EXPECT_EQ(noSound->soundSwitch(), nullptr);
    EXPECT_EQ(noSound->volumeSlider(), nullptr);
}

TEST_F(ChordInfoFixture, SoundOffLeavesTheChordsOutOfTheNextPlayAndTellsTheHeader)
{
    ChordInfoView* view = Open()->view();
    ASSERT_TRUE(view->soundSwitch()->isChecked());
    // Cleared after opening, so the values checked below come from the click.
    song->changed = 0;
    song->unsaved = 0;
    view->soundSwitch()->click();
    EXPECT_EQ(song->playback.playChordsFlag, 0);
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);
    // Nothing clears buttonStates, so a single false also shows that opening the panel reported no
    // state.
    EXPECT_EQ(buttonStates, std::vector<bool>{false});
}

TEST_F(ChordInfoFixture, TheVolumeStopsTheLiveChordFirst)
{
    ChordInfoView* view = Open()->view();
    // Calls recorded while the panel opened are dropped, so the one counted below belongs to the
    // slider.
    bridge.ClearCalls();
    view->volumeSlider()->setValue(30);
    EXPECT_EQ(bridge.CountOf("NotationStopLiveChord"), 1u);
    EXPECT_EQ(song->chords.chordVolume, 30);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(ChordInfoFixture, AChosenFontGivesItsWholePointSizeInTheSongsOwnFace)
{
    ChordInfoView* view = Open()->view();
    const std::wstring face = song->chords.chordFontName;
    // The fraction is cut off, not rounded: 13.5 is kept as 13, and 24.0 stays 24. The family of
    // the chosen font is ignored.
    for (const auto& [size, kept] : {std::pair{13.5, 13}, std::pair{24.0, 24}}) {
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSizeF(size);
        view->changeFont(chosen);
        EXPECT_EQ(song->chords.chordFontSize, kept) << size;
        EXPECT_EQ(song->chords.chordFontName, face);
    }
}

TEST_F(ChordInfoFixture, HideAndBoxesToggleTheSong)
{
    ChordInfoView* view = Open()->view();
    view->hideChordsButton()->click();
    view->useBoxesButton()->click();
    EXPECT_EQ(song->chords.chordSymbolsHidden, 1);
    EXPECT_EQ(song->chords.boxedChords, 1);
    // The second click takes the hidden flag from 1 back to 0, so the button toggles instead of
    // just setting.
    view->hideChordsButton()->click();
    EXPECT_EQ(song->chords.chordSymbolsHidden, 0);
}

TEST_F(ChordInfoFixture, AnotherSongClosesThePanelWithoutTouchingEitherSong)
{
    QPointer<ChordInfoPanel> panel = Open();
    CantavoCore::Song other;
    // The panel was opened for song, so from here its song and the hub's current one differ.
    bridge.SetCurrentSong(&other);
    const uint8_t before = other.playback.playChordsFlag;
    panel->view()->soundSwitch()->click();
    // A deferred deletion waits for an event loop, and none runs here, so it is delivered by hand
    // before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(other.playback.playChordsFlag, before);
    EXPECT_EQ(song->playback.playChordsFlag, 1);
    // The local song dies at the end of this test, before the fixture's destructor runs, so the
    // hub is pointed back first.
    bridge.SetCurrentSong(song.get());
}

// "Default for chords" makes the chord symbols' instrument the hub's default
// for chord symbols (entry 0), which new songs' chord rows take; unticked, it
// clears the default. It shows whether the present instrument is the default.
TEST_F(ChordInfoFixture, DefaultForChordsStoresTheHubsDefaultForChordSymbols)
{
    bridge.setDefaultInstrument(0, 0);
    // A distinct value in the neighbouring entry shows whether a click on the box writes beyond
    // entry 0.
    bridge.setDefaultInstrument(1, 41);
    song->chords.chordInstrument = 25;
    ChordInfoView* view = Open()->view();
    InstrumentHeader* header = view->findChild<InstrumentHeader*>();
    ASSERT_NE(header, nullptr);
    QCheckBox* box = header->getDefaultButton();
    EXPECT_EQ(box->text(), QStringLiteral("Default for chords"));
    EXPECT_TRUE(box->isVisibleTo(view));
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(bridge.GetDefaultInstrument(0), 25);
    EXPECT_EQ(bridge.GetDefaultInstrument(1), 41) << "the clefs' defaults stay";
    box->click();
    EXPECT_FALSE(box->isChecked());
    // Unticking writes 0 and does not bring back an earlier choice.
    EXPECT_EQ(bridge.GetDefaultInstrument(0), 0);

    // Another instrument, then the box: that one becomes the default.
    box->click();
    InstrumentChoicesContentView* choices = view->instruments()->choicesView();
    choices->loadForCategory(11); // percussion: "12. Vibraphone" is third
    // The index counts from zero, so 2 is the third entry; it stores instrument 12 while the
    // default is still 25, which unticks the box.
    choices->choseInstrument(2);
    EXPECT_EQ(song->chords.chordInstrument, 12);
    EXPECT_FALSE(box->isChecked()) << "the vibraphone is not the default";
    box->click();
    EXPECT_EQ(bridge.GetDefaultInstrument(0), 12);

    // Opened on the default, the box is ticked.
    ChordInfoView* again = Open()->view();
    EXPECT_TRUE(again->findChild<InstrumentHeader*>()->getDefaultButton()->isChecked());
}
