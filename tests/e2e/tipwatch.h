// Watches picker's tip from a thread of its own while it comes into view: samples it about
// every millisecond and keeps the rectangles at which it was seen shown, for the check that
// it is never seen anywhere but in its place.
#pragma once

#include "e2e.h"

#include <cstdio>
#include <string>

struct TipWatch {
    HWND tip = NULL;
    HANDLE thread = NULL;
    volatile LONG stop = 0;
    volatile int samples = 0, shown = 0;
    int shownRects = 0;  // distinct rectangles among the shown samples, up to kMaxRects
    static const int kMaxRects = 8;
    RECT rects[kMaxRects] = {};
};

inline void RecordShownRect(TipWatch* watch, const RECT& r)
{
    for (int i = 0; i < watch->shownRects; ++i)
        if (EqualRect(&watch->rects[i], &r)) return;
    if (watch->shownRects < TipWatch::kMaxRects) watch->rects[watch->shownRects++] = r;
}

inline DWORD WINAPI TipWatchThread(LPVOID data)
{
    TipWatch* watch = static_cast<TipWatch*>(data);
    while (!InterlockedCompareExchange(&watch->stop, 0, 0)) {
        // Shown before and after the rectangle is read: a tip that appears or hides in
        // between is not counted at a rectangle it did not have while shown.
        RECT r;
        const bool shown = IsWindowVisible(watch->tip) && GetWindowRect(watch->tip, &r) &&
                           IsWindowVisible(watch->tip);
        ++watch->samples;
        if (shown) {
            ++watch->shown;
            RecordShownRect(watch, r);
        }
        Sleep(1);
    }
    return 0;
}

inline void StartTipWatch(TipWatch* watch, HWND tip)
{
    watch->tip = tip;
    watch->stop = 0;
    watch->samples = watch->shown = watch->shownRects = 0;
    watch->thread = CreateThread(NULL, 0, TipWatchThread, watch, 0, NULL);
}

// Ends the watch; false when it could not run.
inline bool StopTipWatch(TipWatch* watch)
{
    if (!watch->thread) return false;
    InterlockedExchange(&watch->stop, 1);
    WaitForSingleObject(watch->thread, INFINITE);
    CloseHandle(watch->thread);
    watch->thread = NULL;
    return true;
}

// Ends the watch and checks that the tip was seen, and seen only at where. On a busy machine
// the watch's thread may have slept through the showing: it goes on until it has seen the
// tip shown a few times (it stays shown), for up to 2 s.
inline void CheckTipSeenOnlyAt(TipWatch* watch, const RECT& where, const char* what)
{
    if (watch->thread) WaitUntil([&] { return watch->shown >= 3; }, 2000);
    if (!StopTipWatch(watch)) {
        ok(false, "%s: the watch could not start", what);
        return;
    }
    std::string places;
    for (int i = 0; i < watch->shownRects; ++i) {
        const RECT& r = watch->rects[i];
        char place[64];
        snprintf(place, sizeof(place), " (%ld, %ld)-(%ld, %ld)", static_cast<long>(r.left),
                 static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
        places += place;
    }
    ok(watch->shown > 0 && watch->shownRects == 1 && EqualRect(&watch->rects[0], &where),
       "%s: %d of %d samples saw the tip shown, at%s; expected it only at (%ld, %ld)-(%ld, %ld)",
       what, watch->shown, watch->samples, places.empty() ? " no place" : places.c_str(),
       static_cast<long>(where.left), static_cast<long>(where.top), static_cast<long>(where.right),
       static_cast<long>(where.bottom));
}
