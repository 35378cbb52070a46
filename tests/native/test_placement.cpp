/*
 * Checks CentredIn on work areas of several monitors, including ones at negative coordinates, and
 * with a window larger than its area.
 */
#include "Placement.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogPlacement, CentredInTheWorkAreaOfAnyMonitor) {
    const struct {
        const char* name;
        ScreenRect work;
        long width, height;
        long x, y;
    } cases[] = {
        {"primary monitor", {0, 0, 1280, 1024}, 400, 120, 440, 452},
        {"taskbar below, odd sizes", {0, 0, 1920, 1040}, 401, 121, 759, 459},
        {"monitor left of the primary", {-1920, 0, 0, 1080}, 400, 120, -1160, 480},
        {"monitor above it", {0, -1200, 1600, 0}, 400, 120, 600, -660},
        {"monitor left and above", {-3840, -200, -1920, 880}, 400, 120, -3080, 280},
        {"larger than the area", {100, 50, 500, 250}, 600, 300, 100, 50},
    };
    // Centring halves the spare room and drops the half unit, so 1920 minus 401 leaves 1519 and x
    // is 759; a 600 by 300 window in a 400 by 200 area stays at the area's corner, 100, 50.
    for (const auto& c : cases) {
        const ScreenPoint p = CentredIn(c.work, c.width, c.height);
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
    }
}

}  // namespace
