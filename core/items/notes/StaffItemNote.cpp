/*
 * Keeps one note's pitch, written length, ties, beams, stem, glyphs and width. Changes of value,
 * stem direction or pitch lead to SetGlyphForDuration, whose glyphs the width measures then read.
 * Chord members hang from a head that holds the links to neighbouring items and the spacing
 * factor; some methods walk from that head, others from the note they are called on. Ties and
 * beams are held both as flags and as bytes or marks, which must agree. Measured widths stay with
 * the facts they came from, and the shared accidental glyphs last as long as the resource
 * manager's serial.
 */
#include "core/items/notes/StaffItemNote.h"

#include "core/items/ChordMembers.h"
#include "core/music/Duration.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/RecordPool.h"
#include "core/items/Tuplet.h"
#include "core/items/ValueSpacing.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/resources/PDFResource.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace CantavoCore {

namespace {

// The accidental glyphs by sign 1-5, shared by every note, for the resource
// manager they came from. A glyph that could not be loaded is asked for
// again on the next draw, and a new manager (a new resource folder) loads
// them all again: a cached miss or a stale manager's glyph would leave every
// later accidental undrawn or drawn from freed data.
AppEngine::PDFResource* g_accidentalGlyphs[6] = {};
// The manager by serial, not by address: a new manager can stand where a
// freed one stood.
uint64_t g_accidentalGlyphsManager = 0;
// Whether all five are loaded from that manager: every note's width asks.
bool g_accidentalGlyphsComplete = false;
// Their widths at the signs' scales, for the glyphs they were read from
// (dropped with the manager's glyphs): every note's width asks for the
// accidental after it.
struct ScaledAccidentalWidth {
    // The glyph the width was read from; null means that nothing is kept.
    const AppEngine::PDFResource* glyph = nullptr;
    double scaled = 0;
};
// Indexed by sign like the glyphs, so entry 0 stays unused.
ScaledAccidentalWidth g_scaledAccidentalWidths[6];

// Cheap once complete, so it can be called before each use. A changed serial empties glyphs and
// widths together, because a width must not outlive the glyph it was read from.
void LoadAccidentalGlyphs()
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    // Serial 0 stands for no manager, which is also the value the stored serial starts with.
    const uint64_t serial = manager ? manager->Serial() : 0;
    if (serial != g_accidentalGlyphsManager) {
        g_accidentalGlyphsManager = serial;
        g_accidentalGlyphsComplete = false;
        for (AppEngine::PDFResource*& glyph : g_accidentalGlyphs)
            glyph = nullptr;
        for (ScaledAccidentalWidth& width : g_scaledAccidentalWidths)
            width = ScaledAccidentalWidth{};
    }
    if (g_accidentalGlyphsComplete)
        return;
    // Assumed complete, then withdrawn by the first glyph that is still missing after its load.
    g_accidentalGlyphsComplete = true;
    for (int sign = 1; sign <= 5; ++sign) {
        // Only missing glyphs are asked for; signs 1 to 5 become FON241.pdf to FON245.pdf.
        if (!g_accidentalGlyphs[sign])
            g_accidentalGlyphs[sign] = ItemServices::LoadGlyph("FON" + std::to_string(240 + sign) + ".pdf");
        g_accidentalGlyphsComplete = g_accidentalGlyphsComplete && g_accidentalGlyphs[sign];
    }
}

// Asks without loading, so a false answer means the caller has to go through AccidentalGlyph.
bool AccidentalGlyphsLoadedFromServingManager()
{
    const AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    return g_accidentalGlyphsComplete && (manager ? manager->Serial() : 0) == g_accidentalGlyphsManager;
}

// Whether any note of the chord from `head` carries an articulation bit.
bool ChordAnyArticulation(StaffItem* head, uint16_t bit)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        if (member->GetArticulationBits() & bit)
            return true;
    return false;
}

int32_t PlainTicksOfType(int type)
{
    // Types outside 1 to 7 are read as 0, the breve. Dots are left out; FitsDuration adds them
    // itself.
    return DurationCodeTicks(static_cast<uint16_t>(type >= 1 && type <= 7 ? type : 0));
}

} // namespace

// Gives null for a sign outside 1 to 5, and also for a glyph that did not load.
AppEngine::PDFResource* StaffItemNote::AccidentalGlyph(int sign)
{
    LoadAccidentalGlyphs();
    return sign >= 1 && sign <= 5 ? g_accidentalGlyphs[sign] : nullptr;
}

// ---- construction ------------------------------------------------------------

StaffItemNote::StaffItemNote(int type, int32_t pitchCode, uint16_t durationCode, Staff* onStaff)
{
    kind = kStaffItemNote;
    staff = onStaff;
    flags = kItemOwnStem;
    // A spacing factor of 1000 thousandths leaves the width unscaled.
    perMille = 1000;
    clefInForce = ClefDefinition::FromValue(kDefaultClefValue);
    keyInForce = KeyDefinition{1, 0, 0, 0};
    meterInForce = MeterDefinition{4, 4, 4, 16};
    LoadAccidentalGlyphs();
    durationType = type;
    pitch = Pitch(pitchCode);
    dotted = (durationCode & kDurationDotted) != 0;
    doubleDotted = (durationCode & kDurationDoubleDotted) != 0;
    // A note alone is its own chord head. GetNext, GetPrevious and the spacing factor are read
    // through the head.
    chordHead = this;
    stemLength = 40;
    drawnStemLength = 40;
    stemDirection = ::GetStemDirection();
    tieDirection = 15.0f;
    voice = 1;
    SetGlyphForDuration();
    CalculateWidth();
    flagGlyph = nullptr;
    ClearVoiceArray();
}

// A quarter at pitch 180, without a width measured. CopyAlone starts from such a note and
// overwrites its fields.
StaffItemNote::StaffItemNote()
{
    kind = kStaffItemNote;
    flags = kItemOwnStem;
    perMille = 1000;
    clefInForce = ClefDefinition::FromValue(kDefaultClefValue);
    keyInForce = KeyDefinition{1, 0, 0, 0};
    meterInForce = MeterDefinition{4, 4, 4, 16};
    LoadAccidentalGlyphs();
    durationType = kQuarter;
    pitch = Pitch(180);
    chordHead = this;
    stemLength = 40;
    drawnStemLength = 0;
    staffPosition = 0;
    stemDirection = ::GetStemDirection();
    SetGlyphForDuration();
    flagGlyph = nullptr;
}

// Records come from a pool, so new and delete have to stay a pair: what Take hands out must go
// back through Give.
void* NotePassFields::operator new([[maybe_unused]] std::size_t size) { return RecordPool<NotePassFields>::Take(); }

void NotePassFields::operator delete(void* record) noexcept { RecordPool<NotePassFields>::Give(record); }

// The tuplet belongs to the note that points to it, which is why CopyAlone makes a new one instead
// of sharing the pointer.
StaffItemNote::~StaffItemNote()
{
    delete tuplet;
    tuplet = nullptr;
}

void StaffItemNote::AfterCopy(const KeyDefinition&) {}

// ---- tie and slur drawing state --------------------------------------------------

void StaffItemNote::ClearTieFrame()
{
    // The test keeps a note without a tie record from getting one just to hold an empty frame.
    if (Rare().tie.Has())
        TieForWrite().tieFrame = Platform::CGRect{};
}

// ---- copies --------------------------------------------------------------------

void StaffItemNote::CopyNoteFieldsFrom(const StaffItemNote& o)
{
    CopyBaseFieldsFrom(o);
    pitch = o.pitch;
    beatLength = o.beatLength;
    dotted = o.dotted;
    articulations = o.articulations;
    doubleDotted = o.doubleDotted;
    inChord = o.inChord;
    beamMarks = o.beamMarks;
    tiedForward = o.tiedForward;
    tiedBackward = o.tiedBackward;
    stemLength = o.stemLength;
    staffPosition = o.staffPosition;
    beamLevels = o.beamLevels;
    headOffset = o.headOffset;
    accidental = o.accidental;
    accidentalOffset = o.accidentalOffset;
    graceMode = o.graceMode;
    flagGlyph = o.flagGlyph;
    durationType = o.durationType;
    stemDirection = o.stemDirection;
    drawnStemLength = o.drawnStemLength;
    voice = o.voice;
    tupletRatio = o.tupletRatio;
    beatOffset = o.beatOffset;
    tieDirection = o.tieDirection;
    rareFields = o.rareFields;
    // The lyric room was worked out for the source in one of its passes, so the copy starts
    // without it.
    if (rareFields.Has()) {
        NoteRareFields& rare = rareFields.ForWrite();
        rare.lyricRoomPass = 0;
        rare.lyricRoom = 0;
    }
    // Runs when either note has a pass record: if only this one has, its old voice ends must still
    // be overwritten. When neither has, no record is made.
    if (o.passFields.Has() || passFields.Has())
        std::memcpy(VoiceEndsForWrite(), o.VoiceEnds(), sizeof(NotePassFields::voiceEnds));
    accidentalState = o.accidentalState;
}

// Gives a note that is its own chord head, has no members after it and owns its tuplet.
StaffItemNote* StaffItemNote::CopyAlone() const
{
    auto* copy = new StaffItemNote;
    copy->CopyNoteFieldsFrom(*this);
    copy->chordHead = copy;
    copy->nextInChord = nullptr;
    copy->tuplet = tuplet ? Tuplet::Copy(*tuplet, copy) : nullptr;
    copy->CopyLabelFrom(*this);
    return copy;
}

StaffItem* StaffItemNote::Copy() const
{
    return CopyAlone();
}

