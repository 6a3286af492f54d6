/*
 * Keeps the settings a melody is generated from, draws a scale or key signature from the allowed
 * ones, and converts the settings to and from big-endian records. Allowed scales, keys and meters
 * are bit masks, while scale is a single code; 0 there means not drawn yet, and GetScale then
 * draws it from the mask. Write produces the MDs7 record and Read takes its body back, without the
 * 8-byte head. Three further readers bring older layouts into the same fields through shared
 * helpers. A reader checks the length of the fixed part before it changes any field, so a refused
 * record leaves the object as it was.
 */
#include "generation/description/MelodyDescription.h"

#include "core/music/KeyDefinition.h"
#include "core/song/RunningActivity.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/Receivers.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/system/Random.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

// The scale code of each bit of the scale mask, by the scale list's order.
constexpr uint16_t kScaleOfBit[] = {1, 16, 2, 13, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 14, 17, 18};
// Bit 1, scale code 16, is left out when ChooseScale draws, though CountAllowedScales still counts
// it.
constexpr int kOneNoteBit = 1;

// The rhythm values of the older records' rhythm codes 1 to 16.
constexpr uint16_t kRhythmOfLegacyCode[] = {1,      2,   4,  8,  0x4001, 0x4002, 0x4003, 0x4004,
                                            128,    64,  32, 6,  12,     24,     136,    272};
// Used for legacy rhythm codes outside 1 to 16.
constexpr uint16_t kQuarterNotes = 4;

// Key signatures 0-7 have bits 0-7, signatures 9-15 bits 8-14; 8 has none.
constexpr int kHighestKeyBit = 14;

// Bit 31 is left out of the count, in step with ChooseKeySignature, which walks bits 0 to 30.
// Counting it there could give an index that no bit matches.
int CountMaskBits(uint32_t mask)
{
    return std::popcount(mask & 0x7FFFFFFFu);
}

// Body offsets of the 'MDs7' record (the chunk's offsets less its 8-byte head).
namespace MDs7 {
// Write and Read share these offsets, so moving one changes the record format. Motion is stored
// twice: in the upper half of the word at 8 and again on its own at 12.
constexpr size_t kVersion = 0, kSubactivity = 2, kScales = 4, kMotionAndRhythm = 8, kMotion = 12;
constexpr size_t kUpperLedgers = 14, kLowerLedgers = 15, kRests = 16, kTies = 17, kTriplets = 18, kChords = 19;
constexpr size_t kLength = 20, kMinErrors = 22, kMaxErrors = 23, kErrorOption = 24, kMaxErrorSize = 25;
constexpr size_t kCustomPitches = 26, kClefsAndFlags = 50, kTessitura = 54, kKeys = 56, kMeters = 60;
constexpr size_t kPerformanceMode = 64, kNoteLabels = 66, kClefs = 68;
constexpr uint32_t kBodyLength = 72;
} // namespace MDs7

// A flag word of the older records: only its low byte counts.
uint8_t FlagWordAt(const BoundedReader& body, size_t offset)
{
    // The answer is reduced to 0 or 1: a word of 0x0100 reads as 0, and 0x0002 as 1.
    return (body.U16At(offset) & 0xFF) != 0 ? 1 : 0;
}

// The lengths are compared as signed numbers, so a negative one is refused here, before the
// readers cast it to size_t, where it would become huge.
bool FixedPartPresent(const uint8_t* body, int bodyLength, int fixedPart)
{
    return body && bodyLength >= fixedPart;
}

// High byte first, whatever the machine's own order. Bits above the low 16 are dropped, which
// PutU32 relies on for its second half.
void PutU16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void PutU32(uint8_t* at, uint32_t value)
{
    PutU16(at, value >> 16);
    PutU16(at + 2, value);
}

} // namespace

// The fields the older records share from the ledger bytes on: the two
// ledger counts, four flag words and the length, at `at`.
static void ReadOlderRangeAndSwitches(MelodyDescription& d, const BoundedReader& body, size_t at)
{
    // This block covers 12 bytes, so the error bytes follow directly: from 12 they start at 24,
    // from 10 at 22.
    d.range.maxUpperLedgers = body.U8At(at);
    d.range.maxLowerLedgers = body.U8At(at + 1);
    d.allowRests = FlagWordAt(body, at + 2);
    d.allowTies = FlagWordAt(body, at + 4);
    d.allowTriplets = FlagWordAt(body, at + 6);
    d.withChords = FlagWordAt(body, at + 8);
    d.length = body.U16At(at + 10);
}

