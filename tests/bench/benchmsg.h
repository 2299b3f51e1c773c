// Names and messages the benchmark shares with its helper programs (minimal.exe, the
// floor modes of bench.exe, trayfloor.exe).
#pragma once

#include <windows.h>

// minimal.exe's one hidden window.
#define MINIMAL_CLASS "BenchMinimal"
// trayfloor.exe's hidden window, which owns its tray icon and receives its hook's notices.
#define TRAYFLOOR_CLASS "BenchTrayFloor"
// A floor helper's visible window.
#define FLOOR_CLASS "BenchFloorView"

// To minimal.exe: post WM_BENCH_ECHOED back to the window in wParam (the round-trip floor).
#define WM_BENCH_ECHO (WM_APP + 1)
#define WM_BENCH_ECHOED (WM_APP + 2)
// To a floor helper: do one frame of work; how long a step of its frames took on average,
// in tenths of a microsecond.
#define WM_BENCH_FRAME (WM_APP + 3)
#define WM_BENCH_STEP (WM_APP + 5)
// To minimal.exe: read the cursor and show it as its window's text, as the magnifier does.
#define WM_BENCH_SHOWCURSOR (WM_APP + 7)
// To a floor helper: set its window's text to the number in lParam (the queue's sentinel).
#define WM_BENCH_SENTINEL (WM_APP + 6)

// The magnifier floors, passed to "bench.exe floor-magnifier" by number.
enum MagnifierFloor {
    BareFrame,      // the bare blits, with the DCs and bitmap kept
    RequiredFrame,  // the required frame, done the cheapest way
    // Notices from a hook of its own (emptyhook.dll), as picker's come:
    // The required frame once per refresh from a timer, notices coalesced; the timer waited
    // for on a thread of its own that posts the window thread WM_NULL (printed for
    // comparison: the library's wake before):
    ClockFrame,
    // The same with the timer waited for on the window thread itself: the cheapest correct
    // program for the work, which figure 11 judges picker against.
    InlineClockFrame,
    NoticeFrame,  // the required frame per notice, skipped while more wait (at most 50 ms)
    // Figure 2's required frame with its DCs, bitmaps and brush kept across frames: the
    // limit a frame can reach.
    ReusedFrame,
    // Figure 2's required frame no more than once a refresh period (see frames.cpp): the
    // cheapest correct program when messages come faster than the display refreshes.
    DisplayRateFrame,
};

// To a floor helper of the kinds that take notices: install its hook (wParam 1) or remove
// it (0); how many notices it has retrieved; how many cursor events its listener heard.
#define WM_BENCH_HOOK (WM_APP + 8)
#define WM_BENCH_NOTICES (WM_APP + 9)
#define WM_BENCH_HEARD (WM_APP + 10)

// The notice the posting floor hook sends for each mouse move and key-down.
#define BENCH_NOTICE_NAME "NB_BENCH_NOTICE"