// Copies this note and the members after it into a new chord; members before it are not included,
// so it is meant to be called on the head. Members that are neither note nor rest are left out.
StaffItem* StaffItemNote::Duplicate() const
{
    StaffItemNote* copy = CopyAlone();
    copy->SetBeamLevelBits(beamLevels);
    copy->AfterCopy(keyInForce);
    StaffItem* last = copy;
    for (StaffItem* member = nextInChord; member; member = member->GetNextInChord()) {
        if (!IsNoteOrRestKind(member->kind))
            continue;
        StaffItem* memberCopy = member->Copy();
        if (!memberCopy)
            continue;
        // Members take the clef, key and meter of the note being duplicated, so the whole new
        // chord agrees on them, while staff stays each member's own.
        memberCopy->clefInForce = clefInForce;
        memberCopy->keyInForce = keyInForce;
        memberCopy->meterInForce = meterInForce;
        memberCopy->staff = member->staff;
        memberCopy->SetChordHead(copy);
        // Linked behind the last copy made, which keeps the members in their order.
        last->SetNextInChord(memberCopy);
        last = memberCopy;
        if (memberCopy->kind == kStaffItemNote)
            static_cast<StaffItemNote*>(memberCopy)->AfterCopy(keyInForce);
    }
    return copy;
}

StaffItem* StaffItemNote::CopySelected() const
{
    // Starts at the head, so the result does not depend on which member was asked.
    return ChordMembers::CopySelected(chordHead ? chordHead : this);
}

// ---- chord links ----------------------------------------------------------------

void StaffItemNote::SetStaff(Staff* newStaff) { ChordMembers::SetStaff(this, newStaff); }

// The link to the next item is held by the chord head, so a member's own pointer is used only when
// it has no head.
StaffItem* StaffItemNote::GetNext() const
{
    return chordHead ? chordHead->next : next;
}

StaffItem* StaffItemNote::GetPrevious() const
{
    return chordHead ? chordHead->previous : previous;
}

StaffItem* StaffItemNote::GetNextInChord() const { return nextInChord; }

// Also gives the new member this chord's head. Members already hanging behind that item keep the
// head they had.
void StaffItemNote::SetNextInChord(StaffItem* item)
{
    nextInChord = item;
    if (item)
        item->SetChordHead(Head());
}

StaffItem* StaffItemNote::GetChordHead() { return Head(); }
void StaffItemNote::SetChordHead(StaffItem* head) { chordHead = head; }
StaffItem* StaffItemNote::GetPrimaryItem() { return this; }

void StaffItemNote::RemoveFromChord(StaffItem* member)
{
    // Only a note with members after it removes one.
    if (nextInChord)
        ChordMembers::RemoveAndDelete(Head(), member);
}

// The link is emptied before the members are deleted, so this note does not point at deleted ones.
void StaffItemNote::DeleteChordMembers() { ChordMembers::DeleteFrom(std::exchange(nextInChord, nullptr)); }

// Looks from this note onwards; a member standing before it in the chord is not found.
bool StaffItemNote::IsInSameChord(StaffItem* item)
{
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        if (member == item)
            return true;
    return false;
}

bool StaffItemNote::IsAnySelected() { return ChordMembers::FirstSelected(this) != nullptr; }

bool StaffItemNote::HasNextInChord() { return nextInChord != nullptr; }
void StaffItemNote::SetInChord(uint8_t value) { inChord = value != 0; }

// Kept on the head for the whole chord; CalculateWidthBefore copies it into the member before
// measuring.
int StaffItemNote::GetSpacingFactor() { return Head()->perMille; }
void StaffItemNote::SetSpacingFactor(int value) { Head()->perMille = value; }

void StaffItemNote::ScaleSpacingForChord(int value) { ChordMembers::ScaleSpacing(Head(), value); }

// ---- durations --------------------------------------------------------------------

int StaffItemNote::GetDurationType()
{
    // Marks without a duration report 0, the same number as the breve, so the flag must be asked
    // to tell them apart.
    if (flags & kItemVisualOnly)
        return 0;
    return durationType >= 1 && durationType <= 7 ? durationType : 0;
}

uint16_t StaffItemNote::GetDurationCode()
{
    if (flags & kItemVisualOnly)
        return 0;
    uint16_t code = static_cast<uint16_t>(GetDurationType());
    // One dot wins when both dot fields are set, as in the tick and unit counts.
    if (dotted)
        code |= kDurationDotted;
    else if (doubleDotted)
        code |= kDurationDoubleDotted;
    return code;
}

// Counts in sixty-fourths: a quarter is 128 >> 3 = 16, dotted 24, double-dotted 28. Tuplet ratio
// and visual-only flag play no part.
int StaffItemNote::GetDurationUnits()
{
    const int type = durationType >= 1 && durationType <= 7 ? durationType : 0;
    const int plain = 128 >> type;
    if (dotted)
        return type == kSixtyFourth ? 1 : plain * 3 / 2;
    if (doubleDotted) {
        // These values are too short for whole-numbered double dots, so the thirty-second counts 2
        // and the sixty-fourth 1.
        if (type >= kThirtySecond)
            return type == kThirtySecond ? 2 : 1;
        return plain * 7 / 4;
    }
    return plain;
}

namespace {

// A note's written length by dots (none, one, two) and type (0 to 7), taken
// once from the duration codes: every pass asks each note's length.
// Made out of line, so the lookup stays a few instructions.
[[gnu::noinline]] std::array<int32_t, 24> MakeWrittenTicks()
{
    // Three runs of eight entries: plain values at 0 to 7, dotted at 8 to 15, double-dotted at 16
    // to 23.
    std::array<int32_t, 24> t{};
    for (uint16_t type = 0; type <= 7; ++type) {
        t[type] = DurationCodeTicks(type);
        t[8 + type] = DurationCodeTicks(type | kDurationDotted);
        t[16 + type] = DurationCodeTicks(type | kDurationDoubleDotted);
    }
    return t;
}

// Null until the table has been made; afterwards it points to a static array that does not change.
std::atomic<const int32_t*> g_writtenTicks{nullptr};

[[gnu::noinline, gnu::cold]] const int32_t* TakeWrittenTicks()
{
    static const std::array<int32_t, 24> table = MakeWrittenTicks();
    // The release store pairs with the acquire load in WrittenTicksByDotsAndType, so a thread that
    // sees the pointer also sees the filled table. Threads that arrive together all store the same
    // address.
    g_writtenTicks.store(table.data(), std::memory_order_release);
    return table.data();
}

// The table once made, without the cost of a guarded static at every call.
const int32_t* WrittenTicksByDotsAndType()
{
    const int32_t* table = g_writtenTicks.load(std::memory_order_acquire);
    return table ? table : TakeWrittenTicks();
}

} // namespace

int32_t StaffItemNote::GetDurationTicks()
{
    // A chord head without a glyph only holds its members, which last.
    if ((flags & kItemVisualOnly) || kind == kStaffItemChordHeadWithoutGlyph)
        return 0;
    // The dot wins over a double dot; a type outside 1-7 counts as the breve.
    const size_t type = durationType >= 1 && durationType <= 7 ? static_cast<size_t>(durationType) : 0;
    const size_t dots = dotted ? 1 : doubleDotted ? 2 : 0;
    // A double-dotted eighth, for instance, is entry 2 * 8 + 4 = 20.
    const int32_t ticks = WrittenTicksByDotsAndType()[dots * 8 + type];
    // A numerator of 0 means that the note stands in no tuplet.
    return tupletRatio.numerator == 0 ? ticks : TupletScaledTicks(ticks, tupletRatio);
}

// Adds the following notes for as long as the one before is tied forward. The last note of the
// chain is counted too, because the test looks at the note before it.
int32_t StaffItemNote::GetTiedDurationTicks()
{
    if (flags & kItemVisualOnly)
        return 0;
    int32_t total = GetDurationTicks();
    StaffItem* before = this;
    // A tie chain never visits a note twice; the bound keeps a damaged chain
    // from looping.
    for (StaffItem* note = GetNextNote(); note && before->IsTiedForward(); note = note->GetNextNote()) {
        total += note->GetDurationTicks();
        before = note;
    }
    return total;
}

// Follows the chain like GetTiedDurationTicks. Gives this note itself when it is not tied forward,
// and the last note reached when the tie has nothing after it.
StaffItem* StaffItemNote::GetLastTiedNote()
{
    StaffItem* current = this;
    while (current->IsTiedForward()) {
        StaffItem* following = current->GetNextNote();
        if (!following)
            break;
        current = following;
    }
    return current;
}

// A note of 15120 ticks gives n itself, one of 7560 ticks half of it.
float StaffItemNote::ScaleByDuration(int n)
{
    return static_cast<float>(n * (GetDurationTicks() / 15120.0));
}

bool StaffItemNote::IsTriplet() { return tupletRatio.numerator == 3 && tupletRatio.denominator == 2; }

bool StaffItemNote::IsSameTupletRatio(const RhythmWord& ratio)
{
    return ratio.numerator == tupletRatio.numerator && ratio.denominator == tupletRatio.denominator;
}

void StaffItemNote::SetTupletRatio(RhythmWord ratio) { tupletRatio = ratio; }

void StaffItemNote::GetTupletRatio(RhythmWord* out)
{
    if (out)
        *out = tupletRatio;
}

bool StaffItemNote::IsTuplet() { return tupletRatio.numerator != 0; }
bool StaffItemNote::HasTupletRatio() { return tupletRatio.numerator != 0; }
// Judged by the value alone, from the half note on; stem flags are not asked.
bool StaffItemNote::HasStem() { return durationType > kWhole; }
bool StaffItemNote::HasFlag() { return durationType > kQuarter; }

// Written values from the table have at most one dot, so the double dot is cleared whatever the
// code holds.
void StaffItemNote::ApplyWrittenValue(uint16_t code)
{
    doubleDotted = false;
    dotted = (code & kDurationDotted) != 0;
    durationType = code & kDurationTypeMask;
}

