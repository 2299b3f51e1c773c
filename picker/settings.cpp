// The settings store: five integers per user, kept as REG_DWORD values under
// HKEY_CURRENT_USER\software\<company>\<application>\Options, or in an INI file beside the
// program while no company name is set.
#include <windows.h>

#include "../common/textcopy.h"
#include "picker.h"
#include "settings.h"
#include "settingsrules.h"

// KEY_READ | KEY_WRITE (0x2001F) for every level that is opened or created.
static const REGSAM kKeyAccess = KEY_READ | KEY_WRITE;
static const char kSoftwareKey[] = "software";

// The name slots. An empty company slot selects the INI backend; the application slot
// holds the application key name, or the INI file's path until a name is set (empty when
// the module path leaves no room for the ".ini" ending: the INI backend then keeps
// nothing).
static char g_companyName[kSettingNameSize];
static char g_applicationName[kSettingNameSize];
static bool g_iniPathSet;

static void InitIniPath()
{
    if (g_iniPathSet) return;
    g_iniPathSet = true;
    g_companyName[0] = '\0';
    g_applicationName[0] = '\0';

    char modulePath[kSettingNameSize];
    const DWORD length = GetModuleFileNameA(NULL, modulePath, sizeof modulePath);
    // A length that fills the buffer means the path was cut (and, on older systems, left
    // unterminated): no INI path rather than the wrong file.
    if (length == 0 || length >= sizeof modulePath) return;
    IniPathFromModulePath(g_applicationName, sizeof g_applicationName, modulePath);
}

void SetSettingsKey(const char* company, const char* application)
{
    InitIniPath();
    if (company) CopyBounded(g_companyName, company, sizeof g_companyName);
    if (application) CopyBounded(g_applicationName, application, sizeof g_applicationName);
}

static bool UsesIniFile()
{
    return g_companyName[0] == '\0';
}

static HKEY CreateSubKey(HKEY parent, const char* name)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(parent, name, 0, NULL, REG_OPTION_NON_VOLATILE, kKeyAccess, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return NULL;
    return key;
}

// The application key, its parents created when missing ("software" itself never is).
// The caller closes the key it receives.
static HKEY OpenAppKey()
{
    HKEY software = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSoftwareKey, 0, kKeyAccess, &software) != ERROR_SUCCESS)
        software = NULL;
    HKEY company = software ? CreateSubKey(software, g_companyName) : NULL;
    HKEY application = company ? CreateSubKey(company, g_applicationName) : NULL;
    if (company) RegCloseKey(company);
    if (software) RegCloseKey(software);
    return application;
}

static HKEY OpenSectionKey(const char* section)
{
    HKEY application = OpenAppKey();
    if (!application) return NULL;
    HKEY key = CreateSubKey(application, section);
    RegCloseKey(application);
    return key;
}

int ReadSettingInt(const char* section, const char* name, int defaultValue)
{
    // A null name would read the key's default value, or a list of names from the INI file.
    if (!section || !name) return defaultValue;
    if (UsesIniFile()) {
        InitIniPath();
        if (g_applicationName[0] == '\0') return defaultValue;
        return static_cast<int>(
            GetPrivateProfileIntA(section, name, defaultValue, g_applicationName));
    }

    // Every access walks the whole key path, so even a read leaves it created.
    HKEY key = OpenSectionKey(section);
    if (!key) return defaultValue;
    // Whatever the type, a value of up to 4 bytes counts; a shorter one is zero-extended
    // because the buffer starts zeroed. A longer one fails with ERROR_MORE_DATA.
    unsigned char data[4] = {};
    DWORD size = sizeof data;
    const LONG result = RegQueryValueExA(key, name, NULL, NULL, data, &size);
    RegCloseKey(key);

    int value = defaultValue;
    if (result != ERROR_SUCCESS || !StoredBytesToInt(data, size, &value)) return defaultValue;
    return value;
}

int WriteSettingInt(const char* section, const char* name, int value)
{
    // A null name would delete the whole INI section, or write the key's default value.
    if (!section || !name) return FALSE;
    if (UsesIniFile()) {
        InitIniPath();
        if (g_applicationName[0] == '\0') return FALSE;
        char text[16];
        wsprintfA(text, "%d", value);
        return WritePrivateProfileStringA(section, name, text, g_applicationName) ? TRUE : FALSE;
    }

    HKEY key = OpenSectionKey(section);
    if (!key) return FALSE;
    const DWORD bits = static_cast<DWORD>(value);
    const LONG result =
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bits), sizeof bits);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

void LoadSettings()
{
    // Each read falls back to the value held now; what is read is kept as it is, so every
    // use of these values must be safe with any int.
    g_app.keepLastSetting =
        ReadSettingInt(SETTINGS_SECTION, SETTING_KEEP_LAST, g_app.keepLastSetting);
    if (g_app.keepLastSetting) {
        g_app.rgbFormat = ReadSettingInt(SETTINGS_SECTION, SETTING_RGB_FORMAT, g_app.rgbFormat);
        g_app.captureMode =
            ReadSettingInt(SETTINGS_SECTION, SETTING_CAPTURE_STATUS, g_app.captureMode);
        g_app.zoom = ReadSettingInt(SETTINGS_SECTION, SETTING_ZOOM, g_app.zoom);
        g_app.showCursor = ReadSettingInt(SETTINGS_SECTION, SETTING_SHOW_CURSOR, g_app.showCursor);
    }
}

void SaveSettings()
{
    // All five, whatever the keep option says; a failed write does not stop the others.
    WriteSettingInt(SETTINGS_SECTION, SETTING_KEEP_LAST, g_app.keepLastSetting);
    WriteSettingInt(SETTINGS_SECTION, SETTING_RGB_FORMAT, g_app.rgbFormat);
    WriteSettingInt(SETTINGS_SECTION, SETTING_CAPTURE_STATUS, g_app.captureMode);
    WriteSettingInt(SETTINGS_SECTION, SETTING_ZOOM, g_app.zoom);
    WriteSettingInt(SETTINGS_SECTION, SETTING_SHOW_CURSOR, g_app.showCursor);
}
