// The notation view's input on the offscreen platform: one click entering a
// quarter note that sounds until the release, the double-click sequence as Qt
// delivers it, the redraw every fifth drag event, the "Listening options"
// menu after a still press of one second, the text tool's click, the edit
// actions, the item panels, the staff alerts, the shift state and the scroll
// view handing its viewport's presses on at document points.

#include "notation/ui/NotationView.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationScrollView.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Each test starts from a shown 900 by 400 view over a one-staff song that has been laid out and
// drawn once. Tests send Qt events or call the view directly, then read the effect from the
// bridge's call list, the sampler's log, the notation or the song. Members are destroyed in
// reverse order, so the notation goes before the activity that owns the song, and the bridge goes
// last.
struct NotationViewInput : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    TestSupport::LoggingSampler sampler;
    Activity activity; // owns the song
    Notation notation;
    // Held here as a plain pointer for the tests; the constructor hands it to the activity, so
    // nothing in the fixture may delete it.
    Song* song = new Song;
    Staff* staff = nullptr;
    std::unique_ptr<NotationView> view;

    // The order matters: the staff is filled and laid out before the notation gets the song, and
    // the notation is drawn before the view is made, because the tests take their click points
    // from drawn frames.
    NotationViewInput()
    {
        bridge.SetCurrentActivity(&activity);
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        // Queued tasks stay in the queue for the test to read.
        bridge.Script("GetActivityTaskTimer", static_cast<AppEngine::Timer*>(nullptr));
        activity.songs.song = song;
        staff = new Staff(song);
        song->AppendStaff(staff);
        // Two bars of four quarters each. The tests compare against counts taken at their start,
        // not against a fixed eight.
        TestSupport::WriteScore(*staff, "clef key 4/4 q q q q | q q q q |");
        staff->Reformat();
        song->SetActiveStaff(staff);
        // One system at the top: the staff's lines lie at y 6 to 54.
        song->layout.systemHeights = {0};
        song->RelayoutAll();
        notation.SetSong(song);
        // A drawing pass gives the items the drawn frames hit tests use.
        Platform::RecordingContext context;
        // Declared after the context it points to, so it is undone first when the constructor
        // ends.
        Platform::ScopedCurrentContext current(&context);
        // The area is much larger than the view, so items to the right of the 900 visible units
        // are within the drawn rectangle too.
        notation.Draw({{0, 0}, {4000, 2000}});
        view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {900, 400}});
        view->setNotation(&notation);
        view->show();
        // Drops the calls made during set-up, so the counts in a test hold only what the test
        // itself caused.
        bridge.ClearCalls();
    }
    // The view goes first, while the notation it was given is still whole. The notation then lets
    // go of the song before the activity that owns it is stopped. A test may have reset the view
    // already; a second reset does nothing.
    ~NotationViewInput() override
    {
        view.reset();
        notation.ClearSong();
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }
    // Sets the answers the bridge gives when asked for the tool and its set; they hold until the
    // next call. With 0 and 0 a press selects, drags or waits for the menu instead of entering a
    // note.
    void Tool(ToolID tool, ToolSetID set)
    {
        bridge.Script("GetSelectedTool", int32_t{tool});
        bridge.Script("GetSelectedToolSet", int32_t{set});
    }
    // The staff's middle line, in view units (the view shows document units at 1:1).
    int MiddleLineY() const { return staff->yPosition - 70; }
    // An x 40 units right of the left edge of the last item's drawn frame. It is worked out afresh
    // on each call, so it moves when the staff's last item changes.
    int EndX() const { return static_cast<int>(staff->lastItem->Marks().frameRect.origin.x) + 40; }
    // The outer loop walks the staff's items and the inner one the chord hanging from each,
    // beginning with the item itself. A lone note counts 1, a chord of two counts 2, and clefs or
    // barlines add 0.
    int CountNotes() const
    {
        int n = 0;
        for (const StaffItem* item = staff->firstItem; item; item = item->next)
            for (const StaffItem* member = item; member; member = member->GetNextInChord())
                n += member->kind == kStaffItemNote;
        return n;
    }
    // Gives the staff's own item, not a copy, so the pointer must not be read after that note is
    // deleted. Null when the staff has no note.
    StaffItem* FirstNote() const
    {
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            if (item->kind == kStaffItemNote)
                return item;
        return nullptr;
    }
    // Finds an edit action by its exact label and gives null when none matches, so a label changed
    // in the view has to be changed in these tests as well.
    QAction* Action(const QString& text) const
    {
        for (QAction* action : view->editActions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

} // namespace

// ---- entering notes with real events --------------------------------------------------------------

TEST_F(NotationViewInput, OneClickEntersAQuarterNoteThatSoundsUntilTheRelease)
{
    Tool(kToolQuarterNote, kToolSetNoteRest);
    const int before = CountNotes();
    const QPoint at(EndX(), MiddleLineY());

    // The note is entered and starts to sound on the press alone. The log holds no stop yet,
    // because the button is still down.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(CountNotes(), before + 1);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1"}));
    EXPECT_EQ(view->getTouchCount(), 1);

    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1", "stop #1"}));
    EXPECT_EQ(view->getTouchCount(), 0);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 1u);
    EXPECT_EQ(notation.currentItem, nullptr);
}

