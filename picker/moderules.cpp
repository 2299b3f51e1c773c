// Run flags of the hook library's two windows for each capture mode. Pure.
#include "moderules.h"

RunFlags RunFlagsForMode(int mode)
{
    switch (mode) {
    case CaptureColor: return {1, 0};
    case ShowMagnifier: return {0, 1};
    default:
        // Paused, and any stored value out of range: the hook library refuses such an
        // index, so no window is live.
        return {0, 0};
    }
}
