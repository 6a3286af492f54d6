// A counterpoint style starts with every switch off and copies whole.

#include "counterpoint/style/CounterpointStyle.h"

#include "activity/engine/Activity.h"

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

TEST(CounterpointStyle, TheOwnerIsKeptApartFromCopies)
{
    CantavoCore::Activity activity;
    activity.identity.activityId = 0x3849206D;
    CounterpointStyle style;
    style.activityId = 7;
    style.SetOwnerActivity(nullptr);
    EXPECT_EQ(style.activityId, 7u) << "no owner leaves the id";
    style.SetOwnerActivity(&activity);
    EXPECT_EQ(style.GetOwnerActivity(), &activity);
    EXPECT_EQ(style.activityId, 0x3849206Du);

    CounterpointStyle copy;
    copy = style;
    EXPECT_EQ(copy.GetOwnerActivity(), nullptr);
    EXPECT_EQ(copy, style);
    CounterpointStyle constructed(style);
    EXPECT_EQ(constructed.GetOwnerActivity(), nullptr);
    EXPECT_EQ(constructed.activityId, 0x3849206Du);
}

TEST(CounterpointStyle, RecordsCarryEverythingButTheEleventhWord)
{
    CantavoCore::CounterpointStyleRecord record;
    for (int i = 0; i < CounterpointStyle::kRuleWordCount; ++i)
        record.ruleWords[i] = 0x100u + static_cast<uint32_t>(i);
    record.word10 = 7;
    record.name[0] = u'B';
    record.activityId = 0x1234;
    CounterpointStyle style;
    style.CopyFrom(record);
    EXPECT_EQ(style.ruleWords[9], 0x109u);
    EXPECT_EQ(style.name[0], u'B');
    EXPECT_EQ(style.activityId, 0x1234u);
    EXPECT_EQ(style.word10, 0u);

    CantavoCore::CounterpointStyleRecord out;
    out.word10 = 7;
    style.CopyTo(&out);
    EXPECT_EQ(out, record);
}
