// Figure 10: what the library's cursor-event listener costs. A helper moves a window of its
// own without pause (each move a location event for a window, which the listener hears and
// drops), another raises cursor events at 1,000/s; picker's CPU time and its listener
// thread's wake-ups are set against an empty out-of-context listener for the same events
// in a process of its own, listening at the same time and only pumping with GetMessage
// (and, for comparison, one that waits as picker's listener did). Then the frames a move costs that
// both the hook and the cursor event report, counted as screen reads by the slow-read shim (one a
// frame): at most two, the second the frame owed a period later.
#include "bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char kEventsClass[] = "BenchEvents";
// To a helper: its count so far (events heard, windows moved or cursor events raised).
static const UINT WM_BENCH_COUNT = WM_APP + 30;

static const int kRounds = 5;
static const DWORD kRoundMs = 2000;
static const double kCursorRate = 1000;
static const int kMoves = 100;
static const DWORD kMoveGapMs = 100;  // moves this far apart are never taken for one

// ---- the helpers: bench.exe events listen | move | cursor RATE ------------------------------
static volatile LONG g_count;

static void CALLBACK EmptyListener(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD)
{
    InterlockedIncrement(&g_count);
}

static HWND g_moved;
static double g_rate;

// The floor listens on a thread of its own that only pumps with GetMessage: the listener's
// work and nothing more. The second, for comparison, also waits for a stop event and a frame
// timer (never set here) in one MsgWaitForMultipleObjectsEx a wake, as picker's listener did;
// under Wine that wait asks wineserver once more than GetMessage's does (it sets the queue's
// wake mask first).
static DWORD WINAPI ListenMain(LPVOID waits)
{
    HWINEVENTHOOK listener =
        SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, NULL,
                        EmptyListener, 0, 0, WINEVENT_OUTOFCONTEXT);
    MSG msg;
    if (waits) {
        while (MsgWaitForMultipleObjectsEx(2, static_cast<HANDLE*>(waits), INFINITE, QS_ALLINPUT,
                                           MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 2)
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
    } else {
        while (GetMessageA(&msg, NULL, 0, 0) > 0)
            DispatchMessageA(&msg);
    }
    if (listener) UnhookWinEvent(listener);
    return 0;
}

// Windows raises a location event for every move of a window; Wine 8 raises none, so
// the mover raises it itself, from this thread of its own, as it would come.
static DWORD WINAPI MoveWindowsMain(LPVOID)
{
    for (int i = 0;; ++i) {
        SetWindowPos(g_moved, NULL, 700 + (i & 1), 20, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, g_moved, OBJID_WINDOW, CHILDID_SELF);
        InterlockedIncrement(&g_count);
    }
}

// From a thread of its own: Wine delivers those to a listener in another process.
static DWORD WINAPI RaiseCursorEventsMain(LPVOID)
{
    const double begin = NowMs(), interval = 1000.0 / g_rate;
    for (LONG raised = 0;; raised = InterlockedIncrement(&g_count)) {
        SpinUntil(begin + raised * interval);
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, GetDesktopWindow(), OBJID_CURSOR, CHILDID_SELF);
    }
}

