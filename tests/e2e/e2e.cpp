// Shared helpers of the end-to-end test programs.
#include "e2e.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <psapi.h>

// ---- checks ---------------------------------------------------------------------------
static int g_passed, g_failed, g_skipped;

// Prints one line in the form file:line: what: message for both Check and Skip. The caller starts
// and ends args, and vprintf uses it up, so it can be printed from only once.
static void Report(const char* file, int line, const char* what, const char* format, va_list args)
{
    // Cuts the path down to its last part, so tests/e2e/tray.cpp prints as tray.cpp. A backslash
    // is looked for only when the path has no forward slash.
    const char* base = strrchr(file, '/');
    if (!base) base = strrchr(file, '\\');
    printf("%s:%d: %s: ", base ? base + 1 : file, line, what);
    vprintf(format, args);
    printf("\n");
    // Flushed at once because redirected output is buffered, and a test that hangs or is killed
    // would take its last lines with it.
    fflush(stdout);
}

// A pass is only counted. A failure is printed as well, but the program runs on, so a caller whose
// next steps depend on the condition must test it again and return by itself.
void Check(bool condition, const char* file, int line, const char* format, ...)
{
    // Every check ends the cursor watch of the placement before it: it has read its result.
    char cause[200];
    // Asked before the condition is looked at, so that a passing check ends the watch too. The
    // text in cause is written only when this returns true.
    const bool wandered = CheckReadsCursor(cause, sizeof(cause));
    if (condition) {
        ++g_passed;
        return;
    }
    ++g_failed;
    va_list args;
    va_start(args, format);
    Report(file, line, "FAIL", format, args);
    va_end(args);
    if (wandered) printf("    likely cause: %s\n", cause);
    fflush(stdout);
}

// A skip counts apart from failures, so it does not change the exit code. It also leaves a running
// cursor watch alone, unlike Check.
void Skip(const char* file, int line, const char* format, ...)
{
    ++g_skipped;
    va_list args;
    va_start(args, format);
    Report(file, line, "skip", format, args);
    va_end(args);
}

void TestSection(const char* name)
{
    printf("-- %s\n", name);
    fflush(stdout);
}

// The return value is meant as the program's exit code: 1 as soon as one check failed, otherwise
// 0, whatever was skipped.
int TestFinish()
{
    if (CursorRetries()) printf("(%d cursor placements tried again)\n", CursorRetries());
    if (CursorWanderings())
        printf("(%d cursor placements seen to wander before their check)\n", CursorWanderings());
    printf("%d passed, %d failed, %d skipped\n", g_passed, g_failed, g_skipped);
    fflush(stdout);
    return g_failed ? 1 : 0;
}

// ---- time -----------------------------------------------------------------------------
void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    // The body runs before the time is tested, so PumpFor(0) still empties the queue once. The
    // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms.
    do {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until something arrives, 5 ms at most, so the loop neither spins nor leaves a
        // message waiting. The total may overrun ms by about that much.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// Empties the queue without waiting, for loops such as the one in PaintSpot that do their own
// timing.
void PumpNow()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// ---- picker from outside --------------------------------------------------------------
std::string BinPath(const char* file)
{
    // Paths are built from the folder of the running test program, not the current directory, so a
    // test can be started from anywhere: C:\t\a.exe with probe.dll gives C:\t\probe.dll.
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    if (slash) slash[1] = 0;
    return std::string(path) + file;
}

// Returns a process handle that the caller must close, or NULL when the start failed. Both args
// and pid may be NULL.
HANDLE LaunchProcess(const char* path, const char* args, DWORD* pid)
{
    STARTUPINFOA si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // The quotes keep a path with spaces together as one argument. The string is a local copy
    // because CreateProcessA takes a writable command line.
    std::string command = std::string("\"") + path + "\"";
    if (args) command = command + " " + args;
    if (!CreateProcessA(path, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return NULL;
    CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    return pi.hProcess;
}

// Looks at top-level windows only; a NULL cls or title matches any. Each search goes on after the
// window found last, so a window of the same class in another process is passed over instead of
// ending the search.
HWND FindWindowOfProcess(const char* cls, const char* title, DWORD pid)
{
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, cls, title)) != NULL) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid) return window;
    }
    return NULL;
}