// Four error bytes, then twelve custom pitch words, at `at`.
static void ReadErrorsAndPitches(MelodyDescription& d, const BoundedReader& body, size_t at)
{
    d.minErrors = body.U8At(at);
    d.maxErrors = body.U8At(at + 1);
    d.errorOption = body.U8At(at + 2);
    d.maxErrorSize = body.U8At(at + 3);
    // All twelve words are read, including those after a first 0; CountCustomPitches stops at that
    // 0.
    for (size_t i = 0; i < 12; ++i)
        d.customPitches[i] = body.U16At(at + 4 + 2 * i);
}

MelodyDescription::MelodyDescription()
{
    Reset();
}

// Scale and mask agree after a reset: bit 0 of the mask is scale code 1. The key and meter masks
// start empty, so ChooseKeySignature changes nothing until keys are allowed.
void MelodyDescription::Reset()
{
    version = 4;
    flags = 0x0410;
    allowedClefs = 0;
    allowedScales = 1;
    allowedMeters = 0;
    allowedKeys = 0;
    scale = 1;
    rhythm = 0x4002;
    motion = 3;
    range = RangeDefinition{};
    allowRests = 0;
    allowTies = 0;
    allowTriplets = 0;
    reservedFlag = 1;
    withChords = 1;
    length = 4;
    minErrors = 0;
    maxErrors = 0;
    errorOption = 0;
    maxErrorSize = 0;
    noteDisplay = 1;
    harmonyLevel = 2;
    std::fill(std::begin(customPitches), std::end(customPitches), uint16_t{0});
    performanceMode = 0;
    noteLabels = 0;
}

// Bit numbers and scale codes differ: bit 2 is code 2, but bit 3 is code 13 and bit 4 is code 3.
// Bits outside 0 to 17 give 0.
uint16_t MelodyDescription::ScaleCodeOfBit(int bit)
{
    return bit >= 0 && bit < static_cast<int>(std::size(kScaleOfBit)) ? kScaleOfBit[bit] : 0;
}

// Not const, because the first call may draw. Later calls return the same scale, as ChooseScale
// never leaves 0 behind.
uint16_t MelodyDescription::GetScale()
{
    if (scale == 0)
        ChooseScale();
    return scale;
}

// Gathers the codes of the allowed bits and draws one: mask 0x15 has bits 0, 2 and 4, so the
// choice is among codes 1, 2 and 3. Bits from 18 up have no scale and are ignored.
void MelodyDescription::ChooseScale()
{
    uint16_t candidates[std::size(kScaleOfBit)];
    int count = 0;
    for (int bit = 0; bit < static_cast<int>(std::size(kScaleOfBit)); ++bit)
        if (bit != kOneNoteBit && (allowedScales & (1u << bit)))
            candidates[count++] = kScaleOfBit[bit];
    // A random number is used only when there is a real choice. With no candidate, as with an
    // empty mask or the one-note bit alone, the scale is 1.
    if (count >= 2)
        scale = candidates[ActivityRandom(count - 1)];
    else
        scale = count == 1 ? candidates[0] : 1;
}

// Not a plain copy: the scale is drawn anew from the other's mask, and allowedMeters, allowedClefs
// and performanceMode keep this object's values. Use Clone for an exact copy.
void MelodyDescription::Assign(const MelodyDescription& other)
{
    version = other.version;
    flags = other.flags;
    allowedScales = other.allowedScales;
    allowedKeys = other.allowedKeys;
    // Must come after the mask is copied, since the draw reads it.
    ChooseScale();
    rhythm = other.rhythm;
    motion = other.motion;
    range = other.range;
    allowRests = other.allowRests;
    allowTies = other.allowTies;
    allowTriplets = other.allowTriplets;
    withChords = other.withChords;
    length = other.length;
    minErrors = other.minErrors;
    maxErrors = other.maxErrors;
    errorOption = other.errorOption;
    maxErrorSize = other.maxErrorSize;
    noteDisplay = other.noteDisplay;
    harmonyLevel = other.harmonyLevel;
    std::copy(std::begin(other.customPitches), std::end(other.customPitches), customPitches);
    noteLabels = other.noteLabels;
    flags |= kScalesAreMask;
    if (flags & kSplitOffbeatNotes)
        reservedFlag = 0;
}

// Copies through the copy constructor, so a scale already drawn is kept, and one still at 0 is
// left for the clone to draw itself.
std::unique_ptr<MelodyDescription> MelodyDescription::Clone() const
{
    return std::make_unique<MelodyDescription>(*this);
}

