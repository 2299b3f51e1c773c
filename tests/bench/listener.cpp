// Figure 10: what the cursor-event listener on the library's hook thread costs. A helper
// moves a window of its own without pause (each move a location event for a window, which
// the listener hears and drops), another raises cursor events at 1,000/s; picker's CPU
// time and its hook thread's wake-ups are set against an empty out-of-context listener for
// the same events in a process of its own, listening at the same time. Then the frames a
// move costs that both the hook and the cursor event report, counted as screen reads by
// the slow-read shim (one a frame): at most two, the second the frame owed a period later.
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

// The floor listens as picker's hook thread does: on a thread of its own that only pumps.
static DWORD WINAPI ListenMain(LPVOID)
{
    HWINEVENTHOOK listener =
        SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, NULL,
                        EmptyListener, 0, 0, WINEVENT_OUTOFCONTEXT);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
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
    if (strcmp(mode, "listen") == 0) CreateThread(NULL, 0, ListenMain, NULL, 0, NULL);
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
// the readings: while only window moves come, picker's hook thread and the floor's
// listening thread.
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

// ---- one phase: picker and the floor listening to the same events ---------------------------
struct Phase {
    std::vector<double> pickerCpu, floorCpu;    // ms per second
    std::vector<double> hookWakes, floorWakes;  // per second
    std::vector<double> events;                 // raised or moved, per second
    double heard = NAN;                         // events the floor heard per second
};

static bool MeasurePhase(DWORD pickerPid, DWORD hookTid, const Helper& floor, DWORD listenTid,
                         const Helper& source, int rounds, Phase* phase)
{
    const LONG heard0 = HelperCount(floor);
    const double start = NowMs();
    for (int round = 0; round < rounds; ++round) {
        const CpuReading picker0 = ReadCpu(pickerPid), floor0 = ReadCpu(floor.linuxPid);
        const ThreadCpu hook0 = ReadThreadCpu(pickerPid), listen0 = ReadThreadCpu(floor.linuxPid);
        const LONG events0 = HelperCount(source);
        const double t0 = NowMs();
        IdleFor(kRoundMs);
        const double seconds = (NowMs() - t0) / 1000;
        const LONG events1 = HelperCount(source);
        const CpuReading picker1 = ReadCpu(pickerPid), floor1 = ReadCpu(floor.linuxPid);
        const ThreadCpu hook1 = ReadThreadCpu(pickerPid), listen1 = ReadThreadCpu(floor.linuxPid);
        if (!hookTid || !listenTid) return false;
        phase->pickerCpu.push_back(CpuMsBetween(picker0, picker1) / seconds);
        phase->floorCpu.push_back(CpuMsBetween(floor0, floor1) / seconds);
        phase->hookWakes.push_back((hook1.SlicesOf(hookTid) - hook0.SlicesOf(hookTid)) / seconds);
        phase->floorWakes.push_back((listen1.SlicesOf(listenTid) - listen0.SlicesOf(listenTid)) /
                                    seconds);
        phase->events.push_back((events1 - events0) / seconds);
    }
    phase->heard = (HelperCount(floor) - heard0) / ((NowMs() - start) / 1000);
    return true;
}

static void PhaseRows(const char* what, const Phase& phase, const char* target)
{
    const bool judged = strcmp(target, "-") != 0;
    const Judged cpu = Judge(RoundRatios(phase.pickerCpu, phase.floorCpu), 1.1, true);
    const Judged wakes = Judge(RoundRatios(phase.hookWakes, phase.floorWakes), 1.1, true);
    Note("%s: %.0f a second raised, %.0f a second heard by the floor", what, Median(phase.events),
         phase.heard);
    Row(Format("%s: picker's CPU per second", what).c_str(),
        Format("%.1f ms", Median(phase.pickerCpu)), Format("%.1f ms", Median(phase.floorCpu)),
        judged ? cpu
               : Judged{cpu.median, cpu.low, cpu.high, std::isnan(cpu.median) ? NotMeasured : Info},
        target);
    Row(Format("%s: hook thread's wake-ups per second", what).c_str(),
        Format("%.0f", Median(phase.hookWakes)), Format("%.0f", Median(phase.floorWakes)),
        judged ? wakes
               : Judged{wakes.median, wakes.low, wakes.high,
                        std::isnan(wakes.median) ? NotMeasured : Info},
        target);
    if (judged) {
        Summary(Format("%s: CPU vs an empty listener", what).c_str(), cpu.median, target,
                cpu.verdict);
        Summary(Format("%s: hook thread wake-ups vs the listener's", what).c_str(), wakes.median,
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
        Row("listener", "-", "-", NAN, "<= 1.1", NotMeasured);
        return;
    }
    Helper floor, mover, cursor;
    if (!StartEventsHelper("listen", &floor) || !StartEventsHelper("move", &mover)) {
        StopHelper(&floor);
        StopHelper(&mover);
        Note("not measured: a helper did not start");
        Row("listener", "-", "-", NAN, "<= 1.1", NotMeasured);
        return;
    }
    // The listening threads: those that wake while only window moves come.
    IdleFor(300);
    const ThreadCpu before = ReadThreadCpu(pickerPid), floorBefore = ReadThreadCpu(floor.linuxPid);
    IdleFor(1000);
    const DWORD hookTid = BusiestSideThread(pickerPid, before, ReadThreadCpu(pickerPid));
    const DWORD listenTid =
        BusiestSideThread(floor.linuxPid, floorBefore, ReadThreadCpu(floor.linuxPid));
    Phase moves;
    const bool movesOk = MeasurePhase(pickerPid, hookTid, floor, listenTid, mover, kRounds, &moves);
    StopHelper(&mover);
    Phase cursorEvents;
    bool cursorOk = StartEventsHelper(Format("cursor %.0f", kCursorRate).c_str(), &cursor);
    if (cursorOk) {
        IdleFor(300);
        cursorOk =
            MeasurePhase(pickerPid, hookTid, floor, listenTid, cursor, kRounds, &cursorEvents);
    }
    StopHelper(&cursor);
    Note("picker's hook thread: Linux thread %lu, the floor's listener %lu (those woken most by "
         "window moves); the floor heard %ld events",
         hookTid, listenTid, HelperCount(floor));
    StopHelper(&floor);
    if (!movesOk) {
        Row("window moves", "-", "-", NAN, "<= 1.1", NotMeasured);
    } else {
        PhaseRows("window moves", moves, "<= 1.1");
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
