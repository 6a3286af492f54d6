#pragma once
// The notation controller: the one core object that binds the current song
// to the notation view and its scroll view. It shows a song (view, headers,
// tempo, keyboard key, caret from the song's stored state), runs the drawing
// pass whenever the view draws, hands an activity's waiting task on once the
// score is on screen, and turns the transport's events into playback calls.
// It holds the playback driver's state; the driver (play, stop, resume,
// record, the ticks and following the play position) is NotationPlayback.cpp.
//
// One controller lives for the whole program; it points to the current song
// and never owns it. It is the bridge's notation receiver while it lives.
//
// Threads: everything runs on the main thread except the play ticks, which
// run on the beat timer's thread under the play lock. Fields both sides
// touch are atomics; `playRecord` changes only under the play lock.

#include "core/song/SongUndoPoint.h"
#include "framework/bridge/Receivers.h"
#include "framework/geometry/Geometry.h"
#include "notation/PlayFollow.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AppEngine {
class ListenerBase;
class MidiResource;
class Timer;
} // namespace AppEngine

namespace CantavoCore {

class Activity;
struct ActivityToken;
class ChordObject;
class PlayRecord;
class Song;
class StaffItem;
class StaffItemNote;

class Notation : public NotationReceiver {
public:
    // Registers its listeners and becomes the bridge's notation receiver;
    // shows the song when one is given.
    explicit Notation(Song* song = nullptr);
    // Takes its listeners off the event table and leaves the bridge.
    ~Notation() override;
    Notation(const Notation&) = delete;
    Notation& operator=(const Notation&) = delete;

    // ---- set-up
    void Init();
    void RegisterListeners();

    // ---- the song
    void SetSong(Song* newSong);
    void ClearSong()
    {
        ForgetAllItems();
        ReleasePageImages();
        song = nullptr;
    }

    // ---- drawing (called by the notation view while it paints)
    void Draw(const Platform::CGRect& dirtyRect);
    bool DrawScore(int32_t pageNumber, const Platform::CGRect& dirtyRect);

    // ---- a task handed on once the score is on screen
    void SetPendingTask(Activity* activity, int32_t task);
    void RunPendingTask();

    // ---- view geometry
    void SetZoom(float value);
    void SetTopHidden(float height);
    int32_t GetViewMode() const;
    int32_t GetScoreWidth() const;
    Platform::CGSize GetContentSize();

    // ---- slur and tie handles
    void SetSlurHandle(bool shown, StaffItemNote* note);
    void SetTieHandle(bool shown, StaffItemNote* note);

    // ---- the play clock, in milliseconds of the installed monotonic clock
    // The play goes on as if it had run from `position` without a pause;
    // returns now - position.
    uint64_t ResetPlayClock(uint64_t position);
    void SetPlayStartTime(uint64_t milliseconds);

    // ---- playback (NotationPlayback.cpp)
    void Play(int32_t mode);
    void ResumePlay();
    void Stop(bool keepPosition);
    void HideBeatCounter();

    // ---- receiver operations of the bridge
    Song* GetNotationSong() override { return song; }
    bool SetNotationSong(Song* newSong) override;
    void DetachNotationSong() override { ClearSong(); }
    void SetNotationPendingTask(Activity* activity, int32_t task) override { SetPendingTask(activity, task); }
    void NotationPlay(int32_t mode) override { Play(mode); }
    void NotationStop(bool flag) override { Stop(flag); }
    void SetNotationPlayMode(int32_t mode) override { playMode.store(static_cast<uint32_t>(mode)); }
    bool IsNotationPlaying() override { return playing.load(); }
    void SetNotationPlayTime(int64_t milliseconds) override;
    void SetNotationPlayStartPoint(double x, double y) override
    {
        playScrollPoint = {x, y};
        playScrollPointX.store(x);
    }
    Platform::CGPoint GetNotationLastClickPoint() override { return lastClickPoint; }
    StaffItem* GetNotationItemInHand() override { return currentItem; }
    void SetSlurHandleNote(bool on, StaffItem* note) override;
    void SetTieHandleNote(bool on, StaffItem* note) override;

