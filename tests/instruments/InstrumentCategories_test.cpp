// The instrument chooser's categories: every General MIDI instrument in one
// list, and the lookups between numbers, categories and places.

#include "instruments/InstrumentCategories.h"

#include <gtest/gtest.h>

#include <set>

using namespace InstrumentCategories;

TEST(InstrumentCategories, EveryInstrumentOnceAndTheDrumKit)
{
    ASSERT_EQ(CategoryTitles().size(), 12u);
    EXPECT_EQ(CategoryTitles().front(), "Keyboards");
    EXPECT_EQ(CategoryTitles().back(), "Special effects");
    std::multiset<int32_t> found;
    for (int32_t c = 1; c <= 12; ++c)
        for (size_t i = 0; i < TitlesOf(c).size(); ++i)
            found.insert(InstrumentAt(static_cast<int32_t>(i), c));
    for (int32_t n = 1; n <= 128; ++n)
        EXPECT_EQ(found.count(n), 1u) << n;
    EXPECT_EQ(found.count(kStandardDrumKit), 1u);
    EXPECT_EQ(found.size(), 129u);
    // Each instrument's place and category lead back to it.
    for (int32_t n = 1; n <= 128; ++n)
        EXPECT_EQ(InstrumentAt(IndexOf(n), CategoryOf(n)), n) << n;
    EXPECT_EQ(TitlesOf(12)[4], "101. FX  5 (bright)");
    EXPECT_EQ(TitlesOf(0), CategoryTitles());
}

TEST(InstrumentCategories, LookupsAndTheirEdges)
{
    const struct {
        int32_t instrument, category, index;
    } rows[] = {
        {12, 11, 2},     // Vibraphone in Percussion
        {1, 1, 0},       // Acoustic piano
        {24, 1, 15},     // Tango accordion, last of the keyboards
        {16, 7, 14},     // Dulcimer, last of the folk list
        {16385, 10, 0},  // the drum kit
        {129, 10, 0},    // counts as the drum kit when looked up
        {0, 0, 0},       // no instrument
        {130, 0, 0},
        {-1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.instrument);
        EXPECT_EQ(CategoryOf(row.instrument), row.category);
        EXPECT_EQ(IndexOf(row.instrument), row.index);
    }
    EXPECT_EQ(InstrumentAt(7, 10), kStandardDrumKit); // any place of the drum kits
    EXPECT_EQ(InstrumentAt(3, 8), 0);                 // past the three voices
    EXPECT_EQ(InstrumentAt(0, 0), 0);
    EXPECT_EQ(InstrumentAt(0, 13), 0);
    EXPECT_EQ(InstrumentAt(-1, 1), 0);
    EXPECT_EQ(CaptionOf(4), "Orch. strings");
    EXPECT_EQ(CaptionOf(0), "");
    EXPECT_TRUE(TitlesOf(13).empty());
}
