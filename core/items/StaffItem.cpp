/*
 * Holds what the items of a staff share: the chain they hang in, the fields copied with them,
 * their label, and a default answer for each virtual operation defined here. Items are linked by
 * next and previous, while a chord hangs off one item of that chain through GetNextInChord, so the
 * searches start from the chord head and look at members separately. Frame, label and drag state
 * sit in a marks record that is read through Marks and written through EditMarks or SetMark. The
 * item owns its label and frees it, but not its neighbours or chord members, which have to be
 * deleted through DeleteChain or DeleteFollowingItems. The defaults describe a lone item without
 * pitch, duration or beams, so that walks can ask any item the same questions without testing its
 * class.
 */
#include "core/items/StaffItem.h"

#include "core/items/signs/StaffItemLabel.h"
#include "core/items/RecordPool.h"
#include "core/items/Tuplet.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <memory>

namespace CantavoCore {

namespace {
// Kept as a double so that ScaleByDuration divides without dropping the fraction.
constexpr double kTicksPerQuarter = 15120.0;
} // namespace

StaffItem::StaffItem()
{
    keyInForce.scale = 1;
    keyInForce.keySignature = 0;
}

// The size is ignored because a pool slot is made to hold exactly one StaffItemMarks. A larger
// class derived from it would not fit and would need an operator of its own.
void* StaffItemMarks::operator new([[maybe_unused]] std::size_t size) { return RecordPool<StaffItemMarks>::Take(); }

// The memory goes back on the pool's free list for the next record and is not returned to the
// system.
void StaffItemMarks::operator delete(void* record) noexcept { RecordPool<StaffItemMarks>::Give(record); }

// Frees the label alone. Neighbours still point at this item afterwards, so it has to be out of
// its chain, or the chain has to be going with it. Testing for a marks record first keeps an item
// that has none from touching one here.
StaffItem::~StaffItem()
{
    if (HasMarks()) {
        delete EditMarks().label;
        // The record outlives this body for a moment, so it is left without a pointer to the freed
        // label.
        EditMarks().label = nullptr;
    }
}

// ---- non-virtual helpers ------------------------------------------------------

void StaffItem::SetBeatNumber(int16_t beat)
{
    // Beats count from 1 here: 0 and negative values are stored as 1. SetBeatNumberUnchecked
    // stores whatever it is given.
    beatNumber = beat < 1 ? 1 : beat;
}

// Null for an item that is not on a staff, as a copy on a clipboard may be, so callers test the
// result.
Song* StaffItem::GetSong() const
{
    return staff ? staff->song : nullptr;
}

bool StaffItem::Select()
{
    const bool wasSelected = (flags & kItemSelected) != 0;
    flags |= kItemSelected;
    // The staff is told even if the item was selected already; the return value lets the caller
    // see whether anything changed.
    if (staff)
        staff->MarkSelection();
    return wasSelected;
}

StaffItem* StaffItem::CloneUnlinked(const StaffItem* item)
{
    if (!item)
        return nullptr;
    StaffItem* copy = item->Duplicate();
    if (copy) {
        // The links are cleared again here, so the result stands alone whatever a subclass's
        // Duplicate leaves in them.
        copy->next = nullptr;
        copy->previous = nullptr;
    }
    return copy;
}

void StaffItem::DeleteChain(StaffItem* first)
{
    if (!first)
        return;
    // The order matters: both calls work from the pointers of first, so it is deleted last.
    first->DeleteFollowingItems();
    first->DeleteChordMembers();
    delete first;
}

void StaffItem::DeleteFollowingItems()
{
    // Inside a staff the staff deletes them, so that its ends, its count
    // and its pointers into the chain stay right.
    if (staff && staff->ContainsItem(this)) {
        staff->DeleteItemsAfter(this);
        return;
    }
    // A chain of its own (a clipboard's) owns its items' chord members too.
    StaffItem* item = next;
    // Cut before the loop, so that this item does not point at freed items while the rest are
    // deleted.
    next = nullptr;
    while (item) {
        // The link is read before the delete, since the item is gone afterwards. Chord members go
        // first because the destructor does not free them.
        StaffItem* following = item->next;
        item->DeleteChordMembers();
        delete item;
        item = following;
    }
}

bool StaffItem::IntersectsRect(const Platform::CGRect& rect) const
{
    // Only the origin of the frame is tested, not its area: a frame that reaches into the
    // rectangle from an origin outside it gives false.
    const double x = Marks().frame.origin.x;
    const double y = Marks().frame.origin.y;
    return Platform::RectContainsPoint(rect, x, y);
}

void StaffItem::GetKeyDefinition(KeyDefinition* out) const
{
    if (out)
        *out = keyInForce;
}

bool StaffItem::IsKeyTonic()
{
    if (kind != kStaffItemNote)
        return false;
    const int pitch = GetPitch();
    KeyDefinition key;
    GetKeyDefinition(&key);
    const int tonic = GetKeyTonic(&key);
    // A pitch or tonic of zero or less means there is nothing to compare, so both are turned away
    // before PitchSlot sees them.
    if (pitch <= 0 || tonic <= 0)
        return false;
    const int pc = PitchSlot(pitch);
    // Slots are compared instead of pitches, so the note need not have the very number of the
    // tonic. The slot of the tonic plus 31 is accepted as well.
    return pc == PitchSlot(tonic) || pc == PitchSlot(tonic + 31);
}

void StaffItem::ReportError(uint32_t message)
{
    // Without a staff or a song there is nowhere to show the message, and it is dropped.
    if (Song* song = GetSong())
        song->ShowErrorAtBeat(beatNumber, message);
}

FontRef StaffItem::GetLabelFont() const
{
    // An item off a staff gets no font even if it has a label. On a staff the label's own font
    // comes before the song's.
    if (!staff)
        return nullptr;
    if (Marks().label)
        return Marks().label->font;
    Song* song = GetSong();
    return song ? song->GetLabelFont() : nullptr;
}

void StaffItem::ReadLabel(const uint8_t* record, uint32_t length)
{
    // A record too short for a label leaves the item as it was; a second
    // label record replaces the first label, which the item frees.
    auto* newLabel = new StaffItemLabel(this);
    if (!newLabel->ReadRecord(record, length)) {
        delete newLabel;
        return;
    }
    SetLabel(newLabel);
}

void StaffItem::DeleteLabel()
{
    // Deleting null does nothing, so an item without a label needs no test. The pointer has to be
    // cleared right after, or the destructor would free the label a second time.
    delete Marks().label;
    SetMark(&StaffItemMarks::label, nullptr);
}

void StaffItem::SetLabel(StaffItemLabel* newLabel)
{
    // The item takes ownership of newLabel. The second test covers being handed the label it
    // already holds, which must not be freed and then kept.
    if (Marks().label && Marks().label != newLabel)
        delete Marks().label;
    SetMark(&StaffItemMarks::label, newLabel);
}

void StaffItem::SetLabelKind(uint32_t labelKind)
{
    if (!Marks().label)
        return;
    Marks().label->kind = labelKind;
    // The answer is reset along with the kind, even if the kind given is the one the label already
    // had.
    Marks().label->chosenAnswer = 0;
}

uint32_t StaffItem::GetLabelKind() const
{
    return Marks().label ? Marks().label->kind : 0;
}

void StaffItem::UpdateLabelSize()
{
    if (Marks().label)
        Marks().label->Measure();
}

float StaffItem::GetGlyphScale() const
{
    const Platform::CGSize size = ItemServices::GlyphPageSize(glyph);
    // A missing glyph has no page: no scale rather than a division by zero.
    if (size.height == 0)
        return 0.0f;
    // Scales the glyph's page to a height of 12: a page 24 high gives 0.5, one 6 high gives 2.
    return static_cast<float>(12.0 / size.height);
}

void StaffItem::CopyBaseFieldsFrom(const StaffItem& other)
{
    // The links are copied too, so a caller that wants a separate item has to clear them, as
    // Duplicate does. The staff is copied as well, so a copy can name a staff whose chain does not
    // contain it; DeleteFollowingItems asks ContainsItem for that reason.
    next = other.next;
    previous = other.previous;
    kind = other.kind;
    staff = other.staff;
    itemCode = other.itemCode;
    beatNumber = other.beatNumber;
    flags = other.flags;
    glyph = other.glyph;
    horizontalOffset = other.horizontalOffset;
    width = other.width;
    frameWidth = other.frameWidth;
    frameHeight = other.frameHeight;
    systemHeight = other.systemHeight;
    alternateBits = other.alternateBits;
    inSegment = other.inSegment;
    systemIndex = other.systemIndex;
    measureNumber = other.measureNumber;
    perMille = other.perMille;
    layoutX = other.layoutX;
    // The label stays the caller's.
    if (other.HasMarks() || HasMarks()) {
        StaffItemLabel* const ownLabel = Marks().label;
        // This assigns the whole record, including the other item's label pointer. Without putting
        // the own label back, two items would own one label and both would free it.
        EditMarks() = other.Marks();
        EditMarks().label = ownLabel;
    }
    time = other.time;
    keyInForce = other.keyInForce;
    clefInForce = other.clefInForce;
    meterInForce = other.meterInForce;
}

void StaffItem::SetFrame(double x, double y, double w, double h)
{
    // The frame is kept twice, as two corners and as a rectangle, and both must change together:
    // IntersectsRect reads the first, MouseDown and FillFrameByDifference the second. For x 10, y
    // 20, w 30 and h 5 the far corner is 40, 25.
    StaffItemMarks& own = EditMarks();
    own.frame.origin = Point2D{static_cast<float>(x), static_cast<float>(y)};
    own.frame.corner = Point2D{static_cast<float>(x + w), static_cast<float>(y + h)};
    own.frameRect = Platform::MakeCGRect(x, y, w, h);
}

// ---- navigation ------------------------------------------------------------------

StaffItem* StaffItem::NextNoteOrRest()
{
    // Starting from the chord head lets any member ask, since it is the head whose links are
    // followed. The kind tested is that of the item in the chain, not of the members hanging from
    // it.
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext())
        if (IsNoteOrRestKind(item->kind))
            return item;
    return nullptr;
}

