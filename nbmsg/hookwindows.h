// The library's two windows as the hook core sees them: created at process attach,
// refreshed while live, hidden while idle. Every operation does nothing in a process
// that created none: one that does not link the library.
#pragma once

#include <windows.h>

BOOL CreateSnapperWindow(HINSTANCE instance, BOOL show);
void UpdateSnapper();
void ShowSnapper(BOOL show);

int CreateMagnifier(HINSTANCE instance, int show);
void UpdateMagnifier();
void ShowMagnifierWindow(int show);
