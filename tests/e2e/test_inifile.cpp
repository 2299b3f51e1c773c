// The settings store's INI backend, used while no company name is set: the file beside
// the program, name=decimal lines in [Options], the names cut to 259 characters, and an
// unusable path that keeps nothing. The store is built into this program itself.
#include "e2e.h"
#include "picker.h"
#include "settings.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

// The program-wide state that the store reads and writes, held by picker's main module.
PickerState g_app;

// The checks pass this same section name to the store and to the Windows profile calls, so both
// look at one section of the file.
static const char kSection[] = SETTINGS_SECTION;

// Returns the file's bytes with line ends as stored. A file that can't be opened gives an empty
// string, the same as an empty file, so a search for an expected line fails in either case.
static std::string FileText(const std::string& path)
{
    std::string text;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return text;
    char chunk[512];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the loop needs the count test
    // as well as the result. The chunk has no terminator, hence the explicit length.
    while (ReadFile(file, chunk, sizeof chunk, &got, NULL) && got > 0)
        text.append(chunk, got);
    CloseHandle(file);
    return text;
}

// True for a folder too, since only the existence of the name is tested.
static bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
static int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// With no names set the store keeps its values in the program's own path with ".ini".
static void CheckDefaultFile()
{
    TestSection("the INI file beside the program");
    const std::string beside = BinPath("test_inifile.ini");
    // A file left by an earlier run would answer the first read with its own value instead of the
    // default.
    DeleteFileA(beside.c_str());
    SetSettingsKey(NULL, NULL);
    ok(ReadSettingInt(kSection, SETTING_ZOOM, 77) == 77, "no file yet: expected the default 77");
    ok(WriteSettingInt(kSection, SETTING_ZOOM, 5), "the write beside the program failed");
    ok(FileExists(beside), "%s was not written", beside.c_str());
    // Read through the Windows profile call and not the store, so a store that writes and reads
    // the wrong place consistently is still caught. 1234 would mean that the value is absent.
    UINT stored = GetPrivateProfileIntA(kSection, SETTING_ZOOM, 1234, beside.c_str());
    ok(stored == 5, "%s holds Zoom=%u, expected 5", beside.c_str(), stored);
    ok(ReadSettingInt(kSection, SETTING_ZOOM, 77) == 5, "the store did not read back its own 5");
    DeleteFileA(beside.c_str());
}

static void CheckValues(const std::string& ini)
{
    TestSection("values in a file of a temporary folder");
    SetSettingsKey(NULL, ini.c_str());
    ok(ReadSettingInt(kSection, SETTING_ZOOM, 42) == 42, "no file: expected the default 42");
    ok(ReadSettingInt(kSection, SETTING_ZOOM, -3) == -3, "no file: expected the default -3");
    ok(!FileExists(ini), "a read created %s", ini.c_str());

    // Both ends of the int range are included: the magnitude of INT_MIN, 2147483648, does not
    // itself fit in an int.
    const int values[] = {0, 1, 39, -1, -70000, INT_MAX, INT_MIN};
    for (int value : values) {
        ok(WriteSettingInt(kSection, SETTING_ZOOM, value), "writing %d failed", value);
        char line[32];
        wsprintfA(line, "Zoom=%d", value);
        std::string text = FileText(ini);
        // This is a substring match, so "Zoom=1" would also be found in "Zoom=12"; the read back
        // below settles the exact value.
        ok(text.find(line) != std::string::npos, "after writing %d the file holds: %s", value,
           text.c_str());
        // The default 12345 is not among the values written, so a failed read can't pass for a
        // good one.
        int back = ReadSettingInt(kSection, SETTING_ZOOM, 12345);
        ok(back == value, "wrote %d, read back %d", value, back);
    }
    std::string text = FileText(ini);
    // After seven writes of the same name, appending instead of replacing would give a count of 7.
    ok(CountOf(text, "Zoom=") == 1 && CountOf(text, "[Options]") == 1,
       "rewrites must replace the line: the file holds %s", text.c_str());
    ok(ReadSettingInt(kSection, "Absent", 8) == 8, "an absent name: expected the default 8");
    ok(ReadSettingInt("Other", "Zoom", 8) == 8, "an absent section: expected the default 8");
    // A null name would read the list of the section's names, or delete the whole section.
    const int nullName = ReadSettingInt(kSection, NULL, 8),
              nullSection = ReadSettingInt(NULL, "Zoom", 8);
    ok(nullName == 8 && nullSection == 8,
       "a null name or section: expected the default 8 for both, got %d and %d", nullName,
       nullSection);
    ok(!WriteSettingInt(kSection, NULL, 1) && !WriteSettingInt(NULL, "Zoom", 1),
       "a write with a null name or section must fail");
    text = FileText(ini);
    // Deleting the section would bring the count down to 0.
    ok(CountOf(text, "Zoom=") == 1, "a write with a null name changed the file: %s", text.c_str());
}

