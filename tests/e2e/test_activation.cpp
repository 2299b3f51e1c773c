// No window of picker's is ever activated while the tip and the magnifier work: through
// colour changes, mode switches, a pause, a zoom, a top-most window of another program
// going away over them, and a drag of the tip. An activation would take the keyboard from
// the user's program (and under Wine load COM into picker). Watched two ways: the probe's
// CBT hook reports every activation of a window of picker's, and a thread polls the
// foreground window. The About dialog, which must be activated, shows that the watch sees.
// What each window answers a click with is asked directly.
#include "e2e.h"

#include <psapi.h>

#include "../../nbmsg/resource.h"

#include <cstdio>
#include <string>
#include <vector>

static const COLORREF kColours[] = {RGB(255, 128, 0), RGB(0, 128, 255), RGB(40, 160, 90),
                                    RGB(200, 60, 60)};
static const int kColourCount = sizeof(kColours) / sizeof(kColours[0]);

static DWORD g_pickerPid;
static HWND g_canvas;  // our window under the cursor, painted in the colours
static int g_nextColour;

// ---- the watch ----------------------------------------------------------------------------
static std::vector<HWND> g_activated;  // reported by the probe, in order

static LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PROBE_ACTIVATE) {
        g_activated.push_back(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct ForegroundWatch {
    HANDLE thread = NULL;
    volatile LONG stop = 0;
    volatile LONG hits = 0;     // samples that found a window of picker's in the foreground
    HWND volatile last = NULL;  // the last such window
};
static ForegroundWatch g_foreground;

static DWORD WINAPI ForegroundThread(LPVOID)
{
    while (!InterlockedCompareExchange(&g_foreground.stop, 0, 0)) {
        HWND window = GetForegroundWindow();
        DWORD pid = 0;
        if (window) GetWindowThreadProcessId(window, &pid);
        if (pid == g_pickerPid) {
            g_foreground.last = window;
            InterlockedIncrement(&g_foreground.hits);
        }
        Sleep(1);
    }
    return 0;
}

static std::string Describe(HWND window)
{
    char cls[64] = "", title[64] = "";
    GetClassNameA(window, cls, sizeof(cls));
    GetWindowTextA(window, title, sizeof(title));
    char text[160];
    snprintf(text, sizeof(text), "%p (\"%s\", \"%s\")", static_cast<void*>(window), cls, title);
    return text;
}

static void ResetWatch()
{
    PumpFor(100);
    g_activated.clear();
    InterlockedExchange(&g_foreground.hits, 0);
    g_foreground.last = NULL;
}

// Lets the reports of what has just happened come in, then checks that there were none.
static void CheckNothingActivated(const char* what)
{
    PumpFor(300);
    std::string seen;
    for (HWND w : g_activated)
        seen += " " + Describe(w);
    ok(g_activated.empty(), "%s: expected no window of picker's activated, got %d:%s", what,
       static_cast<int>(g_activated.size()), seen.c_str());
    const LONG hits = g_foreground.hits;
    ok(hits == 0, "%s: expected no window of picker's in the foreground, got %s in %ld samples",
       what, hits ? Describe(g_foreground.last).c_str() : "none", hits);
    ResetWatch();
}

// Whether picker has COM loaded: under Wine an activation loads it (for the input context).
static bool PickerHasCom(HANDLE process)
{
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(process, modules, sizeof(modules), &bytes)) return false;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        char name[MAX_PATH] = "";
        GetModuleBaseNameA(process, modules[i], name, sizeof(name));
        if (lstrcmpiA(name, "ole32.dll") == 0 || lstrcmpiA(name, "combase.dll") == 0) return true;
    }
    return false;
}

// ---- driving picker -----------------------------------------------------------------------
static POINT CanvasSpot()
{
    return POINT{250, 250};
}

// A new colour under the cursor, and picker told: until its live window shows it.
static bool ChangeColour(const Picker& p, bool magnifier)
{
    const COLORREF colour = kColours[g_nextColour++ % kColourCount];
    PaintSpot(g_canvas, CanvasSpot(), colour);
    HWND live = magnifier ? p.magnifier : p.snapper;
    return NudgeUntil(g_canvas, [&] {
        if (!IsWindowVisible(live)) return false;
        if (magnifier) return true;
        RECT tip = SnapperRect(p);
        return ScreenPixel(tip.left + 6, tip.top + 6) == colour;
    });
}