// On true the caller has a running process to end with EndPicker or KillPicker. On false nothing
// is left running and picker->process is NULL.
bool StartPicker(Picker* picker)
{
    *picker = Picker();
    std::string path = BinPath("picker.exe");
    picker->process = LaunchProcess(path.c_str(), NULL, &picker->pid);
    if (!picker->process) {
        printf("cannot start %s (error %lu)\n", path.c_str(), GetLastError());
        return false;
    }
    bool up = WaitUntil(
        [&] {
            picker->main = FindWindowOfProcess(PICKER_MAIN_CLASS, NULL, picker->pid);
            return picker->main != NULL;
        },
        15000);
    if (!up) {
        printf("picker's main window did not appear within 15 s\n");
        KillPicker(picker);
        return false;
    }
    // The main window is made before the icon is added and the hook installed. Picker
    // answers sent messages while the shell takes its icon, so a reply alone does not mark
    // the end of start-up; its thread waiting for input in the message loop does.
    WaitForInputIdle(picker->process, 10000);
    DWORD_PTR result;
    SendMessageTimeoutA(picker->main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    // Neither lookup is checked, so snapper or magnifier may be NULL although StartPicker returns
    // true.
    picker->snapper = FindWindowOfProcess(SNAPPER_CLASS, NULL, picker->pid);
    picker->magnifier = FindWindowOfProcess(NULL, MAGNIFIER_TITLE, picker->pid);
    return true;
}

// Returns the exit code, -2 when the process did not start, or -1 when it ran past timeoutMs and
// was terminated. The 99 given to TerminateProcess is not what the caller sees, since code is read
// only after a normal end.
int RunProcess(const char* path, DWORD timeoutMs)
{
    HANDLE process = LaunchProcess(path, NULL, NULL);
    if (!process) return -2;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 99);
    CloseHandle(process);
    return (int)code;
}

// Returns the exit code and closes the handle, or returns -1 on a timeout with the process still
// running and its handle still open. The caller then has to deal with it, as EndPicker does
// through KillPicker.
int WaitPickerExit(Picker* picker, DWORD timeoutMs)
{
    if (!picker->process) return -1;
    DWORD start = GetTickCount();
    // Asks with a zero timeout and pumps in between, so that this thread's own windows go on
    // answering while picker shuts down.
    while (WaitForSingleObject(picker->process, 0) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > timeoutMs) return -1;
        PumpFor(10);
    }
    DWORD code = 0;
    GetExitCodeProcess(picker->process, &code);
    CloseHandle(picker->process);
    // NULL marks picker as ended: a later WaitPickerExit, EndPicker or KillPicker returns at once
    // and does not touch the closed handle.
    picker->process = NULL;
    return (int)code;
}

int ExitPicker(Picker* picker)
{
    return EndPicker(picker, EndByExit);
}

void KillPicker(Picker* picker)
{
    if (!picker->process) return;
    TerminateProcess(picker->process, 99);
    // TerminateProcess only starts the ending, so this waits until the process is gone, for 5 s at
    // most, before the handle is closed.
    WaitForSingleObject(picker->process, 5000);
    CloseHandle(picker->process);
    picker->process = NULL;
}

// The command is sent, not posted, so picker has normally handled it when this returns. A timeout
// after 5 s is not reported to the caller.
void SendCommand(Picker* picker, int id, LPARAM value)
{
    DWORD_PTR result;
    SendMessageTimeoutA(picker->main, WM_COMMAND, id, value, SMTO_NORMAL, 5000, &result);
}

