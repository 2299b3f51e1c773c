// Capture modes and what the hook library is told for each. Pure.
#pragma once

enum CaptureMode { CaptureColor = 0, ShowMagnifier = 1, Paused = 2 };

// Run flags of the two windows (index 0 snapper, 1 magnifier) for a mode. A stored
// mode other than 0, 1 and 2 counts as capturing, with neither window live.
struct RunFlags {
    int snapper;
    int magnifier;
};
RunFlags RunFlagsForMode(int mode);

// Every mode but Paused keeps the hook installed.
inline bool IsCapturing(int mode)
{
    return mode != Paused;
}
