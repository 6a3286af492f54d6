// Live-input play: every key press moves the play record on to the next
// place where the music waits for the user, sounding the answer note, the
// other staves' notes and the chord symbols at that place and following
// repeats and endings. Members of the song kept beside the play record they
// step, which stands above the song.

#include "core/items/StaffItem.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayEvent.h"
#include "playback/PlayRecord.h"

namespace CantavoCore {

namespace {

// Bits 8 to 13 of the play display flags: the user position marker
// follows the awaited item.
constexpr uint16_t kMarkerFollowsAwaited = 0x3F00;

// The view's user position marker goes to the song's marker point.
void MoveMarkerToPoint(Song& song)
{
    double x = 0;
    double y = 0;
    song.GetUserPositionMarkerPoint(&x, &y);
    ::MoveUserPositionMarker(x, y);
}

// The scroll runs later on the main queue: it finds the song and its record
// through the hub then, so a song or record gone by that time is not touched.
void PostScrollToPlayPosition(int32_t x, int32_t y)
{
    Platform::PostToMainThread([x, y] {
        Song* song = ::GetCurrentSong();
        if (song && song->playback.cachedPlayRecord)
            ::ScrollToPlayPosition(song->playback.cachedPlayRecord, x, y);
    });
}

int32_t SpelledPitch(const Song& song, int32_t noteNumber)
{
    if (song.input.liveInputFlagF)
        return noteNumber;
    const Staff* active = song.GetActiveStaff();
    return active ? active->PitchFromMidiNote(noteNumber) : 0;
}

} // namespace

void Song::ResetPlaybackState()
{
    {
        // The record goes, running or not: under the play lock no tick is
        // stepping it, and once the notation forgets it no later tick finds
        // it. What it still sounds stops first.
        PlayLockGuard guard;
        if (PlayRecord* record = playback.cachedPlayRecord) {
            playback.cachedPlayRecord = nullptr;
            ::ForgetNotationPlayRecord(record);
            record->Halt();
            record->ReleaseHangingNotes();
            record->StopSoundingNotes();
            delete record;
        }
    }

    const uint8_t metronome = playback.metronomeOn.load();
    playback.metronomeOn.store(0);
    ::SetMetronomeOnForPlayState(false);
    // The record of live play counts with the song's beat.
    if (PlayRecord* record = GetPlayRecord(kPlayModeLiveInput))
        record->InitClickIntervals();
    playback.metronomeOn.store(metronome);
    ::SetMetronomeOnForPlayState(metronome != 0);

    playback.liveModePlayRecord = 1;
    playback.playResetFlag = 1;
    input.liveTime = 0;
    playback.positionMarkerItem = nullptr;
    playback.positionMarkerTarget = nullptr;
    input.liveInputFlagE = 0;
    input.liveInputFlagC = 0;
    input.liveInputValueA = 0;
    playback.heldNotePitch = 0;
    playback.heldNoteHandle = 0;
}

int32_t Song::InstrumentNoteOnLive(int32_t noteNumber, uint64_t time)
{
    // The press moves the record a play tick may be stepping: slot, clock,
    // seek and note tables change under the play lock.
    PlayLockGuard guard;
    PlayRecord* record = playback.cachedPlayRecord;
    if (time == 0 && record) {
        time = GetMilliseconds();
        if (input.liveInputFlagC) {
            record->StopSoundingNotes();
            record->ReleaseHangingNotes();
        }
        ::EndSmallMessage();
    }
    int32_t pitch = SpelledPitch(*this, noteNumber);
    input.liveInputNote = pitch;

    if (!playback.liveModePlayRecord || !record)
        return pitch;
    // Presses closer together than a twentieth of a quarter are one press.
    if (time - input.liveTime <= static_cast<uint64_t>(playback.tempoPeriod / 20))
        return pitch;
    input.liveTime = time;

    Staff* active = GetActiveStaff();
    const bool startingPress = input.liveInputValueA == 0 && !input.liveInputFlagE;
    bool overRest = false;
    if (startingPress) {
        playback.positionMarkerItem = nullptr;
        if (!input.recording.load())
            record->ResetClock();
        input.liveInputFlagE = 1;
        if (PlayEvent* current = record->GetCurrentEvents()) {
            PlayEvent* own = current->FindByOwnerKey(active);
            if (own && own->kind == kPlayEventRest) {
                overRest = true;
                if (input.recording.load()) {
                    record->SetCurrentSlot(input.liveInputValueA + 1);
                    record->SkipToNextNoteSlot();
                    input.liveInputValueA = record->currentSlot;
                }
            }
        }
    }

    if (playback.positionMarkerItem)
        MoveUserPositionMarkerToItem(playback.positionMarkerItem);
    if (playback.heldNotePitch != 0) {
        record->NoteOffChannel(playback.heldNoteHandle, active ? active->instrument : 0,
                               active ? active->midiChannel : 0);
        playback.heldNotePitch = 0;
        playback.heldNoteHandle = 0;
    }
    if (playback.positionMarkerTarget) {
        MoveMarkerToPoint(*this);
        playback.positionMarkerTarget = nullptr;
    }

    // The awaited slot: the press answers it and sounds what falls there.
    PlayEvent* first = record->GetEventsAt(input.liveInputValueA);
    if (first && first->ExpectsLiveInput()) {
        if (first->item && first->item->GetBeatOffset() == 0)
            record->Seek(first->time);
        bool ended = false;
        for (PlayEvent* slotFirst = first; slotFirst;) {
            bool stopAtSlotEnd = false;
            for (PlayEvent* event = slotFirst; event; event = event->GetNext()) {
                if (event->kind == kPlayEventChord) {
                    if (playback.playChordsFlag)
                        record->PlayEventAt(event->chord, event->time);
                    stopAtSlotEnd = true;
                    continue;
                }
                switch (event->GetKind()) {
                case kPlayEventEnd:
                    // The record is stopped once the walk is over: the stop may
                    // end the performance, whose reset frees this record.
                    playback.heldNotePitch = pitch;
                    ended = true;
                    stopAtSlotEnd = true;
                    break;
                case kPlayEventRest:
                    if (startingPress)
                        stopAtSlotEnd = true;
                    break;
                case kPlayEventNoteOn: {
                    stopAtSlotEnd = true;
                    playback.positionMarkerItem = event->item;
                    if (input.liveInputFlagF) {
                        pitch = event->GetPitch();
                        if (input.recording.load())
                            RecordNoteOn(0, pitch);
                    }
                    if (event->flags & kPlayEventExpectsAnswer)
                        playback.heldNotePitch = pitch;
                    record->playX = event->x;
                    const bool ownStaff = event->GetOwnerKey() == active;
                    if (ownStaff)
                        record->ReleaseNotesThroughSlot(input.liveInputValueA);
                    if (input.liveInputFlagC) {
                        // After a repeat jump the view goes back to the slot jumped to.
                        PlayEvent* head = record->GetEventsAt(input.liveInputValueA);
                        const int32_t x = head ? head->x : event->x;
                        playback.playPosition.store(x);
                        int32_t y = 0;
                        if (layout.viewMode == 2 && head && head->item)
                            y = head->item->systemHeight - static_cast<int32_t>(GetCurrentPageTop());
                        NotePlayPosition(static_cast<uint32_t>(x), head ? head : event);
                        PostScrollToPlayPosition(x, y);
                    }
                    first->flags |= kPlayEventSlotAnswered;
                    if (!(event->itemFlags & kPlayEventSilent)) {
                        if (ownStaff) {
                            playback.heldNoteInstrument = event->instrument;
                            playback.heldNoteChannel = event->channel;
                            playback.heldNoteHandle = record->NoteOn(pitch, event->GetVelocity(), event->channel,
                                                                     event->GetCents(), event->instrument);
                            event->SetHandle(playback.heldNoteHandle);
                        } else if (!overRest) {
                            const int32_t handle = record->NoteOn(pitch, event->GetVelocity(), event->channel,
                                                                  event->GetCents(), event->instrument);
                            record->AddSoundingNote(handle, event->instrument, event->channel);
                            event->SetHandle(handle);
                        }
                    }
                    input.liveInputFlagC = 0;
                    if (playback.positionMarkerItem)
                        MoveUserPositionMarkerToItem(playback.positionMarkerItem);
                    break;
                }
                default:
                    break;
                }
                if (ended)
                    break;
            }
            if (stopAtSlotEnd)
                break;
            slotFirst = record->GetEventsAt(++input.liveInputValueA);
        }
        if (ended) {
            record->Stop();
            return pitch;
        }
    }

    // The next awaited slot. A repeat or ending target that leads round in a
    // circle must not hold the press: no more slots are visited than there are.
    if (playback.playResetFlag)
        ++input.liveInputValueA;
    int32_t visits = 0;
    while (PlayEvent* slotFirst = record->GetEventsAt(input.liveInputValueA)) {
        if (++visits > record->GetSlotCount())
            break;
        const uint32_t slotFlags = slotFirst->flags;
        PlayEvent* from = slotFirst;
        bool repeatJump = false;
        if (slotFirst->HasRepeatEnd()) {
            PlayEvent* repeat = slotFirst->FindRepeatEnd();
            if (repeat->HasRepeatPassesLeft()) {
                repeat->flags |= kPlayEventRepeatTaken | kPlayEventRepeatPassTaken;
                if (!(slotFlags & kPlayEventRepeatPassTaken)) {
                    repeat->CountRepeatPass();
                    if (repeat->counting)
                        repeat->DecrementPassesLeft();
                    input.liveInputValueA = repeat->repeatStart;
                    input.liveInputFlagC = 1;
                    repeatJump = true;
                } else {
                    record->ReleaseNotesThroughSlot(input.liveInputValueA + 1);
                }
            }
            from = repeat;
        } else if (slotFirst->HasEndingStart()) {
            PlayEvent* ending = slotFirst->FindEndingStart();
            if (slotFlags & (kPlayEventEndingPassed | kPlayEventEndingPassedB | kPlayEventEndingPassedC)) {
                ending->flags &= ~kPlayEventEndingPassed;
                input.liveInputValueA = ending->endingTarget;
                from = record->GetEventsAt(input.liveInputValueA);
                if (!from)
                    break;
            } else {
                ending->flags |= kPlayEventEndingPassed;
                from = ending;
            }
        }

        for (PlayEvent* event = from; event; event = event->GetNext()) {
            if (event->mode < 8 || !event->AwaitsLiveInput())
                continue;
            if (!playback.playResetFlag)
                return pitch;
            if (!(playback.playDisplayFlags & kMarkerFollowsAwaited) || !event->item)
                return pitch;
            playback.positionMarkerTarget = event->item;
            if (event->item->beatNumber < 0)
                event->item->beatNumber = 0;
            if (layout.lastVisibleBeat < event->item->beatNumber) {
                layout.lastVisibleBeat = event->item->beatNumber + 10;
                RedrawVisibleArea();
            }
            MoveMarkerToPoint(*this);
            return pitch;
        }
        if (repeatJump || !playback.playResetFlag)
            break;
        ++input.liveInputValueA;
    }
    return pitch;
}

int32_t Song::InstrumentNoteOffLive(int32_t noteNumber, uint64_t time)
{
    if (time == 0)
        time = ::GetMilliseconds();
    const int32_t pitch = SpelledPitch(*this, noteNumber);
    // The activity may answer 0: a release its performance ignores.
    uint32_t left = static_cast<uint32_t>(pitch);
    if (Activity* activity = ::GetCurrentActivity())
        RunningActivity::HandleNoteRelease(*activity, &left, time);
    PlayLockGuard guard;
    PlayRecord* record = playback.cachedPlayRecord;
    int32_t answer = 0;
    if (playback.liveModePlayRecord && left != 0 && record && input.liveInputNote == pitch) {
        if (playback.heldNotePitch != 0) {
            answer = playback.heldNotePitch;
            record->NoteOffChannel(playback.heldNoteHandle, playback.heldNoteInstrument, playback.heldNoteChannel);
            if (input.liveInputFlagF)
                ::ShowKeyboardKeyUp(pitch);
            if (input.recording.load())
                RecordNoteOff(0, playback.heldNotePitch);
        }
        playback.heldNotePitch = 0;
        input.liveInputNote = 0;
        if (record->GetSlotCount() <= input.liveInputValueA + 1)
            record->Stop();
    }
    return answer != 0 ? answer : static_cast<int32_t>(left);
}

} // namespace CantavoCore
