// Figure 1: what picker's hook costs inside another program. We pump posted messages
// through our own queue with no hook, with the empty hook, with the empty hook plus the one
// post per mouse move and key-down, and with picker's hook (picker paused).
#include "bench.h"

#include <algorithm>
#include <cmath>

#include "benchmsg.h"

static const int kRounds = 9;
static const int kMessagesPerRun = 1000;
static const int kBatch = 500;
static const int kPauseCapture = 552;  // picker's menu command; the hook stays while paused

struct Kind {
    UINT message;
    WPARAM wParam;
    const char* name;
    bool notified;  // the design posts one notice for it
};
static const Kind kKinds[] = {
    {WM_MOUSEMOVE, 0, "WM_MOUSEMOVE", true},
    {WM_KEYDOWN, 'A', "WM_KEYDOWN", true},
    {WM_USER + 1, 0, "WM_USER+1", false},
};
static const int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

enum Condition { NoHook, EmptyHook, PostingHook, PickerHook, kConditionCount };

typedef BOOL(__cdecl* EmptyHookInstallFn)(HWND, UINT);
typedef void(__cdecl* EmptyHookRemoveFn)();

// Microseconds per message, posted to our hidden window in batches and pumped from there.
static double PumpCost(const Kind& kind, int count)
{
    MSG msg;
    double start = NowMs();
    for (int sent = 0; sent < count; sent += kBatch) {
        for (int i = 0; i < kBatch; ++i)
            PostMessageA(g_bench.pump, kind.message, kind.wParam, MAKELPARAM(5, 5));
        while (PeekMessageA(&msg, g_bench.pump, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    return (NowMs() - start) * 1000.0 / count;
}

static void MeasureKinds(std::vector<double> (&costs)[kKindCount])
{
    for (int k = 0; k < kKindCount; ++k) {
        PumpCost(kKinds[k], kBatch);  // the first call through a new hook loads its module
        costs[k].push_back(PumpCost(kKinds[k], kMessagesPerRun));
    }
}

static std::string Micro(double us)
{
    return Format("%.1f us", us);
}

void FigureHookCost()
{
    BeginFigure(1, "Hook cost inside another program, per posted message pumped");
    HMODULE library = LoadLibraryA(BinPath("emptyhook.dll").c_str());
    EmptyHookInstallFn install =
        library ? (EmptyHookInstallFn)(void*)GetProcAddress(library, "EmptyHookInstall") : NULL;
    EmptyHookRemoveFn remove =
        library ? (EmptyHookRemoveFn)(void*)GetProcAddress(library, "EmptyHookRemove") : NULL;
    Helper minimal;
    if (!install || !remove || !StartHelper("minimal.exe", "", MINIMAL_CLASS, &minimal)) {
        Note("not measured: emptyhook.dll or minimal.exe is missing");
        Row("picker's hook vs the floors", "-", "-", NAN, "<= 1.05", NotMeasured);
        Summary("hook in another program, worst kind", NAN, "<= 1.05", NotMeasured);
        return;
    }
    const UINT notice = RegisterWindowMessageA(BENCH_NOTICE_NAME);

    // Per condition and kind, one figure per round. The floors are measured before and
    // after picker in each round and averaged, and each round gives its own ratio, so that
    // a machine getting slower or faster meanwhile weighs on both sides alike.
    std::vector<double> costs[kConditionCount][kKindCount];
    std::vector<double> before[kConditionCount][kKindCount];
    auto measureFloors = [&](std::vector<double>(&into)[kConditionCount][kKindCount]) {
        install(NULL, 0);
        MeasureKinds(into[EmptyHook]);
        remove();
        install(minimal.window, notice);  // one post to another process, as picker's hook
        MeasureKinds(into[PostingHook]);
        remove();
    };
    int rounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        MeasureKinds(costs[NoHook]);  // for the record only: no ratio is taken to it
        measureFloors(before);
        Picker picker;
        DWORD linuxPid = 0;
        if (!StartPickerTraced(&picker, &linuxPid)) {
            Note("picker did not start in round %d", round + 1);
            break;
        }
        SendCommand(&picker, kPauseCapture);
        MeasureKinds(costs[PickerHook]);
        const bool clean = ExitPickerCleanly(&picker);
        measureFloors(costs);
        ++rounds;
        if (!clean) break;
    }
    StopHelper(&minimal);
    for (int c = EmptyHook; c < PickerHook; ++c)
        for (int k = 0; k < kKindCount; ++k)
            for (size_t r = 0; r < costs[c][k].size(); ++r)
                costs[c][k][r] = (costs[c][k][r] + before[c][k][r]) / 2;

    Note("%d rounds of %d messages per kind and hook. picker paused (command %d): its hook", rounds,
         kMessagesPerRun, kPauseCapture);
    Note("stays installed, and its own process does not draw. The floors are measured before");
    Note("and after picker in each round; ratio: the median of the rounds' own ratios, [the");
    Note("middle half of them], full range below. Neither floor hook posts for WM_USER+1: the");
    Note("gap between the two floors there shows the noise of this machine.");
    Verdict overall = Meets;
    double worst = 0;
    // picker's cost over the floor's, round by round.
    auto ratios = [&](int floor, int k) {
        std::vector<double> r = RoundRatios(costs[PickerHook][k], costs[floor][k]);
        if (!r.empty())
            Note("  picker over %s: %.2f..%.2f", floor == EmptyHook ? "empty hook" : "empty + post",
                 *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
        return r;
    };
    for (int k = 0; k < kKindCount; ++k) {
        const Kind& kind = kKinds[k];
        const double none = Median(costs[NoHook][k]), empty = Median(costs[EmptyHook][k]);
        const double posting = Median(costs[PostingHook][k]);
        const double picker = Median(costs[PickerHook][k]);
        Note("%s: no hook %.1f us, empty hook %.1f, empty hook + one post %.1f, picker %.1f",
             kind.name, none, empty, posting, picker);
        const Judged overEmpty = Judge(ratios(EmptyHook, k), 1.05, true);
        Judged judged = overEmpty;
        if (!kind.notified) {
            Row(Format("%s: picker's hook vs empty hook", kind.name).c_str(), Micro(picker),
                Micro(empty), overEmpty, "<= 1.05");
        } else {
            Row(Format("%s: picker's hook vs empty hook", kind.name).c_str(), Micro(picker),
                Micro(empty), overEmpty.median, "-", Info, SpreadText(overEmpty));
            judged = Judge(ratios(PostingHook, k), 1.05, true);
            Row(Format("%s: picker's vs empty + one post", kind.name).c_str(), Micro(picker),
                Micro(posting), judged, "<= 1.05");
        }
        overall = Worse(overall, judged.verdict);
        if (judged.median > worst || std::isnan(judged.median)) worst = judged.median;
    }
    Summary("hook in another program, worst kind", worst, "<= 1.05", overall);
}
