// Building a play record from a song: notes with their articulation, grace
// notes and ties, rests, repeats and endings, segno and the da capo, dal
// segno and fine of bar lines, metronome clicks, chord symbols with their
// patterns, and the end. Runs on the main thread; the events carry copies of
// what stepping needs, so the timer thread never reads the song's items.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/Temperament.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "playback/PlayRecord.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

namespace CantavoCore {

namespace {

constexpr int16_t kChordHeadWithoutGlyph = 16;
constexpr int16_t kChordTrack = 1000;
constexpr int16_t kMaxTrack = 127;
constexpr int32_t kThirtySecondTicks = 1890;
constexpr int32_t kVoices = 8;

// Item flag bits the builder reads.
constexpr uint32_t kSlurStartBit = 1u << 12;
constexpr uint32_t kInsideSlurBit = 1u << 13;
constexpr uint32_t kSlurEndBit = 1u << 14;
constexpr uint32_t kNoDurationBit = 1u << 23;
constexpr uint32_t kDaCapoBit = 1u << 27;
constexpr uint32_t kDalSegnoBit = 1u << 28;
constexpr uint32_t kFineBit = 1u << 29;

// Symbol and bar codes that make events.
constexpr int16_t kSegnoCode = 154;
constexpr int16_t kFirstEndingCode = 156;
constexpr int16_t kSecondEndingCode = 157;

int16_t CapTrack(int32_t track) { return static_cast<int16_t>(std::min<int32_t>(track, kMaxTrack)); }

uint32_t NonNegative(int64_t time) { return static_cast<uint32_t>(std::max<int64_t>(time, 0)); }

int32_t DrawnX(StaffItem* item) { return static_cast<int32_t>(item->Marks().frameRect.origin.x); }

// A later note of the voice stands in the staff.
bool HasLaterNoteInVoice(StaffItem* item, int voice)
{
    StaffItem* head = item->GetChordHead() ? item->GetChordHead() : item;
    for (StaffItem* later = head->GetNext(); later; later = later->GetNext())
        for (StaffItem* member = later; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote && member->GetVoice() == voice)
                return true;
    return false;
}

// Order of slots of one time by their first events' kinds. A repeat end
// comes before an ending end of its time: the repeats are the active
// staff's and the endings any staff's, so the two can stand in slots of
// their own, and the ending end's slot holds the notes after it, which
// must not sound before the repeat is decided; a first ending skipped
// lands past its repeat end.
int SortRank(int16_t kind)
{
    switch (kind) {
    case kPlayEventEndingStart:
        return 0;
    case kPlayEventRepeatEnd:
    case kPlayEventRepeatBoth:
        return 1;
    case kPlayEventEndingEnd:
        return 2;
    case kPlayEventRepeatStart:
        return 3;
    default:
        return 4;
    }
}

// Whether the ending that starts at the item reaches an end repeat before
// the next ending starts: a middle ending (the second of 1. :| 2. :| 3.).
bool RepeatsBeforeNextEnding(StaffItem* ending)
{
    bool repeats = false;
    for (StaffItem* item = ending->GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemPerformanceDirection &&
            (item->itemCode == kFirstEndingCode || item->itemCode == kSecondEndingCode) &&
            !(item->flags & kNoDurationBit))
            return repeats;
        if (item->kind == kStaffItemBar && (item->itemCode == 166 || item->itemCode == 168 || item->itemCode == 170))
            repeats = true;
        // Music after the repeat: the next ending belongs to a later section.
        else if (repeats && IsNoteOrRestKind(item->kind))
            return false;
    }
    return false;
}

// Bar lines that close the last ending of a group without repeating.
bool ClosesEndings(int16_t barCode)
{
    return barCode == 163 || barCode == 164 || barCode == 165 || barCode == 167 || barCode == 169;
}

// The da capo, dal segno and fine marks of a bar line that its repeat event
// does not carry: all of them on a bar line that repeats nothing (the bar
// line panel sets them on any bar line), the da capo and dal segno on a
// start repeat.
uint32_t JumpsWithoutRepeatEvent(int16_t barCode, uint32_t itemFlags)
{
    if (barCode == 166 || barCode == 168 || barCode == 170)
        return 0;
    uint32_t marks = 0;
    if (itemFlags & kDaCapoBit)
        marks |= kPlayEventDaCapoMark;
    if (itemFlags & kDalSegnoBit)
        marks |= kPlayEventDalSegnoMark;
    if ((itemFlags & kFineBit) && barCode != 165 && barCode != 167)
        marks |= kPlayEventFineMark;
    return marks;
}

} // namespace

