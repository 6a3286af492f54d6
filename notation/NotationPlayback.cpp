// The playback driver on the notation: play, pause, resume, stop, record
// with a count-in and invisible play, each stepping the play record on the
// beat timer 120 times a second; the play, record and resume ticks then
// follow the play position (PlayFollow.h).
//
// Threads: the operations run on the main thread, the ticks on the beat
// timer's thread. Each tick holds the play lock around its whole step; the
// main thread takes it wherever it installs, halts or resets the record a
// tick steps. Whoever deletes a record takes the lock and makes this
// controller forget it (ForgetNotationPlayRecord), so a tick never meets a
// freed record. Ticks read published geometry only and post view work.

#include "notation/Notation.h"

#include "core/items/ItemServices.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayRecord.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr uint64_t kBeatIntervalNs = 8'333'333;

} // namespace

// ---- starting and running a play --------------------------------------------------------------

void Notation::Play(int32_t mode)
{
    // A run still going ends first: its notes stop and its markers go.
    if (playing.load() || paused.load())
        Stop(false);
    // 1.
    StopBeatTimer();
    playScrollPoint = {};
    playScrollPointX.store(0);
    metronomeSwitch = ::GetMetronomeState();
    nextPageFirstBeat = 2147483647;
    // 2.
    if (Activity* activity = ::GetCurrentActivity(); activity && RunningActivity::MayPlayExample(*activity))
        ::ShowBeatMarker();
    if (!song) {
        playMode.store(static_cast<uint32_t>(mode));
        return;
    }
    // The first play without a sound device (or without a bank) says why
    // the score stays silent.
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        if (const std::string problem = synth->TakeSilentPlayMessage(); !problem.empty())
            ::ShowSmallMessage(WStringFromStdString(problem));
    // 3. The count-in: bars for nothing, and the pickup's missing beats when
    // the metronome counts them.
    uint64_t countIn = 0;
    if (PlayRecord* counted = song->GetPlayRecord(static_cast<int32_t>(playMode.load()))) {
        const int64_t bars = ::GetBarsForNothing();
        const int64_t period = counted->beatPeriod;
        if (bars > 0)
            countIn = static_cast<uint64_t>(std::max<int64_t>(0, bars * counted->meter.beatsPerMeasure * period));
        if (metronomeSwitch) {
            const float pickup = song->GetPickupBeatOffset() * static_cast<float>(period);
            countIn += static_cast<uint64_t>(std::max(0.0f, std::trunc(pickup)));
        }
    }
    countInLength = countIn;
    // 4.
    if (mode == kPlayModeLiveInput)
        song->ResetPlaybackState();
    // 5.
    PlayRecord* record = song->GetPlayRecord(mode);
    {
        PlayLockGuard guard;
        playRecord = record;
    }
    // 6.
    song->AssignBeatSystems();
    nextPageFirstBeat = song->GetPlayLimitBeat();
    systemHeight = song->GetSystemHeight(1);
    playPage = song->layout.currentPage;
    pageFollow = PageFollowState{song->layout.currentPage, nextPageFirstBeat.load(), systemHeight.load()};
    PublishPlaySnapshot();
    // 7.
    if (mode >= kPlayModeLiveInput) {
        double x = 0;
        double y = 0;
        song->GetUserPositionMarkerPoint(&x, &y);
        ::ShowUserPositionMarker(x, y);
        ::HideBeatMarker();
    }
    // 8 and 9. Page view shows page images while it plays; in panorama the
    // view measures the beat rectangles. The marker starts at the play-from
    // beat's rectangle (the margin without a view).
    if (song->layout.viewMode == kPageView)
        RenderPageImages();
    else
        ::FillBeatMarkerRectArray();
    markerX = static_cast<int32_t>(::GetBeatMarkerRect(static_cast<int32_t>(song->GetPlayFromBeat()) - 1).origin.x);
    ::SetBeatMarkerXPosition(static_cast<int32_t>(song->GetFirstSystemLeftMarginInView() + markerX.load()));
    // 10.
    if (!record)
        return;
    song->ScrollToPlayStart();
    ::ShowPlayStarted();
    playMode.store(static_cast<uint32_t>(mode));
    playX = 0;
    previousPlayX = 0;
    pausedTotal = 0;
    pauseStart = 0;
    const int32_t endTime = record->endTime;
    {
        PlayLockGuard guard;
        record->Reset();
        record->metronomeOn = metronomeSwitch ? 1 : 0;
        playX = record->GetPlayX();
    }
    AppEngine::FireEvent1(AppEngine::kEventPlayScrollStart, static_cast<uint64_t>(static_cast<int64_t>(endTime)));
    ::HeaderViewRequestRedraw();
    RunPlayProcess();
}

