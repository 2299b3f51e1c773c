// The probe's reports with the time each was posted, for the programs that time picker's
// frames and notices: the probe's listener (a window of this thread) keeps counting, and
// its reports are also kept with their times once MarkProbeReports is called.
#pragma once

#include "e2e.h"

#include <vector>

// Each report of the probe as it was posted: in picker's process, at the retrieval (or the
// clock's wake) that drew the frame or took the notice, so the times do not depend on when this
// thread got to them (GetMessageTime is the time of the post, in ms of GetTickCount).
struct ProbeMark {
    UINT kind;  // WM_PROBE_FRAME or WM_PROBE_MOUSE
    LONG postedAt;
};
static std::vector<ProbeMark> g_marks;
static WNDPROC g_listenerProc;

static LRESULT CALLBACK MarkingListener(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PROBE_FRAME || message == WM_PROBE_MOUSE)
        g_marks.push_back(ProbeMark{message, GetMessageTime()});
    return CallWindowProcA(g_listenerProc, window, message, wParam, lParam);
}

static BOOL CALLBACK FindProbeListener(HWND window, LPARAM found)
{
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof(cls));
    if (lstrcmpA(cls, "E2EProbeListener") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The probe's listener (a window of this thread) keeps counting; its reports are also kept
// with their times from now on.
static bool MarkProbeReports()
{
    HWND listener = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindProbeListener, reinterpret_cast<LPARAM>(&listener));
    if (!listener) return false;
    g_listenerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(listener, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MarkingListener)));
    return g_listenerProc != NULL;
}

static void ResetProbeMarks()
{
    ProbeReset();
    g_marks.clear();
}
