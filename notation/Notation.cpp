/*
 * Ties one shown song to the view around it: it swaps songs, paints them, answers playback events
 * and keeps the play clock. The constructor resets the state, registers listeners and receiver,
 * and then shows its song; the destructor takes these registrations back. Painting goes through
 * Draw, which hands page view to DrawScore, and both pass on a waiting task and do postponed slur
 * layout once the paint is over. The song's layout holds zoom, view mode and scroll offset, from
 * which SetSong sets up the view.
 */
#include "notation/Notation.h"

#include "core/items/ItemServices.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/KeyDefinition.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/SongErrorMarkers.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "framework/system/Milliseconds.h"
#include "framework/timers/Timer.h"
#include "framework/timers/TimerNames.h"
#include "playback/PlayRecord.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr int32_t kTaskPlayExample = ActivityTaskCodes::kTaskPlayExample;
// From this play-from beat on the scroll to it takes a moment: the example
// task waits for it.
constexpr int32_t kDelayedPlayFromBeat = 31;
constexpr uint32_t kPlayRequestDelay = 250;
// Passed on with a task that waited for a paint, so it starts counting when RunPendingTask hands
// the task over and not when the task was set.
constexpr uint32_t kHandOverDelay = 4000;
// Every staff is this high in panorama; the content has this much room around.
constexpr float kStaffHeight = 48;
constexpr float kContentMargin = 500;

// Takes ownership of the listener that MakeListener returns. The event table is given just the
// bare pointer, so this owner must outlive the entry there.
template <class F>
std::unique_ptr<AppEngine::ListenerBase> OwnedListener(F callable)
{
    return std::unique_ptr<AppEngine::ListenerBase>(AppEngine::MakeListener(std::move(callable)));
}

} // namespace

// Init has to come before SetSong, because it sets the zoom to 1 and SetSong then takes the song's
// own. The member already holds newSong at that point, so SetSong sees no change of song and does
// not end its messages.
Notation::Notation(Song* newSong) : song(newSong)
{
    Init();
    RegisterListeners();
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<NotationReceiver>(this);
    if (newSong)
        SetSong(newSong);
}

Notation::~Notation()
{
    // A running export finishes its file; its record goes with this controller.
    FinishSoundExport();
    // The timers go first: their ticks may read this controller.
    *m_self = nullptr;
    beatTimer.reset();
    liveChordTimer.reset();
    for (auto& [id, listener] : m_listeners)
        AppEngine::EventListenerTable::RemoveListener(id, listener.get());
    // Another controller may have become the receiver since, so the hub is cleared just when it
    // still points to this one.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<NotationReceiver>() == this)
        hub->setReceiver<NotationReceiver>(nullptr);
    DestroyPageImages();
}

// Gives a new controller its idle state and creates the two timers, which are named here but not
// started.
void Notation::Init()
{
    currentItem = enteredItem = nullptr;
    currentChord = nullptr;
    dragged = itemWasSelected = selectionRectShown = false;
    selectionRect = {};
    bandAnchor = {};
    pendingTask = 0;
    pendingTaskActivity.reset();
    zoom = 1.0f;
    playing = false;
    startTime = lastTick = pausedTotal = pauseStart = offlineSteps = 0;
    nextPageFirstBeat = 2147483647;
    beatTimer = std::make_unique<AppEngine::Timer>();
    beatTimer->SetName(AppEngine::kBeatTimer.label);
    liveChordTimer = std::make_unique<AppEngine::Timer>();
    liveChordTimer->SetName(AppEngine::kLiveChordTimer.label);
    synth = ::GetMusicSynth();
}

