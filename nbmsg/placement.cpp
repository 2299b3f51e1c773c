// The magnifier's corner rule: which desktop corner it jumps to when the cursor comes near.
#include "placement.h"

#include <cstdint>

#include "../common/wrap.h"
#include "rect.h"

namespace {

// A coordinate's distance from an origin, exact for any two 32-bit values.
int64_t Offset(LONG value, LONG origin)
{
    return int64_t{value} - origin;
}

// The PtInRect rule: left and top edges inside, right and bottom edges outside.
bool IsInside(const RECT& rc, POINT pt)
{
    return rc.left <= pt.x && pt.x < rc.right && rc.top <= pt.y && pt.y < rc.bottom;
}

}  // namespace

int QuadrantOfPoint(POINT pt, const RECT* rc)
{
    // Offsets from the rectangle's origin, so a monitor left of or above the primary has
    // its own quadrants; on the primary at (0, 0) these are the raw coordinates.
    const LONG halfW = RectWidth(rc) / 2;
    const LONG halfH = RectHeight(rc) / 2;
    const bool right = Offset(pt.x, rc->left) >= halfW;
    const bool lower = Offset(pt.y, rc->top) >= halfH;
    if (lower) return right ? CornerBottomRight : CornerBottomLeft;
    return right ? CornerTopRight : CornerTopLeft;
}

int PlaceMagnifier(RECT* window, const RECT* desktop, POINT cursor)
{
    const LONG w = RectWidth(window);
    const LONG h = RectHeight(window);
    RECT zone;
    SetRectFromSize(&zone, WrapSub(window->left, kPlacementMargin),
                    WrapSub(window->top, kPlacementMargin), WrapAdd(w, 2 * kPlacementMargin),
                    WrapAdd(h, 2 * kPlacementMargin));
    if (!IsInside(zone, cursor)) return 0;

    return MoveToCorner(window, desktop, cursor);
}

int MoveToCorner(RECT* window, const RECT* desktop, POINT cursor)
{
    const LONG w = RectWidth(window);
    const LONG h = RectHeight(window);
    // Offsets from the desktop's origin, which are the raw coordinates on the primary.
    const int64_t x = Offset(cursor.x, desktop->left);
    const int64_t y = Offset(cursor.y, desktop->top);
    int corner;
    switch (QuadrantOfPoint(cursor, desktop)) {
    case CornerTopLeft: corner = x < y ? CornerTopRight : CornerBottomLeft; break;
    case CornerBottomLeft: corner = x < y ? CornerBottomRight : CornerTopLeft; break;
    case CornerTopRight: {
        const int64_t dx = RectWidth(desktop) - x;
        const int64_t dy = RectHeight(desktop) - y;
        corner = dx < dy ? CornerTopLeft : CornerBottomRight;
        break;
    }
    default: {  // CornerBottomRight
        const int64_t dx = RectWidth(desktop) - x;
        const int64_t dy = RectHeight(desktop) - y;
        corner = dx < dy ? CornerBottomLeft : CornerTopRight;
        break;
    }
    }

    const bool right = corner == CornerTopRight || corner == CornerBottomRight;
    const bool lower = corner == CornerBottomRight || corner == CornerBottomLeft;
    SetRectFromSize(window, right ? WrapSub(desktop->right, w) : desktop->left,
                    lower ? WrapSub(desktop->bottom, h) : desktop->top, w, h);
    return corner;
}
