// The monitors as the two windows see them: the monitor under a point, its DPI, and one
// screen pixel that exists.
#pragma once

#include <windows.h>

// The monitor nearest to pt, its rectangle into monitor. Asked each time: a display
// change, a monitor plugged in or removed, never leaves a stale answer. Without monitor
// information, null and the primary screen's rectangle.
HMONITOR MonitorOfPoint(POINT pt, RECT* monitor);

// The monitor's DPI where the system tells it (Windows 8.1 on), else the DPI of dc, or of
// the screen if dc is null.
int DpiOfMonitor(HMONITOR monitor, HDC dc);

// The screen pixel at pt, or CLR_INVALID when it cannot be read: off every monitor (in a
// gap between monitors of different sizes), or no screen to read (a secure desktop).
COLORREF ReadScreenPixel(POINT pt);
