// Figures 5, 6 and 7, what picker costs as a process: CPU while nothing moves, the size of
// the binaries and the working set, and the time to start, against minimal.exe and against
// trayfloor.exe, which does the work picker must do at start.
#include "bench.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"
#include "picker/resource.h"

// ---- figure 5 -----------------------------------------------------------------------------
static const DWORD kIdleMs = 10000;
// What minimal.exe's own noise allows picker beyond what minimal.exe used in the same time.
static const double kIdleAllowanceMs = 1.0;
// Counted in times a thread was scheduled, and applied together with the CPU allowance: if
// minimal.exe was scheduled 3 times, picker may be scheduled at most 5 times.
static const long long kIdleAllowanceRuns = 2;

// Moves the cursor to at, retrieves one mouse move here so that picker's hook posts, and
// waits until the magnifier's coordinates show the spot: whether it is live.
static bool MagnifierFollows(Picker* picker, POINT at)
{
    // Two full-width negative coordinates still fit: "X=-2147483648, Y=-2147483648" is 28
    // characters and the terminator. The format must match the label's digit for digit, because
    // the comparison below is on the whole text; 5 is written as "05".
    char expected[32];
    wsprintfA(expected, "X=%02d, Y=%02d", static_cast<int>(at.x), static_cast<int>(at.y));
    PlaceCursor(at.x, at.y);
    HWND coordinates = GetDlgItem(picker->magnifier, IDC_MAG_XY);
    const double end = NowMs() + 2000;
    do {
        // Posting alone would not do: a WH_GETMESSAGE hook runs when the message is taken from the
        // queue, so the PeekMessageA with PM_REMOVE is what sets it off. Each pass sends a fresh
        // move, so one that brings no change is followed by another until the 2 s are up.
        PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        MSG msg;
        PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        IdleFor(20);
        if (WindowText(coordinates) == expected) return true;
    } while (NowMs() < end);
    return false;
}

// Brackets one idle window with two liveness checks. The checks make picker work, so both CPU
// readings are taken between them, and a picker that idles only because its magnifier is dead
// cannot score.
void FigureIdle(Picker* picker, DWORD pickerLinuxPid, DWORD minimalLinuxPid)
{
    BeginFigure(5, "Idle: CPU time over 10 s with nothing moving, magnifier live");
    const std::string allowance = Format("<= +%.0f ms", kIdleAllowanceMs);
    // The two spots differ from each other and from the resting place, so the label has to change
    // each time. With the cursor resting at x = 400, the first check wants 410 and the second 390;
    // text left from the first cannot satisfy the second.
    const POINT before = {g_bench.cursor.x + 10, g_bench.cursor.y},
                after = {g_bench.cursor.x - 10, g_bench.cursor.y};
    const bool liveBefore = EnsureMagnifierShown(picker) && MagnifierFollows(picker, before);
    // Lets the work caused by showing the magnifier and moving the cursor die down in both
    // processes, so that it is not charged to the idle window.
    WaitCpuQuiet(pickerLinuxPid, 300, 5000);
    WaitCpuQuiet(minimalLinuxPid, 300, 5000);
    // The two processes are read back to back at each end, so both are charged for nearly the same
    // stretch of time and the same system noise.
    const CpuReading picker0 = ReadCpu(pickerLinuxPid), minimal0 = ReadCpu(minimalLinuxPid);
    IdleFor(kIdleMs);
    const CpuReading picker1 = ReadCpu(pickerLinuxPid), minimal1 = ReadCpu(minimalLinuxPid);
    const bool liveAfter = MagnifierFollows(picker, after);
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    const double pickerMs = CpuMsBetween(picker0, picker1);
    const double minimalMs = CpuMsBetween(minimal0, minimal1);
    const long long pickerRuns = static_cast<long long>(picker1.slices - picker0.slices);
    const long long minimalRuns = static_cast<long long>(minimal1.slices - minimal0.slices);
    Note("both processes measured over the same %lu s; 'runs': times a thread was scheduled.",
         kIdleMs / 1000);
    Note("the magnifier followed a cursor move just before the window: %s; just after: %s.",
         liveBefore ? "yes" : "no", liveAfter ? "yes" : "no");
    Note("target 0; judged with what minimal.exe does meanwhile, plus %.0f ms and %lld runs.",
         kIdleAllowanceMs, kIdleAllowanceRuns);
    // Both limits must hold. If minimal.exe used 0.4 ms in 3 runs, picker meets the target with up
    // to 1.4 ms and 5 runs; 1.2 ms in 6 runs misses it.
    Verdict v =
        pickerMs <= minimalMs + kIdleAllowanceMs && pickerRuns <= minimalRuns + kIdleAllowanceRuns
            ? Meets
            : Misses;
    // Must come after the comparison: a NaN reading makes that comparison false, which would
    // otherwise stand as a miss instead of as no measurement.
    if (std::isnan(pickerMs) || std::isnan(minimalMs) || !liveBefore || !liveAfter) v = NotMeasured;
    // An idle minimal.exe may use no measurable CPU at all, so the ratio is left as NaN rather
    // than divided by zero. The verdict rests on the difference and does not need it.
    Row("picker's CPU time", Format("%.3f ms", pickerMs), Format("%.3f ms", minimalMs),
        minimalMs > 0 ? pickerMs / minimalMs : NAN, allowance.c_str(), v);
    // For information only, since the run count has already gone into the verdict of the row
    // above.
    Row("  threads scheduled", Format("%lld runs", pickerRuns), Format("%lld runs", minimalRuns),
        NAN, Format("<= +%lld", kIdleAllowanceRuns).c_str(), Info);
    Summary(Format("idle CPU %.3f ms in 10 s (minimal %.3f ms)", pickerMs, minimalMs).c_str(),
            minimalMs > 0 ? pickerMs / minimalMs : NAN, allowance.c_str(), v);
}

