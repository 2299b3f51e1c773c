// The floor for footprint and start-up: a Win32 GUI program with one hidden window and a
// message loop. Its only extras answer the latency floors: an echo, and the cursor
// position to show.
#include <windows.h>

#include "benchmsg.h"

static LRESULT CALLBACK MinimalWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_BENCH_ECHO:
        PostMessageA(reinterpret_cast<HWND>(wParam), WM_BENCH_ECHOED, 0, lParam);
        return 0;
    case WM_BENCH_SHOWCURSOR: {
        POINT cursor;
        GetCursorPos(&cursor);
        char text[32];
        wsprintfA(text, "X=%02d, Y=%02d", static_cast<int>(cursor.x), static_cast<int>(cursor.y));
        SetWindowTextA(window, text);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MinimalWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = MINIMAL_CLASS;
    RegisterClassA(&wc);
    if (!CreateWindowExA(0, MINIMAL_CLASS, "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, instance, NULL))
        return 1;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
