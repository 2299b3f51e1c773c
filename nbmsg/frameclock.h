// The frame clock of the thread that shows the library's windows: which windows are live,
// when a frame is drawn, and the wake that draws a frame owed or the settle frame. Fed by
// two inputs alone: the notices that thread removes from its queue, and its own wake.
#pragma once

#include <windows.h>

// At process attach, on the thread that made the windows: the clock's own window there,
// which the wake reaches. Without it the clock draws nothing and starts no thread.
void CreateFrameClock(HINSTANCE instance);
// The clock's window, which takes the owner's mouse notices, when owner is a window of the
// clock's thread; else NULL.
HWND ClockWindowFor(HWND owner);

// The run flags. Making a window live makes the clock's timer and starts the cursor-event
// listener (and starts again one that ended of itself); making the last one idle puts both
// away. Never under the loader lock.
void SetRunFlag(int index, int value);
int RunFlag(int index);
// At the end of the process: the flags dropped, no thread waited for.
void DropRunFlags();

// The thread that waits for the clock's timer (the hook's thread): it starts and ends
// waiting, takes up the timer to wait for each time round its loop (NULL: none now; a
// message to it means the timer changed), and reports it fired.
void ClockWaiterStarts();
HANDLE ClockTimerToWait();
void ClockTimerFired();
void ClockWaiterEnds();

// Every message of the windows' thread, retrieved or a notice sent to the clock's window,
// hides the windows that are not live.
void HideIdleWindows();
// A notice removed from the queue of the windows' thread (retrieved), or sent to the clock's
// window: a frame now, or one owed until the refresh period is over.
void ClockOnReport(bool retrieved);
