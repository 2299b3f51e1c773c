// What the benchmark's figures share: the clock and medians, the Linux side of Wine
// processes (their CPU time and the pid behind a Windows process), helper processes, the
// windows of the benchmark itself, and the figure lines.
#pragma once

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "benchmsg.h"
#include "e2e.h"

// ---- clock and statistics ---------------------------------------------------------------
double NowMs();
double Median(std::vector<double> values);
// a[i] / b[i] per round: measured in the same round, each pair shares its moment.
std::vector<double> RoundRatios(const std::vector<double>& a, const std::vector<double>& b);
// fraction 0.95 gives the 95th percentile (nearest rank); NaN when a value is NaN.
double Percentile(std::vector<double> values, double fraction);
// Processes sent messages and flushes our window surfaces, and retrieves nothing: no
// posted message, no mouse move, so no hook runs here.
void LetSentThrough();
// Lets sent messages through for ms milliseconds, retrieving nothing.
void IdleFor(DWORD ms);
// After SetCursorPos other Wine processes read the new spot only once the calling thread
// has taken in X's answer, or after about 100 ms: a thread that polls in a loop calls this
// between its polls. It retrieves nothing.
void TakeInCursorMove();

// ---- the Linux side of Wine processes ---------------------------------------------------
// A Wine process is a Linux process: its CPU time is read from /proc through drive Z:,
// which Wine maps to the Linux root. Wine rewrites a process's argv to its image path, so
// the image name and our WINEPREFIX in its environment find the processes of this session.
std::vector<DWORD> LinuxPidsOf(const char* imageName);
// The one of them that is not in known, waiting up to timeoutMs for it to appear; 0 if none.
DWORD NewLinuxPid(const char* imageName, const std::vector<DWORD>& known, DWORD timeoutMs);
struct CpuReading {
    bool ok = false;                // false: the process's threads could not be read
    unsigned long long ns = 0;      // CPU time, summed over the process's threads
    unsigned long long slices = 0;  // times a thread was put on a CPU
};
CpuReading ReadCpu(DWORD linuxPid);
// The same per thread, by Linux thread id: the process's main thread has the process's id.
struct ThreadCpu {
    std::vector<DWORD> tids;
    std::vector<CpuReading> readings;
    // Times that thread was put on a CPU; 0 for a thread not read.
    unsigned long long SlicesOf(DWORD tid) const;
    // That thread's reading; one that is not ok for a thread not read.
    CpuReading Of(DWORD tid) const;
};
ThreadCpu ReadThreadCpu(DWORD linuxPid);
// Milliseconds of CPU time between two readings; NaN unless both were read.
double CpuMsBetween(const CpuReading& before, const CpuReading& after);
// Waits until the process has used no CPU for quietMs; false if it never went quiet.
bool WaitCpuQuiet(DWORD linuxPid, double quietMs, double timeoutMs);
// Waits on the clock alone, without a call into wineserver, which every process shares.
void SpinUntil(double dueMs);

// ---- helper processes -------------------------------------------------------------------
struct Helper {
    HANDLE process = NULL;
    DWORD pid = 0;
    DWORD linuxPid = 0;
    HWND window = NULL;
};
// Starts a program beside bench.exe and waits for its window of windowClass to answer.
bool StartHelper(const char* image, const char* args, const char* windowClass, Helper* helper);
// Closes its window and waits for it to end; ends it by force if it hangs.
void StopHelper(Helper* helper);
// picker.exe started like the end-to-end tests do, from an empty registry (so with the
// magnifier live), once its hook is in place; with its Linux pid. False if it failed.
bool StartPickerTraced(Picker* picker, DWORD* linuxPid);
// Exit; false (and a note) if picker had to be ended by force, which leaves the hook owner
// recorded and so breaks the hook of every later picker in this session.
bool ExitPickerCleanly(Picker* picker);
SIZE_T WorkingSetBytes(HANDLE process);
// A floor helper of figure 2's kind, its view the size of picker's, at x near the bottom;
// extra: the arguments after its place (the period and the listener of the kinds that take
// notices from a hook).
bool StartMagnifierFloor(Picker* picker, MagnifierFloor kind, int x, Helper* floor,
                         const std::string& extra = "");

