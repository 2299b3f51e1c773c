// Other programs beside picker: one that loads and frees nbmsg.dll many times while it
// retrieves messages, and many that retrieve messages at once. They all finish in bounded
// time with every message they posted themselves, picker receives every key notice and
// the coalesced mouse notices (never more than the moves) the hook sends for them, and
// afterwards the hook and picker still work.
//   test_others.exe                the test
//   test_others.exe loadfree       child: nbmsg.dll loaded and freed kLoads times
//   test_others.exe pump           child: kPumpMoves + kPumpKeys messages to itself
#include "e2e.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "../../nbmsg/nbmsg.h"

static const int kLoads = 200;
static const int kMovesPerLoad = 20;
static const int kKeysPerLoad = 5;
static const int kPumpers = 8;
static const int kPumpMoves = 1500;
static const int kPumpKeys = 500;
static const int kPumpBatch = 100;
static const DWORD kChildrenMs = 60000;  // all children together, with the hook installed
static const DWORD kNoticesMs = 120000;  // picker working off the notices they caused

// ---- children ---------------------------------------------------------------------------
static int g_moves, g_keys;  // what the child's window received

static LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE) ++g_moves;
    if (message == WM_KEYDOWN) ++g_keys;
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND MakeCountingWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "OthersCounting";
    RegisterClassA(&wc);
    // Hidden: posted messages reach it all the same, and the hook sees them retrieved.
    return CreateWindowExA(0, "OthersCounting", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, wc.hInstance,
                           NULL);
}

static void RetrieveAll()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// Moves and key-downs interleaved, all to our own window.
static void PostMix(HWND window, int moves, int keys)
{
    for (int m = 0, k = 0; m < moves || k < keys;) {
        if (m < moves) PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(m % 50, m % 40)), ++m;
        if (k < keys && (k * moves <= m * keys || m >= moves))
            PostMessageA(window, WM_KEYDOWN, 'A', 1), ++k;
    }
}

// Exit code: 0, or 1 when a message went missing, 2 when the library could not be
// loaded; the true unloads are printed.
static int LoadFreeChild()
{
    const std::string path = BinPath("nbmsg.dll");
    // The library is loaded here before any message is retrieved: the hook then only
    // borrows our reference, and each FreeLibrary really unloads it (process detach).
    HWND window = MakeCountingWindow();
    int unloads = 0, missing = 0;
    for (int i = 0; i < kLoads; ++i) {
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module) return 2;
        g_moves = g_keys = 0;
        PostMix(window, kMovesPerLoad, kKeysPerLoad);
        RetrieveAll();
        if (g_moves != kMovesPerLoad || g_keys != kKeysPerLoad) ++missing;
        FreeLibrary(module);
        if (!GetModuleHandleA("nbmsg.dll")) ++unloads;
    }
    printf("   child: %d loads, %d of them unloaded again, %d with messages missing\n", kLoads,
           unloads, missing);
    fflush(stdout);
    return missing ? 1 : 0;
}

static int PumpChild()
{
    HWND window = MakeCountingWindow();
    int posted = 0;
    while (posted < kPumpMoves + kPumpKeys) {
        const int moves = kPumpBatch * kPumpMoves / (kPumpMoves + kPumpKeys);
        PostMix(window, moves, kPumpBatch - moves);
        posted += kPumpBatch;
        RetrieveAll();
    }
    return g_moves == kPumpMoves && g_keys == kPumpKeys ? 0 : 1;
}

// ---- the test ---------------------------------------------------------------------------
static HANDLE LaunchChild(const char* mode)
{
    return LaunchProcess(BinPath("test_others.exe").c_str(), mode, NULL);
}

// Waits for the children, pumping; gives the milliseconds taken, or kChildrenMs + 1.
static DWORD WaitChildren(HANDLE* children, int n, DWORD* codes)
{
    const DWORD start = GetTickCount();
    bool all = false;
    while (!all && GetTickCount() - start <= kChildrenMs) {
        all = true;
        for (int i = 0; i < n; ++i)
            if (children[i] && WaitForSingleObject(children[i], 0) == WAIT_TIMEOUT) all = false;
        if (!all) PumpFor(10);
    }
    const DWORD took = GetTickCount() - start;
    for (int i = 0; i < n; ++i) {
        codes[i] = static_cast<DWORD>(-1);
        if (!children[i]) continue;
        if (WaitForSingleObject(children[i], 0) == WAIT_TIMEOUT)
            TerminateProcess(children[i], 99);
        else
            GetExitCodeProcess(children[i], &codes[i]);
        CloseHandle(children[i]);
    }
    return all ? took : kChildrenMs + 1;
}

static DWORD RunPumpers(DWORD* codes)
{
    HANDLE children[kPumpers];
    for (int i = 0; i < kPumpers; ++i)
        children[i] = LaunchChild("pump");
    return WaitChildren(children, kPumpers, codes);
}

