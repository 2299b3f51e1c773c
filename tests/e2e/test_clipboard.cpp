// Shift+Space while another program holds the clipboard for a moment: picker tries again
// and the copy arrives once the clipboard is free, owned by picker's main window.
#include "e2e.h"

#include "../../picker/resource.h"

#include <cstdio>
#include <cstring>

static const char kKnownText[] = "left by the test";
static const char kGreenText[] = "#30A050";  // the test window's colour as "#RGB"

// Another program's hold on the clipboard, from a thread of its own so that this one can
// go on watching picker.
static HANDLE g_held, g_release;
static DWORD WINAPI HoldClipboard(LPVOID)
{
    if (!OpenClipboardSoon(NULL)) return 0;
    SetEvent(g_held);
    WaitForSingleObject(g_release, 5000);
    CloseClipboard();
    return 0;
}

// Shift, then Space beyond Wine's 50 ms key-state cache; true once picker has retrieved
// the notice of the Space key-down. holdMs later the clipboard is let go.
static bool CopyWhileHeld(DWORD holdMs)
{
    g_held = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_release = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE holder = CreateThread(NULL, 0, HoldClipboard, NULL, 0, NULL);
    bool holding = WaitForSingleObject(g_held, 6000) == WAIT_OBJECT_0;
    ok(holding, "the clipboard could not be held open from a second thread");
    const bool noticed = HoldShiftWith(VK_SPACE);
    PumpFor(holdMs);
    SetEvent(g_release);
    WaitForSingleObject(holder, 5000);
    CloseHandle(holder);
    CloseHandle(g_held);
    CloseHandle(g_release);
    WaitUntil([] { return ReadClipboard().text != kKnownText; }, 1000);
    ReleaseShiftWith(VK_SPACE);
    return holding && noticed;
}

int main()
{
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    SetSettingDword(SETTING_RGB_FORMAT, 2);
    HWND own = CreateTestWindow(200, 150, 400, 300, RGB(0x30, 0xA0, 0x50));
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    if (GetForegroundWindow() != own) SetForegroundWindow(own);
    ok(PlaceCursor(400, 300), "the cursor could not be put over our window");

    TestSection("a hold shorter than picker's tries");
    ok(PutClipboardText(own, kKnownText), "could not put a text on the clipboard");
    ok(CopyWhileHeld(30), "picker did not retrieve the key notices");
    std::string text = ReadClipboard().text;
    ok(text == kGreenText, "held for 30 ms: expected \"%s\" copied once free, got \"%s\"",
       kGreenText, text.c_str());
    HWND owner = GetClipboardOwner();
    ok(owner == p.main, "clipboard owner: expected picker's main window %p, got %p", (void*)p.main,
       (void*)owner);

    TestSection("a hold longer than picker's tries");
    ok(PutClipboardText(own, kKnownText), "could not put a text on the clipboard");
    ok(CopyWhileHeld(600), "picker did not retrieve the key notices");
    text = ReadClipboard().text;
    ok(text == kKnownText, "held for 600 ms: expected \"%s\" kept, got \"%s\"", kKnownText,
       text.c_str());

    ProbeStop();
    int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    DestroyWindow(own);
    return TestFinish();
}
