// picker killed while another program keeps nbmsg.dll mapped: its hook owner stays
// recorded in the shared section, and the next picker must still capture, switch modes
// and exit cleanly. Wine keeps calling the killed picker's hook inside the next one's: a
// message must still give one notice, not two, and one run of the frame clock. An owner
// that ends with a mouse notice on its way leaves the pending mark set: the next owner's
// first move must post at once.
#include "e2e.h"
#include "peimage.h"

#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <cstring>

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

// Key notices are not coalesced: each WM_KEYDOWN one notice, however many hooks of ours
// Wine calls for it.
static int KeyNoticesFor(HWND own, int keys)
{
    PumpFor(300);
    ProbeReset();
    for (int i = 0; i < keys; ++i)
        PostMessageA(own, WM_KEYDOWN, VK_F24, 0);
    WaitUntil([&] { return ProbeCount(WM_PROBE_KEY) >= keys; }, 3000);
    PumpFor(300);  // a notice more, if any, comes meanwhile
    return ProbeCount(WM_PROBE_KEY);
}

// Live windows follow the cursor: a move over our window shows the live one.
static bool ShowsAfterMove(HWND window, int x)
{
    PlaceCursor(x, 150);
    return WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, 3000);
}

// Wine calls the killed picker's hook inside ours on picker's own thread too: run twice for
// one retrieval, the frame clock would owe a frame after each frame it draws, and picker
// would draw at the display's rate for ever.
static void CheckRestsWhenNothingMoves(const Picker& p, HWND own)
{
    ProbeWatchFrames(GetDlgItem(p.magnifier, IDC_MAG_VIEW), POINT{3, 3});
    ProbeReset();
    ok(NudgeUntil(own, [] { return ProbeCount(WM_PROBE_FRAME) > 0; }),
       "a move over our window: the probe saw no frame of the magnifier");
    PumpFor(400);  // the settle frame
    ProbeReset();
    PumpFor(1000);
    const int frames = ProbeCount(WM_PROBE_FRAME);
    ok(frames == 0,
       "after the crash, nothing moving for 1 s after the settle frame: expected no frame, "
       "got %d",
       frames);
    ProbeWatchFrames(NULL, POINT{0, 0});
}

// ---- the pending mark ------------------------------------------------------------------

// Owners of this program's own: each counts the mouse notices it retrieves.
static UINT g_mouseNotice;
static int g_ownerNotices;

static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_mouseNotice) ++g_ownerNotices;
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND MakeOwner()
{
    static bool registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "E2ECrashOwner";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "E2ECrashOwner", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
}

struct Library {
    HookFn setMyHook;
    HookFn clearMyHook;
    volatile LONG* mark;
};

// The mark left by an owner that ended with its notice on its way must not hold back the
// next owner's first notice until it is 250 ms old: setMyHook clears it. Here nothing
// draws a frame and no window goes live, so nothing else clears it: while the mark is set
// and younger than its life no program may post, and the next owner hears of no move.
// Which of the two a move gives shows only when this thread retrieved it (and so ran the
// hook) before the mark was 250 ms old; the ticks come from the clock the claims read, so
// that needs no margin. A takeover slower than that (a busy machine) cannot tell.
struct FirstMove {
    DWORD age;    // the mark's once the move was retrieved
    int notices;  // the next owner retrieved while the mark was younger than its life
};

static FirstMove FirstMoveAfterTakeover(LONG pending, HWND own)
{
    const int before = g_ownerNotices;
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpNow();
    FirstMove move = {GetTickCount() - static_cast<DWORD>(pending), 0};
    // Our hook posts to our owner at once; another program's move that claimed the mark
    // just before ours posts a moment later.
    while (g_ownerNotices == before && GetTickCount() - static_cast<DWORD>(pending) < 250) {
        Sleep(1);
        PumpNow();
    }
    move.notices = g_ownerNotices - before;
    return move;
}

// Says whether the attempt could tell; checks it when it could.
static bool CheckFirstMove(const FirstMove& move, const char* what)
{
    printf("%s: the mark was %lu ms old when the next owner's first move was retrieved\n", what,
           move.age);
    if (move.age >= 250) return false;
    ok(move.notices == 1,
       "%s: expected the next owner's first move to give 1 notice at once, got %d", what,
       move.notices);
    return true;
}

// Claims the mark with a move to our window, after every earlier mark is past its life: a
// notice goes to the current owner, and the mark stays set until a frame of that owner.
static LONG ClaimMark(const Library& lib, HWND own)
{
    PumpFor(300);
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpNow();
    return *lib.mark;
}

