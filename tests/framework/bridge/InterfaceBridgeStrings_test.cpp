/*
 * Pins down the string helpers of the bridge. The weighted sum multiplies each character code by
 * its zero-based position and wraps at 32 bits. The two conversions map one character to one byte
 * and back, so bytes survive a trip through wide text, while wide codes above 0xFF lose their
 * upper bits.
 */
#include "framework/bridge/InterfaceBridge.h"

#include <gtest/gtest.h>

TEST(BridgeStrings, WeightedCharSum)
{
    struct Case {
        std::wstring text;
        uint32_t expected;
    };
    // Position 0 has weight 0, so a single character sums to 0 whatever its code; "ABC" gives 0*65
    // + 1*66 + 2*67 = 200.
    const Case cases[] = {
        {L"", 0},
        {L"A", 0},
        {std::wstring(1, wchar_t(0x10FFFF)), 0},
        {L"AB", 66},
        {L"ABC", 66 + 2 * 67},
        {L"abcd", 98 + 2 * 99 + 3 * 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeightedCharSum(c.text), c.expected) << c.text.size();
}

TEST(BridgeStrings, WeightedCharSumWrapsModulo32Bits)
{
    // Large codes at many positions overflow 32 bits; a 64-bit sum reduced
    // at the end must agree.
    std::wstring text;
    uint64_t wide = 0;
    for (uint32_t i = 0; i < 5000; ++i) {
        wchar_t c = static_cast<wchar_t>(0x10000 + (i * 7919) % 0xF0000);
        text.push_back(c);
        wide += static_cast<uint64_t>(c) * i;
    }
    // Without a sum past 32 bits the comparison below would not exercise the wrap.
    ASSERT_GT(wide, 0xFFFFFFFFull);
    EXPECT_EQ(WeightedCharSum(text), static_cast<uint32_t>(wide & 0xFFFFFFFFu));
}

TEST(BridgeStrings, StdStringFromWStringKeepsTheLowByte)
{
    EXPECT_EQ(StdStringFromWString(L""), "");
    EXPECT_EQ(StdStringFromWString(L"Cmaj7"), "Cmaj7");
    const std::wstring wide = {wchar_t(0x141), wchar_t(0x2041), wchar_t(0xE9), wchar_t(0x1F3B5)};
    const std::string narrow = StdStringFromWString(wide);
    ASSERT_EQ(narrow.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x41);
    EXPECT_EQ(static_cast<unsigned char>(narrow[1]), 0x41);
    EXPECT_EQ(static_cast<unsigned char>(narrow[2]), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(narrow[3]), 0xB5);
}

TEST(BridgeStrings, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::wstring wide = WStringFromStdString(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[65], L'A');
    // A byte above 0x7F must not be sign-extended: 0xE9 has to stay 0xE9 and not become
    // 0xFFFFFFE9.
    EXPECT_EQ(static_cast<uint32_t>(wide[0xE9]), 0xE9u);
    EXPECT_EQ(StdStringFromWString(wide), all);
}
