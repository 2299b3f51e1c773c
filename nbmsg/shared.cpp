// The words every process that maps the library shares: the hook owner, the window that
// takes its mouse notices, the pending mark of the mouse notice, and the notices sent
// through them.
#include "shared.h"

#include "hookrules.h"
#include "nbmsg.h"

// Shared by every process that maps the library: the hook owner at offset 0, which doubles
// as the sign that the hook is installed; the pending mark at offset 4 (the GetTickCount
// of the mouse notice on its way to the owner, 0 when none is); at offset 8 the frame
// clock's window of the owner's thread, which takes the mouse notices in its place (null:
// they go to the owner).
struct SharedState {
    HWND owner;
    LONG pendingMark;
    HWND clock;
};

// GCC shares the section by the attribute, MSVC by the pragma; clang in mingw mode
// ignores both, so its link shares it (share_section in cmake/compiler.cmake).
#if defined(_MSC_VER)
#pragma section(".TAV", read, write, shared)
__declspec(allocate(".TAV")) static volatile SharedState g_shared = {};
#elif defined(__clang__)
static volatile SharedState g_shared __attribute__((section(".TAV"))) = {};
#else
static volatile SharedState g_shared __attribute__((section(".TAV"), shared)) = {};
#endif

// Per process, set at attach.
static UINT g_mouseMessage;  // "NB_MOUSEMOVE_MSG_1805"
static UINT g_keyMessage;    // "NB_KEYMOVE_MSG_1805"

void RegisterNotices()
{
    g_mouseMessage = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyMessage = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
}

bool IsNotice(UINT message)
{
    return message == g_mouseMessage || message == g_keyMessage;
}

HWND SharedOwner()
{
    return g_shared.owner;
}

void RecordSharedOwner(HWND owner, HWND clock)
{
    // The clock first: a hook that reads the owner then finds the clock that goes with it.
    g_shared.clock = clock;
    g_shared.owner = owner;
}

// ---- the pending mark ------------------------------------------------------------------
// One word, written by every program's hook and by picker without a lock: a poster claims
// it by compare-and-exchange from the value it read, so of all posters that read the same
// value one wins, and a poster that finds it set marks its move on it the same way; picker
// stores 0, or its hold, and takes a hold back only from the very value it stored, so that
// a move marked meanwhile is never lost. Whatever interleaves, the worst outcomes are one
// notice or frame more than needed, or a silence that the mark's age ends within 250 ms.

// Sent without waiting to the clock's window, the notice is handled inside the owner
// thread's own GetMessage ahead of its posted messages, with no call of the hook chain that
// a retrieval makes: a sender never waits for it. On the owner's own thread, where sending
// would handle it inside this very hook call, it is posted to the owner, as it is where no
// clock window is recorded.
void PostMouseNotice(HWND owner, bool onOwnerThread)
{
    volatile LONG* mark = &g_shared.pendingMark;
    // A mark that changed under a move's marking may have been let go: the move is looked at
    // again, a few times at most, so that no hook ever spins here.
    for (int tries = 0; tries < 3; ++tries) {
        // The mark before the tick: the tick is then never older than the mark.
        const LONG seen = *mark;
        const DWORD now = GetTickCount();
        if (!MayClaimMark(static_cast<unsigned>(seen), now)) {
            // On its way, or held until picker's next frame is due: the move is marked on
            // the word, and the frame that ends the hold draws it.
            if (MarksMove(static_cast<unsigned>(seen)) ||
                InterlockedCompareExchange(mark, static_cast<LONG>(MarkWithMove(seen)), seen) ==
                    seen)
                return;
            continue;
        }
        // Lost to another poster, whose notice goes, or to a hold, whose frame reads the
        // cursor after it.
        const LONG mine = static_cast<LONG>(PendingMarkFor(now));
        if (InterlockedCompareExchange(mark, mine, seen) != seen) return;
        // A notice that cannot go (a full queue, an owner gone) must not hold the next one back.
        HWND clock = g_shared.clock;
        const BOOL gone = clock && !onOwnerThread ? SendNotifyMessageA(clock, g_mouseMessage, 0, 0)
                                                  : PostMessageA(owner, g_mouseMessage, 0, 0);
        if (!gone) InterlockedCompareExchange(mark, 0, mine);
        return;
    }
}

void PostCursorNotice()
{
    // As in the hook: no owner recorded yet, no notice. The listener is a thread of its own.
    HWND owner = g_shared.owner;
    if (owner) PostMouseNotice(owner, false);
}

void PostKeyNotice(HWND owner)
{
    PostMessageA(owner, g_keyMessage, 0, 0);
}

void ClearPendingMark()
{
    InterlockedExchange(&g_shared.pendingMark, 0);
}

LONG HoldNotices()
{
    const LONG held = static_cast<LONG>(PendingMarkFor(GetTickCount()));
    InterlockedExchange(&g_shared.pendingMark, held);
    return held;
}

bool ReleaseNotices(LONG held)
{
    return InterlockedCompareExchange(&g_shared.pendingMark, 0, held) != held;
}
