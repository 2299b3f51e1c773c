// Figure 11: a fast mouse. A thread of ours sets the cursor along a path over a tiled image
// at 1,000 moves a second and as fast as it can (up to 8,000), each move reported by the hook
// (a mouse move retrieved here) and, in a second pass, also by a played cursor event. Picker
// is set against a floor helper that takes the same notices from a hook of its own and draws
// the required frame once per refresh from a timer that its window thread waits for itself;
// beside it the same helper woken by a second thread's posted WM_NULL, and one drawing a
// frame per notice, as picker did before it drew by the display's clock.
#include "bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"
#include "picker/resource.h"

// ---- the floors that take notices (run in a bench.exe of their own) ----------------------
// emptyhook.dll's exports, loaded at run time: bench.exe itself must not link a global hook.
typedef BOOL(__cdecl* HookInstallFn)(HWND, UINT);
typedef void(__cdecl* HookCoalesceFn)(BOOL);
typedef void(__cdecl* HookVoidFn)();
struct EmptyHookDll {
    HookInstallFn install = NULL;
    HookCoalesceFn coalesce = NULL;
    HookVoidFn framed = NULL, remove = NULL;
};

// Picker's settle frame comes this long after the last report; so does the floor's.
static const double kSettleMs = 250;
// Today's flood rule: a notice with more waiting skips its frame for at most this long.
static const double kFloodGapMs = 50;
// Against the floor whose window thread waits for its own timer, the cheapest correct
// program for the work: what picker's wake costs beyond that is judged here.
static const double kCpuTarget = 1.05, kLagTarget = 1.15;

static EmptyHookDll g_hookDll;
static HWND g_floorWindow;
static MagnifierFloor g_kind;
static UINT g_notice;
static void (*g_draw)(HWND);
static double g_periodMs;
static double g_lastFrameMs = -1e9, g_lastNoticeMs;
static bool g_owed, g_settleOwed;
static HANDLE g_timer;
static LONG g_notices;
static volatile LONG g_heard;

static void FloorFrame()
{
    // As picker clears its pending mark: at the frame's start, before the cursor is read.
    if (g_hookDll.framed) g_hookDll.framed();
    g_lastFrameMs = NowMs();
    g_draw(g_floorWindow);
}

static void ArmAt(double dueMs)
{
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>((dueMs - NowMs()) * 10000));
    SetWaitableTimer(g_timer, &due, 0, NULL, NULL, FALSE);
}

// A frame at once when the last began a period ago, else one owed for when it has; after
// the last frame of a stream, one settle frame.
static void OnClockNotice()
{
    const double now = NowMs();
    g_lastNoticeMs = now;
    if (g_owed) return;
    const double due = g_lastFrameMs + g_periodMs;
    if (now < due) {
        g_owed = true;
        ArmAt(due);
        return;
    }
    FloorFrame();
    g_settleOwed = true;
    ArmAt(g_lastNoticeMs + kSettleMs);
}

static void OnClockTimer()
{
    if (g_owed) {
        g_owed = false;
        FloorFrame();
        g_settleOwed = true;
        ArmAt(g_lastNoticeMs + kSettleMs);
    } else if (g_settleOwed) {
        g_settleOwed = false;
        FloorFrame();
    }
}

