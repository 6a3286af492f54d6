#pragma once
// Fields of the student file's records: big-endian numbers, 16-bit texts
// (turned by one bit in the header's name fields), and the copies in which
// every record is kept at least as long as its kind.

#include "framework/bytes/ByteOrder.h"

#include <cstdint>
#include <string>

class DataRecord;

namespace StudentRecordBytes {

// The kinds of record that hold an activity's progress: the activity, a
// subactivity, an example and a score entry.
inline constexpr uint32_t kTagA6Sr = MakeTag("A6Sr");
inline constexpr uint32_t kTagSbSr = MakeTag("SbSr");
inline constexpr uint32_t kTagE6Sr = MakeTag("E6Sr");
inline constexpr uint32_t kTagA7Se = MakeTag("A7Se");

uint16_t Get16(const uint8_t* at);
uint32_t Get32(const uint8_t* at);
void Put16(uint8_t* at, uint16_t value);
void Put32(uint8_t* at, uint32_t value);
// Up to maxUnits big-endian units, ending at a 0; turned back when scrambled.
std::wstring ReadUnits(const uint8_t* at, int32_t maxUnits, bool scrambled);
// At most maxUnits units, each cut to 16 bits, ending at a 0 character;
// turned when scrambled. Bytes after the text are left as they are.
void WriteUnits(uint8_t* at, const std::wstring& text, int32_t maxUnits, bool scrambled);
// The fixed size of a record kind the program writes; 0 for the others.
uint32_t KindSize(uint32_t tag);
// A copy of `size` bytes, zero-padded to `keptSize` when shorter; the
// length field of a padded copy tells its kept size.
DataRecord* PaddedRecordCopy(const uint8_t* bytes, uint32_t size, uint32_t keptSize);
// An older activity record ('AcSr', `size` bytes from its tag) as a new
// 'A6Sr' record titled from the legacy table; null for an id the table
// does not hold.
DataRecord* ConvertLegacyActivityRecord(const uint8_t* bytes, uint32_t size);
// Today's date as a record's 8-byte date group: hour, day, day, month, day,
// month, year (16 bits).
void PutDateGroup(uint8_t* at);
// Today's date as a score entry's date: day, month, year (16 bits).
void PutShortDate(uint8_t* at);

} // namespace StudentRecordBytes
