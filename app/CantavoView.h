#pragma once
// The main view: the window's content. It makes every pane at its frame
// (transport bar, score header, bottom panel with the on-screen keyboard,
// notation scroll view, top header), lays them out when the window changes
// size, launches the edition's activity, keeps the tool state (the current
// tool and its tool set, the current accidental and the stem preference)
// with the open tool palettes over the score, and turns arrow and number
// keys into edits. It opens the floating panels and shows the overlays over
// the score (CantavoViewPanels.cpp).

#include "core/music/ToolID.h"
#include "framework/bridge/Receivers.h"

#include <QPixmap>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {
class Activity;
class ChordObject;
class Notation;
class Song;
class StaffItem;
class Tuplet;
}
namespace ItemPanels {
struct ChordPlace;
}
struct BeatCounterView;
class ChoiceBoxesView;
class HeaderView;
class MessagePanel;
class OSXWebView;
class SmallMessageView;
class NotationScrollView;
class PanelView;
class PlayBarView;
class RightPanel;
class ShellListeners;
class ToolPaletteView;
class TopHeaderView;

class CantavoView : public QWidget, public MainViewReceiver {
public:
    // The edition's activity: the only entry of the activity table.
    static constexpr uint32_t kEditionActivityId = 0x3849206D;
    // The alert when the edition's activity file does not make the activity.
    static constexpr const char* kMissingActivityFileMessage =
        "MVRes/Melvane.act is missing or damaged: reinstall Melvane";
    // The top rows of the view that the window's title bar covers: the
    // panes' frames count from the window frame's top edge.
    static constexpr int kTitleBarHeight = 22;

    // Makes every pane at its frame, registers itself as the bridge's main
    // view (and the hub's) and the hub's panes, listens for the activity's
    // launch and launches the activity.
    CantavoView(const QRect& frame, QWidget* parent);
    // The same view without an activity launched: for callers that run their own.
    explicit CantavoView(QWidget* parent = nullptr);
    ~CantavoView() override;

    NotationScrollView* notationScrollView() const { return m_scroll_view; }
    PlayBarView* playBar() const { return m_play_bar_view; }
    HeaderView* headerView() const { return m_notation_header_view; }
    TopHeaderView* topHeaderView() const { return m_notation_top_header_view; }
    PanelView* bottomPanel() const { return m_bottom_panel; }
    RightPanel* rightPanel() const { return m_right_panel; }
    QWidget* keyboardView() const { return m_keyboard_view; }
    CantavoCore::Notation* notation() const { return m_notation.get(); }

    // ---- layout and launch
    using QWidget::resize;
    // Lays the panes out for the view's size (the window frame's, title bar included).
    void resize();
    // Starts the edition's activity, or restores the panes when it already
    // runs; an activity file the user opened (the hub's next activity)
    // starts instead, once the caller has returned.
    void launchActivity();
    // Ends the running activity and starts this one in its place.
    void startActivity(std::unique_ptr<CantavoCore::Activity> made);
    // Stops and destroys the activity this view launched (quit: before the hub goes).
    void endActivity();
    std::string getActivityName(uint32_t identifier) const;
    void setRequestedActivityIdentifier(uint32_t identifier);

    // ---- the activity flags kept in the user's defaults, under the id in
    // lower-case hexadecimal: bit 3 a favourite, bit 4 a recent activity
    std::string getActivityKeyString(uint32_t identifier) const;
    void storeFavoriteID(uint32_t identifier) { setActivityFlag(identifier, kFavoriteBit, true); }
    void removeFavoriteID(uint32_t identifier) { setActivityFlag(identifier, kFavoriteBit, false); }
    bool isAFavorite(uint32_t identifier) const { return activityFlag(identifier, kFavoriteBit); }
    void storeRecentID(uint32_t identifier) { setActivityFlag(identifier, kRecentBit, true); }
    void removeRecentID(uint32_t identifier) { setActivityFlag(identifier, kRecentBit, false); }
    bool isARecent(uint32_t identifier) const { return activityFlag(identifier, kRecentBit); }

