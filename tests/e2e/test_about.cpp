// The About dialog seen from outside: its template inside picker.exe, how it opens and
// closes, where it stands, capture going on behind it, one dialog at a time, the links'
// colours on screen before and after the shell opens them, and the cursor over them.
//
// The shell's answers are made deterministic in the test prefix: for the duration of the
// test, "open" on a scheme either runs a copy of this program that records the target it
// is given, or names a program that does not exist. Wine's browser launcher is also given no
// browser and no mailer, so nothing outside the prefix is ever started or contacted.
#include "e2e.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The scheme prefix is seven characters long, so kEmailTarget + 7 is the bare address that the
// dialog shows; the template and window text checks both rely on that offset.
static const char kEmailTarget[] = "mailto:support@nebro.example";
static const char kWebTarget[] = "http://www.nebro.example/";
// RestoreAll and main delete the parent of this key as a whole, so nothing that must outlive the
// test may be stored beneath it.
static const char kOpensKey[] = "Software\\NebroAboutTest\\Opens";
static const char kMissingProgram[] = "\"C:\\nebro-test\\no-such-program.exe\" \"%1\"";

// A COLORREF holds blue in the high byte and red in the low one, so 0xFF0000 is pure blue. The
// purple reads the same either way round.
static const COLORREF kBlue = 0xFF0000;
static const COLORREF kPurple = 0x800080;

// ---- recording mode: what the shell hands over ----------------------------------------
// Started by the shell as "<recorder> --record TARGET": one value per opening.
static int RecordOpening(const char* target)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOpensKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return 1;
    // The shell starts a new process per opening, so the process id as value name keeps two
    // openings of the same target apart instead of letting the second overwrite the first.
    char name[32];
    sprintf(name, "%lu", GetCurrentProcessId());
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(target),
                   (DWORD)strlen(target) + 1);
    RegCloseKey(key);
    return 0;
}

// Reads back what the recorder processes wrote. A missing key means nothing has been opened yet
// and gives an empty list. The order is that of the registry enumeration, not of the clicks, so
// callers only count entries.
static std::vector<std::string> Openings()
{
    std::vector<std::string> seen;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOpensKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return seen;
    for (DWORD i = 0;; ++i) {
        char name[64], data[512];
        // RegEnumValueA replaces both sizes with the lengths it found, so they have to be set to
        // the full buffer sizes again on each turn.
        DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, NULL, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS)
            break;
        // A value that is not a string becomes "?", which matches no target but still counts in
        // the size of the list, so the total checked at the end of CheckLinks would expose it.
        seen.push_back(type == REG_SZ ? std::string(data) : std::string("?"));
    }
    RegCloseKey(key);
    return seen;
}

static int OpeningsOf(const char* target)
{
    int n = 0;
    for (const std::string& s : Openings())
        if (s == target) ++n;
    return n;
}

static std::string OpeningsText()
{
    std::string text;
    for (const std::string& s : Openings())
        text += (text.empty() ? "" : ", ") + s;
    return "[" + text + "]";
}

// ---- the shell's associations in the test prefix ---------------------------------------
// Wine reads HKEY_CLASSES_ROOT from the machine's classes only, so the test changes them
// there and puts the prefix's own values back at the end.
struct SavedValue {
    HKEY root;
    std::string key, name;
    // False means the value did not exist before the test; RestoreAll then deletes it rather than
    // writing an empty string.
    bool present = false;
    std::string data;
};
// Filled by SaveOnce ahead of each temporary write and emptied by RestoreAll. A value changed
// without going through SetTemporarily is not put back.
static std::vector<SavedValue> g_saved;

// A NULL name writes the key's default value, which is where the shell looks for an open command.
// The key is created if needed, and a key that cannot be opened for writing is passed over without
// a report.
static void WriteString(HKEY root, const char* key, const char* name, const char* data)
{
    HKEY k;
    if (RegCreateKeyExA(root, key, 0, NULL, 0, KEY_WRITE, NULL, &k, NULL) != ERROR_SUCCESS) return;
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                   (DWORD)strlen(data) + 1);
    RegCloseKey(k);
}

// Keeps only the first value seen for a root, key and name. SetOpenCommand rewrites the same
// command several times; a second save would record the test's own command as the original, and
// RestoreAll would then put that back.
static void SaveOnce(HKEY root, const char* key, const char* name)
{
    for (const SavedValue& s : g_saved)
        if (s.root == root && s.key == key && s.name == (name ? name : "")) return;
    SavedValue s;
    s.root = root;
    s.key = key;
    // An empty name stands for the key's default value, here and in the comparison above;
    // RestoreAll turns it back into NULL for the registry calls.
    s.name = name ? name : "";
    char data[1024];
    DWORD size = sizeof(data);
    if (RegGetValueA(root, key, name, RRF_RT_REG_SZ, NULL, data, &size) == ERROR_SUCCESS) {
        s.present = true;
        s.data = data;
    }
    g_saved.push_back(s);
}

