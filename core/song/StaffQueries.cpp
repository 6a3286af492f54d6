// Simple questions about a staff's music (first and last items of a kind,
// the note at a beat, counts, pitches sounding in a window) and the small
// repairs that keep its notation consistent.

#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace CantavoCore {

namespace {

// One 64th note in ticks. A beat worth sixteen 64ths is 16 * 945 = 15120 ticks. Since 945 is 27 *
// 5 * 7, a 64th still divides into whole ticks by three, five or seven.
constexpr int32_t kTicksPer64th = 945;

bool IsNote(const StaffItem* item) { return item->kind == kStaffItemNote; }
bool IsRest(const StaffItem* item) { return item->kind == kStaffItemRest; }

// The item's beat number, a negative one set to 0 first.
int Beat(StaffItem* item)
{
    // The correction is stored in the item, so even the const queries below may change beat
    // numbers. After one call to Beat, a caller can read item->beatNumber directly and see the
    // same value.
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

// Tests the items of the chain itself. Members hanging under a chord are seen only when the
// predicate looks into the chord, as the voice searches do.
template <class Take>
StaffItem* FirstWhere(StaffItem* first, Take take)
{
    for (StaffItem* item = first; item; item = item->GetNext())
        if (take(item))
            return item;
    return nullptr;
}

template <class Take>
StaffItem* LastWhere(StaffItem* last, Take take)
{
    // Walks the previous links, so the answer depends on those links and on the starting tail
    // being current.
    for (StaffItem* item = last; item; item = item->GetPrevious())
        if (take(item))
            return item;
    return nullptr;
}

// Items and chord members that `take` accepts.
template <class Take>
int CountMembers(StaffItem* first, Take take)
{
    int count = 0;
    for (StaffItem* item = first; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (take(member))
                ++count;
    return count;
}

// The nearest earlier note of the voice, in any chord before the item.
StaffItem* PreviousNoteOfVoice(StaffItem* item, int voice)
{
    for (StaffItem* earlier = item->GetPrevious(); earlier; earlier = earlier->GetPrevious())
        if (StaffItem* member = ChordMembers::NoteOfVoice(earlier, voice))
            return member;
    return nullptr;
}

// Adds the pitch to a list of six unless a pitch of its class is there;
// a full list takes nothing.
void AddPitchClassOnce(uint16_t list[6], int pitch)
{
    // Zero marks the end of the list, so a caller must clear it before the first use. Later calls
    // add to what is there, and each entry keeps the full pitch that was met first, not just its
    // class.
    for (int i = 0; i < 6; ++i) {
        if (list[i] == 0) {
            list[i] = static_cast<uint16_t>(pitch);
            return;
        }
        if (PitchSlot(list[i]) == PitchSlot(pitch))
            return;
    }
}

// A record with pitch 0 ends the list. The collectors use this count to append after the records
// of earlier calls, so a fresh array needs a zero pitch in its first record.
int FilledRecords(const Staff::NoteWindowRecord* records)
{
    int k = 0;
    while (k < Staff::kNoteWindowRecords && records[k].pitch != 0)
        ++k;
    return k;
}

// Flags of a window record that depend on the note's neighbours in its
// voice; next is the note after it in its voice.
inline uint16_t NeighbourFlags(StaffItem* member, StaffItem* next, bool beatRecord)
{
    uint16_t flags = 0;
    const int pitch = member->GetPitch();
    if (next) {
        const int nextPitch = next->GetPitch();
        // Measured on the full pitches, so it is positive only for a descending move: 200 to 195
        // gives 5 and sets 0x08, while 195 to 200 gives -5 and does not. The next test compares
        // pitch classes instead.
        const int below = pitch - nextPitch;
        if (below >= 1 && below <= 8)
            flags |= 0x08;
        const int distance = PitchClassDistance(pitch, nextPitch);
        if (distance >= 1 && distance <= 8)
            flags |= 0x20;
        if (beatRecord && PitchSlot(pitch) == PitchSlot(nextPitch))
            flags |= 0x800;
    }
    // Unlike the test against the next note, this one has no lower bound, so a distance of 0 also
    // sets 0x40.
    if (StaffItem* previous = member->PreviousNoteInVoice())
        if (PitchClassDistance(pitch, previous->GetPitch()) < 9)
            flags |= 0x40;
    return flags;
}

// For callers that have not looked up the next note in the voice. CollectNotesInWindow passes the
// one it already has, which saves a second search.
uint16_t NeighbourFlags(StaffItem* member, bool beatRecord)
{
    return NeighbourFlags(member, member->NextNoteInVoice(), beatRecord);
}

// The chord's primary item holds a non-negative value in the 16-bit field
// that chord identification marks.
uint16_t IdentifiedFlag(StaffItem* head) { return static_cast<int16_t>(head->alternateBits) >= 0 ? 0x200 : 0; }

} // namespace

// ---- single items ------------------------------------------------------------------

StaffItem* Staff::FirstNote() const { return FirstWhere(firstItem, IsNote); }

StaffItem* Staff::FirstNoteOrRest() const
{
    return FirstWhere(firstItem, [](const StaffItem* item) { return IsNoteOrRestKind(item->kind); });
}

StaffItem* Staff::FirstBar() const
{
    return FirstWhere(firstItem, [](const StaffItem* item) { return item->kind == kStaffItemBar; });
}

StaffItem* Staff::LastBar() const
{
    return LastWhere(lastItem, [](const StaffItem* item) { return item->kind == kStaffItemBar; });
}

// Both re-index first: the chain's tail is only as sure as the last re-index.
StaffItem* Staff::LastNote()
{
    ReindexItems();
    return LastNoteInChain();
}

StaffItem* Staff::LastNoteOrRest()
{
    ReindexItems();
    return LastNoteOrRestInChain();
}

// Trusts lastItem as it stands and changes nothing, so it suits a const caller that knows the
// chain is indexed. LastNote does the re-index first.
StaffItem* Staff::LastNoteInChain() const { return LastWhere(lastItem, IsNote); }

StaffItem* Staff::LastNoteOrRestInChain() const
{
    return LastWhere(lastItem, [](const StaffItem* item) { return IsNoteOrRestKind(item->kind); });
}

// A staff without notes gives 0, the same value that marks an empty entry in the pitch lists.
int32_t Staff::FirstNotePitch() const
{
    StaffItem* note = FirstNote();
    return note ? note->GetPitch() : 0;
}

namespace {
// The first item that `take` accepts at or after the 0-based position;
// *position becomes its 1-based position, or the item count without one.
template <class Take>
StaffItem* NextFromIndex(StaffItem* first, int* position, Take take)
{
    // The 1-based result serves as the next 0-based start, so repeated calls step through the
    // matches. In a chain of bar, note, note, a start of 0 finds the first note and stores 2; the
    // next call starts at index 2, finds the second note and stores 3; a third call finds nothing
    // and leaves 3.
    const int from = position ? *position : 0;
    int count = 0;
    for (StaffItem* item = first; item; item = item->GetNext()) {
        ++count;
        if (count - 1 >= from && take(item)) {
            if (position)
                *position = count;
            return item;
        }
    }
    if (position)
        *position = count;
    return nullptr;
}
} // namespace

StaffItem* Staff::NextNoteFromIndex(int* position) const { return NextFromIndex(firstItem, position, IsNote); }

StaffItem* Staff::NextNoteOrRestFromIndex(int* position) const
{
    return NextFromIndex(firstItem, position, [](const StaffItem* item) { return IsNoteOrRestKind(item->kind); });
}

StaffItem* Staff::FindNthChordNote(uint32_t n) const
{
    // Counting starts at the first item whose chord holds a note. Every later access through start
    // relies on this check.
    StaffItem* start = FirstWhere(firstItem, [](StaffItem* item) { return item->FirstNoteInChord() != nullptr; });
    if (!start)
        return nullptr;
    if (n == 0)
        return start->FirstNoteInChord();
    // Adds up chord sizes until they reach n. With chords of two and three notes, n = 2 stops at
    // the first chord and n = 3 at the second, where the sum is 5. The result is that chord's
    // first note, not the nth member. If n exceeds the total, the loop ends on the last item of
    // the chain.
    uint32_t sum = 0;
    StaffItem* last = start;
    for (StaffItem* chord = start; chord; chord = chord->GetNext()) {
        last = chord;
        // A negative count would turn into a huge unsigned number and end the search at once, so
        // it is taken as 0.
        sum += static_cast<uint32_t>(std::max(0, chord->CountNotesInChord()));
        if (sum >= n)
            break;
    }
    return last->FirstNoteInChord();
}

int32_t Staff::GetItemTime(StaffItem* item) const { return item ? item->GetTime() : 0; }

StaffItem* Staff::FindNoteOrRestAtBeat(int beat) const
{
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        // The chain is expected in beat order, so the first item of a later beat ends the search.
        if (Beat(item) > beat)
            return nullptr;
        if (IsNoteOrRestKind(item->kind) && item->beatNumber == beat)
            return item;
    }
    return nullptr;
}

StaffItem* Staff::FindNoteOrRestAtBeatOffset(int beat, uint32_t offset) const
{
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (Beat(item) > beat)
            return nullptr;
        if (IsNoteOrRestKind(item->kind) && item->beatNumber == beat &&
            static_cast<uint32_t>(item->GetBeatOffset()) == offset)
            return item;
    }
    return nullptr;
}