static void OnNotice()
{
    ++g_notices;
    if (g_kind != NoticeFrame) {
        OnClockNotice();
        return;
    }
    const bool moreWaiting = (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
    if (!moreWaiting || NowMs() - g_lastFrameMs >= kFloodGapMs) FloorFrame();
}

// The empty listener, as picker's hears every location event; one frame per notice also
// takes each cursor event as a notice, as picker's listener posted one per event.
static void CALLBACK FloorCursorEvent(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD)
{
    if (idObject != OBJID_CURSOR) return;
    InterlockedIncrement(&g_heard);
    if (g_kind == NoticeFrame) PostMessageA(g_floorWindow, g_notice, 0, 0);
}

static HWINEVENTHOOK Listen()
{
    return SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, NULL,
                           FloorCursorEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
}

static DWORD WINAPI FloorListenMain(LPVOID)
{
    HWINEVENTHOOK listener = Listen();
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    if (listener) UnhookWinEvent(listener);
    return 0;
}

// The clock floor's waiting thread, like the library's listener: it waits for the frame
// timer and a stop event (never set: the helper ends with its process), hears the location
// events when it listens, and wakes the window thread with a WM_NULL when the timer fires.
static DWORD g_windowThread;
static HANDLE g_stop;
static DWORD WINAPI FloorWaitMain(LPVOID listen)
{
    HWINEVENTHOOK listener = listen ? Listen() : NULL;
    HANDLE waits[2] = {g_stop, g_timer};
    MSG msg;
    for (;;) {
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(2, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0 + 1)
            PostThreadMessageA(g_windowThread, WM_NULL, 0, 0);
        else if (woken == WAIT_OBJECT_0 + 2)
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        else
            break;
    }
    if (listener) UnhookWinEvent(listener);
    return 0;
}

static void OnFloorMessage(const MSG& msg)
{
    if (msg.message == WM_QUIT) {
        g_hookDll.remove();
        ExitProcess(0);
    }
    if (msg.message == g_notice)
        OnNotice();
    else if (msg.message == WM_NULL && !msg.hwnd && g_kind == ClockFrame)
        OnClockTimer();
    else
        DispatchMessageA(&msg);
}

bool NoticeFloorMessage(UINT message, WPARAM wParam, LRESULT* answer)
{
    switch (message) {
    case WM_BENCH_HOOK:
        if (!g_hookDll.install) return false;
        if (!wParam) {
            g_hookDll.remove();
            *answer = 1;
            return true;
        }
        *answer = g_hookDll.install(g_floorWindow, g_notice);
        g_hookDll.coalesce(g_kind != NoticeFrame);
        return true;
    case WM_BENCH_NOTICES: *answer = g_notices; return true;
    case WM_BENCH_HEARD: *answer = g_heard; return true;
    }
    return false;
}

int RunNoticeFloor(HWND window, MagnifierFloor kind, double periodMs, bool listen,
                   void (*frame)(HWND))
{
    g_floorWindow = window;
    g_kind = kind;
    g_periodMs = periodMs;
    g_draw = frame;
    g_notice = RegisterWindowMessageA(BENCH_NOTICE_NAME);
    HMODULE dll = LoadLibraryA("emptyhook.dll");
    if (!dll) return 1;
    g_hookDll.install = (HookInstallFn)(void*)GetProcAddress(dll, "EmptyHookInstall");
    g_hookDll.coalesce = (HookCoalesceFn)(void*)GetProcAddress(dll, "EmptyHookCoalesce");
    g_hookDll.remove = (HookVoidFn)(void*)GetProcAddress(dll, "EmptyHookRemove");
    if (kind != NoticeFrame)
        g_hookDll.framed = (HookVoidFn)(void*)GetProcAddress(dll, "EmptyHookFramed");
    g_timer = CreateWaitableTimerA(NULL, FALSE, NULL);
    g_stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (!g_hookDll.install || !g_hookDll.coalesce || !g_hookDll.remove || !g_timer || !g_stop)
        return 1;
    g_windowThread = GetCurrentThreadId();
    MSG msg;
    if (kind == ClockFrame) {
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);  // the queue for the thread's WM_NULL
        CreateThread(NULL, 0, FloorWaitMain, reinterpret_cast<LPVOID>(listen), 0, NULL);
        for (;;) {
            if (GetMessageA(&msg, NULL, 0, 0) < 0) msg.message = WM_QUIT;
            OnFloorMessage(msg);
        }
    }
    if (listen) CreateThread(NULL, 0, FloorListenMain, NULL, 0, NULL);
    for (;;) {
        if (MsgWaitForMultipleObjects(1, &g_timer, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
            OnClockTimer();
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            OnFloorMessage(msg);
    }
}

// ---- driving them -----------------------------------------------------------------------
double RefreshRateHz()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1)
        return 60;
    return mode.dmDisplayFrequency;
}

bool SetFloorHook(const Helper& floor, bool on)
{
    DWORD_PTR done = 0;
    return SendMessageTimeoutA(floor.window, WM_BENCH_HOOK, on, 0, SMTO_NORMAL, 5000, &done) &&
           done;
}

