// The cursor over a window whose program retrieves no messages, where the hook never
// runs: only the system's cursor event tells picker of the move. Wine raises none of its
// own, so this test raises it the way Wine delivers one, from a thread started for it.
// The magnifier and the tip follow after the event and not before; a move that the hook
// and the event both report draws one frame.
#include "e2e.h"

#include "../../nbmsg/resource.h"

#include <cstdio>

static const COLORREF kLeft = RGB(200, 60, 30);
static const COLORREF kRight = RGB(40, 90, 210);
static const COLORREF kLive = RGB(30, 160, 90);
static const RECT kHung = {300, 150, 700, 450};  // left half kLeft, right half kRight
static const POINT kOnLeft = {400, 300}, kOnRight = {600, 350}, kOnLive = {120, 580};

// ---- a window whose thread stops retrieving messages ------------------------------------
static HANDLE g_resume;  // set: the thread retrieves messages again and ends

static LRESULT CALLBACK HungProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT rc;
        GetClientRect(window, &rc);
        const LONG middle = rc.right / 2;
        HBRUSH left = CreateSolidBrush(kLeft), right = CreateSolidBrush(kRight);
        RECT half = {0, 0, middle, rc.bottom};
        FillRect(dc, &half, left);
        half = {middle, 0, rc.right, rc.bottom};
        FillRect(dc, &half, right);
        DeleteObject(left);
        DeleteObject(right);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static DWORD WINAPI HungThreadMain(LPVOID ready)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HungProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "E2EHungWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE,
                                  kHung.left, kHung.top, kHung.right - kHung.left,
                                  kHung.bottom - kHung.top, NULL, NULL, wc.hInstance, NULL);
    UpdateWindow(window);
    // Shown on the screen before the thread stops.
    WaitUntil([] {
        return ScreenPixel(kOnLeft.x, kOnLeft.y) == kLeft &&
               ScreenPixel(kOnRight.x, kOnRight.y) == kRight;
    });
    SetEvent(static_cast<HANDLE>(ready));
    WaitForSingleObject(g_resume, INFINITE);
    DestroyWindow(window);
    return 0;
}

// ---- the system's part ------------------------------------------------------------------
static DWORD WINAPI RaiseCursorEventMain(LPVOID)
{
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, GetDesktopWindow(), OBJID_CURSOR, CHILDID_SELF);
    return 0;
}

static HANDLE StartCursorEvent()
{
    return CreateThread(NULL, 0, RaiseCursorEventMain, NULL, 0, NULL);
}

static void RaiseCursorEvent()
{
    HANDLE thread = StartCursorEvent();
    if (thread) WaitForSingleObject(thread, 5000);
    if (thread) CloseHandle(thread);
}

// The cursor moved where no window of this thread is, and held there, retrieving nothing
// here that could give the hook a move to report. A warp answered late by X can put the
// earlier position back for a moment: the new one must hold a while, and a retry goes
// through a neighbouring point, since Wine warps only when its recorded position changes.
static bool PlaceCursorQuietly(POINT at)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            SetCursorPos(at.x + 3, at.y);
            Sleep(30);
        }
        SetCursorPos(at.x, at.y);
        const DWORD start = GetTickCount();
        int steady = 0;
        while (steady < 50 && GetTickCount() - start < 2000) {
            POINT now;
            steady = GetCursorPos(&now) && now.x == at.x && now.y == at.y ? steady + 1 : 0;
            Sleep(5);
        }
        if (steady >= 50) return true;
    }
    return false;
}

// ---- what picker shows ------------------------------------------------------------------
static std::string Coordinates(const Picker& p)
{
    return WindowText(GetDlgItem(p.magnifier, IDC_MAG_XY));
}

static std::string CoordinatesOf(POINT at)
{
    char text[32];
    wsprintfA(text, "X=%d, Y=%d", static_cast<int>(at.x), static_cast<int>(at.y));
    return text;
}

