// The settings store: five integers per user under
// HKEY_CURRENT_USER\software\NEBRO\Nebro Color Picker\Options.
#pragma once

void SetSettingsKey(const char* company, const char* application);
int ReadSettingInt(const char* section, const char* name, int defaultValue);
int WriteSettingInt(const char* section, const char* name, int value);
// Reads the options back into the program-wide state when "Keep last setting" is on.
void LoadSettings();
// Writes all five values; the only place settings are written.
void SaveSettings();
