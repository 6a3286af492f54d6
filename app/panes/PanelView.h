#pragma once
// The bottom panel: a band along the bottom edge of the main view holding,
// from the top, the optional title tab bar (38 points, one tab per open
// song), the 40-point tool bar (open/close control, keyboard options button,
// the eleven tool palette buttons, zoom slider and keyboard octave stepper)
// and the on-screen keyboard. Closed, only the tool bar (and tab bar) show at
// the bottom edge; open, the band is slid up by 260 points. Whenever it moves
// or changes height it resizes the score above it so nothing is covered.
// Opens on kEventOpenBottomPanel, closes on kEventCloseBottomPanel.

#include "framework/bridge/Receivers.h"
#include "ui/hub/ShellListeners.h"
#include "ui/widgets/PanelAnimator.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace CantavoCore {
class Song;
}
class KeyboardInfoPanel;
class NSLabel;
class OSXButton;
class QSlider;
class QToolButton;
class TitleTabScrollView;

// The 40-point strip of controls; draws the control background with a thin outline.
class PanelToolBarView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Two arrow buttons stepping a whole number inside a range, without wrapping.
class OctaveStepper : public QWidget {
public:
    OctaveStepper(const QRect& frame, QWidget* parent);
    int value() const { return m_value; }
    void setValue(int value);
    void stepUp() { step(1); }
    void stepDown() { step(-1); }
    // Run after a step changed the value.
    std::function<void()> onStepped;
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int by);
    int m_value = 2;
    int m_minimum = 0;
    int m_maximum = 3;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

class PanelView : public QWidget, public BottomPanelReceiver {
public:
    static constexpr int kToolBarHeight = 40;
    static constexpr int kSlideMilliseconds = 500;
    // The on-screen keyboard's height in a window tall enough for it.
    static constexpr int kKeyboardHeight = 260;
    // Never lower than this, however short the window.
    static constexpr int kLeastKeyboardHeight = 36;

    // The keyboard's height in the main view as it is: its full height, less
    // what the score needs to keep half the main view's height with the
    // panel open (the tab strip counted).
    int keyboardHeightForWindow() const;
    // The panel's height with the tab strip of that height (0 without).
    int panelHeightWith(int tabStrip) const
    {
        return (m_keyboard_view ? keyboardHeightForWindow() : 0) + kToolBarHeight + tabStrip;
    }

    // Builds the tool bar and its controls at the frame's width and registers
    // as the bridge's bottom panel.
    PanelView(const QRect& frame, QWidget* parent);
    ~PanelView() override;

    void setKeyboardView(QWidget* keyboardView);
    QWidget* keyboardView() const { return m_keyboard_view; }

    // ---- open and closed
    // 0 closed, 1 open; changes when a slide starts.
    float percentOpen() const { return _percent; }
    // Stores the value without moving anything.
    void setPercentOpen(float percent) { _percent = percent; }
    void openWithAnimation();
    void closeWithAnimation();
    void toggleUpDown();
    // The frame a slide to the state ends at: open, the whole panel above
    // the bottom edge; closed, the tool bar and the tab bar while it shows.
    QRect endFrame(bool open) const;
    // The score's height with the panel open or closed: it ends at the panel's top.
    int scoreHeightFor(bool open) const;
    // Slides completed (not cut short by another request).
    int completedSlides() const { return m_completed_slides; }

    // ---- layout
    // Lays the panel out for the main view's size and its own state.
    void resizeSubviewsWithOldSize();
    // The score's height and the panel's frame for the tab bar and open state.
    void resizeNotationForTitleTabState();
    // The main view changed size: a running slide ends at once at its end
    // frame, then the panel and the score are laid out for the new size.
    void windowResized();
    int panelHeight() const { return m_panel_height; }
    PanelToolBarView* toolBar() const { return m_tool_bar_view; }

    // ---- zoom and octave
    void setZoom(float zoom);
    void zoomChanged();
    void setZoomSliderHidden(bool hidden);
    void showKeyboardOctaveControl() { setOctaveControllerHidden(false); }
    void hideKeyboardOctaveControl() { setOctaveControllerHidden(true); }
    void setOctaveControllerHidden(bool hidden);
    void octaveOffsetStepped();
    void setOctaveOffset(int32_t offset) { octave_offset = offset; }
    void setTemperament(int16_t temperament);
    void setShowingStartScreen(bool showing) { m_showing_start_screen = showing; }
    QSlider* zoomSlider() const { return m_zoom_slider; }
    NSLabel* zoomText() const { return m_zoom_text; }
    OctaveStepper* octaveStepper() const { return m_octave_stepper; }
    NSLabel* octaveLabel() const { return m_octave_label; }
    OSXButton* upDownButton() const { return up_down_tool_button; }
    OSXButton* settingsButton() const { return m_settings_button; }