// ---- figure 6 -----------------------------------------------------------------------------
static const DWORD kSizeBudget = 100 * 1024;

// Returns 0 when the file cannot be queried, which FigureFootprint's size check relies on. Only
// the low half of the size is returned, enough for files under 4 GB.
static DWORD FileBytes(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return data.nFileSizeLow;
}

// The DLL names a 32-bit PE file imports, read from its import directory.
static std::vector<std::string> ImportedDlls(const std::string& path)
{
    // Walks the file as it lies on disk, not as loaded, so each address in the headers has to be
    // turned into a file offset first. A file that cannot be opened or lacks the expected
    // signatures gives an empty list, which the caller must not take for "imports nothing".
    std::vector<std::string> names;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return names;
    std::vector<char> image(GetFileSize(file, NULL));
    DWORD got = 0;
    ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &got, NULL);
    CloseHandle(file);
    if (got < sizeof(IMAGE_DOS_HEADER)) return names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    // The NT headers are reached through an offset stored in the file, so that offset is compared
    // with the bytes actually read before anything there is looked at.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
        static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > got)
        return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return names;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const WORD sectionCount = nt->FileHeader.NumberOfSections;
    // Finds the section holding an address and shifts it to that section's place in the file. For
    // a section at address 0x3000 stored at offset 0x1200, address 0x3040 becomes 0x40 + 0x1200 =
    // 0x1240. The result 0 can mean "in no section" because offset 0 holds the DOS header and
    // never import data.
    auto offsetOf = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < sectionCount; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            // The two sizes differ through file alignment and zero-filled tails, so the larger one
            // is taken as the section's extent.
            DWORD span = std::max(s.SizeOfRawData, s.Misc.VirtualSize);
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + span)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    const DWORD importRva =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    size_t at = importRva ? offsetOf(importRva) : 0;
    // The table has no count: it ends at a descriptor whose Name is zero. The bound on got also
    // stops the walk if that terminator is not within the bytes read, and a start of 0 (no import
    // directory) skips it altogether.
    while (at && at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= got) {
        const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
        if (!entry->Name) break;
        size_t name = offsetOf(entry->Name);
        if (!name || name >= got) break;
        // strnlen keeps the name within the bytes read even if its terminator is missing.
        names.push_back(std::string(image.data() + name, strnlen(image.data() + name, got - name)));
        at += sizeof(IMAGE_IMPORT_DESCRIPTOR);
    }
    return names;
}

