// Stepping a built play record: the due slots play in time, repeats,
// endings, da capo, dal segno and fine jump or end, chord patterns loop as a
// second stream, the time-driven metronome and count-in click, and the
// live-input stepping moves the record from the main thread.
//
// Advance runs on the play timer's thread: it reads the events only, posts
// whatever touches the interface to the main queue, and allocates nothing
// beyond those posted blocks.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayRecord.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace CantavoCore {

namespace {

// Taken off the slot's first event when the slot is stepped, so one answer lets an expecting slot
// through once; the next visit needs a new one.
constexpr uint32_t kInputArrived = kPlayEventSlotAnswered;
// Bits the repeat resets clear: 9 to 11 and 13 to 18.
constexpr uint32_t kRepeatMarks = 0x7E00u | 0x0007E000u;
// Bits ResolveRepeats clears on every event: 4, 9, 10, 11, 15, 17 and 18.
constexpr uint32_t kPassMarks = (1u << 4) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 15) | (1u << 17) | (1u << 18);
constexpr uint16_t kKeyDisplayBit = 1u << 2;
// With this bit, keys are shown until the first note off that KeyDisplay lets through sets
// keyShown; after that none are shown until Reset.
constexpr uint16_t kFirstReleaseOnlyBit = 1u << 15;
constexpr size_t kHeldNoteRecords = 16;
constexpr size_t kSoundingNoteRecords = 20;

// PrimaryStep acts on these kinds just as the first event of a slot; DispatchFrom has no case for
// them and passes over them.
bool IsRepeatEndKind(int16_t kind) { return kind == kPlayEventRepeatEnd || kind == kPlayEventRepeatBoth; }

bool Has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

// A code on a slot between two letters names no key (the key table would
// sound it as MIDI note 20): such a note is not sounded.
bool SpellsNote(int32_t pitch) { return PitchToKeyNumber(static_cast<uint16_t>(pitch)) != 0; }

} // namespace

// ---- preparing a run ------------------------------------------------------------------------

void PlayRecord::Reset()
{
    loop = song ? song->playback.loopPlayback : 0;
    currentSlot = 0;
    segnoSlot = 0;
    // PlayChordEvent, StartSecondaryStream and Seek clear this as well, so starting a chord
    // pattern also lifts a halt of the main stream.
    halted = false;
    secondaryHalted = 0;
    waiting = 0;
    keyShown = 0;
    daCapoTaken = dalSegnoTaken = 0;
    nextEventTime = 0;
    nextClickTime = 0;
    slotTime = 0;
    secondaryNextTime = kPlayTimeNone;
    playX = 0;
    beatX = 0;
    currentBeat = 0;
    secondaryBase = 0;
    secondaryRestart = 0;
    clickClock = 0;
    // Room reserved here, so that a step does not allocate.
    heldNotes.assign(std::max(heldNotes.size(), kHeldNoteRecords), NoteRecord{});
    // Both lists keep the size they have grown to and get room for four times that: 20 records
    // reserve 80 places plus one for each slot.
    soundingNotes.assign(std::max(soundingNotes.size(), kSoundingNoteRecords), NoteRecord{});
    heldNotes.reserve(heldNotes.size() * 4);
    soundingNotes.reserve(soundingNotes.size() * 4 + static_cast<size_t>(GetSlotCount()));
    passedRepeats.clear();
    passedRepeats.reserve(static_cast<size_t>(GetSlotCount()) * 2 + 16);
    // Shared by the records and counted up at each Reset, so no two runs have the same number (the
    // first is 1048577). Blocks posted to the main thread carry the number and do nothing if
    // another run has begun by then.
    static std::atomic<uint64_t> runs{1u << 20};
    m_runHandle = ++runs;
    ResolveRepeats();
    // The first slot is due at its own time: after a lead-in (a piece that
    // opens with a slashed grace note) it lies past 0, and played at once
    // the grace would sound the whole lead-in before its note.
    if (const PlayEvent* first = GetEventsAt(0); first && first->time != kPlayTimeNone)
        nextEventTime = first->time;
}

// Makes the repeats fresh for a run through the piece: Reset calls it, and so do the end of a
// looping piece and the da capo and dal segno branches that play repeats again. ClearPassedRepeats
// serves the jumps that leave out repeats already passed.
void PlayRecord::ResolveRepeats()
{
    heldEndingSkips.clear();
    const int32_t count = GetSlotCount();
    if (count < 2)
        return;
    // The last slot is left out, both here and in the search for an ending end below.
    for (int32_t s = 0; s < count - 1; ++s) {
        bool endSlot = false;
        for (PlayEvent* e = m_slots[static_cast<size_t>(s)]; e; e = e->next) {
            e->flags &= ~kPassMarks;
            if (e->kind == kPlayEventEnd)
                endSlot = true;
            if (e->kind == kPlayEventEndingStart) {
                // No later ending end: no target, so the ending is never skipped.
                e->endingTarget = -1;
                // The nearest later slot with an ending end wins: for a start in slot 3 with ends
                // in slots 5 and 9, the target is 5. An ending end in the start's own slot is not
                // looked at.
                for (int32_t t = s + 1; t < count - 1 && e->endingTarget < 0; ++t)
                    for (const PlayEvent* f = m_slots[static_cast<size_t>(t)]; f; f = f->next)
                        if (f->kind == kPlayEventEndingEnd) {
                            e->endingTarget = t;
                            break;
                        }
            }
            if (IsRepeatEndKind(e->kind)) {
                // Just the low byte of repeatCount is used, so the passes lie between 0 and 255.
                const int16_t count8 = static_cast<uint8_t>(e->repeatCount);
                // The events after the repeat in the chain get its count too. An ending start
                // among them is then counted by that number when DispatchFrom decides how often
                // the ending plays; events ahead of the repeat keep their own count.
                for (PlayEvent* f = e; f; f = f->next) {
                    f->passes = f->passesLeft = count8;
                    f->flags &= ~kRepeatMarks;
                }
            }
        }
        // Slots behind the one with the end event keep their old marks and counts, as the walk
        // stops here.
        if (endSlot)
            break;
    }
}

