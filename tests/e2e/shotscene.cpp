// The scene of the README screenshots (tools/screenshots.sh): a colourful test image over
// the whole screen, picker started in one of its capture modes with the cursor on the
// image, and, once the tip or the magnifier shows, the area worth a picture.
//   shotscene.exe snapper|magnifier
// prints "CROP width height left top CURSOR x y" when the picture can be taken, then keeps
// the scene up (the script ends it).
//   shotscene.exe window
// shows the same image in a window of its own, something to pick from beside a picker
// started apart (tools/run.sh), until the window is closed.
#include "e2e.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "../../common/colortext.h"
#include "../../nbmsg/nbmsg.h"
#include "../../nbmsg/resource.h"

static const int kTileW = 16, kTileH = 16;
static const DWORD kShowMs = 15000;  // for the window to show up
static const DWORD kKeepMs = 60000;  // the scene stays up this long at most

static HWND g_scene;
static std::vector<DWORD> g_image;  // 0x00RRGGBB, top-down
static int g_width, g_height;

// Hue 0..359 at full saturation, scaled to a level 0..255.
static DWORD Hue(int hue, int level)
{
    const int sector = hue / 60, rise = (hue % 60) * 255 / 59, fall = 255 - rise;
    int r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = 255, g = rise; break;
    case 1: r = fall, g = 255; break;
    case 2: g = 255, b = rise; break;
    case 3: g = fall, b = 255; break;
    case 4: r = rise, b = 255; break;
    default: r = 255, b = fall; break;
    }
    return (r * level / 255) << 16 | (g * level / 255) << 8 | (b * level / 255);
}

// Tiles round the hue circle, light at the top, dark towards the bottom, over a grey
// ramp and a row of classic colour bars.
static void MakeImage(int width, int height)
{
    g_width = width;
    g_height = height;
    g_image.assign(static_cast<size_t>(g_width) * g_height, 0);
    static const DWORD bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    const int tileRows = (g_height * 2 / 3) / kTileH, tileCols = g_width / kTileW;
    const int rampTop = tileRows * kTileH, barsTop = rampTop + kTileH;
    for (int y = 0; y < g_height; ++y)
        for (int x = 0; x < g_width; ++x) {
            DWORD c;
            if (y < rampTop) {
                const int col = x / kTileW, row = y / kTileH;
                // Twice round the hue circle across, and on a little down each row.
                const int hue = (col * 720 / tileCols + row * 15) % 360;
                const int level = 255 - row * 150 / (tileRows > 1 ? tileRows - 1 : 1);
                // Light rows mix in white, the others darken the pure hue.
                const DWORD pure = Hue(hue, 255);
                if (row < 2) {
                    const int white = (2 - row) * 60;
                    const int r =
                        ((pure >> 16) & 255) + ((255 - ((pure >> 16) & 255)) * white) / 255;
                    const int g = ((pure >> 8) & 255) + ((255 - ((pure >> 8) & 255)) * white) / 255;
                    const int b = (pure & 255) + ((255 - (pure & 255)) * white) / 255;
                    c = r << 16 | g << 8 | b;
                } else {
                    c = Hue(hue, level);
                }
            } else if (y < barsTop) {
                const int v = x * 255 / (g_width - 1);
                c = v << 16 | v << 8 | v;
            } else {
                c = bars[x * 8 / g_width];
            }
            g_image[static_cast<size_t>(y) * g_width + x] = c;
        }
}

static void PaintImage(HDC dc)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = g_width;
    info.bmiHeader.biHeight = -g_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    SetDIBitsToDevice(dc, 0, 0, g_width, g_height, 0, 0, 0, g_height, g_image.data(), &info,
                      DIB_RGB_COLORS);
}

static COLORREF ImageAt(int x, int y)
{
    const DWORD c = g_image[static_cast<size_t>(y) * g_width + x];
    return RGB((c >> 16) & 255, (c >> 8) & 255, c & 255);
}

static LRESULT CALLBACK SceneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PaintImage(dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static void RegisterSceneClass()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SceneProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "ShotScene";
    RegisterClassA(&wc);
}

