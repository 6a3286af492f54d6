#pragma once
// The main view in its least form: the window's content, holding the
// notation scroll view, and the keeper of the tool state — the current tool
// and its tool set, the current accidental and the stem preference — with
// the open tool palettes over the score. Short messages show in the window's
// status bar until the message band exists.

#include "core/music/ToolID.h"
#include "framework/bridge/Receivers.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <map>
#include <vector>

class NotationScrollView;
class ToolPaletteView;

class CantavoView : public QWidget, public MainViewReceiver {
public:
    // Makes the notation scroll view inside it and registers itself as the
    // bridge's main view (and the hub's).
    explicit CantavoView(QWidget* parent = nullptr);
    ~CantavoView() override;

    NotationScrollView* notationScrollView() const { return m_scroll_view; }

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

    // ---- the keyboard view
    // Puts the view of the on-screen instrument below the score, across the
    // view's width, at its own height but never more than half the view's.
    void placeKeyboardView(QWidget* keyboardView);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Moves a palette that would cover one already open to the nearest free
    // place beside or below the others inside the score.
    void placeBesideOpenPalettes(ToolPaletteView* palette) const;
    void setScrollViewCursor();
    // The score above, the instrument below.
    void layOut();
    // The current tool's palette shows it unselected, and no tool is current.
    void putDownCurrentTool();

    NotationScrollView* m_scroll_view = nullptr;
    QPointer<QWidget> m_keyboard_view;
    int m_keyboard_height = 0;
    int32_t m_selected_tool = 0;
    int32_t m_selected_tool_set = 0;
    int32_t m_selected_accidental = 0;
    int8_t m_stem_direction = -1;
    std::map<int32_t, QPointer<ToolPaletteView>> m_palettes;
};
