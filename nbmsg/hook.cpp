// The hook library's core: entry routine, the three exports, the system-wide
// WH_GETMESSAGE hook procedure and the thread that serves it, and the one word shared by
// every process that maps us.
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

// GCC shares the section by the attribute, MSVC by the pragma; clang in mingw mode
// ignores both, so its link shares it (share_section in cmake/compiler.cmake).
#if defined(_MSC_VER)
#pragma section(".TAV", read, write, shared)
__declspec(allocate(".TAV")) static volatile SharedState g_shared = {};
#elif defined(__clang__)
static volatile SharedState g_shared __attribute__((section(".TAV"))) = {};
#else
static volatile SharedState g_shared __attribute__((section(".TAV"), shared)) = {};
#endif

// Per process, zero in every process that loads the library.
static HINSTANCE g_module;
static UINT g_mouseMessage;  // "NB_MOUSEMOVE_MSG_1805"
static UINT g_keyMessage;    // "NB_KEYMOVE_MSG_1805"
static HHOOK g_hook;         // null in every process but the one that installed it
static int g_runFlags[kRunFlagCount];
static DWORD g_windowThread;  // the thread that made our windows; 0 where none were made
static DWORD g_lastFrameTick;
// The process that installed the hook: the owner it recorded, and the thread that
// installed the hook, serves it and removes it.
static HWND g_recordedOwner;
static HANDLE g_hookThread;
static DWORD g_hookThreadId;
static BOOL g_unhooked;
// Per thread: the message whose hook call is running, so a nested call for it is known.
static DWORD g_callSlot = TLS_OUT_OF_INDEXES;

static bool IsNotice(UINT message)
{
    return message == g_mouseMessage || message == g_keyMessage;
}

// One system call more per retrieval, and only on the thread that owns our windows.
static bool IsWindowThreadMessage(const MSG* msg)
{
    const DWORD current = GetCurrentThreadId();
    DWORD target = 0;
    if (current == g_windowThread && msg->hwnd) target = GetWindowThreadProcessId(msg->hwnd, NULL);
    return RefreshesWindows(g_windowThread, current, msg->hwnd != NULL, target);
}

static bool MorePostedMessagesWait()
{
    return (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
}

static void RefreshWindows(const MSG* msg)
{
    const DWORD now = GetTickCount();
    const bool notice = IsNotice(msg->message);
    const bool draw = DrawsFrame(notice, notice && MorePostedMessagesWait(), now - g_lastFrameTick);
    if (draw) g_lastFrameTick = now;
    if (!g_runFlags[RUN_SNAPPER])
        ShowSnapper(FALSE);
    else if (draw)
        UpdateSnapper();
    if (!g_runFlags[RUN_MAGNIFIER])
        ShowMagnifierWindow(0);
    else if (draw)
        UpdateMagnifier();
}

static LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam)
{
    const DWORD error = GetLastError();
    // A second hook of ours runs inside our CallNextHookEx for the same message: one left
    // behind by a killed picker (Wine keeps calling it), or a stale one of this process.
    // It must not report the message twice.
    LPVOID outer = TlsGetValue(g_callSlot);
    // Negative codes are the system's own business and go straight on.
    if (code >= 0 && outer != reinterpret_cast<LPVOID>(lParam)) {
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
        // Every process but picker's made no windows: there the test costs nothing.
        if (g_windowThread && IsWindowThreadMessage(msg)) RefreshWindows(msg);
    }
    TlsSetValue(g_callSlot, reinterpret_cast<LPVOID>(lParam));
    // The host program's last error is its own.
    SetLastError(error);
    const LRESULT result = CallNextHookEx(g_hook, code, wParam, lParam);
    TlsSetValue(g_callSlot, outer);
    return result;
}

// Windows runs the hook for programs of the other bitness on the thread that installed
// it, and their thread waits for each call: so that thread only pumps and never draws.
static DWORD WINAPI HookThreadMain(LPVOID ready)
{
    MSG msg;
    // The queue must exist before the quit can be posted to it.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMsgProc, g_module, 0);
    SetEvent(static_cast<HANDLE>(ready));
    if (g_hook) {
        while (GetMessageA(&msg, NULL, 0, 0) > 0)
            DispatchMessageA(&msg);
        g_unhooked = UnhookWindowsHookEx(g_hook);
    }
    // Drops the reference that StartHookThread took, after the last of our code has run.
    FreeLibraryAndExitThread(g_module, 0);
    return 0;
}

