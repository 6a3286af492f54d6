/*
 * Turns the bytes of imported text into wide characters, as UTF-8 where the whole string is well
 * formed and as Latin-1 otherwise. One bad sequence sends the whole string to the second reading,
 * so the two never mix within a string.
 */
#include "files/import/ImportText.h"

#include <cstdint>
#include <optional>

namespace CantavoCore {

namespace {

std::optional<std::wstring> DecodeUtf8(const std::string& bytes)
{
    std::wstring out;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = static_cast<uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07, least = 0x10000;
        else
            return std::nullopt;
        // The lead byte and all its extra bytes must be there: a final 0xE9 asks for two more and
        // fails, so Latin-1 text ending in é reaches the fallback.
        if (bytes.size() - i <= static_cast<size_t>(extra))
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms fail here too: 0xC0 0x80 decodes to 0, below the 0x80 that two bytes must
        // reach.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        out.push_back(static_cast<wchar_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

} // namespace

std::wstring DecodeImportedText(const std::string& bytes)
{
    if (std::optional<std::wstring> text = DecodeUtf8(bytes))
        return *text;
    std::wstring latin;
    latin.reserve(bytes.size());
    for (char c : bytes)
        latin.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
    return latin;
}

} // namespace CantavoCore
