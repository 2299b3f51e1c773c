// Of all the programs' hooks that read the same pending mark, only one posts a mouse
// notice: each claims the mark by compare-and-exchange from the value it read. Two posters
// meet there only within a few instructions, which no timing can bring about at will, so
// this program plays the clock's part. It loads nbmsg.dll as another program would (no
// windows of the library's here, no listener, no frame: nothing in this process clears the
// mark), records an owner window of its own, and patches the library's import of
// GetTickCount in this process only: the hook reads the mark, then the tick, then claims.
// The first poster thread, once inside that call, waits until a second poster thread has
// retrieved a mouse move, read the same mark and posted; then it goes on, and its claim
// must fail. The owner must get one notice for the pair, not two.
// Then the same hold in the clock plays picker's hold on the notices: a poster that has
// read the hold is let go either with the hold still set, when it marks its move on it
// and posts nothing, or after picker let the hold go, when its move must still be sent.
#include "e2e.h"
#include "peimage.h"

#include "../../nbmsg/hookrules.h"

#include <cstdio>
#include <cstring>

typedef int(__cdecl* HookFn)(HWND);
typedef DWORD(WINAPI* TickFn)();

// Bounds of every wait: far beyond what a loaded machine needs, short of the test's limit.
static const DWORD kWaitMs = 20000;

// ---- the clock the library calls ---------------------------------------------------------
// The library calls GetTickCount only between reading the mark and claiming it. One call
// is held: the armed thread's first after arming. Every other call goes straight through.
static TickFn g_realTick;
static volatile DWORD g_armedThread;
static volatile LONG g_armed;
static HANDLE g_heldInClock;  // set: the armed thread has read the mark and waits here
static HANDLE g_releaseClock;
static volatile DWORD g_heldWait = WAIT_FAILED;  // how the held thread's wait ended

static DWORD WINAPI HeldTickCount()
{
    if (GetCurrentThreadId() == g_armedThread && InterlockedExchange(&g_armed, 0)) {
        SetEvent(g_heldInClock);
        g_heldWait = WaitForSingleObject(g_releaseClock, kWaitMs);
    }
    return g_realTick();
}

// ---- the poster threads ------------------------------------------------------------------
// Each retrieves messages for a message-only window of its own (which the system's input
// never reaches), so only the moves this program posts it run the hook there.
struct Poster {
    HANDLE thread;
    DWORD id;
    HWND window;
    HANDLE ready;
    HANDLE retrieved;  // set once its GetMessage has returned a mouse move: the hook has run
};

static DWORD WINAPI PosterMain(LPVOID param)
{
    Poster* p = static_cast<Poster*>(param);
    p->window = CreateWindowExA(0, "E2EMarkRace", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                GetModuleHandleA(NULL), NULL);
    SetEvent(p->ready);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_MOUSEMOVE) SetEvent(p->retrieved);
        DispatchMessageA(&msg);
    }
    DestroyWindow(p->window);
    return 0;
}

static bool StartPoster(Poster* p)
{
    p->ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    p->retrieved = CreateEventA(NULL, TRUE, FALSE, NULL);
    p->thread = CreateThread(NULL, 0, PosterMain, p, 0, &p->id);
    return p->thread && WaitForSingleObject(p->ready, kWaitMs) == WAIT_OBJECT_0 && p->window;
}

static void EndPoster(Poster* p)
{
    if (!p->thread) return;
    PostThreadMessageA(p->id, WM_QUIT, 0, 0);
    ok(WaitForSingleObject(p->thread, kWaitMs) == WAIT_OBJECT_0,
       "a poster thread did not end within %lu ms", kWaitMs);
    CloseHandle(p->thread);
}

// ---- the owner -----------------------------------------------------------------------------
// A window of this thread's: it takes its notices only when counted, which clears nothing
// here (no frame is drawn in this process).
static UINT g_mouseNotice;