    // ---- mouse editing (NotationMouse.cpp)
    // Points are view units, truncated to whole numbers by the view.
    void MouseDown(Point2D point);
    void MouseDragged(Point2D current, Point2D previous);
    void MouseUp(Point2D point);
    // The second release of a double click, in place of MouseUp.
    void DoubleClick();
    void RightMouseDown(double x, double y);
    // The click the text tool waits for.
    void PlaceTextAt(double x, double y);
    // The gesture forgets an item about to go (with its chord), or every item.
    void ForgetItem(StaffItem* item);
    void ForgetChord(ChordObject* chord);
    void ForgetAllItems();
    void NotationForgetItem(StaffItem* item) override { ForgetItem(item); }
    void NotationForgetChord(ChordObject* chord) override { ForgetChord(chord); }
    void NotationForgetAllItems() override { ForgetAllItems(); }

    // ---- fields
    Song* song = nullptr;
    Song* pageImageSong = nullptr;
    StaffItem* currentItem = nullptr;
    StaffItem* enteredItem = nullptr;
    ChordObject* currentChord = nullptr;
    bool dragged = false;
    bool itemWasSelected = false;
    // The press on an item or chord symbol saved an undo step for the drag
    // it may start; a release without a drag takes the step back.
    bool pressSavedUndoStep = false;
    SongUndoPoint beforePress{};
    bool selectionRectShown = false;
    bool slurHandleShown = false;
    bool tieHandleShown = false;
    StaffItemNote* handleNote = nullptr;
    Platform::CGRect selectionRect{};
    Platform::CGPoint bandAnchor{};
    Platform::CGPoint lastClickPoint{};
    // Where playback last scrolled the view to.
    Platform::CGPoint playScrollPoint{};
    // Written by the play ticks, read by drawing.
    std::atomic<bool> playing{false};
    std::atomic<uint32_t> playMode{0};
    int32_t pendingTask = 0;
    // The activity that asked for the pending task; it may be gone by the
    // next drawing pass.
    std::weak_ptr<ActivityToken> pendingTaskActivity;
    // The playback driver's clock: milliseconds of the monotonic clock.
    std::atomic<uint64_t> startTime{0};
    std::atomic<uint64_t> lastTick{0};
    std::atomic<uint64_t> pausedTotal{0};
    std::atomic<uint64_t> pauseStart{0};
    // An offline rendering's step count, in milliseconds of the performance.
    uint64_t offlineSteps = 0;
    // The first beat of the next page of a page-view play; none yet.
    std::atomic<int32_t> nextPageFirstBeat{2147483647};
    // The page a page-view play has reached.
    std::atomic<int32_t> playPage{1};
    bool drawing = false;
    float zoom = 1.0f;
    PlayRecord* playRecord = nullptr;
    PlayRecord* liveChordRecord = nullptr;
    BeatCounterHandle beatCounterView = nullptr;
    std::unique_ptr<AppEngine::Timer> beatTimer;
    std::unique_ptr<AppEngine::Timer> liveChordTimer;
    AppEngine::MidiResource* synth = nullptr;
    std::atomic<bool> soundExport{false};
    bool pageImagesStale = false;

    // ---- the playback driver (NotationPlayback.cpp)
    // Arms the beat timer with the play tick when a play record is set.
    void RunPlayProcess();
    // Records the user's input while the song plays, after a count-in.
    void Record();
    // Plays a song on the beat timer without following it on screen.
    void PlayInvisibly(Song* invisibleSong);
    // The block HideBeatCounter posts.
    void HideBeatCounterView();
    // The block a beat of the count-in posts: the counter steps one beat.
    void AdvanceBeatCounterView();
    // The count-in's beat the counter was last stepped to (-1 before the first).
    std::atomic<int64_t> countInBeat{-1};
    // The systems and pages the ticks follow, read from the song (main thread).
    void PublishPlaySnapshot();
    void NotationRecord() override { Record(); }
    void NotationPlayInvisibly(Song* invisibleSong) override { PlayInvisibly(invisibleSong); }
    void ForgetNotationPlayRecord(PlayRecord* record) override;
    // Whether the run is paused (a stop after a pause still ends it).
    bool IsPaused() const { return paused.load(); }

