#include "core/items/StaffItem.h"
#include "core/items/StaffItemLabel.h"
#include "core/items/chords/AnswerNames.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

TEST(AnswerNames, IntervalOrder)
{
    std::vector<std::wstring> out;
    SortIntervalNames({L"P5", L"minor 3rd", L"U", L"Aug4"}, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"U", L"minor 3rd", L"Aug4", L"P5"}));
    SortIntervalNames({L"P5", L"fifth"}, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"P5", L"fifth"}));
    SortIntervalNames({L"aug. 11th", L"P11", L"Maj2", L"Maj2"}, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"Maj2", L"Maj2", L"aug. 11th", L"P11"}));
    SortIntervalNames({}, out);
    EXPECT_TRUE(out.empty());
}

TEST(AnswerNames, ChordOrder)
{
    std::vector<std::wstring> names = {L"V7", L"I", L"ii6", L"IV"};
    std::vector<std::wstring> out;
    SortChordNames(names, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"I", L"ii6", L"IV", L"V7"}));

    names = {L"N6", L"I 6|4", L"vii\u00b07", L"V7 of V"};
    SortChordNames(names, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"I 6/4", L"V7 of V", L"vii\u00b07", L"N6"}));

    names = {L"V 6|5", L"Q"};
    SortChordNames(names, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"V 6/5", L"Q"}));
    EXPECT_EQ(names[0], L"V 6/5"); // the replacement stays in the given names
}

TEST(AnswerNames, ChoiceText)
{
    const std::vector<std::wstring> list = {L"I", L"", L"V"};
    EXPECT_EQ(GetAnswerChoiceText(list, 1), L"I");
    EXPECT_EQ(GetAnswerChoiceText(list, 3), L"V");
    EXPECT_EQ(GetAnswerChoiceText(list, 2), L"invalid");
    EXPECT_EQ(GetAnswerChoiceText(list, 0), L"invalid");
    EXPECT_EQ(GetAnswerChoiceText(list, 4), L"invalid");
}

TEST(AnswerNames, SortedLabelTextsOfASong)
{
    Song song;
    auto* staff = new Staff;
    song.AddStaff(staff);
    for (const wchar_t* text : {L"V", L"I", L"V", L""}) {
        auto* item = new StaffItem;
        item->label = new StaffItemLabel(item);
        item->label->text = text;
        staff->AppendItem(item);
    }
    staff->AppendItem(new StaffItem); // no label
    std::vector<std::wstring> out = {L"stale"};
    CollectSortedLabelTexts(&song, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"", L"I", L"V"}));
    CollectSortedLabelTexts(nullptr, out);
    EXPECT_TRUE(out.empty());
}
