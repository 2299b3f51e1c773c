// The benchmark's shared pieces: clock, medians, Linux CPU time of Wine processes, helper
// processes, the queue's sentinel, verdicts, and the figure lines printed in order at the end.
#include "bench.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/nbmsg.h"
#include "nbmsg/resource.h"

// Gives the benchmark its clock, statistics, CPU readings of Linux processes, helper processes,
// queue probe, verdicts and printed figures. Times are milliseconds from NowMs. A reading that
// failed is NAN, which CpuMsBetween and SentinelWait return and Percentile passes on. Figure text
// collects in g_figure between BeginFigure and the next Progress or PrintFigures, so a figure's
// rows must be added without a Progress call among them. The figure state is plain static data
// without a lock, so keep its use to one thread.
BenchWindows g_bench;

// ---- clock and statistics ---------------------------------------------------------------
double NowMs()
{
    // Zero means not asked yet; the counter's frequency is fixed while the system runs, so one
    // query is enough.
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    // At exactly 0.5 Percentile averages the middle two of an even count, so 1, 2, 4, 9 gives 3;
    // an empty list gives NAN.
    return Percentile(std::move(values), 0.5);
}

std::vector<double> RoundRatios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    // Values are paired by round, and the longer list's surplus is dropped. A NAN on either side
    // stays in its ratio, so Judge later refuses the whole set.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i] / b[i]);
    return ratios;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return NAN;
    // This check must come before the sort: NAN compares false with every number, which breaks the
    // ordering std::sort requires.
    for (double value : values)
        if (std::isnan(value)) return NAN;  // a failed reading among them
    std::sort(values.begin(), values.end());
    if (fraction == 0.5 && values.size() % 2 == 0)
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    // Nearest rank, without interpolation. With three values, 0.25 gives ceil(0.75) = 1, the
    // lowest, and 0.75 gives ceil(2.25) = 3, the highest, so the spread of three rounds is their
    // full range. A fraction of 0 gives rank 0, which the next line maps to the first value.
    size_t rank = static_cast<size_t>(std::ceil(fraction * values.size()));
    return values[rank ? rank - 1 : 0];
}

// A message number nobody posts: the filter lets PeekMessage handle sent messages (and
// flush window surfaces when it finds nothing) without retrieving anything.
static const UINT kNothing = WM_APP + 0x3F00;

void LetSentThrough()
{
    MSG msg;
    PeekMessageA(&msg, NULL, kNothing, kNothing, PM_REMOVE);
}

void TakeInCursorMove()
{
    LetSentThrough();  // Wine's PeekMessage reads the X events waiting for the thread
}

// Waits while still answering messages sent to this thread, so other processes' sends do not block
// on it. Posted messages stay in the queue for the caller to retrieve.
void IdleFor(DWORD ms)
{
    double end = NowMs() + ms;
    for (double now = NowMs(); now < end; now = NowMs()) {
        // The cast drops the fraction, so 0.4 ms left would become a wait of 0 and a busy loop;
        // the added 1 makes it 1 ms. A sent message ends the wait early, and the loop then waits
        // for what remains.
        MsgWaitForMultipleObjects(0, NULL, FALSE, static_cast<DWORD>(end - now) + 1,
                                  QS_SENDMESSAGE);
        LetSentThrough();
    }
}

// ---- the Linux side of Wine processes ---------------------------------------------------

// True when the NUL-separated list holds entry exactly.
static bool HasEntry(const char* list, DWORD length, const char* entry)
{
    // Each step goes past one entry and its NUL. The list must end in a NUL, because strlen does
    // not look at length.
    for (DWORD at = 0; at < length; at += static_cast<DWORD>(strlen(list + at)) + 1)
        if (strcmp(list + at, entry) == 0) return true;
    return false;
}