// Builds the whole list first and then adds it to the event table. The listeners capture this
// controller by its bare pointer, which is why the destructor must remove them from the table.
void Notation::RegisterListeners()
{
    // Listed in the order they are registered; each captures this controller,
    // which takes them off the table when it goes.
    m_listeners.emplace_back(AppEngine::kEventPlayRequested, OwnedListener([this] {
        if (!song)
            return;
        song->ScrollToPlayStart();
        Activity* activity = ::GetCurrentActivity();
        if (!activity)
            return;
        // Play from beat 30 queues the task at once; from beat 31 on it is delayed, so that the
        // scroll begun above can finish first.
        if (song->GetPlayFromBeat() >= kDelayedPlayFromBeat)
            RunningActivity::SetDelayedTask(*activity, kPlayRequestDelay, kTaskPlayExample);
        else
            RunningActivity::QueueTask(*activity, kTaskPlayExample);
    }));
    // Starts playing directly in the current play mode, without the activity task that the event
    // above goes through.
    m_listeners.emplace_back(AppEngine::kEventPlayStudentWork, OwnedListener([this] {
        if (!song)
            return;
        song->ScrollToPlayStart();
        Play(static_cast<int32_t>(playMode.load()));
    }));
    m_listeners.emplace_back(AppEngine::kEventResumePlay, OwnedListener([this] { ResumePlay(); }));
    m_listeners.emplace_back(AppEngine::kEventPausePlay, OwnedListener([this] { Stop(true); }));
    m_listeners.emplace_back(AppEngine::kEventHideNotationOverlay, OwnedListener([this] { HideBeatCounter(); }));
    m_listeners.emplace_back(AppEngine::kEventNextPage, OwnedListener([this] {
        if (!song || song->layout.currentPage >= song->layout.pageCount)
            return;
        // The target is the page playback has reached, not simply the current page plus one. The
        // page number shown is read back from the layout afterwards.
        song->GoToPage(playPage.load());
        ::SetPageNumber(song->layout.currentPage);
        PublishPlaySnapshot();
    }));
    for (auto& [id, listener] : m_listeners)
        AppEngine::EventListenerTable::AddListener(id, listener.get());
}

// ---- the song -----------------------------------------------------------------------------

void Notation::SetSong(Song* newSong)
{
    // A gesture never spans two songs.
    ForgetAllItems();
    // The page images belong to the song being left, so they are marked for renewal even when the
    // same song is set again.
    pageImagesStale = true;
    // The old song keeps the view's scroll position for the next time it shows.
    if (song)
        song->FetchScrollOffset();
    // The markers on screen are those of the song shown: the outgoing song
    // keeps its markers, their views leave.
    if (song && !song->errorViews.empty())
        ::RemoveErrorViews();
    // A message told about the song left goes with it.
    if (song && song != newSong)
        ::EndSongMessages();
    // The steps above still need the outgoing song in this member, to keep its scroll position and
    // to decide about its markers and messages. From here on it is the new one.
    song = newSong;
    ::SetCurrentSong(newSong);
    if (newSong)
        ShowErrorViews(*newSong);
    Activity* activity = ::GetCurrentActivity();
    // Without a new song or a current activity the switch ends here: the song is set and its error
    // markers are shown, but zoom, scroll, headers and key stay untouched.
    if (!newSong || !activity)
        return;
    RunningActivity::SetSong(*activity, newSong);
    newSong->ClearMarks();
    zoom = newSong->layout.zoom;
    ::SetNotationZoom(zoom);
    ::ScrollDocumentToPoint(0, 0);
    // Setting the mode the song already has applies it to the view, which until now was set up for
    // the song before.
    newSong->SetViewMode(newSong->layout.viewMode);
    newSong->ConfigureViewForViewMode();
    // Panorama returns to the horizontal offset kept with the song, which is why this must follow
    // the scroll to the origin above. The other view modes start from a reset scroll.
    if (newSong->layout.viewMode == kPanoramaView)
        ::SetContentXOffset(static_cast<float>(newSong->layout.scrollOffset));
    else
        ::ResetScroll();
    ::SetPitchOffset(newSong->playback.soundingPitchOffset);
    ::HeaderViewConfigure(newSong);
    ::TopHeaderViewConfigure(newSong);
    ::SetTempoMSecsPerQNote(newSong->playback.tempoPeriod);
    KeyDefinition key;
    newSong->GetActiveKey(&key);
    ::SetKeyboardKeyContext(&key);
    ::SetTopHeaderTitle();
    newSong->StartInsertionBlinker();
}

