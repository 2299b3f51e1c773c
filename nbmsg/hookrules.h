// Rules of the hook library's exports that need no Win32 call. Pure.
#pragma once

#include "../common/wintypes.h"

// The run flags: index 0 the snapper window, 1 the magnifier window.
const int kRunFlagCount = 2;

// SetRunApp accepts index 0 and 1 only; negative values and 2 and more are refused.
inline bool IsRunFlagIndex(int index)
{
    return index >= 0 && index < kRunFlagCount;
}

// Notification to post for a retrieved message.
enum HookNotice { NoticeNone, NoticeMouse, NoticeKey };

// WM_MOUSEMOVE and WM_NCMOUSEMOVE give NoticeMouse, WM_KEYDOWN NoticeKey, all else none.
inline HookNotice NoticeForMessage(unsigned message)
{
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) return NoticeMouse;
    if (message == WM_KEYDOWN) return NoticeKey;
    return NoticeNone;
}

// Whether a retrieval may refresh or hide the library's windows: only on the thread that
// made them (windowThread, 0 in a process that made none), and only for that thread's own
// messages: no window, or a window of that thread. Elsewhere the hook only posts, which
// keeps every thread it serves for another program (on 64-bit Windows, the one that
// installed it) from ever drawing a frame.
inline bool RefreshesWindows(unsigned windowThread, unsigned currentThread, bool hasWindow,
                             unsigned messageWindowThread)
{
    if (windowThread == 0 || currentThread != windowThread) return false;
    return !hasWindow || messageWindowThread == windowThread;
}

// OBJID_CURSOR: the object of the location events the system raises for the cursor.
const long kCursorObjectId = -9;

// Whether a location event is the cursor's. The object alone tells: the system raises the
// cursor's events with no window (Wine, which raises none of its own, with the desktop
// window), and every other event, a window's or the caret's, names another object.
inline bool IsCursorEvent(long objectId)
{
    return objectId == kCursorObjectId;
}

// Longest time a flood of notices may keep the live window from drawing.
const unsigned kFloodFrameGapMs = 50;

// A notice retrieved while more posted messages wait skips its frame, so a flood drains
// instead of piling up behind frames; the next retrieval draws it, and the last notice of
// a burst always draws. A flood that never lets the queue empty still gets a frame every
// kFloodFrameGapMs. Every other message draws as before.
inline bool DrawsFrame(bool isNotice, bool moreWaiting, unsigned msSinceLastFrame)
{
    return !isNotice || !moreWaiting || msSinceLastFrame >= kFloodFrameGapMs;
}

// Longest time between the two reports of one cursor move.
const unsigned kRepeatedMoveMs = 50;

// Where the system raises cursor events, most moves are reported twice, by the cursor
// event and by the hook in the program under the cursor, in either order and usually a
// few milliseconds apart: often too far apart for the second to find the first still
// queued. A mouse notice repeats the move that the live window showed last when the
// cursor is still where that frame found it, soon after it, while cursor events come in;
// it draws no frame. Where no cursor event comes (Wine raises none), or the cursor has
// moved on, every notice draws as before.
inline bool RepeatsShownMove(bool isMouseNotice, bool sameSpot, unsigned msSinceShown,
                             bool cursorEventSeen, unsigned msSinceCursorEvent)
{
    return isMouseNotice && sameSpot && cursorEventSeen && msSinceShown < kRepeatedMoveMs &&
           msSinceCursorEvent < kRepeatedMoveMs;
}
