// Shared helpers of the end-to-end test programs: checks that say what they expected
// and saw, picker started and ended from outside, the settings key, the tray icon as the
// taskbar shows it, a test window of our own, the probe hook that reports which
// notifications picker's main window retrieves, the screen's pixels and a seeded source
// of numbers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "../../nbmsg/nbmsg.h"
#include "../../picker/resource.h"
#include "../../picker/settings.h"
#include "../../picker/tray.h"

// ---- checks ---------------------------------------------------------------------------
void Check(bool condition, const char* file, int line, const char* format, ...);
#define ok(condition, ...) Check((condition), __FILE__, __LINE__, __VA_ARGS__)
// A failed check fails the program; where the cursor had left its placed spot, that is
// printed beside it as the likely cause.
// A check that cannot run on this platform: said why, and counted apart from the others.
void Skip(const char* file, int line, const char* format, ...);
#define skip(...) Skip(__FILE__, __LINE__, __VA_ARGS__)
// Prints "N passed, N failed, N skipped" and gives the exit code: any failure fails the run.
int TestFinish();
void TestSection(const char* name);

// ---- time -----------------------------------------------------------------------------
// Pumps this thread's messages for ms milliseconds.
void PumpFor(DWORD ms);
// Handles the messages waiting now and returns at once: no sleep, for tight loops.
void PumpNow();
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
// Starts a program with the arguments (may be NULL); its process handle, or NULL.
HANDLE LaunchProcess(const char* path, const char* args, DWORD* pid);
// Starts a process and returns its exit code, or -1 if it did not end within timeoutMs.
int RunProcess(const char* path, DWORD timeoutMs);
// Waits for picker to end; its exit code, or -1 if it is still running after timeoutMs.
int WaitPickerExit(Picker* picker, DWORD timeoutMs = 10000);
// Chooses Exit and waits; ends the process by force if it hangs (EndPicker, EndByExit).
int ExitPicker(Picker* picker);
// Ends the process by force (test clean-up after a failure).
void KillPicker(Picker* picker);
// Sends a menu command to the main window and lets picker handle it.
void SendCommand(Picker* picker, int id, LPARAM value = 0);
// Whether picker's main window answers a sent message within 5 s.
bool PickerAnswers(const Picker& picker);
// picker's working set in bytes, 0 when it cannot be read.
SIZE_T PickerWorkingSet(const Picker& picker);
// Where the snapper tip stands on the screen.
RECT SnapperRect(const Picker& picker);

// ---- picker's working set over a long run --------------------------------------------
// The first reading is taken once sampleAt notices are posted; the last one must not
// exceed it by limit.
struct WorkingSetWatch {
    int sampleAt;
    SIZE_T limit;
    DWORD start;  // of the run
    SIZE_T early;
};
// Starts the clock of a run; no reading yet.
WorkingSetWatch StartWorkingSetWatch(int sampleAt, SIZE_T limit);
// Logs the progress and takes the first reading when it is due; true when the working set
// has grown past the limit since, which ends the run early.
bool WorkingSetGrown(const Picker& picker, WorkingSetWatch* watch, int posted, int changes);
// Checks both readings: taken, and the last within the limit.
void CheckWorkingSet(const WorkingSetWatch& watch, SIZE_T late);

// ---- the ways picker ends -------------------------------------------------------------
// Exit from the menu, or WM_CLOSE to one of picker's three windows.
enum Ending { EndByExit, EndByCloseMain, EndByCloseMagnifier, EndByCloseSnapper };
// Ends picker that way; its exit code, or -1 when it did not end (it is killed then).
int EndPicker(Picker* picker, Ending how);
// Ends picker that way and checks that it ends cleanly: exit code 0 and the icon gone.
// when, if given, leads the failure messages.
void CheckPickerEnds(Picker* picker, Ending how, const char* when = NULL);
// "Exit", "WM_CLOSE to the main window", ...
const char* EndingName(Ending how);

// ---- the settings key -----------------------------------------------------------------
#define SETTINGS_KEY "software\\" SETTINGS_COMPANY "\\" SETTINGS_APPLICATION "\\" SETTINGS_SECTION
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

// A mouse event at a screen point, as SendInput takes it: every event carries its own
// absolute position, so a late report of an earlier pointer position cannot send it
// elsewhere.
INPUT MouseInputAt(POINT at, DWORD flags);
// Reads a small file of the Linux side (Z:\proc\...) into buffer, terminated; the length
// read, 0 when it cannot be read.
DWORD ReadProcFile(const char* path, char* buffer, DWORD size);
// Presses and releases a key with SendInput.
void PressKey(WORD vk);
// One key event with SendInput; the arrow keys go as extended keys, as a keyboard sends them.
void SendKeyEvent(WORD vk, bool up);
// ---- the cursor -------------------------------------------------------------------------
// The one way to move the cursor: returns once the wineserver, X and every program's
// window threads (picker's included) have the spot, and from then on watches it until the
// next check, the next placement or ReleaseCursor (a few seconds at most). False, said on
// the output, when it cannot. CursorQuiet retrieves no message on this thread meanwhile
// (so the hook reports no move of ours).
enum CursorPlacing { CursorPumping, CursorQuiet };
bool PlaceCursor(int x, int y, CursorPlacing how = CursorPumping);
// Stops watching: before picker, or a check, moves the cursor on purpose.
void ReleaseCursor();
// For a check: ends the watch, and says in text whether the cursor has left the spot it
// was placed at since (seen by the watch, or now).
bool CheckReadsCursor(char* text, size_t size);
// Off: placements are not watched at all (the benchmark, which must not load what it
// measures).
void WatchCursorForChecks(bool on);
// Placements whose cursor the watch saw leave its spot before their check.
int CursorWanderings();
// The watch's thread (0 before the first watched placement), for tests that count their
// threads.
DWORD CursorWatchThread();
// Placements tried again after a late report of an earlier spot came while the spot held.
int CursorRetries();
// Posts a mouse move to our window and pumps it: the hook then posts picker a notice, and
// picker refreshes its live window when it retrieves that.
void Nudge(HWND window);
// Nudges until done() holds or timeoutMs passes; returns done().
template <class Condition> bool NudgeUntil(HWND window, Condition done, DWORD timeoutMs = 3000)
{
    return WaitUntil(
        [&] {
            Nudge(window);
            return done();
        },
        timeoutMs);
}