TEST_F(NotationViewInput, ADoubleClickWithTheNoteToolLeavesNoNoteSounding)
{
    Tool(kToolQuarterNote, kToolSetNoteRest);
    const int before = CountNotes();
    // Press, release, double click, release: two presses reach the
    // controller, the second release is the double click.
    QTest::mouseDClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(EndX(), MiddleLineY()));

    EXPECT_EQ(CountNotes(), before + 2) << "the second press adds a note to the first one's chord";
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1", "stop #1", "start 71 #2", "stop #2"}));
    EXPECT_EQ(notation.currentItem, nullptr) << "the double click ends the gesture";
    EXPECT_EQ(view->getTouchCount(), 0);
}

TEST_F(NotationViewInput, DoubleClickANoteDeleteItAndPressAgain)
{
    Tool(0, 0);
    StaffItem* note = FirstNote();
    ASSERT_NE(note, nullptr);
    // A little inside the frame's top left corner, so that the hit test finds the note and not its
    // edge.
    const QPoint at(static_cast<int>(note->Marks().frameRect.origin.x + 4), static_cast<int>(note->Marks().frameRect.origin.y + 6));
    QTest::mouseDClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(bridge.CountOf("ShowInfoForNoteItem"), 1u) << "the double click opened the note's panel";
    EXPECT_EQ(notation.currentItem, nullptr);
    // Delete works on the selection, so the step below depends on the double click having left the
    // note selected.
    ASSERT_TRUE(note->flags & kItemSelected);

    Action(QStringLiteral("Delete"))->trigger();
    // From here on the old pointer serves only as an address to compare with; it is not read.
    EXPECT_NE(FirstNote(), note);
    // A freed note would be read here (the sanitizer build sees it).
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(EndX(), MiddleLineY()));
    EXPECT_EQ(notation.currentItem, nullptr);
}

// ---- drags, the press-and-hold menu ------------------------------------------------------------------

TEST_F(NotationViewInput, EveryFifthDragEventAsksForARedraw)
{
    Tool(0, 0);
    int redraws = 0;
    // The table is given a plain pointer while this unique_ptr keeps ownership, so the listener
    // has to be removed from the table before the test ends.
    std::unique_ptr<AppEngine::ListenerBase> counter(AppEngine::MakeListener([&redraws] { ++redraws; }));
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventRedrawNotation, counter.get());

    const Platform::CGPoint start{static_cast<double>(EndX()), 20};
    view->mouseDown(start, {}, Qt::NoModifier);
    std::vector<int> after;
    for (int i = 1; i <= 11; ++i) {
        view->mouseDragged({start.x + i, start.y + i}, Qt::NoModifier);
        // The redraw event arrives through the main queue. Pumping after each drag ties every
        // count to the drag that caused it.
        headless.mainQueue().Pump();
        after.push_back(redraws);
    }
    EXPECT_EQ(after, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3})) << "the 1st, 6th and 11th drag events";
    EXPECT_TRUE(notation.selectionRectShown);
    // The last drag lies at start.x + 11, so the rectangle is 11 wide.
    EXPECT_EQ(notation.selectionRect.size.width, 11);

    // Set by hand to act as a drawing pass. It stays set through the Pump, so a redraw posted by
    // the drag would still be counted below.
    notation.drawing = true;
    view->mouseDown(start, {}, Qt::NoModifier);
    view->mouseDragged({start.x + 1, start.y}, Qt::NoModifier);
    headless.mainQueue().Pump();
    notation.drawing = false;
    EXPECT_EQ(redraws, 3) << "no redraw is asked for inside a drawing pass";
    view->mouseUp(start, 1, Qt::NoModifier);
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventRedrawNotation, counter.get());
}

