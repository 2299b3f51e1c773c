// The tests' one way to move the cursor, and the watch that tells a failed check whether
// the cursor had wandered off its spot, as the failure's likely cause.
//
// Why a plain SetCursorPos is not enough under Wine: it grabs the X pointer for the warp,
// and every program with a window under the old spot hears of the grab with the old
// position. A program that takes that in after the warp reports a move back there, and
// for about 100 ms every process reads the old spot again (GetCursorPos answers from the
// wineserver for 100 ms after a change, then asks X). So a placement lets every thread
// that has a window take in its pending X events, and sets the spot once more: if a late
// report has put the old spot back, that second warp starts where the X pointer already
// is, so every report it makes names the new spot.
#include "e2e.h"

#include <cstdio>

// ---- the watch ---------------------------------------------------------------------------
// From a placement until the check that reads its result (the next check, the next
// placement, ReleaseCursor, or kWatchMs at most), a thread of its own samples the cursor
// every couple of milliseconds and keeps the first spot seen off the placed one: a check
// that then fails prints it as the likely cause. Outside that span the thread waits and
// reads nothing, so it loads no process it watches; a program may turn it off altogether.
static const DWORD kWatchMs = 5000;
static CRITICAL_SECTION g_watchLock;
static HANDLE g_watchThread;
static HANDLE g_watchArmed;  // set while a placement is watched
static DWORD g_watchThreadId;
static bool g_watchEnabled = true;
static bool g_placed;          // under the lock, as are the fields below
static bool g_watching;        // the thread samples
static POINT g_watchedSpot;    // where the cursor was placed
static DWORD g_placedAt;       // GetTickCount of the placement
static bool g_wandered;        // the cursor was seen elsewhere since the placement
static POINT g_wanderedTo;     // the first spot seen elsewhere
static DWORD g_wanderedAfter;  // ms after the placement
static int g_wanderings;       // placements whose cursor the watch saw wander

static DWORD WINAPI WatchMain(LPVOID)
{
    for (;;) {
        WaitForSingleObject(g_watchArmed, INFINITE);
        EnterCriticalSection(&g_watchLock);
        if (g_watching && GetTickCount() - g_placedAt > kWatchMs) g_watching = false;
        if (g_watching && !g_wandered) {
            POINT now;
            if (GetCursorPos(&now) && (now.x != g_watchedSpot.x || now.y != g_watchedSpot.y)) {
                g_wandered = true;
                g_wanderedTo = now;
                g_wanderedAfter = GetTickCount() - g_placedAt;
                ++g_wanderings;
            }
        }
        // Once it has seen the cursor wander, nothing more is learnt until the next placement.
        if (!g_watching || g_wandered) ResetEvent(g_watchArmed);
        LeaveCriticalSection(&g_watchLock);
        Sleep(2);
    }
}

static void StartWatchThread()
{
    if (g_watchThread) return;
    InitializeCriticalSection(&g_watchLock);
    g_watchArmed = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_watchThread = CreateThread(NULL, 0, WatchMain, NULL, 0, &g_watchThreadId);
}

void WatchCursorForChecks(bool on)
{
    g_watchEnabled = on;
}

// The placement's own hold samples the cursor itself; the watch takes over when it returns.
static void Watch(POINT spot, bool wandered)
{
    if (!g_watchEnabled) return;
    StartWatchThread();
    EnterCriticalSection(&g_watchLock);
    g_placed = true;
    g_watching = !wandered;
    g_watchedSpot = spot;
    g_placedAt = GetTickCount();
    g_wandered = false;
    if (g_watching) SetEvent(g_watchArmed);
    LeaveCriticalSection(&g_watchLock);
}

static void Unwatch(bool forget)
{
    if (!g_watchThread) return;
    EnterCriticalSection(&g_watchLock);
    g_watching = false;
    ResetEvent(g_watchArmed);
    if (forget) {
        g_placed = false;
        g_wandered = false;
    }
    LeaveCriticalSection(&g_watchLock);
}

void ReleaseCursor()
{
    Unwatch(true);
}

bool CheckReadsCursor(char* text, size_t size)
{
    if (!g_watchThread) return false;
    EnterCriticalSection(&g_watchLock);
    const bool placed = g_placed;
    const bool wandered = g_wandered;
    const POINT spot = g_watchedSpot, to = g_wanderedTo;
    const DWORD after = g_wanderedAfter, since = GetTickCount() - g_placedAt;
    LeaveCriticalSection(&g_watchLock);
    Unwatch(false);
    if (!placed) return false;
    if (wandered) {
        snprintf(text, size, "the cursor placed at (%ld, %ld) was seen at (%ld, %ld) %lu ms later",
                 spot.x, spot.y, to.x, to.y, after);
        return true;
    }
    // Past the watch's span, or a later check of the same placement: where it is now.
    POINT now;
    if (GetCursorPos(&now) && (now.x != spot.x || now.y != spot.y)) {
        snprintf(text, size, "the cursor placed at (%ld, %ld) is at (%ld, %ld) %lu ms later",
                 spot.x, spot.y, now.x, now.y, since);
        return true;
    }
    return false;
}

