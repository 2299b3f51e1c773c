// A test DLL of our own that counts, inside picker's process, the GDI objects the library
// makes and frees: it patches nbmsg.dll's imports there, so that every memory DC, bitmap
// and brush the library makes is counted, and it can play two parts of the system: a full
// GDI handle table for bitmaps (a make that fails) and the theme's tip colours. Wine
// answers GetGuiResources with 0, so the objects are counted at the calls.
#include <windows.h>

#include "peimage.h"

// One count for each kind of object: made, and still alive (made and not yet freed).
struct GdiShared {
    DWORD target;  // the process to patch: picker's
    LONG patched;  // set there once the imports are ours
    LONG madeDcs, madeBitmaps, madeBrushes;
    LONG liveDcs, liveBitmaps, liveBrushes;
    LONG failedBitmaps;   // makes refused, as a full handle table refuses them
    LONG failBelowWidth;  // a bitmap narrower than this is refused; 0 none
    COLORREF infoText;    // COLOR_INFOTEXT as the library reads it; CLR_INVALID the real one
    COLORREF infoBk;      // COLOR_INFOBK likewise
};
#ifdef _MSC_VER
#pragma section(".GDC", read, write, shared)
__declspec(allocate(".GDC")) static volatile GdiShared g_shared = {};
#elif defined(__clang__)
// Clang ignores the shared attribute: the link shares the section (share_section).
static volatile GdiShared g_shared __attribute__((section(".GDC"))) = {};
#else
static volatile GdiShared g_shared __attribute__((section(".GDC"), shared)) = {};
#endif

enum Kind { kDc, kBitmap, kBrush };

typedef HDC(WINAPI* CreateDcFn)(HDC);
typedef HBITMAP(WINAPI* CreateBitmapFn)(HDC, int, int);
typedef HBRUSH(WINAPI* SolidBrushFn)(COLORREF);
typedef HBRUSH(WINAPI* BrushIndirectFn)(const LOGBRUSH*);
typedef BOOL(WINAPI* DeleteFn)(HGDIOBJ);
typedef BOOL(WINAPI* DeleteDcFn)(HDC);
typedef DWORD(WINAPI* SysColorFn)(int);

static HINSTANCE g_module;
static HHOOK g_hook;  // in the test's process only
static CreateDcFn g_createDc;
static CreateBitmapFn g_createBitmap;
static SolidBrushFn g_solidBrush;
static BrushIndirectFn g_brushIndirect;
static DeleteFn g_deleteObject;
static DeleteDcFn g_deleteDc;
static SysColorFn g_sysColor;

// The objects made and not yet freed, in picker's process; the library frees other objects
// too (the cursor's bitmaps, its fonts), which are not counted.
static const int kMaxLive = 256;
static struct {
    HANDLE handle;
    Kind kind;
} g_live[kMaxLive];
static CRITICAL_SECTION g_lock;

static volatile LONG* LiveCount(Kind kind)
{
    return kind == kDc       ? &g_shared.liveDcs
           : kind == kBitmap ? &g_shared.liveBitmaps
                             : &g_shared.liveBrushes;
}

static volatile LONG* MadeCount(Kind kind)
{
    return kind == kDc       ? &g_shared.madeDcs
           : kind == kBitmap ? &g_shared.madeBitmaps
                             : &g_shared.madeBrushes;
}

static void Made(HANDLE handle, Kind kind)
{
    if (!handle) return;
    EnterCriticalSection(&g_lock);
    InterlockedIncrement(MadeCount(kind));
    InterlockedIncrement(LiveCount(kind));
    for (int i = 0; i < kMaxLive; ++i)
        if (!g_live[i].handle) {
            g_live[i].handle = handle;
            g_live[i].kind = kind;
            break;
        }
    LeaveCriticalSection(&g_lock);
}

static void Freed(HANDLE handle)
{
    EnterCriticalSection(&g_lock);
    for (int i = 0; i < kMaxLive; ++i)
        if (handle && g_live[i].handle == handle) {
            InterlockedDecrement(LiveCount(g_live[i].kind));
            g_live[i].handle = NULL;
            break;
        }
    LeaveCriticalSection(&g_lock);
}

static HDC WINAPI CountCreateCompatibleDC(HDC like)
{
    HDC dc = g_createDc(like);
    Made(dc, kDc);
    return dc;
}

static HBITMAP WINAPI CountCreateCompatibleBitmap(HDC like, int width, int height)
{
    if (width < g_shared.failBelowWidth) {
        InterlockedIncrement(&g_shared.failedBitmaps);
        return NULL;
    }
    HBITMAP bitmap = g_createBitmap(like, width, height);
    Made(bitmap, kBitmap);
    return bitmap;
}

static HBRUSH WINAPI CountCreateSolidBrush(COLORREF colour)
{
    HBRUSH brush = g_solidBrush(colour);
    Made(brush, kBrush);
    return brush;
}

static HBRUSH WINAPI CountCreateBrushIndirect(const LOGBRUSH* lb)
{
    HBRUSH brush = g_brushIndirect(lb);
    Made(brush, kBrush);
    return brush;
}