StaffItem* StaffItem::PreviousNoteOrRest()
{
    for (StaffItem* item = GetChordHead()->GetPrevious(); item; item = item->GetPrevious())
        if (IsNoteOrRestKind(item->kind))
            return item;
    return nullptr;
}

// Passes over notes and rests on the way, unlike NextBarBeforeNote, which gives up at the first of
// them.
StaffItem* StaffItem::NextBar()
{
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            return item;
    return nullptr;
}

StaffItem* StaffItem::NextBarBeforeNote()
{
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar)
            return item;
        if (IsNoteOrRestKind(item->kind))
            return nullptr;
    }
    return nullptr;
}

// The counterpart of NextBarBeforeNote: here a bar ends the search with null and a note or rest is
// the result.
StaffItem* StaffItem::NextNoteOrRestInMeasure()
{
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar)
            return nullptr;
        if (IsNoteOrRestKind(item->kind))
            return item;
    }
    return nullptr;
}

StaffItem* StaffItem::PreviousBar()
{
    for (StaffItem* item = GetChordHead()->GetPrevious(); item; item = item->GetPrevious())
        if (item->kind == kStaffItemBar)
            return item;
    return nullptr;
}

StaffItem* StaffItem::PreviousSpacedItem()
{
    // Asks HasWidth rather than reading width, so a subclass can decide for itself whether it
    // takes up space.
    for (StaffItem* item = GetChordHead()->GetPrevious(); item; item = item->GetPrevious())
        if (item->HasWidth())
            return item;
    return nullptr;
}