// The image name must follow a path separator, so "myfloor.exe" does not pass for "floor.exe". In
// a cmdline file the arguments are separated by NULs, so path is the first argument alone.
static bool EndsWithImage(const char* path, const char* imageName)
{
    size_t length = strlen(path), name = strlen(imageName);
    // Without room for a separator before the name, the index below would wrap around below zero.
    if (length < name + 1) return false;
    char before = path[length - name - 1];
    return (before == '\\' || before == '/') && lstrcmpiA(path + length - name, imageName) == 0;
}

static std::string g_prefixEntry;  // "WINEPREFIX=..." of this session

// Looks through /proc by way of Wine's Z: drive, keeping processes whose first argument ends in
// imageName and whose environment names our own WINEPREFIX. The second test keeps out processes of
// the same name from another Wine session. The list is empty if /proc cannot be listed.
std::vector<DWORD> LinuxPidsOf(const char* imageName)
{
    if (g_prefixEntry.empty()) {
        char prefix[MAX_PATH] = "";
        GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
        g_prefixEntry = std::string("WINEPREFIX=") + prefix;
    }
    // Static to keep 64 KB off the stack, so two threads must not run this function at once.
    static char environment[65536];
    std::vector<DWORD> pids;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return pids;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        char path[MAX_PATH], command[1024];
        wsprintfA(path, "Z:\\proc\\%s\\cmdline", entry.cFileName);
        // A process may end between the listing and this read; it is then passed over.
        if (!ReadProcFile(path, command, sizeof(command)) || !EndsWithImage(command, imageName))
            continue;
        wsprintfA(path, "Z:\\proc\\%s\\environ", entry.cFileName);
        DWORD length = ReadProcFile(path, environment, sizeof(environment));
        if (HasEntry(environment, length, g_prefixEntry.c_str()))
            pids.push_back(strtoul(entry.cFileName, NULL, 10));
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return pids;
}

// Finds a process by difference: known must be taken before the launch, or the new process counts
// as old. It looks at least once, even with a timeout of 0, and returns 0 if nothing new appears
// in time.
DWORD NewLinuxPid(const char* imageName, const std::vector<DWORD>& known, DWORD timeoutMs)
{
    double end = NowMs() + timeoutMs;
    do {
        for (DWORD pid : LinuxPidsOf(imageName))
            if (std::find(known.begin(), known.end(), pid) == known.end()) return pid;
        IdleFor(20);
    } while (NowMs() < end);
    return 0;
}

ThreadCpu ReadThreadCpu(DWORD linuxPid)
{
    ThreadCpu threads;
    char pattern[MAX_PATH];
    wsprintfA(pattern, "Z:\\proc\\%lu\\task\\*", linuxPid);
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE) return threads;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        char path[MAX_PATH], line[128];
        wsprintfA(path, "Z:\\proc\\%lu\\task\\%s\\schedstat", linuxPid, entry.cFileName);
        if (!ReadProcFile(path, line, sizeof(line))) continue;
        // "run-ns wait-ns slices"
        unsigned long long run = 0, wait = 0, slices = 0;
        // A line without all three numbers adds nothing, and tids and readings grow together, so
        // the same index in both means the same thread.
        if (sscanf(line, "%llu %llu %llu", &run, &wait, &slices) == 3) {
            CpuReading reading;
            reading.ok = true;
            reading.ns = run;
            reading.slices = slices;
            threads.tids.push_back(strtoul(entry.cFileName, NULL, 10));
            threads.readings.push_back(reading);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return threads;
}

unsigned long long ThreadCpu::SlicesOf(DWORD tid) const
{
    return Of(tid).slices;
}

CpuReading ThreadCpu::Of(DWORD tid) const
{
    for (size_t i = 0; i < tids.size(); ++i)
        if (tids[i] == tid) return readings[i];
    // A thread missing from this reading gets a default reading; BusiestThreads meets this for
    // threads started between its two readings.
    return CpuReading();
}

