// Rules of the hook library's exports that need no Win32 call. Pure.
#pragma once

// The run flags: index 0 the snapper window, 1 the magnifier window.
const int kRunFlagCount = 2;

// SetRunApp accepts index 0 and 1 only; negative values and 2 and more are refused.
inline bool IsRunFlagIndex(int index) { return index >= 0 && index < kRunFlagCount; }

// Notification to post for a retrieved message.
enum HookNotice { NoticeNone, NoticeMouse, NoticeKey };

// WM_MOUSEMOVE and WM_NCMOUSEMOVE give NoticeMouse, WM_KEYDOWN NoticeKey, all else none.
inline HookNotice NoticeForMessage(unsigned message)
{
    if (message == 0x0200 || message == 0x00A0) return NoticeMouse;
    if (message == 0x0100) return NoticeKey;
    return NoticeNone;
}
