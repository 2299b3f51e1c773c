// Starts picker.exe where the release zip was unpacked and checks that it runs from there:
// its main window appears, the nbmsg.dll beside it is the one loaded, and the Exit command
// ends it with exit code 0.
//   distcheck.exe PATH\picker.exe
#include "e2e.h"
#include "resource.h"

#include <cstdio>
#include <cstring>

// The folder part of path, with its last backslash, into folder; empty when it has none.
static void FolderOf(const char* path, char* folder, size_t size)
{
    lstrcpynA(folder, path, (int)size);
    char* slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = 0;
    else
        folder[0] = 0;
}

int main(int argc, char** argv)
{
    if (argc != 2 || strlen(argv[1]) >= MAX_PATH) {
        printf("usage: distcheck PATH\\picker.exe\n");
        return 2;
    }
    const char* picker = argv[1];
    char folder[MAX_PATH];
    FolderOf(picker, folder, sizeof(folder));

    TestSection("picker starts from the unpacked folder");
    ok(GetFileAttributesA(picker) != INVALID_FILE_ATTRIBUTES, "expected %s to exist", picker);
    // Started in its own folder, so that nbmsg.dll can only come from there.
    STARTUPINFOA si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    char command[MAX_PATH + 3];
    wsprintfA(command, "\"%s\"", picker);
    if (!CreateProcessA(picker, command, NULL, NULL, FALSE, 0, NULL, folder[0] ? folder : NULL, &si,
                        &pi)) {
        ok(false, "expected %s to start, error %lu", picker, GetLastError());
        return TestFinish();
    }
    CloseHandle(pi.hThread);

    HWND main = NULL;
    WaitUntil(
        [&] {
            main = FindWindowOfProcess(PICKER_MAIN_CLASS, NULL, pi.dwProcessId);
            return main != NULL;
        },
        20000);
    ok(main != NULL, "expected the main window of class Nebro_ClrPicker within 20 s");
    if (!main) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        return TestFinish();
    }
    // A round trip through the main window marks the end of picker's start-up.
    DWORD_PTR result;
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    ok(FindWindowOfProcess(SNAPPER_CLASS, NULL, pi.dwProcessId) != NULL,
       "expected nbmsg.dll's snapper window in picker's process");

    const std::string library = LoadedModulePath(pi.hProcess, "nbmsg.dll");
    char expected[MAX_PATH + 16];
    wsprintfA(expected, "%snbmsg.dll", folder);
    ok(lstrcmpiA(library.c_str(), expected) == 0, "expected nbmsg.dll loaded from %s, got \"%s\"",
       expected, library.c_str());

    TestSection("Exit ends it with code 0");
    PostMessageA(main, WM_COMMAND, IDM_EXIT, 0);
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
        ok(code == 0, "expected exit code 0, got %lu", code);
    } else {
        ok(false, "expected picker to end within 15 s of Exit");
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hProcess);
    return TestFinish();
}
