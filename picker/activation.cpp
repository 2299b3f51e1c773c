// The main window is activated for the tray menu alone. It is visible (0 x 0) and so has a
// place in the Z order: when the foreground window goes away, Wine activates the next
// visible window below it, which may be ours, taking the keyboard from the user's program
// (and loading COM into picker for the input context, megabytes). The refusal is the
// library's: it makes its windows on this thread as it loads (a static import, before
// WinMain), and its CBT hook on the thread refuses the activation of every window here
// that carries WS_EX_NOACTIVATE. The style is all picker sets, and Windows itself reads it
// too: it brings no such window forward when the foreground window goes away.
#include "activation.h"

#include <windows.h>

#include "picker.h"

static void SetNoActivate(bool on)
{
    const LONG style = GetWindowLongA(g_app.mainWindow, GWL_EXSTYLE);
    const LONG wanted = on ? style | WS_EX_NOACTIVATE : style & ~WS_EX_NOACTIVATE;
    if (wanted != style) SetWindowLongA(g_app.mainWindow, GWL_EXSTYLE, wanted);
}

void KeepMainWindowInactive()
{
    SetNoActivate(true);
}

void AllowMainWindowActivation(bool allow)
{
    SetNoActivate(!allow);
}
