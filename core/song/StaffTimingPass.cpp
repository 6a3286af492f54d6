// The staff timing pass: see StaffTimingPass.h.

#include "core/song/StaffTimingPass.h"

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/music/Duration.h"
#include "core/music/KeyDefinition.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace CantavoCore {

namespace {

// Walks the staff's chain once and gives its items their time, beat, offset in the beat and
// measure number, from a clock kept for each voice. Run calls SetUp, Walk and Finish, then shifts
// the pickup. For each item Walk calls Step, which stores the context in force, places the item by
// the clock, applies the rule for its kind and only then refreshes the maxima over the voices. A
// note or rest alone in its chord takes the same steps through templates bound to its class,
// reading its fields directly. Clef, key, meter and accidentals in force live in the staff and
// change as the walk meets them.
constexpr int kRestManyMeasures = 195;

int BeatTicksOf(const MeterDefinition& meter) { return ValidMeterOr44(meter).BeatTicks(); }

// The rules' item class is a note's or a rest's alone in its own chord.
template <class Own>
constexpr bool kAlone = !std::is_same_v<Own, StaffItem>;

} // namespace

// ---- the voices' clock ---------------------------------------------------------------

[[gnu::always_inline]] inline void StaffTimingPass::VoiceClock::Advance(int voice, int64_t ticks, int beatTicks)
{
    // With 480 ticks to the beat, a voice at beat 2, offset 240 that moves 960 ticks reaches 1200,
    // which is two beats and 240 over: beat 4, offset 240.
    offset[voice] += ticks;
    if (offset[voice] >= beatTicks) {
        const int64_t beats = offset[voice] / beatTicks;
        offset[voice] %= beatTicks;
        beat[voice] = HeldBeat(beat[voice] + beats);
    }
}

[[gnu::always_inline]] inline void StaffTimingPass::VoiceClock::SetTime(int voice, int64_t ticks)
{
    // The time and the end time of a voice move together, because FillVoiceEnds adds a duration to
    // the end time and relies on it being the voice's present time.
    time[voice] = ticks;
    endTimes[voice] = static_cast<uint32_t>(ticks);
    placed |= 1u << voice;
}

// ---- the pass ------------------------------------------------------------------------

StaffTimingPass::StaffTimingPass(Staff& staff, int first, int last) : m_staff(staff), m_first(first), m_last(last) {}

int StaffTimingPass::VoiceOf(StaffItem* item) { return VoiceIndex(item->GetVoice()); }

// Voices outside the clock's arrays fall back to voice 1, so the result can index them without a
// further check.
int StaffTimingPass::VoiceIndex(int voice) { return voice >= 0 && voice < kVoices ? voice : 1; }

// Keeps pointers into the item, so later writes through them change the item itself; they hold
// only for the step in which they were read.
template <class Own>
void StaffTimingPass::ReadOwnFields(Own* own, Timed& timed)
{
    timed.own.item = own;
    timed.own.beatOffset = &own->beatOffset;
    timed.own.voiceEnds = own->VoiceEndsForWrite();
    timed.own.voice = own->voice;
    timed.own.alone = !own->nextInChord;
}

template <class Own>
bool StaffTimingPass::IsOwn(const Timed& timed, const StaffItem* member)
{
    // With a bound class the step handles one item only, so the member can be no other and the
    // comparison falls away at compile time.
    if constexpr (kAlone<Own>)
        return true;
    else
        return timed.IsOwn(member);
}

template <class Own>
bool StaffTimingPass::OwnAlone(const Timed& timed)
{
    if constexpr (kAlone<Own>)
        return true;
    else
        return timed.own.item && timed.own.alone;
}

template <class Own>
int16_t StaffTimingPass::KindOf(const Timed& timed)
{
    // The general case reads timed.kind, not the item's, because BeatOfHead may have replaced it
    // with the kind of a chord's first member.
    if constexpr (std::is_same_v<Own, StaffItemNote>)
        return kStaffItemNote;
    else if constexpr (std::is_same_v<Own, StaffItemRest>)
        return kStaffItemRest;
    else
        return timed.kind;
}

template <class Own>
Own* StaffTimingPass::Bound(StaffItem* item)
{
    // The cast is valid because Identify checks the exact type and Walk picks the class from that
    // result.
    return static_cast<Own*>(item);
}

