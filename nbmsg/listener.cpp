// The listener thread: the system's cursor events, heard by a plain message loop, so that
// no program's hook call ever waits behind them and each event costs one wake-up.
#include "listener.h"

#include <windows.h>

#include "hookrules.h"
#include "shared.h"

// Per process; only the process that shows the windows starts the thread, from the window
// thread.
static HANDLE g_thread;
static DWORD g_threadId;
static HMODULE g_pinned;  // the library, held for the thread while it runs

static void CALLBACK CursorEventProc(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD)
{
    // The system reports every cursor move, over whatever window, also where the hook never
    // runs: a program that retrieves no messages, an elevated program, a Store app. It also
    // reports every window and caret move of the session: for those, one comparison.
    if (IsCursorEvent(idObject)) PostCursorNotice();
}

static DWORD WINAPI ListenerMain(LPVOID ready)
{
    MSG msg;
    // The queue the events come through, and the WM_QUIT that ends the loop, made before
    // anyone may post to it.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    // Without the events the hook still reports everything it reaches.
    HWINEVENTHOOK events = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE,
                                           NULL, CursorEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
    SetEvent(static_cast<HANDLE>(ready));
    // The out-of-context events arrive while the thread retrieves its messages. WM_QUIT
    // ends the loop, and so does a retrieval that fails: StartListener then starts a new
    // thread when a window next goes live.
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    if (events) UnhookWinEvent(events);
    // Drops the reference that StartListener took, after the last of our code has run.
    FreeLibraryAndExitThread(g_pinned, 0);
    return 0;
}

static void CloseEndedListener()
{
    if (g_thread && WaitForSingleObject(g_thread, 0) == WAIT_OBJECT_0) {
        CloseHandle(g_thread);
        g_thread = NULL;
    }
}

bool StartListener()
{
    CloseEndedListener();
    if (g_thread) return true;
    // The thread runs our code: the library stays mapped until the thread has ended.
    HMODULE pinned = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&ListenerMain), &pinned))
        return false;
    g_pinned = pinned;
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD id = 0;
    HANDLE thread = ready ? CreateThread(NULL, 0, ListenerMain, ready, 0, &id) : NULL;
    if (thread) {
        HANDLE either[2] = {ready, thread};
        WaitForMultipleObjects(2, either, FALSE, INFINITE);
    } else {
        FreeLibrary(pinned);
    }
    if (ready) CloseHandle(ready);
    g_thread = thread;
    g_threadId = id;
    return thread != NULL;
}

void StopListener()
{
    if (!g_thread) return;
    // Its queue holds nothing but the events it takes in at once, so the post goes; were it
    // ever full, the post is made again until it goes or the thread has ended.
    while (!PostThreadMessageA(g_threadId, WM_QUIT, 0, 0) &&
           WaitForSingleObject(g_thread, 1) == WAIT_TIMEOUT) {
    }
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = NULL;
}
