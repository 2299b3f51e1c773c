// Resource ids of the hook library.
#pragma once

#define IDD_MAGNIFIER 100

#define IDC_MAG_SWATCH 1000
#define IDC_MAG_RGB 1001
#define IDC_MAG_XY 1002
#define IDC_MAG_VIEW 1003
#define IDC_MAG_ZOOM 1004
#define IDC_MAG_HLS 1005

#define IDC_STATIC_ITEM -1
