// The main window is activated for the tray menu alone, which needs the foreground so that
// it closes when the user clicks elsewhere.
#pragma once

// From start-up on, on the main thread: every other activation of the main window (the
// system's, when the foreground window goes away or a dialog it owns ends) is refused.
void KeepMainWindowInactive();
// While allowed, the main window may be activated: around the tray menu.
void AllowMainWindowActivation(bool allow);
