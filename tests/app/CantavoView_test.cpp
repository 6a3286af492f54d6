// The main view's tool state with real palettes, driven by clicks on the
// buttons: a second click puts a tool down, the double dot, an accidental
// kept with a note tool, the stem buttons, the chord tools kept while an
// alter tool acts, the palettes from the menu and the small messages; and a
// song played through the process's music device with the beat marker
// stepping beat by beat and the view following the play position.

#include "app/CantavoView.h"

#include "activity/questions/ui/ChoiceBoxesView.h"
#include "app/widgets/MessagePanel.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/PanelAnimator.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ToolTable.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "notation/ui/markers/BeatMarkerView.h"
#include "platform/audio/MusicDevice.h"
#include "platform/graphics/RecordingContext.h"
#include "playback/PlayRecord.h"
#include "notation/ui/tools/ToolPaletteView.h"
#include "notation/ui/tools/ToolView.h"
#include "app/panes/HeaderView.h"
#include "app/panes/PanelView.h"
#include "app/panes/PlayBarView.h"
#include "app/panes/RightPanel.h"
#include "app/panes/TopHeaderView.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/events/EventTable.h"
#include "platform/input/KeyCodes.h"
#include "platform/settings/UserDefaults.h"
#include "tests/support/Eventually.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/PatternChord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>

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
        PanelAnimator::setInstant(true);
    }
    ~MainViewFixture() override
    {
        PanelAnimator::setInstant(false);
        bridge.SetCurrentActivity(nullptr);
        window.reset();
    }

    // The palette of the tool set with all its tools, a little apart from the others.
    ToolPaletteView* Open(ToolSetID toolSet)
    {
        const int step = 20 * (toolSet - kFirstToolSet);
        return view->createToolsPalette(CantavoCore::DefaultToolList(toolSet), toolSet,
                                        QRect(50 + step, 40 + step, 200, 300));
    }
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
    // The activity's song of one laid-out staff of four quarters (the activity deletes it).
    CantavoCore::Staff* OneStaffSong()
    {
        auto* song = new CantavoCore::Song;
        activity.songs.song = song;
        auto* staff = new CantavoCore::Staff(song);
        song->AppendStaff(staff);
        TestSupport::WriteScore(*staff, "clef key 4/4 q q q q |");
        staff->Reformat();
        song->SetActiveStaff(staff);
        song->layout.systemHeights = {0};
        song->RelayoutAll();
        return staff;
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
        // In the score, or over the whole view where the score has no room beside the others.
        EXPECT_TRUE(palette->parentWidget() == static_cast<QWidget*>(view->notationScrollView()) ||
                    palette->parentWidget() == static_cast<QWidget*>(view));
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
    CantavoCore::Staff* staff = OneStaffSong();
    CantavoCore::Notation notation;
    notation.SetSong(staff->song);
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
    const QPoint at(static_cast<int>(staff->lastItem->Marks().frameRect.origin.x) + 40, staff->yPosition - 70);
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(staff->itemCount, before + 1);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1", "stop #1"}));

    scroll->notationView()->setNotation(nullptr);
    notation.ClearSong();
}

// The staves draw ledger guides while a note tool is armed, so arming and
// putting it down redraw the whole score, not just what a palette uncovers.
TEST_F(MainViewFixture, ArmingOrPuttingDownANoteToolRedrawsTheScore)
{
    CantavoCore::Notation score;
    score.SetSong(OneStaffSong()->song);
    NotationView* notation = view->notationScrollView()->notationView();
    notation->setNotation(&score);
    // A drawing leaves nothing to redraw; the action must ask for it again.
    const auto redrawnAfter = [&](const std::function<void()>& action) {
        notation->grab();
        EXPECT_FALSE(notation->needsDisplay());
        action();
        return notation->needsDisplay();
    };
    ToolPaletteView* notes = Open(kToolSetNoteRest);
    EXPECT_TRUE(redrawnAfter([&] { Click(notes, kToolQuarterNote); })) << "armed";
    EXPECT_TRUE(redrawnAfter([&] { notes->dismissButton()->click(); })) << "put down";
    EXPECT_EQ(::GetSelectedNoteTool(), 0);
    ToolPaletteView* clefs = Open(kToolSetClef);
    EXPECT_FALSE(redrawnAfter([&] { Click(clefs, kToolAltoClef); })) << "no note tool, no guides to change";
    notation->setNotation(nullptr);
    score.ClearSong();
}

