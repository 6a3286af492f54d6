// Which menu commands the running activity allows. The decision goes by the
// effective activity id and, for a few commands, by the activity type and
// the edition; the menu bar gets the states once per start.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityIds.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"

namespace CantavoCore {

namespace {

constexpr int32_t kCounterpointEdition = 567;
constexpr uint32_t kScoreEditorId = 0x3849206C;
constexpr uint32_t kNoCommandsId = 0x3849206E;
constexpr uint32_t kDeleteOnlyId = 0x3BBEC1CF;

// The activities that may open and make files.
bool IsFileActivity(uint32_t id)
{
    return (id >= 0x1C0582ED && id <= 0x1C0582EF) || id == 0xDF;
}

bool IsEditingId(uint32_t id)
{
    return OneOf(id, {0xE780A5B7, 0xF5EF61A8, 0xF74292FB, 0x02DF189A, 0x0AF2A0A7, 0x100E04B1, 0x359000D7, 0x3590C89F,
                      0x3590CBE0, 0x3590CBE1, 0x3590CCCC, 0x3590CCCD, 0x3849206C, 0x3849206D, 0x43DFB94B, 0x57950B4F,
                      0x57CF6F39, 0x5D430E34, 0x6D95CD07});
}

bool IsNotationId(uint32_t id)
{
    return (id >= 0x1C0582EC && id <= 0x1C0582EF) ||
           OneOf(id, {0xF40E85CC, 0xF420F1E4, 0xF420FA67, 0xF74292FB, 0x12C62589, 0x1BEFC175, 0x3849206C, 0x3849206D,
                      0x57CF6F39, 0x3590C89F});
}

bool IsStemId(uint32_t id)
{
    return OneOf(id, {0xF3A67AD9, 0xF3AA0CA3, 0xF3B72FDE, 0xF3DFB180, 0xF3E039D1, 0xF3E0C788, 0xF3E1EA80, 0xF3E250D0,
                      0xF3E25589});
}

bool IsSlurId(uint32_t id)
{
    return OneOf(id, {0xF3E1EA80, 0xF3E250D0, 0xF3E25589});
}

} // namespace

bool Activity::IsCommandEnabled(int32_t index) const
{
    const uint32_t e = GetActivityId();
    if (e == kNoCommandsId)
        return false;
    const uint16_t type = identity.activityType;
    const bool types = type == 25 || type == 31 || type == 51;
    switch (index) {
    case 0: // new music file
    case 2: // open online music
        return IsFileActivity(e) || e == kScoreEditorId;
    case 1: // open files
    case 3: // close file
        return IsFileActivity(e) || e == kScoreEditorId || e == 0xF801F05D || types;
    case 6: // the imports
    case 7:
    case 8:
        return IsFileActivity(e);
    case 9: // the exports
    case 10:
        return e == 0xDF || type != 33 || Forward(&HubStateReceiver::GetEditionCode) == kCounterpointEdition;
    case 12: // cut, copy, paste, delete, select all
    case 13:
    case 14:
    case 15:
    case 16:
        if (e == kDeleteOnlyId)
            return index == 15;
        return IsEditingId(e) || types;
    case 21: // beam or unbeam
        return IsNotationId(e) || type == 25 || type == 51;
    case 22: // flip stems
        return IsNotationId(e) || IsStemId(e);
    case 23: // slur or unslur, tie or untie
    case 24:
        return IsNotationId(e) || IsSlurId(e);
    default:
        return false;
    }
}

std::vector<MenuItemState> Activity::ComputeMenuStates() const
{
    const uint32_t e = GetActivityId();
    const uint16_t type = identity.activityType;
    std::vector<MenuItemState> states;
    const auto set = [&](int32_t tag, bool enabled) { states.push_back(MenuItemState{tag, enabled}); };

    // The file menu: its commands stay enabled, each file task deciding for
    // itself what the running activity allows; but the two activities whose
    // music may not be kept offer no Save, Save As or Print.
    const bool keepsNoMusic = e == 0xA2BA2E86u || e == 0x3849206Eu;
    for (int32_t tag : {1001, 1002, 1023, 1011, 1012, 1013, 1015, 1016, 1017, 1018, 1019, 1022})
        set(tag, !(keepsNoMusic && (tag == 1012 || tag == 1013 || tag == 1022)));

    // The edit menu.
    set(2001, true);
    set(2002, true);
    const int32_t editCommands[][2] = {{2003, 12}, {2004, 13}, {2005, 14}, {2006, 15}, {2007, 16}};
    for (const auto& [tag, command] : editCommands)
        set(tag, IsCommandEnabled(command));
    for (int32_t tag : {2008, 2009, 2010, 2012})
        set(tag, false);
    const int32_t notationCommands[][2] = {{2013, 21}, {2014, 22}, {2015, 23}, {2016, 24}};
    for (const auto& [tag, command] : notationCommands)
        set(tag, IsCommandEnabled(command));
    for (int32_t tag : {2017, 2018, 2019})
        set(tag, IsDocumentId(e));
    set(2021, IsDocumentId(e) || type == 25 || type == 31 || type == 51);
    return states;
}

void Activity::UpdateMenus()
{
    ::ApplyMenuStates(ComputeMenuStates());
}

} // namespace CantavoCore
