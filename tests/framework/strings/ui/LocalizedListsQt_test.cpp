#include "framework/strings/ui/LocalizedListsQt.h"

#include "framework/strings/LocalizedLists.h"

#include <gtest/gtest.h>

TEST(LocalizedListsQt, PlatformFormsCutTo16Bits)
{
    struct Case {
        int32_t list, index;
        QString text;
    } cases[] = {
        {256, 18, "C"},
        {256, 65554, "C"},          // 18 + 65536: the low 16 bits count
        {3280, 16 + 65536, "a minor"},
        {800, 1, "major"},
        {800, 0, ""},               // no "(undefined)" in this form
        {800, 73, ""},
        {113, 1, "Acoustic Grand Piano"},
        {257, 4, QString::fromUtf8("Temp\xC3\xA8rament ordinaire")},
        {9000, 8, "CPError8"},          // a code without a text: its key
        {9000, 65536 + 8, "CPError8"},
        {9000, 65535, "CPError-1"}, // signed 16 bits
        {114, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLocalizedListNSString(c.list, c.index), c.text) << c.list << "/" << c.index;
    EXPECT_EQ(GetLocalizedListNSStringShort(256, 65554), GetLocalizedListNSString(256, 18));
    EXPECT_EQ(GetLocalizedListNSStringShort(256 + 65536, 18), QString("C"));
    EXPECT_EQ(GetLocalizedListNSString(256 + 65536, 18), QString()); // the list is not cut here
    // The wide form of the core agrees wherever both have a row.
    for (int32_t index = 0; index < 140; ++index) {
        if (!GetLocalizedListNSString(113, index).isEmpty()) {
            EXPECT_EQ(GetLocalizedListNSString(113, index).toStdWString(),
                      GetLocalizedListString(113, index));
        }
    }
}
