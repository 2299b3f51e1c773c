// Centring a dialog on the screen, truncating toward zero and wrapping at the int range.
#include "picker/centring.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(CentredOrigin, HalfTheSpareRoomTruncatedTowardZero)
{
    struct {
        const char* name;
        int screenW, screenH, windowW, windowH;
        LONG x, y;
    } const cases[] = {
        {"about dialog on 1024x768", 1024, 768, 275, 161, 374, 303},
        {"one pixel wider than the screen", 1024, 768, 1025, 161, 0, 303},
        {"three pixels wider and taller", 1024, 768, 1027, 771, -1, -1},
        {"same size", 1024, 768, 1024, 768, 0, 0},
        {"empty window", 1024, 768, 0, 0, 512, 384},
        {"odd spare room", 1025, 769, 0, 0, 512, 384},
        // At the ends of int the difference wraps as 32-bit two's complement.
        {"INT_MAX screen, window -1", INT_MAX, INT_MAX, -1, -1, INT_MIN / 2, INT_MIN / 2},
        {"INT_MIN screen, window 1", INT_MIN, INT_MIN, 1, 1, INT_MAX / 2, INT_MAX / 2},
        {"INT_MAX screen, empty window", INT_MAX, INT_MAX, 0, 0, INT_MAX / 2, INT_MAX / 2},
        {"empty screen, INT_MIN window", 0, 0, INT_MIN, INT_MIN, INT_MIN / 2, INT_MIN / 2},
        {"empty screen, INT_MAX window", 0, 0, INT_MAX, INT_MAX, -(INT_MAX / 2), -(INT_MAX / 2)},
    };
    for (const auto& c : cases) {
        const POINT p = CentredOrigin(c.screenW, c.screenH, c.windowW, c.windowH);
        EXPECT_EQ(c.x, p.x) << c.name;
        EXPECT_EQ(c.y, p.y) << c.name;
    }
}

}  // namespace