// Windows' own DLLs, and ours; anything else would have to ship beside the binaries.
static bool IsSystemOrOurs(const std::string& name)
{
    static const char* const kKnown[] = {"kernel32.dll", "user32.dll",  "gdi32.dll",
                                         "advapi32.dll", "shell32.dll", "comctl32.dll",
                                         "msvcrt.dll",   "ntdll.dll",   "nbmsg.dll"};
    for (const char* known : kKnown)
        if (lstrcmpiA(name.c_str(), known) == 0) return true;
    // The API set names share this 11-character prefix and are too many to list, so the prefix
    // alone is compared, ignoring case as the list above does.
    return _strnicmp(name.c_str(), "api-ms-win-", 11) == 0;
}

// Complements the import check by looking for the files themselves: GCC's runtime DLLs on Windows
// have names of this form, such as libstdc++-6.dll. One match is enough, so the search is closed
// without going on.
static bool RuntimeDllBeside()
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(BinPath("lib*.dll").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

SIZE_T SettledWorkingSet(HANDLE process, DWORD linuxPid)
{
    // Without a Linux process id there is no CPU reading to watch, so a fixed second stands in for
    // the wait until quiet.
    if (linuxPid)
        WaitCpuQuiet(linuxPid, 300, 5000);
    else
        IdleFor(1000);
    return WorkingSetBytes(process);
}

int PostNoticesDrained(Picker* picker, DWORD linuxPid, int count, double budgetMs)
{
    // Windows limits a thread's queue of posted messages, to 10,000 by default. Posting in batches
    // and letting picker go quiet after each keeps the queue far below that: a count of 5,000 goes
    // out as 2,000, 2,000 and 1,000.
    const int batch = 2000;
    const double end = NowMs() + budgetMs;
    int posted = 0;
    // The time budget is looked at only between batches, so a call may overrun it by one batch and
    // its wait. The count returned is below the one asked for when the budget runs out first, so
    // callers should report the returned one.
    while (posted < count && NowMs() < end) {
        for (int i = 0; i < batch && posted < count; ++i, ++posted)
            PostMessageA(picker->main, g_bench.mouseNotice, 0, 0);
        WaitCpuQuiet(linuxPid, 100, 20000);
    }
    return posted;
}

SIZE_T TrayFloorWorkingSet()
{
    Helper floor;
    // A floor that does not start gives 0, which FigureFootprint turns into a NaN ratio instead of
    // dividing by it.
    if (!StartHelper("trayfloor.exe", "", TRAYFLOOR_CLASS, &floor)) return 0;
    const SIZE_T bytes = SettledWorkingSet(floor.process, floor.linuxPid);
    StopHelper(&floor);
    return bytes;
}

static std::string Kilo(double bytes)
{
    return Format("%.1f KB", bytes / 1024);
}

static std::string Mega(double bytes)
{
    return Format("%.2f MB", bytes / (1024 * 1024));
}

// Only reports the working sets, which the caller has measured beforehand; the file sizes and
// imports are read here.
void FigureFootprint(SIZE_T minimalBytes, SIZE_T floorBytes, SIZE_T startBytes, SIZE_T warmBytes,
                     SIZE_T afterBytes, int notices)
{
    BeginFigure(6, "Footprint: the binaries, and picker's working set against its floors");
    const DWORD pickerSize = FileBytes(BinPath("picker.exe"));
    const DWORD nbmsgSize = FileBytes(BinPath("nbmsg.dll"));
    const DWORD total = pickerSize + nbmsgSize;
    Note("picker.exe %s + nbmsg.dll %s", Kilo(pickerSize).c_str(), Kilo(nbmsgSize).c_str());
    // A total of 0 means neither file could be read and must not pass as a small size. The budget
    // is 102,400 bytes, and a total of exactly that still meets it.
    const Verdict sizeVerdict = total && total <= kSizeBudget ? Meets : Misses;
    Row("picker.exe + nbmsg.dll", Kilo(total), "-", static_cast<double>(total) / kSizeBudget,
        "<= 100 KB", sizeVerdict);

    std::string imports, foreign;
    for (const char* binary : {"picker.exe", "nbmsg.dll"})
        for (const std::string& name : ImportedDlls(BinPath(binary))) {
            // Both binaries may import the same DLL, so a name already in the text is not added
            // again.
            if (imports.find(name) == std::string::npos)
                imports += (imports.empty() ? "" : ", ") + name;
            if (!IsSystemOrOurs(name)) foreign += " " + name;
        }
    const bool beside = RuntimeDllBeside();
    Note("imports: %s", imports.c_str());
    // An empty import list counts as a miss: it means the binaries could not be parsed, and no
    // foreign DLL would have been noticed.
    const Verdict dllVerdict = foreign.empty() && !beside && !imports.empty() ? Meets : Misses;
    Row("runtime DLLs needed or beside them", foreign.empty() && !beside ? "none" : foreign.c_str(),
        "-", NAN, "none", dllVerdict);

    Note("working sets (GetProcessMemoryInfo) once the process has been quiet for 300 ms after");
    Note("its window answered, each started the same way by this program, one at a time.");
    Note("floor: trayfloor.exe, what picker must do at start the cheapest way (a hidden window,");
    Note("one registry read, the magnifier's dialog from its template, hidden, a tray icon, a");
    Note("global WH_GETMESSAGE hook from emptyhook.dll served by a thread of its own).");
    const double startRatio = floorBytes ? static_cast<double>(startBytes) / floorBytes : NAN;
    const Verdict startVerdict = JudgeOne(startRatio, 1.1, true);
    Row("picker's working set after start-up", Mega(startBytes), Mega(floorBytes), startRatio,
        "<= 1.1", startVerdict);
    Row("  vs minimal.exe", Mega(startBytes), Mega(minimalBytes),
        static_cast<double>(startBytes) / minimalBytes, "-", Info);
    Row("  once the magnifier has drawn (warm)", Mega(warmBytes), Mega(startBytes),
        static_cast<double>(warmBytes) / startBytes, "-", Info);
    // Memory kept for each notice would add up over the many posted and show here. From a warm
    // 4.00 MB, up to 4.20 MB meets the limit.
    const double flatRatio = static_cast<double>(afterBytes) / warmBytes;
    const Verdict flatVerdict = flatRatio <= 1.05 ? Meets : Misses;
    Row(Format("after %d more notices vs warm", notices).c_str(), Mega(afterBytes), Mega(warmBytes),
        flatRatio, "<= 1.05", flatVerdict);
    Summary("binaries vs 100 KB", static_cast<double>(total) / kSizeBudget, "<= 1", sizeVerdict);
    Summary("working set after start-up vs the tray floor", startRatio, "<= 1.1", startVerdict);
    Summary("working set after the notices vs warm", flatRatio, "<= 1.05", flatVerdict);
}

// ---- figure 7 -----------------------------------------------------------------------------
static const int kStartRounds = 7;
// Applied separately to finding a window and to its answer to WM_NULL, so one start can take up to
// about twice this before it is given up.
static const DWORD kStartTimeoutMs = 20000;

static HANDLE Launch(const char* image, const char* args, DWORD* pid)
{
    return LaunchProcess(BinPath(image).c_str(), args, pid);
}

// Moments of a start, in ms after CreateProcess: the window found, the window answering
// WM_NULL, and for picker the hook answering and the tray icon drawn. NaN: not reached.
struct StartTimes {
    // The two timing functions fill in different fields: TimeMinimalStart sets window and answers,
    // TimeTrayStart sets window, hook and tray. A field still NaN is how the caller learns that a
    // start cannot be used.
    double window = NAN, answers = NAN, hook = NAN, tray = NAN;
};

// Polls for the process's window of windowClass and sends it WM_NULL: the window, or NULL.
static HWND WaitWindowAnswers(const char* windowClass, DWORD pid, double start, StartTimes* times)
{
    // The start time is the caller's, taken before the launch, so the times include creating the
    // process. If the window is found but does not answer, times->window stays set although NULL
    // is returned.
    HWND window = NULL;
    while (!(window = FindWindowOfProcess(windowClass, NULL, pid))) {
        if (NowMs() - start > kStartTimeoutMs) return NULL;
        IdleFor(1);
    }
    times->window = NowMs() - start;
    DWORD_PTR result;
    // WM_NULL asks for no work, but a message sent from another process is handled only once the
    // window's thread retrieves messages, so an answer shows that the program has got that far.
    if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kStartTimeoutMs, &result))
        return NULL;
    times->answers = NowMs() - start;
    return window;
}

