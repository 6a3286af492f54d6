/*
 * Reads and writes the fields of student records in raw byte buffers, most significant byte first
 * whatever the processor's own order. The number and text functions get only an address, so the
 * caller answers for the bytes behind it being inside the record. Records built here begin as
 * zeroed arrays, so a field that is not filled reads as 0 or as an empty text. The date functions
 * take the day from StudentReport::Today, and the record builders hand back a new DataRecord made
 * over the array they filled.
 */
#include "students/StudentRecordBytes.h"

#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/DataRecord.h"
#include "framework/system/DateTime.h"
#include "students/LegacyTitles.h"
#include "students/StudentReport.h"

#include <algorithm>
#include <cstring>

namespace StudentRecordBytes {

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

uint32_t Get32(const uint8_t* at)
{
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

namespace {

// A rotation by one bit loses nothing, so the right turn undoes the left: 0x8001 turned left is
// 0x0003, and turned right again 0x8001. Only 0 turns into 0, so the end of a text is found in
// either form.
uint16_t Turn(uint16_t unit, bool left)
{
    return left ? static_cast<uint16_t>((unit << 1) | (unit >> 15)) : static_cast<uint16_t>((unit >> 1) | (unit << 15));
}

} // namespace

std::wstring ReadUnits(const uint8_t* at, int32_t maxUnits, bool scrambled)
{
    std::wstring text;
    for (int32_t i = 0; i < maxUnits; ++i) {
        const uint16_t unit = Get16(at + 2 * i);
        if (unit == 0)
            break;
        text += static_cast<wchar_t>(scrambled ? Turn(unit, false) : unit);
    }
    return text;
}

void WriteUnits(uint8_t* at, const std::wstring& text, int32_t maxUnits, bool scrambled)
{
    const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(maxUnits));
    for (size_t i = 0; i < count; ++i) {
        const auto unit = static_cast<uint16_t>(text[i]);
        if (unit == 0)
            break;
        Put16(at + 2 * i, scrambled ? Turn(unit, true) : unit);
    }
}

uint32_t KindSize(uint32_t tag)
{
    switch (tag) {
    case MakeTag("StHd"): return StudentReport::kHeaderSize;
    case MakeTag("A6Sr"): return StudentReport::kActivityRecordSize;
    case MakeTag("SbSr"): return StudentReport::kSubactivityRecordSize;
    case MakeTag("E6Sr"): return StudentReport::kExampleRecordSize;
    case MakeTag("A7Se"): return StudentReport::kScoreEntrySize;
    case MakeTag("ReAc"): case MakeTag("FaAc"): return StudentReport::kShortcutRecordSize;
    default: return 0;
    }
}

DataRecord* PaddedRecordCopy(const uint8_t* bytes, uint32_t size, uint32_t keptSize)
{
    const uint32_t kept = std::max(size, keptSize);
    auto* copy = new uint8_t[kept]();
    std::memcpy(copy, bytes, size);
    // The length field is rewritten only when the copy grew; a record that was long enough keeps
    // its bytes unchanged.
    if (size < keptSize)
        Put32(copy + 4, kept);
    return new DataRecord(copy, kept);
}

DataRecord* ConvertLegacyActivityRecord(const uint8_t* bytes, uint32_t size)
{
    BoundedReader old(bytes, size);
    const uint32_t id = old.U32At(8);
    const char* title = LegacyTitleFor(id);
    if (!title)
        return nullptr;
    constexpr uint32_t kSize = StudentReport::kActivityRecordSize;
    auto* record = new uint8_t[kSize]();
    Put32(record, MakeTag("A6Sr"));
    Put32(record + 4, kSize);
    Put16(record + 8, 7);
    Put32(record + 10, id);
    record[14] = old.U8At(13);
    record[15] = 1;
    Put32(record + 16, old.U32At(14));
    Put32(record + 20, old.U32At(20));
    // The old fields are signed 16-bit numbers and keep their sign when widened: 0xFFFE becomes
    // 0xFFFFFFFE, still -2.
    Put32(record + 24, static_cast<uint32_t>(static_cast<int32_t>(old.S16At(18))));
    Put32(record + 28, static_cast<uint32_t>(static_cast<int32_t>(old.S16At(24))));
    // A title of 32 characters fills bytes 38 to 101 with no 0 after it, so a reader must stop
    // after 32 units.
    for (size_t i = 0; i < 32 && title[i]; ++i)
        Put16(record + 38 + 2 * i, static_cast<uint8_t>(title[i]));
    return new DataRecord(record, kSize);
}

void PutDateGroup(uint8_t* at)
{
    // On 5 March 2024 at 14 hours the group is 14, 5, 5, 3, 5, 3, 0x07, 0xE8.
    DateTime today;
    StudentReport::Today(today);
    const auto day = static_cast<uint8_t>(today.day);
    const auto month = static_cast<uint8_t>(today.month);
    at[0] = static_cast<uint8_t>(today.hour);
    at[1] = day;
    at[2] = day;
    at[3] = month;
    at[4] = day;
    at[5] = month;
    Put16(at + 6, today.year);
}

void PutShortDate(uint8_t* at)
{
    DateTime today;
    StudentReport::Today(today);
    at[0] = static_cast<uint8_t>(today.day);
    at[1] = static_cast<uint8_t>(today.month);
    Put16(at + 2, today.year);
}

} // namespace StudentRecordBytes