StaffItem* Staff::FindNoteAfter(int beat, int offset) const
{
    // The position itself is included: for beat 3 and offset 0, a note exactly on beat 3 is found.
    // Beat must run before beatNumber is read, and the order of the || ensures that.
    return FirstWhere(firstItem, [&](StaffItem* item) {
        return IsNote(item) && (Beat(item) > beat || (item->beatNumber == beat && item->GetBeatOffset() >= offset));
    });
}

bool Staff::NoNoteHeldIntoBeat(int beat) const
{
    StaffItem* found =
        FirstWhere(firstItem, [&](StaffItem* item) { return IsNoteOrRestKind(item->kind) && Beat(item) >= beat; });
    if (!found)
        return true;
    // An item exactly on the beat settles the question by itself: a rest means silence, and a note
    // is held over only if it is tied backward.
    if (found->beatNumber == beat && found->GetBeatOffset() == 0)
        return IsRest(found) || !found->IsTiedBackward();
    // Nothing starts on the beat, so whatever precedes the found item is taken to last across it.
    // If a note starts halfway through beat 2 and the next item halfway through beat 3, beat 3 has
    // a held note and the answer is false.
    StaffItem* before = LastWhere(found->GetPrevious(), [](StaffItem* item) { return IsNoteOrRestKind(item->kind); });
    return !before || !IsNote(before);
}

