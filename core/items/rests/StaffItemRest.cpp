// The rest: construction, copies, chord links, written values and lengths,
// selection, voices and its tuplet.
#include "core/items/rests/StaffItemRest.h"

#include <tuple>

#include "core/items/ChordMembers.h"
#include "core/music/Duration.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/RecordPool.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

namespace CantavoCore {

namespace {

// One row of the table: an item code without its dot bits, the glyph's file and the size of the
// frame it is drawn into.
struct RestGlyph {
    int16_t code;
    const char* file;
    int width;
    int height;
};

// The glyph of each rest code and its frame metrics. The half rest uses the
// whole rest's block, drawn at another height.
constexpr RestGlyph kRestGlyphs[] = {
    {176, "FON176.pdf", 5, 6},  {177, "FON177.pdf", 13, 4}, {178, "FON177.pdf", 13, 4},
    {179, "FON179.pdf", 7, 18}, {180, "FON180.pdf", 7, 9},  {181, "FON181.pdf", 8, 15},
    {182, "FON182.pdf", 10, 21}, {183, "FON183.pdf", 12, 27}, {191, "FON191.pdf", 8, 11},
    {195, "FON195.pdf", 60, 11},
};

// The row of a rest code, dots ignored; the one-hundred-twenty-eighth (184)
// shares the beat rest's glyph.
const RestGlyph* FindRestGlyph(int code)
{
    // Clears the two dot bits before the lookup. A dotted quarter is 0x20B3, which becomes 0xB3 =
    // 179 and finds the quarter's row.
    int plain = code & ~0x6000;
    if (plain == kRestCodeBase + kRestHundredTwentyEighth)
        plain = kRestCodeShort;
    for (const RestGlyph& row : kRestGlyphs)
        if (row.code == plain)
            return &row;
    return nullptr;
}

// Sixty-fourths of the written types 0-7.
constexpr int kUnits[8] = {128, 64, 32, 16, 8, 4, 2, 1};

} // namespace

// Either output may be null when the caller wants only one of them or only the answer. For an
// unknown code both are left as they were.
bool StaffItemRest::GlyphMetrics(int code, int* width, int* height)
{
    const RestGlyph* row = FindRestGlyph(code);
    if (!row)
        return false;
    if (width)
        *width = row->width;
    if (height)
        *height = row->height;
    return true;
}

// ---- construction ------------------------------------------------------------------

StaffItemRest::StaffItemRest(int type, bool isDotted, Staff* onStaff)
{
    kind = kStaffItemRest;
    staff = onStaff;
    clefInForce = ClefDefinition::FromValue(kDefaultClefValue);
    keyInForce = KeyDefinition{1, 0, 0, 0};
    // Must be set before SetGlyphForDuration runs at the end, which divides by the beat value: a
    // quarter of 16 sixty-fourths over a beat of 16 gives a beatLength of 1.
    meterInForce = MeterDefinition{4, 4, 4, 16};
    // A type outside 0-9 becomes a quarter, so the glyph lookup below finds a row.
    durationType = type >= 0 && type <= kRestBeat ? type : kQuarter;
    dotted = isDotted;
    // A new rest is a chord of one and heads itself.
    chordHead = this;
    SetGlyphForDuration();
}

StaffItemRest::StaffItemRest() : StaffItemRest(kQuarter, false, nullptr) {}

// The memory belongs to the record pool, and the operator delete below gives it back there. The
// two must change together.
void* RestPassFields::operator new([[maybe_unused]] std::size_t size) { return RecordPool<RestPassFields>::Take(); }

void RestPassFields::operator delete(void* record) noexcept { RecordPool<RestPassFields>::Give(record); }

StaffItemRest::~StaffItemRest()
{
    // The tuplet is the only thing deleted here. Chord members linked through nextInChord are not,
    // so whoever deletes a head has to deal with them separately.
    delete tuplet;
    tuplet = nullptr;
}

// The dot enters the code only for types 0-7: a dotted half gives 176 + 2 + 0x2000. Type 8 gives
// 184 and the beat rest 191, dotted or not.
int16_t StaffItemRest::GlyphCode() const
{
    // The one-hundred-twenty-eighth keeps 184 so that its record reads back
    // as that type; 191 reads back as the beat rest.
    if (durationType >= 0 && durationType <= kSixtyFourth)
        return static_cast<int16_t>(kRestCodeBase + durationType + (dotted ? kDurationDotted : 0));
    if (durationType == kRestHundredTwentyEighth)
        return static_cast<int16_t>(kRestCodeBase + kRestHundredTwentyEighth);
    return kRestCodeShort;
}

// ---- copies ----------------------------------------------------------------------------

void StaffItemRest::CopyRestFieldsFrom(const StaffItemRest& o)
{
    CopyBaseFieldsFrom(o);
    beatLength = o.beatLength;
    durationType = o.durationType;
    dotted = o.dotted;
    doubleDotted = o.doubleDotted;
    tupletRatio = o.tupletRatio;
    voice = o.voice;
    measureCount = o.measureCount;
    rareFields = o.rareFields;
    yOffset = o.yOffset;
    centringShift = o.centringShift;
    beatOffset = o.beatOffset;
    // Copies when either side has a record. If only the target has one, its old positions must be
    // overwritten with the source's defaults; if neither has, no record is made just to hold them.
    if (o.passFields.Has() || passFields.Has())
        std::memcpy(VoiceEndsForWrite(), o.VoiceEnds(), sizeof(RestPassFields::voiceEnds));
}

StaffItemRest* StaffItemRest::CopyAlone() const
{
    auto* copy = new StaffItemRest;
    copy->CopyRestFieldsFrom(*this);
    // The links are not among the copied fields, so the copy is made to stand alone as its own
    // head.
    copy->chordHead = copy;
    copy->nextInChord = nullptr;
    // The tuplet is owned, so the copy needs one of its own; sharing the pointer would make both
    // destructors delete it.
    copy->tuplet = tuplet ? Tuplet::Copy(*tuplet, copy) : nullptr;
    copy->CopyLabelFrom(*this);
    return copy;
}

StaffItem* StaffItemRest::Copy() const { return CopyAlone(); }

StaffItem* StaffItemRest::Duplicate() const
{
    // Copies this rest and the members after it. Called on a member in the middle of a chord, it
    // leaves out those before it, and the copy of this rest becomes the head of the new chain.
    StaffItemRest* copy = CopyAlone();
    StaffItem* last = copy;
    for (StaffItem* member = nextInChord; member; member = member->GetNextInChord()) {
        if (!IsNoteOrRestKind(member->kind))
            continue;
        StaffItem* memberCopy = member->Copy();
        // last moves on only after a successful copy, so a skipped member leaves no gap in the new
        // chain.
        if (!memberCopy)
            continue;
        memberCopy->SetChordHead(copy);
        last->SetNextInChord(memberCopy);
        last = memberCopy;
    }
    return copy;
}

StaffItem* StaffItemRest::CopySelected() const
{
    // Head() may write chordHead and cannot be called from a const method, so the fallback to this
    // rest is spelled out here.
    return ChordMembers::CopySelected(chordHead ? chordHead : this);
}

StaffItem* StaffItemRest::DuplicateRest()
{
    // A plain item standing for the rest: the base fields only, no label.
    auto* copy = new StaffItem;
    copy->CopyBaseFieldsFrom(*this);
    return copy;
}

// ---- chord links ------------------------------------------------------------------------

StaffItem* StaffItemRest::Head()
{
    // A missing head is filled in on first use, so after SetChordHead(nullptr) the rest heads its
    // own chord again at the next call.
    if (!chordHead)
        chordHead = this;
    return chordHead;
}

void StaffItemRest::SetStaff(Staff* newStaff) { ChordMembers::SetStaff(this, newStaff); }

// Only the head's links into the staff's line of items count. A member answers with its head's
// neighbours and so steps over the rest of its own chord.
StaffItem* StaffItemRest::GetNext() const { return chordHead ? chordHead->next : next; }
StaffItem* StaffItemRest::GetPrevious() const { return chordHead ? chordHead->previous : previous; }
StaffItem* StaffItemRest::GetNextInChord() const { return nextInChord; }

void StaffItemRest::SetNextInChord(StaffItem* item)
{
    // The former next member is unlinked but not deleted. Only the item itself is given the head;
    // members already chained behind it keep theirs.
    nextInChord = item;
    if (item)
        item->SetChordHead(Head());
}

StaffItem* StaffItemRest::GetChordHead() { return Head(); }
void StaffItemRest::SetChordHead(StaffItem* head) { chordHead = head; }
bool StaffItemRest::HasNextInChord() { return nextInChord != nullptr; }
StaffItem* StaffItemRest::GetPrimaryItem() { return this; }
void StaffItemRest::ArrangeChord(Staff*) {}

void StaffItemRest::RemoveFromChord(StaffItem* member) { ChordMembers::RemoveAndDelete(Head(), member); }

// Hands over the members after this rest, not the whole chord. The link is cleared before the
// deletion starts, so the rest never points at a deleted member.
void StaffItemRest::DeleteChordMembers() { ChordMembers::DeleteFrom(std::exchange(nextInChord, nullptr)); }

void StaffItemRest::AddToChord(StaffItem* item)
{
    if (!item || item == this)
        return;
    // Walks to the end of the chain from the head, so an item can be added through any member and
    // still lands last.
    StaffItem* last = Head();
    while (last->GetNextInChord()) {
        if (last == item)
            return; // already a member
        last = last->GetNextInChord();
    }
    // The loop ends before it tests the last member, so that one is tested here. Linking it to
    // itself would make every later walk over the chord endless.
    if (last == item)
        return;
    item->SetChordHead(Head());
    last->SetNextInChord(item);
}

void StaffItemRest::JoinChord(StaffItem* item)
{
    if (!item || item == this)
        return;
    // Marks the voices 0-8 already taken in the chord, so that the new member can get one of its
    // own.
    bool used[9] = {};
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        const int v = member->GetVoice();
        if (v >= 0 && v <= 8)
            used[v] = true;
    }
    // The staff's current voice is tried first, or voice 1 without a staff. If it is taken or out
    // of range, the highest free voice is used: with 1 and 2 taken and 1 current, the item gets 8.
    // When all nine are taken it gets 0.
    int v = staff ? staff->currentVoice : 1;
    if (v < 0 || v > 8 || used[v]) {
        v = 0;
        for (int k = 8; k >= 0; --k)
            if (!used[k]) {
                v = k;
                break;
            }
    }
    item->SetVoice(v);
    AddToChord(item);
}