    // ---- keys
    // 28 left, 29 right, 30 up, 31 down: nudge the selection, else move the
    // insertion point or the active staff.
    void handleArrowKey(int32_t code);
    // A digit row key (virtual key code) with the modifier flags: picks a note
    // or rest tool, changes the selected durations, or plays a palette chord.
    void handleNumberKey(int32_t keyCode, uint32_t flags);
    // Selects the tool in the palette when it is the chosen one.
    void selectToolForPalette(int32_t tool, int32_t toolSet);
    // The selected tool when it is a plain or dotted note value (rest value); else 0.
    int32_t getSelectedNoteTool() const;
    int32_t getSelectedRestTool() const;

    // ---- the tool state
    int32_t getSelectedTool() const { return m_selected_tool; }
    int32_t getSelectedToolSet() const { return m_selected_tool_set; }
    int32_t getSelectedAccidental() const { return m_selected_accidental; }
    void setSelectedTool(int32_t tool, int32_t toolSet);
    void setSelectedAccidental(int32_t tool) { m_selected_accidental = tool; }
    void unselectCurrentTool();
    void unselectModifier();
    void unselectToolForPalette(int32_t toolSet);
    // The stem preference: -1 stems up, 1 down; any other stored value reads as up.
    int8_t getStemDirection();
    void setStemDirection(int8_t direction) { m_stem_direction = direction; }
    // Flips the preference, on the action palette's stem buttons too when it is open.
    void toggleStemDirection();

    // ---- tool palettes
    // Opens the palette of the tool set with the list, replacing one open before.
    ToolPaletteView* createToolsPalette(const std::vector<int32_t>& toolList, int32_t toolSet, const QRect& frame);
    ToolPaletteView* getToolsPalette(int32_t toolSet) const;
    void removeToolsPalette(int32_t toolSet);
    std::vector<int32_t> openPalettes() const;
    // The picture of the current tool: the on image of its palette's chosen button.
    QPixmap getCurrentToolImage() const;

    // ---- receiver operations of the bridge
    int32_t GetSelectedTool() override { return m_selected_tool; }
    int32_t GetSelectedToolSet() override { return m_selected_tool_set; }
    int32_t GetSelectedNoteTool() override;
    int32_t GetSelectedChordTool() override;
    void SetSelectedTool(int32_t tool, int32_t palette) override { setSelectedTool(tool, palette); }
    void SetSelectedAccidental(int32_t tool) override { setSelectedAccidental(tool); }
    void UnselectCurrentTool() override { unselectCurrentTool(); }
    void UnselectToolForPalette(int32_t palette) override { unselectToolForPalette(palette); }
    void UnselectModifier() override { unselectModifier(); }
    void UnselectDoubleDotTool() override;
    void ReformChordPalette() override;
    void SetStemDirection(int8_t direction) override { setStemDirection(direction); }
    int8_t MainViewStemDirection() override { return getStemDirection(); }
    void RemoveToolsPalette(int32_t palette) override { removeToolsPalette(palette); }
    void CreateToolsPalette(const std::vector<int32_t>* tools, int32_t palette, const Platform::CGRect& frame) override;
    // ---- floating panels and overlays (CantavoViewPanels.cpp)
    // What a floating panel is opened for: one of these is set.
    struct PanelSubject {
        CantavoCore::StaffItem* item = nullptr;
        CantavoCore::Tuplet* tuplet = nullptr;
        CantavoCore::ChordObject* chord = nullptr;
        CantavoCore::Song* song = nullptr;
        TextEditorHandle textView = nullptr; // a new text's editor view
    };
    // Makes the panel of a kind and hands it its subject; the main view
    // places it, keeps it as the open panel of its kind and brings it front.
    using PanelFactory = std::function<QWidget*(const PanelSubject&)>;
    // The panel kinds, each with its content size.
    static constexpr const char* kNoteInfoPanel = "NoteInformationPanel";
    static constexpr const char* kClefInfoPanel = "ClefInformationPanel";
    static constexpr const char* kBarInfoPanel = "BarlineInformationPanel";
    static constexpr const char* kRestInfoPanel = "RestInformationPanel";
    static constexpr const char* kMeterInfoPanel = "MeterInformationPanel";
    static constexpr const char* kKeySignatureInfoPanel = "KeySignatureInformationPanel";
    static constexpr const char* kTextInfoPanel = "TextEditingPanel";
    static constexpr const char* kTempoChangeInfoPanel = "TempoChangeInformationPanel";
    static constexpr const char* kFermataInfoPanel = "FermataInformationPanel";
    static constexpr const char* kSymbolInfoPanel = "SymbolInformationPanel";
    static constexpr const char* kTieInfoPanel = "TieInformationPanel";
    static constexpr const char* kSlurInfoPanel = "SlurTieInformationPanel";
    static constexpr const char* kTupletInfoPanel = "TupletOptionsPanel";
    static constexpr const char* kCustomKeyEditPanel = "CustomKeyEditPanel";
    static constexpr const char* kScoreInfoPanel = "ScoreInformationPanel";
    static constexpr const char* kIdeasPanel = "IdeasPanel";
    static constexpr const char* kChordPitchesPanel = "ChordPitchesPanel";
    static constexpr const char* kChordTypePanel = "ChordTypePanel";
    static constexpr const char* kChordRootPanel = "ChordRootPanel";
    static constexpr const char* kChordPatternPanel = "ChordPatternPanel";
    static constexpr const char* kMusicLibraryBrowser = "FileBrowser";
    static constexpr const char* kScoreTransposePanel = "ScoreTransposePanel";
    static constexpr const char* kFindPassagePanel = "FindPassage";
    static constexpr const char* kInstructionsPanel = "Instructions";
    static constexpr const char* kTextbookPanel = "Textbook";
    static constexpr const char* kMessagePanel = "Message";
    // A panel class registers its kind's maker; until then its opener makes
    // nothing. An empty factory takes it away (tests).
    static void registerPanelFactory(const std::string& kind, PanelFactory factory);
    static bool hasPanelFactory(const std::string& kind);
    // The open panel of the kind, or null.
    static QWidget* openPanel(const std::string& kind);
    // The item panels built so far register their makers (CantavoViewItemPanels.cpp).
    static void registerItemPanels();
    // The tempo panels, the chord pitches panel and the chord choosers
    // (CantavoViewChordPanels.cpp), answering to this view.
    void registerTempoAndChordPanels();
    // The makers that answer to this view go with it.
    static void unregisterTempoAndChordPanels();
    // A chooser just opened marks the chord's present value (nothing for other panels).
    void openedChordChooser(const char* kind, QWidget* panel, const CantavoCore::ChordObject* chord);
    // Where the chord is now: in the current song's chord row, in the
    // running activity's palette, or gone (never read: it may be freed).
    ItemPanels::ChordPlace chordPlace(const CantavoCore::ChordObject* chord) const;

