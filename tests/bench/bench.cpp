// The benchmark: what picker costs the desktop, each figure measured side by side with the
// cheapest way to do the same work, on this machine and in this run. It prints figures and
// never fails because one misses its target; a non-zero exit means that something broke or
// that a reading failed ("not measured").
#include "bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/nbmsg.h"

static const int kWarmNotices = 1000;
static const int kFootprintNotices = 100000;
// A busy machine serves fewer in this time; the figure then says how many it were.
static const double kNoticeBudgetMs = 200000;

// Our hidden pump window takes the messages the figures post through our queue.
static LRESULT CALLBACK PumpWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_USER + 1: return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT CALLBACK ListenerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PROBE_MOUSE) {
        ++g_bench.probeReports;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND CreateHiddenWindow(const char* windowClass, WNDPROC procedure)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = windowClass;
    RegisterClassA(&wc);
    return CreateWindowExA(0, windowClass, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, wc.hInstance,
                           NULL);
}

static void PrintMachine()
{
    typedef const char*(__cdecl * WineVersionFn)();
    WineVersionFn wineVersion =
        (WineVersionFn)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    char load[64] = "";
    HANDLE file = CreateFileA("Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        ReadFile(file, load, sizeof(load) - 1, &got, NULL);
        load[got] = 0;
        if (char* end = strchr(load, '\n')) *end = 0;
        CloseHandle(file);
    }
    printf("picker benchmark: Wine %s, %lu processors, load average %s\n",
           wineVersion ? wineVersion() : "(not Wine)", system.dwNumberOfProcessors, load);
    printf("Every figure is set against its floor measured in the same run; ratios are what "
           "count.\n");
    fflush(stdout);
}

static int Broke(const char* what)
{
    printf("BROKEN: %s\n", what);
    PrintFigures();
    return 1;
}

// bench.exe [FIGURE...]: the figures to measure, all when none is named.
int main(int argc, char** argv)
{
    // A thread reading the cursor after each placement would load picker and floor alike and
    // pull their ratio toward 1.
    WatchCursorForChecks(false);
    if (argc >= 2 && strncmp(argv[1], "floor-", 6) == 0) return RunFloorHelper(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "flood") == 0) return RunFloodHelper(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "events") == 0) return RunEventsHelper(argc, argv);
    // Figure 12 weighs designs, not picker: only when named.
    bool wanted[13] = {};
    for (int i = 1; i < argc; ++i) {
        int n = atoi(argv[i]);
        if (n >= 1 && n <= 12) wanted[n] = true;
    }
    if (argc < 2)
        for (int n = 1; n <= 11; ++n)
            wanted[n] = true;
    PrintMachine();
    g_bench.pump = CreateHiddenWindow("BenchPump", PumpWndProc);
    g_bench.listener = CreateHiddenWindow("BenchListener", ListenerWndProc);
    g_bench.test = CreateTestWindow(300, 200, 400, 300, RGB(40, 160, 90));
    g_bench.cursor = {500, 350};
    g_bench.mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    PumpFor(200);

    // First what needs picker and minimal.exe free of any hook but picker's own: one picker
    // serves figures 2 to 6 and 8 to 11.
    bool clean = true;
    if (wanted[2] || wanted[3] || wanted[4] || wanted[5] || wanted[6] || wanted[8] || wanted[9] ||
        wanted[10] || wanted[11]) {
        const SIZE_T floorBytes = wanted[6] ? TrayFloorWorkingSet() : 0;
        Helper minimal;
        if (!StartHelper("minimal.exe", "", MINIMAL_CLASS, &minimal))
            return Broke("minimal.exe did not start");
        const SIZE_T minimalBytes = SettledWorkingSet(minimal.process, minimal.linuxPid);
        Picker picker;
        DWORD pickerPid = 0;
        if (!StartPickerTraced(&picker, &pickerPid)) {
            StopHelper(&minimal);
            return Broke("picker did not start");
        }
        const SIZE_T startBytes = SettledWorkingSet(picker.process, pickerPid);
        EnsureMagnifierShown(&picker);
        PostNoticesDrained(&picker, pickerPid, kWarmNotices, kNoticeBudgetMs);
        const SIZE_T warmBytes = SettledWorkingSet(picker.process, pickerPid);

        if (wanted[5]) FigureIdle(&picker, pickerPid, minimal.linuxPid);
        if (wanted[2]) FigureFrameCost(&picker, pickerPid);
        if (wanted[6]) {
            Progress("posting %d notices with the magnifier live, for figure 6", kFootprintNotices);
            EnsureMagnifierShown(&picker);
            const double start = NowMs();
            const int served =
                PostNoticesDrained(&picker, pickerPid, kFootprintNotices, kNoticeBudgetMs);
            Progress("%d notices served in %.1f s", served, (NowMs() - start) / 1000);
            const SIZE_T afterBytes = SettledWorkingSet(picker.process, pickerPid);
            FigureFootprint(minimalBytes, floorBytes, startBytes, warmBytes, afterBytes, served);
        }
        if (wanted[3]) FigureKeepingUp(&picker, pickerPid);
        if (wanted[4]) FigureLatency(&picker, &minimal);
        if (wanted[8]) FigureFlood(&picker, pickerPid);
        if (wanted[9]) FigureSlowReads(&picker, pickerPid);
        if (wanted[10]) FigureListener(&picker, pickerPid);
        if (wanted[11]) FigureFastMouse(&picker, pickerPid);
        clean = ExitPickerCleanly(&picker);
        StopHelper(&minimal);
    }

    // These start and end picker again and again; a picker ended by force would have left
    // its hook owner recorded, and no later picker could install its hook.
    if (!clean && (wanted[7] || wanted[1])) {
        BeginFigure(7, "Start-up, and 1. hook cost");
        Note("not measured: picker had to be ended by force");
        Row("start-up and hook cost", "-", "-", NAN, "-", NotMeasured);
    } else {
        if (wanted[7]) FigureStartUp();
        if (wanted[1]) FigureHookCost();
    }
    if (wanted[12]) FigureWake();
    return PrintFigures();
}