TEST_F(MainViewFixture, DismissingAPaletteUnselectsItsToolAndClosesIt)
{
    ToolPaletteView* clefs = Open(kToolSetClef);
    OSXButton* clefButton = view->bottomPanel()->toolButton(kToolSetClef);
    clefButton->setSelected(true);
    Click(clefs, kToolAltoClef);
    EXPECT_EQ(::GetSelectedTool(), kToolAltoClef);
    clefs->dismissButton()->click();
    EXPECT_EQ(::GetSelectedTool(), 0);
    EXPECT_EQ(view->getToolsPalette(kToolSetClef), nullptr);
    EXPECT_TRUE(view->openPalettes().empty());
    EXPECT_FALSE(clefButton->selected()) << "the bottom panel's clef button goes off with its palette";
}

// Clicks on a palette's tools give it the keys, which it passes on to the
// piano; once it closes the piano must have them again, or typed notes go
// nowhere until a click in the window.
TEST_F(MainViewFixture, ThePianoHasTheKeysAgainOnceAPaletteCloses)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* piano = view->keyboardView();
    ASSERT_NE(piano, nullptr);
    for (const bool byItsButton : {true, false}) {
        SCOPED_TRACE(byItsButton ? "its dismiss button" : "the bottom panel's button");
        piano->setFocus(Qt::OtherFocusReason);
        ToolPaletteView* notes = Open(kToolSetNoteRest);
        ToolView* quarter = notes->getToolViewByID(kToolQuarterNote);
        ASSERT_NE(quarter, nullptr);
        QTest::mouseClick(quarter->getButton(), Qt::LeftButton);
        notes->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(notes->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == notes);
        if (byItsButton)
            QTest::mouseClick(notes->dismissButton(), Qt::LeftButton);
        else
            view->removeToolsPalette(kToolSetNoteRest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->getToolsPalette(kToolSetNoteRest), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), piano)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

TEST_F(MainViewFixture, APaletteButtonOpensTheActivitysListForItsToolSet)
{
    activity.playBar.toolLists[kToolSetMeter - kFirstToolSet] = {kToolThreeFourMeter, kToolSixEightMeter};
    activity.SetUpToolPalettes();
    OSXButton* button = view->bottomPanel()->toolButton(kToolSetMeter);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(view->bottomPanel()->toolButton(kToolSetClef)->isHidden()) << "no clef list, no clef button";
    button->click();
    ToolPaletteView* meters = view->getToolsPalette(kToolSetMeter);
    ASSERT_NE(meters, nullptr);
    EXPECT_EQ(meters->pos(), QPoint(50, 200));
    EXPECT_NE(meters->getToolViewByID(kToolSixEightMeter), nullptr);
    EXPECT_EQ(meters->getToolViewByID(kToolFourFourMeter), nullptr);
    button->click();
    EXPECT_EQ(view->getToolsPalette(kToolSetMeter), nullptr);
}

TEST_F(MainViewFixture, ANewPaletteOpensBesideThoseOpenInsideTheScore)
{
    window->resize(1400, 900);
    window->show();
    const QRect score = view->notationScrollView()->rect();
    std::vector<ToolPaletteView*> opened;
    for (ToolSetID toolSet : {kToolSetNoteRest, kToolSetAccidentals, kToolSetArticulation, kToolSetClef,
                              kToolSetBarline}) {
        ToolPaletteView* palette = Open(toolSet);
        ASSERT_NE(palette, nullptr) << toolSet;
        EXPECT_TRUE(score.contains(palette->geometry())) << toolSet;
        // Translucent, it would show the buttons of one beneath with its own.
        for (ToolPaletteView* before : opened)
            EXPECT_FALSE(palette->geometry().intersects(before->geometry()))
                << toolSet << " over " << before->getTag();
        opened.push_back(palette);
    }
}

