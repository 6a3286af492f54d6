#include "app/CantavoView.h"
#include "app/OptionPanelMakers.h"

#include "activity/engine/Activity.h"
#include "activity/engine/EditionActivity.h"
#include "app/panes/HeaderView.h"
#include "app/panes/PanelView.h"
#include "app/panes/PlayBarView.h"
#include "app/panes/RightPanel.h"
#include "app/panes/TitleTabScrollView.h"
#include "app/panes/TopHeaderView.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "counterpoint/ui/CounterpointStyleEditor.h"
#include "files/FileHandler.h"
#include "framework/events/EventTable.h"
#include "hub/CoreHub.h"
#include "panels/items/TextItemView.h"
#include "framework/resources/ActivityResource.h"
#include "framework/resources/ResourceManager.h"
#include "instruments/ui/KeyboardView.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "platform/input/KeyCodes.h"
#include "platform/settings/UserDefaults.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "ui/hub/ProgramHub.h"
#include "ui/hub/ShellListeners.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/hub/Cantavo.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "notation/ToolTable.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/tools/ToolPaletteView.h"
#include "notation/ui/tools/ToolView.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QStatusBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>

namespace {
// The frame the view is made at without a window's: the panes' frames need
// a size, and the window lays the view out again when it is shown.
const QRect kDefaultFrame(0, 0, 1200, 800);
} // namespace

CantavoView::CantavoView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    build(frame);
    launchActivity();
}

CantavoView::CantavoView(QWidget* parent) : QWidget(parent)
{
    build(kDefaultFrame);
}

void CantavoView::build(const QRect& frame)
{
    setGeometry(frame);
    if (BridgeHub* hub = BridgeHub::Installed()) {
        hub->setReceiver<MainViewReceiver>(this);
        hub->setReceiver<TextEditorReceiver>(&TextEditors::shared());
    }
    Cantavo* shell = Cantavo::cantavo();
    shell->setMainView(this);
    registerItemPanels();
    RegisterOptionPanels();
    // 5. The launch event may come from any thread.
    m_listeners = std::make_unique<ShellListeners>(this);
    m_listeners->listen(AppEngine::kEventLaunchActivity, [this] { launchActivity(); });
    m_stem_direction = -1;
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // 7. The panes, at their frames in the view's size.
    const int w = frame.width();
    const int h = frame.height();
    m_play_bar_view = new PlayBarView(QRect(0, kTitleBarHeight, w - 40, 34), this);
    shell->setPlayBar(m_play_bar_view);
    m_notation_header_view = new HeaderView(QRect(0, 56, 100, h + 38), this);
    shell->setHeaderView(m_notation_header_view);
    m_right_panel = new RightPanel(QRect(0, kTitleBarHeight, w, h - 40), this);
    m_bottom_panel = new PanelView(QRect(0, h - 40, w, 300), this);
    m_bottom_panel->setPercentOpen(0);
    shell->setBottomPanel(m_bottom_panel);
    // Making the first on-screen instrument starts the sampler.
    auto* keyboardView = new KeyboardView(QRect(0, 40, w, 260), m_bottom_panel);
    placeKeyboardView(keyboardView);
    m_scroll_view = new NotationScrollView({{100, 96}, {static_cast<double>(w - 140), static_cast<double>(h - 114)}}, this);
    m_scroll_view->installEventFilter(this);
    m_scroll_view->lower();
    shell->setNotationScrollView(m_scroll_view);
    shell->setNotationView(m_scroll_view->notationView());
    m_notation = std::make_unique<CantavoCore::Notation>();
    m_scroll_view->notationView()->setNotation(m_notation.get());
    m_scroll_view->notationView()->setKeyEventTarget(keyboardView);
    if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()))
        hub->setNotation(m_notation.get());
    m_notation_top_header_view = new TopHeaderView(QRect(99, 56, w - 140, 40), this);
    m_notation_top_header_view->stackUnder(m_play_bar_view);
    m_scroll_view->stackUnder(m_notation_top_header_view);
    shell->setTopHeaderView(m_notation_top_header_view);
    // 8. The start screen covers the panes until it slides away.
    m_right_panel->hideViewsUnderPanel();
    ProgramHub::setPracticeMaterialsHider([this](bool hidden) {
        if (ChoiceBoxesView* boxes = getChoiceBoxesView())
            boxes->setPracticeMaterialsHidden(hidden);
    });
    registerTempoAndChordPanels();
}