// Takes the longest table value that fits and returns the ticks left over. With rows of 100 and
// 150 ticks, a request for 120 would take the 100 and return 20. The table runs from long to short
// and is walked from its short end.
int32_t StaffItemNote::SetDurationFromTicks(int32_t ticks)
{
    const bool wasBeamed = IsBeamed();
    const WrittenValueRow* values = WrittenValueTable();
    const WrittenValueRow* shorter = nullptr;
    const WrittenValueRow* taken = nullptr;
    int32_t remainder = 0;
    for (int i = kWrittenValueRows - 1; i >= 0; --i) {
        const WrittenValueRow& value = values[i];
        if (value.ticks == ticks) {
            taken = &value;
            remainder = 0;
            break;
        }
        // The first row that is too long ends the search; the row passed just before is the one
        // that fits. If there was none, the request is shorter than the table's shortest value.
        if (value.ticks > ticks) {
            taken = shorter;
            remainder = shorter ? ticks - shorter->ticks : ticks;
            break;
        }
        shorter = &value;
    }
    if (!taken) {
        // Longer than a dotted breve: the value stays and the excess is
        // reported. Shorter than a sixty-fourth: nothing fits, so the value
        // stays too and the whole request is left over.
        SetGlyphForDuration();
        // Here a set shorter means that the walk passed the whole table, so the excess is counted
        // from its first and longest row.
        return shorter ? ticks - values[0].ticks : remainder;
    }
    ApplyWrittenValue(taken->durationCode);
    SetGlyphForDuration();
    // A quarter or longer cannot be beamed, so the whole group is dissolved, not just this note's
    // part.
    if (durationType <= kQuarter && wasBeamed)
        ClearBeamGroup();
    return remainder;
}

// Like SetDurationFromTicks, but the difference comes back as zero or negative: taking 100 for a
// request of 120 gives -20. When no row fits, the value stays and the note's present length is
// returned. Beams are left alone.
int32_t StaffItemNote::SetDurationAtMostTicks(int32_t ticks)
{
    const int32_t present = GetDurationTicks();
    const WrittenValueRow* values = WrittenValueTable();
    for (int i = 0; i < kWrittenValueRows; ++i) {
        if (values[i].ticks > ticks)
            continue;
        ApplyWrittenValue(values[i].durationCode);
        SetGlyphForDuration();
        return values[i].ticks - ticks;
    }
    SetGlyphForDuration();
    return present;
}

int32_t StaffItemNote::ChangeChordDuration(int32_t ticks) { return ChordMembers::ChangeDuration(this, ticks); }

// True means that the note was shortened to fit. False covers a note that already fits, a request
// below one tick and one shorter than the table's shortest row. Lengths are compared as written,
// without the tuplet ratio.
bool StaffItemNote::FitsDuration(int32_t ticks)
{
    if (ticks < 1)
        return false;
    const int16_t d = stemDirection == 1 ? 16 : 0;
    const int32_t plain = PlainTicksOfType(durationType);
    int32_t written = plain;
    // One dot adds a half, two dots a half and a quarter: 100 plain ticks become 150 or 175.
    if (dotted)
        written = plain + plain / 2;
    else if (doubleDotted)
        written = plain + plain / 4 + plain / 2;
    if (written <= ticks) {
        itemCode = static_cast<int16_t>(itemCode | d);
        return false;
    }
    const WrittenValueRow* values = WrittenValueTable();
    for (int i = 0; i < kWrittenValueRows; ++i) {
        // Rows run from long to short, so the first that is not too long is the longest that fits.
        if (values[i].ticks > ticks)
            continue;
        dotted = false;
        doubleDotted = false;
        durationType = values[i].durationCode & kDurationTypeMask;
        itemCode = static_cast<int16_t>(32 + durationType);
        dotted = (values[i].durationCode & kDurationDotted) != 0;
        doubleDotted = (values[i].durationCode & kDurationDoubleDotted) != 0;
        itemCode = static_cast<int16_t>(itemCode | d);
        SetGlyphForDuration();
        return true;
    }
    itemCode = static_cast<int16_t>(itemCode | d);
    return false;
}

// Takes the longest value that fits without reporting what is left over. When none fits, the value
// stays and only the glyphs are chosen again.
void StaffItemNote::SetDurationCodeFromTicks(int32_t ticks)
{
    const bool wasBeamed = (flags & kItemBeamStart) != 0;
    const WrittenValueRow* values = WrittenValueTable();
    for (int i = 0; i < kWrittenValueRows; ++i) {
        if (values[i].ticks > ticks)
            continue;
        ApplyWrittenValue(values[i].durationCode);
        if (durationType <= kQuarter && wasBeamed)
            ClearBeamGroup();
        break;
    }
    SetGlyphForDuration();
}

void StaffItemNote::SetDurationCode(uint16_t code)
{
    itemCode = static_cast<int16_t>(code);
    dotted = false;
    doubleDotted = false;
    // The mask keeps the type and both dot bits. 0x2003 is a dotted quarter: it differs from type
    // 3 and matches the dotted form.
    const uint16_t value = code & 0x6007;
    const int type = code & kDurationTypeMask;
    if (value == type) {
        durationType = type;
    } else if (value == (kDurationDotted | type)) {
        durationType = type;
        dotted = true;
    } else if (value == (kDurationDoubleDotted | type) && type <= kSixteenth) {
        // Double dots are accepted down to the sixteenth. A code that matches none of the three
        // forms leaves the type as it was, with its dots already cleared.
        durationType = type;
        doubleDotted = true;
    }
    SetGlyphForDuration();
}

void StaffItemNote::SetDurationCodeForChord(uint16_t code)
{
    // Reaches this note and those after it, so call it on the head to change the whole chord.
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        member->SetDurationCode(code);
}

// The flag marks the note as a filler and the ticks say how long it is; they are set together.
void StaffItemNote::SetFillerLength(uint32_t ticks)
{
    SetRare(&NoteRareFields::fillerLength, ticks);
    flags |= kItemMeasureFiller;
}

// ---- ties ---------------------------------------------------------------------------

void StaffItemNote::SetTieForward()
{
    tiedForward = true;
    flags |= kItemTiedForward;
}

void StaffItemNote::SetTieForwardForChord()
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            member->SetTieForward();
    // Covers this note as well if the walk from the head did not reach it.
    SetTieForward();
}

// Byte and flag must both go: with the flag left standing, IsTiedForward would set the byte again.
// Style and drawn frame belong to the tie and go with it.
void StaffItemNote::ClearTieForward()
{
    tiedForward = false;
    flags &= ~static_cast<uint32_t>(kItemTiedForward);
    SetRare(&NoteRareFields::tieStyle, 0);
    ClearTieFrame();
}

void StaffItemNote::ClearTieForwardForChord()
{
    tiedForward = false;
    flags &= ~static_cast<uint32_t>(kItemTiedForward);
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            member->ClearTieForward();
}

// The tie style stays, since it goes with the forward tie.
void StaffItemNote::ClearTieBackward()
{
    tiedBackward = false;
    flags &= ~static_cast<uint32_t>(kItemTiedBackward);
    ClearTieFrame();
}

void StaffItemNote::ClearTies()
{
    tiedForward = false;
    tiedBackward = false;
    flags &= ~static_cast<uint32_t>(kItemTiedForward | kItemTiedBackward);
    SetRare(&NoteRareFields::tieStyle, 0);
    ClearTieFrame();
}

// Only sets the tie; when the previous note does not tie, an earlier backward tie stays as it is.
void StaffItemNote::SetTiedBackwardIfPreviousTies()
{
    StaffItem* previousNote = PreviousNoteInVoice();
    if (previousNote && previousNote->IsTiedForward()) {
        tiedBackward = true;
        flags |= kItemTiedBackward;
    }
}

void StaffItemNote::SetTiedBackwardForChord()
{
    SetTiedBackwardIfPreviousTies();
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            member->SetTiedBackwardIfPreviousTies();
}

// Touches the byte alone. While kItemTiedForward stands, IsTiedForward still reports a tie, so a
// value of 0 in the setter below does not end one.
void StaffItemNote::SetTieForwardByte() { tiedForward = true; }
void StaffItemNote::SetTieForwardValue(uint8_t value) { tiedForward = value != 0; }

void StaffItemNote::SetTiedBackward(bool tied)
{
    tiedBackward = tied;
    if (tied)
        flags |= kItemTiedBackward;
    else
        flags &= ~static_cast<uint32_t>(kItemTiedBackward);
}

// The flag wins over the byte and brings it up to date, so asking can change the note.
bool StaffItemNote::IsTiedForward()
{
    if (flags & kItemTiedForward) {
        tiedForward = true;
        return true;
    }
    return tiedForward;
}

bool StaffItemNote::IsTiedBackward()
{
    if (flags & kItemTiedBackward) {
        tiedBackward = true;
        return true;
    }
    return tiedBackward;
}

void StaffItemNote::SetTieDirection(int direction) { tieDirection = static_cast<float>(direction); }

// ---- pitch and staff position ----------------------------------------------------------

void StaffItemNote::SetPitch(int32_t code)
{
    const int32_t old = pitch.GetCode();
    pitch = Pitch(code);
    if (old == 0) {
        const int position = ComputeStaffPosition();
        // A position of 50 or more is taken as 0 for placing the frame.
        staffPosition = static_cast<int16_t>(position >= 50 ? 0 : position);
        const Platform::CGSize size = ItemServices::GlyphPageSize(glyph);
        const int32_t headWidth = size.height > 0 ? static_cast<int32_t>(size.width * 12.0 / size.height) : 0;
        // Each staff position is 6 units and counts upwards, so a higher note gets a smaller y:
        // position 4 stands 24 above the staff's base.
        const double y = systemHeight + (staff ? staff->yPosition : 0) - 6.0 * staffPosition;
        SetFrame(layoutX, y, headWidth, 12);
        SetRare(&NoteRareFields::dragY, 0);
    }
    if (code != 0) {
        headOffset = 0;
        ComputeStaffPosition();
        SetGlyphForDuration();
        // The displacement belonged to the old pitch among its neighbours and falls away together
        // with the head offset.
        flags &= ~static_cast<uint32_t>(kItemHeadDisplaced);
    }
}

void StaffItemNote::SetAlternatePitch(int16_t code) { SetRare(&NoteRareFields::alternatePitch, code); }

