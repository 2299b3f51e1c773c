// Program-wide state of picker, one copy, touched by the main thread only.
#pragma once

#include <windows.h>

#include "../common/colortext.h"
#include "moderules.h"

struct PickerState {
    // What the user controls; these initial values are the defaults.
    int captureMode = ShowMagnifier;  // CaptureMode; stored values may lie outside 0..2
    int rgbFormat = RgbHash;          // RgbFormat; any value but 0 and 2 reads as decimal
    int keepLastSetting = 1;
    int zoom = 2;  // unbounded here; the magnifier clamps what it is sent
    int showCursor = 0;

    HINSTANCE instance = NULL;
    HWND mainWindow = NULL;
    HMENU menu = NULL;            // IDR_TRAYMENU, loaded once, kept for the run
    HWND snapperWindow = NULL;    // found once at start-up
    HWND magnifierWindow = NULL;  // found once at start-up
    int screenWidth = 0;          // primary screen: at start-up and on each display change
    int screenHeight = 0;
    HCURSOR linkCursor = NULL;  // IDC_LINK_HAND
};

extern PickerState g_app;