CpuReading ReadCpu(DWORD linuxPid)
{
    CpuReading total;
    for (const CpuReading& thread : ReadThreadCpu(linuxPid).readings) {
        // Set only once a thread has been read, so a process that cannot be read gives a reading
        // CpuMsBetween turns into NAN.
        total.ok = true;
        total.ns += thread.ns;
        total.slices += thread.slices;
    }
    return total;
}

double CpuMsBetween(const CpuReading& before, const CpuReading& after)
{
    if (!before.ok || !after.ok) return NAN;
    return static_cast<double>(after.ns - before.ns) / 1e6;
}

// Polled sparingly: wineserver opens every /proc file for us, and it serves picker too.
static const DWORD kCpuPollMs = 25;

// Returns true once the CPU total has stood still for quietMs, and false at the timeout. Each
// change restarts the quiet period: 100 ms of quiet takes at least four polls of 25 ms. A process
// that cannot be read shows no change either, so it too counts as quiet.
bool WaitCpuQuiet(DWORD linuxPid, double quietMs, double timeoutMs)
{
    double start = NowMs(), since = start;
    unsigned long long last = ReadCpu(linuxPid).ns;
    while (NowMs() - start < timeoutMs) {
        IdleFor(kCpuPollMs);
        unsigned long long now = ReadCpu(linuxPid).ns;
        if (now != last) {
            last = now;
            since = NowMs();
        } else if (NowMs() - since >= quietMs) {
            return true;
        }
    }
    return false;
}

void SpinUntil(double dueMs)
{
    // Sleep(1) can last longer than 1 ms, so it is used only while more than 1.5 ms remain, and
    // the rest is spun away. At 8,000 moves a second the steps are 0.125 ms apart, so the mover
    // mostly spins. Sent messages are not answered here, unlike in IdleFor.
    for (double left = dueMs - NowMs(); left > 0; left = dueMs - NowMs())
        if (left > 1.5) Sleep(1);
}

