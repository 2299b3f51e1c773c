// Windows of picker's thread that carry WS_EX_NOACTIVATE are never activated: the tip and
// the magnifier always, picker's main window but for its tray menu. The style tells
// Windows so, but Wine activates such a window all the same when the foreground window
// goes away (it takes the next visible window in the Z order, which is often a top-most
// window of ours) or when it is clicked. A CBT hook on the thread of our windows refuses
// each of those activations before anything of it happens. It reads the style at each
// activation, so the style alone is the mark: picker sets and clears it on its main window
// without a call into the library. The hook is the thread's own: it runs in no other
// program.
#include "inactive.h"

static HHOOK activationHook;  // on that thread; null until the first window, or if it failed

static LRESULT CALLBACK ActivationHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Non-zero refuses the activation.
    if (code == HCBT_ACTIVATE &&
        (GetWindowLongA(reinterpret_cast<HWND>(wParam), GWL_EXSTYLE) & WS_EX_NOACTIVATE))
        return 1;
    return CallNextHookEx(activationHook, code, wParam, lParam);
}

void KeepInactive(HWND window)
{
    if (!window) return;
    SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    if (!activationHook)
        activationHook = SetWindowsHookExA(WH_CBT, ActivationHookProc, NULL, GetCurrentThreadId());
}