static bool ShowScene()
{
    MakeImage(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    RegisterSceneClass();
    g_scene = CreateWindowExA(WS_EX_TOOLWINDOW, "ShotScene", "shot scene", WS_POPUP, 0, 0, g_width,
                              g_height, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(g_scene, SW_SHOW);
    UpdateWindow(g_scene);
    return WaitUntil([] { return ScreenPixel(g_width / 2, 40) == ImageAt(g_width / 2, 40); });
}

// Each mouse move retrieved here makes picker's thread refresh its live window.
static void Nudge()
{
    PostMessageA(g_scene, WM_MOUSEMOVE, 0, 0);
    PumpFor(20);
}

static void StoreSettings(int capture)
{
    ResetSettings();
    SetSettingDword(SETTING_KEEP_LAST, 1);
    SetSettingDword(SETTING_RGB_FORMAT, RgbHash);
    SetSettingDword(SETTING_CAPTURE_STATUS, capture);
    SetSettingDword(SETTING_ZOOM, 3);
    SetSettingDword(SETTING_SHOW_CURSOR, 0);
}

static void Crop(RECT area, POINT cursor)
{
    RECT screen = {0, 0, g_width, g_height};
    IntersectRect(&area, &area, &screen);
    printf("CROP %ld %ld %ld %ld CURSOR %ld %ld\n", area.right - area.left, area.bottom - area.top,
           area.left, area.top, cursor.x, cursor.y);
    fflush(stdout);
}

// The image in a window the user can move and close, in the middle of the screen, with room
// round it for the magnifier's corners.
static int ShowImageWindow()
{
    const int width = 640, height = 432;
    MakeImage(width, height);
    RegisterSceneClass();
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, style, FALSE);
    const int frameW = frame.right - frame.left, frameH = frame.bottom - frame.top;
    g_scene = CreateWindowExA(0, "ShotScene", "Colours to pick", style,
                              (GetSystemMetrics(SM_CXSCREEN) - frameW) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - frameH) / 2, frameW, frameH, NULL,
                              NULL, GetModuleHandleA(NULL), NULL);
    if (!g_scene) return 1;
    ShowWindow(g_scene, SW_SHOWNORMAL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "window") == 0) return ShowImageWindow();
    const bool snapper = argc > 1 && strcmp(argv[1], "snapper") == 0;
    if (!snapper && !(argc > 1 && strcmp(argv[1], "magnifier") == 0)) {
        printf("usage: shotscene.exe snapper|magnifier|window\n");
        return 2;
    }
    if (!ShowScene()) {
        printf("the scene did not show\n");
        return 1;
    }
    // On an orange tile for the tip; for the magnifier, where four tiles meet, far enough
    // from its corner that it stays there.
    const POINT cursor =
        snapper ? POINT{30 * kTileW + 7, 12 * kTileH + 9} : POINT{17 * kTileW, 9 * kTileH};
    PlaceCursor(cursor.x, cursor.y);
    StoreSettings(snapper ? 0 : 1);
    Picker p;
    if (!StartPicker(&p) || !p.snapper || !p.magnifier) {
        printf("picker did not start\n");
        KillPicker(&p);
        return 1;
    }
    HWND shown = snapper ? p.snapper : p.magnifier;
    char want[32];
    FormatColorText(want, ImageAt(cursor.x, cursor.y), RgbHash);
    const bool ready = WaitUntil(
        [&] {
            Nudge();
            if (!IsWindowVisible(shown)) return false;
            return snapper || WindowText(GetDlgItem(p.magnifier, IDC_MAG_RGB)) == want;
        },
        kShowMs);
    if (!ready) {
        printf("the %s did not show\n", snapper ? "tip" : "magnifier");
        KillPicker(&p);
        return 1;
    }
    PumpFor(500);  // let the text controls paint
    RECT window;
    GetWindowRect(shown, &window);
    RECT area;
    if (snapper)
        SetRect(&area, cursor.x - 72, cursor.y - 48, window.right + 72, window.bottom + 48);
    else
        SetRect(&area, 0, 0, cursor.x + 96, window.bottom + 24);
    Crop(area, cursor);
    // The view is redrawn at every notice; keep it fresh until the picture is taken.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kKeepMs)
        Nudge();
    KillPicker(&p);
    return 0;
}
