// The listener thread of the process that shows the library's windows: it hears the
// system's cursor events and waits for the frame timer, so that the window thread sleeps
// until a frame is due. It runs only while a window is live.
#pragma once

#include <windows.h>

// Starts the thread for the windows of windowThread; false when it could not start, and
// the windows then draw on retrieved messages alone. Nothing happens while one runs.
bool StartListener(DWORD windowThread);

// Stops the thread through its stop event, waits for its end and drops the timer. Never
// under the loader lock: the thread's end needs it.
void StopListener();

// Wakes the window thread at due (a time of the frame clock, now being now) with a WM_NULL
// of its own; kNoFrameDue wakes it never. precise asks for the timer's finest resolution
// (an owed frame; the settle frame needs none). A wake armed for that time and not yet
// fired is left as it is.
void WakeWindowThreadAt(long long due, long long now, bool precise);

// Provided by the hook core: the mouse notice of a cursor event, posted under the same
// pending mark as the hook's own.
void PostCursorNotice();
