/*
 * Pins the behaviour of the 16-bit string helpers: conversion from and to bytes and wide strings,
 * search, copying with limits, byte swapping and numbers. The legacy byte conversion is compared
 * with the system's iconv for the byte values 1 to 255, apart from three remapped ones. Many
 * buffers are filled with a marker first, so that a missing terminator or a write past the limit
 * shows. The two small builders at the top make vectors that include the terminator, so comparing
 * them checks where a string ends too.
 */
#include "framework/text/UniString.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <vector>

namespace {

std::vector<UniChar16> U(const char16_t* s)
{
    std::vector<UniChar16> v;
    for (; *s; ++s)
        v.push_back(static_cast<UniChar16>(*s));
    v.push_back(0);
    return v;
}

std::vector<UniChar16> Units(const UniChar16* s)
{
    // The + 1 takes in the terminator, so the result compares equal to what U builds.
    return std::vector<UniChar16>(s, s + UniStrLen(s) + 1);
}

// The system's converter from an 8-bit character set to UTF-32, one byte.
uint32_t IconvByte(iconv_t cd, unsigned char byte)
{
    char in[1] = {static_cast<char>(byte)};
    uint32_t out = 0;
    char* inp = in;
    size_t inLeft = 1;
    char* outp = reinterpret_cast<char*>(&out);
    size_t outLeft = sizeof out;
    // Null buffers put the converter back in its initial state, so one byte's conversion cannot
    // affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
        return 0xFFFFFFFF;
    return out;
}

} // namespace

TEST(UniString, LegacyBytesFollowLatin1ExceptTheRemappedOnes)
{
    // Naming the byte order keeps a byte order mark out of the output, which has room for one unit
    // only, and lets the four bytes be read as a uint32_t on a little-endian host.
    iconv_t cd = iconv_open("UTF-32LE", "ISO-8859-1");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // The bytes this program gives its own meaning.
    const std::pair<unsigned char, UniChar16> exceptions[] = {
        {0xD4, 0x0027}, {0xD5, 0x0027}, {0xC1, 0x00B0}};
    // Byte 0 is left out because it is the terminator and would give an empty string.
    for (int b = 1; b < 256; ++b) {
        char source[2] = {static_cast<char>(b), 0};
        UniChar16 out[2] = {0xFFFF, 0xFFFF};
        CStringToUniString(out, source);
        uint32_t expected = IconvByte(cd, static_cast<unsigned char>(b));
        for (const auto& [byte, unit] : exceptions)
            if (byte == b)
                expected = unit;
        EXPECT_EQ(out[0], expected) << "byte " << b;
        EXPECT_EQ(out[1], 0);
    }
    iconv_close(cd);
}

TEST(UniString, LegacyConversionExamples)
{
    UniChar16 out[8];
    CStringToUniString(out, "\xD5s\xC1");
    EXPECT_EQ(Units(out), U(u"'s\u00B0"));
    CStringToUniStringN(out, "abcdef", 3);
    EXPECT_EQ(Units(out), U(u"abc"));
    // A limit of 0 still writes the terminator, so the output is an empty string and not the text
    // left from the call before.
    CStringToUniStringN(out, "abc", 0);
    EXPECT_EQ(out[0], 0);
    CStringToUniStringN(out, "", 5);
    EXPECT_EQ(out[0], 0);
    char back[8];
    // 0x0141 keeps its low byte 0x41, which is 'A'; the conversion cuts units down and does not
    // look for a matching letter.
    const UniChar16 wide[] = {0x0141, 'a', 0x00E9, 0};
    UniStringToCString(back, wide);
    EXPECT_STREQ(back, "Aa\xE9"); // low bytes only
}