// ---- the queue's length in time ----------------------------------------------------------
// A marker posted into a process's queue behind whatever waits there, and a label whose text
// shows when the process has handled it. picker's: a zoom command to the magnifier, 1:2 and
// 1:3 by turns, shown by its zoom label; a floor helper's: a number, shown as its title.
struct Sentinel {
    HWND target;
    HWND label;
    bool zoom;
};
Sentinel PickerSentinel(Picker* picker);
Sentinel FloorSentinel(const Helper& floor);
// A magnifier floor's coordinates text, which its frames set as picker's magnifier does.
HWND FloorCoordinates(const Helper& floor);
// Its RGB text, which its frames set when the colour under the cursor changed.
HWND FloorColourText(const Helper& floor);
// Posts the n-th marker and waits until it shows: ms, or NaN after timeoutMs.
double SentinelWait(const Sentinel& sentinel, int n, double timeoutMs);
// A thread of ours that posts a marker every intervalMs (or as soon as the last one shows)
// and keeps each wait, while this thread does other work.
struct SentinelMark {
    double postedMs;  // NowMs() when it was posted
    double waitMs;    // NaN: not shown within kSentinelGiveUpMs
};
struct SentinelProbe {
    HANDLE thread = NULL;
    Sentinel sentinel = {};
    double intervalMs = 0;
    volatile LONG stop = 0;
    std::vector<SentinelMark> marks;  // owned by the thread until it is stopped
};
void StartSentinelProbe(SentinelProbe* probe, const Sentinel& sentinel, double intervalMs);
std::vector<SentinelMark> StopSentinelProbe(SentinelProbe* probe);

// ---- the benchmark's own windows --------------------------------------------------------
struct BenchWindows {
    HWND pump = NULL;      // hidden: the queue the figures post through
    HWND listener = NULL;  // hidden: receives probe.dll's reports
    HWND test = NULL;      // visible, under the resting cursor
    POINT cursor = {};     // where the cursor rests, on the test window
    UINT mouseNotice = 0;  // "NB_MOUSEMOVE_MSG_1805"
    int probeReports = 0;  // mouse notices picker's main window retrieved, per probe.dll
};
extern BenchWindows g_bench;
// Retrieves what probe.dll posted to the listener, and nothing else.
void PumpListener();

// ---- verdicts ---------------------------------------------------------------------------
// "not measured" is a reading that failed: it never meets, and it makes the run fail.
enum Verdict { Misses, Meets, Info, WithinNoise, NotMeasured };
// A figure taken in rounds: the median of the rounds' values, the middle half of them as
// its spread, and the verdict against target (atMost: the value must not exceed it).
// "within noise" when the target lies inside the spread; "not measured" without rounds or
// with a round that failed (NaN).
struct Judged {
    double median = NAN, low = NAN, high = NAN;
    Verdict verdict = NotMeasured;
};
Judged Judge(const std::vector<double>& rounds, double target, bool atMost);
// A single value against its target: "not measured" when it is NaN.
Verdict JudgeOne(double value, double target, bool atMost);
std::string SpreadText(const Judged& judged);  // "0.85..1.01", or "" without a spread
// The worse of two verdicts, for a figure's summary: not measured, misses, within noise,
// meets, in that order.
Verdict Worse(Verdict a, Verdict b);

// ---- figure lines -----------------------------------------------------------------------
std::string Format(const char* format, ...);
// Starts figure n's block; its lines are kept and printed in order at the end.
void BeginFigure(int n, const char* title);
// One measured line: value, floor, ratio (NaN prints "-"), its spread, target, verdict.
void Row(const char* what, const std::string& value, const std::string& floor, double ratio,
         const char* target, Verdict verdict, const std::string& spread = "");
