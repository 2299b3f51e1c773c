// The monitors as the two windows see them: the monitor under a point, its DPI and refresh
// period, and one screen pixel that exists.
#include "screen.h"

#include <dwmapi.h>

#include "hookrules.h"
#include "rect.h"

// GetDpiForMonitor (shcore.dll, Windows 8.1 on); looked up at the first paint rather
// than at load, since the hook maps the library into every process.
typedef HRESULT(WINAPI* GetDpiForMonitorProc)(HMONITOR, int, UINT*, UINT*);
// DwmGetCompositionTimingInfo (dwmapi.dll, Vista on), loaded the same way.
typedef HRESULT(WINAPI* CompositionTimingProc)(HWND, DWM_TIMING_INFO*);

// Per process; only picker's windows ever fill them.
static const int kMaxMonitors = 16;  // more are not looked at
static HMONITOR monitorHandles[kMaxMonitors];
static RECT monitorRects[kMaxMonitors];
static long long monitorPeriods[kMaxMonitors];  // microseconds; 0 until read
static int monitorCount;
static bool monitorsRead;
static GetDpiForMonitorProc getDpiForMonitor;
static bool dpiLookedUp;
static CompositionTimingProc compositionTiming;
static bool timingLookedUp;

static const int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

struct MonitorList {
    HMONITOR handles[kMaxMonitors];
    RECT rects[kMaxMonitors];
    int count;
};

static BOOL CALLBACK AddMonitor(HMONITOR handle, HDC, LPRECT rect, LPARAM data)
{
    MonitorList* list = reinterpret_cast<MonitorList*>(data);
    if (list->count < kMaxMonitors) {
        list->handles[list->count] = handle;
        list->rects[list->count] = *rect;
        ++list->count;
    }
    return TRUE;
}

// Gathered aside and then taken over whole, so that a lookup made meanwhile (the
// enumeration may pump sent messages) still sees the previous list.
static void ReadMonitors()
{
    MonitorList list;
    list.count = 0;
    EnumDisplayMonitors(NULL, NULL, AddMonitor, reinterpret_cast<LPARAM>(&list));
    if (list.count == 0) {
        list.handles[0] = NULL;
        GetWindowRect(GetDesktopWindow(), &list.rects[0]);
        list.count = 1;
    }
    for (int i = 0; i < list.count; ++i) {
        monitorHandles[i] = list.handles[i];
        monitorRects[i] = list.rects[i];
        monitorPeriods[i] = 0;
    }
    monitorCount = list.count;
    monitorsRead = true;
}

void ForgetMonitors()
{
    monitorsRead = false;
}

int MonitorOfPoint(POINT pt, RECT* monitor)
{
    if (!monitorsRead) ReadMonitors();
    const int index = NearestRectIndex(monitorRects, monitorCount, pt);
    if (index < 0) {
        GetWindowRect(GetDesktopWindow(), monitor);
        return -1;
    }
    *monitor = monitorRects[index];
    return index;
}

bool IsOnMonitor(POINT pt)
{
    RECT monitor;
    MonitorOfPoint(pt, &monitor);
    return PtInRect(&monitor, pt) != 0;
}

int DpiOfMonitor(int monitor, HDC dc)
{
    if (!dpiLookedUp) {
        dpiLookedUp = true;
        HMODULE shcore = LoadLibraryA("shcore.dll");
        if (shcore)
            getDpiForMonitor = reinterpret_cast<GetDpiForMonitorProc>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }
    HMONITOR handle = monitor >= 0 && monitor < monitorCount ? monitorHandles[monitor] : NULL;
    UINT x = 0, y = 0;
    if (handle && getDpiForMonitor && getDpiForMonitor(handle, kEffectiveDpi, &x, &y) == S_OK &&
        y > 0)
        return static_cast<int>(y);
    if (dc) return GetDeviceCaps(dc, LOGPIXELSY);
    HDC screen = GetDC(NULL);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi;
}

// The compositor's period where it has one (Wine derives it from the display mode).
static bool ReadCompositorPeriodUs(long long* us)
{
    if (!timingLookedUp) {
        timingLookedUp = true;
        HMODULE dwmapi = LoadLibraryA("dwmapi.dll");
        if (dwmapi)
            compositionTiming = reinterpret_cast<CompositionTimingProc>(
                reinterpret_cast<void*>(GetProcAddress(dwmapi, "DwmGetCompositionTimingInfo")));
    }
    LARGE_INTEGER frequency;
    DWM_TIMING_INFO timing = {};
    timing.cbSize = sizeof(timing);
    if (!compositionTiming || compositionTiming(NULL, &timing) != S_OK ||
        !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return false;
    *us = static_cast<long long>(timing.qpcRefreshPeriod) * 1000000 / frequency.QuadPart;
    return true;
}

static long long ReadRefreshPeriodUs(int monitor)
{
    HMONITOR handle = monitor >= 0 && monitor < monitorCount ? monitorHandles[monitor] : NULL;
    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    // Without the monitor's device name, the primary display's mode.
    const char* device = handle && GetMonitorInfoA(handle, &info) ? info.szDevice : NULL;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    const long long modeUs = EnumDisplaySettingsA(device, ENUM_CURRENT_SETTINGS, &mode)
                                 ? ModePeriodUs(mode.dmDisplayFrequency)
                                 : 0;
    long long compositorUs = 0;
    const bool compositorRead = !modeUs && ReadCompositorPeriodUs(&compositorUs);
    return ChooseRefreshPeriodUs(modeUs, compositorRead, compositorUs);
}

long long MonitorPeriodUs(int monitor)
{
    if (!monitorsRead) ReadMonitors();
    // A monitor that is gone since (the list read again) has the primary display's period.
    if (monitor < 0 || monitor >= monitorCount) return ReadRefreshPeriodUs(-1);
    if (!monitorPeriods[monitor]) monitorPeriods[monitor] = ReadRefreshPeriodUs(monitor);
    return monitorPeriods[monitor];
}

COLORREF ReadScreenPixel(POINT pt)
{
    // Windows keeps the cursor on the monitors; Wine lets it rest in a gap, where
    // GetPixel answers with whatever X holds there.
    if (!IsOnMonitor(pt)) return CLR_INVALID;
    // A DC taken for each read: under Wine one kept from frame to frame reads what other
    // programs drew only once their pictures reach the screen by themselves, up to a period
    // later.
    HDC screen = GetDC(NULL);
    if (!screen) return CLR_INVALID;
    const COLORREF colour = GetPixel(screen, pt.x, pt.y);
    ReleaseDC(NULL, screen);
    return colour;
}