static LONG FloorCount(const Helper& floor, UINT message)
{
    DWORD_PTR count = 0;
    SendMessageTimeoutA(floor.window, message, 0, 0, SMTO_NORMAL, 5000, &count);
    return static_cast<LONG>(count);
}

// ---- the image and the path -------------------------------------------------------------
// Tiles of many colours, so that most frames show a new colour, as over a real picture.
static const RECT kImage = {300, 200, 700, 345};
static const int kTile = 16;
// The path goes to and fro along rows one pixel apart, inside the image.
static const int kPathLeft = 310, kPathTop = 205, kRowLength = 380, kRows = 135;
static const LONG kPathCycle = kRowLength * kRows;

static POINT PathSpot(LONG i)
{
    const LONG at = i % kPathCycle, row = at / kRowLength, column = at % kRowLength;
    return {kPathLeft + (row % 2 ? kRowLength - 1 - column : column), kPathTop + row};
}

// The latest move, at most last, that went to (x, y); -1 if none did.
static LONG MoveTo(int x, int y, LONG last)
{
    const int row = y - kPathTop, column = x - kPathLeft;
    if (row < 0 || row >= kRows || column < 0 || column >= kRowLength || last < 0) return -1;
    LONG at = row * kRowLength + (row % 2 ? kRowLength - 1 - column : column);
    if (at > last) return -1;
    return at + (last - at) / kPathCycle * kPathCycle;
}

static COLORREF TileColour(int column, int row)
{
    const int n = column * 7 + row * 13;
    return RGB((n * 53) & 255, (n * 97 + 80) & 255, (n * 31 + 160) & 255);
}

static LRESULT CALLBACK ImageWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        for (int y = 0; y < kImage.bottom - kImage.top; y += kTile)
            for (int x = 0; x < kImage.right - kImage.left; x += kTile) {
                RECT tile = {x, y, x + kTile, y + kTile};
                HBRUSH brush = CreateSolidBrush(TileColour(x / kTile, y / kTile));
                FillRect(dc, &tile, brush);
                DeleteObject(brush);
            }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The image belongs to the mover's thread: the X events of the cursor's moves come to the
// thread of the window under it, and only the thread that moved the cursor knows which of
// them are older than its last move. Taken in by another thread, an old one would put the
// cursor back where it was for every process.
static HWND CreateImage()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ImageWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "BenchTiles";
    RegisterClassA(&wc);  // fails harmlessly once it is registered
    HWND image = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE,
                                 kImage.left, kImage.top, kImage.right - kImage.left,
                                 kImage.bottom - kImage.top, NULL, NULL, wc.hInstance, NULL);
    if (image) UpdateWindow(image);
    return image;
}

// ---- the mover --------------------------------------------------------------------------
static const double kMaxRate = 8000;
static const double kWarmMs = 300, kMoveMs = 5000, kLagMs = 2000, kNoticesMs = 1000;
static const size_t kMaxMoves = static_cast<size_t>(kMaxRate * 9);

struct Mover {
    double rate = 0;
    bool events = false;
    volatile LONG moved = 0, raised = 0, stop = 0;
    std::vector<double> setMs;  // when each move was made
    HANDLE thread = NULL, eventThread = NULL;
    HANDLE ready = NULL;  // set once the image shows and the moves begin
    bool imageShown = false;
};

// Sets the cursor along the path on the clock and retrieves a mouse move of its own after
// each, so that every hook in place reports the move.
static DWORD WINAPI MoverMain(LPVOID parameter)
{
    Mover* mover = static_cast<Mover*>(parameter);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "BenchMover";
    RegisterClassA(&wc);  // fails harmlessly once it is registered
    HWND own = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                               wc.hInstance, NULL);
    HWND image = CreateImage();
    mover->imageShown = image != NULL;
    SetEvent(mover->ready);
    const double begin = NowMs(), interval = 1000.0 / mover->rate;
    for (LONG i = 0; !mover->stop && static_cast<size_t>(i) < mover->setMs.size(); ++i) {
        SpinUntil(begin + i * interval);
        const POINT spot = PathSpot(i);
        SetCursorPos(spot.x, spot.y);
        mover->setMs[i] = NowMs();
        InterlockedExchange(&mover->moved, i + 1);
        PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        MSG msg;
        PeekMessageA(&msg, own, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
    }
    if (image) DestroyWindow(image);
    DestroyWindow(own);
    return 0;
}