    void showInfoForNoteItem(CantavoCore::StaffItem* note);
    void showInfoForItem(const char* kind, CantavoCore::StaffItem* item);
    void showTieInfoForNoteItem(CantavoCore::StaffItem* note) { showInfoForItem(kTieInfoPanel, note); }
    void showSlurInfoForNoteItem(CantavoCore::StaffItem* note) { showInfoForItem(kSlurInfoPanel, note); }
    void showInfoForTuplet(CantavoCore::Tuplet* tuplet);
    // The text panel for a new text's editor view.
    void showInfoForTextView(TextEditorHandle editor);
    void showInfoForScore();
    QWidget* findPassage();
    void showIdeasPanel();
    void showMusicLibraryBrowser();
    void showScoreTransposePanel(CantavoCore::Song* song);
    void showChordChooser(const char* kind, CantavoCore::ChordObject* chord);
    // The chord choosers' results.
    void setChosenPlayPattern(int32_t pattern);
    void setChosenChordRoot(int32_t pitch);
    void setChosenChordType(int32_t type);
    void alterChosenChordsToMatch(const CantavoCore::ChordObject& model);
    // The chord pitches panel's Apply: the selected chord symbols of the
    // chord's song take its name and pitches, or the palette is redrawn.
    void alterChordsToMatch(CantavoCore::ChordObject& chord);
    // The chord of the last chooser while it still exists, else null.
    CantavoCore::ChordObject* chordToAlter() const;
    // The item panels and the chord choosers; with them the help, score,
    // ideas, library and transposition panels; the text panel alone.
    void closeAllInfoPanels();
    // The panels of the whole song: score, score transpose, tempo, and the
    // score header's staff, lyric, transposition and chord panels.
    void closeSongPanels();
    void closeAllOpenPanels();
    void closeTextInfoPanels();
    void closeMusicLibraryBrowser();