CantavoView::~CantavoView()
{
    ProgramHub::setPracticeMaterialsHider(nullptr);
    endActivity();
    dismissMessagePanel();
    for (auto& [toolSet, palette] : m_palettes)
        delete palette.data();
    m_palettes.clear();
    m_listeners.reset();
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<MainViewReceiver>() == this) {
        hub->setReceiver<MainViewReceiver>(nullptr);
        if (hub->receiver<TextEditorReceiver>() == &TextEditors::shared())
            hub->setReceiver<TextEditorReceiver>(nullptr);
    }
    Cantavo* shell = Cantavo::cantavo();
    if (shell->mainView() == this) {
        shell->setMainView(nullptr);
        shell->setPlayBar(nullptr);
        shell->setHeaderView(nullptr);
        shell->setBottomPanel(nullptr);
        shell->setTopHeaderView(nullptr);
        shell->setNotationScrollView(nullptr);
        shell->setNotationView(nullptr);
        unregisterTempoAndChordPanels();
    }
    // The views that draw the song go before the controller they draw for.
    delete m_scroll_view;
    m_scroll_view = nullptr;
    if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()); hub && hub->GetNotation() == m_notation.get())
        hub->setNotation(nullptr);
    m_notation.reset();
}

// ---- layout and launch --------------------------------------------------------------------------

void CantavoView::resize()
{
    const int ww = width();
    const int hw = height();
    m_scroll_view->setGeometry(100, 96, ww - 140, hw - 158);
    m_play_bar_view->setGeometry(m_play_bar_view->x(), kTitleBarHeight, ww - 40, m_play_bar_view->height());
    m_play_bar_view->resizeButtons();
    m_notation_top_header_view->setGeometry(100, 56, ww - 140, 40);
    m_notation_top_header_view->resizeButtons();
    // The panel lays itself out and gives the score the room above it.
    m_bottom_panel->windowResized();
    m_right_panel->placeInMainView(ww, hw);
    m_bottom_panel->raise();
    // A palette floating over the whole view stays above the bottom panel.
    for (const auto& [toolSet, palette] : m_palettes)
        if (palette && palette->parentWidget() == this)
            palette->raise();
    update();
}

void CantavoView::launchActivity()
{
    // An activity file the user opened: it starts once the call that asked
    // for it has returned, since the activity that asked is ended first.
    if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()); hub && hub->nextActivity()) {
        m_next_activity.reset(hub->nextActivity());
        hub->SetNextActivity(nullptr);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_next_activity)
                    startActivity(std::move(m_next_activity));
            },
            Qt::QueuedConnection);
        return;
    }
    CantavoCore::Activity* running = ::GetCurrentActivity();
    setRequestedActivityIdentifier(kEditionActivityId);
    AppEngine::ResourceManager* manager = AppEngine::ResourceManager::Instance();
    AppEngine::ActivityResource* resource = manager ? manager->GetActivityByID(kEditionActivityId) : nullptr;
    // The edition's activity is read from its file, MVRes/Melvane.act.
    if (!running || running->GetActivityId() != kEditionActivityId) {
        std::unique_ptr<CantavoCore::Activity> made(resource ? resource->CreateActivity() : nullptr);
        if (!made) {
            // The one this view ran before stops.
            endActivity();
            // No activity, yet never a blank window: the song it would show.
            ::SetCurrentActivity(nullptr);
            m_blank_song = std::make_unique<CantavoCore::Song>();
            CantavoCore::BuildBlankGrandStaffSong(*m_blank_song);
            ::SetNotationSong(m_blank_song.get());
            ::ShowLocalizedAlert(kMissingActivityFileMessage);
            return;
        }
        startActivity(std::move(made));
        return;
    }
    // A return from the start screen: the panes come back.
    running->OpenChoiceBoxes();
    if (running->OpensKeyboardPanel()) {
        AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
        m_bottom_panel->showKeyboardOctaveControl();
    }
    AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
    m_play_bar_view->showButtons();
    if (m_keyboard_view)
        m_keyboard_view->setFocus();
}

