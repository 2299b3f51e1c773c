// picker's settings in the registry, set up and read from outside: the first run, stored
// values used at the next start, the keep option, values of odd types and sizes or out
// of range, and that every way picker ends keeps the run's settings.
#include "e2e.h"

#include "../../nbmsg/resource.h"

#include <cstdio>
#include <cstring>
#include <string>

// Our coloured window, where the cursor goes; the hex digits hold letters (c8, 1e).
static const int kOwnX = 400, kOwnY = 300;
static const COLORREF kOwnColour = RGB(200, 30, 30);
// 200 is 0xc8 and 30 is 0x1e, so this text also fixes the case of the digits: upper-case C8 would
// not match.
static const char kOwnHexText[] = "RGB(c8, 1e, 1e)";

// The order must match the arrays built in StoreAll and CheckStored, which pair a name with its
// value by index alone.
static const char* const kNames[] = {SETTING_KEEP_LAST, SETTING_RGB_FORMAT, SETTING_CAPTURE_STATUS,
                                     SETTING_ZOOM, SETTING_SHOW_CURSOR};

// Signed ints, so that a row can state -1 as it is. A row reads in field order: {1, 2, 0, 2, 0} is
// keep 1, format 2, capture 0, zoom 2, cursor hidden.
struct Stored {
    int keep, format, capture, zoom, showCursor;
};
// What picker is expected to write when it ends after a run that began with no stored values and
// changed nothing.
static const Stored kDefaults = {1, 2, 1, 2, 0};

static void StoreAll(const Stored& s)
{
    const int values[] = {s.keep, s.format, s.capture, s.zoom, s.showCursor};
    for (int i = 0; i < 5; ++i)
        SetSettingDword(kNames[i], static_cast<DWORD>(values[i]));
}

// All five must be 4-byte REG_DWORD values holding the expected numbers.
static void CheckStored(const char* when, const Stored& s)
{
    const int values[] = {s.keep, s.format, s.capture, s.zoom, s.showCursor};
    for (int i = 0; i < 5; ++i) {
        // Initialised because the failure message prints both even when the value is absent.
        DWORD type = 0, value = 0;
        bool found = GetSetting(kNames[i], &type, &value);
        // The cast lets a stored 0xFFFFFFFF compare equal to an expected -1.
        ok(found && type == REG_DWORD && static_cast<int>(value) == values[i],
           "%s: \"%s\": expected the REG_DWORD %d, %s (type 0x%lx, value %ld)", when, kNames[i],
           values[i], found ? "found" : "absent", type, static_cast<long>(value));
    }
}

// Reports a failed start itself, so callers only have to return or go on to their next case.
static bool Start(Picker* p, const char* when)
{
    bool up = StartPicker(p);
    ok(up, "%s: picker did not start", when);
    return up;
}

// The registry is read only after the ending, since that is when picker writes its values;
// CheckFirstRun shows that start-up writes none.
static void ExitAndCheck(Picker* p, const char* when, const Stored& expected)
{
    CheckPickerEnds(p, EndByExit, when);
    CheckStored(when, expected);
}

static std::string ZoomLabel(const Picker& p)
{
    return WindowText(GetDlgItem(p.magnifier, IDC_MAG_ZOOM));
}

// Posts mouse moves to our window, so that the hook keeps reporting, until done() holds.
template <class Condition> static bool WhileMoving(HWND own, Condition done, DWORD timeoutMs)
{
    // A fresh move goes out at every poll, before the condition is tried, so a single move that
    // came too early does not decide the outcome.
    return WaitUntil(
        [&] {
            PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
            return done();
        },
        timeoutMs);
}

static bool HookReports(HWND own)
{
    // Cleared first, so that a notice from an earlier step cannot count as a report.
    ProbeReset();
    return WhileMoving(
        own, [] { return ProbeCount(WM_PROBE_MOUSE) > 0; }, 3000);
}

// Meant for proving that nothing arrives: there is no event to wait for then, so it pumps for a
// fixed 400 ms and returns whatever was counted.
static int NoticesForOneMove(HWND own)
{
    ProbeReset();
    PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PumpFor(400);
    return ProbeCount(WM_PROBE_MOUSE);
}

