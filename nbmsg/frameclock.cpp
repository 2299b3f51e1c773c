// The frame clock: the rule's driver on the windows' thread, the owed frame's wait there,
// the wake and its timer, the timer resolution, and the run flags that say which window a
// frame draws.
#include "frameclock.h"

#include "hookrules.h"
#include "hookwindows.h"
#include "listener.h"
#include "nbmsg.h"
#include "screen.h"
#include "shared.h"

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 on; older systems refuse it.
static const DWORD kHighResolutionTimer = 0x00000002;
static const DWORD kManualResetTimer = 0x00000001;  // CREATE_WAITABLE_TIMER_MANUAL_RESET
static const char kClockClass[] = "NbFrameClock";
// Sent to the clock's window by the thread that waits for the timer, when it has fired.
static const UINT kWakeMessage = WM_USER + 1;
// How much longer than its period the owed frame's wait may last if its timer never fires.
static const DWORD kOwedWaitSlackMs = 20;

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
// The wake: the one-shot timer, made while a window is live, and the thread that waits for
// it (the hook's thread, which waits for its stop event anyway: a thread more costs about a
// megabyte under Wine) and sends the clock's window the wake message, handled inside the
// windows' thread's own GetMessage. The waiter takes the timer up as it goes round its
// loop; one that is put away is closed only once the waiter no longer waits for it.
static HANDLE volatile g_timer;
static HANDLE volatile g_waitedTimer;  // the timer the waiter waits for, NULL for none
static volatile DWORD g_waiter;        // the waiter's thread, 0 while none waits
static bool g_highResolution;          // the timer is exact by itself
// The owed frame's own timer, waited for on the windows' thread, which alone uses it: made
// at its first use and kept to the end of the process. NULL until then, or if none could
// be made.
static HANDLE g_owedTimer;
static bool g_owedTimerTried;
// The mark a frame of a stream held the notices with (see DrawFrame); 0 while not held.
static LONG g_heldMark;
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

// Relative, in 100 ns units; never 0, which would be an absolute time long past.
static LARGE_INTEGER RelativeDue(long long due, long long now)
{
    LARGE_INTEGER relative;
    relative.QuadPart = due > now ? -(due - now) * 10 : -1;
    return relative;
}