void CantavoView::startActivity(std::unique_ptr<CantavoCore::Activity> made)
{
    // Leaving the editor for an exercise: the score it had open comes back
    // from its file when the editor does.
    CantavoCore::Activity* running = m_activity.get();
    const bool toEditor = made->GetActivityId() == kEditionActivityId;
    // The songs of the tabs go with the activity that holds them: unsaved
    // work is asked about first, and Cancel keeps that activity, its tabs
    // and songs, and starts nothing.
    if (running && !toEditor && !m_bottom_panel->closeSongsBeforeLeaving()) {
        // Reading the new one's file has put its tools and keyboard on
        // screen: the one that stays puts its own back, and its tabs, and
        // the palettes it had open stay open where they were.
        std::vector<std::pair<int32_t, QPoint>> open;
        for (const auto& [toolSet, palette] : m_palettes)
            if (palette)
                open.emplace_back(toolSet, palette->mapToGlobal(QPoint(0, 0)));
        running->SetUpToolPalettes();
        running->ApplyKeyboardSettings();
        for (const auto& [toolSet, at] : open) {
            m_bottom_panel->showToolPalette(toolSet);
            if (ToolPaletteView* palette = getToolsPalette(toolSet); palette && palette->parentWidget())
                palette->move(palette->parentWidget()->mapFromGlobal(at));
        }
        m_bottom_panel->unhideTitleTabView();
        return;
    }
    if (running && running->GetActivityId() == kEditionActivityId && !toEditor)
        keepEditorSongFiles(*running);
    // The one this view ran before stops before the new one starts; a tool
    // armed for it is put down.
    unselectCurrentTool();
    endActivity();
    ::SetCurrentActivity(nullptr);
    // Back in the editor: its own song first, then the song or the new song
    // it came back for, each in its tab. Without a song of its own the
    // editor's start opens that song, or is the new song.
    uint32_t task = toEditor ? std::exchange(m_editor_task, 0) : 0;
    std::string songToOpen = toEditor ? std::exchange(m_editor_song_to_open, std::string()) : std::string();
    const std::vector<std::string> returning = toEditor ? std::exchange(m_return_songs, {}) : std::vector<std::string>();
    const std::string returnShown = toEditor ? std::exchange(m_return_shown, std::string()) : std::string();
    if (!returning.empty()) {
        ::SetSongToOpen(returning.front());
    } else if (!songToOpen.empty()) {
        ::SetSongToOpen(std::exchange(songToOpen, std::string()));
        task = 0;
    } else if (task == CantavoCore::Activity::kTaskNewFile) {
        task = 0;
    }
    m_activity = std::move(made);
    m_activity->songs.reopeningTabs = !returning.empty();
    m_activity->Start();
    // The editor's other tabs, in their order, after the first.
    for (size_t i = 1; i < returning.size(); ++i) {
        ::SetSongToOpen(returning[i]);
        m_activity->OpenSavedMusic();
    }
    m_activity->songs.reopeningTabs = false;
    if (task) {
        if (!songToOpen.empty())
            ::SetSongToOpen(songToOpen);
        m_activity->QueueTask(static_cast<int32_t>(task));
    } else if (returning.size() > 1) {
        showEditorTabOfFile(returnShown);
    }
    if (m_activity->OpensKeyboardPanel()) {
        AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
        m_bottom_panel->showKeyboardOctaveControl();
    }
    AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
    // Setting up the tool bar hid the tabs; with the start screen away
    // nothing else shows them again.
    if (!m_right_panel->showingStartScreen())
        m_bottom_panel->unhideTitleTabView();
    m_play_bar_view->showButtons();
    if (m_keyboard_view)
        m_keyboard_view->setFocus();
}

