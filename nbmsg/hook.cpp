// The hook library's core: entry routine, the three exports, the system-wide
// WH_GETMESSAGE hook procedure, the frame clock of the window thread, the thread that
// installs and serves the hook, and the words shared by every process that maps us.
#include <windows.h>

#include "hookrules.h"
#include "hookwindows.h"
#include "listener.h"
#include "nbmsg.h"
#include "screen.h"

// Shared by every process that maps the library: the hook owner at offset 0, which doubles
// as the sign that the hook is installed; the pending mark at offset 4 (the GetTickCount
// of the mouse notice on its way to the owner, 0 when none is); four reserved bytes.
struct SharedState {
    HWND owner;
    LONG pendingMark;
    DWORD reserved;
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
// The frame clock, on the window thread: microseconds of the performance counter.
static FrameClock g_clock;
static long long g_periodUs = kDefaultPeriodUs;  // the cursor's monitor's, read by each frame
static LONGLONG g_counterFrequency;
// The process that installed the hook: the owner it recorded, and the thread that
// installed the hook, serves it and removes it, ended through its stop event.
static HWND g_recordedOwner;
static HANDLE g_hookThread;
static HANDLE g_hookStop;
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

static bool AnyLive()
{
    return g_runFlags[RUN_SNAPPER] || g_runFlags[RUN_MAGNIFIER];
}

static long long ClockNowUs()
{
    if (!g_counterFrequency) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        g_counterFrequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    }
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const LONGLONG f = g_counterFrequency;
    // In two parts, so that a counter of many days does not overflow.
    return count.QuadPart / f * 1000000 + count.QuadPart % f * 1000000 / f;
}

// ---- the pending mark ------------------------------------------------------------------
// One word, written by every program's hook and by picker without a lock: a poster claims
// it by compare-and-exchange from the value it read, so of all posters that read the same
// value one wins; picker only ever stores 0. Whatever interleaves, the worst outcomes are
// one notice more than needed, or a silence that the mark's age ends within 250 ms.

// Posts the owner a mouse notice unless one is on its way: between two of picker's frames
// every program together posts one.
static void PostMouseNotice(HWND owner)
{
    volatile LONG* mark = &g_shared.pendingMark;
    // The mark before the tick: the tick is then never older than the mark.
    const LONG seen = *mark;
    const DWORD now = GetTickCount();
    if (!MayClaimMark(static_cast<unsigned>(seen), now)) return;
    const LONG mine = static_cast<LONG>(PendingMarkFor(now));
    if (InterlockedCompareExchange(mark, mine, seen) != seen) return;
    // A notice that cannot go (a full queue, an owner gone) must not hold the next one back.
    if (!PostMessageA(owner, g_mouseMessage, 0, 0)) InterlockedCompareExchange(mark, 0, mine);
}

void PostCursorNotice()
{
    // As in the hook: no owner recorded yet, no notice.
    HWND owner = g_shared.owner;
    if (owner) PostMouseNotice(owner);
}

static void ClearPendingMark()
{
    InterlockedExchange(&g_shared.pendingMark, 0);
}

// ---- the frame clock -------------------------------------------------------------------
// The mark goes before the cursor is read: a move after that read posts a notice of its
// own, so no move goes undrawn.
static void DrawFrame()
{
    ClearPendingMark();
    // No position (a locked or disconnected session) changes nothing shown.
    POINT cursor;
    if (!GetCursorPos(&cursor)) return;
    g_periodUs = RefreshPeriodUs(cursor);
    if (g_runFlags[RUN_SNAPPER]) UpdateSnapper(cursor);
    if (g_runFlags[RUN_MAGNIFIER]) UpdateMagnifier(cursor);
}

// Every retrieval of the window thread hides the idle windows and passes the clock: a frame
// now, or one owed when the period since the last is over. The listener's timer wakes the
// thread for an owed frame and for the settle frame, and for nothing else.
static void RefreshWindows(const MSG* msg)
{
    if (!g_runFlags[RUN_SNAPPER]) ShowSnapper(FALSE);
    if (!g_runFlags[RUN_MAGNIFIER]) ShowMagnifierWindow(0);
    if (!AnyLive()) return;
    const long long now = ClockNowUs();
    if (ClockRetrieval(&g_clock, now, g_periodUs, IsNotice(msg->message))) DrawFrame();
    WakeWindowThreadAt(NextFrameDue(g_clock, g_periodUs), now, g_clock.owed);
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
            case NoticeMouse: PostMouseNotice(owner); break;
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
// it, and their thread waits for each call: so that thread only serves them, and ends when
// its stop event is set, which no full queue can refuse.
static DWORD WINAPI HookThreadMain(LPVOID ready)
{
    MSG msg;
    // The queue through which the other bitness's calls come.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMsgProc, g_module, 0);
    SetEvent(static_cast<HANDLE>(ready));
    if (g_hook) {
        while (MsgWaitForMultipleObjectsEx(1, &g_hookStop, INFINITE, QS_ALLINPUT,
                                           MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1)
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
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
    HWND recorded = g_shared.owner;
    if (recorded && IsLiveOwner(recorded)) return 0;
    // A stale record of this process's own: its hook must go before the new one comes.
    if (g_hookThread) StopHookThread();
    if (!StartHookThread()) return 0;
    g_shared.owner = owner;
    g_recordedOwner = owner;
    // A mark left by a picker that ended before it drew would hold this one's notices back.
    ClearPendingMark();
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

// The listener runs only while a window is live, and only where the windows are.
static void FollowLiveState(bool wasLive)
{
    const bool live = AnyLive();
    if (!g_windowThread || live == wasLive) return;
    if (!live) {
        StopListener();
        return;
    }
    // The notice a paused picker retrieved but never drew for would hold the first moves
    // back for as long as the mark's age.
    ClearPendingMark();
    StartListener(g_windowThread);
}

int SetRunApp(int index, int value)
{
    if (!IsRunFlagIndex(index)) return 0;
    const bool wasLive = AnyLive();
    g_runFlags[index] = value;
    FollowLiveState(wasLive);
    return 1;
}

// Our windows belong to the program that links the library (a static import, loaded with
// it at its start): in a program the hook maps us into, or one that loads us later, a
// window of ours would outlive our code there once the hook is gone, and a magnifier
// made in Explorer during picker's shutdown would hide the next picker's.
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
    // Not through SetRunApp, which would wait for the listener's end: the listener keeps
    // the library mapped, so it has ended already with the process's other threads.
    g_runFlags[RUN_SNAPPER] = 0;
    g_runFlags[RUN_MAGNIFIER] = 0;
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
