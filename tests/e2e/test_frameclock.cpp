// picker's frames follow the display, not the mouse. The last move is always drawn, by the
// frame a period after it, also when the screen changes right after the frame for it, and
// a settle frame shows what changes soon after the last report; a wake armed for a frame is
// left alone by the notices that come before it, and cancelled once no frame is due; streams of
// reports from the hook and from played cursor events draw no more frames than the display shows,
// and end on the final spot; after a change of display mode the frames follow the new rate, and
// with no mode the compositor's; mouse notices are coalesced between frames however many programs
// retrieve moves, and a picker killed with a notice pending, or a notice that cannot be posted,
// never silences the picker after it; paused, cursor events cost picker nothing.
//   test_frameclock.exe flood MS    posts itself mouse moves for MS ms (a program of the
//                                   coalescing check); the exit code is the count
#include "e2e.h"
#include "peimage.h"
#include "fakedisplay.h"
#include "probemarks.h"
#include "clockarea.h"

#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string CoordinatesOf(POINT at)
{
    char text[32];
    wsprintfA(text, "X=%d, Y=%d", static_cast<int>(at.x), static_cast<int>(at.y));
    return text;
}

// Cursor events at a rate, from a thread started for them, until stop is set.
struct EventStream {
    double perSecond;
    volatile LONG stop;
    volatile LONG raised;
};

static DWORD WINAPI EventStreamMain(LPVOID data)
{
    EventStream* stream = static_cast<EventStream*>(data);
    const double start = NowMs();
    for (LONG i = 0; !stream->stop; ++i) {
        while (NowMs() < start + i * 1000.0 / stream->perSecond && !stream->stop) {
        }
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, GetDesktopWindow(), OBJID_CURSOR, CHILDID_SELF);
        InterlockedIncrement(&stream->raised);
    }
    return 0;
}

// Another program asking the view's coordinates for their text every millisecond, as a
// screen reader or a test tool might, until stop is set: messages sent to picker's thread
// in the middle of a stream.
struct TextAsker {
    HWND window;
    volatile LONG stop;
    LONG asked, answered;
};

static DWORD WINAPI TextAskerMain(LPVOID data)
{
    TextAsker* asker = static_cast<TextAsker*>(data);
    while (!asker->stop) {
        char text[32];
        DWORD_PTR length = 0;
        ++asker->asked;
        if (SendMessageTimeoutA(asker->window, WM_GETTEXT, sizeof(text),
                                reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 1000, &length) &&
            length > 0)
            ++asker->answered;
        const double next = NowMs() + 1;
        while (NowMs() < next && !asker->stop) {
        }
    }
    return 0;
}

// ---- what picker shows ------------------------------------------------------------------
static std::string Coordinates(const Picker& p)
{
    return WindowText(GetDlgItem(p.magnifier, IDC_MAG_XY));
}

static std::string RgbText(const Picker& p)
{
    return WindowText(GetDlgItem(p.magnifier, IDC_MAG_RGB));
}

// The longest time between two frames among the marks, in ms; 0 with fewer than two.
static LONG LongestFrameGap()
{
    LONG longest = 0, last = 0;
    bool any = false;
    for (const ProbeMark& mark : g_marks) {
        if (mark.kind != WM_PROBE_FRAME) continue;
        if (any && mark.postedAt - last > longest) longest = mark.postedAt - last;
        last = mark.postedAt;
        any = true;
    }
    return longest;
}

// ---- the last move is always drawn ------------------------------------------------------
// The move reaches picker first by a played cursor event, then by the hook as the area's
// thread retrieves its WM_MOUSEMOVE, and that thread turns the spot to kHover in answer,
// just after picker's frame for the event. The hook's notice comes within a period of that
// frame, so picker owes a frame and draws it when the period is over: less than a period
// after the notice, where the settle frame would come 250 ms after it.
enum LastMoveCase { OwedFrame, DrawnAtOnce, NotSeen };