static LRESULT CALLBACK EventsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_BENCH_COUNT) return g_count;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunEventsHelper(int argc, char** argv)
{
    const char* mode = argc >= 3 ? argv[2] : "";
    WNDCLASSA wc = {};
    wc.lpfnWndProc = EventsWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kEventsClass;
    RegisterClassA(&wc);
    // The moved window is small and away from the resting cursor.
    const bool moves = strcmp(mode, "move") == 0;
    HWND window =
        CreateWindowExA(WS_EX_TOOLWINDOW, kEventsClass, "", WS_POPUP | (moves ? WS_VISIBLE : 0),
                        700, 20, 40, 30, NULL, NULL, wc.hInstance, NULL);
    if (!window) return 1;
    if (strcmp(mode, "listen") == 0) {
        // Kept for the process's life: the thread waits on them until the helper ends.
        static HANDLE waits[2] = {CreateEventA(NULL, TRUE, FALSE, NULL),
                                  CreateWaitableTimerA(NULL, FALSE, NULL)};
        CreateThread(NULL, 0, ListenMain, waits, 0, NULL);
    }
    if (strcmp(mode, "listen-pump") == 0) CreateThread(NULL, 0, ListenMain, NULL, 0, NULL);
    g_moved = window;
    g_rate = argc >= 4 ? atof(argv[3]) : 0;
    if (moves) CreateThread(NULL, 0, MoveWindowsMain, NULL, 0, NULL);
    if (strcmp(mode, "cursor") == 0 && g_rate > 0)
        CreateThread(NULL, 0, RaiseCursorEventsMain, NULL, 0, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    ExitProcess(0);
}

// The thread, other than the main one (whose id is the process's), that woke most between
// the readings: while only window moves come, the listening thread.
static DWORD BusiestSideThread(DWORD pid, const ThreadCpu& before, const ThreadCpu& after)
{
    DWORD busiest = 0;
    unsigned long long most = 0;
    for (size_t i = 0; i < after.tids.size(); ++i) {
        const unsigned long long woke = after.readings[i].slices - before.SlicesOf(after.tids[i]);
        if (after.tids[i] != pid && woke > most) {
            most = woke;
            busiest = after.tids[i];
        }
    }
    return busiest;
}

static LONG HelperCount(const Helper& helper)
{
    DWORD_PTR count = 0;
    SendMessageTimeoutA(helper.window, WM_BENCH_COUNT, 0, 0, SMTO_NORMAL, 5000, &count);
    return static_cast<LONG>(count);
}

// ---- one phase: picker and the floors listening to the same events ---------------------------
// The floors: an empty listener that waits as picker's did, and one that only pumps (judged).
enum FloorKind { WaitingFloor, PumpingFloor, kFloorKinds };
struct Listening {
    DWORD pid;
    DWORD tid;  // the listening thread
};

struct Phase {
    std::vector<double> pickerCpu, floorCpu[kFloorKinds];        // ms per second
    std::vector<double> listenerWakes, floorWakes[kFloorKinds];  // per second
    std::vector<double> listenerMs, floorMs[kFloorKinds];        // the thread's CPU, ms per second
    std::vector<double> events;                                  // raised or moved, per second
    double heard = NAN;  // events the waiting floor heard per second
};

static bool MeasurePhase(const Listening& picker, const Helper floors[],
                         const Listening listening[], const Helper& source, int rounds,
                         Phase* phase)
{
    if (!picker.tid || !listening[WaitingFloor].tid || !listening[PumpingFloor].tid) return false;
    const LONG heard0 = HelperCount(floors[PumpingFloor]);
    const double start = NowMs();
    for (int round = 0; round < rounds; ++round) {
        CpuReading cpu0[kFloorKinds + 1], cpu1[kFloorKinds + 1];
        ThreadCpu threads0[kFloorKinds + 1], threads1[kFloorKinds + 1];
        const Listening* all[kFloorKinds + 1] = {&picker, &listening[0], &listening[1]};
        for (int i = 0; i <= kFloorKinds; ++i) {
            cpu0[i] = ReadCpu(all[i]->pid);
            threads0[i] = ReadThreadCpu(all[i]->pid);
        }
        const LONG events0 = HelperCount(source);
        const double t0 = NowMs();
        IdleFor(kRoundMs);
        const double seconds = (NowMs() - t0) / 1000;
        const LONG events1 = HelperCount(source);
        for (int i = 0; i <= kFloorKinds; ++i) {
            cpu1[i] = ReadCpu(all[i]->pid);
            threads1[i] = ReadThreadCpu(all[i]->pid);
        }
        const auto cpu = [&](int i) { return CpuMsBetween(cpu0[i], cpu1[i]) / seconds; };
        const auto wakes = [&](int i) {
            return (threads1[i].SlicesOf(all[i]->tid) - threads0[i].SlicesOf(all[i]->tid)) /
                   seconds;
        };
        const auto threadMs = [&](int i) {
            return CpuMsBetween(threads0[i].Of(all[i]->tid), threads1[i].Of(all[i]->tid)) / seconds;
        };
        phase->pickerCpu.push_back(cpu(0));
        phase->listenerWakes.push_back(wakes(0));
        phase->listenerMs.push_back(threadMs(0));
        for (int k = 0; k < kFloorKinds; ++k) {
            phase->floorCpu[k].push_back(cpu(k + 1));
            phase->floorWakes[k].push_back(wakes(k + 1));
            phase->floorMs[k].push_back(threadMs(k + 1));
        }
        phase->events.push_back((events1 - events0) / seconds);
    }
    phase->heard = (HelperCount(floors[PumpingFloor]) - heard0) / ((NowMs() - start) / 1000);
    return true;
}

static Judged InfoOnly(const Judged& judged)
{
    return {judged.median, judged.low, judged.high, std::isnan(judged.median) ? NotMeasured : Info};
}

// Judged against the listener that only pumps: the cheapest correct listener. The one
// that waits as picker's listener did (events, a stop event and a timer) is printed beside.
static const double kTarget = 1.05;

static void PhaseRows(const char* what, const Phase& phase, const char* target)
{
    const bool judged = strcmp(target, "-") != 0;
    const Judged cpu =
        Judge(RoundRatios(phase.pickerCpu, phase.floorCpu[PumpingFloor]), kTarget, true);
    const Judged wakes =
        Judge(RoundRatios(phase.listenerWakes, phase.floorWakes[PumpingFloor]), kTarget, true);
    const Judged waitCpu =
        Judge(RoundRatios(phase.pickerCpu, phase.floorCpu[WaitingFloor]), kTarget, true);
    const Judged waitWakes =
        Judge(RoundRatios(phase.listenerWakes, phase.floorWakes[WaitingFloor]), kTarget, true);
    Note("%s: %.0f a second raised, %.0f a second heard by the floor", what, Median(phase.events),
         phase.heard);
    Row(Format("%s: picker's CPU per second", what).c_str(),
        Format("%.1f ms", Median(phase.pickerCpu)),
        Format("%.1f ms", Median(phase.floorCpu[PumpingFloor])), judged ? cpu : InfoOnly(cpu),
        target);
    Row(Format("%s: listener thread's wake-ups per second", what).c_str(),
        Format("%.0f", Median(phase.listenerWakes)),
        Format("%.0f", Median(phase.floorWakes[PumpingFloor])), judged ? wakes : InfoOnly(wakes),
        target);
    Row("  the listening thread's CPU per second", Format("%.1f ms", Median(phase.listenerMs)),
        Format("%.1f ms", Median(phase.floorMs[PumpingFloor])),
        Median(phase.listenerMs) / Median(phase.floorMs[PumpingFloor]), "-", Info);
    Row("  CPU vs a listener waiting as picker's did", Format("%.1f ms", Median(phase.pickerCpu)),
        Format("%.1f ms", Median(phase.floorCpu[WaitingFloor])), waitCpu.median, "-", Info,
        SpreadText(waitCpu));
    Row("  wake-ups vs that listener", Format("%.0f", Median(phase.listenerWakes)),
        Format("%.0f", Median(phase.floorWakes[WaitingFloor])), waitWakes.median, "-", Info,
        SpreadText(waitWakes));
    if (judged) {
        Summary(Format("%s: CPU vs a listener that only pumps", what).c_str(), cpu.median, target,
                cpu.verdict);
        Summary(Format("%s: listener thread's wake-ups vs the floor's", what).c_str(), wakes.median,
                target, wakes.verdict);
    }
}

// ---- frames per reported move ---------------------------------------------------------------
static DWORD WINAPI RaiseOneCursorEvent(LPVOID)
{
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, GetDesktopWindow(), OBJID_CURSOR, CHILDID_SELF);
    return 0;
}

