// The note's record in the song file: 103 bytes, big-endian, version 262.
// A chord head writes 'Note', each further note of its chord 'LinN'; a
// note's tuplet and label records follow its own.
#include "core/items/ChordMembers.h"
#include "core/items/ItemRecords.h"
#include "core/music/Duration.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bytes/BoundedReader.h"

#include <cmath>

namespace CantavoCore {

namespace {

// The last byte written is the one at offset 102, so the length is one more than that.
constexpr uint32_t kNoteRecordLength = 103;
// Reading branches on this number: up to 260 the stem and dots come out of the item code, from 261
// they have bytes of their own, and from 262 byte 102 counts.
constexpr uint16_t kNoteRecordVersion = 262;

// Bytes 16 and 20 by the head glyph's item code (bits 4 and 13 cleared).
void HeadMetrics(int code, int16_t* width, int16_t* height)
{
    // Clearing bit 4 folds a stem-down code onto its stem-up twin: 52 becomes 36 and takes the
    // default size. Clearing bit 13 does the same for a dotted code.
    switch (code & ~0x2010) {
    case 33: *width = 8; *height = 6; break;
    case 34: *width = 7; *height = 6; break;
    case 40: *width = 8; *height = 7; break;
    default: *width = 6; *height = 6; break;
    }
}

// The fallback goes through an unsigned byte and gets its sign back on return: -3 passes as 253
// and comes out as -3.
int8_t S8At(const BoundedReader& in, size_t offset, int8_t absent)
{
    return static_cast<int8_t>(in.U8At(offset, static_cast<uint8_t>(absent)));
}

// Same round trip as S8At, over four bytes.
int32_t S32At(const BoundedReader& in, size_t offset, int32_t absent)
{
    return static_cast<int32_t>(in.U32At(offset, static_cast<uint32_t>(absent)));
}

// The nearest earlier note of a voice, starting at an item of the chain.
StaffItem* PreviousNoteOfVoiceFrom(StaffItem* item, int voice)
{
    // The starting item's own chord is searched too, so a caller that wants strictly earlier notes
    // must pass the item before. What comes back is the chord member of that voice, not its head.
    for (; item; item = item->GetPrevious())
        if (StaffItem* member = ChordMembers::NoteOfVoice(item->GetChordHead(), voice))
            return member;
    return nullptr;
}

} // namespace

// Appends this one note, then its tuplet and label through WriteChordRecordTail. Lengths that the
// drawing holds at double scale are halved here and doubled again in ReadNoteFields, so an odd
// value loses one: a stem of 41 is stored as 20 and read back as 40.
ChunkedBuffer* StaffItemNote::WriteRecord(ChunkedBuffer* chunk)
{
    // Brings perMille, frameWidth and width up to date before the fields are put into the record.
    CalculateWidth();
    const bool isHead = Head() == this;
    const NoteRareFields& rare = Rare();
    RecordWriter w(isHead ? kTagNote : kTagLinkedNote, kNoteRecordLength, kNoteRecordVersion);
    WriteItemRecordHead(w, *this, static_cast<int16_t>(Marks().verticalOffset / 2));
    int16_t metricWidth = 6;
    int16_t metricHeight = 6;
    HeadMetrics(itemCode, &metricWidth, &metricHeight);
    w.Put16(16, static_cast<uint16_t>(metricWidth));
    w.Put16(20, static_cast<uint16_t>(metricHeight));
    // Built in a local copy, so saving leaves the item's own code as it was.
    uint16_t code = static_cast<uint16_t>(itemCode);
    if (stemDirection == 1)
        code |= 0x10;
    // The articulation bits are added, not or-ed, so the item code must not hold them already.
    // SetGlyphForDuration sees to that by rebuilding the code from the duration type.
    code = static_cast<uint16_t>(code + (articulations & 0xF00));
    w.Put16(24, code);
    w.Put8(37, static_cast<uint8_t>(voice));
    w.Put16(42, static_cast<uint16_t>(beatOffset));
    w.Put8(44, static_cast<uint8_t>(tupletRatio.numerator));
    w.Put8(45, static_cast<uint8_t>(tupletRatio.denominator));
    w.Put8(46, static_cast<uint8_t>(rare.extraByte1));
    w.Put8(47, static_cast<uint8_t>(rare.extraByte2));
    w.Put32(48, rare.fillerLength);
    w.Put16(52, static_cast<uint16_t>(stemLength / 2));
    w.Put16(54, static_cast<uint16_t>(rare.extraShort));
    w.Put16(56, static_cast<uint16_t>(GetPitch()));
    w.Put16(58, static_cast<uint16_t>(Rare().alternatePitch));
    w.Put16(60, static_cast<uint16_t>(rare.velocity));
    w.Put8(62, static_cast<uint8_t>(staffPosition));
    w.Put8(63, beamLevels);
    w.Put8(64, static_cast<uint8_t>(rare.cents));
    w.Put8(65, static_cast<uint8_t>(headOffset / 2));
    w.Put8(66, static_cast<uint8_t>(accidentalOffset / 2));
    w.Put32(67, static_cast<uint32_t>(rare.extraLong));
    w.Put16(71, static_cast<uint16_t>(graceMode));
    w.Put8(73, rare.tremoloStrokes);
    const NoteSlurDrawing& slur = Slur();
    // Slur points are drawn with fractions but stored as whole 16-bit numbers, hence the rounding.
    w.Put16(74, static_cast<uint16_t>(RoundedHalfAway(slur.slurStartOffset.x)));
    w.Put16(76, static_cast<uint16_t>(RoundedHalfAway(slur.slurStartOffset.y)));
    w.Put16(78, static_cast<uint16_t>(RoundedHalfAway(slur.slurEndOffset.x)));
    w.Put16(80, static_cast<uint16_t>(RoundedHalfAway(slur.slurEndOffset.y)));
    w.Put16(82, static_cast<uint16_t>(RoundedHalfAway(slur.slurControlOffset.x)));
    w.Put16(84, static_cast<uint16_t>(RoundedHalfAway(slur.slurControlOffset.y)));
    w.Put16(86, static_cast<uint16_t>(slur.slurStyle));
    // Stored in hundredths: 15 is written as 1500 and -15 as -1500. A 16-bit number holds
    // directions up to about 327 this way.
    w.Put16(88, static_cast<uint16_t>(static_cast<int16_t>(tieDirection * 100)));
    w.Put16(90, rare.tieStyle);
    // The fraction of the frame's origin is cut off, not rounded.
    w.Put32(92, static_cast<uint32_t>(static_cast<int32_t>(Marks().frameRect.origin.x)));
    w.Put32(96, static_cast<uint32_t>(static_cast<int32_t>(Marks().frameRect.origin.y)));
    w.Put8(100, static_cast<uint8_t>(stemDirection));
    // 0x20 stands for one dot and 0x40 for two; ReadNoteFields tests the same bits.
    w.Put8(101, static_cast<uint8_t>((dotted ? 0x20 : 0) | (doubleDotted ? 0x40 : 0)));
    w.Put8(102, static_cast<uint8_t>(rare.extraValue2));
    return WriteChordRecordTail(w.AppendTo(chunk), tuplet);
}

// Reads the base item first, then the note's fields, then the beam marks that depend on flags and
// voice, and chooses the glyphs last, when type, dots, stem and pitch are known. False means the
// base refused the record, and the note's fields are then untouched.
bool StaffItemNote::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    ReadNoteFields(record, length);