// Only whether a reply came counts, not its value. SMTO_ABORTIFHUNG gives up early on a window the
// system already takes for hung.
bool PickerAnswers(const Picker& picker)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(picker.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

SIZE_T PickerWorkingSet(const Picker& picker)
{
    PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
    // A result of 0 means that the size could not be read; WorkingSetGrown and CheckWorkingSet
    // both treat it that way.
    if (!GetProcessMemoryInfo(picker.process, &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
}

RECT SnapperRect(const Picker& picker)
{
    RECT rc = {};
    GetWindowRect(picker.snapper, &rc);
    return rc;
}

// ---- picker's working set over a long run --------------------------------------------
WorkingSetWatch StartWorkingSetWatch(int sampleAt, SIZE_T limit)
{
    // The final 0 is the early sample, which stays unset until WorkingSetGrown takes it.
    return WorkingSetWatch{sampleAt, limit, GetTickCount(), 0};
}

// Call it now and then during a long run; true tells the caller to stop. It prints a progress line
// each time.
bool WorkingSetGrown(const Picker& picker, WorkingSetWatch* watch, int posted, int changes)
{
    const SIZE_T now = PickerWorkingSet(picker);
    // The base is the first reading once sampleAt notices are posted, so growth before that point
    // does not count. If that reading fails and gives 0, the next call tries again.
    if (!watch->early && posted >= watch->sampleAt) watch->early = now;
    printf("   %d notices, %d colour changes, working set %lu KB, %lu s\n", posted, changes,
           static_cast<unsigned long>(now / 1024), (GetTickCount() - watch->start) / 1000);
    fflush(stdout);
    // With a base of 8000 KB and a limit of 2000 KB, a reading of 10000 KB stops the run and 9999
    // KB does not. CheckWorkingSet draws the line at the same place.
    if (!watch->early || now < watch->early + watch->limit) return false;
    printf("   stopped: the working set grows\n");
    return true;
}

void CheckWorkingSet(const WorkingSetWatch& watch, SIZE_T late)
{
    TestSection("working set");
    // Both samples must be nonzero, because a failed late reading of 0 would pass the growth check
    // below.
    ok(watch.early && late, "the working set could not be read (%lu, %lu)",
       static_cast<unsigned long>(watch.early), static_cast<unsigned long>(late));
    ok(late < watch.early + watch.limit, "working set grew from %lu KB to %lu KB after notice %d",
       static_cast<unsigned long>(watch.early / 1024), static_cast<unsigned long>(late / 1024),
       watch.sampleAt);
}

// ---- the ways picker ends -------------------------------------------------------------
// What each ending posts, and to which of picker's windows.
static const struct {
    const char* name;
    // A pointer to member lets this one table serve every Picker: the window handle is read from
    // the Picker in hand when the message is posted. EndPicker and EndingName index the rows by
    // Ending value, so the rows must keep the order of that enum.
    HWND Picker::*window;
    UINT message;
    WPARAM wParam;
} kEndings[] = {
    {"Exit", &Picker::main, WM_COMMAND, IDM_EXIT},
    {"WM_CLOSE to the main window", &Picker::main, WM_CLOSE, 0},
    {"WM_CLOSE to the magnifier", &Picker::magnifier, WM_CLOSE, 0},
    {"WM_CLOSE to the snapper", &Picker::snapper, WM_CLOSE, 0},
};

const char* EndingName(Ending how)
{
    return kEndings[how].name;
}

// Returns picker's exit code, or -1 when it was not running or did not end within 10 s. In either
// case no process is left in picker.
int EndPicker(Picker* picker, Ending how)
{
    if (!picker->process) return -1;
    // Posted so that this thread does not wait inside picker's shutdown; the waiting is left to
    // WaitPickerExit, which pumps messages.
    PostMessageA(picker->*kEndings[how].window, kEndings[how].message, kEndings[how].wParam, 0);
    int code = WaitPickerExit(picker, 10000);
    if (code == -1) KillPicker(picker);
    return code;
}

void CheckPickerEnds(Picker* picker, Ending how, const char* when)
{
    // The lead names the situation in the messages; without one, the name of the ending stands in
    // its place.
    const char* lead = when ? when : EndingName(how);
    const int code = EndPicker(picker, how);
    ok(code == 0, "%s: %s: expected picker's exit code 0, got %d", lead, EndingName(how), code);
    ok(WaitTrayLook(TrayAbsent), "%s: after %s the tray still shows %s", lead, EndingName(how),
       TrayLookName(GetTrayLook()));
}

// ---- the settings key -----------------------------------------------------------------
void ResetSettings()
{
    // Removes the whole company key with everything below it. The result is ignored, so a key that
    // is not there does no harm.
    RegDeleteTreeA(HKEY_CURRENT_USER, "software\\" SETTINGS_COMPANY);
}

bool SettingsKeyExists()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Type and size are stored as given, so a test can also leave a value of the wrong type or length.
// The key is created when absent; a failure is silent.
void SetSettingRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void SetSettingDword(const char* name, DWORD value)
{
    SetSettingRaw(name, REG_DWORD, &value, sizeof(value));
}

// Both type and value must point to storage. False means that the key or value is absent, or that
// its data is longer than the 64-byte buffer.
bool GetSetting(const char* name, DWORD* type, DWORD* value)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Zeroed so that a value shorter than 4 bytes reads with zeros above it: a single byte 05
    // gives 5.
    BYTE data[64] = {};
    DWORD size = sizeof(data);
    LONG rc = RegQueryValueExA(key, name, NULL, type, data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    memcpy(value, data, sizeof(*value));
    // A REG_DWORD (4) stored with 2 bytes comes back as 0x80000004, so a plain comparison with
    // REG_DWORD fails.
    if (size != 4) *type = *type | 0x80000000u;  // marks a value that is not 4 bytes long
    return true;
}

// ---- the tray icon as the taskbar draws it --------------------------------------------
// The notification area sits at the right end of the taskbar; ours is its only icon.
static bool TrayArea(RECT* area)
{
    HWND taskbar = FindWindowA("Shell_TrayWnd", NULL);
    if (!taskbar) return false;
    GetWindowRect(taskbar, area);
    // Only the last 200 pixels are scanned: for a taskbar from 0 to 1024 that is 824 to 1024.
    area->left = area->right - 200;
    return true;
}

struct TrayScan {
    int changed = 0;  // pixels that differ from the taskbar's own colour
    int red = 0, green = 0, blue = 0;
    // The limits start inside out, so the first differing pixel sets all four. They mean nothing
    // while changed is 0.
    LONG minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

static TrayScan ScanTray()
{
    TrayScan scan;
    RECT area;
    // Without a taskbar the scan stays blank, which GetTrayLook reads as no icon.
    if (!TrayArea(&area)) return scan;
    HDC screen = GetDC(NULL);
    // Takes the pixel at the far right, halfway down, as the plain taskbar colour. An icon must
    // not reach that column, which the loop below leaves out.
    COLORREF background = GetPixel(screen, area.right - 1, (area.top + area.bottom) / 2);
    for (LONG y = area.top + 1; y < area.bottom - 1; ++y) {
        for (LONG x = area.left; x < area.right - 1; ++x) {
            COLORREF c = GetPixel(screen, x, y);
            if (c == background) continue;
            ++scan.changed;
            int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            // Only strong colours count: RGB(220, 40, 40) is red, while a blended RGB(150, 75, 75)
            // adds to changed alone. Green has the lower bar of 160.
            if (r > 200 && g < 80 && b < 80) ++scan.red;
            if (g > 160 && r < 80 && b < 80) ++scan.green;
            if (b > 200 && r < 80 && g < 80) ++scan.blue;
            if (x < scan.minX) scan.minX = x;
            if (x > scan.maxX) scan.maxX = x;
            if (y < scan.minY) scan.minY = y;
            if (y > scan.maxY) scan.maxY = y;
        }
    }
    ReleaseDC(NULL, screen);
    return scan;
}

// Fewer than 10 differing pixels pass as no icon. One pixel each of red, green and blue is enough
// for the colour icon, and black is simply whatever remains.
TrayLook GetTrayLook()
{
    TrayScan scan = ScanTray();
    if (scan.changed < 10) return TrayAbsent;
    if (scan.red && scan.green && scan.blue) return TrayColour;
    return TrayBlack;
}

const char* TrayLookName(TrayLook look)
{
    switch (look) {
    case TrayAbsent: return "no icon";
    case TrayColour: return "the colour icon";
    case TrayBlack: return "the black icon";
    }
    return "?";
}

bool WaitTrayLook(TrayLook look, DWORD timeoutMs)
{
    return WaitUntil([&] { return GetTrayLook() == look; }, timeoutMs);
}

bool TrayIconPoint(POINT* centre)
{
    // Uses the middle of the box around all differing pixels: columns 1000 to 1015 give 1007.
    // centre is left unchanged when there is no icon.
    TrayScan scan = ScanTray();
    if (scan.changed < 10) return false;
    centre->x = (scan.minX + scan.maxX) / 2;
    centre->y = (scan.minY + scan.maxY) / 2;
    return true;
}

struct TipSearch {
    std::string text;
};

// Called by EnumWindows for each top-level window; returning FALSE ends the search at the first
// visible tooltip that has text.
static BOOL CALLBACK FindVisibleTip(HWND window, LPARAM param)
{
    char cls[64];
    GetClassNameA(window, cls, sizeof(cls));
    if (strcmp(cls, "tooltips_class32") != 0 || !IsWindowVisible(window)) return TRUE;
    char text[128] = "";
    DWORD_PTR result;
    // WM_GETTEXT is sent because GetWindowText does not fetch a control's text from another
    // process. The timeout keeps a stuck owner from blocking the search.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), (LPARAM)text, SMTO_ABORTIFHUNG, 1000,
                        &result);
    if (text[0]) {
        reinterpret_cast<TipSearch*>(param)->text = text;
        return FALSE;
    }
    return TRUE;
}

std::string ReadTrayTip()
{
    POINT icon;
    if (!TrayIconPoint(&icon)) return "";
    // The cursor first rests away from the icon, so that the next placement enters it afresh and
    // starts a new hover.
    PlaceCursor(500, 300);
    PumpFor(300);
    PlaceCursor(icon.x, icon.y);
    TipSearch search;
    WaitUntil(
        [&] {
            // Cleared for each try, since the callback writes only when it finds text.
            search.text.clear();
            EnumWindows(FindVisibleTip, (LPARAM)&search);
            return !search.text.empty();
        },
        4000);
    PlaceCursor(500, 300);
    return search.text;
}

// ---- a test window of our own ----------------------------------------------------------
static int g_received[0x10000];

static LRESULT CALLBACK TestWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Counted before any handling, and for all test windows together, as they share this procedure
    // and the array.
    if (message < 0x10000) ++g_received[message];
    switch (message) {
    // Claims the erasing as done: WM_PAINT fills the whole client area, so no other colour shows
    // in between.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HBRUSH brush = CreateSolidBrush((COLORREF)GetWindowLongPtrA(window, GWLP_USERDATA));
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTestWindow(int x, int y, int width, int height, COLORREF fill)
{
    // The class is registered once per process, as a second registration under the same name would
    // fail.
    static bool registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        wc.lpszClassName = "E2ETestWindow";
        RegisterClassA(&wc);
        registered = true;
    }
    // WS_POPUP gives no frame, so the fill starts exactly at screen point (x, y). WS_EX_TOOLWINDOW
    // keeps the window off the taskbar.
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "E2ETestWindow", "e2e test window", WS_POPUP, x,
                                  y, width, height, NULL, NULL, GetModuleHandleA(NULL), NULL);
    // The window's user data holds its colour for WM_PAINT, so it must be set before the window is
    // first shown.
    SetWindowLongPtrA(window, GWLP_USERDATA, fill);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);
    PumpFor(100);
    return window;
}

void SetTestWindowColour(HWND window, COLORREF fill)
{
    SetWindowLongPtrA(window, GWLP_USERDATA, fill);
    InvalidateRect(window, NULL, FALSE);
    // Paints before returning instead of leaving WM_PAINT to the message loop.
    UpdateWindow(window);
}

int TestWindowReceived(UINT message)
{
    return message < 0x10000 ? g_received[message] : 0;
}

void ResetTestWindowCounts()
{
    memset(g_received, 0, sizeof(g_received));
}

void PressKey(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    // Press and release go in one SendInput call, so no other input can come between them.
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// ---- the probe hook --------------------------------------------------------------------
typedef BOOL(__cdecl* ProbeInstallFn)(HWND);
typedef void(__cdecl* ProbeRemoveFn)();
static HMODULE g_probe;
static HWND g_listener;
// Counted in ListenerProc alone, so they rise only while this thread dispatches messages, and stay
// still when ProbeStart was given a window with another procedure.
static int g_probeMouse, g_probeKey, g_probeFrames, g_probeWakes;
static bool g_probeNonZero;
static HWND g_probeTarget;

static LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PROBE_FRAME) {
        ++g_probeFrames;
        return 0;
    }
    if (message == WM_PROBE_WAKE) {
        ++g_probeWakes;
        return 0;
    }
    if (message == WM_PROBE_MOUSE || message == WM_PROBE_KEY) {
        if (message == WM_PROBE_MOUSE)
            ++g_probeMouse;
        else
            ++g_probeKey;
        // Stays set until ProbeReset, so one notice with a nonzero lParam among many is not lost.
        if (lParam) g_probeNonZero = true;
        g_probeTarget = (HWND)wParam;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// With a NULL listener it makes a hidden window of its own, whose notices ProbeCount reports.
// Otherwise they go to the caller's window. False means that the DLL did not load, lacks the
// export or refused.
bool ProbeStart(HWND listener)
{
    if (!listener) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ListenerProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "E2EProbeListener";
        RegisterClassA(&wc);
        g_listener = CreateWindowExA(0, "E2EProbeListener", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                                     GetModuleHandleA(NULL), NULL);
        listener = g_listener;
    }
    std::string path = BinPath("probe.dll");
    g_probe = LoadLibraryA(path.c_str());
    if (!g_probe) return false;
    ProbeInstallFn install = (ProbeInstallFn)(void*)GetProcAddress(g_probe, "ProbeInstall");
    return install && install(listener);
}

void ProbeStop()
{
    if (!g_probe) return;
    ProbeRemoveFn remove = (ProbeRemoveFn)(void*)GetProcAddress(g_probe, "ProbeRemove");
    if (remove) remove();
}

void ProbeWatchFrames(HWND view, POINT spot)
{
    typedef void(__cdecl * WatchFn)(HWND, int, int);
    WatchFn watch = g_probe ? (WatchFn)(void*)GetProcAddress(g_probe, "ProbeWatchFrames") : NULL;
    if (watch) watch(view, spot.x, spot.y);
}

int ProbeCount(UINT kind)
{
    if (kind == WM_PROBE_FRAME) return g_probeFrames;
    if (kind == WM_PROBE_WAKE) return g_probeWakes;
    // Any kind not named here gets the key count.
    return kind == WM_PROBE_MOUSE ? g_probeMouse : g_probeKey;
}

bool ProbeSawNonZeroData()
{
    return g_probeNonZero;
}

HWND ProbeLastTarget()
{
    return g_probeTarget;
}

void ProbeReset()
{
    // Lets notices already on their way arrive first, so they are wiped here and not counted
    // towards the next step.
    PumpFor(50);
    g_probeMouse = g_probeKey = g_probeFrames = g_probeWakes = 0;
    g_probeNonZero = false;
    g_probeTarget = NULL;
}

// ---- colours of the screen -------------------------------------------------------------
COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(NULL);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(NULL, screen);
    return c;
}

