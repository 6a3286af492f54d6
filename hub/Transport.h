#pragma once
// The transport's state machine: play, pause, resume and stop, with the
// looks of its play and stop buttons. The transport bar wraps it and shows
// the looks; the rest of the program stops or toggles playback through it.
//
// State is the pair (playing, paused): the operations go between idle,
// playing and paused and test `playing` before `paused`; the two setters
// write one flag each and may leave both set.
//
// When a play run ends (event 7) the transport stops and shows the ended
// look. Fired on the main thread this happens at once; fired on another
// thread it is posted to the main thread and never waited for, and it is
// dropped when the transport went meanwhile.

#include <atomic>
#include <cstdint>
#include <memory>

namespace AppEngine {
class ListenerBase;
}

namespace CantavoCore {

// The buttons the transport shows its state with, on the main thread.
class TransportButtons {
public:
    virtual ~TransportButtons() = default;
    // -1 shows pause, 0 play, 1 resume; the button is redrawn.
    virtual void setPlayButtonState(int state) = 0;
    virtual void setPlayButtonVisible(bool visible) = 0;
    virtual void setStopButtonState(int state) = 0;
    // A lit stop button is enabled too.
    virtual void setStopButtonHighlighted(bool highlighted) = 0;
    // Asks for the bar to be redrawn, without waiting.
    virtual void redrawBar() = 0;
    // Gives the keyboard focus back to the on-screen keyboard.
    virtual void focusKeyboard() = 0;
};

class Transport {
public:
    explicit Transport(TransportButtons& buttons);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Starts (event 3), pauses (event 5) or resumes (event 12) playback of
    // the current song; a play while the song records stops instead.
    // Without a current song or activity nothing happens.
    void pressPlay();
    // The same, starting with event 51 (the student's work) from idle.
    void playStudentWork();
    // A full stop that also ends the small message and marks input
    // received when the play's end would evaluate the answer.
    void stopButtonPressed();
    // A full stop: the buttons reset; the notation stops when something played.
    void pressStop();
    void showPlayStarted();
    void showPlayEnded();

    bool playing() const { return m_playing.load(); }
    bool paused() const { return m_paused.load(); }
    void setPlayingState(bool playing) { m_playing.store(playing); }
    void setPausedState(bool paused) { m_paused.store(paused); }

private:
    void play(uint32_t startEvent);
    void stop(bool stopButton);

    TransportButtons& m_buttons;
    // Read by play ticks on their threads.
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_paused{false};
    // The transport while it lives; read and cleared on the main thread only.
    std::shared_ptr<Transport*> m_self;
    std::unique_ptr<AppEngine::ListenerBase> m_playEnded;
};

} // namespace CantavoCore