void CantavoView::keepEditorSongFiles(const CantavoCore::Activity& editor)
{
    m_return_songs.clear();
    m_return_shown.clear();
    // Songs without a file were given up at the question.
    const auto keep = [this](const CantavoCore::Song* song) {
        const std::string path = song ? FileHandler::PathOf(*song) : std::string();
        if (!path.empty() && std::find(m_return_songs.begin(), m_return_songs.end(), path) == m_return_songs.end())
            m_return_songs.push_back(path);
    };
    if (TitleTabScrollView* bar = m_bottom_panel->getTitleTabBar())
        for (const QPointer<TitleTabView>& tab : bar->tabs())
            if (tab)
                keep(tab->getSong());
    keep(editor.songs.song);
    if (editor.songs.song)
        m_return_shown = FileHandler::PathOf(*editor.songs.song);
}

void CantavoView::showEditorTabOfFile(const std::string& path)
{
    TitleTabScrollView* bar = m_bottom_panel->getTitleTabBar();
    CantavoCore::Song* song = bar && !path.empty() ? bar->songOfFile(path) : nullptr;
    if (!song)
        return;
    for (const QPointer<TitleTabView>& tab : bar->tabs())
        if (tab && tab->getSong() == song) {
            tab->activate();
            bar->activateTitle(song);
            return;
        }
}

void CantavoView::LoadPlaceholderActivity()
{
    QMetaObject::invokeMethod(this, [this] { launchActivity(); }, Qt::QueuedConnection);
}

void CantavoView::ReturnToEditor(uint32_t task)
{
    m_editor_task = task;
    m_editor_song_to_open = task == CantavoCore::Activity::kTaskOpenFromFinder ? ::GetSongToOpen() : std::string();
    // The activity that asked must not open it meanwhile.
    ::SetSongToOpen(std::string());
    LoadPlaceholderActivity();
}

void CantavoView::endActivity()
{
    m_activity.reset();
    if (m_blank_song) {
        ::DetachNotationSong();
        m_blank_song.reset();
    }
}

std::string CantavoView::getActivityName(uint32_t identifier) const
{
    return identifier == kEditionActivityId ? "Melvane" : std::string();
}

void CantavoView::setRequestedActivityIdentifier(uint32_t identifier)
{
    m_requested_activity_identifier = identifier;
    ::SetRequestedActivityID(identifier);
}

std::string CantavoView::getActivityKeyString(uint32_t identifier) const
{
    char key[16];
    std::snprintf(key, sizeof key, "%x", identifier);
    return key;
}

void CantavoView::setActivityFlag(uint32_t identifier, int64_t bit, bool on) const
{
    const std::string key = getActivityKeyString(identifier);
    const int64_t flags = Platform::UserDefaultsInteger(key).value_or(0);
    const int64_t changed = on ? (flags | bit) : (flags & ~bit);
    if (changed != flags)
        Platform::SetUserDefaultsInteger(key, changed);
}

bool CantavoView::activityFlag(uint32_t identifier, int64_t bit) const
{
    return (Platform::UserDefaultsInteger(getActivityKeyString(identifier)).value_or(0) & bit) != 0;
}

// ---- keys ---------------------------------------------------------------------------------------

void CantavoView::handleArrowKey(int32_t code)
{
    // In sticky mode the arrows move the chosen answer box instead.
    if (ChoiceBoxesView* boxes = getChoiceBoxesView(); boxes && boxes->handleArrowKey(code))
        return;
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || code < 28 || code > 31)
        return;
    const bool selection = song->HasSelection();
    switch (code) {
    case 28:
        selection ? song->NudgeSelection(-1, 0) : song->MoveInsertionPoint(-1);
        break;
    case 29:
        selection ? song->NudgeSelection(1, 0) : song->MoveInsertionPoint(1);
        break;
    case 30:
        selection ? song->NudgeSelection(0, -1) : song->ActivateStaffAbove();
        break;
    default:
        selection ? song->NudgeSelection(0, 1) : song->ActivateStaffBelow();
        break;
    }
}