    // The help panels: this edition's manual, a page of the instructions,
    // the theory book at an anchor.
    OSXWebView* showInstructions();
    OSXWebView* showInstructions(const QString& page);
    OSXWebView* showTextbook(const QString& page, const QString& anchor);

    // The choice boxes and message box over the score.
    ChoiceBoxesView* createChoiceBoxes(const QStringList& labels);
    void showMessage(const QString& text);
    void showPracticeMaterialsButton();
    void hidePracticeMaterialsButton();
    void setMessageBoxPosition(const QPointF& origin);
    // Moves the panel over the score's visible part, clear of its scroll
    // bars, of the message strip, of the staves and of the error markers.
    void placeChoiceBoxes();
    // The rows of the frame that the song's staves take, with room for
    // ledger lines, and its chord row when it shows one; empty without a song.
    QRect stavesBand() const;
    // The checking's error markers shown over the score, in the frame.
    std::vector<QRect> errorMarkerFrames() const;
    void showChoiceBoxes();
    void hideChoiceBoxes();
    void removeChoiceBoxes();
    bool hasChoiceBoxes() const;
    void enableChoiceBoxes();
    void showCorrectChoiceBox(int32_t box);
    void unselectChosenChoiceBox();
    ChoiceBoxesView* getChoiceBoxesView() const;
    int32_t getNumberOfMatchingBox(const QString& text) const;
    void endMessage();
    // The small message strip.
    void showSmallMessage(const std::wstring& text);
    void endSmallMessage();
    SmallMessageView* smallMessageView() const;
    // The message panel: a new message closes the earlier panel; Esc closes it.
    void showMessagePanel(const std::wstring& text);
    void dismissMessagePanel();
    MessagePanel* messagePanel() const;
    // The one beat counter, made on first use, hidden.
    BeatCounterView* createBeatCounter(int32_t beatsPerMeasure);
    BeatCounterView* beatCounter() const;
    void removeMilestone();

