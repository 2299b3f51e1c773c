// Our top-most windows stay above the others without a SetWindowPos at every change: Wine
// carries out each one in full (a server round trip, the X window restacked), so a window
// is raised only when something has come over it.
#pragma once

#include <windows.h>

// Whether a top-most window of ours must be put on top again before it shows rect: it has
// lost its top-most style, or a visible window above it in the Z order overlaps rect.
bool MustRaiseTopMost(HWND window, const RECT* rect);