static LastMoveCase PlayLastMove(const Picker& p, POINT from, POINT to, LONG periodMs,
                                 LONG* owedAfterMs)
{
    if (!Settle(p, from)) {
        ok(false, "the magnifier did not show the area at (%ld, %ld)", from.x, from.y);
        return NotSeen;
    }
    ok(HoldArea(), "the area's thread could not be held");
    g_hoverAfterMs = 0;
    ok(PlaceCursor(to.x, to.y, CursorQuiet), "the cursor could not be put at (%ld, %ld)", to.x,
       to.y);
    ResetProbeMarks();
    RaiseCursorEvent();
    const double start = NowMs();
    while (ProbeCount(WM_PROBE_FRAME) == 0 && NowMs() - start < 1000)
        PumpNow();
    ReleaseArea();
    ok(ProbeCount(WM_PROBE_FRAME) >= 1, "the cursor event drew no frame within 1 s");
    const bool shown = SwatchShowsWithin(p, kHover, 1000);
    const COLORREF seen = SwatchColour(p);
    ok(shown, "the spot turned %s just after the frame: the swatch still shows %s after 1 s",
       HashText(kHover).c_str(), HashText(seen).c_str());
    ok(RgbText(p) == HashText(kHover), "the RGB text: expected %s, got \"%s\"",
       HashText(kHover).c_str(), RgbText(p).c_str());
    ok(Coordinates(p) == CoordinatesOf(to), "the coordinates: expected \"%s\", got \"%s\"",
       CoordinatesOf(to).c_str(), Coordinates(p).c_str());
    PumpFor(100);  // the report of the frame that showed the colour is in
    // The event's notice and its frame (drawn at once), then the hook's notice, reported as
    // it came: within a period of the event's frame it owes one, which the clock draws once
    // the period is over, waiting for it or woken for it. A notice that came later draws at
    // once. The marks' times are ticks of a millisecond: a notice within 2 ms of the
    // period's end counts as drawn at once, which the checks leave out.
    const ProbeMark* eventFrame = NULL;
    const ProbeMark* owing = NULL;
    int notices = 0;
    for (const ProbeMark& mark : g_marks) {
        if (!owing) {
            if (mark.kind == WM_PROBE_FRAME && !eventFrame) eventFrame = &mark;
            if (mark.kind == WM_PROBE_MOUSE && ++notices == 2) owing = &mark;
            continue;
        }
        if (mark.kind != WM_PROBE_FRAME) continue;
        if (!eventFrame) return NotSeen;
        if (owing->postedAt - eventFrame->postedAt >= periodMs - 2) return DrawnAtOnce;
        *owedAfterMs = mark.postedAt - owing->postedAt;
        return OwedFrame;
    }
    if (!owing || !eventFrame) return NotSeen;
    *owedAfterMs = -1;
    return OwedFrame;
}

// Trials of PlayLastMove until `trials` of them owed a frame, at most twice as many: how
// many owed one and how many of those drew it soon enough to be the owed frame. A fault
// that leaves the owed frame to the settle frame makes every trial at least 240 ms; the
// owed frame comes within a period (50 ms at the played 20 Hz). 150 ms leaves a loaded
// machine 100 ms of stall in picker's thread or its timer, and one trial may still be slow
// for that. A trial whose notice came too late to owe a frame shows nothing here and is
// not counted (the printout says how many).
static void CheckOwedFrames(const Picker& p, int trials, LONG periodMs, const char* what)
{
    const LONG kOwedWithinMs = 150;
    int owed = 0, fast = 0, atOnce = 0, unseen = 0;
    char delays[160] = "";
    for (int attempt = 0; attempt < 2 * trials && owed < trials; ++attempt) {
        const POINT from = {380, 280 - attempt}, to = {kOnLeft.x, kOnLeft.y - attempt};
        LONG after = -1;
        switch (PlayLastMove(p, from, to, periodMs, &after)) {
        case OwedFrame:
            ++owed;
            if (after >= 0 && after <= kOwedWithinMs) ++fast;
            wsprintfA(delays + lstrlenA(delays), " %ld", after);
            break;
        case DrawnAtOnce: ++atOnce; break;
        case NotSeen: ++unseen; break;
        }
    }
    printf("%s: owed frames%s ms after the notice that owed them; %d notices drawn at once, %d "
           "not seen\n",
           what, delays, atOnce, unseen);
    ok(owed > trials / 2, "%s: expected at least %d trials whose notice owed a frame, got %d of %d",
       what, trials / 2 + 1, owed, owed + atOnce + unseen);
    ok(fast >= owed - 1 && fast > 0,
       "%s: expected the owed frame within %ld ms of its notice in all trials but one, got %d of "
       "%d (ms:%s)",
       what, kOwedWithinMs, fast, owed, delays);
}

static void CheckLastMoveDrawn(const Picker& p, const FakeDisplay* fake)
{
    TestSection("the last move is always drawn, by the frame a period after it");
    // The hook's notice owes a frame only when it comes within a period of the event's
    // frame, and this thread releases the area only once it has seen that frame: at 60 Hz
    // four trials in nine came later with two busy loops on two processors. At 20 Hz
    // (played by fakedisplay.dll) the notice has 50 ms to come.
    const DWORD kPlayedHz = 20;
    if (fake) {
        fake->setRate(kPlayedHz, NULL);
        AnnounceDisplayChange(p);
    }
    const LONG periodMs = fake ? 1000 / kPlayedHz : 16;
    CheckOwedFrames(p, 5, periodMs, fake ? "at 20 Hz" : "at 60 Hz");
    if (fake) {
        // Windows' timers are not exact; Wine's never fire early. A wake that fired before its
        // frame was due is armed again, or the owed frame would wait for the next move.
        TestSection("a wake that fires early is armed again");
        fake->setTimerEarly(2000);
        CheckOwedFrames(p, 3, periodMs, "the timer 2 ms early");
        fake->setTimerEarly(0);
        fake->setRate(0, NULL);
        AnnounceDisplayChange(p);
    }
}