StaffItem* StaffItem::NextSpacedItem()
{
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext())
        if (item->HasWidth())
            return item;
    return nullptr;
}

StaffItem* StaffItem::PreviousSpacedNonHeaderItem()
{
    // Items flagged as system header are passed over even when they have a width.
    for (StaffItem* item = GetChordHead()->GetPrevious(); item; item = item->GetPrevious())
        if (item->HasWidth() && !(item->flags & kItemSystemHeader))
            return item;
    return nullptr;
}

StaffItem* StaffItem::NextItemWithNotes()
{
    // Counts over the whole chord, so an item whose notes are further down its chord can be found
    // too.
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext())
        if (item->CountNotesInChord() > 0)
            return item;
    return nullptr;
}

bool StaffItem::IsFirstNoteOrRestInMeasure()
{
    for (StaffItem* item = GetChordHead()->GetPrevious(); item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar)
            return true;
        if (IsNoteOrRestKind(item->kind))
            return false;
    }
    // The start of the chain serves as the start of a measure. The item's own kind is not tested,
    // so a clef before the first note gets true as well.
    return true;
}

bool StaffItem::IsLastBeforeBar()
{
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar)
            return true;
        if (IsNoteOrRestKind(item->kind))
            return false;
    }
    // The end of the chain serves as a bar, so the last note of an unfinished measure gets true.
    return true;
}

int32_t StaffItem::GetChordDurationTicks()
{
    // Counts from this item down the chord, not from the head; asked of a later member, it leaves
    // out the ones before it.
    int32_t longest = GetDurationTicks();
    for (StaffItem* member = GetNextInChord(); member; member = member->GetNextInChord()) {
        const int32_t ticks = member->GetDurationTicks();
        if (ticks > longest)
            longest = ticks;
    }
    return longest;
}

// Grace notes take no time of their own in the measure, whatever duration they carry.
int32_t StaffItem::GetMeasuredTicks() { return IsGrace() ? 0 : GetDurationTicks(); }

StaffItem* StaffItem::FindVoiceNoteAfterBeat(int16_t beat)
{
    const int voice = GetVoice();
    StaffItem* result = nullptr;
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext()) {
        // The search writes to the items it passes: a negative beat number becomes 0 for good.
        if (item->beatNumber < 0)
            item->beatNumber = 0;
        if (item->beatNumber <= beat)
            continue;
        bool metNote = false;
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote)
                continue;
            metNote = true;
            // The result is the item in the chain, not the member that matched. A match must have
            // a beat offset of 0 and this item's voice.
            if (member->GetBeatOffset() == 0 && member->GetVoice() == voice)
                result = item;
        }
        // The first chord with a note after the beat settles it, so null can mean that this chord
        // has no match while later ones do.
        if (metNote)
            break;
    }
    return result;
}

StaffItem* StaffItem::FindJoiningItemInVoice()
{
    const int voice = GetVoice();
    StaffItem* predecessor = PreviousNoteInVoice();
    if (!predecessor)
        return nullptr;
    // The tolerance is a sixteenth of this item's length: 15120 ticks give 945. Lengths under 16
    // give 0, and then nothing joins.
    const uint32_t limit = static_cast<uint32_t>(GetDurationTicks() / 16);
    for (StaffItem* member = predecessor->GetChordHead(); member; member = member->GetNextInChord()) {
        if (member->GetVoice() != voice || !IsNoteOrRestKind(member->kind))
            continue;
        const int32_t end = member->GetTime() + member->GetDurationTicks();
        // The unsigned comparison checks both ends at once. A member that ends after this item
        // starts gives a negative gap, which wraps to a huge number and fails. With a limit of
        // 945, a gap of 0 or 944 passes and one of 945 does not.
        if (static_cast<uint32_t>(GetTime() - end) < limit)
            return member;
    }
    return nullptr;
}

// The forward counterpart of FindJoiningItemInVoice: looks for a note of the voice that starts at
// the end of this item or less than a sixteenth of its length later. Rests do not count and do not
// stop the walk.
StaffItem* StaffItem::FindFollowingNoteInVoice()
{
    const int voice = GetVoice();
    const int32_t end = GetTime() + GetDurationTicks();
    const uint32_t limit = static_cast<uint32_t>(GetDurationTicks() / 16);
    for (StaffItem* item = GetChordHead()->GetNext(); item; item = item->GetNext()) {
        bool chordHasVoiceNote = false;
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote || member->GetVoice() != voice)
                continue;
            chordHasVoiceNote = true;
            if (static_cast<uint32_t>(member->GetTime() - end) < limit)
                return member;
        }
        // The first chord with a note of the voice decides; if that note starts too early or too
        // late, later ones are not tried.
        if (chordHasVoiceNote)
            return nullptr;
    }
    return nullptr;
}

