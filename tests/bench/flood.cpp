// Figure 8: a flood of mouse notices from several programs at once, faster than picker can
// draw: how stale the view gets (from the last cursor move until the coordinates show it)
// and how the queue grows, during and after the flood, against a floor that draws only the
// newest of what waits. The flooding programs are bench.exe in a helper mode.
#include "bench.h"

#include <cstdlib>
#include <cstring>

#include "nbmsg/resource.h"

#define FLOOD_CLASS "BenchFlood"
#define FLOOD_START_EVENT "BenchFloodStart"

static const int kFlooders = 3;
static const double kFloodMs = 5000;
static const double kFloodSentinelMs = 250;
static const double kSettleGiveUpMs = 60000;  // how long a backlog may take to drain
static const int kFrameRates[] = {2, 4};      // the flood's rate, in frames drawn per second
static const POINT kSpots[] = {{470, 330}, {530, 370}};

// ---- the flooding helper (a bench.exe of its own) ------------------------------------------
static LRESULT CALLBACK FloodWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// bench.exe flood RATE MS [TARGET MESSAGE]: once the start event is set, posts RATE messages
// a second for MS, paced on the clock. Without a target, each is a WM_MOUSEMOVE to our own
// window, retrieved at once, so that picker's hook posts its notice; with one, the message
// goes there. The exit code is the number posted.
int RunFloodHelper(int argc, char** argv)
{
    if (argc < 4) return 0;
    const double rate = atof(argv[2]), durationMs = atof(argv[3]);
    HWND target = argc >= 6 ? reinterpret_cast<HWND>(strtoul(argv[4], NULL, 0)) : NULL;
    const UINT message = argc >= 6 ? static_cast<UINT>(strtoul(argv[5], NULL, 0)) : 0;
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, FLOOD_START_EVENT);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FloodWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = FLOOD_CLASS;
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, FLOOD_CLASS, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, wc.hInstance, NULL);
    if (!start || !window || rate <= 0) return 0;
    MSG msg;
    // Answer bench's WM_NULL, then wait for the start with the others.
    while (WaitForSingleObject(start, 0) == WAIT_TIMEOUT) {
        MsgWaitForMultipleObjects(1, &start, FALSE, INFINITE, QS_ALLINPUT);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    const double begin = NowMs(), interval = 1000.0 / rate;
    int posted = 0;
    for (double due = begin; due < begin + durationMs; due = begin + posted * interval) {
        SpinUntil(due);
        if (target) {
            PostMessageA(target, message, 0, 0);
        } else {
            PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            PeekMessageA(&msg, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        }
        ++posted;
    }
    // Wait to be closed, so that bench reads our count only when it wants it.
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    CloseHandle(start);
    return posted;
}

// ---- one flood -----------------------------------------------------------------------------
// Where the coordinates show, and how to read whether they show a spot.
struct View {
    HWND coordinates;
    Sentinel sentinel;
    UINT message;  // what the floor's flooders post to it; 0: picker, through the hook
    HWND target;
    DWORD linuxPid;
};

struct FloodResult {
    double asked = 0, reached = 0;  // the flood's rate, per second, all helpers together
    double staleDuringMs = NAN, staleAfterMs = NAN;
    double earlyWaitMs = NAN, lateWaitMs = NAN, afterWaitMs = NAN;  // sentinel waits
    double cpuMsPerSecond = NAN;
    double framesPerSecond = NAN;  // screen reads counted by the shim, one a frame
    bool measured = false;
};

static const double kMovingEveryMs = 4;  // a mouse reporting at 250 Hz

// Moves the real cursor and, as a moving mouse does, gives the view a notice (behind what
// waits already) every kMovingEveryMs until its coordinates show the spot: for a while after
// SetCursorPos other Wine processes still read the old one. Ms, or NaN after timeoutMs.
static double StaleFor(const View& view, POINT spot, double timeoutMs)
{
    char expected[32];
    wsprintfA(expected, "X=%02d, Y=%02d", static_cast<int>(spot.x), static_cast<int>(spot.y));
    const double start = NowMs();
    SetCursorPos(spot.x, spot.y);
    double nextMove = start;
    do {
        if (NowMs() >= nextMove) {
            if (view.message) {
                PostMessageA(view.target, view.message, 0, 0);
            } else {
                PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
                MSG msg;
                PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
            }
            nextMove = NowMs() + kMovingEveryMs;
        }
        char text[32] = "";
        DWORD_PTR result;
        SendMessageTimeoutA(view.coordinates, WM_GETTEXT, sizeof(text),
                            reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                            static_cast<UINT>(timeoutMs), &result);
        if (strcmp(text, expected) == 0) return NowMs() - start;
        IdleFor(1);
    } while (NowMs() - start < timeoutMs);
    return NAN;
}

static FloodResult Flood(const View& view, double rate)
{
    FloodResult result;
    result.asked = rate;
    HANDLE start = CreateEventA(NULL, TRUE, FALSE, FLOOD_START_EVENT);
    Helper flooders[kFlooders];
    bool started = start != NULL;
    for (Helper& flooder : flooders) {
        std::string args = Format("flood %.1f %.0f", rate / kFlooders, kFloodMs);
        if (view.message)
            args += Format(" 0x%lx %u",
                           static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(view.target)),
                           view.message);
        if (started) started = StartHelper("bench.exe", args.c_str(), FLOOD_CLASS, &flooder);
    }
    if (started) {
        MoveCursor(g_bench.cursor.x, g_bench.cursor.y);
        WaitCpuQuiet(view.linuxPid, 100, 5000);
        SentinelProbe probe;
        StartSentinelProbe(&probe, view.sentinel, kFloodSentinelMs);
        const CpuReading cpu0 = ReadCpu(view.linuxPid);
        const DWORD reads0 = CountedScreenReads(view.linuxPid);
        const double begin = NowMs();
        SetEvent(start);
        IdleFor(static_cast<DWORD>(kFloodMs / 2));
        result.staleDuringMs = StaleFor(view, kSpots[0], kFloodMs);
        const double end = begin + kFloodMs;
        while (NowMs() < end)
            IdleFor(static_cast<DWORD>(end - NowMs()) + 1);
        const CpuReading cpu1 = ReadCpu(view.linuxPid);
        const DWORD reads1 = CountedScreenReads(view.linuxPid);
        const double cpuEnd = NowMs();
        result.staleAfterMs = StaleFor(view, kSpots[1], kSettleGiveUpMs);
        // Early: the first posted after the flood's first half second; late: the last posted
        // during it.
        for (const SentinelMark& mark : StopSentinelProbe(&probe)) {
            if (mark.postedMs < end && std::isnan(result.earlyWaitMs) &&
                mark.postedMs >= begin + 500)
                result.earlyWaitMs = mark.waitMs;
            if (mark.postedMs < end) result.lateWaitMs = mark.waitMs;
        }
        // After: one posted once the new spot showed.
        result.afterWaitMs = SentinelWait(view.sentinel, 0, kSettleGiveUpMs);
        result.cpuMsPerSecond = CpuMsBetween(cpu0, cpu1) * 1000 / (cpuEnd - begin);
        if (reads0 != ~0u && reads1 != ~0u && reads1 >= reads0)
            result.framesPerSecond = (reads1 - reads0) * 1000.0 / (cpuEnd - begin);
        result.measured = !std::isnan(result.staleAfterMs) && !std::isnan(result.lateWaitMs) &&
                          !std::isnan(result.cpuMsPerSecond);
    }
    for (Helper& flooder : flooders) {
        if (!flooder.process) continue;
        PostMessageA(flooder.window, WM_CLOSE, 0, 0);
        DWORD posted = 0;
        if (WaitForSingleObject(flooder.process, 5000) == WAIT_OBJECT_0)
            GetExitCodeProcess(flooder.process, &posted);
        result.reached += posted * 1000.0 / kFloodMs;
        StopHelper(&flooder);
    }
    if (start) CloseHandle(start);
    MoveCursor(g_bench.cursor.x, g_bench.cursor.y);
    // The backlog, if any, drains before the next flood.
    WaitCpuQuiet(view.linuxPid, 200, kSettleGiveUpMs);
    return result;
}

