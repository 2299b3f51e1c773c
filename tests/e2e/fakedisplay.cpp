// A test DLL of our own that plays the display's part inside picker's process: it patches
// nbmsg.dll's imports there, so that the current display mode reports the rate the test
// set (or no mode at all, with the compositor's rate the test set), every arm of the frame
// timer is counted (and, when asked, the timer fires early or late), and a monitor has the
// DPI the test set. Wine's one display is 60 Hz, every monitor has the system's DPI, and
// its timers never fire early; picker's code runs unchanged. It also plays the faults of
// an older or an exhausted system (no high-resolution timer, no timer, no thread, a
// listener whose wait fails), counts the library's timer resolution, and runs a modal loop
// on picker's thread, as a dialog or a menu of the program would.
#include <windows.h>

#include <dwmapi.h>

#define FAKEDISPLAY_DLL
#include "fakedisplay.h"
#include "peimage.h"

struct FakeShared {
    DWORD target;        // the process to patch: picker's
    LONG patched;        // set there once the imports are ours
    DWORD hz;            // the rate to report; 0 the real one
    char device[32];     // the display device that reports it; empty: every one
    LONG modeReads;      // EnumDisplaySettingsA(..., ENUM_CURRENT_SETTINGS, ...) by the library
    LONG timerArms;      // SetWaitableTimer by the library
    LONG timerEarlyUs;   // the timer fires this much before the time it was armed for
    LONG timerLateUs;    // the timer fires this much after the time it was armed for
    DWORD dpi;           // every monitor's DPI; 0 the real one
    LONG dpiLookups;     // GetProcAddress(..., "GetDpiForMonitor") by the library
    DWORD compositorHz;  // non-zero: no current mode, and the compositor's rate is this
    LONG ready;          // set in picker once the hook made the loop window (or could not)
    HWND loopWindow;     // the DLL's window on picker's thread
    LONG clockFault;     // FakeClockFault
    DWORD failThread;    // the thread whose next wait fails; 0 none
    FakeClockCounts clock;
};
#ifdef _MSC_VER
#pragma section(".FDS", read, write, shared)
__declspec(allocate(".FDS")) static volatile FakeShared g_fake = {};
#elif defined(__clang__)
// Clang ignores the shared attribute: the link shares the section (share_section).
static volatile FakeShared g_fake __attribute__((section(".FDS"))) = {};
#else
static volatile FakeShared g_fake __attribute__((section(".FDS"), shared)) = {};
#endif

typedef BOOL(WINAPI* EnumSettingsFn)(LPCSTR, DWORD, DEVMODEA*);
typedef BOOL(WINAPI* SetTimerFn)(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID,
                                 BOOL);
typedef FARPROC(WINAPI* GetProcFn)(HMODULE, LPCSTR);
typedef HRESULT(WINAPI* GetDpiFn)(HMONITOR, int, UINT*, UINT*);
typedef HRESULT(WINAPI* TimingFn)(HWND, DWM_TIMING_INFO*);
typedef HANDLE(WINAPI* CreateTimerFn)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
typedef HANDLE(WINAPI* CreateThreadFn)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                       LPVOID, DWORD, LPDWORD);
typedef HWINEVENTHOOK(WINAPI* WinEventHookFn)(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD,
                                              DWORD);
typedef BOOL(WINAPI* GetMessageFn)(MSG*, HWND, UINT, UINT);
typedef DWORD(WINAPI* MsgWaitFn)(DWORD, const HANDLE*, DWORD, DWORD, DWORD);
typedef UINT(WINAPI* TimePeriodFn)(UINT);

static HINSTANCE g_module;
static HHOOK g_hook;  // in the test's process only
static EnumSettingsFn g_enumSettings;
static SetTimerFn g_setTimer;
static GetProcFn g_getProc;
static GetDpiFn g_getDpi;  // shcore's, once the library looked it up
static TimingFn g_timing;  // dwmapi's, likewise
static CreateTimerFn g_createTimer;
static CreateThreadFn g_createThread;
static WinEventHookFn g_winEventHook;
static GetMessageFn g_getMessage;
static MsgWaitFn g_msgWait;
static TimePeriodFn g_beginPeriod, g_endPeriod;  // winmm's, once the library looked them up
static UINT g_loopMessage;                       // "FakeDisplayLoop"
static bool g_loopEnding;                        // picker's thread only

static BOOL WINAPI FakeEnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devmode)
{
    const BOOL read = g_enumSettings(device, mode, devmode);
    if (mode != ENUM_CURRENT_SETTINGS) return read;
    InterlockedIncrement(&g_fake.modeReads);
    // A display whose driver gives no current mode: the compositor's period is all there is.
    if (g_fake.compositorHz) return FALSE;
    const DWORD hz = g_fake.hz;
    const char* only = const_cast<const char*>(g_fake.device);
    if (!hz || (only[0] && (!device || lstrcmpiA(device, only) != 0))) return read;
    // Wine answers a second monitor's mode with 0 x 0 at 0 Hz; the display played here has
    // a rate of its own.
    devmode->dmDisplayFrequency = hz;
    return TRUE;
}

