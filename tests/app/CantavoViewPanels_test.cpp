// The main view's floating panels and overlays: the panel table and its
// routing, the chord choosers' results on a song's chords and on the
// palette's, the closing on the hub's request, the choice boxes and message
// box, the small message strip, the message panel, the beat counter and the
// help panels.

#include "app/CantavoView.h"
#include "app/panes/RightPanel.h"
#include "ui/hub/ProgramHub.h"
#include "ui/widgets/PanelAnimator.h"

#include "activity/engine/Activity.h"
#include "panels/options/ScoreInformationPanel.h"
#include "panels/options/transpose/TransposePanels.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "app/widgets/BeatCounterView.h"
#include "app/widgets/MessagePanel.h"
#include "app/widgets/OSXWebView.h"
#include "app/StartUp.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "generation/panels/IdeasPanel.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/NotationScrollView.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/ViewTag.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using TestSupport::RecordingHub;

namespace {

struct PanelsFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    CantavoCore::Activity activity;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());
    // The panels the table made, by kind, with what each was opened for.
    std::vector<std::pair<std::string, CantavoView::PanelSubject>> opened;
    // The kinds whose factories have to be emptied at the end. The table is static and outlasts
    // the fixture, while the factories made here hold a pointer to it.
    std::vector<std::string> registered;

    PanelsFixture()
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
        bridge.SetCurrentActivity(&activity);
        // The start screen has slid away, as after a launch: the score and
        // what lies over it show.
        view->rightPanel()->grab();
        // Makes the closing finish at once instead of waiting for an event loop. It is switched
        // back straight after, because the setting is static and would stay on for whatever
        // follows.
        PanelAnimator::setInstant(true);
        view->rightPanel()->closeWithAnimation();
        PanelAnimator::setInstant(false);
    }
    ~PanelsFixture() override
    {
        // Emptied first, since each factory captures this fixture and must not be called once it
        // is gone.
        for (const std::string& kind : registered)
            CantavoView::registerPanelFactory(kind, {});
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
        // The view is the window's central widget and is deleted with it. The flush after it
        // clears widgets still waiting for deletion while the hub and the activity exist.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Panels of the kinds stand in for the classes that make them.
    void Register(std::initializer_list<const char*> kinds)
    {
        for (const char* kind : kinds) {
            registered.push_back(kind);
            // The kind is captured as a bare pointer, so callers have to pass constants that
            // outlive the factory, as the view's kind names do.
            CantavoView::registerPanelFactory(kind, [this, kind](const CantavoView::PanelSubject& subject) {
                // Recorded in the order of opening, together with what the panel is for, so a test
                // can check the item or chord that was passed on.
                opened.emplace_back(kind, subject);
                auto* panel = new QWidget;
                panel->setWindowTitle(QString::fromUtf8(kind));
                return panel;
            });
        }
    }
    std::vector<std::string> OpenedKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& [kind, subject] : opened)
            kinds.push_back(kind);
        return kinds;
    }
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

// ---- the panel table and routing ------------------------------------------------------------------

TEST_F(PanelsFixture, ANoteOpensThePanelOfThePartTheClickHit)
{
    Register({CantavoView::kNoteInfoPanel, CantavoView::kTieInfoPanel, CantavoView::kSlurInfoPanel,
              CantavoView::kTupletInfoPanel});
    CantavoCore::StaffItemNote note;
    struct Case {
        const char* what;
        bool tie, slur, tupletMark;
        const char* panel;
    };
    // The order of the tests on a click is what counts here: a tie wins over a slur, and a tuplet
    // mark leads to the note panel when the note has no tuplet.
    const Case cases[] = {
        {"the tie", true, false, false, CantavoView::kTieInfoPanel},
        {"the tie before the slur", true, true, false, CantavoView::kTieInfoPanel},
        {"the slur", false, true, false, CantavoView::kSlurInfoPanel},
        {"a tuplet mark without a tuplet", false, false, true, CantavoView::kNoteInfoPanel},
        {"the note itself", false, false, false, CantavoView::kNoteInfoPanel},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a size of one means exactly one panel for this call.
        opened.clear();
        // One note serves all the cases. Each round writes all three marks, so nothing selected in
        // an earlier round lingers.
        note.TieForWrite().tieSelected = c.tie;
        note.RareForWrite().hitParts[CantavoCore::kHitSlurSelected] = c.slur;
        note.RareForWrite().hitParts[CantavoCore::kHitTuplet] = c.tupletMark;
        ::ShowInfoForNoteItem(&note);
        ASSERT_EQ(opened.size(), 1u) << c.what;
        EXPECT_EQ(opened[0].first, c.panel) << c.what;
        EXPECT_EQ(opened[0].second.item, &note) << c.what;
    }
    // The panels were opened for a local note, so they close before it goes out of scope.
    view->closeAllInfoPanels();
}

