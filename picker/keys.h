// The global key commands, polled when the hook reports a key-down anywhere.
#pragma once

#include <windows.h>

void OnKeyNotification();
void CopyColorToClipboard(POINT point);