template <class Own>
int StaffTimingPass::MemberVoice(const Timed& timed, StaffItem* member)
{
    return IsOwn<Own>(timed, member) ? VoiceIndex(timed.own.voice) : VoiceOf(member);
}

template <class Own>
StaffItem* StaffTimingPass::NextMember(const Timed& timed, StaffItem* member)
{
    // A lone item ends the chord loops here without its chord link being followed.
    return IsOwn<Own>(timed, member) && OwnAlone<Own>(timed) ? nullptr : member->GetNextInChord();
}

template <class Own>
int32_t StaffTimingPass::OffsetOf(const Timed& timed, StaffItem* member)
{
    return IsOwn<Own>(timed, member) ? *timed.own.beatOffset : member->GetBeatOffset();
}

template <class Own>
void StaffTimingPass::SetOffset(const Timed& timed, StaffItem* member, int64_t offset)
{
    if (IsOwn<Own>(timed, member))
        *timed.own.beatOffset = static_cast<int32_t>(offset);
    else
        member->SetBeatOffset(static_cast<int32_t>(offset));
}

template <class Own>
int32_t StaffTimingPass::DurationOf(Timed& timed, StaffItem* member)
{
    // Nothing the walk does between its two readings changes a length.
    if (!IsOwn<Own>(timed, member))
        return member->GetDurationTicks();
    // Read first when the voice ends are filled and again when the clock advances; the second
    // reading uses the kept value.
    if (!timed.own.durationRead) {
        timed.own.duration = Bound<Own>(member)->GetDurationTicks();
        timed.own.durationRead = true;
    }
    return timed.own.duration;
}

template <class Own>
void StaffTimingPass::FillVoiceEnds(Timed& timed, StaffItem* item)
{
    uint32_t* const times = m_clock.endTimes;
    if (!IsOwn<Own>(timed, item)) {
        item->FillVoiceArray(times, &m_lookback);
        return;
    }
    // The item heads its own chord: the head's voice is its own.
    const int voice = timed.own.voice >= 1 && timed.own.voice <= 8 ? timed.own.voice : 1;
    // The end is the voice's present time plus the duration, so this has to run before NoteOrRest
    // moves the clock; afterwards the duration would be counted twice.
    const uint32_t end = times[voice] + static_cast<uint32_t>(DurationOf<Own>(timed, item));
    ChordMembers::FillVoiceEndsAt(item, timed.own.voiceEnds, times, voice, end, m_clock.placed, &m_lookback);
}

void StaffTimingPass::Run()
{
    // Times change: a free-space walk starts again from the first item.
    m_staff.freeSpaceCursor = {};
    m_staff.freeSpaceIndex.built = false;
    m_staff.breakWalkCursor = {};
    // SetUp reads from the start item without a null test, so an empty staff has to leave here.
    if (!m_staff.firstItem)
        return;
    // The bar lines the pass drops leave the text anchors in one walk at
    // its end, not one walk each.
    const Staff::DeletionBatch dropped(m_staff);
    m_owner = m_staff.song;
    m_table = m_owner ? m_owner->beatTable : nullptr;
    // The first staff sets the tempo and meter at beat 0, while the active staff drives the beat
    // table during the walk; they may be different staves.
    m_firstStaff = m_owner && !m_owner->staves.empty() && m_owner->staves.front() == &m_staff;
    m_activeStaff = m_owner && m_owner->GetActiveStaff() == &m_staff;
    SetUp();
    if (m_table && m_activeStaff) {
        // Only a walk from the first item can claim that the items were passed in order; StepBeats
        // withdraws the claim when a chord's members do not follow one another in the chain.
        m_passed.inOrder = m_start == m_staff.firstItem;
        // The table is given the address of m_passed, which Walk keeps updating, so the walk has
        // to stay between this call and EndTimingPass.
        m_table->BeginTimingPass(&m_passed);
        Walk();
        m_table->EndTimingPass();
    } else {
        Walk();
    }
    Finish();
    // Comes after the walk, since the walk writes the offsets and beats that the shift adds to.
    m_staff.ShiftPickup(m_last, m_beatTicks);
}

