// A test hook of our own: reports to a listener window each notification that picker's
// main window retrieves, so a test can see the notices arrive without reaching inside.
#include <windows.h>

#include "../../nbmsg/nbmsg.h"

struct ProbeShared {
    HWND listener;
};
#ifdef _MSC_VER
#pragma section(".PRB", read, write, shared)
__declspec(allocate(".PRB")) static ProbeShared g_probe = {};
#elif defined(__clang__)
// Clang ignores the shared attribute: the link shares the section (share_section).
static ProbeShared g_probe __attribute__((section(".PRB"))) = {};
#else
static ProbeShared g_probe __attribute__((section(".PRB"), shared)) = {};
#endif

static HINSTANCE g_module;
static HHOOK g_hook;
static UINT g_mouseNotice, g_keyNotice;

static LRESULT CALLBACK ProbeProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && wParam == PM_REMOVE && g_probe.listener) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == g_mouseNotice || msg->message == g_keyNotice) {
            char cls[32] = "";
            GetClassNameA(msg->hwnd, cls, sizeof(cls));
            if (lstrcmpA(cls, PICKER_MAIN_CLASS) == 0)
                PostMessageA(g_probe.listener,
                             msg->message == g_mouseNotice ? WM_APP + 101 : WM_APP + 102,
                             (WPARAM)msg->hwnd, msg->wParam != 0 || msg->lParam != 0);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

extern "C" BOOL __cdecl ProbeInstall(HWND listener)
{
    g_probe.listener = listener;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, ProbeProc, g_module, 0);
    return g_hook != NULL;
}

extern "C" void __cdecl ProbeRemove()
{
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = NULL;
    g_probe.listener = NULL;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
        g_keyNotice = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    }
    return TRUE;
}
