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

// ---- the frame clock ----------------------------------------------------------------
// Times are microseconds of one steady clock (the performance counter on Windows).

// About this long after the last report one more frame is drawn, so that a hover fade or
// another short animation in answer to the last move ends on its final colour. A frame
// up to kSettleEarlyUs sooner counts as that frame: timers are never exact.
const long long kSettleUs = 250000;
const long long kSettleEarlyUs = 10000;

// No frame is due.
const long long kNoFrameDue = -1;

// What the window thread knows of its frames; all zero before the first.
struct FrameClock {
    bool framed;          // a frame has been drawn
    long long lastFrame;  // when the last frame started
    bool owed;            // a report came within a period of it: one frame follows
    bool settling;        // a report came since the settle frame
    long long lastReport;
    bool streaming;  // the wake drew an owed frame: the next report is likely in a period
};

// The clock is fed by two inputs alone: a report (a notice the window thread removed from
// its queue) and its own wake. Peeks, paints and whatever else the thread retrieves owe
// nothing: a loop that peeks before it removes would otherwise draw for the peek and owe a
// frame for the removal, at every wake, for as long as it ran.

// A frame may start at now when the last started at least one period ago (or there was none).
inline bool DrawsFrameNow(const FrameClock& clock, long long now, long long period)
{
    return !clock.framed || now - clock.lastFrame >= period;
}

// A frame starts at now; it is the settle frame when it comes (nearly) kSettleUs after the
// last report.
inline void StartFrame(FrameClock* clock, long long now)
{
    clock->framed = true;
    clock->lastFrame = now;
    clock->owed = false;
    if (clock->settling && now - clock->lastReport >= kSettleUs - kSettleEarlyUs)
        clock->settling = false;
}

// A report at now: a frame at once when a period has passed since the last, else one owed,
// drawn when the period is over. Gives whether it draws now.
inline bool ClockReport(FrameClock* clock, long long now, long long period)
{
    clock->settling = true;
    clock->lastReport = now;
    if (!DrawsFrameNow(*clock, now, period)) {
        clock->owed = true;
        return false;
    }
    StartFrame(clock, now);
    return true;
}

// The clock's own wake at now: the owed frame once its period is over, the settle frame
// from kSettleEarlyUs before its time (timers are never exact), never two frames within a
// period. A wake before its time draws nothing and is armed again.
inline bool ClockWake(FrameClock* clock, long long now, long long period)
{
    if (!DrawsFrameNow(*clock, now, period)) return false;
    clock->streaming = clock->owed;
    if (!clock->owed && (!clock->settling || now - clock->lastReport < kSettleUs - kSettleEarlyUs))
        return false;
    StartFrame(clock, now);
    return true;
}

// When the window thread is next woken: for the owed frame a period after the last frame,
// and so while a stream of reports goes on, when its next owed frame would be due, so that
// the report that owes it finds the wake armed for it already (a wake that then finds
// nothing owed ends the stream); else for the settle frame, kSettleUs after the last report
// and never within a period of the last frame; else kNoFrameDue, and nothing wakes it.
inline long long NextFrameDue(const FrameClock& clock, long long period)
{
    if (clock.owed || clock.streaming) return clock.lastFrame + period;
    if (!clock.settling) return kNoFrameDue;
    const long long settle = clock.lastReport + kSettleUs;
    const long long next = clock.lastFrame + period;
    return settle > next ? settle : next;
}

// Whether the wake, armed for armedDue (kNoFrameDue: not armed, or fired), is armed again
// for due: only for a sooner time. One armed for a time before due fires early, draws
// nothing and is armed again then; so the settle frame's time, which moves on with every
// report, costs one arming a stream rather than one a frame.
inline bool RearmsWake(long long armedDue, long long due)
{
    if (due == kNoFrameDue) return false;
    return armedDue == kNoFrameDue || due < armedDue;
}

// Where the wake is only exact with the system's timer resolution raised (the timer without
// high resolution), it is raised at a stream's first owed frame and kept until its settle
// frame, rather than raised and dropped at every frame (each change is system-wide before
// Windows 10 2004).
inline bool KeepsFineTimer(const FrameClock& clock, bool raised)
{
    return clock.owed || (raised && clock.settling);
}

// ---- the display's period ----------------------------------------------------------------
const long long kDefaultPeriodUs = 16667;  // 60 Hz
const long long kMinPeriodUs = 1000;
const long long kMaxPeriodUs = 100000;

// The period a display mode's rate in Hz gives: 0 and 1 mean the hardware's default, taken
// as 60; a rate whose period lies outside 1 to 100 ms gives none (0).
inline long long ModePeriodUs(unsigned hz)
{
    if (hz == 0 || hz == 1) return kDefaultPeriodUs;
    const long long us = (1000000 + hz / 2) / hz;
    return us >= kMinPeriodUs && us <= kMaxPeriodUs ? us : 0;
}

// The refresh period: the display mode's where it gave one (modeUs non-zero), else the
// compositor's where it was read and lies within 1 to 100 ms, else 60 Hz.
inline long long ChooseRefreshPeriodUs(long long modeUs, bool compositorRead,
                                       long long compositorUs)
{
    if (modeUs) return modeUs;
    if (compositorRead && compositorUs >= kMinPeriodUs && compositorUs <= kMaxPeriodUs)
        return compositorUs;
    return kDefaultPeriodUs;
}

// ---- the pending mark ------------------------------------------------------------------
// The shared word that says a mouse notice is on its way to the owner, or that picker holds
// the notices back until its next frame is due: the GetTickCount of the post or of the
// hold, made even, 0 when neither. Its lowest bit says that a move came while it was set.
// Past this age the notice counts as lost, and the hold as ended.
const unsigned kPendingMarkLifetimeMs = 250;

// Even, and never 0, which would read as none pending.
inline unsigned PendingMarkFor(unsigned tick)
{
    const unsigned even = tick & ~1u;
    return even ? even : 2;
}

inline unsigned MarkWithMove(unsigned mark)
{
    return mark | 1u;
}

inline bool MarksMove(unsigned mark)
{
    return (mark & 1u) != 0;
}

// Whether a new mouse notice may be posted against the mark seen: none pending, or one
// kPendingMarkLifetimeMs old or older (a picker killed before it drew, a notice dropped).
// The tick is read after the mark, so the mark is never younger than now.
inline bool MayClaimMark(unsigned mark, unsigned now)
{
    const unsigned tick = mark & ~1u;
    return tick == 0 || now - tick >= kPendingMarkLifetimeMs;
}
