// fakedisplay.dll from a test program: loaded into picker, it plays the system's part there
// (the rate a display mode reports, or no mode and the compositor's rate; a frame timer
// that fires early or late; a monitor's DPI; a timer, a thread or a listener's wait that
// fails; a modal loop on picker's thread) and counts the library's arms of its frame
// timer, its timer resolution and its listener's start.
#pragma once

#include <windows.h>

// What the DLL counts of the library's clock in picker (the first half is shared by the DLL
// and the tests; the loader below is the tests' alone).
struct FakeClockCounts {
    LONG imports;         // FakeImport* bits: the library's imports this DLL plays
    LONG highResRefused;  // lookups of CreateWaitableTimerExW answered NULL
    LONG timersRefused;   // CreateWaitableTimerA calls refused
    LONG threadsRefused;  // CreateThread calls refused
    LONG winmmLookups;    // lookups of timeBeginPeriod and timeEndPeriod, answered by counters
    LONG beginPeriods;    // the library's timeBeginPeriod calls
    LONG endPeriods;      // the library's timeEndPeriod calls
    DWORD lastBeginTick;  // GetTickCount at the last of each
    DWORD lastEndTick;
    LONG winEventHooks;    // SetWinEventHook calls (one a listener's start)
    DWORD listenerThread;  // the thread of the last of them: the listener's
    LONG listenerFailed;   // waits of the listener failed as asked (FakeDisplayFailListener)
    LONG loopRunning;      // the modal loop runs on picker's thread
    LONG loopsEnded;
    LONG loopPeeks;     // PM_NOREMOVE peeks of the loop that found a message
    LONG loopRemovals;  // messages the loop removed and dispatched
    LONG pings;         // pings handled on picker's thread (FakeDisplayLoop(FakeLoopPing))
};

// The library's imports that a fault is played through, where the library has them.
enum FakeImport {
    FakeImportCreateTimer = 1,   // kernel32 CreateWaitableTimerA
    FakeImportCreateThread = 2,  // kernel32 CreateThread
    FakeImportWinEventHook = 4,  // user32 SetWinEventHook
    FakeImportGetMessage = 8,    // user32 GetMessageA
    FakeImportMsgWait = 16,      // user32 MsgWaitForMultipleObjectsEx
};

// The clock's faults, played from the library's next start of its timer and threads on
// (a window going live).
enum FakeClockFault {
    FakeClockSound,      // the system's own answers
    FakeNoHighResTimer,  // no CreateWaitableTimerExW (before Windows 10 1803)
    FakeNoTimer,         // neither CreateWaitableTimerExW nor CreateWaitableTimerA
    FakeNoThread,        // CreateThread fails
};

// A modal loop on picker's thread, run by a window of the DLL there: started, ended, or a
// ping (a message that window retrieves: every retrieval of picker's thread runs the probe).
enum FakeLoopCommand { FakeLoopStart = 1, FakeLoopEnd, FakeLoopPing };

#ifndef FAKEDISPLAY_DLL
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
    // From the library's next start of its timer and threads on.
    void(__cdecl* setClockFault)(LONG fault) = NULL;
    // The listener's next wait (GetMessageA, or MsgWaitForMultipleObjectsEx) fails; the
    // listener's thread, or 0 when no listener started since the DLL came in.
    DWORD(__cdecl* failListener)() = NULL;
    void(__cdecl* clockCounts)(FakeClockCounts* counts) = NULL;
    // Posted to the DLL's window on picker's thread; false when there is none.
    BOOL(__cdecl* loop)(LONG command) = NULL;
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
    fake->setClockFault =
        (void(__cdecl*)(LONG))(void*)GetProcAddress(dll, "FakeDisplaySetClockFault");
    fake->failListener = (DWORD(__cdecl*)())(void*)GetProcAddress(dll, "FakeDisplayFailListener");
    fake->clockCounts =
        (void(__cdecl*)(FakeClockCounts*))(void*)GetProcAddress(dll, "FakeDisplayClockCounts");
    fake->loop = (BOOL(__cdecl*)(LONG))(void*)GetProcAddress(dll, "FakeDisplayLoop");
    if (!hook || !patched || !unhook || !fake->setRate || !fake->setTimerEarly ||
        !fake->setTimerLate || !fake->setDpi || !fake->dpiLookups || !fake->setCompositorOnly ||
        !fake->modeReads || !fake->timerArms || !fake->setClockFault || !fake->failListener ||
        !fake->clockCounts || !fake->loop)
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
#endif