    // Records from before per-level beam marks: derive the marks from the
    // beam flags and the previous note of the voice.
    if (flags & kItemBeamStart) {
        StaffItem* previousNote = nullptr;
        if (previous || next) {
            previousNote = PreviousNoteInVoice();
        } else if (context && context->staff) {
            // Not linked yet: the chain read so far ends before this note, or
            // at its chord head when the note joins a chord.
            StaffItem* last = LastItemRead(*context);
            // A linked note's chord head is itself the last item read, so the search has to begin
            // one item earlier or it could find a note of the same chord.
            const bool joins = BoundedReader(record, length).U32At(0) == kTagLinkedNote;
            previousNote = PreviousNoteOfVoiceFrom(joins && last ? last->GetPrevious() : last, voice);
        }
        // An eighth gives level 0 and a sixty-fourth level 3. A quarter or longer gives a negative
        // level, which the tests below keep away from SetBeamMark.
        const int level = durationType - kEighth;
        if (!(flags & kItemBeamEnd)) {
            // The beam begins here when there is no earlier note in the voice, or that note closed
            // its beam or had none. Otherwise this is a middle note and gets no mark.
            if ((!previousNote || previousNote->HasBeamEnd() || !previousNote->IsBeamed()) && level >= 0) {
                SetBeamMark(level, true, true);
                SetBeamMark(level, false, false);
            }
        } else if (previousNote && level >= 0) {
            // An end mark replaces a start mark on the same level; a level carries one or the
            // other.
            SetBeamMark(level, false, true);
            SetBeamMark(level, true, false);
            flags |= kItemBeamStart | kItemBeamEnd;
        }
    }
    const BoundedReader in(record, length);
    // Optional bytes are judged by the length the record declares for itself as well as by its
    // version, so a shorter record keeps the note's present values.
    const uint32_t declared = in.U32At(4);
    const int16_t version = in.S16At(8);
    if (declared >= 103 && version >= 262)
        SetRare(&NoteRareFields::extraValue2, in.U8At(102, static_cast<uint8_t>(Rare().extraValue2)));
    SetGlyphForDuration();
    return true;
}

