// The exit-holding test hook (holdexit.dll) as its test programs see it: the events it
// speaks through and its exports, loaded at run time like the probe.
#pragma once

#include <windows.h>

// Set by the held process once its end has reached the hook library; the test sets the
// release to let it go on.
#define HOLD_EXIT_HELD_EVENT "nbmsg-tests-holdexit-held"
#define HOLD_EXIT_RELEASE_EVENT "nbmsg-tests-holdexit-release"
// The longest the held process waits for its release, so a test that dies leaves no
// process waiting for ever.
#define HOLD_EXIT_MOST_MS 60000

// Installs the hook, if it is not yet, and makes pid the process to hold at its end.
typedef BOOL(__cdecl* HoldExitArmFn)(DWORD pid);
// Whether the hook has run in the armed process since it was armed, so it will hold it.
typedef BOOL(__cdecl* HoldExitReachedFn)();
// Holds nothing more and removes the hook.
typedef void(__cdecl* HoldExitRemoveFn)();
