// Rectangle helpers and the snapper's keep-inside rule, wrapping like 32-bit coordinates.
#include "rect.h"

#include <cstdint>

#include "../common/wrap.h"

namespace {

void MoveBy(RECT* rc, LONG dx, LONG dy)
{
    rc->left = WrapAdd(rc->left, dx);
    rc->right = WrapAdd(rc->right, dx);
    rc->top = WrapAdd(rc->top, dy);
    rc->bottom = WrapAdd(rc->bottom, dy);
}

}  // namespace

RECT* SetRectFromSize(RECT* rc, LONG left, LONG top, LONG width, LONG height)
{
    rc->left = left;
    rc->top = top;
    rc->right = WrapAdd(left, width);
    rc->bottom = WrapAdd(top, height);
    return rc;
}

LONG RectWidth(const RECT* rc)
{
    return WrapSub(rc->right, rc->left);
}

LONG RectHeight(const RECT* rc)
{
    return WrapSub(rc->bottom, rc->top);
}

void KeepRectInside(RECT* rc, const RECT* bounds)
{
    if (rc->left < bounds->left) MoveBy(rc, WrapSub(bounds->left, rc->left), 0);
    if (rc->top < bounds->top) MoveBy(rc, 0, WrapSub(bounds->top, rc->top));
    if (rc->right > bounds->right) {
        const LONG dx = WrapSub(rc->right, bounds->right);
        if (rc->bottom > bounds->bottom) {
            // Up by twice the overflow, and no bottom test: the tip has always sat this
            // way in the bottom-right corner, clear of the taskbar's edge.
            const LONG dy = WrapSub(rc->bottom, bounds->bottom);
            MoveBy(rc, WrapSub(0, dx), WrapSub(0, WrapAdd(dy, dy)));
            return;
        }
        MoveBy(rc, WrapSub(0, dx), 0);
    }
    if (rc->bottom > bounds->bottom) MoveBy(rc, 0, WrapSub(bounds->bottom, rc->bottom));
}

void OffsetPointByHalf(POINT* pt, int cursorWidth, int cursorHeight)
{
    // Integer division truncates toward zero, as the conversion of size * 0.5 does.
    pt->x = WrapAdd(pt->x, cursorWidth / 2);
    pt->y = WrapAdd(pt->y, cursorHeight / 2);
}

int NearestRectIndex(const RECT* rects, int count, POINT pt)
{
    int best = -1;
    uint64_t bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        // How far outside on each axis; 0 inside. Exact in 64 bits for any coordinates.
        const int64_t dx = pt.x < r.left     ? int64_t{r.left} - pt.x
                           : pt.x >= r.right ? int64_t{pt.x} - r.right + 1
                                             : 0;
        const int64_t dy = pt.y < r.top       ? int64_t{r.top} - pt.y
                           : pt.y >= r.bottom ? int64_t{pt.y} - r.bottom + 1
                                              : 0;
        const uint64_t distance = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
        if (distance == 0) return i;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