static std::string HashText(COLORREF c)
{
    char text[16];
    wsprintfA(text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Read from the screen: a message sent to picker (WM_GETTEXT) wakes its thread, and under
// Wine a woken thread retrieves something and draws a frame, which would follow the cursor
// without any report.
static bool SwatchShows(const Picker& p, COLORREF colour)
{
    const Shot swatch = GrabControl(GetDlgItem(p.magnifier, IDC_MAG_SWATCH));
    return swatch.w > 0 && swatch.At(swatch.w / 2, swatch.h / 2) == colour;
}

static bool MagnifierShows(const Picker& p, POINT at, COLORREF colour)
{
    return SwatchShows(p, colour) && Coordinates(p) == CoordinatesOf(at) &&
           WindowText(GetDlgItem(p.magnifier, IDC_MAG_RGB)) == HashText(colour);
}

static bool TipHolds(const Picker& p, COLORREF colour)
{
    const ScreenGrab grab = GrabScreenArea(SnapperRect(p));
    for (COLORREF c : grab.pixels)
        if (c == colour) return true;
    return false;
}

// Shown, with the colour in its swatch, and beside the cursor: the placement keeps it
// within a cursor's size of the spot, inside the screen.
static bool TipShows(const Picker& p, POINT at, COLORREF colour)
{
    if (!IsWindowVisible(p.snapper)) return false;
    const RECT tip = SnapperRect(p);
    const LONG reach = 2 * GetSystemMetrics(SM_CXCURSOR);
    const bool beside = tip.left <= at.x + reach && tip.right >= at.x - reach &&
                        tip.top <= at.y + reach && tip.bottom >= at.y - reach;
    return beside && TipHolds(p, colour);
}

// ---- the checks -------------------------------------------------------------------------
static void CheckMagnifierFollows(const Picker& p, HWND live)
{
    TestSection("the magnifier over a window that retrieves nothing");
    ok(MoveCursor(kOnLive.x, kOnLive.y), "the cursor could not be put on our window");
    ok(NudgeUntil(live, [&] { return MagnifierShows(p, kOnLive, kLive); }),
       "over our own window the magnifier did not follow: \"%s\"", Coordinates(p).c_str());

    // Leaving our window leaves moves queued on this thread, which the hook reports once
    // they are retrieved: they go before the magnifier is watched.
    ok(PlaceCursorQuietly(kOnRight), "the cursor could not be put on the window");
    PumpFor(300);
    RaiseCursorEvent();
    ok(WaitUntil([&] { return SwatchShows(p, kRight); }, 3000),
       "the magnifier did not come onto the window");

    ok(PlaceCursorQuietly(kOnLeft), "the cursor could not be put on the window's other half");
    PumpFor(500);
    ok(SwatchShows(p, kRight) && !SwatchShows(p, kLeft),
       "before any report the magnifier followed: the test cannot tell the event's part");

    RaiseCursorEvent();
    // The swatch first, before any message to picker.
    const bool follows =
        WaitUntil([&] { return SwatchShows(p, kLeft); }, 3000) && MagnifierShows(p, kOnLeft, kLeft);
    ok(follows, "after the cursor event: expected %s and %s, got \"%s\" and \"%s\"",
       CoordinatesOf(kOnLeft).c_str(), HashText(kLeft).c_str(), Coordinates(p).c_str(),
       WindowText(GetDlgItem(p.magnifier, IDC_MAG_RGB)).c_str());
}

// Each move reported by both draws one frame; each move reported by the event alone, one.
static void CheckOneFramePerMove(const Picker& p, HWND live)
{
    TestSection("a move reported by the hook and the event draws one frame");
    const int kMoves = 20;
    // The view's top left corner shows the window's colour, enlarged.
    ProbeWatchFrames(GetDlgItem(p.magnifier, IDC_MAG_VIEW), POINT{3, 3});
    PumpFor(200);
    ProbeReset();
    RaiseCursorEvent();
    PumpFor(300);
    ok(ProbeCount(WM_PROBE_MOUSE) == 1 && ProbeCount(WM_PROBE_FRAME) == 1,
       "the event alone: expected 1 notice and 1 frame, got %d and %d", ProbeCount(WM_PROBE_MOUSE),
       ProbeCount(WM_PROBE_FRAME));

    int notices = 0, frames = 0, movesWithMore = 0;
    for (int i = 0; i < kMoves; ++i) {
        ProbeReset();
        HANDLE event = StartCursorEvent();
        Nudge(live);
        if (event) WaitForSingleObject(event, 5000);
        if (event) CloseHandle(event);
        PumpFor(200);
        notices += ProbeCount(WM_PROBE_MOUSE);
        frames += ProbeCount(WM_PROBE_FRAME);
        if (ProbeCount(WM_PROBE_FRAME) != 1) ++movesWithMore;
    }
    printf("%d moves reported by both: %d notices, %d frames\n", kMoves, notices, frames);

    ProbeWatchFrames(NULL, POINT{0, 0});
    ok(notices == 2 * kMoves, "%d moves reported by both: expected %d notices, got %d", kMoves,
       2 * kMoves, notices);
    ok(movesWithMore == 0, "%d of %d moves reported by both drew other than one frame (%d frames)",
       movesWithMore, kMoves, frames);
}

static const char* TipState(const Picker& p)
{
    static char text[160];
    const RECT tip = SnapperRect(p);
    POINT cursor = {};
    GetCursorPos(&cursor);
    wsprintfA(text, "%s at (%ld, %ld)-(%ld, %ld), cursor at (%ld, %ld)",
              IsWindowVisible(p.snapper) ? "shown" : "hidden", tip.left, tip.top, tip.right,
              tip.bottom, cursor.x, cursor.y);
    return text;
}

static void CheckTipFollows(Picker* p)
{
    TestSection("the tip over a window that retrieves nothing");
    // The command is a sent message, which under Wine wakes picker into a frame of its own:
    // only the move after it tells the event's part.
    SendCommand(p, IDM_CAPTURE_COLOR);
    RaiseCursorEvent();
    ok(WaitUntil([&] { return TipShows(*p, kOnLeft, kLeft); }, 3000),
       "after the cursor event the tip did not show %s beside the cursor: %s",
       HashText(kLeft).c_str(), TipState(*p));

    ok(PlaceCursorQuietly(kOnRight), "the cursor could not be put on the window's other half");
    Sleep(500);
    ok(!TipHolds(*p, kRight), "before any report the tip showed the new colour already");
    RaiseCursorEvent();
    ok(WaitUntil([&] { return TipShows(*p, kOnRight, kRight); }, 3000),
       "after the cursor event the tip did not show %s beside the cursor: %s",
       HashText(kRight).c_str(), TipState(*p));
}

int main()
{
    ResetSettings();
    HWND live = CreateTestWindow(50, 520, 200, 140, kLive);
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    g_resume = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE hung = CreateThread(NULL, 0, HungThreadMain, ready, 0, NULL);
    ok(WaitForSingleObject(ready, 10000) == WAIT_OBJECT_0, "the window did not show its colours");
    CloseHandle(ready);

    CheckMagnifierFollows(p, live);
    CheckOneFramePerMove(p, live);
    CheckTipFollows(&p);

    SetEvent(g_resume);
    WaitForSingleObject(hung, 5000);
    CloseHandle(hung);
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    return TestFinish();
}
