#include "core/items/ItemRecords.h"

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/items/text/TextItem.h"
#include "core/items/Tuplet.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/files/FileKind.h"

#include <algorithm>
#include <climits>

namespace CantavoCore {

// ---- writing ----------------------------------------------------------------------

RecordWriter::RecordWriter(uint32_t tag, uint32_t length, uint16_t version) : m_bytes(length, 0)
{
    Put32(0, tag);
    Put32(4, length);
    Put16(8, version);
}

void RecordWriter::Put8(size_t offset, uint8_t value)
{
    if (offset < m_bytes.size())
        m_bytes[offset] = value;
}

void RecordWriter::Put16(size_t offset, uint16_t value)
{
    Put8(offset, static_cast<uint8_t>(value >> 8));
    Put8(offset + 1, static_cast<uint8_t>(value));
}

void RecordWriter::Put32(size_t offset, uint32_t value)
{
    Put16(offset, static_cast<uint16_t>(value >> 16));
    Put16(offset + 2, static_cast<uint16_t>(value));
}

void RecordWriter::Grow(size_t extra)
{
    m_bytes.resize(m_bytes.size() + extra, 0);
    Put32(4, static_cast<uint32_t>(m_bytes.size()));
}

ChunkedBuffer* RecordWriter::AppendTo(ChunkedBuffer* chunk) const
{
    if (!chunk)
        return nullptr;
    return chunk->Append(m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
}

void WriteItemRecordHead(RecordWriter& writer, const StaffItem& item, int16_t offset18Value)
{
    writer.Put16(10, static_cast<uint16_t>(item.kind));
    writer.Put32(12, static_cast<uint32_t>(item.layoutX));
    writer.Put16(16, static_cast<uint16_t>(item.frameWidth));
    writer.Put16(18, static_cast<uint16_t>(offset18Value));
    writer.Put16(20, static_cast<uint16_t>(item.frameHeight));
    writer.Put16(22, static_cast<uint16_t>(item.width));
    writer.Put16(24, static_cast<uint16_t>(item.itemCode));
    writer.Put16(26, static_cast<uint16_t>(item.systemIndex));
    writer.Put16(28, static_cast<uint16_t>(static_cast<int32_t>(item.horizontalOffset - item.Marks().spacedX)));
    writer.Put32(30, item.flags);
    writer.Put16(34, item.Marks().markBits);
    writer.Put8(36, static_cast<uint8_t>(item.alternateBits));
    writer.Put8(37, 1);
    writer.Put16(38, static_cast<uint16_t>(item.perMille));
    writer.Put16(40, static_cast<uint16_t>(item.beatNumber));
}

// ---- the common head on reading ------------------------------------------------------

bool StaffItem::ReadRecord(const uint8_t* record, ItemReadContext*, uint32_t length)
{
    if (!record || length < kItemRecordHeadLength)
        return false;
    const BoundedReader in(record, length);
    layoutX = static_cast<int32_t>(in.U32At(12));
    frameWidth = in.S16At(16);
    SetMark(&StaffItemMarks::verticalOffset, 2 * in.S16At(18));
    const int16_t height = in.S16At(20);
    frameHeight = (height <= 0 || frameWidth <= 0) ? 22 : height;
    width = in.S16At(22);
    itemCode = in.S16At(24);
    horizontalOffset = in.S16At(28);
    flags = in.U32At(30);
    SetMark(&StaffItemMarks::markBits, in.U16At(34));
    alternateBits = in.U8At(36);
    const int16_t spacing = in.S16At(38);
    perMille = (spacing < 1 || spacing > 3000) ? 1000 : spacing;
    beatNumber = in.S16At(40);

    int32_t margin = 0;
    systemIndex = 0;
    systemHeight = 0;
    if (Song* song = GetSong()) {
        systemIndex = song->FindSystemForPosition(layoutX);
        systemHeight = song->GetSystemHeight(systemIndex);
        margin = song->GetSystemLeftMargin(0);
    }
    const double x = static_cast<double>(margin) + layoutX;
    SetFrame(x, Marks().frame.origin.y, frameWidth, frameHeight);
    return true;
}

// ---- the dispatch by tag -------------------------------------------------------------

namespace {

int32_t TimeAfter(int32_t start, StaffItem* head);

constexpr uint32_t kTagPageSetup = MakeRecordTag('P', 'S', 'e', 't');
constexpr uint32_t kTagActivityRecord = MakeRecordTag('C', 'h', 'R', 'e');

bool EndsStaffItems(uint32_t tag, const ItemReadContext& context)
{
    if (context.songFile && (tag == kTagPageSetup || tag == kTagActivityRecord))
        return true;
    return tag == kTagStaff || tag == kTagChord || tag == kTagMultiTiming ||
           tag == kTagCounterpointStyle || tag == kTagEndMarker;
}

int VoiceIndex(StaffItem* item)
{
    return std::clamp(item->GetVoice(), 1, 8);
}

// Old staves: the item takes the running time of its voice, which then
// advances by its length.
void TakeVoiceTime(StaffItem* item, int voice, ItemReadContext& context)
{
    item->SetTime(context.voiceTimes[voice]);
    context.voiceTimes[voice] = TimeAfter(context.voiceTimes[voice], item);
}

// Links an item read at the end of the staff's chain.
void AppendRead(StaffItem* item, ItemReadContext& context)
{
    context.staff->LinkItemAfter(context.staff->lastItem, item);
}

// Where the chord that starts at `start` ends: the running time advances by
// the head's length, held within the 32-bit time of an item.
int32_t TimeAfter(int32_t start, StaffItem* head)
{
    const int64_t end = static_cast<int64_t>(start) + std::max<int64_t>(head->GetDurationTicks(), 0);
    return static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
}

// A note or rest that starts a chord: it takes the running time and the
// next chord starts where it ends.
void StartChord(StaffItem* head, ItemReadContext& context)
{
    if (context.timesFromVoices) {
        // Voices behind voice 1 catch up with it where a chord starts.
        int32_t* times = context.voiceTimes;
        for (int voice = 2; voice <= 8; ++voice)
            times[voice] = std::max(times[voice], times[1]);
        TakeVoiceTime(head, 1, context);
        context.runningTime = times[1];
    } else {
        head->SetTime(context.runningTime);
        context.runningTime = TimeAfter(context.runningTime, head);
    }
    context.chordTail = head;
}

// A note's beat takes the note's own spacing in the beat table.
void ApplyNoteSpacing(StaffItem* note, Staff* staff)
{
    if (!staff->song || !staff->song->beatTable)
        return;
    staff->song->beatTable->SetBeatWidthFactor(std::max<int>(note->beatNumber, 0), note->perMille);
}

// Reads one item record into a fresh item of the staff; appends it when the
// record was whole enough, else deletes it.
StaffItem* ReadAndAppend(StaffItem* item, const uint8_t* record, uint32_t length,
                         ItemReadContext& context, bool setTime)
{
    item->SetStaff(context.staff);
    if (!item->ReadRecord(record, &context, length)) {
        delete item;
        return nullptr;
    }
    if (IsNoteOrRestKind(item->kind))
        StartChord(item, context);
    else if (setTime)
        item->SetTime(context.runningTime);
    AppendRead(item, context);
    context.lastItem = item;
    return item;
}

// The chord head without glyph a 'NulP' record described, appended once its
// first member is read. It takes no time of its own: the voices after it
// do not move on, its members place it.
StaffItem* AppendGlyphlessChordHead(ItemReadContext& context)
{
    const uint8_t* record = context.glyphlessHeadRecord;
    const uint32_t length = context.glyphlessHeadLength;
    context.glyphlessHeadRecord = nullptr;
    context.glyphlessHeadLength = 0;
    if (!record)
        return nullptr;
    auto* head = new StaffItemNote;
    head->SetStaff(context.staff);
    if (!head->StaffItem::ReadRecord(record, &context, length)) {
        delete head;
        return nullptr;
    }
    head->kind = kGlyphlessChordHeadKind;
    head->SetTime(context.timesFromVoices ? context.voiceTimes[1] : context.runningTime);
    AppendRead(head, context);
    context.chordTail = head;
    return head;
}

// A further note or rest of the chord read last: it joins the chain's last
// item when that item takes chord members (or the glyphless head a 'NulP'
// described), else it stands alone. Returns the item appended to the chain:
// the member standing alone, or the glyphless head made for it.
StaffItem* ReadChordMember(StaffItem* item, const uint8_t* record, uint32_t length, ItemReadContext& context)
{
    item->SetStaff(context.staff);
    if (!item->ReadRecord(record, &context, length)) {
        delete item;
        return nullptr;
    }
    StaffItem* made = context.chordClosed ? AppendGlyphlessChordHead(context) : nullptr;
    StaffItem* head = context.chordClosed ? made : context.staff->lastItem;
    context.chordClosed = false;
    if (head && (IsNoteOrRestKind(head->kind) || head->kind == kGlyphlessChordHeadKind)) {
        // Linked as stored: the voices and places read stay as they are.
        StaffItem* last = context.chordTail && context.chordTail->GetChordHead() == head ? context.chordTail : head;
        while (last->GetNextInChord())
            last = last->GetNextInChord();
        last->SetNextInChord(item);
        if (last->GetNextInChord() == item) {
            item->SetChordHead(head);
            if (context.timesFromVoices)
                TakeVoiceTime(item, VoiceIndex(item), context);
            else
                item->SetTime(head->GetTime());
            if (head->kind == kGlyphlessChordHeadKind && head->GetNextInChord() == item) {
                // The head stands where its first member's voice starts.
                head->SetVoice(item->GetVoice());
                head->SetTime(item->GetTime());
            }
            context.chordJoined = true;
            context.lastItem = item;
            context.chordTail = item;
            return made ? head : nullptr;
        }
    }
    StartChord(item, context);
    AppendRead(item, context);
    context.lastItem = item;
    return item;
}

// A tuplet mark belongs to the note or rest read last.
void ReadTuplet(const uint8_t* record, uint32_t length, ItemReadContext& context)
{
    StaffItem* owner = context.lastItem;
    if (!owner || !IsNoteOrRestKind(owner->kind))
        return;
    auto* tuplet = new Tuplet(owner, 0x0203);
    if (!tuplet->ReadRecord(record, length)) {
        delete tuplet;
        return;
    }
    owner->SetTupletObject(tuplet);
    if (owner->GetTupletObject() != tuplet)
        delete tuplet; // the item keeps no tuplet
}

// A bar line read with its own spacing spreads it over the beats of its
// measure: after the previous bar line's beat (after beat 1 for the first
// bar line) up to and including its own.
void ApplyReadSpacing(StaffItemBar* bar, Staff* staff)
{
    if (bar->perMille == 1000 || !staff->song || !staff->song->beatTable)
        return;
    StaffItem* previousBar = bar->PreviousBar();
    const int from = (previousBar ? previousBar->beatNumber : 1) + 1;
    staff->song->beatTable->SetBeatWidthFactors(from, bar->beatNumber, bar->perMille);
}

// A symbol is kept only when its type is one the program knows; otherwise
// the record is skipped. The type decides, never whether its glyph file
// could be loaded: a missing resource folder must not drop the dynamics,
// bowings and codas of a song that is read and saved again.
StaffItem* ReadSymbol(const uint8_t* record, uint32_t length, ItemReadContext& context)
{
    auto* symbol = new StaffItemSymbol;
    symbol->SetStaff(context.staff);
    if (!symbol->ReadRecord(record, &context, length) || !StaffItemSymbol::IsKnownType(symbol->itemCode)) {
        delete symbol;
        return nullptr;
    }
    AppendRead(symbol, context);
    context.lastItem = symbol;
    return symbol;
}

StaffItem* ReadTempoChange(const uint8_t* record, uint32_t length, ItemReadContext& context)
{
    if (length < kItemRecordHeadLength)
        return nullptr;
    auto* direction = new StaffItemPerformanceDirection;
    direction->SetStaff(context.staff);
    direction->ReadExtraRecord(record, length);
    AppendRead(direction, context);
    context.lastItem = direction;
    return direction;
}

// A text item joins the staff's text chain, and only with a text: a record
// whose text starts with a 0 unit, or that reads as empty, is skipped.
StaffItem* ReadTextItem(const uint8_t* record, uint32_t length, ItemReadContext& context)
{
    const BoundedReader in(record, length);
    if (in.U16At(186) == 0)
        return nullptr;
    auto* text = new TextItem(context.staff);
    if (!text->ReadRecord(record, length) || text->text.empty()) {
        delete text;
        return nullptr;
    }
    // Linked at the end; the previous links and the selection mark of the
    // text chain are set again once the walk ends.
    text->next = nullptr;
    if (context.textTail)
        context.textTail->next = text;
    else
        context.staff->firstTextItem = text;
    context.textTail = text;
    return text;
}

} // namespace

// A chord head without glyph has no record of its own: a 'NulP' record
// stands for it, and its members follow as 'LinN' and 'LinR' records, the
// first of which starts the chord again on reading.
ChunkedBuffer* WriteGlyphlessChordHead(ChunkedBuffer* chunk, StaffItem* head)
{
    RecordWriter w(kTagNullPlaceholder, kItemRecordHeadLength, kItemRecordHeadVersion);
    WriteItemRecordHead(w, *head, static_cast<int16_t>(head->Marks().verticalOffset / 2));
    chunk = w.AppendTo(chunk);
    for (StaffItem* member = head->GetNextInChord(); member && chunk; member = member->GetNextInChord())
        if (IsNoteOrRestKind(member->kind))
            chunk = member->WriteRecord(chunk);
    return chunk;
}

ChunkedBuffer* WriteItemRecord(ChunkedBuffer* chunk, StaffItem* item)
{
    if (item->kind == kGlyphlessChordHeadKind)
        return WriteGlyphlessChordHead(chunk, item);
    return item->WriteRecord(chunk);
}

ChunkedBuffer* WriteLeadingItemRecords(ChunkedBuffer* chunk, StaffItem* first)
{
    for (StaffItem* item = first; item && chunk; item = item->GetNext()) {
        switch (item->kind) {
        case kStaffItemNote:
        case kStaffItemRest:
        case kStaffItemSymbol:
        case kStaffItemBar:
        case kStaffItemPerformanceDirection:
            return chunk;
        default:
            chunk = WriteItemRecord(chunk, item);
        }
    }
    return chunk;
}

ChunkedBuffer* WriteItemRecords(ChunkedBuffer* chunk, StaffItem* first)
{
    for (StaffItem* item = first; item && chunk; item = item->GetNext()) {
        chunk = WriteItemRecord(chunk, item);
        if (item->IsTiedForward()) {
            const Tie tie(item);
            chunk = tie.WriteRecord(chunk);
        }
    }
    return chunk;
}

int ReadItemRecords(BoundedReader& reader, ItemReadContext& context)
{
    Staff* staff = context.staff;
    if (!staff)
        return 0;
    // The spacings of notes and bar lines move every later beat; the moves
    // wait until the staff's records are read, as a layout's shifts do.
    const BeatTable::DeferredShifts deferred(staff->song ? staff->song->beatTable : nullptr);
    // The text chain's end as the staff has it now: an earlier walk's may be stale.
    context.chordTail = nullptr;
    // A head record left from an earlier walk lies in other data.
    context.chordClosed = false;
    context.glyphlessHeadRecord = nullptr;
    context.glyphlessHeadLength = 0;
    context.textTail = staff->firstTextItem;
    while (context.textTail && context.textTail->GetNext())
        context.textTail = static_cast<TextItem*>(context.textTail->GetNext());
    bool textRead = false;
    int appended = 0;
    for (;;) {
        // Resynchronise on the next record with a known tag and head; bytes
        // that are no record are passed over.
        const uint8_t* at = reader.Position();
        const uint32_t remaining = static_cast<uint32_t>(std::min<size_t>(reader.Remaining(), UINT32_MAX));
        const uint32_t skipped = SkipToNextKnownRecord(at, 0, remaining);
        reader.Skip(skipped);
        context.skippedBytes += skipped;
        if (!reader.Has(8))
            break;
        const uint32_t tag = reader.U32At(0);
        const uint32_t length = reader.U32At(4);
        if (EndsStaffItems(tag, context))
            break;
        if (length < 10) {
            // Shorter than a chunk's head: corrupt; look again one byte on.
            reader.Skip(1);
            ++context.skippedBytes;
            continue;
        }
        BoundedReader part;
        if (!reader.Take(length, part)) {
            context.truncated = true;
            break; // a length that runs past the data ends the walk
        }
        const uint8_t* record = part.Position();
        StaffItem* item = nullptr;
        switch (tag) {
        case kTagClef:
            item = ReadAndAppend(new StaffItemClef, record, length, context, true);
            break;
        case kTagKeySignature:
            item = ReadAndAppend(new StaffItemKeySignature(staff->key, staff), record,
                                 length, context, true);
            break;
        case kTagMeter:
            item = ReadAndAppend(new StaffItemTimeSignature, record, length, context, true);
            break;
        case kTagBar:
            item = ReadAndAppend(new StaffItemBar(162), record, length, context, false);
            if (item)
                ApplyReadSpacing(static_cast<StaffItemBar*>(item), staff);
            context.chordJoined = false;
            break;
        case kTagSymbol:
            item = ReadSymbol(record, length, context);
            break;
        case kTagPerformance:
        case kTagFreeStyleEnding:
            item = ReadAndAppend(new StaffItemPerformanceDirection, record, length, context, false);
            break;
        case kTagTempoChange:
            item = ReadTempoChange(record, length, context);
            break;
        case kTagTextBlock:
            item = ReadTextItem(record, length, context);
            textRead = textRead || item;
            break;
        case kTagLabel:
            if (context.lastItem)
                context.lastItem->ReadLabel(record, length);
            break;
        case kTagNote:
            item = ReadAndAppend(new StaffItemNote, record, length, context, true);
            if (item) {
                if (context.songFile && !context.chordJoined)
                    item->SetVoice(1);
                ApplyNoteSpacing(item, staff);
            }
            context.chordClosed = false;
            break;
        case kTagLinkedNote:
            item = ReadChordMember(new StaffItemNote, record, length, context);
            break;
        case kTagRest:
            item = ReadAndAppend(new StaffItemRest, record, length, context, true);
            if (item)
                ApplyNoteSpacing(item, staff);
            context.chordClosed = false;
            break;
        case kTagNullPlaceholder:
            context.chordClosed = true;
            context.glyphlessHeadRecord = record;
            context.glyphlessHeadLength = length;
            break;
        case kTagLinkedRest:
            item = ReadChordMember(new StaffItemRest, record, length, context);
            break;
        case kTagTuplet:
            ReadTuplet(record, length, context);
            break;
        case kTagTie:
            if (StaffItem* last = staff->lastItem; last && last->kind == kStaffItemNote)
                last->SetTieForwardByte();
            break;
        default:
            // 'Slur', unknown tags and the records of item classes
            // this reader does not make are skipped whole by their length.
            break;
        }
        if (item)
            ++appended;
    }
    if (textRead)
        staff->RelinkTextItems();
    return appended;
}

StaffItem* LastItemRead(const ItemReadContext& context)
{
    return context.staff ? context.staff->lastItem : nullptr;
}

} // namespace CantavoCore
