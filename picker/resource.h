// Resource, menu and control ids of picker.
#pragma once

#define IDI_APP 107
#define IDI_APP_SMALL 108
#define IDI_PAUSED 134
#define IDR_TRAYMENU 129
#define IDD_ABOUT 103
#define IDC_LINK_HAND 135

// Tray menu commands.
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDM_RGB_HEX 500
#define IDM_RGB_DECIMAL 501
#define IDM_RGB_HASH 502
#define IDM_CAPTURE_COLOR 550
#define IDM_SHOW_MAGNIFIER 551
#define IDM_PAUSE_CAPTURE 552
#define IDM_KEEP_LAST_SETTING 32776
#define IDM_SHOW_CURSOR 32779

// About dialog controls.
#define IDC_ABOUT_ICON 2
#define IDC_ABOUT_EMAIL 1000
#define IDC_ABOUT_WEB 1001
#define IDC_STATIC_ITEM -1
