// Hostile messages from another process: thousands of random WM_COMMAND ids and values,
// registered messages and tray callbacks posted to picker's main window, the snapper and
// the magnifier, in each capture mode; picker stays alive and answering, keeps working,
// and still ends cleanly with its five settings saved as the commands left them.
#include "e2e.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../nbmsg/nbmsg.h"
#include "../../picker/resource.h"

static const int kRounds = 3;
static const int kCommandsPerWindow = 1500;  // each round
static const int kRegisteredPerWindow = 400;
static const int kTrayPerWindow = 200;
static const int kRandomNames = 60;
static const int kDrainEvery = 400;

static const unsigned kSeed = 0x5EED1234u;  // of the repeatable numbers

// Values that break careless arithmetic, and plain random ones.
static LPARAM AnyValue()
{
    static const LPARAM edges[] = {
        0,      1,      -1, 2, 3, 7, 16, 17, 255, 256, 0x7FFFFFFF, static_cast<LPARAM>(0x80000000u),
        0xFFFF, 0x10000};
    return RandomBelow(3) ? static_cast<LPARAM>(Random())
                          : edges[RandomBelow(sizeof(edges) / sizeof(edges[0]))];
}

// ---- what picker's state must be after the commands we sent ----------------------------
struct Expected {
    DWORD keep = 1, format = 2, capture = 1, zoom = 2, showCursor = 0;
};
static Expected g_expected;

// Ids that open modal UI or end picker, and the mode commands, which are sent in a known
// order instead.
static bool IsExcluded(WORD id)
{
    return id == IDM_ABOUT || id == IDM_EXIT ||
           (id >= IDM_CAPTURE_COLOR && id <= IDM_PAUSE_CAPTURE);
}

// What a command posted to the main window does to the saved state (only the low word
// counts).
static void Track(WORD id)
{
    if (id >= IDM_RGB_HEX && id <= IDM_RGB_HASH) g_expected.format = id - IDM_RGB_HEX;
    if (id == IDM_KEEP_LAST_SETTING) g_expected.keep = !g_expected.keep;
    if (id == IDM_SHOW_CURSOR) g_expected.showCursor = !g_expected.showCursor;
}

// ---- driving picker -----------------------------------------------------------------------
static UINT g_mouseNotice, g_keyNotice;
static int g_mouseToMain, g_keyToMain;  // notices posted to the main window so far
static HWND g_own;                      // our window, for probing the hook

static bool Alive(const Picker& p)
{
    return WaitForSingleObject(p.process, 0) == WAIT_TIMEOUT;
}