namespace {

// The digit row's keys: virtual key code, digit, note tool (and dotted), rest tool (and dotted).
struct DigitKey {
    int32_t keyCode;
    int32_t digit;
    int32_t note, dottedNote, rest, dottedRest;
};
constexpr DigitKey kDigitKeys[] = {
    {18, 1, 919, 519, 927, 527}, {19, 2, 920, 520, 928, 528}, {20, 3, 921, 521, 929, 529},
    {21, 4, 922, 522, 930, 530}, {23, 5, 923, 523, 931, 531}, {22, 6, 924, 524, 932, 532},
    {26, 7, 925, 925, 933, 933}, {29, 0, 643, 644, 645, 646},
};
// The digit row's other keys (minus, equals, 9, 8): no digit.
constexpr int32_t kOtherDigitRowKeys[] = {24, 25, 27, 28};

const DigitKey* FindDigitKey(int32_t keyCode)
{
    for (const DigitKey& key : kDigitKeys)
        if (key.keyCode == keyCode)
            return &key;
    return nullptr;
}

} // namespace

int32_t CantavoView::getSelectedNoteTool() const
{
    if (m_selected_tool_set != kToolSetNoteRest)
        return 0;
    const bool plain = m_selected_tool >= 919 && m_selected_tool <= 925;
    const bool dotted = m_selected_tool >= 519 && m_selected_tool <= 525;
    return plain || dotted ? m_selected_tool : 0;
}

int32_t CantavoView::getSelectedRestTool() const
{
    if (m_selected_tool_set != kToolSetNoteRest)
        return 0;
    const bool plain = m_selected_tool >= 927 && m_selected_tool <= 933;
    const bool dotted = m_selected_tool >= 527 && m_selected_tool <= 533;
    return plain || dotted ? m_selected_tool : 0;
}

void CantavoView::handleNumberKey(int32_t keyCode, uint32_t flags)
{
    const bool option = (flags & Platform::kOptionKeyFlag) != 0;
    const bool shift = (flags & Platform::kShiftKeyFlag) != 0;
    // Alt gives the rest of the value, or the note while a rest tool is armed.
    const bool restArmed = getSelectedNoteTool() == 0 && getSelectedRestTool() != 0;
    const bool rest = option != restArmed;
    const bool armed = getSelectedNoteTool() != 0 || getSelectedRestTool() != 0;
    const DigitKey* key = FindDigitKey(keyCode);
    const int32_t tool = !key ? 0 : rest ? (shift ? key->dottedRest : key->rest) : (shift ? key->dottedNote : key->note);
    const bool otherKey = std::find(std::begin(kOtherDigitRowKeys), std::end(kOtherDigitRowKeys), keyCode) !=
                          std::end(kOtherDigitRowKeys);
    CantavoCore::Song* song = ::GetCurrentSong();
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    // Selected notes and rests take the digit's value; an armed tool follows.
    if (song && (song->HasSelectedNotes() || song->HasSelectedRests()) && (key || otherKey)) {
        song->ChangeSelectedDurationByNumberKey(key ? key->digit : -1, flags);
        if (armed && tool)
            selectToolForPalette(tool, kToolSetNoteRest);
        return;
    }
    // An armed note or rest tool takes the digit's value (Alt the other kind).
    if (armed) {
        if (tool)
            selectToolForPalette(tool, kToolSetNoteRest);
        Cantavo::playPopSound();
        return;
    }
    // With nothing armed and nothing selected the digits 1-7 play the chord
    // palette's chords and tap them while recording; the other keys stop it.
    if (!key && !otherKey)
        return;
    const int32_t n = key ? key->digit : -1;
    if (!song)
        return;
    CantavoCore::Notation* notation = ::GetNotation();
    if (n >= 1 && n <= 7) {
        if (CantavoCore::ChordObject* chord = activity ? activity->GetChordObject(n - 1) : nullptr) {
            song->RecordTap(n);
            if (notation)
                notation->StartLiveChord(chord);
        }
    } else if (notation) {
        notation->StopLiveChord();
    }
}

