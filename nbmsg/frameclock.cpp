// The frame clock: the rule's driver on the windows' thread, the wake thread and its timer,
// the timer resolution, and the run flags that say which window a frame draws.
#include "frameclock.h"

#include "hookrules.h"
#include "hookwindows.h"
#include "listener.h"
#include "nbmsg.h"
#include "screen.h"
#include "shared.h"

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 on; older systems refuse it.
static const DWORD kHighResolutionTimer = 0x00000002;
static const char kClockClass[] = "NbFrameClock";
// Sent by the wake thread to the clock's window when the timer has fired.
static const UINT kWakeMessage = WM_USER + 1;

typedef HANDLE(WINAPI* CreateTimerExProc)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
typedef UINT(WINAPI* TimePeriodProc)(UINT);

// Per process; only the process that made the windows has a clock window, and only its
// windows' thread draws. The run flags are set from whatever thread calls SetRunApp.
static int g_runFlags[kRunFlagCount];
static HWND g_clockWindow;
static FrameClock g_clock;  // microseconds of the performance counter
static int g_frameMonitor;  // the cursor's monitor at the last frame: its period counts
static bool g_drawing;      // a frame is being drawn
static LONGLONG g_counterFrequency;
// The wake: a thread that waits for the one-shot timer and its stop event, and sends the
// clock's window the wake message, handled inside the windows' thread's own GetMessage.
static HANDLE g_wakeThread;
static HANDLE g_wakeStop;
static HANDLE g_timer;
static volatile LONG g_wakeEnded;  // the thread left its loop (stopped, or its wait failed)
static bool g_highResolution;      // the timer is exact by itself
static long long g_armedDue = kNoFrameDue;  // the time the timer is armed for, if not yet fired
// Where the timer is not exact by itself, the system's timer resolution is raised from a
// stream's first owed frame to its settle frame; winmm.dll is loaded for it then, never
// imported by a library that the hook maps into every program.
static TimePeriodProc g_beginPeriod, g_endPeriod;
static bool g_resolutionRaised;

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

// ---- the timer and its resolution -------------------------------------------------------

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

// ---- the wake thread --------------------------------------------------------------------

static DWORD WINAPI WakeMain(LPVOID pinned)
{
    HANDLE waits[2] = {g_wakeStop, g_timer};
    // No message queue: each wake is one kernel wait and one message sent without waiting.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        SendNotifyMessageA(g_clockWindow, kWakeMessage, 0, 0);
    // Stopped, or a wait that failed: until a window next goes live the clock draws each
    // report at once.
    InterlockedExchange(&g_wakeEnded, 1);
    FreeLibraryAndExitThread(static_cast<HMODULE>(pinned), 0);
    return 0;
}

static bool WakeReady()
{
    return g_wakeThread && !g_wakeEnded;
}

static void CloseWakeHandles()
{
    if (g_wakeThread) CloseHandle(g_wakeThread);
    if (g_timer) CloseHandle(g_timer);
    if (g_wakeStop) CloseHandle(g_wakeStop);
    g_wakeThread = g_timer = g_wakeStop = NULL;
    g_armedDue = kNoFrameDue;
    RaiseResolution(false);
}

static void StopWake()
{
    if (!g_wakeThread) return;
    SetEvent(g_wakeStop);
    WaitForSingleObject(g_wakeThread, INFINITE);
    CloseWakeHandles();
}

// A thread that runs is left alone; one that ended of itself is replaced.
static void StartWake()
{
    if (g_wakeThread && !g_wakeEnded) return;
    StopWake();
    // The thread runs our code: the library stays mapped until the thread has ended.
    HMODULE pinned = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&WakeMain), &pinned))
        return;
    g_wakeEnded = 0;
    g_wakeStop = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_timer = g_wakeStop ? CreateFrameTimer() : NULL;
    g_wakeThread = g_timer ? CreateThread(NULL, 0, WakeMain, pinned, 0, NULL) : NULL;
    if (!g_wakeThread) {
        FreeLibrary(pinned);
        CloseWakeHandles();
    }
}

