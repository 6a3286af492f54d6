// The menu bar: the File items queue the activity's tasks or act at once,
// the Edit items edit the current song under undo, the activity's states
// enable the items, and from end to end the program opens a song through
// File > Open and saves it with Ctrl+S; Export MIDI writes a file that
// outside MIDI readers read with the song's notes.

#include "app/MenuBar.h"

#include "activity/engine/Activity.h"
#include "app/AppFileHandler.h"
#include "app/CantavoView.h"
#include "app/StartUp.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/SongFormatSet.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ResourceManager.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SongDump.h"
#include "tests/support/TestPdf.h"
#include "ui/hub/Cantavo.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using CantavoCore::Activity;
using CantavoCore::Song;
using TestSupport::RecordingHub;

namespace {

// Walks each staff's linked list of items from the first to the null end and counts the items of
// the note kind, so clefs and meters add nothing. A staff without items adds 0.
int CountNotes(Song& song)
{
    int notes = 0;
    for (CantavoCore::Staff* staff : song.staves)
        for (CantavoCore::StaffItem* item = staff->firstItem; item; item = item->next)
            notes += item->kind == CantavoCore::kStaffItemNote ? 1 : 0;
    return notes;
}

// Runs the menus on a bare notation view with a six-note song. The order of the members matters:
// the headless set-up takes the bridge, and the menu bar takes the window, the view and the
// handler, so those come first. The notation is declared before the window, so it outlives the
// view that the window owns.
struct MenuFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    CantavoCore::Notation notation;
    QMainWindow window;
    NotationView* view = new NotationView(Platform::CGRect{{0, 0}, {800, 600}});
    AppFileHandler handler{&window};
    MenuBar menus{window, *view, handler};
    Activity activity;
    Song song;

    MenuFixture()
    {
        window.setCentralWidget(view);
        view->setNotation(&notation);
        CantavoCore::Staff* staff = song.AddStaff(0);
        // Six notes in two bars. The MIDI test expects them as 60, 62, 64, 65, 67 and 69, so a
        // change to this script has to be made there too.
        TestSupport::WriteScore(*staff, "clef 4/4 q@180 q@188 h@196 | q@203 q@211 h@219 |");
        staff->Reformat();
        song.RelayoutAll();
        // The notation gets the song after it has been formatted and laid out.
        notation.SetSong(&song);
        bridge.SetCurrentSong(&song);
        bridge.setFileHandler(&handler);
        bridge.SetCurrentActivity(&activity);
        activity.identity.activityType = 1;
    }
    ~MenuFixture() override
    {
        // The song and the activity are declared last and so are destroyed first. The body
        // therefore empties the task queue, stops the activity and takes the pointers out of the
        // bridge and the notation while both objects are still alive.
        activity.timers.pendingTasks.clear();
        activity.Stop();
        bridge.SetCurrentActivity(nullptr);
        bridge.setFileHandler(nullptr);
        bridge.SetCurrentSong(nullptr);
        notation.ClearSong();
    }
};

} // namespace

TEST_F(MenuFixture, TheMenusAreFoundByPositionAndTheFileCommandsQueueTheirTasks)
{
    EXPECT_EQ(menus.menu(0)->title(), "Melvane");
    EXPECT_EQ(menus.menu(1)->title(), "File");
    EXPECT_EQ(menus.menu(2)->title(), "Edit");
    EXPECT_EQ(menus.action(1014), nullptr) << "Revert to Saved does nothing and is left out";
    // Pairs of a menu item's tag and the number of the task it has to queue.
    const std::pair<int, uint32_t> tasks[] = {{1001, 13}, {1002, 10}, {1011, 11}, {1012, 12}, {1013, 40},
                                              {1015, 89}, {1016, 90}, {1017, 91}, {1023, 93}};
    for (const auto& [tag, task] : tasks) {
        // Emptied for each tag, so that the comparison sees this item's task alone. The item is
        // triggered twice, and a queue of one entry shows that a task already waiting is not added
        // again.
        activity.timers.pendingTasks.clear();
        menus.action(tag)->trigger();
        menus.action(tag)->trigger();
        EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{task})) << tag << ": queued once";
    }
    // Keys that work while a floating panel is in front.
    for (int tag : {101, 1001, 1002, 1011, 1012, 1013, 1022})
        EXPECT_EQ(menus.action(tag)->shortcutContext(), Qt::ApplicationShortcut) << tag;
    // The standard key is looked up through Qt, so the check follows the platform's own save
    // shortcut.
    EXPECT_EQ(menus.action(1012)->shortcut(), QKeySequence(QKeySequence::Save));
}

