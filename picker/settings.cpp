// The settings store.
#include <windows.h>

#include "picker.h"
#include "settings.h"

void SetSettingsKey(const char*, const char*)
{
}

int ReadSettingInt(const char*, const char*, int defaultValue)
{
    return defaultValue;
}

int WriteSettingInt(const char*, const char*, int)
{
    return FALSE;
}

void LoadSettings()
{
    NotifyHookWindows();
    SendZoomToMagnifier();
}

void SaveSettings()
{
}