// Arms the timer for the next frame due, unless it is armed for that time already; and
// keeps the timer resolution as the stream needs it.
static void ArmWake(long long now, long long period)
{
    if (!WakeReady()) return;
    RaiseResolution(KeepsFineTimer(g_clock, g_resolutionRaised));
    const long long due = NextFrameDue(g_clock, period);
    if (due == g_armedDue) return;
    g_armedDue = due;
    // Nothing due comes only after the wake drew the settle frame: the timer has fired, and
    // there is nothing armed to cancel.
    if (due == kNoFrameDue) return;
    // Relative, in 100 ns units; never 0, which would be an absolute time long past.
    LARGE_INTEGER relative;
    relative.QuadPart = due > now ? -(due - now) * 10 : -1;
    SetWaitableTimer(g_timer, &relative, 0, NULL, NULL, FALSE);
}

// ---- frames -------------------------------------------------------------------------------

// The mark goes before the cursor is read: a move after that read posts a notice of its
// own, so no move goes undrawn.
static void DrawFrame()
{
    g_drawing = true;
    ClearPendingMark();
    // No position (a locked or disconnected session) changes nothing shown.
    POINT cursor;
    if (GetCursorPos(&cursor)) {
        RECT monitor;
        g_frameMonitor = MonitorOfPoint(cursor, &monitor);
        if (g_runFlags[RUN_SNAPPER]) UpdateSnapper(cursor);
        if (g_runFlags[RUN_MAGNIFIER]) UpdateMagnifier(cursor);
    }
    g_drawing = false;
}

// Without a wake the clock has no period to wait: every report draws at once.
static long long ClockPeriodUs()
{
    return WakeReady() ? MonitorPeriodUs(g_frameMonitor) : 0;
}

void ClockOnReport()
{
    if (!g_clockWindow || !AnyLive()) return;
    const long long now = ClockNowUs();
    const long long period = ClockPeriodUs();
    // A report that comes while a frame draws (a call of the frame's that takes in sent
    // messages) is owed: the frame in hand may have read the cursor before it.
    if (g_drawing) {
        g_clock.settling = g_clock.owed = true;
        g_clock.lastReport = now;
        return;
    }
    if (ClockReport(&g_clock, now, period)) DrawFrame();
    ArmWake(now, period);
    // Nothing will wake the thread for a frame owed meanwhile.
    if (!WakeReady() && g_clock.owed) {
        StartFrame(&g_clock, ClockNowUs());
        DrawFrame();
    }
}

static void OnWake()
{
    // The timer has fired: it is armed for nothing now. Within a frame, the frame's own
    // caller arms it again.
    g_armedDue = kNoFrameDue;
    if (g_drawing || !AnyLive()) return;
    const long long now = ClockNowUs();
    const long long period = ClockPeriodUs();
    if (ClockWake(&g_clock, now, period)) DrawFrame();
    ArmWake(now, period);
}

static LRESULT CALLBACK ClockWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kWakeMessage) {
        OnWake();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CreateFrameClock(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ClockWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClockClass;
    RegisterClassA(&wc);
    // Message-only: never shown, never in the Z order, never enumerated as a top-level window.
    g_clockWindow =
        CreateWindowExA(0, kClockClass, NULL, 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, instance, NULL);
}

// ---- the run flags -------------------------------------------------------------------------

void SetRunFlag(int index, int value)
{
    const bool wasLive = AnyLive();
    g_runFlags[index] = value;
    if (!g_clockWindow) return;
    if (!AnyLive()) {
        if (wasLive) {
            StopListener();
            StopWake();
        }
        return;
    }
    // The notice a paused picker retrieved but never drew for would hold the first moves
    // back for as long as the mark's age.
    if (!wasLive) ClearPendingMark();
    StartListener();
    StartWake();
}

int RunFlag(int index)
{
    return g_runFlags[index];
}

void DropRunFlags()
{
    // Not through SetRunFlag, which would wait for the threads' end: they keep the library
    // mapped, so they have ended already with the process's other threads.
    for (int i = 0; i < kRunFlagCount; ++i)
        g_runFlags[i] = 0;
}