// Cursor over our colour, and the live window shown after it moved there.
static bool ShowsOverOwn(HWND own, HWND window)
{
    // Two spots, (440, 340) and then (460, 350), both inside our window: the second placement is a
    // real movement even if an earlier check left the cursor there.
    PlaceCursor(kOwnX + 40, kOwnY + 40);
    PlaceCursor(kOwnX + 60, kOwnY + 50);
    return WhileMoving(
        own, [&] { return IsWindowVisible(window) != FALSE; }, 3000);
}

static void CheckFirstRun(HWND own)
{
    TestSection("first run");
    ResetSettings();
    Picker p;
    if (!Start(&p, "first run")) return;
    ok(SettingsKeyExists(), "the key path was not created at start-up");
    // Start-up may create the key but none of the five values; that is what makes the check after
    // Exit prove that the ending wrote them.
    for (const char* name : kNames) {
        DWORD type, value;
        ok(!GetSetting(name, &type, &value), "\"%s\" was written at start-up", name);
    }
    ok(WaitTrayLook(TrayColour), "the tray shows %s, expected the colour icon",
       TrayLookName(GetTrayLook()));
    ok(HookReports(own), "the default mode must install the hook");
    ok(ZoomLabel(p) == "1:2", "the default zoom: expected the label 1:2, got %s",
       ZoomLabel(p).c_str());
    ExitAndCheck(&p, "first run", kDefaults);
}

static void CheckStoredSnapper(HWND own)
{
    TestSection("stored \"Capture status\" 0: the snapper is live");
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    Picker p;
    if (!Start(&p, "capture 0")) return;
    ok(WaitTrayLook(TrayColour), "capture 0: the tray shows %s", TrayLookName(GetTrayLook()));
    ok(HookReports(own), "capture 0: the hook does not report");
    bool shows = ShowsOverOwn(own, p.snapper);
    ok(shows, "capture 0: expected the snapper over our window, it is hidden");
    // The two live windows exclude each other, so the magnifier is only worth checking once the
    // snapper is known to show.
    if (shows) {
        ok(!IsWindowVisible(p.magnifier), "capture 0: the magnifier shows beside the snapper");
    } else {
        // Tells a mode that was not applied from a snapper that does not show at all.
        SendCommand(&p, IDM_CAPTURE_COLOR);
        // Passes when the snapper stays hidden even now, leaving just the failure above. If it
        // shows, the command did what the stored 0 should have done, and this second failure says
        // so.
        ok(!ShowsOverOwn(own, p.snapper), "the stored capture 0 was not applied: the snapper "
                                          "shows only after Capture Color is chosen");
    }
    ExitAndCheck(&p, "capture 0", {1, 2, 0, 2, 0});
}

static void CheckStoredPaused(HWND own)
{
    TestSection("stored \"Capture status\" 2: paused, no hook");
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 2);
    Picker p;
    if (!Start(&p, "capture 2")) return;
    // Waiting for the black icon first makes sure the paused mode is in force before notices are
    // counted.
    ok(WaitTrayLook(TrayBlack), "capture 2: the tray shows %s, expected the black icon",
       TrayLookName(GetTrayLook()));
    int notices = NoticesForOneMove(own);
    ok(notices == 0, "capture 2: expected no hook, got %d notices", notices);
    ExitAndCheck(&p, "capture 2", {1, 2, 2, 2, 0});
}

// Keys as the user types them, spaced beyond Wine's 50 ms key-state cache.
static void SendKey(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // The scan code is filled in as a real keyboard would do it; with dwFlags left 0 the event is
    // a key-down.
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    if (up) in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(in));
    PumpFor(100);
}

