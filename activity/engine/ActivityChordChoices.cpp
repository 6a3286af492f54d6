// The chord name that the chosen answer box gives a chord symbol clicked in
// the score.

#include "activity/engine/Activity.h"

namespace CantavoCore {

namespace {

constexpr uint16_t kChordNamingType = 20;

// Entry `number` (from 1) of the list, or null past it.
const std::wstring* Entry(const std::vector<std::wstring>& list, uint32_t number)
{
    return number >= 1 && number <= list.size() ? &list[number - 1] : nullptr;
}

} // namespace

std::wstring Activity::GetChosenChordText() const
{
    const uint32_t box = answerBoxes.chosenBox;
    if (identity.activityType != kChordNamingType || box == 0)
        return {};
    if (exercise.practiceMode)
        if (const std::wstring* name = Entry(exercise.practiceChordNames, box))
            return *name;
    if (const std::wstring* text = Entry(answerBoxes.choiceTexts, box))
        return *text;
    return {};
}

} // namespace CantavoCore