StaffItem* Staff::FindSpacedItemBetweenBeats(int first, int last) const
{
    return FirstWhere(firstItem, [&](StaffItem* item) {
        const int beat = Beat(item);
        // Both limits are excluded: with first 1 and last 3, only items on beat 2 qualify.
        return beat > first && beat < last && item->HasWidth() && !IsNoteOrRestKind(item->kind);
    });
}

StaffItem* Staff::FindSpacedItemAfterTime(StaffItem* item, int ticks) const
{
    StaffItem* start = item ? item : firstItem;
    int b = 0;
    if (item) {
        b = Beat(item);
    } else {
        // Without a starting item the beat comes from the staff's meter. With sixteen 64ths to the
        // beat, 30240 ticks give 30240 / 15120 + 1 = beat 3, as beats count from 1. A meter
        // without a positive beat length falls back to beat 1 instead of dividing by zero.
        const int beatTicks = meter.beatValueIn64ths * kTicksPer64th;
        b = (beatTicks > 0 ? ticks / beatTicks : 0) + 1;
    }
    for (StaffItem* walked = start; walked; walked = walked->GetNext()) {
        // The first item beyond the beat ends the walk either way. It is returned only if it is a
        // grace item, and then without the width and time tests below.
        if (Beat(walked) > b)
            return walked->IsGrace() ? walked : nullptr;
        if (walked->HasWidth() && walked->GetTime() > ticks && (!IsNoteOrRestKind(walked->kind) || walked->IsGrace()))
            return walked;
    }
    return nullptr;
}

StaffItem* Staff::FindChordWithVoice(int voice) const
{
    return FirstWhere(firstItem, [&](StaffItem* item) { return ChordMembers::NoteOfVoice(item, voice) != nullptr; });
}

StaffItem* Staff::FindChordOfVoiceFromBeat(int voice, int beat) const
{
    return FirstWhere(firstItem, [&](StaffItem* item) {
        StaffItem* member = ChordMembers::NoteOfVoice(item, voice);
        // The beat tested is that of the member in the voice, not that of the item heading the
        // chord.
        return member && Beat(member) >= beat;
    });
}