TEST(UniString, CompareSearchAndLength)
{
    auto abc = U(u"abcabd"), ab = U(u"abd"), ba = U(u"ba"), empty = U(u"");
    EXPECT_EQ(UniStrLen(nullptr), 0);
    EXPECT_EQ(UniStrLen(abc.data()), 6);
    EXPECT_EQ(UniStrCmp(abc.data(), abc.data()), 0);
    EXPECT_EQ(UniStrCmp(U(u"abc").data(), U(u"abc").data()), 0);
    EXPECT_EQ(UniStrCmp(ab.data(), ba.data()), -1); // no ordering either way
    EXPECT_EQ(UniStrCmp(ba.data(), ab.data()), -1);
    EXPECT_EQ(UniStrCmp(U(u"ab").data(), U(u"abc").data()), -1);
    EXPECT_EQ(UniStrStr(abc.data(), ab.data()), abc.data() + 3);
    // An empty needle finds nothing here, unlike strstr, which would return the start of the text.
    EXPECT_EQ(UniStrStr(abc.data(), empty.data()), nullptr);
    // "bd" matches the last two units, then '!' meets the terminator, so the search must fail
    // there and not read on.
    EXPECT_EQ(UniStrStr(abc.data(), U(u"bd!").data()), nullptr);
    EXPECT_EQ(UniStrStr(U(u"ab").data(), U(u"abc").data()), nullptr);
    EXPECT_EQ(UniStrChr(abc.data(), 'c'), abc.data() + 2);
    // Searching for 0 gives null, unlike strchr, which would return the terminator's position.
    EXPECT_EQ(UniStrChr(abc.data(), 0), nullptr);
    EXPECT_EQ(UniStrChr(empty.data(), 'a'), nullptr);
    EXPECT_EQ(UniStrChr(nullptr, 'a'), nullptr);
}

TEST(UniString, CopyAndConcatenateWithLimits)
{
    UniChar16 dst[16];
    auto src = U(u"hello");
    UniStrNCpy(dst, src.data(), 3);
    EXPECT_EQ(Units(dst), U(u"hel"));
    // The limit counts the units appended, not the total length: "hel" takes two more and becomes
    // "helhe".
    UniStrNCat(dst, src.data(), 2);
    EXPECT_EQ(Units(dst), U(u"helhe"));
    UniStrNCat(dst, src.data(), 0);
    EXPECT_EQ(Units(dst), U(u"helhe"));
    UniStrNCpy(dst, src.data(), 0);
    EXPECT_EQ(dst[0], 0);
    UniStrNCpy(dst, dst, 3); // same pointer: nothing
    UniStrNCpy(nullptr, src.data(), 3);
    UniStrNCat(nullptr, src.data(), 3);

    const UniChar16 bigEndian[] = {0x4100, 0x0001, 0xE900, 0};
    // 0x0001 becomes 0x0100 and counts as text; a unit of 0 ends the copy well before the limit of
    // 10.
    UniStrCopySwapped(dst, bigEndian, 10);
    EXPECT_EQ(Units(dst), (std::vector<UniChar16>{0x0041, 0x0100, 0x00E9, 0}));

    // In place, as a reader does with a field it has just copied from a file.
    UniChar16 field[] = {0x4100, 0x4200, 0x4300, 0, 0x7777};
    UniStrCopySwapped(field, field, 10);
    EXPECT_EQ(Units(field), U(u"ABC"));
    // The marker behind the terminator is unswapped, so the in-place copy stopped at the end of
    // the text.
    EXPECT_EQ(field[4], 0x7777);
    UniChar16 limited[] = {0x4100, 0x4200, 0x4300, 0};
    // Two units are swapped and the terminator is written over the third, so the field needs room
    // for limit + 1 units.
    UniStrCopySwapped(limited, limited, 2);
    EXPECT_EQ(Units(limited), U(u"AB"));
}

