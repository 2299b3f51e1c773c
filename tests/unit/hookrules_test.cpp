// The hook library's run-flag index rule, the notice for each retrieved message, the
// thread that may refresh the windows, the frames skipped under a flood, the cursor's
// location events and the second report of a move.
#include "nbmsg/hookrules.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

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

TEST(HookRules, DrawsFrameUnderAFlood)
{
    const struct {
        bool isNotice, moreWaiting;
        unsigned sinceLast;
        bool draws;
        const char* what;
    } cases[] = {
        {true, true, 0, false, "a notice with more waiting is skipped"},
        {true, true, kFloodFrameGapMs - 1, false, "still skipped just inside the gap"},
        {true, true, kFloodFrameGapMs, true, "a long flood still draws at the gap"},
        {true, true, 0xFFFFFFFFu, true, "no frame for as long as a tick count holds"},
        {true, false, 0, true, "the last notice of a burst draws"},
        {false, true, 0, true, "other messages draw as before"},
        {false, false, 0, true, "a lone message draws"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.draws, DrawsFrame(c.isNotice, c.moreWaiting, c.sinceLast)) << c.what;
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

TEST(HookRules, RepeatsShownMove)
{
    const unsigned soon = kRepeatedMoveMs - 1, late = kRepeatedMoveMs;
    const struct {
        bool mouse, sameSpot;
        unsigned sinceShown;
        bool eventSeen;
        unsigned sinceEvent;
        bool repeats;
        const char* what;
    } cases[] = {
        {true, true, 2, true, 1, true, "the other report of the move just shown"},
        {true, true, soon, true, soon, true, "still inside the time of one move"},
        {true, true, late, true, 1, false, "the frame is too old to be this move's"},
        {true, true, 2, true, late, false, "no cursor event lately: the hook alone reports"},
        {true, true, 2, false, 0, false, "no cursor event ever: every notice draws as before"},
        {true, false, 2, true, 1, false, "the cursor has moved on"},
        {false, true, 2, true, 1, false, "a key notice or any other message"},
        {true, true, 0xFFFFFFFFu, true, 1, false, "no frame for as long as a tick count holds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.repeats,
                  RepeatsShownMove(c.mouse, c.sameSpot, c.sinceShown, c.eventSeen, c.sinceEvent))
            << c.what;
}

}  // namespace
