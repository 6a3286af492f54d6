#pragma once
// Sixteen-bit strings (zero-terminated arrays of 16-bit units, the text form
// of file records) and their conversions to 8-bit and wide strings. One unit is
// one character: a wide character above 0xFFFF keeps only its low 16 bits.
// Destinations are sized by the caller from the record field they fill.

#include <cstdint>
#include <string>
#include <vector>

using UniChar16 = uint16_t;

int32_t UniStrLen(const UniChar16* s);
// 0 when equal unit for unit, -1 otherwise (no ordering).
int32_t UniStrCmp(const UniChar16* a, const UniChar16* b);
// The first place where the whole pattern occurs; null when absent or when
// the pattern is empty.
const UniChar16* UniStrStr(const UniChar16* s, const UniChar16* pattern);
const UniChar16* UniStrChr(const UniChar16* s, UniChar16 unit);
// Appends at most n characters and terminates (room for n more units and 0).
void UniStrNCat(UniChar16* destination, const UniChar16* source, int32_t n);
// Copies at most n characters; the destination is terminated.
void UniStrNCpy(UniChar16* destination, const UniChar16* source, int32_t n);
// As UniStrNCpy, exchanging the two bytes of every unit (big-endian file text
// to native order and back).
void UniStrCopySwapped(UniChar16* destination, const UniChar16* source, int32_t n);
// Decimal value of the text before its first '.'; see the .cpp for the rule.
int32_t UniStringToInt(const UniChar16* s);

// 8-bit text to units, byte for byte, except that the legacy bytes 0xD4 and
// 0xD5 (curly quotes) become an apostrophe and 0xC1 a degree sign.
void CStringToUniString(UniChar16* destination, const char* source);
// The same, at most n characters; the destination holds n + 1 units.
void CStringToUniStringN(UniChar16* destination, const char* source, int32_t n);
// The low byte of every unit.
void UniStringToCString(char* destination, const UniChar16* source);
void AsciiToLower(char* s);
void IntToCString(int32_t value, char* destination);

// The units up to the first 0 or max units, each widened unchanged.
std::wstring UniStrToWString(const UniChar16* s, int32_t max);
// Fills a fixed-size field: min(capacity, length) characters cut to 16 bits,
// and a 0 only when fewer than capacity were written.
void WStringToUniStr(UniChar16* destination, const std::wstring& s, int32_t capacity);
// The text as UTF-16 in a field of `capacity` units: a character beyond the
// 16-bit range becomes a surrogate pair, never split, and at most
// capacity - 1 units are written before the terminating 0.
void WStringToUTF16Field(UniChar16* destination, const std::wstring& s, int32_t capacity);
void IntToUniStr(int32_t value, UniChar16* destination, uint32_t* length);
bool WStringEndsWith(const std::wstring& s, const std::wstring& suffix);
// Sorts by character code (a proper prefix first) and removes repeats.
void SortUniqueStrings(std::vector<std::wstring>& strings);
