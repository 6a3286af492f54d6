#include "activity/engine/Activity.h"

#include "core/song/Song.h"
#include "framework/system/Random.h"

namespace CantavoCore {

namespace {
constexpr uint16_t kFixedChordsActivityType = 20;
}

Activity::Activity() = default;

Activity::~Activity()
{
    delete practiceFirstSourceSong;
    delete practiceSecondSourceSong;
    delete randomGenerator;
}

bool Activity::IsNotType20() const
{
    return activityType != kFixedChordsActivityType;
}

int Activity::RandomUpTo(int n)
{
    if (!randomGenerator)
        randomGenerator = new RandomGenerator;
    return randomGenerator->Random(n);
}

} // namespace CantavoCore
