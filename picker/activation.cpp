// The main window is activated for the tray menu alone. It is visible (0 x 0) and so has a
// place in the Z order: when the foreground window goes away, Wine activates the next
// visible window below it, which may be ours, taking the keyboard from the user's program
// (and loading COM into picker for the input context, megabytes). A CBT hook of the main
// thread refuses such activations before anything of them happens; it runs in no other
// program.
#include "activation.h"

#include <windows.h>

#include "picker.h"

static HHOOK g_activationHook;  // null until start-up, or if it failed
static bool g_activationAllowed;

static LRESULT CALLBACK ActivationHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Non-zero refuses the activation.
    if (code == HCBT_ACTIVATE && !g_activationAllowed &&
        reinterpret_cast<HWND>(wParam) == g_app.mainWindow)
        return 1;
    return CallNextHookEx(g_activationHook, code, wParam, lParam);
}

void KeepMainWindowInactive()
{
    if (!g_activationHook)
        g_activationHook =
            SetWindowsHookExA(WH_CBT, ActivationHookProc, NULL, GetCurrentThreadId());
}

void AllowMainWindowActivation(bool allow)
{
    g_activationAllowed = allow;
}
