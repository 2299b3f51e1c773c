// The system-wide hook seen from another process: which retrieved messages reach
// picker as notifications, and that this process still gets them all. Mouse
// notices are coalesced: moves retrieved before picker draws again give one notice.
#include "../../picker/resource.h"
#include "e2e.h"

#include <cstdio>
#include <cstring>

// Notices for three of the message posted at once: a range of mouse notices, since picker
// may draw (and so let the next move post) between the three retrievals here; key notices
// per message.
struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    int mouseLeast, mouseMost;
    int keyNotices;
};

int main()
{
    ResetSettings();
    HWND own = CreateTestWindow(100, 100, 200, 150, RGB(10, 120, 200));
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }

    TestSection("notices for the reported messages, none for the others");
    const Case cases[] = {
        {"WM_MOUSEMOVE", WM_MOUSEMOVE, 0, 1, 3, 0},
        {"WM_NCMOUSEMOVE", WM_NCMOUSEMOVE, HTCAPTION, 1, 3, 0},
        {"WM_KEYDOWN", WM_KEYDOWN, 'A', 0, 0, 1},  // one per key press, never coalesced
        {"WM_SYSKEYDOWN", WM_SYSKEYDOWN, 'A', 0, 0, 0},
        {"WM_KEYUP", WM_KEYUP, 'A', 0, 0, 0},
        {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, 0},
        {"WM_LBUTTONUP", WM_LBUTTONUP, 0, 0, 0, 0},
        {"WM_RBUTTONDOWN", WM_RBUTTONDOWN, MK_RBUTTON, 0, 0, 0},
        {"WM_USER", WM_USER, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ProbeReset();
        ResetTestWindowCounts();
        for (int i = 0; i < 3; ++i)
            PostMessageA(own, c.message, c.wParam, MAKELPARAM(7, 9));
        PumpFor(400);
        int mouse = ProbeCount(WM_PROBE_MOUSE), key = ProbeCount(WM_PROBE_KEY);
        ok(mouse >= c.mouseLeast && mouse <= c.mouseMost && key == 3 * c.keyNotices,
           "3 x %s: expected %d to %d mouse and %d key notices, got %d and %d", c.name,
           c.mouseLeast, c.mouseMost, 3 * c.keyNotices, mouse, key);
        ok(TestWindowReceived(c.message) == 3, "3 x %s posted here, %d received", c.name,
           TestWindowReceived(c.message));
        if (mouse + key) {
            // A mouse notice goes to the library's clock window in picker, sent; a key
            // notice is posted to picker's main window.
            HWND target = ProbeLastTarget();
            char cls[32] = "";
            GetClassNameA(target, cls, sizeof(cls));
            DWORD pid = 0;
            GetWindowThreadProcessId(target, &pid);
            const bool right =
                key ? target == p.main : pid == p.pid && strcmp(cls, "NbFrameClock") == 0;
            ok(right, "%s: the notice went to %p (class \"%s\", process %04lx), not picker's %s",
               c.name, (void*)target, cls, pid, key ? "main window" : "clock window");
            ok(!ProbeSawNonZeroData(), "%s: the notice carried data", c.name);
        }
    }

    TestSection("one notice per move while picker keeps up");
    // Each move retrieved after picker has drawn for the one before.
    ProbeReset();
    for (int i = 0; i < 3; ++i) {
        PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
        PumpFor(200);
    }
    ok(ProbeCount(WM_PROBE_MOUSE) == 3, "3 moves 200 ms apart: expected 3 notices, got %d",
       ProbeCount(WM_PROBE_MOUSE));

    TestSection("a notice retrieved while paused holds no move back after the resume");
    // Paused, picker retrieves the notice and draws no frame, so its mark stays; going
    // live must clear it, or the first move after the resume posts nothing until the
    // mark is 250 ms old (and nothing draws it). The resume is one sent command, far
    // less than that; on a machine so slow that it is not, this shows nothing but cannot
    // fail.
    SendCommand(&p, IDM_PAUSE_CAPTURE);
    PumpFor(300);  // a mark from before the pause has aged
    ProbeReset();
    PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
    ok(WaitUntil([] { return ProbeCount(WM_PROBE_MOUSE) >= 1; }, 2000),
       "paused: expected a notice for a move, got %d", ProbeCount(WM_PROBE_MOUSE));
    SendCommand(&p, IDM_CAPTURE_COLOR);
    PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(8, 9));
    ok(WaitUntil([] { return ProbeCount(WM_PROBE_MOUSE) >= 2; }, 2000),
       "a move right after the resume: expected its notice, got %d notices in all (1 paused)",
       ProbeCount(WM_PROBE_MOUSE));

    TestSection("the real cursor over our window");
    ProbeReset();
    PlaceCursor(150, 150);
    PlaceCursor(160, 170);
    PumpFor(300);
    ok(ProbeCount(WM_PROBE_MOUSE) >= 1, "moving the cursor over our window gave no notice");

    TestSection("Exit clears the hook");
    int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    ProbeReset();
    PostMessageA(own, WM_MOUSEMOVE, 0, 0);
    PostMessageA(own, WM_KEYDOWN, 'A', 0);
    PumpFor(300);
    ok(ProbeCount(WM_PROBE_MOUSE) + ProbeCount(WM_PROBE_KEY) == 0, "notices after Exit");
    ProbeStop();
    return TestFinish();
}
