// The pure rules on monitors away from the origin: the zoom view, the placement, the
// tip's keep-inside rule and the key bounds with two monitors, one at negative
// coordinates; and the tip's layout and font at 96, 144 and 192 DPI.
#include "nbmsg/placement.h"
#include "nbmsg/rect.h"
#include "nbmsg/tiplayout.h"
#include "nbmsg/zoomview.h"
#include "picker/keyrules.h"

#include <climits>

#include <gtest/gtest.h>

#include "wintypes_print.h"

namespace {

// The two layouts of the two-monitor tests: the primary at the origin with a smaller
// monitor left of it, and the primary with a taller monitor right of it.
const RECT kPrimary = {0, 0, 1024, 768};
const RECT kLeftSide = {-800, 0, 0, 600};
const RECT kRightSide = {1024, 0, 1824, 900};
const RECT kAbove = {-100, -1080, 1820, 0};

TEST(MonitorZoomView, SourceOnTheCursorsMonitorMarkerFromItsOrigin)
{
    struct Case {
        RECT monitor;
        POINT cursor;
        ZoomView expected;
    } const cases[] = {
        // The primary at the origin: the single-screen rule as it stands.
        {kPrimary, {500, 400}, {468, 370, 65, 60, 65, 60}},
        {kPrimary, {1023, 767}, {959, 708, 65, 60, 128, 118}},
        // Left of the primary: free in the middle, against each of its edges.
        {kLeftSide, {-400, 300}, {-432, 270, 65, 60, 65, 60}},
        {kLeftSide, {-800, 0}, {-800, 0, 65, 60, 0, 0}},
        {kLeftSide, {-790, 10}, {-800, 0, 65, 60, 20, 20}},
        {kLeftSide, {-1, 599}, {-65, 540, 65, 60, 128, 118}},
        {kLeftSide, {-768, 300}, {-800, 270, 65, 60, 64, 60}},  // source at 0 unclamped
        {kLeftSide, {-767, 300}, {-799, 270, 65, 60, 65, 60}},
        // Right of the primary, taller than it.
        {kRightSide, {1024, 850}, {1024, 820, 65, 60, 0, 60}},
        {kRightSide, {1030, 890}, {1024, 840, 65, 60, 12, 100}},
        {kRightSide, {1823, 899}, {1759, 840, 65, 60, 128, 118}},
        {kRightSide, {1500, 450}, {1468, 420, 65, 60, 65, 60}},
        // Above the primary, both coordinates negative.
        {kAbove, {-100, -1080}, {-100, -1080, 65, 60, 0, 0}},
        {kAbove, {1819, -1}, {1755, -60, 65, 60, 128, 118}},
        // In the gap below the shorter monitor: clamped to its bottom strip, the
        // marker below the view.
        {kLeftSide, {-400, 700}, {-432, 540, 65, 60, 65, 320}},
    };
    for (const Case& c : cases) {
        const ZoomView v = ComputeZoomViewOn(130, 120, 2, &c.monitor, c.cursor);
        const ZoomView& e = c.expected;
        EXPECT_EQ(e.srcX, v.srcX) << c.monitor << " " << c.cursor.x << ", " << c.cursor.y;
        EXPECT_EQ(e.srcY, v.srcY) << c.monitor << " " << c.cursor.x << ", " << c.cursor.y;
        EXPECT_EQ(e.srcW, v.srcW);
        EXPECT_EQ(e.srcH, v.srcH);
        EXPECT_EQ(e.markerX, v.markerX) << c.monitor << " " << c.cursor.x << ", " << c.cursor.y;
        EXPECT_EQ(e.markerY, v.markerY) << c.monitor << " " << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST(MonitorZoomView, TheSourceHoldsTheCursorOnEveryMonitorButNotInAGap)
{
    // Every pixel of a monitor, edges and zooms included, lies in its clamped source.
    const RECT monitors[] = {kPrimary, kLeftSide, kRightSide, kAbove, {5, 7, 9, 8}};
    for (const RECT& m : monitors)
        for (int zoom = 1; zoom <= 16; zoom += 5)
            for (LONG x : {m.left, m.left + 1, (m.left + m.right) / 2, m.right - 2, m.right - 1})
                for (LONG y : {m.top, m.top + 1, (m.top + m.bottom) / 2, m.bottom - 1}) {
                    if (x >= m.right || y >= m.bottom) continue;  // a monitor 1 pixel high
                    // On a monitor smaller than the source too: the source then covers
                    // all of the monitor.
                    const ZoomView v = ComputeZoomViewOn(130, 120, zoom, &m, {x, y});
                    EXPECT_TRUE(ZoomSourceHolds(v, {x, y}))
                        << m << " zoom " << zoom << " at " << x << ", " << y;
                }
    EXPECT_FALSE(
        ZoomSourceHolds(ComputeZoomViewOn(130, 120, 2, &kLeftSide, {-400, 700}), {-400, 700}));
    // The right and bottom edges of the source are outside; an empty source holds none.
    const ZoomView v = {10, 20, 5, 5, 0, 0};
    EXPECT_TRUE(ZoomSourceHolds(v, {14, 24}));
    EXPECT_FALSE(ZoomSourceHolds(v, {15, 24}));
    EXPECT_FALSE(ZoomSourceHolds(v, {14, 25}));
    EXPECT_FALSE(ZoomSourceHolds(v, {9, 20}));
    EXPECT_FALSE(ZoomSourceHolds({10, 20, 0, 5, 0, 0}, {10, 20}));
}

TEST(MonitorPlacement, CornersAndQuadrantsOfTheCursorsMonitor)
{
    struct Case {
        RECT monitor, window;
        POINT cursor;
        RECT expected;
        int result;
    } const cases[] = {
        // The left monitor (800 x 600): halves at x -400 and y 300.
        {kLeftSide, {-800, 0, -640, 240}, {-700, 200}, {-160, 0, 0, 240}, 1},
        {kLeftSide, {-800, 0, -640, 240}, {-600, 100}, {-800, 360, -640, 600}, 3},
        {kLeftSide, {-160, 0, 0, 240}, {-100, 100}, {-800, 0, -640, 240}, 0},
        {kLeftSide, {-160, 360, 0, 600}, {-10, 500}, {-800, 360, -640, 600}, 3},
        {kLeftSide, {-160, 360, 0, 600}, {-100, 590}, {-160, 0, 0, 240}, 1},
        {kLeftSide, {-800, 360, -640, 600}, {-700, 500}, {-160, 360, 0, 600}, 2},
        // Far from the window: untouched.
        {kLeftSide, {-800, 0, -640, 240}, {-100, 500}, {-800, 0, -640, 240}, 0},
        // The taller right monitor: the bottom corners are its own, not the primary's.
        {kRightSide, {1664, 660, 1824, 900}, {1810, 800}, {1024, 660, 1184, 900}, 3},
        {kRightSide, {1024, 0, 1184, 240}, {1100, 200}, {1664, 0, 1824, 240}, 1},
        // Above the primary, both negative.
        {kAbove, {-100, -1080, 60, -840}, {0, -900}, {1660, -1080, 1820, -840}, 1},
    };
    for (const Case& c : cases) {
        RECT window = c.window;
        const int result = PlaceMagnifier(&window, &c.monitor, c.cursor);
        EXPECT_EQ(c.expected, window) << c.monitor << " " << c.cursor.x << ", " << c.cursor.y;
        EXPECT_EQ(c.result, result) << c.monitor << " " << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST(MonitorPlacement, QuadrantsFromTheRectanglesOrigin)
{
    EXPECT_EQ(CornerTopLeft, QuadrantOfPoint({-401, 299}, &kLeftSide));
    EXPECT_EQ(CornerTopRight, QuadrantOfPoint({-400, 299}, &kLeftSide));
    EXPECT_EQ(CornerBottomRight, QuadrantOfPoint({-400, 300}, &kLeftSide));
    EXPECT_EQ(CornerBottomLeft, QuadrantOfPoint({-401, 300}, &kLeftSide));
    EXPECT_EQ(CornerTopLeft, QuadrantOfPoint({1423, 449}, &kRightSide));
    EXPECT_EQ(CornerBottomRight, QuadrantOfPoint({1424, 450}, &kRightSide));
    EXPECT_EQ(CornerBottomLeft, QuadrantOfPoint({-100, -540}, &kAbove));
}

TEST(MonitorPlacement, AWindowOnAnotherMonitorGoesToTheCursorsMonitor)
{
    // The corner the rule picks for the cursor, however far the window is.
    struct Case {
        RECT window;
        POINT cursor;
        RECT expected;
        int corner;
    } const cases[] = {
        {{864, 0, 1024, 240}, {-700, 200}, {-160, 0, 0, 240}, 1},
        {{864, 0, 1024, 240}, {-600, 100}, {-800, 360, -640, 600}, 3},
        {{0, 528, 160, 768}, {-100, 100}, {-800, 0, -640, 240}, 0},
        {{0, 528, 160, 768}, {-100, 590}, {-160, 0, 0, 240}, 1},
    };
    for (const Case& c : cases) {
        RECT window = c.window;
        EXPECT_EQ(c.corner, MoveToCorner(&window, &kLeftSide, c.cursor));
        EXPECT_EQ(c.expected, window) << c.cursor.x << ", " << c.cursor.y;
    }
}

TEST(MonitorKeepInside, TheTipStaysOnTheCursorsMonitor)
{
    struct Case {
        RECT bounds, tip, expected;
    } const cases[] = {
        // At every edge of the left monitor.
        {kLeftSide, {-500, 100, -376, 120}, {-500, 100, -376, 120}},
        {kLeftSide, {-60, 100, 64, 120}, {-124, 100, 0, 120}},
        {kLeftSide, {-500, 590, -376, 610}, {-500, 580, -376, 600}},
        {kLeftSide, {-60, 590, 64, 610}, {-124, 570, 0, 590}},  // both: up by twice
        {kLeftSide, {-810, -5, -686, 15}, {-800, 0, -676, 20}},
        // The taller right monitor: below the primary's bottom is still on it.
        {kRightSide, {1500, 800, 1624, 820}, {1500, 800, 1624, 820}},
        {kRightSide, {1780, 890, 1904, 910}, {1700, 870, 1824, 890}},
        {kAbove, {1800, -10, 1924, 10}, {1696, -30, 1820, -10}},
    };
    for (const Case& c : cases) {
        RECT tip = c.tip;
        KeepRectInside(&tip, &c.bounds);
        EXPECT_EQ(c.expected, tip) << c.tip << " in " << c.bounds;
    }
}

TEST(MonitorTipPlace, BesideTheCursorByHalfItsSizeOnTheCursorsMonitor)
{
    struct Case {
        POINT cursor;
        int cursorWidth, cursorHeight;
        LONG width, height;
        RECT monitor, expected;
    } const cases[] = {
        // Half the cursor, the fraction discarded: 33 and 47 give 16 and 23.
        {{-500, 100}, 32, 32, 124, 20, kLeftSide, {-484, 116, -360, 136}},
        {{-500, 100}, 33, 47, 124, 20, kLeftSide, {-484, 123, -360, 143}},
        {{-500, 100}, 48, 48, 186, 30, kLeftSide, {-476, 124, -290, 154}},
        {{-500, 100}, 0, 0, 124, 20, kLeftSide, {-500, 100, -376, 120}},
        // At the edges of the monitor the cursor is on, not of the primary.
        {{-20, 100}, 32, 32, 124, 20, kLeftSide, {-124, 116, 0, 136}},
        {{-20, 590}, 32, 32, 124, 20, kLeftSide, {-124, 554, 0, 574}},  // both: up by twice
        {{1800, 880}, 32, 32, 124, 20, kRightSide, {1700, 864, 1824, 884}},
        {{1000, -5}, 32, 32, 124, 20, kAbove, {1016, -20, 1140, 0}},
        // Wider than the monitor: its right edge on the monitor's, its left beyond the other.
        {{-500, 100}, 32, 32, 900, 20, kLeftSide, {-900, 116, 0, 136}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlaceTipBesideCursor(c.cursor, c.cursorWidth, c.cursorHeight, c.width,
                                                   c.height, &c.monitor))
            << c.cursor.x << ", " << c.cursor.y << " cursor " << c.cursorWidth;
}

TEST(MonitorLookup, TheMonitorHoldingThePointElseTheNearest)
{
    const RECT both[] = {kPrimary, kLeftSide};
    struct Case {
        POINT pt;
        int index;
    } const cases[] = {
        {{0, 0}, 0},
        {{1023, 767}, 0},
        {{-1, 0}, 1},
        {{-800, 599}, 1},
        {{1024, 100}, 0},
        {{-801, 100}, 1},
        {{-400, 700}, 1},  // the gap: 101 below the left
        {{-30, 700}, 0},   // 30 left of the primary, 101 below the left monitor
        {{-1, 768}, 0},    // 1 left and 1 below the primary, 169 below the left monitor
        {{INT_MIN, INT_MIN}, 1},
        {{INT_MAX, INT_MAX}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, NearestRectIndex(both, 2, c.pt)) << c.pt.x << ", " << c.pt.y;
    EXPECT_EQ(-1, NearestRectIndex(both, 0, POINT{0, 0}));
}

KeyState Arrow(bool KeyState::*arrow)
{
    KeyState keys{};
    keys.shift = true;
    keys.*arrow = true;
    return keys;
}

TEST(MonitorKeys, ArrowsCrossFromOneMonitorToTheNextAndNeverIntoAGap)
{
    const RECT both[] = {kPrimary, kLeftSide};
    const RECT wide[] = {kPrimary, kRightSide};
    struct Case {
        const RECT* monitors;
        bool KeyState::*arrow;
        POINT from, to;
    } const cases[] = {
        {both, &KeyState::left, {0, 300}, {-1, 300}},
        {both, &KeyState::right, {-1, 300}, {0, 300}},
        {both, &KeyState::left, {-800, 300}, {-800, 300}},
        {both, &KeyState::up, {-400, 0}, {-400, 0}},
        {both, &KeyState::down, {-400, 598}, {-400, 599}},
        {both, &KeyState::down, {-400, 599}, {-400, 599}},  // the gap below
        {both, &KeyState::left, {0, 650}, {0, 650}},        // the gap left of the primary
        {both, &KeyState::right, {1023, 650}, {1023, 650}},
        {both, &KeyState::up, {-400, -5}, {-400, -5}},  // off every monitor: stays
        {wide, &KeyState::right, {1023, 700}, {1024, 700}},
        {wide, &KeyState::left, {1024, 800}, {1024, 800}},  // the gap below the primary
        {wide, &KeyState::down, {1500, 898}, {1500, 899}},
        {wide, &KeyState::down, {1500, 899}, {1500, 899}},
        {wide, &KeyState::right, {1823, 10}, {1823, 10}},
    };
    for (const Case& c : cases) {
        const KeyDecision d = DecideKeyCommand(Arrow(c.arrow), c.from, c.monitors, 2);
        EXPECT_EQ(KeyMoveCursor, d.command);
        EXPECT_EQ(c.to.x, d.cursor.x) << c.from.x << ", " << c.from.y;
        EXPECT_EQ(c.to.y, d.cursor.y) << c.from.x << ", " << c.from.y;
    }
    // No monitors known: no move, yet the position is still set.
    const KeyDecision d = DecideKeyCommand(Arrow(&KeyState::up), {5, 5}, nullptr, 0);
    EXPECT_EQ(KeyMoveCursor, d.command);
    EXPECT_EQ(5, d.cursor.y);
}

TEST(TipLayout, ScalesWithTheDpiAndTakesItsHeightFromTheFont)
{
    struct Case {
        int dpi;
        LONG textWidth, textHeight;
        TipLayout expected;
    } const cases[] = {
        // 96 DPI: the tip as it has always been, 20 high.
        {96, 100, 16, {2, 16, 2, 16, 124, 20}},
        {96, 100, 13, {2, 16, 2, 16, 124, 20}},
        // 144 DPI: every length 1.5 times.
        {144, 150, 24, {3, 24, 3, 24, 186, 30}},
        // A font taller than the swatch sets the height: no text is cut.
        {144, 150, 29, {3, 24, 3, 29, 186, 35}},
        {96, 100, 19, {2, 16, 2, 19, 124, 23}},
        // 120 and 192 DPI (125 and 200 %).
        {120, 100, 20, {3, 20, 3, 20, 131, 26}},
        {192, 100, 32, {4, 32, 4, 32, 148, 40}},
        // Nonsense DPI counts as 96; a huge one is bounded at 24 times 96 (2304).
        {0, 100, 16, {2, 16, 2, 16, 124, 20}},
        {-144, 100, 16, {2, 16, 2, 16, 124, 20}},
        {4800, 100, 16, {48, 384, 48, 384, 676, 480}},
        // The bounds' inner sides are taken as they are: 1 DPI rounds every length to 0.
        {1, 100, 16, {0, 0, 0, 16, 100, 16}},
        {2304, 100, 16, {48, 384, 48, 384, 676, 480}},
    };
    for (const Case& c : cases) {
        const TipLayout t = ComputeTipLayout(c.dpi, c.textWidth, c.textHeight);
        EXPECT_EQ(c.expected.margin, t.margin) << c.dpi;
        EXPECT_EQ(c.expected.swatchSize, t.swatchSize) << c.dpi;
        EXPECT_EQ(c.expected.gap, t.gap) << c.dpi;
        EXPECT_EQ(c.expected.rowHeight, t.rowHeight) << c.dpi << " " << c.textHeight;
        EXPECT_EQ(c.expected.width, t.width) << c.dpi;
        EXPECT_EQ(c.expected.height, t.height) << c.dpi << " " << c.textHeight;
    }
    const TipLayout huge = ComputeTipLayout(INT_MAX, INT_MAX, INT_MAX);
    EXPECT_EQ(INT_MAX, huge.width);
    EXPECT_EQ(INT_MAX, huge.height);
}

// The tip's font is the system font made for the system DPI, scaled for the cursor's
// monitor; with the font's height as the text's, the whole tip follows that monitor.
TEST(TipLayout, FontAndLayoutFollowTheMonitorDpiOverTheSystemDpi)
{
    struct Case {
        int systemDpi, dpi;
        LONG fontHeight, fontWidth;  // the system font's LOGFONT lengths
        LONG wantHeight, wantWidth;  // scaled
        LONG textWidth;              // as measured in the scaled font
        TipLayout expected;
    } const cases[] = {
        // A system DPI of 96: the tip at 96 is the tip as it always was.
        {96, 96, 16, 7, 16, 7, 100, {2, 16, 2, 16, 124, 20}},
        {96, 144, 16, 7, 24, 11, 150, {3, 24, 3, 24, 186, 30}},
        {96, 192, 16, 7, 32, 14, 200, {4, 32, 4, 32, 248, 40}},
        // A system DPI of 144: its font is already 1.5 times; a 96-DPI monitor shrinks it.
        {144, 96, 24, 11, 16, 7, 100, {2, 16, 2, 16, 124, 20}},
        {144, 144, 24, 11, 24, 11, 150, {3, 24, 3, 24, 186, 30}},
        {144, 192, 24, 11, 32, 15, 200, {4, 32, 4, 32, 248, 40}},
    };
    for (const Case& c : cases) {
        const LONG height = ScaleFontLength(c.fontHeight, c.dpi, c.systemDpi);
        EXPECT_EQ(c.wantHeight, height) << c.systemDpi << " -> " << c.dpi;
        EXPECT_EQ(c.wantWidth, ScaleFontLength(c.fontWidth, c.dpi, c.systemDpi))
            << c.systemDpi << " -> " << c.dpi;
        const TipLayout t = ComputeTipLayout(c.dpi, c.textWidth, height);
        EXPECT_EQ(c.expected.margin, t.margin) << c.systemDpi << " -> " << c.dpi;
        EXPECT_EQ(c.expected.swatchSize, t.swatchSize) << c.systemDpi << " -> " << c.dpi;
        EXPECT_EQ(c.expected.gap, t.gap) << c.systemDpi << " -> " << c.dpi;
        EXPECT_EQ(c.expected.rowHeight, t.rowHeight) << c.systemDpi << " -> " << c.dpi;
        EXPECT_EQ(c.expected.width, t.width) << c.systemDpi << " -> " << c.dpi;
        EXPECT_EQ(c.expected.height, t.height) << c.systemDpi << " -> " << c.dpi;
    }
    // A character height (negative) scales like its size; halves round away from zero.
    EXPECT_EQ(-20, ScaleFontLength(-13, 144, 96));
    EXPECT_EQ(20, ScaleFontLength(13, 144, 96));
    EXPECT_EQ(0, ScaleFontLength(0, 192, 96));  // a width of 0: the font's own
    // Nonsense DPIs leave the length; huge ones are bounded.
    EXPECT_EQ(16, ScaleFontLength(16, 0, 96));
    EXPECT_EQ(16, ScaleFontLength(16, 144, -96));
    EXPECT_EQ(INT_MAX, ScaleFontLength(INT_MAX, INT_MAX, 1));
    EXPECT_EQ(INT_MIN, ScaleFontLength(INT_MIN + 1, INT_MAX, 1));
}

}  // namespace