void Notation::RunPlayProcess()
{
    if (!playRecord)
        return;
    playing = true;
    StopBeatTimer();
    startTime = 0;
    StartBeatTimer(&Notation::PlayTick);
}

void Notation::StartBeatTimer(void (Notation::*tick)())
{
    StartBeatTimer(AppEngine::MakeListener([this, tick] { (this->*tick)(); }));
}

void Notation::StartBeatTimer(AppEngine::ListenerBase* tick)
{
    StopBeatTimer();
    beatTimer->SetInterval(kBeatIntervalNs);
    beatTimer->repeat = true;
    beatTimer->listener = tick;
    beatTimer->Start();
}

void Notation::PlayTick()
{
    PlayLockGuard guard;
    PlayRecord* record = playRecord;
    if (record && StepAfterCountIn(*record, countInLength.load()))
        FollowPlayPosition(FollowTick::Play);
}

bool Notation::StepAfterCountIn(PlayRecord& record, uint64_t countIn, bool* ended)
{
    const TickClock tick = StepPlayClock(record, countIn);
    if (tick.elapsed < 0) {
        // Still counting in (a pause in the count-in resumes here too): the
        // clicks count from the first tick, the pause left out.
        record.CountInTick(static_cast<uint32_t>(tick.now - pausedTotal.load() - clockBase.load()), tick.delta);
        return false;
    }
    const bool finished = record.Advance(static_cast<uint32_t>(tick.elapsed), tick.delta);
    if (ended)
        *ended = finished;
    return true;
}

Notation::TickClock Notation::StepPlayClock(PlayRecord& record, uint64_t countIn)
{
    uint64_t now = GetMilliseconds();
    if (startTime.load() == 0) {
        // The first tick: the song's time 0 falls after the count-in. A
        // pause before it held no time of the run.
        clockBase = now;
        lastTick = now;
        pausedTotal = 0;
        startTime = now + countIn;
        record.startTime = startTime.load();
        // The first step reads the clock again: with no count-in it already plays.
        now = GetMilliseconds();
    }
    TickClock tick;
    tick.now = now;
    tick.delta = static_cast<uint32_t>(now - lastTick.load());
    lastTick = now;
    // Signed: before the song's time 0 (in the count-in) it is negative.
    tick.elapsed = static_cast<int32_t>(static_cast<int64_t>(now - pausedTotal.load() - startTime.load()));
    return tick;
}

// ---- stopping, pausing and resuming ---------------------------------------------------------

void Notation::Stop(bool pause)
{
    // 1. A running sound export finishes its file first. 2. The live
    // metronome ends with its timer, or a later tempo change would never click
    // again; the live chord releases the notes its pattern holds.
    FinishSoundExport();
    StopBeatTimer();
    StopLiveChord();
    // 3. A stop after a pause still ends the run: its markers, its paused
    // state and live input are still there.
    if (!playing.load() && (pause || !paused.load()))
        return;
    Activity* current = ::GetCurrentActivity();
    const bool messagedIsCurrent = ::GetMessagedActivity() == current;
    // 4.
    if (!pause) {
        ::HideUserPositionMarker();
        ::HideBeatMarker();
        markerX = 0;
        playX = 0;
        paused = false;
    } else {
        pauseStart = GetMilliseconds();
        ::SetPausedState(true);
        paused = true;
    }
    // 5.
    if (song) {
        PlayLockGuard guard;
        for (PlayRecord* record : {song->playback.cachedPlayRecord, playRecord}) {
            if (!record)
                continue;
            record->Halt();
            record->StopSoundingNotes();
            record->ReleaseHangingNotes();
        }
        song->playback.liveModePlayRecord = 0;
    }
    if (song && !pause)
        song->StopLiveInput();
    // 6.
    playing = false;
    if (beatCounterView)
        HideBeatCounter();
    if (synth)
        synth->AllNotesOff();
    // 7.
    if (song) {
        if (song->input.recording.load()) {
            song->TranscribeRecordedNotes(false);
            song->input.recording = 0;
        }
        BridgeHub* hub = BridgeHub::Installed();
        HubStateReceiver* state = hub ? hub->receiver<HubStateReceiver>() : nullptr;
        const bool songwriting = state && state->GetEditionCode() == kSongwritingEdition;
        // Another activity than the messaged one keeps its own end of playback.
        if (songwriting && messagedIsCurrent && current && current == ::GetCurrentActivity() &&
            RunningActivity::PerformanceRunning(*current))
            RunningActivity::OnPlaybackEnded(*current);
    }
    // 8.
    ::HeaderViewRequestRedraw();
    ::TopHeaderViewRequestRedraw();
}