TEST_F(MenuFixture, FileItemsStayEnabledAndEditItemsFollowTheActivity)
{
    // All File items are switched off first, so finding them enabled afterwards shows that
    // applying the states turned them on, not that they merely began that way.
    for (QAction* action : menus.menu(1)->actions())
        action->setEnabled(false);
    menus.applyStates(activity.ComputeMenuStates());
    for (int tag : {1001, 1002, 1011, 1012, 1013, 1015, 1016, 1017, 1018, 1019, 1022})
        EXPECT_TRUE(menus.action(tag)->isEnabled()) << tag;
    EXPECT_FALSE(menus.action(2008)->isEnabled()) << "select all text is off in this activity";
    EXPECT_TRUE(menus.action(2001)->isEnabled());
}

TEST_F(MenuFixture, UndoAndRedoAreEnabledInTheOpenMenuOnlyWithAStepToTake)
{
    QMenu* edit = menus.menu(2);
    // Plays the opening and closing of the menu by emitting its signals, without a popup on the
    // screen. The states are read between the two signals, because the closed menu enables both
    // items again.
    auto shown = [&] {
        emit edit->aboutToShow();
        const std::pair<bool, bool> states{menus.action(2001)->isEnabled(), menus.action(2002)->isEnabled()};
        emit edit->aboutToHide();
        return states;
    };
    auto edit1 = [&] {
        // The state is saved before the change, so the step holds the song as it was. Later calls
        // set the pitch to 150 again and still add a step, since the saving makes the step, not a
        // difference in the notes.
        song.SaveUndoState();
        song.staves.front()->firstItem->next->next->next->SetPitch(150);
    };
    EXPECT_EQ(shown(), std::make_pair(false, false)) << "a new song";
    edit1();
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "after an edit";
    menus.action(2001)->trigger();
    EXPECT_EQ(shown(), std::make_pair(false, true)) << "its step undone";
    menus.action(2002)->trigger();
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "and redone";
    // Five edits keep three steps: after three undos the menu says so.
    for (int i = 0; i < 4; ++i)
        edit1();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown().first) << "undo " << i;
        menus.action(2001)->trigger();
    }
    EXPECT_EQ(shown(), std::make_pair(false, true)) << "three steps undone";
    // Closed, the menu leaves both keys live.
    EXPECT_TRUE(menus.action(2001)->isEnabled());
    EXPECT_TRUE(menus.action(2002)->isEnabled());
    bridge.SetCurrentSong(nullptr);
    EXPECT_EQ(shown(), std::make_pair(false, false)) << "no song";
}

TEST_F(MenuFixture, CutThenUndoGivesTheItemsBack)
{
    // The dump is compared as well as the note count, since a count alone would miss notes that
    // came back with other contents.
    const std::string before = TestSupport::DumpSong(song);
    const int notes = CountNotes(song);
    menus.action(2007)->trigger(); // select all
    menus.action(2003)->trigger(); // cut
    EXPECT_LT(CountNotes(song), notes);
    menus.action(2001)->trigger(); // undo
    EXPECT_EQ(CountNotes(song), notes);
    // The first dump was taken before select all, so the selection is cleared to keep it from
    // counting as a difference.
    song.DeselectAll();
    EXPECT_EQ(TestSupport::DumpSong(song), before);
}

