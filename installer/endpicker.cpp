// The installer's custom actions (endpicker.dll, run from the package's Binary table):
// the folder chosen is checked before anything changes, and a running picker is asked to
// end as the user's Exit does, so that its settings are stored and its files can be
// replaced or removed; the installer starts the new picker afterwards only when one was
// running.
#include "names.h"
#include "resource.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <psapi.h>

// How long picker may take to store its settings and end: ample on a loaded machine, and
// only ever waited in full by a picker that hangs, whose files Windows Installer then
// treats as files in use.
static const DWORD kEndTimeout = 30000;

// How long the other programs may keep the hook library mapped once picker has ended:
// each lets it go when it next retrieves a message, and one that is hung never does.
static const DWORD kReleaseTimeout = 15000;

// Writes text into the installer's log, or shows it as an error (and logs it).
static void Message(MSIHANDLE install, INSTALLMESSAGE kind, const char* text)
{
    MSIHANDLE record = MsiCreateRecord(0);
    MsiRecordSetStringA(record, 0, text);
    MsiProcessMessage(install, kind, record);
    MsiCloseHandle(record);
}

static void Log(MSIHANDLE install, const char* text)
{
    Message(install, INSTALLMESSAGE_INFO, text);
}

// Whether a file can be made in folder (with its last backslash): tried with a file of
// our own that is gone again when closed.
static bool CanWriteIn(const char* folder)
{
    char probe[MAX_PATH + 32];
    wsprintfA(probe, "%s~nebro-write-check-%lu.tmp", folder, GetCurrentProcessId());
    HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Fails the install, with a message that names the folder, when the folder chosen
// (INSTALLDIR) cannot be written: the folder itself when it exists, else the nearest
// folder above it that does, where it would be made. Windows Installer would only fail
// while it copies the files, and undo them; this way nothing is begun, and a running
// picker is left alone.
extern "C" UINT __stdcall CheckFolder(MSIHANDLE install)
{
    char folder[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (MsiGetPropertyA(install, "INSTALLDIR", folder, &size) != ERROR_SUCCESS || !folder[0])
        return ERROR_SUCCESS;
    char existing[MAX_PATH];
    lstrcpynA(existing, folder, MAX_PATH);
    for (;;) {
        const DWORD attributes = GetFileAttributesA(existing);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        // Up one level: cut the last name, keep its backslash.
        int end = lstrlenA(existing) - 1;
        if (end > 0 && existing[end] == '\\') --end;
        while (end >= 0 && existing[end] != '\\')
            --end;
        if (end < 0) {
            existing[0] = 0;
            break;
        }
        existing[end + 1] = 0;
    }
    const int length = lstrlenA(existing);
    if (length > 0 && existing[length - 1] != '\\') lstrcatA(existing, "\\");
    if (length > 0 && CanWriteIn(existing)) return ERROR_SUCCESS;

    char text[2 * MAX_PATH + 200];
    wsprintfA(text,
              "Nebro Color Picker cannot be installed into %s: the folder %s cannot be "
              "written. Choose a folder of your own (INSTALLDIR=...); nothing was installed.",
              folder, length > 0 ? existing : folder);
    Message(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), text);
    return ERROR_INSTALL_FAILURE;
}

// True when the running picker's own file is picker.exe in folder (with its last
// backslash), as the installer's INSTALLDIR property gives it.
static bool RunsFrom(HANDLE process, const char* folder)
{
    char image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameA(process, 0, image, &size)) return false;
    char expected[MAX_PATH + 16];
    if (lstrlenA(folder) + 11 >= (int)sizeof(expected)) return false;
    wsprintfA(expected, "%spicker.exe", folder);
    return lstrcmpiA(image, expected) == 0;
}

