// The staff layout pass: the items of one staff go onto the song's shared
// grid of beats. Notes and rests stand at their beats or in proportion inside
// them, signs and bar lines take their width, and wherever an item needs more
// room than the grid gives, the grid is pushed right from that beat on, so
// that laying out every staff in turn leaves room for all of them.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace CantavoCore {

namespace {

constexpr uint32_t kFlagVisualOnly = 1u << 23;
constexpr int16_t kKindChordHeadWithoutGlyph = 16;
constexpr int kRestManyMeasures = 195;
constexpr int kVoices = 9;

int ClampInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// An item's voice, beat offset and next chord member; a note's read from
// its fields, which its class's accessors return, as the walk asks them of
// every note.
int VoiceFieldOf(StaffItemNote* note) { return note->voice; }
int VoiceFieldOf(StaffItem* item) { return item->GetVoice(); }
int BeatOffsetOf(StaffItemNote* note) { return note->beatOffset; }
int BeatOffsetOf(StaffItem* item) { return item->GetBeatOffset(); }
StaffItem* NextInChordOf(StaffItemNote* note) { return note->nextInChord; }
StaffItem* NextInChordOf(StaffItem* item) { return item->GetNextInChord(); }
// Whether a note is a grace note, as StaffItemNote::IsGrace tells; its time
// and its beat's length in ticks, as the base class gives them to a note.
bool GraceOf(StaffItemNote* note) { return note->graceMode != 0 && (note->flags & kItemGrace); }
bool GraceOf(StaffItem* item) { return item->IsGrace(); }
int32_t TimeOf(StaffItemNote* note) { return note->time; }
int32_t TimeOf(StaffItem* item) { return item->GetTime(); }
int32_t BeatTicksOf(StaffItemNote* note) { return note->meterInForce.BeatTicks(); }
int32_t BeatTicksOf(StaffItem* item) { return item->GetBeatTicks(); }

// Item is the note class for a note, whose fields the overloads above read
// and whose other accessors are called through the class itself, which no
// other derives from, not looked up in its table of virtual functions.
template <class Item>
int VoiceOf(Item* item)
{
    const int v = VoiceFieldOf(item);
    return v < 1 ? 1 : v > 8 ? 8 : v;
}

// An item's place alone: SetLayoutXOnly, which no item class overrides,
// written out, as the walk sets the place of every note several times.
void SetPlace(StaffItem* item, int32_t x) { item->layoutX = x; }

bool IsHeaderSignKind(int16_t kind)
{
    return kind == kStaffItemClef || kind == kStaffItemKeySignature || kind == kStaffItemTimeSignature;
}

constexpr double kLatestShare = 7.0 / 8;
// The blank a key signature's width leaves after its last sign.
constexpr int kKeyTrailingRoom = 10;

// A note under which a syllable stands, as the walk met it: where it will
// stand once the beats are final and the room its word takes after it.
struct SyllableMark {
    int beat = 0;
    int offset = 0;       // inside the beat, in ticks
    int beatTicks = 1;
    int widthsAfter = 0;  // the staff's notes and rests after it in the beat
    int room = -1;        // none while below 0
};

// The working state of one pass over a staff.
struct LayoutWalk {
    LayoutWalk(Staff* onStaff, Song* ofSong) : staff(onStaff), song(ofSong), grid(ofSong->beatTable) {}
    Staff* staff;
    Song* song;
    BeatTable* grid;
    int x[kVoices] = {};
    bool met[kVoices] = {};
    StaffItem* lastNote = nullptr;        // the last note or rest placed
    StaffItem* spacedSinceNote = nullptr; // the last sign with width placed after it
    int keyEnd = -1;                      // where the key signature just placed ends, else below 0
    int keySpace = 0;                     // the space it took before the beat after it
    int keySpaceBeat = 0;
    int leadIn = 0;                       // W: widths after the last bar line, before its first note
    bool afterBar = false;
    int pendingShift1 = 0;
    bool firstNotePlaced = false;
    bool seenNoteOrBar = false;
    SyllableMark lastSyllable[kVoices];
    // The staff's spacing facts, and the item after the chord being placed
    // with the room of the chord it starts, found by its first note measured.
    NoteWidthWalk widths;
    // How many beats the grid held at the walk's last growth: it never
    // shrinks, so a beat within them needs no growing.
    int beatsHeld = 0;
    // The staff's accidentals as its last walk worked them out stand: each
    // note's sign is read as kept, and the staff's table, which only the
    // reindexing after the breaking reads next and it sets it anew, is left.
    bool accidentalsWalked = false;
    ClefDefinition clef;
    KeyDefinition key;
    MeterDefinition meter;