    void ShowMessage(const std::wstring& text) override { showMessage(QString::fromStdWString(text)); }
    // The edition's activity comes back after an exercise ends (an exam's
    // last click, task 31); launched once the caller, which may be the
    // activity being replaced, has returned.
    void LoadPlaceholderActivity() override;
    void ReturnToEditor(uint32_t task) override;
    void EndMessage() override { endMessage(); }
    void ShowSmallMessage(const std::wstring& text) override { showSmallMessage(text); }
    void EndSmallMessage() override { endSmallMessage(); }
    void EndSongMessages() override;
    void ShowMessagePanel(const std::wstring& text) override { showMessagePanel(text); }
    // Alert keys are their own English text.
    void ShowLocalizedAlert(const std::string& key) override { showMessagePanel(std::wstring(key.begin(), key.end())); }
    void SetMessageBoxPosition(double x, double y) override { setMessageBoxPosition(QPointF(x, y)); }
    void CreateChoiceBoxes(const std::vector<std::wstring>& names) override;
    void RemoveChoiceBoxes() override { removeChoiceBoxes(); }
    void ShowChoiceBoxes() override { showChoiceBoxes(); }
    void HideChoiceBoxes() override { hideChoiceBoxes(); }
    void EnableChoiceBoxes() override { enableChoiceBoxes(); }
    void ShowCorrectChoiceBox(int32_t box) override { showCorrectChoiceBox(box); }
    int32_t GetNumberOfMatchingBox(const std::wstring& text) override;
    void SetChoiceBoxesStickyState(bool sticky) override;
    void HidePracticeMaterialsButton() override { hidePracticeMaterialsButton(); }
    BeatCounterHandle CreateBeatCounter(int32_t count) override;
    void BeatCounterBegin(BeatCounterHandle counter, int32_t count, bool reverse) override;
    void HideBeatCounterOf(BeatCounterHandle counter) override;
    void AdvanceBeatCounterOf(BeatCounterHandle counter) override;
    void ShowInfoForNoteItem(CantavoCore::StaffItem* item) override { showInfoForNoteItem(item); }
    void ShowInfoForRestItem(CantavoCore::StaffItem* item) override { showInfoForItem(kRestInfoPanel, item); }
    void ShowInfoForClefItem(CantavoCore::StaffItem* item) override { showInfoForItem(kClefInfoPanel, item); }
    void ShowInfoForKeySignatureItem(CantavoCore::StaffItem* item) override
    {
        showInfoForItem(kKeySignatureInfoPanel, item);
    }
    void ShowInfoForTextItem(CantavoCore::StaffItem* item) override { showInfoForItem(kTextInfoPanel, item); }
    void ShowInfoForTextView(TextEditorHandle editor) override { showInfoForTextView(editor); }
    void ShowInfoForMeterItem(CantavoCore::StaffItem* item) override { showInfoForItem(kMeterInfoPanel, item); }
    void ShowInfoForBarItem(CantavoCore::StaffItem* item) override { showInfoForItem(kBarInfoPanel, item); }
    void ShowInfoForFermataItem(CantavoCore::StaffItem* item) override { showInfoForItem(kFermataInfoPanel, item); }
    void ShowInfoForTempoChangeItem(CantavoCore::StaffItem* item) override
    {
        showInfoForItem(kTempoChangeInfoPanel, item);
    }
    void ShowInfoForSymbolItem(CantavoCore::StaffItem* item) override { showInfoForItem(kSymbolInfoPanel, item); }
    void ShowInfoForTuplet(CantavoCore::Tuplet* tuplet) override { showInfoForTuplet(tuplet); }
    void ShowTieInfoForNoteItem(CantavoCore::StaffItem* note) override { showTieInfoForNoteItem(note); }
    void ShowSlurInfoForNoteItem(CantavoCore::StaffItem* note) override { showSlurInfoForNoteItem(note); }
    void ShowChordRootChooserForChord(CantavoCore::ChordObject* chord) override { showChordChooser(kChordRootPanel, chord); }
    void ShowChordTypeChooserForChord(CantavoCore::ChordObject* chord) override { showChordChooser(kChordTypePanel, chord); }
    void ShowChordPitchChooserForChord(CantavoCore::ChordObject* chord) override
    {
        showChordChooser(kChordPitchesPanel, chord);
    }
    void ShowChordPatternChooserForChord(CantavoCore::ChordObject* chord) override
    {
        showChordChooser(kChordPatternPanel, chord);
    }
    void ShowScoreTransposePanel(CantavoCore::Song* song) override { showScoreTransposePanel(song); }
    void ShowInstructionsPage(const std::string& pageName) override { showInstructions(QString::fromStdString(pageName)); }
    void ShowEditionInstructions() override { showInstructions(); }
    void ShowIdeasPanel() override { showIdeasPanel(); }
    void ShowMusicLibraryBrowser() override { showMusicLibraryBrowser(); }
    void ShowInfoForScore() override { showInfoForScore(); }
    void CloseAllInfoPanelsOfView() override { closeAllInfoPanels(); }
    void CloseSongPanelsOfView() override { closeSongPanels(); }
    void CloseTextInfoPanelsOfView() override { closeTextInfoPanels(); }
    void CloseItemPanelsOf(CantavoCore::StaffItem* item) override;
    void ShowCounterpointStyleEditor(CantavoCore::Activity* activity) override;
    // The running activity's menu states go to the menu bar that listens.
    void ApplyMenuStates(const std::vector<MenuItemState>& states) override
    {
        if (onMenuStates)
            onMenuStates(states);
    }
    std::function<void(const std::vector<MenuItemState>&)> onMenuStates;
    // The metronome switch for playing, set by the right panel; playback reads it.
    void SetMetronomeOnForPlayState(bool on) override { m_metronome_on_for_play = on; }
    bool MetronomeOnForPlay() override { return m_metronome_on_for_play; }
    void HandleArrowKey(int32_t code) override { handleArrowKey(code); }
    // The top header shows the current song's title.
    void SetTopHeaderTitle() override;
    void HandleNumberKey(int32_t keyCode, uint32_t flags) override { handleNumberKey(keyCode, flags); }
    // The activity's countdown and example list panels (CantavoViewActivityPanels.cpp).
    CountdownHandle CreateCountdownPanel() override;
    void StartCountdownPanel(CountdownHandle panel, int32_t limitSeconds, int32_t penaltyPerSecond,
                             int32_t penaltyLimit) override;
    void StopCountdownPanel(CountdownHandle panel) override;
    float CountdownPanelSecondsUsed(CountdownHandle panel) override;
    void CloseCountdownPanelOf(CountdownHandle panel) override;
    ExampleListHandle CreateExampleListPanel(CantavoCore::Activity* activity) override;
    void AddExampleListRow(ExampleListHandle panel, uint32_t identifier, uint32_t points, uint32_t possiblePoints,
                           const std::wstring& name) override;
    void UpdateExampleListScore(ExampleListHandle panel, uint32_t identifier, uint32_t points,
                                uint32_t possiblePoints) override;
    void ShowExampleListPanelOf(ExampleListHandle panel, int32_t selectedNumber) override;
    void CloseExampleListPanelOf(ExampleListHandle panel) override;
    void ReleaseExampleListPanelOf(ExampleListHandle panel) override;
    void SelectExampleListNumber(ExampleListHandle panel, int32_t number) override;

