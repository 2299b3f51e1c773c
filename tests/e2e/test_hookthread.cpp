// This program in picker's role: it links nbmsg.dll as picker does, so the library's
// windows are its main thread's, and gives setMyHook a window of a second GUI thread. Messages that
// other thread retrieves must only post notices, one until the main thread draws again;
// only the main thread's own retrievals refresh the live window or hide the idle one; a
// burst of queued notices draws one frame at once and the owed one after it; the hook lives
// on a thread of the library's own for exactly as long as it is installed, and the
// listener on another while a window is live.
#include "e2e.h"

#include "../../nbmsg/resource.h"

#include <tlhelp32.h>

#include <cstdio>
#include <string>

typedef int(__cdecl* HookFn)(HWND);
typedef int(__cdecl* RunFn)(int, int);

static HookFn g_setMyHook, g_clearMyHook;
static RunFn g_setRunApp;
static UINT g_mouseNotice;

// The second thread: its owner window counts the notices, its other window the mouse
// moves it retrieved.
static HWND g_ownerWindow, g_otherWindow;
static DWORD g_otherThreadId;
static volatile LONG g_notices, g_otherMoves;

static LRESULT CALLBACK OtherThreadProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == g_mouseNotice) InterlockedIncrement(&g_notices);
    if (m == WM_MOUSEMOVE) InterlockedIncrement(&g_otherMoves);
    return DefWindowProcA(w, m, wp, lp);
}

// Seconds that kTimedRetrievals retrievals of posted messages take on this thread.
static const int kTimedRetrievals = 200;
static const UINT kTimeRetrievals = WM_APP + 1;  // a thread message: lParam the event to set
static double g_otherThreadSeconds;

static double Seconds()
{
    LARGE_INTEGER now, rate;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&rate);
    return static_cast<double>(now.QuadPart) / static_cast<double>(rate.QuadPart);
}

static double TimePostedRetrievals(HWND window, UINT message)
{
    MSG msg;
    const double start = Seconds();
    for (int i = 0; i < kTimedRetrievals; ++i) {
        PostMessageA(window, message, 0, 0);
        PeekMessageA(&msg, window, message, message, PM_REMOVE);
    }
    return Seconds() - start;
}

static void TimeRetrievals(HANDLE done)
{
    g_otherThreadSeconds = TimePostedRetrievals(g_otherWindow, WM_MOUSEMOVE);
    SetEvent(done);
}

static DWORD WINAPI OtherThreadMain(LPVOID ready)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OtherThreadProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = PICKER_MAIN_CLASS;
    RegisterClassA(&wc);
    g_ownerWindow = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                                    wc.hInstance, NULL);
    g_otherWindow = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                                    wc.hInstance, NULL);
    SetEvent(static_cast<HANDLE>(ready));
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == kTimeRetrievals) TimeRetrievals(reinterpret_cast<HANDLE>(msg.lParam));
        DispatchMessageA(&msg);
    }
    DestroyWindow(g_otherWindow);
    DestroyWindow(g_ownerWindow);
    return 0;
}

// Waits without retrieving anything on this thread, which would refresh the windows.
static bool WaitWithoutPumping(volatile LONG* counter, LONG target, DWORD timeoutMs = 3000)
{
    DWORD start = GetTickCount();
    while (*counter < target) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

// Moves posted to the second thread's own window, retrieved there while the main thread
// draws nothing: true when all were retrieved and, unless their retrieval took as long as
// a pending notice counts (then one more may rightly go), gave exactly one notice.
static bool MovesOnOtherThread(int count)
{
    const LONG moves = g_otherMoves + count, notices = g_notices;
    const DWORD start = GetTickCount();
    for (int i = 0; i < count; ++i)
        PostMessageA(g_otherWindow, WM_MOUSEMOVE, 0, 0);
    if (!WaitWithoutPumping(&g_otherMoves, moves)) return false;
    const DWORD took = GetTickCount() - start;
    if (!WaitWithoutPumping(&g_notices, notices + 1)) return false;
    Sleep(50);  // any second notice arrives meanwhile
    const LONG gained = g_notices - notices;
    if (took >= 250) printf("%d moves took %lu ms: %ld notices\n", count, took, gained);
    return gained == 1 || (took >= 250 && gained >= 1);
}

static int ThreadsOfThisProcess()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {sizeof(entry)};
    int n = 0;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        // The harness's cursor watch is no thread of the library's.
        if (entry.th32OwnerProcessID == GetCurrentProcessId() &&
            entry.th32ThreadID != CursorWatchThread())
            ++n;
    CloseHandle(snap);
    return n;
}

