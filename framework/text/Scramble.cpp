/*
 * Rotates text units by one bit, in place; unscrambling is the opposite rotation and restores the
 * text.
 */
#include "framework/text/Scramble.h"

namespace {

UniChar16 RotateRight(UniChar16 u)
{
    // The cast drops the bits above 16: 0x0001 becomes 0x8000.
    return static_cast<UniChar16>((u >> 1) | (u << 15));
}

} // namespace

UniChar16 ScrambleUniChar(UniChar16 u)
{
    return static_cast<UniChar16>((u << 1) | (u >> 15));
}

void ScrambleUniString(UniChar16* s, int32_t max)
{
    if (!s)
        return;
    for (int32_t i = 0; i < max && s[i]; ++i)
        s[i] = ScrambleUniChar(s[i]);
}

void UnscrambleUniString(UniChar16* s, int32_t max)
{
    if (!s)
        return;
    for (int32_t i = 0; i < max && s[i]; ++i)
        s[i] = RotateRight(s[i]);
}

void UnscrambleCString(char* s, int32_t max)
{
    if (!s)
        return;
    for (int32_t i = 0; i < max && s[i]; ++i) {
        // Unsigned, because shifting a negative char right would bring in copies of its sign bit.
        unsigned char b = static_cast<unsigned char>(s[i]);
        s[i] = static_cast<char>((b >> 1) | (b << 7));
    }
}
