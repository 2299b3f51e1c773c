// The hook library's run-flag index rule, the notice for each retrieved message, the
// thread that may refresh the windows, the cursor's location events, the frame clock and
// its settle frame, the display's period and the pending mark's age.
#include "nbmsg/hookrules.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the hook library's decision rules on plain numbers, with no window, hook or system clock
// involved. All but one of the tests walk a table of inputs and expected results and name the
// failing row. Times are passed in as arguments, so rows can sit exactly on a boundary. The frame
// clock carries state from call to call: RunClock feeds a zeroed FrameClock through ClockRetrieval
// and then asks NextFrameDue for the next frame, and the settle test makes the same calls by hand
// with a longer period.
TEST(HookRules, RunFlagIndex)
{
    const struct {
        int index;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, IsRunFlagIndex(c.index)) << c.index;
}

TEST(HookRules, NoticeForMessage)
{
    const struct {
        unsigned message;
        HookNotice notice;
    } cases[] = {
        {0x0200, NoticeMouse},                         // WM_MOUSEMOVE
        {0x00A0, NoticeMouse},                         // WM_NCMOUSEMOVE
        {0x0100, NoticeKey},                           // WM_KEYDOWN
        {0x0104, NoticeNone},                          // WM_SYSKEYDOWN: Alt combinations and F10
        {0x0101, NoticeNone},                          // WM_KEYUP
        {0x0201, NoticeNone},                          // WM_LBUTTONDOWN
        {0x0000, NoticeNone},  {0x10200, NoticeNone},  // only the exact message number counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.notice, NoticeForMessage(c.message)) << c.message;
}

TEST(HookRules, RefreshesWindowsOnlyOnTheirThread)
{
    const unsigned windows = 7, other = 9;
    const struct {
        unsigned windowThread, current;
        bool hasWindow;
        unsigned target;
        bool refreshes;
        // Equal thread ids are not enough. In the row of two zeros they match, yet 0 as the window
        // thread means there are no windows to refresh. The target counts only when there is a
        // window, which is why the first row passes with target 0.
        const char* what;
    } cases[] = {
        {windows, windows, false, 0, true, "a thread message of the window thread"},
        {windows, windows, true, windows, true, "a window of the window thread"},
        {windows, windows, true, other, false, "a window of another thread or process"},
        {windows, windows, true, 0, false, "a window that is gone"},
        {windows, other, false, 0, false, "another thread: only a notice"},
        {windows, other, true, other, false, "another thread's own window"},
        {windows, other, true, windows, false, "served on another thread for our window"},
        {0, 0, false, 0, false, "a process without our windows"},
        {0, 5, true, 5, false, "a process without our windows, with a window"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.refreshes, RefreshesWindows(c.windowThread, c.current, c.hasWindow, c.target))
            << c.what;
}

TEST(HookRules, IsCursorEvent)
{
    const struct {
        long objectId;
        bool cursor;
        const char* what;
    } cases[] = {
        {-9, true, "OBJID_CURSOR"},
        {0, false, "OBJID_WINDOW: a window moved"},
        {-8, false, "OBJID_CARET"},
        {-4, false, "OBJID_CLIENT"},
        {-10, false, "OBJID_ALERT, next to the cursor's"},
        {1, false, "a child id in the object's place"},
        {9, false, "the cursor's id without its sign"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cursor, IsCursorEvent(c.objectId)) << c.what;
}

// The clock's inputs at the given times (µs) on a fresh clock, each a report or its own
// wake: which drew a frame, and when the next frame is due after the last of them.
struct ClockInput {
    long long at;
    bool report;  // else the wake
};

static std::string RunClock(const std::vector<ClockInput>& inputs, long long period, long long* due)
{
    FrameClock clock = {};
    std::string drawn;
    for (const ClockInput& in : inputs) {
        const bool frame =
            in.report ? ClockReport(&clock, in.at, period) : ClockWake(&clock, in.at, period);
        drawn += frame ? 'F' : '-';
    }
    *due = NextFrameDue(clock, period);
    return drawn;
}

TEST(HookRules, FrameClock)
{
    const long long P = 16667;
    const long long S = kSettleUs;
    const bool R = true, W = false;
    const struct {
        std::vector<ClockInput> inputs;
        const char* drawn;  // F: a frame, -: none
        long long due;
        const char* what;
    } cases[] = {
        {{{1000, R}}, "F", 1000 + S, "a lone report draws at once; the settle frame follows"},
        {{{1000, W}}, "-", kNoFrameDue, "a wake with nothing due draws nothing"},
        {{{1000, R}, {4000, R}},
         "F-",
         1000 + P,
         "the move's second report, 3 ms later: one frame owed a period after the first"},
        {{{0, R}, {P - 1, R}}, "F-", P, "one microsecond short of a period still owes"},
        {{{0, R}, {P, R}}, "FF", P + S, "a period on draws at once"},
        {{{0, R}, {2000, R}, {5000, R}, {9000, R}},
         "F---",
         P,
         "a burst owes one frame, whatever its length"},
        {{{0, R}, {3000, R}, {P, W}},
         "F-F",
         2 * P,
         "the owed frame drawn by the wake: the wake stays due a period on, where the stream's "
         "next owed frame would be"},
        {{{0, R}, {3000, R}, {P, W}, {P + 2000, R}},
         "F-F-",
         2 * P,
         "the stream's next report finds the wake due for its frame already"},
        {{{0, R}, {3000, R}, {P, W}, {2 * P, W}},
         "F-F-",
         3000 + S,
         "a wake that finds nothing owed ends the stream: only the settle frame is left"},
        {{{0, R}, {3000, R}, {P - 2000, W}},
         "F--",
         P,
         "a wake 2 ms early draws nothing and leaves the frame owed"},
        {{{0, R}, {3000, R}, {P, W}, {3000 + S, W}},
         "F-FF",
         kNoFrameDue,
         "the settle frame drawn: nothing more is due"},
        {{{0, R}, {S - kSettleEarlyUs, W}},
         "FF",
         kNoFrameDue,
         "a wake a little before the settle time draws the settle frame"},
        {{{0, R}, {S - kSettleEarlyUs - 1, W}},
         "F-",
         S,
         "one sooner does not: the settle frame stays due"},
        {{{0, R}, {100000, R}, {200000, R}},
         "FFF",
         200000 + S,
         "every report moves the settle frame on"},
        {{{0, R}, {5000, W}, {P, W}},
         "F--",
         S,
         "wakes with nothing owed draw nothing until the settle time"},
        {{{0, R}, {3000, R}, {P, W}, {P + 1000, W}},
         "F-F-",
         2 * P,
         "a second wake within the period draws nothing"},
    };
    for (const auto& c : cases) {
        long long due = 0;
        EXPECT_EQ(c.drawn, RunClock(c.inputs, P, &due)) << c.what;
        EXPECT_EQ(c.due, due) << c.what;
    }
}

TEST(HookRules, OnlyReportsAndTheWakeFeedTheClock)
{
    // A loop that peeks before it removes sees every wake twice; before, the peek drew and
    // the removal owed the next frame. The wake alone, after the settle frame, draws nothing
    // however often it comes, and never arms another.
    const long long P = 16667;
    FrameClock clock = {};
    ASSERT_TRUE(ClockReport(&clock, 0, P));
    ASSERT_TRUE(ClockWake(&clock, kSettleUs, P));
    for (long long t = kSettleUs + P; t < kSettleUs + 60 * P; t += P / 2) {
        EXPECT_FALSE(ClockWake(&clock, t, P)) << t;
        EXPECT_EQ(kNoFrameDue, NextFrameDue(clock, P)) << t;
    }
}

TEST(HookRules, SettleFrameKeepsAPeriodFromTheLastFrame)
{
    // A period longer than the time left to the settle frame puts it off until the period
    // is over: the clock never draws two frames within one period.
    const long long P = 100000;
    FrameClock clock = {};
    ASSERT_TRUE(ClockReport(&clock, 0, P));
    ASSERT_TRUE(ClockReport(&clock, 200000, P));
    EXPECT_EQ(450000, NextFrameDue(clock, P));
    ASSERT_TRUE(ClockReport(&clock, 300000, P));
    EXPECT_FALSE(ClockWake(&clock, 350000, P));  // within a period of the last frame
    EXPECT_TRUE(ClockWake(&clock, 550000, P));
}

TEST(HookRules, FineTimerFromTheFirstOwedFrameToTheSettleFrame)
{
    // Raised once per stream: at its first owed frame, kept while it settles, dropped after.
    const long long P = 16667;
    FrameClock clock = {};
    bool raised = false;
    std::string seen;
    const auto step = [&](bool frame) {
        (void)frame;
        raised = KeepsFineTimer(clock, raised);
        seen += raised ? '^' : '_';
    };
    step(ClockReport(&clock, 0, P));  // drawn at once: nothing owed yet
    for (long long t = 1000; t < 10 * P; t += P) {
        step(ClockReport(&clock, t, P));    // owed
        step(ClockWake(&clock, t + P, P));  // drawn: settling, still raised
    }
    step(ClockWake(&clock, 10 * P + kSettleUs, P));  // the settle frame
    EXPECT_EQ("_^^^^^^^^^^^^^^^^^^^^_", seen);
}

TEST(HookRules, WakeArmedAgainOnlyForASoonerTime)
{
    struct Case {
        long long armed, due;
        bool rearms;
    } cases[] = {
        {kNoFrameDue, 5000, true},          // not armed (or fired): armed
        {9000, 5000, true},                 // a sooner frame: the owed one
        {5000, 5000, false},                // armed for it already
        {5000, 9000, false},                // the settle frame moved on: the early wake re-arms
        {kNoFrameDue, kNoFrameDue, false},  // nothing due
        {5000, kNoFrameDue, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rearms, RearmsWake(c.armed, c.due)) << c.armed << " -> " << c.due;

    // A stream of reports drawn at once arms the settle frame once, not at every frame.
    const long long P = 16667;
    FrameClock clock = {};
    long long armed = kNoFrameDue;
    int arms = 0;
    for (long long t = 0; t < 60 * 20000; t += 20000) {
        ASSERT_TRUE(ClockReport(&clock, t, P));
        const long long due = NextFrameDue(clock, P);
        if (RearmsWake(armed, due)) {
            armed = due;
            ++arms;
        }
    }
    EXPECT_EQ(1, arms);
}

TEST(HookRules, RefreshPeriod)
{
    const struct {
        bool modeRead;
        unsigned hz;
        bool compositorRead;
        long long compositorUs;
        long long periodUs;
        // Rates are rounded to the nearest microsecond: 1000000 / 60 = 16666.7 gives 16667, and
        // 1000000 / 144 = 6944.4 gives 6944. Periods from 1000 to 100000 µs are accepted, so 5 Hz
        // (200000 µs) and 5 kHz (200 µs) fall through to the compositor's period and then to 60
        // Hz.
        const char* what;
    } cases[] = {
        {true, 60, false, 0, 16667, "60 Hz"},
        {true, 144, false, 0, 6944, "144 Hz"},
        {true, 240, true, 8333, 4167, "the mode's rate before the compositor's"},
        {true, 0, true, 8333, 16667, "0 Hz: the hardware's default, taken as 60"},
        {true, 1, true, 8333, 16667, "1 Hz: the same"},
        {false, 0, true, 8333, 8333, "no mode: the compositor's period"},
        {false, 0, true, 1000, 1000, "the compositor's 1 ms is accepted"},
        {false, 0, true, 100000, 100000, "and so is 100 ms"},
        {false, 0, true, 999, 16667, "below 1 ms is no reading"},
        {false, 0, true, 100001, 16667, "above 100 ms is no reading"},
        {false, 0, false, 8333, 16667, "neither: 60 Hz"},
        {true, 5, true, 8333, 8333, "a 5 Hz mode gives no period: the compositor's"},
        {true, 5000, false, 0, 16667, "nor does 5 kHz: 60 Hz"},
        {true, 10, false, 0, 100000, "10 Hz is the longest period a mode gives"},
        {true, 1000, false, 0, 1000, "1 kHz the shortest"},
    };
    for (const auto& c : cases) {
        // A period of 0 stands for no reading from the mode, the same path that a rate out of
        // range must take.
        const long long modeUs = c.modeRead ? ModePeriodUs(c.hz) : 0;
        EXPECT_EQ(c.periodUs, ChooseRefreshPeriodUs(modeUs, c.compositorRead, c.compositorUs))
            << c.what;
    }
}

TEST(HookRules, PendingMark)
{
    const unsigned L = kPendingMarkLifetimeMs;
    const struct {
        unsigned mark, now;
        bool mayClaim;
        const char* what;
    } cases[] = {
        {0, 5000, true, "none pending"},
        {5000, 5000, false, "posted this millisecond"},
        {5000, 5000 + L - 1, false, "still on its way just inside the lifetime"},
        {5000, 5000 + L, true, "as old as the lifetime: lost"},
        {5000, 5000 + 60000, true, "a picker killed a minute ago"},
        {0xFFFFFF00u, 0xFFFFFF00u + 10, false, "just before the tick count wraps"},
        {0xFFFFFF00u, 0x00000010u, true, "272 ms across the wrap: lost"},
        {0xFFFFFFF0u, 0x00000010u, false, "32 ms across the wrap"},
        {0xFFFFFF00u, 0x00000100u, true, "512 ms across the wrap: lost"},
        {2, 2 + L, true, "the mark of tick 0 ages like any other"},
        {5000, 5249, false, "249 ms old: still on its way"},
        {5000, 5250, true, "250 ms old: lost"},
        {1, 5000, true, "a move's bit alone reads as none pending"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mayClaim, MayClaimMark(c.mark, c.now)) << c.what;
        // A move marked on it changes neither its age nor whether it may be claimed.
        if (c.mark) {
            EXPECT_EQ(c.mayClaim, MayClaimMark(MarkWithMove(c.mark), c.now))
                << c.what << ", with a move marked";
        }
    }
    EXPECT_EQ(2u, PendingMarkFor(0)) << "tick 0 must not read as none pending";
    EXPECT_EQ(2u, PendingMarkFor(1)) << "tick 1 must not read as a move alone";
    EXPECT_EQ(6u, PendingMarkFor(7));
    for (unsigned tick : {0u, 1u, 7u, 5000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(MarksMove(PendingMarkFor(tick))) << "a fresh mark has no move: " << tick;
        EXPECT_TRUE(MarksMove(MarkWithMove(PendingMarkFor(tick)))) << tick;
        EXPECT_NE(0u, MarkWithMove(PendingMarkFor(tick)) & ~1u) << "still pending: " << tick;
    }
}

}  // namespace
