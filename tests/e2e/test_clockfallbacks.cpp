// The frame clock where the system does not play along: a modal loop on picker's thread
// that peeks at each message before it removes it draws no frame while nothing moves; with
// no timer an owed frame is drawn at once, and with no thread for the listener the wake
// still draws it; a listener that ended
// unexpectedly is started again when a window next goes live; a failed unhook leaves the
// next setMyHook free to succeed; without the high-resolution timer the timer resolution
// is raised once for a stream of reports and dropped at its settle frame. fakedisplay.dll
// plays the system's part inside picker (the loop, the failures, the counts).
#include "e2e.h"
#include "peimage.h"
#include "fakedisplay.h"
#include "probemarks.h"
#include "clockarea.h"

#include "../../nbmsg/resource.h"

#include <cstdio>
#include <string>
#include <vector>

// The left half turned by a test, unlike the one it settles on.
static const COLORREF kOther = kHover;

static UINT g_notice;  // "NB_MOUSEMOVE_MSG_1805"

// The longest time between two frames seen up to the tick until, in ms; 0 with fewer than two.
static LONG LongestFrameGapUntil(LONG until)
{
    LONG longest = 0, last = 0;
    bool any = false;
    for (const ProbeMark& mark : g_marks) {
        if (mark.kind != WM_PROBE_FRAME || mark.postedAt - until > 0) continue;
        if (any && mark.postedAt - last > longest) longest = mark.postedAt - last;
        last = mark.postedAt;
        any = true;
    }
    return longest;
}

// ---- fakedisplay.dll's part ---------------------------------------------------------------
static FakeClockCounts Counts(const FakeDisplay& fake)
{
    FakeClockCounts counts = {};
    fake.clockCounts(&counts);
    return counts;
}

// A message that picker's thread retrieves and that reports nothing: the probe looks for a
// frame at every retrieval of that thread, so a frame drawn since the last one (a frame
// the wake drew outside any retrieval included) is counted once this returns.
static bool Ping(const FakeDisplay& fake)
{
    const LONG before = Counts(fake).pings;
    if (!fake.loop(FakeLoopPing)) return false;
    const bool handled = WaitUntil([&] { return Counts(fake).pings != before; }, 3000);
    PumpFor(30);  // the probe's report, posted before the ping was handled
    return handled;
}

// The library makes its timer and threads when a window goes live: pause, then the
// magnifier again.
static void PauseAndResume(Picker* p)
{
    SendCommand(p, IDM_PAUSE_CAPTURE);
    PumpFor(200);
    SendCommand(p, IDM_SHOW_MAGNIFIER);
    PumpFor(200);
}

// ---- a failed unhook --------------------------------------------------------------------
// In this program's own process, with the library loaded as another program would: its
// import of UnhookWindowsHookEx fails once, as the system may refuse it.
typedef int(__cdecl* HookFn)(HWND);
static volatile LONG g_refusedUnhooks;

