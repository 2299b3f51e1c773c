// Our windows live only in picker's process: a program that loads nbmsg.dll itself makes
// none, and neither does a program that the hook reaches while picker is ending, after
// its magnifier is gone; so the next picker has its own magnifier, which follows.
//   test_foreign.exe                the test
//   test_foreign.exe brief          child: a short-lived program retrieving messages
#include "e2e.h"

#include "../../nbmsg/resource.h"

#include <cstdio>
#include <cstring>
#include <vector>

static const int kRounds = 8;
static const DWORD kChildLifeMs = 500;
static const DWORD kChildEveryMs = 30;
static const int kChildrenMost = 40;    // a round's
static const int kChildrenBefore = 10;  // started before the WM_CLOSE, one every kChildEveryMs
static const POINT kOnLive = {150, 160};

// A child's exit code: kChildRan, plus what it found in its own process.
static const int kChildRan = 10;
static const int kChildMapped = 1;  // the hook had mapped nbmsg.dll here
static const int kChildOwned = 2;   // a window of ours belonged to this process

static int CountWindowsOfProcess(DWORD pid)
{
    return (FindWindowOfProcess(SNAPPER_CLASS, NULL, pid) ? 1 : 0) +
           (FindWindowOfProcess(NULL, MAGNIFIER_TITLE, pid) ? 1 : 0);
}

// Every window of ours on the desktop, whichever process holds it.
static int CountOurWindows()
{
    int n = 0;
    for (HWND w = NULL; (w = FindWindowExA(NULL, w, SNAPPER_CLASS, NULL)) != NULL;)
        ++n;
    for (HWND w = NULL; (w = FindWindowExA(NULL, w, NULL, MAGNIFIER_TITLE)) != NULL;)
        ++n;
    return n;
}

// ---- the child --------------------------------------------------------------------------
static int RunBriefChild()
{
    HWND own = CreateTestWindow(600, 400, 120, 90, RGB(90, 90, 200));
    const DWORD start = GetTickCount();
    bool owned = false, mapped = false;
    while (GetTickCount() - start < kChildLifeMs) {
        // Retrieved here, so the hook runs in this process while it is installed.
        Nudge(own);
        if (GetModuleHandleA("nbmsg.dll")) mapped = true;
        if (CountWindowsOfProcess(GetCurrentProcessId())) owned = true;
    }
    DestroyWindow(own);
    return kChildRan + (mapped ? kChildMapped : 0) + (owned ? kChildOwned : 0);
}

// ---- the test ---------------------------------------------------------------------------
static void CheckLoadLibrary()
{
    TestSection("a program that loads nbmsg.dll makes no window of ours");
    ok(CountOurWindows() == 0, "before the load: %d windows of ours on the desktop",
       CountOurWindows());
    HMODULE module = LoadLibraryA(BinPath("nbmsg.dll").c_str());
    ok(module != NULL, "nbmsg.dll could not be loaded");
    PumpFor(100);
    ok(CountWindowsOfProcess(GetCurrentProcessId()) == 0 && CountOurWindows() == 0,
       "after LoadLibrary: %d windows of ours here, %d on the desktop",
       CountWindowsOfProcess(GetCurrentProcessId()), CountOurWindows());
    if (module) FreeLibrary(module);
}

static std::string Coordinates(const Picker& p)
{
    return WindowText(GetDlgItem(p.magnifier, IDC_MAG_XY));
}

// Its own magnifier, and it follows the cursor over our window.
static bool StartFollowingPicker(Picker* p, HWND live, int round)
{
    if (!StartPicker(p)) {
        ok(false, "round %d: picker did not start", round);
        return false;
    }
    ok(p->magnifier != NULL, "round %d: picker has no magnifier of its own (%d windows of ours)",
       round, CountOurWindows());
    if (!p->magnifier) return true;
    const POINT at = {kOnLive.x + round, kOnLive.y};
    char expected[32];
    wsprintfA(expected, "X=%d, Y=%d", static_cast<int>(at.x), static_cast<int>(at.y));
    PlaceCursor(at.x, at.y);
    ok(NudgeUntil(live,
                  [&] { return IsWindowVisible(p->magnifier) && Coordinates(*p) == expected; }),
       "round %d: the magnifier did not follow: expected \"%s\", got \"%s\"", round, expected,
       Coordinates(*p).c_str());
    return true;
}

struct Children {
    std::vector<HANDLE> running;
    int mapped = 0, owned = 0, failed = 0;
};

static void LaunchChild(Children* children)
{
    HANDLE child = LaunchProcess(BinPath("test_foreign.exe").c_str(), "brief", NULL);
    if (child) children->running.push_back(child);
}

static void CollectChildren(Children* children)
{
    for (HANDLE child : children->running) {
        DWORD code = 0;
        if (WaitForSingleObject(child, 10000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(child, &code) || code < static_cast<DWORD>(kChildRan))
            ++children->failed;
        else {
            if ((code - kChildRan) & kChildMapped) ++children->mapped;
            if ((code - kChildRan) & kChildOwned) ++children->owned;
        }
        CloseHandle(child);
    }
    children->running.clear();
}

// WM_CLOSE to the magnifier ends picker while new programs keep starting and retrieving
// messages, so the hook reaches some of them for the first time after the magnifier is
// gone: a program takes longer to start than picker takes to end.
static void CloseDuringStarts(Picker* p, int round)
{
    Children children;
    for (int i = 0; i < kChildrenBefore; ++i) {
        LaunchChild(&children);
        PumpFor(kChildEveryMs);
    }
    PostMessageA(p->magnifier, WM_CLOSE, 0, 0);
    int after = 0;  // children started once picker had ended
    while (static_cast<int>(children.running.size()) < kChildrenMost && after < 3) {
        LaunchChild(&children);
        PumpFor(kChildEveryMs);
        if (WaitForSingleObject(p->process, 0) == WAIT_OBJECT_0) ++after;
    }
    const int code = WaitPickerExit(p);
    if (code == -1) KillPicker(p);
    const int started = static_cast<int>(children.running.size());
    CollectChildren(&children);
    printf("round %d: %d programs started, %d with nbmsg.dll mapped, picker's exit %d\n", round,
           started, children.mapped, code);
    ok(code != -1, "round %d: WM_CLOSE to the magnifier did not end picker", round);
    ok(children.failed == 0, "round %d: %d of %d programs did not run", round, children.failed,
       started);
    ok(children.owned == 0, "round %d: %d programs the hook reached held a window of ours", round,
       children.owned);
    PumpFor(300);
    ok(CountOurWindows() == 0, "round %d: after picker's end %d windows of ours are left", round,
       CountOurWindows());
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "brief") == 0) return RunBriefChild();
    ResetSettings();
    CheckLoadLibrary();

    HWND live = CreateTestWindow(50, 50, 250, 250, RGB(160, 120, 40));
    TestSection("WM_CLOSE to the magnifier while programs start");
    for (int round = 1; round <= kRounds; ++round) {
        Picker p;
        if (!StartFollowingPicker(&p, live, round)) break;
        if (!p.magnifier) {
            KillPicker(&p);
            break;
        }
        CloseDuringStarts(&p, round);
    }

    TestSection("the next picker has its own magnifier");
    Picker last;
    if (StartFollowingPicker(&last, live, kRounds + 1)) {
        const int code = ExitPicker(&last);
        ok(code == 0, "Exit: expected 0, got %d", code);
    }
    ok(CountOurWindows() == 0, "at the end %d windows of ours are left", CountOurWindows());
    DestroyWindow(live);
    return TestFinish();
}