StaffItem* StaffItem::NextItemOnSameBeat()
{
    // The walk begins at this item itself, so it can be its own result.
    for (StaffItem* item = this; item; item = item->GetNext()) {
        if (item->beatNumber < 0)
            item->beatNumber = 0;
        // The first item on a later beat ends the walk, and is returned only if it is a grace
        // note.
        if (item->beatNumber > beatNumber)
            return item->IsGrace() ? item : nullptr;
        // On the same beat an item must have a computed width, must not start earlier than this
        // one, and must be either a grace note or neither note nor rest.
        if (item->beatNumber == beatNumber && item->CalculateWidth() != 0 &&
            item->GetTime() >= GetTime() && (!item->IsNoteOrRest() || item->IsGrace()))
            return item;
    }
    return nullptr;
}

// ---- shared pieces of the classes -------------------------------------------------

bool StaffItem::DragLabel(double dx, double dy)
{
    // Moves the label only after MouseDown has hit it and set labelDrag. False tells the caller
    // that the drag was not for the label.
    if (!Marks().labelDrag || !Marks().label)
        return false;
    Marks().label->MoveBy(dx, dy);
    return true;
}

void StaffItem::FillFrameByDifference(Platform::DrawingContext* context)
{
    if (!context)
        return;
    // Saving and restoring the state keeps the blend mode and fill colour from carrying over into
    // whatever is drawn next.
    context->SaveState();
    context->SetBlendMode(Platform::BlendMode::Difference);
    context->SetFillRGBA(0, 0, 0, 1);
    context->FillRect(Marks().frameRect);
    context->RestoreState();
}

void StaffItem::DrawLabel(Platform::DrawingContext* context)
{
    if (Marks().label)
        Marks().label->Draw(context);
}

void StaffItem::CopyLabelFrom(const StaffItem& from)
{
    // The label is cloned with this item as its owner, so each item frees its own. Unlike
    // SetLabel, this does not free a label already held; Duplicate calls it on a new item that has
    // none.
    SetMark(&StaffItemMarks::label, from.Marks().label ? from.Marks().label->Clone(this) : nullptr);
}

ChunkedBuffer* StaffItem::WriteLabelRecord(ChunkedBuffer* chunk)
{
    return Marks().label ? Marks().label->WriteRecord(chunk) : chunk;
}

// Writes what follows an item's own record, in a fixed order: tuplet, label, then the other chord
// members. Each step returns the buffer to go on writing in, which has to be passed to the next.
ChunkedBuffer* StaffItem::WriteChordRecordTail(ChunkedBuffer* chunk, const Tuplet* tuplet)
{
    if (tuplet)
        chunk = tuplet->WriteRecord(chunk);
    chunk = WriteLabelRecord(chunk);
    // Only the head writes the members. If members did so too, those after them would be written
    // more than once.
    if (GetChordHead() != this)
        return chunk;
    // A null buffer stops the loop, and members that are neither notes nor rests are left out.
    for (StaffItem* member = GetNextInChord(); member && chunk; member = member->GetNextInChord())
        if (IsNoteOrRestKind(member->kind))
            chunk = member->WriteRecord(chunk);
    return chunk;
}

// ---- the table of virtual operations ----------------------------------------------

void StaffItem::SetStaff(Staff* newStaff) { staff = newStaff; }
void StaffItem::Draw(Platform::DrawingContext*, float, Staff*) {}
void StaffItem::DrawAgain(Platform::DrawingContext*, float, Staff*) {}
// The length in quarter notes times n: 7560 ticks is half a quarter, so n of 40 gives 20. The base
// has no duration and gets 0.
float StaffItem::ScaleByDuration(int n)
{
    return static_cast<float>(n * (GetDurationTicks() / kTicksPerQuarter));
}
int32_t StaffItem::CalculateWidth() { return 0; }
int32_t StaffItem::CalculateChordWidth() { return 0; }
bool StaffItem::IsOrdinaryItem() { return true; }

// The base fields bring the original's links with them, so these are cleared before the copy is
// handed out. The label comes last, as a clone, because CopyBaseFieldsFrom leaves it out.
StaffItem* StaffItem::Duplicate() const
{
    auto* copy = new StaffItem;
    copy->CopyBaseFieldsFrom(*this);
    copy->next = nullptr;
    copy->previous = nullptr;
    copy->CopyLabelFrom(*this);
    return copy;
}