static BOOL WINAPI RefusedUnhook(HHOOK)
{
    InterlockedIncrement(&g_refusedUnhooks);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

static void CheckFailedUnhook()
{
    TestSection("a failed unhook leaves the next setMyHook free to succeed");
    // A picker of this session would hold the record, and setMyHook would rightly refuse.
    if (FindWindowA(PICKER_MAIN_CLASS, NULL)) {
        ok(false, "expected no picker running in this session before the check, found one");
        return;
    }
    HMODULE library = LoadLibraryA(BinPath("nbmsg.dll").c_str());
    HookFn setHook = library ? (HookFn)(void*)GetProcAddress(library, "setMyHook") : NULL;
    HookFn clearHook = library ? (HookFn)(void*)GetProcAddress(library, "clearMyHook") : NULL;
    void** slot = library ? ImportSlot(library, "user32.dll", "UnhookWindowsHookEx") : NULL;
    if (!setHook || !clearHook || !slot) {
        ok(false, "nbmsg.dll, its exports or its import of UnhookWindowsHookEx were not found");
        return;
    }
    // The record counts only for a live window of picker's main class.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = PICKER_MAIN_CLASS;
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, PICKER_MAIN_CLASS, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                                 wc.hInstance, NULL);
    int result = setHook(owner);
    ok(result == 1, "setMyHook with a window of picker's main class: expected 1, got %d", result);
    void* real = *slot;
    ok(WriteImportSlot(slot, reinterpret_cast<void*>(&RefusedUnhook)),
       "the library's import of UnhookWindowsHookEx could not be written");
    result = clearHook(owner);
    WriteImportSlot(slot, real);
    ok(g_refusedUnhooks >= 1,
       "clearMyHook: expected the library to call UnhookWindowsHookEx, got %ld calls",
       g_refusedUnhooks);
    ok(result == 0,
       "clearMyHook with its unhook refused: expected 0 (the failure reported), got %d", result);
    // The same owner, its window still live: nothing else holds the record.
    result = setHook(owner);
    ok(result == 1,
       "setMyHook after a failed unhook, with no picker running: expected 1, got %d (the failed "
       "owner's record holds it)",
       result);
    if (result == 1) {
        result = clearHook(owner);
        ok(result != 0,
           "clearMyHook after that, its unhook the system's: expected non-zero, got %d", result);
    }
    // Gone, the window's record no longer counts, whatever the library kept: the picker
    // started next takes the hook. The library stays loaded, as the hook may still map it.
    DestroyWindow(owner);
    UnregisterClassA(PICKER_MAIN_CLASS, wc.hInstance);
}

// ---- a modal loop on picker's thread ------------------------------------------------------
// fakedisplay.dll runs it from a message that picker's own loop dispatched, as a dialog or
// a menu of the program would: each message is peeked at, then removed and dispatched. A
// clock fed by every hook call draws at the peek of its own wake and owes a frame at the
// removal, and so draws at the display's rate for as long as the loop runs.
static void CheckModalLoop(const Picker& p, const FakeDisplay& fake)
{
    TestSection("a modal loop that peeks before it removes: no frame while nothing moves");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const FakeClockCounts before = Counts(fake);
    if (!fake.loop(FakeLoopStart)) {
        ok(false, "fakedisplay.dll made no window on picker's thread: the loop cannot run");
        return;
    }
    if (!WaitUntil([&] { return Counts(fake).loopRunning != 0; }, 3000)) {
        ok(false, "the modal loop did not start on picker's thread within 3 s");
        return;
    }
    // A move during the loop: the loop dispatches its notices, and the frame shows it.
    const bool placed = PlaceCursor(kOnRight.x, kOnRight.y);
    const bool shown = placed && NudgeUntil(g_area, [&] { return SwatchShows(p, kRight); });
    ok(shown, "a move during the loop: expected the swatch to show %s, got %s",
       HashText(kRight).c_str(), HashText(SwatchColour(p)).c_str());
    // The settle frame is due 250 ms after the last report: 800 ms leave a loaded machine
    // over half a second of stall before it is late for this.
    PumpFor(800);
    ok(Ping(fake), "picker's thread did not handle a ping within 3 s");
    ResetProbeMarks();
    const FakeClockCounts quiet = Counts(fake);
    const DWORD kQuietMs = 1500;
    PumpFor(kQuietMs);
    ok(Ping(fake), "picker's thread did not handle a ping within 3 s");
    const int frames = ProbeCount(WM_PROBE_FRAME);
    const FakeClockCounts after = Counts(fake);
    printf(
        "in the loop: %d frames in %lu ms with nothing moving; the loop peeked at %ld and removed "
        "%ld messages meanwhile\n",
        frames, kQuietMs, after.loopPeeks - quiet.loopPeeks,
        after.loopRemovals - quiet.loopRemovals);
    const bool inLoop = after.loopRunning && after.loopsEnded == before.loopsEnded;
    ok(inLoop, "expected the modal loop still running after the quiet %lu ms, it had ended",
       kQuietMs);
    ok(frames == 0,
       "in the modal loop, nothing moving for %lu ms after the settle frame: expected no frame, "
       "got %d",
       kQuietMs, frames);
    fake.loop(FakeLoopEnd);
    ok(WaitUntil([&] { return Counts(fake).loopsEnded != before.loopsEnded; }, 3000),
       "the modal loop did not end within 3 s of being told");
    ok(Settle(p, kOnLeft), "after the loop the magnifier did not follow the cursor");
}

