// Decides the global key command from the polled keys and keeps the cursor on the
// primary screen. Pure.
#include "keyrules.h"

#include <climits>
#include <cstdint>

KeyDecision DecideKeyCommand(const KeyState& keys, POINT cursor, int screenWidth, int screenHeight)
{
    KeyDecision d{KeyNone, cursor};
    if (keys.shift) {
        // Bounds in 64-bit: the screen size minus one must not overflow at INT_MIN.
        const int64_t lastRow = int64_t{screenHeight} - 1;
        const int64_t lastColumn = int64_t{screenWidth} - 1;
        if (keys.up) {
            if (cursor.y >= 1) --d.cursor.y;
            d.command = KeyMoveCursor;
        } else if (keys.down) {
            if (cursor.y < lastRow) ++d.cursor.y;
            d.command = KeyMoveCursor;
        } else if (keys.left) {
            if (cursor.x >= 1) --d.cursor.x;
            d.command = KeyMoveCursor;
        } else if (keys.right) {
            if (cursor.x < lastColumn) ++d.cursor.x;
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