// Leaves the key alone when it is null or no key is allowed.
void MelodyDescription::ChooseKeySignature(KeyDefinition* key) const
{
    const int count = CountAllowedKeys();
    if (!key || count == 0)
        return;
    // k counts down over the set bits. Mask 0x0205 has bits 0, 2 and 9: k = 1 passes bit 0 and
    // takes bit 2, two sharps, while k = 2 takes bit 9, stored as code 10, two flats.
    int k = ActivityRandom(count - 1);
    for (int bit = 0; bit < 31; ++bit) {
        if (!(allowedKeys & (1u << bit)))
            continue;
        if (k-- > 0)
            continue;
        // A drawn bit above 14 has no signature; the call then writes nothing and the key keeps
        // the one it had.
        KeySignatureOfBit(bit, &key->keySignature);
        return;
    }
}

// Code 8 is skipped, so bit 7 gives 7 and bit 8 gives 9. On false the code is not written.
bool MelodyDescription::KeySignatureOfBit(int bit, uint8_t* code)
{
    if (bit < 0 || bit > kHighestKeyBit)
        return false;
    // Bits 0 to 7 are 0 to 7 sharps; bits 8 to 14 one to seven flats (8 + count).
    *code = static_cast<uint8_t>(bit <= 7 ? bit : bit + 1);
    return true;
}

void MelodyDescription::SetFromKey(const KeyDefinition* key)
{
    if (!key)
        return;
    // Signatures 0, 8 and above 15 match neither branch and leave the mask empty.
    allowedKeys = 0;
    if (key->keySignature >= 1 && key->keySignature <= 7)
        allowedKeys = 1u << key->keySignature;
    else if (key->keySignature >= 9 && key->keySignature <= 15)
        allowedKeys = 1u << (key->keySignature - 1);
    scale = key->scale;
    // Aeolian shares its scale with natural minor and keeps the mask.
    if (key->scale == 13)
        return;
    // Finds the bit for the scale and allows that scale alone: code 3 sits at bit 4, giving mask
    // 0x10. Codes above 15 or not in the list leave the mask unchanged, although scale itself was
    // set.
    for (int bit = 0; bit < static_cast<int>(std::size(kScaleOfBit)); ++bit)
        if (kScaleOfBit[bit] == key->scale && kScaleOfBit[bit] <= 15) {
            allowedScales = 1u << bit;
            return;
        }
}

void MelodyDescription::SetLengthInNotes(int n)
{
    length = static_cast<uint16_t>(n);
    // Both length bits are cleared before one is set. ComposeRhythm tests the measures bit first,
    // so a leftover one would win over notes.
    flags = static_cast<uint16_t>((flags & ~(kLengthInMeasures | kLengthInNotes)) | kLengthInNotes);
}

// The list ends at its first 0, so a pitch stored after a gap is not counted; a full list has no 0
// and gives 12.
uint16_t MelodyDescription::CountCustomPitches() const
{
    uint16_t count = 0;
    while (count < 12 && customPitches[count] != 0)
        ++count;
    return count;
}

void MelodyDescription::GetCustomPitches(uint16_t out[12]) const
{
    if (out)
        std::copy(std::begin(customPitches), std::end(customPitches), out);
}

// Null empties the list. Otherwise twelve words are read, from memory other than this object's own
// list, which is cleared first.
void MelodyDescription::SetCustomPitches(const uint16_t* in)
{
    std::fill(std::begin(customPitches), std::end(customPitches), uint16_t{0});
    if (in)
        std::copy(in, in + 12, customPitches);
}

int MelodyDescription::CountAllowedScales() const
{
    return CountMaskBits(allowedScales);
}

int MelodyDescription::CountAllowedMeters() const
{
    return CountMaskBits(allowedMeters);
}

int MelodyDescription::CountAllowedKeys() const
{
    return CountMaskBits(allowedKeys);
}

// Legacy codes start at 1, so the table is read at code - 1: code 5 gives 0x4001, while 0,
// negative codes and 17 give quarters.
uint16_t MelodyDescription::RhythmOfLegacyCode(int code)
{
    return code >= 1 && code <= 16 ? kRhythmOfLegacyCode[code - 1] : kQuarterNotes;
}