TEST_F(PanelsFixture, APanelOpensAtItsSizeAndTheNewestOfAKindIsTheOnlyOneOpen)
{
    Register({CantavoView::kClefInfoPanel, CantavoView::kSymbolInfoPanel});
    window->show();
    CantavoCore::StaffItemNote item;
    ::ShowInfoForClefItem(&item);
    QPointer<QWidget> first = CantavoView::openPanel(CantavoView::kClefInfoPanel);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(600, 350));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Tool));
    ::ShowInfoForClefItem(&item);
    // The second opening closes the first panel, but its deletion is only posted. Without the
    // flush the pointer would still be set.
    Flush();
    // The earlier panel of the kind closed: it cannot go on editing an item the view forgot.
    EXPECT_FALSE(first);
    ASSERT_NE(CantavoView::openPanel(CantavoView::kClefInfoPanel), nullptr);
    ::ShowInfoForSymbolItem(&item);
    // The size belongs to the kind: the same item opens a 600 by 350 panel as a clef and a 500 by
    // 170 panel as a symbol.
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kSymbolInfoPanel)->size(), QSize(500, 170));
    view->closeAllInfoPanels();
    Flush();
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kClefInfoPanel), nullptr);
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kSymbolInfoPanel), nullptr);
}

TEST_F(PanelsFixture, AKindWithoutItsPanelClassOpensNothing)
{
    // The note panel is built: a note opens it, and it is closed here.
    CantavoCore::StaffItemNote note;
    ::ShowInfoForNoteItem(&note);
    QWidget* notePanel = CantavoView::openPanel(CantavoView::kNoteInfoPanel);
    ASSERT_NE(notePanel, nullptr);
    // Closed and flushed before the other kinds are tried, so that the scan of top-level windows
    // below cannot find the note panel.
    notePanel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ::ShowIdeasPanel();
    ::ShowMusicLibraryBrowser();
    // Holds only while no factory is registered for these kinds. The table is shared by all tests
    // in the process, so each test that fills it has to empty it again.
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kIdeasPanel), nullptr);
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kMusicLibraryBrowser), nullptr);
    // No empty window floats over the main window.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top != window.get()) << top->windowTitle().toStdString();
}

TEST_F(PanelsFixture, TheScoreOptionsAndTheScoreTransposePanelOpenForTheCurrentSong)
{
    ::ShowInfoForScore();
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kScoreInfoPanel), nullptr); // no song, no panel
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    window->show();
    ::ShowInfoForScore();
    auto* options = dynamic_cast<ScoreInformationPanel*>(CantavoView::openPanel(CantavoView::kScoreInfoPanel));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->score()->song(), &song);
    // Task 70's opener.
    ::ShowScoreTransposePanel(&song);
    QWidget* transpose = CantavoView::openPanel(CantavoView::kScoreTransposePanel);
    ASSERT_NE(dynamic_cast<ScoreTransposePanel*>(transpose), nullptr);
    EXPECT_EQ(transpose->size(), QSize(500, 300));
    // The song is a local variable. The panels showing it are closed and deleted and the hub lets
    // go of it before it is destroyed.
    options->close();
    transpose->close();
    Flush();
    bridge.SetCurrentSong(nullptr);
}

TEST_F(PanelsFixture, TheIdeasPanelOpensThroughThePanelTableAndEscapeClosesIt)
{
    RegisterPanelClasses();
    registered.push_back(CantavoView::kIdeasPanel);
    // Every class the start registers goes again, the music library's too:
    // a later test expects no panel class of its own.
    struct Unregister {
        // Run from a destructor, so the table is emptied even when a failed assertion leaves the
        // test early.
        ~Unregister() { UnregisterPanelClasses(); }
    } unregister;
    window->show();
    ::ShowIdeasPanel();
    QPointer<QWidget> panel = CantavoView::openPanel(CantavoView::kIdeasPanel);
    ASSERT_TRUE(panel);
    EXPECT_NE(dynamic_cast<IdeasPanel*>(panel.data()), nullptr);
    EXPECT_EQ(panel->size(), QSize(620, 500));
    EXPECT_TRUE(panel->isVisible());
    // A second request makes a new panel in place of the first.
    ::ShowIdeasPanel();
    Flush();
    EXPECT_FALSE(panel);
    // The pointer became null with the first panel, so it is set again to follow the new one.
    panel = CantavoView::openPanel(CantavoView::kIdeasPanel);
    ASSERT_TRUE(panel);
    // The key goes straight to the panel, whatever widget has the focus.
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(panel);
}