static void SetTemporarily(HKEY root, const char* key, const char* name, const char* data)
{
    // The save must come before the write, otherwise the old data is already gone.
    SaveOnce(root, key, name);
    WriteString(root, key, name, data);
}

// Writes back the values that existed and deletes those the test introduced. Clearing the list
// afterwards means that a later SetTemporarily would save afresh. The recorded openings go too, so
// this must run after the last check that reads them.
static void RestoreAll()
{
    for (const SavedValue& s : g_saved) {
        const char* name = s.name.empty() ? NULL : s.name.c_str();
        if (s.present) {
            WriteString(s.root, s.key.c_str(), name, s.data.c_str());
            continue;
        }
        HKEY k;
        if (RegOpenKeyExA(s.root, s.key.c_str(), 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
            RegDeleteValueA(k, name);
            RegCloseKey(k);
        }
    }
    g_saved.clear();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\NebroAboutTest");
}

static std::string g_recorder;

// A copy of this program marked as a GUI program: started by the shell it gets no console,
// whose window would take the foreground from the dialog.
static bool MakeRecorder()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    g_recorder = std::string(dir) + "nebro_about_recorder.exe";
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    // The copy is patched because Windows does not let a running program's own file be opened for
    // writing. FALSE lets it replace a recorder left over from an earlier run.
    if (!CopyFileA(self, g_recorder.c_str(), FALSE)) return false;
    HANDLE file = CreateFileA(g_recorder.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    IMAGE_DOS_HEADER dos;
    DWORD done = 0;
    bool made = ReadFile(file, &dos, sizeof(dos), &done, NULL) && done == sizeof(dos);
    // The Subsystem field is found by walking the PE headers: e_lfanew, 4 bytes of signature, 20
    // bytes of file header, then 68 bytes into the optional header. With e_lfanew at 128 that is
    // 128 + 4 + 20 + 68 = 220. The field has the same offset in the 64-bit optional header, so the
    // 32-bit struct serves for both.
    const LONG subsystem =
        dos.e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem);
    const WORD gui = IMAGE_SUBSYSTEM_WINDOWS_GUI;
    made = made && SetFilePointer(file, subsystem, NULL, FILE_BEGIN) == (DWORD)subsystem &&
           WriteFile(file, &gui, sizeof(gui), &done, NULL) && done == sizeof(gui);
    // The handle was opened without sharing, so it has to be closed before the shell can start the
    // copy.
    CloseHandle(file);
    return made;
}

// "open" on a scheme: the recorder gets the target (true) or nothing can start (false).
static void SetOpenCommand(const char* scheme, bool succeeds)
{
    std::string key = std::string(scheme) + "\\shell\\open\\command";
    std::string command = kMissingProgram;
    // The shell puts the target in place of %1. The quotes keep the program path and the target
    // one argument each even with spaces in them, and main enters recording mode only with exactly
    // three arguments.
    if (succeeds) command = "\"" + g_recorder + "\" --record \"%1\"";
    SetTemporarily(HKEY_CLASSES_ROOT, key.c_str(), NULL, command.c_str());
}

static void KeepBrowsersAway()
{
    const char* key = "Software\\Wine\\WineBrowser";
    SetTemporarily(HKEY_CURRENT_USER, key, "Browsers", "nebro-test-no-browser");
    SetTemporarily(HKEY_CURRENT_USER, key, "Mailers", "nebro-test-no-mailer");
}

// ---- the dialog from outside -----------------------------------------------------------
static int CountAboutDialogs(const Picker& p, HWND* first = NULL)
{
    int n = 0;
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, "#32770", "About")) != NULL) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != p.pid) continue;
        if (n++ == 0 && first) *first = window;
    }
    return n;
}

// The wait can end by timing out, so the visibility is tested once more and NULL is returned for a
// dialog that is missing or still hidden.
static HWND WaitAboutDialog(const Picker& p)
{
    HWND dialog = NULL;
    WaitUntil([&] { return CountAboutDialogs(p, &dialog) > 0 && IsWindowVisible(dialog); });
    return dialog && IsWindowVisible(dialog) ? dialog : NULL;
}

// Also true when picker itself has gone, since its windows vanish with it. CheckOpeningWays
// therefore tests the main window separately after each closing.
static bool WaitAboutClosed(const Picker& p)
{
    return WaitUntil([&] { return CountAboutDialogs(p) == 0; });
}

enum OpenWay { ByCommand, ByTrayDoubleClick };

static void RequestAbout(const Picker& p, OpenWay way)
{
    // Posted: the handler runs the modal loop, so a sent message would not return.
    if (way == ByCommand)
        PostMessageA(p.main, WM_COMMAND, IDM_ABOUT, 0);
    else
        PostMessageA(p.main, WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK);
}

static HWND OpenAbout(const Picker& p, OpenWay way = ByCommand)
{
    RequestAbout(p, way);
    HWND dialog = WaitAboutDialog(p);
    if (dialog) {
        // The first paint is done once an empty round trip comes back.
        DWORD_PTR result;
        // The time limit keeps a dialog that does not answer from hanging the test. The result is
        // not needed, only the fact that the message was handled.
        SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result);
        PumpFor(100);
    }
    return dialog;
}

