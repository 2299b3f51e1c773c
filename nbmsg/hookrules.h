// Rules of the hook library's exports that need no Win32 call. Pure.
#pragma once

#include "wintypes.h"

// The run flags: index 0 the snapper window, 1 the magnifier window.
const int kRunFlagCount = 2;

// SetRunApp accepts index 0 and 1 only; negative values and 2 and more are refused.
inline bool IsRunFlagIndex(int index) { return index >= 0 && index < kRunFlagCount; }

// Notification to post for a retrieved message.
enum HookNotice { NoticeNone, NoticeMouse, NoticeKey };

// WM_MOUSEMOVE and WM_NCMOUSEMOVE give NoticeMouse, WM_KEYDOWN NoticeKey, all else none.
inline HookNotice NoticeForMessage(unsigned message)
{
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) return NoticeMouse;
    if (message == WM_KEYDOWN) return NoticeKey;
    return NoticeNone;
}
