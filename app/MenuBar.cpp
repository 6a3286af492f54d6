/*
 * Builds the three menus and connects each item to a small closure that runs when the item is
 * triggered. The closures look up the current song or activity at that moment, so the menus
 * outlast any one song and do nothing when there is none. Every item is entered in a map by tag,
 * through which the running activity's states are applied later. The Open Recent submenu is the
 * exception: its items carry no tags and are rebuilt each time it is about to show.
 */
#include "app/MenuBar.h"

#include "activity/engine/Activity.h"
#include "app/AppFileHandler.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "notation/ui/NotationView.h"
#include "students/Registry.h"
#include "students/net/Uploader.h"
#include "students/ui/InstructorOrvellesPanel.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

using CantavoCore::Activity;
using CantavoCore::Song;

// Without a running activity the code is dropped, not kept for a later one.
void QueueTask(int32_t code)
{
    if (Activity* activity = ::GetCurrentActivity())
        activity->QueueTask(code);
}

// Wraps a task code as a menu closure; the activity is looked up on each trigger by QueueTask().
std::function<void()> Task(int32_t code)
{
    return [code] { QueueTask(code); };
}

// The song is fetched when the item is triggered, not when the menu is built, so no closure keeps
// a pointer to a song that was closed since. The reference handed to run is valid for that call
// only.
std::function<void()> OnSong(std::function<void(Song&)> run)
{
    return [run = std::move(run)] {
        if (Song* song = ::GetCurrentSong())
            run(*song);
    };
}

// The selection operations on grace and cue flags, as one undo step.
std::function<void()> ModifySelection(std::initializer_list<std::pair<int16_t, int32_t>> operations)
{
    // The array behind an initializer_list ends with the calling expression, so the pairs are
    // copied into a vector that the closure owns.
    std::vector<std::pair<int16_t, int32_t>> steps(operations);
    return OnSong([steps](Song& song) {
        // The state is saved once, before the first change; saving inside the loop would make a
        // two-step operation need two undos.
        song.SaveUndoState();
        for (const auto& [code, value] : steps)
            song.ModifySelectedItems(code, value);
    });
}

// The panel that fits the selection: an item's own, the chord tools, a
// selected slur's, else the score's.
void ShowItemInfo(Song& song)
{
    // The order decides when several kinds are selected: a staff item wins over a chord, and a
    // chord over a slur. The last branch needs no selection, so Show Info opens some panel
    // whenever there is a song.
    if (CantavoCore::StaffItem* item = song.GetFirstSelectedItem())
        item->ShowInfoPanel();
    else if (CantavoCore::ChordObject* chord = song.GetSelectedChord())
        chord->ShowChordTools();
    else if (CantavoCore::StaffItem* note = song.GetNoteWithSelectedSlur())
        note->ShowSlurInfo();
    else
        ::ShowScoreInfo(&song);
}