void StaffTimingPass::SetUp()
{
    Staff& staff = m_staff;
    // Meter and clef looked up at m_first are replaced below by those stored on the start item,
    // because the walk begins there and not at m_first.
    staff.GetMeterAt(&staff.meter, m_first);
    staff.GetClefAt(&staff.clef, m_first);
    staff.GetKeyAt(&staff.key, m_first);
    staff.ResetAccidentalsToKeyInForce();

    // A start item that is no longer in the chain is never used.
    StaffItem* start = nullptr;
    // The start is looked for by address alone, so a stale pointer is compared but not followed. A
    // null timingStart skips the search and falls back to the first item.
    for (StaffItem* item = staff.firstItem; item && staff.timingStart; item = item->next)
        if (item == staff.timingStart) {
            start = item;
            break;
        }
    if (!start)
        start = staff.firstItem;
    staff.timingStart = start;
    m_start = start;
    m_measure = start->GetMeasureNumber();
    start->GetKeyDefinition(&staff.key);
    staff.meter = ValidMeterOr44(start->meterInForce);
    staff.clef = start->clefInForce;

    int b0 = BeatOf(start);
    staff.firstBeatInMeasure = 0;
    if (start->kind == kStaffItemBar) {
        // A bar line carries the number of the beat before it, so the music after it starts one
        // later: a bar line on beat 4 starts the voices at beat 5.
        b0 = HeldBeat(b0 + 1);
        staff.firstBeatInMeasure = static_cast<uint32_t>(b0);
    }
    for (int v = 0; v < kVoices; ++v) {
        m_clock.time[v] = start->GetTime();
        m_clock.endTimes[v] = static_cast<uint32_t>(m_clock.time[v]);
        m_clock.beat[v] = b0;
    }
    // A start later than time 0 counts all voices as placed; at time 0 a voice counts only once
    // SetTime has marked it.
    m_clock.placed = start->GetTime() != 0 ? ChordMembers::kEveryVoice : 0;
    staff.BuildKeySpelling(staff.key);
    if (m_firstStaff && !m_owner->AnyStaffHasShortFirstMeasure())
        staff.ComputePickupRemainder();
    for (int v = 0; v < 8; ++v)
        m_clock.offset[v] = staff.pickupRemainder;
    m_clock.offset[8] = 0;
    staff.highestVoice = 1;
    // From the first item a beat is a quarter until a time signature says otherwise; from a later
    // start the stored meter already tells its length.
    m_beatTicks = start == staff.firstItem ? kTicksPerQuarter : BeatTicksOf(staff.meter);
    staff.beatCount = 1;
    staff.timingWork = 0;
    if (m_table && m_firstStaff) {
        m_table->ApplyTempoAtBeat(m_owner->playback.tempoPeriod, 0, 2);
        m_table->ApplyMeterAtBeat(staff.meter, 0);
    }
    m_clock.ComputeMaxima();
    if (start->kind == kStaffItemBar)
        m_clock.RestartVoices(0, 7, m_clock.maxBeat);
    // Makes the first AfterItem compute the maxima afresh, and keeps the first note from taking
    // the shortcut that follows one voice.
    m_clockMoved = true;
}

void StaffTimingPass::SystemBreaks(StaffItem* x)
{
    // System breaks are set again by the layout pass where it breaks.
    if (!(x->flags & kItemSystemBreak))
        x->flags &= ~kItemSystemStart;
}

void StaffTimingPass::DoubledBarLines(StaffItem* x)
{
    // A bar line directly after a bar line is a leftover of an edit, unless
    // the first one stands in for a hidden filler.
    if (x->kind == kStaffItemBar && !(x->flags & kItemMeasureFiller)) {
        StaffItem* following = x->GetNext();
        // The later bar line goes, not x, so the walk's own place in the chain stays valid.
        if (following && following->kind == kStaffItemBar)
            m_staff.DeleteItem(following); // the one removal path clears every pointer to it
    }
}

void StaffTimingPass::Identify(Timed& timed)
{
    StaffItem* const x = timed.x;
    x->measureNumber = m_measure;
    // An item that is not its own chord's head leaves timed.own empty, and the step then goes
    // through the general calls.
    StaffItem* head = x->GetChordHead();
    if (head == x) {
        // The exact classes only: the fields read are theirs.
        if (x->kind == kStaffItemNote && typeid(*x) == typeid(StaffItemNote))
            ReadOwnFields(static_cast<StaffItemNote*>(x), timed);
        else if (x->kind == kStaffItemRest && typeid(*x) == typeid(StaffItemRest))
            ReadOwnFields(static_cast<StaffItemRest*>(x), timed);
    }
    timed.head = head;
}