// Ctrl+keypad minus, held until picker's main window has retrieved the key-down notice
// and dispatched it (the empty round trip is answered only after that).
static bool PressCtrlMinus(const Picker& p, HWND own)
{
    // SendInput delivers to the foreground window, so the key-down is retrieved by this process
    // only if our window is in front.
    SetForegroundWindow(own);
    PumpFor(100);
    ok(GetForegroundWindow() == own, "precondition: our window is not in the foreground (%p is)",
       (void*)GetForegroundWindow());
    // Clears the "pressed since" bits that an earlier press may have left.
    GetAsyncKeyState(VK_CONTROL);
    GetAsyncKeyState(VK_SUBTRACT);
    SendKey(VK_CONTROL, false);
    // Reset only after Ctrl is down, so that a notice for Ctrl itself is not taken for the one of
    // the minus key.
    ProbeReset();
    SendKey(VK_SUBTRACT, false);
    bool arrived = WaitUntil([] { return ProbeCount(WM_PROBE_KEY) > 0; }, 3000);
    DWORD_PTR result;
    SendMessageTimeoutA(p.main, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result);
    // Released even when no notice came, or the keys would stay down for the checks that follow.
    SendKey(VK_SUBTRACT, true);
    SendKey(VK_CONTROL, true);
    return arrived;
}

// The label stops at 1:16 while the number behind it does not: 40 less one is 39, and both read
// 1:16. Only the value saved at Exit, 39, shows that the key worked and that the stored 40 was not
// cut to 16.
static void CheckStoredFormatZoomCursor(HWND own)
{
    TestSection("stored \"RGB format\" 0, \"Zoom\" 40, \"Show Cursor\" 1");
    ResetSettings();
    SetSettingDword(SETTING_RGB_FORMAT, 0);
    SetSettingDword(SETTING_ZOOM, 40);
    SetSettingDword(SETTING_SHOW_CURSOR, 1);
    Picker p;
    if (!Start(&p, "format 0, zoom 40")) return;
    ok(ZoomLabel(p) == "1:16", "zoom 40: expected the label 1:16, got %s", ZoomLabel(p).c_str());

    HWND rgb = GetDlgItem(p.magnifier, IDC_MAG_RGB);
    // Waits for any text first, to tell a magnifier that writes nothing from one that writes the
    // wrong format.
    bool written =
        ShowsOverOwn(own, p.magnifier) && WhileMoving(
                                              own, [&] { return !WindowText(rgb).empty(); }, 3000);
    ok(written, "format 0: expected the magnifier's RGB text over our window, it wrote none");
    if (written) {
        // The result is dropped on purpose: this only gives an earlier colour's text time to be
        // replaced, and the check below reads the label again and reports what it holds.
        WhileMoving(
            own, [&] { return WindowText(rgb) == kOwnHexText; }, 2000);
        ok(WindowText(rgb) == kOwnHexText, "format 0: expected the magnifier text %s, got %s",
           kOwnHexText, WindowText(rgb).c_str());
    }

    ok(PressCtrlMinus(p, own), "Ctrl+keypad minus: picker's main window got no key notice");
    ok(ZoomLabel(p) == "1:16", "zoom 39: expected the label 1:16, got %s", ZoomLabel(p).c_str());
    ExitAndCheck(&p, "format 0, zoom 40 less one, cursor 1", {1, 0, 1, 39, 1});
}

static void CheckKeepOption(HWND own)
{
    TestSection("\"Keep last setting\" 0: the stored four are ignored");
    ResetSettings();
    // Format, capture, zoom and cursor all differ from the initial values, so using any one of
    // them would show in the checks here or in what is saved.
    StoreAll({0, 0, 2, 40, 1});
    Picker p;
    if (!Start(&p, "keep 0")) return;
    ok(WaitTrayLook(TrayColour), "keep 0: the stored pause was used, the tray shows %s",
       TrayLookName(GetTrayLook()));
    ok(HookReports(own), "keep 0: the initial mode must install the hook");
    ok(ZoomLabel(p) == "1:2", "keep 0: expected the initial label 1:2, got %s",
       ZoomLabel(p).c_str());
    // Ignored does not mean kept: the ending overwrites the stored four with the run's initial
    // values, so zoom 40 becomes 2, while the option itself stays 0.
    ExitAndCheck(&p, "keep 0", {0, 2, 1, 2, 0});

    TestSection("\"Keep last setting\" absent counts as 1");
    ResetSettings();
    StoreAll({1, 0, 2, 5, 1});
    // Removes this one value and leaves the other four, which must now be used; Exit then writes
    // the option back as 1.
    RegDeleteKeyValueA(HKEY_CURRENT_USER, SETTINGS_KEY, SETTING_KEEP_LAST);
    if (!Start(&p, "keep absent")) return;
    ok(WaitTrayLook(TrayBlack), "keep absent: the stored pause was not used, the tray shows %s",
       TrayLookName(GetTrayLook()));
    ok(ZoomLabel(p) == "1:5", "keep absent: expected the stored label 1:5, got %s",
       ZoomLabel(p).c_str());
    ExitAndCheck(&p, "keep absent", {1, 0, 2, 5, 1});
}

