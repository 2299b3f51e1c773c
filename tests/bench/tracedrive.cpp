// The driver of tools/trace-frames.sh: picker's magnifier over a tiled picture, the cursor
// set 1,000 times a second for a few seconds; two global atoms mark the start and the end
// of that span in the wineserver trace, which counts every request of picker's threads.
#include "e2e.h"

#include "nbmsg/resource.h"
#include <cstdio>
#include <cstdlib>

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
    ResetSettings();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TileProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "tiles";
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    RegisterClassA(&wc);
    HWND tiles = CreateWindowExA(WS_EX_TOPMOST, "tiles", "tiles", WS_POPUP | WS_VISIBLE, 0, 0, 1024,
                                 748, NULL, NULL, wc.hInstance, NULL);
    UpdateWindow(tiles);
    PlaceCursor(500, 300);
    Picker p;
    if (!StartPicker(&p)) {
        printf("no picker\n");
        return 1;
    }
    PumpFor(1500);
    DWORD tid = GetWindowThreadProcessId(p.main, NULL);
    printf("picker pid %04lx window thread %04lx\n", p.pid, tid);
    fflush(stdout);
    GlobalAddAtomA("TRACE-START");
    HANDLE mover = CreateThread(NULL, 0, Mover, NULL, 0, NULL);
    PumpFor(ms);
    g_stop = 1;
    WaitForSingleObject(mover, INFINITE);
    GlobalAddAtomA("TRACE-END");
    PumpFor(500);
    printf("xy %s\n", WindowText(GetDlgItem(p.magnifier, IDC_MAG_XY)).c_str());
    ExitPicker(&p);
    return 0;
}
