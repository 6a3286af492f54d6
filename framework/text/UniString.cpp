/*
 * Measures, compares, searches, copies and converts zero-terminated 16-bit text, and turns
 * integers into text and back. The functions share no state, and those that take a pointer test it
 * for null, themselves or through the function they call. Both unit copies go through CopyUnits,
 * while an integer becomes 16-bit text by way of an 8-bit and then a wide string.
 */
#include "framework/text/UniString.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

int32_t UniStrLen(const UniChar16* s)
{
    if (!s)
        return 0;
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

int32_t UniStrCmp(const UniChar16* a, const UniChar16* b)
{
    // Identical pointers, two nulls included, count as equal; a single null differs from any
    // string, even an empty one.
    if (a == b)
        return 0;
    if (!a || !b)
        return -1;
    for (;; ++a, ++b) {
        if (*a != *b)
            return -1;
        if (*a == 0)
            return 0;
    }
}

const UniChar16* UniStrStr(const UniChar16* s, const UniChar16* pattern)
{
    if (!s || !pattern || !pattern[0])
        return nullptr;
    for (; *s; ++s) {
        int32_t i = 0;
        // The 0 that ends s never matches a pattern unit here, so a partial match at the tail
        // stops in bounds.
        while (pattern[i] && s[i] == pattern[i])
            ++i;
        if (!pattern[i])
            return s;
    }
    return nullptr;
}

const UniChar16* UniStrChr(const UniChar16* s, UniChar16 unit)
{
    if (!s)
        return nullptr;
    for (; *s; ++s)
        if (*s == unit)
            return s;
    return nullptr;
}

void UniStrNCat(UniChar16* destination, const UniChar16* source, int32_t n)
{
    if (!destination || !source)
        return;
    UniChar16* d = destination + UniStrLen(destination);
    for (int32_t i = 0; i < n && source[i]; ++i)
        *d++ = source[i];
    *d = 0;
}

namespace {

template <typename Map>
void CopyUnits(UniChar16* destination, const UniChar16* source, int32_t n, Map map)
{
    // The terminator moves along with each unit, so the destination needs up to n + 1 units and is
    // left empty when n is 0 or less.
    destination[0] = 0;
    for (int32_t i = 0; i < n && source[i]; ++i) {
        destination[i] = map(source[i]);
        destination[i + 1] = 0;
    }
}

UniChar16 Same(UniChar16 u) { return u; }
// The shift is done in int and the cast drops the excess: 0x1234 gives 0x123412, cut to 0x3412.
UniChar16 Swapped(UniChar16 u) { return static_cast<UniChar16>((u << 8) | (u >> 8)); }

UniChar16 FromLegacyByte(unsigned char b)
{
    switch (b) {
    case 0xD4: // left single quote
    case 0xD5: // right single quote
        return 0x0027;
    case 0xC1: // the legacy degree sign
        return 0x00B0;
    default:
        return b;
    }
}

} // namespace

void UniStrNCpy(UniChar16* destination, const UniChar16* source, int32_t n)
{
    if (!destination || !source || destination == source)
        return;
    CopyUnits(destination, source, n, Same);
}

void UniStrCopySwapped(UniChar16* destination, const UniChar16* source, int32_t n)
{
    if (!destination || !source)
        return;
    if (destination == source) {
        // Swapping a field in place: emptying the destination first, as a
        // copy does, would lose the text.
        int32_t i = 0;
        for (; i < n && destination[i]; ++i)
            destination[i] = Swapped(destination[i]);
        destination[i] = 0;
        return;
    }
    CopyUnits(destination, source, n, Swapped);
}

// Sums digits by place, the first weight coming from the k characters before the '.': "-12.5" has
// k = 2, so 1 * 10 + 2 * 1 gives -12. A character that is no digit adds nothing but keeps its
// place, so "1a2" gives 102.
int32_t UniStringToInt(const UniChar16* s)
{
    if (!s)
        return 0;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    int32_t k = 0;
    while (s[k] && s[k] != '.')
        ++k;
    int32_t weight = 1;
    // Nine places keep the weight and the sum within int32_t. Longer text leaves the weight at 1,
    // so only its first character can count.
    if (k >= 1 && k <= 9)
        for (int32_t i = 1; i < k; ++i)
            weight *= 10;
    int32_t value = 0;
    for (; *s && *s != '.'; ++s) {
        if (*s >= '1' && *s <= '9')
            value += (*s - '0') * weight;
        weight /= 10;
    }
    return negative ? -value : value;
}

void CStringToUniString(UniChar16* destination, const char* source)
{
    CStringToUniStringN(destination, source, INT32_MAX);
}

void CStringToUniStringN(UniChar16* destination, const char* source, int32_t n)
{
    if (!destination)
        return;
    int32_t i = 0;
    if (source)
        for (; i < n && source[i]; ++i)
            destination[i] = FromLegacyByte(static_cast<unsigned char>(source[i]));
    destination[i] = 0;
}

void UniStringToCString(char* destination, const UniChar16* source)
{
    if (!destination)
        return;
    int32_t i = 0;
    if (source)
        for (; source[i]; ++i)
            destination[i] = static_cast<char>(source[i] & 0xFF);
    destination[i] = 0;
}

void AsciiToLower(char* s)
{
    if (!s)
        return;
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z')
            *s = static_cast<char>(*s - 'A' + 'a');
}

void IntToCString(int32_t value, char* destination)
{
    // The longest value, -2147483648, takes 11 characters and the 0, which fills the 12 bytes
    // exactly.
    if (destination)
        std::snprintf(destination, 12, "%ld", static_cast<long>(value));
}

std::wstring UniStrToWString(const UniChar16* s, int32_t max)
{
    std::wstring out;
    if (!s)
        return out;
    for (int32_t i = 0; i < max && s[i]; ++i)
        out.push_back(static_cast<wchar_t>(s[i]));
    return out;
}

void WStringToUniStr(UniChar16* destination, const std::wstring& s, int32_t capacity)
{
    if (!destination || capacity < 1)
        return;
    int32_t n = static_cast<int32_t>(std::min<size_t>(s.size(), static_cast<size_t>(capacity)));
    for (int32_t i = 0; i < n; ++i)
        destination[i] = static_cast<UniChar16>(static_cast<uint32_t>(s[static_cast<size_t>(i)]) & 0xFFFF);
    // A text of capacity characters or more fills the field with no 0, so a reader has to stop at
    // the capacity, as UniStrToWString does with max.
    if (n < capacity)
        destination[n] = 0;
}

void WStringToUTF16Field(UniChar16* destination, const std::wstring& s, int32_t capacity)
{
    if (!destination || capacity < 1)
        return;
    int32_t written = 0;
    for (wchar_t c : s) {
        const uint32_t code = static_cast<uint32_t>(c);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            // One unit is held back for the 0. A pair that does not fit ends the text, even with
            // one unit free.
            if (written + 2 > capacity - 1)
                break;
            // 0x1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D, and its low
            // ten, 0x200, give 0xDE00.
            destination[written++] = static_cast<UniChar16>(0xD800 + ((code - 0x10000) >> 10));
            destination[written++] = static_cast<UniChar16>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            if (written + 1 > capacity - 1)
                break;
            destination[written++] = static_cast<UniChar16>(code & 0xFFFF);
        }
    }
    destination[written] = 0;
}

void IntToUniStr(int32_t value, UniChar16* destination, uint32_t* length)
{
    char text[12];
    IntToCString(value, text);
    std::wstring wide(text, text + std::char_traits<char>::length(text));
    WStringToUniStr(destination, wide, 12);
    if (length)
        *length = static_cast<uint32_t>(wide.size());
}

bool WStringEndsWith(const std::wstring& s, const std::wstring& suffix)
{
    // The size test comes first because the subtraction would wrap for a suffix longer than s. An
    // empty suffix matches.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void SortUniqueStrings(std::vector<std::wstring>& strings)
{
    // std::wstring orders by character code with a proper prefix first.
    std::sort(strings.begin(), strings.end());
    // unique drops only neighbouring repeats, so the sort has to come first.
    strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
}