    int Pos(int beat) const { return grid->GetBeatPosition(beat); }
    // A beat's width factor: its record's where the grid holds it, else the
    // table's answer, which grows the grid to it.
    int WidthFactor(int beat)
    {
        if (beat >= 0 && static_cast<size_t>(beat) < grid->records.size())
            return grid->records[static_cast<size_t>(beat)].widthPerMille;
        return grid->GetBeatWidthFactor(beat);
    }

    // Grows the grid to hold the beat and the one after it, as
    // BeatTable::EnsureBeats, which leaves a grid that holds them as it is.
    void Ensure(int beat)
    {
        if (beat < 0 || std::min(beat + 2, BeatTable::kMaxRecords) > beatsHeld)
            beatsHeld = grid->EnsureBeats(beat);
    }
    // Moves the grid from the beat on by dx, pinning the beat.
    void Push(int beat, int dx)
    {
        Ensure(beat);
        grid->FixBeatPosition(beat, dx);
    }
    // Pushes the beat right until it stands at x at least.
    void PushTo(int beat, int x) { PushFrom(beat, Pos(beat), x); }
    // The same for a beat known to stand at `at`.
    void PushFrom(int beat, int at, int x)
    {
        if (at < x)
            Push(beat, x - at);
    }
    int MaxX() const
    {
        int m = 0;
        for (int v = 1; v < kVoices; ++v)
            m = std::max(m, x[v]);
        return m;
    }
    // Voice 0 apart, as in RaiseAll below.
    void SetAll(int value)
    {
        x[0] = value;
        for (int v = 1; v < kVoices; ++v)
            x[v] = value;
    }
    // Every voice starts at `at` at the earliest. Voices 1 to 8 go as one
    // block of eight, which the compiler takes a vector at a time.
    void RaiseAll(int at)
    {
        x[0] = std::max(x[0], at);
        for (int v = 1; v < kVoices; ++v)
            x[v] = std::max(x[v], at);
    }
    void ResetAccidentals()
    {
        if (!accidentalsWalked)
            Staff::ResetAccidentalTable(key, staff->accidentalState.data());
    }

    void TakeContext(StaffItem* item)
    {
        item->clefInForce = clef;
        item->SetKeyDefinition(key);
        item->meterInForce = meter;
    }