DWORD CursorWatchThread()
{
    return g_watchThreadId;
}

int CursorWanderings()
{
    return g_wanderings;
}

static int g_retries;  // placements tried again after a late report

int CursorRetries()
{
    return g_retries;
}

// ---- placing -----------------------------------------------------------------------------
static bool CursorIs(POINT spot)
{
    POINT now;
    return GetCursorPos(&now) && now.x == spot.x && now.y == spot.y;
}

// A wait for messages that returns at once takes in this thread's pending X events, and
// retrieves nothing: no move of ours reaches the hook.
static void TakeInOwnEvents()
{
    MsgWaitForMultipleObjects(0, NULL, FALSE, 0, QS_ALLINPUT);
}

// Waits for ms milliseconds, retrieving this thread's messages unless it must stay quiet.
static void Pause(DWORD ms, bool quiet)
{
    if (!quiet) {
        PumpFor(ms);
        return;
    }
    TakeInOwnEvents();
    Sleep(ms);
}

// GetCursorPos answers from the wineserver for 100 ms after a change, then from X.
static const DWORD kServerAnswersMs = 100;

// Waits until the cursor is at spot, up to ms milliseconds.
static bool ReachesWithin(POINT spot, DWORD ms, bool quiet)
{
    const DWORD start = GetTickCount();
    while (!CursorIs(spot)) {
        if (GetTickCount() - start > ms) return false;
        Pause(1, quiet);
    }
    return true;
}

// Whether a program's report of the spot before the warp came back within ms: the cursor
// is then seen off spot again.
static bool ReportedBackWithin(POINT spot, DWORD ms, bool quiet)
{
    const DWORD start = GetTickCount();
    while (CursorIs(spot)) {
        if (GetTickCount() - start > ms) return false;
        Pause(1, quiet);
    }
    return true;
}

// On a desktop whose warps bring no report of the earlier spot (no virtual desktop), the
// wait for one is cut short once that is known.
static bool g_reportsSeen, g_noReportSeen;
static const int kTries = 4;
static const DWORD kReportWaitMs = 500, kShortReportWaitMs = 20;

// Sets the cursor and waits for the report of the spot before it; true when one came.
static bool Warp(POINT to, bool quiet)
{
    SetCursorPos(to.x, to.y);
    const DWORD wait = g_noReportSeen && !g_reportsSeen ? kShortReportWaitMs : kReportWaitMs;
    const bool reported = ReportedBackWithin(to, wait, quiet);
    if (reported)
        g_reportsSeen = true;
    else
        g_noReportSeen = true;
    return reported;
}

static bool TryPlace(POINT spot, bool quiet, int attempt)
{
    // Wine warps the X pointer only when the spot it has recorded changes: a retry goes
    // through a neighbouring point first, in case a late report made the record name the
    // spot while X is elsewhere. A first try at the spot the record names only holds.
    if (attempt > 0) Warp({spot.x + (attempt % 2 ? -3 : 3), spot.y}, quiet);
    // A warp from where the X pointer already is makes a report that names the spot.
    if (!CursorIs(spot) && Warp(spot, quiet)) SetCursorPos(spot.x, spot.y);
    if (!ReachesWithin(spot, 2000, quiet)) {
        printf("the cursor set at (%ld, %ld) did not get there\n", spot.x, spot.y);
        return false;
    }
    // The spot counts once it has held for as long as the wineserver answers for it, so
    // that X has answered for it too. A report that comes later still (one of an earlier
    // placement's warps, or this one's from a busy program) makes another try.
    TakeInOwnEvents();
    const DWORD since = GetTickCount();
    POINT now = spot;
    while (GetTickCount() - since <= kServerAnswersMs + 10) {
        Pause(2, quiet);
        if (!CursorIs(spot)) {
            GetCursorPos(&now);
            break;
        }
    }
    if (now.x == spot.x && now.y == spot.y) {
        Watch(spot, false);
        return true;
    }
    printf("the cursor placed at (%ld, %ld) was seen at (%ld, %ld) %lu ms later, try %d\n", spot.x,
           spot.y, now.x, now.y, GetTickCount() - since, attempt + 1);
    return false;
}

bool PlaceCursor(int x, int y, CursorPlacing how)
{
    ReleaseCursor();
    const POINT spot = {x, y};
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (TryPlace(spot, how == CursorQuiet, attempt)) return true;
        ++g_retries;
    }
    printf("the cursor could not be placed at (%d, %d)\n", x, y);
    // Checks that follow still say where it went.
    Watch(spot, true);
    return false;
}