// Gives at most 255 characters, and an empty string when the window does not answer within 2 s.
std::string WindowText(HWND window)
{
    char text[256] = "";
    DWORD_PTR result;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), (LPARAM)text, SMTO_ABORTIFHUNG, 2000,
                        &result);
    return text;
}

void FillHalves(HDC dc, const RECT& rc, COLORREF left, COLORREF right)
{
    // An odd width gives the extra column to the right half: 0 to 5 splits into 0 to 2 and 2 to 5.
    // The halves may share the middle value because FillRect leaves out the right edge.
    const LONG middle = rc.left + (rc.right - rc.left) / 2;
    const RECT halves[2] = {{rc.left, rc.top, middle, rc.bottom},
                            {middle, rc.top, rc.right, rc.bottom}};
    const COLORREF colours[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        HBRUSH brush = CreateSolidBrush(colours[i]);
        if (!brush) continue;
        FillRect(dc, &halves[i], brush);
        DeleteObject(brush);
    }
}

// spot is in screen coordinates and must lie in the window. The colour is read back from the
// screen, so false after 2 s can also mean that something covers the spot.
bool PaintSpot(HWND window, POINT spot, COLORREF colour)
{
    SetTestWindowColour(window, colour);
    const DWORD start = GetTickCount();
    while (ScreenPixel(spot.x, spot.y) != colour) {
        if (GetTickCount() - start > 2000) return false;
        PumpNow();
    }
    return true;
}