TEST_F(NotationViewInput, AStillPressOnEmptyScoreOpensListeningOptionsAfterOneSecond)
{
    Tool(0, 0);
    const QPoint empty(EndX() + 200, 20);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_TRUE(view->pressAndHoldPending());
    // qWait runs the event loop, so the timer can fire. The two waits look at 600 ms and at about
    // 1300 ms, leaving a margin on both sides of the one second.
    QTest::qWait(600);
    EXPECT_EQ(view->contextMenu(), nullptr) << "not before the second has passed";
    QTest::qWait(700);
    QMenu* menu = view->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Listening options"));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Set to play from here"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Set to play from beginning"));
    EXPECT_TRUE(menu->actions()[0]->shortcut().isEmpty());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, empty);

    song->chords.currentBeat = 3;
    // Cleared before the actions run, so that the 1 checked below comes from them and not from
    // building the score.
    song->changed = 0;
    menu->actions()[1]->trigger();
    EXPECT_EQ(song->playback.playFromBeat, 1);
    menu->actions()[0]->trigger();
    EXPECT_EQ(song->changed, 1);
    menu->close();
}

TEST_F(NotationViewInput, ADragOrAPressOnANoteOpensNoMenu)
{
    Tool(0, 0);
    const QPoint empty(EndX() + 200, 20);
    view->mouseDown({static_cast<double>(empty.x()), static_cast<double>(empty.y())}, {}, Qt::NoModifier);
    ASSERT_TRUE(view->pressAndHoldPending());
    view->mouseDragged({static_cast<double>(empty.x() + 1), static_cast<double>(empty.y())}, Qt::NoModifier);
    EXPECT_FALSE(view->pressAndHoldPending()) << "a drag of one point cancels the menu";
    // Longer than the one second, so a menu that had not been cancelled would have opened by now.
    QTest::qWait(1200);
    EXPECT_EQ(view->contextMenu(), nullptr);
    view->mouseUp({static_cast<double>(empty.x()), static_cast<double>(empty.y())}, 1, Qt::NoModifier);

    StaffItem* note = FirstNote();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(note->Marks().frameRect.origin.x + 4), static_cast<int>(note->Marks().frameRect.origin.y + 6)));
    EXPECT_FALSE(view->pressAndHoldPending()) << "a press on a note is no press on nothing";
    // Without a position QTest releases at the centre of the widget, which does not matter here.
    QTest::mouseRelease(view.get(), Qt::LeftButton);
}

// ---- the text tool, edit actions, panels, alerts ---------------------------------------------------------

TEST_F(NotationViewInput, WhileTheTextToolWaitsAPressPlacesTextInstead)
{
    Tool(0, 0);
    view->setWaitingForTextLocation(true);
    // A marker value: had the controller's press run, the click at 300, 40 would have replaced it.
    // The lock below is set to 1 for the same reason, so that 0 can only come from placing the
    // text.
    notation.lastClickPoint = {1, 2};
    staff->textDragLock = 1;
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
    EXPECT_FALSE(view->waitingForTextLocation());
    EXPECT_EQ(staff->textDragLock, 0) << "the text was placed on the active staff";
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_EQ(notation.lastClickPoint.x, 1) << "the controller's press never ran";
}

