// Figure 9: the frame's wall time when every read of the screen is slow, as a compositing
// desktop makes it. slowread.so, preloaded by tools/bench.sh into the session's processes and
// active only in picker and the magnifier floors, delays each image read from the X server by
// D and counts it. The slope of frame time over D is the number of screen reads per frame.
#include "bench.h"

#include <cstring>

#include "slowread.h"

static const DWORD kDelaysUs[] = {0, 1000, 2000, 3000, 4000, 5000};
static const int kPasses = 3;
static const int kFramesPerDelay = 20;
static const DWORD kRatioDelayUs = 2000;

// The shim's folder as a Windows path (drive Z: is the Linux root); empty when not set.
static std::string SlowReadFolder()
{
    char dir[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("BENCH_SLOWREAD_DIR", dir, sizeof(dir))) return "";
    std::string path = std::string("Z:") + dir;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

static bool SetReadDelay(const std::string& folder, DWORD us)
{
    // Written in place, never truncated: the shim has the file mapped.
    HANDLE file = CreateFileA((folder + "\\delay-us").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    const bool ok = WriteFile(file, &us, sizeof(us), &wrote, NULL) && wrote == sizeof(us);
    CloseHandle(file);
    return ok;
}

// The counts the shim keeps for one process, read through a handle kept open.
struct ReadCounter {
    HANDLE file = INVALID_HANDLE_VALUE;
};

static bool OpenCounter(const std::string& folder, DWORD linuxPid, ReadCounter* counter)
{
    counter->file =
        CreateFileA(Format("%s\\reads.%lu", folder.c_str(), linuxPid).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    return counter->file != INVALID_HANDLE_VALUE;
}

static void CloseCounter(ReadCounter* counter)
{
    if (counter->file != INVALID_HANDLE_VALUE) CloseHandle(counter->file);
    counter->file = INVALID_HANDLE_VALUE;
}

// Delayed reads so far (XGetImage and XShmGetImage); ~0u if the file cannot be read.
static DWORD DelayedReads(const ReadCounter& counter, SlowReadCounts* all = NULL)
{
    SlowReadCounts counts = {};
    OVERLAPPED at = {};
    DWORD got = 0;
    if (!ReadFile(counter.file, &counts, sizeof(counts), &got, &at) || got != sizeof(counts))
        return ~0u;
    if (all) *all = counts;
    return counts.getImage + counts.shmGetImage;
}

DWORD CountedScreenReads(DWORD linuxPid)
{
    ReadCounter counter;
    const std::string folder = SlowReadFolder();
    if (folder.empty()) return ~0u;
    // The shim makes a process's file at its first read.
    if (!OpenCounter(folder, linuxPid, &counter)) return 0;
    const DWORD reads = DelayedReads(counter);
    CloseCounter(&counter);
    return reads;
}

// One frame on its own: the message posted to an idle process, then, once its first read
// has begun, a sent WM_NULL, which it answers after the frame. Wall ms from that first read
// (so the process's wake-up does not count) to the answer; NaN if no read came.
static double TimedFrame(HWND target, UINT message, const ReadCounter& counter)
{
    const DWORD before = DelayedReads(counter);
    const double posted = NowMs();
    PostMessageA(target, message, 0, 0);
    while (DelayedReads(counter) == before)
        if (NowMs() - posted > 1000) return NAN;
    const double reading = NowMs();
    DWORD_PTR result;
    if (!SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result)) return NAN;
    return NowMs() - reading;
}

// Least squares: the slope of y over x.
static double Slope(const std::vector<double>& x, const std::vector<double>& y)
{
    double mx = 0, my = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= x.size();
    my /= y.size();
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxy / sxx;
}

struct Sweep {
    std::vector<double> slopes;   // per pass: reads per frame, from the frame times
    std::vector<double> atRatio;  // per pass: the median frame at kRatioDelayUs, ms
    std::string times;            // medians per delay of the last pass
    DWORD readsBefore = 0, readsAfter = 0;
    int frames = 0;
};

static void SweepPass(const std::string& folder, HWND target, UINT message,
                      const ReadCounter& counter, Sweep* sweep)
{
    std::vector<double> delays, medians;
    sweep->times.clear();
    for (DWORD us : kDelaysUs) {
        SetReadDelay(folder, us);
        std::vector<double> frames;
        for (int i = 0; i < kFramesPerDelay; ++i) {
            frames.push_back(TimedFrame(target, message, counter));
            IdleFor(3);
            ++sweep->frames;
        }
        const double median = Median(frames);
        delays.push_back(us / 1000.0);
        medians.push_back(median);
        sweep->times += Format(" %.0f:%.2f", us / 1000.0, median);
        if (us == kRatioDelayUs) sweep->atRatio.push_back(median);
    }
    sweep->slopes.push_back(Slope(delays, medians));
}

void FigureSlowReads(Picker* picker, DWORD pickerLinuxPid)
{
    BeginFigure(9, "Slow screen reads: frame time over the delay of each read");
    const std::string folder = SlowReadFolder();
    Helper floor;
    ReadCounter pickerReads, floorReads;
    const char* problem = NULL;
    if (folder.empty() || !SetReadDelay(folder, 0))
        problem = "BENCH_SLOWREAD_DIR is not set: run it through tools/bench.sh";
    else if (!pickerLinuxPid || !EnsureMagnifierShown(picker))
        problem = "the magnifier did not show, or picker's Linux process is unknown";
    else if (!StartMagnifierFloor(picker, RequiredFrame, 10, &floor))
        problem = "the floor helper did not start";
    if (!problem) {
        // A first frame each makes the shim write its counts, if it is active there.
        PostMessageA(picker->main, g_bench.mouseNotice, 0, 0);
        PostMessageA(floor.window, WM_BENCH_FRAME, 0, 0);
        IdleFor(300);
        if (!OpenCounter(folder, pickerLinuxPid, &pickerReads) ||
            !OpenCounter(folder, floor.linuxPid, &floorReads))
            problem = "slowread.so is not active in picker or in the floor (no count)";
    }
    // Our own reads must stay quick: the shim must not count us.
    ScreenPixel(g_bench.cursor.x, g_bench.cursor.y);
    for (DWORD pid : LinuxPidsOf("bench.exe"))
        if (!problem && pid != floor.linuxPid) {
            ReadCounter ours;
            if (OpenCounter(folder, pid, &ours)) problem = "slowread.so is active in bench.exe";
            CloseCounter(&ours);
        }
    if (problem) {
        Note("not measured: %s", problem);
        Row("screen reads per frame (slope)", "-", "-", NAN, "<= 1.05", NotMeasured);
        Summary("screen reads per frame", NAN, "<= 1.05", NotMeasured);
        CloseCounter(&pickerReads);
        CloseCounter(&floorReads);
        StopHelper(&floor);
        return;
    }
    Sweep p, f;
    SlowReadCounts pickerAll = {};
    p.readsBefore = DelayedReads(pickerReads);
    f.readsBefore = DelayedReads(floorReads);
    for (int pass = 0; pass < kPasses; ++pass) {
        SweepPass(folder, picker->main, g_bench.mouseNotice, pickerReads, &p);
        SweepPass(folder, floor.window, WM_BENCH_FRAME, floorReads, &f);
    }
    SetReadDelay(folder, 0);
    p.readsAfter = DelayedReads(pickerReads, &pickerAll);
    f.readsAfter = DelayedReads(floorReads);
    CloseCounter(&pickerReads);
    CloseCounter(&floorReads);
    StopHelper(&floor);

    const double pickerCounted = static_cast<double>(p.readsAfter - p.readsBefore) / p.frames;
    const double floorCounted = static_cast<double>(f.readsAfter - f.readsBefore) / f.frames;
    Note("slowread.so delays each XGetImage and XShmGetImage by D in picker and the floor");
    Note("only; D = 0 to 5 ms, %d frames each, one at a time; %d passes, medians. Frame: from",
         kFramesPerDelay, kPasses);
    Note("its first read until a WM_NULL sent then is answered (after the frame). b: the");
    Note("slope of frame time over D, [the middle half of the passes]. floor: figure 2's");
    Note("required frame (one screen read). Last line: the frame at D = 2 ms over D.");
    Note("picker ms per frame by D in ms:%s", p.times.c_str());
    Note("floor  ms per frame by D in ms:%s", f.times.c_str());
    Note("reads counted in picker: XGetImage %u, XShmGetImage %u, XCopyArea %u (not delayed)",
         pickerAll.getImage, pickerAll.shmGetImage, pickerAll.copyArea);
    const Judged b = Judge(p.slopes, 1.05, true);
    const Judged floorB = Judge(f.slopes, 1.05, true);
    Row("screen reads per frame (slope b)", Format("%.2f", b.median), Format("%.2f", floorB.median),
        b, "<= 1.05");
    const Verdict counted = pickerCounted > 0 ? Info : NotMeasured;
    Row("  screen reads per frame, counted", Format("%.2f", pickerCounted),
        Format("%.2f", floorCounted), NAN, "-", counted);
    std::vector<double> overDelay, floorOverDelay;
    for (double ms : p.atRatio)
        overDelay.push_back(ms * 1000 / kRatioDelayUs);
    for (double ms : f.atRatio)
        floorOverDelay.push_back(ms * 1000 / kRatioDelayUs);
    const Judged atRatio = Judge(overDelay, 1.3, true);
    const Judged floorAtRatio = Judge(floorOverDelay, 1.3, true);
    Row("frame at D = 2 ms over one delayed read", Format("%.2f ms", Median(p.atRatio)),
        Format("%.2f ms", Median(f.atRatio)), atRatio, "<= 1.3");
    Note("  the floor's frame over one delayed read: %.2f [%s]", floorAtRatio.median,
         SpreadText(floorAtRatio).c_str());
    Summary("screen reads per frame (slope b)", b.median, "<= 1.05", b.verdict);
    Summary("frame at D = 2 ms over one delayed read", atRatio.median, "<= 1.3", atRatio.verdict);
}