// What the walk over the staves keeps between items; indexes by time and by
// track answer AddToSlot and the backward searches without scanning.
struct PlayRecordBuildState {
    std::unordered_map<uint32_t, int32_t> slotOfTime;            // first slot of each first-event time
    std::map<int32_t, std::set<int32_t>> slotsOfTrack;           // slots that hold events of a track
    // The note ons of one track and pitch that start a sound, in the order
    // they were listed, and whether their times still keep that order (a
    // grace's note on moved earlier may not).
    struct SoundingNoteOns {
        std::vector<PlayEvent*> ons;
        bool inTimeOrder = true;
        // The latest at or before `time`, the last listed of equal times; null when none.
        PlayEvent* LatestUpTo(uint32_t time) const
        {
            if (inTimeOrder) {
                for (auto on = ons.rbegin(); on != ons.rend(); ++on)
                    if ((*on)->time <= time)
                        return *on;
                return nullptr;
            }
            PlayEvent* latest = nullptr;
            for (PlayEvent* on : ons)
                if (on->time <= time && (!latest || on->time >= latest->time))
                    latest = on;
            return latest;
        }
    };
    std::map<std::pair<int32_t, int32_t>, SoundingNoteOns> noteOns; // by track and pitch
    // The last event of each slot's chain as far as it was last seen: a slot
    // of one time on many staves holds thousands, and a walk of its chain
    // for every event added made a score of many parts take minutes.
    std::vector<PlayEvent*> slotTails;
    // The end of a slot's chain, where an event joins it.
    PlayEvent*& TailOf(const std::vector<PlayEvent*>& slots, int32_t slot)
    {
        if (slotTails.size() < slots.size())
            slotTails.resize(slots.size(), nullptr);
        PlayEvent*& tail = slotTails[static_cast<size_t>(slot)];
        if (!tail)
            tail = slots[static_cast<size_t>(slot)];
        while (tail->next)
            tail = tail->next;
        return tail;
    }
    std::array<PlayEvent*, kVoices + 1> pendingTie{};            // voices 1 to 8: the tie's first note on
    bool endingStartNext = true;
    // The last ending of a group is open: an end repeat that closes it
    // (":|" after "2.", no ending after it) repeats no more.
    bool lastEndingOpen = false;
    PlayEvent* previousNoteOn = nullptr;
    bool graceGroup = false;
    int64_t graceStart = 0;
    int64_t graceTotal = 0;
    PlayEvent* lastGraceNoteOff = nullptr;
    bool lastWasGraceNoteOff = false;
    // The events of the unslashed grace group in progress, with their slots,
    // and where the group began.
    std::vector<std::pair<PlayEvent*, int32_t>> graceEvents;
    int64_t graceGroupStart = 0;
    int32_t lastSlot = -1; // the slot AddToSlot used last
    int64_t leadingRestEnd = 0; // the end of the active staff's hidden leading rest
    int64_t firstNoteOn = INT64_MAX; // the earliest note of any staff
};

namespace {
PlayRecordBuildState* g_build = nullptr; // only while Build runs, on the main thread
}

void PlayRecord::AddToSlot(PlayEvent* event)
{
    int32_t slot = -1;
    if (g_build) {
        auto found = g_build->slotOfTime.find(event->time);
        if (found != g_build->slotOfTime.end())
            slot = found->second;
    } else {
        for (int32_t s = 0; s < GetSlotCount(); ++s)
            if (m_slots[static_cast<size_t>(s)]->time == event->time) {
                slot = s;
                break;
            }
    }
    if (slot >= 0 && g_build) {
        PlayEvent*& tail = g_build->TailOf(m_slots, slot);
        tail->next = event;
        tail = event;
    } else if (slot >= 0) {
        PlayEvent* last = m_slots[static_cast<size_t>(slot)];
        while (last->next)
            last = last->next;
        last->next = event;
    } else {
        slot = GetSlotCount();
        m_slots.push_back(event);
        if (g_build)
            g_build->slotOfTime.emplace(event->time, slot);
    }
    if (g_build) {
        g_build->lastSlot = slot;
        g_build->slotsOfTrack[event->track].insert(slot);
        if (event->kind == kPlayEventNoteOn && !(event->itemFlags & kPlayEventSilent)) {
            PlayRecordBuildState::SoundingNoteOns& list = g_build->noteOns[{event->track, event->pitch}];
            if (!list.ons.empty() && list.ons.back()->time > event->time)
                list.inTimeOrder = false;
            list.ons.push_back(event);
        }
    }
}

