// The global key commands, polled when the hook reports a key-down anywhere.
#pragma once

#include <windows.h>

void OnKeyNotification();
// Called for every message the main thread retrieves, after the frame it may draw: makes
// a move of the keys again when the system has put the spot before it back.
void KeepKeyMove();
void CopyColorToClipboard(POINT point);
