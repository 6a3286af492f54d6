// The rest's record in the song file: 70 bytes, big-endian, version 257. A
// chord head writes 'Rest', a rest inside another item's chord 'LinR'; the
// rest's tuplet and label records follow its own, and a head is followed by
// the records of its further members.
#include "core/items/ItemRecords.h"
#include "core/music/Duration.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/Tuplet.h"
#include "framework/bytes/BoundedReader.h"

#include <algorithm>

namespace CantavoCore {

namespace {

constexpr uint32_t kRestRecordLength = 70;
constexpr uint16_t kRestRecordVersion = 257;
// What the record stores as the frame width of a multi-measure rest.
constexpr uint16_t kMultiMeasureRecordWidth = 31;

} // namespace

ChunkedBuffer* StaffItemRest::WriteRecord(ChunkedBuffer* chunk)
{
    CalculateWidth();
    const bool isHead = Head() == this;
    RecordWriter w(isHead ? kTagRest : kTagLinkedRest, kRestRecordLength, kRestRecordVersion);
    WriteItemRecordHead(w, *this, yOffset);
    int metricWidth = frameWidth;
    int metricHeight = frameHeight;
    GlyphMetrics(itemCode, &metricWidth, &metricHeight);
    if (itemCode == kRestCodeMultiMeasure)
        metricWidth = kMultiMeasureRecordWidth;
    w.Put16(16, static_cast<uint16_t>(metricWidth));
    w.Put16(20, static_cast<uint16_t>(metricHeight));
    uint16_t code = static_cast<uint16_t>(itemCode);
    if (dotted)
        code |= kDurationDotted;
    if (doubleDotted)
        code |= kDurationDoubleDotted;
    w.Put16(24, code);
    w.Put8(37, static_cast<uint8_t>(voice));
    w.Put16(42, static_cast<uint16_t>(beatOffset));
    w.Put8(44, static_cast<uint8_t>(tupletRatio.numerator));
    w.Put8(45, static_cast<uint8_t>(tupletRatio.denominator));
    const RestRareFields& rare = Rare();
    w.Put8(46, rare.extraByte1);
    w.Put8(47, rare.extraByte2);
    w.Put32(48, rare.fillerLength);
    w.Put16(52, static_cast<uint16_t>(yOffset));
    w.Put16(54, static_cast<uint16_t>(centringShift));
    w.Put16(56, measureCount);
    w.Put32(58, static_cast<uint32_t>(rare.extraLong));
    w.Put32(62, static_cast<uint32_t>(static_cast<int32_t>(Marks().frameRect.origin.x)));
    w.Put32(66, static_cast<uint32_t>(static_cast<int32_t>(Marks().frameRect.origin.y)));
    return WriteChordRecordTail(w.AppendTo(chunk), tuplet);
}

bool StaffItemRest::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    const BoundedReader in(record, length);
    if (in.S16At(8) < 257)
        horizontalOffset = 0;

    const uint16_t code = static_cast<uint16_t>(itemCode);
    if (itemCode == kRestCodeMultiMeasure) {
        durationType = kWhole;
        dotted = false;
        doubleDotted = false;
        flags &= ~static_cast<uint32_t>(kItemVisualOnly);
    } else {
        dotted = (code & kDurationDotted) != 0;
        doubleDotted = (code & kDurationDoubleDotted) != 0;
        itemCode = static_cast<int16_t>(code & ~(kDurationDotted | kDurationDoubleDotted));
        const int low = code & 0xF;
        if (itemCode == kRestCodeShort)
            durationType = kRestBeat;
        else if (low <= kRestHundredTwentyEighth)
            durationType = low;
        if (durationType == kWhole && (flags & kItemBeamStart))
            flags |= kItemRestState;
        // The code of the value read: a dotted 195 is no multi-measure rest.
        itemCode = GlyphCode();
    }

    // Voices index tables of nine entries: keep the number within 1 to 8.
    const uint8_t storedVoice = in.U8At(37, static_cast<uint8_t>(voice));
    voice = storedVoice < 1 ? 1 : storedVoice > 8 ? 8 : storedVoice;
    beatOffset = in.S16At(42, static_cast<int16_t>(beatOffset));
    tupletRatio = StoredTupletRatio(in.U8At(44), in.U8At(45));
    SetRare(&RestRareFields::extraByte1, in.U8At(46, Rare().extraByte1));
    SetRare(&RestRareFields::extraByte2, in.U8At(47, Rare().extraByte2));
    // Read back as the note's is, so that saving and reading keeps it.
    SetRare(&RestRareFields::fillerLength, in.U32At(48, Rare().fillerLength));
    yOffset = in.S16At(52, yOffset);
    centringShift = in.S16At(54, centringShift);
    measureCount = static_cast<uint16_t>(std::min<int>(in.U16At(56, measureCount), kMaxMeasureCount));
    SetRare(&RestRareFields::extraLong, static_cast<int32_t>(in.U32At(58, static_cast<uint32_t>(Rare().extraLong))));
    double originX = Marks().frameRect.origin.x;
    double originY = Marks().frameRect.origin.y;
    if (length >= 63)
        originX = static_cast<int32_t>(in.U32At(62, static_cast<uint32_t>(static_cast<int32_t>(originX))));
    if (length >= 67)
        originY = static_cast<int32_t>(in.U32At(66, static_cast<uint32_t>(static_cast<int32_t>(originY))));
    SetFrame(originX, originY, frameWidth, frameHeight);
    SetGlyphForDuration();
    return true;
}

} // namespace CantavoCore
