// The hook library's core: entry routine, the three exports, the system-wide
// WH_GETMESSAGE hook procedure and the thread that installs and serves the hook.
#include <windows.h>

#include "frameclock.h"
#include "hookrules.h"
#include "hookwindows.h"
#include "nbmsg.h"
#include "shared.h"

// Per process, zero in every process that loads the library.
static HINSTANCE g_module;
static HHOOK g_hook;          // null in every process but the one that installed it
static DWORD g_windowThread;  // the thread that made our windows; 0 where none were made
// The process that installed the hook: the owner it recorded, and the thread that
// installed the hook, serves it and removes it, ended through its stop event.
static HWND g_recordedOwner;
static HANDLE g_hookThread;
static HANDLE g_hookStop;
static BOOL g_unhooked;
// Per thread: the message whose hook call is running, so a nested call for it is known.
static DWORD g_callSlot = TLS_OUT_OF_INDEXES;

// One system call more per retrieval, and only on the thread that owns our windows.
static bool IsWindowThreadMessage(const MSG* msg)
{
    const DWORD current = GetCurrentThreadId();
    DWORD target = 0;
    if (current == g_windowThread && msg->hwnd) target = GetWindowThreadProcessId(msg->hwnd, NULL);
    return RefreshesWindows(g_windowThread, current, msg->hwnd != NULL, target);
}

// Every retrieval of the window thread hides the idle windows; a notice it removes feeds
// the clock. Nothing else it retrieves or peeks at draws or owes a frame.
static void RefreshWindows(WPARAM removal, const MSG* msg)
{
    HideIdleWindows();
    if ((removal & PM_REMOVE) && IsNotice(msg->message)) ClockOnReport(true);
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
        HWND owner = SharedOwner();
        // An owner of 0 (between installing and recording it) would make PostMessageA
        // drop the notice into this thread's own queue, in somebody else's program.
        if (owner) {
            switch (NoticeForMessage(msg->message)) {
            case NoticeMouse:
                PostMouseNotice(owner, g_windowThread && GetCurrentThreadId() == g_windowThread);
                break;
            case NoticeKey: PostKeyNotice(owner); break;
            case NoticeNone: break;
            }
        }
        // Every process but picker's made no windows: there the test costs nothing.
        if (g_windowThread && IsWindowThreadMessage(msg)) RefreshWindows(wParam, msg);
    }
    TlsSetValue(g_callSlot, reinterpret_cast<LPVOID>(lParam));
    // The host program's last error is its own.
    SetLastError(error);
    const LRESULT result = CallNextHookEx(g_hook, code, wParam, lParam);
    TlsSetValue(g_callSlot, outer);
    return result;
}

// Windows runs the hook for programs of the other bitness on the thread that installed
// it, and their thread waits for each call: so that thread serves them, wakes the frame
// clock, and ends when its stop event is set, which no full queue can refuse.
static DWORD WINAPI HookThreadMain(LPVOID ready)
{
    MSG msg;
    // The queue through which the other bitness's calls come.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMsgProc, g_module, 0);
    SetEvent(static_cast<HANDLE>(ready));
    if (g_hook) {
        // It also waits for the frame clock's timer while there is one: a fired timer costs
        // it one message sent without waiting.
        ClockWaiterStarts();
        for (;;) {
            HANDLE waits[2] = {g_hookStop, ClockTimerToWait()};
            const DWORD count = waits[1] ? 2 : 1;
            const DWORD woken = MsgWaitForMultipleObjectsEx(count, waits, INFINITE, QS_ALLINPUT,
                                                            MWMO_INPUTAVAILABLE);
            if (woken == WAIT_OBJECT_0 + count) {
                while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                    DispatchMessageA(&msg);
            } else if (count == 2 && woken == WAIT_OBJECT_0 + 1) {
                ClockTimerFired();
            } else {
                break;  // the stop event, or a wait that failed
            }
        }
        ClockWaiterEnds();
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
    g_hookStop = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread =
        ready && g_hookStop ? CreateThread(NULL, 0, HookThreadMain, ready, 0, NULL) : NULL;
    if (!thread) {
        if (ready) CloseHandle(ready);
        if (g_hookStop) CloseHandle(g_hookStop);
        g_hookStop = NULL;
        FreeLibrary(pinned);
        return false;
    }
    HANDLE either[2] = {ready, thread};
    WaitForMultipleObjects(2, either, FALSE, INFINITE);
    CloseHandle(ready);
    if (!g_hook) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(g_hookStop);
        g_hookStop = NULL;
        return false;
    }
    g_hookThread = thread;
    return true;
}