// The owed frame's timer resets by hand: it is set anew before every wait, and only a set
// clears a manual timer's signal (Wine keeps that of a timer that resets itself, fired
// while nobody waited, and the next wait would end at once).
static HANDLE CreateFrameTimer(bool manualReset)
{
    CreateTimerExProc createEx = reinterpret_cast<CreateTimerExProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateWaitableTimerExW")));
    const DWORD flags = kHighResolutionTimer | (manualReset ? kManualResetTimer : 0);
    HANDLE timer = createEx ? createEx(NULL, NULL, flags, TIMER_ALL_ACCESS) : NULL;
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
    return CreateWaitableTimerA(NULL, manualReset, NULL);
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

// ---- the wake --------------------------------------------------------------------------

static void SetTimerHandle(HANDLE timer)
{
    InterlockedExchangePointer(const_cast<PVOID*>(reinterpret_cast<PVOID volatile*>(&g_timer)),
                               timer);
}

void ClockWaiterStarts()
{
    g_waiter = GetCurrentThreadId();
}

// The timer is recorded as waited for, then read again: a timer put away meanwhile is never
// waited for, and one put away after that read waits to be closed until the waiter, woken
// by a message, comes round again.
HANDLE ClockTimerToWait()
{
    for (;;) {
        HANDLE timer = g_timer;
        InterlockedExchangePointer(
            const_cast<PVOID*>(reinterpret_cast<PVOID volatile*>(&g_waitedTimer)), timer);
        if (g_timer == timer) return timer;
    }
}

void ClockTimerFired()
{
    SendNotifyMessageA(g_clockWindow, kWakeMessage, 0, 0);
}

void ClockWaiterEnds()
{
    InterlockedExchangePointer(
        const_cast<PVOID*>(reinterpret_cast<PVOID volatile*>(&g_waitedTimer)), NULL);
    g_waiter = 0;
}

// The waiter goes round its loop again, and takes up the timer as it stands.
static void TellWaiter()
{
    const DWORD waiter = g_waiter;
    if (waiter) PostThreadMessageA(waiter, WM_NULL, 0, 0);
}

static bool WakeReady()
{
    HANDLE timer = g_timer;
    return timer && g_waiter && g_waitedTimer == timer;
}

// A timer that a failed make left out is made again when a window next goes live.
static void StartWake()
{
    if (g_timer) return;
    HANDLE timer = CreateFrameTimer(false);
    if (!timer) return;
    g_armedDue = kNoFrameDue;
    SetTimerHandle(timer);
    TellWaiter();
}

static void StopWake()
{
    HANDLE timer = g_timer;
    if (!timer) return;
    CancelWaitableTimer(timer);
    SetTimerHandle(NULL);
    TellWaiter();
    // The waiter answers within a message; one that does not (it is ending) is not waited
    // for long, and its timer is left open rather than closed under its wait.
    for (int ms = 0; ms < 1000 && g_waiter && g_waitedTimer == timer; ++ms)
        Sleep(1);
    if (g_waitedTimer != timer) CloseHandle(timer);
    g_armedDue = kNoFrameDue;
    RaiseResolution(false);
}

// Arms the timer for the next frame due, unless it is armed for that time or sooner (a
// wake before its time draws nothing and arms it again: the settle frame's time moves on
// with every report, and is armed again only when the wake finds it has); and keeps the
// timer resolution as the stream needs it.
static void ArmWake(long long now, long long period)
{
    if (!WakeReady()) return;
    RaiseResolution(KeepsFineTimer(g_clock, g_resolutionRaised));
    const long long due = NextFrameDue(g_clock, period);
    if (!RearmsWake(g_armedDue, due)) return;
    g_armedDue = due;
    // Nothing due comes only after the wake drew the settle frame: the timer has fired, and
    // there is nothing armed to cancel.
    if (due == kNoFrameDue) return;
    LARGE_INTEGER relative = RelativeDue(due, now);
    SetWaitableTimer(g_timer, &relative, 0, NULL, NULL, FALSE);
}

// ---- frames -------------------------------------------------------------------------------

// The mark goes before the cursor is read: a move after that read posts a notice of its
// own, or, held, is marked for the next frame, so no move goes undrawn. A frame of a stream
// (drawn when its period was over, for a report that came within it) holds the notices:
// while the moves come faster than the display, the next frame is due a period on anyway,
// and a notice would only wake the thread once more before it.
static void DrawFrame(bool hold)
{
    g_drawing = true;
    if (hold) {
        g_heldMark = HoldNotices();
    } else {
        ClearPendingMark();
        g_heldMark = 0;
    }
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

static long long ClockPeriodUs()
{
    return MonitorPeriodUs(g_frameMonitor);
}

// Set while a hold's wait takes in the messages sent to the thread: whatever they run waits
// for no frame of its own (the hold's wait goes on), and a frame drawn there leaves its
// hold's end to the wake, so the clock's handlers never nest one wait in another.
static bool g_takingSent;

// Sets the owed frame's timer for the period's end after the last frame; gives whether it
// was set, and so may be waited for.
static bool SetOwedTimer(long long now, long long period)
{
    if (!g_owedTimerTried) {
        g_owedTimerTried = true;
        g_owedTimer = CreateFrameTimer(true);
    }
    // Every wait of the clock's starts here, so none starts inside a hold's taking in.
    if (!g_owedTimer || g_takingSent) return false;
    const long long due = g_clock.lastFrame + period;
    // The wake comes for it anyway: waiting here too would only make it find nothing due.
    if (g_armedDue != kNoFrameDue && g_armedDue <= due) return false;
    LARGE_INTEGER relative = RelativeDue(due, now);
    return SetWaitableTimer(g_owedTimer, &relative, 0, NULL, NULL, FALSE) != 0;
}

// Gives WAIT_OBJECT_0 when the timer fired, WAIT_OBJECT_0 + 1 for a message.
static DWORD WaitOwedTimer(long long due)
{
    // A timer that never fires (a system that lost it) keeps the thread no longer than the
    // period and a little more.
    const long long now = ClockNowUs();
    const DWORD limitMs = static_cast<DWORD>(due > now ? (due - now) / 1000 : 0) + kOwedWaitSlackMs;
    return MsgWaitForMultipleObjectsEx(1, &g_owedTimer, limitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// A frame owed within a period is waited for here, on the windows' thread, while nothing
// else comes for it: the cheapest wake there is, with no second thread and no message. Any
// message, posted or sent, input, a paint or a timer ends the wait at once, and the wake
// then draws the owed frame. Gives whether the frame is due now.
static bool WaitOwedFrame(long long now, long long period)
{
    return SetOwedTimer(now, period) && WaitOwedTimer(g_clock.lastFrame + period) == WAIT_OBJECT_0;
}

// The hold's end, at its frame's period's end: a move marked meanwhile (or a frame owed by
// a report that came all the same) is a report at now, whose frame holds the notices again;
// with neither, they are let go, and the next move posts a notice. Gives whether a frame
// followed or is owed.
static bool EndHold(long long now, long long period)
{
    const LONG held = g_heldMark;
    g_heldMark = 0;
    const bool moved = held && ReleaseNotices(held);
    if (!moved && !g_clock.owed) {
        g_clock.streaming = false;
        return false;
    }
    // What a notice's handler does for its report.
    HideIdleWindows();
    if (ClockReport(&g_clock, now, period))
        DrawFrame(true);
    else
        g_clock.owed = true;  // a timer a little early: the wake draws it
    return true;
}

// After a frame that holds the notices the thread waits here for the period's end, as for
// an owed frame. The messages sent to the thread meanwhile (another program asking a window
// of ours for its text, say) are taken in inside the wait, which then goes on: they need
// nothing of the thread's loop, and leaving for them would leave the hold's end to the wake.
// A message to retrieve, input or a paint ends the wait, and so do the windows going idle
// or a frame drawn meanwhile (by a loop of their own that a sent message ran). Gives whether
// the period ended with the hold in place.
static const int kSentTakenPerWait = 64;  // in a 60 Hz period, about 4 a ms: more is a flood

static bool WaitHeldFrame(long long period)
{
    const LONG held = g_heldMark;
    const long long frame = g_clock.lastFrame;
    if (!SetOwedTimer(ClockNowUs(), period)) return false;
    for (int taken = 0; taken < kSentTakenPerWait; ++taken) {
        const DWORD woke = WaitOwedTimer(frame + period);
        if (woke != WAIT_OBJECT_0 + 1) return woke == WAIT_OBJECT_0;
        // A peek that removes nothing: sent messages are handled inside it, and whether any
        // other message waits is all it gives.
        g_takingSent = true;
        MSG msg;
        const BOOL waiting = PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
        g_takingSent = false;
        if (waiting || g_heldMark != held || g_clock.lastFrame != frame || !AnyLive()) return false;
    }
    return false;
}

// The hold waits inline, frame after frame, so the thread wakes once a frame while the moves
// go on. A wait ended early, or a stream longer than about a second, leaves the hold's end
// to the wake, and the thread to its message loop.
static const int kHeldFramesInline = 60;

static void HoldWhileMoving(long long period)
{
    for (int frames = 0; g_heldMark && frames < kHeldFramesInline; ++frames) {
        if (!WaitHeldFrame(period)) break;
        if (!EndHold(ClockNowUs(), period) || g_clock.owed) return;
    }
    // Held still: the wake comes at the period's end.
    if (g_heldMark) g_clock.streaming = true;
}

void ClockOnReport(bool retrieved)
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
    // A frame owed already has had its wait cut short by a message: the wake draws it.
    const bool owedBefore = g_clock.owed;
    if (ClockReport(&g_clock, now, period)) {
        DrawFrame(false);
    } else if (!owedBefore && WakeReady()) {
        RaiseResolution(KeepsFineTimer(g_clock, g_resolutionRaised));
        const long long waited = ClockNowUs();
        if (WaitOwedFrame(waited, period) && ClockWake(&g_clock, ClockNowUs(), period)) {
            // Drawn here: the wake's stream would arm the timer for a frame that the next
            // report waits for here as well.
            // A notice sent to the clock's window is handled inside the thread's own wait
            // for messages, which may stay for the stream's next frames; one retrieved from
            // the queue waits to be dispatched, and holds nothing back.
            g_clock.streaming = false;
            DrawFrame(!retrieved);
            if (!retrieved) HoldWhileMoving(period);
        }
    }
    ArmWake(ClockNowUs(), period);
    // Without a wake nothing would draw a frame owed: it is drawn at once.
    if (!WakeReady() && g_clock.owed) {
        StartFrame(&g_clock, ClockNowUs());
        DrawFrame(false);
    }
}

void HideIdleWindows()
{
    if (!g_runFlags[RUN_SNAPPER]) HideSnapper();
    if (!g_runFlags[RUN_MAGNIFIER]) ShowMagnifierWindow(0);
}

static void OnWake()
{
    // The timer has fired: it is armed for nothing now. Within a frame, the frame's own
    // caller arms it again.
    g_armedDue = kNoFrameDue;
    if (g_drawing || !AnyLive()) return;
    const long long now = ClockNowUs();
    const long long period = ClockPeriodUs();
    if (g_heldMark && DrawsFrameNow(g_clock, now, period)) {
        // The hold's end, which a message kept from the thread's own wait.
        if (EndHold(now, period) && !g_clock.owed) HoldWhileMoving(period);
    } else if (ClockWake(&g_clock, now, period)) {
        // The next report waits for its own frame where it can: the wake armed ahead for it
        // would fire as that wait ends, and find nothing due.
        const bool hold = g_clock.streaming && g_owedTimer;
        if (g_owedTimer) g_clock.streaming = false;
        DrawFrame(hold);
        if (hold) HoldWhileMoving(period);
    }
    ArmWake(ClockNowUs(), period);
}

static LRESULT CALLBACK ClockWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kWakeMessage) {
        OnWake();
        return 0;
    }
    // Other programs' hooks and the listener send the mouse notices here.
    if (IsNotice(message)) {
        HideIdleWindows();
        ClockOnReport(false);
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

HWND ClockWindowFor(HWND owner)
{
    if (!g_clockWindow || !owner) return NULL;
    const DWORD clockThread = GetWindowThreadProcessId(g_clockWindow, NULL);
    return GetWindowThreadProcessId(owner, NULL) == clockThread ? g_clockWindow : NULL;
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
            // No frame comes to end a hold: the notices are let go.
            ClearPendingMark();
            g_heldMark = 0;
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