// Waits until the thread has installed the hook, so the result is exact.
static bool StartHookThread()
{
    // The thread runs our code: the library stays mapped until the thread has ended, so
    // an unload can never pull the code from under it.
    HMODULE pinned = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&GetMsgProc), &pinned))
        return false;
    // Cleared before the thread starts: it may install the hook before we look again.
    g_hook = NULL;
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD id = 0;
    HANDLE thread = ready ? CreateThread(NULL, 0, HookThreadMain, ready, 0, &id) : NULL;
    if (!thread) {
        if (ready) CloseHandle(ready);
        FreeLibrary(pinned);
        return false;
    }
    HANDLE either[2] = {ready, thread};
    WaitForMultipleObjects(2, either, FALSE, INFINITE);
    CloseHandle(ready);
    if (!g_hook) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return false;
    }
    g_hookThread = thread;
    g_hookThreadId = id;
    return true;
}

// The thread unhooks and ends; its unhook result is ours. Never under the loader lock:
// the thread's end needs it.
static BOOL StopHookThread()
{
    BOOL unhooked;
    if (PostThreadMessageA(g_hookThreadId, WM_QUIT, 0, 0)) {
        WaitForSingleObject(g_hookThread, INFINITE);
        unhooked = g_unhooked;
    } else {
        // A queue that refuses the quit: remove the hook from here and let the thread be.
        unhooked = UnhookWindowsHookEx(g_hook);
    }
    CloseHandle(g_hookThread);
    g_hookThread = NULL;
    g_hookThreadId = 0;
    return unhooked;
}

// A picker that ended without its shutdown leaves its owner recorded for as long as any
// process maps the library; that record counts no longer than its window lives.
static bool IsLiveOwner(HWND owner)
{
    char cls[sizeof(PICKER_MAIN_CLASS) + 1] = "";
    return IsWindow(owner) && GetClassNameA(owner, cls, sizeof(cls)) > 0 &&
           lstrcmpA(cls, PICKER_MAIN_CLASS) == 0;
}

int setMyHook(HWND owner)
{
    if (!owner) return 0;
    HWND recorded = g_shared.owner;
    if (recorded && IsLiveOwner(recorded)) return 0;
    // A stale record of this process's own: its hook must go before the new one comes.
    if (g_hookThread) StopHookThread();
    if (!StartHookThread()) return 0;
    g_shared.owner = owner;
    g_recordedOwner = owner;
    return 1;
}

int clearMyHook(HWND owner)
{
    if (!owner || owner != g_shared.owner) return 0;
    ShowSnapper(FALSE);
    ShowMagnifierWindow(0);
    // Another process holds no hook here: its unhook fails and the record stays.
    BOOL unhooked = g_hookThread ? StopHookThread() : UnhookWindowsHookEx(g_hook);
    SetRunApp(RUN_SNAPPER, 0);
    SetRunApp(RUN_MAGNIFIER, 0);
    if (unhooked) {
        g_shared.owner = NULL;
        g_recordedOwner = NULL;
    }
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
    g_callSlot = TlsAlloc();
    g_mouseMessage = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyMessage = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    const BOOL madeSnapper = CreateSnapperWindow(module, FALSE);
    const int madeMagnifier = CreateMagnifier(module, 0);
    if (madeSnapper || madeMagnifier) g_windowThread = GetCurrentThreadId();
}

// Runs under the loader lock, so it waits for nothing. While the hook thread runs it
// keeps the library mapped, so a detach with our owner still recorded comes only at the
// end of the process, after its other threads, and with them the hook, have ended.
static void OnProcessDetach()
{
    if (g_callSlot != TLS_OUT_OF_INDEXES) TlsFree(g_callSlot);
    // Only the process that recorded the owner holds the hook; a record made since by
    // another picker is left alone.
    if (!g_recordedOwner || g_shared.owner != g_recordedOwner) return;
    ShowSnapper(FALSE);
    ShowMagnifierWindow(0);
    UnhookWindowsHookEx(g_hook);
    SetRunApp(RUN_SNAPPER, 0);
    SetRunApp(RUN_MAGNIFIER, 0);
    g_shared.owner = NULL;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: OnProcessAttach(module); break;
    case DLL_PROCESS_DETACH: OnProcessDetach(); break;
    }
    return TRUE;
}
