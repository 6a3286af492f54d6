#pragma once
// A staff that leads the staff below it: after each layout it hands its
// modes down (range mode for a one-line guide, the voice lock for a locked
// model). It takes no clicks and no drags. It has no fields of its own.

#include "core/song/Staff.h"

namespace CantavoCore {

class GuideStaff : public Staff {
public:
    explicit GuideStaff(Song* owner);
    void LayoutRange(int first, int last) override;
    bool ContainsPoint(Point2D point) override;
    bool AboveStaffContainsY(Point2D point) override;
    StaffItem* ItemAtPoint(double x, double y) override;
    StaffItem* FindNoteNearLine(int x) override;
    StaffItem* MouseDown(double x, double y) override;
    StaffItem* MouseDownInPanorama(double x, double y) override;
    // A guide staff of the song with this one's settings and items.
    Staff* Clone(Song* owner) const override;
};

} // namespace CantavoCore