TEST_F(NotationViewInput, EditActionsTakeOneSnapshotEachAndPasteNeedsAClipboard)
{
    const QList<QAction*> actions = view->editActions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(Action(QStringLiteral("Select All"))->shortcut(), QKeySequence(QKeySequence::SelectAll));
    EXPECT_EQ(Action(QStringLiteral("Delete"))->shortcuts().size(), 2);

    // Counts are relative to this. Paste without a clipboard, Delete and Cut without a selection,
    // and Copy leave it alone; the later Paste makes it start + 1 and the last Delete start + 2.
    const int start = song->undo.undoCount;
    Action(QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(song->undo.undoCount, start) << "empty clipboards: no snapshot";
    Action(QStringLiteral("Delete"))->trigger();
    Action(QStringLiteral("Cut"))->trigger();
    EXPECT_EQ(song->undo.undoCount, start) << "no selection: no snapshot";

    Action(QStringLiteral("Select All"))->trigger();
    Action(QStringLiteral("Copy"))->trigger();
    EXPECT_NE(bridge.GetStaffItemClipboard(), nullptr);
    EXPECT_EQ(song->undo.undoCount, start);
    Action(QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(song->undo.undoCount, start + 1);
    // Counted after the paste, so the comparison below measures the deletion alone.
    const int notes = CountNotes();
    Action(QStringLiteral("Select All"))->trigger();
    Action(QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(song->undo.undoCount, start + 2);
    EXPECT_LT(CountNotes(), notes);
}

TEST_F(NotationViewInput, PanelsOpenOnlyForSelectedItemsAndSymbolsByTheirCode)
{
    StaffItem* note = FirstNote();
    note->flags &= ~kItemSelected;
    view->showNoteInfo(note);
    // The item is a note, yet the barline panel opens for it once it is selected: the selected
    // flag decides here, not the kind.
    view->showOptionsForBarline(note);
    EXPECT_EQ(bridge.CountOf("ShowInfoForNoteItem") + bridge.CountOf("ShowInfoForBarItem"), 0u);
    note->flags |= kItemSelected;
    view->showNoteInfo(note);
    view->showOptionsForBarline(note);
    EXPECT_EQ(bridge.CountOf("ShowInfoForNoteItem"), 1u);
    EXPECT_EQ(bridge.CountOf("ShowInfoForBarItem"), 1u);

    // Codes 138 and 139 share one panel and 207 has its own, while 140, right after the fermata
    // codes, gets the general symbol panel.
    struct Case {
        int16_t code;
        const char* panel;
    } cases[] = {{138, "ShowInfoForFermataItem"}, {139, "ShowInfoForFermataItem"},
                 {207, "ShowInfoForTempoChangeItem"}, {140, "ShowInfoForSymbolItem"}};
    StaffItem symbol;
    symbol.kind = kStaffItemSymbol;
    for (const Case& c : cases) {
        // Cleared for each code, because the whole call list is compared: the expected panel must
        // be the one and only call.
        bridge.ClearCalls();
        symbol.itemCode = c.code;
        view->showOptionsForSymbol(&symbol);
        EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{c.panel})) << c.code;
    }
}

TEST_F(NotationViewInput, StaffAlertsQueueTheirTaskOnlyOnTheFirstButton)
{
    struct Case {
        void (NotationView::*ask)();
        const char* button;
        const char* message;
        uint32_t task;
    } cases[] = {
        {&NotationView::askPermissionToRemoveStaff, "Delete it", "Delete the active staff and all its contents?", 69},
        {&NotationView::askPermissionToEraseStaff, "Erase it", "Erase this staff's contents without saving?", 80},
    };
    // Presses the button with exactly this text; when no button has it, nothing is pressed.
    auto click = [](QMessageBox* alert, const QString& text) {
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == text)
                button->click();
    };
    for (const Case& c : cases) {
        activity.timers.pendingTasks.clear();
        (view.get()->*c.ask)();
        // The question returns while its alert is still open, although the alert is modal, so the
        // test can read it and answer it.
        QMessageBox* alert = view->staffAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_TRUE(alert->isModal());
        click(alert, QStringLiteral("Cancel"));
        EXPECT_TRUE(activity.timers.pendingTasks.empty()) << c.button;

        (view.get()->*c.ask)();
        // The alert is fetched again, since the one answered with Cancel may no longer be the
        // current one.
        click(view->staffAlert(), QString::fromUtf8(c.button));
        EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{c.task})) << c.button;
    }

    // The answer comes after another activity took over: it is not the asker's to act on.
    activity.timers.pendingTasks.clear();
    view->askPermissionToRemoveStaff();
    // Having no current activity stands for the change of activity. The asker's own task list is
    // then checked to be still empty.
    bridge.SetCurrentActivity(nullptr);
    click(view->staffAlert(), QStringLiteral("Delete it"));
    bridge.SetCurrentActivity(&activity);
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
}