    // ---- the keyboard view
    // Puts the view of the on-screen instrument into the bottom panel.
    void placeKeyboardView(QWidget* keyboardView);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int64_t kFavoriteBit = 8;
    static constexpr int64_t kRecentBit = 16;
    // Writes only when the bit changes.
    void setActivityFlag(uint32_t identifier, int64_t bit, bool on) const;
    bool activityFlag(uint32_t identifier, int64_t bit) const;
    void build(const QRect& frame);
    // Moves a palette that would cover one already open to the nearest free
    // place beside or below the others inside the score, else over the
    // whole view.
    void placeBesideOpenPalettes(ToolPaletteView* palette);
    // Set on a palette that floats over the whole view to stay clear of the others.
    static constexpr const char* kFloatsClearOfOthers = "floatsClearOfOthers";
    // Keeps the whole palette in sight: inside the score where it fits
    // there, else floating over the whole view, moved no further than it must.
    void keepPaletteInSight(ToolPaletteView* palette);
    void setScrollViewCursor();
    // The current tool's palette shows it unselected, and no tool is current.
    void putDownCurrentTool();
    void redrawIfLedgerGuidesChanged(bool guidedBefore);

    PlayBarView* m_play_bar_view = nullptr;
    HeaderView* m_notation_header_view = nullptr;
    PanelView* m_bottom_panel = nullptr;
    RightPanel* m_right_panel = nullptr;
    bool m_metronome_on_for_play = false;
    QPointer<QWidget> m_keyboard_view;
    NotationScrollView* m_scroll_view = nullptr;
    TopHeaderView* m_notation_top_header_view = nullptr;
    std::unique_ptr<CantavoCore::Notation> m_notation;
    std::unique_ptr<ShellListeners> m_listeners;
    // Leaving the editor: the files of its tabs' songs, for its return.
    void keepEditorSongFiles(const CantavoCore::Activity& editor);
    // Back in the editor: the tab of that file's song on screen again.
    void showEditorTabOfFile(const std::string& path);

    // The activity this view started; replaced when another is launched.
    std::unique_ptr<CantavoCore::Activity> m_activity;
    // Shown without an activity when the activity file does not read.
    std::unique_ptr<CantavoCore::Song> m_blank_song;
    // An opened activity file's activity, until the view starts it.
    std::unique_ptr<CantavoCore::Activity> m_next_activity;
    // The files of the editor's tabs, in their order, and the one that was
    // on screen: reopened when the editor comes back.
    std::vector<std::string> m_return_songs;
    std::string m_return_shown;
    // What the editor does once it is back (ReturnToEditor): the task, and
    // the file that task 79 opens.
    uint32_t m_editor_task = 0;
    std::string m_editor_song_to_open;
    uint32_t m_requested_activity_identifier = 0;
    int32_t m_selected_tool = 0;
    int32_t m_selected_tool_set = 0;
    int32_t m_selected_accidental = 0;
    int8_t m_stem_direction = -1;
    std::map<int32_t, QPointer<ToolPaletteView>> m_palettes;
    // The floating panels and overlays (CantavoViewPanels.cpp).
    QPointer<ChoiceBoxesView> m_choice_boxes_view;
    QPoint m_choice_boxes_origin; // where the panel was asked to stand
    QPoint m_choice_boxes_placed; // where it was put last: elsewhere, the user dragged it
    QPointer<SmallMessageView> m_small_message_view;
    QPointer<BeatCounterView> m_beat_counter;
    QPointer<MessagePanel> m_alert;
    // The chord of the last chord chooser: not owned, and looked up again
    // before any use, since undo or a new chord may have freed it.
    CantavoCore::ChordObject* m_chord_to_alter = nullptr;
};
