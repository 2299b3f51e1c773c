// What the benchmark's figures share: the clock and medians, the Linux side of Wine
// processes (their CPU time and the pid behind a Windows process), helper processes, the
// windows of the benchmark itself, and the figure lines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "e2e.h"

// ---- clock and statistics ---------------------------------------------------------------
double NowMs();
double Median(std::vector<double> values);
// The median of a[i] / b[i]: measured in the same round, each pair shares its moment.
double PairedRatio(const std::vector<double>& a, const std::vector<double>& b);
// fraction 0.95 gives the 95th percentile (nearest rank).
double Percentile(std::vector<double> values, double fraction);
// Processes sent messages and flushes our window surfaces, and retrieves nothing: no
// posted message, no mouse move, so no hook runs here.
void LetSentThrough();
// Lets sent messages through for ms milliseconds, retrieving nothing.
void IdleFor(DWORD ms);

// ---- the Linux side of Wine processes ---------------------------------------------------
// A Wine process is a Linux process: its CPU time is read from /proc through drive Z:,
// which Wine maps to the Linux root. Wine rewrites a process's argv to its image path, so
// the image name and our WINEPREFIX in its environment find the processes of this session.
std::vector<DWORD> LinuxPidsOf(const char* imageName);
// The one of them that is not in known, waiting up to timeoutMs for it to appear; 0 if none.
DWORD NewLinuxPid(const char* imageName, const std::vector<DWORD>& known, DWORD timeoutMs);
struct CpuReading {
    unsigned long long ns = 0;      // CPU time, summed over the process's threads
    unsigned long long slices = 0;  // times a thread was put on a CPU
};
CpuReading ReadCpu(DWORD linuxPid);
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

// ---- figure lines -----------------------------------------------------------------------
enum Verdict { Misses, Meets, Info };
std::string Format(const char* format, ...);
// Starts figure n's block; its lines are kept and printed in order at the end.
void BeginFigure(int n, const char* title);
// One measured line: value, floor, ratio (NaN prints "-"), target, verdict.
void Row(const char* what, const std::string& value, const std::string& floor, double ratio,
         const char* target, Verdict verdict);
void Note(const char* format, ...);
// The line of each figure that goes into the summary.
void Summary(const char* what, double ratio, const char* target, Verdict verdict);
void PrintFigures();
void Progress(const char* format, ...);

// ---- the figures ------------------------------------------------------------------------
void FigureHookCost();                                 // 1
void FigureFrameCost(Picker* picker, DWORD linuxPid);  // 2
// Magnifier mode, the cursor on the test window, the magnifier on screen.
bool EnsureMagnifierShown(Picker* picker);
void FigureKeepingUp(Picker* picker, DWORD linuxPid);          // 3
void FigureLatency(Picker* picker, Helper* minimal);           // 4
void FigureIdle(DWORD pickerLinuxPid, DWORD minimalLinuxPid);  // 5
// 6: the working set once the process has been quiet a while after its start.
SIZE_T SettledWorkingSet(HANDLE process, DWORD linuxPid);
// 6: count notices posted to picker in batches, each batch drained, for at most budgetMs:
// the number posted.
int PostNoticesDrained(Picker* picker, DWORD linuxPid, int count, double budgetMs);
// Working sets: minimal.exe's and picker's after start-up, picker's once its magnifier has
// drawn (warm), and after notices more.
void FigureFootprint(SIZE_T minimalBytes, SIZE_T startBytes, SIZE_T warmBytes, SIZE_T afterBytes,
                     int notices);
void FigureStartUp();  // 7

// Helper modes of bench.exe: the floors of figure 2 done by a process of their own.
int RunFloorHelper(int argc, char** argv);
