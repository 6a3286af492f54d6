#include "platform/graphics/Font.h"

#include <gtest/gtest.h>

using Platform::Font;

// Widths from the fonts' own metric files (AFM advance widths in thousandths
// of the point size), so the expected figures do not come from the code.
TEST(Font, PinnedFontsMeasureWithTheirPublishedWidths)
{
    struct Case {
        const char* name;
        double size;
        const char* text;
        double width;
    } cases[] = {
        // Nimbus Sans: H 722, i 222.
        {"Helvetica", 12, "HHii", 12 * (2 * 722 + 2 * 222) / 1000.0},
        // Digits of Nimbus Sans are 556 wide.
        {"Helvetica", 20, "2026", 20 * 4 * 556 / 1000.0},
        // Palatino clone P052: H 832, digits 500.
        {"Palatino-Roman", 10, "H1", 10 * (832 + 500) / 1000.0},
    };
    for (const Case& c : cases) {
        Font font(c.name, c.size);
        ASSERT_FALSE(font.IsNull()) << c.name;
        EXPECT_NEAR(font.TextSize(c.text).width, c.width, 0.01) << c.name << " " << c.text;
        EXPECT_GT(font.TextSize(c.text).height, c.size) << c.name;
    }
}

TEST(Font, EveryNameTheProgramUsesIsPinned)
{
    for (const char* name : {"Helvetica", "Avenir-Book", "TimesNewRomanPS-BoldMT", "Chalkboard",
                             "ChalkboardSE-Regular", "ChalkboardSE-Light", "Palatino-Roman", "Symbol"}) {
        Font font(name, 12);
        EXPECT_FALSE(font.IsNull()) << name;
        EXPECT_FALSE(font.File().empty()) << name;
        EXPECT_EQ(font.Name(), name);
        EXPECT_GT(font.TextSize("Abc").width, 0) << name;
    }
    EXPECT_TRUE(Font("TimesNewRomanPS-BoldMT", 34).IsBold());
    EXPECT_FALSE(Font::SystemFont(12).IsNull());
    EXPECT_TRUE(Font::BoldSystemFont(30).IsBold());
}

TEST(Font, SizeScalesTheWidthExactly)
{
    Font small("Avenir-Book", 10);
    Font large("Avenir-Book", 30);
    EXPECT_NEAR(large.TextSize("Tempo").width, 3 * small.TextSize("Tempo").width, 0.01);
    Font bold = Font::BoldSystemFont(12);
    Font plain = Font::SystemFont(12);
    EXPECT_GT(bold.TextSize("Tempo").width, plain.TextSize("Tempo").width);
}

TEST(Font, EmptyTextHasNoWidthButALineHeight)
{
    Font font = Font::SystemFont(12);
    EXPECT_EQ(font.TextSize("").width, 0);
    EXPECT_GT(font.TextSize("").height, 0);
    EXPECT_EQ(font.TextSize("").height, font.TextSize("Ag").height);
}

TEST(Font, UnknownNameGivesTheNullFont)
{
    Font missing("NoSuchFontFaceAnywhere-Regular", 12);
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.TextSize("abc").width, 0);
    EXPECT_EQ(missing.TextSize("abc").height, 0);
    EXPECT_TRUE(Font().IsNull());
}

// Measurements are kept by font and text: asking again, in between other
// fonts that share a family, a size or a weight, gives each font its own
// published width.
TEST(Font, RepeatedMeasurementsKeepEachFontApart)
{
    struct Case {
        Font font;
        const char* text;
        double width;
    } cases[] = {
        // Nimbus Sans: H 722, i 222; P052: H 832, digits 500.
        {Font("Helvetica", 12), "HHii", 12 * (2 * 722 + 2 * 222) / 1000.0},
        {Font("Helvetica", 24), "HHii", 24 * (2 * 722 + 2 * 222) / 1000.0},
        {Font("Palatino-Roman", 12), "HHii", -1},
        {Font("Helvetica", 12), "HHi", 12 * (2 * 722 + 222) / 1000.0},
        {Font("Palatino-Roman", 10), "H1", 10 * (832 + 500) / 1000.0},
    };
    const double palatinoFirst = cases[2].font.TextSize("HHii").width;
    EXPECT_GT(palatinoFirst, 12 * (2 * 722 + 2 * 222) / 1000.0 + 0.5);
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            const double expected = c.width >= 0 ? c.width : palatinoFirst;
            EXPECT_NEAR(c.font.TextSize(c.text).width, expected, 0.01) << c.font.Name() << " " << c.text;
        }
    // Weight alone tells the system fonts apart.
    const double plain = Font::SystemFont(12).TextSize("Tempo").width;
    const double bold = Font::BoldSystemFont(12).TextSize("Tempo").width;
    EXPECT_GT(bold, plain);
    EXPECT_EQ(Font::SystemFont(12).TextSize("Tempo").width, plain);
    EXPECT_EQ(Font::BoldSystemFont(12).TextSize("Tempo").width, bold);
}