static bool Answers(const Picker& p)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(p.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// Waits until picker's main window has retrieved the key notices, one per key-down, and
// some mouse notice: moves retrieved between two of picker's frames give one between them.
static bool WaitNotices(int keys)
{
    return WaitUntil(
        [&] { return ProbeCount(WM_PROBE_MOUSE) >= 1 && ProbeCount(WM_PROBE_KEY) >= keys; },
        kNoticesMs);
}

static bool MouseNoticesCoalesced(int moves)
{
    return ProbeCount(WM_PROBE_MOUSE) >= 1 && ProbeCount(WM_PROBE_MOUSE) <= moves;
}

// One mouse move retrieved here reaches picker as one notice, once the last of the
// others' moves has been drawn.
static void CheckHookWorks(HWND own, const char* when)
{
    PumpFor(300);
    ProbeReset();
    PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    ok(WaitUntil([] { return ProbeCount(WM_PROBE_MOUSE) >= 1; }, 3000),
       "%s: a mouse move here gave picker no notice", when);
    PumpFor(200);
    ok(ProbeCount(WM_PROBE_MOUSE) == 1, "%s: one mouse move gave %d notices", when,
       ProbeCount(WM_PROBE_MOUSE));
}

static void CheckLoadFree(const Picker& p, HWND own)
{
    TestSection("a program loads and frees nbmsg.dll while it retrieves messages");
    ProbeReset();
    HANDLE child = LaunchChild("loadfree");
    ok(child != NULL, "the child could not be started");
    DWORD code = static_cast<DWORD>(-1);
    const DWORD took = WaitChildren(&child, 1, &code);
    ok(took <= kChildrenMs && code == 0,
       "the child: expected exit code 0 within %lu ms, got %ld "
       "after %lu ms",
       kChildrenMs, static_cast<long>(code), took);
    const int mouse = kLoads * kMovesPerLoad, keys = kLoads * kKeysPerLoad;
    WaitNotices(keys);
    PumpFor(200);
    ok(MouseNoticesCoalesced(mouse) && ProbeCount(WM_PROBE_KEY) == keys,
       "picker retrieved %d mouse and %d key notices for the child, expected 1 to %d and %d",
       ProbeCount(WM_PROBE_MOUSE), ProbeCount(WM_PROBE_KEY), mouse, keys);
    ok(Answers(p), "picker does not answer after the loads");
    CheckHookWorks(own, "after the loads");
}

static void CheckManyPumpers(const Picker& p, HWND own, DWORD alone)
{
    TestSection("many programs retrieve messages at once");
    ProbeReset();
    DWORD codes[kPumpers];
    const DWORD took = RunPumpers(codes);
    printf("   %d programs with picker's hook: %lu ms (%lu ms without)\n", kPumpers, took, alone);
    ok(took <= kChildrenMs, "the programs did not all finish within %lu ms", kChildrenMs);
    for (int i = 0; i < kPumpers; ++i)
        ok(codes[i] == 0, "program %d: expected exit code 0 (every message received), got %ld", i,
           static_cast<long>(codes[i]));
    const int mouse = kPumpers * kPumpMoves, keys = kPumpers * kPumpKeys;
    const DWORD start = GetTickCount();
    WaitNotices(keys);
    PumpFor(200);
    printf("   picker worked off their notices %lu ms after they ended (%d mouse notices for "
           "%d moves)\n",
           GetTickCount() - start, ProbeCount(WM_PROBE_MOUSE), mouse);
    ok(MouseNoticesCoalesced(mouse) && ProbeCount(WM_PROBE_KEY) == keys,
       "picker retrieved %d mouse and %d key notices for them, expected 1 to %d and %d",
       ProbeCount(WM_PROBE_MOUSE), ProbeCount(WM_PROBE_KEY), mouse, keys);
    ok(Answers(p), "picker does not answer after them");
    CheckHookWorks(own, "after them");
}

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "loadfree") == 0) return LoadFreeChild();
    if (argc > 1 && strcmp(argv[1], "pump") == 0) return PumpChild();

    ResetSettings();
    // The probe's own hook is there in both runs, so the difference is picker's hook.
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    TestSection("the programs without picker");
    DWORD codes[kPumpers];
    const DWORD alone = RunPumpers(codes);
    for (int i = 0; i < kPumpers; ++i)
        ok(codes[i] == 0, "program %d alone: expected exit code 0, got %ld", i,
           static_cast<long>(codes[i]));

    HWND own = CreateTestWindow(100, 100, 200, 150, RGB(90, 30, 160));
    MoveCursor(200, 175);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    CheckLoadFree(p, own);
    CheckManyPumpers(p, own, alone);
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected exit code 0, got %d", code);
    return TestFinish();
}