// Takes over the process handle and closes it on either path, so the caller must not use it again.
// False means the process outlived the 10 s wait and was terminated.
static bool EndProcess(HANDLE process, HWND window, UINT message, WPARAM wParam)
{
    PostMessageA(window, message, wParam, 0);
    bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process, 99);
    CloseHandle(process);
    return ended;
}

static StartTimes TimeMinimalStart()
{
    StartTimes times;
    DWORD pid = 0;
    const double start = NowMs();
    HANDLE process = Launch("minimal.exe", NULL, &pid);
    if (!process) return times;
    HWND window = WaitWindowAnswers(MINIMAL_CLASS, pid, start, &times);
    if (window)
        EndProcess(process, window, WM_CLOSE, 0);
    else {
        TerminateProcess(process, 99);
        CloseHandle(process);
    }
    return times;
}

// Whether the notification area shows an icon, from one capture of it scanned in memory:
// reading the screen pixel by pixel costs an X round trip each, about 0.1 s a scan.
static bool TrayIconDrawn()
{
    HWND taskbar = FindWindowA("Shell_TrayWnd", NULL);
    if (!taskbar) return false;
    RECT bar;
    GetWindowRect(taskbar, &bar);
    const int width = 200, height = bar.bottom - bar.top;  // the icons sit at the right end
    // The scan leaves out the first and last rows, so a bar this low has nothing to look at.
    if (height <= 2) return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down. With 32 bits a pixel there is no row
    // padding either, so pixel (x, y) is simply at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HDC screen = GetDC(NULL);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HDC memory = CreateCompatibleDC(screen);
    int changed = 0;
    if (dib && memory) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, width, height, screen, bar.right - width, bar.top, SRCCOPY);
        // GDI may batch its drawing, so the blit has to be completed before the bitmap's memory is
        // read directly.
        GdiFlush();
        const DWORD* pixels = static_cast<const DWORD*>(bits);
        // The rightmost pixel of the middle row is taken as the bar's plain colour: for a bar 30
        // high, that is index 15 * 200 + 199 = 3199. The comparison below masks off the top byte,
        // which holds no colour.
        const DWORD background = pixels[(height / 2) * width + width - 1];
        for (int y = 1; y < height - 1; ++y)
            for (int x = 0; x < width - 1; ++x)
                if ((pixels[y * width + x] & 0xFFFFFF) != (background & 0xFFFFFF)) ++changed;
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    if (dib) DeleteObject(dib);
    ReleaseDC(NULL, screen);
    // Requiring ten differing pixels keeps a few stray ones from counting as an icon.
    return changed >= 10;
}