static std::string Label(HWND magnifier)
{
    return WindowText(GetDlgItem(magnifier, IDC_MAG_XY));
}

static void CheckThreadRule(HWND magnifier, HWND own)
{
    TestSection("another thread's messages only post");
    g_setRunApp(1, 1);
    ok(PlaceCursor(150, 150, CursorQuiet), "the cursor could not be put at (150, 150)");
    PostMessageA(own, g_mouseNotice, 0, 0);
    PumpFor(200);
    ok(IsWindowVisible(magnifier) && Label(magnifier) == "X=150, Y=150",
       "a notice on the main thread: expected the magnifier shown at X=150, Y=150, got %s "
       "\"%s\"",
       IsWindowVisible(magnifier) ? "shown" : "hidden", Label(magnifier).c_str());

    ok(PlaceCursor(160, 170, CursorQuiet), "the cursor could not be put at (160, 170)");
    ok(MovesOnOtherThread(20), "the second thread's 20 moves did not give exactly one notice");
    ok(Label(magnifier) == "X=150, Y=150",
       "after the second thread's moves: expected the magnifier untouched at X=150, Y=150, "
       "got \"%s\"",
       Label(magnifier).c_str());
    PostMessageA(own, g_mouseNotice, 0, 0);
    PumpFor(200);
    ok(Label(magnifier) == "X=160, Y=170",
       "the next notice on the main thread: expected X=160, Y=170, got \"%s\"",
       Label(magnifier).c_str());

    // What a program served on another thread waits for, against a frame: printed only.
    HANDLE timed = CreateEventA(NULL, TRUE, FALSE, NULL);
    PostThreadMessageA(g_otherThreadId, kTimeRetrievals, 0, reinterpret_cast<LPARAM>(timed));
    WaitForSingleObject(timed, 10000);
    CloseHandle(timed);
    const double frames = TimePostedRetrievals(own, g_mouseNotice);
    printf("%d retrievals: %.1f ms on the other thread (notice only), %.1f ms on the main "
           "thread (through the frame clock), ratio 1:%.0f\n",
           kTimedRetrievals, g_otherThreadSeconds * 1000, frames * 1000,
           g_otherThreadSeconds > 0 ? frames / g_otherThreadSeconds : 0.0);
    Sleep(100);  // the other thread handles its own notices meanwhile

    TestSection("the idle window is hidden on the main thread only");
    g_setRunApp(1, 0);
    ok(MovesOnOtherThread(5), "the second thread's 5 moves did not give exactly one notice");
    ok(IsWindowVisible(magnifier), "the second thread's retrievals hid the idle magnifier");
    PostMessageA(own, WM_NULL, 0, 0);
    PumpFor(200);
    ok(!IsWindowVisible(magnifier), "a retrieval of the main thread left the idle magnifier shown");
}

// Whether a frame drew over the view's spot since the last call; the spot is blanked again.
static bool ViewDrawn(HWND view)
{
    const POINT spot = {3, 3};
    HDC dc = GetDC(view);
    const COLORREF seen = GetPixel(dc, spot.x, spot.y);
    const bool drawn = seen != RGB(0, 0, 0) && seen != CLR_INVALID;
    SetPixel(dc, spot.x, spot.y, RGB(0, 0, 0));
    ReleaseDC(view, dc);
    return drawn;
}

