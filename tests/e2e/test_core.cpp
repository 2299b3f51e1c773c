// picker's start-up, single instance, tray icon looks, mode commands, the hook around
// the tray menu, and the ways it ends, seen from another process.
#include "e2e.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

// Spelled out here, as are the main window's names below: what the user and other programs
// see must not change with a header.
static const char kTipCapturing[] = "Nebro Color Picker";
static const char kTipPaused[] = "Capture Paused";

// Mouse notices that reach picker's main window when this process retrieves one
// WM_MOUSEMOVE.
// A paused picker draws no frame that would let the next move post: a notice that an
// earlier move (the cursor over the tray, say) left on its way holds this one back until it
// counts as lost, 250 ms on.
static int NoticesForOneMove(HWND own)
{
    PumpFor(250);
    ProbeReset();
    PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PumpFor(400);
    return ProbeCount(WM_PROBE_MOUSE);
}

static HWND FindMenuWindow()
{
    HWND menu = FindWindowA("#32768", NULL);
    return menu && IsWindowVisible(menu) ? menu : NULL;
}

// The menu's marks as drawn on screen, one character per item from the top ('1' marked),
// for Capture Color, Show Magnifier, Pause capture, the three formats, Keep last setting,
// Show cursor, About and Exit. Another process cannot read picker's menu, but it can see
// the menu window: each item is a band of dark text rows, its mark left of the text.
static std::string ReadMenuMarks(HWND menu)
{
    RECT r;
    GetWindowRect(menu, &r);
    HDC screen = GetDC(NULL);
    auto dark = [&](LONG x, LONG y) {
        COLORREF c = GetPixel(screen, x, y);
        return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
    };
    const LONG markLeft = r.left + 2, textLeft = r.left + 20;
    std::string marks;
    int bandRows = 0;  // separators are lines of a row or two, items bands of text
    bool marked = false;
    for (LONG y = r.top + 2; y < r.bottom - 2; ++y) {
        bool text = false;
        for (LONG x = textLeft; x < r.right - 4 && !text; ++x)
            text = dark(x, y);
        if (text) {
            if (bandRows++ == 0) marked = false;
            for (LONG x = markLeft; x < textLeft - 2 && !marked; ++x)
                marked = dark(x, y);
        } else {
            if (bandRows >= 5) marks += marked ? '1' : '0';
            bandRows = 0;
        }
    }
    ReleaseDC(NULL, screen);
    return marks;
}

// Opens the tray menu, reads its marks and closes it again.
static std::string MenuMarks(Picker& p)
{
    MoveCursor(600, 500);
    PostMessageA(p.main, WM_TRAYNOTIFY, 0, WM_RBUTTONDOWN);
    HWND menu = NULL;
    if (!WaitUntil([&] { return (menu = FindMenuWindow()) != NULL; })) return "no menu";
    PumpFor(300);
    std::string marks = ReadMenuMarks(menu);
    SetForegroundWindow(menu);
    PressKey(VK_ESCAPE);
    WaitUntil([&] { return FindMenuWindow() == NULL; });
    PumpFor(100);
    return marks;
}

static void CheckMenuMarks(Picker& p)
{
    TestSection("menu marks");
    struct Step {
        int command;
        const char* marks;
    } steps[] = {
        {0, "0100011000"},  // as started: magnifier, #RGB, keep last setting
        {IDM_CAPTURE_COLOR, "1000011000"},
        {IDM_PAUSE_CAPTURE, "0010011000"},
        {IDM_SHOW_MAGNIFIER, "0100011000"},
        {IDM_RGB_HEX, "0101001000"},
        {IDM_RGB_DECIMAL, "0100101000"},
        {IDM_RGB_HASH, "0100011000"},
        {IDM_KEEP_LAST_SETTING, "0100010000"},
        {IDM_SHOW_CURSOR, "0100010100"},
        {IDM_KEEP_LAST_SETTING, "0100011100"},
        {IDM_SHOW_CURSOR, "0100011000"},
    };
    for (const Step& step : steps) {
        if (step.command) SendCommand(&p, step.command);
        std::string seen = MenuMarks(p);
        ok(seen == step.marks, "after command %d: expected marks %s, got %s", step.command,
           step.marks, seen.c_str());
    }
}