void StaffItemNote::SetAlternatePitchFlagged(int16_t code)
{
    SetRare(&NoteRareFields::alternatePitch, code);
    // Sets the lowest two bits to 01 and keeps the rest: 7 becomes 5. Bit 0 is what GetPitch tests
    // before it uses the alternate.
    alternateBits = static_cast<uint16_t>((alternateBits & 0xFFFC) + 1);
}

// Stores the position as well as returning it, under the clef in force.
int StaffItemNote::ComputeStaffPosition()
{
    staffPosition = static_cast<int16_t>(pitch.GetStaffPosition(&clefInForce));
    return staffPosition;
}

// Also stores the result, so asking with another clef changes the note's staffPosition. Without a
// clef the one in force is used.
int StaffItemNote::ComputeStaffPositionFromClef(const ClefDefinition* clef)
{
    staffPosition = static_cast<int16_t>(pitch.GetStaffPosition(clef ? clef : &clefInForce));
    return staffPosition;
}

int StaffItemNote::ComputeStaffPositionForClef(int clefNumber)
{
    const ClefDefinition clef = ClefDefinitionForNumber(clefNumber);
    return ComputeStaffPositionFromClef(&clef);
}

int StaffItemNote::GetStaffPosition() { return staffPosition; }

// An alternate of 0 counts as none, even with the bit set. GetPitchCode gives the written pitch
// whatever the bit says.
int32_t StaffItemNote::GetPitch()
{
    // The alternate spelling sounds when the alternate bit is set.
    if ((alternateBits & 1) && Rare().alternatePitch != 0)
        return Rare().alternatePitch;
    return pitch.GetCode();
}

int StaffItemNote::GetNoteNumber() { return PitchToMidiNote(static_cast<uint16_t>(GetPitch())); }
int32_t StaffItemNote::GetPitchCode() { return pitch.GetCode(); }
int16_t StaffItemNote::GetAlternatePitch() { return Rare().alternatePitch; }
int16_t StaffItemNote::GetAlternatePitch2() { return Rare().alternatePitch; }

// ---- glyphs and widths ----------------------------------------------------------------------

void StaffItemNote::SetGlyphForDuration()
{
    const int beatUnits = meterInForce.beatValueIn64ths;
    // With a beat of 16 sixty-fourths a quarter is 16 / 16 = 1 beat and an eighth 0.5. A beat
    // value of 0 gives 0 instead of a division by zero.
    beatLength = beatUnits > 0 ? static_cast<float>(GetDurationUnits()) / static_cast<float>(beatUnits) : 0.0f;
    // Emptied first, so a note that goes back to a round head does not keep the code of its former
    // shape.
    SetRare(&NoteRareFields::shapeHeadCode, 0);
    const bool up = stemDirection == -1;
    auto chooseFlag = [&] {
        if (durationType >= kEighth && durationType <= kSixtyFourth) {
            // Stem up takes glyphs 68 to 71 and stem down 84 to 87, from eighth to sixty-fourth.
            const int number = (up ? 68 : 84) + (durationType - kEighth);
            flagGlyph = ItemServices::LoadNumberedGlyph(number);
        } else {
            flagGlyph = nullptr;
        }
    };
    if (durationType >= 0 && durationType <= 7) {
        // Breve, whole and half have heads 40 to 42; quarters and shorter share 43.
        const int head = durationType <= kQuarter ? 40 + durationType : 43;
        glyph = ItemServices::LoadNumberedGlyph(head);
        chooseFlag();
        // A stem-down eighth gets 52, which is its stem-up code 36 with bit 4 set.
        if (durationType >= kEighth && !up)
            itemCode = static_cast<int16_t>(52 + durationType - kEighth);
        else
            itemCode = static_cast<int16_t>(32 + durationType);
    }

    // The percussion flag wins over the staff's notation, and a note marked as stemless keeps its
    // round head even on a shape-note staff.
    int style = 0;
    if (flags & kItemPercussionHead)
        style = 3;
    else if (!(flags & kItemNoStem))
        style = staff ? static_cast<int>(staff->GetNotationType()) : 0;
    if (style == 3) {
        glyph = ItemServices::LoadNumberedGlyph(44);
        SetRare(&NoteRareFields::shapeHeadCode, 44);
    } else if (style == 1 || style == 2) {
        struct Shape {
            // The numbers are codes kept in shapeHeadCode; the glyph itself is loaded by file
            // name.
            int hollow;
            const char* hollowFile;
            int solid;
            const char* solidFile;
        };
        static const Shape kDo{58, "DoShapeHollow.pdf", 45, "DoShapeSolid.pdf"};
        static const Shape kRe{59, "ReShapeHollow.pdf", 46, "ReShapeSolid.pdf"};
        static const Shape kMi{60, "MiShapeHollow.pdf", 47, "MiShapeSolid.pdf"};
        static const Shape kFaUp{61, "FaShapeHollow.pdf", 157, "FaShapeSolid.pdf"};
        static const Shape kFaDown{88, "FaDownShapeHollow.pdf", 77, "FaDownShapeSolid.pdf"};
        static const Shape kSol{62, "SolShapeHollow.pdf", 158, "SolShapeSolid.pdf"};
        static const Shape kLa{63, "LaShapeHollow.pdf", 159, "LaShapeSolid.pdf"};
        static const Shape kTi{64, "TiShapeHollow.pdf", 188, "TiShapeSolid.pdf"};
        // Fa has a mirrored form, so its shape follows the stem's side.
        const Shape* fa = up ? &kFaUp : &kFaDown;
        const Shape* shape = nullptr;
        const int degree = GetDegreeCode();
        if (style == 2) {
            // Seven shapes, one for each degree of the scale; 11 and 12 both count as the fourth
            // degree.
            switch (degree) {
            case 2: shape = &kDo; break;
            case 5: shape = &kRe; break;
            case 8: shape = &kMi; break;
            case 11: case 12: shape = fa; break;
            case 14: shape = &kSol; break;
            case 17: shape = &kLa; break;
            case 20: shape = &kTi; break;
            default: break;
            }
        } else {
            // Four shapes: fa, sol and la serve two degrees each and mi stands on the seventh.
            switch (degree) {
            case 2: case 11: case 12: shape = fa; break;
            case 5: case 14: shape = &kSol; break;
            case 8: case 17: shape = &kLa; break;
            case 20: shape = &kMi; break;
            default: break;
            }
        }
        // A degree without a case keeps the round head chosen above.
        if (shape) {
            // Breve, whole and half are hollow, quarters and shorter solid.
            const bool hollow = durationType <= kHalf;
            SetRare(&NoteRareFields::shapeHeadCode, hollow ? shape->hollow : shape->solid);
            glyph = ItemServices::LoadGlyph(hollow ? shape->hollowFile : shape->solidFile);
        }
        chooseFlag();
    }
    frameHeight = 12;
    if (dotted)
        itemCode = static_cast<int16_t>(itemCode + kDurationDotted);
    else if (doubleDotted)
        itemCode = static_cast<int16_t>(itemCode + kDurationDoubleDotted);
}

namespace {
// The clear room between the heads of successive notes.
constexpr int32_t kHeadGap = 6;

// How far right of its place the note's ink reaches: head, flag, dots, a
// tuplet's bracket hook; `head` is its drawn head's width.
double InkRightOfHead(StaffItemNote& note, int32_t head)
{
    double right = head;
    const uint32_t flags = note.flags;
    // A beamed note has no flag of its own to draw, so it is left out.
    if (note.durationType >= kEighth && (flags & kItemOwnStem) && note.flagGlyph && !(flags & kItemBeamStart)) {
        // Drawn at scale 2 (1.2 for a grace note), from the stem's side.
        const double scale = (flags & kItemGrace) ? 1.2 : 2.0;
        // With the stem up the flag hangs from the head's right side, 2 inside its edge; with the
        // stem down it starts at the left edge.
        const double from = note.stemDirection == -1 ? head - 2 : 0;
        right = std::max(right, from + scale * ItemServices::GlyphPageSize(note.flagGlyph).width);
    }
    if (note.dotted || note.doubleDotted)
        right = std::max<double>(right, head + 2 * (head / 3) + (note.doubleDotted ? 5 : 0));
    // A bracket ends past the last note's head; its hook, a line 2 wide,
    // would otherwise run into the next note's stem.
    if (StaffItem* first = note.TupletGroupFirst()) {
        const Tuplet* tuplet = first->GetTupletObject();
        if (tuplet && tuplet->DrawsBracket(first))
            right = std::max<double>(right, Tuplet::kBracketRightEnd + 1);
    }
    // A head moved right beside another (a unison of two voices) takes its
    // ink along.
    return right + std::max<int>(0, note.headOffset);
}
} // namespace

