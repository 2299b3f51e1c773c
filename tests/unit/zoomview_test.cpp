// The zoom view's source rectangle on the screen and its marker in the view.
#include "nbmsg/zoomview.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(ZoomView, ClampZoom)
{
    const int cases[][2] = {{0, 1}, {-5, 1}, {17, 16},     {16, 16},
                            {5, 5}, {1, 1},  {INT_MIN, 1}, {INT_MAX, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], ClampZoom(c[0])) << c[0];
}

struct ViewCase {
    LONG viewW, viewH;
    int zoom;
    LONG screenW, screenH;
    POINT cursor;
    ZoomView expected;
};

// The view's usual size: 130 x 120 at zoom 2 on a 1024 x 768 screen, source 65 x 60.
const ViewCase kViewCases[] = {
    {130, 120, 2, 1024, 768, {500, 400}, {468, 370, 65, 60, 65, 60}},
    {130, 120, 2, 1024, 768, {10, 10}, {0, 0, 65, 60, 20, 20}},
    {130, 120, 2, 1024, 768, {0, 0}, {0, 0, 65, 60, 0, 0}},
    {130, 120, 2, 1024, 768, {1023, 767}, {959, 708, 65, 60, 128, 118}},
    // An origin of 0 without clamping still follows the cursor; one pixel on, it is free.
    {130, 120, 2, 1024, 768, {32, 400}, {0, 370, 65, 60, 64, 60}},
    {130, 120, 2, 1024, 768, {33, 400}, {1, 370, 65, 60, 65, 60}},
    // Exactly on the right limit, and clamped to it.
    {130, 120, 2, 1024, 768, {991, 400}, {959, 370, 65, 60, 64, 60}},
    {130, 120, 2, 1024, 768, {992, 400}, {959, 370, 65, 60, 66, 60}},
    {130, 120, 2, 1024, 768, {500, 30}, {468, 0, 65, 60, 65, 60}},
    {130, 120, 2, 1024, 768, {500, 738}, {468, 708, 65, 60, 65, 60}},
    // Zoom 16: source 8 wide, on the right limit without clamping.
    {130, 120, 16, 1024, 768, {1020, 400}, {1016, 397, 8, 7, 66, 60}},
    // A cursor outside the screen read at creation: the source stays on the edge strip
    // and the marker leaves the view.
    {130, 120, 2, 1024, 768, {-20, 400}, {0, 370, 65, 60, -40, 60}},
    {130, 120, 2, 1024, 768, {500, 900}, {468, 708, 65, 60, 65, 384}},
    // A zoom outside 1..16 is clamped here too: 0 and -5 as 1, never a division by zero.
    {130, 120, 0, 1024, 768, {500, 400}, {435, 340, 130, 120, 65, 60}},
    {130, 120, -5, 1024, 768, {500, 400}, {435, 340, 130, 120, 65, 60}},
    {130, 120, 100, 1024, 768, {500, 400}, {496, 397, 8, 7, 65, 60}},
    // A screen narrower than the source: the origin ends left of it and the right edge's
    // marker rule takes precedence over the left edge's (131 - 2 * 55, not 2 * 10).
    {131, 120, 2, 65, 768, {10, 400}, {0, 370, 65, 60, 21, 60}},
    {130, 120, 2, 50, 768, {10, 400}, {-15, 370, 65, 60, 50, 60}},
};

TEST(ZoomView, SourceAndMarker)
{
    for (const ViewCase& c : kViewCases) {
        const ZoomView v =
            ComputeZoomView(c.viewW, c.viewH, c.zoom, c.screenW, c.screenH, c.cursor);
        const ZoomView& e = c.expected;
        EXPECT_TRUE(v.srcX == e.srcX && v.srcY == e.srcY && v.srcW == e.srcW && v.srcH == e.srcH &&
                    v.markerX == e.markerX && v.markerY == e.markerY)
            << "view " << c.viewW << "x" << c.viewH << " zoom " << c.zoom << " cursor "
            << c.cursor.x << ", " << c.cursor.y << ": expected source (" << e.srcX << ", " << e.srcY
            << ", " << e.srcW << ", " << e.srcH << ") marker (" << e.markerX << ", " << e.markerY
            << "), got (" << v.srcX << ", " << v.srcY << ", " << v.srcW << ", " << v.srcH
            << ") marker (" << v.markerX << ", " << v.markerY << ")";
    }
}

// At the ends of the int range the sums and products wrap as 32-bit coordinates do; the
// source size never depends on the cursor or the screen.
TEST(ZoomView, ExtremeInputsDoNotTrap)
{
    const LONG ends[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    const int zooms[] = {INT_MIN, 0, 1, 2, 16, INT_MAX};
    for (LONG size : ends)
        for (int zoom : zooms)
            for (LONG screen : ends)
                for (LONG p : ends) {
                    const ZoomView v = ComputeZoomView(size, size, zoom, screen, screen, {p, p});
                    ASSERT_EQ(size / ClampZoom(zoom), v.srcW);
                    ASSERT_EQ(v.srcW, v.srcH);
                    ASSERT_EQ(v.srcX, v.srcY);
                    ASSERT_EQ(v.markerX, v.markerY);
                }

    // INT_MAX - 4 + 8 wraps negative, so the source is not pulled back from the right;
    // 16 * (INT_MIN + 4) wraps to 64.
    const ZoomView v = ComputeZoomView(130, 120, 16, 1024, 768, {INT_MAX, INT_MIN + 4});
    EXPECT_EQ(INT_MAX - 4, v.srcX);
    EXPECT_EQ(0, v.srcY);
    EXPECT_EQ(65, v.markerX);
    EXPECT_EQ(64, v.markerY);
}

}  // namespace
