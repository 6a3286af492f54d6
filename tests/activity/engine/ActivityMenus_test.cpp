// Which menu commands an activity allows, and the states the menu bar gets.

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The commands' answers for one activity, in index order 0 to 35.
std::string Answers(uint32_t id, uint16_t type, int32_t edition = 235)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetEditionCode", edition);
    Activity activity;
    activity.identity.activityId = id;
    activity.identity.activityType = type;
    std::string out;
    for (int32_t index = 0; index <= 35; ++index)
        out += activity.IsCommandEnabled(index) ? '1' : '.';
    return out;
}

} // namespace

TEST(ActivityMenus, CommandTable)
{
    // Indexes: 0 new, 1 open, 2 online, 3 close, 6-8 imports, 9-10 exports,
    // 12-16 cut copy paste delete select-all, 21-24 beam stems slur tie; the
    // other indexes name no command and answer false.
    const struct {
        uint32_t id;
        uint16_t type;
        int32_t edition;
        std::vector<int> enabled;
    } cases[] = {
        {0x3849206C, 0, 235, {0, 1, 2, 3, 9, 10, 12, 13, 14, 15, 16, 21, 22, 23, 24}},
        // This edition's own activity opens no files by the table, whatever the type.
        {0x3849206D, 0, 235, {9, 10, 12, 13, 14, 15, 16, 21, 22, 23, 24}},
        {0x3849206D, 25, 235, {1, 3, 9, 10, 12, 13, 14, 15, 16, 21, 22, 23, 24}},
        {0x1C0582EE, 0, 235, {0, 1, 2, 3, 6, 7, 8, 9, 10, 21, 22, 23, 24}},
        {0xDF, 33, 235, {0, 1, 2, 3, 6, 7, 8, 9, 10}},
        // Export only outside type 33, or in the counterpoint edition.
        {0xF801F05D, 33, 235, {1, 3}},
        {0xF801F05D, 33, 567, {1, 3, 9, 10}},
        // Delete alone, also for the types that enable editing.
        {0x3BBEC1CF, 0, 235, {9, 10, 15}},
        {0x3BBEC1CF, 51, 235, {1, 3, 9, 10, 15, 21}},
        {0x3849206E, 25, 235, {}},
        {0xF3A67AD9, 0, 235, {9, 10, 22}},
        {0xF3E250D0, 0, 235, {9, 10, 22, 23, 24}},
        {0x12345678, 31, 235, {1, 3, 9, 10, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        std::string expected(36, '.');
        for (int index : c.enabled)
            expected[static_cast<size_t>(index)] = '1';
        EXPECT_EQ(Answers(c.id, c.type, c.edition), expected) << std::hex << c.id << " type " << std::dec << c.type;
    }
}

TEST(ActivityMenus, SubactivityIdDecides)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    activity.identity.activityId = 0x3849206C;
    EXPECT_TRUE(activity.IsCommandEnabled(0));
    activity.identity.subactivityId = 0x3849206E;
    EXPECT_FALSE(activity.IsCommandEnabled(0));
    EXPECT_FALSE(activity.IsCommandEnabled(15));
}

TEST(ActivityMenus, UpdateMenusHandsOverOneTable)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    activity.identity.activityId = Activity::kSongwritingActivityId;
    activity.UpdateMenus();
    const auto calls = bridge.CallsTo("ApplyMenuStates");
    ASSERT_EQ(calls.size(), 1u);
    // The file menu stays enabled, also for the commands this activity's
    // table refuses (new file, open); the edit menu follows the table.
    EXPECT_EQ(calls[0].args[0],
              "1001:1|1002:1|1023:1|1011:1|1012:1|1013:1|1015:1|1016:1|1017:1|1018:1|1019:1|1022:1|"
              "2001:1|2002:1|2003:1|2004:1|2005:1|2006:1|2007:1|2008:0|2009:0|2010:0|2012:0|"
              "2013:1|2014:1|2015:1|2016:1|2017:1|2018:1|2019:1|2021:1");

    // The items left alone are never listed.
    for (const MenuItemState& state : activity.ComputeMenuStates())
        for (int32_t untouched : {101, 1014, 1020, 1021, 2011, 2020, 2022, 5001})
            EXPECT_NE(state.tag, untouched);

    // An activity that allows nothing: only undo and redo in the edit menu.
    activity.identity.activityId = 0x3849206E;
    std::map<int32_t, bool> states;
    for (const MenuItemState& state : activity.ComputeMenuStates())
        states[state.tag] = state.enabled;
    EXPECT_TRUE(states[2001]);
    EXPECT_TRUE(states[2002]);
    for (int32_t tag : {2003, 2006, 2013, 2017, 2021})
        EXPECT_FALSE(states[tag]) << tag;
    // Type 31 shows item information even outside the document ids.
    activity.identity.activityId = 0x12345678;
    activity.identity.activityType = 31;
    states.clear();
    for (const MenuItemState& state : activity.ComputeMenuStates())
        states[state.tag] = state.enabled;
    EXPECT_TRUE(states[2021]);
    EXPECT_FALSE(states[2017]);
}

TEST(ActivityMenus, SaveAndPrintOffOnlyForActivitiesThatKeepNoMusic)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    const struct {
        uint32_t id;
        bool saveAndPrint;
    } cases[] = {{0x3849206E, false}, {0xA2BA2E86, false}, {0x3849206D, true}};
    for (const auto& c : cases) {
        Activity activity;
        activity.identity.activityId = c.id;
        std::map<int32_t, bool> states;
        for (const MenuItemState& state : activity.ComputeMenuStates())
            states[state.tag] = state.enabled;
        for (int32_t tag : {1012, 1013, 1022})
            EXPECT_EQ(states.at(tag), c.saveAndPrint) << std::hex << c.id << std::dec << " item " << tag;
        // New file stays enabled: the file task itself decides.
        EXPECT_TRUE(states.at(1001)) << std::hex << c.id;
    }
}
