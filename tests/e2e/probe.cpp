// A test hook of our own: reports to a listener window each notification that picker's
// main window retrieves, and each mouse notice sent to the library's clock window, so a
// test can see the notices arrive without reaching inside;
// and, when asked, each frame the magnifier draws and each activation of a window of one
// process.
#include <windows.h>

#include "../../nbmsg/nbmsg.h"
#include "peimage.h"

struct ProbeShared {
    HWND listener;
    // A spot of the magnifier's view that every frame draws over: the probe blanks it
    // after each retrieval of the view's thread, so finding it drawn means that the
    // retrieval drew a frame (picker's hook, installed after ours, runs first).
    HWND frameView;
    POINT frameSpot;
    // The process whose activations are reported, and where to.
    DWORD activationProcess;
    HWND activationListener;
};
#ifdef _MSC_VER
#pragma section(".PRB", read, write, shared)
__declspec(allocate(".PRB")) static ProbeShared g_probe = {};
#elif defined(__clang__)
// Clang ignores the shared attribute: the link shares the section (share_section).
static ProbeShared g_probe __attribute__((section(".PRB"))) = {};
#else
static ProbeShared g_probe __attribute__((section(".PRB"), shared)) = {};
#endif

static HINSTANCE g_module;
static HHOOK g_hook;
static HHOOK g_cbtHook;
static HHOOK g_noticeHook;  // mouse notices sent to the library's clock window, everywhere
static HHOOK g_sentHook;    // the same window's messages once handled
static UINT g_mouseNotice, g_keyNotice;

static const COLORREF kBlank = RGB(0, 0, 0);

static bool IsClassOf(HWND window, const char* name)
{
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof(cls));
    return lstrcmpA(cls, name) == 0;
}

static void WatchLibraryWaits();

static void WatchFrame()
{
    HWND view = g_probe.frameView;
    if (!view || GetWindowThreadProcessId(view, NULL) != GetCurrentThreadId()) return;
    WatchLibraryWaits();
    HDC dc = GetDC(view);
    if (!dc) return;
    const POINT spot = g_probe.frameSpot;
    if (GetPixel(dc, spot.x, spot.y) != kBlank) PostMessageA(g_probe.listener, WM_APP + 103, 0, 0);
    SetPixel(dc, spot.x, spot.y, kBlank);
    ReleaseDC(view, dc);
}

// The clock may draw several frames inside one message, waiting for its timer between them:
// each wait of the library's on the view's thread is watched as it starts, so each frame is
// seen as it ends. Patched in picker's process alone, at the first watch there; the probe
// stays mapped there from then on, since the library's import points into it.
typedef DWORD(WINAPI* MsgWaitFn)(DWORD, const HANDLE*, DWORD, DWORD, DWORD);
static MsgWaitFn g_msgWait;
static bool g_waitsWatched;

static DWORD WINAPI WatchedMsgWait(DWORD count, const HANDLE* handles, DWORD timeout, DWORD wake,
                                   DWORD flags)
{
    if (g_probe.listener) WatchFrame();
    return g_msgWait(count, handles, timeout, wake, flags);
}

static void WatchLibraryWaits()
{
    if (g_waitsWatched) return;
    g_waitsWatched = true;
    HMODULE library = GetModuleHandleA("nbmsg.dll");
    HMODULE pinned = NULL;
    if (!library ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&WatchLibraryWaits), &pinned))
        return;
    // The old target is kept before the import changes: the hook's thread waits through it too.
    void** slot = ImportSlot(library, "user32.dll", "MsgWaitForMultipleObjectsEx");
    if (!slot) return;
    g_msgWait = reinterpret_cast<MsgWaitFn>(*slot);
    WriteImportSlot(slot, reinterpret_cast<void*>(&WatchedMsgWait));
}

