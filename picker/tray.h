// The tray icon and its menu.
#pragma once

#include <windows.h>

// The tray icon's callback message.
#define WM_TRAYNOTIFY (WM_APP + 0x6F)

void SetTrayIcon(int iconId, const char* tip, BOOL visible);
// Adds the icon again in its current look, after the taskbar was created anew.
void RestoreTrayIcon();
// The WM_TRAYNOTIFY branch of the main window; always 0.
LRESULT OnTrayNotify(LPARAM mouseMessage);