// Reports true in every case, also when the song is null and nothing is left to show.
bool Notation::SetNotationSong(Song* newSong)
{
    SetSong(newSong);
    return true;
}

// ---- drawing --------------------------------------------------------------------------------

void Notation::Draw(const Platform::CGRect& dirtyRect)
{
    if (!song)
        return;
    song->ResetStaffDrawState();
    if (song->layout.viewMode == kPageView) {
        song->layout.currentMeasureNumber = 0;
        DrawScore(song->layout.currentPage, dirtyRect);
        song->MoveInsertionBlinkerToActiveStaff();
        song->layout.drawnOnce = 1;
        // A relayout while playing moves the systems the ticks follow.
        if (song && playing.load())
            PublishPlaySnapshot();
        return;
    }
    ::SetLeftHiddenAtLastDraw(::IsLeftHidden());
    // True just while the score is being painted. Each way out has to clear it again, including
    // the early return for a song without staves, which also leaves a pending task waiting.
    drawing = true;
    song->DrawChordSymbols(dirtyRect);
    if (!song->GetTopStaff()) {
        drawing = false;
        return;
    }
    for (Staff* staff = song->GetTopStaff(); staff; staff = song->GetStaffBelow(staff))
        staff->DrawInContext(dirtyRect);
    song->DrawSystemStartBar(0);
    // Input marks, the selection rectangle and the header redraw are left out while playing.
    if (!playing.load()) {
        if (Activity* activity = ::GetCurrentActivity())
            RunningActivity::UpdateInputMarks(*activity);
        if (selectionRectShown)
            ::DrawSelectionRectangle(selectionRect);
        ::HeaderViewRequestRedraw();
    }
    if (song->layout.slurCurvesPending)
        song->LayoutSlurs();
    drawing = false;
    song->layout.drawnOnce = 1;
    // Runs after the drawing flag is cleared, since the task waits for a finished paint.
    if (pendingTask != 0)
        RunPendingTask();
    if (song && song->layout.slurLayoutPending)
        song->LayoutSlursAll();
}

// Paints one page and tells whether it was drawn. No song counts as drawn.
bool Notation::DrawScore(int32_t pageNumber, const Platform::CGRect& dirtyRect)
{
    if (!song)
        return true;
    // The range reaches to the first beat of the next page: if the pages start at beats 17 and 33,
    // the call gets 17 and 33.
    song->SetVisibleBeatRange(song->GetPageFirstBeat(pageNumber), song->GetPageFirstBeat(pageNumber + 1));
    drawing = true;
    const bool drawn = ::DrawPage(song, pageNumber, dirtyRect);
    song->DrawChordSymbols(dirtyRect);
    drawing = false;
    if (selectionRectShown && !playing.load())
        ::DrawSelectionRectangle(selectionRect);
    song->layout.drawnOnce = 1;
    // A page that could not be drawn keeps the task, so a later paint gets to run it.
    if (pendingTask != 0 && drawn)
        RunPendingTask();
    if (song && song->layout.slurLayoutPending)
        song->LayoutSlursAll();
    return drawn;
}

// ---- the pending task ---------------------------------------------------------------------

void Notation::SetPendingTask(Activity* activity, int32_t task)
{
    pendingTaskActivity = activity ? RunningActivity::Token(*activity) : std::weak_ptr<ActivityToken>();
    pendingTask = task;
}

void Notation::RunPendingTask()
{
    if (pendingTask == 0)
        return;
    Activity* activity = LiveActivity(pendingTaskActivity);
    // The task was meant for the activity that was current when it was set. If that one has gone
    // or another is in front, the task is dropped rather than run in the wrong place.
    if (!activity || activity != ::GetCurrentActivity()) {
        pendingTask = 0;
        pendingTaskActivity.reset();
        return;
    }
    // A redraw asked for after this paint began shows the score the task
    // waits for: the task waits for that paint.
    if (!NotationViewDrawingDone())
        return;
    // The slot is emptied before the task is handed on, so the next paint cannot hand it on a
    // second time.
    const int32_t task = pendingTask;
    pendingTask = 0;
    pendingTaskActivity.reset();
    RunningActivity::SetDelayedTask(*activity, kHandOverDelay, task);
}

