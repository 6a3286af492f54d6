#include "counterpoint/style/CounterpointStyle.h"

#include "activity/engine/Activity.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

CounterpointStyle::CounterpointStyle() : word10(0), activityId(0)
{
    std::fill(std::begin(ruleWords), std::end(ruleWords), 0u);
    std::fill(std::begin(name), std::end(name), uint16_t{0});
}

CounterpointStyle::CounterpointStyle(const CounterpointStyle& other) : CounterpointStyle()
{
    *this = other;
}

CounterpointStyle& CounterpointStyle::operator=(const CounterpointStyle& other)
{
    std::copy(std::begin(other.ruleWords), std::end(other.ruleWords), ruleWords);
    word10 = other.word10;
    std::copy(std::begin(other.name), std::end(other.name), name);
    activityId = other.activityId;
    return *this;
}

bool CounterpointStyle::operator==(const CounterpointStyle& other) const
{
    return std::equal(std::begin(ruleWords), std::end(ruleWords), std::begin(other.ruleWords)) &&
           word10 == other.word10 && std::equal(std::begin(name), std::end(name), std::begin(other.name)) &&
           activityId == other.activityId;
}

void CounterpointStyle::SetOwnerActivity(Activity* activity)
{
    ownerActivity = activity;
    if (activity)
        activityId = activity->GetActivityId();
}

void CounterpointStyle::CopyFrom(const CounterpointStyleRecord& record)
{
    std::copy(std::begin(record.ruleWords), std::end(record.ruleWords), ruleWords);
    std::copy(std::begin(record.name), std::end(record.name), name);
    activityId = record.activityId;
}

void CounterpointStyle::CopyTo(CounterpointStyleRecord* record) const
{
    std::copy(std::begin(ruleWords), std::end(ruleWords), record->ruleWords);
    std::copy(std::begin(name), std::end(name), record->name);
    record->activityId = activityId;
}

} // namespace CantavoCore
