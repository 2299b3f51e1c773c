// The tests' one way to move the cursor, and the watch that tells a check whose cursor
// wandered off its spot (a harness excursion) from a failure of picker.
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
// Samples the cursor every couple of milliseconds on a thread of its own, from a placement
// until the next one (or until the test lets the cursor go), and keeps the first spot seen
// off the placed one.
static CRITICAL_SECTION g_watchLock;
static HANDLE g_watchThread;
static DWORD g_watchThreadId;
static bool g_watching;        // under the lock, as are the fields below
static POINT g_watchedSpot;    // where the cursor was placed
static DWORD g_placedAt;       // GetTickCount of the placement
static bool g_wandered;        // the cursor was seen elsewhere since the placement
static POINT g_wanderedTo;     // the first spot seen elsewhere
static DWORD g_wanderedAfter;  // ms after the placement
static int g_excursions;       // checks that failed while the cursor had wandered

static DWORD WINAPI WatchMain(LPVOID)
{
    for (;;) {
        EnterCriticalSection(&g_watchLock);
        if (g_watching && !g_wandered) {
            POINT now;
            if (GetCursorPos(&now) && (now.x != g_watchedSpot.x || now.y != g_watchedSpot.y)) {
                g_wandered = true;
                g_wanderedTo = now;
                g_wanderedAfter = GetTickCount() - g_placedAt;
            }
        }
        LeaveCriticalSection(&g_watchLock);
        Sleep(2);
    }
}

static void StartWatchThread()
{
    if (g_watchThread) return;
    InitializeCriticalSection(&g_watchLock);
    g_watchThread = CreateThread(NULL, 0, WatchMain, NULL, 0, &g_watchThreadId);
}

static void Watch(POINT spot)
{
    StartWatchThread();
    EnterCriticalSection(&g_watchLock);
    g_watching = true;
    g_watchedSpot = spot;
    g_placedAt = GetTickCount();
    g_wandered = false;
    LeaveCriticalSection(&g_watchLock);
}

void ReleaseCursor()
{
    if (!g_watchThread) return;
    EnterCriticalSection(&g_watchLock);
    g_watching = false;
    g_wandered = false;
    LeaveCriticalSection(&g_watchLock);
}

bool CursorWandered(char* text, size_t size)
{
    if (!g_watchThread) return false;
    EnterCriticalSection(&g_watchLock);
    const bool wandered = g_watching && g_wandered;
    if (wandered)
        snprintf(text, size, "the cursor placed at (%ld, %ld) was seen at (%ld, %ld) %lu ms later",
                 g_watchedSpot.x, g_watchedSpot.y, g_wanderedTo.x, g_wanderedTo.y, g_wanderedAfter);
    LeaveCriticalSection(&g_watchLock);
    return wandered;
}

DWORD CursorWatchThread()
{
    return g_watchThreadId;
}

void CountExcursion()
{
    ++g_excursions;
}

int CursorExcursions()
{
    return g_excursions;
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
    Watch(spot);
    const DWORD since = GetTickCount();
    while (GetTickCount() - since <= kServerAnswersMs + 10)
        Pause(5, quiet);
    char text[160] = "";
    const bool wandered = CursorWandered(text, sizeof(text));
    if (!wandered && CursorIs(spot)) return true;
    if (!wandered) {
        POINT now = {};
        GetCursorPos(&now);
        snprintf(text, sizeof(text), "the cursor placed at (%ld, %ld) is at (%ld, %ld)", spot.x,
                 spot.y, now.x, now.y);
    }
    printf("%s, try %d\n", text, attempt + 1);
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
    ReleaseCursor();
    return false;
}