static LRESULT CALLBACK ProbeProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && wParam == PM_REMOVE && g_probe.listener) WatchFrame();
    if (code >= 0 && wParam == PM_REMOVE && g_probe.listener) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == g_mouseNotice || msg->message == g_keyNotice) {
            if (IsClassOf(msg->hwnd, PICKER_MAIN_CLASS))
                PostMessageA(g_probe.listener,
                             msg->message == g_mouseNotice ? WM_APP + 101 : WM_APP + 102,
                             (WPARAM)msg->hwnd, msg->wParam != 0 || msg->lParam != 0);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Other programs' hooks send the mouse notice to the library's clock window: it is
// reported as it comes, before it is handled (which may wait for the frame it owes). So is
// each of the library's own messages sent there, in its private range: the wake.
static LRESULT CALLBACK SentNoticeProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && g_probe.listener) {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        const bool own = sent->message >= WM_USER && sent->message < WM_APP;
        if ((sent->message == g_mouseNotice || own) && IsClassOf(sent->hwnd, "NbFrameClock"))
            PostMessageA(g_probe.listener, own ? WM_APP + 105 : WM_APP + 101, (WPARAM)sent->hwnd,
                         sent->wParam != 0 || sent->lParam != 0);
    }
    return CallNextHookEx(g_noticeHook, code, wParam, lParam);
}

// The clock draws frames inside messages sent to that window, with no retrieval after
// them: such a frame is seen when the message has been handled.
static LRESULT CALLBACK SentProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && g_probe.listener) {
        const CWPRETSTRUCT* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (IsClassOf(sent->hwnd, "NbFrameClock")) WatchFrame();
    }
    return CallNextHookEx(g_sentHook, code, wParam, lParam);
}

// The system asks a CBT hook before it activates a window, on the thread of that window,
// whatever made it happen: a click, a call, or another window going away.
static LRESULT CALLBACK ActivationProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && g_probe.activationListener) {
        HWND window = reinterpret_cast<HWND>(wParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid && pid == g_probe.activationProcess)
            PostMessageA(g_probe.activationListener, WM_APP + 104, wParam, 0);
    }
    return CallNextHookEx(g_cbtHook, code, wParam, lParam);
}

extern "C" BOOL __cdecl ProbeInstall(HWND listener)
{
    g_probe.listener = listener;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, ProbeProc, g_module, 0);
    g_noticeHook = SetWindowsHookExA(WH_CALLWNDPROC, SentNoticeProc, g_module, 0);
    g_sentHook = SetWindowsHookExA(WH_CALLWNDPROCRET, SentProc, g_module, 0);
    return g_hook != NULL && g_noticeHook != NULL && g_sentHook != NULL;
}

// view NULL stops watching.
extern "C" void __cdecl ProbeWatchFrames(HWND view, int x, int y)
{
    g_probe.frameSpot.x = x;
    g_probe.frameSpot.y = y;
    g_probe.frameView = view;
}

// Reports each window of process pid that is about to be activated, as WM_APP + 104 with
// the window in wParam.
extern "C" BOOL __cdecl ProbeWatchActivations(HWND listener, DWORD pid)
{
    g_probe.activationProcess = pid;
    g_probe.activationListener = listener;
    if (!g_cbtHook) g_cbtHook = SetWindowsHookExA(WH_CBT, ActivationProc, g_module, 0);
    return g_cbtHook != NULL;
}

extern "C" void __cdecl ProbeRemove()
{
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = NULL;
    if (g_cbtHook) UnhookWindowsHookEx(g_cbtHook);
    g_cbtHook = NULL;
    if (g_noticeHook) UnhookWindowsHookEx(g_noticeHook);
    g_noticeHook = NULL;
    if (g_sentHook) UnhookWindowsHookEx(g_sentHook);
    g_sentHook = NULL;
    g_probe.activationListener = NULL;
    g_probe.frameView = NULL;
    g_probe.listener = NULL;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
        g_keyNotice = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    }
    return TRUE;
}
