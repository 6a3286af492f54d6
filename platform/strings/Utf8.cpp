/*
 * Converts between UTF-8 and wide strings, with each wchar_t holding a whole code point, as on
 * Linux, where it has 32 bits. Neither direction reports an error: what is not valid becomes
 * U+FFFD and the conversion goes on.
 */
#include "platform/strings/Utf8.h"

#include <cstdint>

namespace Platform {

std::wstring WideFromUtf8(std::string_view s)
{
    std::wstring out;
    // Each turn uses at least one byte and adds one character, so this room is enough.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t cp = 0;
        uint32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; cp = b & 0x1F; least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; cp = b & 0x0F; least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; cp = b & 0x07; least = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Checked before the loop reads ahead: a sequence cut off by the end of the text is bad.
        // E2 82 AC starts with cp 0x02, then becomes 0x82, then 0x20AC.
        bool ok = extra < s.size() - i;
        for (size_t k = 1; ok && k <= extra; ++k) {
            uint8_t c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // The least value turns away overlong forms: C0 80 decodes to 0, below 0x80.
        if (!ok || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Only the lead byte is passed over, so E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

std::string Utf8FromWide(std::wstring_view w)
{
    std::string out;
    out.reserve(w.size());
    for (wchar_t ch : w) {
        uint32_t cp = static_cast<uint32_t>(ch);
        // A negative wchar_t becomes a huge unsigned value and is caught here too.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // 0x20AC splits into 2, 2 and 0x2C, giving E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace Platform
