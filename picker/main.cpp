// picker's start-up, hidden main window, menu commands and shutdown.
#include <windows.h>

#include "about.h"
#include "activation.h"
#include "capture.h"
#include "keys.h"
#include "moderules.h"
#include "nbmsg.h"
#include "picker.h"
#include "resource.h"
#include "settings.h"
#include "tray.h"

PickerState g_app;

static const char kTipCapturing[] = "Nebro Color Picker";
static const char kTipPaused[] = "Capture Paused";

// Registered messages are not constants, so the window procedure tests them before its
// switch. Numbers are the same in every process that registers the names.
static UINT g_mouseMessage;
static UINT g_keyMessage;
static UINT g_taskbarCreatedMessage;

static void SwitchCaptureMode(int mode)
{
    g_app.captureMode = mode;
    if (!IsCapturing(mode)) {
        PauseCapture();
        SetTrayIcon(IDI_PAUSED, kTipPaused, TRUE);
    } else {
        StartCapture();
        SetTrayIcon(IDI_APP, kTipCapturing, TRUE);
    }
    RefreshMenuMarks();
}

static void SetRgbFormat(int format)
{
    g_app.rgbFormat = format;
    SendOptionsToHookWindows();
    RefreshMenuMarks();
}

static void ToggleKeepLastSetting()
{
    g_app.keepLastSetting = !g_app.keepLastSetting;
    RefreshMenuMarks();
}

static void ToggleShowCursor()
{
    g_app.showCursor = !g_app.showCursor;
    SendOptionsToHookWindows();
    RefreshMenuMarks();
}

static void OnExit(HWND window)
{
    StopCapture();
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

static void OnDestroy()
{
    SetTrayIcon(0, NULL, FALSE);
    SaveSettings();
    StopCapture();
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
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_COMMAND: return OnCommand(window, wParam, lParam);
    case WM_TRAYNOTIFY: return OnTrayNotify(lParam);
    case WM_ENDSESSION: OnEndSession(static_cast<BOOL>(wParam)); return 0;
    case WM_DISPLAYCHANGE: ReadScreenSize(); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Run elevated, picker would not hear normal programs: Windows' message filter drops the
// notices and "TaskbarCreated" on their way up. The per-window filter exists from Windows
// 7 on; Vista has only the process-wide one.
typedef BOOL(WINAPI* WindowMessageFilterFn)(HWND, UINT, DWORD, void*);
typedef BOOL(WINAPI* MessageFilterFn)(UINT, DWORD);
static const DWORD kMessageFilterAllow = 1;  // MSGFLT_ALLOW, and MSGFLT_ADD of the Vista form

static void AllowMessagesFromNormalPrograms(HWND window)
{
    const UINT messages[] = {g_mouseMessage, g_keyMessage, g_taskbarCreatedMessage};
    HMODULE user32 = GetModuleHandleA("user32.dll");
    WindowMessageFilterFn forWindow = reinterpret_cast<WindowMessageFilterFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
    MessageFilterFn forProcess = reinterpret_cast<MessageFilterFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter")));
    for (UINT message : messages) {
        if (forWindow)
            forWindow(window, message, kMessageFilterAllow, NULL);
        else if (forProcess)
            forProcess(message, kMessageFilterAllow);
    }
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
    wc.lpszClassName = PICKER_MAIN_CLASS;
    RegisterClassExA(&wc);
}

static BOOL InitInstance(HINSTANCE instance)
{
    g_app.instance = instance;
    SetSettingsKey(SETTINGS_COMPANY, SETTINGS_APPLICATION);

    // One picker per desktop; a second one ends quietly.
    if (FindWindowA(PICKER_MAIN_CLASS, NULL)) return FALSE;

    g_mouseMessage = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyMessage = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    g_taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

    // Made hidden and then shown without activation, whatever the launcher's show command:
    // activated, this 0 x 0 window would take the keyboard from the user's program (and,
    // under Wine, load COM for its input context, megabytes and milliseconds at each start).
    g_app.mainWindow = CreateWindowExA(WS_EX_TOOLWINDOW, PICKER_MAIN_CLASS, PICKER_MAIN_TITLE,
                                       WS_POPUP, 0, 0, 0, 0, NULL, NULL, instance, NULL);
    if (!g_app.mainWindow) return FALSE;
    KeepMainWindowInactive();
    AllowMessagesFromNormalPrograms(g_app.mainWindow);
    ShowWindow(g_app.mainWindow, SW_SHOWNA);
    UpdateWindow(g_app.mainWindow);

    FindHookWindows();
    LoadSettings();
    SendOptionsToHookWindows();
    SendZoomToMagnifier();

    g_app.menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_TRAYMENU));
    RefreshMenuMarks();

    if (IsCapturing(g_app.captureMode))
        SetTrayIcon(IDI_APP_SMALL, kTipCapturing, TRUE);
    else
        SetTrayIcon(IDI_PAUSED, kTipPaused, TRUE);

    g_app.linkCursor = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_LINK_HAND));

    if (IsCapturing(g_app.captureMode)) StartCapture();
    ReadScreenSize();
    return TRUE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    RegisterMainClass(instance);
    if (!InitInstance(instance)) return 0;

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        KeepKeyMove();
        TranslateAcceleratorA(msg.hwnd, NULL, &msg);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The loop also ends when the snapper or the magnifier window is destroyed; the
    // main window's shutdown must still remove the icon and save the settings.
    if (IsWindow(g_app.mainWindow)) DestroyWindow(g_app.mainWindow);
    return static_cast<int>(msg.wParam);
}