// Closes by a posted OK command, without mouse or focus, for tests whose subject is not the
// closing. The outcome of the wait is dropped; a caller that cares counts the dialogs afterwards.
static void CloseAbout(const Picker& p, HWND dialog)
{
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    WaitAboutClosed(p);
}

// Finds a direct child by its exact text. The labels all carry the id 0xFFFF in the template, so
// GetDlgItem could not tell them apart.
static HWND FindChildByText(HWND dialog, const char* text)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (WindowText(child) == text) return child;
    return NULL;
}

static POINT Centre(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    POINT c = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return c;
}

// ---- input -----------------------------------------------------------------------------

static bool Point(POINT at)
{
    return PlaceCursor(at.x, at.y);
}

static void Click(POINT at, int times = 1)
{
    Point(at);
    for (int i = 0; i < times; ++i) {
        // Press and release go in as one batch, so no other input falls between them. With times =
        // 2 the pairs follow each other without a pause at one spot, which the system takes as a
        // double click.
        INPUT in[2] = {MouseInputAt(at, MOUSEEVENTF_LEFTDOWN),
                       MouseInputAt(at, MOUSEEVENTF_LEFTUP)};
        SendInput(2, in, sizeof(INPUT));
    }
}

static void PointAway()
{
    // A spot near the lower left corner of the 1024 x 768 screen, clear of the centred dialog and
    // below the 80 x 80 test window at the top left. The links are read with the pointer parked
    // here.
    Point(POINT{20, 700});
}

// ---- the links as drawn ----------------------------------------------------------------
struct Ink {
    int blue = 0, purple = 0;
    bool underlined = false;  // one row of the link's colour spans the text
};

// Counts pixels on the real screen, so the link has to be visible and uncovered. Only the two
// exact colours count; blended edge pixels and the background are ignored.
static Ink ReadInk(HWND link)
{
    Ink ink;
    RECT r;
    GetWindowRect(link, &r);
    const int width = r.right - r.left;
    std::vector<int> perRow(r.bottom - r.top, 0);
    // The bounds start inverted. If no pixel matches, the extent below comes out as minus the
    // width, and no row can pass for an underline.
    LONG minX = r.right, maxX = r.left - 1;
    HDC screen = GetDC(NULL);
    for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
            COLORREF c = GetPixel(screen, x, y);
            if (c != kBlue && c != kPurple) continue;
            ++(c == kBlue ? ink.blue : ink.purple);
            ++perRow[y - r.top];
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
        }
    }
    ReleaseDC(NULL, screen);
    // The underline is a row whose coloured pixels fill at least nine tenths of the coloured span,
    // and the span must exceed a quarter of the control. In a control 120 wide with ink from 10 to
    // 89 the extent is 80, more than 30; a row of 72 pixels passes (720 >= 720) and one of 71 does
    // not. Rows that cross only letters have gaps and fall short.
    const int extent = maxX - minX + 1;
    for (int n : perRow)
        if (extent > width / 4 && n * 10 >= extent * 9) ink.underlined = true;
    return ink;
}

enum LinkLook { Blue, Purple };
static const char* LookName(LinkLook look)
{
    return look == Blue ? "blue" : "purple";
}

// Demands more than 20 pixels of the wanted colour and none of the other, so a link caught half
// repainted fits neither look.
static bool Looks(const Ink& ink, LinkLook look)
{
    return look == Blue ? ink.blue > 20 && ink.purple == 0 : ink.purple > 20 && ink.blue == 0;
}

static void CheckLook(HWND link, const char* name, LinkLook look, const char* when)
{
    Ink ink;
    // The repaint comes some time after the click, so the link is read again until it fits or
    // three seconds pass. The lambda stores each reading in ink, and the messages below report the
    // last one.
    WaitUntil([&] { return Looks(ink = ReadInk(link), look); }, 3000);
    ok(Looks(ink, look), "%s: the %s link should be %s: %d blue and %d purple pixels", when, name,
       LookName(look), ink.blue, ink.purple);
    ok(ink.underlined, "%s: the %s link is not underlined", when, name);
}

// ---- the template inside picker.exe ----------------------------------------------------
struct TemplateItem {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    const char* cls;   // "button" or "static"
    const char* text;  // NULL: the icon 107; "": any text
};

// A string or an ordinal of a template; windres keeps class names as strings where rc
// writes the predefined atoms, and either names the same class.
struct SzOrOrd {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string text;
};

// Reads one variable-length field and returns the word after it. 0xFFFF announces an ordinal in
// the next word; otherwise the field is a zero-terminated UTF-16 string, and a lone zero word
// gives empty text. Characters are cut to one byte, which suffices for the ASCII compared here.
// Text is appended, so the output must be a fresh object.
static const WORD* ReadSzOrOrd(const WORD* p, SzOrOrd* out)
{
    if (*p == 0xFFFF) {
        out->isOrdinal = true;
        out->ordinal = p[1];
        return p + 2;
    }
    while (*p)
        out->text += static_cast<char>(*p++);
    return p + 1;
}

