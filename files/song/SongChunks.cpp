/*
 * Converts text between wide strings, whose characters may lie above U+FFFF, and the 16-bit units
 * of the song file's fields. Reading gathers units from a record and decodes them through
 * Utf16ToWide; writing encodes with WideToUtf16 and then places the units in a RecordWriter.
 * Limits count 16-bit units, not characters.
 */
#include "files/song/SongChunks.h"

#include "framework/bytes/BoundedReader.h"

namespace CantavoCore {

std::vector<uint16_t> WideToUtf16(const std::wstring& text, size_t maxUnits)
{
    std::vector<uint16_t> units;
    for (const wchar_t wide : text) {
        const uint32_t c = static_cast<uint32_t>(wide);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            if (units.size() + 2 > maxUnits)
                break;
            // U+1F600 leaves v = 0xF600, which gives the pair 0xD83D, 0xDE00.
            const uint32_t v = c - 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            if (units.size() + 1 > maxUnits)
                break;
            // Beyond Unicode: the replacement character, never a cut value.
            units.push_back(c > 0xFFFF ? static_cast<uint16_t>(0xFFFD) : static_cast<uint16_t>(c));
        }
    }
    return units;
}

std::wstring Utf16ToWide(const uint16_t* units, size_t maxUnits)
{
    std::wstring text;
    for (size_t i = 0; i < maxUnits && units[i] != 0; ++i) {
        const uint16_t u = units[i];
        // The next unit is looked at only below maxUnits, so a high surrogate in the last place is
        // kept alone.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < maxUnits && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

std::wstring ReadUtf16Field(const BoundedReader& record, size_t offset, size_t maxUnits)
{
    std::vector<uint16_t> units;
    for (size_t i = 0; i < maxUnits && record.HasAt(offset + 2 * i, 2); ++i) {
        const uint16_t u = record.U16At(offset + 2 * i);
        if (u == 0)
            break;
        units.push_back(u);
    }
    units.push_back(0);
    return Utf16ToWide(units.data(), units.size());
}

void PutUtf16Field(RecordWriter& writer, size_t offset, const std::wstring& text, size_t maxUnits)
{
    const std::vector<uint16_t> units = WideToUtf16(text, maxUnits);
    // No closing 0 is put: a text that fills the field ends at maxUnits on reading.
    for (size_t i = 0; i < units.size(); ++i)
        writer.Put16(offset + 2 * i, units[i]);
}

} // namespace CantavoCore