static bool Answers(const Picker& p)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(p.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

static int g_postedAll;  // every message posted, for the log

static void Post(const Picker& p, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageA(window, message, wParam, lParam);
    ++g_postedAll;
    if (window != p.main) return;
    if (message == g_mouseNotice) ++g_mouseToMain;
    if (message == g_keyNotice) ++g_keyToMain;
}

// Posted messages are retrieved in order, and the probe reports every notice the main
// window retrieves: once all ours have arrived, so has everything posted before them. (A
// sent WM_NULL is handled ahead of the posted messages and proves nothing about them.)
static bool Drain(const Picker& p)
{
    Post(p, p.main, g_mouseNotice, 0, 0);
    return WaitUntil(
        [&] {
            return ProbeCount(WM_PROBE_MOUSE) >= g_mouseToMain &&
                   ProbeCount(WM_PROBE_KEY) >= g_keyToMain;
        },
        60000);
}

static bool CheckUp(const Picker& p, const char* when)
{
    const bool drained = Drain(p);
    ok(drained, "%s: picker retrieved %d of %d mouse and %d of %d key notices", when,
       ProbeCount(WM_PROBE_MOUSE), g_mouseToMain, ProbeCount(WM_PROBE_KEY), g_keyToMain);
    const bool up = Alive(p) && Answers(p);
    ok(up, "%s: picker %s", when, Alive(p) ? "does not answer" : "has ended");
    ok(IsWindow(p.snapper) && IsWindow(p.magnifier), "%s: the snapper or the magnifier is gone",
       when);
    return drained && up;
}

static void RandomCommands(const Picker& p, HWND window)
{
    static const WORD known[] = {0,
                                 1,
                                 2,
                                 IDM_RGB_HEX,
                                 IDM_RGB_DECIMAL,
                                 IDM_RGB_HASH,
                                 IDM_KEEP_LAST_SETTING,
                                 IDM_SHOW_CURSOR,
                                 CMD_SNAPPER_FORMAT,
                                 CMD_MAGNIFIER_FORMAT,
                                 CMD_SNAPPER_HIDE,
                                 CMD_MAGNIFIER_ZOOM,
                                 CMD_MAGNIFIER_SHOW_CURSOR,
                                 1000,
                                 1003,
                                 0xFFFF};
    for (int i = 0; i < kCommandsPerWindow; ++i) {
        WORD id =
            RandomBelow(2) ? static_cast<WORD>(Random()) : known[RandomBelow(sizeof(known) / 2)];
        if (IsExcluded(id)) continue;
        // Receivers look at the low word only: the notification code is noise.
        const WPARAM wParam = MAKEWPARAM(id, RandomBelow(4) ? 0 : Random());
        if (window == p.main) Track(id);
        Post(p, window, WM_COMMAND, wParam, AnyValue());
        if (i % kDrainEvery == kDrainEvery - 1) Drain(p);
    }
}

static void RandomRegistered(const Picker& p, HWND window, const std::vector<UINT>& messages)
{
    for (int i = 0; i < kRegisteredPerWindow; ++i) {
        const UINT message = messages[RandomBelow(static_cast<unsigned>(messages.size()))];
        Post(p, window, message, static_cast<WPARAM>(AnyValue()), AnyValue());
        if (i % kDrainEvery == kDrainEvery - 1) Drain(p);
    }
}

static void RandomTray(const Picker& p, HWND window)
{
    for (int i = 0; i < kTrayPerWindow; ++i) {
        LPARAM lParam = RandomBelow(2)
                            ? WM_MOUSEFIRST + RandomBelow(WM_MOUSELAST - WM_MOUSEFIRST + 1)
                            : AnyValue();
        // The presses and the double click open the menu and About: sent apart, below.
        if (lParam == WM_LBUTTONDOWN || lParam == WM_RBUTTONDOWN || lParam == WM_LBUTTONDBLCLK)
            lParam = WM_MOUSEMOVE;
        Post(p, window, WM_TRAYNOTIFY, static_cast<WPARAM>(AnyValue()), lParam);
    }
}

// The hook still reports our mouse moves and picker's main window still receives them.
// Moves are coalesced: while a notice is on its way (for up to 250 ms when picker draws no
// frame, paused) a move posts none, so the move is made again until one arrives.
static void CheckHook(const char* when)
{
    const int before = ProbeCount(WM_PROBE_MOUSE);
    DWORD lastMove = GetTickCount() - 1000;
    ok(WaitUntil([&] {
           if (GetTickCount() - lastMove >= 100) {
               PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
               lastMove = GetTickCount();
           }
           return ProbeCount(WM_PROBE_MOUSE) > before;
       }),
       "%s: our mouse moves reached picker as no notice", when);
    PumpFor(50);
    g_mouseToMain = ProbeCount(WM_PROBE_MOUSE);  // the hook's own notices count too
}

static HWND FindOwnedWindow(const Picker& p, const char* cls, const char* title)
{
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, cls, title)) != NULL) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == p.pid && IsWindowVisible(window)) return window;
    }
    return NULL;
}

static void PressEscape()
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// The callbacks that open modal UI, in a known order, closing what they open.
static void ModalCallbacks(Picker& p)
{
    TestSection("tray presses and the double click, closing what they open");
    const LPARAM presses[] = {WM_RBUTTONDOWN, WM_LBUTTONDOWN};
    for (LPARAM press : presses) {
        PlaceCursor(600, 500);
        PostMessageA(p.main, WM_TRAYNOTIFY, Random(), press);
        HWND menu = NULL;
        ok(WaitUntil([&] { return (menu = FindWindowA("#32768", NULL)) && IsWindowVisible(menu); }),
           "tray callback 0x%lx: no menu opened", static_cast<long>(press));
        if (menu) {
            SetForegroundWindow(menu);
            PressEscape();
            ok(WaitUntil([] {
                   HWND m = FindWindowA("#32768", NULL);
                   return !m || !IsWindowVisible(m);
               }),
               "Esc did not close the menu");
        }
        CheckUp(p, "after the menu");
        CheckHook("after the menu");
    }
    PostMessageA(p.main, WM_TRAYNOTIFY, Random(), WM_LBUTTONDBLCLK);
    HWND about = NULL;
    ok(WaitUntil([&] { return (about = FindOwnedWindow(p, "#32770", NULL)) != NULL; }),
       "the double click opened no dialog");
    if (about) {
        PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
        ok(WaitUntil([&] { return FindOwnedWindow(p, "#32770", NULL) == NULL; }),
           "the dialog did not close");
    }
    CheckUp(p, "after About");
}