static bool IsClass(const SzOrOrd& cls, const char* name)
{
    // 0x80 and 0x82 are the predefined atoms for the button and static classes, the two names that
    // the expected table uses.
    const WORD atom = strcmp(name, "button") == 0 ? 0x80 : 0x82;
    return cls.isOrdinal ? cls.ordinal == atom : lstrcmpiA(cls.text.c_str(), name) == 0;
}

// Rounds up to the next multiple of four counted from the start of the template: offset 62 becomes
// 64, and 64 stays 64.
static const WORD* AlignDword(const WORD* p, const BYTE* base)
{
    size_t offset = reinterpret_cast<const BYTE*>(p) - base;
    return reinterpret_cast<const WORD*>(base + ((offset + 3) & ~size_t(3)));
}

static void CheckTemplate()
{
    TestSection("template");
    // Loaded as a data file, picker.exe is mapped for its resources without running any of its
    // code.
    HMODULE exe = LoadLibraryExA(BinPath("picker.exe").c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = exe ? FindResourceA(exe, MAKEINTRESOURCEA(IDD_ABOUT), (LPCSTR)RT_DIALOG) : NULL;
    const BYTE* base =
        found ? static_cast<const BYTE*>(LockResource(LoadResource(exe, found))) : NULL;
    ok(base != NULL, "picker.exe has no dialog 103");
    if (!base) return;

    const DLGTEMPLATE* dt = reinterpret_cast<const DLGTEMPLATE*>(base);
    const WORD* words = reinterpret_cast<const WORD*>(base);
    // An extended template starts with the words 1 and 0xFFFF and lays out its header and items
    // differently, so the parsing below holds only for the plain form.
    ok(!(words[0] == 1 && words[1] == 0xFFFF), "dialog 103 is an extended template");
    ok(dt->style == 0x00C800C0, "style: expected 0x00C800C0, got 0x%08lx", dt->style);
    ok(dt->dwExtendedStyle == 0, "extended style: expected 0, got 0x%08lx", dt->dwExtendedStyle);
    ok(dt->cdit == 9, "controls: expected 9, got %d", dt->cdit);
    ok(dt->x == 22 && dt->y == 17 && dt->cx == 182 && dt->cy == 83,
       "placement: expected 22,17 182x83, got %d,%d %dx%d", dt->x, dt->y, dt->cx, dt->cy);

    // The variable part follows the fixed header in a set order: menu, class, caption, then point
    // size and face. The last two are present only with DS_SETFONT, which is part of the style
    // expected above. Each read depends on where the one before it stopped.
    const WORD* p = reinterpret_cast<const WORD*>(dt + 1);
    SzOrOrd menu, cls, caption, face;
    p = ReadSzOrOrd(p, &menu);
    p = ReadSzOrOrd(p, &cls);
    p = ReadSzOrOrd(p, &caption);
    const WORD points = *p++;
    p = ReadSzOrOrd(p, &face);
    ok(!menu.isOrdinal && menu.text.empty() && !cls.isOrdinal && cls.text.empty(),
       "the dialog names a menu or a class");
    ok(caption.text == "About", "caption: expected About, got %s", caption.text.c_str());
    ok(points == 8 && face.text == "Arial", "font: expected 8 Arial, got %d %s", points,
       face.text.c_str());

    const DWORD cv = WS_CHILD | WS_VISIBLE;
    const DWORD text = cv | WS_GROUP | SS_LEFT;
    const DWORD link = cv | WS_GROUP | SS_NOTIFY | SS_LEFT;
    // In template order, because the loop compares by index. Position and size are in dialog
    // units, not pixels.
    const TemplateItem expected[9] = {
        {cv | SS_ICON, 2, 5, 20, 20, 2, "static", NULL},
        {cv | WS_GROUP | SS_NOPREFIX | SS_LEFT, 30, 4, 108, 8, 0xFFFF, "static",
         "Nebro Color Picker v1.0"},
        {text, 30, 14, 138, 8, 0xFFFF, "static", ""},
        {cv | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 70, 30, 11, 1, "button", "OK"},
        {text, 31, 25, 20, 8, 0xFFFF, "static", "Email:"},
        {link, 62, 25, 87, 8, 1000, "static", kEmailTarget + 7},
        {text, 31, 36, 27, 8, 0xFFFF, "static", "Visit us:"},
        {link, 62, 36, 87, 8, 1001, "static", ""},
        {text, 31, 46, 139, 16, 0xFFFF, "static", ""},
    };
    // Bounded by both the real count and the table, so a template with more or fewer than nine
    // controls fails the count check above without reading past either.
    for (int i = 0; i < dt->cdit && i < 9; ++i) {
        // Each item header starts on a four-byte boundary, while the strings before it can end on
        // any word.
        p = AlignDword(p, base);
        const DLGITEMTEMPLATE* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
        p = reinterpret_cast<const WORD*>(item + 1);
        SzOrOrd itemClass, itemText;
        p = ReadSzOrOrd(p, &itemClass);
        p = ReadSzOrOrd(p, &itemText);
        // The count is in bytes while p moves in words: a count of 0 steps over just the count
        // word, a count of 4 over three words.
        p += 1 + *p / 2;  // creation data
        const TemplateItem& e = expected[i];
        ok(item->style == e.style && item->dwExtendedStyle == 0,
           "control %d: style expected 0x%08lx, got 0x%08lx (extended 0x%08lx)", i + 1, e.style,
           item->style, item->dwExtendedStyle);
        ok(item->id == e.id && IsClass(itemClass, e.cls),
           "control %d: expected id %d of class %s, got id %d", i + 1, e.id, e.cls, item->id);
        ok(item->x == e.x && item->y == e.y && item->cx == e.cx && item->cy == e.cy,
           "control %d: expected %d,%d %dx%d, got %d,%d %dx%d", i + 1, e.x, e.y, e.cx, e.cy,
           item->x, item->y, item->cx, item->cy);
        if (!e.text)
            ok(itemText.isOrdinal && itemText.ordinal == 107, "control %d: expected icon 107",
               i + 1);
        else if (*e.text)
            ok(itemText.text == e.text, "control %d: expected \"%s\", got \"%s\"", i + 1, e.text,
               itemText.text.c_str());
        else
            ok(!itemText.isOrdinal && !itemText.text.empty(), "control %d has no text", i + 1);
    }
    // The template pointers refer into the mapped file, so it is released only after the last
    // control has been compared.
    FreeLibrary(exe);
}

// ---- with capture on -------------------------------------------------------------------
static void CheckOpened(const Picker& p, HWND dialog, const char* how)
{
    ok(dialog != NULL, "%s: no About dialog appeared", how);
    if (!dialog) return;
    ok(GetWindow(dialog, GW_OWNER) == p.main, "%s: owner expected %p, got %p", how, p.main,
       GetWindow(dialog, GW_OWNER));
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    ok(!(style & WS_POPUP) && (style & (WS_CAPTION | WS_SYSMENU)) == (WS_CAPTION | WS_SYSMENU),
       "%s: style 0x%08lx: expected a caption and a system menu, no WS_POPUP", how, style);

    RECT r;
    GetWindowRect(dialog, &r);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // Centred on a 1024 x 768 screen, which the test takes as given. A dialog of 300 x 160 would
    // have to stand at 362,304.
    ok(r.left == (1024 - w) / 2 && r.top == (768 - h) / 2,
       "%s: a %ld x %ld dialog should stand at %ld,%ld, it is at %ld,%ld", how, w, h,
       (1024 - w) / 2, (768 - h) / 2, r.left, r.top);

    ok(WaitUntil([&] { return GetForegroundWindow() == dialog; }, 2000),
       "%s: the dialog is not in the foreground (%p is)", how, GetForegroundWindow());
    // The focus belongs to picker's thread, and GetFocus would report only this program's own. The
    // structure must carry its size or the call fails.
    GUITHREADINFO gui = {sizeof(gui)};
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &gui);
    ok(gui.hwndFocus == GetDlgItem(dialog, IDOK), "%s: the focus is on %p, not on OK", how,
       gui.hwndFocus);

    ok(FindChildByText(dialog, "Nebro Color Picker v1.0") != NULL,
       "%s: no \"Nebro Color Picker v1.0\" in the dialog", how);
    ok(WindowText(GetDlgItem(dialog, IDC_ABOUT_EMAIL)) == kEmailTarget + 7,
       "%s: e-mail link shows \"%s\"", how,
       WindowText(GetDlgItem(dialog, IDC_ABOUT_EMAIL)).c_str());
}