// ---- the settle frame -----------------------------------------------------------------
static void CheckSettleFrame(const Picker& p)
{
    TestSection("a change soon after the last report shows by the settle frame");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area at (%ld, %ld)", kOnLeft.x, kOnLeft.y);
        return;
    }
    ProbeReset();
    g_hoverAfterMs = 150;
    PostMessageA(g_area, WM_MOUSEMOVE, 0, MAKELPARAM(100, 150));
    const bool shown = SwatchShowsWithin(p, kHover, 1000);
    ok(shown, "the spot turned %s 150 ms after the last report: the swatch shows %s after 1 s",
       HashText(kHover).c_str(), HashText(SwatchColour(p)).c_str());
    PumpFor(300);
    ProbeReset();
    PumpFor(1000);
    ok(ProbeCount(WM_PROBE_FRAME) == 0, "nothing moving for 1 s after the settle frame: %d frames",
       ProbeCount(WM_PROBE_FRAME));
}

// ---- frames follow the display ---------------------------------------------------------
static double RefreshRate()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode)) return 60;
    return mode.dmDisplayFrequency > 1 ? mode.dmDisplayFrequency : 60;
}

enum StreamSource { FromHook, FromEvents };

// perSecond reports for 2 s, the cursor going along the left half and ending on the right
// half. The hook's reports are moves this thread posts itself and retrieves at once, so
// that they end with the stream: the area's thread takes only the cursor's own moves.
// With asked set, another thread asks the view's coordinates for their text every
// millisecond meanwhile.
static void CheckStream(const Picker& p, HWND own, StreamSource source, double perSecond,
                        bool asked = false)
{
    const char* from = source == FromHook ? "the hook" : "cursor events";
    char name[128];
    wsprintfA(name, "%d reports a second from %s%s", static_cast<int>(perSecond), from,
              asked ? ", the coordinates asked for their text every 1 ms" : "");
    TestSection(name);
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    // Played events come alone: the moves the cursor makes wait in the held thread's queue.
    if (source == FromEvents) ok(HoldArea(), "the area's thread could not be held");
    ReleaseCursor();  // the stream moves it on purpose
    ProbeReset();
    EventStream stream = {perSecond, 0, 0};
    HANDLE raiser =
        source == FromEvents ? CreateThread(NULL, 0, EventStreamMain, &stream, 0, NULL) : NULL;
    TextAsker asker = {GetDlgItem(p.magnifier, IDC_MAG_XY), 0, 0, 0};
    HANDLE asking = asked ? CreateThread(NULL, 0, TextAskerMain, &asker, 0, NULL) : NULL;
    const double start = NowMs();
    int reports = 0;
    bool atFinal = false, commanded = false;
    // 2 s at the rate, or as near to it as this machine gets (the rate reached is printed).
    for (int i = 0; NowMs() - start < 2000; ++i) {
        const double due = start + i * 1000.0 / perSecond;
        while (NowMs() < due) {
        }
        // A new spot every 2 ms over one colour (each warp is a round trip to X), and for
        // the last 20 ms the final spot on the other.
        const int every = static_cast<int>(perSecond) / 500;
        if (NowMs() - start >= 1980 && !atFinal) {
            SetCursorPos(kOnRight.x, kOnRight.y);
            atFinal = true;
        } else if (!atFinal && i % every == 0) {
            const int step = i / every;
            SetCursorPos(kOnLeft.x - 40 + step % 80, kOnLeft.y + (step / 80) % 40);
        }
        if (source == FromHook) {
            PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
            ++reports;
        }
        // A command posted in the middle of it, carried out at the final spot's colour: what
        // the thread takes in while the frames hold the notices leaves its posted messages be.
        if (asked && !commanded && NowMs() - start >= 1000) {
            PostMessageA(p.main, WM_COMMAND, IDM_RGB_DECIMAL, 0);
            commanded = true;
        }
        PumpNow();
    }
    stream.stop = 1;
    if (raiser) {
        WaitForSingleObject(raiser, 5000);
        CloseHandle(raiser);
        reports = stream.raised;
    }
    asker.stop = 1;
    if (asking) {
        WaitForSingleObject(asking, 5000);
        CloseHandle(asking);
    }
    const double seconds = (NowMs() - start) / 1000.0;
    const int wakes = ProbeCount(WM_PROBE_WAKE);
    const bool finalShown = SwatchShowsWithin(p, kRight, 1000);
    PumpFor(400);  // the settle frame
    // A late answer to an earlier warp can put the cursor back on the path (Wine answers
    // GetCursorPos from the last position set for about 100 ms, so it is asked this late).
    POINT cursor = {};
    const bool stayed = GetCursorPos(&cursor) && cursor.x == kOnRight.x && cursor.y == kOnRight.y;
    const int frames = ProbeCount(WM_PROBE_FRAME);
    const double rate = RefreshRate();
    const double most = rate * seconds + 3;
    printf("%d reports in %.2f s (%.0f a second): %d notices, %d wakes, %d frames; at most %.0f\n",
           reports, seconds, reports / seconds, ProbeCount(WM_PROBE_MOUSE), wakes, frames, most);
    if (asked) {
        printf("the coordinates asked for their text %ld times, answered %ld\n", asker.asked,
               asker.answered);
        ok(asker.asked >= 100 * seconds && asker.answered == asker.asked,
           "%s: asked %ld times in %.2f s, answered %ld", name, asker.asked, seconds,
           asker.answered);
    }
    ok(frames <= most, "%s: expected at most %.0f frames (%.0f Hz x %.2f s + 3), got %d", name,
       most, rate, seconds, frames);
    ok(frames >= 10 * seconds, "%s: the magnifier hardly followed: %d frames in %.2f s", name,
       frames, seconds);
    // Moves faster than the display: each frame of the stream holds the notices until the
    // next is due, and the moves meanwhile are marked for that frame. Only the stream's
    // first move sends one (and one more may slip in as it starts), and a move that finds a
    // hold grown 250 ms old (a busy machine that kept picker from drawing that long).
    const int notices = ProbeCount(WM_PROBE_MOUSE);
    const int mostNotices = 2 + static_cast<int>(seconds * 1000 / 250);
    ok(notices <= mostNotices,
       "%s: expected at most %d notices while the frames hold them, got %d for %d frames", name,
       mostNotices, notices, frames);
    // Nor is the window thread woken by the wake while the frames hold them: it waits for
    // each next frame itself, taking in what other threads send it meanwhile. The wake ends
    // a hold only after about a second of frames, or after a message the thread retrieves.
    ok(wakes <= mostNotices,
       "%s: expected at most %d wakes while the frames hold the notices, got %d for %d frames",
       name, mostNotices, wakes, frames);
    if (!stayed) {
        skip("%s: the cursor was seen back at (%ld, %ld) after the stream", name, cursor.x,
             cursor.y);
    } else {
        ok(finalShown, "%s: after the stream the swatch shows %s, not the final spot's %s", name,
           HashText(SwatchColour(p)).c_str(), HashText(kRight).c_str());
        ok(Coordinates(p) == CoordinatesOf(kOnRight),
           "%s: the coordinates read \"%s\", expected \"%s\"", name, Coordinates(p).c_str(),
           CoordinatesOf(kOnRight).c_str());
    }
    if (asked) {
        const std::string rgb = RgbText(p);
        ok(!rgb.empty() && rgb[0] != '#',
           "%s: the command posted in the middle of the stream was not carried out: the RGB "
           "text reads \"%s\"",
           name, rgb.c_str());
        SendMessageA(p.main, WM_COMMAND, IDM_RGB_HASH, 0);
    }
    if (source == FromEvents) {
        ReleaseArea();
        PumpFor(400);
    }
}

