// The hook library's core: entry routine, the three exports, the system-wide
// WH_GETMESSAGE hook procedure, the cursor-event listener, the thread that serves both,
// and the one word shared by every process that maps us.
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
// The last frame a live window drew while cursor events came in: when, and where the
// cursor was.
static bool g_shown;
static DWORD g_shownTick;
static POINT g_shownSpot;
// Set by the listener on the hook thread, read on the window thread: one aligned word each.
static volatile LONG g_cursorEventSeen;
static volatile DWORD g_cursorEventTick;
// The process that installed the hook: the owner it recorded, and the thread that
// installed the hook, serves it and removes it.
static HWND g_recordedOwner;
static HANDLE g_hookThread;
static DWORD g_hookThreadId;
static HWINEVENTHOOK g_cursorEvents;  // the listener on that thread; null where it failed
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
    const bool live = g_runFlags[RUN_SNAPPER] || g_runFlags[RUN_MAGNIFIER];
    // The other report of a move the live window has just shown draws no frame: the
    // cursor, read once here, is still where that frame found it. Where no cursor event
    // ever came (Wine raises none), or nothing is live, nothing more is read.
    POINT cursor;
    const bool tracking = live && g_cursorEventSeen && GetCursorPos(&cursor);
    const bool sameSpot =
        tracking && g_shown && cursor.x == g_shownSpot.x && cursor.y == g_shownSpot.y;
    const bool repeat = RepeatsShownMove(msg->message == g_mouseMessage, sameSpot,
                                         now - g_shownTick, tracking, now - g_cursorEventTick);
    const bool draw =
        !repeat && DrawsFrame(notice, notice && MorePostedMessagesWait(), now - g_lastFrameTick);
    if (draw) g_lastFrameTick = now;
    // Either report may come first: each frame notes its spot.
    if (draw && live) {
        g_shown = tracking;
        if (tracking) g_shownSpot = cursor;
        g_shownTick = now;
    }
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

// The system reports every cursor move, over whatever window, to an out-of-context
// listener, also where the hook never runs: a program that retrieves no messages, an
// elevated program, a Store app. The listener also hears every window and caret move in
// the session, so all it does for those is one comparison.
static void CALLBACK CursorEventProc(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD)
{
    if (!IsCursorEvent(idObject)) return;
    // As in the hook: no owner recorded yet, no notice.
    HWND owner = g_shared.owner;
    if (!owner) return;
    g_cursorEventTick = GetTickCount();
    g_cursorEventSeen = 1;
    PostMessageA(owner, g_mouseMessage, 0, 0);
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
        // Without the listener the hook still reports everything it reaches.
        g_cursorEvents = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE,
                                         NULL, CursorEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
        while (GetMessageA(&msg, NULL, 0, 0) > 0)
            DispatchMessageA(&msg);
        if (g_cursorEvents) UnhookWinEvent(g_cursorEvents);
        g_cursorEvents = NULL;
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
    g_mouseMessage = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyMessage = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    if (!staticImport) return;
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