static std::vector<UINT> Messages()
{
    std::vector<UINT> messages = {g_mouseNotice, g_keyNotice,
                                  RegisterWindowMessageA("TaskbarCreated")};
    for (int i = 0; i < kRandomNames; ++i) {
        char name[48];
        int length = 1 + RandomBelow(40);
        for (int c = 0; c < length; ++c)
            name[c] = static_cast<char>(' ' + RandomBelow(95));
        name[length] = 0;
        const UINT message = RegisterWindowMessageA(name);
        if (message) messages.push_back(message);
    }
    return messages;
}

static void CheckSaved()
{
    printf("-- the five settings after Exit: expected %lu, %lu, %lu, %lu, %lu\n", g_expected.keep,
           g_expected.format, g_expected.capture, g_expected.zoom, g_expected.showCursor);
    fflush(stdout);
    const struct {
        const char* name;
        DWORD want;
    } values[] = {{SETTING_KEEP_LAST, g_expected.keep},
                  {SETTING_RGB_FORMAT, g_expected.format},
                  {SETTING_CAPTURE_STATUS, g_expected.capture},
                  {SETTING_ZOOM, g_expected.zoom},
                  {SETTING_SHOW_CURSOR, g_expected.showCursor}};
    for (const auto& v : values) {
        DWORD type = 0, value = 0;
        const bool present = GetSetting(v.name, &type, &value);
        ok(present && type == REG_DWORD && value == v.want,
           "\"%s\": expected REG_DWORD %lu, got %s type 0x%lx value %lu", v.name, v.want,
           present ? "" : "no value,", type, value);
    }
}

int main()
{
    SeedRandom(kSeed);
    ResetSettings();
    g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_keyNotice = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    g_own = CreateTestWindow(100, 100, 200, 150, RGB(200, 90, 30));
    PlaceCursor(200, 175);
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p) || !p.snapper || !p.magnifier) {
        ok(false, "picker or its windows did not start");
        KillPicker(&p);
        return TestFinish();
    }
    ProbeReset();
    const std::vector<UINT> messages = Messages();
    const int modes[kRounds] = {IDM_CAPTURE_COLOR, IDM_PAUSE_CAPTURE, IDM_SHOW_MAGNIFIER};
    const HWND targets[] = {p.main, p.snapper, p.magnifier};
    const char* const names[] = {"main window", "snapper", "magnifier"};
    const DWORD start = GetTickCount();
    bool up = true;
    for (int round = 0; round < kRounds && up; ++round) {
        SendCommand(&p, modes[round]);
        g_expected.capture = modes[round] - IDM_CAPTURE_COLOR;
        char when[96];
        for (int t = 0; t < 3 && up; ++t) {
            sprintf(when, "mode %d, random WM_COMMAND to the %s", modes[round], names[t]);
            TestSection(when);
            RandomCommands(p, targets[t]);
            up = CheckUp(p, when);
            sprintf(when, "mode %d, registered messages to the %s", modes[round], names[t]);
            TestSection(when);
            RandomRegistered(p, targets[t], messages);
            up = up && CheckUp(p, when);
            sprintf(when, "mode %d, tray callbacks to the %s", modes[round], names[t]);
            TestSection(when);
            RandomTray(p, targets[t]);
            up = up && CheckUp(p, when);
        }
        CheckHook("after the round");
    }
    printf("   %d rounds, %d messages posted, in %lu ms\n", kRounds, g_postedAll,
           GetTickCount() - start);
    if (up) ModalCallbacks(p);

    TestSection("still the same picker");
    ok(GetTrayLook() == TrayColour, "the tray shows %s, expected the colour icon",
       TrayLookName(GetTrayLook()));
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit after the hostile messages: expected exit code 0, got %d", code);
    CheckSaved();
    return TestFinish();
}
