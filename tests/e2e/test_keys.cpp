// The global key commands seen from another process: keys sent with SendInput to a
// window of ours in the foreground move the cursor, copy the colour text, change the
// magnifier's zoom and pause, and our window still gets every key.
#include "e2e.h"

#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

static const COLORREF kOrange = RGB(255, 128, 0);
static const char kKnownText[] = "left by the test";

// Every key the commands look at, and the main keyboard's plus.
static const WORD kWatchedKeys[] = {VK_SHIFT,    VK_CONTROL, VK_UP,      VK_DOWN,
                                    VK_LEFT,     VK_RIGHT,   VK_SPACE,   VK_ADD,
                                    VK_SUBTRACT, VK_ESCAPE,  VK_OEM_PLUS};

static HWND g_own;  // our test window, in the foreground
static int g_keyDownsSent;
static WORD g_held[8];  // the keys of the chord being held, in the order pressed
static int g_heldCount;

static void SendKey(WORD vk, bool up)
{
    SendKeyEvent(vk, up);
    if (!up) ++g_keyDownsSent;
}

static POINT CursorNow()
{
    POINT pt = {-1, -1};
    GetCursorPos(&pt);
    return pt;
}

// A warp answers with X motion events that the window under the cursor may handle late,
// putting back an earlier position for a moment: a position counts once it has held for
// longer than that.
static bool CursorSettlesAt(POINT expected, DWORD timeoutMs)
{
    DWORD heldSince = 0;
    bool holding = false;
    return WaitUntil(
        [&] {
            POINT now = CursorNow();
            if (now.x != expected.x || now.y != expected.y) {
                holding = false;
                return false;
            }
            if (!holding) heldSince = GetTickCount();
            holding = true;
            return GetTickCount() - heldSince >= 250;
        },
        timeoutMs);
}

// Wine keeps the "pressed since the last call" bit for the whole desktop: one read here
// keeps a press of an earlier chord from counting in the next one.
static void ClearPressedBits()
{
    PumpFor(100);
    for (WORD vk : kWatchedKeys)
        GetAsyncKeyState(vk);
}

// Waits until picker's main window has retrieved `notices` key notices and is back in
// its message loop: it then takes in a mouse notice that our own WM_MOUSEMOVE makes the
// hook send after them. Mouse notices are coalesced (one on its way at a time, none while
// moves come faster than the display, and a paused picker lets the next go only after
// 250 ms), so the move is made again, every 40 ms, until one comes.
static bool KeyNoticesHandled(int notices)
{
    bool arrived = WaitUntil([&] { return ProbeCount(WM_PROBE_KEY) >= notices; }, 3000);
    const int mouseBefore = ProbeCount(WM_PROBE_MOUSE);
    DWORD lastMove = GetTickCount() - 1000;
    bool back = WaitUntil(
        [&] {
            if (GetTickCount() - lastMove >= 40) {
                PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
                lastMove = GetTickCount();
            }
            return ProbeCount(WM_PROBE_MOUSE) > mouseBefore;
        },
        3000);
    return arrived && back;
}

// Presses the keys in order and keeps them down until picker has handled the last
// key-down. Presses are spaced beyond Wine's 50 ms key-state cache of each process, so
// that picker's next poll sees each new key.
static bool HoldChord(std::initializer_list<WORD> keys)
{
    ClearPressedBits();
    ProbeReset();
    g_heldCount = 0;
    bool handled = true;
    for (WORD vk : keys) {
        if (g_heldCount == static_cast<int>(sizeof(g_held) / sizeof(g_held[0]))) break;
        if (g_heldCount) PumpFor(100);
        SendKey(vk, false);
        g_held[g_heldCount++] = vk;
        handled = KeyNoticesHandled(g_heldCount) && handled;
    }
    return handled;
}

static void ReleaseChord()
{
    while (g_heldCount)
        SendKey(g_held[--g_heldCount], true);
    PumpFor(100);
}

// ---- the clipboard ---------------------------------------------------------------------

static std::string ZoomLabel(const Picker& p)
{
    return WindowText(GetDlgItem(p.magnifier, IDC_MAG_ZOOM));
}

// ---- the sections ----------------------------------------------------------------------
struct MoveCase {
    const char* name;
    POINT start;
    std::initializer_list<WORD> keys;  // in the order pressed
    POINT expected;
};