// A top-most window of ours over picker's live window, brought to the foreground and then
// destroyed: the system then activates another window, and none of picker's may be it.
static void ForegroundWindowGoes(const RECT& over, const char* what)
{
    HWND cover =
        CreateWindowExA(WS_EX_TOPMOST, "STATIC", "cover", WS_POPUP | WS_VISIBLE | WS_BORDER,
                        over.left - 10, over.top - 10, over.right - over.left + 20,
                        over.bottom - over.top + 20, NULL, NULL, GetModuleHandleA(NULL), NULL);
    SetForegroundWindow(cover);
    ok(WaitUntil([&] { return GetForegroundWindow() == cover; }, 3000),
       "%s: our window did not come to the foreground, %s is there", what,
       Describe(GetForegroundWindow()).c_str());
    PumpFor(100);
    DestroyWindow(cover);
    PumpFor(200);
    Nudge(g_canvas);
    // Where Windows would activate the next window of a program, Wine leaves none active.
    SetForegroundWindow(g_canvas);
}

static void PressCtrlWith(WORD vk)
{
    SendKeyEvent(VK_CONTROL, false);
    PumpFor(100);
    SendKeyEvent(vk, false);
    PumpFor(150);
    SendKeyEvent(vk, true);
    PumpFor(50);
    SendKeyEvent(VK_CONTROL, true);
    PumpFor(100);
}

static void SendMouse(POINT at, DWORD flags)
{
    INPUT in = MouseInputAt(at, flags);
    SendInput(1, &in, sizeof(in));
    PumpFor(60);
}

// Presses the button on the tip, moves by (dx, dy) in steps and lets go.
static void DragTip(const Picker& p, LONG dx, LONG dy)
{
    const RECT tip = SnapperRect(p);
    const POINT grip = {tip.left + 4, (tip.top + tip.bottom) / 2};
    PlaceCursor(grip.x, grip.y);
    ReleaseCursor();  // the drag moves it on purpose
    SendMouse(grip, MOUSEEVENTF_LEFTDOWN);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i)
        SendMouse(POINT{grip.x + dx * i / steps, grip.y + dy * i / steps}, 0);
    SendMouse(POINT{grip.x + dx, grip.y + dy}, MOUSEEVENTF_LEFTUP);
    PumpFor(200);
}

static HWND FindAbout(const Picker& p)
{
    HWND window = FindWindowOfProcess("#32770", "About", p.pid);
    return window && IsWindowVisible(window) ? window : NULL;
}

// ---- the cases ----------------------------------------------------------------------------
static void CheckTip(Picker& p)
{
    TestSection("the tip: colour changes, a foreground window going away, pause, a drag");
    for (int i = 0; i < 3; ++i)
        ok(ChangeColour(p, false), "colour change %d: the tip did not show it", i);
    CheckNothingActivated("colour changes with the tip");

    ForegroundWindowGoes(SnapperRect(p), "over the tip");
    ok(ChangeColour(p, false), "after our window went: the tip did not show the next colour");
    CheckNothingActivated("a top-most window of ours over the tip went away");

    SendCommand(&p, IDM_PAUSE_CAPTURE);
    ok(NudgeUntil(g_canvas, [&] { return !IsWindowVisible(p.snapper); }), "paused, the tip stays");
    SendCommand(&p, IDM_CAPTURE_COLOR);
    ok(ChangeColour(p, false), "capturing again: the tip did not show the colour");
    CheckNothingActivated("pause and capture again");

    const RECT before = SnapperRect(p);
    DragTip(p, 40, 30);
    const RECT after = SnapperRect(p);
    // Followed the button down to the right, whatever spot a late cursor report gave it.
    ok(after.left > before.left && after.top > before.top,
       "expected the tip dragged from (%ld, %ld) towards (%ld, %ld), got it at (%ld, %ld)",
       before.left, before.top, before.left + 40, before.top + 30, after.left, after.top);
    ok(GetForegroundWindow() == g_canvas,
       "after the drag: expected our window still in the foreground, got %s",
       Describe(GetForegroundWindow()).c_str());
    CheckNothingActivated("a drag of the tip");
    PlaceCursor(CanvasSpot().x, CanvasSpot().y);
    ok(ChangeColour(p, false), "after the drag: the tip did not show the next colour");
    CheckNothingActivated("the tip back beside the cursor");
}