TEST_F(MenuFixture, ConvertGraceOrCueToNormalIsOneUndoStep)
{
    menus.action(2007)->trigger();
    menus.action(2017)->trigger(); // to grace
    // Read after the change to grace notes, so that step is not counted. One command on all the
    // selected notes must then add exactly one step, not one for each note.
    const int steps = song.undo.undoCount;
    menus.action(2019)->trigger();
    EXPECT_EQ(song.undo.undoCount, steps + 1);
}

TEST_F(MenuFixture, ExportMIDIWritesAFileThatOutsideReadersReadWithTheSongsNotes)
{
    const std::string folder = TestSupport::FreshTempFolder("menu-midi-export");
    // Stands in for the file dialog and runs when the export item is triggered, by which time the
    // title below has been set. It returns a path without an extension; the file is looked for as
    // tune.mid, so the export has to add the ending itself.
    handler.askForMIDIFile = [&](const QString& suggested) {
        EXPECT_EQ(suggested, "Untitled");
        return QString::fromStdString(folder + "tune");
    };
    song.SetTitleFromString(L"Untitled");
    menus.action(1018)->trigger();
    ASSERT_TRUE(std::filesystem::exists(folder + "tune.mid"));
    // The skip comes after the check that the file exists, so a machine without the tool still
    // tests that much.
    if (!TestSupport::HasTool("midicsv"))
        GTEST_SKIP() << "midicsv is not installed";
    const TestSupport::ToolRun csv = TestSupport::RunTool("midicsv '" + folder + "tune.mid'");
    ASSERT_EQ(csv.status, 0);
    // Both readers see the same notes, in the song's order and pitches.
    std::string pitches;
    // Takes each note-on line of the listing in turn. In a line ending "Note_on_c, 0, 62, 80" the
    // last comma stands before the velocity 80 and the one before it ahead of the note 62; the
    // number parser skips the leading space.
    for (size_t at = csv.output.find("Note_on_c"); at != std::string::npos; at = csv.output.find("Note_on_c", at + 1)) {
        const size_t lineEnd = csv.output.find('\n', at);
        const std::string line = csv.output.substr(at, lineEnd - at);
        // Track, time, Note_on_c, channel, note, velocity: velocity 0 ends a note.
        const size_t velocity = line.rfind(',');
        const size_t note = line.rfind(',', velocity - 1);
        if (std::stoi(line.substr(velocity + 1)) > 0)
            pitches += (pitches.empty() ? "" : ", ") + std::to_string(std::stoi(line.substr(note + 1, velocity - note - 1)));
    }
    EXPECT_EQ(pitches, "60, 62, 64, 65, 67, 69");
    if (!TestSupport::HasPythonModule("mido"))
        GTEST_SKIP() << "python3-mido is not installed";
    // The script applies the same velocity filter and joins the notes with the same separator, so
    // its output can be compared as text. The added line break is the one that print writes.
    const TestSupport::ToolRun mido = TestSupport::RunPython(
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "print(', '.join(str(m.note) for t in f.tracks for m in t if m.type == 'note_on' and m.velocity > 0))\n",
        folder + "tune.mid");
    ASSERT_EQ(mido.status, 0);
    EXPECT_EQ(mido.output, pitches + "\n");
}

// ---- the whole program -------------------------------------------------------------------------