namespace {
// What a note's width takes from the note alone (NoteOwnWidths); all but the
// room by value 0 without a glyph, whose frame is left as it stands.

NoteOwnWidths MeasureOwnWidths(StaffItemNote& note)
{
    NoteOwnWidths own;
    Song* song = note.GetSong();
    const int32_t base = song ? song->layout.baseNoteSpacing : 35;
    const int type = note.durationType >= 0 && note.durationType <= 7 ? note.durationType : 0;
    int32_t w = 35;
    Staff* staff = note.staff;
    const int32_t spacing = staff ? staff->GetSpacingValue() : 0;
    // With 257 each value gets the base width; 258 and 515 let the width depend on type, dots and
    // tuplet. Another value, or no staff, leaves 35.
    if (staff && spacing == 257) {
        w = base;
    } else if (staff && spacing == 258) {
        w = ProportionalValueWidth(base, type, note.dotted, note.doubleDotted, note.tupletRatio);
    } else if (staff && spacing == 515) {
        w = GradedValueWidth(base, type, note.dotted, note.doubleDotted, note.tupletRatio);
    }
    const int factor = note.perMille;
    // 1500 turns a width of 35 into 52, the half being cut off. A factor below 1 is ignored.
    if (factor >= 1 && factor != 1000)
        w = static_cast<int32_t>(static_cast<float>(factor) / 1000.0f * static_cast<float>(w));
    if (note.glyph) {
        int32_t glyphWidth = static_cast<int32_t>(ItemServices::GlyphDrawSize(note.glyph).width);
        if (note.durationType >= kEighth && (note.flags & kItemOwnStem) && note.flagGlyph)
            glyphWidth += static_cast<int32_t>(ItemServices::GlyphDrawSize(note.flagGlyph).width);
        // Values shorter than an eighth get 5 units of air behind the glyph, the others 1.
        glyphWidth += note.durationType <= kEighth ? 1 : 5;
        own.frame = glyphWidth;
        // The spacing can widen a note but not squeeze it below its own glyphs.
        if (w < glyphWidth)
            w = glyphWidth;
        // Short notes are never closer than their drawn ink: head, flag and
        // dots, with a gap of two units before the next.
        own.head = note.DrawnHeadWidth();
        own.ink = static_cast<int32_t>(std::ceil(InkRightOfHead(note, own.head))) + 2;
    }
    own.spaced = w;
    return own;
}

// The flags that change a note's own widths. kItemTupletLast is missing because OwnWidths measures
// such notes afresh.
constexpr uint32_t kOwnWidthsFlags = kItemOwnStem | kItemGrace | kItemBeamStart;

// No glyph counts as known, since there is nothing left to read for it.
bool SizesKnown(const AppEngine::PDFResource* glyph)
{
    return !glyph || ((glyph->drawSize.x != 0 || glyph->drawSize.y != 0) && (glyph->size.x != 0 || glyph->size.y != 0));
}

// The facts of a note's own widths that are not plain fields of the note:
// its dots, its head offset with its stem direction and its tuplet ratio,
// each pair of neighbouring bytes read as one word.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(StaffItemNote, doubleDotted) == offsetof(StaffItemNote, dotted) + 1);
// ShapeOf reads both bytes starting at the first, so moving either field has to stop the build.
static_assert(offsetof(StaffItemNote, stemDirection) == offsetof(StaffItemNote, headOffset) + 1);
#pragma GCC diagnostic pop

// Copied by memcpy because the bytes need not be aligned for a 16-bit read. The order of the bytes
// does not matter, as the result is only compared.
uint16_t BytePair(const void* first)
{
    uint16_t pair = 0;
    std::memcpy(&pair, first, sizeof pair);
    return pair;
}

uint32_t ShapeOf(const StaffItemNote& note)
{
    // Dots fill the lower 16 bits, head offset and stem direction the upper ones.
    return static_cast<uint32_t>(BytePair(&note.dotted)) | static_cast<uint32_t>(BytePair(&note.headOffset)) << 16;
}

// The flags read, with the tuplet ratio in bits they leave free.
static_assert((kOwnWidthsFlags & 0xffff00u) == 0);
// The ratio takes bits 8 to 23, which the assertion above keeps free of flags.
uint32_t FlagsAndRatioOf(const StaffItemNote& note)
{
    return (note.flags & kOwnWidthsFlags) | static_cast<uint32_t>(BytePair(&note.tupletRatio)) << 8;
}

uint64_t ResourcesSerial()
{
    const AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    return manager ? manager->Serial() : 0;
}

// Must give the same base as MeasureOwnWidths, including 35 without a song, for the comparison
// with kept facts to hold.
int32_t SpacingBaseOf(const Staff& staff)
{
    return staff.song ? staff.song->layout.baseNoteSpacing : 35;
}

// The walk's facts of the note's staff, taken when it meets another staff.
const NoteWidthWalk& StaffFactsOf(const StaffItemNote& note, NoteWidthWalk& walk)
{
    // Read once per staff, so spacing and manager must not change while one walk is in use. The
    // note must have a staff.
    if (walk.staff != note.staff) {
        walk.staff = note.staff;
        walk.spacing = note.staff->GetSpacingValue();
        walk.base = SpacingBaseOf(*note.staff);
        walk.resources = ResourcesSerial();
    }
    return walk;
}

// Has to list the same facts that FactsStand compares; a new influence on the widths belongs in
// both.
NoteOwnWidthFacts FactsOfOwnWidths(const StaffItemNote& note, const NoteWidthWalk& staffFacts)
{
    return NoteOwnWidthFacts{note.glyph,
                             note.flagGlyph,
                             staffFacts.resources,
                             note.durationType,
                             note.perMille,
                             staffFacts.spacing,
                             staffFacts.base,
                             FlagsAndRatioOf(note),
                             ShapeOf(note)};
}

// Whether the note's facts are still those kept, field by field, the first
// that differs ending the test.
[[gnu::always_inline]] inline bool FactsStand(const StaffItemNote& note, const NoteOwnWidthFacts& kept,
                                              const NoteWidthWalk& staffFacts)
{
    return note.glyph == kept.glyph && note.flagGlyph == kept.flagGlyph && note.durationType == kept.durationType &&
           note.perMille == kept.perMille && FlagsAndRatioOf(note) == kept.flags &&
           ShapeOf(note) == kept.shape && staffFacts.spacing == kept.spacing && staffFacts.base == kept.base &&
           staffFacts.resources == kept.resources;
}

// The part of FactsStand that the drawn head's width and the ink's reach
// are measured from: all but the spacing and the width factor.
bool InkFactsStand(const StaffItemNote& note, const NoteOwnWidthFacts& kept)
{
    // Asks the manager for its serial directly, because LeastRoomAfter comes here before its walk
    // has met a staff.
    return note.glyph == kept.glyph && note.flagGlyph == kept.flagGlyph && note.durationType == kept.durationType &&
           FlagsAndRatioOf(note) == kept.flags && ShapeOf(note) == kept.shape && ResourcesSerial() == kept.resources;
}

// Measures the note's own widths and keeps them with their facts; apart from
// the test of the kept ones, which most measures end with.
[[gnu::noinline]] NoteOwnWidths MeasureAndKeepOwnWidths(StaffItemNote& note, const NoteWidthWalk& staffFacts)
{
    // The facts are gathered before measuring, so they describe the state the widths were measured
    // from.
    const NoteOwnWidthFacts facts = FactsOfOwnWidths(note, staffFacts);
    note.keptWidths = MeasureOwnWidths(note);
    note.keptWidthFacts = facts;
    // A glyph whose sizes could not be read yet is asked again next time.
    note.widthsKept = SizesKnown(note.glyph) && SizesKnown(note.flagGlyph);
    return note.keptWidths;
}
} // namespace

// Written out in each measure: most end with the test of the kept widths.
[[gnu::always_inline]] inline NoteOwnWidths StaffItemNote::OwnWidths(NoteWidthWalk& walk)
{
    // A note without a staff measures by no spacing of a song; a tuplet's
    // last note finds its bracket by a walk back.
    if (!staff || (flags & kItemTupletLast))
        return MeasureOwnWidths(*this);
    // Safe to look up here because notes without a staff have already returned.
    const NoteWidthWalk& staffFacts = StaffFactsOf(*this, walk);
    if (widthsKept && FactsStand(*this, keptWidthFacts, staffFacts))
        return keptWidths;
    return MeasureAndKeepOwnWidths(*this, staffFacts);
}

// Uses a walk of its own, so nothing is carried over from an earlier measure.
int32_t StaffItemNote::CalculateWidth()
{
    NoteWidthWalk walk;
    return CalculateWidthBefore(walk);
}

// Adds to the note's own width the room for the next chord's accidentals. With 35 units of its
// own, 14 of head, 20 of ink and an accidental of 12 to come, the least room is 32 and the width
// 47. Passing one walk along a row of notes saves looking up the same staff and the same next
// chord again.
int32_t StaffItemNote::CalculateWidthBefore(NoteWidthWalk& walk)
{
    // Marks without a duration keep their frame width and are not measured.
    if (flags & kItemVisualOnly)
        return frameWidth;
    // The factor is one of the compared facts, so it must be copied from the head before the own
    // widths are asked for.
    perMille = Head()->perMille;
    const NoteOwnWidths own = OwnWidths(walk);
    if (glyph)
        frameWidth = own.frame;
    // Fills walk.signs and walk.heads, which the two lines below read.
    FindFollowingRoom(walk);
    const int32_t least = RoomAfterInk(own.head, own.ink, walk);
    int32_t w = std::max(own.spaced + walk.signs, least);
    // A grace note takes just its glyphs' width, without spacing or room for what follows.
    if (flags & kItemGrace)
        w = frameWidth;
    width = w;
    return w;
}

// The smallest distance to the next item that keeps the ink apart, without the staff's spacing. If
// nextSigns is given, it receives the room for the next chord's accidentals.
int32_t StaffItemNote::LeastRoomAfter(int* nextSigns)
{
    NoteWidthWalk walk;
    // The head and the ink's reach are measured from the note's glyphs,
    // value, flags and shape alone: the kept ones stand while those and the
    // manager do, whatever the spacing, which the staff's facts would be
    // read for.
    int32_t head = 0;
    int32_t ink = 0;
    // The last note of a tuplet is excluded, as its bracket has to be searched for each time.
    if (staff && !(flags & kItemTupletLast) && widthsKept && InkFactsStand(*this, keptWidthFacts)) {
        head = keptWidths.head;
        ink = keptWidths.ink;
    } else {
        const NoteOwnWidths own = OwnWidths(walk);
        head = own.head;
        ink = own.ink;
    }
    FindFollowingRoom(walk);
    if (nextSigns)
        *nextSigns = walk.signs;
    return RoomAfterInk(head, ink, walk);
}

namespace {
// ChordLeftRoom, written out where a note measures the chord after it.
template <class Served>
inline void LeftRoomOf(StaffItemNote& note, int* signs, int* heads, Served served);
// Declared ahead because FindFollowingRoom uses both helpers before their definitions further
// down.
bool AccidentalGlyphsServeWalk(const NoteWidthWalk& walk);
} // namespace

