// Capture control: the hook, the run flags, the options of the hook library's windows
// and the tray menu's marks, each set from the program-wide state.
#include <windows.h>

#include "capture.h"
#include "moderules.h"
#include "nbmsg.h"
#include "picker.h"
#include "resource.h"

// Names compared as FindWindowA compares them, without regard to case. The buffer holds
// more than either name, so a longer text does not match.
static BOOL CALLBACK TakeHookWindow(HWND window, LPARAM)
{
    char text[sizeof(SNAPPER_CLASS) + sizeof(MAGNIFIER_TITLE)] = "";
    if (!g_app.snapperWindow && GetClassNameA(window, text, sizeof(text)) > 0 &&
        lstrcmpiA(text, SNAPPER_CLASS) == 0)
        g_app.snapperWindow = window;
    else if (!g_app.magnifierWindow && GetWindowTextA(window, text, sizeof(text)) > 0 &&
             lstrcmpiA(text, MAGNIFIER_TITLE) == 0)
        g_app.magnifierWindow = window;
    return !(g_app.snapperWindow && g_app.magnifierWindow);
}

// Ours are the ones the library made on this thread as we started: a picker that is
// ending may still show its own on the desktop, above ours.
void FindHookWindows()
{
    g_app.snapperWindow = NULL;
    g_app.magnifierWindow = NULL;
    EnumThreadWindows(GetCurrentThreadId(), TakeHookWindow, 0);
}

static void ApplyRunFlags(int mode)
{
    RunFlags flags = RunFlagsForMode(mode);
    // The new live window goes on before the old one goes off.
    if (flags.snapper) SetRunApp(RUN_SNAPPER, 1);
    if (flags.magnifier) SetRunApp(RUN_MAGNIFIER, 1);
    if (!flags.snapper) SetRunApp(RUN_SNAPPER, 0);
    if (!flags.magnifier) SetRunApp(RUN_MAGNIFIER, 0);
}

void StartCapture()
{
    setMyHook(g_app.mainWindow);
    ApplyRunFlags(g_app.captureMode);
}

void PauseCapture()
{
    SetRunApp(RUN_SNAPPER, 0);
    SetRunApp(RUN_MAGNIFIER, 0);
}

void StopCapture()
{
    clearMyHook(g_app.mainWindow);
}

void SendOptionsToHookWindows()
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

void RefreshMenuMarks()
{
    HMENU menu = g_app.menu;
    if (!menu) return;
    CheckMenuItem(menu, IDM_KEEP_LAST_SETTING,
                  MF_BYCOMMAND | (g_app.keepLastSetting ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, IDM_SHOW_CURSOR,
                  MF_BYCOMMAND | (g_app.showCursor ? MF_CHECKED : MF_UNCHECKED));
    // Stored values may be any int: the ids are added in UINT, which wraps instead of
    // overflowing, and an id outside the group marks nothing.
    CheckMenuRadioItem(menu, IDM_RGB_HEX, IDM_RGB_HASH, IDM_RGB_HEX + (UINT)g_app.rgbFormat,
                       MF_BYCOMMAND);
    CheckMenuRadioItem(menu, IDM_CAPTURE_COLOR, IDM_PAUSE_CAPTURE,
                       IDM_CAPTURE_COLOR + (UINT)g_app.captureMode, MF_BYCOMMAND);
}
