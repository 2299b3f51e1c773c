// The magnifier's corner rule: which desktop corner it jumps to when the cursor comes near.
#include "placement.h"

#include <cstdint>

#include "rect.h"

namespace {

LONG Add(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

LONG Sub(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The PtInRect rule: left and top edges inside, right and bottom edges outside.
bool IsInside(const RECT& rc, POINT pt)
{
    return rc.left <= pt.x && pt.x < rc.right && rc.top <= pt.y && pt.y < rc.bottom;
}

} // namespace

int QuadrantOfPoint(POINT pt, const RECT* rc)
{
    // The raw coordinates are compared with the half sizes, as if the rectangle began at
    // the origin, which the desktop's does.
    const LONG halfW = RectWidth(rc) / 2;
    const LONG halfH = RectHeight(rc) / 2;
    const bool right = pt.x >= halfW;
    const bool lower = pt.y >= halfH;
    if (lower) return right ? CornerBottomRight : CornerBottomLeft;
    return right ? CornerTopRight : CornerTopLeft;
}

int PlaceMagnifier(RECT* window, const RECT* desktop, POINT cursor)
{
    const LONG w = RectWidth(window);
    const LONG h = RectHeight(window);
    RECT zone;
    SetRectFromSize(&zone, Sub(window->left, kPlacementMargin), Sub(window->top, kPlacementMargin),
                    Add(w, 2 * kPlacementMargin), Add(h, 2 * kPlacementMargin));
    if (!IsInside(zone, cursor)) return 0;

    int corner;
    switch (QuadrantOfPoint(cursor, desktop)) {
    case CornerTopLeft:
        corner = cursor.x < cursor.y ? CornerTopRight : CornerBottomLeft;
        break;
    case CornerBottomLeft:
        corner = cursor.x < cursor.y ? CornerBottomRight : CornerTopLeft;
        break;
    case CornerTopRight: {
        const LONG dx = Sub(RectWidth(desktop), cursor.x);
        const LONG dy = Sub(RectHeight(desktop), cursor.y);
        corner = dx < dy ? CornerTopLeft : CornerBottomRight;
        break;
    }
    default: { // CornerBottomRight
        const LONG dx = Sub(RectWidth(desktop), cursor.x);
        const LONG dy = Sub(RectHeight(desktop), cursor.y);
        corner = dx < dy ? CornerBottomLeft : CornerTopRight;
        break;
    }
    }

    const bool right = corner == CornerTopRight || corner == CornerBottomRight;
    const bool lower = corner == CornerBottomRight || corner == CornerBottomLeft;
    SetRectFromSize(window, right ? Sub(desktop->right, w) : desktop->left,
                    lower ? Sub(desktop->bottom, h) : desktop->top, w, h);
    return corner;
}
