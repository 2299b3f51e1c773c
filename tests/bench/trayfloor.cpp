// The floor for footprint and start-up: what picker must do before it is ready, done the
// cheapest way. A hidden window, one registry read, the magnifier's dialog made from its
// template (read from nbmsg.dll as data, hidden), a tray icon, and a system-wide
// WH_GETMESSAGE hook from emptyhook.dll that posts a notice per mouse move and key-down,
// installed and served by a thread of its own.
//   trayfloor.exe [LISTENER]
// With a listener window (its handle in hex), each notice retrieved is reported to it as
// probe.dll reports picker's, so a start can be timed until the hook is in place.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "benchmsg.h"
#include "e2e.h"  // WM_PROBE_MOUSE
#include "nbmsg/dialogtemplate.h"
#include "nbmsg/nbmsg.h"
#include "nbmsg/resource.h"
#include "picker/settings.h"

// emptyhook.dll, linked like picker links nbmsg.dll.
extern "C" BOOL __cdecl EmptyHookInstall(HWND target, UINT notice);
extern "C" void __cdecl EmptyHookRemove();

static const UINT kTrayId = 1;
static const UINT WM_FLOOR_TRAY = WM_APP + 20;

static HWND g_window, g_listener;
static UINT g_notice;

static LRESULT CALLBACK TrayFloorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_notice) {
        if (g_listener) PostMessageA(g_listener, WM_PROBE_MOUSE, (WPARAM)window, 0);
        return 0;
    }
    if (message == WM_DESTROY) {
        NOTIFYICONDATAA icon = {sizeof(icon)};
        icon.hWnd = window;
        icon.uID = kTrayId;
        Shell_NotifyIconA(NIM_DELETE, &icon);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static INT_PTR CALLBACK FloorDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The magnifier's template, made hidden, as picker makes it: the cheapest dialog holds the
// same controls and is not shown before it is needed.
static HWND CreateHiddenDialog(HMODULE source)
{
    static unsigned char copy[kDialogTemplateMax];
    HRSRC found = FindResourceA(source, MAKEINTRESOURCEA(IDD_MAGNIFIER), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(source, found) : NULL;
    const void* bytes = loaded ? LockResource(loaded) : NULL;
    if (!bytes || !CopyHiddenTemplate(copy, sizeof(copy), bytes, SizeofResource(source, found)))
        return NULL;
    return CreateDialogIndirectParamA(
        GetModuleHandleA(NULL), reinterpret_cast<LPCDLGTEMPLATEA>(copy), NULL, FloorDlgProc, 0);
}

static void ReadOneSetting()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "software\\" SETTINGS_COMPANY "\\" SETTINGS_APPLICATION "\\" SETTINGS_SECTION,
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0, size = sizeof(value);
    RegQueryValueExA(key, SETTING_KEEP_LAST, NULL, NULL, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
}

static void AddTrayIcon()
{
    NOTIFYICONDATAA icon = {sizeof(icon)};
    icon.hWnd = g_window;
    icon.uID = kTrayId;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = WM_FLOOR_TRAY;
    icon.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    lstrcpynA(icon.szTip, "tray floor", sizeof(icon.szTip));
    Shell_NotifyIconA(NIM_ADD, &icon);
}

// Installs the hook, says so, and serves it until it is told to quit.
static DWORD WINAPI HookThreadMain(LPVOID ready)
{
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);  // the queue, before the quit can come
    const BOOL installed = EmptyHookInstall(g_window, g_notice);
    SetEvent(static_cast<HANDLE>(ready));
    if (!installed) return 1;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    EmptyHookRemove();
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    g_listener = reinterpret_cast<HWND>(strtoul(commandLine, NULL, 16));
    g_notice = RegisterWindowMessageA(BENCH_NOTICE_NAME);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TrayFloorWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = TRAYFLOOR_CLASS;
    RegisterClassA(&wc);
    g_window = CreateWindowExA(WS_EX_TOOLWINDOW, TRAYFLOOR_CLASS, "", WS_POPUP, 0, 0, 0, 0, NULL,
                               NULL, instance, NULL);
    if (!g_window) return 1;
    ReadOneSetting();
    HMODULE templates = LoadLibraryExA("nbmsg.dll", NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!templates || !CreateHiddenDialog(templates)) return 1;
    AddTrayIcon();
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD id = 0;
    HANDLE thread = CreateThread(NULL, 0, HookThreadMain, ready, 0, &id);
    if (!thread) return 1;
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    return static_cast<int>(msg.wParam);
}