static void CheckBurst(HWND magnifier, HWND own)
{
    TestSection("a burst of queued notices draws one frame at once and the owed one");
    const int kBurst = 40;
    HWND view = GetDlgItem(magnifier, IDC_MAG_VIEW);
    g_setRunApp(1, 1);
    // Over the colour it showed last the magnifier stays hidden; its view is watched here.
    ShowWindow(magnifier, SW_SHOWNA);
    ok(PlaceCursor(200, 210, CursorQuiet), "the cursor could not be put at (200, 210)");
    PostMessageA(own, g_mouseNotice, 0, 0);
    PumpFor(400);  // the frame, and the settle frame of any report before
    ok(Label(magnifier) == "X=200, Y=210", "before the burst: expected X=200, Y=210, got \"%s\"",
       Label(magnifier).c_str());

    ok(PlaceCursor(250, 260, CursorQuiet), "the cursor could not be put at (250, 260)");
    ViewDrawn(view);
    LARGE_INTEGER rate, start, end;
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kBurst; ++i)
        PostMessageA(own, g_mouseNotice, 0, 0);
    int retrieved = 0, drawnAtOnce = 0;
    MSG msg;
    while (PeekMessageA(&msg, own, g_mouseNotice, g_mouseNotice, PM_REMOVE)) {
        ++retrieved;
        if (ViewDrawn(view)) ++drawnAtOnce;
    }
    QueryPerformanceCounter(&end);
    const double drainMs = (end.QuadPart - start.QuadPart) * 1000.0 / rate.QuadPart;
    const std::string atOnce = Label(magnifier);
    printf("burst of %d notices drained in %.1f ms, %d frames meanwhile\n", kBurst, drainMs,
           drawnAtOnce);
    ok(retrieved == kBurst, "expected %d notices retrieved, got %d", kBurst, retrieved);
    // Inside one period (16.7 ms at 60 Hz, the longest 100 ms) only the first draws.
    if (drainMs < 16)
        ok(drawnAtOnce == 1, "a burst drained in %.1f ms: expected 1 frame at once, got %d",
           drainMs, drawnAtOnce);
    else
        skip("the burst took %.1f ms to drain, more than a period", drainMs);
    ok(atOnce == "X=250, Y=260", "the burst's first frame: expected X=250, Y=260, got \"%s\"",
       atOnce.c_str());

    // The owed frame comes by itself, woken by the library's timer. A notice that another
    // program's hook posts meanwhile (a busy program taking in the placement's move late)
    // may rightly draw a frame of its own: each one is counted and allowed for.
    int later = 0, foreign = 0;
    const DWORD waitStart = GetTickCount();
    while (GetTickCount() - waitStart < 150) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == g_mouseNotice) ++foreign;
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
        if (ViewDrawn(view)) ++later;
    }
    if (foreign) printf("%d notices of other programs came after the burst\n", foreign);
    ok(later >= 1 && later <= 1 + foreign,
       "after the burst, within 150 ms: expected the owed frame alone (and at most one for each "
       "of %d notices of others), got %d frames",
       foreign, later);
    g_setRunApp(1, 0);
}

static int g_threadsBefore;

static void CheckListenerThread()
{
    TestSection("the listener has a thread of its own while a window is live");
    int threads = ThreadsOfThisProcess();
    ok(threads == g_threadsBefore + 1, "nothing live: expected %d threads, got %d",
       g_threadsBefore + 1, threads);
    g_setRunApp(1, 1);
    threads = ThreadsOfThisProcess();
    ok(threads == g_threadsBefore + 2, "the magnifier live: expected %d threads, got %d",
       g_threadsBefore + 2, threads);
    g_setRunApp(0, 1);  // both live: still the one listener (the hook's thread wakes the clock)
    threads = ThreadsOfThisProcess();
    ok(threads == g_threadsBefore + 2, "both windows live: expected %d threads, got %d",
       g_threadsBefore + 2, threads);
    g_setRunApp(0, 0);
    g_setRunApp(1, 0);
    threads = ThreadsOfThisProcess();
    ok(threads == g_threadsBefore + 1, "paused again: expected %d threads, got %d",
       g_threadsBefore + 1, threads);
    for (int i = 0; i < 20; ++i) {
        g_setRunApp(1, 1);
        g_setRunApp(1, 0);
    }
    threads = ThreadsOfThisProcess();
    ok(threads == g_threadsBefore + 1, "after 20 pauses: expected %d threads, got %d",
       g_threadsBefore + 1, threads);
}

