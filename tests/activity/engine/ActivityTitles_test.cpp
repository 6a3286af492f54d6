// The title an activity shows and the names it gives the student record.

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The tests set an activity's name, level, example and subactivity fields directly and compare the
// titles and names it builds from them. SetUnits fills a fixed field of 16-bit units with zeros
// and then copies at most its capacity, so a text of full length ends without a terminator.
// Definition makes a small image with one text chunk, and AddList stores such images in a
// SubactivityList, from which names are read by index.
void SetUnits(uint16_t* field, size_t capacity, const std::u16string& text)
{
    std::fill(field, field + capacity, uint16_t{0});
    for (size_t i = 0; i < text.size() && i < capacity; ++i)
        field[i] = text[i];
}

// A definition image: magic, 12-byte head, then chunks of tag, size and body.
std::vector<uint8_t> Definition(const char* magic, const char* tag, const std::u16string& text)
{
    std::vector<uint8_t> bytes(magic, magic + 4);
    bytes.resize(12, 0);
    bytes.insert(bytes.end(), tag, tag + 4);
    // The size covers the text and its two-byte terminator: "Part A" has 6 units and gives 14.
    // Size and characters are written high byte first.
    const uint32_t size = static_cast<uint32_t>(2 * text.size() + 2);
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(static_cast<uint8_t>(size >> s));
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c >> 8));
        bytes.push_back(static_cast<uint8_t>(c));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

struct ActivityTitles : ::testing::Test {
    RecordingHub bridge;
    // The hub is installed before the activity is constructed and removed after it is destroyed,
    // which follows from the order of these members.
    ScopedBridgeHub installed{&bridge};
    Activity activity;

    ActivityTitles() { SetUnits(activity.identity.activityName, 32, u"Chords"); }

    void AddList(int records)
    {
        activity.exercise.subactivityList = new SubactivityList(&activity);
        for (int i = 0; i < records; ++i) {
            SubactivityRecord record;
            // The records are titled Part A, Part B and so on, so a wrong index shows in the name
            // returned.
            record.definition = Definition("6Sb1", "SbTl", u"Part " + std::u16string(1, char16_t(u'A' + i)));
            activity.exercise.subactivityList->AddRecord(record, 1000);
        }
    }
};

} // namespace

TEST_F(ActivityTitles, ExampleListNamesTheExample)
{
    auto entry = std::make_unique<ExampleEntry>();
    entry->name = L"Minuet";
    // The bare pointer is taken before the move; moving the unique_ptr leaves the entry at the
    // same address.
    activity.songs.currentExample = entry.get();
    activity.songs.exampleList.push_back(std::move(entry));
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords: Minuet");
    activity.songs.currentExample = nullptr;
}

TEST_F(ActivityTitles, LevelChooserNamesTheLevel)
{
    activity.playBar.playBarTasks[3] = Activity::kTaskShowLevelChooser;
    activity.exercise.levelName = L"Beginner";
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords: Beginner");
    // A level name that only repeats the name, or none, adds nothing.
    activity.exercise.levelName = L"Chords";
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords");
    activity.exercise.levelName.clear();
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords");

    // With a list, the level is read from the definition of its first record.
    activity.identity.definitionBytes = Definition("TCAc", "JLTi", u"Level one");
    // The level name is still empty here and the records hold only their Part titles, so "Level
    // one" can come only from the activity's definition.
    AddList(2);
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords: Level one");
}

TEST_F(ActivityTitles, SubactivitiesAreNumbered)
{
    activity.identity.activityType = 3;
    AddList(3);
    // The index counts from 0 and the title from 1, so 2 appears as 3.
    activity.exercise.currentSubactivity = 2;
    SetUnits(activity.identity.subactivityTitle, 64, u"Inversions");
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords:3.Inversions");
    // Type 0 shows only its name.
    activity.identity.activityType = 0;
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords");
    // Without a list: the name alone.
    activity.identity.activityType = 3;
    delete activity.exercise.subactivityList;
    // The pointer is cleared after the delete so that the activity does not reach the freed list.
    activity.exercise.subactivityList = nullptr;
    EXPECT_EQ(activity.BuildDisplayTitle(), L"Chords");
}

TEST_F(ActivityTitles, NamesAreCutWhole)
{
    // A 32-unit name without terminator: the title takes all 32 characters.
    SetUnits(activity.identity.activityName, 32, std::u16string(32, u'x'));
    EXPECT_EQ(activity.BuildDisplayTitle(), std::wstring(32, L'x'));
    uint16_t copy[32];
    // The title could take 32 characters, but the copy needs its last unit for the terminator and
    // keeps 31.
    activity.CopyActivityName(copy);
    EXPECT_EQ(copy[31], 0);
    EXPECT_EQ(copy[30], u'x');

    // A name of surrogate pairs reads as whole characters.
    SetUnits(activity.identity.activityName, 32, u"\U0001D11E clef");
    EXPECT_EQ(activity.BuildDisplayTitle(), L"\U0001D11E clef");

    // The subactivity name: 31 units at most; a character of two units that
    // would not fit is left out whole.
    activity.exercise.subactivityName = std::wstring(30, L'a') + L"\U0001D11E";
    activity.CopySubactivityName(copy);
    EXPECT_EQ(copy[29], u'a');
    EXPECT_EQ(copy[30], 0);
    activity.exercise.subactivityName = std::wstring(29, L'a') + L"\U0001D11E";
    activity.CopySubactivityName(copy);
    EXPECT_EQ(copy[29], 0xD834);
    EXPECT_EQ(copy[30], 0xDD1E);
    EXPECT_EQ(copy[31], 0);
    activity.exercise.subactivityName.clear();
    activity.CopySubactivityName(copy);
    EXPECT_EQ(copy[0], 0);
}

TEST_F(ActivityTitles, LevelAndSubactivityNamesByIndex)
{
    activity.exercise.levelName = L"Own level";
    activity.exercise.subactivityName = L"Current";
    EXPECT_EQ(activity.GetLevelName(4), L"Own level");
    EXPECT_EQ(activity.GetSubactivityName(0), L"Current");
    EXPECT_EQ(activity.GetSubactivityName(1), L"");

    AddList(2);
    EXPECT_EQ(activity.GetSubactivityName(0), L"Current");
    // With a list, index 0 means the current subactivity and the records count from 1, so 2 is
    // Part B. An index past the two records gives an empty name.
    EXPECT_EQ(activity.GetSubactivityName(2), L"Part B");
    EXPECT_EQ(activity.GetSubactivityName(7), L"");
    // Once there is a list, the activity's own level name no longer stands in for an index outside
    // it.
    EXPECT_EQ(activity.GetLevelName(9), L"");
    activity.exercise.currentSubactivity = 1;
    // The index of the current subactivity gives the current name, although record 1 is titled
    // Part A. The list's own lookup makes no such exchange except at 0.
    EXPECT_EQ(activity.GetSubactivityName(1), L"Current");
    EXPECT_EQ(activity.exercise.subactivityList->GetSubactivityName(0), L"Current");
    EXPECT_EQ(activity.exercise.subactivityList->GetSubactivityName(1), L"Part A");
}

TEST_F(ActivityTitles, SubactivityLabel)
{
    EXPECT_EQ(activity.GetSubactivityLabel(), L"");
    // The field holds 64 units, yet the label stops after 32 of the 40 characters.
    SetUnits(activity.identity.subactivityTitle, 64, std::u16string(40, u'y'));
    EXPECT_EQ(activity.GetSubactivityLabel(), std::wstring(32, L'y'));
}