void Notation::ResumePlay()
{
    // 1.
    if (!song)
        return;
    // 2. An edit during the pause: start again at the beat that was reached,
    // the play-from marker keeping its own beat.
    if (song->changed) {
        int32_t reached = 1;
        {
            PlayLockGuard guard;
            if (playRecord)
                reached = std::max(1, playRecord->currentBeat);
        }
        const int32_t fromBeat = song->GetPlayFromBeat();
        const auto mode = static_cast<int32_t>(playMode.load());
        Stop(false);
        song->SetPlayFromBeat(reached);
        song->GetPlayRecord(mode);
        // The record just built is the one to play: putting the marker back
        // is not a change of the music.
        song->SetPlayFromBeat(fromBeat);
        song->changed = 0;
        Play(mode);
        return;
    }
    // 3. The run continues where it paused; the pause does not count.
    const uint64_t now = GetMilliseconds();
    if (paused.load())
        pausedTotal = pausedTotal.load() + (now - pauseStart.load());
    paused = false;
    // The clicks go on from now: a delta that spanned the pause would count
    // the whole pause as metronome time at once.
    lastTick = now;
    PlayRecord* record = song->playback.cachedPlayRecord;
    if (!record)
        return;
    {
        PlayLockGuard guard;
        playRecord = record;
        record->lastBeatTick = now;
        record->halted = false;
        record->waiting = 0;
    }
    ::SetPausedState(false);
    playing = true;
    StartBeatTimer(&Notation::ResumeTick);
}

void Notation::ResumeTick()
{
    PlayLockGuard guard;
    PlayRecord* record = playRecord;
    if (!record)
        return;
    // The play tick's clock, the paused time left out: a run paused in its
    // count-in counts in on, and one paused before its first tick starts
    // its clock now.
    bool finished = false;
    if (!StepAfterCountIn(*record, countInLength.load(), &finished))
        return;
    FollowPlayPosition(FollowTick::Resume);
    if (finished)
        playing = false;
}

// ---- recording ----------------------------------------------------------------------------------