StaffItem* StaffItem::Copy() const { return Duplicate(); }
// Null for an item that is not selected, so callers have to test the result.
StaffItem* StaffItem::CopySelected() const { return (flags & kItemSelected) ? Duplicate() : nullptr; }
void StaffItem::SetTupletRatio(RhythmWord) {}
void StaffItem::GetTupletRatio(RhythmWord*) {}
bool StaffItem::IsSameTupletRatio(const RhythmWord&) { return false; }
StaffItem* StaffItem::GetNext() const { return next; }
StaffItem* StaffItem::GetPrevious() const { return previous; }
// The base is a chord of one: this null ends loops over members after the item itself, and
// GetChordHead returning the item lets the searches start from it.
StaffItem* StaffItem::GetNextInChord() const { return nullptr; }
void StaffItem::SetNextInChord(StaffItem*) {}
void StaffItem::ArrangeChord(Staff*) {}
void StaffItem::MatchBeamStemDirection(Staff*) {}
void StaffItem::RemoveFromChord(StaffItem*) {}
bool StaffItem::RepairBeamStart() { return false; }
bool StaffItem::HasBeamEnd() { return false; }
bool StaffItem::ChordHasBeamStart() { return false; }
bool StaffItem::ChordHasBeamEnd() { return false; }
bool StaffItem::ChordHasBeam() { return false; }
bool StaffItem::ChordHasBeamWithStem(int) { return false; }
void StaffItem::DrawStemAndFlags(Platform::DrawingContext*, int, StaffItem*) {}
void StaffItem::DrawSlur(Platform::DrawingContext*, StaffItem*) {}
void StaffItem::RandomChordNote() {}
void StaffItem::RandomChordNoteSpelled() {}
bool StaffItem::ChordHasSlurStartFlag() { return false; }
void StaffItem::MoveBy(float, float) {}
int32_t StaffItem::SetDurationFromTicks(int32_t) { return 0; }
int32_t StaffItem::SetDurationAtMostTicks(int32_t) { return 0; }
StaffItem* StaffItem::GetPrimaryItem() { return nullptr; }
int StaffItem::GetChordVoice() { return 0; }
void StaffItem::JoinChord(StaffItem*) {}
void StaffItem::AddToChord(StaffItem*) {}
StaffItem* StaffItem::GetChordHead() { return this; }
void StaffItem::SetChordHead(StaffItem*) {}
StaffItem* StaffItem::DuplicateRest() { return nullptr; }
// The cast keeps the bits, so a code above 32767 reads as negative in itemCode: 65535 becomes -1.
void StaffItem::SetDurationCodeForChord(uint16_t code) { itemCode = static_cast<int16_t>(code); }
void StaffItem::SetGlyphForDuration() {}
void StaffItem::SetTieForwardByte() {}
void StaffItem::ClearSlurFlags() {}
// Items without a voice of their own count as voice 1, and FindChordMemberByVoice agrees by
// returning the item for 1 and null for other voices.
int StaffItem::GetVoice() { return 1; }
void StaffItem::SetVoice(int) {}
void StaffItem::SetTieForwardValue(uint8_t) {}
void StaffItem::SetTiedBackward(bool) {}
void StaffItem::SetBlueRingMark() {}
void StaffItem::SetRedEllipseMark() {}
void StaffItem::SetArticulationBits(uint16_t) {}
void StaffItem::ClearArticulationBits(uint16_t) {}
void StaffItem::SetBeamLevelBits(uint8_t) {}
void StaffItem::SetDurationCode(uint16_t code) { itemCode = static_cast<int16_t>(code); }
void StaffItem::SetMeasureCount(int) {}
int StaffItem::GetRestBarCount() { return 0; }
int StaffItem::GetDurationUnits() { return 0; }
uint16_t StaffItem::GetDurationCode() { return 0; }
int StaffItem::GetDurationType() { return 0; }
bool StaffItem::IsTuplet() { return false; }
int32_t StaffItem::GetDurationTicks() { return 0; }
// The beat value counts sixty-fourths: 16 of them make a quarter-note beat, 8 an eighth.
int32_t StaffItem::GetBeatTicks() { return meterInForce.beatValueIn64ths * kTicksPerSixtyFourth; }
int StaffItem::GetBeatValueIn64ths() { return meterInForce.beatValueIn64ths; }
int32_t StaffItem::GetTiedDurationTicks() { return 0; }
StaffItem* StaffItem::FindChordMemberByVoice(int voice) { return voice == 1 ? this : nullptr; }

StaffItem* StaffItem::FindNextByVoice(int voice)
{
    for (StaffItem* item = GetNext(); item; item = item->GetNext()) {
        // GetVoice is 1 by default, so a search for voice 1 can stop at an item that is no note.
        if (item->GetVoice() == voice)
            return item;
        if (item->IsNoteOrRest())
            if (StaffItem* found = item->FindNextByVoice(voice))
                return found;
    }
    return nullptr;
}

void StaffItem::SetKey(const KeyDefinition&) {}
void StaffItem::SetClef(const ClefDefinition&) {}
void StaffItem::SetMeter(const MeterDefinition&) {}
bool StaffItem::IsTiedForward() { return false; }
// An item without ties is the end of its own chain, so this gives the item and not null, unlike
// LastNoteOfTie.
StaffItem* StaffItem::GetLastTiedNote() { return this; }
bool StaffItem::IsSlurMiddle() { return false; }
bool StaffItem::IsTiedBackward() { return false; }
void StaffItem::ClearTies() {}
void StaffItem::ClearTieBackward() {}
void StaffItem::ClearTieForward() {}
void StaffItem::SetTieForwardForChord() {}
void StaffItem::SetTieForward() {}
void StaffItem::ClearTieForwardForChord() {}
void StaffItem::SetTiedBackwardForChord() {}
void StaffItem::SetTiedBackwardIfPreviousTies() {}
bool StaffItem::IsTriplet() { return false; }
void StaffItem::SetPitch(int32_t) {}
int32_t StaffItem::GetNullPitch() { return 0; }
int StaffItem::GetHeadOffset() { return 0; }
int StaffItem::GetAccidentalOffset() { return 0; }
float StaffItem::GetBeatLength() { return 0.0f; }
int32_t StaffItem::GetPitch() { return 0; }
int StaffItem::GetNoteNumber() { return 0; }
int32_t StaffItem::GetPitchCode() { return 0; }
void StaffItem::SetInChord(uint8_t) {}
void StaffItem::UnifyChordDuration() {}
void StaffItem::TopMemberToVoiceOne() {}
void StaffItem::SetKeyAndWidth(const KeyDefinition&) {}
void StaffItem::ClearHiddenFlag() { flags &= ~static_cast<uint32_t>(kItemHidden); }
bool StaffItem::SelectChord() { return Select(); }
bool StaffItem::IsAnySelected() { return (flags & kItemSelected) != 0; }
StaffItem* StaffItem::FirstSelected() { return (flags & kItemSelected) ? this : nullptr; }
StaffItem* StaffItem::FirstNoteInChord() { return nullptr; }
int StaffItem::CountNotesInChord() { return 0; }
bool StaffItem::IsSlurSelected() { return false; }
void StaffItem::Deselect() { flags &= ~static_cast<uint32_t>(kItemSelected); }
void StaffItem::DeselectChord() { Deselect(); }
void StaffItem::DeselectChordExcept(StaffItem* item)
{
    // Null as the item to spare matches nothing, so this item is deselected.
    if (item != this)
        Deselect();
}
void StaffItem::SetAlternatePitch(int16_t) {}
bool StaffItem::FitsDuration(int32_t) { return false; }
int32_t StaffItem::ChangeChordDuration(int32_t) { return 0; }

