// Geometry of the magnifier's zoom view: which screen rectangle is enlarged into the
// view and where the crosshair (or the cursor's hot spot) goes. Pure.
#pragma once

#include "../common/wintypes.h"

const int kZoomMin = 1;
const int kZoomMax = 16;

// Any int to the magnifier's zoom factor range 1..16.
int ClampZoom(int zoom);

struct ZoomView {
    LONG srcX, srcY, srcW, srcH;  // screen rectangle stretched onto the whole view
    LONG markerX, markerY;        // marker position in view pixels
};

// viewW x viewH is the view's client size, zoom the factor (clamped to 1..16 here too),
// screenW x screenH the screen size read at creation, cursor the cursor position.
ZoomView ComputeZoomView(LONG viewW, LONG viewH, int zoom, LONG screenW, LONG screenH,
                         POINT cursor);

// The same on the monitor rectangle the cursor is on: the source is clamped to it and the
// marker rule works from its origin; on a monitor at (0, 0) it is the rule above.
ZoomView ComputeZoomViewOn(LONG viewW, LONG viewH, int zoom, const RECT* monitor, POINT cursor);

// Whether the source rectangle of v holds pt (the cursor lies outside it only when it is
// off every monitor, in a gap between monitors of different sizes).
bool ZoomSourceHolds(const ZoomView& v, POINT pt);
