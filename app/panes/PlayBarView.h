#pragma once
// The transport bar across the top of the window: stop and play in its
// middle, the running activity's one to six buttons in its two halves. It
// shows the transport's state on its two buttons; the rest of the program
// stops or toggles playback through it (the bridge's play bar operations).
// A press of an activity button fires its numbered event; the bar knows
// nothing of the tasks behind them.

#include "framework/bridge/Receivers.h"
#include "hub/Transport.h"

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace CantavoCore {
class Activity;
struct ActivityToken;
}
class OSXButton;
class OSXDrawnButton;

class PlayBarView : public QWidget, public PlayBarReceiver, private CantavoCore::TransportButtons {
public:
    // One slot per button number and layout variant: a button's frame
    // depends on how many buttons the activity has.
    enum Slot {
        kButton1of1or2, kButton1of3or4, kButton1of5or6,
        kButton2of2, kButton2of3or4, kButton2of5or6,
        kButton3of3, kButton3of4, kButton3of5or6,
        kButton4, kButton4of5, kButton4of6,
        kButton5of5, kButton5of6,
        kButton6,
        kSlotCount
    };
    static constexpr int kStopButtonTag = 1021;
    static constexpr int kPlayButtonTag = 1020;

    // The level chooser's panel for an activity, made by its subsystem;
    // without a maker the bar opens none.
    using LevelChooserMaker = std::function<QWidget*(std::weak_ptr<CantavoCore::ActivityToken> activity)>;
    static void setLevelChooserMaker(LevelChooserMaker maker);

    // Builds the bar with its stop and play buttons and becomes the bridge's play bar.
    PlayBarView(const QRect& frame, QWidget* parent);
    ~PlayBarView() override;

    // ---- playback (the transport's operations)
    void pressPlay() { m_transport.pressPlay(); }
    void playStudentWork() { m_transport.playStudentWork(); }
    void stopButtonPressed() { m_transport.stopButtonPressed(); }
    void pressStop() { m_transport.pressStop(); }
    void showPlayStarted() { m_transport.showPlayStarted(); }
    void showPlayEnded() { m_transport.showPlayEnded(); }
    bool paused() const { return m_transport.paused(); }
    bool playing() const { return m_transport.playing(); }
    void setPlayingState(bool playing) { m_transport.setPlayingState(playing); }
    void setPausedState(bool paused) { m_transport.setPausedState(paused); }
    void setPlayButtonHidden(bool hidden);
    // Every subview shown, or hidden.
    void showButtons();
    void hideButtons();
    // The print command prints the score.
    void print();

    OSXButton* stopButton() const { return m_stopbutton; }
    OSXButton* playButton() const { return m_playbutton; }

    // ---- the activity's buttons
    // Makes button `button` of `count` in the slot the pair chooses; a pair
    // that chooses none makes nothing.
    void createButton(int button, int count, const std::wstring& title);
    // The state-0 title of the slot the pair chooses, when it has a button.
    void setButtonTitle(int button, int count, const std::wstring& title);
    // The state-0 title of the first filled slot of that button number.
    void changeButtonTitle(int button, const QString& title);
    // Removes every activity button and empties the slots.
    void clearPreviousButtons();
    // Frames stop, play and every filled slot from the bar's width now.
    void resizeButtons();
    // A press of button 1 to 6: the current tool is put down, then event 14 to 19.
    void buttonPressed(int button);
    OSXDrawnButton* button(Slot slot) const { return m_slots[slot]; }
    // The slot's frame as laid out, before it is rounded to whole points.
    QRectF buttonFrame(Slot slot) const { return m_frames[slot]; }
    // The slot a (count, button) pair chooses.
    static std::optional<Slot> SlotFor(int button, int count);
    static int ButtonNumber(Slot slot);

    // Opens the activity's level chooser in place of the one shown before.
    void showLevelChooser(CantavoCore::Activity* activity);
    QWidget* levelChooserPanel() const { return m_level_chooser_panel; }
    // Closes the level chooser when one is open.
    void dismissLevelChooser();
    // Where the play and stop buttons' squares sit, from the bar's bounds.
    QRectF playRect() const;
    QRectF stopRect() const;

    // ---- receiver operations of the bridge
    void PressPlay() override { pressPlay(); }
    void PressStop() override { pressStop(); }
    void PlayStudentWork() override { playStudentWork(); }
    void ShowPlayStarted() override { showPlayStarted(); }
    void SetPausedState(bool paused) override { setPausedState(paused); }
    void SetPlayButtonHidden(bool hidden) override { setPlayButtonHidden(hidden); }
    void ShowButtons() override { showButtons(); }
    void ClearPreviousButtons() override { clearPreviousButtons(); }
    void CreateButton(int32_t button, int32_t count, const std::wstring& title) override
    {
        createButton(button, count, title);
    }
    void SetPlayBarButtonTitle(int32_t button, int32_t count, const std::wstring& title) override
    {
        setButtonTitle(button, count, title);
    }
    void SetPlayBarNeedsDisplay(bool needsDisplay) override
    {
        if (needsDisplay)
            update();
    }
    void ShowLevelChooser(CantavoCore::Activity* activity) override { showLevelChooser(activity); }
    bool PlayBarPaused() override { return paused(); }
    bool PlayBarPlaying() override { return playing(); }
    void SetPlayingState(bool playing) override { setPlayingState(playing); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The transport's buttons.
    void setPlayButtonState(int state) override;
    void setPlayButtonVisible(bool visible) override;
    void setStopButtonState(int state) override;
    void setStopButtonHighlighted(bool highlighted) override;
    void redrawBar() override { update(); }
    void focusKeyboard() override;

    // The slot's frame at creation, or at a re-layout.
    QRectF slotFrame(Slot slot, bool relayout) const;
    void placeSlot(Slot slot, bool relayout);
    void closeLevelChooserOfEndedActivity();

    OSXButton* m_stopbutton = nullptr;
    OSXButton* m_playbutton = nullptr;
    std::array<OSXDrawnButton*, kSlotCount> m_slots{};
    std::array<QRectF, kSlotCount> m_frames{};
    QPointer<QWidget> m_level_chooser_panel;
    std::weak_ptr<CantavoCore::ActivityToken> m_level_chooser_activity;
    // Last: its play-ended listener goes before the buttons it shows.
    CantavoCore::Transport m_transport{*this};
};
