// The listener thread of the process that shows the library's windows: it hears the
// system's cursor events, which report moves the hook never sees, and posts them as mouse
// notices. It runs only while a window is live.
#pragma once

// Starts the thread; false when it could not start, and the hook's own notices then report
// what it reaches. A thread that runs is left alone; one that ended of itself (its wait
// failed) is started again.
bool StartListener();

// Stops the thread, waits for its end. Never under the loader lock: the thread's end
// needs it.
void StopListener();