int StaffItemRest::GetChordVoice() { return ChordMembers::ShorterMemberVoice(Head()); }

StaffItem* StaffItemRest::FindChordMemberByVoice(int forVoice) { return ChordMembers::OfVoice(Head(), forVoice); }
StaffItem* StaffItemRest::FindNextByVoice(int forVoice) { return ChordMembers::NextOfVoice(this, forVoice); }
StaffItem* StaffItemRest::FirstNoteInChord() { return ChordMembers::FirstNote(Head()); }

int StaffItemRest::CountNotesInChord()
{
    int count = 0;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            ++count;
    return count;
}

int StaffItemRest::CountPitchedMembers() { return ChordMembers::CountPitched(Head()); }

void StaffItemRest::SetGeometryForChord(const AccidentalTable& state) { ChordMembers::SetNoteGeometry(Head(), state); }

void StaffItemRest::CheckAccidentalsForChord(Staff* onStaff)
{
    // A note member checks every note from the shared head: asking each one
    // would go over the chord once per note.
    if (StaffItem* note = FirstNoteInChord())
        note->CheckAccidentalsForChord(onStaff);
}

// ---- written values and lengths --------------------------------------------------------------

void StaffItemRest::SetGlyphForDuration()
{
    // The length in beats is the written value over the meter's beat, both in sixty-fourths: a
    // dotted quarter over a quarter beat is 24 / 16 = 1.5. A meter without a beat value gives 0
    // instead of a division by zero.
    const int beatUnits = meterInForce.beatValueIn64ths;
    beatLength = beatUnits > 0 ? static_cast<float>(GetDurationUnits()) / static_cast<float>(beatUnits) : 0.0f;
    // A multi-measure rest keeps its code here, whatever its type. A caller that wants to end it
    // must overwrite itemCode before calling.
    if (itemCode != kRestCodeMultiMeasure)
        itemCode = GlyphCode();
    const RestGlyph* row = FindRestGlyph(itemCode);
    // A code without a row keeps the previous glyph and frame size.
    if (!row)
        return;
    glyph = ItemServices::LoadGlyph(row->file);
    frameWidth = row->width;
    frameHeight = row->height;
}