TEST_F(PanelsFixture, TheFindPassagePanelOpensForTheCurrentSongAtItsSize)
{
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    QPointer<QWidget> panel = view->findPassage();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->size(), QSize(600, 330));
    // The returned widget is the one in the panel table, so closing by kind reaches it as well.
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kFindPassagePanel), panel.data());
    panel->close();
    Flush();
}

TEST_F(PanelsFixture, TheHubsClosingRequestsReachTheViewsPanels)
{
    // Text, rest and chord root are kinds that a request to close the info panels reaches, while
    // the ideas panel is the counterexample that stays open.
    Register({CantavoView::kTextInfoPanel, CantavoView::kRestInfoPanel, CantavoView::kChordRootPanel,
              CantavoView::kIdeasPanel});
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    auto* chord = new CantavoCore::ChordObject(1);
    chord->SetSong(&song);
    // With a single chord in the list, the first and the last are the same object.
    song.chords.firstChord = song.chords.lastChord = chord;
    CantavoCore::StaffItemNote item;
    ::ShowInfoForTextItem(&item);
    ::ShowInfoForRestItem(&item);
    ::ShowIdeasPanel();
    ::ShowChordRootChooserForChord(chord);
    // Opening the chooser is what makes the view remember the chord. Closing the info panels makes
    // it forget, as checked further down.
    EXPECT_EQ(view->chordToAlter(), chord);
    ::CloseTextInfoPanels();
    Flush();
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kTextInfoPanel), nullptr);
    // The text request is narrow: the rest panel opened beside it is still there.
    EXPECT_NE(CantavoView::openPanel(CantavoView::kRestInfoPanel), nullptr);
    ::CloseAllInfoPanels();
    Flush();
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kRestInfoPanel), nullptr);
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kChordRootPanel), nullptr);
    EXPECT_EQ(view->chordToAlter(), nullptr);
    // The ideas panel is no item panel: only closing every panel closes it.
    EXPECT_NE(CantavoView::openPanel(CantavoView::kIdeasPanel), nullptr);
    view->closeAllOpenPanels();
    Flush();
    EXPECT_EQ(CantavoView::openPanel(CantavoView::kIdeasPanel), nullptr);
}

// ---- chord chooser results ------------------------------------------------------------------------

namespace {

struct ChordsFixture : PanelsFixture {
    CantavoCore::Song song;
    CantavoCore::ChordObject* first = new CantavoCore::ChordObject(1);
    CantavoCore::ChordObject* second = new CantavoCore::ChordObject(1);
    CantavoCore::ChordObject* third = new CantavoCore::ChordObject(1);

    ChordsFixture()
    {
        Register({CantavoView::kChordRootPanel, CantavoView::kChordTypePanel, CantavoView::kChordPatternPanel});
        for (CantavoCore::ChordObject* chord : {first, second, third}) {
            chord->SetChord(15, 1);
            chord->SetSong(&song);
        }
        // The list is linked by hand as first, second, third. Both ends have to be set along with
        // the links between them.
        song.chords.firstChord = first;
        first->next = second;
        second->next = third;
        song.chords.lastChord = third;
        bridge.SetCurrentSong(&song);
    }
    // The song belongs to this derived fixture and is destroyed before the base destructor runs,
    // so the panels must close here.
    ~ChordsFixture() override { view->closeAllInfoPanels(); }

    // What a chord like these becomes with the chord tool alone.
    static int RootByTool(int pitch)
    {
        // A separate chord outside the song, starting from the same values, goes through the tool
        // itself. The expected root is thus computed and not written down as a number.
        CantavoCore::ChordObject chord(1);
        chord.SetChord(15, 1);
        chord.ApplyChordTool(1, pitch);
        return chord.GetRoot();
    }
    // The same start, but through SetRoot. The two ways are kept apart because a palette chord is
    // expected to follow this one and the song's selected chords the tool.
    static int RootBySetter(int pitch)
    {
        CantavoCore::ChordObject chord(1);
        chord.SetChord(15, 1);
        chord.SetRoot(pitch);
        return chord.GetRoot();
    }
};

} // namespace

