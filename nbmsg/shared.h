// The words every process that maps the library shares, and the notices sent through them
// to the hook owner.
#pragma once

#include <windows.h>

// Registers the two notices' message numbers; at process attach, before any hook call.
void RegisterNotices();
bool IsNotice(UINT message);

// The hook owner: picker's main window, null when none is recorded; and with it the frame
// clock's window of the owner's thread, null where that thread shows no windows of ours.
HWND SharedOwner();
void RecordSharedOwner(HWND owner, HWND clock);

// A mouse notice for the owner unless one is on its way already: between two of picker's
// frames every program together posts one. It goes to the recorded clock window, or where
// there is none, or on the owner's own thread, to the owner.
void PostMouseNotice(HWND owner, bool onOwnerThread);
// The same for a cursor event; nothing while no owner is recorded.
void PostCursorNotice();
// One key notice per key press.
void PostKeyNotice(HWND owner);
// The notice on its way has been taken in: the next move posts one again.
void ClearPendingMark();
// The notices held from a frame until the next is due: every move meanwhile is marked on
// the mark instead of posted. Gives the mark stored.
LONG HoldNotices();
// Ends the hold made with held: gives whether a move was marked meanwhile (or the mark was
// taken over), in which case the mark is left as it stands; else it is cleared, and the
// next move posts a notice again.
bool ReleaseNotices(LONG held);