void StaffItemRest::TakeWrittenValue(uint16_t durationCode)
{
    durationType = durationCode & kDurationTypeMask;
    dotted = (durationCode & kDurationDotted) != 0;
    doubleDotted = false;
    itemCode = GlyphCode(); // a written value ends a multi-measure rest
    SetGlyphForDuration();
}

void StaffItemRest::SetDurationCode(uint16_t code)
{
    // Compared as a whole number before any masking, which would keep only the type and dot bits
    // of 195 and take it for an ordinary value. The measure count stays what it was.
    if (code == static_cast<uint16_t>(kRestCodeMultiMeasure)) {
        itemCode = kRestCodeMultiMeasure;
        durationType = kWhole;
        dotted = false;
        doubleDotted = false;
        SetGlyphForDuration();
    } else if (!(code & kDurationDoubleDotted)) {
        TakeWrittenValue(code & (kDurationTypeMask | kDurationDotted));
    } else {
        // A double-dotted code leaves the value as it was.
        itemCode = GlyphCode();
        // The type and dots stay, but a multi-measure rest has just lost its code, so the glyph
        // and frame must be loaded again.
        SetGlyphForDuration();
    }
}

void StaffItemRest::SetDurationCodeForChord(uint16_t code)
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        member->SetDurationCode(code);
}