namespace {

// A note on's new time may leave its list out of time order.
void NoteOnMoved(PlayRecordBuildState& state, const PlayEvent* event)
{
    if (event->kind != kPlayEventNoteOn)
        return;
    if (auto list = state.noteOns.find({event->track, event->pitch}); list != state.noteOns.end())
        list->second.inTimeOrder = false;
}

// Moves an event earlier; a slot's first event keys the time index anew.
void MoveEarlier(PlayRecordBuildState& state, const std::vector<PlayEvent*>& slots, int32_t slot, PlayEvent* event,
                 int64_t by)
{
    const uint32_t old = event->time;
    event->time = NonNegative(int64_t{event->time} - by);
    NoteOnMoved(state, event);
    if (slots[static_cast<size_t>(slot)] != event)
        return;
    auto found = state.slotOfTime.find(old);
    if (found != state.slotOfTime.end() && found->second == slot)
        state.slotOfTime.erase(found);
    state.slotOfTime.emplace(event->time, slot);
}

// Moves one event of a slot to an earlier time. Alone in its slot, the slot
// moves with it; else it leaves the slot's chain for the slot of its new
// time (or a new slot), so the events it shared a slot with keep theirs.
void MoveEventEarlier(PlayRecordBuildState& state, std::vector<PlayEvent*>& slots, int32_t slot, PlayEvent* event,
                      uint32_t to)
{
    PlayEvent*& head = slots[static_cast<size_t>(slot)];
    if (head == event && !event->next) {
        MoveEarlier(state, slots, slot, event, int64_t{event->time} - to);
        return;
    }
    PlayEvent* before = nullptr;
    if (head == event) {
        head = event->next;
    } else {
        before = head;
        while (before && before->next != event)
            before = before->next;
        if (!before)
            return;
        before->next = event->next;
    }
    // The slot's end, when the event was it, is the one before it now.
    if (static_cast<size_t>(slot) < state.slotTails.size() && state.slotTails[static_cast<size_t>(slot)] == event)
        state.slotTails[static_cast<size_t>(slot)] = before;
    event->next = nullptr;
    event->time = to;
    NoteOnMoved(state, event);
    int32_t target;
    if (auto found = state.slotOfTime.find(to); found != state.slotOfTime.end()) {
        target = found->second;
        PlayEvent*& tail = state.TailOf(slots, target);
        tail->next = event;
        tail = event;
    } else {
        target = static_cast<int32_t>(slots.size());
        slots.push_back(event);
        state.slotOfTime.emplace(to, target);
    }
    state.slotsOfTrack[event->track].insert(target);
    for (auto& entry : state.graceEvents)
        if (entry.first == event)
            entry.second = target;
}

} // namespace