// ---- the wake ----------------------------------------------------------------------------
// Mouse notices posted straight to picker's main window (no mark holds them back), eight
// at a time every 5 ms for a second, about three bursts a period: every notice after the
// first in a period owes the frame that is already owed, and the wake armed for it must be
// left as it is. Each frame arms the timer once (for the settle frame) and its first owing
// notice once more (for the owed frame); a retrieval that re-armed or put off the armed
// wake would arm it at nearly every one of the thousand notices or more. Frames still come
// by the notices themselves whenever a period is over, so the frame count alone cannot
// show it.
static void CheckArmedWakeLeftAlone(const Picker& p, const FakeDisplay& fake)
{
    TestSection("a wake armed for the owed frame is left alone by the notices before it");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const UINT notice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    ResetProbeMarks();
    const LONG armsBefore = fake.timerArms();
    const double start = NowMs();
    int posted = 0;
    while (NowMs() - start < 1000) {
        for (int i = 0; i < 8; ++i, ++posted)
            PostMessageA(p.main, notice, 0, 0);
        PumpFor(4);
    }
    const double seconds = (NowMs() - start) / 1000.0;
    PumpFor(50);
    const int frames = ProbeCount(WM_PROBE_FRAME);
    const LONG arms = fake.timerArms() - armsBefore;
    const double rate = RefreshRate();
    printf("%d notices in %.2f s: %d frames, the timer armed %ld times, the longest gap between "
           "frames %ld ms\n",
           posted, seconds, frames, arms, LongestFrameGap());
    // A third arm now and then: a wake that fired just before a frame is armed again.
    const long most = 3L * frames + 3;
    ok(arms <= most, "expected at most %ld arms of the timer (3 a frame + 3), got %ld", most, arms);
    ok(posted > 2 * most, "the stream was too thin to tell: %d notices", posted);
    ok(frames <= rate * seconds + 3, "expected at most %.0f frames, got %d", rate * seconds + 3,
       frames);
    ok(frames >= 10 * seconds, "the magnifier hardly followed: %d frames in %.2f s", frames,
       seconds);
    PumpFor(400);
}

