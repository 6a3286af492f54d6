// A counterpoint style starts with every switch off and copies whole.

#include "counterpoint/style/CounterpointStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>

using CantavoCore::CounterpointStyle;

TEST(CounterpointStyle, StartsZeroedAndAssignsEveryField)
{
    // Made over dirty memory, so that a field left out of the constructor shows.
    alignas(CounterpointStyle) unsigned char storage[sizeof(CounterpointStyle)];
    std::fill(std::begin(storage), std::end(storage), static_cast<unsigned char>(0xA5));
    auto* style = new (storage) CounterpointStyle;
    for (uint32_t word : style->ruleWords)
        EXPECT_EQ(word, 0u);
    for (uint16_t unit : style->name)
        EXPECT_EQ(unit, 0u);
    EXPECT_EQ(style->word10, 0u);
    EXPECT_EQ(style->activityId, 0u);

    CounterpointStyle source;
    for (int i = 0; i < CounterpointStyle::kRuleWordCount; ++i)
        source.ruleWords[i] = 0x1000u + static_cast<uint32_t>(i);
    source.word10 = 5;
    source.name[0] = u'S';
    source.name[CounterpointStyle::kNameLength - 1] = u'z';
    source.activityId = 0x00C0FFEE;
    *style = source;
    EXPECT_EQ(*style, source);
    style->~CounterpointStyle();
}
