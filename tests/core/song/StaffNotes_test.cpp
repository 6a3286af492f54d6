// The top a staff's drawing measures from: the first system's height in
// panorama, the system being drawn plus its offset in page view; a missing
// song or a system index outside the list falls back instead of reading
// past it.

#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

TEST(StaffDrawingTop, BySongViewAndSystem)
{
    struct Case {
        const char* name;
        int32_t viewType;
        std::vector<int32_t> heights;
        int32_t systemIndex;
        int32_t yOffset;
        int32_t expected;
    } cases[] = {
        {"panorama: the first system", 1, {30, 70}, 1, 5, 30},
        {"panorama without systems", 1, {}, 0, 5, 250},
        {"page view: the system drawn, moved by the offset", 2, {30, 70}, 1, 5, 75},
        {"page view: index past the list", 2, {30, 70}, 2, 5, 255},
        {"page view: negative index", 2, {30, 70}, -1, 0, 250},
        {"page view without systems", 2, {}, 0, -10, 240},
    };
    for (const Case& c : cases) {
        Song song;
        auto* staff = new Staff;
        song.AppendStaff(staff);
        song.layout.viewMode = c.viewType;
        song.layout.systemHeights = c.heights;
        song.layout.drawingSystemIndex = c.systemIndex;
        song.layout.drawingYOffset = c.yOffset;
        EXPECT_EQ(staff->GetDrawingTop(), c.expected) << c.name;
    }

    Staff alone;
    EXPECT_EQ(alone.GetDrawingTop(), 0) << "a staff outside a song";
}