// Whether an ending starts in the slot whose end holds a repeat still to be
// taken: the section then comes round again after it.
bool PlayRecord::EndingRepeatsAgain(int32_t slot) const
{
    const int32_t count = GetSlotCount();
    if (slot < 0 || slot >= count)
        return false;
    // The first ending start with a usable target decides the answer; further ending starts in the
    // slot are not examined.
    for (const PlayEvent* e = m_slots[static_cast<size_t>(slot)]; e; e = e->next) {
        if (e->kind != kPlayEventEndingStart || e->endingTarget < 0 || e->endingTarget >= count)
            continue;
        // The repeat shares the ending end's slot, or has a slot of its own
        // at the same time.
        const uint32_t time = m_slots[static_cast<size_t>(e->endingTarget)]->time;
        // Walks back to the first slot of the target's time. With slot times 4000, 4000 and 4800
        // and the second as target, the first two are searched. Each slot touched must hold an
        // event, since the time is read from its first one.
        int32_t first = e->endingTarget;
        while (first > 0 && m_slots[static_cast<size_t>(first - 1)]->time == time)
            --first;
        for (int32_t t = first; t < count && m_slots[static_cast<size_t>(t)]->time == time; ++t)
            for (const PlayEvent* f = m_slots[static_cast<size_t>(t)]; f; f = f->next)
                if (IsRepeatEndKind(f->kind) && f->counting && f->passesLeft > 0)
                    return true;
        return false;
    }
    return false;
}

// Clears the held skip of each ending that skips to the slot.
void PlayRecord::FreeEndingsSkippingTo(int32_t slot)
{
    // The predicate does two jobs: it clears the skip flag of a matching ending and has the entry
    // removed, so flag and list stay in step.
    std::erase_if(heldEndingSkips, [slot](PlayEvent* e) {
        if (e->endingTarget != slot)
            return false;
        e->flags &= ~kPlayEventSkipEnding;
        return true;
    });
}

// Sets flags and nothing else. The next primary step finds the halt and clears its due time
// through NoMoreEvents; the next secondary step drops secondaryRunning. Sounding notes are not
// released here.
void PlayRecord::Halt()
{
    halted = true;
    secondaryHalted = 1;
}

// ---- Advance ----------------------------------------------------------------------------------

bool PlayRecord::Advance(uint32_t elapsed, uint32_t delta)
{
    if (!song || m_slots.empty())
        return true;
    // Reports that the main stream has stopped. The chord stream below is still stepped in that
    // case, so a pattern can play on after the main stream's end.
    bool ended = false;
    if (nextEventTime == kPlayTimeStopped)
        ended = true;
    else
        StepDueSlots(elapsed);
    if (secondaryNextTime == kPlayTimeStopped)
        return true;
    if (secondaryNextTime <= elapsed)
        SecondaryStep(elapsed);
    if (nextEventTime != kPlayTimeStopped && metronomeOn) {
        // The click clock adds up deltas and is separate from elapsed. At most one click sounds in
        // a call, and the accent goes first when both are due.
        clickClock += delta;
        if (static_cast<int64_t>(clickClock) >= nextAccentTime && beatPeriod != 0)
            AccentTick();
        else if (static_cast<int64_t>(clickClock) >= nextClickTime && clickInterval != 0)
            BeatTick();
    }
    return ended;
}

void PlayRecord::StepDueSlots(uint32_t elapsed)
{
    // Every slot due plays in this step, or a tick would fall a slot behind
    // each time two slots share it. A jump restarts the clock: the slots
    // after its target are due by the new clock, from the next step on. The
    // walk ends at the latest after every slot has played once.
    const uint32_t restarts = m_clockRestarts;
    for (int32_t left = GetSlotCount() + 1; left > 0; --left) {
        // Loaded once, so that the tests here and the one after the step judge the same value even
        // if the main thread changes the time in between.
        const uint32_t due = nextEventTime.load();
        if (due == kPlayTimeStopped || due > elapsed || m_clockRestarts != restarts)
            return;
        PrimaryStep(elapsed);
        // With no event at the current slot, PrimaryStep sets the time to 0 again and the loop
        // would spin until its bound. A second slot at time 0 therefore plays in the next call.
        if (due == 0 && nextEventTime.load() == 0)
            return;
    }
}

