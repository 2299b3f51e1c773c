// Our windows are never activated: an activation would take the keyboard from the user's
// program (and under Wine load COM for the input context, megabytes).
#pragma once

#include <windows.h>

// Marks a window of ours as one that is never activated, from the thread that owns it:
// WS_EX_NOACTIVATE, and from then on a refusal on that thread of every activation of a
// window of it that carries the style. Picker's main window, made on the same thread,
// is refused through its style alone.
void KeepInactive(HWND window);