static void CheckMagnifier(Picker& p)
{
    TestSection("the magnifier: mode switch, colour changes, zoom, a foreground window going away");
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    for (int i = 0; i < 3; ++i)
        ok(ChangeColour(p, true), "colour change %d: the magnifier did not show", i);
    CheckNothingActivated("the switch to the magnifier and its colour changes");

    HWND zoom = GetDlgItem(p.magnifier, IDC_MAG_ZOOM);
    const std::string before = WindowText(zoom);
    ProbeReset();
    PressCtrlWith(VK_ADD);
    ok(WaitUntil([&] { return WindowText(zoom) != before; }, 3000),
       "Ctrl+plus: expected the zoom label to change from \"%s\", it stayed (%d key notices, "
       "%s in the foreground)",
       before.c_str(), ProbeCount(WM_PROBE_KEY), Describe(GetForegroundWindow()).c_str());
    PressCtrlWith(VK_SUBTRACT);
    ok(WaitUntil([&] { return WindowText(zoom) == before; }, 3000),
       "Ctrl+minus: expected the zoom label back at \"%s\", got \"%s\"", before.c_str(),
       WindowText(zoom).c_str());
    CheckNothingActivated("zoom in and out");

    RECT magnifier;
    GetWindowRect(p.magnifier, &magnifier);
    ForegroundWindowGoes(magnifier, "over the magnifier");
    ok(ChangeColour(p, true), "after our window went: the magnifier did not show");
    CheckNothingActivated("a top-most window of ours over the magnifier went away");

    SendCommand(&p, IDM_CAPTURE_COLOR);
    ok(ChangeColour(p, false), "back to the tip: it did not show the colour");
    ForegroundWindowGoes(SnapperRect(p), "over the tip again");
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    ok(ChangeColour(p, true), "to the magnifier again: it did not show");
    CheckNothingActivated("switches back and forth");
}