int32_t Staff::GetMeasureStartBeat(uint32_t measure) const
{
    if (!firstItem)
        return 1;
    if (measure < 2)
        return Beat(firstItem);
    // Measure m starts after bar line m - 1: for measure 3 the first bar line is skipped and the
    // item after the second gives the beat. With too few bar lines, or nothing after the right
    // one, the answer is 1.
    uint32_t bars = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemBar || ++bars < measure - 1)
            continue;
        return item->GetNext() ? Beat(item->GetNext()) : 1;
    }
    return 1;
}

int Staff::GetPlayVelocity(StaffItem* item) const
{
    if (!item || !IsNote(item) || (item->flags & kItemCue))
        return 0;
    // The item's velocity is a percentage of the staff volume: volume 80 and velocity 50 give 40.
    // The fraction is cut off before the result is clamped to 0 to 127.
    const float velocity = static_cast<float>(volume) * (static_cast<float>(item->GetVelocity()) / 100.0f);
    return std::clamp(static_cast<int>(velocity), 0, 127);
}

// ---- counters ------------------------------------------------------------------------

int Staff::CountNotes() const { return CountMembers(firstItem, IsNote); }

int Staff::CountNotesAndRests() const
{
    return CountMembers(firstItem, [](const StaffItem* item) { return IsNoteOrRestKind(item->kind); });
}

int Staff::CountNoteItems() const
{
    // Looks only at the items in the chain, so a three-note chord headed by a note adds 1 here but
    // 3 in CountNotes.
    int count = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        count += IsNote(item) ? 1 : 0;
    return count;
}

int Staff::CountBars() const
{
    int count = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        count += item->kind == kStaffItemBar ? 1 : 0;
    return count;
}

int Staff::CountWholeMeasureRests() const
{
    // Uses the staff's own meter for the whole chain. Four beats of sixteen 64ths make 4 * 16 *
    // 945 = 60480 ticks, and a rest must match that exactly.
    const int32_t measureTicks = meter.beatsPerMeasure * meter.beatValueIn64ths * kTicksPer64th;
    int count = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (IsRest(item) && !item->IsMeasureFiller() && item->GetDurationTicks() == measureTicks)
            ++count;
    return count;
}

uint16_t Staff::CountBeatsOfMusic() const
{
    // Durations are summed over a stretch with one beat length and divided when that length
    // changes. Three beats of 15120 followed by 15120 ticks of music at 7560 per beat give 3 + 2 =
    // 5. The remainder of each stretch is dropped. The starting value also keeps the divisor from
    // being zero when no item has a beat length.
    int32_t running = 15120;
    int64_t sum = 0;
    int64_t total = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        const int32_t beatTicks = item->GetBeatTicks();
        // An item without a meter of its own cannot measure beats.
        if (beatTicks > 0 && beatTicks != running) {
            total += sum / running;
            sum = 0;
            running = beatTicks;
        }
        StaffItem* primary = item->GetPrimaryItem();
        if (primary && !primary->IsMeasureFiller())
            sum += primary->GetDurationTicks();
    }
    total += sum / running;
    return static_cast<uint16_t>(total);
}

// ---- pitch collections -----------------------------------------------------------------

void Staff::AddPitchesToList(uint16_t list[12]) const
{
    // Finds the first free entry from index 1, with 12 meaning full. Entry 0 is the reference
    // pitch and is never taken as free, even when it is 0.
    int n = 12;
    for (int i = 1; i < 12; ++i)
        if (list[i] == 0) {
            n = i;
            break;
        }
    for (StaffItem* chord = FirstNoteOrRest(); chord && n <= 11; chord = chord->NextNoteOrRest()) {
        for (StaffItem* member = chord; member && n <= 11; member = member->GetNextInChord()) {
            if (!IsNote(member))
                continue;
            const auto c = static_cast<uint16_t>(PitchSlot(member->GetPitch()));
            // Entry 0 is always compared; the rest up to the first empty one.
            bool found = false;
            for (int i = 0; i < 12 && (i == 0 || list[i] != 0); ++i) {
                // Entries are reduced to the form of c as they are compared, so a list that
                // arrives with octaves in it can still match.
                list[i] = static_cast<uint16_t>(list[i] % kPitchCodesPerOctave);
                if (list[i] == c) {
                    found = true;
                    break;
                }
            }
            if (!found && n < 12)
                list[n++] = c;
        }
    }
    // The sort needs a zero to stop at, so the last entry is given up for it and at most ten
    // entries remain after the reference.
    list[11] = 0;
    const int r = list[0];
    for (int i = 1; i < 12; ++i) {
        int entry = list[i];
        // Moves each entry by octaves to lie at or above the reference and no more than an octave
        // over it. Zero entries are left alone because they end the list. Sorting then starts at
        // index 1, which keeps the reference in front.
        while (entry > r + kPitchCodesPerOctave)
            entry -= kPitchCodesPerOctave;
        while (entry != 0 && entry < r)
            entry += kPitchCodesPerOctave;
        list[i] = static_cast<uint16_t>(entry);
    }
    SortZeroTerminatedPitches(reinterpret_cast<int16_t*>(list + 1));
}

