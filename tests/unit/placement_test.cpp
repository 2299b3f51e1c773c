// The magnifier's jump to another desktop corner when the cursor comes near it.
#include "nbmsg/placement.h"

#include <climits>

#include <gtest/gtest.h>

#include "wintypes_print.h"

namespace {

const RECT kDesktop = {0, 0, 1024, 768};

TEST(Placement, CornerForTheCursorNearTheWindow)
{
    struct Case {
        RECT window;
        POINT cursor;
        RECT expected;
        int result;
    };
    const RECT topLeft = {0, 0, 160, 240}, topRight = {864, 0, 1024, 240},
               bottomRight = {864, 528, 1024, 768}, bottomLeft = {0, 528, 160, 768};
    const Case cases[] = {
        // Quadrant 0: x < y goes across, x >= y (a tie too) goes down.
        {topLeft, {100, 200}, topRight, 1},
        {topLeft, {200, 100}, bottomLeft, 3},
        {topLeft, {150, 150}, bottomLeft, 3},
        // Quadrant 1: dx < dy goes across, dx >= dy goes down.
        {topRight, {900, 100}, topLeft, 0},
        {{500, 300, 660, 540}, {600, 380}, bottomRight, 2},
        {{500, 200, 660, 440}, {556, 300}, bottomRight, 2},  // a tie dx = dy = 468
        // Quadrant 2.
        {bottomRight, {1000, 700}, bottomLeft, 3},
        {bottomRight, {900, 760}, topRight, 1},
        {bottomRight, {924, 668}, topRight, 1},  // a tie dx = dy = 100
        // Quadrant 3: x < y goes across, x >= y (a tie too) goes up.
        {bottomLeft, {100, 700}, bottomRight, 2},
        {{400, 300, 560, 540}, {500, 400}, topLeft, 0},
        {{400, 300, 560, 540}, {450, 450}, topLeft, 0},
        // The zone's left and top edges are inside, its right and bottom edges outside.
        {topLeft, {-50, 100}, topRight, 1},
        {topLeft, {100, -50}, bottomLeft, 3},
        {topLeft, {210, 100}, topLeft, 0},
        {topLeft, {100, 290}, topLeft, 0},
        {topLeft, {209, 289}, topRight, 1},
        // Far from the window: untouched, the same result as a move to the top left.
        {topRight, {100, 700}, topRight, 0},
        // Too wide for the desktop: the corner origin lies left of it, nothing clamped.
        {{0, 0, 1200, 240}, {100, 200}, {-176, 0, 1024, 240}, 1},
    };
    for (const Case& c : cases) {
        RECT window = c.window;
        const int result = PlaceMagnifier(&window, &kDesktop, c.cursor);
        EXPECT_EQ(c.expected, window) << c.window << " cursor " << c.cursor.x << ", " << c.cursor.y;
        EXPECT_EQ(c.result, result) << c.window << " cursor " << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST(Placement, CornersOfADesktopAwayFromTheOrigin)
{
    // Quadrants and corners both from the desktop's own edges.
    const RECT desktop = {100, 50, 1124, 818};
    RECT window = {100, 50, 260, 290};
    EXPECT_EQ(CornerTopRight, PlaceMagnifier(&window, &desktop, POINT{150, 200}));
    EXPECT_EQ((RECT{964, 50, 1124, 290}), window);
    EXPECT_EQ(CornerTopLeft, PlaceMagnifier(&window, &desktop, POINT{1000, 100}));
    EXPECT_EQ((RECT{100, 50, 260, 290}), window);
    EXPECT_EQ(CornerBottomLeft, PlaceMagnifier(&window, &desktop, POINT{200, 100}));
    EXPECT_EQ((RECT{100, 578, 260, 818}), window);
}

TEST(Placement, QuadrantOfPoint)
{
    struct Case {
        POINT pt;
        RECT rc;
        int quadrant;
    };
    const RECT odd = {0, 0, 1023, 767};
    const Case cases[] = {
        {{511, 383}, kDesktop, 0},
        {{512, 383}, kDesktop, 1},  // the half line belongs to the right half
        {{512, 384}, kDesktop, 2},
        {{511, 384}, kDesktop, 3},  // and to the lower half
        {{510, 382}, odd, 0},
        {{511, 383}, odd, 2},  // halfW 511, halfH 383
        {{-1, -1}, kDesktop, 0},
        {{INT_MIN, 500}, kDesktop, 3},
        {{600, INT_MIN}, kDesktop, 1},
        {{INT_MAX, INT_MAX}, kDesktop, 2},
        {{600, 0}, {1000, 0, 2024, 768}, 0},  // 400 left of the rectangle: its left half
        {{0, 0}, {0, 0, 0, 0}, 2},
        {{-1, -1}, {0, 0, -10, -10}, 2},                    // negative size: halves -5
        {{0, 0}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 2},  // width wraps to -1, half 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.quadrant, QuadrantOfPoint(c.pt, &c.rc))
            << c.pt.x << ", " << c.pt.y << " in " << c.rc;
}

TEST(Placement, ExtremeCoordinatesDoNotTrap)
{
    // The zone wraps as 32-bit coordinates do; a wrapped zone holds no point.
    RECT window = {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX};
    EXPECT_EQ(0, PlaceMagnifier(&window, &kDesktop, POINT{INT_MAX - 5, INT_MAX - 5}));
    EXPECT_EQ((RECT{INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}), window);

    window = {INT_MIN, INT_MIN, INT_MIN + 160, INT_MIN + 240};
    EXPECT_EQ(0, PlaceMagnifier(&window, &kDesktop, POINT{INT_MIN, INT_MIN}));

    // A window whose size wraps, on a desktop at the ends of the range.
    const RECT huge = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    const LONG ends[] = {INT_MIN, -1, 0, 1, INT_MAX};
    for (LONG x : ends)
        for (LONG y : ends) {
            RECT w = {-60, -60, 60, 60};
            PlaceMagnifier(&w, &huge, POINT{x, y});
            EXPECT_EQ(120, w.right - w.left);
            EXPECT_EQ(120, w.bottom - w.top);
        }
}

}  // namespace