// A WM_MOUSEMOVE retrieved here: true once probe.dll reports that picker retrieved the notice
// the hook posted for it.
static bool HookAnswers()
{
    // Reports still waiting from an earlier try are taken in before the count is read, so that
    // they do not pass for an answer to this move.
    PumpListener();
    const int base = g_bench.probeReports;
    PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    MSG msg;
    PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
    // Kept short because TimeTrayStart calls this in its polling loop: a longer wait would delay
    // the sighting of the window and the icon. One try that fails therefore says little; the
    // caller repeats it.
    const double end = NowMs() + 2;
    do {
        // Wakes on a posted message or after 1 ms, whichever comes first, so a report is noticed
        // at once without spinning.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 1, QS_POSTMESSAGE);
        PumpListener();
    } while (g_bench.probeReports == base && NowMs() < end);
    return g_bench.probeReports != base;
}

// A program that must show a tray icon and install a hook before it is ready: picker, or
// trayfloor.exe, told where to report the notices it retrieves as probe.dll does picker's.
struct TrayProgram {
    const char* image;
    std::string args;
    const char* windowClass;
    UINT exitMessage;  // ends it cleanly
    WPARAM exitWParam;
};

// From the process start, the hook and the tray icon are watched for independently, each
// until it is seen, and the main window alongside; a start is only timed when no icon shows
// before it (an icon left by an earlier process would count at once).
static StartTimes TimeTrayStart(const TrayProgram& program, bool* endedCleanly)
{
    StartTimes times;
    ResetSettings();
    *endedCleanly = true;
    // The icon of the program ended in the previous round may take a moment to vanish, so it gets
    // up to 3 s.
    for (const double end = NowMs() + 3000; TrayIconDrawn() && NowMs() < end;)
        IdleFor(10);
    // A hook that answers before the launch would spoil the timing as an old icon would. The times
    // stay NaN and endedCleanly stays true, so the round is only dropped and the figure goes on.
    if (TrayIconDrawn() || HookAnswers()) return times;
    DWORD pid = 0;
    const double start = NowMs();
    HANDLE process =
        Launch(program.image, program.args.empty() ? NULL : program.args.c_str(), &pid);
    if (!process) return times;
    HWND main = NULL;
    // Goes on until all three are seen or the time is up. Each moment is stamped right after its
    // own check and never overwritten, so their order does not matter, but a stamp can be late by
    // what the other checks in the same pass cost.
    while (NowMs() - start < kStartTimeoutMs &&
           (std::isnan(times.hook) || std::isnan(times.tray) || !main)) {
        if (!main && (main = FindWindowOfProcess(program.windowClass, NULL, pid)))
            times.window = NowMs() - start;
        if (std::isnan(times.hook) && HookAnswers()) times.hook = NowMs() - start;
        if (std::isnan(times.tray) && TrayIconDrawn()) times.tray = NowMs() - start;
    }
    DWORD_PTR result;
    // The program is asked to exit only once it has answered, so the request goes to a thread
    // known to be retrieving messages. One that has no window or does not answer is terminated and
    // reported as not ended cleanly, which stops the rounds.
    if (main && SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, kStartTimeoutMs, &result)) {
        *endedCleanly = EndProcess(process, main, program.exitMessage, program.exitWParam);
    } else {
        TerminateProcess(process, 99);
        CloseHandle(process);
        *endedCleanly = false;
    }
    return times;
}

