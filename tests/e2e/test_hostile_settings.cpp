// Hostile settings: the five values stored with random registry types, sizes (0 to 64
// bytes) and contents, round after round; picker starts, runs, ends with exit code 0 and
// leaves five valid REG_DWORD values. Where the stored value is unambiguous (4 bytes, or
// too long, of a type the ANSI registry calls pass through unchanged), the saved value is
// the one picker must have read.
#include "e2e.h"

#include <cstdio>
#include <cstring>

#include "../../nbmsg/nbmsg.h"
#include "../../picker/resource.h"

static const int kRounds = 30;
static const int kValueCount = 5;
static const char* const kNames[kValueCount] = {SETTING_KEEP_LAST, SETTING_RGB_FORMAT,
                                                SETTING_CAPTURE_STATUS, SETTING_ZOOM,
                                                SETTING_SHOW_CURSOR};
static const DWORD kDefaults[kValueCount] = {1, 2, 1, 2, 0};
enum { Keep, Format, Capture, Zoom, ShowCursorValue };

static const unsigned kSeed = 0xC0FFEE11u;  // of the repeatable numbers

static bool IsStringType(DWORD type)
{
    // The ANSI calls convert these to and from the registry's wide strings.
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

struct StoredValue {
    DWORD type;
    DWORD size;
    BYTE data[64];
};

static StoredValue RandomValue()
{
    static const DWORD types[] = {REG_SZ,    REG_EXPAND_SZ, REG_MULTI_SZ,         REG_BINARY,
                                  REG_DWORD, REG_QWORD,     REG_DWORD_BIG_ENDIAN, REG_NONE,
                                  REG_LINK,  0x1234,        0x7FFFFFFF,           0xFFFFFFFF};
    StoredValue v = {};
    v.type = RandomBelow(4) ? types[RandomBelow(sizeof(types) / sizeof(types[0]))] : Random();
    // Sizes round 4 come up more often than their share of 0..64.
    static const DWORD sizes[] = {0, 1, 2, 3, 4, 4, 4, 5, 8};
    v.size =
        RandomBelow(2) ? sizes[RandomBelow(sizeof(sizes) / sizeof(sizes[0]))] : RandomBelow(65);
    for (DWORD i = 0; i < v.size; ++i)
        v.data[i] = static_cast<BYTE>(Random());
    // Small numbers too, so that stored modes, formats and zooms land in range sometimes.
    if (v.size == 4 && RandomBelow(2)) {
        const DWORD small = RandomBelow(5) - 1;
        memcpy(v.data, &small, 4);
    }
    return v;
}

// What picker must read, when that is certain: *known is false otherwise.
static DWORD ReadRule(const StoredValue& v, DWORD fallback, bool* known)
{
    *known = !IsStringType(v.type) && v.size >= 4;
    if (v.size > 4) return fallback;
    DWORD value = 0;
    memcpy(&value, v.data, 4);
    return value;
}

static bool Answers(const Picker& p)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(p.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

static void RunRound(int round, HWND own)
{
    ResetSettings();
    StoredValue stored[kValueCount];
    for (int i = 0; i < kValueCount; ++i) {
        stored[i] = RandomValue();
        SetSettingRaw(kNames[i], stored[i].type, stored[i].data, stored[i].size);
    }
    // The values picker will save: as read, the mode as our command leaves it.
    DWORD want[kValueCount];
    bool known[kValueCount];
    want[Keep] = ReadRule(stored[Keep], kDefaults[Keep], &known[Keep]);
    for (int i = Format; i < kValueCount; ++i) {
        want[i] = ReadRule(stored[i], kDefaults[i], &known[i]);
        if (known[Keep] && want[Keep] == 0) want[i] = kDefaults[i], known[i] = true;
        if (!known[Keep]) known[i] = false;
    }
    const int mode = IDM_CAPTURE_COLOR + static_cast<int>(RandomBelow(3));
    want[Capture] = mode - IDM_CAPTURE_COLOR;
    known[Capture] = true;

    char when[64];
    sprintf(when, "round %d", round);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "%s: picker did not start", when);
        return;
    }
    const UINT mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    const UINT keyNotice = RegisterWindowMessageA(NB_KEYMOVE_MSG_NAME);
    for (int i = 0; i < 5; ++i) {
        PostMessageA(p.main, mouseNotice, 0, 0);
        PostMessageA(p.main, keyNotice, 0, 0);
        PostMessageA(own, WM_MOUSEMOVE, 0, MAKELPARAM(i, i));
    }
    PumpFor(50);
    SendCommand(&p, mode);
    for (int i = 0; i < 5; ++i)
        PostMessageA(p.main, mouseNotice, 0, 0);
    PumpFor(50);
    ok(Answers(p), "%s: picker does not answer", when);
    const int code = ExitPicker(&p);
    ok(code == 0, "%s: expected exit code 0, got %d", when, code);

    for (int i = 0; i < kValueCount; ++i) {
        DWORD type = 0, value = 0;
        const bool present = GetSetting(kNames[i], &type, &value);
        // GetSetting marks a value that is not 4 bytes long in the type's top bit.
        ok(present && type == REG_DWORD,
           "%s, \"%s\" stored as type 0x%lx, %lu bytes: saved %s type 0x%lx", when, kNames[i],
           stored[i].type, stored[i].size, present ? "as" : "nothing,", type);
        if (known[i])
            ok(value == want[i],
               "%s, \"%s\" stored as type 0x%lx, %lu bytes: expected %lu saved, got %lu", when,
               kNames[i], stored[i].type, stored[i].size, want[i], value);
    }
}

int main()
{
    SeedRandom(kSeed);
    HWND own = CreateTestWindow(100, 100, 200, 150, RGB(60, 120, 180));
    PlaceCursor(200, 175);
    const DWORD start = GetTickCount();
    for (int round = 1; round <= kRounds; ++round) {
        if (round % 10 == 1) {
            printf("-- rounds %d to %d\n", round, round + 9);
            fflush(stdout);
        }
        RunRound(round, own);
    }
    printf("   %d rounds in %lu ms\n", kRounds, GetTickCount() - start);
    ResetSettings();
    return TestFinish();
}