TEST(UniString, DecimalTextToInt)
{
    // A letter keeps its place as a zero digit, so "1a3" is 100 + 0 + 3, while the point ends the
    // number. The weight is taken from the count of characters before that point, and nine digits
    // are the most that convert in full.
    struct Case {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"12.5", 12},      {u"-305", -305}, {u"0", 0},       {u"", 0},
        {u"7", 7},          {u"1a3", 103},   {u"999999999", 999999999},
        {u"1234567890", 1}, // ten characters: weight 1, then 0
        {u"-.5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniStringToInt(U(c.text).data()), c.value) << std::u16string(c.text).size();
}

TEST(UniString, WideFieldsFillWithoutTerminatorWhenFull)
{
    UniChar16 field[33];
    std::fill(std::begin(field), std::end(field), 0xAAAA);
    WStringToUniStr(field, std::wstring(32, L'x'), 32);
    EXPECT_EQ(field[31], 'x');
    EXPECT_EQ(field[32], 0xAAAA); // no terminator written
    std::fill(std::begin(field), std::end(field), 0xAAAA);
    // With 31 characters in a field of 32, one unit is left and takes the terminator.
    WStringToUniStr(field, std::wstring(31, L'x'), 32);
    EXPECT_EQ(field[31], 0);
    WStringToUniStr(field, L"", 1);
    EXPECT_EQ(field[0], 0);
    field[0] = 7;
    // A size of 0 leaves no room even for a terminator, so the 7 must survive.
    WStringToUniStr(field, L"abc", 0);
    EXPECT_EQ(field[0], 7);
    WStringToUniStr(field, std::wstring(1, wchar_t(0x1F3B5)), 4);
    EXPECT_EQ(field[0], 0xF3B5); // above 0xFFFF: the low 16 bits
}

TEST(UniString, UTF16FieldsKeepPairsWholeAndAlwaysEnd)
{
    const std::wstring note(1, wchar_t(0x1F3B5));
    struct Case {
        std::wstring text;
        std::vector<UniChar16> units;   // up to and with the terminator
    };
    const std::vector<Case> cases = {
        {L"abc", {'a', 'b', 'c', 0}},
        {L"a" + note, {'a', 0xD83C, 0xDFB5, 0}},
        // Room for three units before the 0: a pair that would pass it goes whole.
        {L"ab" + note, {'a', 'b', 0}},
        {L"abcdef", {'a', 'b', 'c', 0}},
        {note + note, {0xD83C, 0xDFB5, 0}},
        {L"", {0}},
    };
    for (const Case& c : cases) {
        // The field has one unit more than the size passed below, and the marker in it shows a
        // write past the end.
        UniChar16 field[5];
        std::fill(std::begin(field), std::end(field), 0xAAAA);
        WStringToUTF16Field(field, c.text, 4);
        EXPECT_EQ(std::vector<UniChar16>(field, field + c.units.size()), c.units);
        EXPECT_EQ(field[4], 0xAAAA);
    }
    UniChar16 untouched = 7;
    WStringToUTF16Field(&untouched, L"abc", 0);
    EXPECT_EQ(untouched, 7);
    WStringToUTF16Field(&untouched, L"abc", 1);
    EXPECT_EQ(untouched, 0);
}

TEST(UniString, WideRoundTripWithinTheBasicPlane)
{
    // Each character here is below 0x10000 and fits one unit, so the trip loses nothing; the
    // limits below count units.
    std::wstring text = L"Caf\u00E9 \u266F\u00B0 \uFFFD!";
    UniChar16 field[64];
    WStringToUniStr(field, text, 64);
    EXPECT_EQ(UniStrToWString(field, 64), text);
    EXPECT_EQ(UniStrToWString(field, 4), L"Caf\u00E9");
    EXPECT_EQ(UniStrToWString(field, 0), L"");
    EXPECT_EQ(UniStrToWString(nullptr, 5), L"");
}

TEST(UniString, NumbersAsText)
{
    // Twelve is exactly enough for the longest int, 11 characters with its sign, and the
    // terminator.
    char text[12];
    IntToCString(-2147483647 - 1, text);
    EXPECT_STREQ(text, "-2147483648");
    UniChar16 units[12];
    uint32_t length = 0;
    IntToUniStr(-42, units, &length);
    // The length counts the sign but not the terminator.
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Units(units), U(u"-42"));
    IntToUniStr(-2147483647 - 1, units, &length);
    EXPECT_EQ(length, 11u);
    // Ten digits after the sign: the first has weight 1, the rest none.
    EXPECT_EQ(UniStringToInt(units), -2);
}

TEST(UniString, LowerCaseSuffixAndSortedUnique)
{
    char s[] = "MiXeD 123 \xC4";
    // The byte 0xC4 lies outside A to Z and must stay as it is, whatever letter a character set
    // gives it.
    AsciiToLower(s);
    EXPECT_STREQ(s, "mixed 123 \xC4");
    EXPECT_TRUE(WStringEndsWith(L"score.mv3", L".mv3"));
    EXPECT_TRUE(WStringEndsWith(L"abc", L""));
    EXPECT_FALSE(WStringEndsWith(L"mv3", L".mv3"));
    EXPECT_FALSE(WStringEndsWith(L"score.MV3", L".mv3"));
    std::vector<std::wstring> v = {L"b", L"a", L"b", L"ab"};
    SortUniqueStrings(v);
    EXPECT_EQ(v, (std::vector<std::wstring>{L"a", L"ab", L"b"}));
    std::vector<std::wstring> w = {L"\u00E9", L"z", L"Z", L"\U0001F3B5"};
    SortUniqueStrings(w);
    EXPECT_EQ(w, (std::vector<std::wstring>{L"Z", L"z", L"\u00E9", L"\U0001F3B5"}));
}
