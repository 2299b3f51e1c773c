// picker's start-up, hidden main window, menu commands and shutdown.
#include <windows.h>

#include "about.h"
#include "keys.h"
#include "moderules.h"
#include "nbmsg.h"
#include "picker.h"
#include "resource.h"
#include "settings.h"
#include "tray.h"

PickerState g_app;

static const char kMainClass[] = "Nebro_ClrPicker";
static const char kMainTitle[] = "Nebro_Color_Picker";
static const char kTipCapturing[] = "Nebro Color Picker";
static const char kTipPaused[] = "Capture Paused";

// Registered messages are not constants, so the window procedure tests them before its
// switch. Numbers are the same in every process that registers the names.
static UINT g_mouseMessage;
static UINT g_keyMessage;
static UINT g_taskbarCreatedMessage;

void NotifyHookWindows()
{
    if (g_app.snapperWindow)
        SendMessageA(g_app.snapperWindow, WM_COMMAND, CMD_SNAPPER_FORMAT, g_app.rgbFormat);
    if (g_app.magnifierWindow) {
        SendMessageA(g_app.magnifierWindow, WM_COMMAND, CMD_MAGNIFIER_FORMAT, g_app.rgbFormat);
        SendMessageA(g_app.magnifierWindow, WM_COMMAND, CMD_MAGNIFIER_SHOW_CURSOR,
                     g_app.showCursor);
    }
}

void SendZoomToMagnifier()
{
    if (g_app.magnifierWindow)
        SendMessageA(g_app.magnifierWindow, WM_COMMAND, CMD_MAGNIFIER_ZOOM, g_app.zoom);
}

static void FindHookWindows()
{
    g_app.snapperWindow = FindWindowA(SNAPPER_CLASS, NULL);
    g_app.magnifierWindow = FindWindowA(NULL, MAGNIFIER_TITLE);
}

void ApplyRunFlags(int mode)
{
    RunFlags flags = RunFlagsForMode(mode);
    // The new live window goes on before the old one goes off.
    if (flags.snapper) SetRunApp(RUN_SNAPPER, 1);
    if (flags.magnifier) SetRunApp(RUN_MAGNIFIER, 1);
    if (!flags.snapper) SetRunApp(RUN_SNAPPER, 0);
    if (!flags.magnifier) SetRunApp(RUN_MAGNIFIER, 0);
}

static void SwitchCaptureMode(int mode)
{
    g_app.captureMode = mode;
    if (!IsCapturing(mode)) {
        // The hook stays installed while paused; key notices are then ignored.
        SetRunApp(RUN_SNAPPER, 0);
        SetRunApp(RUN_MAGNIFIER, 0);
        SetTrayIcon(IDI_PAUSED, kTipPaused, TRUE);
    } else {
        setMyHook(g_app.mainWindow);
        ApplyRunFlags(mode);
        SetTrayIcon(IDI_APP, kTipCapturing, TRUE);
    }
    CheckMenuRadioItem(g_app.menu, IDM_CAPTURE_COLOR, IDM_PAUSE_CAPTURE,
                       IDM_CAPTURE_COLOR + mode, MF_BYCOMMAND);
}

static void SetRgbFormat(int format)
{
    g_app.rgbFormat = format;
    NotifyHookWindows();
    CheckMenuRadioItem(g_app.menu, IDM_RGB_HEX, IDM_RGB_HASH, IDM_RGB_HEX + format, MF_BYCOMMAND);
}

static void ToggleKeepLastSetting()
{
    g_app.keepLastSetting = !g_app.keepLastSetting;
    CheckMenuItem(g_app.menu, IDM_KEEP_LAST_SETTING,
                  MF_BYCOMMAND | (g_app.keepLastSetting ? MF_CHECKED : MF_UNCHECKED));
}

static void ToggleShowCursor()
{
    g_app.showCursor = !g_app.showCursor;
    NotifyHookWindows();
    CheckMenuItem(g_app.menu, IDM_SHOW_CURSOR,
                  MF_BYCOMMAND | (g_app.showCursor ? MF_CHECKED : MF_UNCHECKED));
}

static void OnExit(HWND window)
{
    clearMyHook(window);
    DestroyWindow(window);
}

static LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    switch (id) {
    case IDM_ABOUT: ShowAboutDialog(); return 0;
    case IDM_EXIT: OnExit(window); return 0;
    case IDM_RGB_HEX:
    case IDM_RGB_DECIMAL:
    case IDM_RGB_HASH: SetRgbFormat(id - IDM_RGB_HEX); return 0;
    case IDM_CAPTURE_COLOR:
    case IDM_SHOW_MAGNIFIER:
    case IDM_PAUSE_CAPTURE: SwitchCaptureMode(id - IDM_CAPTURE_COLOR); return 0;
    case IDM_KEEP_LAST_SETTING: ToggleKeepLastSetting(); return 0;
    case IDM_SHOW_CURSOR: ToggleShowCursor(); return 0;
    }
    return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

static void OnPaint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

// Log-off or shutdown may end the process without WM_DESTROY: keep the run's settings.
static void OnEndSession(BOOL ending)
{
    if (!ending) return;
    SetTrayIcon(0, NULL, FALSE);
    SaveSettings();
}

static void OnDestroy(HWND window)
{
    SetTrayIcon(0, NULL, FALSE);
    SaveSettings();
    clearMyHook(window);
    PostQuitMessage(0);
}

static void ReadScreenSize()
{
    HDC screen = GetDC(NULL);
    g_app.screenWidth = GetDeviceCaps(screen, HORZRES);
    g_app.screenHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(NULL, screen);
}

static LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_keyMessage) {
        if (IsCapturing(g_app.captureMode)) OnKeyNotification();
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == g_mouseMessage) {
        // Its work was done by the hook while the notice was retrieved.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == g_taskbarCreatedMessage) {
        RestoreTrayIcon();
        return 0;
    }
    switch (message) {
    case WM_DESTROY: OnDestroy(window); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_COMMAND: return OnCommand(window, wParam, lParam);
    case WM_TRAYNOTIFY: return OnTrayNotify(lParam);
    case WM_ENDSESSION: OnEndSession(static_cast<BOOL>(wParam)); return 0;
    case WM_DISPLAYCHANGE: ReadScreenSize(); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static void RegisterMainClass(HINSTANCE instance)
{
    WNDCLASSEXA wc = {sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP_SMALL));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kMainClass;
    RegisterClassExA(&wc);
}

static BOOL InitInstance(HINSTANCE instance, int showCommand)
{
    g_app.instance = instance;
    SetSettingsKey("NEBRO", "Nebro Color Picker");

    // One picker per desktop; a second one ends quietly.
    if (FindWindowA(kMainClass, NULL)) return FALSE;

    g_mouseMessage = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyMessage = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    g_taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

    g_app.mainWindow = CreateWindowExA(WS_EX_TOOLWINDOW, kMainClass, kMainTitle,
                                       WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, NULL, NULL, instance,
                                       NULL);
    if (!g_app.mainWindow) return FALSE;
    ShowWindow(g_app.mainWindow, showCommand);
    UpdateWindow(g_app.mainWindow);

    FindHookWindows();
    LoadSettings();

    g_app.menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_TRAYMENU));
    if (g_app.menu) UpdateMenuChecks(g_app.menu);

    if (IsCapturing(g_app.captureMode)) SetTrayIcon(IDI_APP_SMALL, kTipCapturing, TRUE);
    else SetTrayIcon(IDI_PAUSED, kTipPaused, TRUE);

    g_app.linkCursor = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_LINK_HAND));

    if (IsCapturing(g_app.captureMode)) {
        setMyHook(g_app.mainWindow);
        ApplyRunFlags(g_app.captureMode);
    }
    ReadScreenSize();
    return TRUE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    RegisterMainClass(instance);
    if (!InitInstance(instance, showCommand)) return 0;

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        TranslateAcceleratorA(msg.hwnd, NULL, &msg);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The loop also ends when the snapper or the magnifier window is destroyed; the
    // main window's shutdown must still remove the icon and save the settings.
    if (IsWindow(g_app.mainWindow)) DestroyWindow(g_app.mainWindow);
    return static_cast<int>(msg.wParam);
}