void StaffItemRest::SetMeasureCount(int n)
{
    // Held to 0-32767, which also fits the 16-bit field: 40000 is stored as 32767, and the text
    // below is made from the held value.
    measureCount = static_cast<uint16_t>(std::clamp(n, 0, kMaxMeasureCount));
    SetRare(&RestRareFields::countText, std::to_wstring(measureCount));
    // Zero leaves the code alone: it neither starts a multi-measure rest nor ends one.
    if (n != 0)
        itemCode = kRestCodeMultiMeasure;
    SetGlyphForDuration();
}

// Returns the stored count for a rest of whatever kind, so an ordinary rest answers with the
// field's default of 2. GetRestMeasureCount answers 0 unless the rest is a multi-measure one.
int StaffItemRest::GetRestBarCount() { return measureCount; }

int StaffItemRest::GetRestMeasureCount()
{
    return itemCode == kRestCodeMultiMeasure ? measureCount : 0;
}

int StaffItemRest::GetDurationType() { return durationType; }

uint16_t StaffItemRest::GetDurationCode()
{
    // The codes start at 0xB0, so the low four bits are the type: a dotted quarter, 0x20B3, gives
    // 3, and its dot is added back from the field. The beat rest (0xBF) gives 15 and a
    // multi-measure rest (0xC3) gives 3.
    uint16_t code = static_cast<uint16_t>(itemCode & 0xF);
    if (dotted)
        code |= kDurationDotted;
    if (doubleDotted)
        code |= kDurationDoubleDotted;
    return code;
}