template <class Own>
void StaffTimingPass::Context(Timed& timed)
{
    StaffItem* const x = timed.x;
    StaffItem* const head = timed.head;
    // Such an item's voice ends are filled below, all but the first.
    if (kAlone<Own> || timed.own.voiceEnds)
        timed.own.voiceEnds[0] = 0;
    else
        head->ClearVoiceArray();
    // Stored before ByKind runs, so a clef, key or time signature holds what was in force ahead of
    // it. A later pass that starts at that item reads this state and then applies the item's
    // change again.
    head->SetClefInForce(m_staff.clef);
    head->SetKeyDefinition(m_staff.key);
    head->meterInForce = m_staff.meter;
    if (m_activeStaff && m_table)
        StepBeats(x, head);
    timed.kind = head->kind;
    timed.v = MemberVoice<Own>(timed, head);
    m_staff.highestVoice = std::max<int32_t>(m_staff.highestVoice, timed.v);
}

template <class Own>
void StaffTimingPass::BeatOfHead(Timed& timed)
{
    StaffItem* head = timed.head;
    SetOffset<Own>(timed, head, m_clock.offset[timed.v]);
    const int16_t kind = KindOf<Own>(timed);
    // Symbols and performance directions keep the beat they already have instead of taking the
    // clock's.
    if (kind != kStaffItemSymbol && kind != kStaffItemPerformanceDirection)
        head->beatNumber = static_cast<int16_t>(m_clock.beat[timed.v]);
    timed.item = timed.x;
    // A head without a glyph takes its beat, offset and x from its first member. That member
    // becomes timed.item and its kind timed.kind, so the chord is then treated as a note or rest,
    // while timed.x remains the item the walk stands on.
    if (kind == kStaffItemChordHeadWithoutGlyph && head->HasNextInChord()) {
        StaffItem* member = head->GetNextInChord();
        timed.kind = member->kind;
        timed.v = VoiceOf(member);
        head->SetBeatOffset(static_cast<int32_t>(m_clock.offset[timed.v]));
        head->SetBeatNumber(static_cast<int16_t>(m_clock.beat[timed.v]));
        head->SetLayoutX(member->layoutX);
        member->SetBeatOffset(static_cast<int32_t>(m_clock.offset[timed.v]));
        member->SetBeatNumber(static_cast<int16_t>(m_clock.beat[timed.v]));
        timed.item = member;
    }
}

template <class Own>
void StaffTimingPass::Time(Timed& timed)
{
    // Every item's SetTime stores the time alone: the walk sets it in place.
    StaffItem* item = timed.item;
    const bool alone = IsOwn<Own>(timed, item) ? OwnAlone<Own>(timed) : !item->HasNextInChord();
    if (alone || (item->flags & kItemVisualOnly)) {
        item->time = static_cast<int32_t>(m_clock.time[timed.v]);
        // Set before the voice ends are filled, because that call is handed the lookback and needs
        // it to stand at this item.
        m_lookback.at = timed.x;
        FillVoiceEnds<Own>(timed, item);
    } else {
        // A chord starts when its latest voice is free.
        int64_t chordTime = 0;
        for (StaffItem* member = timed.head; member; member = NextMember<Own>(timed, member)) {
            const int mv = MemberVoice<Own>(timed, member);
            // With voice 1 free at 480 and voice 2 at 960, the chord starts at 960, and the second
            // loop moves voice 1 up to 960 as well.
            chordTime = std::max(chordTime, m_clock.time[mv]);
            m_staff.highestVoice = std::max<int32_t>(m_staff.highestVoice, mv);
        }
        for (StaffItem* member = timed.head; member; member = NextMember<Own>(timed, member)) {
            member->time = static_cast<int32_t>(chordTime);
            m_clock.SetTime(MemberVoice<Own>(timed, member), chordTime);
        }
        m_lookback.at = timed.x;
        FillVoiceEnds<Own>(timed, timed.head);
    }
    SetOffset<Own>(timed, item, m_clock.offset[timed.v]);
    if (item->beatNumber < 1)
        item->beatNumber = 1;
}

