// Our windows are never activated: an activation would take the keyboard from the user's
// program (and under Wine load COM for the input context, megabytes).
#pragma once

#include <windows.h>

// Marks a window of ours as one that is never activated, from the thread that owns it:
// WS_EX_NOACTIVATE for the system, and a refusal of every activation of it on that thread.
void KeepInactive(HWND window);
