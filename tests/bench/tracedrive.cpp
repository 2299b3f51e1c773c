// The driver of tools/trace-frames.sh: picker's magnifier over a tiled picture, the cursor
// set 1,000 times a second for a few seconds (or its tip, the cursor still and the colour
// under it changing; or, with tip-floor, the snapper's floor, posted a frame message at each
// change, while the tip is live); two global atoms mark the start and the end
// of that span in the wineserver trace, which counts every request of picker's threads.
#include "e2e.h"

#include "benchmsg.h"

#include "nbmsg/resource.h"
#include "picker/resource.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static LRESULT CALLBACK TileProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        for (int y = 0; y < 768; y += 8)
            for (int x = 0; x < 1024; x += 8) {
                RECT r = {x, y, x + 8, y + 8};
                HBRUSH b = CreateSolidBrush(RGB((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
                FillRect(dc, &r, b);
                DeleteObject(b);
            }
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

static volatile LONG g_stop;
static HWND g_tiles;
static HWND g_floor;  // tip-floor: the snapper floor, posted a frame at every change

// The tip: the cursor stays put while the colour under it changes every 5 to 10 ms, each
// change followed by a mouse move retrieved here, which the hook reports to picker.
static DWORD WINAPI Changer(LPVOID)
{
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    for (int i = 0; !g_stop; ++i) {
        HDC dc = GetDC(g_tiles);
        RECT r = {400, 200, 600, 400};
        HBRUSH b = CreateSolidBrush(i % 2 ? RGB(200, 40, 40) : RGB(40, 40, 200));
        FillRect(dc, &r, b);
        DeleteObject(b);
        GetPixel(dc, 500, 300);
        ReleaseDC(g_tiles, dc);
        if (g_floor) {
            PostMessageA(g_floor, WM_BENCH_FRAME, 0, 0);
        } else {
            PostThreadMessageA(GetCurrentThreadId(), WM_MOUSEMOVE, 0, 0);
            PeekMessageA(&msg, NULL, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        }
        Sleep(5 + i % 6);
    }
    return 0;
}

static DWORD WINAPI Mover(LPVOID)
{
    LARGE_INTEGER f, t0, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    for (int i = 0; !g_stop; ++i) {
        for (;;) {
            QueryPerformanceCounter(&t);
            if ((t.QuadPart - t0.QuadPart) * 1000.0 / f.QuadPart >= i) break;
            Sleep(0);
        }
        // a back-and-forth path across the middle of the screen
        int k = i % 800;
        int x = 200 + (k < 400 ? k : 800 - k);
        SetCursorPos(x, 300 + (i % 37));
    }
    return 0;
}

int main(int argc, char** argv)
{
    const int ms = argc > 1 ? atoi(argv[1]) : 5000;
    const bool floor = argc > 2 && strcmp(argv[2], "tip-floor") == 0;
    const bool tip = floor || (argc > 2 && strcmp(argv[2], "tip") == 0);
    ResetSettings();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TileProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "tiles";
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    RegisterClassA(&wc);
    HWND tiles = g_tiles = CreateWindowExA(WS_EX_TOPMOST, "tiles", "tiles", WS_POPUP | WS_VISIBLE,
                                           0, 0, 1024, 748, NULL, NULL, wc.hInstance, NULL);
    UpdateWindow(tiles);
    PlaceCursor(500, 300);
    Picker p;
    if (!StartPicker(&p)) {
        printf("no picker\n");
        return 1;
    }
    if (tip) SendCommand(&p, IDM_CAPTURE_COLOR);
    PumpFor(1500);
    HANDLE helper = NULL;
    if (floor) {
        DWORD pid = 0;
        helper = LaunchProcess(BinPath("bench.exe").c_str(), "floor-snapper 40 600", &pid);
        for (int i = 0; i < 3000 && !(g_floor = FindWindowOfProcess(FLOOR_CLASS, NULL, pid)); ++i)
            Sleep(5);
        if (!g_floor) {
            printf("no floor\n");
            return 1;
        }
        PumpFor(500);
    }
    // The thread traced: picker's window thread, or the floor's.
    DWORD tid = GetWindowThreadProcessId(floor ? g_floor : p.main, NULL);
    printf("picker pid %04lx window thread %04lx\n", p.pid, tid);
    fflush(stdout);
    GlobalAddAtomA("TRACE-START");
    HANDLE mover = CreateThread(NULL, 0, tip ? Changer : Mover, NULL, 0, NULL);
    PumpFor(ms);
    g_stop = 1;
    WaitForSingleObject(mover, INFINITE);
    GlobalAddAtomA("TRACE-END");
    PumpFor(500);
    printf("xy %s\n", WindowText(GetDlgItem(p.magnifier, IDC_MAG_XY)).c_str());
    if (helper) {
        PostMessageA(g_floor, WM_CLOSE, 0, 0);
        WaitForSingleObject(helper, 5000);
        CloseHandle(helper);
    }
    ExitPicker(&p);
    return 0;
}