// ---- a retrieval feeds no clock ------------------------------------------------------------
// A report arms the wake for the settle frame 250 ms on, and only that wake draws it: any
// other message picker retrieves meanwhile draws nothing and owes nothing. fakedisplay.dll
// makes the timer fire kLateMs late, and this thread posts picker's main window a message
// 300 ms after the report (as picker saw it): no frame may come before the late wake, and
// the late wake draws the settle frame alone. A clock fed by every retrieval draws the
// settle frame for that message, 650 ms sooner. The watch ends 400 ms after the late wake,
// room for a busy machine to be late with it.
// A frame owed within a period is waited for on picker's thread; a message that comes
// meanwhile must end that wait, not queue behind the frame. At a played 10 Hz the owed frame
// is due 100 ms after the one drawn at once, and the message sent right after the notice
// that owes it has those 100 ms to come: a wait that let it queue would answer it only
// after the owed frame.
static void CheckOwedWaitYields(const Picker& p, const FakeDisplay& fake)
{
    TestSection("a message sent while a frame is owed is answered before that frame");
    fake.setRate(10, NULL);
    AnnounceDisplayChange(p);
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    // Sent as other programs' hooks send them, to the library's clock window in picker, so
    // that they are taken in the order sent, the message after them.
    HWND clock = NULL;
    DWORD pid = 0;
    do {
        clock = FindWindowExA(HWND_MESSAGE, clock, "NbFrameClock", NULL);
        pid = 0;
        if (clock) GetWindowThreadProcessId(clock, &pid);
    } while (clock && pid != p.pid);
    if (!clock) {
        ok(false, "picker's clock window was not found");
        return;
    }
    const UINT notice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    ResetProbeMarks();
    SendNotifyMessageA(clock, notice, 0, 0);  // drawn at once: the settle frame is long past
    SendNotifyMessageA(clock, notice, 0, 0);  // owes the next
    char text[64] = "";
    const BOOL answered =
        SendMessageTimeoutA(GetDlgItem(p.magnifier, IDC_MAG_XY), WM_GETTEXT, sizeof(text),
                            reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 2000, NULL) != 0;
    // The frames reported before the answer are in this thread's queue by now; the owed
    // frame is due 100 ms after the first, the answer comes within a few ms of the notices.
    PumpNow();
    const int beforeAnswer = ProbeCount(WM_PROBE_FRAME);
    PumpFor(400);
    // The frame drawn at once, the owed one, and the settle frame 250 ms after the notices.
    const int frames = ProbeCount(WM_PROBE_FRAME);
    ok(answered && beforeAnswer <= 1 && frames >= 2,
       "expected the message answered before the owed frame: %s, %d frames before the answer, "
       "%d in all",
       answered ? "answered" : "not answered", beforeAnswer, frames);
    fake.setRate(0, NULL);
    AnnounceDisplayChange(p);
}

static void CheckRetrievalOwesNothing(const Picker& p, const FakeDisplay& fake)
{
    TestSection("a message that is no report draws no frame and owes none");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const LONG kLateMs = 700, kPostAfterMs = 300, kWatchMs = 250 + kLateMs + 400;
    const UINT notice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    fake.setTimerLate(kLateMs * 1000);
    for (int trial = 1; trial <= 2; ++trial) {
        ResetProbeMarks();
        PostMessageA(p.main, notice, 0, 0);
        const DWORD posted = GetTickCount();
        LONG report = 0;
        bool seen = false;
        while (!seen && GetTickCount() - posted < 2000) {
            PumpFor(1);
            for (const ProbeMark& mark : g_marks)
                if (mark.kind == WM_PROBE_MOUSE && !seen) {
                    report = mark.postedAt;
                    seen = true;
                }
        }
        if (!seen) {
            ok(false, "picker took no notice within 2 s");
            continue;
        }
        while (static_cast<LONG>(GetTickCount()) - report < kPostAfterMs)
            PumpFor(1);
        PostMessageA(p.main, WM_NULL, 0, 0);
        while (static_cast<LONG>(GetTickCount()) - report < kWatchMs)
            PumpFor(10);
        int late = 0, early = 0;  // frames from 240 ms on: at the late wake or later, before it
        char list[160] = "";
        for (const ProbeMark& mark : g_marks) {
            const LONG ms = mark.postedAt - report;
            if (mark.kind != WM_PROBE_FRAME || ms < 240) continue;
            ++(ms >= 250 + kLateMs - 10 ? late : early);
            if (lstrlenA(list) < 140) wsprintfA(list + lstrlenA(list), " %ld", ms);
        }
        printf("trial %d: frames from 240 ms after the report at ms%s\n", trial, list);
        ok(early == 0 && late == 1,
           "expected the settle frame alone, drawn by the wake %ld ms late (from %ld ms on), "
           "and nothing for the message at %ld ms; got frames at ms%s",
           kLateMs, 250 + kLateMs - 10, kPostAfterMs, list);
    }
    fake.setTimerLate(0);
    PumpFor(400);
}