TEST_F(MainViewFixture, EveryPaneTakesItsFrameForTheWindowsSize)
{
    NotationScrollView* score = view->notationScrollView();
    ASSERT_NE(view->bottomPanel(), nullptr);
    ASSERT_NE(view->keyboardView(), nullptr);
    EXPECT_EQ(view->keyboardView()->parentWidget(), view->bottomPanel()) << "the keyboard is in the bottom panel";
    const struct {
        int ww, hw;
    } sizes[] = {{1000, 700}, {1600, 1000}, {640, 422}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.ww) + " x " + std::to_string(size.hw));
        const int ww = size.ww, hw = size.hw;
        view->setGeometry(0, -CantavoView::kTitleBarHeight, ww, hw);
        view->resize();
        // The score reaches down to the closed panel's top.
        EXPECT_EQ(score->geometry(), QRect(100, 96, ww - 140, hw - 136));
        EXPECT_EQ(view->topHeaderView()->geometry(), QRect(100, 56, ww - 140, 40));
        EXPECT_EQ(view->playBar()->geometry(), QRect(0, 22, ww - 40, 34));
        // The keyboard is 260 high, less what the score needs to keep half
        // the height with the panel open (a tab strip of 38 counted).
        const int keys = std::clamp(hw / 2 - (136 + 38), 36, 260);
        // Closed, the bottom panel's strip shows at the bottom edge; open, all of it.
        view->bottomPanel()->closeWithAnimation();
        EXPECT_EQ(view->bottomPanel()->geometry(), QRect(0, hw - 40, ww, keys + 40));
        view->bottomPanel()->openWithAnimation();
        EXPECT_EQ(view->bottomPanel()->geometry(), QRect(0, hw - (keys + 40), ww, keys + 40));
        EXPECT_EQ(score->geometry(), QRect(100, 96, ww - 140, hw - 136 - keys));
        EXPECT_GE(score->height() + 38, hw / 2) << "the score keeps half the height, tabs shown";
        view->bottomPanel()->closeWithAnimation();
        EXPECT_EQ(view->keyboardView()->geometry(), QRect(0, 40, ww, keys));
        EXPECT_GT(score->height(), 0);
        // Open, the right panel covers the view; closed, its strip shows at the right edge.
        view->rightPanel()->setPercentOpen(1.0f);
        view->resize();
        EXPECT_EQ(view->rightPanel()->geometry(), QRect(0, 0, ww, hw - 40));
        view->rightPanel()->setPercentOpen(0.0f);
        view->resize();
        EXPECT_EQ(view->rightPanel()->geometry(), QRect(ww - 40, 0, ww, hw - 40));
    }
    // The score header places itself: made at (0, 56, 100, H + 38).
    EXPECT_EQ(view->headerView()->geometry().topLeft(), QPoint(0, 56));
    EXPECT_EQ(view->headerView()->width(), 100);
}

TEST_F(MainViewFixture, TheHubHoldsEveryPaneUntilTheViewGoes)
{
    Cantavo* shell = Cantavo::cantavo();
    EXPECT_EQ(shell->mainView(), view);
    EXPECT_EQ(shell->playBar(), view->playBar());
    EXPECT_EQ(shell->headerView(), view->headerView());
    EXPECT_EQ(shell->topHeaderView(), view->topHeaderView());
    EXPECT_EQ(shell->bottomPanel(), view->bottomPanel());
    EXPECT_EQ(shell->keyboardView(), view->keyboardView());
    EXPECT_EQ(shell->notationScrollView(), view->notationScrollView());
    EXPECT_EQ(shell->rightPanel(), view->rightPanel());
    EXPECT_NE(view->rightPanel(), nullptr);
    EXPECT_EQ(::GetNotation(), view->notation());
    window.reset();
    EXPECT_EQ(shell->mainView(), nullptr);
    EXPECT_EQ(shell->playBar(), nullptr);
    EXPECT_EQ(shell->bottomPanel(), nullptr);
    EXPECT_EQ(shell->rightPanel(), nullptr);
    EXPECT_EQ(shell->keyboardView(), nullptr);
    EXPECT_EQ(shell->notationScrollView(), nullptr);
    EXPECT_EQ(::GetNotation(), nullptr);
}

