// The global key commands, polled when the hook reports a key-down anywhere, and the
// copy of the colour under the cursor to the clipboard.
#include <windows.h>

#include "capture.h"
#include "../common/colortext.h"
#include "keyrules.h"
#include "keys.h"
#include "nbmsg.h"
#include "picker.h"
#include "resource.h"

// Room for the colour text with margin; FormatColorText writes at most kColorTextMax.
static const int kClipboardTextSize = 64;
// Another program may hold the clipboard for a moment: about 100 ms of tries in all.
static const int kClipboardTries = 5;
static const DWORD kClipboardRetryMs = 25;

// Any non-zero answer counts: the key is down now, or was pressed since the last poll.
static bool IsPressed(int virtualKey)
{
    return GetAsyncKeyState(virtualKey) != 0;
}

// Every key is read on every notice, so that a press seen once is not counted again
// by a later notice through the "pressed since" bit.
static KeyState PollKeys()
{
    KeyState keys;
    keys.shift = IsPressed(VK_SHIFT);
    keys.ctrl = IsPressed(VK_CONTROL);
    keys.up = IsPressed(VK_UP);
    keys.down = IsPressed(VK_DOWN);
    keys.left = IsPressed(VK_LEFT);
    keys.right = IsPressed(VK_RIGHT);
    keys.space = IsPressed(VK_SPACE);
    keys.add = IsPressed(VK_ADD);
    keys.subtract = IsPressed(VK_SUBTRACT);
    keys.escape = IsPressed(VK_ESCAPE);
    return keys;
}

// The monitors' rectangles, gathered at every key notice: a display change, a monitor
// plugged in or removed, is never missed. More monitors than this are not looked at.
static const int kMaxMonitors = 16;
struct MonitorList {
    RECT rects[kMaxMonitors];
    int count;
};

static BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data)
{
    MonitorList* list = reinterpret_cast<MonitorList*>(data);
    if (list->count < kMaxMonitors) list->rects[list->count++] = *rect;
    return TRUE;
}

static void GatherMonitors(MonitorList* list)
{
    list->count = 0;
    EnumDisplayMonitors(NULL, NULL, AddMonitor, reinterpret_cast<LPARAM>(list));
}

// ---- the cursor moved by a key ---------------------------------------------------------
// Under Wine a move of ours can come undone for a while: the warp tells the desktop's
// program where the pointer stood before it, that program reports a move back there a few
// milliseconds later (more on a busy machine), and for about 100 ms every GetCursorPos, our
// frames' included, answers the old spot. So a move is watched until that report has come:
// then it is made again, which now starts where the pointer already is and brings back no
// earlier spot. A report comes in about 1 ms; this long covers a busy machine.
static const DWORD kLateReportMs = 500;
// The library draws an owed frame inside a message sent to a window of its own, which
// picker never retrieves: while a move is watched, a timer brings the retrievals that
// watch it, however quiet the desktop is.
static const UINT_PTR kKeyMoveTimer = 1;
static const UINT kKeyMoveTimerMs = 10;

struct KeyMove {
    bool watched;
    POINT from;
    POINT to;
    DWORD at;  // GetTickCount of the move
};
static KeyMove g_keyMove;
static UINT g_mouseNotice;

static bool SameSpot(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}

// The window under the cursor may be too busy to retrieve the move and report it, so picker
// reports it to itself: the next frame shows the new spot.
static void PutCursor(POINT to)
{
    SetCursorPos(to.x, to.y);
    if (!g_mouseNotice) g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    PostMessageA(g_app.mainWindow, g_mouseNotice, 0, 0);
}

static void MoveCursorByKey(POINT from, POINT to)
{
    if (SameSpot(from, to)) {
        // At the edge of the monitors: nothing moves, nothing comes back.
        SetCursorPos(to.x, to.y);
        return;
    }
    g_keyMove = {true, from, to, GetTickCount()};
    PutCursor(to);
    SetTimer(g_app.mainWindow, kKeyMoveTimer, kKeyMoveTimerMs, NULL);
}

static void EndKeyMoveWatch()
{
    g_keyMove.watched = false;
    KillTimer(g_app.mainWindow, kKeyMoveTimer);
}

void KeepKeyMove()
{
    if (!g_keyMove.watched) return;
    if (GetTickCount() - g_keyMove.at > kLateReportMs) {
        EndKeyMoveWatch();
        return;
    }
    POINT now;
    if (!GetCursorPos(&now) || !SameSpot(now, g_keyMove.from)) return;
    EndKeyMoveWatch();
    PutCursor(g_keyMove.to);
}

static void ChangeZoom(int delta)
{
    g_app.zoom = StepZoom(g_app.zoom, delta);
    SendZoomToMagnifier();
}

void OnKeyNotification()
{
    // A key held down repeats: the next step starts where the last one put the cursor.
    KeepKeyMove();
    POINT cursor = {0, 0};
    if (!GetCursorPos(&cursor)) return;
    MonitorList monitors;
    GatherMonitors(&monitors);
    const KeyDecision decision =
        DecideKeyCommand(PollKeys(), cursor, monitors.rects, monitors.count);
    switch (decision.command) {
    case KeyMoveCursor: MoveCursorByKey(cursor, decision.cursor); break;
    case KeyCopyColor: CopyColorToClipboard(decision.cursor); break;
    case KeyZoomIn: ChangeZoom(+1); break;
    case KeyZoomOut: ChangeZoom(-1); break;
    case KeyPause: SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_PAUSE_CAPTURE, 0); break;
    case KeyNone: break;
    }
}

// A movable block holding the text and its terminating zero, or null.
static HGLOBAL MakeTextBlock(const char* text)
{
    const int length = lstrlenA(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, length + 1);
    if (!block) return NULL;
    char* bytes = static_cast<char*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return NULL;
    }
    CopyMemory(bytes, text, length);
    bytes[length] = 0;
    GlobalUnlock(block);
    return block;
}

static BOOL OpenClipboardPatiently(HWND owner)
{
    for (int attempt = 1;; ++attempt) {
        if (OpenClipboard(owner)) return TRUE;
        if (attempt == kClipboardTries) return FALSE;
        Sleep(kClipboardRetryMs);
    }
}

// The block is made before the clipboard is touched, so a failed allocation leaves the
// user's clipboard as it was instead of emptying it.
void CopyColorToClipboard(POINT point)
{
    HDC screen = GetDC(NULL);
    const COLORREF colour = GetPixel(screen, point.x, point.y);
    ReleaseDC(NULL, screen);
    // A pixel that could not be read would be copied as white.
    if (colour == CLR_INVALID) return;

    char text[kClipboardTextSize];
    FormatColorText(text, colour, g_app.rgbFormat);
    HGLOBAL block = MakeTextBlock(text);
    if (!block) return;

    if (!OpenClipboardPatiently(g_app.mainWindow)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // Once accepted the block belongs to the system; a refused one is still ours.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
}
