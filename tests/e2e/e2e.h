// Shared helpers of the end-to-end test programs: checks that say what they expected
// and saw, picker started and ended from outside, the settings key, the tray icon as the
// taskbar shows it, a test window of our own, and the probe hook that reports which
// notifications picker's main window retrieves.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// ---- checks ---------------------------------------------------------------------------
void Check(bool condition, const char* file, int line, const char* format, ...);
#define ok(condition, ...) Check((condition), __FILE__, __LINE__, __VA_ARGS__)
// Prints "N passed, N failed" and gives the exit code.
int TestFinish();
void TestSection(const char* name);

// ---- time -----------------------------------------------------------------------------
// Pumps this thread's messages for ms milliseconds.
void PumpFor(DWORD ms);
// Pumps messages until done() holds or timeoutMs passes; returns done().
template <class Condition> bool WaitUntil(Condition done, DWORD timeoutMs = 5000)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start > timeoutMs) return done();
        PumpFor(10);
    }
}

// ---- picker from outside --------------------------------------------------------------
std::string BinPath(const char* file);

struct Picker {
    HANDLE process = NULL;
    DWORD pid = 0;
    HWND main = NULL;
    HWND snapper = NULL;
    HWND magnifier = NULL;
};
// Starts picker.exe beside the test program and waits for its main window and tray icon.
bool StartPicker(Picker* picker);
// The top-level window of that class and title (either may be NULL) owned by process pid.
HWND FindWindowOfProcess(const char* cls, const char* title, DWORD pid);
// Starts a process and returns its exit code, or -1 if it did not end within timeoutMs.
int RunProcess(const char* path, DWORD timeoutMs);
// Waits for picker to end; its exit code, or -1 if it is still running after timeoutMs.
int WaitPickerExit(Picker* picker, DWORD timeoutMs = 10000);
// Chooses Exit (command 105) and waits; ends the process by force if it hangs.
int ExitPicker(Picker* picker);
// Ends the process by force (test clean-up after a failure).
void KillPicker(Picker* picker);
// Sends a menu command to the main window and lets picker handle it.
void SendCommand(Picker* picker, int id, LPARAM value = 0);

// ---- the settings key -----------------------------------------------------------------
#define SETTINGS_KEY "software\\NEBRO\\Nebro Color Picker\\Options"
void ResetSettings();
bool SettingsKeyExists();
void SetSettingDword(const char* name, DWORD value);
void SetSettingRaw(const char* name, DWORD type, const void* data, DWORD size);
// Reads a value; false when absent.
bool GetSetting(const char* name, DWORD* type, DWORD* value);

// ---- the tray icon as the taskbar draws it --------------------------------------------
enum TrayLook { TrayAbsent, TrayColour, TrayBlack };
TrayLook GetTrayLook();
const char* TrayLookName(TrayLook look);
// Waits until the tray shows the look.
bool WaitTrayLook(TrayLook look, DWORD timeoutMs = 5000);
// Hovers the cursor over the icon and reads the tooltip; empty when none shows.
std::string ReadTrayTip();
// Where the icon is drawn (its centre), false when no icon is drawn.
bool TrayIconPoint(POINT* centre);

// ---- a test window of our own ----------------------------------------------------------
// A visible, top-level window filled with a colour, that counts what it receives.
HWND CreateTestWindow(int x, int y, int width, int height, COLORREF fill);
void SetTestWindowColour(HWND window, COLORREF fill);
// Messages of a kind that the test window's procedure has received.
int TestWindowReceived(UINT message);
void ResetTestWindowCounts();

// Presses and releases a key with SendInput.
void PressKey(WORD vk);
// Moves the real cursor and waits until GetCursorPos reports it there.
bool MoveCursor(int x, int y);

// ---- the probe hook --------------------------------------------------------------------
// Reports to a window of this process each notification picker's main window retrieves.
// WM_PROBE_MOUSE / WM_PROBE_KEY: wParam the receiving window, lParam non-zero when the
// notification carried a non-zero wParam or lParam.
#define WM_PROBE_MOUSE (WM_APP + 101)
#define WM_PROBE_KEY (WM_APP + 102)
bool ProbeStart(HWND listener);
void ProbeStop();
int ProbeCount(UINT kind);  // WM_PROBE_MOUSE or WM_PROBE_KEY received so far
bool ProbeSawNonZeroData();
HWND ProbeLastTarget();
void ProbeReset();

// ---- colours of the screen -------------------------------------------------------------
COLORREF ScreenPixel(int x, int y);
std::string WindowText(HWND window);

// ---- several monitors, screen grabs ----------------------------------------------------
// The screen's pixels in the rectangle, row by row, read with one blit.
struct ScreenGrab {
    LONG x = 0, y = 0, w = 0, h = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(LONG px, LONG py) const { return pixels[(py - y) * w + (px - x)]; }
};
ScreenGrab GrabScreenArea(const RECT& area);
// The monitors' rectangles as EnumDisplayMonitors gives them, the primary first.
std::vector<RECT> MonitorRects();
// The cursor moved and held there for a while: a warp answered late by X can put an
// earlier position back for a moment.
bool PlaceCursorFirmly(int x, int y);
// Holds Shift, presses the key, and waits until picker has retrieved both key notices
// (the probe must be running); releases both.
bool PressWithShift(WORD vk);