// Picks the setter by direction: from 15120 ticks, a wish for 22680 goes to SetDurationFromTicks
// and one for 7560 to SetDurationAtMostTicks. An equal length changes nothing and returns 0.
int32_t StaffItem::ChangeDuration(int32_t ticks)
{
    const int32_t current = GetDurationTicks();
    if (current < ticks)
        return SetDurationFromTicks(ticks);
    if (current > ticks)
        return SetDurationAtMostTicks(ticks);
    return 0;
}

void StaffItem::SetDurationCodeFromTicks(int32_t) {}
void StaffItem::SetTieDirection(int) {}
void StaffItem::InvalidateHeadRect() {}
int32_t StaffItem::GetBeatOffset() { return 0; }
void StaffItem::SetBeatOffset(int32_t) {}
// Lets in the zero and negative beats that SetBeatNumber would raise to 1; FindVoiceNoteAfterBeat
// and NextItemOnSameBeat turn negative ones into 0 when they pass them.
void StaffItem::SetBeatNumberUnchecked(int16_t beat) { beatNumber = beat; }
int StaffItem::ComputeStaffPositionForClef(int) { return 0; }
int StaffItem::ComputeStaffPosition() { return 0; }
int StaffItem::ComputeStaffPositionFromClef(const ClefDefinition*) { return 0; }
int StaffItem::GetStaffPosition() { return 0; }
int StaffItem::NeedsAccidental(Staff*) { return 0; }
void StaffItem::SetHeadOffset(int8_t) {}
void StaffItem::SetAlternatePitchFlagged(int16_t) {}
void StaffItem::SetFlags(uint32_t mask) { flags |= mask; }
void StaffItem::ClearFlags(uint32_t mask) { flags &= ~mask; }
bool StaffItem::HasTupletRatio() { return false; }
int StaffItem::GetStemDirection() { return 0; }
void StaffItem::SetStemDirection(int8_t) {}
void StaffItem::AutoStemDirection() {}
void StaffItem::ChordStemDirection() {}
void StaffItem::ClearOwnStemForSameStem() {}
bool StaffItem::IsDotted() { return false; }
bool StaffItem::IsStemDown() { return false; }
void StaffItem::SetStemDown(bool) {}
void StaffItem::SetStemLength(int16_t) {}
bool StaffItem::HasStem() { return false; }
bool StaffItem::HasNextInChord() { return false; }
bool StaffItem::ChordHasPitchedMember() { return false; }
int StaffItem::CountPitchedMembers() { return 0; }
int32_t StaffItem::GetTime() { return time; }
void StaffItem::SetTime(int32_t ticks) { time = ticks; }
void StaffItem::SetTimeForChord(int32_t ticks) { time = ticks; }
int StaffItem::GetTempoValue() { return 0; }
int StaffItem::GetRestMeasureCount() { return 0; }
int StaffItem::GetSpacingFactor() { return perMille; }
void StaffItem::SetSpacingFactor(int value) { perMille = value; }
void StaffItem::ScaleSpacingForChord(int) {}
int StaffItem::VoiceOfLongestMember() { return 1; }
bool StaffItem::IsInSameChord(StaffItem*) { return false; }
bool StaffItem::HasNumberingStart() { return false; }
int32_t StaffItem::GetMeasureNumber() { return measureNumber; }
void StaffItem::GetClef(ClefDefinition*) {}
void StaffItem::GetKey(KeyDefinition*) {}
void StaffItem::GetMeter(MeterDefinition* out)
{
    if (out)
        *out = meterInForce;
}
void StaffItem::SetBeamStart(int, bool) {}
void StaffItem::SetBeamEnd(int, bool) {}
void StaffItem::SetBeamStartForChord(int, bool) {}
void StaffItem::SetBeamEndForChord(int, bool) {}
bool StaffItem::IsBeamed() { return false; }
bool StaffItem::HasFlag() { return false; }
void StaffItem::ClearBeams() {}
void StaffItem::ClearBeamGroup() {}
int StaffItem::SelectedChordStemVote() { return 0; }
void StaffItem::ComputeCentringShift() {}
void StaffItem::SetLayoutX(int32_t x) { layoutX = x; }
StaffItem* StaffItem::ChordLowestSelected() { return nullptr; }
StaffItem* StaffItem::ChordHighestSelected() { return nullptr; }
StaffItem* StaffItem::NearestMemberAbove() { return nullptr; }
StaffItem* StaffItem::NearestMemberBelow() { return nullptr; }
StaffItem* StaffItem::LowestFlaggedMemberWithStem(int) { return nullptr; }
StaffItem* StaffItem::HighestFlaggedMemberWithStem(int) { return nullptr; }
StaffItem* StaffItem::GetLowestChordNote() { return nullptr; }
StaffItem* StaffItem::GetHighestChordNote() { return nullptr; }
Platform::CGSize StaffItem::GetAccidentalPlacement() { return Platform::CGSize{}; }
int StaffItem::GetAccidentalWidth() { return 0; }
// Reads frameWidth, which is separate from the width that HasWidth tests, so setting one leaves
// the other as it was.
int32_t StaffItem::GetDrawWidth() { return frameWidth; }
void StaffItem::SetDrawWidth(int32_t w) { frameWidth = w; }
int StaffItem::LowerVoiceOf(int voice) { return voice; }
// The offset is a float and the cast cuts it toward zero: 12.7 gives 12 and -0.5 gives 0. Passing
// the result back to SetX therefore loses the fraction.
int StaffItem::GetX() { return static_cast<int>(horizontalOffset); }
void StaffItem::SetX(int x) { horizontalOffset = static_cast<float>(x); }
int StaffItem::GetChordX(Staff*) { return GetX(); }
void StaffItem::SetAccidentalOffset(int16_t) {}
bool StaffItem::IsGrace() { return false; }
bool StaffItem::IsGraceSoundingBefore() { return false; }
bool StaffItem::IsGraceWithSlash() { return false; }
void StaffItem::MakeGrace() {}
void StaffItem::MakeCue() {}
void StaffItem::ClearGraceAndCue() {}
bool StaffItem::IsNotCue() { return false; }
int16_t StaffItem::GetKind() { return kind; }
void StaffItem::SetLayoutXOnly(int32_t x) { layoutX = x; }
bool StaffItem::IsBeamedRest() { return false; }
void StaffItem::SetVerticalOffset(int32_t offset) { SetMark(&StaffItemMarks::verticalOffset, offset); }
int StaffItem::GetCents() { return 0; }
void StaffItem::SetCents(int8_t) {}
int StaffItem::GetVelocity() { return 0; }
void StaffItem::SetVelocity(int) {}
int16_t StaffItem::GetAlternatePitch() { return 0; }
bool StaffItem::ChordAnyArticulation0() { return false; }
bool StaffItem::ChordAnyArticulation1() { return false; }
bool StaffItem::ChordAnyArticulation3() { return false; }
bool StaffItem::HasArticulation0() { return false; }
bool StaffItem::HasArticulation1() { return false; }
bool StaffItem::HasArticulation3() { return false; }
int StaffItem::GetEndingNumber() { return 0; }
int StaffItem::SetEndingNumber(int) { return 0; }
StaffItem* StaffItem::LastNoteOfTie() { return nullptr; }
void StaffItem::ReadExtraRecord(const uint8_t*, uint32_t) {}
bool StaffItem::IsBeamBegin(int) { return false; }
bool StaffItem::IsBeamContinue(int) { return false; }
bool StaffItem::IsBeamEnd(int) { return false; }
bool StaffItem::IsMeasureFiller() { return (flags & kItemMeasureFiller) != 0; }
void StaffItem::SetFillerLength(uint32_t) {}
void StaffItem::DeleteChordMembers() {}

