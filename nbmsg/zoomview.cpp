// Geometry of the magnifier's zoom view: the enlarged screen rectangle and the marker.
#include "zoomview.h"

#include <cstdint>

#include "../common/wrap.h"

int ClampZoom(int zoom)
{
    if (zoom < kZoomMin) return kZoomMin;
    if (zoom > kZoomMax) return kZoomMax;
    return zoom;
}

ZoomView ComputeZoomView(LONG viewW, LONG viewH, int zoom, LONG screenW, LONG screenH, POINT cursor)
{
    const LONG z = ClampZoom(zoom);  // never a division by zero
    ZoomView v;
    v.srcW = viewW / z;
    v.srcH = viewH / z;
    v.srcX = WrapSub(cursor.x, v.srcW / 2);
    v.srcY = WrapSub(cursor.y, v.srcH / 2);

    // Left and top first, then right and bottom: a screen narrower than the source
    // rectangle leaves the origin left of or above the screen.
    if (v.srcX < 0) v.srcX = 0;
    if (v.srcY < 0) v.srcY = 0;
    const LONG lastX = WrapSub(screenW, v.srcW);
    const LONG lastY = WrapSub(screenH, v.srcH);
    if (WrapAdd(v.srcX, v.srcW) > screenW) v.srcX = lastX;
    if (WrapAdd(v.srcY, v.srcH) > screenH) v.srcY = lastY;

    // The marker stays mid-view while the source rectangle is free and follows the cursor
    // toward an edge it rests against; the right and bottom edges take precedence.
    v.markerX = v.srcX != 0 ? viewW / 2 : WrapMul(z, cursor.x);
    if (v.srcX == lastX) v.markerX = WrapSub(viewW, WrapMul(z, WrapSub(screenW, cursor.x)));
    v.markerY = v.srcY != 0 ? viewH / 2 : WrapMul(z, cursor.y);
    if (v.srcY == lastY) v.markerY = WrapSub(viewH, WrapMul(z, WrapSub(screenH, cursor.y)));
    return v;
}

ZoomView ComputeZoomViewOn(LONG viewW, LONG viewH, int zoom, const RECT* monitor, POINT cursor)
{
    const POINT relative = {WrapSub(cursor.x, monitor->left), WrapSub(cursor.y, monitor->top)};
    ZoomView v = ComputeZoomView(viewW, viewH, zoom, WrapSub(monitor->right, monitor->left),
                                 WrapSub(monitor->bottom, monitor->top), relative);
    v.srcX = WrapAdd(v.srcX, monitor->left);
    v.srcY = WrapAdd(v.srcY, monitor->top);
    return v;
}

bool ZoomSourceHolds(const ZoomView& v, POINT pt)
{
    // Offsets from the origin in unsigned arithmetic: one comparison per axis, no overflow.
    const uint32_t dx = static_cast<uint32_t>(pt.x) - static_cast<uint32_t>(v.srcX);
    const uint32_t dy = static_cast<uint32_t>(pt.y) - static_cast<uint32_t>(v.srcY);
    return v.srcW > 0 && v.srcH > 0 && dx < static_cast<uint32_t>(v.srcW) &&
           dy < static_cast<uint32_t>(v.srcH);
}