TEST_F(ChordsFixture, ARootChosenForASongsChordChangesOnlyTheSelectedChords)
{
    second->Select();
    third->Select();
    ::ShowChordRootChooserForChord(first);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second.chord, first);
    const int before = first->GetRoot();
    // Guards the test: if 31 gave the root the chords already have, an unchanged first chord would
    // prove nothing.
    ASSERT_NE(RootByTool(31), before);
    // The chooser was opened for the first chord, which is not selected. For a song's chord the
    // selection alone decides, so the second and third change and the first does not.
    view->setChosenChordRoot(31);
    EXPECT_EQ(first->GetRoot(), before);
    EXPECT_EQ(second->GetRoot(), RootByTool(31));
    EXPECT_EQ(third->GetRoot(), RootByTool(31));
    view->setChosenChordType(2);
    EXPECT_EQ(first->GetType(), 1);
    EXPECT_EQ(second->GetType(), 2);
}

TEST_F(ChordsFixture, APaletteChordChosenForChangesItselfAndTheSelectedChords)
{
    auto* palette = new CantavoCore::ChordObject(1);
    palette->SetChord(15, 1);
    activity.playBar.chordPalette.push_back(palette);
    second->Select();
    ::ShowChordRootChooserForChord(palette);
    const int before = first->GetRoot();
    ASSERT_NE(RootBySetter(38), before);
    // One choice takes two ways: the palette chord gets the root by the setter and the selected
    // second chord by the tool, while the unselected first chord keeps its own.
    view->setChosenChordRoot(38);
    EXPECT_EQ(palette->GetRoot(), RootBySetter(38));
    EXPECT_EQ(second->GetRoot(), RootByTool(38));
    EXPECT_EQ(first->GetRoot(), before);
    ::ShowChordPatternChooserForChord(palette);
    view->setChosenPlayPattern(215);
    EXPECT_EQ(palette->GetPlayPattern(), 215);
    EXPECT_EQ(second->GetPlayPattern(), 215);
    // A pattern chosen for a palette chord also becomes the song's default while a song is
    // current.
    EXPECT_EQ(song.chords.defaultPlayPattern, 215);
    // The test made this chord, so it takes it off the palette before freeing it.
    activity.playBar.chordPalette.clear();
    delete palette;
}

TEST_F(ChordsFixture, AChordFreedWhileItsChooserWasOpenIsNeverTouched)
{
    third->Select();
    const int before = first->GetRoot();
    ::ShowChordRootChooserForChord(second);
    // A chord put at the same beat replaces and frees it, with the chooser open.
    first->next = third;
    // The chord is already unlinked, as the line above joins the first to the third. The delete
    // happens with the chooser still open, which is the case under test.
    delete second;
    second = nullptr;
    // The view has let go of the freed chord by itself, without the chooser closing. The choices
    // below must find nothing there and go to the selected third chord only.
    EXPECT_EQ(view->chordToAlter(), nullptr);
    view->setChosenChordRoot(31);
    view->setChosenChordType(3);
    view->setChosenPlayPattern(213);
    // Matching to a model is tried as well with no chord to alter, and the third chord must still
    // have type 3 afterwards.
    CantavoCore::ChordObject model(2);
    view->alterChosenChordsToMatch(model);
    // Only the song's selection changed.
    EXPECT_NE(third->GetRoot(), before);
    EXPECT_EQ(third->GetType(), 3);
    EXPECT_EQ(first->GetRoot(), before);
}

// ---- choice boxes and message box ----------------------------------------------------------------

TEST_F(PanelsFixture, TheChoiceBoxesTakeTheirSizeFromTheNumberOfLabels)
{
    struct Case {
        int labels;
        QSize size;
    };
    // 60 more a row of four: thirteen to twenty labels get their rows too.
    const Case cases[] = {{1, {564, 180}},  {3, {564, 180}},  {4, {574, 180}},  {5, {574, 240}},
                          {8, {574, 240}},  {9, {574, 300}},  {12, {574, 300}}, {13, {574, 360}},
                          {16, {574, 360}}, {17, {574, 420}}, {20, {574, 420}}, {25, {574, 420}},
                          {0, {574, 180}}};
    for (const Case& c : cases) {
        // The height is 180 for the first row and 60 for each further one: thirteen labels need
        // four rows, so 180 + 3 * 60 = 360. The width is 564 for one to three labels and 574
        // otherwise, also for none.
        std::vector<std::wstring> labels;
        for (int i = 0; i < c.labels; ++i)
            labels.push_back(L"Box " + std::to_wstring(i + 1));
        ::CreateChoiceBoxes(labels);
        ChoiceBoxesView* boxes = view->getChoiceBoxesView();
        ASSERT_NE(boxes, nullptr) << c.labels;
        EXPECT_EQ(boxes->size(), c.size) << c.labels;
        // The count is that of the labels given, even past the limit: 25 labels report 25 although
        // box 21 does not exist.
        EXPECT_EQ(boxes->getBoxCount(), c.labels);
        // Twenty boxes at most, tagged 7654 + n, the last inside the panel.
        if (c.labels > 0) {
            // Boxes are numbered from 1, so the last one is the label count capped at twenty.
            OSXChoiceButton* last = boxes->box(std::min(c.labels, 20));
            ASSERT_NE(last, nullptr) << c.labels;
            EXPECT_LE(last->geometry().bottom(), boxes->height()) << c.labels;
        }
        // The number after the last gives null. With no labels that is already box 1.
        EXPECT_EQ(boxes->box(std::min(c.labels, 20) + 1), nullptr) << c.labels;
    }
    Flush();
}

