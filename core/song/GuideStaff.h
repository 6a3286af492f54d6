#pragma once
// A staff that leads the staff below it: after each layout it hands its
// modes down (range mode for a one-line guide, the voice lock for a locked
// model). It has no fields of its own.

#include "core/song/Staff.h"

namespace CantavoCore {

class GuideStaff : public Staff {
public:
    explicit GuideStaff(Song* owner);
    void LayoutRange(int first, int last) override;
};

} // namespace CantavoCore
