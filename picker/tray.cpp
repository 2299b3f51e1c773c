// The tray icon, its menu, and the hook kept off while the menu is open.
#include <windows.h>
#include <shellapi.h>

#include "about.h"
#include "activation.h"
#include "capture.h"
#include "picker.h"
#include "resource.h"
#include "tray.h"
#include "trayrules.h"

// The first-version NOTIFYICONDATAA: 64-byte tip, no balloon or state fields.
static const DWORD kNotifyIconSize = 88;

// The icon's state: the look last asked for, and whether the first request has gone.
static int g_currentIcon;
static char g_currentTip[kTipSize];
static BOOL g_iconVisible;
static bool g_iconAdded;

static BOOL NotifyTrayIcon(DWORD action, int iconId, const char* tip)
{
    NOTIFYICONDATAA nid = {};
    nid.cbSize = kNotifyIconSize;
    nid.hWnd = g_app.mainWindow;
    nid.uID = 0;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_TRAYNOTIFY;
    if (iconId) nid.hIcon = LoadIconA(g_app.instance, MAKEINTRESOURCEA(iconId));
    CopyTipText(nid.szTip, tip);
    BOOL accepted = Shell_NotifyIconA(action, &nid);
    if (nid.hIcon) DestroyIcon(nid.hIcon);
    return accepted;
}

void SetTrayIcon(int iconId, const char* tip, BOOL visible)
{
    g_currentIcon = iconId;
    g_iconVisible = visible;
    if (visible) CopyTipText(g_currentTip, tip);
    TrayRequest request = TrayRequestFor(g_iconAdded, visible);
    g_iconAdded = true;
    switch (request) {
    case TrayAdd: NotifyTrayIcon(NIM_ADD, iconId, tip); break;
    case TrayModify: NotifyTrayIcon(NIM_MODIFY, iconId, tip); break;
    case TrayDelete: NotifyTrayIcon(NIM_DELETE, 0, NULL); break;
    case TrayNone: break;
    }
}

void RestoreTrayIcon()
{
    // A new taskbar knows no icons: add ours again as it last looked.
    if (g_iconVisible) NotifyTrayIcon(NIM_ADD, g_currentIcon, g_currentTip);
}

static int GetTaskbarEdge()
{
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return TaskbarEdge(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &work);
}

static void ShowTrayMenu(UINT flags)
{
    POINT cursor;
    GetCursorPos(&cursor);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    AllowMainWindowActivation(true);
    SetForegroundWindow(g_app.mainWindow);
    if (flags == 0) flags = MenuFlagsForEdge(GetTaskbarEdge());
    TrackPopupMenuEx(GetSubMenu(g_app.menu, 0), flags, cursor.x, cursor.y, g_app.mainWindow, NULL);
    AllowMainWindowActivation(false);
    // Windows' rule for notification-area menus: without a message after the menu, the next
    // click on the icon can show it only for a moment.
    PostMessageA(g_app.mainWindow, WM_NULL, 0, 0);
}

static void OnTrayButtonDown()
{
    // Nothing follows the cursor while the menu is open.
    StopCapture();
    ShowTrayMenu(0);
    // The chosen command arrives after this, on top of the restored state.
    if (IsCapturing(g_app.captureMode)) StartCapture();
}

LRESULT OnTrayNotify(LPARAM mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: OnTrayButtonDown(); break;
    case WM_LBUTTONDBLCLK: ShowAboutDialog(); break;
    }
    return 0;
}