int StaffItemRest::GetDurationUnits()
{
    // The one type whose units follow the meter: 16 over a quarter beat, 8 over an eighth beat.
    if (durationType == kRestBeat)
        return meterInForce.beatValueIn64ths;
    // Type 8 is shorter than one sixty-fourth and has no whole number of units, so it gives 0.
    if (durationType < 0 || durationType > kSixtyFourth)
        return 0;
    const int plain = kUnits[durationType];
    // A dot adds half: a dotted eighth is 8 * 3 / 2 = 12. Double dots are not counted here.
    return dotted && plain > 1 ? plain * 3 / 2 : plain;
}

int32_t StaffItemRest::MeasureTicks()
{
    return GetBeatTicks() * meterInForce.beatsPerMeasure;
}

int32_t StaffItemRest::GetDurationTicks()
{
    // The order of the tests matters: a filler's own length wins over everything else, then come
    // the multi-measure rest, the measure's rest and the beat rest, and only then the written
    // value.
    if (flags & kItemMeasureFiller)
        return static_cast<int32_t>(Rare().fillerLength);
    if (itemCode == kRestCodeMultiMeasure) {
        // Without the visual-only flag a multi-measure rest lasts a single measure, whatever its
        // count. With it, the count is multiplied in: 4 measures of 3 beats last 12 beats.
        if (!(flags & kItemVisualOnly))
            return MeasureTicks();
        // Thousands of long measures pass the 32-bit tick range: the length
        // is counted in 64 bits and held to the longest time an item has.
        const int64_t ticks = static_cast<int64_t>(MeasureTicks()) * measureCount;
        return static_cast<int32_t>(std::min<int64_t>(ticks, INT32_MAX));
    }
    // A measure's rest lasts the whole measure of the meter in force, so its written value is
    // ignored until ChangeDuration clears this flag.
    if (flags & kItemRestState)
        return MeasureTicks();
    if (durationType == kRestBeat)
        return GetBeatTicks();
    int32_t ticks = 0;
    if (durationType == kRestHundredTwentyEighth) {
        ticks = kTicksPerSixtyFourth / 2;
    } else {
        // Type 0, and with it whatever falls outside 1-7, is passed on as code 0. The single dot
        // takes precedence if both dot fields are set.
        uint16_t code = static_cast<uint16_t>(durationType >= 1 && durationType <= 7 ? durationType : 0);
        if (dotted)
            code |= kDurationDotted;
        else if (doubleDotted)
            code |= kDurationDoubleDotted;
        ticks = DurationCodeTicks(code);
    }
    // Only written values are scaled by the tuplet ratio; the filler, measure and beat lengths
    // have returned before this.
    return TupletScaledTicks(ticks, tupletRatio);
}

int32_t StaffItemRest::GetTiedDurationTicks() { return GetDurationTicks(); }

float StaffItemRest::ScaleByDuration(int n)
{
    // n times the length in quarters. Dividing by a double keeps the fraction, so n = 10 gives 5
    // for an eighth.
    return static_cast<float>(n * (GetDurationTicks() / static_cast<double>(kTicksPerQuarter)));
}

// Takes the longest written value that fits and returns the ticks left over. With table rows of
// 240 and 360, a length of 300 takes 240 and returns 60. A length below the shortest row changes
// nothing and comes back whole.
int32_t StaffItemRest::SetDurationFromTicks(int32_t ticks)
{
    if (durationType == kRestBeat)
        return 0;
    // From the shortest value up: the last one not above the length.
    const WrittenValueRow* values = WrittenValueTable();
    const WrittenValueRow* taken = nullptr;
    for (int i = kWrittenValueRows - 1; i >= 0; --i) {
        if (values[i].ticks > ticks)
            break;
        taken = &values[i];
        if (values[i].ticks == ticks)
            break;
    }
    if (!taken)
        return ticks;
    TakeWrittenValue(taken->durationCode);
    return ticks - taken->ticks;
}