// Appends head and body as one chunk and returns what Append returns, or null without a buffer.
// The drawn scale, noteDisplay and harmonyLevel are not stored.
CantavoCore::ChunkedBuffer* MelodyDescription::Write(CantavoCore::ChunkedBuffer* out,
                                                     const CantavoCore::Activity* activity) const
{
    if (!out)
        return nullptr;
    // Zeroed first, so body bytes that belong to no field, such as the one after the tessitura,
    // are written as 0.
    uint8_t chunk[kChunkLength] = {};
    uint8_t* body = chunk + 8;
    PutU32(chunk, MakeTag("MDs7"));
    PutU32(chunk + 4, MDs7::kBodyLength);
    PutU16(body + MDs7::kVersion, version);
    // Written as 0 without an activity. Read does not take this field back.
    const int32_t subactivity = activity ? CantavoCore::RunningActivity::CurrentSubactivity(*activity) : 0;
    PutU16(body + MDs7::kSubactivity, static_cast<uint32_t>(subactivity));
    PutU32(body + MDs7::kScales, allowedScales);
    PutU32(body + MDs7::kMotionAndRhythm, (uint32_t{motion} << 16) | rhythm);
    PutU16(body + MDs7::kMotion, motion);
    body[MDs7::kUpperLedgers] = range.maxUpperLedgers;
    body[MDs7::kLowerLedgers] = range.maxLowerLedgers;
    body[MDs7::kRests] = allowRests;
    body[MDs7::kTies] = allowTies;
    body[MDs7::kTriplets] = allowTriplets;
    body[MDs7::kChords] = withChords;
    PutU16(body + MDs7::kLength, length);
    // The record keeps the low byte of each error setting.
    body[MDs7::kMinErrors] = static_cast<uint8_t>(minErrors);
    body[MDs7::kMaxErrors] = static_cast<uint8_t>(maxErrors);
    body[MDs7::kErrorOption] = static_cast<uint8_t>(errorOption);
    body[MDs7::kMaxErrorSize] = static_cast<uint8_t>(maxErrorSize);
    for (size_t i = 0; i < 12; ++i)
        PutU16(body + MDs7::kCustomPitches + 2 * i, customPitches[i]);
    // The low 16 clef bits share this word with the flags. The full clef mask is written at the
    // end, and that is where Read gets it.
    PutU32(body + MDs7::kClefsAndFlags, ((allowedClefs & 0xFFFF) << 16) | flags);
    body[MDs7::kTessitura] = range.tessitura;
    PutU32(body + MDs7::kKeys, allowedKeys);
    PutU32(body + MDs7::kMeters, allowedMeters);
    PutU16(body + MDs7::kPerformanceMode, performanceMode);
    PutU16(body + MDs7::kNoteLabels, noteLabels);
    PutU32(body + MDs7::kClefs, allowedClefs);
    return out->Append(chunk, kChunkLength);
}

bool MelodyDescription::Read(const uint8_t* data, int bodyLength)
{
    if (!FixedPartPresent(data, bodyLength, kMDs7FixedBody))
        return false;
    const BoundedReader body(data, static_cast<size_t>(bodyLength));
    version = body.U16At(MDs7::kVersion);
    allowedScales = body.U32At(MDs7::kScales);
    // The cast keeps the low half, which is the rhythm; the motion is taken from its own field.
    rhythm = static_cast<uint16_t>(body.U32At(MDs7::kMotionAndRhythm));
    motion = body.U16At(MDs7::kMotion);
    range.maxUpperLedgers = body.U8At(MDs7::kUpperLedgers);
    range.maxLowerLedgers = body.U8At(MDs7::kLowerLedgers);
    allowRests = body.U8At(MDs7::kRests) != 0;
    allowTies = body.U8At(MDs7::kTies) != 0;
    allowTriplets = body.U8At(MDs7::kTriplets) != 0;
    withChords = body.U8At(MDs7::kChords) != 0;
    length = body.U16At(MDs7::kLength);
    minErrors = body.U8At(MDs7::kMinErrors);
    maxErrors = body.U8At(MDs7::kMaxErrors);
    errorOption = body.U8At(MDs7::kErrorOption);
    maxErrorSize = body.U8At(MDs7::kMaxErrorSize);
    for (size_t i = 0; i < 12; ++i)
        customPitches[i] = body.U16At(MDs7::kCustomPitches + 2 * i);
    scale = 0; // chosen on first use
    flags = static_cast<uint16_t>(body.U32At(MDs7::kClefsAndFlags));
    // The songwriting edition never ends a melody on the tonic by request.
    if (Forward(&HubStateReceiver::GetEditionCode) == kSongwritingEdition)
        flags &= static_cast<uint16_t>(~kEndOnTonic);
    range.tessitura = body.U8At(MDs7::kTessitura);
    allowedKeys = body.U32At(MDs7::kKeys);
    allowedMeters = body.U32At(MDs7::kMeters);
    // Set whatever the record says, since allowedScales holds a mask from here on.
    flags |= kScalesAreMask;
    if (flags & kSplitOffbeatNotes)
        reservedFlag = 0;
    // A body may end before this field. The performance mode is then 0, while note labels and
    // clefs keep the values the object already had.
    if (!body.HasAt(MDs7::kPerformanceMode, 2)) {
        performanceMode = 0;
        return true;
    }
    performanceMode = body.U16At(MDs7::kPerformanceMode);
    // The second argument is the current value, so a body that stops before this field leaves it
    // unchanged; the clefs work the same way.
    noteLabels = body.U16At(MDs7::kNoteLabels, noteLabels);
    allowedClefs = body.U32At(MDs7::kClefs, allowedClefs);
    return true;
}