int TextWidth(const char* text)
{
    // Measures in the font a fresh screen DC has selected, not in that of any control.
    HDC screen = GetDC(NULL);
    SIZE size = {};
    GetTextExtentPointA(screen, text, static_cast<int>(strlen(text)), &size);
    ReleaseDC(NULL, screen);
    return size.cx;
}

ScreenGrab GrabScreenArea(const RECT& area)
{
    ScreenGrab grab;
    grab.x = area.left;
    grab.y = area.top;
    grab.w = area.right - area.left;
    grab.h = area.bottom - area.top;
    if (grab.w <= 0 || grab.h <= 0) return grab;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = grab.w;
    info.bmiHeader.biHeight = -grab.h;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = NULL;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, grab.w, grab.h, screen, grab.x, grab.y, SRCCOPY);
    // GDI may still hold the copy in its batch; the bits can be read directly only after a flush.
    GdiFlush();
    const DWORD* p = static_cast<const DWORD*>(bits);
    // The bitmap keeps pixels as 0x00RRGGBB and COLORREF as 0x00BBGGRR, so 0x00FF8000 becomes
    // 0x000080FF. Rows of 32-bit pixels have no padding, so pixel (x, y) is at y * w + x.
    for (LONG i = 0; p && i < grab.w * grab.h; ++i)
        grab.pixels.push_back(RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF));
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    // If the bitmap could not be made there are no pixels; a zero size then keeps callers from
    // indexing into the empty list.
    if (static_cast<LONG>(grab.pixels.size()) != grab.w * grab.h) grab.w = grab.h = 0;
    return grab;
}

