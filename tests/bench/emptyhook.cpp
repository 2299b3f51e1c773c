// The floors for any system-wide WH_GETMESSAGE hook: one that only calls CallNextHookEx,
// and one that also posts one notice per mouse move and key-down, as the design asks of
// picker's hook and nothing more; that one, asked to, posts a mouse notice only while none
// is pending, as a floor that draws once per refresh needs them.
#include <windows.h>

// Where the posting hook sends its notices, seen by every process that maps us.
struct EmptyHookShared {
    HWND target;
    UINT notice;
    LONG coalesce;  // non-zero: a mouse notice only while none is pending
    LONG pending;   // set by the post, cleared by the target's frame
};
#ifdef _MSC_VER
#pragma section(".EHK", read, write, shared)
__declspec(allocate(".EHK")) static volatile EmptyHookShared g_shared = {};
#elif defined(__clang__)
// Clang ignores the shared attribute: the link shares the section (share_section).
static volatile EmptyHookShared g_shared __attribute__((section(".EHK"))) = {};
#else
static volatile EmptyHookShared g_shared __attribute__((section(".EHK"), shared)) = {};
#endif

static HINSTANCE g_module;
static HHOOK g_hook;

static LRESULT CALLBACK EmptyProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

static LRESULT CALLBACK PostingProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        HWND target = g_shared.target;
        const bool mouse = msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE;
        // One compare-and-set on a shared word: whoever sets it posts, all others skip.
        const bool posts = !mouse || !g_shared.coalesce ||
                           InterlockedCompareExchange(&g_shared.pending, 1, 0) == 0;
        if (target && (mouse || msg->message == WM_KEYDOWN) && posts)
            PostMessageA(target, g_shared.notice, 0, 0);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Without a target the hook only passes messages on; with one it also posts notice there.
extern "C" BOOL __cdecl EmptyHookInstall(HWND target, UINT notice)
{
    g_shared.coalesce = 0;
    g_shared.pending = 0;
    g_shared.target = target;
    g_shared.notice = notice;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, target ? PostingProc : EmptyProc, g_module, 0);
    return g_hook != NULL;
}

// coalesce non-zero: mouse notices wait for EmptyHookFramed once one is posted.
extern "C" void __cdecl EmptyHookCoalesce(BOOL coalesce)
{
    g_shared.pending = 0;
    g_shared.coalesce = coalesce;
}

// Called at the start of the target's frame: the next mouse move posts again.
extern "C" void __cdecl EmptyHookFramed()
{
    InterlockedExchange(&g_shared.pending, 0);
}

extern "C" void __cdecl EmptyHookRemove()
{
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = NULL;
    g_shared.target = NULL;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}