TEST_F(MainViewFixture, TheBottomPanelOpensAndClosesOnItsEventsFromAnyThread)
{
    view->setGeometry(0, -22, 1000, 700);
    view->resize();
    ASSERT_EQ(view->bottomPanel()->percentOpen(), 0);
    std::thread([] { AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel); }).join();
    EXPECT_EQ(view->bottomPanel()->percentOpen(), 0) << "the work waits for the main thread";
    headless.mainQueue().Pump();
    EXPECT_EQ(view->bottomPanel()->percentOpen(), 1.0f);
    EXPECT_EQ(view->bottomPanel()->y(), 700 - (176 + 40)) << "a keyboard of 176 leaves the score half the height";
    AppEngine::FireEvent(AppEngine::kEventCloseBottomPanel);
    headless.mainQueue().Pump();
    EXPECT_EQ(view->bottomPanel()->y(), 660);
    // Work posted for a panel that went is dropped.
    AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
    window.reset();
    headless.mainQueue().Pump();
}

TEST_F(MainViewFixture, NumberKeysPickNoteAndRestToolsOfTheDigit)
{
    using Platform::kOptionKeyFlag;
    using Platform::kShiftKeyFlag;
    const struct {
        int32_t selected;
        int32_t keyCode;
        uint32_t flags;
        int32_t chosen;
    } rows[] = {
        {921, 19, 0, 920},
        {921, 19, kShiftKeyFlag, 520},
        {921, 19, kOptionKeyFlag, 928},
        {921, 19, kOptionKeyFlag | kShiftKeyFlag, 528},
        {521, 18, 0, 919},
        {921, 23, 0, 923},
        {921, 22, kShiftKeyFlag, 524},
        {921, 26, kShiftKeyFlag, 925},
        {921, 29, 0, 643},
        {921, 29, kShiftKeyFlag, 644},
        {929, 18, 0, 927},
        {929, 20, kShiftKeyFlag, 529},
        {929, 21, kOptionKeyFlag, 922},
        {529, 26, kShiftKeyFlag, 933},
        {929, 29, kShiftKeyFlag, 646},
        // A key of the digit row without a tool keeps the tool.
        {921, 24, 0, 921},
        {921, 28, kShiftKeyFlag, 921},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.selected) + " key " + std::to_string(row.keyCode));
        view->setSelectedTool(row.selected, kToolSetNoteRest);
        view->handleNumberKey(row.keyCode, row.flags);
        EXPECT_EQ(view->getSelectedTool(), row.chosen);
        EXPECT_EQ(view->getSelectedToolSet(), kToolSetNoteRest);
    }
    // The palette on screen shows the change.
    ToolPaletteView* palette = Open(kToolSetNoteRest);
    Click(palette, 921);
    ASSERT_EQ(view->getSelectedTool(), 921);
    ::HandleNumberKey(19, kShiftKeyFlag);
    EXPECT_EQ(view->getSelectedTool(), 520);
    EXPECT_TRUE(Lit(palette, 520));
    EXPECT_FALSE(Lit(palette, 921));
    // Another palette's tool, or none: no note tool is chosen.
    view->setSelectedTool(0, kToolSetNoteRest);
    view->handleNumberKey(19, 0);
    EXPECT_EQ(view->getSelectedTool(), 0);
}

TEST_F(MainViewFixture, ArrowAndNumberKeysEditTheCurrentSong)
{
    CantavoCore::Song song;
    CantavoCore::Staff* upper = song.AddStaff(0);
    CantavoCore::Staff* lower = song.AddStaff(0);
    TestSupport::WriteScore(*upper, "clef 4/4 q q q q |");
    TestSupport::WriteScore(*lower, "clef 4/4 h h |");
    upper->Reformat();
    lower->Reformat();
    song.SetActiveStaff(upper);
    song.RelayoutAll();
    // Without a song nothing happens.
    view->handleArrowKey(31);
    view->handleNumberKey(20, 0);
    bridge.SetCurrentSong(&song);
    // No selection: up and down change the active staff; other codes nothing.
    view->handleArrowKey(31);
    EXPECT_EQ(song.GetActiveStaff(), lower);
    view->handleArrowKey(27);
    view->handleArrowKey(32);
    EXPECT_EQ(song.GetActiveStaff(), lower);
    ::HandleArrowKey(30);
    EXPECT_EQ(song.GetActiveStaff(), upper);
    // A selection is nudged instead, and the active staff stays.
    CantavoCore::StaffItem* first = upper->FirstNote();
    ASSERT_NE(first, nullptr);
    first->flags |= CantavoCore::kItemSelected;
    upper->hasSelection = true;
    ASSERT_TRUE(song.HasSelection());
    ASSERT_TRUE(song.HasSelectedNotes());
    view->handleArrowKey(31);
    EXPECT_EQ(song.GetActiveStaff(), upper);
    const auto xBefore = first->GetX();
    view->handleArrowKey(29);
    EXPECT_GT(first->GetX(), xBefore);
    // With no tool, a digit changes the selected notes' durations.
    const uint16_t durationBefore = first->GetDurationCode();
    song.unsaved = false;
    view->handleNumberKey(21, 0);
    EXPECT_TRUE(song.unsaved);
    EXPECT_NE(first->GetDurationCode(), durationBefore);
    bridge.SetCurrentSong(nullptr);
}