    // ---- floating panels
    void infoButtonPressed();
    void showTupletInfo();
    QWidget* infoPanel() const { return m_info_panel; }

    // ---- title tabs
    void addTitleTab(CantavoCore::Song* song);
    void showTitleTabView();
    void hideTitleTabView();
    void unhideTitleTabView();
    void removeTitleTabBar();
    TitleTabScrollView* getTitleTabBar() const { return m_title_tab_view; }
    bool hasTitleTabBar() const { return m_title_tab_view != nullptr; }
    int32_t getTitleTabCount() const;
    void updateTitleTabBar();
    void updateSongTitleInTabBar(CantavoCore::Song* song);
    void userRequestedCloseCurrentSong();
    bool closeSongsBeforeQuitting();
    // The tab strip's question before another activity takes the window; true without a strip.
    bool closeSongsBeforeLeaving();

    // ---- tool palette buttons (PanelViewTools.cpp)
    void setToolsList(const std::vector<int32_t>& tools, int32_t toolSet);
    const std::vector<int32_t>* toolList(int32_t toolSet) const;
    void setToolButtonHidden(int32_t toolSet, bool hidden);
    void setInfoButtonHidden(bool hidden);
    void showToolButtons();
    void hideToolButtons();
    void showToolPalette(int32_t toolSet);
    void hideToolPalette(int32_t toolSet);
    void removeAllToolPaletttes();
    void unselectToolButton(int32_t toolSet);
    void unselectToolButtons();
    void setKeyToolsID(int32_t toolSet);
    int32_t keyToolsID() const { return m_key_tools_id; }
    bool toolsShowing(int32_t toolSet) const;
    bool chordToolsShowing() const;
    void showKeyBuildingTools();
    void hideKeyBuildingTools();
    void restoreSelectedToolPalettes() {}
    // The button actions.
    void textToolButtonPressed();
    void showClefTools();
    void showKeyTools();
    void showMeterTools();
    void toggleNoteRestTools();
    void showNoteRestTools();
    void toggleBarlineTools();
    void showBarlineTools();
    void showMiscSymbolTools();
    void showAccidentalsTools();
    void showActionTools();
    void showArticulationTools();
    void showChordTools();
    // The button of a tool set 2001-2011 (2013 the key button); null otherwise.
    OSXButton* toolButton(int32_t toolSet) const;

    // ---- receiver operations of the bridge
    void SetToolsList(const std::vector<int32_t>* tools, int32_t palette) override
    {
        if (tools)
            setToolsList(*tools, palette);
    }
    void ShowToolPalette(int32_t palette) override { showToolPalette(palette); }
    void HideToolPalette(int32_t palette) override { hideToolPalette(palette); }
    void RemoveAllToolPalettes() override { removeAllToolPaletttes(); }
    bool ToolsShowing(int32_t palette) override { return toolsShowing(palette); }
    bool ChordToolsShowing() override { return chordToolsShowing(); }
    void ShowChordTools() override { showChordTools(); }
    void HideToolButtons() override { hideToolButtons(); }
    void SetToolButtonHidden(int32_t button, bool hidden) override { setToolButtonHidden(button, hidden); }
    void UnselectToolButtons() override { unselectToolButtons(); }
    void SetKeyToolsID(int32_t palette) override { setKeyToolsID(palette); }
    void HideKeyboardOctaveControl() override { hideKeyboardOctaveControl(); }
    void ShowKeyboardOctaveControl() override { showKeyboardOctaveControl(); }
    void SetZoomSliderHidden(bool hidden) override { setZoomSliderHidden(hidden); }
    void SetZoom(float zoom) override { setZoom(zoom); }
    void BottomPanelRequestRedraw() override { update(); }
    void BottomPanelCloseWithAnimation() override { closeWithAnimation(); }
    std::optional<float> BottomPanelPercentOpen() override { return percentOpen(); }
    void BottomPanelShowTupletInfo() override { showTupletInfo(); }
    void ShowTitleTabView() override { showTitleTabView(); }
    void AddTitleTab(CantavoCore::Song* song) override { addTitleTab(song); }
    void UpdateSongTitleInTabBar(CantavoCore::Song* song) override { updateSongTitleInTabBar(song); }
    CantavoCore::Song* FindOpenSongOfFile(const std::string& path) override;
    LoadingTabHandle AddLoadingTab(const std::wstring& title) override;
    void SetSongOfLoadingTab(LoadingTabHandle tab, CantavoCore::Song* song) override;
    void RemoveLoadingTab(LoadingTabHandle tab) override;
    void RemoveTitleTabBar() override { removeTitleTabBar(); }
    bool HasTitleTabBar() override { return hasTitleTabBar(); }
    int32_t GetTitleTabCount() override { return getTitleTabCount(); }
    void UserRequestedCloseCurrentSong() override { userRequestedCloseCurrentSong(); }
    bool CloseSongsBeforeQuitting() override { return closeSongsBeforeQuitting(); }
    void SetOctaveOffset(int32_t octave) override { setOctaveOffset(octave); }
    void UnselectToolButton(int32_t palette) override { unselectToolButton(palette); }
    void BottomPanelOpenWithAnimation() override { openWithAnimation(); }
    void ShowToolButtons() override { showToolButtons(); }
    void HideTitleTabView() override { hideTitleTabView(); }
    void UnhideTitleTabView() override { unhideTitleTabView(); }
    void UpdateTitleTabBar() override { updateTitleTabBar(); }