    std::atomic<double> playScrollPointX{0};
    std::atomic<bool> recordingCountIn{false};
    std::atomic<bool> paused{false};
    std::atomic<int64_t> markerX{0};
    std::atomic<int64_t> playX{0};
    std::atomic<int64_t> previousPlayX{0};
    std::atomic<uint64_t> countInLength{0};
    std::atomic<uint64_t> clockBase{0};
    std::atomic<int32_t> systemHeight{0};
    // The metronome switch as the last Play read it.
    bool metronomeSwitch = false;
    // The page-view following state; the ticks own it while a run goes.
    PageFollowState pageFollow;
    SystemSnapshotHolder playSnapshot;

    // ---- the live metronome and the live chord (NotationLive.cpp)
    // Clicks the song's tempo at the play-from beat for four beats on the
    // beat timer (a play that had the timer is stopped first); the tempo
    // argument is already the song's.
    void StartLiveMetronome(int32_t tempo, uint32_t volume, bool divided);
    void SetLiveMetronomeTempo(int32_t tempo, uint32_t volume, bool divided);
    void SetDividedTicks(bool on);
    void StopLiveMetronome();
    // Plays a chord symbol's pattern on the live-chord timer until stopped;
    // a second chord replaces the first on the running timer.
    void StartLiveChord(ChordObject* chord);
    void StopLiveChord();
    void NotationStopLiveMetronome() override { StopLiveMetronome(); }
    void NotationStartLiveChord(ChordObject* chord) override { StartLiveChord(chord); }
    void NotationStopLiveChord() override { StopLiveChord(); }
    void NotationStartLiveMetronome(int32_t tempo, uint32_t volume, bool divided) override
    {
        StartLiveMetronome(tempo, volume, divided);
    }
    void NotationSetLiveMetronomeTempo(int32_t tempo, uint32_t volume, bool divided) override
    {
        SetLiveMetronomeTempo(tempo, volume, divided);
    }
    void NotationSetDividedTicks(bool on) override { SetDividedTicks(on); }

    // The live metronome's state, shared with its tick; the tick and every
    // start or stop of it hold the play lock, so `on` cleared under that
    // lock means no metronome tick acts again.
    struct LiveMetronome {
        std::atomic<uint64_t> elapsed{0};
        std::atomic<uint64_t> nextAccent{0};
        std::atomic<uint64_t> nextDividedTick{0};
        std::atomic<int32_t> beatInterval{0};
        std::atomic<int32_t> dividedInterval{0};
        std::atomic<uint32_t> accentHandle{0};
        std::atomic<uint32_t> dividedHandle{0};
        std::atomic<bool> on{false};
        std::atomic<uint32_t> volume{0};
    };
    LiveMetronome liveMetronome;
    // The live chord's clock, milliseconds of the monotonic clock.
    std::atomic<uint64_t> liveChordStart{0};
    std::atomic<uint64_t> lastLiveChordTick{0};

    // ---- MIDI export (NotationMidiExport.cpp)
    // Steps a MIDI play record of the song off-line, 1 ms a step, and gives
    // the Standard MIDI File it wrote; empty without a song, or when the
    // performance never ends (it says so). A running play stops first; the
    // notation's song, its play record and `playing` are as before after it.
    std::vector<uint8_t> RenderMIDIFile(Song* exported);
    std::vector<uint8_t> NotationRenderMIDIFile(Song* exported) override { return RenderMIDIFile(exported); }
    uint64_t GetNotationOfflineSteps() override { return offlineSteps; }
    // Advances the record 1 ms a step from 0 until it ends; false (and the
    // record stopped) when no new slot has played for its end time and one
    // second more. The caller holds the play lock.
    bool StepOffline(PlayRecord& record);

    // ---- sound export (NotationSoundExport.cpp)
    // Plays the song in real time into a sound file at the path (a WAVE
    // file), with "Exporting sound file" shown until it ends. What runs ends
    // first; a file that cannot be created, or no sound bank, ends the export
    // before it plays, with a message.
    void PlaySoundExport(const std::string& path, Song* exported);
    // Ends a running export early: the file is finished and kept.
    void FinishSoundExport();
    bool IsSoundExporting() const { return soundExport.load(); }
    void NotationPlaySoundExport(const std::string& url, Song* exported) override { PlaySoundExport(url, exported); }
    // The song the notation showed before the export.
    Song* songBeforeExport = nullptr;