static int TakeNotices(HWND owner)
{
    MSG msg;
    int n = 0;
    while (PeekMessageA(&msg, owner, g_mouseNotice, g_mouseNotice, PM_REMOVE))
        ++n;
    return n;
}

static void CheckRace(HWND owner, volatile LONG* mark)
{
    TestSection("two posters that read the same mark: one notice");
    Poster first = {}, second = {};
    if (!StartPoster(&first) || !StartPoster(&second)) {
        ok(false, "the poster threads did not start within %lu ms", kWaitMs);
        EndPoster(&first);
        EndPoster(&second);
        return;
    }
    TakeNotices(owner);
    const LONG before = *mark;
    ok(before == 0, "right after setMyHook: expected the mark clear, got %ld", before);

    g_armedThread = first.id;
    InterlockedExchange(&g_armed, 1);
    PostMessageA(first.window, WM_MOUSEMOVE, 0, 0);
    const bool held = WaitForSingleObject(g_heldInClock, kWaitMs) == WAIT_OBJECT_0;
    ok(held,
       "a move on the first poster thread: expected its hook to ask the clock within %lu "
       "ms, it did not",
       kWaitMs);
    // The mark only goes from 0 to a tick by a claim here: still 0 now, the first poster
    // read 0, and nobody has claimed since.
    const LONG seen = *mark;
    ok(seen == 0,
       "the first poster held between reading the mark and claiming it: expected the "
       "mark still clear (no other poster), got %ld",
       seen);

    PostMessageA(second.window, WM_MOUSEMOVE, 0, 0);
    const bool secondRan = WaitForSingleObject(second.retrieved, kWaitMs) == WAIT_OBJECT_0;
    ok(secondRan, "the second poster thread did not retrieve its move within %lu ms", kWaitMs);
    const LONG claimed = *mark;
    const DWORD claimedAt = GetTickCount();
    int notices = TakeNotices(owner);
    ok(claimed != 0 && notices == 1,
       "the second poster read the clear mark too: expected it to claim the mark and post 1 "
       "notice, got the mark %ld and %d notices",
       claimed, notices);

    SetEvent(g_releaseClock);
    const bool firstRan = WaitForSingleObject(first.retrieved, kWaitMs) == WAIT_OBJECT_0;
    ok(firstRan && g_heldWait == WAIT_OBJECT_0,
       "the first poster, let go: expected its retrieval to end, got %s (its wait in the clock "
       "ended with %lu)",
       firstRan ? "ended" : "still waiting", g_heldWait);
    // A second notice would have been posted before the retrieval returned.
    const int late = TakeNotices(owner);
    const DWORD age = GetTickCount() - claimedAt;
    notices += late;
    ok(notices == 1,
       "two posters that read the same clear mark: expected 1 notice for the pair, got %d (the "
       "first poster's claim %s; the mark was %lu ms old at the count)",
       notices, late ? "did not fail" : "failed", age);
    const LONG after = *mark;
    ok(after == claimed, "a failed claim leaves the mark: expected %ld, got %ld", claimed, after);

    InterlockedExchange(&g_armed, 0);
    SetEvent(g_releaseClock);
    EndPoster(&first);
    EndPoster(&second);
}

