#include "counterpoint/style/CounterpointStyle.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

CounterpointStyle::CounterpointStyle() : word10(0), activityId(0)
{
    std::fill(std::begin(ruleWords), std::end(ruleWords), 0u);
    std::fill(std::begin(name), std::end(name), uint16_t{0});
}

} // namespace CantavoCore
