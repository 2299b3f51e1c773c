// Figure 8: a flood of mouse notices from several programs at once, faster than picker can
// draw: how stale the view gets (from a change of the colour under the resting cursor until
// the view shows it) and how the queue grows, during and after the flood, against a floor
// that takes the same flood through a hook of its own and draws once per refresh from a
// timer. The flooding programs are bench.exe in a helper mode.
#include "bench.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "nbmsg/resource.h"
#include "picker/resource.h"

#define FLOOD_CLASS "BenchFlood"
#define FLOOD_START_EVENT "BenchFloodStart"

static const int kFlooders = 3;
static const double kFloodMs = 5000;
static const double kFloodSentinelMs = 250;
static const double kSettleGiveUpMs = 60000;  // how long a backlog may take to drain
// During the flood the cursor rests and the colour under it changes, on the clock, from
// the flood's second and a half on, centred on its middle. Where a change falls in the
// refresh period decides its wait (anything from one frame to a period and a frame), so
// one change says little: many changes, a whole number of periods apart plus a share of
// one drawn at random for each gap, so that their phases spread over the period whatever
// the program's own frame rate (a gap of whole periods would meet every frame at the same
// phase, and a share fixed for a 60 Hz clock swept only part of the period of programs
// that draw 59 frames a second, from a start that chance set). Picker and the floor get
// the same draws.
static const double kDuringFromMs = 1500;
static const int kDuringChanges = 61;
static const int kDuringGapPeriods = 2;
static const double kDuringGiveUpMs = 1000;  // a change not shown by then counts as never
static const COLORREF kDuringColours[] = {RGB(200, 60, 60), RGB(90, 90, 210)};
static const int kFrameRates[] = {2, 4};  // the flood's rate, in frames drawn per second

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
    HWND colourText;  // the RGB text, set by a frame that read a new colour
    Sentinel sentinel;
    UINT message;  // what the flooders post to it; 0: through the hooks
    HWND target;
    DWORD linuxPid;
    Picker* picker;
    const Helper* floor;  // a floor with a hook of its own, set in place for its flood; or NULL
};

struct FloodResult {
    double asked = 0, reached = 0;  // the flood's rate, per second, all helpers together
    double staleDuringMs = NAN, staleAfterMs = NAN;
    int pokes = 0;  // after the flood, until the colour showed
    double staleDuringP95Ms = NAN, staleDuringMaxMs = NAN;
    double screenMs = NAN;       // median: from a colour change until our GetPixel saw it
    double screenAfterMs = NAN;  // the same for the change after the flood
    int changes = 0;             // colour changes made during the flood
    int neverShown = 0;          // of them, not shown within kDuringGiveUpMs
    int cursorAway = 0;          // of them, made while the cursor was not at its resting spot
    double earlyWaitMs = NAN, lateWaitMs = NAN, afterWaitMs = NAN;  // sentinel waits
    double cpuMsPerSecond = NAN;
    double framesPerSecond = NAN;  // screen reads counted by the shim, one a frame
    bool measured = false;
};

// A mouse that reports every millisecond, faster than any frame: the staleness is then the
// view's, not the poke's.
static const double kPokeEveryMs = 1;
static const double kPollEveryMs = 0.5;
static const double kFrameTargetMs = 16;  // one frame at 60 Hz

// A thread of ours that gives the view a notice every kPokeEveryMs on the clock, behind what
// waits already, while this thread polls the coordinates: for picker a WM_MOUSEMOVE to a
// window of the thread's own, retrieved there (picker's hook posts the notice); for the floor
// its frame message.
struct Poker {
    const View* view;
    volatile LONG stop;
    int pokes;
    HANDLE ready, go;  // set by the thread once it can poke; set by us at the cursor move
};