    // A note inside its beat stands in the end in proportion to its offset
    // across the room the beat leaves free of the notes from it on (the
    // placement at final beat positions): the beats' room grows, never the
    // notes' own distance alone.
    int64_t FinalX(const SyllableMark& m) const
    {
        if (m.offset <= 0)
            return Pos(m.beat);
        const double share = static_cast<double>(m.offset) / m.beatTicks;
        return Pos(m.beat) + static_cast<int64_t>(share * (Pos(m.beat + 1) - Pos(m.beat) - m.widthsAfter - 4));
    }
    // Widens the mark's beat until its word and `after` more fit before the
    // next beat; the note inside the beat moves on by its share.
    void MakeRoomAfterWord(const SyllableMark& m, int after)
    {
        const double need = static_cast<double>(m.room) + after;
        // A note late in its beat (past a dotted sixteenth's thirty-second)
        // would widen the beat without bound.
        const double share = m.offset > 0 ? std::min(static_cast<double>(m.offset) / m.beatTicks, kLatestShare) : 0.0;
        const double beatRoom = (need - share * (m.widthsAfter + 4)) / (1 - share);
        PushTo(m.beat + 1, ClampInt(Pos(m.beat) + static_cast<int64_t>(std::ceil(beatRoom))));
    }
    // The item's width; a note's the way CalculateWidth gives it, read
    // against `widths`.
    int32_t WidthOf(StaffItem* item)
    {
        return item->kind == kStaffItemNote ? static_cast<StaffItemNote*>(item)->CalculateWidthBefore(widths)
                                            : item->CalculateWidth();
    }
    // The walk's next item: the one after the item's chord, as its notes'
    // widths found it when they measured.
    StaffItem* NextAfter(StaffItem* item)
    {
        if (widths.after) {
            // A note's head as GetChordHead gives it, read where it is set.
            StaffItem* head = item->kind == kStaffItemNote
                                  ? (static_cast<StaffItemNote*>(item)->chordHead
                                         ? static_cast<StaffItemNote*>(item)->chordHead
                                         : static_cast<StaffItemNote*>(item)->GetChordHead())
                                  : item->GetChordHead();
            if (widths.after == head)
                return widths.following;
        }
        // A bar line, whose class keeps the chain's own links, is mostly
        // followed by a note, which takes room: the search's first step.
        if (item->kind == kStaffItemBar && item->next && item->next->kind == kStaffItemNote)
            return item->next;
        return item->NextSpacedItem();
    }
    void KeepSyllablesApart(StaffItem* p, int v, int room);
    int RoomBeforeBar(StaffItem* bar);
    template <class Item>
    void PlaceNoteOrRest(Item* p, int v);
    void PlaceSign(StaffItem* p, int ownBeatTicks);
};

// The note or rest before the item (PreviousNoteOrRest): for a chord's head
// note, mostly the item just before it or the one before its bar line, read
// here. The signs and bar lines stepped back over are items of the base
// kind, whose previous item is their own link; a glyphless head, a note by
// its class, takes the general path.
[[gnu::always_inline]] inline StaffItem* PreviousNoteOrRestOf(StaffItem* item)
{
    if (item->kind == kStaffItemNote) {
        const auto* note = static_cast<const StaffItemNote*>(item);
        if (note->chordHead == note) {
            for (StaffItem* before = note->previous; before && before->kind != kKindChordHeadWithoutGlyph;
                 before = before->previous)
                if (IsNoteOrRestKind(before->kind))
                    return before;
        }
    }
    return item->PreviousNoteOrRest();
}

// The chord's syllable room in the relayout `pass`: -1 when no syllable
// stands under it.
int SyllableRoom(StaffItem* p, uint32_t pass)
{
    int room = -1;
    for (StaffItem* member = p; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote) {
            const auto* note = static_cast<const StaffItemNote*>(member);
            if (const NoteRareFields& rare = note->Rare(); rare.lyricRoomPass == pass)
                room = std::max(room, rare.lyricRoom);
        }
    return room;
}

// The widths of the staff's notes and rests after the note in its beat,
// which the placement inside the beat counts off the beat's room.
int WidthsAfterInBeat(StaffItem* p)
{
    int64_t sum = 0;
    for (StaffItem* item = p->NextSpacedItem(); item && item->beatNumber == p->beatNumber; item = item->NextSpacedItem())
        if (IsNoteOrRestKind(item->kind))
            sum += item->CalculateWidth();
    return ClampInt(sum);
}

// Moves the beats apart until the word under the voice's syllable before
// ends a space before this one's; lyrics widen their measures where the
// notes alone would stand closer.
void LayoutWalk::KeepSyllablesApart(StaffItem* p, int v, int room)
{
    SyllableMark mark;
    mark.beat = p->beatNumber;
    mark.offset = std::max(p->GetBeatOffset(), 0);
    mark.beatTicks = std::max<int>(p->GetBeatTicks(), 1);
    mark.widthsAfter = mark.offset > 0 ? WidthsAfterInBeat(p) : 0;
    mark.room = room;
    const SyllableMark& last = lastSyllable[v];
    if (last.room >= 0 && mark.beat > 0) {
        const int b = mark.beat;
        if (last.beat == b && mark.offset > last.offset) {
            // Both inside one beat: the distance between them is their
            // shares of the beat's room.
            const double beatRoom =
                (static_cast<double>(last.room) * mark.beatTicks + static_cast<double>(mark.offset) * mark.widthsAfter -
                 static_cast<double>(last.offset) * last.widthsAfter) /
                    (mark.offset - last.offset) +
                4;
            PushTo(b + 1, ClampInt(Pos(b) + static_cast<int64_t>(std::ceil(beatRoom))));
        } else if (last.beat < b) {
            if (mark.offset == 0 && last.beat + 1 == b) {
                MakeRoomAfterWord(last, 0);
            } else {
                const int64_t target = FinalX(last) + last.room;
                if (mark.offset == 0) {
                    PushTo(b, ClampInt(target));
                } else if (target > Pos(b)) {
                    const double share = static_cast<double>(mark.offset) / mark.beatTicks;
                    PushTo(b + 1, ClampInt(Pos(b) + static_cast<int64_t>(std::ceil((target - Pos(b)) / share)) +
                                           mark.widthsAfter + 4));
                }
            }
        }
    }
    lastSyllable[v] = mark;
}

// The words under the measure's last syllables end before the bar line:
// where the bar line may stand at the earliest.
int LayoutWalk::RoomBeforeBar(StaffItem* bar)
{
    int at = 0;
    for (const SyllableMark& mark : lastSyllable) {
        if (mark.room < 0)
            continue;
        if (mark.beat == bar->beatNumber)
            MakeRoomAfterWord(mark, bar->CalculateWidth());
        else if (mark.beat < bar->beatNumber)
            at = std::max(at, ClampInt(FinalX(mark) + mark.room));
    }
    return at;
}

// Item as for VoiceOf.
template <class Item>
void LayoutWalk::PlaceNoteOrRest(Item* p, int v)
{
    const int off = BeatOffsetOf(p);
    const int b = p->beatNumber;
    const bool grace = GraceOf(p);
    const int32_t time = TimeOf(p);
    if (!grace && song->layout.lyricRoomClaimed)
        if (const int room = SyllableRoom(p, song->layout.lyricRoomPass); room >= 0)
            KeepSyllablesApart(p, v, room);

    // A key signature leaves a little room after its last sign, less than
    // the accidentals of the note after it need to stand clear of it; after
    // a bar line the key's space before the beat grows by the rest, as the
    // final placement sets the bar line and key that far before the beat.
    if (!grace && p->kind == kStaffItemNote && keyEnd >= 0 && spacedSinceNote
        && spacedSinceNote->kind == kStaffItemKeySignature) {
        int signs = 0, heads = 0;
        static_cast<StaffItemNote*>(p)->ChordLeftRoom(&signs, &heads);
        const int have = off == 0 && b > 0 ? std::max(x[v], Pos(b)) : x[v];
        if (const int extra = keyEnd + signs - kKeyTrailingRoom - have; extra > 0) {
            x[v] += extra;
            if (afterBar) {
                leadIn += extra;
                grid->NoteKeySpace(keySpaceBeat, keySpace + extra);
            }
        }
    }
    if (afterBar && !grace) {
        if (leadIn > grid->GetLeadInWidth(b))
            grid->SetBeatLeadIn(b, leadIn);
    }

    // A user offset on a beat: right shifts this voice, left moves the grid.
    int u = 0;
    if (off == 0 && !grace) {
        // Most songs have no user offsets at all.
        u = song->layout.keyedOffsets.empty() ? 0 : song->GetKeyedValue(time);
        if (u > 0) {
            x[v] += u;
        } else if (u < 0) {
            if (!grid->IsBeatFixed(b)) {
                const int target = b < 2 ? 40 : Pos(b) + u;
                if (b >= 2 && target < Pos(b - 1) + 10) {
                    u = Pos(b - 1) - Pos(b) + 12;
                    song->SetKeyedValue(time, u);
                }
            }
            if (spacedSinceNote && spacedSinceNote->layoutX + spacedSinceNote->GetDrawWidth() > u + x[1]) {
                // The music would run into the sign before it: the offset goes.
                song->EraseKeyedValue(time);
                u = 0;
                p->SetX(0);
            } else if (u != 0) {
                grid->AddExtraSpace(b, u);
            }
            if (u != 0) {
                for (int& each : x)
                    each += u;
                Push(b, u);
            }
        }
        if (v != 1)
            pendingShift1 += u;
    }

    SetPlace(p, x[v]);
    if (grace) {
        SetPlace(p, x[v] + p->GetX());
        leadIn += WidthOf(p) + p->GetX();
    }

    if (p->kind == kStaffItemNote) {
        // The spelling the check leaves on the staff is kept either way.
        auto* note = static_cast<StaffItemNote*>(p);
        if (const int shown = accidentalsWalked ? note->NeedsAccidentalAsWalked(staff) : note->NeedsAccidental(staff))
            staff->SetAccidentalState(note->GetPitch(), static_cast<uint8_t>(shown));
    }
    if (p->layoutX < 0) {
        SetPlace(p, 0);
        p->SetX(0);
    }

    const int beatTicks = std::max<int>(BeatTicksOf(p), 1);
    // The note's width as measured below for the room it needs in its
    // beat: nothing it depends on changes before the advance, which takes it.
    std::optional<int32_t> measured;
    if (!grace && off == 0 && b > 0) {
        Ensure(b);
        grid->AddBeatFlags(b, kBeatFixed);
        StaffItem* before = PreviousNoteOrRestOf(p);
        if (before && (before->flags & kFlagVisualOnly) && before->itemCode == kRestManyMeasures)
            Push(b, x[v] - Pos(b));
        if (const int at = Pos(b); at < x[v]) {
            Push(b, x[v] - at);
        } else if (at > x[v]) {
            x[v] = at;
            SetPlace(p, x[v]);
        }
    } else if (!firstNotePlaced) {
        Ensure(1);
        grid->AddBeatFlags(1, kBeatFixed);
        PushTo(1, x[v]);
        x[v] += static_cast<int>(static_cast<int64_t>(song->GetBeatWidthForActiveMeter()) * off / beatTicks);
        SetPlace(p, x[v]);
    } else {
        const int f = p->layoutX - Pos(b);
        const int32_t width = WidthOf(p);
        if (p->kind == kStaffItemNote)
            measured = width;
        int64_t needed = off != 0 ? p->layoutX + static_cast<int64_t>(std::trunc(f * (static_cast<double>(beatTicks) / off - 1)))
                                  : static_cast<int64_t>(p->layoutX) + width;
        needed = std::max<int64_t>(needed, static_cast<int64_t>(x[v]) + width);
        const int next = Pos(b + 1);
        bool moved = false;
        if (needed > next && !p->NextBarBeforeNote()) {
            Push(b + 1, ClampInt(needed - next));
            moved = true;
        }
        if (u != 0 && !p->NextNoteOrRest()) {
            grid->AddExtraSpace(b + 1, u);
            moved = true;
        }
        // Left as it was, the beat after stands where it was read.
        if (moved)
            PushTo(b + 1, x[v]);
        else
            PushFrom(b + 1, next, x[v]);
    }

    // Advance: every voice starts at the note at the earliest, and each
    // member's voice after the member.
    const int at = std::max(p->layoutX, 0);
    SetPlace(p, at);
    RaiseAll(at);
    const int pv = VoiceOf(p);
    met[pv] = true;
    SetPlace(p, at);
    x[pv] = at + (measured ? *measured : WidthOf(p));
    // The walk gave the note itself its context before placing it.
    for (StaffItem* member = NextInChordOf(p); member; member = member->GetNextInChord()) {
        TakeContext(member);
        const int mv = VoiceOf(member);
        met[mv] = true;
        SetPlace(member, at);
        x[mv] = at + WidthOf(member);
    }
    lastNote = p;
    spacedSinceNote = nullptr;
    // Grace notes after a bar line are part of the next note's lead-in.
    if (!grace)
        afterBar = false;
    firstNotePlaced = true;
    seenNoteOrBar = true;
}

void LayoutWalk::PlaceSign(StaffItem* p, int ownBeatTicks)
{
    const int b = p->beatNumber;
    const bool bar = p->kind == kStaffItemBar;
    if (bar)
        p->SetX(0);
    int at = std::max(MaxX(), 0);
    if (bar && song->layout.lyricRoomClaimed)
        at = std::max(at, RoomBeforeBar(p));
    SetPlace(p, at);
    int width = p->CalculateWidth();
    if (!seenNoteOrBar && IsHeaderSignKind(p->kind)) {
        // Every staff's music starts at the same place: the leading signs
        // take the widest of their kind over the song.
        width = p->kind == kStaffItemClef            ? song->GetMaxClefWidth()
                : p->kind == kStaffItemKeySignature  ? song->GetMaxKeySignatureWidth()
                                                     : song->GetMaxTimeSignatureWidth();
    }
    const int offset = p->GetPrevious() ? p->GetX() : 0;
    // Signs take the place after the farthest voice, which the next item
    // then starts from.
    SetAll(at + offset + width);
    keyEnd = p->kind == kStaffItemKeySignature ? at + offset + width : -1;
    if (afterBar)
        leadIn += width + p->GetX();
    if (bar)
        ResetAccidentals();

    switch (p->kind) {
    case kStaffItemClef:
        p->GetClef(&clef);
        if (afterBar)
            grid->NoteClefSpace(b + 1, p->GetX() + width);
        break;
    case kStaffItemKeySignature:
        p->GetKey(&key);
        ResetAccidentals();
        if (afterBar) {
            keySpace = p->GetX() + width;
            keySpaceBeat = b + 1;
            grid->NoteKeySpace(keySpaceBeat, keySpace);
        }
        break;
    case kStaffItemTimeSignature:
        p->GetMeter(&meter);
        if (staff == song->activeStaff)
            grid->ApplyMeterAtBeat(meter, b + 1);
        if (afterBar)
            grid->NoteMeterSpace(b + 1, p->GetX() + width);
        break;
    case kStaffItemBar:
        if (p->GetBeatOffset() == 0) {
            if (ownBeatTicks != ValidMeterOr44(meter).BeatTicks())
                grid->SetBeatValue(b, ValidMeterOr44(meter).beatValueIn64ths);
        } else {
            grid->AddBeatFlags(b, kBeatBarInside);
            // A measure that ends inside its beat ends there in time too:
            // the beat lasts up to the bar line, and the next measure starts
            // at once instead of after the rest of the beat.
            const int offset = p->GetBeatOffset();
            if (staff == song->activeStaff && offset > 0 && offset % kTicksPerSixtyFourth == 0 &&
                offset < ValidMeterOr44(meter).BeatTicks())
                grid->SetBeatValue(b, offset / kTicksPerSixtyFourth);
            const int excess = Pos(b + 1) - x[1] - width;
            if (excess > 0)
                Push(b + 1, -excess);
        }
        SetAll(x[1]);
        afterBar = true;
        leadIn = 0;
        seenNoteOrBar = true;
        break;
    default:
        break;
    }
    if (!IsNoteOrRestKind(p->kind))
        spacedSinceNote = p;
}

} // namespace