    // The tuplet panel's maker: until the item panels bring theirs, none.
    static std::function<QWidget*()> makeTupletInfoPanel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum ToolList {
        kAccidentals, kActions, kArticulation, kBarlines, kChords, kClefs, kKeys, kMeters, kMiscSymbols,
        kNotesRests, kKeyBuilding, kToolListCount
    };
    // The list of a tool set (2002 and 2013 share the keys), or null.
    std::vector<int32_t>* listOf(int32_t toolSet);
    void makeToolButtons();
    // The common toggle of a palette button (see PanelViewTools.cpp).
    void togglePalette(int32_t toolSet, OSXButton* button, bool unselectOnClose, bool unselectOnOpen);
    void openPalette(int32_t toolSet, const std::vector<int32_t>& list);
    QRect paletteFrame(int32_t toolSet) const;
    void slide(bool open, int milliseconds);
    void slideEnded(bool open);
    int mainViewHeight() const;
    // The tab strip's height while it shows, else 0.
    int titleTabBarHeight() const;
    void setNotationHeight(int height);
    // After the strip was made, shown, hidden or removed: the bars in the
    // panel, the panel on the main view's bottom edge, the score above it.
    void placeForTitleTabState();
    void layOutControls();

    float _percent = 0.0f;
    PanelToolBarView* m_tool_bar_view = nullptr;
    QPointer<QWidget> m_info_panel;
    QPointer<QWidget> m_keyboard_view;
    QPointer<QWidget> m_tuplet_info_panel;
    TitleTabScrollView* m_title_tab_view = nullptr;
    // The waiting tabs the core holds handles of; a handle it no longer holds
    // is dropped when the tab gets its song or goes.
    std::vector<std::shared_ptr<LoadingTab>> m_loading_tabs;
    OSXButton* up_down_tool_button = nullptr;
    OSXButton* m_settings_button = nullptr;
    int32_t octave_offset = 0;
    int16_t m_temperament = 0;
    bool m_showing_start_screen = false;
    int m_panel_height = 300;
    QSlider* m_zoom_slider = nullptr;
    NSLabel* m_zoom_text = nullptr;
    OctaveStepper* m_octave_stepper = nullptr;
    NSLabel* m_octave_label = nullptr;

    int32_t m_key_tools_id = 2002;
    std::array<std::vector<int32_t>, kToolListCount> m_tool_lists;
    OSXButton* clef_tool_button = nullptr;
    OSXButton* key_tool_button = nullptr;
    OSXButton* meter_tool_button = nullptr;
    OSXButton* chord_tool_button = nullptr;
    OSXButton* text_tool_button = nullptr;
    OSXButton* note_rest_tool_button = nullptr;
    OSXButton* barline_tool_button = nullptr;
    OSXButton* accidentals_tool_button = nullptr;
    OSXButton* action_tool_button = nullptr;
    OSXButton* misc_symbols_tool_button = nullptr;
    OSXButton* articulation_tool_button = nullptr;

    PanelAnimator m_animator{this};
    int m_completed_slides = 0;
    ShellListeners m_listeners{this};
};