// How many processes but this one have the file at path mapped as a module.
static int ProcessesMapping(const char* path)
{
    DWORD ids[1024];
    DWORD bytes = 0;
    if (!EnumProcesses(ids, sizeof(ids), &bytes)) return 0;
    int count = 0;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        if (ids[i] == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process) continue;
        HMODULE modules[512];
        DWORD needed = 0;
        if (EnumProcessModules(process, modules, sizeof(modules), &needed)) {
            DWORD modulesCount = needed / sizeof(HMODULE);
            if (modulesCount > ARRAYSIZE(modules)) modulesCount = ARRAYSIZE(modules);
            for (DWORD m = 0; m < modulesCount; ++m) {
                char name[MAX_PATH];
                if (GetModuleFileNameExA(process, modules[m], name, MAX_PATH) &&
                    lstrcmpiA(name, path) == 0) {
                    ++count;
                    break;
                }
            }
        }
        CloseHandle(process);
    }
    return count;
}

// Once picker has ended its hook is gone, but the programs it entered keep the installed
// nbmsg.dll mapped until each retrieves its next message, and the file cannot be removed
// or replaced until then: every top-level window is sent a message that does nothing, and
// the wait ends when none maps the file. What is still held at the end is a file in use,
// which Windows Installer replaces or removes at the next restart.
static void WaitLibraryReleased(MSIHANDLE install)
{
    char folder[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    MsiGetPropertyA(install, "INSTALLDIR", folder, &size);
    char path[MAX_PATH + 16];
    if (!folder[0] || lstrlenA(folder) + 10 >= (int)sizeof(path)) return;
    wsprintfA(path, "%snbmsg.dll", folder);
    const DWORD start = GetTickCount();
    int holding = ProcessesMapping(path);
    while (holding > 0 && GetTickCount() - start < kReleaseTimeout) {
        PostMessageA(HWND_BROADCAST, WM_NULL, 0, 0);
        Sleep(100);
        holding = ProcessesMapping(path);
    }
    char text[MAX_PATH + 100];
    wsprintfA(text, "EndPicker: %d other programs keep %s mapped.", holding, path);
    Log(install, text);
}

// Ends the picker of this desktop, if one runs, and sets PICKERWASRUNNING to 1 when it
// did. On uninstall only a picker started from the folder being removed is ended: one
// unpacked from the zip elsewhere is not the installer's to end. On install and upgrade
// any picker is, since the new one would end at once beside it.
extern "C" UINT __stdcall EndPicker(MSIHANDLE install)
{
    HWND main = FindWindowA(PICKER_MAIN_CLASS, NULL);
    if (!main) {
        Log(install, "EndPicker: no picker runs.");
        WaitLibraryReleased(install);
        return ERROR_SUCCESS;
    }
    DWORD id = 0;
    GetWindowThreadProcessId(main, &id);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) {
        Log(install, "EndPicker: the running picker cannot be opened; left running.");
        return ERROR_SUCCESS;
    }

    char remove[16] = "";
    DWORD size = sizeof(remove);
    MsiGetPropertyA(install, "REMOVE", remove, &size);
    if (lstrcmpiA(remove, "ALL") == 0) {
        char folder[MAX_PATH] = "";
        size = MAX_PATH;
        MsiGetPropertyA(install, "INSTALLDIR", folder, &size);
        if (!RunsFrom(process, folder)) {
            Log(install, "EndPicker: the running picker is not the installed one; left running.");
            CloseHandle(process);
            return ERROR_SUCCESS;
        }
    }

    // The tray menu's Exit: picker stores its settings and ends with code 0.
    PostMessageA(main, WM_COMMAND, IDM_EXIT, 0);
    if (WaitForSingleObject(process, kEndTimeout) == WAIT_OBJECT_0) {
        Log(install, "EndPicker: picker was asked to end and has ended.");
        MsiSetPropertyA(install, "PICKERWASRUNNING", "1");
        WaitLibraryReleased(install);
    } else {
        Log(install, "EndPicker: picker did not end; its files are in use.");
    }
    CloseHandle(process);
    return ERROR_SUCCESS;
}
