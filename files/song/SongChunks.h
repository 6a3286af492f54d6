#pragma once
// What the song file's writer and reader share: the chunk tags and versions
// of the song's own chunks, and the conversion of wide strings to and from
// the file's big-endian UTF-16 fields.

#include "core/items/ItemRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BoundedReader;

namespace CantavoCore {

constexpr uint32_t kTagSongHeader = MakeRecordTag('M', 'u', 's', 'c');
constexpr uint32_t kTagSystemOffsets = MakeRecordTag('S', 't', 'O', 'f');
constexpr uint32_t kTagPageSetup = MakeRecordTag('P', 'S', 'e', 't');
constexpr uint32_t kTagFont = MakeRecordTag('F', 'o', 'n', 't');
constexpr uint32_t kTagActivityRecord = MakeRecordTag('C', 'h', 'R', 'e');
constexpr uint32_t kTagTitle = MakeRecordTag('M', 'u', 'T', 'i');
constexpr uint32_t kTagLegacySong = MakeRecordTag('S', 'o', 'n', 'g');
constexpr uint32_t kTagLegacySongReversed = MakeRecordTag('g', 'n', 'o', 'S');

constexpr uint32_t kSongHeaderLength = 178;
constexpr uint16_t kSongHeaderVersion = 9750;
// Display and playback settings the panels change, one bit each in the
// header's otherwise unused word at offset 151 (a file without them has 0
// there and reads every one as off, its default).
constexpr size_t kSongSettingBitsOffset = 151;
enum SongSettingBit : uint16_t {
    kSettingPageNumbers = 1u << 0,
    kSettingVoices = 1u << 1,
    kSettingIntervalsWithBass = 1u << 2,
    kSettingLoopPlayback = 1u << 3,
    kSettingBoxedChords = 1u << 4,
};
constexpr uint32_t kStaffChunkLength = 151;
constexpr uint16_t kStaffChunkVersion = 0x010A;
constexpr uint32_t kFontChunkLength = 148;
constexpr uint32_t kStyleChunkLength = 90;
constexpr uint16_t kStyleChunkVersion = 0x1001;
constexpr uint32_t kChunkHeadLength = 10;

// Font kinds of the 'Font' chunk.
constexpr uint16_t kTextFontKind = 0;
constexpr uint16_t kChordFontKind = 1;
constexpr uint16_t kScoreTextFontKind = 4;

// The text as UTF-16 units, at most maxUnits: characters above U+FFFF
// become surrogate pairs, and a pair that would not fit whole is left out.
std::vector<uint16_t> WideToUtf16(const std::wstring& text, size_t maxUnits);
// UTF-16 units up to the first 0 unit or maxUnits, whichever comes first,
// pairs joined; a lone surrogate is kept as it is.
std::wstring Utf16ToWide(const uint16_t* units, size_t maxUnits);
// The big-endian UTF-16 field at `offset` of the record, up to a 0 unit,
// maxUnits or the record's end.
std::wstring ReadUtf16Field(const BoundedReader& record, size_t offset, size_t maxUnits);
// Puts the units at `offset`, one 16-bit field each; the rest stays 0.
void PutUtf16Field(RecordWriter& writer, size_t offset, const std::wstring& text, size_t maxUnits);

} // namespace CantavoCore
