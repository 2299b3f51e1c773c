// The monitors as the two windows see them: the monitor under a point, its DPI and refresh
// period, and one screen pixel that exists.
#pragma once

#include <windows.h>

// The monitors are read once and kept until the next WM_DISPLAYCHANGE (asking the system
// on every frame costs about a third of a frame under Wine); both windows call this then.
void ForgetMonitors();

// The monitor holding pt, or the nearest one, its rectangle into monitor; the result
// tells one monitor from another. Without monitor information, the primary screen.
int MonitorOfPoint(POINT pt, RECT* monitor);

// Whether pt lies on a monitor (not in a gap between monitors of different sizes).
bool IsOnMonitor(POINT pt);

// The DPI of that monitor where the system tells it (Windows 8.1 on), else the DPI of
// dc, or of the screen if dc is null.
int DpiOfMonitor(int monitor, HDC dc);

// The refresh period of a monitor (MonitorOfPoint's result), in microseconds: read once
// per monitor, kept with the monitor list until ForgetMonitors.
long long MonitorPeriodUs(int monitor);

// The screen pixel at pt, or CLR_INVALID when it cannot be read: off every monitor, or
// no screen to read (a secure desktop).
COLORREF ReadScreenPixel(POINT pt);