static void CheckOpeningWays(const Picker& p)
{
    TestSection("opening and closing");
    // The result of the dialog stays inside picker, which does not use it; what shows from
    // outside is that each way closes it and that picker carries on.
    struct Way {
        OpenWay open;
        const char* how;
        const char* closing;
    } ways[] = {
        {ByCommand, "command 104", "the OK button"},
        {ByTrayDoubleClick, "tray double click", "the close button"},
    };
    // Each turn pairs one way of opening with one way of closing, so two rounds cover both of
    // each. The OK button gets a real mouse click; the close button is represented by the system
    // command it sends.
    for (const Way& way : ways) {
        HWND dialog = OpenAbout(p, way.open);
        CheckOpened(p, dialog, way.how);
        if (!dialog) continue;
        if (strcmp(way.closing, "the OK button") == 0)
            Click(Centre(GetDlgItem(dialog, IDOK)));
        else
            PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        ok(WaitAboutClosed(p), "%s: %s did not close the dialog", way.how, way.closing);
        ok(IsWindow(p.main), "picker ended with the dialog");
    }
    PointAway();
}

static void CheckCaptureGoesOn(const Picker& p, HWND own)
{
    TestSection("capture while open");
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    HWND dialog = OpenAbout(p);
    ok(dialog != NULL, "no About dialog appeared");
    // Drops the notices gathered while the dialog was opening, so the count below covers only the
    // moves posted from here on.
    ProbeReset();
    // Moves apart in time: picker's frames let each one post (moves in one burst would
    // give one notice).
    int moves = 0;
    const bool noticed = WaitUntil(
        [&] {
            // The x coordinate cycles through 5, 6 and 7, so successive moves differ in position.
            // They are posted to the test's own window, whose mouse messages the probe watches for
            // picker's notices.
            PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(5 + moves % 3, 5));
            ++moves;
            PumpFor(90);
            return ProbeCount(WM_PROBE_MOUSE) >= 3;
        },
        3000);
    ok(noticed, "with the dialog open: expected 3 mouse notices at picker, got %d for %d moves",
       ProbeCount(WM_PROBE_MOUSE), moves);
    ok(WaitUntil([&] { return IsWindowVisible(p.magnifier) != FALSE; }, 3000),
       "the magnifier does not show while the dialog is open");
    if (dialog) CloseAbout(p, dialog);
    ProbeStop();
}

