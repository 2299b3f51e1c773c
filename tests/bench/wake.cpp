// Figure 12: the wake candidates. The library's frame clock needs a thread of its own to
// wait for the frame timer and wake the window thread, whose message loop is a plain
// GetMessage loop of the program's. Here, in bench.exe itself, a waiting thread (no message
// queue: WaitForMultipleObjects on a stop event and the timer) wakes a window thread that
// sleeps in GetMessage with a WH_GETMESSAGE hook of its own in place (as the library's hook
// is on picker's thread), by each way there is, and beside them the window thread waits for
// its timer itself. Per wake: each thread's CPU time and runs, from /proc, and the hook's
// calls; with BENCH_TRACE set, tools/bench.sh also counts each thread's wineserver requests
// in a trace of the session, between the marks this figure makes.
#include "bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Candidate {
    ThreadPost,  // PostThreadMessageA(WM_NULL): retrieved through the hook chain
    WindowPost,  // PostMessageA to a window of the window thread: retrieved alike
    SendNotify,  // SendNotifyMessageA to that window: handled inside GetMessage, no retrieval
    OwnWait,     // the window thread waits for the timer itself (MsgWaitForMultipleObjectsEx)
    kCandidates
};
const char* const kNames[kCandidates] = {
    "a. PostThreadMessage(WM_NULL), hook in place", "b. PostMessage to a window of it",
    "c. SendNotifyMessage to a window of it", "d. the window thread waits itself"};
const char kLetters[kCandidates] = {'a', 'b', 'c', 'd'};

const UINT WM_BENCH_WAKE = WM_APP + 40;
const int kRounds = 3;
const DWORD kWarmMs = 300, kMeasureMs = 4000;

struct WakeRun {
    Candidate candidate;
    double intervalMs = 0;
    HANDLE timer = NULL, stop = NULL, ready = NULL;
    HWND window = NULL;
    HHOOK hook = NULL;
    DWORD windowTid = 0, waiterTid = 0;  // Windows thread ids, as a trace names them
    volatile LONG wakes = 0, hookCalls = 0;
    double dueMs = 0;
    std::vector<double> lateMs;  // from the timer's due time to the wake, one per wake
};

WakeRun* g_run;  // one run at a time; its threads read it

// What a wake does on the window thread: counts, and arms the next one-shot, as the
// library arms the timer after each frame.
void Arm(WakeRun* run)
{
    run->dueMs = NowMs() + run->intervalMs;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(run->intervalMs * 10000);
    SetWaitableTimer(run->timer, &due, 0, NULL, NULL, FALSE);
}

void OnWake(WakeRun* run)
{
    if (run->lateMs.size() < run->lateMs.capacity()) run->lateMs.push_back(NowMs() - run->dueMs);
    InterlockedIncrement(&run->wakes);
    Arm(run);
}

// The hook of the window thread's own, as the library's is called on every retrieval there;
// it takes the thread message as the library's hook takes its wake.
LRESULT CALLBACK WakeHook(int code, WPARAM wParam, LPARAM lParam)
{
    WakeRun* run = g_run;
    if (code >= 0) {
        InterlockedIncrement(&run->hookCalls);
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (run->candidate == ThreadPost && wParam == PM_REMOVE && !msg->hwnd &&
            msg->message == WM_NULL)
            OnWake(run);
    }
    return CallNextHookEx(run->hook, code, wParam, lParam);
}