// One cursor event per move, from a thread of its own (Wine delivers those to listeners in
// other processes); a move it could not keep up with is passed over.
static DWORD WINAPI EventsMain(LPVOID parameter)
{
    Mover* mover = static_cast<Mover*>(parameter);
    LONG done = 0;
    while (!mover->stop) {
        const LONG moved = mover->moved;
        if (moved == done) {
            YieldProcessor();
            continue;
        }
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, GetDesktopWindow(), OBJID_CURSOR, CHILDID_SELF);
        done = moved;
        InterlockedIncrement(&mover->raised);
    }
    return 0;
}

static void StartMover(Mover* mover, double rate, bool events)
{
    mover->rate = rate;
    mover->events = events;
    mover->moved = mover->raised = mover->stop = 0;
    mover->setMs.assign(kMaxMoves, NAN);
    mover->ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    mover->thread = CreateThread(NULL, 0, MoverMain, mover, 0, NULL);
    if (mover->thread) WaitForSingleObject(mover->ready, 5000);
    if (events) mover->eventThread = CreateThread(NULL, 0, EventsMain, mover, 0, NULL);
}

static void StopMover(Mover* mover)
{
    InterlockedExchange(&mover->stop, 1);
    for (HANDLE* thread : {&mover->thread, &mover->eventThread})
        if (*thread) {
            WaitForSingleObject(*thread, 5000);
            CloseHandle(*thread);
            *thread = NULL;
        }
    if (mover->ready) CloseHandle(mover->ready);
    mover->ready = NULL;
}

// ---- one run: a subject under the moving cursor -----------------------------------------
struct Subject {
    const char* name;
    DWORD linuxPid;
    HWND coordinates;
    const Helper* floor;  // NULL: picker
};

struct RunResult {
    double moves = NAN, events = NAN;  // per second, as reached
    double cpu = NAN, frames = NAN, notices = NAN;
    double wakes = NAN;   // times one of its threads was put on a CPU, per second
    std::string busiest;  // the threads woken most, per second
    std::vector<double> lagMs;
};

static LONG NoticesSoFar(const Subject& subject)
{
    if (subject.floor) return FloorCount(*subject.floor, WM_BENCH_NOTICES);
    PumpListener();
    return g_bench.probeReports;
}

// Polls the coordinates text, and for each new spot it shows, how long ago the cursor was set
// there.
static void SampleLag(const Subject& subject, const Mover& mover, double ms,
                      std::vector<double>* lags)
{
    char shown[32] = "";
    for (const double end = NowMs() + ms; NowMs() < end;) {
        char text[32] = "";
        DWORD_PTR result;
        SendMessageTimeoutA(subject.coordinates, WM_GETTEXT, sizeof(text),
                            reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 1000, &result);
        const double seen = NowMs();
        int x = 0, y = 0;
        if (strcmp(text, shown) != 0 && sscanf(text, "X=%d, Y=%d", &x, &y) == 2) {
            lstrcpynA(shown, text, sizeof(shown));
            const LONG move = MoveTo(x, y, mover.moved - 1);
            if (move >= 0) lags->push_back(seen - mover.setMs[move]);
        }
        SpinUntil(seen + 1);
    }
}

// The three threads woken most between the readings, with their wake-ups and CPU ms per
// second ("main" for the process's main thread).
static std::string BusiestThreads(DWORD pid, const ThreadCpu& before, const ThreadCpu& after,
                                  double seconds)
{
    std::vector<std::pair<double, size_t>> woken;
    for (size_t i = 0; i < after.tids.size(); ++i)
        woken.push_back({(after.readings[i].slices - before.SlicesOf(after.tids[i])) / seconds, i});
    std::sort(woken.rbegin(), woken.rend());
    std::string text;
    for (size_t k = 0; k < woken.size() && k < 3; ++k) {
        const size_t i = woken[k].second;
        unsigned long long ns0 = 0;
        for (size_t j = 0; j < before.tids.size(); ++j)
            if (before.tids[j] == after.tids[i]) ns0 = before.readings[j].ns;
        const double ms = (after.readings[i].ns - ns0) / 1e6 / seconds;
        text += Format("%s%s %.0f/s %.1f ms/s", k ? ", " : "",
                       after.tids[i] == pid ? "main" : Format("%lu", after.tids[i]).c_str(),
                       woken[k].first, ms);
    }
    return text;
}