static void CheckOneAtATime(const Picker& p, HWND own)
{
    TestSection("one dialog at a time");
    HWND dialog = OpenAbout(p);
    ok(dialog != NULL, "no About dialog appeared");
    if (!dialog) return;
    const OpenWay again[] = {ByCommand, ByTrayDoubleClick};
    for (OpenWay way : again) {
        // The test window takes the foreground first. If the dialog still had it, the wait after
        // the request would succeed at once and prove nothing.
        SetForegroundWindow(own);
        WaitUntil([&] { return GetForegroundWindow() == own; }, 2000);
        RequestAbout(p, way);
        ok(WaitUntil([&] { return GetForegroundWindow() == dialog; }, 3000),
           "a second request (%s) did not bring the open dialog forward",
           way == ByCommand ? "command" : "tray");
        // Leaves time for a second dialog to turn up before counting; a count taken at once could
        // miss it.
        PumpFor(300);
        ok(CountAboutDialogs(p) == 1, "after a second request: %d About dialogs",
           CountAboutDialogs(p));
    }
    CloseAbout(p, dialog);
    ok(CountAboutDialogs(p) == 0, "the dialog did not close");
    // Opening once more shows that the rule against a second dialog ends when the first one
    // closes.
    dialog = OpenAbout(p);
    ok(dialog != NULL, "after closing, the dialog does not open again");
    if (dialog) CloseAbout(p, dialog);
}

// ---- paused: keys, links and the cursor ------------------------------------------------
static void CheckKeys(const Picker& p)
{
    TestSection("Enter and Esc");
    struct Key {
        WORD vk;
        const char* name;
    } keys[] = {{VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}};
    for (const Key& key : keys) {
        HWND dialog = OpenAbout(p);
        // A simulated key goes to whichever window is in the foreground, so it is pressed only
        // once that is the dialog.
        if (!dialog || !WaitUntil([&] { return GetForegroundWindow() == dialog; }, 2000)) {
            ok(false, "%s: no About dialog in the foreground", key.name);
            continue;
        }
        PressKey(key.vk);
        ok(WaitAboutClosed(p), "%s did not close the dialog", key.name);
        PumpFor(150);
    }
}

static void CheckLinks(const Picker& p)
{
    TestSection("links");
    HWND dialog = OpenAbout(p);
    ok(dialog != NULL, "no About dialog appeared");
    if (!dialog) return;
    HWND email = GetDlgItem(dialog, IDC_ABOUT_EMAIL), web = GetDlgItem(dialog, IDC_ABOUT_WEB);
    PointAway();
    CheckLook(email, "e-mail", Blue, "at first");
    CheckLook(web, "web", Blue, "at first");

    // Input is handled in order: once a later click shows its effect, the earlier one has
    // been carried out.
    SetOpenCommand("mailto", true);
    SetOpenCommand("http", false);
    // The web link is set to fail and the e-mail link to succeed. A failure leaves no trace to
    // wait for, so the e-mail click comes second: once its record appears, the failed web click
    // has been dealt with and its colour can be judged.
    Click(Centre(web));
    Click(Centre(email));
    ok(WaitUntil([] { return OpeningsOf(kEmailTarget) == 1; }, 5000),
       "the e-mail link: expected the shell to get %s once, it got %s", kEmailTarget,
       OpeningsText().c_str());
    PointAway();
    CheckLook(email, "e-mail", Purple, "opened");
    CheckLook(web, "web", Blue, "after a failed open");
    ok(IsWindowVisible(dialog), "a failed open closed the dialog");

    // A double click opens once: its second click is STN_DBLCLK.
    SetOpenCommand("http", true);
    // The e-mail total should go from 1 to 2, not 3. The web click that follows now succeeds and
    // serves as the marker that the double click has been handled.
    Click(Centre(email), 2);
    Click(Centre(web));
    ok(WaitUntil([] { return OpeningsOf(kWebTarget) == 1; }, 5000),
       "the web link: expected the shell to get %s once, it got %s", kWebTarget,
       OpeningsText().c_str());
    // The recorder runs as a separate process and may write late, so a surplus e-mail opening gets
    // half a second to show up before the count.
    PumpFor(500);
    ok(OpeningsOf(kEmailTarget) == 2, "a double click: expected one more opening, got %s",
       OpeningsText().c_str());
    PointAway();
    CheckLook(web, "web", Purple, "opened");

    // The roles are swapped: the e-mail link, already purple, now fails, and the web link marks
    // the end. The failure must neither turn it blue again nor add a record, so the totals stay at
    // 2 e-mail plus 2 web, 4 in all.
    SetOpenCommand("mailto", false);
    Click(Centre(email));
    Click(Centre(web));
    ok(WaitUntil([] { return OpeningsOf(kWebTarget) == 2; }, 5000),
       "the web link again: the shell got %s", OpeningsText().c_str());
    PointAway();
    CheckLook(email, "e-mail", Purple, "opened, then a failed open");
    ok(OpeningsOf(kEmailTarget) == 2 && Openings().size() == 4,
       "every target handed over: expected 2 e-mail and 2 web, got %s", OpeningsText().c_str());
    // Its other effects are checked: no colour change, the dialog stays open.
    skip("the beep of a failed open: Wine has no sound device to observe it on");

    CloseAbout(p, dialog);
    // A new dialog in the same picker process must still show both links as opened, so the colour
    // has to outlive the dialog window. The last section of main checks the opposite after a
    // restart.
    dialog = OpenAbout(p);
    ok(dialog != NULL, "the dialog does not open again");
    if (!dialog) return;
    PointAway();
    CheckLook(GetDlgItem(dialog, IDC_ABOUT_EMAIL), "e-mail", Purple, "reopened");
    CheckLook(GetDlgItem(dialog, IDC_ABOUT_WEB), "web", Purple, "reopened");
    CloseAbout(p, dialog);
}