// ---- the compositor's period ---------------------------------------------------------------
// A display mode that gives no rate leaves the compositor's period: fakedisplay.dll makes
// the mode unreadable and the compositor report 20 Hz. The frames of a stream of moves come
// at 20 a second, where a period not read from the compositor would be 60 Hz's.
static void CheckCompositorPeriod(const Picker& p, HWND own, const FakeDisplay& fake)
{
    TestSection("with no display mode the frames follow the compositor's rate");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const DWORD kCompositorHz = 20;
    fake.setCompositorOnly(kCompositorHz);
    AnnounceDisplayChange(p);
    ResetProbeMarks();
    const double seconds = StreamHookMoves(own, 1000);
    const int frames = ProbeCount(WM_PROBE_FRAME);
    printf("the compositor at %lu Hz: %d frames in %.2f s, the longest gap %ld ms\n", kCompositorHz,
           frames, seconds, LongestFrameGap());
    const double most = kCompositorHz * seconds + 3;
    ok(frames <= most, "the compositor at %lu Hz: expected at most %.0f frames, got %d",
       kCompositorHz, most, frames);
    ok(frames >= kCompositorHz * seconds / 2,
       "the compositor at %lu Hz: the magnifier hardly followed: %d frames", kCompositorHz, frames);
    fake.setCompositorOnly(0);
    AnnounceDisplayChange(p);
    PumpFor(400);
}

// ---- a change of display mode --------------------------------------------------------------
// The mode reports 20 Hz from now on, and picker hears of the change as Windows tells it:
// the frames of a stream of moves come at 20 a second, where a period read once would keep
// them at 60 (at most one frame a period, so the count's bound holds on any machine).
// Back at the real rate after another change, more than that again.
static void CheckDisplayModeChange(const Picker& p, HWND own, const FakeDisplay& fake)
{
    TestSection("after a change of display mode the frames follow its rate");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const DWORD kSlowHz = 20;
    const LONG readsBefore = fake.modeReads();
    fake.setRate(kSlowHz, NULL);
    AnnounceDisplayChange(p);
    ResetProbeMarks();
    double seconds = StreamHookMoves(own, 1000);
    int frames = ProbeCount(WM_PROBE_FRAME);
    const LONG reads = fake.modeReads() - readsBefore;
    printf("at %lu Hz: %d frames in %.2f s, the longest gap %ld ms; the mode read %ld times\n",
           kSlowHz, frames, seconds, LongestFrameGap(), reads);
    const double most = kSlowHz * seconds + 3;
    ok(frames <= most, "at %lu Hz: expected at most %.0f frames, got %d", kSlowHz, most, frames);
    ok(frames >= kSlowHz * seconds / 2, "at %lu Hz: the magnifier hardly followed: %d frames",
       kSlowHz, frames);
    // Once after the change (twice if a frame comes between the two windows' notices), not
    // at every frame: a read costs a third of a frame under Wine.
    ok(reads >= 1 && reads <= 2, "expected the mode read once after the change, got %ld", reads);

    fake.setRate(0, NULL);
    AnnounceDisplayChange(p);
    PumpFor(400);
    ResetProbeMarks();
    seconds = StreamHookMoves(own, 1000);
    frames = ProbeCount(WM_PROBE_FRAME);
    printf("back at %.0f Hz: %d frames in %.2f s\n", RefreshRate(), frames, seconds);
    ok(frames > kSlowHz * seconds + 3,
       "back at the real rate: expected more than %.0f frames, got %d", kSlowHz * seconds + 3,
       frames);
    PumpFor(400);
}

// ---- coalescing -------------------------------------------------------------------------
// In a program of its own: moves posted to a window of its own and retrieved at once.
static int Flood(DWORD ms)
{
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    int moves = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        PostMessageA(window, WM_MOUSEMOVE, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        ++moves;
    }
    DestroyWindow(window);
    return moves;
}

