// nbmsg.dll loaded by a test program of its own: the three exports' rules, with and
// without picker running, a load that makes no windows of ours and must leave picker's
// windows and hook alone, and an unload once the hook's thread is gone.
#include "e2e.h"

#include <cstdio>

typedef int(__cdecl* HookFn)(HWND);
typedef int(__cdecl* RunFn)(int, int);

struct Library {
    HMODULE module = NULL;
    HookFn setMyHook = NULL;
    HookFn clearMyHook = NULL;
    RunFn SetRunApp = NULL;
};

static bool Load(Library* lib)
{
    lib->module = LoadLibraryA(BinPath("nbmsg.dll").c_str());
    if (!lib->module) return false;
    lib->setMyHook = (HookFn)(void*)GetProcAddress(lib->module, "setMyHook");
    lib->clearMyHook = (HookFn)(void*)GetProcAddress(lib->module, "clearMyHook");
    lib->SetRunApp = (RunFn)(void*)GetProcAddress(lib->module, "SetRunApp");
    return lib->setMyHook && lib->clearMyHook && lib->SetRunApp;
}

static int CountWindows(const char* cls, const char* title)
{
    int n = 0;
    HWND w = NULL;
    while ((w = FindWindowExA(NULL, w, cls, title)) != NULL)
        ++n;
    return n;
}

// Notices posted to the owner window of this process for one retrieved mouse move.
static UINT g_mouseNotice;
static int g_notices;
static LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == g_mouseNotice) ++g_notices;
    return DefWindowProcA(w, m, wp, lp);
}

static int NoticesPerMove(HWND owner)
{
    PumpFor(50);
    g_notices = 0;
    PostMessageA(owner, WM_MOUSEMOVE, 0, 0);
    PumpFor(300);
    return g_notices;
}

static void WithoutPicker()
{
    TestSection("this process owns the hook");
    Library lib;
    if (!Load(&lib)) {
        ok(false, "nbmsg.dll or its exports could not be loaded");
        return;
    }
    // Only the program that links the library makes them, and picker is not running.
    ok(CountWindows(SNAPPER_CLASS, NULL) == 0 && CountWindows(NULL, MAGNIFIER_TITLE) == 0,
       "a program that loads the library made %d snapper and %d magnifier windows",
       CountWindows(SNAPPER_CLASS, NULL), CountWindows(NULL, MAGNIFIER_TITLE));

    g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleA(NULL);
    // A recorded owner counts only while it is a window of picker's main class.
    wc.lpszClassName = PICKER_MAIN_CLASS;
    RegisterClassA(&wc);
    HWND hookOwner =
        CreateWindowExA(0, PICKER_MAIN_CLASS, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    HWND other =
        CreateWindowExA(0, PICKER_MAIN_CLASS, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);

    ok(lib.setMyHook(NULL) == 0, "setMyHook(NULL) must refuse");
    ok(NoticesPerMove(hookOwner) == 0, "setMyHook(NULL) installed a hook");
    ok(lib.setMyHook(hookOwner) == 1, "setMyHook: expected 1");
    ok(lib.setMyHook(hookOwner) == 0, "a second setMyHook: expected 0");
    ok(lib.setMyHook(other) == 0, "setMyHook with another owner: expected 0");
    int n = NoticesPerMove(hookOwner);
    ok(n == 1, "exactly one hook: expected 1 notice per move, got %d", n);
    ok(lib.clearMyHook(other) == 0, "clearMyHook with another window: expected 0");
    ok(lib.clearMyHook(NULL) == 0, "clearMyHook(NULL): expected 0");
    ok(NoticesPerMove(hookOwner) == 1, "a refused clearMyHook removed the hook");
    ok(lib.clearMyHook(hookOwner) != 0, "clearMyHook with the owner: expected non-zero");
    ok(NoticesPerMove(hookOwner) == 0, "notices after clearMyHook");
    ok(lib.setMyHook(hookOwner) == 1, "setMyHook after clearMyHook: expected 1");
    ok(NoticesPerMove(hookOwner) == 1, "the hook is back after setMyHook");

    struct RunCase {
        int index, value, expected;
    } runs[] = {{2, 1, 0}, {-1, 1, 0}, {1, 5, 1},         {0, 1, 1},
                {0, 0, 1}, {1, 0, 1},  {0x7fffffff, 1, 0}};
    for (const RunCase& r : runs)
        ok(lib.SetRunApp(r.index, r.value) == r.expected, "SetRunApp(%d, %d): expected %d", r.index,
           r.value, r.expected);
    lib.clearMyHook(hookOwner);
    FreeLibrary(lib.module);
    // The hook's thread held the library while it ran; clearMyHook ended it.
    ok(GetModuleHandleA("nbmsg.dll") == NULL, "nbmsg.dll is still mapped after FreeLibrary");
    DestroyWindow(hookOwner);
    DestroyWindow(other);
}

static void WithPicker()
{
    TestSection("picker owns the hook");
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return;
    }
    ok(ProbeStart(NULL), "probe");
    HWND own = CreateTestWindow(50, 50, 100, 100, RGB(0, 90, 0));
    for (int round = 0; round < 20; ++round) {
        Library lib;
        if (!Load(&lib)) {
            ok(false, "load %d failed", round);
            break;
        }
        if (round == 0) {
            ok(lib.setMyHook(own) == 0, "setMyHook while picker owns the hook: expected 0");
            ok(lib.clearMyHook(own) == 0, "clearMyHook with a window that is not the owner");
            ok(lib.clearMyHook(NULL) == 0, "clearMyHook(NULL)");
            ok(lib.clearMyHook(p.main) == 0,
               "clearMyHook with picker's window from this process must fail to unhook");
        }
        FreeLibrary(lib.module);
    }
    ok(CountWindows(SNAPPER_CLASS, NULL) == 1, "snapper windows: expected 1, got %d",
       CountWindows(SNAPPER_CLASS, NULL));
    ok(CountWindows(NULL, MAGNIFIER_TITLE) == 1, "magnifier windows: expected 1, got %d",
       CountWindows(NULL, MAGNIFIER_TITLE));
    // A notice still on its way holds a move back for up to 250 ms.
    PumpFor(300);
    ProbeReset();
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpFor(400);
    ok(ProbeCount(WM_PROBE_MOUSE) == 1, "after loads and frees here picker's hook gave %d notices",
       ProbeCount(WM_PROBE_MOUSE));
    ProbeStop();
    int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
}

int main()
{
    ResetSettings();
    WithoutPicker();
    WithPicker();
    return TestFinish();
}