// ---- helper processes -------------------------------------------------------------------
bool StartHelper(const char* image, const char* args, const char* windowClass, Helper* helper)
{
    *helper = Helper();
    // Taken before the launch so that NewLinuxPid can tell the new process from those already
    // running.
    std::vector<DWORD> known = LinuxPidsOf(image);
    std::string path = BinPath(image);
    helper->process = LaunchProcess(path.c_str(), args, &helper->pid);
    if (!helper->process) {
        Progress("cannot start %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    double end = NowMs() + 15000;
    while (!(helper->window = FindWindowOfProcess(windowClass, NULL, helper->pid)) && NowMs() < end)
        IdleFor(5);
    DWORD_PTR result;
    // A window can be found before its thread handles messages; an answer to WM_NULL shows that it
    // does.
    if (!helper->window ||
        !SendMessageTimeoutA(helper->window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) {
        Progress("%s did not open its window", image);
        StopHelper(helper);
        return false;
    }
    // May be 0 when the process is not found in /proc; the helper still counts as started.
    helper->linuxPid = NewLinuxPid(image, known, 5000);
    return true;
}

void StopHelper(Helper* helper)
{
    // A helper that never started, or was already stopped, is left alone, so callers may stop all
    // of theirs after a partial start.
    if (!helper->process) return;
    if (helper->window) PostMessageA(helper->window, WM_CLOSE, 0, 0);
    // The helper gets 5 s to close by itself before it is ended by force.
    if (WaitForSingleObject(helper->process, 5000) != WAIT_OBJECT_0)
        TerminateProcess(helper->process, 99);
    CloseHandle(helper->process);
    *helper = Helper();
}

// StartPicker's WM_NULL can be answered before start-up is over: picker answers sent
// messages while Shell_NotifyIconA waits for the taskbar, before it installs its hook. A
// WM_MOUSEMOVE retrieved here that changes the magnifier's coordinates text shows that the
// hook is in place and start-up done.
static bool WaitHookInPlace(Picker* picker)
{
    HWND coordinates = GetDlgItem(picker->magnifier, IDC_MAG_XY);
    const double end = NowMs() + 10000;
    do {
        // A WH_GETMESSAGE hook runs when a message is retrieved, not when it is posted, so the
        // move is posted to our own window and taken out again at once.
        PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        MSG msg;
        PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        IdleFor(20);
        char text[64] = "";
        DWORD_PTR result;
        SendMessageTimeoutA(coordinates, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 1000, &result);
        if (strncmp(text, "X=", 2) == 0) return true;
    } while (NowMs() < end);
    return false;
}

bool StartPickerTraced(Picker* picker, DWORD* linuxPid)
{
    ResetSettings();  // the magnifier, and no state of an earlier run
    // Must precede StartPicker, for the same reason as in StartHelper.
    std::vector<DWORD> known = LinuxPidsOf("picker.exe");
    if (!StartPicker(picker)) return false;
    *linuxPid = NewLinuxPid("picker.exe", known, 5000);
    if (!*linuxPid) Progress("picker's Linux process was not found in /proc");
    // On failure picker is ended here, so the caller has nothing to stop. A missing Linux pid is
    // only reported and left at 0.
    if (!WaitHookInPlace(picker)) {
        Progress("picker's hook did not answer within 10 s");
        ExitPickerCleanly(picker);
        return false;
    }
    return true;
}

bool ExitPickerCleanly(Picker* picker)
{
    int code = ExitPicker(picker);
    if (code == 0) return true;
    Progress("picker did not end on Exit (code %d); it was ended by force", code);
    return false;
}

SIZE_T WorkingSetBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
    // 0 stands for a failed query.
    if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
}

// ---- the queue's length in time ----------------------------------------------------------
double SentinelWait(const Sentinel& sentinel, int n, double timeoutMs)
{
    char expected[16];
    const double start = NowMs();
    if (sentinel.zoom) {
        // Alternating zooms make each expected text differ from the one before: n = 1 waits for
        // "1:3", n = 2 for "1:2". A repeated value would match the old text at once.
        const int zoom = n % 2 ? 3 : 2;
        wsprintfA(expected, "1:%d", zoom);
        PostMessageA(sentinel.target, WM_COMMAND, CMD_MAGNIFIER_ZOOM, zoom);
    } else {
        wsprintfA(expected, "%d", n);
        PostMessageA(sentinel.target, WM_BENCH_SENTINEL, 0, n);
    }
    // The posted sentinel waits its turn behind the messages already queued, while the sent
    // WM_GETTEXT is answered ahead of them. The text therefore changes only when the queue has
    // drained as far as the sentinel, and the time until then is the queue's length.
    for (double left = timeoutMs; left > 0; left = timeoutMs - (NowMs() - start)) {
        char text[32] = "";
        DWORD_PTR result;
        SendMessageTimeoutA(sentinel.label, WM_GETTEXT, sizeof(text),
                            reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                            static_cast<UINT>(left) + 1, &result);
        if (strcmp(text, expected) == 0) return NowMs() - start;
        Sleep(1);
    }
    return NAN;
}

// A backlog that takes longer to drain than this is not measured.
static const double kSentinelGiveUpMs = 60000;

static DWORD WINAPI SentinelThread(void* parameter)
{
    SentinelProbe* probe = static_cast<SentinelProbe*>(parameter);
    for (int n = 1; !probe->stop; ++n) {
        const double posted = NowMs(), due = posted + probe->intervalMs;
        // The wait runs on this thread, so sentinels do not overlap; one that takes longer than
        // the interval delays the next. A wait given up on is kept as a NAN mark.
        probe->marks.push_back({posted, SentinelWait(probe->sentinel, n, kSentinelGiveUpMs)});
        while (!probe->stop && NowMs() < due)
            Sleep(1);
    }
    return 0;
}

void StartSentinelProbe(SentinelProbe* probe, const Sentinel& sentinel, double intervalMs)
{
    // All fields are set before the thread starts, as it reads them without a lock. The probe must
    // stay in place until StopSentinelProbe.
    probe->sentinel = sentinel;
    probe->intervalMs = intervalMs;
    probe->stop = 0;
    probe->marks.clear();
    probe->thread = CreateThread(NULL, 0, SentinelThread, probe, 0, NULL);
}

std::vector<SentinelMark> StopSentinelProbe(SentinelProbe* probe)
{
    if (!probe->thread) return {};
    InterlockedExchange(&probe->stop, 1);
    // A wait in progress does not look at stop and may last the full 60 s, hence the allowance of
    // 65 s. The marks are read only after this, since the thread appends to them.
    if (WaitForSingleObject(probe->thread, static_cast<DWORD>(kSentinelGiveUpMs) + 5000) !=
        WAIT_OBJECT_0)
        TerminateThread(probe->thread, 1);  // it never returned from its send
    CloseHandle(probe->thread);
    probe->thread = NULL;
    return probe->marks;
}

// ---- the benchmark's own windows --------------------------------------------------------
void PumpListener()
{
    MSG msg;
    while (PeekMessageA(&msg, g_bench.listener, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// ---- verdicts ---------------------------------------------------------------------------
Judged Judge(const std::vector<double>& rounds, double target, bool atMost)
{
    Judged judged;
    if (rounds.empty()) return judged;
    // One failed round voids the whole judgement instead of being left out.
    for (double value : rounds)
        if (std::isnan(value)) return judged;
    judged.median = Median(rounds);
    judged.low = Percentile(rounds, 0.25);
    judged.high = Percentile(rounds, 0.75);
    // A target inside the quartiles is not decided either way. Ratios 1.05, 1.08 and 1.20 against
    // at most 1.1 are within noise although the median meets it; 1.02, 1.05 and 1.08 meet.
    if (judged.low <= target && target <= judged.high)
        judged.verdict = WithinNoise;
    else
        judged.verdict = JudgeOne(judged.median, target, atMost);
    return judged;
}

Verdict JudgeOne(double value, double target, bool atMost)
{
    if (std::isnan(value)) return NotMeasured;
    return (atMost ? value <= target : value >= target) ? Meets : Misses;
}

Verdict Worse(Verdict a, Verdict b)
{
    // From worst to best, so the first entry equal to either argument wins. Info comes last and
    // does not hide a real verdict.
    static const Verdict kOrder[] = {NotMeasured, Misses, WithinNoise, Meets, Info};
    for (Verdict v : kOrder)
        if (a == v || b == v) return v;
    return a;
}

std::string SpreadText(const Judged& judged)
{
    // Single values judged without rounds carry NAN here, and Row then prints no brackets.
    if (std::isnan(judged.low)) return "";
    return Format("%.2f..%.2f", judged.low, judged.high);
}

// ---- figure lines -----------------------------------------------------------------------
static std::string g_figure;       // the block being measured, printed when it is complete
static std::string g_summary[13];  // per figure, printed in order at the end
static int g_current;
// Row counts Info lines here too, so NotMeasured must have the highest value in Verdict.
static int g_counts[NotMeasured + 1];  // lines per verdict

std::string Format(const char* format, ...)
{
    // Longer text is cut at 511 characters.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// For callers that are variadic themselves; they start and end args. Text is cut at 1,023
// characters.
static std::string FormatV(const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    return text;
}

// The machine's CPU time, and the part of it that the host took for others (a virtual
// machine's steal time), in clock ticks from /proc/stat; both 0 where it cannot be read.
struct HostTicks {
    unsigned long long all = 0, steal = 0;
};

static HostTicks ReadHostTicks()
{
    HostTicks ticks;
    char line[512];
    unsigned long long field[8] = {};
    if (!ReadProcFile("Z:\\proc\\stat", line, sizeof(line)) ||
        sscanf(line, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &field[0], &field[1], &field[2],
               &field[3], &field[4], &field[5], &field[6], &field[7]) != 8)
        return ticks;
    // Only the first eight fields are summed; Linux already counts the guest times after them
    // within user and nice time.
    for (unsigned long long value : field)
        ticks.all += value;
    ticks.steal = field[7];
    return ticks;
}

static HostTicks g_figureStart;

static void PrintFigure()
{
    if (g_figure.empty()) return;
    // On a shared host the figures' waits grow with the time the host gives to others.
    const HostTicks now = ReadHostTicks();
    // The share is of the ticks passed since BeginFigure: 200 stolen of 4,000 gives 5%. If
    // /proc/stat cannot be read now, the total is 0 and the line is left out.
    if (now.all > g_figureStart.all)
        g_figure +=
            Format("   host steal time meanwhile: %.0f%% of the machine's CPU time\n",
                   100.0 * (now.steal - g_figureStart.steal) / (now.all - g_figureStart.all));
    printf("\n%s\n", g_figure.c_str());
    fflush(stdout);
    g_figure.clear();
}

void BeginFigure(int n, const char* title)
{
    // Must come first: Progress prints the previous figure, which still needs its own text and
    // starting ticks, both replaced below.
    Progress("measuring %d. %s", n, title);
    g_current = n;
    g_figure = Format("%d. %s\n", n, title);
    g_figureStart = ReadHostTicks();
}

static const char* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Meets: return "meets";
    case Misses: return "misses";
    case WithinNoise: return "within noise";
    case NotMeasured: return "not measured";
    case Info: return "";
    }
    return "";
}

static std::string RatioText(double ratio)
{
    return std::isnan(ratio) ? std::string("-") : Format("%.2f", ratio);
}

void Row(const char* what, const std::string& value, const std::string& floor, double ratio,
         const char* target, Verdict verdict, const std::string& spread)
{
    g_figure +=
        Format("   %-46s %12s  floor %12s  ratio %6s %-12s target %-9s %s\n", what, value.c_str(),
               floor.c_str(), RatioText(ratio).c_str(),
               spread.empty() ? "" : ("[" + spread + "]").c_str(), target, VerdictText(verdict));
    // The closing tally counts rows; Summary lines do not add to it.
    ++g_counts[verdict];
}

void Row(const char* what, const std::string& value, const std::string& floor, const Judged& judged,
         const char* target)
{
    Row(what, value, floor, judged.median, target, judged.verdict, SpreadText(judged));
}

void Note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_figure += "   " + FormatV(format, args) + "\n";
    va_end(args);
}

void Summary(const char* what, double ratio, const char* target, Verdict verdict)
{
    // Kept apart from g_figure so that the summaries survive its printing and appear together at
    // the end.
    g_summary[g_current] += Format("   %d. %-55s ratio %6s  target %-9s %s\n", g_current, what,
                                   RatioText(ratio).c_str(), target, VerdictText(verdict));
}

int PrintFigures()
{
    PrintFigure();
    printf("Summary (ratios against the floor measured in the same run)\n");
    for (const std::string& lines : g_summary)
        printf("%s", lines.c_str());
    printf("   %d targets met, %d missed, %d within noise, %d not measured\n", g_counts[Meets],
           g_counts[Misses], g_counts[WithinNoise], g_counts[NotMeasured]);
    fflush(stdout);
    // Missed targets do not change the exit code; only a row that was not measured makes it 1.
    return g_counts[NotMeasured] ? 1 : 0;
}

void Progress(const char* format, ...)
{
    PrintFigure();  // the figure measured last is complete by now
    va_list args;
    va_start(args, format);
    printf("... %s\n", FormatV(format, args).c_str());
    va_end(args);
    fflush(stdout);
}
