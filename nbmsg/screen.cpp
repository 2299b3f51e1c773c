// The monitors as the two windows see them: the monitor under a point, its DPI, and one
// screen pixel that exists.
#include "screen.h"

// GetDpiForMonitor (shcore.dll, Windows 8.1 on); looked up once, at the first paint
// rather than at load, since the library is mapped into every process by the hook.
typedef HRESULT(WINAPI* GetDpiForMonitorProc)(HMONITOR, int, UINT*, UINT*);
static GetDpiForMonitorProc getDpiForMonitor;
static bool dpiLookedUp;

static const int kEffectiveDpi = 0; // MDT_EFFECTIVE_DPI

int DpiOfMonitor(HMONITOR monitor, HDC dc)
{
    if (!dpiLookedUp) {
        dpiLookedUp = true;
        HMODULE shcore = LoadLibraryA("shcore.dll");
        if (shcore)
            getDpiForMonitor = reinterpret_cast<GetDpiForMonitorProc>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }
    UINT x = 0, y = 0;
    if (monitor && getDpiForMonitor && getDpiForMonitor(monitor, kEffectiveDpi, &x, &y) == S_OK &&
        y > 0)
        return static_cast<int>(y);
    if (dc) return GetDeviceCaps(dc, LOGPIXELSY);
    HDC screen = GetDC(NULL);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi;
}

HMONITOR MonitorOfPoint(POINT pt, RECT* monitor)
{
    HMONITOR handle = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {sizeof(info)};
    if (handle && GetMonitorInfoA(handle, &info)) {
        *monitor = info.rcMonitor;
        return handle;
    }
    GetWindowRect(GetDesktopWindow(), monitor);
    return NULL;
}

COLORREF ReadScreenPixel(POINT pt)
{
    // Windows keeps the cursor on the monitors; Wine lets it rest in a gap, where
    // GetPixel answers black for a pixel that is not there.
    if (!MonitorFromPoint(pt, MONITOR_DEFAULTTONULL)) return CLR_INVALID;
    HDC screen = GetDC(NULL);
    if (!screen) return CLR_INVALID;
    const COLORREF colour = GetPixel(screen, pt.x, pt.y);
    ReleaseDC(NULL, screen);
    return colour;
}