static std::string Milli(double ms)
{
    return Format("%.1f ms", ms);
}

void FigureFlood(Picker* picker, DWORD linuxPid)
{
    BeginFigure(8, "Flood: notices from three programs faster than picker can draw");
    Helper floor;
    if (!linuxPid || !EnsureMagnifierShown(picker) ||
        !StartMagnifierFloor(picker, LatestFrame, 10, &floor)) {
        Note("not measured: the magnifier or its floor did not show, or picker's Linux process");
        Note("is unknown");
        Row("lag after the flood, in frames", "-", "-", NAN, "<= 2", NotMeasured);
        Summary("lag after the flood, in frames", NAN, "<= 2", NotMeasured);
        StopHelper(&floor);
        return;
    }
    // Both floods, and the frame the lags are counted in, go by the rate at which the
    // required frame can be drawn: the burst of a floor that draws every message. Picker's
    // own burst is no frame rate, since it skips the frames of notices queued behind others.
    Helper drawing;
    double drawRate = NAN;
    if (StartMagnifierFloor(picker, RequiredFrame, 300, &drawing))
        drawRate = BurstRate(drawing.window, WM_BENCH_FRAME, drawing.linuxPid);
    StopHelper(&drawing);
    const double pickerBurst = BurstRate(picker->main, g_bench.mouseNotice, linuxPid);
    if (std::isnan(drawRate)) {
        Note("not measured: the frame rate could not be taken (the drawing floor did not start)");
        Row("lag after the flood, in frames", "-", "-", NAN, "<= 2", NotMeasured);
        Summary("lag after the flood, in frames", NAN, "<= 2", NotMeasured);
        StopHelper(&floor);
        return;
    }
    // The floor's view: its window holds the view and then the coordinates text.
    HWND floorText = GetWindow(GetWindow(floor.window, GW_CHILD), GW_HWNDNEXT);
    const View pickerView = {GetDlgItem(picker->magnifier, IDC_MAG_XY), PickerSentinel(picker), 0,
                             picker->main, linuxPid};
    const View floorView = {floorText, FloorSentinel(floor), WM_BENCH_FRAME, floor.window,
                            floor.linuxPid};
    Note("%d programs, started on one event, post for %.0f ms together at the rate asked,",
         kFlooders, kFloodMs);
    Note("each WM_MOUSEMOVE to a window of their own and retrieved, so picker's hook posts a");
    Note("notice (to the floor: its frame message, directly). The rate asked and one frame go");
    Note("by the rate the required frame is drawn, a burst to a floor that draws every message,");
    Note("measured here: %.0f/s (picker drains a burst at %.0f/s, skipping queued frames).",
         drawRate, pickerBurst);
    Note("Stale: from SetCursorPos, halfway");
    Note("and at the end, with a notice every %.0f ms as from a moving mouse, until the",
         kMovingEveryMs);
    Note("coordinates show the spot. Queue: a sentinel every %.0f ms", kFloodSentinelMs);
    Note("(figure 3's); its wait early and late in the flood and once the new spot showed.");
    Note("floor: the required frame, skipped while a newer frame message waits.");
    Verdict worstQueueVerdict = Meets, worstLagVerdict = Meets;
    double worstLag = 0, worstQueue = 0;
    for (int times : kFrameRates) {
        const FloodResult p = Flood(pickerView, drawRate * times);
        const FloodResult f = Flood(floorView, drawRate * times);
        const double frameMs = 1000 / drawRate;
        Note("%d x frame rate: picker's flood asked %.0f/s, reached %.0f/s; the floor's asked",
             times, p.asked, p.reached);
        Note("  %.0f/s, reached %.0f/s. picker's CPU %.0f ms/s at %.0f frames/s, the floor's",
             f.asked, f.reached, p.cpuMsPerSecond, p.framesPerSecond);
        Note("  %.0f ms/s at %.0f frames/s (frames: screen reads the shim counted; nan: none);",
             f.cpuMsPerSecond, f.framesPerSecond);
        Note("  sentinel waits early/late/after (ms): picker %.1f/%.1f/%.1f, floor %.1f/%.1f/%.1f",
             p.earlyWaitMs, p.lateWaitMs, p.afterWaitMs, f.earlyWaitMs, f.lateWaitMs,
             f.afterWaitMs);
        const double lag = p.measured ? p.staleAfterMs / frameMs : NAN;
        const double floorLag = f.measured ? f.staleAfterMs / frameMs : NAN;
        const Verdict v = JudgeOne(lag, 2, true);
        Row(Format("%dx: lag after the flood, in frames", times).c_str(), Format("%.1f", lag),
            Format("%.1f", floorLag), lag, "<= 2", v);
        // The coordinates can be fresh while a backlog waits (each frame reads the cursor
        // anew): what waits behind the backlog, a menu command or a key, is judged here.
        const double queued = p.measured ? p.lateWaitMs / frameMs : NAN;
        const double floorQueued = f.measured ? f.lateWaitMs / frameMs : NAN;
        const Verdict q = JudgeOne(queued, 2, true);
        Row(Format("%dx: queue at the flood's end, in frames", times).c_str(),
            Format("%.1f", queued), Format("%.1f", floorQueued), queued, "<= 2", q);
        worstQueueVerdict = Worse(worstQueueVerdict, q);
        Row("  stale after the flood", Milli(p.staleAfterMs), Milli(f.staleAfterMs),
            p.staleAfterMs / f.staleAfterMs, "-", Info);
        Row("  stale halfway through", Milli(p.staleDuringMs), Milli(f.staleDuringMs),
            p.staleDuringMs / f.staleDuringMs, "-", Info);
        Row("  queue at the flood's end (sentinel wait)", Milli(p.lateWaitMs), Milli(f.lateWaitMs),
            p.lateWaitMs / f.lateWaitMs, "-", Info);
        worstLagVerdict = Worse(worstLagVerdict, v);
        if (!std::isnan(lag) && lag > worstLag) worstLag = lag;
        if (std::isnan(lag)) worstLag = NAN;
        if (!std::isnan(queued) && queued > worstQueue) worstQueue = queued;
        if (std::isnan(queued)) worstQueue = NAN;
    }
    StopHelper(&floor);
    Summary("lag after the flood in frames, worst rate", worstLag, "<= 2", worstLagVerdict);
    Summary("queue at the flood's end in frames, worst rate", worstQueue, "<= 2",
            worstQueueVerdict);
}