// Most reads hand over the field's present value as the fallback. The order matters in places:
// dots and stem are taken out of an old item code before the duration type is read from it, and
// the head offset is read after SetPitch, which clears it.
void StaffItemNote::ReadNoteFields(const uint8_t* record, uint32_t length)
{
    const BoundedReader in(record, length);
    const uint32_t declared = in.U32At(4);
    const int16_t version = in.S16At(8);

    beatOffset = in.S16At(42, static_cast<int16_t>(beatOffset));
    tupletRatio = StoredTupletRatio(S8At(in, 44, tupletRatio.numerator), S8At(in, 45, tupletRatio.denominator));
    SetRare(&NoteRareFields::extraByte1, S8At(in, 46, Rare().extraByte1));
    SetRare(&NoteRareFields::extraByte2, S8At(in, 47, Rare().extraByte2));
    // The filler length and tremolo are read back too, so that saving and
    // reading keeps them.
    SetRare(&NoteRareFields::fillerLength, in.U32At(48, Rare().fillerLength));
    // The fallback is halved so that the doubling restores it: a present stem of 40 goes in as 20
    // and comes out as 40.
    stemLength = static_cast<int16_t>(in.S16At(52, static_cast<int16_t>(stemLength / 2)) * 2);
    frameHeight = 12;
    SetFrame(Marks().frameRect.origin.x, Marks().frameRect.origin.y, Marks().frameRect.size.width, frameHeight);

    // Byte 100 exists only in a record of at least 101 bytes.
    if (declared >= 101 && version >= 261)
        stemDirection = S8At(in, 100, stemDirection);
    if (declared >= 102 && version >= 261) {
        const uint8_t dots = in.U8At(101, static_cast<uint8_t>((dotted ? 0x20 : 0) | (doubleDotted ? 0x40 : 0)));
        dotted = (dots & 0x20) != 0;
        doubleDotted = (dots & 0x40) != 0;
    } else if (version <= 260) {
        horizontalOffset = 0;
        // Worked through for 0x2034: bit 4 means stem down and goes, leaving 0x2024; bit 13 means
        // dotted; masking with 0x9FFF leaves 0x24, whose low four bits give type 4, an eighth.
        if (itemCode & 0x10) {
            itemCode = static_cast<int16_t>(itemCode & ~0x10);
            stemDirection = 1;
            if (Song* song = GetSong())
                song->layout.stemFlipState = -1;
        } else {
            stemDirection = -1;
        }
        dotted = (itemCode & 0x2000) != 0;
        doubleDotted = (itemCode & 0x4000) != 0;
        itemCode = static_cast<int16_t>(itemCode & 0x9FFF);
    }
    // A stem neither up nor down (not set, or a stray byte) would draw no
    // stem, or one many times too long: it takes the direction a note
    // entered now gets, up when none is chosen.
    if (stemDirection != -1 && stemDirection != 1)
        stemDirection = static_cast<int8_t>(::GetStemDirection() == 1 ? 1 : -1);
    articulations = static_cast<uint16_t>(itemCode & 0xF00);
    // The low four bits give the type for both code ranges: 36 is 0x24 and 52 is 0x34, and each
    // yields 4. A value of 8 to 15 names no type and leaves the present one.
    if ((itemCode & 0xF) <= 7)
        durationType = itemCode & 0xF;

    SetRare(&NoteRareFields::extraShort, in.S16At(54, Rare().extraShort));
    const int16_t storedPitch = in.S16At(56, static_cast<int16_t>(pitch.GetCode()));
    // A pitch outside 3 to 375 becomes 180, the pitch a default-built note has.
    pitch = Pitch(storedPitch >= 3 && storedPitch <= 375 ? storedPitch : 180);
    SetRare(&NoteRareFields::alternatePitch, in.S16At(58, Rare().alternatePitch));
    const int16_t storedVelocity = in.S16At(60, static_cast<int16_t>(Rare().velocity));
    // A negative velocity is replaced by 100, and one above 200 is cut to 200; zero is kept.
    SetRare(&NoteRareFields::velocity, storedVelocity < 0 ? 100 : storedVelocity > 200 ? 200 : storedVelocity);
    // Voices index tables of nine entries: keep the number within 1 to 8.
    const uint8_t storedVoice = in.U8At(37, static_cast<uint8_t>(voice));
    voice = storedVoice < 1 ? 1 : storedVoice > 8 ? 8 : storedVoice;
    staffPosition = in.U8At(62, static_cast<uint8_t>(staffPosition));
    beamLevels = in.U8At(63, beamLevels);
    Song* song = GetSong();
    const int8_t halfAccidentalOffset = S8At(in, 66, 0);
    // The stored offset counts only in a song of file scale 2, where it is doubled; otherwise the
    // accidental stands at 0.
    accidentalOffset = static_cast<int16_t>(song && song->document.fileScale == 2 ? halfAccidentalOffset * 2 : 0);
    SetRare(&NoteRareFields::extraLong, S32At(in, 67, Rare().extraLong));
    SetRare(&NoteRareFields::cents, S8At(in, 64, Rare().cents));

    if (declared >= 93) {
        EditMarks().frameRect.origin.x = S32At(in, 92, static_cast<int32_t>(Marks().frameRect.origin.x));
        if (declared >= 97)
            EditMarks().frameRect.origin.y = S32At(in, 96, static_cast<int32_t>(Marks().frameRect.origin.y));
        SetFrame(Marks().frameRect.origin.x, Marks().frameRect.origin.y, Marks().frameRect.size.width, Marks().frameRect.size.height);
    }
    if (declared >= 72)
        graceMode = in.S16At(71, graceMode);
    if (declared >= 74) {
        const uint8_t strokes = in.U8At(73, Rare().tremoloStrokes);
        // Limited to three strokes, whatever the byte holds.
        SetRare(&NoteRareFields::tremoloStrokes, strokes > 3 ? 3 : strokes);
    }
    if (version >= 261) {
        // Most notes carry no slur: their zeros make no slur record.
        NoteSlurDrawing read = Slur();
        // Falls back to the slur's present coordinate, cut to a whole number.
        const auto at = [&in](uint32_t offset, double now) {
            return static_cast<double>(in.S16At(offset, static_cast<int16_t>(now)));
        };
        read.slurStartOffset = {at(74, read.slurStartOffset.x), at(76, read.slurStartOffset.y)};
        read.slurEndOffset = {at(78, read.slurEndOffset.x), at(80, read.slurEndOffset.y)};
        read.slurControlOffset = {at(82, read.slurControlOffset.x), at(84, read.slurControlOffset.y)};
        read.slurStyle = in.S16At(86, static_cast<int16_t>(read.slurStyle));
        const auto zero = [](const Platform::CGPoint& p) { return p.x == 0 && p.y == 0; };
        read.slurCurveAutomatic = false;
        read.slurSide = 0;
        // A control point at exactly 0, 0 means that no curve was stored.
        read.slurCurveRead = !zero(read.slurControlOffset);
        // The slur is written back when something in it is set, or when the note already has a
        // slur record whose old values must be replaced.
        if (Rare().slur.Has() || !zero(read.slurStartOffset) || !zero(read.slurEndOffset) || !zero(read.slurControlOffset) ||
            read.slurStyle != 0)
            SlurForWrite() = read;
    } else {
        // Pitch is emptied first because SetPitch works out the staff position and frame only for
        // a note whose old pitch is 0. The stored staff position read above is replaced this way.
        const int32_t code = pitch.GetCode();
        pitch = Pitch(0);
        SetPitch(code);
    }
    // Halved fallback and doubling, as for the stem length.
    headOffset = static_cast<int8_t>(S8At(in, 65, static_cast<int8_t>(headOffset / 2)) * 2);
    if (declared >= 90) {
        tieDirection = static_cast<float>(in.S16At(88, static_cast<int16_t>(tieDirection * 100)) / 100);
        SetRare(&NoteRareFields::tieStyle, in.U16At(90, Rare().tieStyle));
    }
    // The flags can only add a tie here: a tie byte that is already set stays set when its flag is
    // missing.
    if (flags & kItemTiedForward)
        tiedForward = true;
    if (flags & kItemTiedBackward)
        tiedBackward = true;
}

} // namespace CantavoCore
