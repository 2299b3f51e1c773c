// Rectangle helpers and the snapper's keep-inside rule, wrapping like 32-bit coordinates.
#include "rect.h"

#include <cstdint>

namespace {

// Two's complement wrap-around, as the platform's own 32-bit integers behave, without
// the undefined behaviour of signed overflow.
LONG Add(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

LONG Sub(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void MoveBy(RECT* rc, LONG dx, LONG dy)
{
    rc->left = Add(rc->left, dx);
    rc->right = Add(rc->right, dx);
    rc->top = Add(rc->top, dy);
    rc->bottom = Add(rc->bottom, dy);
}

} // namespace

RECT* SetRectFromSize(RECT* rc, LONG left, LONG top, LONG width, LONG height)
{
    rc->left = left;
    rc->top = top;
    rc->right = Add(left, width);
    rc->bottom = Add(top, height);
    return rc;
}

LONG RectWidth(const RECT* rc)
{
    return Sub(rc->right, rc->left);
}

LONG RectHeight(const RECT* rc)
{
    return Sub(rc->bottom, rc->top);
}

void KeepRectInside(RECT* rc, const RECT* bounds)
{
    if (rc->left < bounds->left) MoveBy(rc, Sub(bounds->left, rc->left), 0);
    if (rc->top < bounds->top) MoveBy(rc, 0, Sub(bounds->top, rc->top));
    if (rc->right > bounds->right) {
        const LONG dx = Sub(rc->right, bounds->right);
        if (rc->bottom > bounds->bottom) {
            // Up by twice the overflow, and no bottom test: the tip has always sat this
            // way in the bottom-right corner, clear of the taskbar's edge.
            const LONG dy = Sub(rc->bottom, bounds->bottom);
            MoveBy(rc, Sub(0, dx), Sub(0, Add(dy, dy)));
            return;
        }
        MoveBy(rc, Sub(0, dx), 0);
    }
    if (rc->bottom > bounds->bottom) MoveBy(rc, 0, Sub(bounds->bottom, rc->bottom));
}

void OffsetPointByHalf(POINT* pt, int cursorWidth, int cursorHeight)
{
    // Integer division truncates toward zero, as the conversion of size * 0.5 does.
    pt->x = Add(pt->x, cursorWidth / 2);
    pt->y = Add(pt->y, cursorHeight / 2);
}
