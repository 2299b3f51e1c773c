// The global key commands and the clipboard copy.
#include <windows.h>

#include "keys.h"
#include "picker.h"

void OnKeyNotification()
{
}

void CopyColorToClipboard(POINT)
{
}