void CantavoView::selectToolForPalette(int32_t tool, int32_t toolSet)
{
    if (tool == 0 || toolSet != m_selected_tool_set)
        return;
    if (ToolPaletteView* palette = getToolsPalette(toolSet)) {
        palette->unselectTool(m_selected_tool);
        palette->selectTool(tool);
    }
    m_selected_tool = tool;
    ::HeaderViewRequestRedraw();
    setScrollViewCursor();
}

// ---- the tool state ------------------------------------------------------------------------------

void CantavoView::setSelectedTool(int32_t tool, int32_t toolSet)
{
    const bool guided = GetSelectedNoteTool() != 0;
    if (toolSet == kToolSetAccidentals) {
        m_selected_accidental = tool;
        m_selected_tool = tool;
    } else {
        m_selected_tool = tool;
        m_selected_tool_set = toolSet;
    }
    ::HeaderViewRequestRedraw();
    redrawIfLedgerGuidesChanged(guided);
}

void CantavoView::putDownCurrentTool()
{
    const bool guided = GetSelectedNoteTool() != 0;
    if (ToolPaletteView* palette = getToolsPalette(m_selected_tool_set))
        palette->unselectTool(m_selected_tool);
    m_selected_tool = 0;
    ::HeaderViewRequestRedraw();
    redrawIfLedgerGuidesChanged(guided);
}

void CantavoView::redrawIfLedgerGuidesChanged(bool guidedBefore)
{
    // The staves draw their ledger guides while a note tool is armed: the
    // whole score, not just the part a palette uncovers, shows or drops them.
    if (guidedBefore != (GetSelectedNoteTool() != 0))
        ::NotationViewRequestRedraw();
}

void CantavoView::unselectCurrentTool()
{
    ::UnselectToolButton(kToolSetText);
    if (m_selected_tool != 0)
        putDownCurrentTool();
    setScrollViewCursor();
}

void CantavoView::unselectModifier()
{
    if (m_selected_accidental != 0) {
        if (ToolPaletteView* palette = getToolsPalette(kToolSetAccidentals))
            palette->unselectTool(m_selected_accidental);
    }
    m_selected_accidental = 0;
}

void CantavoView::unselectToolForPalette(int32_t toolSet)
{
    if (m_selected_tool == 0 || m_selected_tool_set != toolSet)
        return;
    putDownCurrentTool();
    setScrollViewCursor();
}

int8_t CantavoView::getStemDirection()
{
    if (m_stem_direction != -1 && m_stem_direction != 1)
        m_stem_direction = -1;
    return m_stem_direction;
}

void CantavoView::toggleStemDirection()
{
    const int8_t flipped = getStemDirection() == 1 ? -1 : 1;
    ToolPaletteView* actions = getToolsPalette(kToolSetAction);
    ToolView* stemTool = actions ? actions->getToolViewByID(flipped == 1 ? kToolStemDown : kToolStemUp) : nullptr;
    if (stemTool)
        stemTool->stemDirectionToolTouched();
    else
        setStemDirection(flipped);
    Cantavo::playPopSound();
}

int32_t CantavoView::GetSelectedNoteTool()
{
    return m_selected_tool_set == kToolSetNoteRest ? m_selected_tool : 0;
}

int32_t CantavoView::GetSelectedChordTool()
{
    return m_selected_tool_set == kToolSetChord ? m_selected_tool : 0;
}

void CantavoView::UnselectDoubleDotTool()
{
    if (ToolPaletteView* palette = getToolsPalette(kToolSetNoteRest))
        if (ToolView* doubleDot = palette->getToolViewByID(kToolDoubleDot))
            doubleDot->setSelected(false);
    ::SetDoubleDotStatus(false);
}

void CantavoView::ReformChordPalette()
{
    if (ToolPaletteView* palette = getToolsPalette(kToolSetChord))
        palette->reformChordNames();
}