void Staff::AddPitchesSoundingAt(int beat, uint16_t list[6]) const
{
    BeatTable* table = song ? song->beatTable : nullptr;
    if (!table)
        return;
    const int t = table->GetElapsedMs(beat, 0, 1);
    for (StaffItem* chord = firstItem; chord; chord = chord->GetNext()) {
        if (Beat(chord) > beat)
            continue;
        for (StaffItem* member = chord; member; member = member->GetNextInChord()) {
            if (!IsNote(member))
                continue;
            const int offset = member->GetBeatOffset();
            const int start = table->GetElapsedMs(Beat(member), offset, 1);
            const int length = table->ComputeLengthMs(member->beatNumber, offset, member->GetDurationTicks());
            // The end must lie strictly after the beat: a note from 500 ms lasting 500 ms is not
            // counted at 1000 ms.
            if (start + length > t)
                AddPitchClassOnce(list, member->GetPitch());
        }
    }
}

void Staff::AddPitchesStartingAtBeat(int beat, uint16_t list[6]) const
{
    for (StaffItem* chord = firstItem; chord; chord = chord->GetNext()) {
        if (Beat(chord) != beat || chord->GetBeatOffset() != 0)
            continue;
        for (StaffItem* member = chord; member; member = member->GetNextInChord())
            if (IsNote(member))
                AddPitchClassOnce(list, member->GetPitch());
    }
}

// Appends a record for each note sounding between the ticks from and to, with its length in 64ths
// and its flags. A cursor lets a series of windows on one staff, moving forward, resume near the
// last one instead of walking from the head.
void Staff::CollectNotesInWindow(int from, int to, NoteWindowRecord records[kNoteWindowRecords],
                                 NoteWindowCursor* cursor, WindowFlags wanted) const
{
    const bool neighbours = wanted == WindowFlags::kAll;
    int k = FilledRecords(records);
    if (k >= kNoteWindowRecords)
        return;
    const int64_t window = static_cast<int64_t>(to) - from;
    // The items before the cursor ended before its window, so before this
    // one too: they add nothing and stop nothing.
    const bool fresh = cursor && cursor->staff != this;
    // A cursor of this staff whose window began later than from cannot be used: the walk starts at
    // the head and the cursor stays unchanged. A cursor of another staff also means a start at the
    // head, but it is then rewritten for this staff.
    const bool resumes = cursor && !fresh && from >= cursor->from && to > from;
    StaffItem* chord = resumes ? cursor->item : firstItem;
    StaffItem* reached = nullptr;
    for (; chord && k < kNoteWindowRecords - 1; chord = chord->GetNext()) {
        const int64_t s = chord->GetTime();
        if (s > to) {
            if (!reached)
                reached = chord;
            break;
        }
        const int64_t d = chord->GetChordDurationTicks();
        if (!reached && s + d > from)
            reached = chord;
        if (s + d > from) {
            const int64_t l = chord->GetDurationTicks();
            const bool startedBefore = s < from;
            for (StaffItem* member = chord; member && k < kNoteWindowRecords && s + l > from;
                 member = member->GetNextInChord()) {
                if (!IsNote(member))
                    continue;
                int64_t length = l;
                bool endsWithin = from + l <= to;
                if (startedBefore) {
                    // A note carried in counts from the window's start and at most to its end.
                    // With a window from 15120 to 30240, a note at 0 lasting 37800 has 22680 left;
                    // it is cut to 15120, recorded as 16 64ths, and does not end within.
                    length = std::min(l - (from - s), window);
                    endsWithin = l - (from - s) <= window;
                }
                const bool tiedBack = member->IsTiedBackward();
                // A passing note into a step below, tied over or carried in,
                // that ends in the window does not count. Only such a note
                // needs its next one when the neighbour flags are not wanted.
                const bool mayPass = (tiedBack || startedBefore) && endsWithin;
                StaffItem* next = neighbours || mayPass ? member->NextNoteInVoice() : nullptr;
                if (mayPass && next) {
                    const int below = member->GetPitch() - next->GetPitch();
                    const int distance = PitchClassDistance(member->GetPitch(), next->GetPitch());
                    if (below >= 1 && below <= 8 && distance >= 1 && distance <= 7)
                        continue;
                }
                uint16_t flags = (neighbours ? NeighbourFlags(member, next, false) : 0) | IdentifiedFlag(chord);
                if (s == from)
                    flags |= 0x10;
                if (endsWithin)
                    flags |= 0x80;
                // Marks a real attack: the note is neither continued by a tie nor already sounding
                // when the window opens.
                if (!tiedBack && !startedBefore)
                    flags |= 0x100;
                records[k++] = {static_cast<uint16_t>(member->GetPitch()),
                                static_cast<uint16_t>(length / kTicksPer64th), flags};
            }
        }
        if (s + d >= to)
            break;
    }
    // A walk cut short by full records before reaching the window leaves
    // the cursor as it was.
    if ((resumes || fresh) && to > from && (reached || !chord))
        *cursor = NoteWindowCursor{this, reached, from};
    // The terminator is written only if there is room. A full array has none, so a reader must
    // also stop at kNoteWindowRecords.
    if (k < kNoteWindowRecords)
        records[k].pitch = 0;
}

