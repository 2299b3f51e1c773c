// A picker started while the last one is ending: the old one's main window is gone, its
// tip and magnifier still stand. The new one must make windows of its own and drive
// those, not the ending one's, and keep them once the old one has gone; round after
// round. The test's exit-holding hook (holdexit.dll) keeps each old picker at its very
// end until the new one has been checked.
#include "e2e.h"
#include "holdexit.h"

#include "../../nbmsg/resource.h"

#include <cstdio>

static const int kRounds = 4;
static const RECT kArea = {300, 250, 600, 450};  // our coloured window
static const int kFormat = 1;                    // RgbDecimal: neither window's default

struct Hold {
    HMODULE module = NULL;
    HoldExitArmFn arm = NULL;
    HoldExitReachedFn reached = NULL;
    HoldExitRemoveFn remove = NULL;
    HANDLE held = NULL;
    HANDLE release = NULL;
};

static bool LoadHold(Hold* hold)
{
    hold->held = CreateEventA(NULL, FALSE, FALSE, HOLD_EXIT_HELD_EVENT);
    hold->release = CreateEventA(NULL, FALSE, FALSE, HOLD_EXIT_RELEASE_EVENT);
    hold->module = LoadLibraryA(BinPath("holdexit.dll").c_str());
    if (!hold->module || !hold->held || !hold->release) return false;
    hold->arm = (HoldExitArmFn)(void*)GetProcAddress(hold->module, "HoldExitArm");
    hold->reached = (HoldExitReachedFn)(void*)GetProcAddress(hold->module, "HoldExitReached");
    hold->remove = (HoldExitRemoveFn)(void*)GetProcAddress(hold->module, "HoldExitRemove");
    return hold->arm && hold->reached && hold->remove;
}