static void CheckCursorMoves()
{
    TestSection("Shift with an arrow key");
    const MoveCase cases[] = {
        {"Shift+Right", {500, 300}, {VK_SHIFT, VK_RIGHT}, {501, 300}},
        {"Shift+Down", {500, 300}, {VK_SHIFT, VK_DOWN}, {500, 301}},
        {"Shift+Left", {500, 300}, {VK_SHIFT, VK_LEFT}, {499, 300}},
        {"Shift+Up", {500, 300}, {VK_SHIFT, VK_UP}, {500, 299}},
        {"Shift+Up at row 0", {500, 0}, {VK_SHIFT, VK_UP}, {500, 0}},
        {"Shift+Left at column 0", {0, 300}, {VK_SHIFT, VK_LEFT}, {0, 300}},
        {"Shift+Down at the last row", {500, 767}, {VK_SHIFT, VK_DOWN}, {500, 767}},
        {"Shift+Right at the last column", {1023, 300}, {VK_SHIFT, VK_RIGHT}, {1023, 300}},
        // Shift last: its key-down is the one notice that finds both arrows held.
        {"Shift+Up with Shift+Left", {500, 300}, {VK_UP, VK_LEFT, VK_SHIFT}, {500, 299}},
    };
    for (const MoveCase& c : cases) {
        if (!PlaceCursor(c.start.x, c.start.y)) {
            ok(false, "%s: the cursor could not be put at (%ld, %ld)", c.name, c.start.x,
               c.start.y);
            continue;
        }
        bool handled = HoldChord(c.keys);
        ok(handled, "%s: picker did not handle the key notices", c.name);
        bool settled = CursorSettlesAt(c.expected, 1500);
        POINT seen = CursorNow();
        ReleaseChord();
        ok(settled, "%s from (%ld, %ld): expected the cursor at (%ld, %ld), got (%ld, %ld)", c.name,
           c.start.x, c.start.y, c.expected.x, c.expected.y, seen.x, seen.y);
    }
}

// ---- a move shows at once ----------------------------------------------------------------
// A window of a thread of our own, under the cursor, that can be held: it then retrieves
// nothing and takes in no X event while picker moves the cursor over it, as a busy program
// would. Under Wine that holds back its report of the new spot, so the desktop program's
// late report of the spot before the warp is always the last one.
static const RECT kBusyRect = {620, 420, 770, 520};
static HANDLE g_busyKnock, g_busyHeld, g_busyGo;

static DWORD WINAPI BusyMain(LPVOID ready)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = "E2EBusyWindow";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, wc.lpszClassName, "",
                        WS_POPUP, kBusyRect.left, kBusyRect.top, kBusyRect.right - kBusyRect.left,
                        kBusyRect.bottom - kBusyRect.top, NULL, NULL, NULL, NULL);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetEvent(static_cast<HANDLE>(ready));
    for (;;) {
        if (MsgWaitForMultipleObjects(1, &g_busyKnock, FALSE, INFINITE, QS_ALLINPUT) ==
            WAIT_OBJECT_0) {
            SetEvent(g_busyHeld);
            WaitForSingleObject(g_busyGo, INFINITE);
            continue;
        }
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

static bool StartBusyWindow()
{
    g_busyKnock = CreateEventA(NULL, FALSE, FALSE, NULL);
    g_busyHeld = CreateEventA(NULL, FALSE, FALSE, NULL);
    g_busyGo = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, BusyMain, ready, 0, NULL);
    const bool started = thread && WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0;
    CloseHandle(ready);
    if (thread) CloseHandle(thread);
    PumpFor(200);
    return started;
}

static bool HoldBusyWindow()
{
    ResetEvent(g_busyGo);
    SetEvent(g_busyKnock);
    return WaitForSingleObject(g_busyHeld, 3000) == WAIT_OBJECT_0;
}

static void ReleaseBusyWindow()
{
    SetEvent(g_busyGo);
}

static double NowMs()
{
    LARGE_INTEGER now, rate;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&rate);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(rate.QuadPart);
}

static std::string CoordinatesOf(POINT at)
{
    char text[32];
    wsprintfA(text, "X=%d, Y=%d", static_cast<int>(at.x), static_cast<int>(at.y));
    return text;
}

