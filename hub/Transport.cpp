/*
 * Two private routines do the work: play picks start, pause, resume or stop from the two flags,
 * and stop resets the buttons before it looks at them. The public calls choose the start event or
 * say whether the stop button was used. The listener made in the constructor ties in the end of a
 * run by calling pressStop and then showPlayEnded. It reaches the transport through a shared cell,
 * so work it has posted can outlive the object without touching it.
 */
#include "hub/Transport.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/events/EventTable.h"
#include "notation/Notation.h"
#include "platform/dispatch/MainQueue.h"

namespace CantavoCore {

namespace {
constexpr uint32_t kPlayModeNormal = 1;
constexpr uint32_t kAfterPlayEvaluate = 4;
} // namespace

Transport::Transport(TransportButtons& buttons) : m_buttons(buttons), m_self(std::make_shared<Transport*>(this))
{
    // The lambdas copy this shared pointer rather than `this`, so work already posted keeps the
    // cell alive and finds null in it once the destructor has run.
    std::shared_ptr<Transport*> self = m_self;
    m_playEnded.reset(AppEngine::MakeListener([self] {
        auto ended = [self] {
            if (Transport* transport = *self) {
                // pressStop returns early without a current activity and leaves the flags alone;
                // showPlayEnded then clears them in either case and makes the play button visible
                // again.
                transport->pressStop();
                transport->showPlayEnded();
            }
        };
        // A play tick must not wait for the main thread.
        if (Platform::IsMainThread())
            ended();
        else
            Platform::PostToMainThread(ended);
    }));
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventPlayEnded, m_playEnded.get());
}

// Clears the cell first, so an ended call still queued does nothing, and takes the listener off
// the table while m_playEnded still owns it.
Transport::~Transport()
{
    *m_self = nullptr;
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventPlayEnded, m_playEnded.get());
}

void Transport::pressPlay() { play(AppEngine::kEventPlayRequested); }

void Transport::playStudentWork() { play(AppEngine::kEventPlayStudentWork); }

void Transport::play(uint32_t startEvent)
{
    Song* song = ::GetCurrentSong();
    Activity* activity = ::GetCurrentActivity();
    if (!song || !activity)
        return;
    if (m_playing.load()) {
        if (song->IsRecordingInput()) {
            pressStop();
        } else {
            ::SetMessagedActivity(activity);
            AppEngine::FireEvent(AppEngine::kEventPausePlay);
            m_paused.store(true);
            m_playing.store(false);
            m_buttons.setPlayButtonState(1);
            m_buttons.setStopButtonState(1);
            m_buttons.setStopButtonHighlighted(true);
        }
    } else if (m_paused.load()) {
        m_paused.store(false);
        AppEngine::FireEvent(AppEngine::kEventResumePlay);
        m_playing.store(true);
        m_buttons.setPlayButtonState(-1);
        m_buttons.setStopButtonHighlighted(true);
    } else {
        // The flag is set before the start event, so if the play ends while that event is still
        // being handled, stop sees it as playing and does its full work.
        m_playing.store(true);
        m_buttons.setPlayButtonState(-1);
        m_buttons.setStopButtonHighlighted(true);
        ::SetNotationPlayMode(static_cast<int32_t>(kPlayModeNormal));
        activity->exercise.examplesWithoutReplay = 0;
        ::SetMessagedActivity(activity);
        AppEngine::FireEvent(startEvent);
    }
    m_buttons.redrawBar();
    m_buttons.focusKeyboard();
}

void Transport::stopButtonPressed() { stop(true); }

void Transport::pressStop() { stop(false); }

void Transport::stop(bool stopButton)
{
    if (stopButton)
        ::EndSmallMessage();
    ::HideBeatMarker();
    Activity* activity = ::GetCurrentActivity();
    // The buttons reset before the early return, so a stop while idle still leaves them in their
    // idle look.
    m_buttons.setPlayButtonState(0);
    m_buttons.setStopButtonHighlighted(false);
    m_buttons.setStopButtonState(0);
    if (!activity || (!m_playing.load() && !m_paused.load()))
        return;
    ::SetMessagedActivity(activity);
    m_playing.store(false);
    m_paused.store(false);
    if (stopButton && activity->exercise.afterPlayAction == kAfterPlayEvaluate)
        activity->exercise.inputReceived = 1;
    Forward(&NotationReceiver::NotationStop, false);
    m_buttons.redrawBar();
}

void Transport::showPlayStarted()
{
    m_paused.store(false);
    m_playing.store(true);
    // A recording keeps the play button's look.
    if (Notation* notation = ::GetNotation(); notation && notation->playMode.load() == kPlayModeNormal)
        m_buttons.setPlayButtonState(-1);
    m_buttons.setStopButtonState(1);
    m_buttons.setStopButtonHighlighted(true);
    m_buttons.redrawBar();
}

void Transport::showPlayEnded()
{
    m_paused.store(false);
    m_playing.store(false);
    m_buttons.setPlayButtonVisible(true);
    m_buttons.setPlayButtonState(0);
    m_buttons.setStopButtonHighlighted(false);
    m_buttons.setStopButtonState(0);
    m_buttons.redrawBar();
}

} // namespace CantavoCore
