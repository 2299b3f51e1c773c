// The hook library's core: entry routine, the three exports, the system-wide
// WH_GETMESSAGE hook procedure, and the one word shared by every process that maps us.
#include <windows.h>

#include "hookrules.h"
#include "hookwindows.h"
#include "nbmsg.h"

// Shared by every process that maps the library: the hook owner at offset 0 and eight
// reserved bytes. It doubles as the sign that the hook is installed.
struct SharedState {
    HWND owner;
    DWORD reserved[2];
};

#ifdef _MSC_VER
#pragma section(".TAV", read, write, shared)
__declspec(allocate(".TAV")) static volatile SharedState g_shared = {};
#else
static volatile SharedState g_shared __attribute__((section(".TAV"), shared)) = {};
#endif

// Per process, zero in every process that loads the library.
static HINSTANCE g_module;
static UINT g_mouseMessage;  // "NB_MOUSEMOVE_MSG_1805"
static UINT g_keyMessage;    // "NB_KEYMOVE_MSG_1805"
static HHOOK g_hook;         // null in every process but picker's
static int g_runFlags[kRunFlagCount];

static LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Negative codes are the system's own business and go straight on.
    if (code >= 0) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        HWND owner = g_shared.owner;
        // An owner of 0 (between installing and recording it) would make PostMessageA
        // drop the notice into this thread's own queue, in somebody else's program.
        if (owner) {
            switch (NoticeForMessage(msg->message)) {
            case NoticeMouse: PostMessageA(owner, g_mouseMessage, 0, 0); break;
            case NoticeKey: PostMessageA(owner, g_keyMessage, 0, 0); break;
            case NoticeNone: break;
            }
        }
        if (g_runFlags[RUN_SNAPPER]) UpdateSnapper();
        else ShowSnapper(FALSE);
        if (g_runFlags[RUN_MAGNIFIER]) UpdateMagnifier();
        else ShowMagnifierWindow(0);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

int setMyHook(HWND owner)
{
    if (!owner || g_shared.owner) return 0;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMsgProc, g_module, 0);
    if (!g_hook) return 0;
    g_shared.owner = owner;
    return 1;
}

int clearMyHook(HWND owner)
{
    if (!owner || owner != g_shared.owner) return 0;
    ShowSnapper(FALSE);
    ShowMagnifierWindow(0);
    BOOL unhooked = UnhookWindowsHookEx(g_hook);
    SetRunApp(RUN_SNAPPER, 0);
    SetRunApp(RUN_MAGNIFIER, 0);
    if (unhooked) g_shared.owner = NULL;
    return unhooked;
}

int SetRunApp(int index, int value)
{
    if (!IsRunFlagIndex(index)) return 0;
    g_runFlags[index] = value;
    return 1;
}

static void OnProcessAttach(HINSTANCE module)
{
    g_module = module;
    g_mouseMessage = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyMessage = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    CreateSnapperWindow(module, FALSE);
    CreateMagnifier(module, 0);
}

static void OnProcessDetach()
{
    // Only the process that installed the hook holds its handle; anywhere else the
    // unhook could only fail, and there is nothing to hide or clear.
    HWND owner = g_shared.owner;
    if (owner && g_hook) clearMyHook(owner);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: OnProcessAttach(module); break;
    case DLL_PROCESS_DETACH: OnProcessDetach(); break;
    }
    return TRUE;
}