int32_t PlayRecord::Build(Song* from, int32_t mode)
{
    PlayRecordBuildState state;
    g_build = &state;
    struct Done {
        ~Done() { g_build = nullptr; }
    } done;

    song = from;
    for (NoteRecord& note : heldNotes)
        note = NoteRecord{};
    keyAnimation = ::GetKeyboardAnimation();
    currentBeatInMeasure = 0;
    hasChords = 0;
    halted = false;
    waiting = 0;
    playMode = mode;
    ClearEvents();
    endTime = 0;
    beatsEndTime = 0;
    if (!song || !song->beatTable)
        return 0;
    // An external destination gets the song's instruments first.
    if (AppEngine::MidiResource* synth = ::GetMusicSynth(); synth && synth->GetExternalOutput())
        ::SetSongGMInstruments(song);
    loop = song->playback.loopPlayback;
    metronomeOn = ::MetronomeOnForPlay() ? 1 : 0;
    song->playback.metronomeOn = metronomeOn;
    song->playback.dividedTicksOn = ::GetDividedTicksState() ? 1 : 0;
    displayFlags = song->playback.playDisplayFlags;
    song->RelayoutAll();
    song->ClearChordPlayMarks();
    leadIn = song->GetInitialGraceLeadIn();
    activeStaffEnd = 0;
    startBeat = song->GetPlayFromBeat();
    BeatTable& table = *song->beatTable;
    table.RecomputeTimes();
    InitClickIntervals();
    int32_t endBeat = std::min<int32_t>(song->playback.playToBeat, song->timing.songLengthBeats + 1);
    if (endBeat <= startBeat)
        endBeat = startBeat + 1;

    int64_t end = 0;
    int32_t trackBase = 0;
    Staff* active = song->GetActiveStaff();
    const bool repeats = !patternMode && song->ObservesRepeats();

    for (int32_t index = 0; Staff* staff = song->GetStaff(index); ++index) {
        if (!staff->soundOn)
            continue;
        staff->GetMeterAt(&meter, 1);
        const int32_t transposition = staff->transposition;
        const int16_t channel = static_cast<int16_t>(staff->midiChannel < 16 ? staff->midiChannel : 0);
        int16_t instrument = static_cast<int16_t>(staff->instrument);
        const bool isActive = staff == active;
        int32_t highestVoice = 0;
        state.graceGroup = false;
        state.graceTotal = 0;
        state.lastWasGraceNoteOff = false;
        state.lastEndingOpen = false;

        auto makeEvent = [&](int16_t kind, StaffItem* item, int32_t track) {
            auto* event = new PlayEvent;
            event->kind = kind;
            event->mode = static_cast<int16_t>(mode);
            event->track = static_cast<int16_t>(track);
            event->instrument = instrument;
            event->channel = channel;
            if (isActive)
                event->flags |= kPlayEventActiveStaff;
            if (!patternMode) {
                event->item = item;
                event->staff = staff;
            }
            event->itemX = DrawnX(item);
            event->itemBeat = item->beatNumber;
            event->itemY = item->systemHeight;
            return event;
        };

        StaffItem* head = staff->GetItemAtIndex(0);
        bool ended = false;
        for (; head && !ended; head = head->GetNext()) {
            StaffItem* first = head;
            if (first->kind == kChordHeadWithoutGlyph && first->GetNextInChord())
                first = first->GetNextInChord();
            for (StaffItem* item = first; item; item = item->GetNextInChord()) {
                if (item->beatNumber < 0)
                    item->beatNumber = 0;
                const int32_t beat = item->beatNumber;
                if (beat >= endBeat) {
                    ended = true;
                    break;
                }
                if (beat < startBeat)
                    continue;
                const int32_t voice = std::max(1, item->GetVoice());
                highestVoice = std::max(highestVoice, voice);
                const int32_t track = trackBase + voice;
                const int32_t offset = item->GetBeatOffset();

                switch (item->kind) {
                case kStaffItemNote: {
                    if (item->GetPitch() == 0 || (item->flags & kNoDurationBit))
                        break;
                    auto* on = makeEvent(kPlayEventNoteOn, item, track);
                    on->song = song;
                    on->velocity = staff->GetPlayVelocity(item);
                    on->pitch = static_cast<int16_t>(item->GetPitch() + transposition);
                    int32_t cents = item->GetCents();
                    if (song->playback.temperament)
                        cents += TemperamentCentsForPitch(on->pitch, song->playback.temperament);
                    on->cents = static_cast<int16_t>(cents);
                    on->itemFlags = item->flags;
                    on->x = item->layoutX;
                    on->nextX = on->itemX;
                    if (state.previousNoteOn)
                        state.previousNoteOn->nextX = on->itemX;
                    state.previousNoteOn = on;
                    if (item->GetInstrumentChange() != 0)
                        instrument = static_cast<int16_t>(item->GetInstrumentChange());
                    on->instrument = instrument;
                    if (isActive && voice == 1 && mode >= 9)
                        on->flags |= kPlayEventExpectsAnswer;

                    // Timing by the kind of note.
                    const bool cue = (item->flags & kItemCue) != 0;
                    const bool grace = item->IsGrace() && !cue;
                    const bool slashed = grace && item->IsGraceWithSlash();
                    const int32_t ticks = item->GetDurationTicks();
                    int64_t time = 0;
                    int64_t length = 0;
                    if (!grace) {
                        if (state.graceGroup && state.lastWasGraceNoteOff) {
                            const int64_t full = table.ComputeLengthMs(beat, offset, ticks);
                            if (state.graceTotal < full) {
                                time = state.graceStart;
                                length = full - state.graceTotal;
                            } else {
                                const int64_t total = state.graceTotal;
                                state.graceTotal = full / 2;
                                time = int64_t{table.GetElapsedMs(beat, offset, startBeat)} + leadIn +
                                       state.graceTotal - 1;
                                // The graces share the half of the note they take, each in
                                // proportion, so that none starts after the note-off the last
                                // one gets (a grace starting after its own end would sound on).
                                for (auto [event, slot] : state.graceEvents) {
                                    int64_t to = state.graceGroupStart +
                                                 (int64_t{event->time} - state.graceGroupStart) * state.graceTotal /
                                                     std::max<int64_t>(total, 1);
                                    if (event == state.lastGraceNoteOff)
                                        to = time;
                                    if (to < int64_t{event->time})
                                        MoveEventEarlier(state, m_slots, slot, event, NonNegative(to));
                                }
                                length = full - state.graceTotal;
                            }
                            state.graceGroup = false;
                            state.graceTotal = 0;
                            state.graceEvents.clear();
                        } else {
                            time = int64_t{table.GetElapsedMsForPlay(beat, offset, startBeat)} + leadIn;
                            length = table.GetLengthMs(beat, offset, ticks);
                        }
                    } else if (!slashed) {
                        if (!state.graceGroup) {
                            state.graceGroup = true;
                            state.graceTotal = 0;
                            state.graceStart = int64_t{table.GetElapsedMs(beat, offset, startBeat)} + leadIn;
                            state.graceGroupStart = state.graceStart;
                            state.graceEvents.clear();
                        }
                        time = state.graceStart;
                        length = table.ComputeLengthMs(beat, offset, ticks);
                        state.graceTotal += length;
                        state.graceStart += length;
                    } else {
                        const int64_t g = table.ComputeLengthMs(beat, offset, kThirtySecondTicks);
                        time = int64_t{table.GetElapsedMs(beat, offset, startBeat)} + leadIn - g;
                        length = g;
                        // Earlier events of the track make room for the grace.
                        auto slots = state.slotsOfTrack.find(track);
                        if (slots != state.slotsOfTrack.end()) {
                            bool done = false;
                            for (auto s = slots->second.rbegin(); s != slots->second.rend() && !done; ++s) {
                                for (PlayEvent* e = m_slots[static_cast<size_t>(*s)]; e; e = e->next) {
                                    if (e->track != track)
                                        continue;
                                    const bool graceEvent = e->item && e->item->IsGrace();
                                    if (graceEvent) {
                                        MoveEarlier(state, m_slots, *s, e, g);
                                    } else if (e->kind == kPlayEventNoteOff) {
                                        MoveEarlier(state, m_slots, *s, e, g);
                                        done = true;
                                    }
                                    break;
                                }
                            }
                        }
                    }
                    on->time = NonNegative(time);
                    on->length = static_cast<int32_t>(length);

                    // The articulation gap.
                    const int64_t L = length;
                    int64_t gap = 1;
                    const uint32_t f = item->flags;
                    if (!(f & kInsideSlurBit) && !grace && !item->IsGrace()) {
                        if (item->ChordAnyArticulation0())
                            gap = L / 2;
                        else if (item->ChordAnyArticulation1())
                            gap = 1;
                        else if (item->ChordAnyArticulation3())
                            gap = L / 4 == 0 ? 2 * L : L - L / 4;
                    } else if ((f & kSlurEndBit) && !(f & kSlurStartBit)) {
                        gap = item->ChordAnyArticulation0() ? L / 2 : L / 8;
                    }
                    gap = std::max<int64_t>(gap, 1);
                    on->soundLength = static_cast<int32_t>(std::max<int64_t>(L - gap, 0));
                    end = std::max<int64_t>(end, int64_t{on->time} + L);
                    if (isActive)
                        activeStaffEnd = static_cast<int32_t>(std::max<int64_t>(activeStaffEnd, int64_t{on->time} + L));
                    state.firstNoteOn = std::min<int64_t>(state.firstNoteOn, on->time);
                    AddToSlot(on);
                    if (grace && !slashed)
                        state.graceEvents.emplace_back(on, state.lastSlot);

                    // Ties.
                    PlayEvent** pending = voice <= kVoices ? &state.pendingTie[static_cast<size_t>(voice)] : nullptr;
                    if (item->IsTiedForward() && !HasLaterNoteInVoice(item, voice))
                        item->ClearTieForward();
                    // A tied-on note knows the note its tie sounds from, so
                    // that a pass that reaches it without that note strikes it.
                    if ((item->flags & kItemTiedBackward) && pending && *pending)
                        on->partner = *pending;
                    if (item->IsTiedForward()) {
                        if (pending && !*pending)
                            *pending = on;
                        state.lastWasGraceNoteOff = false;
                        break;
                    }
                    auto* off = makeEvent(kPlayEventNoteOff, item, CapTrack(track));
                    off->song = song;
                    off->pitch = on->pitch;
                    off->cents = on->cents;
                    off->itemFlags = on->itemFlags;
                    off->time = NonNegative(int64_t{on->time} + on->soundLength);
                    off->x = on->x;
                    off->instrument = instrument;
                    off->flags |= on->flags & kPlayEventExpectsAnswer;
                    if ((item->flags & kItemTiedBackward) && pending && *pending) {
                        off->partner = *pending;
                        off->item = patternMode ? nullptr : (*pending)->item;
                        *pending = nullptr;
                    } else {
                        // The latest note on of this pitch and track that starts a sound,
                        // latest in time up to this note (the last added of equal times):
                        // slot numbers follow the order slots were made in, staff after
                        // staff, and an earlier note of a later staff may hold a higher
                        // one; staves past the last track share it, so a later note of
                        // an earlier staff may already be listed. A note that starts a
                        // sound is that one itself, listed last; only a tied-on note
                        // without its tie's start looks back, and never through every
                        // note of its pitch (that made a long song's export quadratic).
                        if (!(on->itemFlags & kPlayEventSilent))
                            off->partner = on;
                        else if (auto list = state.noteOns.find({on->track, on->pitch}); list != state.noteOns.end())
                            off->partner = list->second.LatestUpTo(on->time);
                    }
                    if (grace) {
                        state.lastGraceNoteOff = off;
                        state.lastWasGraceNoteOff = true;
                    } else {
                        state.lastGraceNoteOff = nullptr;
                        state.lastWasGraceNoteOff = false;
                    }
                    AddToSlot(off);
                    if (grace && !slashed)
                        state.graceEvents.emplace_back(off, state.lastSlot);
                    break;
                }
                case kStaffItemRest: {
                    auto* rest = makeEvent(kPlayEventRest, item, CapTrack(track));
                    rest->song = song;
                    rest->x = item->layoutX;
                    rest->nextX = rest->itemX;
                    rest->hasPreviousNoteOrRest = item->PreviousNoteOrRest() ? 1 : 0;
                    rest->time =
                        NonNegative(int64_t{table.GetElapsedMsForPlay(beat, offset, startBeat)} + leadIn);
                    rest->length = rest->soundLength = table.GetLengthMs(beat, offset, item->GetDurationTicks());
                    if (isActive && (item->flags & kItemMeasureFiller) && (item->flags & kItemHidden) &&
                        !item->PreviousNoteOrRest())
                        state.leadingRestEnd = int64_t{rest->time} + rest->length;
                    end = std::max<int64_t>(end, int64_t{rest->time} + rest->length);
                    if (isActive)
                        activeStaffEnd =
                            static_cast<int32_t>(std::max<int64_t>(activeStaffEnd, int64_t{rest->time} + rest->length));
                    AddToSlot(rest);
                    break;
                }
                case kStaffItemTimeSignature:
                    item->GetMeter(&meter);
                    staff->meter = meter;
                    break;
                case kStaffItemSymbol:
                case kStaffItemPerformanceDirection: {
                    if (!repeats)
                        break;
                    const int16_t code = item->itemCode;
                    int16_t kind = kPlayEventNone;
                    int32_t atBeat = beat;
                    bool middleEnding = false;
                    if ((code == kFirstEndingCode || code == kSecondEndingCode) && !(item->flags & kNoDurationBit)) {
                        // A middle ending ends the one before it and is an
                        // ending of its own, skipped on the passes after.
                        middleEnding = !state.endingStartNext && RepeatsBeforeNextEnding(item);
                        if (middleEnding) {
                            auto* end = makeEvent(kPlayEventEndingEnd, item, CapTrack(track));
                            end->x = item->layoutX;
                            end->time = NonNegative(int64_t{table.GetElapsedMs(atBeat, offset, startBeat)} + leadIn);
                            AddToSlot(end);
                        }
                        kind = state.endingStartNext || middleEnding ? kPlayEventEndingStart : kPlayEventEndingEnd;
                        state.lastEndingOpen = kind == kPlayEventEndingEnd;
                        if (!middleEnding)
                            state.endingStartNext = !state.endingStartNext;
                    } else if (code == kSegnoCode) {
                        kind = kPlayEventSegno;
                        atBeat = beat + 1;
                    }
                    if (kind == kPlayEventNone)
                        break;
                    auto* sign = makeEvent(kind, item, CapTrack(track));
                    if (kind == kPlayEventEndingStart && !middleEnding) {
                        sign->passesLeft = static_cast<int16_t>(item->GetEndingNumber());
                        sign->counting = sign->passesLeft >= 1 ? 1 : 0;
                    }
                    sign->x = item->layoutX;
                    sign->time = NonNegative(int64_t{table.GetElapsedMs(atBeat, kind == kPlayEventSegno ? 0 : offset,
                                                                        startBeat)} +
                                             leadIn);
                    AddToSlot(sign);
                    break;
                }
                case kStaffItemBar: {
                    if (ClosesEndings(item->itemCode) && !(item->flags & kItemSystemHeader))
                        state.lastEndingOpen = false;
                    // The start repeat that opens a system of page view is
                    // the layout's copy of the double repeat that closes the
                    // system before: the section starts at that bar line.
                    if (!repeats || !isActive || (item->flags & kItemSystemHeader))
                        break;
                    int16_t kind = kPlayEventNone;
                    switch (item->itemCode) {
                    case 165:
                    case 167:
                        kind = kPlayEventRepeatStart;
                        break;
                    case 166:
                    case 168:
                        kind = kPlayEventRepeatEnd;
                        break;
                    case 170:
                        kind = kPlayEventRepeatBoth;
                        break;
                    default:
                        break;
                    }
                    // A bar line acts where its measure ends, also inside
                    // its beat (a short last measure that a pickup completes).
                    const uint32_t barTime = NonNegative(
                        int64_t{offset > 0 ? table.GetElapsedMs(beat, offset, startBeat)
                                           : table.GetElapsedMs(beat + 1, 0, startBeat)} +
                        leadIn);
                    auto ownSlot = [&](PlayEvent* event) {
                        m_slots.push_back(event);
                        state.slotOfTime.emplace(event->time, GetSlotCount() - 1);
                        state.slotsOfTrack[event->track].insert(GetSlotCount() - 1);
                    };
                    if (const uint32_t marks = JumpsWithoutRepeatEvent(item->itemCode, item->flags)) {
                        // The marks play as an end repeat without passes,
                        // which jumps, or ends the piece after a jump, there.
                        auto* jump = makeEvent(kPlayEventRepeatEnd, item, CapTrack(track));
                        jump->flags |= marks | kPlayEventJumpOnly;
                        jump->counting = 1;
                        jump->owner = this;
                        jump->itemBeat = static_cast<int16_t>(beat + 1);
                        jump->x = table.GetBeatPosition(beat + 1);
                        jump->time = barTime;
                        ownSlot(jump);
                    }
                    if (kind == kPlayEventNone)
                        break;
                    auto* bar = makeEvent(kind, item, CapTrack(track));
                    const uint32_t f = item->flags;
                    if (f & kFineBit)
                        bar->flags |= kPlayEventFineMark;
                    if (kind != kPlayEventRepeatStart) {
                        bar->repeatCount = static_cast<uint8_t>(item->GetEndingNumber());
                        bar->passesLeft = bar->repeatCount;
                        bar->counting = state.lastEndingOpen ? 0 : 1;
                        state.lastEndingOpen = false;
                        if (f & kDaCapoBit)
                            bar->flags |= kPlayEventDaCapoMark;
                        if (f & kDalSegnoBit)
                            bar->flags |= kPlayEventDalSegnoMark;
                    }
                    bar->owner = this;
                    bar->itemBeat = static_cast<int16_t>(beat + 1);
                    bar->x = table.GetBeatPosition(beat + 1);
                    bar->time = barTime;
                    // Repeat ends start a slot of their own.
                    if (kind == kPlayEventRepeatStart)
                        AddToSlot(bar);
                    else
                        ownSlot(bar);
                    break;
                }
                default:
                    break;
                }
            }
        }
        trackBase += highestVoice;
    }
    endTime = static_cast<int32_t>(std::min<int64_t>(end, 0x7FFFFFFE));

    if (!patternMode) {
        AppendClickEvents(endBeat);
        AppendChordEvents(endBeat);
    }
    SortSlots();
    g_build = nullptr;
    AppendEndEvent();
    LinkRepeatStarts();
    // Not past any note: another voice or staff may sound under the rest.
    musicStartSlot = 0;
    const int64_t musicStart = std::min(state.leadingRestEnd, state.firstNoteOn);
    if (state.leadingRestEnd > 0)
        while (musicStartSlot + 1 < GetSlotCount() && m_slots[static_cast<size_t>(musicStartSlot)]->time < musicStart)
            ++musicStartSlot;

    song->playback.playLength = endTime;
    if (mode == kPlayModeLiveInput)
        waiting = 1;
    return endTime;
}