// One way of storing the zoom: the first size bytes of data go in under the given type; label is
// what the magnifier must read and saved the number written at Exit.
struct RawZoom {
    const char* name;
    DWORD type;
    BYTE data[8];
    DWORD size;
    const char* label;
    int saved;
};

// "Zoom" stored in other forms: whatever fits in 4 bytes counts as its little-endian
// bytes, a shorter value zero-extended; anything else leaves the initial 2.
static void CheckRawZoom()
{
    TestSection("\"Zoom\" of other types and sizes");
    // 0B 00 01 00 is 0x1000B: the label is capped at 1:16, whereas reading two bytes only would
    // give 1:11. The single byte ff must become 255, not -1, and the five bytes starting with 03
    // must not be cut to 3.
    const RawZoom cases[] = {
        {"an 8-byte REG_SZ", REG_SZ, {'1', '2', '3', '4', '5', '6', '7', 0}, 8, "1:2", 2},
        {"a 4-byte REG_BINARY", REG_BINARY, {0x0B, 0x00, 0x01, 0x00}, 4, "1:16", 0x1000B},
        {"a 1-byte REG_BINARY 07", REG_BINARY, {0x07}, 1, "1:7", 7},
        {"a 1-byte REG_BINARY ff", REG_BINARY, {0xFF}, 1, "1:16", 255},
        {"a 2-byte REG_BINARY", REG_BINARY, {0x09, 0x00}, 2, "1:9", 9},
        {"an empty REG_BINARY", REG_BINARY, {}, 0, "1:2", 2},
        {"a 5-byte REG_BINARY", REG_BINARY, {0x03, 0, 0, 0, 0}, 5, "1:2", 2},
        {"the REG_DWORD -1", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 4, "1:1", -1},
    };
    for (const RawZoom& c : cases) {
        ResetSettings();
        SetSettingRaw(SETTING_ZOOM, c.type, c.data, c.size);
        Picker p;
        if (!Start(&p, c.name)) continue;
        std::string label = ZoomLabel(p);
        ok(label == c.label, "%s: expected the label %s, got %s", c.name, c.label, label.c_str());
        // Only the zoom departs from the defaults. CheckStored also demands a REG_DWORD, so the
        // ending must replace the odd type, not just the number.
        Stored expected = kDefaults;
        expected.zoom = c.saved;
        ExitAndCheck(&p, c.name, expected);
    }
}

// An unknown mode runs with the colour icon and the hook but shows neither window, and its number
// is saved back unchanged.
static void CheckModeOutOfRange(HWND own)
{
    const int modes[] = {7, -1};
    for (int mode : modes) {
        char when[64];
        wsprintfA(when, "\"Capture status\" %d", mode);
        TestSection(when);
        ResetSettings();
        SetSettingDword(SETTING_CAPTURE_STATUS, static_cast<DWORD>(mode));
        Picker p;
        if (!Start(&p, when)) continue;
        ok(WaitTrayLook(TrayColour), "%s: the tray shows %s, expected the colour icon", when,
           TrayLookName(GetTrayLook()));
        ok(HookReports(own), "%s: the hook must be installed", when);
        PlaceCursor(kOwnX + 40, kOwnY + 40);
        PlaceCursor(kOwnX + 60, kOwnY + 50);
        // Gives picker several chances to show a window; the fixed wait after them is needed
        // because staying hidden has no event to wait for.
        for (int i = 0; i < 5; ++i)
            PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(20 + i, 20));
        PumpFor(500);
        ok(!IsWindowVisible(p.snapper) && !IsWindowVisible(p.magnifier),
           "%s: expected no live window, snapper %d, magnifier %d", when,
           IsWindowVisible(p.snapper), IsWindowVisible(p.magnifier));
        // A process that has ended has no visible windows either, so the check above means
        // something only if picker still runs.
        ok(WaitForSingleObject(p.process, 0) == WAIT_TIMEOUT, "%s: picker has ended", when);
        ExitAndCheck(&p, when, {1, 2, mode, 2, 0});
    }
}

