#pragma once
// The handles of the score header: the staff handle (one per staff) selects
// its staff and drags it up or down, with its guide staff; the lyric handle
// drags the staff's lyric lines; the chord handle drags the chord symbol row.
// A handle names its staff by id and finds it in the current song at each
// use, so a staff that has gone leaves the handle with nothing to act on.
//
// Each follows the pointer vertically in the header's coordinates and turns
// the movement since the press into score units with the zoom. A drag that
// moved something marks the song unsaved when it ends (no undo step); a press
// cut short (the handle hidden, rebuilt or destroyed mid-drag, or its mouse
// grab lost) ends as a release would.

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace CantavoCore {
class Song;
class Staff;
}
class HeaderView;
class LyricHandleView;
class OSXButton;
class StaffHandleView;

// What the three handles share: an inactive and an active image, the active
// state, and the vertical drag.
class HeaderHandleView : public QWidget {
public:
    HeaderHandleView(const QRect& frame, QWidget* parent);

    void setActiveImage(const QPixmap& image);
    void setInactiveImage(const QPixmap& image);
    // Stores the state and shows the image it selects.
    void setActiveState(bool active);
    bool activeState() const { return m_active; }
    // The image the state selects.
    const QPixmap& shownImage() const { return m_active ? m_active_image : m_image; }
    // Between a press and its release.
    bool pressed() const { return m_pressed; }

protected:
    // The header the handle stands in; null when it stands elsewhere.
    HeaderView* header() const;
    // The pointer's downward movement since the press, in points.
    float changeAccumulator() const { return m_change_accumulator; }
    // The zoom factor a movement is divided by; 1 when the scroll view has none.
    static float Zoom();
    // A drag step changed the song: the end of the drag marks it unsaved.
    void noteMoved() { m_moved = true; }
    // Runs the end of a press that is still under way (for destructors).
    void endPress();

    virtual void mouseDown() = 0;
    // After the frame followed the pointer down by d points.
    virtual void mouseDragged(float d) = 0;
    virtual void mouseUp() = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPixmap m_image;
    QPixmap m_active_image;
    bool m_active = false;
    bool m_pressed = false;
    bool m_moved = false;
    QPointF m_last_mouse_position;
    float m_change_accumulator = 0;
};

class StaffHandleView : public HeaderHandleView {
public:
    StaffHandleView(const QRect& frame, QWidget* parent);
    ~StaffHandleView() override;

    void setParentStaff(const CantavoCore::Staff* staff);
    int32_t getParentStaffID() const { return m_parent_staff_id; }
    // The staff of that id in the current song; null when it has gone.
    CantavoCore::Staff* getParentStaff() const;
    void setRelatedLyricHandle(LyricHandleView* handle) { m_related_lyric_handle = handle; }
    LyricHandleView* getRelatedLyricHandle() const;

    // Makes the staff active (when it exists) and opens its information panel.
    void showInfoPanel();
    // Makes this the active handle and opens the lyric options for the staff.
    void showLyricOptionsPanel();
    // Closes no panel: the staff panels close themselves.
    void closeInfoPanel() {}

protected:
    void mouseDown() override;
    void mouseDragged(float d) override;
    // Only what every handle's release does.
    void mouseUp() override {}

private:
    int32_t m_parent_staff_id = 0;
    float m_starting_staff_baseline = 0;
    float m_starting_guide_baseline = 0;
    // The press found the staff: the drag moves it.
    bool m_has_staff = false;
    QPointer<LyricHandleView> m_related_lyric_handle;
};

class LyricHandleView : public HeaderHandleView {
public:
    LyricHandleView(const QRect& frame, QWidget* parent);
    ~LyricHandleView() override;

    void setParentStaff(const CantavoCore::Staff* staff);
    int32_t getParentStaffID() const { return m_parent_staff_id; }
    CantavoCore::Staff* getParentStaff() const;
    void setParentStaffHandle(StaffHandleView* handle) { m_parent_staff_handle = handle; }
    StaffHandleView* getParentStaffHandle() const;
    void setLyricInfoButton(OSXButton* button);
    OSXButton* getLyricInfoButton() const;

    // Hidden for NO, shown for YES.
    void setVisibleState(bool visible);
    bool visibleState() const { return m_visible; }
    void showInfoPanel() {}

protected:
    void mouseDown() override;
    void mouseDragged(float d) override;
    // Text placement mode off.
    void mouseUp() override;

private:
    int32_t m_parent_staff_id = 0;
    bool m_visible = true;
    float m_starting_staff_baseline = 0;
    float m_starting_lyric_line_offset = 0;
    QPointer<StaffHandleView> m_parent_staff_handle;
    QPointer<OSXButton> m_lyric_info_button;
    // The press turned the song's text placement mode on.
    bool m_placing = false;
};

class ChordHandleView : public HeaderHandleView {
public:
    ChordHandleView(const QRect& frame, QWidget* parent);
    ~ChordHandleView() override;

    void setInfoButton(OSXButton* button);
    OSXButton* infoButton() const;
    // Opens the chord information panel.
    void showInfoPanel();

protected:
    void mouseDown() override;
    void mouseDragged(float d) override;
    // Clears the song's chord-dragging flag.
    void mouseUp() override;

private:
    float m_starting_chord_baseline = 0;
    // The song of the drag under way, from the press to the release.
    CantavoCore::Song* m_drag_song = nullptr;
    QPointer<OSXButton> m_info_button;
};