TEST_F(MainViewFixture, NumberKeysPlayTheChordPaletteWithNothingArmedAndStillChangeTheSelection)
{
    using Platform::kOptionKeyFlag;
    using Platform::kShiftKeyFlag;
    // The activity offers the plain and dotted notes and rests, not the breve.
    std::vector<int32_t>& offered = activity.ToolList(kToolSetNoteRest);
    offered.clear();
    for (const int32_t first : {919, 519, 927, 527})
        for (int32_t tool = first; tool < first + 7; ++tool)
            offered.push_back(tool);
    const std::vector<int32_t> barlines = CantavoCore::DefaultToolList(kToolSetBarline);
    ASSERT_FALSE(barlines.empty());
    const int32_t barline = barlines.front();
    // A chord palette of two chords, played live by the digits 1 and 2.
    CantavoCore::Song chordSong;
    TestSupport::LoggingSampler sampler;
    std::unique_ptr<CantavoCore::ChordObject> first = TestSupport::MakePatternChord(&chordSong, &sampler, 180, 300, 400);
    std::unique_ptr<CantavoCore::ChordObject> second = TestSupport::MakePatternChord(&chordSong, &sampler, 184, 300, 400);
    activity.playBar.chordPalette = {first.get(), second.get()};
    bridge.SetCurrentSong(&chordSong);
    CantavoCore::Notation* notation = ::GetNotation();
    ASSERT_NE(notation, nullptr);
    const struct {
        const char* what;
        int32_t armed;
        int32_t armedSet;
        int32_t keyCode;
        uint32_t flags;
        int32_t chosen;
        int32_t chosenSet;
        CantavoCore::ChordObject* playing; // the live chord after the key
    } rows[] = {
        // Nothing armed: no tool is chosen; 1 and 2 play their chords, a
        // digit past the palette's chords keeps the one playing, 0 stops it.
        {"no tool, 2", 0, kToolSetNoteRest, 19, 0, 0, kToolSetNoteRest, second.get()},
        {"no tool, Shift 1", 0, kToolSetNoteRest, 18, kShiftKeyFlag, 0, kToolSetNoteRest, first.get()},
        {"no tool, 5", 0, kToolSetNoteRest, 23, 0, 0, kToolSetNoteRest, first.get()},
        {"no tool, 0", 0, kToolSetNoteRest, 29, 0, 0, kToolSetNoteRest, nullptr},
        {"no tool, Alt 1", 0, kToolSetNoteRest, 18, kOptionKeyFlag, 0, kToolSetNoteRest, first.get()},
        {"a bar line tool, 9", barline, kToolSetBarline, 28, 0, barline, kToolSetBarline, nullptr},
        {"a bar line tool, 2", barline, kToolSetBarline, 19, 0, barline, kToolSetBarline, second.get()},
        // An armed note or rest tool takes the digit's value instead.
        {"the quarter, 5", 921, kToolSetNoteRest, 23, 0, 923, kToolSetNoteRest, nullptr},
        {"the quarter, Alt Shift 4", 921, kToolSetNoteRest, 21, kOptionKeyFlag | kShiftKeyFlag, 530, kToolSetNoteRest, nullptr},
        {"the quarter rest, 2", 929, kToolSetNoteRest, 19, 0, 928, kToolSetNoteRest, nullptr},
    };
    ToolPaletteView* palette = Open(kToolSetNoteRest);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.playing)
            notation->StopLiveChord();
        view->unselectCurrentTool();
        view->setSelectedTool(row.armed, row.armedSet);
        view->handleNumberKey(row.keyCode, row.flags);
        EXPECT_EQ(view->getSelectedTool(), row.chosen);
        EXPECT_EQ(view->getSelectedToolSet(), row.chosenSet);
        if (row.chosenSet == kToolSetNoteRest && row.chosen != 0) {
            EXPECT_TRUE(Lit(palette, row.chosen));
        }
        EXPECT_EQ(notation->liveChordRecord, row.playing ? row.playing->GetPlayRecord() : nullptr);
    }
    notation->StopLiveChord();
    activity.playBar.chordPalette.clear();
    bridge.SetCurrentSong(nullptr);

    // With notes selected the digit gives them its value, armed tool or not;
    // an armed tool follows, none is armed by it.
    CantavoCore::Song song;
    CantavoCore::Staff* staff = song.AddStaff(0);
    song.SetActiveStaff(staff);
    bridge.SetCurrentSong(&song);
    const struct {
        const char* what;
        int32_t armed;
        int32_t keyCode;
        uint32_t flags;
        const char* after;
        int32_t chosen;
    } selected[] = {
        {"the quarter armed, 2", 921, 19, 0, "clef 4/4 h q |", 920},
        {"the quarter armed, Shift 4", 921, 21, kShiftKeyFlag, "clef 4/4 e. -s q |", 522},
        {"no tool, 2", 0, 19, 0, "clef 4/4 h q |", 0},
    };
    for (const auto& row : selected) {
        SCOPED_TRACE(row.what);
        staff->ClearItems();
        TestSupport::WriteScore(*staff, "clef 4/4 q q |");
        staff->Reformat();
        song.RelayoutAll();
        CantavoCore::StaffItem* first = staff->FirstNote();
        ASSERT_NE(first, nullptr);
        first->Select();
        staff->hasSelection = true;
        view->unselectCurrentTool();
        view->setSelectedTool(row.armed, kToolSetNoteRest);
        view->handleNumberKey(row.keyCode, row.flags);
        EXPECT_EQ(TestSupport::Describe(*staff), row.after);
        EXPECT_EQ(view->getSelectedTool(), row.chosen);
    }
    bridge.SetCurrentSong(nullptr);
    offered.clear();
}