// NULL stands both for a hidden cursor and for a failed query; callers treat either as no cursor.
static HCURSOR CursorShown()
{
    CURSORINFO info = {sizeof(info)};
    if (!GetCursorInfo(&info) || !(info.flags & CURSOR_SHOWING)) return NULL;
    return info.hCursor;
}

// Under Wine a pointer move now and then leaves the cursor as it was until the next move,
// so the pointer is nudged within the spot until the cursor changes or time runs out.
static HCURSOR HoverUntilChanged(POINT at, HCURSOR before)
{
    // Eight tries of 400 ms each, with x alternating between the spot and one pixel to its right
    // so that every try is a real move. A hidden cursor does not count as a change. If nothing
    // changes, the last reading is returned, and the caller's comparison fails on it.
    HCURSOR seen = NULL;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Point(POINT{at.x + attempt % 2, at.y});
        if (WaitUntil([&] { return (seen = CursorShown()) != before && seen; }, 400)) break;
    }
    return seen;
}

// The cursor at a spot where nothing is known to change it: two readings after two moves
// that agree.
static HCURSOR SettledCursor(POINT at)
{
    HCURSOR last = NULL;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Point(POINT{at.x + attempt % 2, at.y});
        PumpFor(200);
        HCURSOR seen = CursorShown();
        // The first reading has nothing to compare with, so at least two are taken. If no two
        // neighbouring readings agree, the eighth is returned.
        if (attempt && seen == last) break;
        last = seen;
    }
    return last;
}