// ---- the probe hook --------------------------------------------------------------------
// Reports to a window of this process each notification picker's main window retrieves.
// WM_PROBE_MOUSE / WM_PROBE_KEY: wParam the receiving window, lParam non-zero when the
// notification carried a non-zero wParam or lParam.
#define WM_PROBE_MOUSE (WM_APP + 101)
#define WM_PROBE_KEY (WM_APP + 102)
// A frame the magnifier drew, seen at the spot of its view (client coordinates) that the
// probe watches; the spot must show no black in any frame.
#define WM_PROBE_FRAME (WM_APP + 103)
// A wake of the library's frame clock: one of its own messages sent to its clock window.
#define WM_PROBE_WAKE (WM_APP + 105)
bool ProbeStart(HWND listener);
// view NULL stops watching.
void ProbeWatchFrames(HWND view, POINT spot);
void ProbeStop();
int ProbeCount(UINT kind);  // WM_PROBE_MOUSE, _KEY, _FRAME or _WAKE received so far
bool ProbeSawNonZeroData();
HWND ProbeLastTarget();
void ProbeReset();

// ---- colours of the screen -------------------------------------------------------------
COLORREF ScreenPixel(int x, int y);
std::string WindowText(HWND window);
// Colours a test window and waits up to 2 s until the screen shows the colour at spot
// (reading the screen also makes Wine put the window's new picture there).
bool PaintSpot(HWND window, POINT spot, COLORREF colour);
// Fills the left half of rc with one colour and the right half with another.
void FillHalves(HDC dc, const RECT& rc, COLORREF left, COLORREF right);
// How wide a text is in the screen's default font.
int TextWidth(const char* text);
// The screen's pixels in the rectangle, row by row, read with one blit; 0 x 0 when it
// cannot be read.
struct ScreenGrab {
    LONG x = 0, y = 0, w = 0, h = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(LONG px, LONG py) const { return pixels[(py - y) * w + (px - x)]; }
};
ScreenGrab GrabScreenArea(const RECT& area);
// A window's client area as the screen shows it, in client coordinates.
struct Shot {
    LONG w = 0, h = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(LONG x, LONG y) const { return pixels[y * w + x]; }
};
Shot GrabControl(HWND control);

// ---- a repeatable source of numbers ----------------------------------------------------
// xorshift32: the same sequence from the same seed on every run and every compiler.
void SeedRandom(unsigned seed);
unsigned Random();
unsigned RandomBelow(unsigned n);

// ---- several monitors ------------------------------------------------------------------
// The monitors' rectangles as EnumDisplayMonitors gives them, the primary first.
std::vector<RECT> MonitorRects();
// Holds Shift, presses the key, and waits until picker has retrieved both key notices
// (the probe must be running); releases both.
bool PressWithShift(WORD vk);
// The same in two halves, for checks made while the keys are held.
bool HoldShiftWith(WORD vk);
void ReleaseShiftWith(WORD vk);

// ---- the clipboard ---------------------------------------------------------------------
// CF_TEXT as the clipboard holds it.
struct ClipboardText {
    bool opened = false;
    bool present = false;     // CF_TEXT is there
    bool terminated = false;  // a zero byte within the block
    std::string text;         // the bytes before the first zero
};
ClipboardText ReadClipboard();
// OpenClipboard, tried for up to 5 s: after a change Wine's clipboard manager (in the
// desktop's program) opens the clipboard to offer the new content to X, and when X's
// clipboard was last held by a program that has gone it keeps it open for about 3 s.
bool OpenClipboardSoon(HWND owner);
// Puts text on the clipboard as CF_TEXT, owned by owner.
bool PutClipboardText(HWND owner, const char* text);

// ---- activations -----------------------------------------------------------------------
// Reports to listener, as WM_PROBE_ACTIVATE with the window in wParam, each window of
// process pid that the system is about to activate. The probe must be running.
#define WM_PROBE_ACTIVATE (WM_APP + 104)
bool ProbeWatchActivations(HWND listener, DWORD pid);

// ---- processes ---------------------------------------------------------------------------
// The full path of the module named name (e.g. "nbmsg.dll") that process has loaded; empty
// when it has none.
std::string LoadedModulePath(HANDLE process, const char* name);
