// What the frame clock's tests share: a window of two halves on a thread of its own, whose
// thread can be held and whose left half can change colour or turn to a hover colour at the
// next move; a cursor event raised as the system raises one; and the magnifier's swatch as
// the screen shows it.
#pragma once

#include "e2e.h"

#include "../../nbmsg/resource.h"

#include <string>

static const COLORREF kLeft = RGB(200, 60, 30);
static const COLORREF kRight = RGB(40, 90, 210);
static const COLORREF kHover = RGB(230, 200, 40);
static const RECT kArea = {300, 150, 700, 450};  // left half kLeft, right half kRight
static const POINT kOnLeft = {400, 300}, kOnRight = {600, 350};

static inline double NowMs()
{
    LARGE_INTEGER now, rate;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&rate);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(rate.QuadPart);
}

static inline std::string HashText(COLORREF c)
{
    char text[16];
    wsprintfA(text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// ---- the area: a window of two halves on a thread of its own ---------------------------
// Its thread can be held, so that the moves the cursor makes over it wait in its queue; it
// can answer the next move by turning its left half to kHover (a hover highlight), at once
// or a while after.
static HWND g_area;
static HANDLE g_go;     // set: the thread retrieves messages
static HANDLE g_held;   // set by the thread while it waits at the gate
static HANDLE g_knock;  // wakes the thread to look at the gate
static volatile COLORREF g_leftColour = kLeft;
static volatile LONG g_hoverAfterMs = -1;  // the next move turns the left half after this long
static const UINT kSetLeft = WM_APP + 1;   // wParam: the colour
static const UINT_PTR kHoverTimer = 1;

static inline void PaintArea(HWND window)
{
    HDC dc = GetDC(window);
    RECT rc;
    GetClientRect(window, &rc);
    FillHalves(dc, rc, g_leftColour, kRight);
    ReleaseDC(window, dc);
}

static LRESULT CALLBACK AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        PaintArea(window);
        return 0;
    }
    case WM_MOUSEMOVE: {
        const LONG after = InterlockedExchange(&g_hoverAfterMs, -1);
        if (after == 0) {
            g_leftColour = kHover;
            PaintArea(window);
        } else if (after > 0) {
            SetTimer(window, kHoverTimer, static_cast<UINT>(after), NULL);
        }
        return 0;
    }
    case WM_TIMER:
        KillTimer(window, kHoverTimer);
        g_leftColour = kHover;
        PaintArea(window);
        return 0;
    case kSetLeft:
        g_leftColour = static_cast<COLORREF>(wParam);
        PaintArea(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static DWORD WINAPI AreaThreadMain(LPVOID ready)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AreaProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "E2EClockArea";
    RegisterClassA(&wc);
    g_area = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, "",
                             WS_POPUP | WS_VISIBLE, kArea.left, kArea.top, kArea.right - kArea.left,
                             kArea.bottom - kArea.top, NULL, NULL, wc.hInstance, NULL);
    UpdateWindow(g_area);
    SetEvent(static_cast<HANDLE>(ready));
    for (;;) {
        if (WaitForSingleObject(g_go, 0) != WAIT_OBJECT_0) {
            SetEvent(g_held);
            WaitForSingleObject(g_go, INFINITE);
            ResetEvent(g_held);
        }
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &g_knock, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0 + 1) continue;
        MSG msg;
        while (WaitForSingleObject(g_go, 0) == WAIT_OBJECT_0 &&
               PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                DestroyWindow(g_area);
                return 0;
            }
            DispatchMessageA(&msg);
        }
    }
}

static inline HANDLE StartArea()
{
    g_go = CreateEventA(NULL, TRUE, TRUE, NULL);
    g_held = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_knock = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, AreaThreadMain, ready, 0, NULL);
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
    return thread;
}

// The area's thread stops retrieving messages; true once it waits at its gate.
static inline bool HoldArea()
{
    ResetEvent(g_go);
    SetEvent(g_knock);
    return WaitForSingleObject(g_held, 3000) == WAIT_OBJECT_0;
}

static inline void ReleaseArea()
{
    SetEvent(g_go);
}

static inline void SetLeftColour(COLORREF colour)
{
    PostMessageA(g_area, kSetLeft, colour, 0);
}

// ---- the system's part ------------------------------------------------------------------
static DWORD WINAPI RaiseCursorEventMain(LPVOID)
{
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, GetDesktopWindow(), OBJID_CURSOR, CHILDID_SELF);
    return 0;
}

// Wine raises no cursor event of its own; it delivers one raised from a thread started
// for it, as the system raises it for every move.
static inline void RaiseCursorEvent()
{
    HANDLE thread = CreateThread(NULL, 0, RaiseCursorEventMain, NULL, 0, NULL);
    if (thread) WaitForSingleObject(thread, 5000);
    if (thread) CloseHandle(thread);
}

// ---- what picker shows ------------------------------------------------------------------
// From the screen: a message sent to picker would wake its thread into a frame.
static inline bool SwatchShows(const Picker& p, COLORREF colour)
{
    const Shot swatch = GrabControl(GetDlgItem(p.magnifier, IDC_MAG_SWATCH));
    return swatch.w > 0 && swatch.At(swatch.w / 2, swatch.h / 2) == colour;
}

static inline COLORREF SwatchColour(const Picker& p)
{
    const Shot swatch = GrabControl(GetDlgItem(p.magnifier, IDC_MAG_SWATCH));
    return swatch.w > 0 ? swatch.At(swatch.w / 2, swatch.h / 2) : CLR_INVALID;
}

// Waits up to timeoutMs, reading the screen only (no message to picker, no input).
static inline bool SwatchShowsWithin(const Picker& p, COLORREF colour, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (SwatchShows(p, colour)) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        PumpFor(10);
    }
}

// The magnifier showing the left half at the spot, everything after it drawn.
static inline bool Settle(const Picker& p, POINT at)
{
    SetLeftColour(kLeft);
    if (!PlaceCursor(at.x, at.y)) return false;
    const bool shown = NudgeUntil(g_area, [&] { return SwatchShows(p, kLeft); });
    PumpFor(400);
    return shown;
}
