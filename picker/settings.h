// The settings store: five integers per user under
// HKEY_CURRENT_USER\software\NEBRO\Nebro Color Picker\Options.
#pragma once

// Where the values are kept, and their names; stored files depend on every one of them.
#define SETTINGS_COMPANY "NEBRO"
#define SETTINGS_APPLICATION "Nebro Color Picker"
#define SETTINGS_SECTION "Options"
#define SETTING_KEEP_LAST "Keep last setting"
#define SETTING_RGB_FORMAT "RGB format"
#define SETTING_CAPTURE_STATUS "Capture status"
#define SETTING_ZOOM "Zoom"
#define SETTING_SHOW_CURSOR "Show Cursor"

void SetSettingsKey(const char* company, const char* application);
int ReadSettingInt(const char* section, const char* name, int defaultValue);
int WriteSettingInt(const char* section, const char* name, int value);
// Reads the options back into the program-wide state when "Keep last setting" is on.
void LoadSettings();
// Writes all five values; the only place settings are written.
void SaveSettings();