// Finds the item after the chord and the room its accidentals and left-moved heads need. The
// result is kept under the chord's head, so the other members of the chord take it over.
[[gnu::always_inline]] inline void StaffItemNote::FindFollowingRoom(NoteWidthWalk& walk)
{
    // The next spaced item is searched from the chord head, so every member
    // finds the same one.
    StaffItem* head = Head();
    if (walk.after == head)
        return;
    walk.after = head;
    // Mostly the note is its chord's head and the item after it takes room:
    // the search's first step, taken here. A note always takes room.
    StaffItem* after = head == this ? next : nullptr;
    // The shortcut holds for the head alone, because the link to the next item stands there; other
    // members search.
    walk.following = after && (after->kind == kStaffItemNote || after->HasWidth()) ? after : NextSpacedItem();
    // Cleared before the test below, so a rest or bar after this chord does not inherit the room
    // of the chord measured before.
    walk.signs = 0;
    walk.heads = 0;
    if (walk.following && walk.following->kind == kStaffItemNote)
        LeftRoomOf(*static_cast<StaffItemNote*>(walk.following), &walk.signs, &walk.heads,
                   [&walk] { return AccidentalGlyphsServeWalk(walk); });
}

// Needs a walk already filled for this chord. With a head of 14, ink of 16 and the next heads
// moved 11 to the left, the ink asks for 27 and the gap between heads for 14 + 6 + 11 = 31, so 31
// is taken.
[[gnu::always_inline]] inline int32_t StaffItemNote::RoomAfterInk(int32_t head, int32_t ink, const NoteWidthWalk& walk) const
{
    // Before a bar, a rest or the end of the line the ink alone counts.
    if (!walk.following || walk.following->kind != kStaffItemNote)
        return ink;
    // The next chord's accidentals, and its heads moved left, stand clear
    // of this note's ink.
    int32_t room = ink + std::max(walk.signs, walk.heads);
    // Successive heads stand clearly apart, not a hair's breadth.
    if (glyph && !(flags & kItemGrace))
        room = std::max(room, head + kHeadGap + walk.heads);
    return room;
}

// The head is drawn 12 high, so its width is scaled with it: a page of 30 by 24 gives 15. A page
// without height gives 0.
int32_t StaffItemNote::DrawnHeadWidth() const
{
    const Platform::CGSize size = ItemServices::GlyphPageSize(glyph);
    return size.height > 0 ? static_cast<int32_t>(size.width * 12 / size.height) : 0;
}

// Walks back from the last note of a tuplet to the first one in the same voice, starting with its
// own chord. A bar line ends the search, since the group does not cross it; items without that
// voice are passed over.
StaffItem* StaffItemNote::TupletGroupFirst()
{
    if (!(flags & kItemTupletLast))
        return nullptr;
    for (StaffItem* item = Head(); item; item = item->GetPrevious()) {
        StaffItem* member = item->FindChordMemberByVoice(voice);
        if (member && member->kind == kStaffItemBar)
            return nullptr;
        if (member && (member->flags & kItemTupletFirst))
            return member;
    }
    return nullptr;
}

double StaffItemNote::InkRightExtent() { return InkRightOfHead(*this, DrawnHeadWidth()); }

int32_t StaffItemNote::CalculateChordWidth() { return ChordMembers::CalculateWidest(this); }

namespace {
// How far right of the accidental's offset each sign 1-5 reaches, past its
// glyph's width drawn at the sign's scale.
constexpr double kAccidentalScale[6] = {0, 1.75, 1.75, 1.9, 1.75, 1.6};
constexpr double kAccidentalReachPast[6] = {0, 3, 1, 2, 0, 1};

// The right end of the accidental glyph of a sign 1-5 standing `offset`
// right of its place.
// The glyph's width at the sign's scale, looked up and kept afresh.
[[gnu::noinline]] double ReadScaledAccidentalWidth(int sign)
{
    // Comes before the kept width is looked at, because loading can drop the widths of an old
    // manager.
    AppEngine::PDFResource* glyph = StaffItemNote::AccidentalGlyph(sign);
    ScaledAccidentalWidth& kept = g_scaledAccidentalWidths[sign];
    if (glyph && kept.glyph == glyph)
        return kept.scaled;
    const double scaled = kAccidentalScale[sign] * ItemServices::GlyphDrawSize(glyph).width;
    // A glyph's sizes stay once read.
    const bool known = glyph && (glyph->drawSize.x != 0 || glyph->drawSize.y != 0);
    // With its size still unread, the width is stored under a null glyph, so the next call reads
    // it again.
    kept = ScaledAccidentalWidth{known ? glyph : nullptr, scaled};
    return scaled;
}

// `served()` tells whether all five glyphs stand loaded from the serving
// manager (AccidentalGlyphsLoadedFromServingManager): a walk of widths
// knows it from the manager it read once.
template <class Served>
[[gnu::always_inline]] inline double AccidentalReach(int sign, int offset, Served served)
{
    // A width kept while all five glyphs stand loaded from the serving
    // manager is of the glyph the lookup would give: kept widths go with
    // the manager's glyphs, and a loaded glyph stays until then.
    const ScaledAccidentalWidth& kept = g_scaledAccidentalWidths[sign];
    // The kept width is used only while the glyphs belong to the serving manager; otherwise the
    // lookup runs and refreshes it.
    const double scaled = kept.glyph && served() ? kept.scaled : ReadScaledAccidentalWidth(sign);
    double x = offset + scaled;
    x += kAccidentalReachPast[sign];
    return x;
}

double AccidentalReach(int sign, int offset)
{
    return AccidentalReach(sign, offset, AccidentalGlyphsLoadedFromServingManager);
}

template <class Served>
[[gnu::always_inline]] inline int AccidentalWidthOf(const StaffItemNote& note, Served served)
{
    const int sign = note.accidental;
    // Sign 0 or a stray number takes no room and must not reach the tables, which end at 5.
    if (sign < 1 || sign > 5)
        return 0;
    // Adds 6 units of air to the reach. Sign 1 at offset 2 with a glyph 8 wide reaches 2 + 14 + 3
    // = 19 and so counts as 25.
    return static_cast<int>(AccidentalReach(sign, note.accidentalOffset, served) + 6);
}

int AccidentalWidthOf(const StaffItemNote& note)
{
    return AccidentalWidthOf(note, AccidentalGlyphsLoadedFromServingManager);
}

// Whether the accidental glyphs stand loaded from the manager the walk read
// with its staff's facts; a walk that has read none asks the manager.
bool AccidentalGlyphsServeWalk(const NoteWidthWalk& walk)
{
    return walk.staff ? g_accidentalGlyphsComplete && walk.resources == g_accidentalGlyphsManager
                      : AccidentalGlyphsLoadedFromServingManager();
}
} // namespace

// The width is how far left of the note the glyph begins and the height how far above its line; a
// note without a sign gives an empty size.
Platform::CGSize StaffItemNote::GetAccidentalPlacement()
{
    if (accidental < 1 || accidental > 5)
        return Platform::CGSize{};
    const Platform::CGSize size = ItemServices::GlyphDrawSize(AccidentalGlyph(accidental));
    double y = 0;
    // The last term raises the glyph to stand level with its note: the
    // glyphs reach higher over their line than the rest leaves room for.
    switch (accidental) {
    case kSignNatural: y = size.height / 2 - 1 + 2.5; break;
    case kSignSharp: y = 0.38 * size.height + 4; break;
    // The two fours cancel, so the flat is raised by its full height.
    case kSignFlat: y = size.height - 4 + 4; break;
    case kSignDoubleSharp: y = size.height / 2 - 4; break;
    default: y = 0.4 * size.height + 2 + 6; break;
    }
    return Platform::CGSize{AccidentalReach(accidental, accidentalOffset), y};
}

int StaffItemNote::GetAccidentalWidth() { return AccidentalWidthOf(*this); }

namespace {
// ChordLeftRoom over the chord's members, for the note `asked` of it.
template <class Served>
[[gnu::noinline]] void MembersLeftRoom(StaffItemNote& asked, int* signs, int* heads, Served served)
{
    // The chord's heads moved left of the stem (a second with stems down,
    // a second voice's head beside the chord) carry their accidentals along.
    // The note's own accidental counts as wide as it is; met among the
    // members, it is measured there once.
    int widest = INT_MIN;
    int own = 0;
    bool metSelf = false;
    int most = 0;
    const bool up = asked.stemDirection == -1;
    for (StaffItem* member = asked.GetChordHead(); member;) {
        StaffItemNote* note = AsNote(member);
        if (!note) {
            member = member->GetNextInChord();
            continue;
        }
        int left = note->headOffset;
        // A displaced head moves 11 units, to the right with stems up and to the left with stems
        // down. With a stem down, no offset of its own and an accidental of 25, heads becomes 11
        // and signs 36.
        if (note->flags & kItemHeadDisplaced)
            left += up ? 11 : -11;
        most = std::max(most, -left);
        const int sign = AccidentalWidthOf(*note, served);
        // Remembered so that the final line need not measure the asked note a second time.
        if (note == &asked) {
            own = sign;
            metSelf = true;
        }
        if (sign > 0)
            widest = std::max(widest, std::max(0, -left) + sign);
        member = note->nextInChord;
    }
    *heads = most;
    *signs = std::max(metSelf ? own : AccidentalWidthOf(asked, served), widest);
}
} // namespace

namespace {
template <class Served>
[[gnu::always_inline]] inline void LeftRoomOf(StaffItemNote& note, int* signs, int* heads, Served served)
{
    // The short way holds for a lone note that is its own head; others need the walk over the
    // members. Both ways must give the same result.
    if (note.chordHead != &note || note.nextInChord || note.kind != kStaffItemNote) {
        MembersLeftRoom(note, signs, heads, served);
        return;
    }
    // A note alone, as most are: the members' loop for one member.
    int left = note.headOffset;
    if (note.flags & kItemHeadDisplaced)
        left += note.stemDirection == -1 ? 11 : -11;
    const int sign = AccidentalWidthOf(note, served);
    *heads = std::max(0, -left);
    *signs = sign > 0 ? *heads + sign : sign;
}
} // namespace