// The settle frame comes 250 ms after the last notice (240 with its allowance), and the
// key's notice comes after the press: a move that only the settle frame shows appears 240
// ms after the press at the soonest, however loaded the machine. A move drawn by its own
// frame showed 15 to 25 ms after the press here, idle and on two processors with three
// busy loops and two other tests beside it; 200 ms leaves that eight times over, for a
// machine where each of the few processes on the way may wait longer for a processor.
static const double kShownWithinMs = 200;
// The busy window is let go after that, so that its own report of the move (the last one
// then) cannot mend what picker did not.
static const double kHeldMs = 210;
static const double kWatchedMs = 400;

struct ShownCase {
    const char* name;
    WORD vk;
    POINT step;
};

static void CheckMovesShownAtOnce(const Picker& p, bool overBusy)
{
    TestSection(overBusy ? "Shift with an arrow key over a busy program: the new spot shows at once"
                         : "Shift with an arrow key over our window: the new spot shows at once");
    const ShownCase cases[] = {
        {"Shift+Right", VK_RIGHT, {1, 0}}, {"Shift+Down", VK_DOWN, {0, 1}},
        {"Shift+Left", VK_LEFT, {-1, 0}},  {"Shift+Up", VK_UP, {0, -1}},
        {"Shift+Right", VK_RIGHT, {1, 0}}, {"Shift+Right", VK_RIGHT, {1, 0}},
    };
    HWND xy = GetDlgItem(p.magnifier, IDC_MAG_XY);
    POINT at = overBusy ? POINT{690, 470} : POINT{450, 250};
    if (!PlaceCursor(at.x, at.y)) {
        ok(false, "the cursor could not be put at (%ld, %ld)", at.x, at.y);
        return;
    }
    const bool started = NudgeUntil(g_own, [&] { return WindowText(xy) == CoordinatesOf(at); });
    ok(started, "before the moves: expected the coordinates \"%s\", got \"%s\"",
       CoordinatesOf(at).c_str(), WindowText(xy).c_str());
    // Picker moves the cursor from here on.
    ReleaseCursor();
    for (const ShownCase& c : cases) {
        const POINT to = {at.x + c.step.x, at.y + c.step.y};
        ClearPressedBits();
        ProbeReset();
        SendKey(VK_SHIFT, false);
        const bool shift = WaitUntil([] { return ProbeCount(WM_PROBE_KEY) >= 1; }, 3000);
        // Beyond Wine's key-state cache, and no move of ours: only picker's own frames show.
        Sleep(100);
        const bool held = overBusy && HoldBusyWindow();
        const double start = NowMs();
        SendKey(c.vk, false);
        bool releasing = held;
        double shownMs = -1;
        std::string atDeadline;
        for (double now = 0; now < kWatchedMs; now = NowMs() - start) {
            PumpNow();
            if (releasing && now >= kHeldMs) {
                ReleaseBusyWindow();
                releasing = false;
            }
            const std::string text = WindowText(xy);
            if (shownMs < 0 && text == CoordinatesOf(to)) shownMs = now;
            if (now < kShownWithinMs) atDeadline = text;
            Sleep(1);
        }
        if (releasing) ReleaseBusyWindow();
        const bool settled = CursorSettlesAt(to, 1500);
        const POINT seen = CursorNow();
        SendKey(c.vk, true);
        SendKey(VK_SHIFT, true);
        ok(shift && ProbeCount(WM_PROBE_KEY) >= 2,
           "%s from (%ld, %ld): picker did not get the keys", c.name, at.x, at.y);
        ok(!overBusy || held, "%s: the busy window's thread could not be held", c.name);
        printf("%s from (%ld, %ld): the coordinates showed the new spot after %.0f ms\n", c.name,
               at.x, at.y, shownMs);
        ok(shownMs >= 0 && shownMs <= kShownWithinMs,
           "%s from (%ld, %ld): expected \"%s\" within %.0f ms of the press, got \"%s\" then "
           "(the new spot after %.0f ms)",
           c.name, at.x, at.y, CoordinatesOf(to).c_str(), kShownWithinMs, atDeadline.c_str(),
           shownMs);
        ok(settled, "%s from (%ld, %ld): expected the cursor to stay at (%ld, %ld), got (%ld, %ld)",
           c.name, at.x, at.y, to.x, to.y, seen.x, seen.y);
        at = seen;
        PumpFor(100);
    }
}

