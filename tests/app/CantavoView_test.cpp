// The main view's tool state with real palettes, driven by clicks on the
// buttons: a second click puts a tool down, the double dot, an accidental
// kept with a note tool, the stem buttons, the chord tools kept while an
// alter tool acts, the palettes from the menu and the small messages.

#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "app/hub/Cantavo.h"
#include "app/widgets/OSXButton.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ToolTable.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "platform/graphics/RecordingContext.h"
#include "notation/ui/tools/ToolPaletteView.h"
#include "notation/ui/tools/ToolView.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using TestSupport::RecordingHub;

namespace {

struct MainViewFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    CantavoCore::Activity activity;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());
    // What the activity answers per tool: stays chosen unless listed.
    std::map<ToolID, bool> answers;
    std::vector<ToolID> asked;
    ScopedToolHandler handler{[this](CantavoCore::Activity&, ToolID tool, ToolSetID) {
        asked.push_back(tool);
        const auto it = answers.find(tool);
        return it == answers.end() ? true : it->second;
    }};

    MainViewFixture()
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
        bridge.SetCurrentActivity(&activity);
    }
    ~MainViewFixture() override
    {
        bridge.SetCurrentActivity(nullptr);
        window.reset();
    }

    ToolPaletteView* Open(ToolSetID toolSet) { return view->openPaletteFromMenu(toolSet); }
    void Click(ToolPaletteView* palette, ToolID tool)
    {
        ToolView* button = palette->getToolViewByID(tool);
        ASSERT_NE(button, nullptr) << tool;
        ASSERT_NE(button->getButton(), nullptr) << tool;
        button->getButton()->click();
    }
    bool Lit(ToolPaletteView* palette, ToolID tool)
    {
        return palette->getToolViewByID(tool)->getButton()->selected();
    }
};