static std::string DecimalText(COLORREF c)
{
    char text[32];
    wsprintfA(text, "RGB(%02d, %02d, %02d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

static std::string Label(HWND magnifier, int control)
{
    return WindowText(GetDlgItem(magnifier, control));
}

// A colour of its own for every step, never black: black shows nothing.
static COLORREF StepColour(int round, int step)
{
    return RGB(60 + 30 * round, 200 - 40 * step, 90 + 10 * step);
}

static POINT CursorSpot(int round, int step)
{
    return POINT{kArea.left + 100 + 10 * round + step, kArea.top + 80};
}

// Puts the cursor on our window, paints it and nudges until picker's magnifier shows the
// spot and the colour.
static bool MagnifierFollows(const Picker& p, HWND area, int round, int step, const char* when)
{
    const POINT at = CursorSpot(round, step);
    const COLORREF colour = StepColour(round, step);
    PlaceCursor(at.x, at.y);
    ok(PaintSpot(area, at, colour), "round %d, %s: our window did not show its colour", round,
       when);
    char xy[32];
    wsprintfA(xy, "X=%d, Y=%d", static_cast<int>(at.x), static_cast<int>(at.y));
    const std::string rgb = DecimalText(colour);
    const bool followed = NudgeUntil(area, [&] {
        return IsWindowVisible(p.magnifier) && Label(p.magnifier, IDC_MAG_XY) == xy &&
               Label(p.magnifier, IDC_MAG_RGB) == rgb;
    });
    ok(followed,
       "round %d, %s: expected the magnifier shown with \"%s\" and \"%s\", got %s with \"%s\" "
       "and \"%s\"",
       round, when, xy, rgb.c_str(), IsWindowVisible(p.magnifier) ? "shown" : "hidden",
       Label(p.magnifier, IDC_MAG_XY).c_str(), Label(p.magnifier, IDC_MAG_RGB).c_str());
    return followed;
}

// The same for the tip: beside the cursor, as wide as the colour's text in the decimal
// form, its swatch in the colour.
static bool TipFollows(const Picker& p, HWND area, int round, int step, const char* when)
{
    const POINT at = CursorSpot(round, step);
    const COLORREF colour = StepColour(round, step);
    // The cursor first: the tip moves only when the colour changes.
    PlaceCursor(at.x, at.y);
    ok(PaintSpot(area, at, colour), "round %d, %s: our window did not show its colour", round,
       when);
    const int half = GetSystemMetrics(SM_CXCURSOR) / 2;
    const int width = TextWidth(DecimalText(colour).c_str()) + 24;
    RECT tip = {};
    COLORREF swatch = CLR_INVALID;
    const bool followed = NudgeUntil(area, [&] {
        tip = SnapperRect(p);
        swatch = ScreenPixel(tip.left + 9, tip.top + 9);
        return IsWindowVisible(p.snapper) && tip.left == at.x + half && tip.top == at.y + half &&
               tip.right - tip.left == width && swatch == colour;
    });
    ok(followed,
       "round %d, %s: expected the tip shown at (%ld, %ld), %d wide, its swatch 0x%06lx; got it "
       "%s at (%ld, %ld), %ld wide, its swatch 0x%06lx",
       round, when, at.x + half, at.y + half, width, colour,
       IsWindowVisible(p.snapper) ? "shown" : "hidden", tip.left, tip.top, tip.right - tip.left,
       swatch);
    return followed;
}

// Arms the hold for picker's process and waits until the hook has reached it there.
static bool ArmHold(const Hold& hold, const Picker& p)
{
    if (!hold.arm(p.pid)) return false;
    return WaitUntil([&] {
        PostMessageA(p.main, WM_NULL, 0, 0);
        return hold.reached() != FALSE;
    });
}

// Exit, and wait until picker is held at its end: its main window gone, its process and
// its other windows still there.
static bool EndIntoHold(const Hold& hold, Picker* old, int round)
{
    PostMessageA(old->main, WM_COMMAND, IDM_EXIT, 0);
    const bool held = WaitForSingleObject(hold.held, 10000) == WAIT_OBJECT_0;
    ok(held, "round %d: the old picker was not held at its end", round);
    if (!held) return false;
    const bool running = WaitForSingleObject(old->process, 0) == WAIT_TIMEOUT;
    ok(running && !IsWindow(old->main) && IsWindow(old->snapper) && IsWindow(old->magnifier),
       "round %d: expected the held picker running, its main window gone, tip and magnifier "
       "there; got it %s, the main window %s, tip %s, magnifier %s",
       round, running ? "running" : "ended", IsWindow(old->main) ? "there" : "gone",
       IsWindow(old->snapper) ? "there" : "gone", IsWindow(old->magnifier) ? "there" : "gone");
    return running;
}

// Under the old picker's saved settings: this run's zoom and the decimal form, started
// with the magnifier.
static void SetNextSettings(int zoom)
{
    SetSettingDword(SETTING_KEEP_LAST, 1);
    SetSettingDword(SETTING_CAPTURE_STATUS, 1);
    SetSettingDword(SETTING_RGB_FORMAT, kFormat);
    SetSettingDword(SETTING_ZOOM, static_cast<DWORD>(zoom));
    SetSettingDword(SETTING_SHOW_CURSOR, 0);
}

// The new picker, started while the old one is held: windows of its own, which took its
// settings and follow the cursor.
static void CheckNewPicker(Picker* next, HWND area, int round, int zoom)
{
    const Picker& p = *next;
    ok(p.snapper != NULL && p.magnifier != NULL,
       "round %d: expected the new picker to have a tip and a magnifier of its own, it has %s "
       "and %s",
       round, p.snapper ? "a tip" : "no tip", p.magnifier ? "a magnifier" : "no magnifier");
    if (!p.snapper || !p.magnifier) return;
    char expected[16];
    wsprintfA(expected, "1:%d", zoom);
    ok(Label(p.magnifier, IDC_MAG_ZOOM) == expected,
       "round %d: the new picker's magnifier should have its zoom %s, it reads \"%s\"", round,
       expected, Label(p.magnifier, IDC_MAG_ZOOM).c_str());
    MagnifierFollows(p, area, round, 0, "beside the ending picker");
    SendCommand(next, IDM_CAPTURE_COLOR);
    TipFollows(p, area, round, 1, "beside the ending picker");
}

int main()
{
    ResetSettings();
    HWND area = CreateTestWindow(kArea.left, kArea.top, kArea.right - kArea.left,
                                 kArea.bottom - kArea.top, StepColour(0, 0));
    Hold hold;
    if (!LoadHold(&hold)) {
        ok(false, "holdexit.dll, its exports or its events could not be had");
        return TestFinish();
    }

    SetNextSettings(2);
    Picker old;
    if (!StartPicker(&old)) {
        ok(false, "the first picker did not start");
        return TestFinish();
    }
    for (int round = 1; round <= kRounds; ++round) {
        printf("-- round %d\n", round);
        // The ending picker has shown both windows, the magnifier last: shown, it is made
        // top-most, so it stands above the new picker's hidden one, and a search of the
        // desktop by its title finds the ending picker's first.
        SendCommand(&old, IDM_CAPTURE_COLOR);
        TipFollows(old, area, round, 2, "the old picker");
        SendCommand(&old, IDM_SHOW_MAGNIFIER);
        MagnifierFollows(old, area, round, 3, "the old picker");
        if (!ArmHold(hold, old)) {
            ok(false, "round %d: the exit-holding hook did not reach picker", round);
            break;
        }
        if (!EndIntoHold(hold, &old, round)) {
            KillPicker(&old);
            break;
        }
        const int zoom = 2 + round;
        SetNextSettings(zoom);
        Picker next;
        const bool started = StartPicker(&next);
        ok(started, "round %d: a picker started while the last one ends did not come up", round);
        if (started) CheckNewPicker(&next, area, round, zoom);

        SetEvent(hold.release);
        const int code = WaitPickerExit(&old);
        ok(code == 0, "round %d: the held picker: expected exit code 0, got %d", round, code);
        if (code == -1) KillPicker(&old);
        if (!started) break;
        // Its whole life, not only while the old windows stood.
        TipFollows(next, area, round, 4, "after the old picker's end");
        old = next;
    }
    hold.remove();
    if (old.process) {
        SendCommand(&old, IDM_SHOW_MAGNIFIER);
        MagnifierFollows(old, area, kRounds + 1, 0, "the last picker");
        const int code = ExitPicker(&old);
        ok(code == 0, "the last picker's Exit: expected 0, got %d", code);
    }
    DestroyWindow(area);
    return TestFinish();
}
