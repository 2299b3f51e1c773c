// What picker needs from the hook library: the three exports, the names of the two
// notification messages and the windows to find (names.h), and the control command ids.
#pragma once

#include <windows.h>

#include "../common/names.h"

// Exported by the names in nbmsg.def; plain C calling convention, so no decoration.
// Imported only by the library's users, who get NBMSG_IMPORTS from linking nbmsg; the
// library's own sources declare them plain, with or without the build's flags.
#ifdef NBMSG_IMPORTS
#define NBMSG_API extern "C" __declspec(dllimport)
#else
#define NBMSG_API extern "C"
#endif

// Installs the system-wide hook reporting to owner; 0 when an owner is recorded already,
// owner is null, or the hook could not be installed.
NBMSG_API int setMyHook(HWND owner);
// Removes the hook installed for owner, hides both windows and clears both run flags.
NBMSG_API int clearMyHook(HWND owner);
// Run flag index 0 (snapper) or 1 (magnifier): non-zero makes that window live.
NBMSG_API int SetRunApp(int index, int value);

// Control commands, sent as WM_COMMAND with the id in the low word of wParam and the
// value in lParam.
#define CMD_SNAPPER_FORMAT 1025
#define CMD_MAGNIFIER_FORMAT 1026
#define CMD_SNAPPER_HIDE 1027
#define CMD_MAGNIFIER_ZOOM 1028
#define CMD_MAGNIFIER_SHOW_CURSOR 1029

// Run flag indexes.
#define RUN_SNAPPER 0
#define RUN_MAGNIFIER 1