bool MelodyDescription::ReadMDs6Record(const uint8_t* data, int bodyLength)
{
    if (!FixedPartPresent(data, bodyLength, kMDs6FixedBody))
        return false;
    const BoundedReader body(data, static_cast<size_t>(bodyLength));
    version = body.U16At(0);
    // The mask has 16 bits here, so scale bits 16 and 17 cannot be set by this record.
    allowedScales = body.U16At(6);
    rhythm = body.U16At(8);
    motion = body.U16At(10);
    ReadOlderRangeAndSwitches(*this, body, 12);
    ReadErrorsAndPitches(*this, body, 24);
    flags = static_cast<uint16_t>(body.U16At(76) | kScalesAreMask);
    range.tessitura = static_cast<uint8_t>(body.U16At(78));
    // A body too short for the keys allows bit 0 alone, the signature without sharps or flats.
    allowedKeys = body.U32At(80, 1);
    allowedMeters = body.U32At(84, 0x100); // 4/4
    // Leaves the draw to the first GetScale call, after the new mask is in place.
    scale = 0;
    noteLabels = 0;
    performanceMode = 0;
    return true;
}

bool MelodyDescription::ReadNMDsRecord(const uint8_t* data, int bodyLength)
{
    if (!FixedPartPresent(data, bodyLength, kNMDsFixedBody))
        return false;
    const BoundedReader body(data, static_cast<size_t>(bodyLength));
    version = 4;
    noteLabels = 0;
    // The signed read spreads bit 15 upwards: 0x8001 becomes 0xFFFF8001.
    allowedScales = static_cast<uint32_t>(static_cast<int32_t>(body.S16At(4)));
    rhythm = RhythmOfLegacyCode(body.S16At(6));
    motion = body.U16At(8);
    // Same layout as in the MDs6 record but two bytes earlier. Keys, meters and the drawn scale
    // are not read from this record and keep their values.
    ReadOlderRangeAndSwitches(*this, body, 10);
    ReadErrorsAndPitches(*this, body, 22);
    flags = static_cast<uint16_t>(body.U16At(50) | kScalesAreMask);
    range.tessitura = static_cast<uint8_t>(body.U16At(52));
    performanceMode = 0;
    return true;
}

bool MelodyDescription::ReadMDesRecord(const uint8_t* data, int bodyLength)
{
    if (!FixedPartPresent(data, bodyLength, kMDesFixedBody))
        return false;
    const BoundedReader body(data, static_cast<size_t>(bodyLength));
    version = 4;
    const int16_t scaleCode = body.S16At(4);
    allowedScales = static_cast<uint32_t>(static_cast<int32_t>(scaleCode));
    // The same word fills the mask and the scale, so GetScale returns it without a draw unless it
    // is 0.
    scale = static_cast<uint16_t>(scaleCode);
    noteLabels = 0;
    rhythm = RhythmOfLegacyCode(body.S16At(6));
    motion = body.U16At(8);
    ReadOlderRangeAndSwitches(*this, body, 10);
    // A fixed value, as this reader takes no tessitura from the record. The error settings are not
    // touched either.
    range.tessitura = 16;
    // The list runs up to and including its first 0, and never past the body.
    std::fill(std::begin(customPitches), std::end(customPitches), uint16_t{0});
    // The length is checked for each word, as the list may be cut short: a body of 30 bytes has
    // room for the words at 22, 24, 26 and 28, so at most four pitches are read.
    for (size_t i = 0; i < 12 && body.HasAt(22 + 2 * i, 2); ++i) {
        customPitches[i] = body.U16At(22 + 2 * i);
        if (customPitches[i] == 0)
            break;
    }
    performanceMode = 0;
    // The other flags stay as they were, because this reader takes none from the record.
    flags |= kScalesAreMask;
    return true;
}