// Collects the notes in one slice of a beat and moves *time on to the next slice, so repeated
// calls step through the music. Chords are placed by adding up their durations, while flags and
// lengths also use each chord's own time. If time is null or the records are full, it returns
// without moving on.
void Staff::CollectNotesInBeat(uint32_t* time, int beat, int shift, NoteWindowRecord records[kNoteWindowRecords],
                               NoteBeatCursor* cursor) const
{
    if (!time)
        return;
    int k = FilledRecords(records);
    if (k >= kNoteWindowRecords)
        return;
    BeatTable* table = song ? song->beatTable : nullptr;
    const int beatTicks = table ? table->GetBeatTicks(beat) : 0;
    const int64_t w = *time;
    // The slice is the beat halved shift times: 15120 ticks with shift 1 give 7560. Shifting by a
    // negative or too large amount is undefined in C++, so such values give an empty slice.
    const int64_t window = shift >= 0 && shift < 31 ? (beatTicks >> shift) : 0;
    // The chords before the cursor end before this window and lie in no
    // later beat: they add nothing and stop nothing. The sum only grows, so
    // a chord passed over at the window's start stops the walk at once.
    const bool fresh = cursor && cursor->staff != this;
    const bool resumes = cursor && !fresh && cursor->set && w >= cursor->reach && beat >= cursor->beat;
    StaffItem* chord = resumes ? cursor->chord : FirstNoteOrRest();
    int64_t r = resumes ? cursor->sum : 0;
    // A new cursor starts with the lowest possible beat, so the first chord passed over sets it
    // through std::max.
    NoteBeatCursor passed = resumes ? *cursor : NoteBeatCursor{this, false, nullptr, 0, 0, INT_MIN};
    bool passing = true;
    for (; chord; chord = chord->NextNoteOrRest()) {
        if (k >= kNoteWindowRecords - 1 || r >= w + window)
            break;
        if (Beat(chord) > beat)
            break;
        const int64_t l = chord->GetDurationTicks();
        const int64_t chordLength = chord->GetChordDurationTicks();
        if (w < r + chordLength) {
            // The cursor must stop at the first chord that reaches past the window's start,
            // because a later slice may still need it. Its sum is saved before the chord's own
            // duration is added.
            if (passing) {
                passing = false;
                passed.chord = chord;
                passed.sum = r;
            }
            const int64_t s = chord->GetTime();
            int64_t length = l;
            bool endsWithin = l <= window;
            if (s != w) {
                length = std::min(l - (w - s), window);
                endsWithin = l - (w - s) <= window;
            }
            for (StaffItem* member = chord; member && k < kNoteWindowRecords; member = member->GetNextInChord()) {
                if (!IsNote(member))
                    continue;
                uint16_t flags = NeighbourFlags(member, true) | IdentifiedFlag(chord);
                if (s == w)
                    flags |= 0x10;
                if (endsWithin)
                    flags |= 0x80;
                if (!member->IsTiedBackward() && s == w)
                    flags |= 0x100;
                // A remainder below zero is stored as 0; cast to 16 unsigned bits it would become
                // a large length.
                records[k++] = {static_cast<uint16_t>(member->GetPitch()),
                                static_cast<uint16_t>(std::max<int64_t>(0, length) / kTicksPer64th), flags};
            }
        } else if (passing) {
            // Records the latest end and beat among the chords passed over. A later call asking
            // for an earlier time or beat fails the resume test and walks from the start again.
            passed.reach = std::max(passed.reach, r + chordLength);
            passed.beat = std::max<int>(passed.beat, chord->beatNumber);
        }
        r += l;
    }
    // No chord reached into the slice, so the cursor takes the place where the walk stopped. At
    // the end of the chain that is null, and a resumed call then walks nothing.
    if (passing) {
        passed.chord = chord;
        passed.sum = r;
    }
    if (cursor) {
        passed.set = true;
        *cursor = passed;
    }
    if (k < kNoteWindowRecords)
        records[k].pitch = 0;
    *time = static_cast<uint32_t>(w + window);
}