void Notation::Record()
{
    if (playing.load() || paused.load())
        Stop(false);
    // 1.
    {
        PlayLockGuard guard;
        playRecord = nullptr;
    }
    ::SetAsFirstResponder();
    ::ResetScroll();
    if (Activity* activity = ::GetCurrentActivity())
        RunningActivity::SetUpBeatMarker(*activity);
    // 2.
    PlayRecord* record = nullptr;
    if (song) {
        song->SaveUndoState();
        record = song->GetPlayRecord(kPlayModeNormal);
        song->BeginRecording();
    }
    // 3. Page view's page images, or panorama's beat rectangles.
    if (song && song->layout.viewMode == kPageView)
        RenderPageImages();
    else if (song)
        ::FillBeatMarkerRectArray();
    if (!record || !song)
        return;
    PublishPlaySnapshot();
    pageFollow = PageFollowState{song->layout.currentPage, nextPageFirstBeat.load(), systemHeight.load()};
    // 4.
    song->input.recording = 1;
    {
        PlayLockGuard guard;
        record->beatPeriod = song->playback.tempoPeriod;
        record->InitClickIntervals();
    }
    ::ShowPlayStarted();
    playMode.store(kPlayModeNormal);
    playX = 0;
    pausedTotal = 0;
    pauseStart = 0;
    recordingCountIn = false;
    markerX = record->beatX;
    // 5 to 7.
    int32_t activeEnd = 0;
    bool hasChords = false;
    {
        PlayLockGuard guard;
        activeEnd = record->activeStaffEnd;
        hasChords = record->hasChords != 0;
        record->Reset();
        record->metronomeOn = 1;
        playRecord = record;
        playX = record->GetPlayX();
    }
    ::SetMetronomeState(true);
    AppEngine::FireEvent1(AppEngine::kEventPlayScrollStart, static_cast<uint64_t>(static_cast<int64_t>(activeEnd)));
    // 8. One measure of clicks.
    const int32_t beatsPerMeasure = record->meter.beatsPerMeasure;
    const uint64_t countIn =
        static_cast<uint64_t>(std::max<int64_t>(0, int64_t{record->beatPeriod} * beatsPerMeasure));
    countInLength = countIn;
    // 9.
    beatCounterView = ::CreateBeatCounter(beatsPerMeasure);
    playing = true;
    if (activeEnd == 0)
        ::BeatCounterBegin(beatCounterView, beatsPerMeasure, 0);
    // 10 and 11. The recording's time 0 falls at the end of the count-in
    // (the record's start plus its count-in); without one, at the first key.
    const uint64_t now = GetMilliseconds();
    startTime = now;
    lastTick = now;
    const bool countingIn = activeEnd == 0 && (hasChords || record->endTime != 0);
    {
        PlayLockGuard guard;
        record->currentBeatInMeasure = 0;
        record->startTime = now;
        record->countInMs = countingIn ? static_cast<int32_t>(countIn) : 0;
    }
    if (countingIn) {
        recordingCountIn = true;
        AppEngine::FireEvent(AppEngine::kEventStopPlayScrolling);
    }
    song->input.recordingStartMs = 0;
    countInBeat = -1;
    // 12.
    StartBeatTimer(&Notation::RecordTick);
}

void Notation::RecordTick()
{
    PlayLockGuard guard;
    PlayRecord* record = playRecord;
    if (!record)
        return;
    const uint64_t now = GetMilliseconds();
    const auto delta = static_cast<uint32_t>(now - lastTick.load());
    lastTick = now;
    const uint64_t elapsed = now - startTime.load();
    if (recordingCountIn.load()) {
        record->MetronomeTick(static_cast<uint32_t>(elapsed), delta);
        // A new beat of the count-in, whether the metronome sounds or not: the
        // counter steps on the main thread; the tick does not wait.
        const int64_t period = record->beatPeriod;
        if (period > 0 && elapsed < countInLength.load()) {
            const int64_t beat = static_cast<int64_t>(elapsed) / period;
            if (countInBeat.exchange(beat) != beat)
                Platform::PostToMainThread([self = m_self] {
                    if (Notation* notation = *self)
                        notation->AdvanceBeatCounterView();
                });
        }
        const uint64_t countIn = countInLength.load();
        if (elapsed >= countIn) {
            recordingCountIn = false;
            startTime = startTime.load() + countIn;
            record->currentBeatInMeasure = 0;
            record->nextAccentTime = static_cast<int32_t>(countIn);
            AppEngine::FireEvent(AppEngine::kEventHideNotationOverlay);
        }
        return;
    }
    record->Advance(static_cast<uint32_t>(elapsed), delta);
    FollowPlayPosition(FollowTick::Record);
}

// ---- invisible play -------------------------------------------------------------------------------

void Notation::PlayInvisibly(Song* invisibleSong)
{
    if (playing.load() || paused.load())
        Stop(false);
    if (!invisibleSong)
        return;
    invisibleSong->options.fetch_or(kSongInvisiblePlay);
    PlayRecord* record = invisibleSong->GetPlayRecord(kPlayModeNormal);
    {
        PlayLockGuard guard;
        playRecord = record;
        if (record)
            record->Reset();
    }
    playMode.store(kPlayModeNormal);
    StopBeatTimer();
    startTime = 0;
    m_invisibleEndPosted = false;
    // The tick steps the record it was started for, and only while this
    // controller still names it: a play started over it, or the song's
    // rebuild, leaves it nothing to step.
    StartBeatTimer(AppEngine::MakeListener([this, record] { InvisibleTick(record); }));
    m_invisibleTick = beatTimer->listener.Get();
}

