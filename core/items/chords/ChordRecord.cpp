// The 'Chrd' record of a chord symbol in the song file.

#include "core/items/chords/ChordObject.h"

#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/text/UniString.h"

#include <algorithm>
#include <cstring>

namespace CantavoCore {

namespace {

// Turns a chord symbol into one fixed-length record of big-endian fields and reads such a record
// back over an existing object. Write and ReadRecord share the byte offsets, so a field moved in
// one must move in the other. A record may stop early: a number beyond its end leaves the member
// as it was. Type and root are completed last, from what was read.
constexpr size_t kRecordHead = 12; // tag, length, version, reserved
constexpr int kNameUnits = 32;

// High byte first whatever the machine's own order: 0x1234 is stored as 12 34.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, static_cast<uint16_t>(v >> 16));
    PutU16(p + 2, static_cast<uint16_t>(v));
}

} // namespace

ChunkedBuffer* ChordObject::Write(ChunkedBuffer& buffer)
{
    // Zeroed first, so the bytes no field covers, 10, 11 and 37 among them, go out as 0. The last
    // field ends at byte 106, which kChordRecordLength must reach.
    uint8_t r[kChordRecordLength] = {};
    PutU32(r, kChordRecordTag);
    PutU32(r + 4, kChordRecordLength);
    PutU16(r + 8, kChordRecordVersion);
    // Just the low 16 flag bits are stored; higher ones are lost on saving.
    PutU16(r + 12, static_cast<uint16_t>(flags & 0xFFFF));
    PutU16(r + 14, static_cast<uint16_t>(beat));
    PutU16(r + 16, static_cast<uint16_t>(instrument));
    for (int i = 0; i < 6; ++i)
        PutU16(r + 18 + 2 * i, pitches[i]);
    PutU16(r + 30, playPattern);
    PutU16(r + 32, static_cast<uint16_t>(chordType));
    PutU16(r + 34, static_cast<uint16_t>(root));
    r[36] = inversion;
    PutU16(r + 38, choiceNumber);
    uint16_t name[kNameUnits] = {};
    CopyDisplayNameToUniStr(name);
    for (int i = 0; i < kNameUnits; ++i)
        PutU16(r + 40 + 2 * i, name[i]);
    PutU16(r + 104, static_cast<uint16_t>(percent));
    ChunkedBuffer* last = &buffer;
    // The caller may pass any chunk of the chain; the record has to go after the last one.
    while (last->next)
        last = last->next;
    return last->Append(r, kChordRecordLength);
}

bool ChordObject::ReadRecord(const uint8_t* record, size_t length)
{
    if (!record || length < kRecordHead)
        return false;
    const BoundedReader in(record, length);
    const uint16_t version = in.U16At(8);
    // Sign-extended: a stored 0x8000 comes back as 0xFFFF8000, so bit 15 also sets all the higher
    // bits.
    if (in.HasAt(12, 2))
        flags = static_cast<uint32_t>(static_cast<int32_t>(in.S16At(12)));
    beat = in.S16At(14, beat);
    instrument = in.S16At(16, instrument);
    for (int i = 0; i < 6; ++i)
        pitches[i] = in.U16At(18 + 2 * i, pitches[i]);
    playPattern = in.U16At(30, playPattern);
    chordType = in.S16At(32, chordType);
    root = in.S16At(34, root);
    inversion = in.U8At(36, inversion);
    choiceNumber = in.U16At(38, choiceNumber);
    if (in.HasAt(40, 1)) {
        // The name field is at most 64 bytes, fewer in a short record: with a length of 60 only 20
        // bytes, or 10 units, may be read.
        BoundedReader name(record + 40, std::min<size_t>(length - 40, 2 * kNameUnits));
        std::fill(uniName, uniName + 32, 0);
        // Versions up to 256 hold the name as 8-bit text, later ones as 16-bit units. Both stop at
        // 31, leaving the last of the 32 units 0 as terminator.
        if (version > 256) {
            nameLength = static_cast<int32_t>(name.CopyUniString(uniName, 31));
        } else {
            char text[32] = {};
            for (size_t i = 0; i < 31 && name.HasAt(i, 1); ++i) {
                text[i] = static_cast<char>(name.U8At(i));
                if (text[i] == 0)
                    break;
            }
            std::memcpy(typedName, text, sizeof typedName);
            CStringToUniStringN(uniName, text, 31);
            nameLength = UniStrLen(uniName);
        }
        displayName = UniStrToWString(uniName, 31);
    }
    keptName.clear();
    percent = in.S16At(104, percent);
    IdentifyMissingTypeAndRoot();
    return true;
}

} // namespace CantavoCore