static void CheckCoalescing(const Picker& p)
{
    TestSection("one mouse notice between two frames, however many programs move");
    if (!Settle(p, kOnLeft)) {
        ok(false, "the magnifier did not show the area");
        return;
    }
    const int kFlooders = 3;
    const DWORD kFloodMs = 2000;
    const std::string self = BinPath("test_frameclock.exe");
    char args[32];
    wsprintfA(args, "flood %lu", kFloodMs);
    ProbeReset();
    HANDLE flooders[kFlooders] = {};
    for (int i = 0; i < kFlooders; ++i)
        flooders[i] = LaunchProcess(self.c_str(), args, NULL);
    // This program floods as well, from the area's thread, where the cursor is.
    const double start = NowMs();
    int moves = 0;
    while (NowMs() - start < kFloodMs) {
        PostMessageA(g_area, WM_MOUSEMOVE, 0, MAKELPARAM(100, 150));
        ++moves;
        PumpNow();
        if (moves % 64 == 0) Sleep(0);
    }
    for (HANDLE flooder : flooders) {
        if (!flooder) continue;
        DWORD code = 0;
        if (WaitForSingleObject(flooder, 10000) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(flooder, &code))
            moves += static_cast<int>(code);
        CloseHandle(flooder);
    }
    PumpFor(400);
    const int notices = ProbeCount(WM_PROBE_MOUSE), frames = ProbeCount(WM_PROBE_FRAME);
    // Besides one notice per frame, one more may go whenever a pending one grows 250 ms
    // old on a busy machine.
    const int most = frames + 1 + static_cast<int>((NowMs() - start) / 250);
    printf("%d programs, %d moves retrieved: picker retrieved %d notices and drew %d frames\n",
           kFlooders + 1, moves, notices, frames);
    // Thick enough when uncoalesced moves would have been several times the notices allowed
    // (on two busy processors four programs retrieved about 500 moves a second).
    ok(moves > 3 * most, "the flood was too thin to tell: %d moves, at most %d notices allowed",
       moves, most);
    ok(notices <= most, "expected at most %d notices (one per frame), got %d for %d frames", most,
       notices, frames);
}

// The pending mark, in this process's mapping of the library.
static volatile LONG* PendingMark()
{
    return PendingMarkIn(LoadLibraryA(BinPath("nbmsg.dll").c_str()));
}

typedef int(__cdecl* HookFn)(HWND);

// This program owns the hook and then its owner window goes: the next notice cannot be
// posted, and must not stay marked as on its way.
static void CheckUndeliverablePost(volatile LONG* mark, HWND own)
{
    TestSection("a notice that cannot be posted leaves no mark");
    HMODULE library = GetModuleHandleA("nbmsg.dll");
    HookFn setHook = library ? (HookFn)(void*)GetProcAddress(library, "setMyHook") : NULL;
    HookFn clearHook = library ? (HookFn)(void*)GetProcAddress(library, "clearMyHook") : NULL;
    if (!mark || !setHook || !clearHook) {
        ok(false, "nbmsg.dll's shared section or exports were not found");
        return;
    }
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    ok(setHook(owner) == 1, "setMyHook with a window of this program: expected 1");
    ok(*mark == 0, "an owner just recorded: expected no mark, got %ld", *mark);
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpNow();
    ok(*mark != 0, "a notice posted to an owner that draws no frame: expected its mark, got 0");
    DestroyWindow(owner);
    Sleep(300);  // the mark counts as lost now
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpNow();
    const LONG left = *mark;
    ok(left == 0, "a notice to an owner that is gone: expected no mark, got %ld", left);
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpNow();
    ok(*mark == 0, "the next notice to it: expected no mark, got %ld", *mark);
    ok(clearHook(owner) != 0, "clearMyHook with the gone owner's handle: expected non-zero");
}

// A picker that retrieves nothing more is killed while its notice is pending.
static bool CheckKilledPicker(Picker* p, volatile LONG* mark, HWND own)
{
    TestSection("a picker killed with a notice pending leaves the next one its notices");
    const DWORD thread = GetWindowThreadProcessId(p->main, NULL);
    HANDLE handle = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread);
    ok(handle && SuspendThread(handle) != static_cast<DWORD>(-1),
       "picker's thread could not be suspended");
    PumpFor(100);
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpNow();
    const LONG pending = mark ? *mark : 0;
    ok(pending != 0, "a notice to a picker that draws nothing: expected its mark, got 0");
    KillPicker(p);
    if (handle) CloseHandle(handle);
    Picker next;
    if (!StartPicker(&next)) {
        ok(false, "the next picker did not start");
        return false;
    }
    *p = next;
    ProbeWatchFrames(GetDlgItem(p->magnifier, IDC_MAG_VIEW), POINT{3, 3});
    ok(!mark || *mark != pending, "the next picker started: the killed one's mark %ld is still set",
       pending);
    ok(Settle(*p, kOnLeft), "the next picker's magnifier did not follow the cursor");
    ProbeReset();
    for (int i = 0; i < 5; ++i)
        Nudge(own);
    PumpFor(100);
    // Moves faster than the display may all be marked on the next picker's hold rather than
    // sent: its frames are what the moves must bring.
    ok(ProbeCount(WM_PROBE_FRAME) >= 1,
       "moves after the next picker started: %d notices, %d frames", ProbeCount(WM_PROBE_MOUSE),
       ProbeCount(WM_PROBE_FRAME));
    return true;
}

// ---- paused ---------------------------------------------------------------------------
// picker's CPU time from the Linux side (Wine's GetProcessTimes of another process does not
// move): the sum over its threads, in ms, or -1.

