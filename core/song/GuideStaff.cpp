#include "core/song/GuideStaff.h"

namespace CantavoCore {

namespace {
constexpr int32_t kGuideSetting = 348;
} // namespace

GuideStaff::GuideStaff(Song* owner) : Staff(owner) { keptSettingF = kGuideSetting; }

void GuideStaff::LayoutRange(int first, int last)
{
    Staff::LayoutRange(first, last);
    Staff* below = GetStaffBelow();
    // A hand-down already under way (the staff below laid out from here) is
    // not started again.
    if (flags & kGuideHandingDown)
        return;
    flags |= kGuideHandingDown;
    if (below) {
        if (flags & kOneLineGuide)
            below->rangeMode = 1;
        if (flags & kLockedModel)
            below->voiceLock = 1;
    }
    flags &= ~kGuideHandingDown;
}

} // namespace CantavoCore