// The thread unhooks and ends; its unhook result is ours. It is waited for to its end, so
// no later setMyHook starts a second one beside it. Never under the loader lock: the
// thread's end needs it.
static BOOL StopHookThread()
{
    SetEvent(g_hookStop);
    WaitForSingleObject(g_hookThread, INFINITE);
    CloseHandle(g_hookThread);
    CloseHandle(g_hookStop);
    g_hookThread = g_hookStop = NULL;
    return g_unhooked;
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
    HWND recorded = SharedOwner();
    if (recorded && IsLiveOwner(recorded)) return 0;
    // A stale record of this process's own: its hook must go before the new one comes.
    if (g_hookThread) StopHookThread();
    if (!StartHookThread()) return 0;
    RecordSharedOwner(owner, ClockWindowFor(owner));
    g_recordedOwner = owner;
    // A mark left by a picker that ended before it drew would hold this one's notices back.
    ClearPendingMark();
    return 1;
}

int clearMyHook(HWND owner)
{
    if (!owner || owner != SharedOwner()) return 0;
    HideSnapper();
    ShowMagnifierWindow(0);
    // Another process holds no hook here: its unhook fails and the record stays.
    const bool ours = g_hookThread != NULL;
    const BOOL unhooked = ours ? StopHookThread() : UnhookWindowsHookEx(g_hook);
    SetRunFlag(RUN_SNAPPER, 0);
    SetRunFlag(RUN_MAGNIFIER, 0);
    // Our hook thread has ended, and with it any hook it installed, even one whose unhook
    // failed: the record goes, and the next setMyHook is free to succeed. The failure is
    // still reported.
    if (unhooked || ours) {
        RecordSharedOwner(NULL, NULL);
        g_recordedOwner = NULL;
    }
    return unhooked;
}

int SetRunApp(int index, int value)
{
    if (!IsRunFlagIndex(index)) return 0;
    SetRunFlag(index, value);
    return 1;
}

// Our windows belong to the program that links the library (a static import, loaded with
// it at its start): in a program the hook maps us into, or one that loads us later, a
// window of ours would outlive our code there once the hook is gone. Such a program makes
// both whatever the desktop shows: a picker that is ending keeps its own until its
// process is gone, and one that finds another running takes its hidden pair along as it
// ends at once.
static void OnProcessAttach(HINSTANCE module, bool staticImport)
{
    g_module = module;
    g_callSlot = TlsAlloc();
    RegisterNotices();
    if (!staticImport) return;
    const BOOL madeSnapper = CreateSnapperWindow(module);
    const int madeMagnifier = CreateMagnifier(module, 0);
    if (!madeSnapper && !madeMagnifier) return;
    g_windowThread = GetCurrentThreadId();
    CreateFrameClock(module);
}

// Runs under the loader lock, so it waits for nothing. While the hook thread runs it
// keeps the library mapped, so a detach with our owner still recorded comes only at the
// end of the process, after its other threads, and with them the hook, have ended.
static void OnProcessDetach()
{
    if (g_callSlot != TLS_OUT_OF_INDEXES) TlsFree(g_callSlot);
    // Only the process that recorded the owner holds the hook; a record made since by
    // another picker is left alone.
    if (!g_recordedOwner || SharedOwner() != g_recordedOwner) return;
    HideSnapper();
    ShowMagnifierWindow(0);
    UnhookWindowsHookEx(g_hook);
    DropRunFlags();
    RecordSharedOwner(NULL, NULL);
}

// At process attach the third parameter is non-null for a static import and null for
// LoadLibrary and for a mapping by the hook.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID loadKind)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: OnProcessAttach(module, loadKind != NULL); break;
    case DLL_PROCESS_DETACH: OnProcessDetach(); break;
    }
    return TRUE;
}
