// Decides the global key command from the polled keys and keeps the cursor on the
// monitors. Pure.
#include "keyrules.h"

#include <climits>
#include <cstdint>

static bool IsOnSomeMonitor(POINT pt, const RECT* monitors, int count)
{
    for (int i = 0; i < count; ++i) {
        const RECT& m = monitors[i];
        if (m.left <= pt.x && pt.x < m.right && m.top <= pt.y && pt.y < m.bottom) return true;
    }
    return false;
}

// One pixel in the direction (dx, dy) when that pixel exists and lies on a monitor.
static POINT Step(POINT from, int dx, int dy, const RECT* monitors, int count)
{
    const int64_t x = int64_t{from.x} + dx;
    const int64_t y = int64_t{from.y} + dy;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return from;
    const POINT to = {static_cast<LONG>(x), static_cast<LONG>(y)};
    return IsOnSomeMonitor(to, monitors, count) ? to : from;
}

KeyDecision DecideKeyCommand(const KeyState& keys, POINT cursor, const RECT* monitors, int count)
{
    KeyDecision d{KeyNone, cursor};
    if (keys.shift) {
        if (keys.up) {
            d.cursor = Step(cursor, 0, -1, monitors, count);
            d.command = KeyMoveCursor;
        } else if (keys.down) {
            d.cursor = Step(cursor, 0, +1, monitors, count);
            d.command = KeyMoveCursor;
        } else if (keys.left) {
            d.cursor = Step(cursor, -1, 0, monitors, count);
            d.command = KeyMoveCursor;
        } else if (keys.right) {
            d.cursor = Step(cursor, +1, 0, monitors, count);
            d.command = KeyMoveCursor;
        } else if (keys.space) {
            d.command = KeyCopyColor;
        }
        // Shift is held: Ctrl and Esc are not looked at.
    } else if (keys.ctrl) {
        if (keys.add)
            d.command = KeyZoomIn;
        else if (keys.subtract)
            d.command = KeyZoomOut;
        // Ctrl is held: Esc is not looked at.
    } else if (keys.escape) {
        d.command = KeyPause;
    }
    return d;
}

int StepZoom(int zoom, int delta)
{
    const int64_t next = int64_t{zoom} + delta;
    if (next > INT_MAX) return INT_MAX;
    if (next < INT_MIN) return INT_MIN;
    return static_cast<int>(next);
}
