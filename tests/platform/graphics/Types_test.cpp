#include "platform/graphics/Types.h"

#include <gtest/gtest.h>

// Hit tests of every item go through this: the outline counts as inside, a
// hair beyond it does not, and a margin grows every side alike.
TEST(RectContainsPoint, EdgesAndMargins)
{
    const Platform::CGRect r = Platform::MakeCGRect(10, 20, 30, 40); // x 10..40, y 20..60
    struct Case {
        double x, y, margin;
        bool inside;
    } cases[] = {
        {25, 40, 0, true},      {10, 20, 0, true},  {40, 60, 0, true},  {9.99, 40, 0, false},
        {40.01, 40, 0, false},  {25, 19.99, 0, false}, {25, 60.01, 0, false},
        {6, 16, 4, true},       {44, 64, 4, true},  {5.99, 40, 4, false}, {25, 64.01, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::RectContainsPoint(r, c.x, c.y, c.margin), c.inside)
            << c.x << ", " << c.y << " margin " << c.margin;
}
