// Our windows are never activated. WS_EX_NOACTIVATE tells Windows so, but Wine activates
// such a window all the same when the foreground window goes away (it takes the next
// visible window in the Z order, which is often a top-most window of ours) or when it is
// clicked. A CBT hook on the thread of our windows refuses each of those activations
// before anything of it happens. The hook is the thread's own: it runs in no other
// program.
#include "inactive.h"

// Per process; only picker's thread ever fills them.
static const int kMaxInactive = 4;
static HWND inactiveWindows[kMaxInactive];
static int inactiveCount;
static HHOOK activationHook;  // on that thread; null until the first window, or if it failed

static bool IsInactive(HWND window)
{
    for (int i = 0; i < inactiveCount; ++i)
        if (inactiveWindows[i] == window) return true;
    return false;
}

static LRESULT CALLBACK ActivationHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Non-zero refuses the activation.
    if (code == HCBT_ACTIVATE && IsInactive(reinterpret_cast<HWND>(wParam))) return 1;
    return CallNextHookEx(activationHook, code, wParam, lParam);
}

void KeepInactive(HWND window)
{
    if (!window || IsInactive(window) || inactiveCount == kMaxInactive) return;
    SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    if (!activationHook)
        activationHook = SetWindowsHookExA(WH_CBT, ActivationHookProc, NULL, GetCurrentThreadId());
    inactiveWindows[inactiveCount++] = window;
}