// After each ending the stored values must hold the change made during the run.
static void CheckEndings()
{
    // Each command changes one setting from its default, format to 0, format to 1 and capture to
    // 0, so a way of ending that skips the save cannot pass.
    const struct {
        Ending how;
        int command;
        Stored saved;
    } endings[] = {
        {EndByExit, IDM_RGB_HEX, {1, 0, 1, 2, 0}},
        {EndByCloseMain, IDM_RGB_DECIMAL, {1, 1, 1, 2, 0}},
        {EndByCloseMagnifier, IDM_CAPTURE_COLOR, {1, 2, 0, 2, 0}},
    };
    Picker p;
    for (const auto& e : endings) {
        char section[64];
        wsprintfA(section, "every ending saves: %s", EndingName(e.how));
        TestSection(section);
        ResetSettings();
        if (!Start(&p, EndingName(e.how))) continue;
        SendCommand(&p, e.command);
        CheckPickerEnds(&p, e.how);
        CheckStored(EndingName(e.how), e.saved);
    }

    TestSection("every ending saves: WM_ENDSESSION");
    ResetSettings();
    if (Start(&p, "WM_ENDSESSION")) {
        // Lets the icon appear first, because the check after the cancelled end of session looks
        // at the tray once, without waiting.
        WaitTrayLook(TrayColour);
        SendCommand(&p, IDM_SHOW_CURSOR);
        DWORD_PTR result;
        // A cancelled end of session changes nothing.
        SendMessageTimeoutA(p.main, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 5000, &result);
        DWORD type, value;
        // The cursor option was changed but never stored in this run, so its absence shows that
        // nothing has been saved yet.
        ok(!GetSetting(SETTING_SHOW_CURSOR, &type, &value),
           "WM_ENDSESSION FALSE saved the settings");
        ok(GetTrayLook() == TrayColour, "WM_ENDSESSION FALSE: the tray shows %s",
           TrayLookName(GetTrayLook()));

        // The call returns once picker has handled the message, so the values can be read at once
        // although the process is still running.
        SendMessageTimeoutA(p.main, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, &result);
        CheckStored("WM_ENDSESSION", {1, 2, 1, 2, 1});
        ok(WaitTrayLook(TrayAbsent), "after WM_ENDSESSION the tray shows %s",
           TrayLookName(GetTrayLook()));
        // Windows may end the process at any moment now: nothing more is needed.
        KillPicker(&p);
        // Read again, to show that the saved values stand without an ordinary exit.
        CheckStored("WM_ENDSESSION, then killed", {1, 2, 1, 2, 1});
    }
}

int main()
{
    HWND own = CreateTestWindow(kOwnX, kOwnY, 200, 150, kOwnColour);
    // Installed before the first picker starts and kept through all the checks, which rely on its
    // counts.
    ok(ProbeStart(NULL), "the probe hook could not be installed");

    CheckFirstRun(own);
    CheckStoredSnapper(own);
    CheckStoredPaused(own);
    CheckStoredFormatZoomCursor(own);
    CheckKeepOption(own);
    CheckRawZoom();
    CheckModeOutOfRange(own);
    CheckEndings();

    ProbeStop();
    // Leaves none of the test's values behind for a later run of picker.
    ResetSettings();
    return TestFinish();
}