void PlayRecord::InitClickIntervals()
{
    beatPeriod = 0;
    clickInterval = 0;
    if (!song)
        return;
    beatPeriod = song->GetBeatPeriodAt(1);
    clickInterval = ::GetDividedTicksState() ? song->GetDividedTickPeriodAt(1) : 0;
}

void PlayRecord::AppendClickEvents(int32_t endBeat)
{
    (void)endBeat;
    BeatTable& table = *song->beatTable;
    Staff* active = song->GetActiveStaff();
    MeterDefinition startMeter{};
    if (active)
        active->GetMeterAt(&startMeter, startBeat);
    const int32_t division = startMeter.beatValueIn64ths % 3 == 0 ? 3 : 2;
    beatX = table.GetBeatPosition(startBeat);
    const bool divided = song->playback.dividedTicksOn != 0;
    const int32_t last = std::min<int32_t>(song->timing.songLengthBeats, song->playback.playToBeat);
    int64_t t = leadIn;
    auto add = [&](int16_t kind, int64_t time, int32_t x, int32_t length, int32_t beat) {
        auto* event = new PlayEvent;
        event->kind = kind;
        event->mode = static_cast<int16_t>(playMode);
        event->song = song;
        event->time = NonNegative(time);
        event->x = x;
        event->length = length;
        event->beat = static_cast<int16_t>(beat);
        AddToSlot(event);
    };
    for (int32_t b = std::max<int32_t>(startBeat, 1); b <= last; ++b) {
        const int32_t period = table.GetBeatPeriod(b);
        const int32_t x = table.GetBeatPosition(b);
        add(kPlayEventAccentClickOn, t, x, period, b);
        add(kPlayEventAccentClickOff, t + period / 4, x, period, b);
        if (divided) {
            const int32_t d = (table.GetBeatFlagsWord(b) & (1 << 6)) ? table.GetDividedTickPeriod(b - 1)
                                                                       : table.GetDividedTickPeriod(b);
            const int64_t next = t + period;
            if (d > 0 && std::llabs(next - (t + d)) >= 2) {
                const int32_t clickX = x + table.GetBeatWidth(b) / division;
                // Clicks of a beat stop before the next beat: at most division - 1.
                int64_t remainder = int64_t{period} - 2 * int64_t{d};
                for (int32_t k = 1; k < division; ++k) {
                    const int64_t at = t + int64_t{k} * d;
                    if (at >= next)
                        break;
                    add(kPlayEventClickOn, at, clickX, d, b);
                    add(kPlayEventClickOff, at + period / 4, clickX, period / 4, b);
                    if (std::llabs(remainder) <= 1)
                        break;
                    remainder -= d;
                }
            }
        }
        t += period;
    }
    beatsEndTime = static_cast<int32_t>(std::min<int64_t>(t, 0x7FFFFFFE));
}