void StaffTimingPass::ClefOrKey(const Timed& timed)
{
    StaffItem* item = timed.item;
    // When voice 1 stands on a beat boundary, the sign belongs to the end of the beat before: with
    // the voice at beat 5, offset 0 it gets beat 4, as a bar line there would.
    item->beatNumber = static_cast<int16_t>(m_clock.offset[1] == 0 && item->beatNumber > 0
                                                ? HeldBeat(m_clock.beat[timed.v] - 1)
                                                : m_clock.beat[timed.v]);
    if (timed.kind == kStaffItemClef) {
        item->GetClef(&m_staff.clef);
    } else {
        // The key has to be in the staff before the two calls below, which build their tables from
        // it.
        item->GetKey(&m_staff.key);
        BuildKeySpelling();
        ResetAccidentals();
    }
}

void StaffTimingPass::TimeSignature(StaffItem* item)
{
    m_clockMoved = true;
    MeterDefinition read = m_staff.meter;
    item->GetMeter(&read);
    m_staff.meter = ValidMeterOr44(read);
    // A beat already begun is closed first: at beat 4, offset 240 the voices restart at beat 5,
    // and the signature itself gets beat 4.
    const int b = m_clock.maxOffset != 0 ? HeldBeat(m_clock.maxBeat + 1) : m_clock.maxBeat;
    m_clock.RestartVoices(1, 7, b);
    m_beatTicks = m_staff.meter.BeatTicks();
    item->beatNumber = static_cast<int16_t>(std::max(b, 1) - 1);
    item->SetBeatOffset(static_cast<int32_t>(m_clock.maxOffset));
    if (m_table && m_activeStaff) {
        // Recorded before the table is called, since the table was given m_passed at the start of
        // the walk.
        m_passed.rewrite = {item, m_passed.lowest, m_passed.highest};
        // A pass that starts at beat 1 or later has the table rewritten from this beat on; one
        // from the beginning just applies the meter there. Both use the beat after the signature,
        // where the voices go on.
        if (m_first >= 1)
            m_table->RewriteFromBeat(item->beatNumber + 1, m_staff.meter, true);
        else
            m_table->ApplyMeterAtBeat(m_staff.meter, item->beatNumber + 1, true);
    }
}

void StaffTimingPass::StepBeats(StaffItem* x, StaffItem* head)
{
    // The last step's item, and its chord once the walk leaves it, keep
    // their beats from here on.
    if (m_passed.item)
        m_passed.Pass(m_passed.item);
    m_passed.item = x;
    // Another member of the chord already being stepped changes only the last item; the chord is
    // passed once the walk reaches a different head.
    if (head == m_passed.step)
        return;
    if (m_passed.step)
        m_passed.PassChord(m_passed.step);
    m_passed.step = head;
    if (head != x) {
        m_passed.inOrder = false;
        return;
    }
    StaffItem* next = head->next;
    // If the chain ends first, next is null and differs from the member, so the loop returns
    // before it would follow next.
    for (StaffItem* member = head->GetNextInChord(); member; member = member->GetNextInChord(), next = next->next)
        if (member != next) {
            m_passed.inOrder = false;
            return;
        }
}