// An owner of this program that ends without clearMyHook while its notice is on its way.
// Cheap, so tried again when the machine was too busy to tell: never after a failure.
static void CheckOwnerEndedWithNoticePending(const Library& lib, HWND own)
{
    TestSection("an owner that ended with its notice on its way: the next one's first move");
    bool told = false;
    DWORD lastAge = 0;
    for (int attempt = 0; attempt < 3 && !told; ++attempt) {
        HWND ended = MakeOwner(), next = MakeOwner();
        ok(lib.setMyHook(ended) == 1, "setMyHook with this program's first owner: expected 1");
        const LONG pending = ClaimMark(lib, own);
        ok(pending != 0, "a move with the first owner recorded: expected the mark set, got 0");
        DestroyWindow(ended);
        ok(lib.setMyHook(next) == 1, "setMyHook over an owner whose window is gone: expected 1");
        const FirstMove move = FirstMoveAfterTakeover(pending, own);
        told = CheckFirstMove(move, "an owner ended");
        lastAge = move.age;
        ok(lib.clearMyHook(next) != 0, "clearMyHook with this program's owner: expected non-zero");
        DestroyWindow(next);
    }
    if (!told)
        skip("3 takeovers took until the mark was past its 250 ms life (the last %lu ms)", lastAge);
}

// A paused picker retrieves its notices and draws no frame, so the mark stays set; killed
// then, it leaves the mark to the next owner, this program, whose setMyHook must clear it.
// This stands for the killed picker's clear, which the frame clock's test of a killed
// picker cannot show: its next picker starts later than the mark's life, and going live
// clears the mark too.
static void CheckKilledWithNoticePending(const Library& lib, HWND own)
{
    TestSection("a picker killed with its notice on its way: the next owner's first move");
    Picker last;
    if (!StartPicker(&last)) {
        ok(false, "the picker to kill did not start");
        return;
    }
    SendCommand(&last, IDM_PAUSE_CAPTURE);
    HWND dead = last.main, next = MakeOwner();
    const LONG pending = ClaimMark(lib, own);
    ok(pending != 0, "a move with a paused picker: expected the mark set, got 0");
    const DWORD killed = GetTickCount();
    KillPicker(&last);
    // The killed owner's record counts for as long as its window lives.
    ok(WaitUntil([&] { return !IsWindow(dead); }, 3000), "the killed picker's window stays");
    ok(lib.setMyHook(next) == 1, "setMyHook after the kill: expected 1");
    printf("the kill and the takeover took %lu ms\n", GetTickCount() - killed);
    const FirstMove move = FirstMoveAfterTakeover(pending, own);
    if (!CheckFirstMove(move, "a picker killed"))
        skip("the kill and the takeover took until the mark was past its 250 ms life (%lu ms)",
             move.age);
    ok(lib.clearMyHook(next) != 0, "clearMyHook with this program's owner: expected non-zero");
    DestroyWindow(next);
}

int main()
{
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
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
    Library lib = {};
    lib.setMyHook = (HookFn)(void*)GetProcAddress(module, "setMyHook");
    lib.clearMyHook = (HookFn)(void*)GetProcAddress(module, "clearMyHook");
    lib.mark = PendingMarkIn(module);
    if (!lib.setMyHook || !lib.clearMyHook || !lib.mark) {
        ok(false, "nbmsg.dll, its exports or its shared section could not be found here");
        KillPicker(&first);
        return TestFinish();
    }
    ok(NoticesForOneMove(own) == 1, "the first picker did not capture");
    int n = KeyNoticesFor(own, 3);
    ok(n == 3, "before the crash: expected 3 key notices for 3 keys, got %d", n);

    TestSection("picker killed without its shutdown");
    HWND deadOwner = first.main;
    KillPicker(&first);
    ok(!IsWindow(deadOwner), "the killed picker's main window is still there");

    TestSection("the next picker captures, one notice per message");
    Picker next;
    if (!StartPicker(&next)) {
        ok(false, "the next picker did not start");
        FreeLibrary(module);
        return TestFinish();
    }
    n = NoticesForOneMove(own);
    ok(n == 1, "after the crash: expected 1 notice per move, got %d", n);
    n = KeyNoticesFor(own, 3);
    ok(n == 3, "after the crash: expected 3 key notices for 3 keys, got %d", n);
    ok(ShowsAfterMove(next.snapper, 120), "the snapper did not follow the cursor");

    TestSection("the next picker switches modes");
    SendCommand(&next, IDM_SHOW_MAGNIFIER);
    ok(ShowsAfterMove(next.magnifier, 160), "the magnifier did not show in magnifier mode");
    CheckRestsWhenNothingMoves(next, own);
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
    ok(lib.setMyHook(own) == 1, "after picker's exit the owner record must be free");
    ok(lib.clearMyHook(own) != 0, "clearMyHook here: expected non-zero");

    CheckOwnerEndedWithNoticePending(lib, own);
    CheckKilledWithNoticePending(lib, own);

    ProbeStop();
    FreeLibrary(module);
    DestroyWindow(own);
    return TestFinish();
}