struct CopyCase {
    int command;  // the colour form chosen first
    const char* expected;
};

static void CheckCopy(Picker& p, HWND own)
{
    TestSection("Shift+Space copies the colour text");
    const CopyCase cases[] = {
        {IDM_RGB_HASH, "#FF8000"},
        {IDM_RGB_HEX, "RGB(ff, 80, 00)"},
        {IDM_RGB_DECIMAL, "RGB(255, 128, 00)"},
    };
    for (const CopyCase& c : cases) {
        SendCommand(&p, c.command);
        PlaceCursor(400, 300);
        COLORREF under = ScreenPixel(400, 300);
        ok(under == kOrange, "%s: the pixel under the cursor is 0x%06lx, not our orange",
           c.expected, under);
        ok(PutClipboardText(own, kKnownText), "%s: could not put a text on the clipboard",
           c.expected);
        ok(HoldChord({VK_SHIFT, VK_SPACE}), "%s: picker did not handle the key notices",
           c.expected);
        ClipboardText clip;
        WaitUntil(
            [&] {
                clip = ReadClipboard();
                return clip.opened && clip.text != kKnownText;
            },
            2000);
        ReleaseChord();
        ok(clip.present && clip.terminated && clip.text == c.expected,
           "expected \"%s\" with a terminating zero as CF_TEXT, got %s\"%s\"%s", c.expected,
           clip.present ? "" : "no CF_TEXT ", clip.text.c_str(),
           clip.terminated ? "" : " without a terminator");
    }
    SendCommand(&p, IDM_RGB_HASH);

    TestSection("Shift+Space while another process holds the clipboard open");
    PlaceCursor(400, 300);
    ok(PutClipboardText(own, kKnownText), "could not put a text on the clipboard");
    if (!OpenClipboardSoon(own)) {
        ok(false, "this process could not open the clipboard (error %lu)", GetLastError());
        return;
    }
    bool handled = HoldChord({VK_SHIFT, VK_SPACE});
    ok(handled, "with the clipboard held open picker was not back in its message loop within 3 s");
    ReleaseChord();
    CloseClipboard();
    // A copy retried once the clipboard is free would show up now.
    PumpFor(500);
    ClipboardText clip = ReadClipboard();
    ok(clip.text == kKnownText, "with the clipboard held: expected \"%s\" kept, got \"%s\"",
       kKnownText, clip.text.c_str());
}

struct ZoomCase {
    const char* name;
    std::initializer_list<WORD> keys;
    const char* expected;  // the magnifier's label afterwards
};

static void CheckZoom(const Picker& p)
{
    TestSection("Ctrl with the keypad plus and minus");
    std::string label = ZoomLabel(p);
    ok(label == "1:15", "a stored zoom of 15: expected the label 1:15, got %s", label.c_str());
    const ZoomCase cases[] = {
        {"Ctrl+plus from 15", {VK_CONTROL, VK_ADD}, "1:16"},
        {"Ctrl+plus from 16", {VK_CONTROL, VK_ADD}, "1:16"},
        {"Ctrl+minus from 17", {VK_CONTROL, VK_SUBTRACT}, "1:16"},
        {"Ctrl+minus from 16", {VK_CONTROL, VK_SUBTRACT}, "1:15"},
        {"Ctrl+minus from 15", {VK_CONTROL, VK_SUBTRACT}, "1:14"},
        {"Ctrl with the main keyboard's plus", {VK_CONTROL, VK_OEM_PLUS}, "1:14"},
        {"Shift+Ctrl+keypad plus", {VK_SHIFT, VK_CONTROL, VK_ADD}, "1:14"},
    };
    for (const ZoomCase& c : cases) {
        ok(HoldChord(c.keys), "%s: picker did not handle the key notices", c.name);
        label = ZoomLabel(p);
        ReleaseChord();
        ok(label == c.expected, "%s: expected the label %s, got %s", c.name, c.expected,
           label.c_str());
    }
}