static void CheckTaskbarCreated(Picker& p)
{
    TestSection("taskbar created anew");
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    const int modes[] = {IDM_PAUSE_CAPTURE, IDM_SHOW_MAGNIFIER};
    for (int mode : modes) {
        SendCommand(&p, mode);
        TrayLook look = mode == IDM_PAUSE_CAPTURE ? TrayBlack : TrayColour;
        WaitTrayLook(look);
        // What a new taskbar knows: no icon of ours.
        NOTIFYICONDATAA nid = {};
        nid.cbSize = 88;
        nid.hWnd = p.main;
        Shell_NotifyIconA(NIM_DELETE, &nid);
        ok(WaitTrayLook(TrayAbsent), "the icon could not be removed for the test");
        PostMessageA(p.main, taskbarCreated, 0, 0);
        ok(WaitTrayLook(look), "after TaskbarCreated: expected %s, the tray shows %s",
           TrayLookName(look), TrayLookName(GetTrayLook()));
    }
}

static void CheckMainWindow(const Picker& p)
{
    TestSection("main window");
    char cls[64] = "", title[64] = "";
    GetClassNameA(p.main, cls, sizeof(cls));
    GetWindowTextA(p.main, title, sizeof(title));
    ok(strcmp(cls, "Nebro_ClrPicker") == 0, "class: expected Nebro_ClrPicker, got %s", cls);
    ok(strcmp(title, "Nebro_Color_Picker") == 0, "title: expected Nebro_Color_Picker, got %s",
       title);
    LONG style = GetWindowLongA(p.main, GWL_STYLE), exStyle = GetWindowLongA(p.main, GWL_EXSTYLE);
    ok(((DWORD)style & ~WS_CLIPSIBLINGS & 0xFFFF0000) == (DWORD)(WS_POPUP | WS_VISIBLE),
       "style: expected 0x90000000, got 0x%08lx", style);
    ok(exStyle & WS_EX_TOOLWINDOW, "extended style 0x%08lx lacks WS_EX_TOOLWINDOW", exStyle);
    RECT r;
    GetWindowRect(p.main, &r);
    ok(r.right - r.left == 0 && r.bottom - r.top == 0, "size: expected 0 x 0, got %ld x %ld",
       r.right - r.left, r.bottom - r.top);

    ok(p.snapper != NULL, "picker has no snapper window");
    ok(p.magnifier != NULL, "picker has no magnifier window");
    ok(!IsWindowVisible(p.snapper) && !IsWindowVisible(p.magnifier),
       "the snapper and the magnifier start hidden");
    ok(WindowText(p.snapper) == "Color Snapper Window", "snapper title: got %s",
       WindowText(p.snapper).c_str());
}

static void CheckTrayLook(TrayLook look, const char* tip, const char* when)
{
    ok(WaitTrayLook(look), "%s: expected %s, the tray shows %s", when, TrayLookName(look),
       TrayLookName(GetTrayLook()));
    std::string seen = ReadTrayTip();
    ok(seen == tip, "%s: expected the tip \"%s\", got \"%s\"", when, tip, seen.c_str());
}

static void CheckSecondInstance(const Picker& p, HWND own)
{
    TestSection("second instance");
    int code = RunProcess(BinPath("picker.exe").c_str(), 15000);
    ok(code == 0, "the second picker: expected exit code 0, got %d", code);
    ok(IsWindow(p.main), "the first picker's main window is gone");
    ok(GetTrayLook() == TrayColour, "after the second start the tray shows %s",
       TrayLookName(GetTrayLook()));
    ok(NoticesForOneMove(own) == 1, "the first picker's hook no longer reports");
}