// Matches the exact text of the view's action, so renaming "Cut" in the view alone makes this
// return null and the item vanish from the Edit menu.
QAction* ViewAction(NotationView& view, const QString& text)
{
    for (QAction* action : view.editActions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

MenuBar::MenuBar(QMainWindow& window, NotationView& view, AppFileHandler& handler) : m_handler(handler)
{
    QMenuBar* bar = window.menuBar();
    // The order here is the numbering that menu(position) exposes: 0, 1 and 2.
    m_menus = {bar->addMenu("Melvane"), bar->addMenu("File"), bar->addMenu("Edit")};
    QMenu* app = m_menus[0];
    QMenu* file = m_menus[1];
    QMenu* edit = m_menus[2];

    // File commands and Quit answer their keys while a floating panel is in front.
    auto global = [](QAction* action, QKeySequence keys) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
    };
    // The quit member is read on the trigger, so it may be assigned after construction; until then
    // the item does nothing.
    global(add(app, 101, "Quit", [this] {
               if (quit)
                   quit();
           }),
           QKeySequence::Quit);

    global(add(file, 1001, "New", Task(Activity::kTaskNewFile)), QKeySequence::New);
    global(add(file, 1002, "Open...",
               [] {
                   // The open panel is not to be hidden under the right panel.
                   if (::RightPanelPercentOpen() != 0.0f)
                       ::RightPanelCloseWithAnimation();
                   // The task is queued after the right panel was told to close, and without
                   // waiting for its animation to end.
                   QueueTask(Activity::kTaskOpenFile);
               }),
           QKeySequence::Open);
    m_recent = file->addMenu("Open Recent");
    // Filling on aboutToShow keeps the list current without the handler having to report changes.
    connect(m_recent, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    add(file, 1023, "Open Online Music...", Task(Activity::kTaskOpenOnlineMusic));
    // The students of this computer: their files listed, opened, made and removed.
    add(file, 1024, "Student Files...", [] {
        Registry::Get()->showStudentFiles();
    });
    add(file, 1025, "Load Student Report...", [this] { m_handler.ShowStudentReportPanel(); });
    // An instructor reads the reports of a class account's students.
    if (!Uploader::ConfiguredServer().empty())
        add(file, 1026, "Class Reports...", [&window] { InstructorOrvellesPanel::Show(&window); });
    file->addSeparator();
    global(add(file, 1011, "Close", Task(Activity::kTaskCloseFile)), QKeySequence::Close);
    global(add(file, 1012, "Save", Task(Activity::kTaskSaveFile)), QKeySequence::Save);
    global(add(file, 1013, "Save As...", Task(Activity::kTaskSaveFileAs)), QKeySequence::SaveAs);
    file->addSeparator();
    add(file, 1015, "Import MIDI...", Task(Activity::kTaskImportMIDI));
    add(file, 1016, "Import ABC Music...", Task(Activity::kTaskImportABC));
    add(file, 1017, "Import MusicXML...", Task(Activity::kTaskImportMusicXML));
    file->addSeparator();
    // The exports go straight to the handler or the song instead of through the task queue, and
    // OnSong() skips them when no song is open.
    add(file, 1018, "Export MIDI...", OnSong([this](Song& song) { m_handler.ExportMIDIFile(song); }));
    add(file, 1019, "Export MusicXML...", OnSong([this](Song& song) { m_handler.ExportMusicXMLFile(song); }));
    add(file, 1020, "Export Sound File...", OnSong([](Song& song) { song.ExportSound(); }));
    file->addSeparator();
    add(file, 1021, "Page Setup...", [&view] { view.doPageSetup(); });
    global(add(file, 1022, "Print...", [&view] { view.print(); }), QKeySequence::Print);

    // Undo and Redo keep the default window-wide shortcut context, unlike the file commands, so
    // they do not fire from a separate floating window.
    QAction* undo = add(edit, 2001, "Undo", OnSong([](Song& song) { song.Undo(); }));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = add(edit, 2002, "Redo", OnSong([](Song& song) { song.Redo(); }));
    redo->setShortcut(QKeySequence::Redo);
    // The open menu shows whether the song has a step to undo or redo; closed,
    // both keys stay live (the song does nothing without a step).
    connect(edit, &QMenu::aboutToShow, this, [undo, redo] {
        const Song* song = ::GetCurrentSong();
        undo->setEnabled(song && song->undo.undoCount > 0);
        redo->setEnabled(song && song->undo.redoCount > 0);
    });
    // A disabled action ignores its shortcut as well, so the state set for display has to be
    // undone when the menu closes.
    connect(edit, &QMenu::aboutToHide, this, [undo, redo] {
        undo->setEnabled(true);
        redo->setEnabled(true);
    });
    edit->addSeparator();
    // The view's own actions: their keys work where the score has the focus,
    // and a second action with the same key would make both silent.
    const std::pair<int, const char*> viewItems[] = {
        {2003, "Cut"}, {2004, "Copy"}, {2005, "Paste"}, {2006, "Delete"}, {2007, "Select All"}};
    for (const auto& [tag, text] : viewItems) {
        // A text the view does not carry leaves its tag out of the map, and action() then returns
        // null for it.
        if (QAction* action = ViewAction(view, text)) {
            edit->addAction(action);
            // These entries are shared with the view: disabling tag 2003 through applyStates()
            // also disables the view's own Cut and its key.
            m_actions[tag] = action;
        }
    }
    add(edit, 2008, "Select All Text", OnSong([](Song& song) { song.SelectAllText(); }));
    add(edit, 2009, "Select All Lyrics", OnSong([](Song& song) { song.SelectAllLyricText(); }));
    add(edit, 2010, "Select All in Track", OnSong([](Song& song) { song.SelectAllForTrack(); }));
    add(edit, 2011, "Select All Chords", OnSong([](Song& song) { song.SelectAllChords(); }));
    edit->addSeparator();
    add(edit, 2014, "Flip Stems", OnSong([](Song& song) { song.FlipStems(); }));
    add(edit, 2015, "Slur/Unslur", OnSong([](Song& song) { song.SlurUnslur(); }));
    add(edit, 2016, "Tie/Untie", OnSong([](Song& song) { song.TieUntie(); }));
    add(edit, 2013, "Beam/Unbeam", OnSong([](Song& song) { song.BeamUnbeam(); }));
    edit->addSeparator();
    add(edit, 2018, "Convert to Cue", ModifySelection({{18, 1}}));
    add(edit, 2017, "Convert to Grace", ModifySelection({{16, 1}}));
    // Both changes share one saved state, so a single Undo brings back grace and cue flags
    // together.
    add(edit, 2019, "Convert Grace/Cue to Normal", ModifySelection({{17, 0}, {19, 0}}));
    edit->addSeparator();
    // This one calls DoTask() directly, where the file commands go through QueueTask().
    add(edit, 2022, "Record New Rhythm", [] {
        if (Activity* activity = ::GetCurrentActivity())
            activity->DoTask(Activity::kTaskTapNewRhythm);
    });
    add(edit, 2020, "Tuplet Appearance...", OnSong([](Song& song) {
            if (CantavoCore::StaffItem* item = song.GetFirstSelectedItem())
                item->ShowTupletInfo();
        }));
    add(edit, 2021, "Show Info", OnSong(ShowItemInfo));
    // Tags are keys, not positions: this one sits in the Edit menu although its number is outside
    // the 2000s.
    add(edit, 5001, "Instructions", [] {
        if (Activity* activity = ::GetCurrentActivity())
            ::ShowInstructions(activity->identity.instructionsPage);
    });
}

// Creates the item and records it under its tag. Tags must be unique, because a repeated one would
// replace the earlier entry in the map and leave that item unreachable by action().
QAction* MenuBar::add(QMenu* menu, int tag, const QString& title, std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    // Using this object as the connection's context ends the connection when it is destroyed, so
    // closures that captured it cannot run afterwards.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions[tag] = action;
    return action;
}

QAction* MenuBar::action(int tag) const
{
    // A lookup with find() adds nothing for an unknown tag, which operator[] would do.
    const auto found = m_actions.find(tag);
    return found == m_actions.end() ? nullptr : found->second;
}

QMenu* MenuBar::menu(int position) const
{
    // The sign is tested before the cast to size_t; a position of -1 or 3 gives null.
    return position >= 0 && position < static_cast<int>(m_menus.size()) ? m_menus[static_cast<size_t>(position)] : nullptr;
}

void MenuBar::applyStates(const std::vector<MenuItemState>& states)
{
    // Tags without an item are skipped, so the list may name commands this menu bar does not have.
    for (const MenuItemState& state : states)
        if (QAction* item = action(state.tag))
            item->setEnabled(state.enabled);
}

void MenuBar::fillRecentMenu()
{
    // Clearing deletes the actions the menu owns, and their connections with them; otherwise each
    // opening would append the list again.
    m_recent->clear();
    for (const std::string& path : m_handler.RecentFiles()) {
        const QString name = QString::fromStdString(path);
        // Only the file name is shown, so two files of the same name in different folders look
        // alike; the tooltip holds the full path. The closure below copies the path, because the
        // loop variable is gone by the time of the click.
        QAction* item = m_recent->addAction(QFileInfo(name).fileName());
        item->setToolTip(name);
        // As a second start of the program does: the song to open, then the open task.
        connect(item, &QAction::triggered, this, [path] {
            ::SetSongToOpen(path);
            QueueTask(Activity::kTaskOpenFromFinder);
        });
    }
    // The separator needs entries above it; with an empty list the menu holds just the disabled
    // Clear Menu.
    if (!m_handler.RecentFiles().empty())
        m_recent->addSeparator();
    QAction* clear = m_recent->addAction("Clear Menu");
    clear->setEnabled(!m_handler.RecentFiles().empty());
    connect(clear, &QAction::triggered, this, [this] { m_handler.ClearRecentFiles(); });
}
