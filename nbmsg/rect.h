// Rectangle helpers shared by the snapper, the magnifier and the placement rule. Pure.
// Arithmetic wraps as 32-bit two's complement, like the platform's own coordinates.
#pragma once

#include "../common/wintypes.h"

// right = left + width, bottom = top + height; returns rc.
RECT* SetRectFromSize(RECT* rc, LONG left, LONG top, LONG width, LONG height);
LONG RectWidth(const RECT* rc);
LONG RectHeight(const RECT* rc);

// Moves rc (size kept) so that it lies inside bounds: left, then top, then right, then
// bottom. When both the right and the bottom edge overflow, the rectangle moves up by
// twice the bottom overflow and the bottom test is skipped; the tip window has always
// sat that way in the bottom-right corner, a little above the taskbar.
void KeepRectInside(RECT* rc, const RECT* bounds);

// Adds half of each cursor dimension (fraction discarded) to pt.
void OffsetPointByHalf(POINT* pt, int cursorWidth, int cursorHeight);

// Index of the first rectangle holding pt (right and bottom edges outside), else of the
// one nearest to it (the first of equals); -1 when count is 0.
int NearestRectIndex(const RECT* rects, int count, POINT pt);