// Picker's main window (of no size) right below our window that goes.
static void MainWindowBelowGoingWindow(const Picker& p, const char* what)
{
    SetWindowPos(p.main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ForegroundWindowGoes(RECT{300, 300, 400, 400}, what);
    CheckNothingActivated(what);
}

// Paused, nothing of picker's is shown but its main window.
static void CheckPaused(Picker& p)
{
    TestSection("paused: a foreground window going away with picker's main window below it");
    SendCommand(&p, IDM_PAUSE_CAPTURE);
    ok(NudgeUntil(g_canvas, [&] { return !IsWindowVisible(p.magnifier); }),
       "paused, the magnifier stays");
    MainWindowBelowGoingWindow(p, "paused, our window went away");
}

static BOOL CALLBACK AddWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Under Wine the thread's refusal of every activation hides what a window answers a click
// with; on Windows that answer is what keeps a click from activating it. Asked directly, for
// a press of each button, at the caption (where every press on the tip lands) and in the
// client area. A child passes the question to its dialog.
static void CheckMouseActivateAnswers(const Picker& p)
{
    TestSection("asked directly, every window of picker's that a click reaches refuses it");
    std::vector<HWND> windows = {p.snapper, p.magnifier};
    EnumChildWindows(p.magnifier, AddWindow, reinterpret_cast<LPARAM>(&windows));
    ok(windows.size() > 2, "expected the magnifier's controls, found none");
    // Wine's default answer for a left press on a caption is MA_NOACTIVATE already.
    const struct {
        UINT message;
        const char* name;
    } buttons[] = {{WM_LBUTTONDOWN, "left"}, {WM_RBUTTONDOWN, "right"}, {WM_MBUTTONDOWN, "middle"}};
    const struct {
        WORD code;
        const char* name;
    } hits[] = {{HTCAPTION, "caption"}, {HTCLIENT, "client area"}};
    for (HWND window : windows) {
        HWND top = GetAncestor(window, GA_ROOT);
        std::string wrong;
        for (const auto& button : buttons)
            for (const auto& hit : hits) {
                DWORD_PTR answer = 0;
                const LRESULT sent = SendMessageTimeoutA(
                    window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                    MAKELPARAM(hit.code, button.message), SMTO_NORMAL, 5000, &answer);
                if (sent && answer == MA_NOACTIVATE) continue;
                char seen[96];
                snprintf(seen, sizeof(seen), "%s%s on the %s: %s%lu", wrong.empty() ? "" : "; ",
                         button.name, hit.name, sent ? "" : "no answer ",
                         static_cast<unsigned long>(answer));
                wrong += seen;
            }
        ok(wrong.empty(),
           "WM_MOUSEACTIVATE to %s: expected MA_NOACTIVATE (%d) for every press, got %s",
           Describe(window).c_str(), MA_NOACTIVATE, wrong.c_str());
    }
}

static void CheckNoCom(const Picker& p)
{
    ok(!PickerHasCom(p.process), "expected picker without COM (ole32, combase) loaded, got it");
}

static HWND FindTrayMenu(const Picker& p)
{
    HWND menu = FindWindowOfProcess("#32768", NULL, p.pid);
    return menu && IsWindowVisible(menu) ? menu : NULL;
}

// The tray menu needs the main window in the foreground, to close when the user clicks
// elsewhere: that activation is the one that stays.
static void CheckTrayMenu(Picker& p)
{
    TestSection("the tray menu: the main window is activated while it is open");
    PostMessageA(p.main, WM_TRAYNOTIFY, 0, WM_RBUTTONDOWN);
    ok(WaitUntil([&] { return FindTrayMenu(p) != NULL; }), "the tray menu did not open");
    PumpFor(300);
    bool seen = false;
    for (HWND w : g_activated)
        if (w == p.main) seen = true;
    ok(seen && GetForegroundWindow() == p.main,
       "expected the main window activated and in the foreground for the menu, got %d reports "
       "and %s in the foreground",
       static_cast<int>(g_activated.size()), Describe(GetForegroundWindow()).c_str());
    PressKey(VK_ESCAPE);
    ok(WaitUntil([&] { return FindTrayMenu(p) == NULL; }), "Esc did not close the tray menu");
    SetForegroundWindow(g_canvas);
    ResetWatch();
    // Allowed for the menu alone: refused again once it has closed.
    MainWindowBelowGoingWindow(p, "after the tray menu, our window went away");
}

// The watch itself: the About dialog is activated, and it sees that. Its owner, the main
// window, is not activated when it ends (Wine brings a dialog's owner to the foreground then).
static void CheckAboutSeen(Picker& p)
{
    TestSection("the About dialog is activated, and the watch sees it; its owner is not");
    ResetWatch();
    PostMessageA(p.main, WM_COMMAND, IDM_ABOUT, 0);
    HWND about = NULL;
    WaitUntil([&] { return (about = FindAbout(p)) != NULL; });
    ok(about != NULL, "the About dialog did not open");
    PumpFor(300);
    bool seen = false;
    for (HWND w : g_activated)
        if (w == about) seen = true;
    ok(seen, "expected the About dialog %s reported activated, got %d reports",
       Describe(about).c_str(), static_cast<int>(g_activated.size()));
    ok(g_foreground.hits > 0, "expected the About dialog seen in the foreground, got %s",
       Describe(GetForegroundWindow()).c_str());
    if (about) PostMessageA(about, WM_COMMAND, IDOK, 0);
    ok(WaitUntil([&] { return FindAbout(p) == NULL; }), "the About dialog did not close");
    PumpFor(300);
    int mainReports = 0;
    for (HWND w : g_activated)
        if (w == p.main) ++mainReports;
    ok(mainReports == 0 && GetForegroundWindow() != p.main,
       "the About dialog closed: expected the main window not activated, got %d reports and %s "
       "in the foreground",
       mainReports, Describe(GetForegroundWindow()).c_str());
}

int main()
{
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    SetSettingDword(SETTING_RGB_FORMAT, 2);
    g_canvas = CreateTestWindow(100, 100, 400, 300, RGB(0, 0, 0));
    PlaceCursor(CanvasSpot().x, CanvasSpot().y);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = ListenerProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ActivationListener";
    RegisterClassA(&wc);
    HWND listener = CreateWindowExA(0, "ActivationListener", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                                    GetModuleHandleA(NULL), NULL);
    ok(ProbeStart(NULL), "the probe hook could not be installed");

    Picker p;
    if (!StartPicker(&p) || !p.snapper || !p.magnifier) {
        ok(false, "picker did not start with its tip and magnifier");
        KillPicker(&p);
        return TestFinish();
    }
    g_pickerPid = p.pid;
    ok(ProbeWatchActivations(listener, p.pid), "the activation watch could not be installed");
    g_foreground.thread = CreateThread(NULL, 0, ForegroundThread, NULL, 0, NULL);
    SetForegroundWindow(g_canvas);
    SendCommand(&p, IDM_CAPTURE_COLOR);
    ResetWatch();

    CheckMouseActivateAnswers(p);
    CheckTip(p);
    CheckMagnifier(p);
    CheckPaused(p);
    CheckNoCom(p);
    CheckTrayMenu(p);
    CheckAboutSeen(p);

    InterlockedExchange(&g_foreground.stop, 1);
    if (g_foreground.thread) WaitForSingleObject(g_foreground.thread, INFINITE);
    ExitPicker(&p);
    ProbeStop();
    return TestFinish();
}
