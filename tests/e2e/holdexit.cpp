// A test hook of our own that holds one chosen process at its very end: once its code has
// run and its main window is gone, before the system takes its other windows. The hook
// maps us into that process; our detach there waits for the test's release.
#include <windows.h>

#include "holdexit.h"

struct HoldShared {
    DWORD target;   // the process to hold; 0 holds none
    DWORD reached;  // the target, once the hook has run there
};
#ifdef _MSC_VER
#pragma section(".HLD", read, write, shared)
__declspec(allocate(".HLD")) static volatile HoldShared g_hold = {};
#elif defined(__clang__)
// Clang ignores the shared attribute: the link shares the section (share_section).
static volatile HoldShared g_hold __attribute__((section(".HLD"))) = {};
#else
static volatile HoldShared g_hold __attribute__((section(".HLD"), shared)) = {};
#endif

static HINSTANCE g_module;
static HHOOK g_hook;  // in the test's process only

static LRESULT CALLBACK HoldProc(int code, WPARAM wParam, LPARAM lParam)
{
    const DWORD target = g_hold.target;
    if (target && target == GetCurrentProcessId()) g_hold.reached = target;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

extern "C" BOOL __cdecl HoldExitArm(DWORD pid)
{
    g_hold.reached = 0;
    g_hold.target = pid;
    if (!g_hook) g_hook = SetWindowsHookExA(WH_GETMESSAGE, HoldProc, g_module, 0);
    return g_hook != NULL;
}

extern "C" BOOL __cdecl HoldExitReached()
{
    return g_hold.target != 0 && g_hold.reached == g_hold.target;
}

extern "C" void __cdecl HoldExitRemove()
{
    g_hold.target = 0;
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = NULL;
}

// Only at the end of the process (a non-null third parameter), not when the hook's removal
// unloads us. Other modules' detach comes after ours: we were loaded last.
static void HoldAtProcessEnd()
{
    if (g_hold.target != GetCurrentProcessId()) return;
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, HOLD_EXIT_HELD_EVENT);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, HOLD_EXIT_RELEASE_EVENT);
    if (held && release) {
        SetEvent(held);
        WaitForSingleObject(release, HOLD_EXIT_MOST_MS);
    }
    if (held) CloseHandle(held);
    if (release) CloseHandle(release);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID ending)
{
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    if (reason == DLL_PROCESS_DETACH && ending) HoldAtProcessEnd();
    return TRUE;
}
