// Which desktop corner the magnifier jumps to when the cursor comes near it. Pure.
#pragma once

#include "../common/wintypes.h"

// Quadrants of a rectangle and corners of the desktop, clockwise from the top left.
enum ScreenCorner {
    CornerTopLeft = 0,
    CornerTopRight = 1,
    CornerBottomRight = 2,
    CornerBottomLeft = 3
};

// Pixels on every side of the window within which the cursor counts as near it.
const LONG kPlacementMargin = 50;

// Quadrant (0..3) of pt, comparing its offsets from the rectangle's top-left corner with
// half the rectangle's size.
int QuadrantOfPoint(POINT pt, const RECT* rc);

// When the cursor is within the margin of window, overwrites window with the same-sized
// rectangle in the chosen corner of desktop and returns that corner; otherwise leaves
// window untouched and returns 0.
// desktop is the monitor the cursor is on; on the primary monitor at (0, 0) the
// offsets from its origin are the cursor's raw coordinates.
int PlaceMagnifier(RECT* window, const RECT* desktop, POINT cursor);

// The move of PlaceMagnifier without the nearness test: the corner of desktop that the
// rule picks for the cursor. For a window left on another monitor than the cursor's.
int MoveToCorner(RECT* window, const RECT* desktop, POINT cursor);
