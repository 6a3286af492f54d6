/*
 * These tests check the conversion between wide strings and UTF-8 in both directions. Random code
 * points are encoded and compared with the system's iconv, then decoded back to the same wide
 * string. Fixed malformed inputs must turn into U+FFFD instead of failing or being dropped.
 */
#include "platform/strings/Utf8.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <random>

using Platform::Utf8FromWide;
using Platform::WideFromUtf8;

namespace {

// The system's converter from UTF-32 to UTF-8, as an independent oracle.
std::string IconvUtf8(const std::wstring& wide)
{
    // Naming the byte order makes iconv read the wchar_t memory as it lies, which needs a 4-byte
    // little-endian wchar_t.
    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    // UTF-8 takes at most 4 bytes a code point.
    std::string out(wide.size() * 4 + 4, '\0');
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(wide.data()));
    size_t inLeft = wide.size() * sizeof(wchar_t);
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return "<iconv failed>";
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

TEST(Utf8, RoundTripsEveryPlaneAgainstIconv)
{
    // The fixed seed makes a failing round repeat.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::wstring w;
        for (int i = 0; i < 20; ++i) {
            uint32_t cp;
            // One case for each UTF-8 length, 1 to 4 bytes; 0x80 + 0x77F gives 0x7FF, the last
            // two-byte code point.
            switch (rng() % 4) {
            case 0: cp = 1 + rng() % 0x7F; break;
            case 1: cp = 0x80 + rng() % 0x780; break;
            case 2: cp = 0x800 + rng() % 0xF800; break;
            default: cp = 0x10000 + rng() % 0x100000; break;
            }
            // Surrogates have no UTF-8 form, so they could not round trip.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = 0xE000;
            w.push_back(static_cast<wchar_t>(cp));
        }
        std::string utf8 = Utf8FromWide(w);
        ASSERT_EQ(utf8, IconvUtf8(w));
        ASSERT_EQ(WideFromUtf8(utf8), w);
    }
    EXPECT_EQ(WideFromUtf8("\xF0\x9F\x8E\xB5"), L"\U0001F3B5");
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"a\x80" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                       // cut short at the end
        {"\xE2\x82", L"\uFFFD\uFFFD"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},             // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},   // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xFF" "z", L"\uFFFDz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WideFromUtf8(c.bytes), c.wide);
    EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t(0x110000))), "\xEF\xBF\xBD");
}