// The boxes stand over the visible score, never under its scroll bars,
// whatever the window's height; a tall window keeps their usual place.
TEST_F(PanelsFixture, TheChoiceBoxesStayClearOfTheScoresScrollBars)
{
    window->show();
    struct Case {
        QSize window;
        int labels;
    };
    const Case cases[] = {{{1000, 700}, 4}, {{1000, 600}, 4}, {{800, 560}, 9}, {{1400, 1000}, 4}, {{900, 900}, 12}};
    for (const Case& c : cases) {
        window->resize(c.window);
        // Lets the resize and the layout it causes take effect before any geometry is read.
        QCoreApplication::processEvents();
        std::vector<std::wstring> labels;
        for (int i = 0; i < c.labels; ++i)
            labels.push_back(L"Box " + std::to_wstring(i + 1));
        ::CreateChoiceBoxes(labels);
        ::ShowChoiceBoxes();
        ChoiceBoxesView* boxes = view->getChoiceBoxesView();
        ASSERT_NE(boxes, nullptr);
        NotationScrollView* scroll = view->notationScrollView();
        // The boxes are a child of the scroll view, as is its viewport, so the two rectangles
        // share one coordinate system and can be compared directly.
        const QRect visible = scroll->viewport()->geometry();
        // A precondition of the case: a panel larger than the visible score could not be contained
        // in it.
        ASSERT_TRUE(visible.height() >= boxes->height() && visible.width() >= boxes->width()) << "room for the panel";
        EXPECT_TRUE(visible.contains(boxes->geometry())) << c.window.width() << "x" << c.window.height();
        for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
            if (bar->isVisible()) {
                EXPECT_FALSE(bar->geometry().intersects(boxes->geometry())) << c.window.width() << "x" << c.window.height();
            }
        }
        // The usual place begins at 400, so four labels with their height of 180 need 580 visible,
        // and twelve labels with 300 need 700. Below that the panel is moved and only the
        // containment is checked.
        if (visible.height() >= 400 + boxes->height()) {
            EXPECT_EQ(boxes->pos(), QPoint(100, 400)) << "room enough: the usual place";
        }
        // A window made smaller afterwards takes the panel along.
        window->resize(c.window.width(), c.window.height() - 60);
        QCoreApplication::processEvents();
        // The shrunken window may leave less height than the panel needs. Only then may it stick
        // out.
        EXPECT_TRUE(scroll->viewport()->geometry().contains(boxes->geometry()) ||
                    scroll->viewport()->height() < boxes->height());
    }
    // A panel the user dragged stays where it was put while the window
    // changes, as long as it fits.
    window->resize(1000, 700);
    QCoreApplication::processEvents();
    ChoiceBoxesView* boxes = view->getChoiceBoxesView();
    ASSERT_NE(boxes, nullptr);
    // Stands in for a drag by the user. After the small resize, neither the layout nor showing the
    // boxes again may send the panel back to its usual place.
    boxes->move(20, 30);
    window->resize(1000, 680);
    QCoreApplication::processEvents();
    ::ShowChoiceBoxes();
    EXPECT_EQ(boxes->pos(), QPoint(20, 30));
    Flush();
}

