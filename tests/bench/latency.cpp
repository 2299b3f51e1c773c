// Figure 4: from a mouse move retrieved in another program to the magnifier's coordinates
// text showing the cursor's new spot, against a posted-message round trip between two
// processes (bench and minimal.exe).
#include "bench.h"

#include <cmath>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"

static const int kSamples = 200;
static const DWORD kGiveUpMs = 1000;
static const DWORD kCursorSettleMs = 20;
static const double kMovingEveryMs = 4;  // a mouse reporting at 250 Hz

static bool WaitCursorAt(POINT at, DWORD timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    do {
        POINT now;
        GetCursorPos(&now);
        if (now.x == at.x && now.y == at.y) return true;
        IdleFor(1);
    } while (NowMs() < end);
    return false;
}

static void ReadText(HWND window, char* text, int size)
{
    text[0] = 0;
    DWORD_PTR result;
    SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kGiveUpMs, &result);
}

// Polls the text until it reads expected: ms since start, or NaN after kGiveUpMs.
static double PollText(HWND window, const char* expected, double start)
{
    char text[64];
    do {
        ReadText(window, text, sizeof(text));
        if (strcmp(text, expected) == 0) return NowMs() - start;
    } while (NowMs() - start < kGiveUpMs);
    return NAN;
}

