// The words every process that maps the library shares, and the notices posted through
// them to the hook owner.
#pragma once

#include <windows.h>

// Registers the two notices' message numbers; at process attach, before any hook call.
void RegisterNotices();
bool IsNotice(UINT message);

// The hook owner: picker's main window, null when none is recorded.
HWND SharedOwner();
void RecordSharedOwner(HWND owner);

// A mouse notice for the owner unless one is on its way already: between two of picker's
// frames every program together posts one.
void PostMouseNotice(HWND owner);
// The same for a cursor event; nothing while no owner is recorded.
void PostCursorNotice();
// One key notice per key press.
void PostKeyNotice(HWND owner);
// The notice on its way has been taken in: the next move posts one again.
void ClearPendingMark();