enum Reporter { ByHook = 1, ByEvent = 2, ByBoth = 3 };

// Screen reads picker made per move, each move reported by the hook (a mouse move retrieved
// here), by a cursor event, or by both at once; NaN when the shim counts nothing.
static double FramesPerMove(DWORD pickerPid, Reporter by)
{
    MSG msg;
    const DWORD reads0 = CountedScreenReads(pickerPid);
    for (int i = 0; i < kMoves; ++i) {
        HANDLE event =
            by & ByEvent ? CreateThread(NULL, 0, RaiseOneCursorEvent, NULL, 0, NULL) : NULL;
        if (by & ByHook) {
            PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        }
        if (event) {
            WaitForSingleObject(event, 5000);
            CloseHandle(event);
        }
        IdleFor(kMoveGapMs);
    }
    const DWORD reads1 = CountedScreenReads(pickerPid);
    if (reads0 == ~0u || reads1 == ~0u || reads1 == reads0) return NAN;
    return static_cast<double>(reads1 - reads0) / kMoves;
}

// ---- the figure -----------------------------------------------------------------------------
static bool StartEventsHelper(const char* args, Helper* helper)
{
    return StartHelper("bench.exe", Format("events %s", args).c_str(), kEventsClass, helper);
}

void FigureListener(Picker* picker, DWORD pickerPid)
{
    BeginFigure(10,
                "The cursor-event listener: window moves and cursor events heard, frames per move");
    if (!EnsureMagnifierShown(picker)) {
        Note("not measured: the magnifier did not show");
        Row("listener", "-", "-", NAN, "<= 1.05", NotMeasured);
        return;
    }
    Helper floors[kFloorKinds], mover, cursor;
    if (!StartEventsHelper("listen", &floors[WaitingFloor]) ||
        !StartEventsHelper("listen-pump", &floors[PumpingFloor]) ||
        !StartEventsHelper("move", &mover)) {
        for (Helper& floor : floors)
            StopHelper(&floor);
        StopHelper(&mover);
        Note("not measured: a helper did not start");
        Row("listener", "-", "-", NAN, "<= 1.05", NotMeasured);
        return;
    }
    // The listening threads: those that wake while only window moves come.
    IdleFor(300);
    Listening listener = {pickerPid, 0}, listening[kFloorKinds];
    ThreadCpu before[kFloorKinds + 1];
    before[0] = ReadThreadCpu(pickerPid);
    for (int k = 0; k < kFloorKinds; ++k) {
        listening[k] = {floors[k].linuxPid, 0};
        before[k + 1] = ReadThreadCpu(floors[k].linuxPid);
    }
    IdleFor(1000);
    listener.tid = BusiestSideThread(pickerPid, before[0], ReadThreadCpu(pickerPid));
    for (int k = 0; k < kFloorKinds; ++k)
        listening[k].tid =
            BusiestSideThread(floors[k].linuxPid, before[k + 1], ReadThreadCpu(floors[k].linuxPid));
    Phase moves;
    const bool movesOk = MeasurePhase(listener, floors, listening, mover, kRounds, &moves);
    StopHelper(&mover);
    Phase cursorEvents;
    bool cursorOk = StartEventsHelper(Format("cursor %.0f", kCursorRate).c_str(), &cursor);
    if (cursorOk) {
        IdleFor(300);
        cursorOk = MeasurePhase(listener, floors, listening, cursor, kRounds, &cursorEvents);
    }
    StopHelper(&cursor);
    Note("picker's listener: Linux thread %lu; the floors' %lu (only pumping with GetMessage, "
         "the one judged against) and %lu (waiting as picker's did: for its events, a stop event "
         "and a timer, in MsgWaitForMultipleObjectsEx): those woken most by window moves. The "
         "pumping floor heard %ld events.",
         listener.tid, listening[PumpingFloor].tid, listening[WaitingFloor].tid,
         HelperCount(floors[PumpingFloor]));
    for (Helper& floor : floors)
        StopHelper(&floor);
    if (!movesOk) {
        Row("window moves", "-", "-", NAN, "<= 1.05", NotMeasured);
    } else {
        PhaseRows("window moves", moves, "<= 1.05");
    }
    if (!cursorOk) {
        Row("cursor events", "-", "-", NAN, "-", NotMeasured);
    } else {
        // Picker draws a frame for each: its CPU is the frames', the floor hears only.
        PhaseRows("cursor events at 1,000/s", cursorEvents, "-");
    }

    // Frames: the shim counts picker's screen reads, one a frame.
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    IdleFor(200);
    const double hook = FramesPerMove(pickerPid, ByHook);
    const double event = FramesPerMove(pickerPid, ByEvent);
    const double both = FramesPerMove(pickerPid, ByBoth);
    Note("frames per move: the hook alone %.2f, the event alone %.2f, both %.2f (%d moves each, "
         "%lu ms apart)",
         hook, event, both, kMoves, kMoveGapMs);
    // The second report of a move may come within a refresh period of the first one's frame:
    // it owes one more frame, drawn when that period has passed, which reads the screen as it
    // then stands. A stream of moves draws once per refresh (figure 11).
    const double measured = std::isnan(hook) || std::isnan(event) ? NAN : both;
    const Verdict verdict = JudgeOne(measured, 2, true);
    Row("frames per move reported by hook and event", Format("%.2f", both), "-", NAN, "<= 2",
        verdict);
    Row("  vs the hook alone", Format("%.2f", both), Format("%.2f", hook), both / hook, "-", Info);
    Note("at a stream's rate the frames follow the display: figure 11.");
    Summary("frames per isolated move, hook and event (a count)", measured, "<= 2", verdict);
}
