// The floors for any system-wide WH_GETMESSAGE hook: one that only calls CallNextHookEx,
// and one that also posts one notice per mouse move and key-down, as the design asks of
// picker's hook and nothing more.
#include <windows.h>

// Where the posting hook sends its notices, seen by every process that maps us.
struct EmptyHookShared {
    HWND target;
    UINT notice;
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
        if (target && (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE ||
                       msg->message == WM_KEYDOWN))
            PostMessageA(target, g_shared.notice, 0, 0);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Without a target the hook only passes messages on; with one it also posts notice there.
extern "C" BOOL __cdecl EmptyHookInstall(HWND target, UINT notice)
{
    g_shared.target = target;
    g_shared.notice = notice;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, target ? PostingProc : EmptyProc, g_module, 0);
    return g_hook != NULL;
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