static RunResult RunSubject(Picker* picker, const Subject& subject, double rate, bool events)
{
    RunResult run;
    if (subject.floor) {
        SendCommand(picker, IDM_PAUSE_CAPTURE);
        if (!SetFloorHook(*subject.floor, true)) return run;
    } else if (!EnsureMagnifierShown(picker)) {
        return run;
    }
    WaitCpuQuiet(subject.linuxPid, 100, 3000);
    Mover mover;
    StartMover(&mover, rate, events);
    IdleFor(static_cast<DWORD>(kWarmMs));
    const ThreadCpu threads0 = ReadThreadCpu(subject.linuxPid);
    const CpuReading cpu0 = ReadCpu(subject.linuxPid);
    const DWORD reads0 = CountedScreenReads(subject.linuxPid);
    const LONG moved0 = mover.moved, raised0 = mover.raised;
    const double t0 = NowMs();
    IdleFor(static_cast<DWORD>(kMoveMs));
    const CpuReading cpu1 = ReadCpu(subject.linuxPid);
    const ThreadCpu threads1 = ReadThreadCpu(subject.linuxPid);
    const DWORD reads1 = CountedScreenReads(subject.linuxPid);
    const LONG moved1 = mover.moved, raised1 = mover.raised;
    const double seconds = (NowMs() - t0) / 1000;
    SampleLag(subject, mover, kLagMs, &run.lagMs);
    // Picker's notices are counted by probe.dll, whose report of each costs picker a little
    // and the floors nothing: so in a phase of their own, after the CPU time and the lag.
    if (!subject.floor) ProbeStart(g_bench.listener);
    const LONG notices0 = NoticesSoFar(subject);
    const double n0 = NowMs();
    IdleFor(static_cast<DWORD>(kNoticesMs));
    const LONG notices1 = NoticesSoFar(subject);
    const double noticeSeconds = (NowMs() - n0) / 1000;
    if (!subject.floor) ProbeStop();
    StopMover(&mover);
    if (subject.floor) SetFloorHook(*subject.floor, false);
    if (!mover.imageShown) return RunResult();
    run.moves = (moved1 - moved0) / seconds;
    run.events = (raised1 - raised0) / seconds;
    run.cpu = CpuMsBetween(cpu0, cpu1) / seconds;
    if (cpu0.ok && cpu1.ok) run.wakes = (cpu1.slices - cpu0.slices) / seconds;
    run.busiest = BusiestThreads(subject.linuxPid, threads0, threads1, seconds);
    // No read at all: the shim is not active there, which no frame rate can be.
    if (reads0 != ~0u && reads1 != ~0u && reads1 > reads0) run.frames = (reads1 - reads0) / seconds;
    run.notices = (notices1 - notices0) / noticeSeconds;
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    WaitCpuQuiet(subject.linuxPid, 200, 30000);  // a backlog drains before the next run
    return run;
}

// ---- the figure -------------------------------------------------------------------------
static const int kRounds = 3;
static const double kRates[] = {1000, kMaxRate};
enum Side { PickerSide, ClockSide, InlineSide, NoticeSide, kSides };

struct Cell {
    double rate;
    bool events;
    std::vector<RunResult> runs[kSides];
    bool measured = false;
};

static std::vector<double> Field(const std::vector<RunResult>& runs, double RunResult::*field)
{
    std::vector<double> values;
    for (const RunResult& run : runs)
        values.push_back(run.*field);
    return values;
}

static std::vector<double> Lags(const std::vector<RunResult>& runs)
{
    std::vector<double> all;
    for (const RunResult& run : runs)
        all.insert(all.end(), run.lagMs.begin(), run.lagMs.end());
    return all;
}

