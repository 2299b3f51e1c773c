// Whether a top-most window of ours still stands above everything over its rectangle.
#include "topmost.h"

// Above our window stand no windows, or a few hidden ones, so this is a call or two (under
// Wine a server request each, on Windows a read of the shared window list), against the
// whole SetWindowPos that raising the window costs. Past a bound it counts as covered: the
// window is raised rather than the walk go on.
static bool IsCoveredFromAbove(HWND window, const RECT* rect)
{
    const int kMaxAbove = 256;
    HWND above = GetWindow(window, GW_HWNDPREV);
    for (int i = 0; above; ++i, above = GetWindow(above, GW_HWNDPREV)) {
        if (i == kMaxAbove) return true;
        RECT rc, overlap;
        if (IsWindowVisible(above) && GetWindowRect(above, &rc) &&
            IntersectRect(&overlap, &rc, rect))
            return true;
    }
    return false;
}

bool MustRaiseTopMost(HWND window, const RECT* rect)
{
    // Another program may have ordered it among the ordinary windows.
    if (!(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) return true;
    return IsCoveredFromAbove(window, rect);
}
