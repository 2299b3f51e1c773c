// picker killed while another program keeps nbmsg.dll mapped: its hook owner stays
// recorded in the shared section, and the next picker must still capture, switch modes
// and exit cleanly.
#include "e2e.h"

#include "../../picker/resource.h"

#include <cstdio>

typedef int(__cdecl* HookFn)(HWND);

static int NoticesForOneMove(HWND own)
{
    // Moves the system made of its own when windows came and went go first.
    PumpFor(300);
    ProbeReset();
    ResetTestWindowCounts();
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpFor(400);
    return ProbeCount(WM_PROBE_MOUSE);
}

// Live windows follow the cursor: a move over our window shows the live one.
static bool ShowsAfterMove(HWND window, int x)
{
    PlaceCursor(x, 150);
    return WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, 3000);
}

int main()
{
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    HWND own = CreateTestWindow(50, 50, 300, 200, RGB(30, 160, 90));
    ok(ProbeStart(NULL), "the probe hook could not be installed");

    Picker first;
    if (!StartPicker(&first)) {
        ok(false, "the first picker did not start");
        return TestFinish();
    }
    // Loaded while picker runs: this process makes no windows and keeps the shared
    // section alive past picker's end.
    HMODULE module = LoadLibraryA(BinPath("nbmsg.dll").c_str());
    HookFn setMyHook = (HookFn)(void*)GetProcAddress(module, "setMyHook");
    HookFn clearMyHook = (HookFn)(void*)GetProcAddress(module, "clearMyHook");
    ok(setMyHook && clearMyHook, "nbmsg.dll or its exports could not be loaded here");
    ok(NoticesForOneMove(own) == 1, "the first picker did not capture");

    TestSection("picker killed without its shutdown");
    HWND deadOwner = first.main;
    KillPicker(&first);
    ok(!IsWindow(deadOwner), "the killed picker's main window is still there");

    TestSection("the next picker captures");
    Picker next;
    if (!StartPicker(&next)) {
        ok(false, "the next picker did not start");
        FreeLibrary(module);
        return TestFinish();
    }
    int n = NoticesForOneMove(own);
    ok(n == 1, "after the crash: expected 1 notice per move, got %d", n);
    ok(ShowsAfterMove(next.snapper, 120), "the snapper did not follow the cursor");

    TestSection("the next picker switches modes");
    SendCommand(&next, IDM_SHOW_MAGNIFIER);
    ok(ShowsAfterMove(next.magnifier, 160), "the magnifier did not show in magnifier mode");
    PumpFor(200);
    ok(!IsWindowVisible(next.snapper), "the snapper stayed shown in magnifier mode");
    SendCommand(&next, IDM_PAUSE_CAPTURE);
    PlaceCursor(140, 160);
    PumpFor(400);
    ok(!IsWindowVisible(next.magnifier), "the magnifier stayed shown while paused");
    n = NoticesForOneMove(own);
    ok(n == 1, "paused, the hook stays installed: expected 1 notice per move, got %d", n);
    SendCommand(&next, IDM_CAPTURE_COLOR);
    // Over the colour it showed last the hidden tip stays hidden: a new one brings it back.
    SetTestWindowColour(own, RGB(200, 60, 30));
    ok(ShowsAfterMove(next.snapper, 200), "the snapper did not come back");

    TestSection("the next picker exits cleanly and clears its record");
    int code = ExitPicker(&next);
    ok(code == 0, "Exit: expected 0, got %d", code);
    ok(NoticesForOneMove(own) == 0, "notices after picker's exit");
    if (setMyHook && clearMyHook) {
        ok(setMyHook(own) == 1, "after picker's exit the owner record must be free");
        ok(clearMyHook(own) != 0, "clearMyHook here: expected non-zero");
    }
    ProbeStop();
    FreeLibrary(module);
    DestroyWindow(own);
    return TestFinish();
}
