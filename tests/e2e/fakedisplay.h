// fakedisplay.dll from a test program: loaded into picker, it plays the system's part there
// (the rate a display mode reports, or no mode and the compositor's rate; a frame timer
// that fires early or late; a monitor's DPI) and counts the library's arms of its frame
// timer.
#pragma once

#include "e2e.h"

struct FakeDisplay {
    // hz 0: the real rate; device NULL: every display device.
    void(__cdecl* setRate)(DWORD hz, const char* device) = NULL;
    // The frame timer fires us microseconds before its time from its next arm on; 0: on time.
    void(__cdecl* setTimerEarly)(LONG us) = NULL;
    // The frame timer fires us microseconds after its time from its next arm on; 0: on time.
    void(__cdecl* setTimerLate)(LONG us) = NULL;
    // Every monitor's DPI (GetDpiForMonitor, looked up by the library at the tip's first
    // layout: the fake must be in before it); 0: the real one.
    void(__cdecl* setDpi)(DWORD dpi) = NULL;
    LONG(__cdecl* dpiLookups)() = NULL;  // the library's lookups of GetDpiForMonitor
    // hz non-zero: the current display mode cannot be read, and the compositor's period is
    // that of hz; 0: the real mode again.
    void(__cdecl* setCompositorOnly)(DWORD hz) = NULL;
    LONG(__cdecl* modeReads)() = NULL;  // the library's reads of a current display mode
    LONG(__cdecl* timerArms)() = NULL;  // the library's arms of its frame timer
};

// Loads the DLL into picker and waits until it has patched the library's imports there;
// it stays there until picker ends.
static inline bool StartFakeDisplay(const Picker& p, FakeDisplay* fake)
{
    HMODULE dll = LoadLibraryA(BinPath("fakedisplay.dll").c_str());
    if (!dll) return false;
    typedef BOOL(__cdecl * HookFn)(DWORD, DWORD);
    typedef BOOL(__cdecl * PatchedFn)();
    typedef void(__cdecl * UnhookFn)();
    HookFn hook = (HookFn)(void*)GetProcAddress(dll, "FakeDisplayHook");
    PatchedFn patched = (PatchedFn)(void*)GetProcAddress(dll, "FakeDisplayPatched");
    UnhookFn unhook = (UnhookFn)(void*)GetProcAddress(dll, "FakeDisplayUnhook");
    fake->setRate =
        (void(__cdecl*)(DWORD, const char*))(void*)GetProcAddress(dll, "FakeDisplaySetRate");
    fake->setTimerEarly =
        (void(__cdecl*)(LONG))(void*)GetProcAddress(dll, "FakeDisplaySetTimerEarly");
    fake->setTimerLate =
        (void(__cdecl*)(LONG))(void*)GetProcAddress(dll, "FakeDisplaySetTimerLate");
    fake->setDpi = (void(__cdecl*)(DWORD))(void*)GetProcAddress(dll, "FakeDisplaySetDpi");
    fake->dpiLookups = (LONG(__cdecl*)())(void*)GetProcAddress(dll, "FakeDisplayDpiLookups");
    fake->setCompositorOnly =
        (void(__cdecl*)(DWORD))(void*)GetProcAddress(dll, "FakeDisplaySetCompositorOnly");
    fake->modeReads = (LONG(__cdecl*)())(void*)GetProcAddress(dll, "FakeDisplayModeReads");
    fake->timerArms = (LONG(__cdecl*)())(void*)GetProcAddress(dll, "FakeDisplayTimerArms");
    if (!hook || !patched || !unhook || !fake->setRate || !fake->setTimerEarly ||
        !fake->setTimerLate || !fake->setDpi || !fake->dpiLookups || !fake->setCompositorOnly ||
        !fake->modeReads || !fake->timerArms)
        return false;
    // A hook on picker's window thread maps the DLL there at its next retrieval, and the DLL
    // patches the library's imports as it is loaded.
    if (!hook(p.pid, GetWindowThreadProcessId(p.main, NULL))) return false;
    const bool done = WaitUntil(
        [&] {
            PostMessageA(p.main, WM_NULL, 0, 0);
            return patched() != 0;
        },
        5000);
    unhook();
    return done;
}

// As Windows tells every top-level window after a change of display mode.
static inline void AnnounceDisplayChange(const Picker& p)
{
    const HWND windows[] = {p.main, p.magnifier, p.snapper};
    const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    for (HWND window : windows) {
        DWORD_PTR result = 0;
        if (window)
            SendMessageTimeoutA(window, WM_DISPLAYCHANGE, 32, size, SMTO_NORMAL, 5000, &result);
    }
}

// Moves posted to a window of this thread, one every 2 ms, and retrieved at once, for ms
// ms: the hook reports them to picker. The seconds they took.
static inline double StreamHookMoves(HWND own, double ms)
{
    LARGE_INTEGER rate, at;
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&at);
    const double start = static_cast<double>(at.QuadPart) * 1000.0 / rate.QuadPart;
    double now = start;
    for (int i = 0; now - start < ms; ++i) {
        do {
            QueryPerformanceCounter(&at);
            now = static_cast<double>(at.QuadPart) * 1000.0 / rate.QuadPart;
        } while (now < start + i * 2.0);
        PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
        PumpNow();
    }
    return (now - start) / 1000.0;
}