static BOOL WINAPI FakeSetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period,
                                        PTIMERAPCROUTINE routine, LPVOID arg, BOOL resume)
{
    InterlockedIncrement(&g_fake.timerArms);
    const LONG shift = g_fake.timerEarlyUs - g_fake.timerLateUs;
    if (!due || due->QuadPart >= 0 || shift == 0)
        return g_setTimer(timer, due, period, routine, arg, resume);
    // Relative, in 100 ns units: a timer that fires early (never at once for a wake ahead)
    // or late.
    LARGE_INTEGER moved = *due;
    moved.QuadPart += static_cast<LONGLONG>(shift) * 10;
    if (moved.QuadPart > -1) moved.QuadPart = -1;
    return g_setTimer(timer, &moved, period, routine, arg, resume);
}

static HRESULT WINAPI FakeGetDpiForMonitor(HMONITOR monitor, int type, UINT* x, UINT* y)
{
    const UINT dpi = g_fake.dpi;
    if (!dpi) return g_getDpi ? g_getDpi(monitor, type, x, y) : E_NOTIMPL;
    *x = *y = dpi;
    return S_OK;
}

static HRESULT WINAPI FakeCompositionTiming(HWND window, DWM_TIMING_INFO* timing)
{
    const DWORD hz = g_fake.compositorHz;
    const HRESULT read = g_timing ? g_timing(window, timing) : E_NOTIMPL;
    LARGE_INTEGER frequency;
    if (!hz || !timing || !QueryPerformanceFrequency(&frequency)) return read;
    timing->qpcRefreshPeriod = static_cast<QPC_TIME>(frequency.QuadPart / hz);
    return S_OK;
}

static UINT WINAPI CountedBeginPeriod(UINT ms)
{
    InterlockedIncrement(&g_fake.clock.beginPeriods);
    g_fake.clock.lastBeginTick = GetTickCount();
    return g_beginPeriod(ms);
}

static UINT WINAPI CountedEndPeriod(UINT ms)
{
    InterlockedIncrement(&g_fake.clock.endPeriods);
    g_fake.clock.lastEndTick = GetTickCount();
    return g_endPeriod(ms);
}

static HANDLE WINAPI FakeCreateWaitableTimerA(LPSECURITY_ATTRIBUTES security, BOOL manual,
                                              LPCSTR name)
{
    if (g_fake.clockFault != FakeNoTimer) return g_createTimer(security, manual, name);
    InterlockedIncrement(&g_fake.clock.timersRefused);
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return NULL;
}

static HANDLE WINAPI FakeCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                                      LPTHREAD_START_ROUTINE start, LPVOID arg, DWORD flags,
                                      LPDWORD id)
{
    if (g_fake.clockFault != FakeNoThread)
        return g_createThread(security, stack, start, arg, flags, id);
    InterlockedIncrement(&g_fake.clock.threadsRefused);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// The listener is the thread that hooks the cursor events.
static HWINEVENTHOOK WINAPI FakeSetWinEventHook(DWORD first, DWORD last, HMODULE module,
                                                WINEVENTPROC proc, DWORD pid, DWORD thread,
                                                DWORD flags)
{
    g_fake.clock.listenerThread = GetCurrentThreadId();
    InterlockedIncrement(&g_fake.clock.winEventHooks);
    return g_winEventHook(first, last, module, proc, pid, thread, flags);
}

// Whether this call is the listener's wait that the test asked to fail: once.
static bool FailsThisWait()
{
    const DWORD self = GetCurrentThreadId();
    if (g_fake.failThread != self || static_cast<DWORD>(InterlockedCompareExchange(
                                         reinterpret_cast<volatile LONG*>(&g_fake.failThread), 0,
                                         static_cast<LONG>(self))) != self)
        return false;
    InterlockedIncrement(&g_fake.clock.listenerFailed);
    SetLastError(ERROR_INVALID_HANDLE);
    return true;
}

static BOOL WINAPI FakeGetMessageA(MSG* msg, HWND window, UINT first, UINT last)
{
    if (FailsThisWait()) return -1;
    return g_getMessage(msg, window, first, last);
}

static DWORD WINAPI FakeMsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles,
                                                    DWORD timeout, DWORD wake, DWORD flags)
{
    if (FailsThisWait()) return WAIT_FAILED;
    return g_msgWait(count, handles, timeout, wake, flags);
}