void Row(const char* what, const std::string& value, const std::string& floor, const Judged& judged,
         const char* target);
void Note(const char* format, ...);
// The line of each figure that goes into the summary.
void Summary(const char* what, double ratio, const char* target, Verdict verdict);
// Prints what is left and the summary; the exit code: 1 if a reading failed, else 0.
int PrintFigures();
void Progress(const char* format, ...);

// ---- the figures ------------------------------------------------------------------------
void FigureHookCost();                                 // 1
void FigureFrameCost(Picker* picker, DWORD linuxPid);  // 2
// Magnifier mode, the cursor on the test window, the magnifier on screen.
bool EnsureMagnifierShown(Picker* picker);
void FigureKeepingUp(Picker* picker, DWORD linuxPid);                          // 3
void FigureLatency(Picker* picker, Helper* minimal);                           // 4
void FigureIdle(Picker* picker, DWORD pickerLinuxPid, DWORD minimalLinuxPid);  // 5
// 6: the working set once the process has been quiet a while after its start.
SIZE_T SettledWorkingSet(HANDLE process, DWORD linuxPid);
// 6: count notices posted to picker in batches, each batch drained, for at most budgetMs:
// the number posted.
int PostNoticesDrained(Picker* picker, DWORD linuxPid, int count, double budgetMs);
// 6: trayfloor.exe's working set after its start; 0 if it did not start. Its hook is
// global, so it runs alone and is ended before picker starts.
SIZE_T TrayFloorWorkingSet();
// Working sets: minimal.exe's, trayfloor.exe's and picker's after start-up, picker's once
// its magnifier has drawn (warm), and after notices more.
void FigureFootprint(SIZE_T minimalBytes, SIZE_T floorBytes, SIZE_T startBytes, SIZE_T warmBytes,
                     SIZE_T afterBytes, int notices);
void FigureStartUp();  // 7

// Messages per second a process drains from a burst posted at once; NaN if its CPU time
// could not be read.
double BurstRate(HWND target, UINT message, DWORD linuxPid);
// Screen reads the slow-read shim has counted in a process so far (a magnifier frame makes
// one), 0 before its first; ~0u where it counts nothing (not run through tools/bench.sh).
DWORD CountedScreenReads(DWORD linuxPid);
void FigureFlood(Picker* picker, DWORD linuxPid);      // 8
void FigureSlowReads(Picker* picker, DWORD linuxPid);  // 9
void FigureListener(Picker* picker, DWORD linuxPid);   // 10
void FigureFastMouse(Picker* picker, DWORD linuxPid);  // 11
// 12, only when asked for: the ways a waiting thread can wake a window thread, measured in
// bench.exe itself.
void FigureWake();

// The display's refresh rate as picker takes it: the mode's frequency, 60 Hz where the mode
// gives 0 or 1 (the hardware's default).
double RefreshRateHz();
// A floor that takes notices from a hook of its own (ClockFrame, NoticeFrame): its hook put
// in place or removed, and its counts; false if it did not answer.
bool SetFloorHook(const Helper& floor, bool on);
// The floor helper's loop for the kinds that take notices (fastmouse.cpp): frame draws the
// required frame. Its window procedure first offers each message to NoticeFloorMessage.
int RunNoticeFloor(HWND window, MagnifierFloor kind, double periodMs, bool listen,
                   void (*frame)(HWND));
bool NoticeFloorMessage(UINT message, WPARAM wParam, LRESULT* answer);

// Helper modes of bench.exe: the floors of figure 2 done by a process of their own, and the
// flooding programs of figure 8.
int RunFloorHelper(int argc, char** argv);
int RunFloodHelper(int argc, char** argv);
// Figure 10's: an empty listener, a window moved without pause, cursor events at a rate.
int RunEventsHelper(int argc, char** argv);