int main()
{
    g_setMyHook = setMyHook;
    g_clearMyHook = clearMyHook;
    g_setRunApp = SetRunApp;
    g_mouseNotice = RegisterWindowMessageA("NB_MOUSEMOVE_MSG_1805");
    HWND magnifier = FindWindowA(NULL, "NEBRO Magnifier Window");
    DWORD magnifierThread = magnifier ? GetWindowThreadProcessId(magnifier, NULL) : 0;
    ok(magnifierThread == GetCurrentThreadId(),
       "the magnifier must be this program's main thread's (picker not running?)");

    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE other = CreateThread(NULL, 0, OtherThreadMain, ready, 0, &g_otherThreadId);
    WaitForSingleObject(ready, 5000);
    CloseHandle(ready);
    HWND own = CreateTestWindow(100, 100, 250, 250, RGB(200, 40, 160));

    TestSection("the hook lives on a thread of its own");
    const int threadsBefore = ThreadsOfThisProcess();
    g_threadsBefore = threadsBefore;
    ok(g_setMyHook(g_ownerWindow) == 1, "setMyHook with the second thread's window: expected 1");
    int threads = ThreadsOfThisProcess();
    ok(threads == threadsBefore + 1, "threads after setMyHook: expected %d, got %d",
       threadsBefore + 1, threads);
    ok(g_setMyHook(g_otherWindow) == 0, "a second setMyHook while the owner lives: expected 0");

    CheckListenerThread();
    CheckThreadRule(magnifier, own);
    CheckBurst(magnifier, own);

    TestSection("a stale record of this process's own is replaced by one hook");
    // The owner window goes without clearMyHook: its record no longer counts.
    SendMessageA(g_ownerWindow, WM_CLOSE, 0, 0);
    ok(!IsWindow(g_ownerWindow), "the owner window could not be closed");
    ok(g_setMyHook(g_otherWindow) == 1, "setMyHook over a record whose window is gone: expected 1");
    threads = ThreadsOfThisProcess();
    ok(threads == threadsBefore + 1, "threads after replacing the record: expected %d, got %d",
       threadsBefore + 1, threads);
    // The other window counts notices now; the magnifier's frames let each move post.
    g_ownerWindow = g_otherWindow;
    g_setRunApp(1, 1);
    PumpFor(200);  // the cursor's last move, still queued here, goes first
    const LONG notices = g_notices;
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpFor(300);
    ok(g_notices - notices == 1, "one move: expected 1 notice from one hook, got %ld",
       g_notices - notices);
    g_setRunApp(1, 0);

    TestSection("clearMyHook ends the hook's thread");
    ok(g_clearMyHook(g_otherWindow) != 0, "clearMyHook with the owner: expected non-zero");
    threads = ThreadsOfThisProcess();
    ok(threads == threadsBefore, "threads after clearMyHook: expected %d, got %d", threadsBefore,
       threads);
    const LONG after = g_notices;
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PumpFor(300);
    ok(g_notices == after, "notices after clearMyHook: %ld", g_notices - after);
    ok(g_setMyHook(g_otherWindow) == 1 && g_clearMyHook(g_otherWindow) != 0,
       "setMyHook and clearMyHook again: expected 1 and non-zero");

    PostThreadMessageA(g_otherThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(other, 5000);
    CloseHandle(other);
    DestroyWindow(own);
    return TestFinish();
}