void StaffTimingPass::BarLine(const Timed& timed)
{
    StaffItem* item = timed.item;
    m_clockMoved = true;
    item->SetBeatOffset(static_cast<int32_t>(m_clock.offset[timed.v]));
    // After four full beats the clock stands at beat 5, offset 0, and the bar line gets 4. Within
    // an unfinished beat it keeps the clock's beat.
    item->beatNumber =
        static_cast<int16_t>(m_clock.maxBeat != 0 && m_clock.maxOffset == 0 ? m_clock.maxBeat - 1 : m_clock.maxBeat);
    // A courtesy bar line at a system start closes no measure.
    if (item->flags & kItemSystemHeader) {
        item->SetTime(static_cast<int32_t>(m_clock.time[1]));
        // Leaves the voices, the accidentals and the measure count as they were; m_clockMoved
        // stays set, so AfterItem recomputes the maxima.
        return;
    }
    int nextBeat = m_clock.maxBeat;
    if (m_clock.maxOffset != 0) {
        // Voice 1 is rounded up along with nextBeat, because the place of the first beat is worked
        // out from it below.
        m_clock.beat[1] = HeldBeat(m_clock.beat[1] + 1);
        nextBeat = HeldBeat(m_clock.maxBeat + 1);
    }
    // A bar line before the staff's first note or rest (a start repeat at
    // the top of a tune) closes no measure: it opens the first, and the
    // first bar line after the music places the pickup and numbers the
    // measures.
    const bool leading = !m_seenNoteOrRest && m_start == m_staff.firstItem && !item->HasNumberingStart();
    if (m_staff.firstBeatInMeasure == 0 && !leading) {
        const int n = m_staff.meter.beatsPerMeasure;
        // In 4/4 a pickup of one quarter leaves voice 1 at beat 2, so the music starts on beat 4 -
        // 2 + 2 = 4. A full measure leaves it at 5, past the meter, and gives 1; so does a place
        // beyond the meter, as when voice 1 is still at beat 1.
        const int place = n - m_clock.beat[1] + 2;
        m_staff.firstBeatInMeasure = static_cast<uint32_t>(m_clock.beat[1] > n || place > n ? 1 : place);
        if (m_owner)
            m_owner->timing.firstBeatInMeasure = static_cast<int32_t>(m_staff.firstBeatInMeasure);
        if (item->HasNumberingStart())
            m_measure = item->GetNumberingStart();
        else if (m_measure < 3)
            m_measure = 2;
    }
    if (!m_seenNoteOrRest && item->beatNumber == 1)
        item->beatNumber = 0;
    // Tested again for the bar lines that skip the block above, so a numbering start takes effect
    // wherever it stands.
    if (item->HasNumberingStart())
        m_measure = item->GetNumberingStart();
    item->measureNumber = m_measure;
    m_clock.RestartVoices(1, 7, nextBeat);
    // The maxima follow from the restart: no walk over the voices after it.
    m_clock.MaximaAfterRestart(nextBeat);
    m_clockMoved = false;
    if (!leading)
        ++m_measure;
    // Accidentals hold to the end of their measure.
    ResetAccidentals();
    if (m_table)
        m_table->MarkMeasureStart(nextBeat);
}

