/*
 * Holds a performance as slots of chained events, keeps tables of started notes, and passes note
 * starts and stops to the sampler. A chain given to AppendSlot belongs to the record, and
 * ClearEvents frees it, at the latest from the destructor. The handle returned when a note starts
 * is what later stops it, and handle 0 marks a free table row. Stop halts the record and silences
 * the notes in its tables under the play lock, then reports the end, with fewer steps for off-line
 * and invisible play.
 */
#include "playback/PlayRecord.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/Pitch.h"
#include "core/song/HeldPlayRecord.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/events/EventTable.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"

#include <algorithm>
#include <mutex>

namespace CantavoCore {

namespace {

// Starting sizes only, since TakeNoteRecord adds a row when no free one is left.
constexpr size_t kHeldNoteRecords = 16;
constexpr size_t kSoundingNoteRecords = 20;
// The right panel's metronome volume when it starts.
constexpr int32_t kDefaultMetronomeVolume = 80;
// The page view's view mode; panorama is 1.

uint64_t NextRunHandle()
{
    // The first handle is 1, and the atomic increment keeps handles distinct even for records
    // built on different threads.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// What the song reads of and does to the record it holds.
class RecordAnswers final : public PlayRecordAnswers {
public:
    PlayRecordClock Clock(const PlayRecord& record) const override
    {
        PlayRecordClock clock;
        clock.playMode = record.playMode;
        clock.countInMs = record.countInMs;
        clock.startTime = record.startTime;
        clock.beatPeriod = record.beatPeriod;
        clock.currentBeatInMeasure = record.currentBeatInMeasure;
        clock.beatsPerMeasure = record.beatsPerMeasure;
        clock.lastBeatTick = record.lastBeatTick;
        clock.alignment = record.alignment;
        clock.alignmentFlag = record.alignmentFlag;
        return clock;
    }
    void Stop(PlayRecord& record) const override { record.Stop(); }
    void StopRunning(PlayRecord& record) const override { record.StopRunning(); }
    void HideAttachedView(PlayRecord& record) const override { record.HideAttachedView(); }
    void Dispose(PlayRecord* record) const override { delete record; }
};

} // namespace

PlayRecord::PlayRecord()
    : heldNotes(kHeldNoteRecords), soundingNotes(kSoundingNoteRecords),
      m_self(std::make_shared<PlayRecord*>(this))
{
    // Any song that comes to hold this record can stop and free it.
    static const RecordAnswers kAnswers;
    // The installed object is static, so the pointer stays valid after the record that installed
    // it is deleted.
    PlayRecordAnswers::Install(&kAnswers);
    synth = ::GetMusicSynth();
    metronomeOn = ::MetronomeOnForPlay() ? 1 : 0;
    // Without the right panel the bridge answers 0, which would silence
    // every click: the panel's own starting volume stands in for it.
    clickVelocity = BridgeReceiver<RightPanelReceiver>() ? ::GetMetronomeVolume() : kDefaultMetronomeVolume;
    keyAnimation = ::GetKeyboardAnimation();
    m_runHandle = NextRunHandle();
}

// The cell behind m_self is shared and can outlive the record. It is set to null here so that a
// holder can tell the record is gone.
PlayRecord::~PlayRecord()
{
    halted = true;
    secondaryHalted = 1;
    *m_self = nullptr;
    ClearEvents();
    attachedView.reset();
}

void PlayRecord::SetPatternMode(bool on, ChordObject* chord)
{
    patternMode = on ? 1 : 0;
    patternChord = on ? chord : nullptr;
}

// Pointers got earlier from GetEventsAt dangle after this call.
void PlayRecord::ClearEvents()
{
    for (PlayEvent* first : m_slots) {
        while (first) {
            // The link is read before the delete because it lives inside the event being freed.
            PlayEvent* following = first->next;
            delete first;
            first = following;
        }
    }
    m_slots.clear();
    heldEndingSkips.clear();
    currentSlot = 0;
}

PlayEvent* PlayRecord::GetEventsAt(int32_t slot) const
{
    // With 3 slots, indexes 0 to 2 are valid, while -1 and 3 give null.
    if (slot < 0 || slot >= GetSlotCount())
        return nullptr;
    return m_slots[static_cast<size_t>(slot)];
}

PlayEvent* PlayRecord::GetCurrentEvents() const { return halted ? nullptr : GetEventsAt(currentSlot); }

// Takes ownership of the chain. A null chain still adds a slot, so the slot count grows by one
// either way.
void PlayRecord::AppendSlot(PlayEvent* chain)
{
    for (PlayEvent* event = chain; event; event = event->next) {
        // Mode 0 means not set: such an event takes the record's playMode as it is now, so
        // playMode has to be set before the slots are appended.
        if (event->mode == 0)
            event->mode = static_cast<int16_t>(playMode);
        // The item is read here, while building, so that stepping can use the copies.
        if (event->item) {
            event->itemX = static_cast<int32_t>(event->item->Marks().frameRect.origin.x);
            event->hasPreviousNoteOrRest = event->item->PreviousNoteOrRest() ? 1 : 0;
        }
    }
    m_slots.push_back(chain);
}

void PlayRecord::HideAttachedView()
{
    attachedViewHidden = 1;
    if (attachedView)
        attachedView->hide();
}

int32_t PlayRecord::GetPlayX() const
{
    if (!song)
        return 0;
    // In panorama the x last scrolled to is the answer; other views use the x of the item.
    return song->layout.viewMode == 1 ? playX.load() : itemX;
}

// ---- note tables ---------------------------------------------------------------------------

uint32_t PlayRecord::TakeNoteRecord(std::vector<NoteRecord>& table, uint32_t handle, int32_t instrument,
                                    int32_t channel, int32_t pitch)
{
    // The first free row is reused. Storing handle 0, as when no note was started, leaves the row
    // free.
    for (NoteRecord& note : table)
        if (note.handle == 0) {
            note = NoteRecord{handle, instrument, channel, pitch};
            return handle;
        }
    // Full: the table grows, so that every started note is stopped later.
    table.push_back(NoteRecord{handle, instrument, channel, pitch});
    return handle;
}

bool PlayRecord::AddSoundingNote(uint32_t handle, int32_t instrument, int32_t channel, int32_t pitch)
{
    TakeNoteRecord(soundingNotes, handle, instrument, channel, pitch);
    return true;
}

bool PlayRecord::IsSoundingNote(const PlayEvent& on) const
{
    // Handle 0 also marks free rows, so it must not take part in the search.
    if (on.handle == 0)
        return false;
    // Handle, channel and pitch must all agree; a matching handle alone does not count.
    for (const NoteRecord& note : soundingNotes)
        if (note.handle == on.handle && note.channel == on.channel && note.pitch == on.pitch)
            return true;
    return false;
}

void PlayRecord::ForgetSoundingNote(uint32_t handle, int32_t channel)
{
    for (NoteRecord& note : soundingNotes)
        if (note.handle == handle && note.channel == channel) {
            // Only frees the row; sending the note off is left to the caller.
            note = NoteRecord{};
            return;
        }
}

void PlayRecord::StopSoundingNotes()
{
    for (NoteRecord& note : soundingNotes) {
        if (note.handle == 0)
            continue;
        // Off-line records leave the on-screen keyboard alone.
        if (song && !offLine)
            song->ShowKeyboardKeyUp(note.pitch);
        // Being virtual, this reaches the override in a record that writes notes instead of
        // sounding them.
        NoteOffChannel(note.handle, note.instrument, note.channel);
        note = NoteRecord{};
    }
}

void PlayRecord::ReleaseHangingNotes()
{
    for (NoteRecord& note : heldNotes) {
        // Read as signed, a free row's 0 and handles from 0x80000000 up fail this test.
        if (static_cast<int32_t>(note.handle) > 0 && note.channel <= 15)
            NoteOffChannel(note.handle, note.instrument, static_cast<int32_t>(secondaryChannel));
        note = NoteRecord{};
    }
}

// ---- the sampler ---------------------------------------------------------------------------

uint32_t PlayRecord::NoteOn(int32_t pitch, int32_t velocity, int32_t channel, int32_t cents, int32_t instrument)
{
    // The mutex is not recursive, so the caller must not hold this lock already.
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    if (!synth)
        return 0;
    return synth->StartNote(PitchToMidiNote(static_cast<uint16_t>(pitch)), velocity, cents, instrument, channel);
}

void PlayRecord::NoteOff(int32_t, int32_t, uint32_t handle)
{
    if (synth)
        synth->StopNote(handle);
}

void PlayRecord::NoteOffHandle(uint32_t handle)
{
    if (synth)
        synth->StopNote(handle);
}

void PlayRecord::NoteOffChannel(uint32_t handle, int32_t instrument, int32_t channel)
{
    if (synth)
        synth->StopChannelNote(handle, instrument, channel);
}

void PlayRecord::AccentClickOn()
{
    // The handle is kept because AccentClickOff has nothing else to stop the click by.
    if (synth)
        accentHandle = NoteOn(accentPitch, clickVelocity, clickChannel, 0, clickInstrument);
}

void PlayRecord::ClickOn()
{
    if (synth)
        clickHandle = NoteOn(clickPitch, clickVelocity, clickChannel, 0, clickInstrument);
}

void PlayRecord::AccentClickOff()
{
    if (synth)
        synth->StopNote(accentHandle);
}

void PlayRecord::ClickOff()
{
    if (synth)
        synth->StopNote(clickHandle);
}

uint8_t* PlayRecord::Finish(uint32_t* length)
{
    // A sounding record has no file to give, so the length is 0 and the result null;
    // MIDIPlayRecord overrides this.
    if (length)
        *length = 0;
    return nullptr;
}

int32_t PlayRecord::ReturnsZero() { return 0; }
void PlayRecord::SetStartTime(uint32_t) {}
uint32_t PlayRecord::GetChannelTime(int32_t) { return 0; }
void PlayRecord::SetChannelTime(uint32_t, int32_t) {}
void PlayRecord::BeginCapture() {}

// ---- following the play position ------------------------------------------------------------

void PlayRecord::ScrollToPlayPosition(int32_t x, int32_t y)
{
    const bool pageView = song && song->layout.viewMode == kPageView;
    if (x <= 100) {
        ::SetLeftHidden(0);
        ::SetContentXOffset(0.0f);
        if (pageView)
            ::SetContentYOffset(0.0f);
        ::ScrollContentViewToPoint(0, 0);
    } else {
        ::ScrollDocumentToPoint(pageView ? 0 : x, y);
        playX = x;
        // Whole visible widths before x, counted while the remainder is
        // above one width: 2.5 widths give 2, 2 widths give 1.
        const int32_t width = static_cast<int32_t>(::GetBoundsRect().size.width);
        int32_t hidden = 0;
        // With a width of 0 the subtraction below would never shrink the remainder and the loop
        // would not end.
        if (width > 0) {
            int32_t remainder = x;
            while (remainder > width) {
                remainder -= width;
                hidden += width;
            }
        }
        ::SetLeftHiddenAtLastDraw(hidden);
        ::SetLeftHidden(hidden);
    }
    if (song)
        song->Refresh();
}

// ---- the end of a run ----------------------------------------------------------------------

void PlayRecord::Stop()
{
    bool wasRunning = false;
    {
        // A tick may be stepping this record: its note tables change under the play lock.
        PlayLockGuard guard;
        // The exchange reads and clears in one step, so of two calls in a row only the first finds
        // the run still going.
        wasRunning = running.exchange(0) != 0;
        halted = true;
        secondaryHalted = 1;
        ReleaseHangingNotes();
        StopSoundingNotes();
        nextEventTime = kPlayTimeStopped;
        secondaryNextTime = kPlayTimeStopped;
    }
    // The notes are already stopped at this point; what follows concerns the screen and listeners,
    // which an off-line run does not touch.
    if (offLine)
        return;
    // Invisible play announces its stop with its own event and leaves the beat marker, scrolling
    // and playback-ended task alone.
    if (song && (song->options & kSongInvisiblePlay)) {
        AppEngine::FireEvent(AppEngine::kEventPlayStopped);
        return;
    }
    // A song no longer current keeps its record halted, and nothing else happens.
    if (!song || ::GetCurrentSong() != song)
        return;
    // Also silences notes that are in neither table, such as clicks.
    if (synth)
        synth->AllNotesOff();
    ::HideBeatMarker();
    ::StopPlayScrolling();
    Forward(&NotationReceiver::NotationStop, false);
    AppEngine::FireEvent(AppEngine::kEventPlayEnded);
    // The events above go out on each call that gets this far, but the task is queued only by the
    // call that ended a run.
    if (wasRunning)
        if (Activity* activity = ::GetCurrentActivity())
            RunningActivity::QueueTask(*activity, ActivityTaskCodes::kTaskPlaybackEnded);
}

} // namespace CantavoCore