static DWORD WINAPI PokerThread(void* parameter)
{
    Poker* poker = static_cast<Poker*>(parameter);
    HWND own = NULL;
    if (!poker->view->message) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "BenchPoker";
        RegisterClassA(&wc);  // fails harmlessly once it is registered
        own = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                              wc.hInstance, NULL);
    }
    SetEvent(poker->ready);
    if (!own && !poker->view->message) return 1;
    WaitForSingleObject(poker->go, INFINITE);
    for (double due = NowMs(); !poker->stop; due += kPokeEveryMs) {
        SpinUntil(due);
        if (own) {
            PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            MSG msg;
            PeekMessageA(&msg, own, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        } else {
            PostMessageA(poker->view->target, poker->view->message, 0, 0);
        }
        ++poker->pokes;
    }
    if (own) DestroyWindow(own);
    return 0;
}

static void ReadText(HWND window, char* text, int size, double timeoutMs)
{
    text[0] = 0;
    DWORD_PTR result;
    SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                        static_cast<UINT>(timeoutMs), &result);
}

// Changes the colour under the resting cursor and polls the view's colour text until it
// shows anything but what it showed before: ms from the change, infinite when not within
// timeoutMs. The colour, not the cursor, changes: a warp's spot is not always kept under
// Wine (a late answer to an earlier warp puts the old spot back for every process), and
// the frame that shows a new colour is the one that would show a new spot. During the
// flood its notices make the frames, as a mouse's would; after it, with poke, a thread of
// ours pokes the view as a fast mouse does (*pokes: how often). *screenMs: until our own
// GetPixel read the new colour there.
static double StaleForColour(const View& view, COLORREF colour, double timeoutMs, bool poke,
                             int* pokes, double* screenMs)
{
    char before[64], text[64];
    ReadText(view.colourText, before, sizeof(before), timeoutMs);
    // The thread is made and its window too (several ms under Wine) before the clock starts.
    Poker poker = {&view, 0, 0, CreateEventA(NULL, TRUE, FALSE, NULL),
                   CreateEventA(NULL, TRUE, FALSE, NULL)};
    HANDLE thread = poke ? CreateThread(NULL, 0, PokerThread, &poker, 0, NULL) : NULL;
    if (thread) WaitForSingleObject(poker.ready, 5000);
    // Without its poker the view was never asked: no reading.
    double stale = poke && !thread ? NAN : INFINITY;
    const double start = NowMs();
    SetTestWindowColour(g_bench.test, colour);
    SetEvent(poker.go);
    // Our window's new picture goes to the screen when this thread next looks for messages,
    // or when something reads the screen: both, so that it is there as soon as it can be.
    LetSentThrough();
    *screenMs = NAN;
    while (NowMs() - start < kDuringGiveUpMs) {
        if (ScreenPixel(g_bench.cursor.x, g_bench.cursor.y) == colour) {
            *screenMs = NowMs() - start;
            break;
        }
        LetSentThrough();
    }
    while (!std::isnan(stale) && NowMs() - start < timeoutMs) {
        ReadText(view.colourText, text, sizeof(text), timeoutMs);
        if (strcmp(text, before) != 0) {
            stale = NowMs() - start;
            break;
        }
        SpinUntil(NowMs() + kPollEveryMs);
    }
    if (thread) {
        InterlockedExchange(&poker.stop, 1);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
    }
    CloseHandle(poker.ready);
    CloseHandle(poker.go);
    if (pokes) *pokes = poker.pokes;
    return stale;
}

// Ms between the colour changes during the flood, the mean of them.
static double DuringGapMs()
{
    const double periodMs = 1000 / RefreshRateHz();
    return (kDuringGapPeriods + 0.5) * periodMs;
}

