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

// Wine warps the X pointer only when the position it has recorded changes, and a late
// motion event can leave it recording the target while the pointer is elsewhere: going
// through a neighbouring point first makes the warp real.
static bool PlaceCursor(int x, int y)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        MoveCursor(x < 512 ? x + 8 : x - 8, y < 384 ? y + 8 : y - 8);
        if (MoveCursor(x, y) && CursorSettlesAt({x, y}, 1500)) return true;
    }
    return false;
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
// its message loop: it then retrieves a mouse notice that our own WM_MOUSEMOVE makes the
// hook post after them. An answered sent message would prove less, for Wine's clipboard
// calls wait on other threads and answer sent messages meanwhile. Mouse notices are
// coalesced (one on its way at a time, and a paused picker lets the next go only after
// 250 ms), so the move is made again until one comes.
static bool KeyNoticesHandled(int notices)
{
    bool arrived = WaitUntil([&] { return ProbeCount(WM_PROBE_KEY) >= notices; }, 3000);
    const int mouseBefore = ProbeCount(WM_PROBE_MOUSE);
    bool back = WaitUntil(
        [&] {
            PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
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
    if (!OpenClipboard(own)) {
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