// ---- repairs and passes ------------------------------------------------------------------

void Staff::RepairTies()
{
    if (rangeMode)
        return;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (IsRest(item)) {
            // A rest interrupts its voice, so the last note before it in that voice cannot be tied
            // forward.
            StaffItem* before = PreviousNoteOfVoice(item, item->GetVoice());
            if (before && before->IsTiedForward())
                before->ClearTieForward();
            continue;
        }
        if (!IsNote(item))
            continue;
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!IsNote(member))
                continue;
            StaffItem* before = member->PreviousNoteInVoice();
            const bool back = member->IsTiedBackward();
            const bool forward = before && before->IsTiedForward();
            // A tie needs both halves and equal pitches. A backward half without a partner is
            // removed, and when the pitches differ both halves go. The branch below handles a
            // forward half that the next note does not answer.
            if (back && (!forward || before->GetPitch() != member->GetPitch())) {
                member->SetTiedBackward(false);
                if (forward)
                    before->ClearTieForward();
            } else if (!back && forward) {
                before->ClearTieForward();
            }
        }
    }
}

void Staff::ArrangeChords()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        item->ArrangeChord(this);
}

// The analysis-mark word (alternateBits) stays: its pedal mark belongs to
// the score, and the analysis clears its own non-chord-tone mark.
void Staff::ClearMarks()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            member->SetMark(&StaffItemMarks::markBits, 0);
            member->SetMark(&StaffItemMarks::highlight, 0);
        }
}

void Staff::ShowFirstNote()
{
    // Counts the items ahead of the first note, which becomes the insertion index: bar, rest, note
    // gives 2. Without any note the index is the number of items, at the end of the chain.
    uint32_t before = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext(), ++before)
        if (IsNote(item)) {
            item->ClearFlags(kItemHidden);
            break;
        }
    insertionIndex = before;
}

// ---- playback lead-in and resting points ------------------------------------------------

int Staff::StartsWithSlashedGrace()
{
    StaffItem* first = FirstWhere(firstItem, [](const StaffItem* item) { return IsNote(item); });
    return first && first->IsGraceWithSlash() ? 1 : 0;
}

int32_t Staff::FindNextTonicBarBeat(int measure)
{
    if (!song)
        return 1;
    // The first walk counts the first bar line as 2 and skips bar lines before
    // the measure; the second, after the end of the chain, takes every bar line.
    for (int pass = 0; pass < 2; ++pass) {
        // Bar line n opens measure n + 1, hence the start at 2. For measure 3 the first bar line
        // counts as 2 and is skipped, and the second counts as 3 and is tested.
        int count = pass == 0 ? 2 : 1;
        const int from = pass == 0 ? measure : 1;
        for (StaffItem* item = firstItem; item; item = item->GetNext()) {
            if (item->kind != kStaffItemBar)
                continue;
            if (count++ < from)
                continue;
            KeyDefinition key;
            item->GetKeyDefinition(&key);
            // The chord is tested on the beat following the bar line's own beat number, and that
            // beat is also the result. If neither walk finds a tonic chord, the answer is beat 1.
            const int32_t after = Beat(item) + 1;
            if (song->IsTonicChordAtBeat(static_cast<int16_t>(after), key))
                return after;
        }
    }
    return 1;
}

} // namespace CantavoCore