// Decides which slots the stepping may pass over without a due time of their own. Kinds 10, 14 and
// 15 make a slot worth a stop just while metronomeOn is set.
bool PlayRecord::IsPlayable(int32_t slot) const
{
    for (const PlayEvent* e = GetEventsAt(slot); e; e = e->next) {
        switch (e->kind) {
        case 1: case 2: case 7: case 8: case 9: case 11: case 12: case 13: case 16:
        case 18: case 19: case 20: case 21: case 22: case 23:
            return true;
        case 10: case 14: case 15:
            if (metronomeOn)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Stops at the last slot whatever it holds, so the walk cannot run past the end of the piece. A
// slot below 0 is left as it is.
void PlayRecord::SkipUnplayable()
{
    const int32_t last = GetSlotCount() - 1;
    while (currentSlot >= 0 && currentSlot < last && !IsPlayable(currentSlot))
        ++currentSlot;
}

// The conditions apply in order: bit 2 of displayFlags must be set, playMode below 8 and the
// record not off line. Then bit 15, if set, decides by keyShown alone. Otherwise keyAnimation
// decides: 0 shows nothing, 2 shows events flagged for the active staff, other values show all.
bool PlayRecord::KeyDisplay(const PlayEvent& event) const
{
    if (!(displayFlags & kKeyDisplayBit) || playMode >= 8 || offLine)
        return false;
    if (displayFlags & kFirstReleaseOnlyBit)
        return !keyShown;
    if (keyAnimation == 0)
        return false;
    return keyAnimation != 2 || Has(event.flags, kPlayEventActiveStaff);
}

void PlayRecord::StopPosted()
{
    if (offLine) {
        Stop();
        return;
    }
    // The block holds the shared cell rather than the bare pointer, tests it for null, and
    // compares the run number, so a stop posted by one run cannot end the next one. Off line the
    // stop is done directly, before this method returns.
    const uint64_t run = GetRunHandle();
    std::shared_ptr<PlayRecord*> self = m_self;
    Platform::PostToMainThread([self, run] {
        if (PlayRecord* record = *self; record && record->GetRunHandle() == run)
            record->Stop();
    });
}

void PlayRecord::StopSecondary()
{
    if (secondaryRunning) {
        secondaryRunning = 0;
        ReleaseHangingNotes();
    }
    // Set even if no pattern is running. SecondaryStep reads this mark at a pattern's end event
    // and then does not go round again.
    secondaryRestart = kPlayTimeNone;
}

void PlayRecord::NoMoreEvents()
{
    // Cleared before the test below, so a run that is waiting, halted or recording live input
    // stays where it is with no slot due. In other cases the run is at its end and is stopped.
    nextEventTime = kPlayTimeNone;
    if (waiting || halted || song->IsRecordingInput())
        return;
    StopSecondary();
    // Set ahead of the posted stop: the main thread may take a while to reach it, and the steps
    // until then must not play anything.
    halted = true;
    if (!offLine)
        song->StopLiveInput();
    StopPosted();
}

namespace {
// Posts the song's queued activity tasks to the main queue.
void PostQueuedTasks(Song* song, bool offLine)
{
    if (offLine || !song)
        return;
    // The song may no longer be the current one when the block runs, so the pointer is compared
    // before it is used.
    Platform::PostToMainThread([song] {
        if (::GetCurrentSong() == song)
            song->RunQueuedTasks();
    });
}
} // namespace

// DispatchFrom's flag for the slot of a fine that ends the run.
constexpr uint32_t kDispatchAtFine = 1u << 31;

// Plays one slot. The slot's first event is tested for waiting, fine, repeat and jump; the rest of
// the chain, or the whole of it for other kinds, goes to DispatchFrom, which also schedules the
// slot after it.
void PlayRecord::PrimaryStep(uint32_t elapsed)
{
    running = 1;
    PlayEvent* first = halted ? nullptr : GetEventsAt(currentSlot);
    uint32_t arrived = 0;
    if (first && Has(first->flags, kInputArrived)) {
        first->flags &= ~kInputArrived;
        arrived = kInputArrived;
    }
    const bool expects = first && first->ExpectsLiveInput();
    // An expecting slot without its answer, a halt or a wait plays nothing. NoMoreEvents clears
    // the due time, so the timer does not try the slot again at each tick.
    if (halted || (expects && !arrived) || waiting) {
        NoMoreEvents();
        return;
    }
    now = elapsed;
    if (!first) {
        nextEventTime = 0;
        return;
    }
    const bool jumped = daCapoTaken || dalSegnoTaken;
    if (Has(first->flags, kPlayEventFineMark) && jumped) {
        // The slot's events still play, but nothing new starts sounding: the
        // music ends here, and a note begun after the fine would sound until
        // the posted stop reaches it.
        PostQueuedTasks(song, offLine);
        // Set before the dispatch, so that DispatchFrom does not schedule the following slot; its
        // call of NoMoreEvents returns early on the halt.
        halted = true;
        DispatchFrom(first, arrived | kDispatchAtFine);
        StopPosted();
        return;
    }
    switch (first->kind) {
    case kPlayEventRepeatStart:
        returnTime = static_cast<int32_t>(first->time);
        returnBeat = first->GetBeat();
        returnX = first->x;
        playX = first->x;
        // The repeat start itself is dealt with here. Even when nothing follows it, DispatchFrom
        // must be called with null, as that call moves on to the next slot.
        DispatchFrom(first->next, arrived);
        return;
    case kPlayEventDaCapo:
        if (!daCapoTaken) {
            daCapoTaken = 1;
            first->flags |= kPlayEventDaCapoTaken;
            ResolveRepeats();
            currentSlot = 0;
        }
        [[fallthrough]];
    case kPlayEventRepeatEnd:
    case kPlayEventRepeatBoth: {
        PlayEvent* e = first;
        const bool fine = Has(e->flags, kPlayEventFineMark);
        const bool daCapo = Has(e->flags, kPlayEventDaCapoMark);
        const bool dalSegno = Has(e->flags, kPlayEventDalSegnoMark);
        const bool passesLeft = e->counting && e->passesLeft > 0;
        // An event with an owner also jumps here for a da capo not yet taken, even with no passes
        // left. An event without one jumps here by its passes alone, and its da capo falls to the
        // test further down.
        const bool take = e->owner ? (!(fine && daCapoTaken) && ((daCapo && !daCapoTaken) || passesLeft)) : passesLeft;
        if (take) {
            // Counts the jumps back, not the hearings: with 1 left the first arrival jumps and
            // leaves 0, the second goes on, and the section has been heard twice.
            if (e->passesLeft > 0)
                --e->passesLeft;
            // Must run while currentSlot is still the repeat's own slot, since the method compares
            // against it.
            RestoreNestedRepeats(e);
            if (daCapo) {
                if (!daCapoTaken) {
                    daCapoTaken = 1;
                    e->flags |= kPlayEventDaCapoTaken;
                    ResolveRepeats();
                    currentSlot = 0;
                }
            } else if (dalSegno) {
                if (!dalSegnoTaken) {
                    dalSegnoTaken = 1;
                    e->flags |= kPlayEventDalSegnoTaken;
                    // Still 0 from Reset if no segno event has been dispatched in this run; the
                    // jump then goes to the first slot.
                    currentSlot = segnoSlot;
                    ResolveRepeats();
                }
            } else {
                // A repeatStart of 0 means that the repeat names no start, and the jump goes to
                // musicStartSlot.
                currentSlot = e->repeatStart != 0 ? e->repeatStart : musicStartSlot;
            }
            JumpToCurrentSlot();
            return;
        }
        // A jump not taken by passes: a da capo or dal segno jumps once.
        if (daCapo && !daCapoTaken) {
            e->flags |= kPlayEventDaCapoTaken;
            currentSlot = 0;
            daCapoTaken = 1;
            // Unlike the branch above, the counts are not loaded afresh: repeats passed on the way
            // here are set to no passes, so the music after this jump runs straight through them.
            ClearPassedRepeats();
            JumpToCurrentSlot();
            return;
        }
        if (dalSegno && !daCapo && !Has(e->flags, kPlayEventDalSegnoTaken) && !dalSegnoTaken) {
            e->flags |= kPlayEventDalSegnoTaken;
            currentSlot = segnoSlot;
            // Marked for the run as well as on the event, so that a second dal segno elsewhere
            // does not jump again.
            dalSegnoTaken = 1;
            ClearPassedRepeats();
            JumpToCurrentSlot();
            return;
        }
        if (fine && daCapoTaken) {
            PostQueuedTasks(song, offLine);
            halted = true;
            nextEventTime = kPlayTimeNone;
            StopPosted();
            return;
        }
        // Noted once the repeat lets the music go on, for RestoreNestedRepeats and
        // ClearPassedRepeats to find.
        passedRepeats.push_back(currentSlot);
        if (e->next) {
            DispatchFrom(e->next, arrived);
            return;
        }
        // Nothing more in the slot: the next slot plays in this step.
        ++currentSlot;
        SkipUnplayable();
        PlayEvent* following = halted ? nullptr : GetEventsAt(currentSlot);
        uint32_t followingArrived = 0;
        // This slot is played without a PrimaryStep of its own, so its answer mark has to be taken
        // off here.
        if (following && Has(following->flags, kInputArrived)) {
            following->flags &= ~kInputArrived;
            followingArrived = kInputArrived;
        }
        if (!following) {
            NoMoreEvents();
            return;
        }
        DispatchFrom(following, followingArrived);
        return;
    }
    default:
        DispatchFrom(first, arrived);
        return;
    }
}

// The common end of the jumps, called with currentSlot already set. A target with nothing to play
// gives way to the next slot that has something, and that slot is dispatched in the same step.
void PlayRecord::JumpToCurrentSlot()
{
    SkipUnplayable();
    if (GetEventsAt(currentSlot) && !halted)
        LandOnSlot();
    else
        NoMoreEvents();
}

void PlayRecord::RestoreNestedRepeats(PlayEvent* repeatEnd)
{
    if (passedRepeats.empty())
        passedRepeats.push_back(0);
    const int32_t slot = passedRepeats.front();
    PlayEvent* first = GetEventsAt(slot);
    // The repeat now being taken must not reload its own count, or its passes would never run out.
    if (!first || !IsRepeatEndKind(first->kind) || slot == currentSlot || repeatEnd->repeatStart == 0)
        return;
    for (PlayEvent* e = first; e; e = e->next) {
        e->passes = e->passesLeft = e->repeatCount;
        e->flags &= ~kRepeatMarks;
    }
}

void PlayRecord::ClearPassedRepeats()
{
    // The newest entry is left alone, and a 0 in the list ends the walk. Adding 1 to i, not taking
    // 1 from the size, keeps an empty list from wrapping round to a huge unsigned bound.
    for (size_t i = 0; i + 1 < passedRepeats.size(); ++i) {
        if (passedRepeats[i] == 0)
            break;
        // Clearing the first event is enough, because PrimaryStep reads the passes from there.
        if (PlayEvent* first = GetEventsAt(passedRepeats[i]))
            first->passes = first->passesLeft = 0;
    }
}

// Needs an event in the current slot, which JumpToCurrentSlot has checked. The clock is moved to
// the target's own time before its events are dispatched, so the slots after it fall due at their
// usual distance.
void PlayRecord::LandOnSlot()
{
    PlayEvent* first = GetEventsAt(currentSlot);
    returnTime = static_cast<int32_t>(first->time);
    returnX = first->x;
    playX = first->x;
    returnBeat = first->GetBeat();
    uint32_t arrived = 0;
    if (Has(first->flags, kInputArrived)) {
        first->flags &= ~kInputArrived;
        arrived = kInputArrived;
    }
    if (offLine)
        StopSecondary();
    // The notes sounding at the jump end here: their note offs lie past it
    // (or in the part of the slot the jump leaves out) and are not reached.
    // An off-line record writes their note offs at the jump.
    StopSoundingNotes();
    // Tells StepDueSlots to leave its loop: the elapsed time it holds belongs to the clock before
    // the jump and would make later slots look due.
    ++m_clockRestarts;
    SetStartTime(static_cast<uint32_t>(returnTime));
    // Off-line too: an export's step count goes on from the jump's target.
    ::SetNotationPlayTime(returnTime);
    if (!offLine) {
        song->NotePlayPosition(static_cast<uint32_t>(returnX), first);
        int32_t y = 0;
        // In page view the position is measured from the top of the current page; other views get
        // 0.
        if (song->layout.viewMode == kPageView)
            y = first->itemY - static_cast<int32_t>(song->GetCurrentPageTop());
        const uint64_t run = GetRunHandle();
        std::shared_ptr<PlayRecord*> self = m_self;
        // Copied for the block, as the timer thread may have moved returnX on by the time the main
        // thread runs it.
        const int32_t x = returnX;
        Platform::PostToMainThread([self, run, x, y] {
            if (PlayRecord* record = *self; record && record->GetRunHandle() == run)
                record->ScrollToPlayPosition(x, y);
        });
    }
    slotTime = static_cast<uint32_t>(returnTime);
    // Set before the dispatch, which takes now as the time of a repeat start in the chain and as
    // the start time when a loop begins again.
    now = static_cast<uint32_t>(returnTime);
    DispatchFrom(first, arrived);
}

// Plays the events from the given one to the end of the current slot's
// chain, then moves on to the next slot.
void PlayRecord::DispatchFrom(PlayEvent* event, uint32_t inputFlags)
{
    // Starts at 0 for each dispatch, so a note off without a partner can stop just a note struck
    // earlier in the same dispatch.
    m_lastHandle = 0;
    const bool atFine = (inputFlags & kDispatchAtFine) != 0;
    const bool jumped = daCapoTaken || dalSegnoTaken;
    for (PlayEvent* e = event; e; e = e->next) {
        switch (e->kind) {
        case kPlayEventNone:
        case kPlayEventEnd:
            // Off line the loop setting is ignored, or a looping piece would never come to its
            // end.
            if (!loop || offLine) {
                // While live input is recorded the run is not stopped here: the due time is
                // cleared and the record stays at its end.
                if (offLine || !song->IsRecordingInput()) {
                    PostQueuedTasks(song, offLine);
                    StopSecondary();
                    halted = true;
                    if (!offLine)
                        song->StopLiveInput();
                    StopPosted();
                }
                // The stopped mark must survive, because Advance reports the end of the main
                // stream by it.
                if (nextEventTime != kPlayTimeStopped)
                    nextEventTime = kPlayTimeNone;
                return;
            }
            ResolveRepeats();
            // The code after the loop adds 1 before it looks for the next slot, which gives slot
            // 0.
            currentSlot = -1;
            {
                std::shared_ptr<PlayRecord*> self = m_self;
                const uint64_t run = GetRunHandle();
                Platform::PostToMainThread([self, run] {
                    if (PlayRecord* record = *self; record && record->GetRunHandle() == run && record->song)
                        record->song->ScrollToPlayStart();
                });
            }
            ++m_clockRestarts;
            SetStartTime(now);
            ::SetNotationPlayTime(0);
            // The rest of the chain is dropped; the piece starts again at slot 0.
            e = nullptr;
            break;
        case kPlayEventNoteOn: {
            // Notes left to the player's answer are not sounded, and their note offs are passed
            // over in the same way. At the fine no new note starts, while note offs still go
            // through.
            if (Has(e->flags, kPlayEventExpectsAnswer) || atFine)
                break;
            playX = e->x;
            itemX = e->itemX;
            nextX = e->nextX;
            // A tied-on note sounds on from the tie's first note; a pass
            // that reaches it without that note sounding (a repeat back to
            // it, a start inside the tie) strikes it, and the tie's note off
            // stops it.
            if (Has(e->itemFlags, kPlayEventSilent) && (!e->partner || IsSoundingNote(*e->partner)))
                break;
            if (!SpellsNote(e->pitch)) {
                // Its note off finds no note to stop.
                e->handle = m_lastHandle = 0;
                break;
            }
            const uint32_t handle = NoteOn(e->pitch, e->GetVelocity(), e->channel, e->cents, e->instrument);
            m_lastHandle = handle;
            // A tied-on note struck here puts its handle on the partner as well, since a note off
            // looks for the handle there.
            if (Has(e->itemFlags, kPlayEventSilent))
                e->partner->handle = handle;
            // Recorded so that StopSoundingNotes can end the note if a jump leaves out its note
            // off.
            TakeNoteRecord(soundingNotes, handle, e->instrument, e->channel, e->pitch);
            e->handle = handle;
            if (handle != 0 && e->item && !offLine) {
                // The item learns its sounding note's handle on the main thread.
                std::shared_ptr<PlayRecord*> self = m_self;
                StaffItem* item = e->item;
                Platform::PostToMainThread([self, item, handle] {
                    if (*self)
                        item->SetPlayHandle(handle);
                });
            }
            if (KeyDisplay(*e))
                song->ShowKeyboardKeyDown(e->pitch);
            break;
        }
        case kPlayEventNoteOff: {
            if (Has(e->flags, kPlayEventExpectsAnswer))
                break;
            // A partner's handle is preferred, even if it is 0 because that note was not sounded;
            // the last struck note serves just for note offs without a partner.
            const uint32_t handle = e->partner ? e->partner->handle : m_lastHandle;
            if (handle != 0)
                NoteOffChannel(handle, e->instrument, e->channel);
            ForgetSoundingNote(handle, e->channel);
            if (KeyDisplay(*e)) {
                song->ShowKeyboardKeyUp(e->pitch);
                if (displayFlags & kFirstReleaseOnlyBit)
                    keyShown = 1;
            }
            break;
        }
        case kPlayEventRest:
            playX = e->x;
            itemX = e->itemX;
            nextX = e->nextX;
            break;
        case kPlayEventChord:
            // A chord must not start at the fine: PlayChordEvent clears halted and would undo the
            // halt set just before the dispatch.
            if (!e->chordPlayMark && !atFine) {
                // Pattern times count from this base, so it has to be set before the pattern
                // starts: for a chord at 4000, a pattern slot at 500 is due at 4500.
                secondaryBase = e->time;
                PlayChordEvent(e->pattern, e->length, e->time);
            }
            break;
        case kPlayEventAccentClickOn:
            if (!offLine) {
                beatX = e->x;
                currentBeat = e->beat;
                playX = e->x;
                AppEngine::FireEvent(AppEngine::kEventBeat);
            }
            // The click events sound just while no live input is recorded. AccentTick and BeatTick
            // ask for the opposite, so a beat is not clicked twice.
            if (song->playback.metronomeOn && !song->IsRecordingInput())
                AccentClickOn();
            break;
        case kPlayEventAccentClickOff:
            if (song->playback.metronomeOn && !song->IsRecordingInput())
                AccentClickOff();
            break;
        case kPlayEventClickOn:
            if (song->playback.metronomeOn && !song->IsRecordingInput())
                ClickOn();
            break;
        case kPlayEventClickOff:
            if (song->playback.metronomeOn && !song->IsRecordingInput())
                ClickOff();
            break;
        // Reached when the repeat start is not the slot's first event, or when a jump lands on it;
        // PrimaryStep deals with the plain case itself.
        case kPlayEventRepeatStart:
            returnTime = static_cast<int32_t>(now);
            returnBeat = e->GetBeat();
            returnX = e->x;
            break;
        case kPlayEventEndingStart: {
            // Read before a jump clears the flag, so an ending marked for skipping is still
            // skipped on this arrival and plays on a later one.
            const uint32_t arrivedFlags = e->flags;
            if (jumped)
                e->flags &= ~kPlayEventSkipEnding;
            if (!Has(arrivedFlags, kPlayEventSkipEnding) || e->endingTarget < 0) {
                if (Has(arrivedFlags, kPlayEventSkipEnding)) {
                    e->flags &= ~kPlayEventSkipEnding;
                    break;
                }
                PlayEvent* found = nullptr;
                for (PlayEvent* f = e; f && !found; f = f->next)
                    if (f->kind == kPlayEventEndingStart && f->passesLeft != 0)
                        found = f;
                // An ending that plays now is made ready for its next pass. With 3 passes, the
                // first two arrivals count down to 2 and 1, the third sets the skip flag, and the
                // fourth skips. With 0 or 1 it plays once and is skipped after that.
                if (found && found->passesLeft >= 2) {
                    if (e->passesLeft > 0)
                        --e->passesLeft;
                } else {
                    e->flags |= kPlayEventSkipEnding;
                }
                break;
            }
            // An ending skipped for a middle ending that repeats again is
            // skipped on the pass after too; the last ending reached sets
            // the endings before it free again.
            if (EndingRepeatsAgain(e->endingTarget)) {
                // The flag stays set while the ending is in this list. Take endings at slots 4 and
                // 8, the first with target 8: it is held while the second still has a repeat to
                // take, and freed when the second is skipped for the last time, by the call for
                // slot 8 below.
                if (std::find(heldEndingSkips.begin(), heldEndingSkips.end(), e) == heldEndingSkips.end())
                    heldEndingSkips.push_back(e);
            } else {
                e->flags &= ~kPlayEventSkipEnding;
                FreeEndingsSkippingTo(currentSlot);
            }
            currentSlot = e->endingTarget;
            SkipUnplayable();
            PlayEvent* target = GetEventsAt(currentSlot);
            if (!target || halted) {
                // The loop ends here, and the code after it moves on from the target's slot.
                e = nullptr;
                break;
            }
            // The skip jumps over the note offs in between, so the pattern is halted and both
            // kinds of sounding notes are released. A chord event later in the target's chain
            // starts a pattern again.
            secondaryHalted = 1;
            ReleaseHangingNotes();
            StopSoundingNotes();
            ++m_clockRestarts;
            SetStartTime(target->time);
            ::SetNotationPlayTime(target->time);
            now = target->time;
            // The target's first event (normally the ending end) is not dispatched.
            e = target;
            continue;
        }
        case kPlayEventSegno:
            // Keeps the latest segno dispatched; a dal segno goes back to this one.
            segnoSlot = currentSlot;
            break;
        case kPlayEventFine:
            // Without a da capo or dal segno taken before, the fine is passed over and the music
            // goes on.
            if (jumped) {
                PostQueuedTasks(song, offLine);
                halted = true;
                StopPosted();
            }
            break;
        default:
            break;
        }
        // A null event comes from the loop restart or from an ending without a playable target;
        // leaving here keeps the loop from reading its next pointer.
        if (!e)
            break;
    }

    // After the slot.
    if (halted && nextEventTime == kPlayTimeStopped)
        return;
    if (!song->playback.continueFlag) {
        // Without continueFlag the record plays one slot and rests on it. The flag must be set
        // before the call, because NoMoreEvents would otherwise stop the run.
        waiting = 1;
        NoMoreEvents();
        return;
    }
    const PlayEvent* played = GetEventsAt(currentSlot);
    // Taken before the slot number moves on; slotTime then tells when the slot just played was
    // due.
    const uint32_t playedTime = played ? played->time : slotTime;
    ++currentSlot;
    SkipUnplayable();
    slotTime = playedTime;
    PlayEvent* following = GetEventsAt(currentSlot);
    // A slot that waits for live input in mode 8 or above gets no due time here; SetCurrentSlot
    // can give it one. With no slot left, NoMoreEvents ends the run.
    if (following && !halted && (following->mode < 8 || !following->ExpectsLiveInput()) &&
        following->time != kPlayTimeNone) {
        nextEventTime = following->time;
        return;
    }
    NoMoreEvents();
}

// ---- the secondary stream -------------------------------------------------------------------

void PlayRecord::PlayChordEvent(ChordObject* chord, uint32_t ms)
{
    std::shared_ptr<PlayRecord> pattern = chord ? chord->GetSharedPlayRecord() : nullptr;
    PlayChordEvent(pattern, chord ? chord->patternLength : 0, ms);
}

void PlayRecord::PlayChordEvent(const std::shared_ptr<PlayRecord>& pattern, int32_t patternLength, uint32_t ms)
{
    // The old pattern's notes are released before it is replaced, since their note offs will not
    // be reached. If the new pattern is null, the marks set here leave the chord stream silent.
    if (secondaryRunning) {
        secondaryRunning = 0;
        secondaryHalted = 1;
        ReleaseHangingNotes();
        secondaryRestart = kPlayTimeNone;
    }
    // Shares ownership, so the pattern's events outlive the chord for as long as they are being
    // stepped.
    secondary = pattern;
    if (!secondary)
        return;
    // The first pattern slot is due at ms. The times of later ones are added to secondaryBase,
    // which the caller must have set beforehand.
    secondaryNextTime = ms;
    clickClock = ms;
    secondaryRestart = ms;
    secondarySlot = 0;
    secondaryLoopLength = static_cast<uint32_t>(std::max(patternLength, 0));
    halted = false;
    secondaryHalted = 0;
    secondaryRunning = 1;
    running = 1;
}

void PlayRecord::PlayEventAt(ChordObject* chord, uint32_t ms)
{
    // A std::mutex cannot be locked twice by one thread, so the caller must not hold this lock.
    // PlayChordEvent does not take it, which leaves that to its callers.
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    ::SetNotationPlayTime(ms);
    secondaryBase = ms;
    PlayChordEvent(chord, ms);
}

void PlayRecord::SecondaryStep(uint32_t elapsed)
{
    PlayRecord* source = secondary.get();
    // A halt, a missing pattern or a slot without events ends the chord stream; the main stream is
    // not touched.
    if (secondaryHalted || !source || !source->GetEventsAt(secondarySlot)) {
        secondaryRunning = 0;
        return;
    }
    int32_t lastChannel = -1;
    uint32_t lastHandle = 0;
    for (PlayEvent* e = source->GetEventsAt(secondarySlot); e; e = e->next) {
        if (Has(e->itemFlags, kPlayEventCueSize))
            continue;
        switch (e->kind) {
        case kPlayEventEnd:
            // The next round starts one pattern length later: a base of 4000 and a length of 2000
            // give 6000, and a first slot at time 0 is due then. The slot of -1 becomes 0 after
            // the loop.
            secondaryBase += secondaryLoopLength;
            secondarySlot = -1;
            ReleaseHangingNotes();
            // A record playing its own pattern stops here when its chord is
            // to be heard once.
            if (secondaryRestart == kPlayTimeNone || (source == this && patternChord && patternChord->playOnce))
                running = 0;
            else
                secondaryRestart = secondaryBase;
            break;
        case kPlayEventNoteOff: {
            const uint32_t handle = e->partner ? e->partner->handle : lastHandle;
            now = elapsed;
            if (handle != 0)
                NoteOffChannel(handle, e->instrument, e->channel);
            // Blanks the record of the stopped note, so that ReleaseHangingNotes does not end it a
            // second time.
            for (NoteRecord& note : heldNotes)
                if (note.handle == handle) {
                    note = NoteRecord{};
                    break;
                }
            lastChannel = e->channel;
            break;
        }
        case kPlayEventNoteOn: {
            lastChannel = e->channel;
            if (Has(e->itemFlags, kPlayEventSilent))
                break;
            if (!SpellsNote(e->pitch)) {
                e->handle = lastHandle = 0;
                break;
            }
            now = elapsed;
            const uint32_t handle = NoteOn(e->pitch, e->GetVelocity(), e->channel, e->cents, e->instrument);
            // Stored on the pattern's own event, where the partner link of a note off finds it,
            // often in a later step.
            e->handle = handle;
            lastHandle = handle;
            TakeNoteRecord(heldNotes, handle, e->instrument, e->channel, e->pitch);
            break;
        }
        default:
            break;
        }
    }
    ++secondarySlot;
    const int32_t last = source->GetSlotCount() - 1;
    // The pattern's record is asked, not this one, so its own metronomeOn decides whether click
    // slots count.
    while (secondarySlot >= 0 && secondarySlot < last && !source->IsPlayable(secondarySlot))
        ++secondarySlot;
    const PlayEvent* following = source->GetEventsAt(secondarySlot);
    if (following && running) {
        secondaryChannel = static_cast<uint32_t>(lastChannel >= 0 ? lastChannel : 1);
        const uint32_t t = following->time;
        if (t < 1)
            secondaryNextTime = secondaryBase;
        else if (t == kPlayTimeNone)
            secondaryRunning = 0;
        else
            secondaryNextTime = t + secondaryBase;
    } else {
        secondaryRunning = 0;
    }
}

void PlayRecord::StartSecondaryStream(ChordObject* chord)
{
    secondarySlot = 0;
    secondaryNextTime = 0;
    secondaryRestart = 0;
    // Without a chord the record loops over its own endTime. A negative length would become a huge
    // unsigned one and is taken as 0.
    secondaryLoopLength = static_cast<uint32_t>(std::max(chord ? chord->patternLength : endTime, 0));
    halted = false;
    secondaryHalted = 0;
    secondaryRunning = 1;
    secondaryBase = 0;
}

int32_t PlayRecord::AdvanceSecondary(uint32_t elapsed, uint32_t /*delta*/)
{
    // Does nothing until the stream has been started and its next slot is due.
    if (!secondaryRunning || secondaryNextTime > elapsed || secondaryHalted)
        return 0;
    // The record plays its own slots: a non-owning alias of itself.
    std::shared_ptr<PlayRecord> saved = std::move(secondary);
    secondary = std::shared_ptr<PlayRecord>(std::shared_ptr<PlayRecord>(), this);
    // SecondaryStep signals the end of the stream by clearing running, which the main stream also
    // uses. The old value is kept and put back, so just secondaryRunning shows the result.
    const uint8_t wasRunning = running;
    running = 1;
    SecondaryStep(elapsed);
    if (!running)
        secondaryRunning = 0;
    running = wasRunning;
    secondary = std::move(saved);
    return 0;
}

// Stops the chord stream alone: halted and nextEventTime keep their values. Unlike StopSecondary
// it also marks a running stream as halted.
void PlayRecord::StopRunning()
{
    if (secondaryRunning) {
        secondaryRunning = 0;
        secondaryHalted = 1;
        ReleaseHangingNotes();
    }
    secondaryRestart = kPlayTimeNone;
}

void PlayRecord::Seek(uint32_t ms)
{
    // Nothing happens without a pattern, after a stop, or while the base is 0.
    if (!secondary || secondaryNextTime == kPlayTimeStopped || secondaryBase == 0)
        return;
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    ::SetNotationPlayTime(ms);
    ReleaseHangingNotes();
    // The pattern starts over from its first slot at ms; it is not entered part way through.
    secondaryBase = secondaryNextTime = ms;
    clickClock = ms;
    secondaryRestart = ms;
    secondarySlot = 0;
    halted = false;
    secondaryHalted = 0;
    secondaryRunning = 1;
    running = 1;
}

// ---- the time-driven metronome and the count-in -------------------------------------------

void PlayRecord::AccentTick()
{
    // Just for recording live input, when the record's own click events stay silent.
    if (song->playback.metronomeOn && song->IsRecordingInput())
        AccentClick();
}

void PlayRecord::BeatTick()
{
    if (song->playback.metronomeOn && song->IsRecordingInput())
        BeatClick();
}

void PlayRecord::AccentClick()
{
    NoteOffChannel(accentHandle, clickInstrument, clickChannel);
    accentHandle = NoteOn(accentPitch, clickVelocity, clickChannel, 0, clickInstrument);
    // Worked out from the accent time before that moves on: with an accent at 1000, a period of
    // 500 and an interval of 250, the next click is at 1250 and the next accent at 1500. Planned
    // times are used, not the clock, so a late tick does not shift later ones.
    nextClickTime = nextAccentTime + clickInterval;
    nextAccentTime += beatPeriod;
    lastBeatTick = GetMilliseconds();
    // Runs from 1 to beatsPerMeasure and starts again: with 4 beats, 4 is followed by 1.
    currentBeatInMeasure = currentBeatInMeasure < meter.beatsPerMeasure ? currentBeatInMeasure + 1 : 1;
}

void PlayRecord::BeatClick()
{
    NoteOffChannel(clickHandle, clickInstrument, clickChannel);
    clickHandle = NoteOn(clickPitch, clickVelocity, clickChannel, 0, clickInstrument);
    nextClickTime += clickInterval;
    // Leaves out a click that would fall on the accent, allowing 1 for rounding: with an interval
    // of 167 after an accent at 1000, the third click would come at 1501, next to the accent at
    // 1500, and moves to 1668.
    if (std::abs(nextClickTime - nextAccentTime) <= 1)
        nextClickTime += clickInterval;
}

int32_t PlayRecord::MetronomeTick(uint32_t /*elapsed*/, uint32_t delta)
{
    if (!metronomeOn || !song)
        return 0;
    // The same clock step as in Advance, but without asking for slots or stepping any.
    clickClock += delta;
    if (static_cast<int64_t>(clickClock) >= nextAccentTime && beatPeriod != 0)
        AccentTick();
    else if (static_cast<int64_t>(clickClock) >= nextClickTime && clickInterval != 0)
        BeatTick();
    return 0;
}

int32_t PlayRecord::CountInTick(uint32_t elapsed, uint32_t delta)
{
    // The count-in clicks sound whatever the song's metronome flag.
    const int64_t e = static_cast<int32_t>(elapsed);
    clickClock += delta;
    if (static_cast<int64_t>(clickClock) >= nextAccentTime && beatPeriod != 0) {
        // The click clock has reached the accent but elapsed has not: the accent waits, while a
        // plain click that is due by elapsed may still sound.
        if (e < nextAccentTime) {
            if (nextClickTime <= e && clickInterval != 0)
                BeatClick();
        } else {
            AccentClick();
        }
    } else if (static_cast<int64_t>(clickClock) >= nextClickTime && clickInterval != 0 && nextClickTime <= e) {
        BeatClick();
    }
    return 0;
}

// Puts the click clock at the next accent, so that accent is due at the next tick once elapsed has
// reached it. The floor of 0 keeps a negative time out of the unsigned clock.
void PlayRecord::RestartCountIn() { clickClock = static_cast<uint64_t>(std::max(nextAccentTime, 0)); }

void PlayRecord::ResetClock()
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    waiting = 0;
    clickClock = 0;
    nextAccentTime = 0;
    // Makes the current slot due at the next step; the slot number itself is not reset.
    nextEventTime = 0;
    ::SetNotationPlayTime(0);
}

// ---- the live-input stepping (main thread, under the play lock) ---------------------------------

void PlayRecord::SetCurrentSlot(int32_t slot)
{
    currentSlot = slot;
    // An empty slot or a halted record keeps the old due time, although currentSlot has already
    // changed.
    if (PlayEvent* first = GetEventsAt(slot); first && !halted)
        nextEventTime = first->time;
}

// Moves the record past the given slot by playing just the note offs on the way; notes that would
// begin in those slots are not sounded. A record already beyond the slot is left alone.
void PlayRecord::ReleaseNotesThroughSlot(int32_t slot)
{
    if (currentSlot > slot)
        return;
    const int32_t last = std::min(slot, GetSlotCount() - 1);
    uint32_t lastFound = 0;
    for (int32_t s = std::max(currentSlot, 0); s <= last; ++s)
        for (PlayEvent* e = GetEventsAt(s); e; e = e->next) {
            if (e->kind != kPlayEventNoteOff || Has(e->flags, kPlayEventExpectsAnswer))
                continue;
            // The handle is looked for in three places: the partner event, then the item, which
            // has its handle from a block posted at the note on, and last the handle used for the
            // note off before.
            uint32_t handle = e->partner ? e->partner->handle : 0;
            if (handle == 0 && e->item)
                handle = e->item->GetPlayHandle();
            if (handle == 0)
                handle = lastFound;
            lastFound = handle;
            NoteOffChannel(handle, e->instrument, e->channel);
            ForgetSoundingNote(handle, e->channel);
        }
    // If no slot with events follows, the slot and its due time stay as they are.
    if (PlayEvent* following = GetEventsAt(slot + 1)) {
        currentSlot = slot + 1;
        nextEventTime = following->time;
    }
}

// The search begins with the current slot itself, so a record already at a note stays there. If no
// note on is left, nothing changes.
void PlayRecord::SkipToNextNoteSlot()
{
    const int32_t last = GetSlotCount() - 1;
    for (int32_t slot = std::max(currentSlot, 0); slot <= last; ++slot)
        for (PlayEvent* event = GetEventsAt(slot); event; event = event->next)
            if (event->kind == kPlayEventNoteOn) {
                SetCurrentSlot(slot);
                return;
            }
}

} // namespace CantavoCore