static BOOL WINAPI CountDeleteObject(HGDIOBJ object)
{
    const BOOL done = g_deleteObject(object);
    if (done) Freed(object);
    return done;
}

static BOOL WINAPI CountDeleteDC(HDC dc)
{
    const BOOL done = g_deleteDc(dc);
    if (done) Freed(dc);
    return done;
}

static DWORD WINAPI PlayedSysColor(int element)
{
    const COLORREF played = element == COLOR_INFOTEXT ? g_shared.infoText
                            : element == COLOR_INFOBK ? g_shared.infoBk
                                                      : CLR_INVALID;
    return played != CLR_INVALID ? played : g_sysColor(element);
}

// Points module's import of dll!name at replacement; the old target into original. An
// import the library does not have is a call it never makes: nothing to count.
// A call the library does not import is one it never makes: nothing to count.
static bool PatchIfImported(HMODULE module, const char* dll, const char* name, void* replacement,
                            void** original)
{
    return !ImportSlot(module, dll, name) || PatchImport(module, dll, name, replacement, original);
}

// In picker's process, once: the library's imports point here for as long as it runs, so
// the DLL is pinned there (the hook's removal must not unload it).
static void PatchLibrary()
{
    HMODULE library = GetModuleHandleA("nbmsg.dll");
    HMODULE pinned = NULL;
    if (!library ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&PatchLibrary), &pinned))
        return;
    // The freeing calls first: an object made through a patched call is then always seen freed.
    if (!PatchIfImported(library, "gdi32.dll", "DeleteObject",
                         reinterpret_cast<void*>(&CountDeleteObject),
                         reinterpret_cast<void**>(&g_deleteObject)) ||
        !PatchIfImported(library, "gdi32.dll", "DeleteDC", reinterpret_cast<void*>(&CountDeleteDC),
                         reinterpret_cast<void**>(&g_deleteDc)) ||
        !PatchIfImported(library, "gdi32.dll", "CreateCompatibleDC",
                         reinterpret_cast<void*>(&CountCreateCompatibleDC),
                         reinterpret_cast<void**>(&g_createDc)) ||
        !PatchIfImported(library, "gdi32.dll", "CreateCompatibleBitmap",
                         reinterpret_cast<void*>(&CountCreateCompatibleBitmap),
                         reinterpret_cast<void**>(&g_createBitmap)) ||
        !PatchIfImported(library, "gdi32.dll", "CreateSolidBrush",
                         reinterpret_cast<void*>(&CountCreateSolidBrush),
                         reinterpret_cast<void**>(&g_solidBrush)) ||
        !PatchIfImported(library, "gdi32.dll", "CreateBrushIndirect",
                         reinterpret_cast<void*>(&CountCreateBrushIndirect),
                         reinterpret_cast<void**>(&g_brushIndirect)) ||
        !PatchIfImported(library, "user32.dll", "GetSysColor",
                         reinterpret_cast<void*>(&PlayedSysColor),
                         reinterpret_cast<void**>(&g_sysColor)))
        return;
    g_shared.patched = 1;
}

static LRESULT CALLBACK CountProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

extern "C" BOOL __cdecl GdiCountHook(DWORD pid, DWORD thread)
{
    g_shared.target = pid;
    g_shared.patched = 0;
    g_shared.madeDcs = g_shared.madeBitmaps = g_shared.madeBrushes = 0;
    g_shared.liveDcs = g_shared.liveBitmaps = g_shared.liveBrushes = 0;
    g_shared.failedBitmaps = g_shared.failBelowWidth = 0;
    g_shared.infoText = g_shared.infoBk = CLR_INVALID;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, CountProc, g_module, thread);
    return g_hook != NULL;
}

extern "C" BOOL __cdecl GdiCountPatched()
{
    return g_shared.patched != 0;
}

// The patch is made; the hook is no longer needed.
extern "C" void __cdecl GdiCountUnhook()
{
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = NULL;
}

// made and live: the DCs, bitmaps and brushes, in that order.
extern "C" void __cdecl GdiCountRead(LONG* made, LONG* live, LONG* failedBitmaps)
{
    made[0] = g_shared.madeDcs;
    made[1] = g_shared.madeBitmaps;
    made[2] = g_shared.madeBrushes;
    live[0] = g_shared.liveDcs;
    live[1] = g_shared.liveBitmaps;
    live[2] = g_shared.liveBrushes;
    *failedBitmaps = g_shared.failedBitmaps;
}

// width 0: every bitmap is made.
extern "C" void __cdecl GdiCountFailBitmapsBelow(LONG width)
{
    g_shared.failBelowWidth = width;
}

// CLR_INVALID: the real colour again.
extern "C" void __cdecl GdiCountPlayColour(int element, COLORREF colour)
{
    if (element == COLOR_INFOTEXT) g_shared.infoText = colour;
    if (element == COLOR_INFOBK) g_shared.infoBk = colour;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    g_module = module;
    InitializeCriticalSection(&g_lock);
    if (g_shared.target == GetCurrentProcessId() && !g_shared.patched) PatchLibrary();
    return TRUE;
}