StaffItem* StaffItem::GetNextNote()
{
    // Looks at the items of the chain alone; a note further down a chord whose first item is not a
    // note is passed over.
    for (StaffItem* item = GetNext(); item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

// With no voice to go by, the base takes the next note of any voice.
StaffItem* StaffItem::NextNoteInVoice() { return GetNextNote(); }

StaffItem* StaffItem::PreviousNote()
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

StaffItem* StaffItem::PreviousNoteInVoice() { return nullptr; }
StaffItem* StaffItem::PreviousNoteOrRestOfVoice(int) { return nullptr; }
StaffItem* StaffItem::PreviousInMeasureOfVoice(int) { return nullptr; }
StaffItem* StaffItem::FirstNoteOfTie() { return nullptr; }

StaffItem* StaffItem::FirstNoteOfTieChain()
{
    // Only a note tied backward has an earlier start to look for. In other cases, or if
    // FirstNoteOfTie finds nothing, the item itself is returned, so the result is not null.
    StaffItem* first = kind == kStaffItemNote && IsTiedBackward() ? FirstNoteOfTie() : nullptr;
    return first ? first : this;
}
bool StaffItem::HasWidth() { return width != 0; }
// Handing the buffer back unchanged means that nothing is written, and the caller can go on in the
// same place.
ChunkedBuffer* StaffItem::WriteRecord(ChunkedBuffer* chunk) { return chunk; }
bool StaffItem::MouseDownAt(Point2D point) { return MouseDown(point.x, point.y); }

bool StaffItem::MouseDown(double x, double y)
{
    // Clears a drag left over from an earlier click, since MouseUp does not reset it.
    SetMark(&StaffItemMarks::labelDrag, 0);
    // The label is tried before the frame, so where they overlap the click goes to the label. True
    // is returned for both, and labelDrag tells DragLabel which it was.
    if (Marks().label && Marks().label->HitTest(Platform::CGPoint{x, y})) {
        SetMark(&StaffItemMarks::labelDrag, 1);
        return true;
    }
    return Platform::RectContainsPoint(Marks().frameRect, x, y, 4);
}

void StaffItem::MouseDraggedTo(Point2D) {}
void StaffItem::MouseDragged(double, double) {}
void StaffItem::MouseUp() { flags &= ~static_cast<uint32_t>(kItemSelected); }
void StaffItem::MoveBySteps(int) {}
int16_t StaffItem::GetAlternatePitch2() { return 0; }

void StaffItem::SetItemType(uint16_t code)
{
    // The code is stored whatever it is, but only 154 and 155 load a glyph; other codes leave the
    // item with the glyph it had.
    itemCode = static_cast<int16_t>(code);
    if (code == 154)
        glyph = ItemServices::LoadGlyph("FON154.pdf");
    else if (code == 155)
        glyph = ItemServices::LoadGlyph("FON155.pdf");
}

void StaffItem::LayoutSlurCurve(StaffItem*) {}

void StaffItem::ResolveFlag16And17()
{
    // A start flag is kept only while its break flag is set: an item with kItemSystemStart but no
    // kItemSystemBreak loses the former. The break flags themselves do not change, so running this
    // twice gives the same result.
    if (!(flags & kItemSystemBreak))
        flags &= ~static_cast<uint32_t>(kItemSystemStart);
    if (!(flags & kItemPageBreak))
        flags &= ~static_cast<uint32_t>(kItemPageStart);
}

void StaffItem::SetFlag16() { flags |= kItemSystemStart; }
void StaffItem::SetFlags16And18() { flags |= kItemSystemStart | kItemPageStart; }
bool StaffItem::IsTonicOrDominant() { return false; }
void StaffItem::AttachTuplet(int) {}
void StaffItem::DrawTuplet(Platform::DrawingContext*, StaffItem*) {}
int StaffItem::GetStemLength() { return 0; }
bool StaffItem::IsHandleGrabbed() { return false; }
void StaffItem::SetTupletObject(Tuplet*) {}
Tuplet* StaffItem::GetTupletObject() { return nullptr; }
bool StaffItem::HitTestX(double) { return false; }
void StaffItem::PlaceAtPoint(double, double) {}
int StaffItem::GetSymbolReservedWord() { return 0; }
void StaffItem::ShowInfoPanel() {}
void StaffItem::ShowSlurInfo() {}
void StaffItem::SetTempoValue(int) {}
void StaffItem::ClearVoiceArray() {}
void StaffItem::FillVoiceArray(uint32_t*, ChordMembers::VoiceLookback*) {}
int StaffItem::VoiceEnteringChord() { return 0; }
void StaffItem::SetVoiceForChord(int) {}
StaffItem* StaffItem::FirstChordMemberWithSlurStart() { return nullptr; }
int32_t StaffItem::GetFrameHeight() { return frameHeight; }

void StaffItem::GetDirectionText(std::wstring* out)
{
    if (out)
        out->clear();
}

void StaffItem::SetLabelText(const std::wstring& text)
{
    // An item without a label gets one first, even if the text is empty, so after this call there
    // is a label to set.
    if (!Marks().label)
        SetMark(&StaffItemMarks::label, new StaffItemLabel(this));
    Marks().label->SetText(text);
}

void StaffItem::SetDirectionText(const std::wstring&) {}
void StaffItem::IdentifyChord(ChordIdentifier*) {}
StaffItem* StaffItem::PreviousInVoiceWithinMeasure() { return nullptr; }
bool StaffItem::IsVoiceAbove(int) { return false; }
bool StaffItem::MembersLastLikeVoice(int) { return false; }
void StaffItem::SetFreeDrag(uint8_t) {}
int StaffItem::GetDegreeCode() { return 0; }
void StaffItem::SetGeometryForChord(const AccidentalTable&) {}
void StaffItem::SetGeometry(const AccidentalTable&) {}

void StaffItem::SetLabelFontSize(int size)
{
    // Without a label the size is not remembered: a label made later does not get it.
    if (Marks().label)
        Marks().label->SetFont(ItemServices::SystemFont(size));
}

int32_t StaffItem::GetNumberingStart() { return 0; }
void StaffItem::MergeChordVoices(StaffItem*, int) {}
int StaffItem::VoiceOfShortestMember() { return 1; }
int StaffItem::VoiceForInsertion(int) { return 1; }
uint32_t StaffItem::GetPlayHandle() { return 0; }
void StaffItem::SetPlayHandle(uint32_t) {}
bool StaffItem::IsNoteOrRest() { return false; }
uint16_t StaffItem::GetArticulationBits() { return 0; }
bool StaffItem::HasNotations() { return false; }
void StaffItem::SetVoiceOfChord(int) {}
void StaffItem::CopyGraceCueFrom(StaffItem*) {}
void StaffItem::CheckAccidentalsForChord(Staff*) {}
void StaffItem::LabelWithDegree(bool) {}
void StaffItem::LabelWithPitchName() {}
void StaffItem::ShowTupletInfo() {}
void StaffItem::PlayNote() {}
int StaffItem::GetInstrumentChange() { return 0; }
void StaffItem::SetInstrumentChange(int) {}
uint32_t StaffItem::GetSoundHandle() { return 0; }
void StaffItem::StopEntrySound() {}
void StaffItem::SetJustEntered(bool) {}
void StaffItem::UpdatePitchDisplay(int32_t) {}

} // namespace CantavoCore