// Relies on the store still pointing at this INI path, as CheckValues leaves it, so it must run
// before a check that selects another path.
static void CheckSaveAndLoad(const std::string& ini)
{
    TestSection("SaveSettings and LoadSettings on the INI file");
    DeleteFileA(ini.c_str());
    // keepLastSetting is not assigned below: the expected "Keep last setting=1" comes from the
    // initial state.
    g_app = PickerState();
    g_app.rgbFormat = 0;
    g_app.captureMode = 7;  // out of range, kept as it is
    g_app.zoom = 40;
    g_app.showCursor = 1;
    SaveSettings();
    const std::string text = FileText(ini);
    const char* lines[] = {"[Options]", "Keep last setting=1", "RGB format=0", "Capture status=7",
                           "Zoom=40",   "Show Cursor=1"};
    size_t last = 0;
    for (const char* line : lines) {
        size_t at = text.find(line);
        ok(at != std::string::npos && at >= last, "expected \"%s\" in order, the file holds: %s",
           line, text.c_str());
        // A missing line leaves the position alone, so the lines after it are still checked
        // against the last one found.
        if (at != std::string::npos) last = at;
    }

    // Clears the saved numbers from memory, so that the values compared next must come from the
    // file.
    g_app = PickerState();
    LoadSettings();
    ok(g_app.keepLastSetting == 1 && g_app.rgbFormat == 0 && g_app.captureMode == 7 &&
           g_app.zoom == 40 && g_app.showCursor == 1,
       "loaded keep %d, format %d, mode %d, zoom %d, cursor %d; expected 1, 0, 7, 40, 1",
       g_app.keepLastSetting, g_app.rgbFormat, g_app.captureMode, g_app.zoom, g_app.showCursor);

    // An absent value keeps what the state holds at that moment, not a fixed default.
    WritePrivateProfileStringA(kSection, SETTING_ZOOM, NULL, ini.c_str());
    g_app.zoom = 9;
    LoadSettings();
    ok(g_app.zoom == 9, "Zoom absent: expected the held 9, got %d", g_app.zoom);

    // Mode 7 and cursor 1 are still in the file, so reading them despite the 0 would show against
    // the expected 1 and 0. Zoom was removed above and is not compared.
    WritePrivateProfileStringA(kSection, SETTING_KEEP_LAST, "0", ini.c_str());
    g_app = PickerState();
    LoadSettings();
    ok(g_app.keepLastSetting == 0 && g_app.rgbFormat == RgbHash && g_app.captureMode == 1 &&
           g_app.showCursor == 0,
       "keep 0 must ignore the stored values: keep %d, format %d, mode %d, cursor %d",
       g_app.keepLastSetting, g_app.rgbFormat, g_app.captureMode, g_app.showCursor);
}

// Names are cut to 259 characters: a 300-character path names a 259-character file.
static void CheckLongPath(const std::string& folder)
{
    TestSection("a 300-character INI path");
    std::string cut = folder + "\\";
    // The folder and its backslash must be shorter than 259 characters, or the unsigned
    // subtraction wraps. With 31 characters so far, 228 letters are added.
    cut.append(259 - cut.size(), 'a');
    // Adds 41 letters, all beyond the cut, so a "b" in the file's name would mean a longer limit.
    std::string given = cut + std::string(300 - cut.size(), 'b');
    SetSettingsKey(NULL, given.c_str());
    ok(WriteSettingInt(kSection, SETTING_ZOOM, 6), "the write to the cut path failed");
    ok(FileExists(cut), "no file at the first 259 characters of the path");
    ok(ReadSettingInt(kSection, SETTING_ZOOM, 0) == 6, "the cut path did not read back 6");
    // The file lies in the temporary folder, which main can remove only when it is empty.
    DeleteFileA(cut.c_str());
}

// An empty path (the module path left no room for ".ini") keeps nothing.
static void CheckEmptyPath()
{
    TestSection("no usable INI path");
    // An empty string is not the same as NULL, which selects the file beside the program.
    SetSettingsKey(NULL, "");
    ok(!WriteSettingInt(kSection, SETTING_ZOOM, 3), "a write with no INI path reported success");
    ok(ReadSettingInt(kSection, SETTING_ZOOM, 31) == 31, "no INI path: expected the default 31");
}

// A company name selects the registry; the INI file is left alone from then on.
static void CheckRegistrySelected(const std::string& ini)
{
    TestSection("a company name selects the registry");
    static const char kKey[] = "software\\NBSettingsTest";
    // Removes what an interrupted run may have left, so that the value found below comes from this
    // run's write.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    SetSettingsKey(NULL, ini.c_str());
    WriteSettingInt(kSection, SETTING_ZOOM, 21);
    // With a company given, the second argument is a key name and no longer a file path: the
    // values go under NBSettingsTest\App\Options.
    SetSettingsKey("NBSettingsTest", "App");
    ok(WriteSettingInt(kSection, SETTING_ZOOM, 22), "the registry write failed");
    UINT inFile = GetPrivateProfileIntA(kSection, SETTING_ZOOM, 0, ini.c_str());
    ok(inFile == 21, "the INI file changed to %u after the company was set", inFile);
    HKEY key;
    DWORD type = 0, value = 0, size = sizeof value;
    bool found = RegOpenKeyExA(HKEY_CURRENT_USER, "software\\NBSettingsTest\\App\\Options", 0,
                               KEY_READ, &key) == ERROR_SUCCESS;
    if (found) {
        found = RegQueryValueExA(key, SETTING_ZOOM, NULL, &type, reinterpret_cast<BYTE*>(&value),
                                 &size) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ok(found && type == REG_DWORD && value == 22, "registry Zoom: found %d, type %lu, value %lu",
       found, type, value);
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
}

int main()
{
    CheckDefaultFile();

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char folder[MAX_PATH];
    // The process id keeps simultaneous runs apart. GetTempPathA ends its path with a backslash,
    // so none is added here.
    wsprintfA(folder, "%snbsettings-%lu", temp, GetCurrentProcessId());
    CreateDirectoryA(folder, NULL);
    const std::string ini = std::string(folder) + "\\picker.ini";

    CheckValues(ini);
    CheckSaveAndLoad(ini);
    CheckLongPath(folder);
    CheckEmptyPath();
    CheckRegistrySelected(ini);

    DeleteFileA(ini.c_str());
    // RemoveDirectoryA fails on a folder that still holds something, so this also shows that the
    // checks left no stray file there.
    ok(RemoveDirectoryA(folder), "the temporary folder %s was left behind", folder);
    return TestFinish();
}