TEST_F(MainViewFixture, ActivityFlagsAreKeptUnderTheIdInHexadecimal)
{
    const uint32_t id = CantavoView::kEditionActivityId;
    const std::string key = view->getActivityKeyString(id);
    EXPECT_EQ(key, "3849206d");
    EXPECT_EQ(view->getActivityKeyString(0xABC), "abc");
    Platform::RemoveUserDefaults(key);
    EXPECT_FALSE(view->isAFavorite(id));
    EXPECT_FALSE(view->isARecent(id));
    view->storeFavoriteID(id);
    EXPECT_EQ(Platform::UserDefaultsInteger(key), 8);
    view->storeRecentID(id);
    EXPECT_EQ(Platform::UserDefaultsInteger(key), 24);
    EXPECT_TRUE(view->isAFavorite(id));
    EXPECT_TRUE(view->isARecent(id));
    // Other bits of the stored value stay as they are.
    Platform::SetUserDefaultsInteger(key, 24 | 1);
    view->removeFavoriteID(id);
    EXPECT_EQ(Platform::UserDefaultsInteger(key), 17);
    EXPECT_FALSE(view->isAFavorite(id));
    view->removeRecentID(id);
    EXPECT_EQ(Platform::UserDefaultsInteger(key), 1);
    // A removal with the bit already clear writes nothing.
    Platform::RemoveUserDefaults(key);
    view->removeRecentID(id);
    EXPECT_FALSE(Platform::UserDefaultsInteger(key));
    EXPECT_EQ(view->getActivityName(id), "Melvane");
    EXPECT_EQ(view->getActivityName(7), "");
}