TEST(MenuBarProgram, FileOpenThroughThePanelThenCtrlSSavesTheEditedSong)
{
    // Remembered here and installed again at the end, so that later tests in this process find the
    // queue that was there before the program ran.
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    const std::string folder = TestSupport::FreshTempFolder("menu-open-save");
    const std::string fixture = folder + "Fixture.mv4";
    {
        // The fixture: a song written by the program's own writer.
        CantavoCore::ScopedSongFileFormats formats(&CantavoCore::ProgramSongFormats());
        Song written;
        CantavoCore::Staff* staff = written.AddStaff(0);
        TestSupport::WriteScore(*staff, "clef 4/4 q@180 q@184 h@188 |");
        staff->Reformat();
        written.SetTitleFromString(L"Fixture");
        const std::vector<uint8_t> bytes = written.WriteToData();
        std::ofstream(fixture, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    // Filled in while the program runs and checked after it has returned. The defaults count as
    // failure, so a step that is never reached fails the test instead of passing unnoticed.
    struct Seen {
        bool opened = false;
        int notes = 0;
        bool savedWithKey = false;
    } seen;
    // The open task waits for the activity's task timer and the save for the
    // event loop: generous under the sanitizers on a busy machine, and a
    // passing run waits no longer for it.
    constexpr int kPatientMs = 30000;
    // Queued before the program starts and run from its event loop. Capturing the locals by
    // reference works because the program's run does not return until the loop has quit.
    QTimer::singleShot(0, [&] {
        auto* handler = dynamic_cast<AppFileHandler*>(::GetFileHandler());
        auto* window = qobject_cast<QMainWindow*>(Cantavo::cantavo()->mainView()->window());
        Activity* activity = ::GetCurrentActivity();
        if (handler && window && activity) {
            // Takes the place of the open panel and hands over the fixture's path at once,
            // whatever kind of file is asked for.
            handler->askForFileToOpen = [&](FileHandler::OpenKind, std::function<void(const QString&)> chosen) {
                chosen(QString::fromStdString(fixture));
            };
            // The item is found by its visible texts, as a user would find it. If either text
            // changes, nothing is triggered, the wait below runs out and the song is reported as
            // not opened.
            QAction* open = nullptr;
            for (QAction* menu : window->menuBar()->actions())
                if (menu->text() == "File")
                    for (QAction* item : menu->menu()->actions())
                        if (item->text() == "Open...")
                            open = item;
            if (open)
                open->trigger();
            // The queued open task shows the panel; the chosen file is opened.
            TestSupport::Eventually(
                [&] {
                    // This code itself runs inside a timer callback, so the outer event loop is
                    // held up until it returns. Without handling events here, the activity's timer
                    // could not fire and the queued task would never run.
                    QCoreApplication::processEvents();
                    return ::GetSongToOpen() == fixture;
                },
                kPatientMs);
            // Once the path is waiting, the task that opens it is run directly, so the current
            // song can be read on the next line.
            activity->DoTask(Activity::kTaskOpenFromFinder);
            Song* song = ::GetCurrentSong();
            seen.opened = song && FileHandler::PathOf(*song) == fixture;
            if (seen.opened) {
                seen.notes = CountNotes(*song);
                // The user's edit: the last note goes.
                song->SaveUndoState();
                // Clearing the selection first makes the deletion take just the note marked below.
                // The loop ends with the last note of the first staff, which leaves two of the
                // three.
                song->DeselectAll();
                CantavoCore::StaffItem* last = nullptr;
                for (CantavoCore::StaffItem* item = song->staves.front()->firstItem; item; item = item->next)
                    if (item->kind == CantavoCore::kStaffItemNote)
                        last = item;
                if (last)
                    last->flags |= CantavoCore::kItemSelected;
                song->DeleteSelection();
                // Set by hand so that its fall to 0 can serve as the sign that the key press saved
                // the song.
                song->unsaved = 1;
                QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
                seen.savedWithKey = TestSupport::Eventually(
                    [&] {
                        QCoreApplication::processEvents();
                        return song->unsaved == 0;
                    },
                    kPatientMs);
            }
        }
        // Stands outside the conditions so that it is reached even when the handler, the window or
        // the activity is not found; otherwise the program would keep running and the test would
        // hang.
        QApplication::quit();
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.notes, 3);
    EXPECT_TRUE(seen.savedWithKey);
    {
        CantavoCore::ScopedSongFileFormats formats(&CantavoCore::ProgramSongFormats());
        Song reopened;
        EXPECT_EQ(reopened.ReadFromData(TestSupport::ReadFileBytes(fixture), nullptr).result, CantavoCore::SongReadResult::kRead);
        // Read back from the file on disk: two notes instead of three show that the edited song
        // was saved, not the fixture as first written.
        EXPECT_EQ(CountNotes(reopened), 2);
    }
    // Handles the events still waiting before the queue is exchanged and the resource manager
    // destroyed.
    QApplication::processEvents();
    Platform::MainQueue::Install(queueBefore);
    AppEngine::ResourceManager::DestroyInstance();
}