void CantavoView::setScrollViewCursor()
{
    if (m_scroll_view)
        m_scroll_view->setAppropriateCursor();
}

// ---- tool palettes ------------------------------------------------------------------------------

ToolPaletteView* CantavoView::createToolsPalette(const std::vector<int32_t>& toolList, int32_t toolSet,
                                                 const QRect& frame)
{
    removeToolsPalette(toolSet);
    auto* palette = new ToolPaletteView(frame, m_scroll_view);
    palette->setToolList(toolList, toolSet);
    palette->setTag(toolSet);
    // Where it lives first (the score, or the whole view for one larger
    // than the score), so that the room beside the open ones is found there.
    keepPaletteInSight(palette);
    placeBesideOpenPalettes(palette);
    m_palettes[toolSet] = palette;
    keepPaletteInSight(palette);
    palette->show();
    palette->raise();
    return palette;
}

void CantavoView::keepPaletteInSight(ToolPaletteView* palette)
{
    if (!palette || !m_scroll_view)
        return;
    // A palette larger than the score (a small screen, the bottom panel
    // open) floats over the whole view, the bottom panel too; back inside
    // the score once there is room for it again.
    // Inside the score, the scroll bars would stand over its edges (laid
    // out once the score shows).
    const QPoint onScreen = palette->mapToGlobal(QPoint(0, 0));
    const QRect score = m_scroll_view->isVisible() ? m_scroll_view->viewport()->geometry() : m_scroll_view->rect();
    // One that found no room beside the others in the score floats over the
    // whole view too.
    const bool fitsTheScore = palette->width() <= score.width() && palette->height() <= score.height() &&
                              !palette->property(kFloatsClearOfOthers).toBool();
    QWidget* host = fitsTheScore ? static_cast<QWidget*>(m_scroll_view) : static_cast<QWidget*>(this);
    const QRect room = fitsTheScore ? score : rect();
    if (palette->parentWidget() != host) {
        const bool shown = palette->isVisible();
        const QPoint at = host->mapFromGlobal(onScreen);
        palette->setParent(host);
        palette->move(at);
        if (shown)
            palette->show();
        palette->raise();
    }
    const QPoint kept(
        std::clamp(palette->x(), room.left(), std::max(room.left(), room.left() + room.width() - palette->width())),
        std::clamp(palette->y(), room.top(), std::max(room.top(), room.top() + room.height() - palette->height())));
    palette->move(kept);
    palette->keepDismissButtonInside();
}

bool CantavoView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll_view && event->type() == QEvent::Resize)
        for (const auto& [toolSet, palette] : m_palettes)
            keepPaletteInSight(palette);
    return QWidget::eventFilter(watched, event);
}

void CantavoView::placeBesideOpenPalettes(ToolPaletteView* palette)
{
    // Translucent palettes on top of one another show each other's buttons.
    constexpr int kGap = 4;
    // The free place nearest the wanted one in the palette's host, beside or
    // below an open palette, in line with the wanted place or another's edge.
    auto freePlace = [this, palette]() -> std::optional<QPoint> {
        const QWidget* host = palette->parentWidget();
        std::vector<QRect> taken;
        for (const auto& [toolSet, open] : m_palettes)
            if (open && open != palette && host)
                taken.emplace_back(host->mapFromGlobal(open->mapToGlobal(QPoint(0, 0))), open->size());
        const QRect wanted = palette->geometry();
        auto isFree = [&](const QRect& frame) {
            return std::none_of(taken.begin(), taken.end(), [&](const QRect& other) {
                return frame.adjusted(-kGap, -kGap, kGap, kGap).intersects(other);
            });
        };
        if (isFree(wanted))
            return wanted.topLeft();
        std::vector<int> xs{wanted.x()}, ys{wanted.y()};
        for (const QRect& other : taken) {
            xs.push_back(other.x());
            xs.push_back(other.right() + 1 + kGap);
            ys.push_back(other.y());
            ys.push_back(other.bottom() + 1 + kGap);
        }
        const QRect room = host ? host->rect() : QRect();
        std::optional<QPoint> best;
        auto distance = [&](QPoint at) { return (at - wanted.topLeft()).manhattanLength(); };
        for (int x : xs)
            for (int y : ys) {
                const QRect frame(QPoint(x, y), wanted.size());
                if (x < 0 || y < 0 || (host && !room.contains(frame)) || !isFree(frame))
                    continue;
                if (!best || distance(frame.topLeft()) < distance(*best))
                    best = frame.topLeft();
            }
        return best;
    };
    std::optional<QPoint> place = freePlace();
    QWidget* score = palette->parentWidget();
    if (!place && score && score != this) {
        // No room beside the others in the score: the palette floats over
        // the whole view, the bottom panel too, where there is more.
        const QPoint inScore = palette->pos();
        palette->setParent(this);
        palette->move(mapFromGlobal(score->mapToGlobal(inScore)));
        place = freePlace();
        if (place) {
            palette->setProperty(kFloatsClearOfOthers, true);
        } else {
            palette->setParent(score);
            palette->move(inScore);
        }
    }
    // A window too small for all of them keeps the wanted place.
    if (place)
        palette->move(*place);
}