// The window's time is not required, because the figure is the later of hook and tray icon.
static bool Timed(const StartTimes& times)
{
    return !std::isnan(times.hook) && !std::isnan(times.tray);
}

void FigureStartUp()
{
    BeginFigure(7, "Start-up: process start to tray icon and hook in place");
    // Has to precede the rounds: HookAnswers learns of picker's notices only through probe.dll's
    // reports to the listener window. ProbeStop ends this after the last round.
    if (!ProbeStart(g_bench.listener)) {
        Note("not measured: probe.dll could not be installed");
        Row("picker's start-up", "-", "-", NAN, "<= 1.1", NotMeasured);
        Summary("start-up vs the tray floor", NAN, "<= 1.1", NotMeasured);
        return;
    }
    const TrayProgram picker = {"picker.exe", "", "Nebro_ClrPicker", WM_COMMAND, IDM_EXIT};
    // The floor gets the listener window's handle as hexadecimal text on its command line, so a
    // handle of 0x2004A is passed as "2004a".
    const TrayProgram floor = {
        "trayfloor.exe",
        Format("%lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(g_bench.listener))),
        TRAYFLOOR_CLASS, WM_CLOSE, 0};
    std::vector<double> pickerMs, floorMs, minimalMs, pickerWindow, pickerHook, pickerTray,
        floorHook, floorTray, minimalWindow;
    bool clean = true, floorClean = true;
    int untimed = 0;  // a start that showed an icon or a hook before it began, or never both
    // Up to twice the rounds, so that an untimed start is made up for.
    for (int round = 0; round < 2 * kStartRounds && clean && floorClean &&
                        static_cast<int>(pickerMs.size()) < kStartRounds;
         ++round) {
        // The three programs are started in turn within each round, so a slow spell of the machine
        // falls on all of them and largely cancels in the ratios taken round by round.
        const StartTimes m = TimeMinimalStart();
        const StartTimes f = TimeTrayStart(floor, &floorClean);
        const StartTimes p = TimeTrayStart(picker, &clean);
        // One unusable start drops the whole round. This keeps the vectors equally long, with the
        // same index meaning the same round, as RoundRatios needs to pair them.
        if (!Timed(p) || !Timed(f) || std::isnan(m.answers)) {
            ++untimed;
            continue;
        }
        minimalMs.push_back(m.answers);
        minimalWindow.push_back(m.window);
        // Ready means both are in place: with the hook at 120 ms and the icon at 180 ms, the start
        // counts as 180 ms.
        floorMs.push_back(std::max(f.hook, f.tray));
        floorHook.push_back(f.hook);
        floorTray.push_back(f.tray);
        pickerMs.push_back(std::max(p.hook, p.tray));
        pickerWindow.push_back(p.window);
        pickerHook.push_back(p.hook);
        pickerTray.push_back(p.tray);
    }
    ProbeStop();
    Note("%d rounds, medians. From CreateProcess, watched for independently until each is",
         kStartRounds);
    Note("seen: a WM_MOUSEMOVE retrieved here gives a notice that the program is seen to");
    Note("retrieve (picker: by probe.dll; the floor reports it itself), and the tray shows an");
    Note("icon (none shown before the start); the later of the two. floor: trayfloor.exe, as in");
    Note("figure 6. Second line: minimal.exe, until its window answers WM_NULL. All with");
    Note("probe.dll's hook installed, so all load it.");
    Note("picker: main window found %.1f ms, hook %.1f ms, icon seen %.1f ms; floor: hook",
         Median(pickerWindow), Median(pickerHook), Median(pickerTray));
    Note("%.1f ms, icon seen %.1f ms; minimal.exe: window found %.1f ms. Starts not timed: %d.",
         Median(floorHook), Median(floorTray), Median(minimalWindow), untimed);
    // If both programs failed to end in the same round, picker is the one named.
    if (!clean || !floorClean)
        Note("WARNING: %s had to be ended by force; the figure stops there",
             clean ? "trayfloor.exe" : "picker");
    Judged judged = Judge(RoundRatios(pickerMs, floorMs), 1.1, true);
    Judged minimal = Judge(RoundRatios(pickerMs, minimalMs), 1.1, true);
    // Fewer than seven timed rounds void the verdict, though the medians of those there are still
    // get printed.
    if (static_cast<int>(pickerMs.size()) < kStartRounds) judged.verdict = NotMeasured;
    Row("picker's start-up", Format("%.1f ms", Median(pickerMs)),
        Format("%.1f ms", Median(floorMs)), judged, "<= 1.1");
    Row("  vs minimal.exe", Format("%.1f ms", Median(pickerMs)),
        Format("%.1f ms", Median(minimalMs)), minimal.median, "-", Info, SpreadText(minimal));
    Summary("start-up vs the tray floor", judged.median, "<= 1.1", judged.verdict);
}