// Copies the control's client area from the screen, so anything lying over the control is in the
// picture too.
Shot GrabControl(HWND control)
{
    RECT client;
    GetClientRect(control, &client);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    const RECT area = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    ScreenGrab grab = GrabScreenArea(area);
    Shot shot;
    shot.w = grab.w;
    shot.h = grab.h;
    shot.pixels = std::move(grab.pixels);
    return shot;
}

// ---- a repeatable source of numbers ----------------------------------------------------
static unsigned g_seed = 1;

// The seed must not be 0, since shifts and XORs of 0 give 0 for ever. The same seed repeats the
// same sequence.
void SeedRandom(unsigned seed)
{
    g_seed = seed;
}

unsigned Random()
{
    // A 32-bit xorshift step. From seed 1 the first line gives 8193, the second changes nothing,
    // and the third gives 270369.
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return g_seed;
}

// Gives 0 to n - 1; n must not be 0.
unsigned RandomBelow(unsigned n)
{
    return Random() % n;
}

// ---- several monitors ------------------------------------------------------------------
static BOOL CALLBACK AddMonitorRect(HMONITOR monitor, HDC, LPRECT rect, LPARAM data)
{
    std::vector<RECT>* list = reinterpret_cast<std::vector<RECT>*>(data);
    MONITORINFO info = {sizeof(info)};
    const bool primary = GetMonitorInfoA(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY);
    // The primary monitor goes to the front wherever it is enumerated, so it comes first in
    // MonitorRects; the others keep their order.
    list->insert(primary ? list->begin() : list->end(), *rect);
    return TRUE;
}