ToolPaletteView* CantavoView::getToolsPalette(int32_t toolSet) const
{
    const auto it = m_palettes.find(toolSet);
    return it == m_palettes.end() ? nullptr : it->second.data();
}

void CantavoView::removeToolsPalette(int32_t toolSet)
{
    const auto it = m_palettes.find(toolSet);
    if (it == m_palettes.end())
        return;
    // Its own dismiss button may be what asks: it goes once the click is over.
    if (ToolPaletteView* palette = it->second.data()) {
        // A palette holding the keys passes them to the piano; hidden, it would
        // leave them with no widget, and typed notes would go nowhere.
        if (QWidget* focus = QApplication::focusWidget();
            focus && (focus == palette || palette->isAncestorOf(focus)) && m_keyboard_view)
            m_keyboard_view->setFocus(Qt::OtherFocusReason);
        palette->hide();
        palette->deleteLater();
    }
    m_palettes.erase(it);
    update();
}

std::vector<int32_t> CantavoView::openPalettes() const
{
    std::vector<int32_t> ids;
    for (const auto& [toolSet, palette] : m_palettes)
        if (palette)
            ids.push_back(toolSet);
    return ids;
}

void CantavoView::SetTopHeaderTitle()
{
    // An exercise is named by its own title (its level, its example); the
    // score editor by the song's.
    std::wstring title;
    if (CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && activity->identity.activityType != 1)
        title = activity->BuildDisplayTitle();
    if (CantavoCore::Song* song = ::GetCurrentSong(); song && title.empty())
        title = song->GetTitle();
    if (!title.empty())
        m_notation_top_header_view->setTitle(Cantavo::NSStringFromWString(title));
}

QPixmap CantavoView::getCurrentToolImage() const
{
    if (m_selected_tool_set == 0 || m_selected_tool_set == kToolSetChord)
        return {};
    ToolPaletteView* palette = getToolsPalette(m_selected_tool_set);
    ToolView* chosen = palette ? palette->getSelectedToolView() : nullptr;
    return chosen ? chosen->getOnImage() : QPixmap();
}

void CantavoView::CreateToolsPalette(const std::vector<int32_t>* tools, int32_t palette,
                                     const Platform::CGRect& frame)
{
    if (!tools)
        return;
    createToolsPalette(*tools, palette,
                       QRect(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                             static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)));
}

// ---- the keyboard view ---------------------------------------------------------------------------

void CantavoView::placeKeyboardView(QWidget* keyboardView)
{
    m_keyboard_view = keyboardView;
    m_bottom_panel->setKeyboardView(keyboardView);
}

void CantavoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A page laid out for the printer keeps its panes where they were.
    if (!::Printing()) {
        resize();
        placeChoiceBoxes();
    }
}

void CantavoView::ShowCounterpointStyleEditor(CantavoCore::Activity* activity)
{
    OpenCounterpointStyleEditor(activity, this);
}