// Goes through the same table from the longest value down and takes the first that fits. The
// result is the value taken minus the length asked for, so it is zero or negative, the opposite
// sign to SetDurationFromTicks: 240 for 300 gives -60. Zero also comes back when nothing fitted.
int32_t StaffItemRest::SetDurationAtMostTicks(int32_t ticks)
{
    if (durationType == kRestBeat)
        return 0;
    const WrittenValueRow* values = WrittenValueTable();
    for (int i = 0; i < kWrittenValueRows; ++i) {
        if (values[i].ticks > ticks)
            continue;
        TakeWrittenValue(values[i].durationCode);
        return values[i].ticks - ticks;
    }
    return 0;
}

int32_t StaffItemRest::ChangeDuration(int32_t ticks)
{
    // A beat rest's length is the meter's beat, not a written value.
    if (durationType == kRestBeat)
        return 0;
    // The type and dots are compared before and after, so a change that ends on the same written
    // value leaves a measure's rest filling its measure.
    const auto value = [this] { return std::tuple(durationType, dotted, doubleDotted); };
    const auto before = value();
    const int32_t result = StaffItem::ChangeDuration(ticks);
    // A measure's rest given a value of its own lasts that value, no longer the measure.
    if (value() != before)
        flags &= ~kItemRestState;
    return result;
}

int32_t StaffItemRest::ChangeChordDuration(int32_t ticks) { return ChordMembers::ChangeDuration(this, ticks); }

bool StaffItemRest::FitsDuration(int32_t ticks)
{
    // True when the rest had to be shortened to fit the length; a length
    // below the shortest written value fits nothing.
    if (ticks < kTicksPerSixtyFourth || durationType == kRestBeat || GetDurationTicks() <= ticks)
        return false;
    SetDurationAtMostTicks(ticks);
    return true;
}

void StaffItemRest::SetFillerLength(uint32_t ticks)
{
    SetRare(&RestRareFields::fillerLength, ticks);
    // With this flag set, GetDurationTicks answers with the stored length before it looks at the
    // type or the meter.
    flags |= kItemMeasureFiller;
}

bool StaffItemRest::IsDotted() { return dotted; }

// ---- tuplet ratio ---------------------------------------------------------------------

void StaffItemRest::SetTupletRatio(RhythmWord ratio) { tupletRatio = ratio; }

void StaffItemRest::GetTupletRatio(RhythmWord* out)
{
    if (out)
        *out = tupletRatio;
}

bool StaffItemRest::IsSameTupletRatio(const RhythmWord& ratio) { return ratio == tupletRatio; }
// A numerator of 0 stands for no ratio. The tuplet mark is held separately and is not consulted,
// so a rest can have a ratio without carrying the mark.
bool StaffItemRest::IsTuplet() { return tupletRatio.numerator != 0; }
bool StaffItemRest::HasTupletRatio() { return tupletRatio.numerator != 0; }

// ---- times, places and spacing ------------------------------------------------------------

int32_t StaffItemRest::GetBeatOffset() { return beatOffset; }
void StaffItemRest::SetBeatOffset(int32_t offset) { beatOffset = offset; }
void StaffItemRest::SetTime(int32_t ticks) { time = ticks; }

void StaffItemRest::SetTimeForChord(int32_t ticks) { ChordMembers::SetTime(Head(), ticks); }

// The spacing factor is kept on the head, so every member reads and sets one value for the whole
// chord.
int StaffItemRest::GetSpacingFactor() { return Head()->perMille; }
void StaffItemRest::SetSpacingFactor(int value) { Head()->perMille = value; }

void StaffItemRest::ScaleSpacingForChord(int value) { ChordMembers::ScaleSpacing(Head(), value); }

