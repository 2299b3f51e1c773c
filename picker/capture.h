// Capture control: the hook and the run flags, the options sent to the hook library's
// windows, and the menu marks, all taken from the program-wide state in picker.h.
#pragma once

// Finds the hook library's windows of this thread, the ones made for this picker; done
// once, at start-up.
void FindHookWindows();
// Installs the hook and sets the run flags of the capture mode held now. A mode outside
// 0..2 leaves both windows idle.
void StartCapture();
// Clears both run flags and leaves the hook installed: key notices are then ignored.
void PauseCapture();
// Removes the hook, which also hides both windows and clears both run flags.
void StopCapture();
// Sends the colour form and the show-cursor flag to the hook library's windows.
void SendOptionsToHookWindows();
// Sends the zoom value to the magnifier window.
void SendZoomToMagnifier();
// Sets every mark of the tray menu from the state held now.
void RefreshMenuMarks();