static void CheckHandResource()
{
    HMODULE exe = LoadLibraryExA(BinPath("picker.exe").c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    // Zero sizes without LR_DEFAULTSIZE load the cursor at the size stored in the resource, so the
    // dimensions checked below are the file's own and not scaled.
    HCURSOR hand =
        exe ? (HCURSOR)LoadImageA(exe, MAKEINTRESOURCEA(IDC_LINK_HAND), IMAGE_CURSOR, 0, 0, 0)
            : NULL;
    ICONINFO info = {};
    BITMAP mask = {};
    // GetIconInfo hands out new bitmaps that the caller must delete. The mask is measured before
    // that; afterwards the colour handle is only compared with NULL and printed.
    if (hand && GetIconInfo(hand, &info)) {
        GetObjectA(info.hbmMask, sizeof(mask), &mask);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
    // A monochrome cursor has no colour bitmap; its mask holds the AND and XOR halves one above
    // the other, so a picture 32 high gives a mask 64 high.
    ok(hand && !info.fIcon && info.xHotspot == 6 && info.yHotspot == 0 && !info.hbmColor &&
           mask.bmWidth == 32 && mask.bmHeight == 64,
       "cursor 135: expected a 32 x 32 monochrome cursor with hot spot 6,0, got hot spot "
       "%lu,%lu, mask %ld x %ld, colour %p",
       info.xHotspot, info.yHotspot, mask.bmWidth, mask.bmHeight, info.hbmColor);
    if (hand) DestroyCursor(hand);
    if (exe) FreeLibrary(exe);
}

static void CheckCursor(const Picker& p)
{
    TestSection("hand cursor");
    // Wine gives another process's cursor handle but no look inside it, so over the dialog
    // the test compares handles: one cursor over both links, the dialog's own everywhere
    // else. The picture and hot spot are read from the cursor that picker.exe carries.
    CheckHandResource();

    HWND dialog = OpenAbout(p);
    ok(dialog != NULL, "no About dialog appeared");
    if (!dialog) return;
    // This is the reference for the whole test: plain spots must show this handle again and links
    // must show another. It is taken over the icon, which is not a link.
    HCURSOR plain = SettledCursor(Centre(GetDlgItem(dialog, IDC_ABOUT_ICON)));
    ok(plain != NULL, "no cursor shows over the dialog's icon");

    // Link and plain spots take turns, so every step must change the cursor.
    struct Spot {
        HWND window;
        const char* name;
        bool link;
    } spots[] = {
        {GetDlgItem(dialog, IDC_ABOUT_EMAIL), "the e-mail link", true},
        {GetDlgItem(dialog, IDOK), "the OK button", false},
        {GetDlgItem(dialog, IDC_ABOUT_WEB), "the web link", true},
        {FindChildByText(dialog, "Email:"), "the Email: label", false},
        {GetDlgItem(dialog, IDC_ABOUT_EMAIL), "the e-mail link again", true},
        {FindChildByText(dialog, "Nebro Color Picker v1.0"), "the name", false},
    };
    // The first link sets the handle that the later link spots must match. Starting from the plain
    // cursor fits the first spot being a link, so a change is due at once.
    HCURSOR linkCursor = NULL, before = plain;
    for (const Spot& spot : spots) {
        if (!spot.window) {
            ok(false, "%s is missing", spot.name);
            continue;
        }
        HCURSOR seen = HoverUntilChanged(Centre(spot.window), before);
        if (spot.link && !linkCursor) linkCursor = seen;
        if (spot.link)
            ok(seen && seen != plain && seen == linkCursor,
               "over %s: expected the link cursor %p (not the dialog's %p), got %p", spot.name,
               linkCursor, plain, seen);
        else
            ok(seen == plain, "over %s: expected the dialog's cursor %p, got %p", spot.name, plain,
               seen);
        // The next hover waits for a change from what was really seen here, not from what was
        // expected. A missing spot leaves it as it was.
        before = seen;
    }
    PointAway();
    CloseAbout(p, dialog);
}

int main(int argc, char** argv)
{
    // This comes before anything else: the copy started by the shell must record its target and
    // end, not run the tests again or touch the associations.
    if (argc == 3 && strcmp(argv[1], "--record") == 0) return RecordOpening(argv[2]);

    CheckTemplate();

    ok(MakeRecorder(), "the recording copy %s could not be made", g_recorder.c_str());
    KeepBrowsersAway();
    // Both schemes point at a missing program from the start, so a stray click on a link before
    // CheckLinks starts nothing.
    SetOpenCommand("mailto", false);
    SetOpenCommand("http", false);
    // Clears records left by a run that was cut short; CheckLinks expects its counts to begin at
    // zero.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\NebroAboutTest");

    ResetSettings();  // capturing with the magnifier
    // Stays in the top left corner, away from the centred dialog, for the whole test. It receives
    // the moves in the capture test and takes the foreground in the one-dialog test.
    HWND own = CreateTestWindow(0, 0, 80, 80, RGB(10, 200, 30));
    Picker p;
    if (StartPicker(&p)) {
        CheckOpeningWays(p);
        CheckCaptureGoesOn(p, own);
        CheckOneAtATime(p, own);
        ok(ExitPicker(&p) == 0, "picker did not exit cleanly");
    } else {
        ok(false, "picker did not start");
    }

    // Paused from here on: nothing follows the cursor over the dialog, and Esc is only a
    // key for the dialog.
    SetSettingDword(SETTING_CAPTURE_STATUS, 2);
    if (StartPicker(&p)) {
        CheckKeys(p);
        CheckLinks(p);
        CheckCursor(p);
        ok(ExitPicker(&p) == 0, "picker did not exit cleanly");
    } else {
        ok(false, "picker did not start");
    }

    TestSection("a new run");
    // Both links were purple when the previous picker process ended; blue here shows that the
    // opened state does not carry over to a new process.
    if (StartPicker(&p)) {
        HWND dialog = OpenAbout(p);
        ok(dialog != NULL, "no About dialog appeared");
        if (dialog) {
            PointAway();
            CheckLook(GetDlgItem(dialog, IDC_ABOUT_EMAIL), "e-mail", Blue, "after a restart");
            CheckLook(GetDlgItem(dialog, IDC_ABOUT_WEB), "web", Blue, "after a restart");
            CloseAbout(p, dialog);
        }
        ok(ExitPicker(&p) == 0, "picker did not exit cleanly");
    } else {
        ok(false, "picker did not start");
    }

    // Runs after the last picker has been told to exit, so no link can be opened with the prefix's
    // own commands while the test is still going. The recorder is deleted only once no association
    // names it.
    RestoreAll();
    DeleteFileA(g_recorder.c_str());
    ResetSettings();
    DestroyWindow(own);
    return TestFinish();
}
