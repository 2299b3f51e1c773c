// Rectangle helpers and the tip window's placement next to the cursor, kept on the desktop.
#include "nbmsg/rect.h"
#include "nbmsg/tiplayout.h"

#include <climits>

#include <gtest/gtest.h>

#include "wintypes_print.h"

namespace {

const RECT kDesktop = {0, 0, 1024, 768};

// A 124 x 20 tip beside a 32 x 32 cursor: at the cursor moved by half the cursor, then
// kept on the desktop.
RECT PlaceTip(POINT cursor)
{
    return PlaceTipBesideCursor(cursor, 32, 32, 124, 20, &kDesktop);
}

TEST(Rect, TipPlacementOnTheDesktop)
{
    struct Case {
        POINT cursor;
        RECT expected;
    };
    const Case cases[] = {
        {{100, 100}, {116, 116, 240, 136}},
        {{1000, 300}, {900, 316, 1024, 336}},  // right overflow 116
        {{500, 760}, {516, 748, 640, 768}},    // bottom overflow 28
        {{1000, 760}, {900, 720, 1024, 740}},  // both: up by twice 28, no bottom step
        {{-200, 100}, {0, 116, 124, 136}},     // a monitor left of the origin
        {{100, -100}, {116, 0, 240, 20}},      // above the origin
        {{-200, 760}, {0, 748, 124, 768}},     // left, then bottom
        {{2000, -300}, {900, 0, 1024, 20}},    // top, then right
        {{884, 732}, {900, 748, 1024, 768}},   // touching the corner counts as inside
        {{885, 733}, {900, 747, 1024, 767}},   // one over on both: up by 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlaceTip(c.cursor)) << "cursor " << c.cursor.x << ", " << c.cursor.y;
}

TEST(Rect, KeepInsideNonZeroBoundsOrigin)
{
    const RECT bounds = {-1280, 100, 0, 1124};
    RECT rc = {-1400, 50, -1300, 70};
    KeepRectInside(&rc, &bounds);
    EXPECT_EQ((RECT{-1280, 100, -1180, 120}), rc);
    rc = {-50, 1120, 50, 1140};
    KeepRectInside(&rc, &bounds);
    EXPECT_EQ((RECT{-100, 1088, 0, 1108}), rc);
}

TEST(Rect, HalfCursorOffsetDiscardsTheFraction)
{
    struct Case {
        int width, height;
        LONG dx, dy;
    };
    const Case cases[] = {
        {32, 32, 16, 16},
        {33, 33, 16, 16},
        {1, 0, 0, 0},
        {-33, -32, -16, -16},
        {INT_MAX, INT_MIN, INT_MAX / 2, INT_MIN / 2},
    };
    for (const Case& c : cases) {
        POINT pt = {10, -10};
        OffsetPointByHalf(&pt, c.width, c.height);
        EXPECT_EQ(10 + c.dx, pt.x) << c.width;
        EXPECT_EQ(-10 + c.dy, pt.y) << c.height;
    }
}

TEST(Rect, SizesFromEdgesAndBack)
{
    RECT rc;
    EXPECT_EQ(&rc, SetRectFromSize(&rc, 5, 7, 124, 20));
    EXPECT_EQ((RECT{5, 7, 129, 27}), rc);
    EXPECT_EQ(124, RectWidth(&rc));
    EXPECT_EQ(20, RectHeight(&rc));

    SetRectFromSize(&rc, 10, 10, -5, 0);
    EXPECT_EQ((RECT{10, 10, 5, 10}), rc);
    EXPECT_EQ(-5, RectWidth(&rc));
    EXPECT_EQ(0, RectHeight(&rc));
}

// At the ends of the int range the arithmetic wraps as 32-bit two's complement, so sizes
// survive every move modulo 2^32.
TEST(Rect, ExtremeCoordinatesWrap)
{
    RECT rc;
    SetRectFromSize(&rc, INT_MAX, INT_MIN, 1, -1);
    EXPECT_EQ((RECT{INT_MAX, INT_MIN, INT_MIN, INT_MAX}), rc);
    EXPECT_EQ(1, RectWidth(&rc));
    EXPECT_EQ(-1, RectHeight(&rc));

    const RECT whole = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_EQ(-1, RectWidth(&whole));

    rc = whole;
    KeepRectInside(&rc, &kDesktop);
    EXPECT_EQ((RECT{0, 0, -1, -1}), rc);

    // Both overflows, with twice the vertical overflow wrapping.
    rc = {0, 0, INT_MAX, INT_MAX};
    const RECT lowBounds = {INT_MIN, INT_MIN, 0, 0};
    KeepRectInside(&rc, &lowBounds);
    EXPECT_EQ((RECT{-INT_MAX, 2, 0, INT_MIN + 1}), rc);

    // Every combination of extreme edges: no trap, and the size is kept.
    const LONG ends[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    for (LONG l : ends)
        for (LONG t : ends)
            for (LONG r : ends)
                for (LONG b : ends) {
                    const RECT start = {l, t, r, b};
                    for (const RECT& bounds : {kDesktop, whole, lowBounds, start}) {
                        RECT moved = start;
                        KeepRectInside(&moved, &bounds);
                        ASSERT_EQ(RectWidth(&start), RectWidth(&moved))
                            << start << " in " << bounds;
                        ASSERT_EQ(RectHeight(&start), RectHeight(&moved))
                            << start << " in " << bounds;
                    }
                }

    POINT pt = {INT_MAX, INT_MIN};
    OffsetPointByHalf(&pt, 2, -2);
    EXPECT_EQ(INT_MIN, pt.x);
    EXPECT_EQ(INT_MAX, pt.y);
}

}  // namespace