void StaffItemNote::ChordLeftRoom(int* signs, int* heads)
{
    LeftRoomOf(*this, signs, heads, AccidentalGlyphsLoadedFromServingManager);
}

// Takes the widest accidental of the whole chord as it stands; unlike ChordLeftRoom, it leaves out
// how far the heads are moved.
int StaffItemNote::MaxAccidentalWidth()
{
    int widest = 0;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        const int w = member->GetAccidentalWidth();
        if (w > widest)
            widest = w;
    }
    return widest;
}

void StaffItemNote::InvalidateHeadRect()
{
    // Without a record of its own the width already reads 0.
    if (HasMarks())
        EditMarks().frameRect.size.width = 0;
}
int StaffItemNote::GetX() { return static_cast<int>(horizontalOffset); }

// The chord moves as one, so the offset goes to the members from the head on.
void StaffItemNote::SetX(int x)
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        member->horizontalOffset = static_cast<float>(x);
}

// Gives the offset that is largest in size and keeps its sign: of 5 and -8 it returns -8. For the
// first item of the chain neither accidentals nor beat offset are added.
int StaffItemNote::GetChordX(Staff* onStaff)
{
    StaffItem* head = Head();
    StaffItem* before = head->GetPrevious();
    int widest = 0;
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        int x = member->GetX();
        // After a clef, key or bar the chord needs room for its accidentals;
        // after a note only for its own offset within the beat.
        if (before && before->kind != kStaffItemNote) {
            if (member->NeedsAccidental(onStaff) != 0)
                x += member->GetAccidentalWidth();
        } else if (before && beatOffset != 0) {
            x += beatOffset / 2;
        }
        if (std::abs(x) > std::abs(widest))
            widest = x;
    }
    return widest;
}

// ---- stems and beams ------------------------------------------------------------------------

int StaffItemNote::GetStemDirection() { return stemDirection; }
bool StaffItemNote::IsStemDown() { return stemDirection > 0; }
int StaffItemNote::GetStemLength() { return stemLength; }
void StaffItemNote::SetStemLength(int16_t length) { stemLength = length; }

void StaffItemNote::SetStemDirection(int8_t direction)
{
    // A length set for one side of the head does not fit the other, so a turned stem goes back to
    // 40; setting the same direction keeps it.
    if (direction != stemDirection)
        stemLength = 40;
    stemDirection = direction;
    // The tie's sign is opposite to the stem's, so the tie curves away from the stem.
    tieDirection = direction == 1 ? -15.0f : 15.0f;
    SetGlyphForDuration();
}

// Unlike SetStemDirection, this keeps the stem length when the stem turns.
void StaffItemNote::SetStemDown(bool down)
{
    stemDirection = down ? 1 : -1;
    tieDirection = down ? -15.0f : 15.0f;
    SetGlyphForDuration();
}

void StaffItemNote::AutoStemDirection()
{
    const int position = pitch.GetStaffPosition(&clefInForce);
    // Position 17 is the turning point and itself gets a stem down.
    const int8_t direction = position >= 17 ? 1 : -1;
    if (direction != stemDirection)
        SetStemDirection(direction);
}

// Whole notes and breves have no stem and are set to -1 whatever is asked. The walk begins at this
// note, so call it on the head to reach the whole chord.
void StaffItemNote::SetChordStemDirection(int8_t direction)
{
    for (StaffItem* member = this; member; member = member->GetNextInChord()) {
        if (member->kind == kStaffItemNote && static_cast<StaffItemNote*>(member)->durationType <= kWhole)
            member->SetStemDirection(-1);
        else
            member->SetStemDirection(direction);
    }
}

void StaffItemNote::ChordStemDirection()
{
    if (CountNotesInChord() == 1) {
        AutoStemDirection();
        return;
    }
    int highest = -1000;
    int lowest = 1000;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        if (member->kind != kStaffItemNote)
            continue;
        const int position = static_cast<StaffItemNote*>(member)->pitch.GetStaffPosition(&clefInForce);
        if (position > highest)
            highest = position;
        if (position < lowest)
            lowest = position;
    }
    // The note farther from position 17 decides. With 21 and 15 the distances are 4 and 2 and the
    // stem goes down; at equal distances, as with 19 and 15, it goes up.
    const int8_t direction = (highest - 17) > (17 - lowest) ? 1 : -1;
    SetChordStemDirection(direction);
}

// For members that share one stem: those with this note's direction lose their own, this note
// included.
void StaffItemNote::ClearOwnStemForSameStem()
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->GetStemDirection() == stemDirection)
            member->flags &= ~static_cast<uint32_t>(kItemOwnStem);
}

bool StaffItemNote::IsBeamed() { return (flags & (kItemBeamStart | kItemBeamEnd)) != 0; }

// Replaces the stored bits alone; the marks set through SetBeamMark stay as they are.
void StaffItemNote::SetBeamLevelBits(uint8_t bits) { beamLevels = bits; }

// Turns starts or ends on or off for the levels in the mask, with the marks and beamLevels kept in
// step. Masks 1 to 14 pick single levels; 15 means the levels the note's value has. Others are
// ignored.
void StaffItemNote::SetBeamMarks(int mask, bool on, bool start)
{
    if (mask < 1 || mask > 15)
        return;
    // In beamLevels a level's start is its odd bit, its end the even one.
    const int own = start ? 1 : 0;
    // 0xAA has the odd bits of the four levels and 0x55 the even ones.
    const uint8_t ownBits = start ? 0xAA : 0x55;
    if (mask != 15) {
        for (int k = 0; k < 4; ++k) {
            if (!(mask & (1 << k)))
                continue;
            SetBeamMark(k, start, on);
            if (on) {
                SetBeamMark(k, !start, false);
                // A level cannot start and end at once, so the opposite bit goes first. Turning on
                // a start at level 1 clears bit 2 and sets bit 3.
                beamLevels &= static_cast<uint8_t>(~(1 << (2 * k + 1 - own)));
                beamLevels |= static_cast<uint8_t>(1 << (2 * k + own));
            } else {
                beamLevels &= static_cast<uint8_t>(~(1 << (2 * k + own)));
            }
        }
        return;
    }
    // An eighth has one level, a sixty-fourth four, and a quarter or longer none.
    const int levels = durationType >= kEighth && durationType <= kSixtyFourth ? durationType - kQuarter : 0;
    for (int k = 0; k < levels; ++k)
        SetBeamMark(k, start, on);
    if (on) {
        // Opposite marks are cleared on all four levels, so none is left from a time when the note
        // was shorter.
        for (int k = 0; k < 4; ++k)
            SetBeamMark(k, !start, false);
        beamLevels = ownBits;
    } else {
        for (int k = 0; k < 4; ++k)
            SetBeamMark(k, start, false);
        beamLevels &= static_cast<uint8_t>(~ownBits);
        flags |= kItemOwnStem;
    }
}

// Beam and own stem exclude each other here: turning the start on takes the stem away, turning it
// off gives it back.
void StaffItemNote::SetBeamStart(int mask, bool on)
{
    flags &= ~static_cast<uint32_t>(kItemBeamStart | kItemOwnStem);
    flags |= on ? kItemBeamStart : kItemOwnStem;
    SetBeamMarks(mask, on, true);
}

void StaffItemNote::SetBeamEnd(int mask, bool on)
{
    if (on) {
        // The last note carries both flags, because kItemBeamStart means belonging to a beam.
        // Turning the end off leaves that flag alone.
        flags |= kItemBeamStart | kItemBeamEnd;
        flags &= ~static_cast<uint32_t>(kItemOwnStem);
    } else {
        flags &= ~static_cast<uint32_t>(kItemBeamEnd);
        flags |= kItemOwnStem;
    }
    SetBeamMarks(mask, on, false);
}

void StaffItemNote::SetBeamStartForChord(int mask, bool on)
{
    // Only members that have a flag and share this note's stem direction join the beam; the walk
    // starts at this note.
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->HasFlag() && member->GetStemDirection() == stemDirection)
            member->SetBeamStart(mask, on);
}

void StaffItemNote::SetBeamEndForChord(int mask, bool on)
{
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->HasFlag() && member->GetStemDirection() == stemDirection)
            member->SetBeamEnd(mask, on);
}

// Tells whether a beam starts here and mends the note on the way: with no next note the start is
// removed. That call still returns true, and the next one sees the mended state.
bool StaffItemNote::RepairBeamStart()
{
    if (!BeamStartsAt(0) && !(beamLevels & 0x2))
        return false;
    if (!GetNextNote()) {
        SetBeamMark(0, true, false);
        flags &= ~static_cast<uint32_t>(kItemBeamStart | kItemBeamEnd);
        // Keeps the end bits and drops the start bits of all four levels.
        beamLevels &= 0x55;
    }
    return true;
}

bool StaffItemNote::HasBeamEnd() { return BeamEndsAt(0) || (beamLevels & 0x1); }

// Can change members through RepairBeamStart, and stops at the first that reports a start.
bool StaffItemNote::ChordHasBeamStart()
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (member->RepairBeamStart())
            return true;
    return false;
}

bool StaffItemNote::ChordHasBeamEnd()
{
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        if (member->HasBeamEnd())
            return true;
    return false;
}

// True for the middle of a beam as well, since the flag stands on notes throughout the group.
bool StaffItemNote::ChordHasBeam()
{
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && (member->flags & kItemBeamStart))
            return true;
    return false;
}

bool StaffItemNote::ChordHasBeamWithStem(int direction)
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if ((member->flags & (kItemBeamStart | kItemBeamEnd)) && member->GetStemDirection() == direction)
            return true;
    return false;
}

// Removes both kinds of marks through the setters, then leaves flags, level bits and stem length
// as on a note that was never beamed.
void StaffItemNote::ClearBeams()
{
    flags &= ~static_cast<uint32_t>(kItemBeamStart | kItemBeamEnd);
    SetBeamStart(15, false);
    SetBeamEnd(15, false);
    flags &= ~static_cast<uint32_t>(kItemBeamStart | kItemBeamEnd);
    flags |= kItemOwnStem;
    beamLevels = 0;
    stemLength = 40;
}