// ---- a listener that ended -----------------------------------------------------------------
// Played cursor events, 40 ms apart (more than a period, so each may draw): the frames
// they drew. The cursor stays, so no other report comes.
static int FramesForCursorEvents(int events)
{
    ResetProbeMarks();
    for (int i = 0; i < events; ++i) {
        RaiseCursorEvent();
        PumpFor(40);
    }
    PumpFor(200);
    return ProbeCount(WM_PROBE_FRAME);
}

enum Restart { ByPause, ByModes };

// The listener's next wait fails, as a wait on a handle gone bad would, and its thread ends;
// then a window goes live: paused and resumed, or the tip chosen and then the magnifier.
static void CheckListenerRestarted(Picker* p, const FakeDisplay& fake, Restart how)
{
    const char* what = how == ByPause ? "paused and resumed" : "the tip chosen, then the magnifier";
    char name[128];
    wsprintfA(name, "a listener that ended is started again: %s", what);
    TestSection(name);
    const LONG imports = Counts(fake).imports;
    if (!(imports & FakeImportWinEventHook) ||
        !(imports & (FakeImportGetMessage | FakeImportMsgWait))) {
        ok(false,
           "the library imports no SetWinEventHook, or neither GetMessageA nor "
           "MsgWaitForMultipleObjectsEx: the listener's end cannot be played (imports %ld)",
           imports);
        return;
    }
    const int kEvents = 10;
    if (!Settle(*p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const int running = FramesForCursorEvents(kEvents);
    ok(running >= 1, "%s: %d cursor events with the listener running: expected frames, got none",
       what, kEvents);
    if (running < 1) return;
    const FakeClockCounts before = Counts(fake);
    const DWORD listener = fake.failListener();
    if (!listener) {
        ok(false, "no listener thread seen: the library hooked no cursor events since "
                  "fakedisplay.dll came in");
        return;
    }
    // A message of its own ends the listener's wait; its next wait fails.
    PostThreadMessageA(listener, WM_NULL, 0, 0);
    const bool failed =
        WaitUntil([&] { return Counts(fake).listenerFailed != before.listenerFailed; }, 3000);
    ok(failed, "%s: the listener (thread %lu) did not wait again within 3 s of a message", what,
       listener);
    if (!failed) return;
    PumpFor(300);
    const int ended = FramesForCursorEvents(kEvents);
    printf("%s: its wait failed, the listener drew %d frames for %d cursor events\n", what, ended,
           kEvents);
    // A listener that takes its failed wait for a message goes on: no restart to show.
    if (ended > 0) {
        skip("%s: the listener went on after its failed wait (%d frames for %d cursor events)",
             what, ended, kEvents);
        return;
    }
    if (how == ByPause) {
        PauseAndResume(p);
    } else {
        SendCommand(p, IDM_CAPTURE_COLOR);
        PumpFor(300);
        SendCommand(p, IDM_SHOW_MAGNIFIER);
        PumpFor(200);
    }
    if (!Settle(*p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const int again = FramesForCursorEvents(kEvents);
    const FakeClockCounts after = Counts(fake);
    ok(again >= 1,
       "%s after the listener ended: expected %d cursor events to draw frames again, got %d "
       "(the cursor events hooked %ld times since)",
       what, kEvents, again, after.winEventHooks - before.winEventHooks);
}

// ---- no timer, no thread ----------------------------------------------------------------------
// The notices of a stream of reports, posted straight to picker's main window every 5 ms
// for ms ms, the cursor going along the left half between them: how many were posted.
static int StreamNotices(const Picker& p, double ms, bool moving, double* longestGapMs,
                         DWORD* firstTick, DWORD* lastTick)
{
    const double start = NowMs();
    double last = start;
    *longestGapMs = 0;
    int posted = 0;
    for (int i = 0; NowMs() - start < ms; ++i) {
        while (NowMs() < start + i * 5.0) {
        }
        if (moving && i % 4 == 0) {
            const int step = i / 4;
            SetCursorPos(kOnLeft.x - 60 + step % 120, kOnLeft.y - 50 + (step / 120) % 100);
        }
        PostMessageA(p.main, g_notice, 0, 0);
        const double now = NowMs();
        if (now - last > *longestGapMs) *longestGapMs = now - last;
        last = now;
        if (posted == 0) *firstTick = GetTickCount();
        *lastTick = GetTickCount();
        ++posted;
        PumpNow();
    }
    return posted;
}

// Spins until cond holds, pumping; false after timeoutMs.
template <class Condition> static bool SpinUntil(Condition cond, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!cond()) {
        if (GetTickCount() - start > timeoutMs) return false;
        PumpNow();
        Sleep(1);
    }
    return true;
}

// Without a wake, a frame that a report owes must be drawn at that report: no later one
// may come. Without a thread (the listener's cannot start) the wake still comes, from the
// hook's own thread: the owed frames follow the played rate, and the last change shows. The display
// is played at 10 Hz, so that the report that owes a frame comes well within the period of the last
// one on a loaded machine (100 ms, where the steps in between take a few). A clock that waits for a
// wake that never comes shows the last change never, where one that draws at once shows it at the
// report.
static void CheckOwedFrameAtOnce(Picker* p, const FakeDisplay& fake, LONG fault, DWORD playedHz)
{
    const bool noTimer = fault == FakeNoTimer;
    const char* what = noTimer ? "no timer" : "no thread";
    TestSection(noTimer ? "with no timer an owed frame is drawn at once"
                        : "with no thread for the listener the owed frames still come");
    const LONG needed = noTimer ? FakeImportCreateTimer : FakeImportCreateThread;
    if (!(Counts(fake).imports & needed)) {
        ok(false, "%s: the library imports no %s: the fault cannot be played", what,
           noTimer ? "CreateWaitableTimerA" : "CreateThread");
        return;
    }
    const FakeClockCounts before = Counts(fake);
    fake.setClockFault(fault);
    PauseAndResume(p);
    const FakeClockCounts played = Counts(fake);
    const LONG refused = noTimer ? played.timersRefused - before.timersRefused
                                 : played.threadsRefused - before.threadsRefused;
    ok(refused >= 1, "%s: the magnifier went live: expected the library to ask for a %s, got none",
       what, noTimer ? "timer" : "thread");

    if (!Settle(*p, kOnLeft)) {
        ok(false, "%s: the magnifier did not show the area", what);
    } else {
        ReleaseCursor();  // the stream moves it on purpose
        ResetProbeMarks();
        double gap = 0;
        DWORD first = 0, last = 0;
        const double start = NowMs();
        const int posted = StreamNotices(*p, 1000, true, &gap, &first, &last);
        const double seconds = (NowMs() - start) / 1000.0;
        PumpFor(400);
        const int frames = ProbeCount(WM_PROBE_FRAME);
        printf("%s: %d notices in %.2f s drew %d frames at a played %lu Hz\n", what, posted,
               seconds, frames, playedHz);
        ok(frames >= playedHz * seconds / 2,
           "%s: the magnifier hardly followed: %d frames in %.2f s at %lu Hz", what, frames,
           seconds, playedHz);
        // Every notice after the first in a period owes a frame: with no timer drawn at once,
        // more frames than periods; with the wake, one a period.
        if (noTimer)
            ok(frames > playedHz * seconds + 3,
               "%s: expected more frames than the played %lu Hz allows (%.0f), each owed one "
               "drawn at once; got %d for %d notices",
               what, playedHz, playedHz * seconds + 3, frames, posted);
        else
            ok(frames <= playedHz * seconds + 3,
               "%s: expected the wake to draw the owed frames, at most %.0f at the played %lu Hz; "
               "got %d for %d notices",
               what, playedHz * seconds + 3, playedHz, frames, posted);

        // The last change: a notice, then the colour under the cursor changes (seen on the
        // screen), then one more notice, within the period of the first one's frame.
        ok(PlaceCursor(kOnLeft.x, kOnLeft.y, CursorQuiet), "%s: the cursor could not be placed",
           what);
        PumpFor(400);
        for (int trial = 0; trial < 3; ++trial) {
            const COLORREF next = trial % 2 == 0 ? kOther : kLeft;
            const int notices = ProbeCount(WM_PROBE_MOUSE);
            PostMessageA(p->main, g_notice, 0, 0);
            const bool taken =
                SpinUntil([&] { return ProbeCount(WM_PROBE_MOUSE) > notices; }, 2000);
            SetLeftColour(next);
            const bool painted =
                SpinUntil([&] { return ScreenPixel(kOnLeft.x, kOnLeft.y) == next; }, 2000);
            PostMessageA(p->main, g_notice, 0, 0);
            const double posted2 = NowMs();
            const bool shown = SwatchShowsWithin(*p, next, 1000);
            const double tookMs = NowMs() - posted2;
            if (!taken || !painted) {
                ok(false, "%s, trial %d: the first notice taken %d, the area painted %d", what,
                   trial + 1, taken, painted);
                continue;
            }
            ok(shown,
               "%s, trial %d: the spot turned %s and a notice came: expected the swatch to show it "
               "within 1 s, got %s",
               what, trial + 1, HashText(next).c_str(), HashText(SwatchColour(*p)).c_str());
            if (shown)
                printf("%s, trial %d: shown %.0f ms after the notice\n", what, trial + 1, tookMs);
            PumpFor(300);
        }
    }
    fake.setClockFault(FakeClockSound);
    PauseAndResume(p);
    ok(Settle(*p, kOnLeft), "%s: with the system's answers again the magnifier did not follow",
       what);
}

// ---- timer resolution ----------------------------------------------------------------------
// Without the high-resolution timer the library raises the system's timer resolution for
// the frames a stream owes: once, at the stream's first owed frame, and drops it at the
// stream's settle frame (250 ms after its last report), not at every frame.
static void CheckTimerResolution(Picker* p, const FakeDisplay& fake)
{
    TestSection("without the high-resolution timer the resolution is raised once a stream");
    const FakeClockCounts before = Counts(fake);
    fake.setClockFault(FakeNoHighResTimer);
    PauseAndResume(p);
    const FakeClockCounts played = Counts(fake);
    ok(played.highResRefused > before.highResRefused,
       "the magnifier went live: expected the library to look up CreateWaitableTimerExW, got no "
       "lookup");
    ok(played.winmmLookups >= 2,
       "expected the library to look up timeBeginPeriod and timeEndPeriod through GetProcAddress "
       "since fakedisplay.dll came in, got %ld lookups",
       played.winmmLookups);
    bool told = false;
    for (int attempt = 0; attempt < 3 && !told && played.winmmLookups >= 2; ++attempt) {
        if (!Settle(*p, kOnLeft)) {
            ok(false, "the magnifier did not show the area");
            break;
        }
        PumpFor(300);
        const FakeClockCounts start = Counts(fake);
        ResetProbeMarks();
        double gap = 0;
        DWORD first = 0, last = 0;
        const int posted = StreamNotices(*p, 1000, false, &gap, &first, &last);
        // The settle frame is due 250 ms after the last report: 2 s leave a loaded machine
        // plenty for it, and 300 ms more show any drop or raise after it.
        WaitUntil([&] { return Counts(fake).endPeriods != start.endPeriods; }, 2000);
        PumpFor(300);
        const FakeClockCounts end = Counts(fake);
        const LONG frameGap = LongestFrameGapUntil(static_cast<LONG>(last));
        const LONG begins = end.beginPeriods - start.beginPeriods;
        const LONG ends = end.endPeriods - start.endPeriods;
        printf("attempt %d: %d notices, the longest gap %.0f ms between them and %ld ms between "
               "frames: %ld timeBeginPeriod, %ld timeEndPeriod\n",
               attempt + 1, posted, gap, frameGap, begins, ends);
        // A stall of 150 ms (this thread's or picker's, on a busy machine) brings the settle
        // frame within 100 ms of its time in mid-stream: such a stream cannot tell.
        if (gap >= 150 || frameGap >= 150) continue;
        told = true;
        ok(begins == 1 && ends == 1,
           "a stream of %d reports in 1 s, then rest: expected one timeBeginPeriod and one "
           "timeEndPeriod, got %ld and %ld",
           posted, begins, ends);
        if (begins != 1 || ends != 1) break;
        const LONG raisedAt = static_cast<LONG>(end.lastBeginTick - first);
        const LONG droppedAfter = static_cast<LONG>(end.lastEndTick - last);
        ok(raisedAt >= 0 && end.lastBeginTick - first <= last - first,
           "expected the resolution raised during the stream (0 to %lu ms after its first report), "
           "got %ld ms",
           last - first, raisedAt);
        // At the settle frame, 250 ms after the last report (taken no earlier than posted;
        // 50 ms for a coarse tick): never earlier on a slow machine.
        ok(droppedAfter >= 200,
           "expected the resolution dropped at the settle frame, 250 ms after the last report; "
           "got %ld ms after it",
           droppedAfter);
    }
    if (!told && played.winmmLookups >= 2)
        skip("3 streams stalled for 150 ms or more: the settle frame could come mid-stream");
    fake.setClockFault(FakeClockSound);
    PauseAndResume(p);
}

int main()
{
    ResetSettings();
    g_notice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    HANDLE area = StartArea();
    ok(g_area != NULL, "the area window could not be made");
    ok(ProbeStart(NULL), "the probe hook could not be installed");

    CheckFailedUnhook();

    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    // Frames are watched at the view's top left corner, which shows the area's colour.
    ProbeWatchFrames(GetDlgItem(p.magnifier, IDC_MAG_VIEW), POINT{3, 3});
    ok(MarkProbeReports(), "the probe's listener window was not found");
    FakeDisplay fake;
    const bool faked = StartFakeDisplay(p, &fake);
    ok(faked, "fakedisplay.dll could not patch the library in picker");
    if (faked) {
        // The listener that runs now hooked its events before the DLL came in: the next one
        // is seen.
        PauseAndResume(&p);
        CheckModalLoop(p, fake);
        CheckListenerRestarted(&p, fake, ByPause);
        CheckListenerRestarted(&p, fake, ByModes);
        PauseAndResume(&p);  // a listener again, whatever the last check left
        const DWORD kPlayedHz = 10;
        fake.setRate(kPlayedHz, NULL);
        AnnounceDisplayChange(p);
        CheckOwedFrameAtOnce(&p, fake, FakeNoTimer, kPlayedHz);
        CheckOwedFrameAtOnce(&p, fake, FakeNoThread, kPlayedHz);
        fake.setRate(0, NULL);
        AnnounceDisplayChange(p);
        CheckTimerResolution(&p, fake);
    }

    ProbeWatchFrames(NULL, POINT{0, 0});
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    PostThreadMessageA(GetThreadId(area), WM_QUIT, 0, 0);
    WaitForSingleObject(area, 5000);
    CloseHandle(area);
    return TestFinish();
}