LRESULT CALLBACK WakeWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_BENCH_WAKE) {
        OnWake(g_run);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI WindowMain(LPVOID parameter)
{
    WakeRun* run = static_cast<WakeRun*>(parameter);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WakeWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "BenchWake";
    RegisterClassA(&wc);  // fails harmlessly once it is registered
    run->window = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0,
                                  NULL, NULL, wc.hInstance, NULL);
    run->hook = SetWindowsHookExA(WH_GETMESSAGE, WakeHook, NULL, GetCurrentThreadId());
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);  // the queue, before the waiter posts
    run->windowTid = GetCurrentThreadId();
    SetEvent(run->ready);
    if (run->window && run->hook) {
        Arm(run);
        if (run->candidate == OwnWait) {
            HANDLE waits[2] = {run->stop, run->timer};
            for (bool going = true; going;) {
                const DWORD woken = MsgWaitForMultipleObjectsEx(2, waits, INFINITE, QS_ALLINPUT,
                                                                MWMO_INPUTAVAILABLE);
                if (woken == WAIT_OBJECT_0 + 1) {
                    OnWake(run);
                } else if (woken == WAIT_OBJECT_0 + 2) {
                    while (going && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                        if (msg.message == WM_QUIT) going = false;
                        TranslateMessage(&msg);
                        DispatchMessageA(&msg);
                    }
                } else {
                    going = false;
                }
            }
        } else {
            // A plain loop, as picker.exe's own.
            while (GetMessageA(&msg, NULL, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    CancelWaitableTimer(run->timer);
    if (run->hook) UnhookWindowsHookEx(run->hook);
    if (run->window) DestroyWindow(run->window);
    return 0;
}

// The library's waiting thread: no message queue, the stop event and the timer.
DWORD WINAPI WaiterMain(LPVOID parameter)
{
    WakeRun* run = static_cast<WakeRun*>(parameter);
    run->waiterTid = GetCurrentThreadId();
    HANDLE waits[2] = {run->stop, run->timer};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        switch (run->candidate) {
        case ThreadPost: PostThreadMessageA(run->windowTid, WM_NULL, 0, 0); break;
        case WindowPost: PostMessageA(run->window, WM_BENCH_WAKE, 0, 0); break;
        case SendNotify: SendNotifyMessageA(run->window, WM_BENCH_WAKE, 0, 0); break;
        default: break;
        }
    return 0;
}

// bench.exe's own Linux process: the one of this session (no floor helper runs now). Wine
// gives a program started from the shell its command line as one string ("bench.exe 12").
DWORD OwnLinuxPid()
{
    char prefix[MAX_PATH] = "";
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    const std::string entry = std::string("WINEPREFIX=") + prefix;
    static char environment[65536];
    std::vector<DWORD> pids;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        char path[MAX_PATH], command[1024];
        wsprintfA(path, "Z:\\proc\\%s\\cmdline", found.cFileName);
        if (!ReadProcFile(path, command, sizeof(command))) continue;
        command[strcspn(command, " ")] = 0;
        const size_t length = strlen(command), name = strlen("bench.exe");
        if (length < name || lstrcmpiA(command + length - name, "bench.exe") != 0) continue;
        if (length > name && command[length - name - 1] != '\\' &&
            command[length - name - 1] != '/')
            continue;
        wsprintfA(path, "Z:\\proc\\%s\\environ", found.cFileName);
        const DWORD size = ReadProcFile(path, environment, sizeof(environment));
        for (DWORD at = 0; at < size; at += static_cast<DWORD>(strlen(environment + at)) + 1)
            if (entry == environment + at) {
                pids.push_back(strtoul(found.cFileName, NULL, 10));
                break;
            }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return pids.size() == 1 ? pids[0] : 0;
}

// The Linux thread that started since before, if exactly one did; 0 otherwise.
DWORD NewThread(DWORD pid, const ThreadCpu& before)
{
    const ThreadCpu now = ReadThreadCpu(pid);
    DWORD found = 0;
    for (DWORD tid : now.tids)
        if (std::find(before.tids.begin(), before.tids.end(), tid) == before.tids.end()) {
            if (found) return 0;
            found = tid;
        }
    return found;
}

// A request that a trace of wineserver shows with its name: the marks between which
// tools/bench.sh counts the threads' requests.
void Mark(const char* what, Candidate candidate, int round)
{
    HANDLE event = OpenEventA(
        SYNCHRONIZE, FALSE, Format("BenchWake-%s-%c-%d", what, kLetters[candidate], round).c_str());
    if (event) CloseHandle(event);
}

struct Reading {
    double wakesPerSecond = NAN;
    double windowUs = NAN, waiterUs = NAN;      // CPU per wake
    double windowRuns = NAN, waiterRuns = NAN;  // times put on a CPU, per wake
    double hookPerWake = NAN;
    double lateMs = NAN;  // median, from the due time to the wake
    double TotalUs() const { return candidateHasWaiter ? windowUs + waiterUs : windowUs; }
    bool candidateHasWaiter = true;
};

Reading RunCandidate(DWORD pid, Candidate candidate, double intervalMs, int round)
{
    Reading reading;
    WakeRun run;
    run.candidate = candidate;
    run.intervalMs = intervalMs;
    run.lateMs.reserve(static_cast<size_t>((kWarmMs + kMeasureMs) / intervalMs) + 100);
    run.timer = CreateWaitableTimerA(NULL, FALSE, NULL);
    run.stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    run.ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_run = &run;
    const ThreadCpu before = ReadThreadCpu(pid);
    HANDLE window = CreateThread(NULL, 0, WindowMain, &run, 0, NULL);
    if (window) WaitForSingleObject(run.ready, 5000);
    const DWORD windowLinux = window ? NewThread(pid, before) : 0;
    HANDLE waiter = NULL;
    DWORD waiterLinux = 0;
    reading.candidateHasWaiter = candidate != OwnWait;
    if (reading.candidateHasWaiter && run.window) {
        const ThreadCpu withWindow = ReadThreadCpu(pid);
        waiter = CreateThread(NULL, 0, WaiterMain, &run, 0, NULL);
        IdleFor(50);
        waiterLinux = waiter ? NewThread(pid, withWindow) : 0;
    }
    IdleFor(kWarmMs);
    Mark("begin", candidate, round);
    const LONG wakes0 = run.wakes, hook0 = run.hookCalls;
    const size_t late0 = run.lateMs.size();
    const ThreadCpu cpu0 = ReadThreadCpu(pid);
    const double t0 = NowMs();
    IdleFor(kMeasureMs);
    const ThreadCpu cpu1 = ReadThreadCpu(pid);
    const double seconds = (NowMs() - t0) / 1000;
    const LONG wakes1 = run.wakes, hook1 = run.hookCalls;
    const size_t late1 = run.lateMs.size();
    Mark("end", candidate, round);
    Note("   trace marks %c-%d: window thread %04lx, waiting thread %04lx, %ld wakes",
         kLetters[candidate], round, run.windowTid, run.waiterTid, wakes1 - wakes0);
    SetEvent(run.stop);
    if (run.windowTid) PostThreadMessageA(run.windowTid, WM_QUIT, 0, 0);
    for (HANDLE thread : {window, waiter})
        if (thread) {
            WaitForSingleObject(thread, 5000);
            CloseHandle(thread);
        }
    CloseHandle(run.timer);
    CloseHandle(run.stop);
    CloseHandle(run.ready);
    g_run = NULL;
    const LONG wakes = wakes1 - wakes0;
    const bool waiterRead = !reading.candidateHasWaiter || waiterLinux;
    if (!windowLinux || !waiterRead || wakes <= 0) {
        Note("   %c-%d not measured: window thread %lu, waiting thread %lu in /proc, %ld wakes",
             kLetters[candidate], round, windowLinux, waiterLinux, wakes);
        return reading;
    }
    const auto us = [&](DWORD tid) {
        return CpuMsBetween(cpu0.Of(tid), cpu1.Of(tid)) * 1000 / wakes;
    };
    const auto runs = [&](DWORD tid) {
        return static_cast<double>(cpu1.SlicesOf(tid) - cpu0.SlicesOf(tid)) / wakes;
    };
    reading.wakesPerSecond = wakes / seconds;
    reading.windowUs = us(windowLinux);
    reading.windowRuns = runs(windowLinux);
    if (reading.candidateHasWaiter) {
        reading.waiterUs = us(waiterLinux);
        reading.waiterRuns = runs(waiterLinux);
    }
    reading.hookPerWake = static_cast<double>(hook1 - hook0) / wakes;
    reading.lateMs =
        Median(std::vector<double>(run.lateMs.begin() + late0, run.lateMs.begin() + late1));
    return reading;
}

std::vector<double> Field(const std::vector<Reading>& readings, double Reading::*field)
{
    std::vector<double> values;
    for (const Reading& reading : readings)
        values.push_back(reading.*field);
    return values;
}

std::vector<double> Totals(const std::vector<Reading>& readings)
{
    std::vector<double> values;
    for (const Reading& reading : readings)
        values.push_back(reading.TotalUs());
    return values;
}

}  // namespace

void FigureWake()
{
    BeginFigure(12, "The wake candidates: a waiting thread wakes a window thread in GetMessage");
    const DWORD pid = OwnLinuxPid();
    const double intervalMs = 1000 / RefreshRateHz();
    std::vector<Reading> readings[kCandidates];
    bool measured = pid != 0;
    if (!pid) Note("not measured: bench.exe's own Linux process was not found");
    for (int round = 1; round <= kRounds && measured; ++round)
        for (int c = 0; c < kCandidates; ++c) {
            printf("... wake %c, round %d\n", kLetters[c], round);
            fflush(stdout);
            const Reading reading = RunCandidate(pid, static_cast<Candidate>(c), intervalMs, round);
            if (std::isnan(reading.windowUs)) measured = false;
            readings[c].push_back(reading);
        }
    Note("one process (bench.exe): a one-shot waitable timer armed by the window thread for");
    Note("%.2f ms ahead at each wake (the refresh period), %d rounds of %.0f ms per candidate",
         intervalMs, kRounds, static_cast<double>(kMeasureMs));
    Note("in turn. The window thread sleeps in a plain GetMessage loop with a WH_GETMESSAGE hook");
    Note("of its own in place (it only counts and calls CallNextHookEx; in a it takes the wake,");
    Note("as the library's hook does); the waiting thread has no message queue and waits in");
    Note("WaitForMultipleObjects for a stop event and the timer. d: no waiting thread, the");
    Note("window thread waits for the timer in MsgWaitForMultipleObjectsEx. CPU and runs per");
    Note("wake from /proc/PID/task/TID/schedstat, medians of the rounds; ratio: total CPU per");
    Note("wake against c's, the median of the rounds' ratios [the middle half].");
    if (!measured) {
        Note("not measured: a thread of ours was not found in /proc, or no wake came");
        Row("wake candidates", "-", "-", NAN, "-", NotMeasured);
        Summary("wake candidates: CPU per wake", NAN, "-", NotMeasured);
        return;
    }
    const std::vector<double> notify = Totals(readings[SendNotify]);
    int cheapest = 0;
    for (int c = 0; c < kCandidates; ++c) {
        const std::vector<Reading>& r = readings[c];
        Note("%s: %.1f wakes/s; window thread %.1f us and %.2f runs a wake, waiting thread "
             "%s; hook calls a wake %.2f; late %.2f ms (median)",
             kNames[c], Median(Field(r, &Reading::wakesPerSecond)),
             Median(Field(r, &Reading::windowUs)), Median(Field(r, &Reading::windowRuns)),
             r[0].candidateHasWaiter
                 ? Format("%.1f us and %.2f runs", Median(Field(r, &Reading::waiterUs)),
                          Median(Field(r, &Reading::waiterRuns)))
                       .c_str()
                 : "none",
             Median(Field(r, &Reading::hookPerWake)), Median(Field(r, &Reading::lateMs)));
        if (Median(Totals(r)) < Median(Totals(readings[cheapest]))) cheapest = c;
    }
    for (int c = 0; c < kCandidates; ++c) {
        const Judged judged = Judge(RoundRatios(Totals(readings[c]), notify), 1, true);
        Row(Format("%s: CPU per wake", kNames[c]).c_str(),
            Format("%.1f us", Median(Totals(readings[c]))), Format("%.1f us", Median(notify)),
            judged.median, "-", Info, SpreadText(judged));
    }
    Note("cheapest by CPU per wake: %s", kNames[cheapest]);
    double cheapestOther = NAN;
    for (int c = ThreadPost; c <= WindowPost; ++c)
        if (std::isnan(cheapestOther) || Median(Totals(readings[c])) < cheapestOther)
            cheapestOther = Median(Totals(readings[c]));
    Summary("wake: SendNotifyMessage vs the cheapest post, CPU per wake",
            Median(notify) / cheapestOther, "-", Info);
}