// Retrieves a WM_MOUSEMOVE posted to ourselves, in which picker's hook posts its notice.
static void RetrieveMouseMove()
{
    PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    MSG msg;
    while (!PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
}

// The real cursor goes to at first; after settleMs we post ourselves a WM_MOUSEMOVE and
// retrieve it. The clock starts before that post, as the floor's does before its own. The
// real mouse moves go to the test window, whose queue we leave alone meanwhile, so ours is
// the one notice; with settleMs 0, as for a mouse still moving, one more follows every
// kMovingEveryMs until the spot shows (for a few ms after SetCursorPos other processes can
// still read the old spot). NaN: no usable sample; *moves counts the notices it took.
static double PickerSample(HWND coordinates, POINT at, DWORD settleMs, int* moves)
{
    char expected[32], text[64];
    wsprintfA(expected, "X=%02d, Y=%02d", static_cast<int>(at.x), static_cast<int>(at.y));
    *moves = 0;
    SetCursorPos(at.x, at.y);
    if (!WaitCursorAt(at, 500)) return NAN;
    if (settleMs) IdleFor(settleMs);
    ReadText(coordinates, text, sizeof(text));
    if (strcmp(text, expected) == 0) return NAN;  // something else refreshed it already
    const double start = NowMs();
    double nextMove = start;
    do {
        if (*moves == 0 || (!settleMs && NowMs() >= nextMove)) {
            RetrieveMouseMove();
            ++*moves;
            nextMove = NowMs() + kMovingEveryMs;
        }
        ReadText(coordinates, text, sizeof(text));
        if (strcmp(text, expected) == 0) return NowMs() - start;
    } while (NowMs() - start < kGiveUpMs);
    return NAN;
}

static double RoundTripSample(HWND partner)
{
    MSG msg;
    const double start = NowMs();
    PostMessageA(partner, WM_BENCH_ECHO, reinterpret_cast<WPARAM>(g_bench.pump), 0);
    while (!PeekMessageA(&msg, g_bench.pump, WM_BENCH_ECHOED, WM_BENCH_ECHOED, PM_REMOVE))
        if (NowMs() - start > kGiveUpMs) return NAN;
    return NowMs() - start;
}

// The same observation as picker's with no work behind it: a posted message makes the
// other process set a window text, which we poll.
static double ObservationSample(HWND partner, int n)
{
    char expected[16];
    wsprintfA(expected, "%d", n);
    const double start = NowMs();
    PostMessageA(partner, WM_BENCH_SETTEXT, 0, n);
    return PollText(partner, expected, start);
}

static std::string Milli(double ms)
{
    return Format("%.3f ms", ms);
}

// When the cursor moved before the sample: settled, as for a still mouse, or just now, as
// for a moving one, which goes on sending moves.
struct SampleKind {
    DWORD settleMs;
    const char* name;
};
static const SampleKind kKinds[] = {{kCursorSettleMs, "cursor settled"}, {0, "cursor just moved"}};

void FigureLatency(Picker* picker, Helper* minimal)
{
    BeginFigure(4, "Latency: a mouse move retrieved in another program to the new coordinates");
    if (!EnsureMagnifierShown(picker) || !minimal->window) {
        Note("not measured: the magnifier did not show or minimal.exe is missing");
        Row("latency", "-", "-", NAN, "<= 2", NotMeasured);
        Summary("latency, median", NAN, "<= 2", NotMeasured);
        return;
    }
    HWND coordinates = GetDlgItem(picker->magnifier, IDC_MAG_XY);
    std::vector<double> pickerMs[2], roundTripMs, observationMs;
    int unusable[2] = {}, moves[2] = {};
    for (int i = 0; i < kSamples; ++i) {
        for (int k = 0; k < 2; ++k) {
            const POINT at = {g_bench.cursor.x + (i % 2 ? 20 : -20) + k, g_bench.cursor.y};
            int sampleMoves = 0;
            const double p = PickerSample(coordinates, at, kKinds[k].settleMs, &sampleMoves);
            if (std::isnan(p))
                ++unusable[k];
            else
                pickerMs[k].push_back(p);
            moves[k] += sampleMoves;
        }
        const double r = RoundTripSample(minimal->window);
        if (!std::isnan(r)) roundTripMs.push_back(r);
        const double o = ObservationSample(minimal->window, i + 1);
        if (!std::isnan(o)) observationMs.push_back(o);
    }
    MoveCursor(g_bench.cursor.x, g_bench.cursor.y);
    PumpFor(200);  // the test window's real mouse moves
    Note("%d samples of each kind, interleaved. picker: the real cursor moved, then (settled:",
         kSamples);
    Note("after %lu ms; just moved: as soon as we read it there, and one more WM_MOUSEMOVE",
         kCursorSettleMs);
    Note("every %.0f ms as from a moving mouse) from our post of a WM_MOUSEMOVE, retrieved",
         kMovingEveryMs);
    Note("here, until WM_GETTEXT of control %d, polled, reads the new spot. floor: from",
         IDC_MAG_XY);
    Note("PostMessage to minimal.exe until its post back is retrieved. Unusable samples:");
    Note("settled %d, just moved %d; mouse moves per sample: settled %.2f, just moved %.2f.",
         unusable[0], unusable[1], moves[0] / static_cast<double>(kSamples),
         moves[1] / static_cast<double>(kSamples));
    const double r50 = Median(roundTripMs), r95 = Percentile(roundTripMs, 0.95);
    const double o50 = Median(observationMs), o95 = Percentile(observationMs, 0.95);
    for (int k = 0; k < 2; ++k) {
        const double p50 = Median(pickerMs[k]), p95 = Percentile(pickerMs[k], 0.95);
        // Half the samples lost is no measurement.
        const bool enough = static_cast<int>(pickerMs[k].size()) >= kSamples / 2;
        const Verdict v50 = enough ? JudgeOne(p50 / r50, 2, true) : NotMeasured;
        const Verdict v95 = enough ? JudgeOne(p95 / r95, 2, true) : NotMeasured;
        Row(Format("%s: median", kKinds[k].name).c_str(), Milli(p50), Milli(r50), p50 / r50, "<= 2",
            v50);
        Row(Format("%s: 95th percentile", kKinds[k].name).c_str(), Milli(p95), Milli(r95),
            p95 / r95, "<= 2", v95);
        Row("  median vs the same observation with no work", Milli(p50), Milli(o50), p50 / o50, "-",
            Info);
        Row("  95th percentile vs the same, no work", Milli(p95), Milli(o95), p95 / o95, "-", Info);
        Summary(Format("latency, %s, median", kKinds[k].name).c_str(), p50 / r50, "<= 2", v50);
        Summary(Format("latency, %s, 95th percentile", kKinds[k].name).c_str(), p95 / r95, "<= 2",
                v95);
    }
    Note("(no-work floor: minimal.exe sets its window text on a posted message; polled alike)");
}