template <class Own>
void StaffTimingPass::NoteOrRest(Timed& timed)
{
    StaffItem* const item = timed.item;
    StaffItem* const head = timed.head;
    const int v = timed.v;
    // Where the maxima stand and this item moves its one voice alone, they
    // follow that voice.
    bool followMaxima = !m_clockMoved && v < 8 && IsOwn<Own>(timed, item) && OwnAlone<Own>(timed);
    // The voice's place is kept before anything below moves it, because FollowVoice compares the
    // new place with this one.
    const int beatBefore = m_clock.beat[v];
    const int64_t offsetBefore = m_clock.offset[v];
    m_clockMoved = true;
    const bool visualOnly = (item->flags & kItemVisualOnly) != 0;
    if (m_clock.beat[v] == 0 && !visualOnly)
        m_clock.beat[v] = 1;
    // A note or rest alone heading its chord holds this beat already: the
    // head's beat set from its voice and held to 1 by Time.
    if constexpr (!kAlone<Own>)
        item->SetBeatNumber(static_cast<int16_t>(m_clock.beat[v]));
    if (KindOf<Own>(timed) == kStaffItemNote && !visualOnly) {
        // A note alone in its chord takes the staff's accidentals itself.
        if (IsOwn<Own>(timed, item) && OwnAlone<Own>(timed))
            static_cast<StaffItemNote*>(item)->StaffItemNote::SetGeometry(m_staff.accidentalState);
        else
            item->SetGeometryForChord(m_staff.accidentalState);
        // The note is asked before its accidental is stored; the other way round it would be
        // measured against its own. Storing it lets later notes of the measure see it.
        if (const int shown = Bound<Own>(item)->NeedsAccidental(&m_staff))
            m_staff.SetAccidentalState(Bound<Own>(item)->GetPitch(), static_cast<uint8_t>(shown));
    }
    // A grace note has its time and beat but uses up none, so the clock stays put; it still counts
    // as the first music.
    if (Bound<Own>(item)->IsGrace()) {
        m_seenNoteOrRest = true;
        return;
    }
    if (item->itemCode == kRestManyMeasures && KindOf<Own>(timed) == kStaffItemRest)
        m_measure += std::max(item->GetRestMeasureCount() - 1, 0);
    // Reached when the first music is not in voice 1, or is visual only, so voice 1 was not raised
    // to beat 1 above. All these voices move at once, and following a single one would leave the
    // maxima wrong.
    if (!m_seenNoteOrRest && m_clock.beat[1] == 0) {
        m_clock.RestartVoices(0, 7, 1);
        item->SetBeatOffset(0);
        followMaxima = false;
    }
    m_seenNoteOrRest = true;
    for (StaffItem* member = item; member; member = NextMember<Own>(timed, member)) {
        const int mv = MemberVoice<Own>(timed, member);
        // The first member whose voice has a previous beat decides where the chord stands; if none
        // has one, the head keeps the beat it was given earlier.
        if (m_clock.PreviousBeat(mv) != 0) {
            head->beatNumber = static_cast<int16_t>(m_clock.beat[mv]);
            SetOffset<Own>(timed, head, m_clock.offset[mv]);
            break;
        }
    }
    uint32_t chordVoices = 0;
    for (StaffItem* member = head; member; member = NextMember<Own>(timed, member)) {
        const int y = MemberVoice<Own>(timed, member);
        chordVoices |= 1u << y;
        const int64_t duration = DurationOf<Own>(timed, member);
        m_clock.SetTime(y, m_clock.time[y] + duration);
        if (member->kind == kStaffItemChordHeadWithoutGlyph) {
            member->beatNumber = static_cast<int16_t>(m_clock.beat[v]);
            SetOffset<Own>(timed, member, m_clock.offset[v]);
        } else {
            const int beat = head->beatNumber;
            const int64_t offset = OffsetOf<Own>(timed, head);
            // Members' voices are brought to the head's beat before they advance by their own
            // durations. With 480 ticks to the beat and a chord on beat 2, a half note takes its
            // voice to beat 4 and a quarter takes its own to beat 3.
            m_clock.beat[y] = beat;
            member->beatNumber = static_cast<int16_t>(beat);
            m_clock.offset[y] = offset;
            SetOffset<Own>(timed, member, offset);
            m_clock.SetPreviousBeat(y, beat);
        }
        m_clock.Advance(y, duration, m_beatTicks);
    }
    m_clock.KeepPreviousBeats(chordVoices);
    // If FollowVoice cannot carry the maxima on from this one voice, the flag stays set and
    // AfterItem walks over all voices.
    if (followMaxima)
        m_clockMoved = !m_clock.FollowVoice(v, beatBefore, offsetBefore);
}

template <class Own>
bool StaffTimingPass::AfterItem(const Timed& timed)
{
    StaffItem* const x = timed.x;
    // Items that move no voice leave the maxima as they were.
    if (m_clockMoved) {
        m_clock.ComputeMaxima();
        m_clockMoved = false;
    }
    if (!kAlone<Own> && x->kind == kStaffItemBar)
        m_clock.RestartAtLatest();
    if (m_clock.maxBeat > m_staff.beatCount)
        m_staff.beatCount = m_clock.maxBeat - 1;
    // A sign without members is no voice's last note or rest.
    if (OwnAlone<Own>(timed))
        m_lookback.PassedAlone(x, timed.own.voice);
    else if (IsNoteOrRestKind(x->kind) || x->GetNextInChord())
        m_lookback.Passed(x);
    // The item that reaches m_last is still timed in full; the walk stops after it.
    return x->beatNumber < m_last;
}

template <class Own>
void StaffTimingPass::ByKind(Timed& timed)
{
    if constexpr (kAlone<Own>) {
        NoteOrRest<Own>(timed);
    } else {
        StaffItem* item = timed.item;
        switch (timed.kind) {
        case kStaffItemNote:
        case kStaffItemRest:
            NoteOrRest<Own>(timed);
            break;
        case kStaffItemSymbol:
        case kStaffItemPerformanceDirection:
            break;
        case kStaffItemClef:
        case kStaffItemKeySignature:
            ClefOrKey(timed);
            break;
        case kStaffItemTimeSignature:
            TimeSignature(item);
            break;
        case kStaffItemBar:
            BarLine(timed);
            break;
        default:
            // Other kinds are placed one beat before the latest voice, and stay where they are
            // while the clock is still at beat 0.
            if (m_clock.maxBeat != 0)
                item->beatNumber = static_cast<int16_t>(m_clock.maxBeat - 1);
            item->SetBeatOffset(static_cast<int32_t>(m_clock.maxOffset));
            break;
        }
    }
}