void Staff::Layout() { LayoutRange(0, Song::kWholeRange); }

void Staff::LayoutRange(int /*first*/, int last)
{
    if (!firstItem || !song || !song->beatTable)
        return;
    if (!timingStart)
        timingStart = firstItem;
    const bool accidentalsWalked = WalkedAccidentalsStand();
    if (!accidentalsWalked)
        accidentalState.fill(0);
    StaffItem* start = timingStart;
    const bool fromFirst = start == firstItem;

    LayoutWalk walk(this, song);
    walk.accidentalsWalked = accidentalsWalked;
    walk.SetAll(fromFirst ? start->GetX() : start->layoutX);
    walk.clef = start->clefInForce;
    walk.key = start->keyInForce;
    walk.meter = start->meterInForce;
    // Signs before the start item were placed by an earlier pass.
    walk.seenNoteOrBar = !fromFirst;
    if (start == lastItem)
        return;

    // The walk pushes the grid beat after beat: the table applies the
    // shifts of the later beats once, at the end.
    const BeatTable::DeferredShifts deferred(song->beatTable);

    StaffItem* placed = nullptr;
    for (StaffItem* item = start; item; item = walk.NextAfter(item)) {
        walk.widths.after = nullptr;
        PrefetchChainAhead(*this, item);
        // Only a start flag can be cleared: most items carry neither.
        if (item != start && (item->flags & (kItemSystemStart | kItemPageStart)))
            item->ResolveFlag16And17();
        item->perMille = walk.WidthFactor(std::max<int>(item->beatNumber, 0));
        if (item->layoutX < 0 && !item->GetPrevious()) {
            SetPlace(item, 0);
            item->SetX(0);
        }
        StaffItem* p = item;
        int v = 1;
        if (item->kind == kKindChordHeadWithoutGlyph && item->GetNextInChord()) {
            p = item->GetNextInChord();
            v = VoiceOf(p);
        } else {
            v = p->kind == kStaffItemNote ? VoiceFieldOf(static_cast<StaffItemNote*>(p)) : p->GetVoice();
            if (v == 1) {
                walk.x[1] = std::max(walk.x[1] + walk.pendingShift1, 0);
                walk.pendingShift1 = 0;
            }
            v = std::clamp(v, 1, 8);
        }
        const bool noteOrRest = IsNoteOrRestKind(p->kind) && !(p->flags & kFlagVisualOnly);
        // A bar line's own beat length, before the running meter is copied in.
        const int ownBeatTicks = noteOrRest ? 0 : p->GetBeatTicks();
        walk.TakeContext(p);
        if (noteOrRest && p->kind == kStaffItemNote)
            walk.PlaceNoteOrRest(static_cast<StaffItemNote*>(p), v);
        else if (noteOrRest)
            walk.PlaceNoteOrRest(p, v);
        else if (p->HasWidth())
            walk.PlaceSign(p, ownBeatTicks);
        placed = p;
        if (item->beatNumber > last)
            break;
    }

    if (placed) {
        const int b = placed->beatNumber;
        if (placed->kind == kStaffItemBar) {
            walk.PushTo(b + 1, walk.x[1] + placed->CalculateWidth());
        } else if (IsNoteOrRestKind(placed->kind)) {
            const int beatValue = std::max<int>(ValidMeterOr44(walk.meter).beatValueIn64ths, 1);
            const int n = placed->GetDurationUnits();
            const int beats = std::max(1, (n + beatValue - 1) / beatValue);
            StaffItem* lastMember = placed;
            while (lastMember->GetNextInChord())
                lastMember = lastMember->GetNextInChord();
            walk.PushTo(b + beats, walk.x[VoiceOf(lastMember)]);
        } else if (b == 0) {
            walk.PushTo(1, walk.x[1]);
        }
    }

    // Voice numbers close their gaps only on a pass over the whole staff:
    // a partial pass has not seen the voices used before its start.
    if (fromFirst) {
        int used = 0;
        for (int v = 1; v <= 8; ++v)
            used += walk.met[v] ? 1 : 0;
        for (int k = 1; k <= 8; ++k) {
            if (k >= used || walk.met[k])
                continue;
            for (StaffItem* item = firstItem; item; item = item->GetNext())
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    if (IsNoteOrRestKind(member->kind) && member->GetVoice() > k)
                        member->SetVoice(member->GetVoice() - 1);
        }
    }
}

} // namespace CantavoCore
