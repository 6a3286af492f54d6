/*
 * Resolves which activity a question or action concerns, then forwards it to the installed answers
 * through Of(). The const queries go through Asked(), while actions and Draw take the hub's
 * activity alone. A null activity is settled here, before any dereference, with the same value the
 * ActivityAnswers defaults give.
 */
#include "core/song/RunningActivity.h"

#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {
namespace RunningActivity {

namespace {

const Activity* Asked(const Activity* activity) { return activity ? activity : ::GetCurrentActivity(); }

} // namespace

Activity* Current() { return ::GetCurrentActivity(); }

int32_t Type(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked ? Of().Type(*asked) : 0;
}

uint16_t DefinitionVersion(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked ? Of().DefinitionVersion(*asked) : 0;
}

bool AllowsChordDrag(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    // A permission holds with nobody to ask, so null gives true; the prohibitions below use && and
    // give false.
    return !asked || Of().AllowsChordDrag(*asked);
}

bool ComparesByKey(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked && Of().ComparesByKey(*asked);
}

bool ChosenAnswer(uint32_t* number, std::wstring* text, const Activity* activity)
{
    const Activity* asked = Asked(activity);
    if (!asked)
        return false;
    // Without an activity this is not reached, and number and text keep what the caller put in
    // them. True means only that an activity was asked: number may still be 0.
    Of().ChosenAnswer(*asked, number, text);
    return true;
}

std::optional<uint16_t> Draw(int16_t n)
{
    Activity* activity = Current();
    return activity ? Of().Draw(*activity, n) : std::nullopt;
}

bool DoTask(uint32_t code)
{
    Activity* activity = Current();
    if (!activity)
        return false;
    Of().DoTask(*activity, code);
    // True says the code was handed on, not that the task did anything: the default DoTask is
    // empty.
    return true;
}

bool AllowsItemEdit(int32_t kind, const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return !asked || Of().AllowsItemEdit(*asked, kind);
}

bool DisablesMouseEntry(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked && Of().DisablesMouseEntry(*asked);
}

bool LocksStaffMouse(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked && Of().LocksStaffMouse(*asked);
}

bool DoToolAction(int32_t tool, int32_t toolSet)
{
    Activity* activity = Current();
    if (!activity)
        return false;
    Of().DoToolAction(*activity, tool, toolSet);
    return true;
}

void RekeyChordPalette(const Song* song)
{
    if (Activity* activity = Current())
        Of().RekeyChordPalette(*activity, song);
}

void ReleaseChordPlaySongs()
{
    if (Activity* activity = Current())
        Of().ReleaseChordPlaySongs(*activity);
}

} // namespace RunningActivity
} // namespace CantavoCore
