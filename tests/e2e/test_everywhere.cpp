// The cursor over a window whose program retrieves no messages, where the hook never
// runs: only the system's cursor event tells picker of the move. Wine raises none of its
// own, so this test raises it the way Wine delivers one, from a thread started for it.
// The magnifier and the tip follow after the event and not before; a move that the hook
// and the event both report draws at most two frames (the second owed by the clock), and
// the settle frame after it.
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
        FillHalves(dc, rc, kLeft, kRight);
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

// The window's two halves; the cursor rests on g_half.
struct Half {
    POINT at;
    COLORREF colour;
};
static const Half kHalves[2] = {{kOnLeft, kLeft}, {kOnRight, kRight}};
static int g_half;

// Moves the cursor onto the window's other half, checks that nothing follows before the
// cursor event and that follows(spot, colour) holds after it. A message of picker's own
// (from the taskbar, say) can wake it into a frame that follows the cursor without any
// report: such a try tells nothing, and the next goes back the other way.
template <class Shows, class Follows>
static void FollowsOnlyAfterEvent(const char* what, Shows shows, Follows follows)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const Half& from = kHalves[g_half];
        const Half& to = kHalves[1 - g_half];
        g_half = 1 - g_half;
        // The settle frame of the last report first: drawn after the cursor moved, it would
        // follow the cursor without a report.
        Sleep(400);
        if (!PlaceCursor(to.at.x, to.at.y, CursorQuiet)) {
            ok(false, "the cursor could not be put on the window's other half");
            return;
        }
        // Retrieving nothing here, so the hook has nothing of ours to report.
        Sleep(500);
        if (!shows(from.colour) || shows(to.colour)) {
            printf("try %d: %s followed before any report; once more the other way\n", attempt,
                   what);
            continue;
        }
        RaiseCursorEvent();
        ok(follows(to.at, to.colour), "after the cursor event %s did not show %s at %s", what,
           HashText(to.colour).c_str(), CoordinatesOf(to.at).c_str());
        return;
    }
    ok(false, "before any report %s followed in every try: the test cannot tell the event's part",
       what);
}

// ---- the checks -------------------------------------------------------------------------
static void CheckMagnifierFollows(const Picker& p, HWND live)
{
    TestSection("the magnifier over a window that retrieves nothing");
    ok(PlaceCursor(kOnLive.x, kOnLive.y), "the cursor could not be put on our window");
    ok(NudgeUntil(live, [&] { return MagnifierShows(p, kOnLive, kLive); }),
       "over our own window the magnifier did not follow: \"%s\"", Coordinates(p).c_str());

    // Leaving our window leaves moves queued on this thread, which the hook reports once
    // they are retrieved: they go before the magnifier is watched.
    ok(PlaceCursor(kOnRight.x, kOnRight.y, CursorQuiet),
       "the cursor could not be put on the window");
    PumpFor(300);
    RaiseCursorEvent();
    ok(WaitUntil([&] { return SwatchShows(p, kRight); }, 3000),
       "the magnifier did not come onto the window");

    g_half = 1;
    FollowsOnlyAfterEvent(
        "the magnifier", [&](COLORREF c) { return SwatchShows(p, c); },
        [&](POINT at, COLORREF c) {
            const bool shown =
                WaitUntil([&] { return SwatchShows(p, c); }, 3000) && MagnifierShows(p, at, c);
            if (!shown) printf("the magnifier: \"%s\"\n", Coordinates(p).c_str());
            return shown;
        });
}

// Frames the probe counts within ms, pumping.
static int FramesWithin(DWORD ms)
{
    const int before = ProbeCount(WM_PROBE_FRAME);
    PumpFor(ms);
    return ProbeCount(WM_PROBE_FRAME) - before;
}

// A move reported by the event alone draws one frame, and one reported by both at most two
// (the second report comes within a period: its frame is owed); each is followed by the
// settle frame, and then by nothing.
static void CheckFramesPerMove(const Picker& p, HWND live)
{
    TestSection("a move reported by the hook and the event draws at most two frames");
    const int kMoves = 20;
    // The view's top left corner shows the window's colour, enlarged.
    ProbeWatchFrames(GetDlgItem(p.magnifier, IDC_MAG_VIEW), POINT{3, 3});
    PumpFor(400);
    ProbeReset();
    RaiseCursorEvent();
    const int early = FramesWithin(150);
    const int settle = FramesWithin(300);
    const int after = FramesWithin(300);
    ok(ProbeCount(WM_PROBE_MOUSE) == 1 && early == 1 && settle == 1 && after == 0,
       "the event alone: expected 1 notice, 1 frame, the settle frame and then none; got %d, %d, "
       "%d and %d",
       ProbeCount(WM_PROBE_MOUSE), early, settle, after);

    int notices = 0, frames = 0, movesWithMore = 0, unsettled = 0;
    for (int i = 0; i < kMoves; ++i) {
        ProbeReset();
        HANDLE event = StartCursorEvent();
        Nudge(live);
        if (event) WaitForSingleObject(event, 5000);
        if (event) CloseHandle(event);
        PumpFor(150);
        const int moveFrames = ProbeCount(WM_PROBE_FRAME);  // since the reset, Nudge's pump too
        const int settleFrames = FramesWithin(300);
        notices += ProbeCount(WM_PROBE_MOUSE);
        frames += moveFrames;
        if (moveFrames < 1 || moveFrames > 2) ++movesWithMore;
        if (settleFrames != 1) ++unsettled;
    }
    printf("%d moves reported by both: %d notices, %d frames before the settle frames\n", kMoves,
           notices, frames);

    ProbeWatchFrames(NULL, POINT{0, 0});
    ok(notices >= kMoves && notices <= 2 * kMoves,
       "%d moves reported by both: expected %d to %d notices, got %d", kMoves, kMoves, 2 * kMoves,
       notices);
    ok(movesWithMore == 0, "%d of %d moves reported by both drew other than 1 or 2 frames (%d)",
       movesWithMore, kMoves, frames);
    ok(unsettled == 0, "%d of %d moves were not followed by exactly one settle frame", unsettled,
       kMoves);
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
    const Half& here = kHalves[g_half];
    ok(WaitUntil([&] { return TipShows(*p, here.at, here.colour); }, 3000),
       "after the cursor event the tip did not show %s beside the cursor: %s",
       HashText(here.colour).c_str(), TipState(*p));

    FollowsOnlyAfterEvent(
        "the tip", [&](COLORREF c) { return TipHolds(*p, c); },
        [&](POINT at, COLORREF c) {
            const bool shown = WaitUntil([&] { return TipShows(*p, at, c); }, 3000);
            if (!shown) printf("the tip: %s\n", TipState(*p));
            return shown;
        });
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
    CheckFramesPerMove(p, live);
    CheckTipFollows(&p);

    SetEvent(g_resume);
    WaitForSingleObject(hung, 5000);
    CloseHandle(hung);
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    return TestFinish();
}
