/*
 * Answers narrow questions about an activity and passes a few commands to it, so callers handle
 * plain values instead of the object. The queries settle first which activity is meant, through
 * one shared fallback, then read a field or call one method. The commands and the random draw go
 * straight to the running activity. Without an activity, a query gives a neutral value and a
 * command does nothing.
 */
#include "activity/engine/RunningActivity.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore::RunningActivity {

namespace {
// A passed activity wins even while another one is running. The result is still null when there is
// neither, so each query tests it before use.
const Activity* Asked(const Activity* activity)
{
    return activity ? activity : ::GetCurrentActivity();
}
} // namespace

Activity* Current()
{
    return ::GetCurrentActivity();
}

bool DoTask(uint32_t code)
{
    Activity* activity = ::GetCurrentActivity();
    if (!activity)
        return false;
    activity->DoTask(code);
    return true;
}

int32_t Type(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked ? asked->identity.activityType : 0;
}

uint16_t DefinitionVersion(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked ? asked->identity.definitionVersion : 0;
}

bool AllowsChordDrag(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    // No activity counts as permission, and testing that first also keeps the call off a null
    // pointer.
    return !asked || asked->IsNotType20();
}

bool ComparesByKey(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked && asked->exercise.compareByKey;
}

// Either output pointer may be null to skip that answer. On false neither output is written, so
// the caller's old values remain.
bool ChosenAnswer(uint32_t* number, std::wstring* text, const Activity* activity)
{
    const Activity* asked = Asked(activity);
    if (!asked)
        return false;
    const uint32_t box = asked->answerBoxes.chosenBox;
    if (number)
        *number = box;
    if (text)
        *text = asked->GetAnswerChoiceText(static_cast<int>(box));
    return true;
}

// An empty optional means no activity, which a caller can tell from a genuine draw of 0.
std::optional<uint16_t> Draw(int16_t n)
{
    Activity* activity = Current();
    if (!activity)
        return std::nullopt;
    return static_cast<uint16_t>(activity->RandomUpTo(n));
}

bool AllowsItemEdit(int32_t kind, const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return !asked || asked->AllowsItemEdit(kind);
}

bool DisablesMouseEntry(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked && asked->timers.mouseEntryDisabled != 0;
}

bool LocksStaffMouse(const Activity* activity)
{
    const Activity* asked = Asked(activity);
    return asked && asked->playBar.staffMouseLock != 0;
}

bool DoToolAction(int32_t tool, int32_t toolSet)
{
    Activity* activity = Current();
    if (!activity)
        return false;
    activity->DoToolAction(tool, toolSet);
    return true;
}

void RekeyChordPalette(const Song* song)
{
    Activity* activity = Current();
    // Only the activity's own song: the palette is keyed from it, and the
    // pattern songs that re-keying reads make staves active too.
    if (activity && song && activity->songs.song == song)
        activity->SetChordPaletteKey(nullptr);
}

void ReleaseChordPlaySongs()
{
    if (Activity* activity = Current())
        activity->ReleaseChordPlaySongs();
}

} // namespace CantavoCore::RunningActivity