TEST_F(PanelsFixture, TheThirteenthAndTwentiethBoxesAnswer)
{
    window->show();
    std::vector<std::wstring> labels;
    for (int i = 0; i < 20; ++i)
        labels.push_back(L"Box " + std::to_wstring(i + 1));
    ::CreateChoiceBoxes(labels);
    ::ShowChoiceBoxes();
    ChoiceBoxesView* boxes = view->getChoiceBoxesView();
    ASSERT_NE(boxes, nullptr);
    // With four boxes to a row, 13 opens the fourth row and 20 ends the fifth, so these are the
    // first and last of the rows beyond twelve.
    for (int n : {13, 20}) {
        // The point is in the button's own coordinates, so the click lands near its top left
        // corner.
        QTest::mouseClick(boxes->box(n), Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(boxes->getChosenBox(), n);
        // The choice must reach the activity as well as the view. The cast matches the unsigned
        // type kept there.
        EXPECT_EQ(activity.answerBoxes.chosenBox, static_cast<uint32_t>(n));
    }
    Flush();
}

TEST_F(PanelsFixture, ArrowKeysMoveAStickyChoiceInsteadOfTheScore)
{
    ::CreateChoiceBoxes({L"1", L"2", L"3", L"4", L"5", L"6"});
    ChoiceBoxesView* boxes = view->getChoiceBoxesView();
    ::SetChoiceBoxesStickyState(true);
    // Six labels make rows of four and two. From box 2 the key goes one row on, to 2 + 4 = 6. A
    // further step would need box 10, which does not exist, so the choice stays.
    boxes->selectBox(2);
    ::HandleArrowKey(31);
    EXPECT_EQ(boxes->getChosenBox(), 6);
    // Nothing to move to: the key goes on to the score, which there is none of.
    ::HandleArrowKey(31);
    EXPECT_EQ(boxes->getChosenBox(), 6);
    Flush();
}

TEST_F(PanelsFixture, TheCorrectBoxIsMarkedAndAWrongChoiceToo)
{
    ::CreateChoiceBoxes({L"major", L"minor", L"diminished", L"augmented"});
    ChoiceBoxesView* boxes = view->getChoiceBoxesView();
    // The states belong to boxes 1 to 4 in order, so box n is read at index n - 1. A chosen value
    // of 0 stands for no choice, and a correct value of 9 lies beyond the last box, so no box is
    // marked as correct.
    struct Case {
        int chosen;
        int correct;
        int states[4];
    };
    const Case cases[] = {
        {3, 2, {0, OSXChoiceButton::kCorrect, OSXChoiceButton::kDepressed | OSXChoiceButton::kIncorrect, 0}},
        {2, 2, {0, OSXChoiceButton::kDepressed | OSXChoiceButton::kCorrect, 0, 0}},
        {0, 4, {0, 0, 0, OSXChoiceButton::kCorrect}},
        {1, 9, {OSXChoiceButton::kDepressed | OSXChoiceButton::kIncorrect, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ::EnableChoiceBoxes();
        // The view is reused for all the cases. The earlier choice and marks are cleared first, or
        // they would show up in the next row's states.
        boxes->unselectChosenBox();
        boxes->selectBox(c.chosen);
        ::ShowCorrectChoiceBox(c.correct);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(boxes->box(n)->choiceState(), c.states[n - 1]) << c.chosen << " " << c.correct << " box " << n;
    }
    // Matching gives the number of the box counted from 1, with 0 for no match, and it
    // distinguishes upper and lower case.
    EXPECT_EQ(::GetNumberOfMatchingBox(L"diminished"), 3);
    EXPECT_EQ(::GetNumberOfMatchingBox(L"Diminished"), 0);
    // Only answer boxes match: neither the untitled close button nor the
    // practice materials button.
    EXPECT_EQ(::GetNumberOfMatchingBox(L""), 0);
    EXPECT_EQ(::GetNumberOfMatchingBox(L"Change practice choices"), 0);
}

TEST_F(PanelsFixture, TheActivitysMessageShowsOverTheScoreUntilItEnds)
{
    window->show();
    ::ShowMessage(L"Play the melody you hear.");
    // The message is shown by the same view class as the choice boxes, so the calls that show,
    // hide and remove those act on it too.
    ChoiceBoxesView* message = view->getChoiceBoxesView();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->parentWidget(), static_cast<QWidget*>(view->notationScrollView()));
    EXPECT_EQ(message->geometry(), QRect(0, 0, 600, 110));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->title(), "Play the melody you hear.");
    ::ShowMessage(L"");
    // An empty text only hides the overlay. The view still has it, which is why it can be moved
    // and shown again below.
    EXPECT_FALSE(message->isVisible());
    ::SetMessageBoxPosition(40, 70);
    EXPECT_EQ(message->geometry(), QRect(40, 70, 600, 110));
    ::ShowChoiceBoxes();
    EXPECT_TRUE(message->isVisible());
    ::HideChoiceBoxes();
    EXPECT_FALSE(message->isVisible());
    ::RemoveChoiceBoxes();
    EXPECT_EQ(view->getChoiceBoxesView(), nullptr);
    // Forwarding without an overlay does nothing.
    ::ShowCorrectChoiceBox(1);
    ::EnableChoiceBoxes();
    EXPECT_EQ(::GetNumberOfMatchingBox(L"x"), 0);
    Flush();
}

TEST_F(PanelsFixture, SmallMessagesShowInTheStripOverTheScore)
{
    window->show();
    ::ShowSmallMessage(L"You need to select something first!");
    SmallMessageView* strip = view->smallMessageView();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->title(), "You need to select something first!");
    // The width follows the main view at half of it, while 40 is the height for a single line.
    EXPECT_EQ(strip->size(), QSize(view->width() / 2, 40));
    // An empty text keeps the one shown.
    ::ShowSmallMessage(L"");
    EXPECT_EQ(strip->title(), "You need to select something first!");
    ::EndSmallMessage();
    EXPECT_FALSE(strip->isVisible());
    ::ShowSmallMessage(L"Again");
    // Ending a message hides the strip without deleting it, so the next message appears in the
    // same widget.
    EXPECT_EQ(view->smallMessageView(), strip);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->height(), 40);
    // A message longer than the strip is wide wraps, and the strip grows
    // until every line shows whole; a short one makes it one line again.
    const std::wstring tapping =
        L"Use any pair of letter keys in the middle row to tap the desired rhythm for the active staff's melody";
    ::ShowSmallMessage(tapping);
    const QLabel* line = strip->findChild<QLabel*>();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->text(), QString::fromStdWString(tapping));
    // Checks the premise first: laid out on one line the text is wider than the label. Otherwise
    // the height checks below would say nothing about wrapping.
    EXPECT_GT(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << "it wraps";
    // heightForWidth gives the height that the wrapped text needs at the label's present width, so
    // a smaller label would cut off lines.
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "every line shows";
    EXPECT_TRUE(strip->rect().contains(line->geometry()));
    EXPECT_GT(strip->height(), 40);
    ::ShowSmallMessage(L"Again");
    EXPECT_EQ(strip->height(), 40);
}

