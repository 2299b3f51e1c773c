// The global key commands decided from the polled keyboard state. Pure.
#pragma once

#include "../common/wintypes.h"

// Keys as polled: true when GetAsyncKeyState gave any non-zero value.
struct KeyState {
    bool shift, ctrl;
    bool up, down, left, right, space;
    bool add, subtract;  // the keypad's plus and minus
    bool escape;
};

enum KeyCommand { KeyNone, KeyMoveCursor, KeyCopyColor, KeyZoomIn, KeyZoomOut, KeyPause };

struct KeyDecision {
    KeyCommand command;
    // KeyMoveCursor: where the cursor goes (unchanged at a bound, yet still set);
    // any other command: the polled position (the pixel KeyCopyColor copies).
    POINT cursor;
};

// First match wins: Shift with Up, Down, Left, Right, Space; then Ctrl with keypad plus
// or minus; then Esc alone. An arrow moves the cursor one pixel when that pixel lies on
// one of the monitors (count rectangles, right and bottom edges outside), so it crosses
// from one monitor to the next and never enters a gap between them.
KeyDecision DecideKeyCommand(const KeyState& keys, POINT cursor, const RECT* monitors, int count);

// The zoom value after one zoom key (delta +1 or -1); saturates at the ends of int.
int StepZoom(int zoom, int delta);