std::vector<RECT> MonitorRects()
{
    std::vector<RECT> list;
    EnumDisplayMonitors(NULL, NULL, AddMonitorRect, reinterpret_cast<LPARAM>(&list));
    return list;
}

INPUT MouseInputAt(POINT at, DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Absolute mouse input spans the primary screen in 65536 steps. Adding 32768 aims at the
    // middle of the pixel: x = 100 on a width of 1024 gives 6432, which maps back to 100.5 and so
    // to pixel 100. Coordinates must stay below 32768, or the product overflows a LONG.
    in.mi.dx = (at.x * 65536 + 32768) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (at.y * 65536 + 32768) / GetSystemMetrics(SM_CYSCREEN);
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return in;
}

// /proc files report size 0, so they are read to the end.
DWORD ReadProcFile(const char* path, char* buffer, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD total = 0, got = 0;
    while (total + 1 < size && ReadFile(file, buffer + total, size - 1 - total, &got, NULL) && got)
        total += got;
    buffer[total] = 0;
    CloseHandle(file);
    return total;
}

void SendKeyEvent(WORD vk, bool up)
{
    // With Shift, an arrow key makes picker move the cursor on purpose.
    const bool arrow = vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT;
    // Ends the watch, so that a move picker makes for this key is not given as the likely cause of
    // a later failure.
    if (arrow && !up) ReleaseCursor();
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    // Without this flag the scan codes of the arrows are those of the numeric keypad keys.
    if (arrow) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(in));
}