template <class Own>
bool StaffTimingPass::Step(Timed& timed)
{
    // The order is fixed: Context finds the voice, BeatOfHead may change the item and its kind,
    // Time needs both, and ByKind moves the clock that AfterItem reads.
    Context<Own>(timed);
    BeatOfHead<Own>(timed);
    Time<Own>(timed);
    ByKind<Own>(timed);
    return AfterItem<Own>(timed);
}

void StaffTimingPass::Walk()
{
    for (StaffItem* x = m_start; x;) {
        PrefetchChainAhead(m_staff, x);
        BeatOf(x);
        m_lastTimed = x;
        SystemBreaks(x);
        // Runs before the walk reads its next link, so a bar line dropped here is not visited.
        DoubledBarLines(x);
        Timed timed;
        timed.x = x;
        Identify(timed);
        // A note or rest alone heading its own chord (the usual item) takes
        // the rules as its class's own.
        bool goOn;
        if (!timed.own.item || !timed.own.alone)
            goOn = Step<StaffItem>(timed);
        else if (x->kind == kStaffItemNote)
            goOn = Step<StaffItemNote>(timed);
        else
            goOn = Step<StaffItemRest>(timed);
        if (!goOn)
            break;
        // A note or rest that heads its own chord goes on to its own next.
        x = timed.own.item ? x->next : x->GetNext();
    }
}

void StaffTimingPass::KeepKeyTables()
{
    // Bar lines reset the accidentals again and again under the same key, so the tables are worked
    // out only when the key differs from the one they were made for.
    if (m_keyTables.kept && m_keyTables.key == m_staff.key)
        return;
    m_keyTables.key = m_staff.key;
    Staff::ResetAccidentalTable(m_keyTables.key, m_keyTables.accidentals.data());
    Staff::ComputeKeySpelling(m_keyTables.key, m_keyTables.spelling);
    m_keyTables.kept = true;
}

void StaffTimingPass::ResetAccidentals()
{
    KeepKeyTables();
    // Entry 0 stands for no step and is left alone, as the reset leaves it.
    AccidentalTable& state = m_staff.accidentalState;
    std::memcpy(state.data() + 1, m_keyTables.accidentals.data() + 1, state.size() - 1);
}

void StaffTimingPass::BuildKeySpelling()
{
    KeepKeyTables();
    std::memcpy(m_staff.keySpelling, m_keyTables.spelling, sizeof m_staff.keySpelling);
    // Both copies start alike, but SetAccidentalState then changes only spelling, so keySpelling
    // keeps what the key alone gives.
    std::memcpy(m_staff.spelling, m_keyTables.spelling, sizeof m_staff.spelling);
}

void StaffTimingPass::Finish()
{
    Staff& staff = m_staff;
    // If the last timed item's voice ends inside a beat, that beat counts as well, up to kMaxBeat.
    if (m_lastTimed && m_clock.offset[VoiceOf(m_lastTimed)] != 0)
        staff.beatCount = std::min(staff.beatCount + 1, kMaxBeat);
    if (staff.beatCount == 0)
        staff.beatCount = 1;
    // Still 0 when the walk met no bar line that closes music; the staff then starts on beat 1.
    if (staff.firstBeatInMeasure == 0)
        staff.firstBeatInMeasure = 1;
    if (m_owner) {
        m_owner->timing.timingMaximum =
            std::max<int32_t>(m_owner->timing.timingMaximum, static_cast<int32_t>(staff.pickupRemainder));
        const auto own = static_cast<int32_t>(staff.firstBeatInMeasure);
        // A song value of 1 gives way to whatever this staff has; a higher one gives way only to a
        // smaller: 4 becomes 3 for a staff with 3, while 3 stays for a staff with 4.
        if (m_owner->timing.firstBeatInMeasure == 1 ||
            (own < m_owner->timing.firstBeatInMeasure && m_owner->timing.firstBeatInMeasure > 1))
            m_owner->timing.firstBeatInMeasure = own;
    }
}

} // namespace CantavoCore