void PlayRecord::AppendChordEvents(int32_t endBeat)
{
    (void)endBeat;
    if (!song->chords.firstChord || !song->playback.playChordsFlag) {
        hasChords = 0;
        return;
    }
    hasChords = 1;
    BeatTable& table = *song->beatTable;
    const int64_t base = startBeat >= 2 ? table.GetBeatStartMs(startBeat) : 0;
    for (ChordObject* chord = song->FindChordAfter(0); chord; chord = chord->next) {
        const int32_t c = chord->GetBeat();
        if (c < startBeat)
            continue;
        if (c >= song->playback.playToBeat)
            break;
        chord->GetPlayRecord();
        auto* event = new PlayEvent;
        event->kind = kPlayEventChord;
        event->mode = static_cast<int16_t>(playMode);
        event->time = NonNegative(int64_t{table.GetBeatStartMs(c)} + leadIn - base);
        event->x = table.GetBeatPosition(c);
        event->length = chord->patternLength;
        event->chord = chord;
        event->pattern = chord->GetSharedPlayRecord();
        event->chordPlayMark = chord->HasPlayMark() ? 1 : 0;
        event->itemBeat = static_cast<int16_t>(c);
        event->track = kChordTrack;
        event->channel = static_cast<int16_t>(song->chords.chordChannel);
        AddToSlot(event);
    }
}