TEST_F(PanelsFixture, TheMilestoneGoesWhenAsked)
{
    auto* milestone = new QWidget(static_cast<QWidget*>(view->notationScrollView()));
    // The view finds the milestone by this tag and not by a pointer, so a plain widget carrying it
    // will do.
    ViewTag::Set(milestone, 848);
    QPointer<QWidget> kept = milestone;
    view->removeMilestone();
    Flush();
    EXPECT_FALSE(kept);
    // Asking again with no milestone left must simply do nothing.
    view->removeMilestone();
}

// ---- message panel --------------------------------------------------------------------------------

TEST_F(PanelsFixture, TheMessagePanelShowsOneTextWithItsHintAndEscapeClosesIt)
{
    window->show();
    ::ShowMessagePanel(L"You need to keep at least one staff!");
    QPointer<MessagePanel> first = view->messagePanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(first->contentView()->messageLabel()->text(), "You need to keep at least one staff!");
    EXPECT_EQ(first->contentView()->hintLabel()->text(), "esc closes this window");
    // A second text replaces the first: no texts drawn over each other.
    first->setMessage(QStringLiteral("Second"));
    // Exactly two labels, the message and the hint: setMessage has to reuse its label, as an added
    // one would make three.
    EXPECT_EQ(first->findChildren<NSLabel*>().size(), 2);
    EXPECT_EQ(first->contentView()->messageLabel()->text(), "Second");
    // A new message closes the earlier panel.
    ::ShowMessagePanel(L"No microphone was found.");
    Flush();
    EXPECT_FALSE(first);
    // The view now points to the new panel, so the pointer is fetched again before Escape is tried
    // on it.
    QPointer<MessagePanel> second = view->messagePanel();
    ASSERT_TRUE(second);
    second->activateWindow();
    QTest::keyClick(second, Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(second);
}

TEST_F(PanelsFixture, TheUpdateChecksTextFitsTheMessagePanel)
{
    ::ShowMessagePanel(L"An update is available at Quillon. To get it, download the program again from the "
                       L"installers page of the Quillon web site. Your personal data will not be affected.");
    MessagePanel* panel = view->messagePanel();
    ASSERT_NE(panel, nullptr);
    NSLabel* message = panel->contentView()->messageLabel();
    // The height that the wrapped text needs at the label's actual width. If it exceeded the
    // label's height, the end of this long text would be cut off.
    const int needed = message->heightForWidth(message->width());
    EXPECT_LE(needed, message->height());
    // It ends above the hint.
    EXPECT_LE(message->y() + message->height(), panel->contentView()->hintLabel()->y());
    view->dismissMessagePanel();
    Flush();
}

// ---- beat counter ---------------------------------------------------------------------------------

TEST_F(PanelsFixture, OneBeatCounterIsMadeAndTheHandleOfAnotherDoesNothing)
{
    BeatCounterHandle counter = ::CreateBeatCounter(3);
    ASSERT_NE(counter, nullptr);
    BeatCounterView* made = view->beatCounter();
    // The handle is the address of the view's own counter, which is how the bridge functions can
    // tell it from another one.
    EXPECT_EQ(counter, made);
    EXPECT_EQ(ViewTag::Find(view, 501), made);
    // The window is not shown in this test, so isVisible would be false throughout. isVisibleTo
    // asks whether the counter would show if the view did.
    EXPECT_FALSE(made->isVisibleTo(view));
    // A second request makes no second counter. It returns the same handle and only changes the
    // beats in a measure from 3 to 6.
    EXPECT_EQ(::CreateBeatCounter(6), counter);
    EXPECT_EQ(made->beatsPerMeasure(), 6);
    ::BeatCounterBegin(counter, 6, false);
    EXPECT_TRUE(made->isVisibleTo(view));
    ::AdvanceBeatCounterOf(counter);
    // Beginning leaves the beat at 0, so the first advance gives 1.
    EXPECT_EQ(made->currentBeat(), 1);
    // A handle to a counter that is not this view's moves nothing.
    BeatCounterView other(QRect(0, 0, 200, 50));
    // The other counter is begun so that it could advance. Its beat staying at 0 is then due to
    // the handle being refused.
    other.begin(4, false);
    ::AdvanceBeatCounterOf(&other);
    ::HideBeatCounterOf(&other);
    EXPECT_EQ(other.currentBeat(), 0);
    EXPECT_TRUE(made->isVisibleTo(view));
    ::HideBeatCounterOf(counter);
    EXPECT_FALSE(made->isVisibleTo(view));
    ::AdvanceBeatCounterOf(counter);
    // Advancing a hidden counter has no effect: the beat remains 1 instead of going to 2.
    EXPECT_EQ(made->currentBeat(), 1);
}

// ---- help panels ----------------------------------------------------------------------------------

TEST_F(PanelsFixture, TheInstructionsCommandOpensThisEditionsManual)
{
    QPointer<OSXWebView> first = view->showInstructions();
    ASSERT_TRUE(first);
    // Only the end of the path is compared, because the resource directory in front of it depends
    // on the build.
    EXPECT_TRUE(first->fileURL().toLocalFile().endsWith("MVManual/index.htm"));
    // Reads the text from the browser, which shows that the page was really loaded and not just
    // named.
    EXPECT_TRUE(first->browser()->toPlainText().contains("Melvane"));
    // The edition's page, whatever page the activity names.
    ::ShowInstructions("Intervals");
    Flush();
    EXPECT_FALSE(first);
    // Opening the manual again replaced the first panel, so the current one is taken from the
    // table by its kind.
    auto* second = static_cast<OSXWebView*>(CantavoView::openPanel(CantavoView::kInstructionsPanel));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->fileURL().toLocalFile().endsWith("MVManual/index.htm"));
    second->close();
    Flush();
}

TEST_F(PanelsFixture, TheHubShowsAndHidesThePracticeMaterialsOfTheChoiceBoxes)
{
    ProgramHub hub;
    // Without choice boxes there is nothing to show or hide.
    hub.SetPracticeMaterialsHidden(false);
    EXPECT_EQ(view->getChoiceBoxesView(), nullptr);
    // Unlike the hub's request above, this call creates the choice boxes when there are none, with
    // the button already hidden.
    view->hidePracticeMaterialsButton();
    ChoiceBoxesView* boxes = view->getChoiceBoxesView();
    ASSERT_NE(boxes, nullptr);
    EXPECT_TRUE(boxes->practiceMaterialsHidden());
    // Now that the boxes exist, the hub's request reaches them. It is tried in both directions, so
    // a call that only hides or only shows would fail.
    hub.SetPracticeMaterialsHidden(false);
    EXPECT_FALSE(boxes->practiceMaterialsHidden());
    hub.SetPracticeMaterialsHidden(true);
    EXPECT_TRUE(boxes->practiceMaterialsHidden());
}