void Notation::InvisibleTick(PlayRecord* started)
{
    PlayLockGuard guard;
    PlayRecord* record = playRecord;
    if (!record || record != started)
        return;
    const TickClock tick = StepPlayClock(*record, countInLength.load());
    if (tick.elapsed < 0)
        return;
    // Nothing follows the record's end on screen, so the timer would go on
    // stepping the stopped record: the main thread stops it, once.
    if (record->Advance(static_cast<uint32_t>(tick.elapsed), tick.delta) && !m_invisibleEndPosted.exchange(true))
        Platform::PostToMainThread([self = m_self] {
            if (Notation* notation = *self)
                notation->EndInvisiblePlay();
        });
}

void Notation::EndInvisiblePlay()
{
    // A run started since the end was posted has the timer now: it keeps it.
    const std::shared_ptr<AppEngine::ListenerBase> tick = m_invisibleTick.lock();
    if (tick && beatTimer->listener.Get() == tick)
        beatTimer->Stop();
    m_invisibleTick.reset();
}

// ---- the beat counter -----------------------------------------------------------------------------

void Notation::HideBeatCounter()
{
    if (!beatCounterView)
        return;
    // Event 39 reaches here on the timer's thread: the view hides on the main thread.
    Platform::PostToMainThread([self = m_self] {
        if (Notation* notation = *self)
            notation->HideBeatCounterView();
    });
}

void Notation::HideBeatCounterView()
{
    if (beatCounterView)
        ::HideBeatCounterOf(beatCounterView);
}

void Notation::AdvanceBeatCounterView()
{
    if (beatCounterView)
        ::AdvanceBeatCounterOf(beatCounterView);
}

// ---- the record going away ------------------------------------------------------------------------

void Notation::ForgetNotationPlayRecord(PlayRecord* record)
{
    // The caller holds the play lock; taking it again here is a no-op.
    PlayLockGuard guard;
    if (playRecord == record)
        playRecord = nullptr;
    // A chord's pattern going while it plays live: the live chord stops
    // first, its notes released.
    if (record && liveChordRecord == record)
        StopLiveChord();
}

// ---- following the play position ------------------------------------------------------------------

void Notation::PublishPlaySnapshot()
{
    if (song)
        playSnapshot.Publish(SystemSnapshot::FromSong(*song));
}

void Notation::FollowPlayPosition(FollowTick tick)
{
    PlayRecord* record = playRecord;
    if (!record)
        return;
    FollowView view;
    view.cx = ::GetContentXOffset();
    view.cy = ::GetContentYOffset();
    const Platform::CGRect bounds = ::GetBoundsRect();
    view.width = bounds.size.width;
    view.height = bounds.size.height;
    view.leftHidden = ::IsLeftHidden();
    view.unscaledX = ::GetUnscaledContentXOffset();
    view.zoom = static_cast<float>(ItemServices::Magnification());
    zoom = view.zoom;

    markerX = record->beatX;
    previousPlayX = playX.load();
    playX = record->GetPlayX();
    const auto x = static_cast<int32_t>(playX.load());
    // The resume tick compares after the refresh: the previous x is this x.
    const auto previous = static_cast<int32_t>(tick == FollowTick::Resume ? playX.load() : previousPlayX.load());

    const std::shared_ptr<const SystemSnapshot> systems = playSnapshot.Read();
    std::optional<ScrollRequest> request;
    if (systems->viewMode != kPageView) {
        request = PanoramaFollow(tick, view, x, previous, playScrollPointX.load(), systems->leftMargin / view.zoom);
    } else {
        PageFollowResult result =
            PageFollow(tick, view, *systems, pageFollow, record->currentBeat, x, previous, record->nextX);
        playPage = pageFollow.page;
        nextPageFirstBeat = pageFollow.nextPageFirstBeat;
        systemHeight = pageFollow.systemHeight;
        if (result.nextPage)
            Platform::PostToMainThread([] { AppEngine::FireEvent(AppEngine::kEventNextPage); });
        if (result.goToPage) {
            // The song is found when the block runs: it may have gone by then.
            const int32_t page = *result.goToPage;
            Platform::PostToMainThread([page, self = m_self] {
                Notation* notation = *self;
                Song* current = ::GetCurrentSong();
                if (!notation || !current || notation->song != current)
                    return;
                current->GoToPage(page);
                ::SetPageNumber(current->layout.currentPage);
                notation->PublishPlaySnapshot();
            });
        }
        request = result.request;
    }
    if (request) {
        ::SetScrollGoal(request->x, request->y, request->duration);
        ::ScrollToGoal();
    }
}

} // namespace CantavoCore