// Leaves both keys down, also when it returns false, so ReleaseShiftWith must follow. It needs
// ProbeStart with its own listener, as the key notices are what it waits for.
bool HoldShiftWith(WORD vk)
{
    // Spaced beyond Wine's 50 ms key-state cache; earlier "pressed since" bits read away.
    PumpFor(100);
    GetAsyncKeyState(VK_SHIFT);
    GetAsyncKeyState(vk);
    ProbeReset();
    SendKeyEvent(VK_SHIFT, false);
    bool seen = WaitUntil([] { return ProbeCount(WM_PROBE_KEY) >= 1; }, 3000);
    PumpFor(100);
    SendKeyEvent(vk, false);
    // The wait stands before seen so that it runs even if the notice for Shift never came. The
    // count of 2 includes that first notice.
    return WaitUntil([] { return ProbeCount(WM_PROBE_KEY) >= 2; }, 3000) && seen;
}

void ReleaseShiftWith(WORD vk)
{
    // The other key goes up before Shift, so it is at no time held without it.
    SendKeyEvent(vk, true);
    SendKeyEvent(VK_SHIFT, true);
    PumpFor(100);
}

bool PressWithShift(WORD vk)
{
    const bool seen = HoldShiftWith(vk);
    PumpFor(150);  // picker polls and moves the cursor after the notice arrives
    ReleaseShiftWith(vk);
    return seen;
}

void Nudge(HWND window)
{
    // Only a message is posted, at client point (1, 1); the real cursor does not move.
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    PumpFor(20);
}

// ---- the clipboard ---------------------------------------------------------------------
bool OpenClipboardSoon(HWND owner)
{
    // One window at a time can have the clipboard open, so this retries every 5 ms for about 5 s.
    // After true the caller must call CloseClipboard.
    const DWORD start = GetTickCount();
    while (!OpenClipboard(owner)) {
        if (GetTickCount() - start > 5000) return false;
        Sleep(5);
    }
    return true;
}

// The fields tell the failures apart: opened is false when the clipboard stayed busy, present when
// it holds no text, and terminated when the text has no zero byte.
ClipboardText ReadClipboard()
{
    ClipboardText clip;
    if (!OpenClipboardSoon(NULL)) return clip;
    clip.opened = true;
    // The handle still belongs to the clipboard: it is not freed here, and its text is copied
    // before CloseClipboard.
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data) {
        clip.present = true;
        // The block may be rounded up: only the text up to its terminator counts.
        const SIZE_T size = GlobalSize(data);
        const char* bytes = static_cast<const char*>(GlobalLock(data));
        if (bytes) {
            const void* zero = memchr(bytes, 0, size);
            clip.terminated = zero != NULL;
            // Without a terminator the whole block is taken. A 16-byte block holding FF00 and a
            // zero gives 4 characters.
            clip.text.assign(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return clip;
}

bool PutClipboardText(HWND owner, const char* text)
{
    const SIZE_T size = strlen(text) + 1;
    // SetClipboardData requires movable memory.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return false;
    memcpy(GlobalLock(block), text, size);
    GlobalUnlock(block);
    if (!OpenClipboardSoon(owner)) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // On success the system owns the block, and freeing it here would break the clipboard; only a
    // refused block is still ours to free.
    bool placed = SetClipboardData(CF_TEXT, block) != NULL;
    if (!placed) GlobalFree(block);
    CloseClipboard();
    return placed;
}

// Works only after ProbeStart has loaded the DLL; before that, or without the export, it returns
// false.
bool ProbeWatchActivations(HWND listener, DWORD pid)
{
    typedef BOOL(__cdecl * WatchFn)(HWND, DWORD);
    WatchFn watch =
        g_probe ? (WatchFn)(void*)GetProcAddress(g_probe, "ProbeWatchActivations") : NULL;
    return watch && watch(listener, pid);
}

// ---- processes ---------------------------------------------------------------------------
std::string LoadedModulePath(HANDLE process, const char* name)
{
    HMODULE modules[256];
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules, sizeof(modules), &needed)) return "";
    DWORD count = needed / sizeof(HMODULE);
    // needed covers all modules, even those that did not fit: with 300 loaded, only the first 256
    // are in the array.
    if (count > ARRAYSIZE(modules)) count = ARRAYSIZE(modules);
    for (DWORD i = 0; i < count; ++i) {
        char path[MAX_PATH];
        if (!GetModuleFileNameExA(process, modules[i], path, MAX_PATH)) continue;
        const char* base = strrchr(path, '\\');
        if (lstrcmpiA(base ? base + 1 : path, name) == 0) return path;
    }
    return "";
}