static std::vector<double> Scaled(std::vector<double> values, double by)
{
    for (double& value : values)
        value /= by;
    return values;
}

static void MeasureCell(Picker* picker, DWORD pickerPid, const std::string& period, Cell* cell)
{
    Helper clock, inline_, notice;
    const std::string extra = period + (cell->events ? " 1" : " 0");
    RECT view = {};
    GetClientRect(GetDlgItem(picker->magnifier, IDC_MAG_VIEW), &view);
    // Side by side on the screen, each clear of the path.
    if (!StartMagnifierFloor(picker, ClockFrame, 10, &clock, extra) ||
        !StartMagnifierFloor(picker, InlineClockFrame, 40 + view.right, &inline_, extra) ||
        !StartMagnifierFloor(picker, NoticeFrame, 70 + 2 * view.right, &notice, extra)) {
        StopHelper(&clock);
        StopHelper(&inline_);
        StopHelper(&notice);
        return;
    }
    const Subject subjects[kSides] = {
        {"picker", pickerPid, GetDlgItem(picker->magnifier, IDC_MAG_XY), NULL},
        {"clock floor", clock.linuxPid, FloorCoordinates(clock), &clock},
        {"inline clock floor", inline_.linuxPid, FloorCoordinates(inline_), &inline_},
        {"per-notice floor", notice.linuxPid, FloorCoordinates(notice), &notice}};
    cell->measured = true;
    for (int round = 0; round < kRounds; ++round)
        for (int side = 0; side < kSides; ++side) {
            // Not Progress: that would print the figure's lines before they are all there.
            printf("... %.0f moves/s%s, round %d, %s\n", cell->rate,
                   cell->events ? " and cursor events" : "", round + 1, subjects[side].name);
            fflush(stdout);
            const RunResult run = RunSubject(picker, subjects[side], cell->rate, cell->events);
            if (std::isnan(run.cpu) || std::isnan(run.frames)) cell->measured = false;
            cell->runs[side].push_back(run);
        }
    StopHelper(&clock);
    StopHelper(&inline_);
    StopHelper(&notice);
}

static std::string Ms(double ms)
{
    return Format("%.1f ms", ms);
}

// Frames per second against the refresh rate must lie between low and high.
static Judged JudgeBetween(const std::vector<double>& ratios, double low, double high)
{
    Judged over = Judge(ratios, high, true), under = Judge(ratios, low, false);
    over.verdict = Worse(over.verdict, under.verdict);
    return over;
}

// The worst line of several for the summary: the highest ratio, or with around set, the one
// farthest from it.
struct Worst {
    double ratio = NAN;
    double around = NAN;
    Verdict verdict = Meets;
    bool failed = false;
    void Add(const Judged& judged)
    {
        verdict = Worse(verdict, judged.verdict);
        if (std::isnan(judged.median)) failed = true;
        const double centre = std::isnan(around) ? 0 : around;
        if (!failed &&
            (std::isnan(ratio) || std::fabs(judged.median - centre) > std::fabs(ratio - centre)))
            ratio = judged.median;
        if (failed) ratio = NAN;
    }
};