// The library finds these at run time: the system's answers are played through them.
static FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC found = g_getProc(module, name);
    if (!found || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) return found;
    if (lstrcmpA(name, "GetDpiForMonitor") == 0) {
        g_getDpi = reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(found));
        InterlockedIncrement(&g_fake.dpiLookups);
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeGetDpiForMonitor));
    }
    if (lstrcmpA(name, "DwmGetCompositionTimingInfo") == 0) {
        g_timing = reinterpret_cast<TimingFn>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeCompositionTiming));
    }
    if (lstrcmpA(name, "CreateWaitableTimerExW") == 0 && g_fake.clockFault != FakeClockSound &&
        g_fake.clockFault != FakeNoThread) {
        // As before Windows 10 1803's high-resolution timers, and NULL for no timer at all.
        InterlockedIncrement(&g_fake.clock.highResRefused);
        SetLastError(ERROR_PROC_NOT_FOUND);
        return NULL;
    }
    if (lstrcmpA(name, "timeBeginPeriod") == 0) {
        g_beginPeriod = reinterpret_cast<TimePeriodFn>(reinterpret_cast<void*>(found));
        InterlockedIncrement(&g_fake.clock.winmmLookups);
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CountedBeginPeriod));
    }
    if (lstrcmpA(name, "timeEndPeriod") == 0) {
        g_endPeriod = reinterpret_cast<TimePeriodFn>(reinterpret_cast<void*>(found));
        InterlockedIncrement(&g_fake.clock.winmmLookups);
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CountedEndPeriod));
    }
    return found;
}

// Points module's import of dll!name at replacement; the old target into original.
// In picker's process, once: the library's imports point here for as long as it runs, so
// the DLL is pinned there (the hook's removal must not unload it).
static void PatchLibrary()
{
    HMODULE library = GetModuleHandleA("nbmsg.dll");
    HMODULE pinned = NULL;
    if (!library ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&PatchLibrary), &pinned))
        return;
    // The old targets are kept before the imports change: the library may call at once.
    if (!PatchImport(library, "user32.dll", "EnumDisplaySettingsA",
                     reinterpret_cast<void*>(&FakeEnumDisplaySettingsA),
                     reinterpret_cast<void**>(&g_enumSettings)) ||
        !PatchImport(library, "kernel32.dll", "SetWaitableTimer",
                     reinterpret_cast<void*>(&FakeSetWaitableTimer),
                     reinterpret_cast<void**>(&g_setTimer)) ||
        !PatchImport(library, "kernel32.dll", "GetProcAddress",
                     reinterpret_cast<void*>(&FakeGetProcAddress),
                     reinterpret_cast<void**>(&g_getProc)))
        return;
    // The faults' imports, where the library has them: the tests say which they need.
    struct Optional {
        const char* dll;
        const char* name;
        void* fake;
        void** original;
        LONG bit;
    };
    const Optional optional[] = {
        {"kernel32.dll", "CreateWaitableTimerA", reinterpret_cast<void*>(&FakeCreateWaitableTimerA),
         reinterpret_cast<void**>(&g_createTimer), FakeImportCreateTimer},
        {"kernel32.dll", "CreateThread", reinterpret_cast<void*>(&FakeCreateThread),
         reinterpret_cast<void**>(&g_createThread), FakeImportCreateThread},
        {"user32.dll", "SetWinEventHook", reinterpret_cast<void*>(&FakeSetWinEventHook),
         reinterpret_cast<void**>(&g_winEventHook), FakeImportWinEventHook},
        {"user32.dll", "GetMessageA", reinterpret_cast<void*>(&FakeGetMessageA),
         reinterpret_cast<void**>(&g_getMessage), FakeImportGetMessage},
        {"user32.dll", "MsgWaitForMultipleObjectsEx",
         reinterpret_cast<void*>(&FakeMsgWaitForMultipleObjectsEx),
         reinterpret_cast<void**>(&g_msgWait), FakeImportMsgWait},
    };
    LONG imports = 0;
    for (const Optional& entry : optional)
        if (PatchImport(library, entry.dll, entry.name, entry.fake, entry.original))
            imports |= entry.bit;
    g_fake.clock.imports = imports;
    g_fake.patched = 1;
}

