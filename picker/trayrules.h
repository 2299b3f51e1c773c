// Tray icon and menu rules that need no Win32 call: the taskbar edge, where the menu
// opens, the tip text and whether a request adds, modifies or deletes. Pure.
#pragma once

#include "../common/textcopy.h"
#include "../common/wintypes.h"
#ifdef _WIN32
// NIM_* and ABE_*: WIN32_LEAN_AND_MEAN keeps <shellapi.h> out of <windows.h>.
#include <shellapi.h>
#endif

// The shell's tip field holds 64 bytes: 63 characters and the terminator.
const int kTipSize = 64;

// Screen edge of the taskbar (ABE_LEFT 0, ABE_TOP 1, ABE_RIGHT 2, ABE_BOTTOM 3) from the
// primary screen's size and the work area, tested bottom, top, left, right; a work area
// covering the screen, or none (null), gives bottom.
int TaskbarEdge(int screenWidth, int screenHeight, const RECT* workArea);

// TrackPopupMenuEx alignment for an edge: left 0x20, top 0x08, anything else 0x28.
UINT MenuFlagsForEdge(int edge);

// Copies at most 63 characters of tip (none: empty) into a kTipSize buffer, terminated.
inline void CopyTipText(char* dest, const char* tip)
{
    CopyBounded(dest, tip, kTipSize);
}

// What one icon request does: the very first request adds (or sends nothing when it
// hides), later ones modify a visible icon or delete it.
enum TrayRequest {
    TrayNone = -1,
    TrayAdd = NIM_ADD,
    TrayModify = NIM_MODIFY,
    TrayDelete = NIM_DELETE
};
TrayRequest TrayRequestFor(bool iconAdded, bool visible);