// Finds the chord where the beam starts, here or further back, then clears chord after chord up to
// and including the one that ends it. Without a start nothing is changed.
void StaffItemNote::ClearBeamGroup()
{
    StaffItem* first = nullptr;
    if (ChordHasBeamStart()) {
        first = Head();
    } else {
        for (StaffItem* note = PreviousNote(); note; note = note->PreviousNote())
            if (note->ChordHasBeamStart()) {
                first = note->GetChordHead();
                break;
            }
    }
    if (!first)
        return;
    auto clearChord = [](StaffItem* head) {
        for (StaffItem* member = head; member; member = member->GetNextInChord())
            member->ClearBeams();
    };
    clearChord(first);
    for (StaffItem* note = first->GetNextNote(); note; note = note->GetNextNote()) {
        StaffItem* head = note->GetChordHead();
        // The end is asked before the chord is cleared, because clearing removes the mark that
        // says so.
        if (head->ChordHasBeamEnd()) {
            clearChord(head);
            break;
        }
        // A chord without a beam ends the walk, so a group that lacks its end mark does not run on
        // into later notes.
        if (!head->ChordHasBeam())
            break;
        clearChord(head);
    }
}

namespace {

bool IsNoteKind(StaffItem* item) { return item->kind == kStaffItemNote; }

// Staff position of a member's pitch under a given clef.
auto ClefPosition(const ClefDefinition& clef)
{
    // The clef is captured by value, so the function stays usable after the caller's clef is gone.
    // The cast needs a note, which the filters used beside it make sure of.
    return [clef](StaffItem* item) { return static_cast<StaffItemNote*>(item)->pitch.GetStaffPosition(&clef); };
}

} // namespace

int StaffItemNote::SelectedChordStemVote() { return ChordMembers::SelectedStemVote(Head()); }
int StaffItemNote::GetChordStemVote() { return ChordMembers::StemVote(Head()); }

// Among the selected, flagged members with stem up; compares the stored staff positions.
StaffItem* StaffItemNote::ChordLowestSelected()
{
    return ChordMembers::Extreme(Head(), true, 1000, nullptr, [](StaffItem* m) {
        return (m->flags & kItemSelected) && m->HasFlag() && m->GetStemDirection() == -1;
    }, [](StaffItem* m) { return m->GetStaffPosition(); });
}

StaffItem* StaffItemNote::ChordHighestSelected()
{
    return ChordMembers::Extreme(Head(), false, 0, nullptr, [](StaffItem* m) {
        return (m->flags & kItemSelected) && m->HasFlag() && m->GetStemDirection() == 1;
    }, [](StaffItem* m) { return m->GetStaffPosition(); });
}

// Works positions out from the pitch under this note's clef, so members are compared alike even if
// their stored positions are stale.
StaffItem* StaffItemNote::OuterMemberWithStem(int direction, bool lowest, bool flaggedOnly)
{
    return ChordMembers::Extreme(FirstNoteInChord(), lowest, lowest ? 500 : 0, nullptr, [=](StaffItem* m) {
        return m->kind == kStaffItemNote && (!flaggedOnly || m->HasFlag()) && m->GetStemDirection() == direction;
    }, ClefPosition(clefInForce));
}

StaffItem* StaffItemNote::LowestFlaggedMemberWithStem(int direction)
{
    StaffItem* member = OuterMemberWithStem(direction, true, true);
    // Falls back to this note, so callers need not test for null.
    return member ? member : this;
}

StaffItem* StaffItemNote::HighestFlaggedMemberWithStem(int direction)
{
    StaffItem* member = OuterMemberWithStem(direction, false, true);
    return member ? member : this;
}

StaffItem* StaffItemNote::GetLowestChordNote()
{
    return ChordMembers::Extreme(FirstNoteInChord(), true, 500, this, IsNoteKind, ClefPosition(clefInForce));
}

StaffItem* StaffItemNote::GetHighestChordNote()
{
    return ChordMembers::Extreme(FirstNoteInChord(), false, 0, this, IsNoteKind, ClefPosition(clefInForce));
}

// ---- small accessors ----------------------------------------------------------------------------

void StaffItemNote::SetLayoutX(int32_t x)
{
    layoutX = x;
    if (Head() != this)
        Head()->layoutX = x;
}

void StaffItemNote::SetTime(int32_t ticks) { time = ticks; }

void StaffItemNote::SetTimeForChord(int32_t ticks) { ChordMembers::SetTime(Head(), ticks); }

int32_t StaffItemNote::GetBeatOffset() { return beatOffset; }
void StaffItemNote::SetBeatOffset(int32_t offset) { beatOffset = offset; }
int StaffItemNote::GetHeadOffset() { return headOffset; }
void StaffItemNote::SetHeadOffset(int8_t offset) { headOffset = offset; }
int StaffItemNote::GetAccidentalOffset() { return accidentalOffset; }
void StaffItemNote::SetAccidentalOffset(int16_t offset) { accidentalOffset = offset; }
float StaffItemNote::GetBeatLength() { return beatLength; }
bool StaffItemNote::IsDotted() { return dotted; }
int StaffItemNote::GetCents() { return Rare().cents; }
void StaffItemNote::SetCents(int8_t value) { SetRare(&NoteRareFields::cents, value); }
int StaffItemNote::GetVelocity() { return Rare().velocity; }
// Stored as given; the limits of 0 to 200 apply when a record is read.
void StaffItemNote::SetVelocity(int value) { SetRare(&NoteRareFields::velocity, value); }
void StaffItemNote::CopyVelocityFrom(StaffItem* item)
{
    if (item)
        SetVelocity(item->GetVelocity());
}
uint32_t StaffItemNote::GetPlayHandle() { return static_cast<uint32_t>(Rare().extraValue1); }
// Kept in a signed field; the casts here and in GetPlayHandle give back the same 32 bits.
void StaffItemNote::SetPlayHandle(uint32_t handle) { SetRare(&NoteRareFields::extraValue1, static_cast<int32_t>(handle)); }
int StaffItemNote::GetInstrumentChange() { return Rare().extraValue2; }
// The record has one byte for this number, so values from 0 to 255 come back unchanged after
// saving.
void StaffItemNote::SetInstrumentChange(int instrument) { SetRare(&NoteRareFields::extraValue2, instrument); }
uint32_t StaffItemNote::GetSoundHandle() { return Rare().soundHandle; }
bool StaffItemNote::HasWidth() { return true; }
bool StaffItemNote::IsNoteOrRest() { return true; }
void StaffItemNote::SetBlueRingMark() { EditMarks().markBits |= 0x2; }
void StaffItemNote::SetRedEllipseMark() { EditMarks().markBits |= 0x40; }
uint16_t StaffItemNote::GetArticulationBits() { return articulations; }
// Adds bits to those already set; removing them takes ClearArticulationBits. The record keeps bits
// 8 to 11.
void StaffItemNote::SetArticulationBits(uint16_t mask) { articulations |= mask; }
void StaffItemNote::ClearArticulationBits(uint16_t mask) { articulations &= static_cast<uint16_t>(~mask); }
bool StaffItemNote::HasArticulation0() { return (articulations & kArticulationStaccato) != 0; }
bool StaffItemNote::HasArticulation1() { return (articulations & kArticulationTenuto) != 0; }
bool StaffItemNote::HasArticulation3() { return (articulations & kArticulationMarcato) != 0; }

bool StaffItemNote::ChordAnyArticulation0() { return ChordAnyArticulation(Head(), kArticulationStaccato); }
bool StaffItemNote::ChordAnyArticulation1() { return ChordAnyArticulation(Head(), kArticulationTenuto); }
bool StaffItemNote::ChordAnyArticulation3() { return ChordAnyArticulation(Head(), kArticulationMarcato); }

// Applies to the whole chord, whichever member is called; ClearFlags does the same.
void StaffItemNote::SetFlags(uint32_t mask)
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        member->flags |= mask;
}

void StaffItemNote::ClearFlags(uint32_t mask)
{
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        member->flags &= ~mask;
}

void StaffItemNote::ClearHiddenFlag() { ChordMembers::ClearHidden(Head()); }
bool StaffItemNote::SelectChord() { return ChordMembers::SelectAll(this); }
StaffItem* StaffItemNote::FirstSelected() { return ChordMembers::FirstSelected(Head()); }
StaffItem* StaffItemNote::FirstNoteInChord() { return ChordMembers::FirstNote(Head()); }

int StaffItemNote::CountNotesInChord()
{
    // The head is counted without a test of its kind, so the result is at least 1.
    int count = 1;
    for (StaffItem* member = Head()->GetNextInChord(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            ++count;
    return count;
}

bool StaffItemNote::ChordHasPitchedMember()
{
    // Looks at the members after this note and leaves out the note itself.
    for (StaffItem* member = nextInChord; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && member->GetPitch() != 0)
            return true;
    return false;
}

int StaffItemNote::CountPitchedMembers() { return ChordMembers::CountPitched(Head()); }

bool StaffItemNote::IsSlurSelected() { return Rare().hitParts[kHitSlurSelected]; }

// ---- tuplets ---------------------------------------------------------------------------------------

void StaffItemNote::AttachTuplet(int ratio) { Tuplet::AttachNew(tuplet, this, ratio); }
// The pointer is handed over by reference so that Tuplet can exchange the object in place; the
// note still deletes what it holds at the end.
void StaffItemNote::SetTupletObject(Tuplet* newTuplet) { Tuplet::Replace(tuplet, newTuplet); }

Tuplet* StaffItemNote::GetTupletObject() { return tuplet; }

// Does nothing for a note without a tuplet object, so it can be called on any note with the
// group's last item.
void StaffItemNote::DrawTuplet(Platform::DrawingContext* context, StaffItem* last)
{
    if (tuplet)
        tuplet->Draw(context, this, last);
}

} // namespace CantavoCore