// The gaps' shares of a period, from [0, 1): the same sequence for every flood.
static double NextDuringShare(unsigned* state)
{
    *state = *state * 1664525u + 1013904223u;
    return (*state >> 8) / 16777216.0;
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
    // While the floor takes the flood through its hook, picker is paused, and the other way
    // round the floor's hook is out.
    if (started && view.floor) {
        SendCommand(view.picker, IDM_PAUSE_CAPTURE);
        started = SetFloorHook(*view.floor, true);
    } else if (started) {
        started = EnsureMagnifierShown(view.picker);
    }
    if (started) {
        PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
        WaitCpuQuiet(view.linuxPid, 100, 5000);
        SentinelProbe probe;
        StartSentinelProbe(&probe, view.sentinel, kFloodSentinelMs);
        const CpuReading cpu0 = ReadCpu(view.linuxPid);
        const DWORD reads0 = CountedScreenReads(view.linuxPid);
        const double begin = NowMs();
        SetEvent(start);
        const COLORREF resting = ScreenPixel(g_bench.cursor.x, g_bench.cursor.y);
        std::vector<double> during, screen;
        const double periodMs = 1000 / RefreshRateHz();
        unsigned draws = 1;
        double due = begin + kDuringFromMs;
        for (int i = 0; i < kDuringChanges; ++i) {
            if (i) due += (kDuringGapPeriods + NextDuringShare(&draws)) * periodMs;
            if (due + kDuringGiveUpMs > begin + kFloodMs) break;  // the flood ends first
            while (NowMs() < due)
                IdleFor(static_cast<DWORD>(due - NowMs()) + 1);
            // Nothing of ours moves the cursor during the flood; a change made with the
            // cursor elsewhere would time something else, and is left out.
            POINT now;
            if (GetCursorPos(&now) && (now.x != g_bench.cursor.x || now.y != g_bench.cursor.y)) {
                ++result.cursorAway;
                continue;
            }
            double screenMs = NAN;
            const double stale = StaleForColour(view, kDuringColours[i % 2], kDuringGiveUpMs, false,
                                                NULL, &screenMs);
            during.push_back(stale);
            if (std::isinf(stale)) ++result.neverShown;
            if (!std::isnan(screenMs)) screen.push_back(screenMs);
            ++result.changes;
        }
        // Back to the resting colour, so that the change after the flood is one again.
        SetTestWindowColour(g_bench.test, resting);
        LetSentThrough();
        // Most changes must have been made during the flood, with the cursor at rest, for a
        // median; one never shown counts as the slowest.
        if (result.changes > kDuringChanges / 2) {
            result.staleDuringMs = Median(during);
            result.staleDuringP95Ms = Percentile(during, 0.95);
            result.staleDuringMaxMs = Percentile(during, 1);
            result.screenMs = Median(screen);
        }
        const double end = begin + kFloodMs;
        while (NowMs() < end)
            IdleFor(static_cast<DWORD>(end - NowMs()) + 1);
        const CpuReading cpu1 = ReadCpu(view.linuxPid);
        const DWORD reads1 = CountedScreenReads(view.linuxPid);
        const double cpuEnd = NowMs();
        result.staleAfterMs = StaleForColour(view, kDuringColours[0], kSettleGiveUpMs, true,
                                             &result.pokes, &result.screenAfterMs);
        SetTestWindowColour(g_bench.test, resting);
        LetSentThrough();
        // Early: the first posted after the flood's first half second; late: the last posted
        // during it.
        for (const SentinelMark& mark : StopSentinelProbe(&probe)) {
            if (mark.postedMs < end && std::isnan(result.earlyWaitMs) &&
                mark.postedMs >= begin + 500)
                result.earlyWaitMs = mark.waitMs;
            if (mark.postedMs < end) result.lateWaitMs = mark.waitMs;
        }
        // After: one posted once the new colour showed.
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
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    // The backlog, if any, drains before the next flood.
    WaitCpuQuiet(view.linuxPid, 200, kSettleGiveUpMs);
    if (view.floor) SetFloorHook(*view.floor, false);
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
    const double hz = RefreshRateHz();
    if (!linuxPid || !EnsureMagnifierShown(picker) ||
        !StartMagnifierFloor(picker, ClockFrame, 10, &floor, Format("%.0f 0", 1e6 / hz))) {
        Note("not measured: the magnifier or its floor did not show, or picker's Linux process");
        Note("is unknown");
        Row("stale after the flood", "-", "-", NAN, "<= 16 ms", NotMeasured);
        Summary("stale after the flood", NAN, "<= 16 ms", NotMeasured);
        StopHelper(&floor);
        return;
    }
    // Both floods go by the rate at which the required frame can be drawn: the burst of a
    // floor that draws every message. Picker's own burst is no frame rate, since it skips
    // the frames of notices queued behind others.
    Helper drawing;
    double drawRate = NAN;
    if (StartMagnifierFloor(picker, RequiredFrame, 300, &drawing))
        drawRate = BurstRate(drawing.window, WM_BENCH_FRAME, drawing.linuxPid);
    StopHelper(&drawing);
    const double pickerBurst = BurstRate(picker->main, g_bench.mouseNotice, linuxPid);
    if (std::isnan(drawRate)) {
        Note("not measured: the frame rate could not be taken (the drawing floor did not start)");
        Row("stale after the flood", "-", "-", NAN, "<= 16 ms", NotMeasured);
        Summary("stale after the flood", NAN, "<= 16 ms", NotMeasured);
        StopHelper(&floor);
        return;
    }
    HWND floorText = FloorCoordinates(floor);
    const View pickerView = {GetDlgItem(picker->magnifier, IDC_MAG_XY),
                             GetDlgItem(picker->magnifier, IDC_MAG_RGB),
                             PickerSentinel(picker),
                             0,
                             picker->main,
                             linuxPid,
                             picker,
                             NULL};
    const View floorView = {floorText,
                            FloorColourText(floor),
                            FloorSentinel(floor),
                            0,
                            floor.window,
                            floor.linuxPid,
                            picker,
                            &floor};
    Note("%d programs, started on one event, post for %.0f ms together at the rate asked,",
         kFlooders, kFloodMs);
    Note("each WM_MOUSEMOVE to a window of their own and retrieved, so picker's hook posts a");
    Note("notice (the floor's own hook, while picker is paused, for the floor). The rate asked");
    Note("goes by the rate the required frame is drawn, a burst to a floor that draws every");
    Note("message, measured here: %.0f/s (picker drains a burst at %.0f/s).", drawRate,
         pickerBurst);
    Note("Stale during the flood: the cursor rests; %d times from the flood's %.0f ms on,",
         kDuringChanges, kDuringFromMs);
    Note("%.1f ms apart on the clock on average (%d periods and a share of one drawn at random",
         DuringGapMs(), kDuringGapPeriods);
    Note("for each gap, the same draws for both, so that the changes fall anywhere in a frame");
    Note("period whatever a program's frame rate), the colour under it changes (our test window");
    Note("repainted), and the view's RGB text is polled every %.1f ms until it shows a new",
         kPollEveryMs);
    Note("colour, the flood's notices making the frames (nothing of ours pokes the view): ms");
    Note("from the change (one not shown within %.0f ms counts as never), their median.",
         kDuringGiveUpMs);
    Note("Stale after the flood: the same for one change once the flood is over, with a notice");
    Note("every %.0f ms as from a fast mouse (a thread of ours pokes on the clock while we",
         kPokeEveryMs);
    Note("poll). No cursor warp: under Wine a warp's spot is not always kept. Queue: a sentinel");
    Note("every %.0f ms (figure 3's); its wait early and late in the flood and once the new",
         kFloodSentinelMs);
    Note("colour showed. Stale after and queue are judged in ms against one 60 Hz frame,");
    Note("%.0f ms (ratio: ms / %.0f).", kFrameTargetMs, kFrameTargetMs);
    Note("floor: a process of its own with a hook of its own that posts a mouse notice only");
    Note("while none is pending (cleared at each frame's start), drawing the required frame");
    Note("once per refresh (%.0f Hz) from a waitable timer; stale during the flood is judged", hz);
    Note("against its staleness (target 1.25).");
    const std::string target = Format("<= %.0f ms", kFrameTargetMs);
    Verdict worstQueueVerdict = Meets, worstStaleVerdict = Meets, worstDuringVerdict = Meets;
    double worstStale = 0, worstQueue = 0, worstDuring = 0;
    for (int times : kFrameRates) {
        const FloodResult p = Flood(pickerView, drawRate * times);
        const FloodResult f = Flood(floorView, drawRate * times);
        Note("%d x frame rate: picker's flood asked %.0f/s, reached %.0f/s; the floor's asked",
             times, p.asked, p.reached);
        Note("  %.0f/s, reached %.0f/s. picker's CPU %.0f ms/s at %.0f frames/s, the floor's",
             f.asked, f.reached, p.cpuMsPerSecond, p.framesPerSecond);
        Note("  %.0f ms/s at %.0f frames/s (frames: screen reads the shim counted; nan: none);",
             f.cpuMsPerSecond, f.framesPerSecond);
        Note("  sentinel waits early/late/after (ms): picker %.1f/%.1f/%.1f, floor %.1f/%.1f/%.1f;",
             p.earlyWaitMs, p.lateWaitMs, p.afterWaitMs, f.earlyWaitMs, f.lateWaitMs,
             f.afterWaitMs);
        Note("  after the flood, until the colour showed: picker %d pokes, one every %.2f ms;",
             p.pokes, p.staleAfterMs / p.pokes);
        Note("  the floor %d pokes, one every %.2f ms (0 pokes: shown before the first, from a",
             f.pokes, f.staleAfterMs / f.pokes);
        Note("  frame of notices still queued). Stale during: colour changes made picker %d, the",
             p.changes);
        Note("  floor %d (more than %d needed); never shown: picker %d, the floor %d; left out",
             f.changes, kDuringChanges / 2, p.neverShown, f.neverShown);
        Note("  with the cursor away from its rest: picker %d, the floor %d. 95th percentile /",
             p.cursorAway, f.cursorAway);
        Note("  slowest: picker %.1f / %.1f ms, the floor %.1f / %.1f ms. Our own GetPixel saw",
             p.staleDuringP95Ms, p.staleDuringMaxMs, f.staleDuringP95Ms, f.staleDuringMaxMs);
        Note("  a change after (median during; after) picker's flood %.2f; %.2f ms, the floor's",
             p.screenMs, p.screenAfterMs);
        Note("  %.2f; %.2f ms.", f.screenMs, f.screenAfterMs);
        const double stale = p.measured ? p.staleAfterMs : NAN;
        const Verdict v = JudgeOne(stale, kFrameTargetMs, true);
        Row(Format("%dx: stale after the flood", times).c_str(), Milli(stale),
            Milli(f.measured ? f.staleAfterMs : NAN), stale / kFrameTargetMs, target.c_str(), v);
        // The coordinates can be fresh while a backlog waits (each frame reads the cursor
        // anew): what waits behind the backlog, a menu command or a key, is judged here.
        const double queued = p.measured ? p.lateWaitMs : NAN;
        const Verdict q = JudgeOne(queued, kFrameTargetMs, true);
        Row(Format("%dx: queue at the flood's end", times).c_str(), Milli(queued),
            Milli(f.measured ? f.lateWaitMs : NAN), queued / kFrameTargetMs, target.c_str(), q);
        const double during = p.staleDuringMs / f.staleDuringMs;
        const Verdict d = JudgeOne(during, 1.25, true);
        Row(Format("%dx: stale during it (median), vs the floor", times).c_str(),
            Milli(p.staleDuringMs), Milli(f.staleDuringMs), during, "<= 1.25", d);
        worstStaleVerdict = Worse(worstStaleVerdict, v);
        worstQueueVerdict = Worse(worstQueueVerdict, q);
        worstDuringVerdict = Worse(worstDuringVerdict, d);
        worstDuring = std::isnan(during) ? NAN : std::max(worstDuring, during);
        worstStale = std::isnan(stale) ? NAN : std::max(worstStale, stale);
        worstQueue = std::isnan(queued) ? NAN : std::max(worstQueue, queued);
    }
    StopHelper(&floor);
    Summary("stale after the flood, worst rate", worstStale / kFrameTargetMs, target.c_str(),
            worstStaleVerdict);
    Summary("queue at the flood's end, worst rate", worstQueue / kFrameTargetMs, target.c_str(),
            worstQueueVerdict);
    Summary("stale during the flood vs the clock floor, worst rate", worstDuring, "<= 1.25",
            worstDuringVerdict);
}