void FigureFastMouse(Picker* picker, DWORD pickerPid)
{
    BeginFigure(11, "A fast mouse: moves reported by the hook, then also by cursor events");
    const double hz = RefreshRateHz(), periodMs = 1000 / hz;
    const bool probe = ProbeStart(g_bench.listener);
    ProbeStop();
    if (!pickerPid || !EnsureMagnifierShown(picker) || !probe) {
        Note("not measured: the magnifier did not show, probe.dll failed, or picker's Linux");
        Note("process is unknown");
        Row("fast mouse", "-", "-", NAN, "<= 1.05", NotMeasured);
        Summary("fast mouse: CPU per second vs the floor", NAN, "<= 1.05", NotMeasured);
        return;
    }
    const std::string period = Format("%.0f", periodMs * 1000);
    std::vector<Cell> cells;
    for (int events = 0; events < 2; ++events)
        for (double rate : kRates) {
            Cell cell;
            cell.rate = rate;
            cell.events = events != 0;
            MeasureCell(picker, pickerPid, period, &cell);
            cells.push_back(cell);
        }
    EnsureMagnifierShown(picker);

    Note("refresh rate %.0f Hz (period %.2f ms), as picker reads it. A thread of ours sets the", hz,
         periodMs);
    Note("cursor along rows over a tiled image of its own (a new colour every %d px) on the",
         kTile);
    Note("clock, for");
    Note("%.0f ms after %.0f ms of warm-up, and retrieves a mouse move after each (so every hook",
         kMoveMs, kWarmMs);
    Note("reports it); in the second pass another thread raises a cursor event for each move.");
    Note("Then %.0f ms more of moves, the coordinates polled every 1 ms: the lag of each new",
         kLagMs);
    Note("spot shown is the time since the cursor was set there. %d rounds; picker and the",
         kRounds);
    Note("floors in turn, picker paused while a floor runs. The floor (inline clock floor): a");
    Note("process of its own taking the same moves from a hook of its own that posts a mouse");
    Note("notice only while none is pending (cleared at each frame's start), drawing figure 2's");
    Note("required frame once per refresh from a waitable timer that its window thread waits");
    Note("for itself (at once when a period has passed, else when it has) and a settle frame");
    Note("%.0f ms after the last notice; in the second pass a thread of its own listens. Printed",
         kSettleMs);
    Note("beside it: the clock floor, the same with the timer waited for on a second thread");
    Note("that wakes the window thread with a posted WM_NULL (picker's design before).");
    Note("per-notice floor: every move posted, each cursor event too, and a frame per notice");
    Note("unless more wait (at most %.0f ms): the rule picker had before the clock. Frames:",
         kFloodGapMs);
    Note("screen reads");
    Note("the shim counted. Notices: in %.0f ms more of moves, picker's counted by probe.dll",
         kNoticesMs);
    Note("(which costs picker a little, so not while its CPU time is taken), the floors' by");
    Note("themselves.");
    Worst cpuWorst, framesWorst, lagWorst, noticesWorst;
    framesWorst.around = 1;
    for (const Cell& cell : cells) {
        const auto& p = cell.runs[PickerSide];
        const auto& c = cell.runs[ClockSide];
        const auto& n = cell.runs[NoticeSide];
        const auto& w = cell.runs[InlineSide];
        const char* pass = cell.events ? "hook+event" : "hook";
        const std::string label = Format("%.0f/s, %s", cell.rate, pass);
        if (!cell.measured) {
            Note("%s: not measured (a floor did not start or a reading failed)", label.c_str());
            Row(Format("%s: CPU per second", label.c_str()).c_str(), "-", "-", NAN, "<= 1.05",
                NotMeasured);
            Judged none;
            cpuWorst.Add(none);
            continue;
        }
        Note("%s: moves reached %.0f/s (picker's runs; inline clock, clock and per-notice",
             label.c_str(), Median(Field(p, &RunResult::moves)));
        Note("  floors' %.0f/s, %.0f/s and %.0f/s), events %.0f/s;",
             Median(Field(w, &RunResult::moves)), Median(Field(c, &RunResult::moves)),
             Median(Field(n, &RunResult::moves)), Median(Field(p, &RunResult::events)));
        Note("  frames/s picker %.0f, inline clock floor %.0f, clock floor %.0f, per-notice floor",
             Median(Field(p, &RunResult::frames)), Median(Field(w, &RunResult::frames)),
             Median(Field(c, &RunResult::frames)));
        Note("  %.0f; notices/s %.0f, %.0f, %.0f, %.0f; lag samples %zu and %zu;",
             Median(Field(n, &RunResult::frames)), Median(Field(p, &RunResult::notices)),
             Median(Field(w, &RunResult::notices)), Median(Field(c, &RunResult::notices)),
             Median(Field(n, &RunResult::notices)), Lags(p).size(), Lags(w).size());
        Note("  threads woken per second: picker %.0f, inline clock floor %.0f, clock floor %.0f,",
             Median(Field(p, &RunResult::wakes)), Median(Field(w, &RunResult::wakes)),
             Median(Field(c, &RunResult::wakes)));
        Note("  per-notice floor %.0f.", Median(Field(n, &RunResult::wakes)));
        Note("  threads woken most, each round (wake-ups and CPU ms per second):");
        for (size_t round = 0; round < p.size() && round < c.size() && round < w.size(); ++round)
            Note("    %zu: picker %s; clock floor %s; inline clock floor %s.", round + 1,
                 p[round].busiest.c_str(), c[round].busiest.c_str(), w[round].busiest.c_str());
        const std::vector<double> pc = Field(p, &RunResult::cpu), cc = Field(c, &RunResult::cpu),
                                  nc = Field(n, &RunResult::cpu), wc = Field(w, &RunResult::cpu);
        const Judged cpu = Judge(RoundRatios(pc, wc), kCpuTarget, true);
        Row(Format("%s: CPU per second", label.c_str()).c_str(), Ms(Median(pc)), Ms(Median(wc)),
            cpu, "<= 1.05");
        const std::vector<double> fps = Field(p, &RunResult::frames);
        const Judged frames = JudgeBetween(Scaled(fps, hz), 0.9, 1.05);
        Row("  frames per second vs the refresh rate", Format("%.1f", Median(fps)),
            Format("%.0f Hz", hz), frames, "0.9..1.05");
        const std::vector<double> pl = Lags(p), wl = Lags(w), cl = Lags(c);
        const double p50 = Median(pl), w50 = Median(wl), p95 = Percentile(pl, 0.95),
                     w95 = Percentile(wl, 0.95);
        const bool enough = pl.size() >= 20 && wl.size() >= 20;
        const Judged lag50 = {p50 / w50, NAN, NAN,
                              enough ? JudgeOne(p50 / w50, kLagTarget, true) : NotMeasured};
        const Judged lag95 = {p95 / w95, NAN, NAN,
                              enough ? JudgeOne(p95 / w95, kLagTarget, true) : NotMeasured};
        Row("  lag from a move to the view, median", Ms(p50), Ms(w50), lag50, "<= 1.15");
        Row("  same, 95th percentile", Ms(p95), Ms(w95), lag95, "<= 1.15");
        const std::vector<double> pn = Field(p, &RunResult::notices);
        const Judged notices = Judge(Scaled(pn, 2 * hz), 1, true);
        Row("  mouse notices retrieved per second, vs 2x refresh", Format("%.0f", Median(pn)),
            Format("%.0f", 2 * hz), notices, "<= 1");
        const Judged postedCpu = Judge(RoundRatios(pc, cc), kCpuTarget, true);
        Row("  CPU/s vs the floor woken by a WM_NULL post", Ms(Median(pc)), Ms(Median(cc)),
            postedCpu.median, "-", Info, SpreadText(postedCpu));
        Row("  lag, median, vs that floor's", Ms(p50), Ms(Median(cl)), p50 / Median(cl), "-", Info);
        const Judged today = Judge(RoundRatios(nc, wc), kCpuTarget, true);
        Row("  one frame per notice (the old rule): CPU/s", Ms(Median(nc)), Ms(Median(wc)),
            today.median, "-", Info, SpreadText(today));
        // The plot's numbers: pass, moves per second reached, CPU ms per second.
        Note("  plot %s %.0f %.1f %.1f %.1f", pass, Median(Field(p, &RunResult::moves)), Median(pc),
             Median(wc), Median(nc));
        cpuWorst.Add(cpu);
        framesWorst.Add(frames);
        lagWorst.Add(lag50);
        lagWorst.Add(lag95);
        noticesWorst.Add(notices);
    }
    Summary("fast mouse: CPU per second vs the floor, worst", cpuWorst.ratio, "<= 1.05",
            cpuWorst.verdict);
    Summary("fast mouse: frames per second vs the refresh rate, worst", framesWorst.ratio,
            "0.9..1.05", framesWorst.verdict);
    Summary("fast mouse: lag vs the floor's, worst", lagWorst.ratio, "<= 1.15", lagWorst.verdict);
    Summary("fast mouse: notices per second vs 2x refresh, worst", noticesWorst.ratio, "<= 1",
            noticesWorst.verdict);
}