// ---- view geometry --------------------------------------------------------------------------

void Notation::SetZoom(float value)
{
    zoom = value;
    if (song)
        song->layout.zoom = value;
}

void Notation::SetTopHidden(float height)
{
    if (song)
        song->layout.topHidden = std::trunc(height);
}

int32_t Notation::GetViewMode() const { return song ? song->layout.viewMode : kPanoramaView; }

int32_t Notation::GetScoreWidth() const { return song ? song->GetScoreWidth() : 0; }

// Gives the size of the scrollable content with the zoom included. It also refreshes the zoom
// member from the scroll view, so calling it is not a pure query; the song's stored zoom is left
// as it is.
Platform::CGSize Notation::GetContentSize()
{
    if (!song)
        return {};
    Platform::CGSize size;
    if (song->layout.viewMode == kPageView) {
        size.width = song->GetPageWidthAndZoom().width;
        size.height = song->GetPageViewHeight();
    } else {
        float width = 0;
        float lowest = 0;
        bool any = false;
        for (int32_t i = 0; Staff* staff = song->GetStaff(i); ++i) {
            const float bottom = staff->GetOriginPoint().y + kStaffHeight;
            width = std::max(width, static_cast<float>(staff->GetLayoutSize().width));
            // The first staff sets the value outright, so bottoms that are all negative are not
            // replaced by the starting 0: -60 and -20 give -20.
            lowest = any ? std::max(lowest, bottom) : bottom;
            any = true;
        }
        // With a widest staff of 1200 and a lowest bottom of 348 the content is 1700 by 848, and
        // at zoom 1.5 it becomes 2550 by 1272. A song without staves gets just the margins.
        size.width = width + kContentMargin;
        size.height = lowest + kContentMargin;
    }
    // Without a scroll view to answer, the magnification is 1.
    zoom = static_cast<float>(ItemServices::Magnification());
    size.width *= zoom;
    size.height *= zoom;
    return size;
}

// ---- slur and tie handles ---------------------------------------------------------------------

void Notation::SetSlurHandle(bool shown, StaffItemNote* note)
{
    slurHandleShown = shown;
    handleNote = note;
}

void Notation::SetTieHandle(bool shown, StaffItemNote* note)
{
    tieHandleShown = shown;
    handleNote = note;
}

// An item that is not a StaffItemNote, or a null one, becomes a null note; the shown flag is still
// set as asked.
void Notation::SetSlurHandleNote(bool on, StaffItem* note)
{
    SetSlurHandle(on, dynamic_cast<StaffItemNote*>(note));
}

void Notation::SetTieHandleNote(bool on, StaffItem* note)
{
    SetTieHandle(on, dynamic_cast<StaffItemNote*>(note));
}

// ---- the play clock -------------------------------------------------------------------------

uint64_t Notation::ResetPlayClock(uint64_t position)
{
    const uint64_t now = GetMilliseconds();
    startTime = now - position;
    lastTick = now;
    pausedTotal = pauseStart = 0;
    offlineSteps = position;
    return now - position;
}

// The play record holds its own copy of the start time, so both are set together to keep them
// equal.
void Notation::SetPlayStartTime(uint64_t milliseconds)
{
    startTime = milliseconds;
    if (playRecord)
        playRecord->startTime = milliseconds;
}

void Notation::SetNotationPlayTime(int64_t milliseconds)
{
    // A negative time counts as 0; cast directly to an unsigned value, -40 would become an
    // enormous position.
    ResetPlayClock(milliseconds < 0 ? 0 : static_cast<uint64_t>(milliseconds));
}

} // namespace CantavoCore