static void CheckPause(Picker& p, HWND own)
{
    TestSection("Esc pauses");
    // The snapper is the live window that shows at once over our colour.
    SendCommand(&p, IDM_CAPTURE_COLOR);
    PlaceCursor(420, 320);
    PlaceCursor(400, 300);
    bool shown = WaitUntil([&] { return IsWindowVisible(p.snapper) != 0; }, 3000);
    ok(shown, "precondition: the snapper did not show while capturing");
    // The tip shows without taking the keyboard from the application under it.
    PumpFor(300);
    ok(GetForegroundWindow() == own,
       "after the snapper showed the foreground is %p, not our window",
       (void*)GetForegroundWindow());
    if (GetForegroundWindow() != own) {
        SetForegroundWindow(own);
        WaitUntil([&] { return GetForegroundWindow() == own; }, 2000);
    }

    ok(HoldChord({VK_ESCAPE}), "Esc: picker did not handle the key notice");
    ReleaseChord();
    ok(WaitTrayLook(TrayBlack), "after Esc: expected the black icon, the tray shows %s",
       TrayLookName(GetTrayLook()));
    // The idle windows are hidden at the next message picker retrieves.
    PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    bool hidden = WaitUntil(
        [&] { return !IsWindowVisible(p.snapper) && !IsWindowVisible(p.magnifier); }, 3000);
    ok(hidden, "after Esc: the snapper is %s, the magnifier %s",
       IsWindowVisible(p.snapper) ? "visible" : "hidden",
       IsWindowVisible(p.magnifier) ? "visible" : "hidden");

    TestSection("no key command while paused");
    PlaceCursor(500, 300);
    ok(HoldChord({VK_SHIFT, VK_RIGHT}), "paused Shift+Right: picker did not answer");
    bool stayed = CursorSettlesAt({500, 300}, 1500);
    POINT seen = CursorNow();
    ReleaseChord();
    ok(stayed, "paused Shift+Right moved the cursor to (%ld, %ld)", seen.x, seen.y);

    PutClipboardText(own, kKnownText);
    PlaceCursor(400, 300);
    ok(HoldChord({VK_SHIFT, VK_SPACE}), "paused Shift+Space: picker did not answer");
    ReleaseChord();
    ClipboardText clip = ReadClipboard();
    ok(clip.text == kKnownText, "paused Shift+Space: expected \"%s\" kept, got \"%s\"", kKnownText,
       clip.text.c_str());

    ok(HoldChord({VK_CONTROL, VK_ADD}), "paused Ctrl+plus: picker did not answer");
    ReleaseChord();
    std::string label = ZoomLabel(p);
    ok(label == "1:14", "paused Ctrl+plus: expected the label 1:14 kept, got %s", label.c_str());
}

int main()
{
    ResetSettings();
    SetSettingDword(SETTING_ZOOM, 15);
    HWND own = CreateTestWindow(200, 150, 600, 450, kOrange);
    g_own = own;
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    ok(WaitTrayLook(TrayColour), "at start-up the tray shows %s", TrayLookName(GetTrayLook()));
    if (GetForegroundWindow() != own) SetForegroundWindow(own);
    ok(GetForegroundWindow() == own, "precondition: our window is not in the foreground");
    ResetTestWindowCounts();
    g_keyDownsSent = 0;

    CheckCursorMoves();
    ok(StartBusyWindow(), "the busy window could not be made");
    CheckMovesShownAtOnce(p, true);
    CheckMovesShownAtOnce(p, false);
    CheckCopy(p, own);
    CheckZoom(p);
    CheckPause(p, own);

    TestSection("the focused window gets every key");
    PumpFor(200);
    ok(GetForegroundWindow() == own, "our window lost the foreground to %p",
       (void*)GetForegroundWindow());
    ok(TestWindowReceived(WM_KEYDOWN) == g_keyDownsSent,
       "expected %d WM_KEYDOWN at our window, got %d", g_keyDownsSent,
       TestWindowReceived(WM_KEYDOWN));

    TestSection("the zoom value is stored at exit");
    int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    DWORD type = 0, zoom = 0;
    ok(GetSetting(SETTING_ZOOM, &type, &zoom) && zoom == 14, "stored zoom: expected 14, got %ld",
       static_cast<long>(zoom));
    ProbeStop();
    return TestFinish();
}
