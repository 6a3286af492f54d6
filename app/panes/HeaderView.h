#pragma once
// The score header: the strip left of the score. For each staff it shows an
// info button, a staff handle, a lyric handle with its text info button, and
// the staff's clef and key in force; for the chord symbol row an info button
// and a handle; at its left edge the staff-system handles (16 in page view,
// one in panorama view); in its top-left corner the armed tool's image.
//
// configure builds the controls for a song; requestRedraw places them again
// at the height at which the score shows each staff, for the zoom, the
// vertical scroll and the page, then asks for a paint. Only the staves in
// view (and the active staff) have controls: a staff scrolled into view is
// given its controls by the redraw that shows it, one scrolled away gives
// them up, so a score of thousands of parts opens and scrolls as fast as
// one of a few. Painting only draws
// (the background, the tool image, clefs and keys): a child moved while its
// parent paints would ask for another paint.
//
// The header keeps no song: it reads the current song at each use, so a
// closed song leaves nothing dangling. Controls it replaces go with
// deleteLater, so a rebuild reached from a control's own press does not free
// the control under its handler.

#include "framework/bridge/Receivers.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

namespace CantavoCore {
class Song;
class Staff;
}
class ChordHandleView;
class LyricHandleView;
class OSXButton;
class StaffHandleView;
class StaffSystemControlView;

// What the header asks of a staff panel it opened.
class HeaderStaffPanel {
public:
    virtual ~HeaderStaffPanel() = default;
    virtual void configureForStaff(int32_t staffId) = 0;
    virtual void resetStaffTranspositionLabel() {}
};

class HeaderView : public QWidget, public HeaderViewReceiver {
public:
    // The panels the header opens; their classes belong to the staff and
    // chord panels, which install a maker for each kind. Without a maker the
    // opener makes nothing.
    enum class Panel { StaffInfo, LyricOptions, StaffTransposition, StaffTransforms, ChordTranspose, ChordInfo };
    // Made for a staff id (0 for the panels of the song or its chord row).
    using PanelMaker = std::function<QWidget*(int32_t staffId)>;
    static void setPanelMaker(Panel kind, PanelMaker maker);

    // The ten images, fetched once; registers as the bridge's score header.
    HeaderView(const QRect& frame, QWidget* parent);
    ~HeaderView() override;

    // ---- controls
    void configure(CantavoCore::Song* song);
    // Places the controls for the current song, then repaints.
    void requestRedraw();
    void removeButtons();
    void configureStaffSystemControls();
    void reconfigureStaffSystemControls();
    void redrawStaffSystemControls();
    StaffSystemControlView* getIndexedStaffSystemControl(int32_t offsetNumber) const;
    // A system handle's drag: the system's height changes and the song is unsaved.
    void moveStaffSystem(int32_t system, float amount);

    // ---- the active handle
    void setActiveStaffHandle(StaffHandleView* handle);
    void setActiveStaff(CantavoCore::Staff* staff);
    StaffHandleView* getActiveStaffHandle() const;
    void setChordHandleActive(bool active);
    void grayTheActiveStaffHandle();
    void selectTheActiveStaffHandle();

    // ---- info buttons and panels
    void infoButtonPressed(OSXButton* button);
    void lyricInfoButtonPressed(OSXButton* button);
    void chordInfoButtonPressed();
    void showStaffInfoPanel(CantavoCore::Staff* staff);
    void showLyricInfoPanel(CantavoCore::Staff* staff);
    void showStaffTranspositionPanel();
    void showStaffTransformsPanel();
    void showChordTransposePanel();
    void showChordInfoPanel();
    void resetStaffTranspositionLabel();
    void setChordInfoButtonForSoundState(bool sounding);
    void hideStaffInfoButtons();
    void showStaffInfoButtons();
    void closeStaffInfoPanels();
    // Every panel of the song this header opened closes (its song went).
    void closeSongPanels();
    void print();

    // ---- what the tests and the main view look at
    const std::vector<OSXButton*>& staffInfoButtons() const { return m_buttons; }
    OSXButton* staffInfoButton(int32_t staffId) const;
    StaffHandleView* staffHandle(int32_t staffId) const;
    LyricHandleView* lyricHandle(int32_t staffId) const;
    OSXButton* chordInfoButton() const;
    ChordHandleView* chordHandle() const;
    const std::vector<StaffSystemControlView*>& staffSystemControls() const { return m_staff_system_controls; }
    int32_t firstOffsetIndex() const { return m_first_offset_index; }
    QWidget* openedPanel(Panel kind) const;

    // ---- receiver operations of the bridge
    void HeaderViewConfigure(CantavoCore::Song* song) override { configure(song); }
    void HeaderViewRequestRedraw() override { requestRedraw(); }
    void SetActiveStaff(CantavoCore::Staff* staff) override { setActiveStaff(staff); }
    void SelectTheActiveStaffHandle() override { selectTheActiveStaffHandle(); }
    void SetChordHandleActive(bool active) override { setChordHandleActive(active); }
    void HideStaffInfoButtons() override { hideStaffInfoButtons(); }
    void ShowStaffInfoButtons() override { showStaffInfoButtons(); }
    void CloseStaffInfoPanels() override { closeStaffInfoPanels(); }
    StaffSystemControlHandle GetIndexedStaffSystemControl(int32_t index) override;
    Platform::CGSize HeaderViewFrame() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes a control out of view now and frees it once its events are done.
    static void discard(QWidget* control);
    OSXButton* makeInfoButton(const QPixmap& normal, const QRect& frame);
    // The four controls of a staff, at the given heights; and their removal.
    void makeStaffControls(CantavoCore::Song* song, CantavoCore::Staff* staff, int y0, int y1);
    void discardStaffControls(int32_t staffId);
    // Whether a staff's controls, at these heights, are in the header's view.
    bool inView(int yh, int yl) const;
    // Opens a panel of the kind through its maker, closing the earlier one.
    QWidget* openPanel(Panel kind, int32_t staffId, const QRectF& content);

    std::vector<OSXButton*> m_buttons;
    std::map<int32_t, OSXButton*> m_buttons_by_staff;
    std::map<OSXButton*, int32_t> m_staves_by_buttons;
    std::vector<StaffHandleView*> m_staff_handles;
    std::map<int32_t, StaffHandleView*> m_handles_by_staff;
    std::vector<LyricHandleView*> m_lyric_handles;
    std::map<int32_t, LyricHandleView*> m_lyric_handles_by_staff;
    std::vector<OSXButton*> m_text_info_buttons;
    // The staves configure gave controls to, by id: the first staff at each
    // height, top down. Each has its controls while it is in view.
    std::unordered_set<int32_t> m_staves_with_controls;
    std::vector<StaffSystemControlView*> m_staff_system_controls;
    int32_t m_first_offset_index = 0;
    QPointer<OSXButton> m_chord_info_button;
    QPointer<ChordHandleView> m_chord_handle_view;
    QPointer<StaffHandleView> m_active_staff_handle;
    std::map<Panel, QPointer<QWidget>> m_panels;

    QPixmap m_handle;
    QPixmap m_handle_down;
    QPixmap m_handle_waiting;
    QPixmap m_lyric_handle;
    QPixmap m_lyric_handle_down;
    QPixmap m_chord_handle;
    QPixmap m_chord_handle_on;
    QPixmap m_info_image;
    QPixmap m_info_image_silent;
    QPixmap m_info_image_down;
};