// picker holds the notices from a frame until its next is due; a poster reads the hold,
// and before it marks its move there, picker lets the hold go (it saw no move) or keeps it.
static void CheckHoldLetGo(HWND owner, volatile LONG* mark)
{
    TestSection("a move that reads a hold as picker lets it go");
    struct Case {
        const char* name;
        bool letGo;
    };
    const Case cases[] = {{"the hold kept", false}, {"the hold let go", true}};
    for (const Case& c : cases) {
        Poster poster = {};
        if (!StartPoster(&poster)) {
            ok(false, "%s: the poster thread did not start within %lu ms", c.name, kWaitMs);
            EndPoster(&poster);
            continue;
        }
        TakeNotices(owner);
        ResetEvent(g_heldInClock);
        ResetEvent(g_releaseClock);
        const LONG hold = static_cast<LONG>(PendingMarkFor(g_realTick()));
        InterlockedExchange(mark, hold);
        g_armedThread = poster.id;
        InterlockedExchange(&g_armed, 1);
        PostMessageA(poster.window, WM_MOUSEMOVE, 0, 0);
        const bool held = WaitForSingleObject(g_heldInClock, kWaitMs) == WAIT_OBJECT_0;
        ok(held, "%s: the poster's hook did not ask the clock within %lu ms", c.name, kWaitMs);
        if (c.letGo) InterlockedCompareExchange(mark, 0, hold);
        SetEvent(g_releaseClock);
        const bool ran = WaitForSingleObject(poster.retrieved, kWaitMs) == WAIT_OBJECT_0;
        ok(ran, "%s: the poster's retrieval did not end within %lu ms", c.name, kWaitMs);
        const int notices = TakeNotices(owner);
        const LONG after = *mark;
        if (c.letGo) {
            ok(notices == 1 && after != 0 && !MarksMove(static_cast<unsigned>(after)),
               "%s: expected the move sent (1 notice, the mark claimed for it), got %d notices "
               "and the mark %ld",
               c.name, notices, after);
        } else {
            ok(notices == 0 && after == static_cast<LONG>(MarkWithMove(hold)),
               "%s: expected the move marked on the hold (%ld) and no notice, got %d notices "
               "and the mark %ld",
               c.name, static_cast<LONG>(MarkWithMove(hold)), notices, after);
        }
        InterlockedExchange(&g_armed, 0);
        InterlockedExchange(mark, 0);
        EndPoster(&poster);
    }
}

int main()
{
    g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "E2EMarkRace";
    RegisterClassA(&wc);
    g_heldInClock = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_releaseClock = CreateEventA(NULL, TRUE, FALSE, NULL);

    // Loaded, not linked: the library makes no windows here, so nothing in this process
    // draws a frame or clears the mark.
    HMODULE module = LoadLibraryA(BinPath("nbmsg.dll").c_str());
    HookFn setMyHook = module ? (HookFn)(void*)GetProcAddress(module, "setMyHook") : NULL;
    HookFn clearMyHook = module ? (HookFn)(void*)GetProcAddress(module, "clearMyHook") : NULL;
    volatile LONG* mark = module ? PendingMarkIn(module) : NULL;
    void** tickSlot = module ? ImportSlot(module, NULL, "GetTickCount") : NULL;
    if (!setMyHook || !clearMyHook || !mark || !tickSlot) {
        ok(false, "nbmsg.dll, its exports, its shared section or its import of GetTickCount "
                  "could not be found here");
        return TestFinish();
    }
    g_realTick = reinterpret_cast<TickFn>(*tickSlot);
    ok(WriteImportSlot(tickSlot, reinterpret_cast<void*>(&HeldTickCount)),
       "the library's import of GetTickCount could not be patched");

    HWND owner = CreateWindowExA(0, "E2EMarkRace", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                 GetModuleHandleA(NULL), NULL);
    // No picker runs in the session: otherwise its record would refuse ours, and its
    // frames would clear the mark in the middle of the race.
    if (setMyHook(owner) != 1) {
        ok(false, "setMyHook with this program's owner: expected 1 (no other owner recorded)");
    } else {
        CheckRace(owner, mark);
        CheckHoldLetGo(owner, mark);
        ok(clearMyHook(owner) != 0, "clearMyHook with this program's owner: expected non-zero");
    }
    // Let go in any case, before the import is put back and the library unloaded.
    SetEvent(g_releaseClock);
    WriteImportSlot(tickSlot, reinterpret_cast<void*>(g_realTick));
    DestroyWindow(owner);
    FreeLibrary(module);
    return TestFinish();
}