// ---- the shift state, the scroll view --------------------------------------------------------------------

TEST_F(NotationViewInput, TheShiftStateFollowsEachMouseEventAndFocusLossClearsIt)
{
    Tool(0, 0);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(EndX() + 200, 20));
    EXPECT_TRUE(bridge.GetShiftState());
    // The event carries no modifier, and that alone clears the state; no key-up for Shift is sent.
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(EndX() + 200, 20));
    EXPECT_FALSE(bridge.GetShiftState());
    view->flagsChanged(Qt::ShiftModifier);
    EXPECT_TRUE(bridge.GetShiftState());
    view->focusLost();
    EXPECT_FALSE(bridge.GetShiftState());
}

TEST_F(NotationViewInput, KeysGoUnchangedToTheKeyboardView)
{
    struct KeyLog : QWidget {
        std::vector<std::pair<QEvent::Type, int>> keys;
        void keyPressEvent(QKeyEvent* event) override { keys.emplace_back(event->type(), event->key()); }
        void keyReleaseEvent(QKeyEvent* event) override { keys.emplace_back(event->type(), event->key()); }
    } target;
    view->setKeyEventTarget(&target);
    QTest::keyClick(view.get(), Qt::Key_S);
    const std::vector<std::pair<QEvent::Type, int>> expected = {{QEvent::KeyPress, Qt::Key_S},
                                                                {QEvent::KeyRelease, Qt::Key_S}};
    EXPECT_EQ(target.keys, expected);
    // Shift is pressed after the log was compared, so its own events are not among the expected
    // keys.
    QTest::keyPress(view.get(), Qt::Key_Shift);
    EXPECT_TRUE(bridge.GetShiftState());
    QTest::keyRelease(view.get(), Qt::Key_Shift);
    EXPECT_FALSE(bridge.GetShiftState());
    // The target lives on the stack and dies before the view, so the view must forget it first.
    view->setKeyEventTarget(nullptr);
}

TEST_F(NotationViewInput, LosingTheKeyboardReachesTheKeyTarget)
{
    // The target holds notes whose key-up will now go elsewhere.
    struct FocusLog : QWidget {
        int lost = 0;
        void focusOutEvent(QFocusEvent*) override { ++lost; }
    } target;
    view->setKeyEventTarget(&target);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // sendEvent delivers at once, so the count can be read on the next line without running the
    // event loop.
    QCoreApplication::sendEvent(view.get(), &focusOut);
    EXPECT_EQ(target.lost, 1);
    view->setKeyEventTarget(nullptr);
    // With no target set, the loss of focus is passed to nobody and the count stays at 1.
    QCoreApplication::sendEvent(view.get(), &focusOut);
    EXPECT_EQ(target.lost, 1);
}

TEST_F(NotationViewInput, TheScrollViewHandsOnPressesAtDocumentPoints)
{
    // The scroll view brings its own notation view, so the fixture's is removed first and the
    // notation is shown in one view only.
    view.reset();
    Tool(0, 0);
    NotationScrollView scroll(Platform::CGRect{{0, 0}, {800, 400}});
    scroll.notationView()->setNotation(&notation);
    scroll.show();
    scroll.setZoomFactor(2.0f);
    // At zoom 2 and not scrolled, the viewport point 600, 100 is halved to the document point 300,
    // 50.
    QTest::mouseClick(scroll.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 100));
    EXPECT_DOUBLE_EQ(notation.lastClickPoint.x, 300);
    EXPECT_DOUBLE_EQ(notation.lastClickPoint.y, 50);
    EXPECT_FALSE(scroll.actions().isEmpty()) << "the scroll view carries the view's edit shortcuts";
}
