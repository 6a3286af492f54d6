#pragma once
// A 'UMLs' chunk built from its layout table, for the tests of the message
// records and of the feedback step.

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v >> 16));
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
}

// The chunk as its layout table gives it: tag, body size, two format words,
// four masks, reserved 4 + 4 + 2 bytes, the text count, the texts each with
// its 0 unit, and the closing 0 unit.
inline std::vector<uint8_t> EncodeUmls(const uint32_t masks[4], const std::vector<std::u16string>& texts)
{
    size_t s = 0;
    for (const std::u16string& text : texts)
        s += text.size() + 1;
    std::vector<uint8_t> out = {'U', 'M', 'L', 's'};
    Put32(out, static_cast<uint32_t>(34 + 2 * s));
    Put16(out, 1);
    Put16(out, 2);
    for (int i = 0; i < 4; ++i)
        Put32(out, masks[i]);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(texts.size()));
    for (const std::u16string& text : texts) {
        for (char16_t c : text)
            Put16(out, c);
        Put16(out, 0);
    }
    Put16(out, 0);
    return out;
}

} // namespace TestSupport