void StaffItemRest::SetLayoutX(int32_t x)
{
    layoutX = x;
    // The head is kept in step when a member is placed; the other members keep their own position.
    if (Head() != this)
        Head()->layoutX = x;
}

int StaffItemRest::GetChordX(Staff*)
{
    // Keeps the member offset farthest from zero with its sign: 5 and -7 give -7. Of two equally
    // far, the earlier member's is kept.
    int chosen = 0;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        const int x = member->GetX();
        if (std::abs(x) > std::abs(chosen))
            chosen = x;
    }
    return chosen;
}

// ---- flags --------------------------------------------------------------------------

void StaffItemRest::ClearHiddenFlag() { ChordMembers::ClearHidden(Head()); }

void StaffItemRest::MakeCue() { flags |= kItemGrace | kItemCue; }
void StaffItemRest::ClearGraceAndCue() { flags &= ~static_cast<uint32_t>(kItemGrace | kItemCue); }

void StaffItemRest::CopyGraceCueFrom(StaffItem* item)
{
    if (!item)
        return;
    // Both bits are replaced, so one that is clear in the other item is cleared here too. The
    // remaining flags stay.
    constexpr uint32_t mask = kItemVisualOnly | kItemGrace;
    flags = (flags & ~mask) | (item->flags & mask);
}

bool StaffItemRest::IsBeamedRest() { return (flags & kItemBeamStart) != 0; }
bool StaffItemRest::HasWidth() { return true; }
bool StaffItemRest::IsNoteOrRest() { return true; }

// ---- selection ---------------------------------------------------------------------

bool StaffItemRest::SelectChord() { return ChordMembers::SelectAll(Head()); }
bool StaffItemRest::IsAnySelected() { return ChordMembers::FirstSelected(Head()) != nullptr; }
StaffItem* StaffItemRest::FirstSelected() { return ChordMembers::FirstSelected(Head()); }

void StaffItemRest::Deselect()
{
    // The voice of a rest just worked on becomes the voice of the next entry.
    if ((flags & kItemSelected) && staff)
        staff->currentVoice = static_cast<int8_t>(voice);
    // Cleared only after the voice has been handed on above, since that step tests this flag. A
    // rest that was not selected leaves the staff's current voice alone.
    flags &= ~static_cast<uint32_t>(kItemSelected);
    SetRare(&RestRareFields::dragHighlight, false);
}

void StaffItemRest::DeselectChord()
{
    // Each selected rest hands its voice to the staff as it is deselected, so of several rests the
    // last in the chain has its voice kept.
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        member->Deselect();
}

void StaffItemRest::DeselectChordExcept(StaffItem* item)
{
    // Compared by pointer, so a null item deselects the whole chord.
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member != item)
            member->Deselect();
}

// ---- tuplet mark ---------------------------------------------------------------------

void StaffItemRest::AttachTuplet(int ratio) { Tuplet::AttachNew(tuplet, this, ratio); }
void StaffItemRest::SetTupletObject(Tuplet* newTuplet) { Tuplet::Replace(tuplet, newTuplet); }

Tuplet* StaffItemRest::GetTupletObject() { return tuplet; }

void StaffItemRest::DrawTuplet(Platform::DrawingContext* context, StaffItem* last)
{
    if (tuplet)
        tuplet->Draw(context, this, last);
}

void StaffItemRest::ShowTupletInfo()
{
    if (tuplet)
        ::NotationViewShowTupletInfo(tuplet);
}

void StaffItemRest::ShowInfoPanel()
{
    // tupletHit is a separate field and does not prove that a tuplet exists, so both are tested
    // before the pointer is passed on; otherwise the rest's own panel opens.
    if (Rare().tupletHit && tuplet)
        ::ShowInfoForTuplet(tuplet);
    else
        ::ShowInfoForRestItem(this);
}

} // namespace CantavoCore