TEST_F(MainViewFixture, TheMessagePanelShowsOneTextAndEscapeClosesIt)
{
    window->show();
    ::ShowMessagePanel(L"You need to keep at least one staff!");
    QPointer<QWidget> first = view->messagePanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* label = first->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "You need to keep at least one staff!");
    // A new message closes the earlier one.
    ::ShowMessagePanel(L"No microphone was found.");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    QPointer<QWidget> second = view->messagePanel();
    ASSERT_TRUE(second);
    second->activateWindow();
    QTest::keyClick(second, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
}

TEST_F(MainViewFixture, SmallMessagesShowInTheStripOverTheScoreUntilTheyEnd)
{
    ::ShowSmallMessage(L"You need to select something first!");
    ASSERT_NE(view->smallMessageView(), nullptr);
    EXPECT_EQ(view->smallMessageView()->title(), "You need to select something first!");
    EXPECT_FALSE(view->smallMessageView()->isHidden());
    ::EndSmallMessage();
    EXPECT_TRUE(view->smallMessageView()->isHidden());
}

TEST_F(MainViewFixture, TheMainMessageShowsInTheMessageBoxUntilItEnds)
{
    ::ShowMessage(L"Exporting sound file");
    ASSERT_NE(view->getChoiceBoxesView(), nullptr);
    EXPECT_EQ(view->getChoiceBoxesView()->title(), "Exporting sound file");
    EXPECT_FALSE(view->getChoiceBoxesView()->isHidden());
    ::EndMessage();
    EXPECT_TRUE(view->getChoiceBoxesView()->isHidden());
}

TEST_F(MainViewFixture, StemPreferenceReadsAnyOtherValueAsUp)
{
    view->setStemDirection(5);
    EXPECT_EQ(view->getStemDirection(), -1);
    EXPECT_EQ(::MainViewStemDirection(), -1);
    view->toggleStemDirection();
    EXPECT_EQ(view->getStemDirection(), 1);
}

namespace {

// The main view as the program assembles it, playing on the process's one
// music device: the hub's sampler on the built resource folder's bank, the
// silent pump rendering at the pace of a manual clock when the machine has
// no sound output, and the main queue pumped after each beat-timer tick.
struct MainViewPlayFixture : MainViewFixture {
    // What the device rendered; shared with its tap, which may outlive the test.
    struct Rendered {
        std::atomic<int64_t> frames{0};
        std::atomic<float> peak{0};
    };
    static constexpr uint64_t kTickNs = 8'333'333;

    TestSupport::InstalledManualClock clock;
    CantavoCore::Notation notation;
    CantavoCore::Song* song = new CantavoCore::Song; // the activity deletes it
    NotationScrollView* scroll = view->notationScrollView();
    Platform::MusicDevice& device = Platform::MusicDevice::Shared();
    std::shared_ptr<Rendered> rendered = std::make_shared<Rendered>();

