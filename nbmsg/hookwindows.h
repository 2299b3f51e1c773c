// The library's two windows as the hook core sees them: created at process attach,
// refreshed while live, hidden while idle. Every operation does nothing in a process
// that created none: one that does not link the library. A frame reads the cursor once
// and passes it to the live window's update, so what it draws is the spot it read.
#pragma once

#include <windows.h>

BOOL CreateSnapperWindow(HINSTANCE instance);  // hidden
void UpdateSnapper(POINT cursor);
void HideSnapper();

int CreateMagnifier(HINSTANCE instance, int show);
void UpdateMagnifier(POINT cursor);
void ShowMagnifierWindow(int show);
