// The listener thread: the system's cursor events and the frame timer, waited for together
// with the thread's stop event, so no program's hook call ever waits behind either.
#include "listener.h"

#include "hookrules.h"

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 on; older systems refuse it.
static const DWORD kHighResolutionTimer = 0x00000002;

typedef HANDLE(WINAPI* CreateTimerExProc)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
typedef UINT(WINAPI* TimePeriodProc)(UINT);

// Per process; only the process that shows the windows starts the thread. Set on the
// window thread while no listener runs, read by the listener.
static HANDLE g_thread;
static HMODULE g_pinned;       // the library, held for the thread while it runs
static HANDLE g_stop;          // set: the thread unhooks and ends
static HANDLE g_timer;         // one-shot, auto-reset: fired means one wake-up
static DWORD g_windowThread;   // where the wake-ups go
static bool g_highResolution;  // the timer is exact by itself
// Where the timer is not exact by itself, the system's timer resolution is raised while a
// frame is owed; winmm.dll is loaded for it then, never imported by a library that the
// hook maps into every program.
static TimePeriodProc g_beginPeriod, g_endPeriod;
static bool g_resolutionRaised;
// The wake armed on the window thread: when, and the listener's count of fired wakes then.
static long long g_wakeDue = kNoFrameDue;
static LONG g_firedAtArm;
static volatile LONG g_fired;  // counted by the listener

static void CALLBACK CursorEventProc(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD)
{
    // The system reports every cursor move, over whatever window, also where the hook never
    // runs: a program that retrieves no messages, an elevated program, a Store app. It also
    // reports every window and caret move of the session: for those, one comparison.
    if (IsCursorEvent(idObject)) PostCursorNotice();
}

static void PumpListenerMessages()
{
    // The out-of-context events arrive while the thread retrieves its messages.
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

static DWORD WINAPI ListenerMain(LPVOID ready)
{
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);  // the queue the events come through
    // Without the events the hook still reports everything it reaches.
    HWINEVENTHOOK events = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE,
                                           NULL, CursorEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
    SetEvent(static_cast<HANDLE>(ready));
    HANDLE waits[2] = {g_stop, g_timer};
    for (bool running = true; running;) {
        switch (MsgWaitForMultipleObjectsEx(2, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE)) {
        case WAIT_OBJECT_0 + 1:
            InterlockedIncrement(&g_fired);
            // Any retrieval on the window thread draws the frame that is due.
            PostThreadMessageA(g_windowThread, WM_NULL, 0, 0);
            break;
        case WAIT_OBJECT_0 + 2: PumpListenerMessages(); break;
        default: running = false; break;  // the stop event, or a wait that failed
        }
    }
    if (events) UnhookWinEvent(events);
    // Drops the reference that StartListener took, after the last of our code has run.
    FreeLibraryAndExitThread(g_pinned, 0);
    return 0;
}

static HANDLE CreateFrameTimer()
{
    CreateTimerExProc createEx = reinterpret_cast<CreateTimerExProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateWaitableTimerExW")));
    HANDLE timer = createEx ? createEx(NULL, NULL, kHighResolutionTimer, TIMER_ALL_ACCESS) : NULL;
    g_highResolution = timer != NULL;
    if (timer) return timer;
    if (!g_beginPeriod || !g_endPeriod) {
        HMODULE winmm = LoadLibraryA("winmm.dll");
        if (winmm) {
            g_beginPeriod = reinterpret_cast<TimePeriodProc>(
                reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
            g_endPeriod = reinterpret_cast<TimePeriodProc>(
                reinterpret_cast<void*>(GetProcAddress(winmm, "timeEndPeriod")));
        }
    }
    return CreateWaitableTimerA(NULL, FALSE, NULL);
}

static void RaiseResolution(bool raise)
{
    if (raise == g_resolutionRaised || g_highResolution || !g_beginPeriod || !g_endPeriod) return;
    if (raise)
        g_beginPeriod(1);
    else
        g_endPeriod(1);
    g_resolutionRaised = raise;
}

static void CloseListenerHandles()
{
    if (g_timer) CloseHandle(g_timer);
    if (g_stop) CloseHandle(g_stop);
    g_timer = g_stop = NULL;
}

bool StartListener(DWORD windowThread)
{
    if (g_thread) return true;
    // The thread runs our code: the library stays mapped until the thread has ended.
    HMODULE pinned = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&ListenerMain), &pinned))
        return false;
    g_pinned = pinned;
    g_windowThread = windowThread;
    g_stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_timer = CreateFrameTimer();
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread =
        g_stop && g_timer && ready ? CreateThread(NULL, 0, ListenerMain, ready, 0, NULL) : NULL;
    if (thread) {
        HANDLE either[2] = {ready, thread};
        WaitForMultipleObjects(2, either, FALSE, INFINITE);
    } else {
        CloseListenerHandles();
        FreeLibrary(pinned);
    }
    if (ready) CloseHandle(ready);
    g_thread = thread;
    g_wakeDue = kNoFrameDue;
    return thread != NULL;
}

void StopListener()
{
    if (!g_thread) return;
    SetEvent(g_stop);
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = NULL;
    CloseListenerHandles();
    RaiseResolution(false);
    g_wakeDue = kNoFrameDue;
}

void WakeWindowThreadAt(long long due, long long now, bool precise)
{
    if (!g_timer) return;
    if (due == g_wakeDue && (due == kNoFrameDue || g_fired == g_firedAtArm)) return;
    g_wakeDue = due;
    g_firedAtArm = g_fired;
    if (due == kNoFrameDue) {
        CancelWaitableTimer(g_timer);
        RaiseResolution(false);
        return;
    }
    RaiseResolution(precise);
    // Relative, in 100 ns units; never 0, which would be an absolute time long past.
    LARGE_INTEGER relative;
    relative.QuadPart = due > now ? -(due - now) * 10 : -1;
    SetWaitableTimer(g_timer, &relative, 0, NULL, NULL, FALSE);
}