static void CheckModeCommands(Picker& p, HWND own)
{
    TestSection("mode commands");
    SendCommand(&p, IDM_PAUSE_CAPTURE);
    CheckTrayLook(TrayBlack, kTipPaused, "after Pause capture");
    const int paused = NoticesForOneMove(own);
    ok(paused == 1, "pause must keep the hook: expected 1 notice, got %d", paused);
    SendCommand(&p, IDM_CAPTURE_COLOR);
    CheckTrayLook(TrayColour, kTipCapturing, "after Capture Color");
    SendCommand(&p, IDM_PAUSE_CAPTURE);
    WaitTrayLook(TrayBlack);
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    CheckTrayLook(TrayColour, kTipCapturing, "after Show Magnifier");

    // Every tray callback answers 0, whatever the mouse message.
    const UINT others[] = {WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONDOWN, 0x1234};
    for (UINT m : others) {
        DWORD_PTR result = 99;
        SendMessageTimeoutA(p.main, WM_TRAYNOTIFY, 0, m, SMTO_NORMAL, 3000, &result);
        ok(result == 0, "WM_TRAYNOTIFY with 0x%x: expected 0, got %lu", m, (unsigned long)result);
    }
    // Unknown commands reach DefWindowProcA and change nothing.
    SendCommand(&p, 999);
    SendCommand(&p, 0xFFFF);
    ok(IsWindow(p.main) && GetTrayLook() == TrayColour, "unknown commands changed picker");
}

// A button press on the icon removes the hook while the menu is open and restores it
// afterwards, unless paused.
static void CheckTrayMenu(Picker& p, HWND own, UINT button, bool paused)
{
    const char* name = button == WM_LBUTTONDOWN ? "left" : "right";
    printf("-- tray menu, %s button%s\n", name, paused ? ", paused" : "");
    MoveCursor(600, 500);
    PostMessageA(p.main, WM_TRAYNOTIFY, 0, button);
    HWND menu = NULL;
    ok(WaitUntil([&] { return (menu = FindMenuWindow()) != NULL; }),
       "no menu window after a %s button press", name);
    if (!menu) return;
    RECT r;
    GetWindowRect(menu, &r);
    // With the taskbar at the bottom the menu opens left of and above the cursor.
    ok(r.right <= 601 && r.bottom <= 501 && r.right >= 590 && r.bottom >= 490,
       "menu at (%ld, %ld, %ld, %ld): expected its bottom-right corner at the cursor (600, 500)",
       r.left, r.top, r.right, r.bottom);
    int during = NoticesForOneMove(own);
    ok(during == 0, "while the menu is open: expected no notice, got %d", during);
    SetForegroundWindow(menu);
    PressKey(VK_ESCAPE);
    ok(WaitUntil([&] { return FindMenuWindow() == NULL; }), "Esc did not close the menu");
    PumpFor(200);
    int after = NoticesForOneMove(own);
    ok(after == (paused ? 0 : 1), "after the menu closed: expected %d notice, got %d",
       paused ? 0 : 1, after);
}

static void CheckEnds()
{
    const Ending endings[] = {EndByExit, EndByCloseMain};
    for (Ending how : endings) {
        TestSection(EndingName(how));
        Picker p;
        if (!StartPicker(&p)) {
            ok(false, "%s: picker did not start", EndingName(how));
            return;
        }
        ok(WaitTrayLook(TrayColour), "%s: the icon is not there after a start", EndingName(how));
        CheckPickerEnds(&p, how);
    }
}

int main()
{
    ResetSettings();
    HWND own = CreateTestWindow(100, 100, 200, 150, RGB(200, 30, 30));
    ok(ProbeStart(NULL), "the probe hook could not be installed");

    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    CheckMainWindow(p);
    TestSection("start-up with an empty registry");
    CheckTrayLook(TrayColour, kTipCapturing, "at start-up");
    int notices = NoticesForOneMove(own);
    ok(notices == 1, "one WM_MOUSEMOVE here: expected 1 notice at picker, got %d", notices);

    CheckSecondInstance(p, own);
    CheckMenuMarks(p);
    CheckModeCommands(p, own);
    CheckTaskbarCreated(p);
    CheckTrayMenu(p, own, WM_RBUTTONDOWN, false);
    CheckTrayMenu(p, own, WM_LBUTTONDOWN, false);
    SendCommand(&p, IDM_PAUSE_CAPTURE);
    CheckTrayMenu(p, own, WM_RBUTTONDOWN, true);
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    ok(NoticesForOneMove(own) == 1, "choosing a mode after a paused menu installs the hook");

    int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    CheckEnds();
    ProbeStop();
    return TestFinish();
}