// ---- a modal loop on picker's thread ----------------------------------------------------
// As some of the system's own loops do: each message is peeked at (PM_NOREMOVE) before it
// is removed and dispatched. It runs inside the window procedure of a message picker's own
// loop dispatched, until it removes the end, or for 30 s at most.
static void RunModalLoop()
{
    const DWORD start = GetTickCount();
    g_loopEnding = false;
    g_fake.clock.loopRunning = 1;
    while (!g_loopEnding && GetTickCount() - start < 30000) {
        MSG msg;
        if (!PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE)) {
            MsgWaitForMultipleObjectsEx(0, NULL, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        InterlockedIncrement(&g_fake.clock.loopPeeks);
        if (msg.message == WM_QUIT) break;  // left for picker's own loop
        if (!PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) continue;
        InterlockedIncrement(&g_fake.clock.loopRemovals);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    g_fake.clock.loopRunning = 0;
    InterlockedIncrement(&g_fake.clock.loopsEnded);
}

static LRESULT CALLBACK LoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != g_loopMessage) return DefWindowProcA(window, message, wParam, lParam);
    switch (wParam) {
    case FakeLoopStart:
        if (!g_fake.clock.loopRunning) RunModalLoop();
        break;
    case FakeLoopEnd: g_loopEnding = true; break;
    case FakeLoopPing: InterlockedIncrement(&g_fake.clock.pings); break;
    }
    return 0;
}

// On picker's thread, in the hook's first call there: a message-only window of ours.
static void MakeLoopWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = LoopWindowProc;
    wc.hInstance = g_module;
    wc.lpszClassName = "FakeDisplayLoop";
    RegisterClassA(&wc);
    g_fake.loopWindow =
        CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, g_module, NULL);
}

static LRESULT CALLBACK FakeProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (g_fake.target == GetCurrentProcessId() && g_fake.patched && !g_fake.ready) {
        MakeLoopWindow();
        g_fake.ready = 1;
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

extern "C" BOOL __cdecl FakeDisplayHook(DWORD pid, DWORD thread)
{
    g_fake.target = pid;
    g_fake.patched = 0;
    g_fake.hz = 0;
    g_fake.timerEarlyUs = g_fake.timerLateUs = 0;
    g_fake.dpi = g_fake.compositorHz = 0;
    g_fake.ready = 0;
    g_fake.loopWindow = NULL;
    g_fake.clockFault = FakeClockSound;
    g_fake.failThread = 0;
    ZeroMemory(const_cast<FakeClockCounts*>(&g_fake.clock), sizeof(g_fake.clock));
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, FakeProc, g_module, thread);
    return g_hook != NULL;
}

// The imports are patched and the loop window made.
extern "C" BOOL __cdecl FakeDisplayPatched()
{
    return g_fake.patched && g_fake.ready;
}

// The patch is made; the hook is no longer needed.
extern "C" void __cdecl FakeDisplayUnhook()
{
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = NULL;
}

// device NULL: every display device reports hz.
extern "C" void __cdecl FakeDisplaySetRate(DWORD hz, const char* device)
{
    g_fake.hz = 0;
    lstrcpynA(const_cast<char*>(g_fake.device), device ? device : "", sizeof(g_fake.device));
    g_fake.hz = hz;
}

extern "C" void __cdecl FakeDisplaySetTimerEarly(LONG us)
{
    g_fake.timerEarlyUs = us;
}

extern "C" void __cdecl FakeDisplaySetTimerLate(LONG us)
{
    g_fake.timerLateUs = us;
}

// dpi 0: the real one.
extern "C" void __cdecl FakeDisplaySetDpi(DWORD dpi)
{
    g_fake.dpi = dpi;
}

extern "C" LONG __cdecl FakeDisplayDpiLookups()
{
    return g_fake.dpiLookups;
}

// hz 0: the real mode again.
extern "C" void __cdecl FakeDisplaySetCompositorOnly(DWORD hz)
{
    g_fake.compositorHz = hz;
}

extern "C" LONG __cdecl FakeDisplayModeReads()
{
    return g_fake.modeReads;
}

extern "C" LONG __cdecl FakeDisplayTimerArms()
{
    return g_fake.timerArms;
}

extern "C" void __cdecl FakeDisplaySetClockFault(LONG fault)
{
    g_fake.clockFault = fault;
}

extern "C" DWORD __cdecl FakeDisplayFailListener()
{
    const DWORD listener = g_fake.clock.listenerThread;
    g_fake.failThread = listener;
    return listener;
}

extern "C" void __cdecl FakeDisplayClockCounts(FakeClockCounts* counts)
{
    CopyMemory(counts, const_cast<const FakeClockCounts*>(&g_fake.clock), sizeof(*counts));
}

extern "C" BOOL __cdecl FakeDisplayLoop(LONG command)
{
    if (!g_loopMessage) g_loopMessage = RegisterWindowMessageA("FakeDisplayLoop");
    return g_fake.loopWindow && PostMessageA(g_fake.loopWindow, g_loopMessage, command, 0);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    g_module = module;
    g_loopMessage = RegisterWindowMessageA("FakeDisplayLoop");
    if (g_fake.target == GetCurrentProcessId() && !g_fake.patched) PatchLibrary();
    return TRUE;
}