void PlayRecord::SortSlots()
{
    std::stable_sort(m_slots.begin(), m_slots.end(), [](const PlayEvent* a, const PlayEvent* b) {
        if (a->time != b->time)
            return a->time < b->time;
        return SortRank(a->kind) < SortRank(b->kind);
    });
}

void PlayRecord::AppendEndEvent()
{
    if (m_slots.empty())
        return;
    const PlayEvent* deciding = nullptr;
    for (auto s = m_slots.rbegin(); s != m_slots.rend() && !deciding; ++s)
        for (const PlayEvent* e = *s; e; e = e->next)
            if (e->kind == kPlayEventNoteOff || (e->kind == kPlayEventChord && e->length > 0)) {
                deciding = *s;
                break;
            }
    if (!deciding)
        deciding = m_slots.front();
    int32_t longestChord = 0;
    for (const PlayEvent* e = deciding; e; e = e->next)
        if (e->kind == kPlayEventChord)
            longestChord = std::max(longestChord, e->length);
    auto* end = new PlayEvent;
    end->kind = kPlayEventEnd;
    end->mode = static_cast<int16_t>(playMode);
    end->time = NonNegative(int64_t{deciding->time} + longestChord);
    if (patternMode)
        AddToSlot(end);
    else
        m_slots.push_back(end);
}

