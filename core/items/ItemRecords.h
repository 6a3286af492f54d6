#pragma once
// Item records of the song file: one big-endian chunk per item (tag, length
// of the whole chunk, version, payload). Every item record starts with the
// same 42-byte head; a record with a label is followed at once by a 'Labl'
// record. ReadItemRecords is the one place that turns a staff's records into
// items.

#include <cstddef>
#include <cstdint>
#include <vector>

class BoundedReader;

namespace CantavoCore {

class ChunkedBuffer;
class Staff;
class StaffItem;
class TextItem;

constexpr uint32_t MakeRecordTag(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t kTagNote = MakeRecordTag('N', 'o', 't', 'e');
constexpr uint32_t kTagLinkedNote = MakeRecordTag('L', 'i', 'n', 'N');
constexpr uint32_t kTagRest = MakeRecordTag('R', 'e', 's', 't');
constexpr uint32_t kTagLinkedRest = MakeRecordTag('L', 'i', 'n', 'R');
constexpr uint32_t kTagBar = MakeRecordTag('B', 'a', 'r', 'l');
constexpr uint32_t kTagClef = MakeRecordTag('C', 'l', 'e', 'f');
constexpr uint32_t kTagKeySignature = MakeRecordTag('K', 'e', 'y', 'S');
constexpr uint32_t kTagMeter = MakeRecordTag('M', 'e', 't', 'r');
constexpr uint32_t kTagNullPlaceholder = MakeRecordTag('N', 'u', 'l', 'P');
constexpr uint32_t kTagSymbol = MakeRecordTag('S', 'y', 'm', 'b');
constexpr uint32_t kTagPerformance = MakeRecordTag('P', 'e', 'r', 'f');
constexpr uint32_t kTagFreeStyleEnding = MakeRecordTag('F', 'S', 'E', 'd');
constexpr uint32_t kTagTempoChange = MakeRecordTag('T', 'e', 'm', 'C');
constexpr uint32_t kTagTextBlock = MakeRecordTag('T', 'e', 'x', 'B');
constexpr uint32_t kTagLabel = MakeRecordTag('L', 'a', 'b', 'l');
constexpr uint32_t kTagTie = MakeRecordTag('T', 'i', 'e', ' ');
constexpr uint32_t kTagTuplet = MakeRecordTag('T', 'u', 'p', 'l');
constexpr uint32_t kTagSlur = MakeRecordTag('S', 'l', 'u', 'r');
constexpr uint32_t kTagStaff = MakeRecordTag('S', 't', 'a', 'f');
constexpr uint32_t kTagChord = MakeRecordTag('C', 'h', 'r', 'd');
constexpr uint32_t kTagMultiTiming = MakeRecordTag('M', 'u', 'T', 'i');
constexpr uint32_t kTagCounterpointStyle = MakeRecordTag('C', 'p', 'S', 't');
constexpr uint32_t kTagEndMarker = MakeRecordTag('E', 'n', 'd', 'M');

// Length of the common head; a record shorter than this is rejected.
constexpr uint32_t kItemRecordHeadLength = 42;

// What the reader of a staff's item stream knows while it walks.
struct ItemReadContext {
    Staff* staff = nullptr;
    // Running time of the staff in ticks: where the next chord starts. Each
    // note or rest that starts a chord takes it and advances it by its
    // length; clefs, keys and meters take it as their time.
    int32_t runningTime = 0;
    StaffItem* lastItem = nullptr; // the item read last (labels attach to it)
    // The ends of the chord read last and of the text chain while the
    // records are read, so that each record is linked without walking a
    // chain: reading is linear in the records (the staff keeps its own last
    // item). Set from the staff when a walk starts.
    StaffItem* chordTail = nullptr;
    TextItem* textTail = nullptr;
    // A 'NulP' stood for a chord head without glyph: the next 'LinN' or
    // 'LinR' does not join the chord before it but the head the 'NulP'
    // record describes, made when that member comes (so a 'NulP' without
    // members leaves no empty head behind). The record lies in the data the
    // walk reads.
    bool chordClosed = false;
    const uint8_t* glyphlessHeadRecord = nullptr;
    uint32_t glyphlessHeadLength = 0;
    // A 'LinN' or 'LinR' joined a chord since the last bar line: the notes
    // of the measure keep the voices they were written with.
    bool chordJoined = false;
    // The staff's records hold no times (staff versions before 0x0101): the
    // reader keeps a running time per voice 1 to 8.
    bool timesFromVoices = false;
    int32_t voiceTimes[9] = {};
    // Bytes passed over that formed no record, and whether the walk ended on
    // a record that ran past the data: both mean the data was damaged.
    uint64_t skippedBytes = 0;
    bool truncated = false;
    // The walk reads a staff of a song file: it ends also at 'PSet' and
    // 'ChRe', which stand after the last staff, and a 'Note' read while no
    // member has joined a chord in its measure takes voice 1.
    bool songFile = false;
};

// The item the staff's chain ends with while its records are read: the
// context's chain end when it has one, else the staff's last item.
StaffItem* LastItemRead(const ItemReadContext& context);

// A record under construction: fields are put at their offsets, big-endian.
class RecordWriter {
public:
    RecordWriter(uint32_t tag, uint32_t length, uint16_t version);
    void Put8(size_t offset, uint8_t value);
    void Put16(size_t offset, uint16_t value);
    void Put32(size_t offset, uint32_t value);
    // Grows the record by `extra` zero bytes and updates its length field.
    void Grow(size_t extra);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    ChunkedBuffer* AppendTo(ChunkedBuffer* chunk) const;

private:
    std::vector<uint8_t> m_bytes;
};

// The common head of an item record (bytes 0-41).
void WriteItemRecordHead(RecordWriter& writer, const StaffItem& item, int16_t offset18Value);

// The kind of a chord head that draws no glyph: its members carry the chord.
constexpr int16_t kGlyphlessChordHeadKind = 16;
// The version of a record that is its common head only ('NulP').
constexpr uint16_t kItemRecordHeadVersion = 0x0100;

// One item's records: its own (a 'NulP' and its members for a chord head
// without glyph). Returns the chunk to append to next.
ChunkedBuffer* WriteItemRecord(ChunkedBuffer* chunk, StaffItem* item);

// The records of the items before the first note, rest, symbol, bar line or
// performance direction, without tie records: what an embedded song keeps.
ChunkedBuffer* WriteLeadingItemRecords(ChunkedBuffer* chunk, StaffItem* first);

// Writes the records of a staff's chain from `first` on: each item's own
// records, and after a chord head that ties forward a 'Tie ' record. Returns
// the chunk to append to next.
ChunkedBuffer* WriteItemRecords(ChunkedBuffer* chunk, StaffItem* first);

// Reads the records of one staff's items from the reader's position and
// appends the items to the staff. Stops at a record that ends the staff's
// items (left unread, the reader before it), at the end of the data, or at a
// record whose length runs past the data. Returns the number of items
// appended.
int ReadItemRecords(BoundedReader& reader, ItemReadContext& context);

} // namespace CantavoCore