    MainViewPlayFixture()
    {
        bridge.setMessagedActivity(&activity);
        bridge.setNotation(&notation);
        activity.songs.song = song;
        auto* staff = new CantavoCore::Staff(song);
        song->AppendStaff(staff);
        std::string script = "clef key 4/4";
        for (int measure = 0; measure < 12; ++measure)
            script += " q q q q |";
        TestSupport::WriteScore(*staff, script);
        staff->Reformat();
        song->SetActiveStaff(staff);
        song->layout.systemHeights = {0};
        song->RelayoutAll();
        song->SetTempoPeriod(80);
        bridge.SetCurrentSong(song);
        notation.SetSong(song);
        scroll->notationView()->setNotation(&notation);
        window->show();
        // The start screen has slid away, as after a launch: the score shows.
        view->rightPanel()->grab();
        PanelAnimator::setInstant(true);
        view->rightPanel()->closeWithAnimation();
        PanelAnimator::setInstant(false);
        device.SetTap([rendered = rendered](const float* left, const float* right, int32_t frames) {
            float peak = rendered->peak.load();
            for (int32_t i = 0; i < frames; ++i)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            rendered->peak = peak;
            rendered->frames += frames;
        });
    }
    ~MainViewPlayFixture() override
    {
        device.SetTap(nullptr);
        notation.Stop(false);
        notation.beatTimer->Stop();
        headless.mainQueue().Pump();
        scroll->notationView()->setNotation(nullptr);
        notation.ClearSong();
        bridge.SetCurrentSong(nullptr);
        bridge.setNotation(nullptr);
        bridge.setMessagedActivity(nullptr);
    }
    // One beat-timer interval; then the main queue's work, as the event loop would run it.
    void Tick()
    {
        clock.Advance(kTickNs);
        const uint64_t now = GetMilliseconds();
        ASSERT_TRUE(TestSupport::Eventually([&] { return notation.lastTick.load() == now; }));
        { PlayLockGuard finished; }
        headless.mainQueue().Pump();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MainViewPlayFixture, ASongPlaysThroughTheMusicDeviceWithTheBeatMarkerMovingAndTheViewFollowing)
{
    ASSERT_EQ(scroll->getContentXOffset(), 0);
    notation.Play(CantavoCore::kPlayModeNormal);
    ASSERT_TRUE(notation.playing.load());
    ASSERT_TRUE(TestSupport::Eventually([&] { return notation.startTime.load() != 0; }));
    NotationView* notationView = scroll->notationView();
    const std::vector<Platform::CGRect> beats = notationView->beatMarkerRects();
    // 48 beats give 49 rectangles.
    ASSERT_EQ(beats.size(), 49u);

    std::vector<Platform::CGRect> visited;
    std::vector<double> goals;
    // The scroll view animates on Qt's real clock: the ticks keep its pace,
    // so the view moves as far between two ticks as it would in the program.
    const auto began = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 1000 && notation.playing.load(); ++tick) {
        Tick();
        const auto due = began + std::chrono::nanoseconds(kTickNs * static_cast<uint64_t>(tick + 1));
        while (std::chrono::steady_clock::now() < due) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Platform::CGRect marker = notationView->beatMarker()->frame();
        if (notationView->beatMarker()->shown() && (visited.empty() || !(visited.back() == marker)))
            visited.push_back(marker);
        const double goal = scroll->getScrollGoal().x;
        if (goals.empty() ? goal != 0 : goal != goals.back())
            goals.push_back(goal);
    }
    EXPECT_FALSE(notation.playing.load()) << "the song ends by itself";
    EXPECT_FALSE(notationView->beatMarker()->shown()) << "the end hides the marker";

    // The marker stepped through the beats in order, one rectangle each,
    // up to the last beat's (the rectangle after it is never used).
    ASSERT_GE(visited.size(), 47u);
    for (size_t i = 0; i < visited.size(); ++i) {
        const size_t beat = 48 - visited.size() + i;
        EXPECT_EQ(visited[i], beats[beat]) << "beat " << beat + 1;
    }

    // The view followed: each goal lies further on, and once the scroll has
    // come to rest the last beat played is in sight.
    ASSERT_FALSE(goals.empty()) << "the play x passed three quarters of the view";
    EXPECT_TRUE(std::is_sorted(goals.begin(), goals.end()));
    EXPECT_GT(goals.front(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scroll->animating(); }, 5000));
    EXPECT_GT(scroll->getContentXOffset(), 0);
    const Platform::CGRect visible = scroll->getBoundsRect();
    const double lastBeatX = visited.back().origin.x;
    EXPECT_GE(lastBeatX, visible.origin.x);
    EXPECT_LE(lastBeatX + visited.back().size.width, visible.origin.x + visible.size.width);

    // The notes sounded through FluidSynth: the rendered sound is not silent
    // (with a bank). Without an output device the pump rendered the clock's
    // time, and the device says the score plays silently.
    EXPECT_GT(rendered->frames.load(), 0);
    if (device.HasBank()) {
        EXPECT_GT(rendered->peak.load(), 0.01f);
    } else {
        EXPECT_NE(device.Problem().find("plays silently"), std::string::npos) << device.Problem();
    }
    if (!device.HasOutputDevice()) {
        EXPECT_NE(device.Problem().find("No sound output device was found"), std::string::npos) << device.Problem();
    }
    // The first play in the process told the user; what it told is the device's problem.
    const QString message = view->smallMessageView() ? view->smallMessageView()->title() : QString();
    if (!message.isEmpty()) {
        EXPECT_EQ(message.toStdString(), device.Problem());
    }
}
