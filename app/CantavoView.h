#pragma once
// The main view: the window's content. It makes every pane at its frame
// (transport bar, score header, bottom panel with the on-screen keyboard,
// notation scroll view, top header), lays them out when the window changes
// size, launches the edition's activity, keeps the tool state (the current
// tool and its tool set, the current accidental and the stem preference)
// with the open tool palettes over the score, and turns arrow and number
// keys into edits. Short messages show in the window's status bar until the
// message band exists.

#include "core/music/ToolID.h"
#include "framework/bridge/Receivers.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {
class Activity;
class Notation;
}
class HeaderView;
class NotationScrollView;
class PanelView;
class PlayBarView;
class ShellListeners;
class ToolPaletteView;
class TopHeaderView;

class CantavoView : public QWidget, public MainViewReceiver {
public:
    // The edition's activity: the only entry of the activity table.
    static constexpr uint32_t kEditionActivityId = 0x3849206D;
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
    QWidget* keyboardView() const { return m_keyboard_view; }
    CantavoCore::Notation* notation() const { return m_notation.get(); }

    // ---- layout and launch
    using QWidget::resize;
    // Lays the panes out for the view's size (the window frame's, title bar included).
    void resize();
    // Starts the edition's activity, or restores the panes when it already runs.
    void launchActivity();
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
    // Opens a palette from the window's menu: the activity's list for the
    // tool set (or every tool of it) where the activity last left it.
    ToolPaletteView* openPaletteFromMenu(int32_t toolSet);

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
    void ShowSmallMessage(const std::wstring& text) override;
    void EndSmallMessage() override;
    // The main message (a running sound export's, for one) goes to the
    // status bar too, until it is ended.
    void ShowMessage(const std::wstring& text) override { ShowSmallMessage(text); }
    void EndMessage() override { EndSmallMessage(); }
    // One text in a small floating panel over the window; Esc closes it, a
    // new message closes the earlier one.
    void ShowMessagePanel(const std::wstring& text) override { showMessagePanel(text); }
    void ShowCounterpointStyleEditor(CantavoCore::Activity* activity) override;
    // The running activity's menu states go to the menu bar that listens.
    void ApplyMenuStates(const std::vector<MenuItemState>& states) override
    {
        if (onMenuStates)
            onMenuStates(states);
    }
    std::function<void(const std::vector<MenuItemState>&)> onMenuStates;
    void showMessagePanel(const std::wstring& text);
    void dismissMessagePanel();
    QWidget* messagePanel() const { return m_message_panel; }
    void HandleArrowKey(int32_t code) override { handleArrowKey(code); }
    void HandleNumberKey(int32_t keyCode, uint32_t flags) override { handleNumberKey(keyCode, flags); }

    // ---- the keyboard view
    // Puts the view of the on-screen instrument into the bottom panel.
    void placeKeyboardView(QWidget* keyboardView);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int64_t kFavoriteBit = 8;
    static constexpr int64_t kRecentBit = 16;
    // Writes only when the bit changes.
    void setActivityFlag(uint32_t identifier, int64_t bit, bool on) const;
    bool activityFlag(uint32_t identifier, int64_t bit) const;
    void build(const QRect& frame);
    // Moves a palette that would cover one already open to the nearest free
    // place beside or below the others inside the score.
    void placeBesideOpenPalettes(ToolPaletteView* palette) const;
    void setScrollViewCursor();
    // The current tool's palette shows it unselected, and no tool is current.
    void putDownCurrentTool();

    PlayBarView* m_play_bar_view = nullptr;
    HeaderView* m_notation_header_view = nullptr;
    PanelView* m_bottom_panel = nullptr;
    QPointer<QWidget> m_keyboard_view;
    NotationScrollView* m_scroll_view = nullptr;
    TopHeaderView* m_notation_top_header_view = nullptr;
    std::unique_ptr<CantavoCore::Notation> m_notation;
    std::unique_ptr<ShellListeners> m_listeners;
    // The activity this view started; replaced when another is launched.
    std::unique_ptr<CantavoCore::Activity> m_activity;
    uint32_t m_requested_activity_identifier = 0;
    int32_t m_selected_tool = 0;
    int32_t m_selected_tool_set = 0;
    int32_t m_selected_accidental = 0;
    int8_t m_stem_direction = -1;
    std::map<int32_t, QPointer<ToolPaletteView>> m_palettes;
    QPointer<QWidget> m_message_panel;
};