void PlayRecord::LinkRepeatStarts()
{
    std::array<int32_t, 16> stack{};
    int32_t depth = 0;
    auto pop = [&] {
        if (depth == 0)
            return 0;
        const int32_t slot = stack[static_cast<size_t>(--depth)];
        stack[static_cast<size_t>(depth)] = 0;
        return slot;
    };
    auto push = [&](int32_t slot) {
        if (depth < static_cast<int32_t>(stack.size()))
            stack[static_cast<size_t>(depth++)] = slot;
    };
    for (int32_t s = 0; s < GetSlotCount(); ++s) {
        bool endSlot = false;
        for (PlayEvent* e = m_slots[static_cast<size_t>(s)]; e; e = e->next) {
            switch (e->kind) {
            case kPlayEventRepeatStart:
                push(s);
                break;
            case kPlayEventRepeatEnd:
            case kPlayEventDaCapo:
                // A bar line's jump alone closes no repeat.
                if (!(e->flags & kPlayEventJumpOnly))
                    e->repeatStart = pop();
                break;
            case kPlayEventRepeatBoth:
                e->repeatStart = pop();
                push(s);
                break;
            case kPlayEventEnd:
                endSlot = true;
                break;
            default:
                break;
            }
        }
        if (endSlot)
            break;
    }
}

} // namespace CantavoCore
