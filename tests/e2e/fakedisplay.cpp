// A test DLL of our own that plays the display's part inside picker's process: it patches
// nbmsg.dll's imports there, so that the current display mode reports the rate the test
// set (or no mode at all, with the compositor's rate the test set), every arm of the frame
// timer is counted (and, when asked, the timer fires early or late), and a monitor has the
// DPI the test set. Wine's one display is 60 Hz, every monitor has the system's DPI, and
// its timers never fire early; picker's code runs unchanged.
#include <windows.h>

#include <dwmapi.h>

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

static HINSTANCE g_module;
static HHOOK g_hook;  // in the test's process only
static EnumSettingsFn g_enumSettings;
static SetTimerFn g_setTimer;
static GetProcFn g_getProc;
static GetDpiFn g_getDpi;  // shcore's, once the library looked it up
static TimingFn g_timing;  // dwmapi's, likewise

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
    return found;
}

// Points module's import of dll!name at replacement; the old target into original.
static bool PatchImport(HMODULE module, const char* dll, const char* name, void* replacement,
                        void** original)
{
    void** slot = ImportSlot(module, dll, name);
    if (!slot) return false;
    void* was = *slot;
    if (!WriteImportSlot(slot, replacement)) return false;
    *original = was;
    return true;
}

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
    g_fake.patched = 1;
}

static LRESULT CALLBACK FakeProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

extern "C" BOOL __cdecl FakeDisplayHook(DWORD pid, DWORD thread)
{
    g_fake.target = pid;
    g_fake.patched = 0;
    g_fake.hz = 0;
    g_fake.timerEarlyUs = g_fake.timerLateUs = 0;
    g_fake.dpi = g_fake.compositorHz = 0;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, FakeProc, g_module, thread);
    return g_hook != NULL;
}

extern "C" BOOL __cdecl FakeDisplayPatched()
{
    return g_fake.patched != 0;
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

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    g_module = module;
    if (g_fake.target == GetCurrentProcessId() && !g_fake.patched) PatchLibrary();
    return TRUE;
}