    // ---- page images (NotationPageImages.cpp)
    // Renders every page of the current song into an image of 1.1 times the
    // page, unless the images of that song are held and not stale.
    void RenderPageImages();
    // Draws the held image of a page (from 1) into the rectangle; nothing for
    // a page without an image.
    void DrawPageImages(int32_t page, const Platform::CGRect& rect);
    void InvalidatePageImages();
    void ReleasePageImages();
    void DestroyPageImages();
    size_t GetPageImageCount() const { return pageImages.size(); }
    const Platform::Image* GetPageImage(int32_t page) const;
    void ClearNotationObjectList() override { ReleasePageImages(); }
    void InvalidateNotationPageImages() override { InvalidatePageImages(); }
    std::vector<Platform::Image> pageImages;

private:
    // ---- mouse editing
    // The top of the system under a click at y.
    int32_t SystemTopAt(double y);
    void StartRubberBand(double x, double y);
    // What a release leaves: no item or chord symbol in hand, no band.
    void EndGesture();
    void SaveUndoStepForDrag();

    // The ticks, on the beat timer's thread.
    void PlayTick();
    void RecordTick();
    void ResumeTick();
    void InvisibleTick(PlayRecord* started);
    void FollowPlayPosition(FollowTick tick);
    // The play and invisible ticks' clock step: the first tick starts it.
    struct TickClock {
        uint64_t now = 0;
        uint32_t delta = 0;
        int32_t elapsed = 0;   // negative during the count-in
    };
    // The run's time 0 falls `countIn` ms after the first tick; the paused
    // total is left out of the elapsed time.
    TickClock StepPlayClock(PlayRecord& record, uint64_t countIn);
    // Installs a tick on the beat timer at 120 ticks a second and starts it.
    void StartBeatTimer(void (Notation::*tick)());
    void StartBeatTimer(AppEngine::ListenerBase* tick);
    // The invisible play's end, on the main thread: stops the beat timer
    // while the invisible tick is still the one installed.
    void EndInvisiblePlay();

    // The sound export's tick on the beat timer, and its end on the main
    // thread once the outermost stop has returned: the finished record goes.
    void SoundExportTick();
    void EndSoundExport();
    // The play, resume and export ticks' step: the count-in's clicks, then
    // the record; true once past the count-in, with whether the record has
    // ended in `ended`.
    bool StepAfterCountIn(PlayRecord& record, uint64_t countIn, bool* ended = nullptr);
    // The running export's record, and the ended ones waiting to be deleted.
    std::unique_ptr<PlayRecord> m_soundRecord;
    std::vector<std::unique_ptr<PlayRecord>> m_endedSoundRecords;
    // When the running export's performance ended (0 while it plays), and
    // whether its finish has been posted.
    std::atomic<uint64_t> m_exportTailStart{0};
    std::atomic<bool> m_exportEndPosted{false};

    // Names this controller to work it posts; emptied when it goes, so late
    // work finds no controller.
    std::shared_ptr<Notation*> m_self = std::make_shared<Notation*>(this);
    // The listeners this controller put on the event table, with their ids.
    std::vector<std::pair<uint32_t, std::unique_ptr<AppEngine::ListenerBase>>> m_listeners;
    // The invisible play's tick as installed on the beat timer, and whether
    // its end has been posted.
    std::weak_ptr<AppEngine::ListenerBase> m_invisibleTick;
    std::atomic<bool> m_invisibleEndPosted{false};


    // ---- the live ticks (NotationLive.cpp), on the timers' thread
    void MetronomeTick();
    void LiveChordTick();
    // Stops the beat timer and ends the live metronome with it, under the
    // play lock: no metronome tick clicks or stops the timer after this
    // returns, and a metronome left on without its timer would keep the
    // next tempo change silent.
    void StopBeatTimer();
};

} // namespace CantavoCore