// The Linux processes of this prefix running picker.exe.
static std::vector<DWORD> PickerLinuxPids()
{
    char prefix[MAX_PATH] = "";
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    const std::string entry = std::string("WINEPREFIX=") + prefix;
    static char environment[65536];
    std::vector<DWORD> pids;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &found);
    if (find == INVALID_HANDLE_VALUE) return pids;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        char path[MAX_PATH], command[1024];
        wsprintfA(path, "Z:\\proc\\%s\\cmdline", found.cFileName);
        const DWORD length = ReadProcFile(path, command, sizeof(command));
        if (!length || !strstr(command, "picker.exe")) continue;
        wsprintfA(path, "Z:\\proc\\%s\\environ", found.cFileName);
        const DWORD size = ReadProcFile(path, environment, sizeof(environment));
        for (DWORD at = 0; at < size; at += static_cast<DWORD>(strlen(environment + at)) + 1)
            if (entry == environment + at) pids.push_back(strtoul(found.cFileName, NULL, 10));
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return pids;
}

static double CpuMs(DWORD linuxPid)
{
    char pattern[MAX_PATH];
    wsprintfA(pattern, "Z:\\proc\\%lu\\task\\*", linuxPid);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return -1;
    unsigned long long ns = 0;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        char path[MAX_PATH], line[128];
        wsprintfA(path, "Z:\\proc\\%lu\\task\\%s\\schedstat", linuxPid, found.cFileName);
        if (ReadProcFile(path, line, sizeof(line))) ns += strtoull(line, NULL, 10);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return static_cast<double>(ns) / 1e6;
}

static void CheckPausedCost(Picker* p)
{
    TestSection("paused, cursor events cost picker nothing");
    SendCommand(p, IDM_PAUSE_CAPTURE);
    PumpFor(500);
    const std::vector<DWORD> pids = PickerLinuxPids();
    if (pids.size() != 1) {
        ok(false, "expected one picker.exe in this prefix under /proc, found %d",
           static_cast<int>(pids.size()));
        return;
    }
    const DWORD pid = pids[0];
    // An idle second, a second of 1,000 events, another idle second.
    double idle = 0, busy = 0;
    for (int round = 0; round < 2; ++round) {
        double before = CpuMs(pid);
        Sleep(1000);
        idle += CpuMs(pid) - before;
        if (round == 1) break;
        EventStream stream = {1000, 0, 0};
        before = CpuMs(pid);
        HANDLE raiser = CreateThread(NULL, 0, EventStreamMain, &stream, 0, NULL);
        Sleep(1000);
        stream.stop = 1;
        WaitForSingleObject(raiser, 5000);
        CloseHandle(raiser);
        busy = CpuMs(pid) - before;
        printf("%ld cursor events raised in that second\n", stream.raised);
    }
    idle /= 2;
    printf("paused picker: %.1f ms of CPU in an idle second, %.1f ms in a second of events\n", idle,
           busy);
    ok(busy <= idle + 20,
       "a second of 1,000 cursor events cost a paused picker %.1f ms of CPU, "
       "an idle second %.1f ms",
       busy, idle);
    SendCommand(p, IDM_SHOW_MAGNIFIER);
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "flood") == 0) return Flood(strtoul(argv[2], NULL, 10));
    ResetSettings();
    HWND own = CreateTestWindow(50, 520, 200, 140, RGB(30, 160, 90));
    HANDLE area = StartArea();
    ok(g_area != NULL, "the area window could not be made");
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    volatile LONG* mark = PendingMark();
    ok(mark != NULL, "nbmsg.dll's shared section was not found");

    CheckUndeliverablePost(mark, own);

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

    CheckLastMoveDrawn(p, faked ? &fake : NULL);
    CheckSettleFrame(p);
    if (faked) {
        CheckArmedWakeLeftAlone(p, fake);
        CheckOwedWaitYields(p, fake);
        CheckRetrievalOwesNothing(p, fake);
        CheckDisplayModeChange(p, own, fake);
        CheckCompositorPeriod(p, own, fake);
    }
    CheckStream(p, own, FromHook, 1000);
    CheckStream(p, own, FromHook, 2000);
    CheckStream(p, own, FromHook, 2000, true);
    CheckStream(p, own, FromEvents, 1000);
    CheckStream(p, own, FromEvents, 2000);
    CheckCoalescing(p);
    if (CheckKilledPicker(&p, mark, own)) CheckPausedCost(&p);

    ProbeWatchFrames(NULL, POINT{0, 0});
    ProbeStop();
    if (p.process) {
        const int code = ExitPicker(&p);
        ok(code == 0, "Exit: expected 0, got %d", code);
    }
    PostThreadMessageA(GetThreadId(area), WM_QUIT, 0, 0);
    ReleaseArea();
    SetEvent(g_knock);
    WaitForSingleObject(area, 5000);
    CloseHandle(area);
    return TestFinish();
}