QImage Argb(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST_F(MainViewFixture, ASecondClickOnTheChosenNoteToolLeavesNoToolChosen)
{
    ToolPaletteView* notes = Open(kToolSetNoteRest);
    Click(notes, kToolQuarterNote);
    EXPECT_EQ(::GetSelectedTool(), kToolQuarterNote);
    EXPECT_EQ(::GetSelectedToolSet(), kToolSetNoteRest);
    EXPECT_EQ(::GetSelectedNoteTool(), kToolQuarterNote);
    EXPECT_TRUE(Lit(notes, kToolQuarterNote));
    EXPECT_EQ(notes->getSelectedToolView(), notes->getToolViewByID(kToolQuarterNote));
    EXPECT_EQ(Argb(view->getCurrentToolImage()), Argb(Cantavo::getImageByName("4rnotetoolon.png")));

    // Another value replaces it.
    Click(notes, kToolHalfNote);
    EXPECT_EQ(::GetSelectedTool(), kToolHalfNote);
    EXPECT_FALSE(Lit(notes, kToolQuarterNote));

    Click(notes, kToolHalfNote);
    EXPECT_EQ(::GetSelectedTool(), 0);
    EXPECT_FALSE(Lit(notes, kToolHalfNote));
    EXPECT_TRUE(view->getCurrentToolImage().isNull());
    EXPECT_EQ(asked, (std::vector<ToolID>{kToolQuarterNote, kToolHalfNote}));
}

TEST_F(MainViewFixture, TheDoubleDotKeepsTheNoteToolAndItsSecondClickPutsBothDown)
{
    ToolPaletteView* notes = Open(kToolSetNoteRest);
    Click(notes, kToolDottedQuarterNote);
    Click(notes, kToolDoubleDot);
    EXPECT_TRUE(::GetDoubleDotStatus());
    EXPECT_EQ(::GetSelectedTool(), kToolDottedQuarterNote);
    EXPECT_TRUE(Lit(notes, kToolDottedQuarterNote));
    EXPECT_TRUE(Lit(notes, kToolDoubleDot));

    Click(notes, kToolDoubleDot);
    EXPECT_FALSE(::GetDoubleDotStatus());
    EXPECT_EQ(::GetSelectedTool(), 0);
    EXPECT_FALSE(Lit(notes, kToolDoubleDot));
    EXPECT_FALSE(Lit(notes, kToolDottedQuarterNote));
}

TEST_F(MainViewFixture, AnAccidentalStaysChosenBesideTheNoteTool)
{
    ToolPaletteView* notes = Open(kToolSetNoteRest);
    ToolPaletteView* accidentals = Open(kToolSetAccidentals);
    Click(notes, kToolEighthNote);
    Click(accidentals, kToolSharp);
    EXPECT_EQ(view->getSelectedAccidental(), kToolSharp);
    EXPECT_EQ(::GetSelectedTool(), kToolEighthNote);
    EXPECT_TRUE(Lit(notes, kToolEighthNote));
    EXPECT_TRUE(Lit(accidentals, kToolSharp));
    // Another accidental replaces it.
    Click(accidentals, kToolFlat);
    EXPECT_EQ(view->getSelectedAccidental(), kToolFlat);
    EXPECT_FALSE(Lit(accidentals, kToolSharp));
    EXPECT_EQ(::GetSelectedTool(), kToolEighthNote);
}

TEST_F(MainViewFixture, TheStemButtonsSwapTheirImagesAndARebuiltPaletteShowsStemDownLit)
{
    answers = {{kToolStemUp, false}, {kToolStemDown, false}};
    ToolPaletteView* actions = Open(kToolSetAction);
    auto normalImage = [&](ToolID tool) {
        return Argb(actions->getToolViewByID(tool)->getButton()->backgroundImageForState(OSXButton::kStateOff));
    };
    EXPECT_EQ(view->getStemDirection(), -1);
    EXPECT_EQ(normalImage(kToolStemUp), Argb(Cantavo::getImageByName("stemuptoolon.png")));

    Click(actions, kToolStemDown);
    EXPECT_EQ(view->getStemDirection(), 1);
    EXPECT_EQ(::GetStemDirection(), 0) << "the recording hub answers for itself";
    EXPECT_EQ(normalImage(kToolStemDown), Argb(Cantavo::getImageByName("stemdowntoolon.png")));
    EXPECT_EQ(normalImage(kToolStemUp), Argb(Cantavo::getImageByName("stemuptool.png")));
    EXPECT_EQ(::GetSelectedTool(), 0);

    // Reopened, the palette builds its stem buttons by the preference.
    bridge.Script("GetStemDirection", view->getStemDirection());
    actions = Open(kToolSetAction);
    EXPECT_EQ(normalImage(kToolStemDown), Argb(Cantavo::getImageByName("stemdowntoolon.png")));
    EXPECT_EQ(normalImage(kToolStemUp), Argb(Cantavo::getImageByName("stemuptool.png")));

    // Toggling from the main view goes through the stem up button.
    view->toggleStemDirection();
    EXPECT_EQ(view->getStemDirection(), -1);
    EXPECT_EQ(normalImage(kToolStemUp), Argb(Cantavo::getImageByName("stemuptoolon.png")));
    EXPECT_EQ(normalImage(kToolStemDown), Argb(Cantavo::getImageByName("stemdowntool.png")));
}

TEST_F(MainViewFixture, AChosenChordStaysChosenWhileAnAlterToolActs)
{
    answers = {{kToolChordType, false}};
    ToolPaletteView* chords = Open(kToolSetChord);
    Click(chords, kToolChordIII);
    EXPECT_EQ(::GetSelectedTool(), kToolChordIII);
    EXPECT_EQ(::GetSelectedChordTool(), kToolChordIII);
    Click(chords, kToolChordType);
    EXPECT_EQ(::GetSelectedTool(), kToolChordIII);
    EXPECT_TRUE(Lit(chords, kToolChordIII));
    EXPECT_FALSE(Lit(chords, kToolChordType));
    // A chosen chord shows no tool picture.
    EXPECT_TRUE(view->getCurrentToolImage().isNull());

    // With no chord chosen the chord palette's tool becomes none.
    Click(chords, kToolChordIII);
    view->setSelectedTool(kToolTrebleClef, kToolSetClef);
    Click(chords, kToolChordType);
    EXPECT_EQ(::GetSelectedTool(), 0);
    EXPECT_EQ(::GetSelectedToolSet(), kToolSetChord);
}

TEST_F(MainViewFixture, EveryPaletteOpensOnceAndTheQuarterNoteToolArms)
{
    for (ToolSetID toolSet = kFirstToolSet; toolSet <= kLastToolSet; ++toolSet) {
        ToolPaletteView* palette = Open(toolSet);
        ASSERT_NE(palette, nullptr) << toolSet;
        EXPECT_EQ(view->getToolsPalette(toolSet), palette);
        EXPECT_EQ(palette->parentWidget(), static_cast<QWidget*>(view->notationScrollView()));
    }
    EXPECT_EQ(view->openPalettes().size(), 14u);
    // Opening one again replaces it.
    ToolPaletteView* notes = Open(kToolSetNoteRest);
    EXPECT_EQ(view->openPalettes().size(), 14u);
    Click(notes, kToolQuarterNote);
    EXPECT_EQ(::GetSelectedTool(), kToolQuarterNote);
    EXPECT_EQ(::GetSelectedNoteTool(), kToolQuarterNote);
}

TEST_F(MainViewFixture, TheArmedQuarterNoteToolEntersANoteWithOneClickInTheScore)
{
    TestSupport::LoggingSampler sampler;
    bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
    auto* song = new CantavoCore::Song; // the activity deletes it
    activity.songs.song = song;
    auto* staff = new CantavoCore::Staff(song);
    song->AppendStaff(staff);
    TestSupport::WriteScore(*staff, "clef key 4/4 q q q q |");
    staff->Reformat();
    song->SetActiveStaff(staff);
    song->layout.systemHeights = {0};
    song->RelayoutAll();
    CantavoCore::Notation notation;
    notation.SetSong(song);
    {
        // A drawing pass gives the items the frames the click is tested against.
        Platform::RecordingContext context;
        Platform::ScopedCurrentContext current(&context);
        notation.Draw({{0, 0}, {4000, 2000}});
    }
    NotationScrollView* scroll = view->notationScrollView();
    scroll->notationView()->setNotation(&notation);
    window->show();

    Click(Open(kToolSetNoteRest), kToolQuarterNote);
    const int before = staff->itemCount;
    // After the last note, on the middle line (zoom 1, not scrolled).
    const QPoint at(static_cast<int>(staff->lastItem->frameRect.origin.x) + 40, staff->yPosition - 70);
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(staff->itemCount, before + 1);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1", "stop #1"}));

    scroll->notationView()->setNotation(nullptr);
    notation.ClearSong();
}

TEST_F(MainViewFixture, DismissingAPaletteUnselectsItsToolAndClosesIt)
{
    ToolPaletteView* clefs = Open(kToolSetClef);
    Click(clefs, kToolAltoClef);
    EXPECT_EQ(::GetSelectedTool(), kToolAltoClef);
    clefs->dismissButton()->click();
    EXPECT_EQ(::GetSelectedTool(), 0);
    EXPECT_EQ(view->getToolsPalette(kToolSetClef), nullptr);
    EXPECT_TRUE(view->openPalettes().empty());
    EXPECT_EQ(bridge.CallsTo("UnselectToolButton").back().args, (std::vector<std::string>{"2001"}));
}

TEST_F(MainViewFixture, PalettesOpenWhereTheActivityLastKeptThem)
{
    activity.SetDraggableViewPosition(kToolSetMeter, 300, 120);
    activity.playBar.toolLists[kToolSetMeter - kFirstToolSet] = {kToolThreeFourMeter, kToolSixEightMeter};
    ToolPaletteView* meters = Open(kToolSetMeter);
    EXPECT_EQ(meters->pos(), QPoint(300, 120));
    EXPECT_NE(meters->getToolViewByID(kToolSixEightMeter), nullptr);
    EXPECT_EQ(meters->getToolViewByID(kToolFourFourMeter), nullptr);
    EXPECT_EQ(view->openPaletteFromMenu(2015), nullptr);
}

TEST_F(MainViewFixture, SmallMessagesShowInTheStatusBar)
{
    ::ShowSmallMessage(L"You need to select something first!");
    EXPECT_EQ(window->statusBar()->currentMessage(), "You need to select something first!");
    ::EndSmallMessage();
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainViewFixture, StemPreferenceReadsAnyOtherValueAsUp)
{
    view->setStemDirection(5);
    EXPECT_EQ(view->getStemDirection(), -1);
    EXPECT_EQ(::MainViewStemDirection(), -1);
    view->toggleStemDirection();
    EXPECT_EQ(view->getStemDirection(), 1);
}
