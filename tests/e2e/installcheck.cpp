// Installs, upgrades and uninstalls the Windows Installer packages of tools/dist.sh with
// msiexec, and checks from outside what each leaves: the files, the Start menu shortcut,
// the product as msi.dll lists it and its entry among the installed programs, the value
// that starts picker at sign-in, the settings, and the picker that runs. Run by
// check_install.sh in a fresh Wine prefix of its own.
//   installcheck.exe PACKAGES OLD NEW UPGRADECODE UNWRITABLE
// PACKAGES (a folder, with its last backslash) holds nebro-color-picker-OLD.msi and -NEW.msi
// (a higher version of the same binaries), cut-half.msi and cut-sector.msi (OLD's package
// cut short); UNWRITABLE is a folder nobody can write.
#include "e2e.h"

#include "../../nbmsg/resource.h"

#include <msi.h>
#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>

static const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
static const char* kInstallerKey = "Software\\NEBRO\\Nebro Color Picker\\Installer";
static const char* kName = "Nebro Color Picker";
// Windows Installer's code for a failed install, and what a refused launch condition gives.
static const int kInstallFailure = 1603;
// msiexec's runs and picker's start-up and end: ample on a loaded machine, waited in full
// only when something hangs.
static const DWORD kMsiexecTimeout = 180000;
static const DWORD kPickerTimeout = 30000;

static std::string g_packages, g_old, g_new, g_upgradeCode, g_unwritable;

static std::string Package(const std::string& version)
{
    return g_packages + "nebro-color-picker-" + version + ".msi";
}

static std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, csidl, NULL, 0, path);
    return path;
}

static std::string InstallFolder()
{
    return ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\" + kName + "\\";
}

static std::string ShortcutPath()
{
    return ShellFolder(CSIDL_PROGRAMS) + "\\" + kName + ".lnk";
}

static bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names of the files in folder, separated by spaces.
static std::string FilesIn(const std::string& folder)
{
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.cFileName[0] == '.') continue;
        if (!names.empty()) names += " ";
        names += found.cFileName;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A string value, or "(none)" when the key or the value is missing.
static std::string RegString(HKEY root, const char* key, const char* name)
{
    char data[1024];
    DWORD size = sizeof(data) - 1, type = 0;
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return "(none)";
    LONG result = RegQueryValueExA(opened, name, NULL, &type, (BYTE*)data, &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS) return "(none)";
    if (type == REG_DWORD) {
        char number[16];
        wsprintfA(number, "%lu", *(DWORD*)data);
        return number;
    }
    data[size] = 0;
    return data;
}

static bool KeyExists(HKEY root, const char* key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The version the installed README.txt names in its line "Version X.Y"; "(none)" when
// there is no README.txt.
static std::string ReadmeVersion()
{
    FILE* file = fopen((InstallFolder() + "README.txt").c_str(), "rb");
    if (!file) return "(none)";
    char line[256] = "";
    std::string found = "(no version line)";
    while (fgets(line, sizeof(line), file)) {
        if (strncmp(line, "Version ", 8) == 0) {
            found = line + 8;
            while (!found.empty() && (found.back() == '\r' || found.back() == '\n'))
                found.pop_back();
            break;
        }
    }
    fclose(file);
    return found;
}

// The products installed under the upgrade code, by msi.dll, as "CODE VERSION" separated
// by spaces; "" when none is.
static std::string InstalledProducts(std::string* lastCode = NULL)
{
    std::string list;
    char code[39];
    for (DWORD i = 0; MsiEnumRelatedProductsA(g_upgradeCode.c_str(), 0, i, code) == ERROR_SUCCESS;
         ++i) {
        char version[64] = "";
        DWORD size = sizeof(version);
        MsiGetProductInfoA(code, INSTALLPROPERTY_VERSIONSTRING, version, &size);
        if (!list.empty()) list += " ";
        list += std::string(code) + " " + version;
        if (lastCode) *lastCode = code;
    }
    return list;
}

static std::string ProductInfo(const std::string& code, const char* property)
{
    char value[MAX_PATH * 2] = "";
    DWORD size = sizeof(value);
    if (MsiGetProductInfoA(code.c_str(), property, value, &size) != ERROR_SUCCESS) return "(none)";
    return value;
}

// The uninstall entry's key of the product, in whichever hive Windows Installer put it
// (a per-user install: HKCU on Windows; Wine writes HKLM).
static HKEY UninstallHive(const std::string& code, std::string* key)
{
    *key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + code;
    if (KeyExists(HKEY_CURRENT_USER, key->c_str())) return HKEY_CURRENT_USER;
    if (KeyExists(HKEY_LOCAL_MACHINE, key->c_str())) return HKEY_LOCAL_MACHINE;
    return NULL;
}

// Target, working folder and icon file of the Start menu shortcut; false when it is missing.
static bool ReadShortcut(std::string* target, std::string* folder, std::string* icon)
{
    IShellLinkA* link = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                (void**)&link)))
        return false;
    IPersistFile* file = NULL;
    bool loaded = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, ShortcutPath().c_str(), -1, wide, MAX_PATH);
        loaded = SUCCEEDED(file->Load(wide, STGM_READ));
        file->Release();
    }
    if (loaded) {
        char text[MAX_PATH] = "";
        link->GetPath(text, MAX_PATH, NULL, 0);
        *target = text;
        text[0] = 0;
        link->GetWorkingDirectory(text, MAX_PATH);
        *folder = text;
        text[0] = 0;
        int index = 0;
        link->GetIconLocation(text, MAX_PATH, &index);
        *icon = text;
    }
    link->Release();
    return loaded;
}

// ---- msiexec ----------------------------------------------------------------------------
static HANDLE StartMsiexec(const std::string& arguments)
{
    std::string command = "msiexec.exe " + arguments;
    STARTUPINFOA si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return NULL;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

static int WaitExit(HANDLE process, DWORD timeout)
{
    bool ended =
        WaitUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, timeout);
    DWORD code = 0;
    if (!ended) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
        return -1;
    }
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return (int)code;
}

// Runs msiexec without its user interface; its exit code, -1 when it hung.
static int Msiexec(const std::string& arguments)
{
    printf("msiexec %s /qn\n", arguments.c_str());
    fflush(stdout);
    HANDLE process = StartMsiexec(arguments + " /qn");
    if (!process) return -2;
    return WaitExit(process, kMsiexecTimeout);
}

// A message box shown now by any process but ours: a dialog with the text control and
// an OK button (picker's magnifier is a dialog too).
static HWND FindMessageBox()
{
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, "#32770", NULL)) != NULL) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != GetCurrentProcessId() && IsWindowVisible(window) &&
            GetDlgItem(window, 0xFFFF) && GetDlgItem(window, IDOK))
            return window;
    }
    return NULL;
}

// Runs msiexec with its user interface, as a double click does: the text of the first
// message box it shows (answered with OK) into message, "" when it shows none before it
// ends; its exit code, -1 when it hung.
static int MsiexecShown(const std::string& arguments, std::string* message)
{
    printf("msiexec %s\n", arguments.c_str());
    fflush(stdout);
    message->clear();
    HANDLE process = StartMsiexec(arguments);
    if (!process) return -2;
    HWND box = NULL;
    WaitUntil(
        [&] {
            box = FindMessageBox();
            return box != NULL || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        },
        kMsiexecTimeout);
    if (box) {
        // The text of a message box is its static control 0xFFFF.
        WaitUntil([&] { return !WindowText(GetDlgItem(box, 0xFFFF)).empty(); });
        *message = WindowText(GetDlgItem(box, 0xFFFF));
        printf("  it shows \"%s\"\n", message->c_str());
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    return WaitExit(process, kMsiexecTimeout);
}

// ---- picker -----------------------------------------------------------------------------
struct Running {
    DWORD pid = 0;
    HANDLE process = NULL;
    HWND main = NULL;
    std::string image;
};

// The picker that runs now on this desktop, if any (process NULL when none).
static Running FindPicker()
{
    Running found;
    found.main = FindWindowA(PICKER_MAIN_CLASS, NULL);
    if (!found.main) return found;
    GetWindowThreadProcessId(found.main, &found.pid);
    found.process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ,
                                FALSE, found.pid);
    char image[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (found.process && QueryFullProcessImageNameA(found.process, 0, image, &size))
        found.image = image;
    return found;
}

static void Forget(Running* running)
{
    if (running->process) CloseHandle(running->process);
    *running = Running();
}

// Waits until a picker runs whose main window answers; false when none does in time.
static bool WaitPicker(Running* running, DWORD otherThan = 0)
{
    bool found = WaitUntil(
        [&] {
            Forget(running);
            *running = FindPicker();
            return running->process != NULL && running->pid != otherThan;
        },
        kPickerTimeout);
    if (!found) return false;
    DWORD_PTR result;
    return SendMessageTimeoutA(running->main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
}

// Ends whatever picker runs (clean-up between the parts).
static void EndAnyPicker()
{
    Running running = FindPicker();
    if (!running.process) return;
    PostMessageA(running.main, WM_COMMAND, IDM_EXIT, 0);
    if (WaitForSingleObject(running.process, kPickerTimeout) != WAIT_OBJECT_0)
        TerminateProcess(running.process, 99);
    Forget(&running);
}

// The installed picker's magnifier shows the spot of the cursor over a window of ours.
static void CheckFollows(const Running& running)
{
    HWND area = CreateTestWindow(300, 250, 300, 200, RGB(40, 160, 90));
    HWND magnifier = NULL;
    WaitUntil([&] {
        magnifier = FindWindowOfProcess(NULL, MAGNIFIER_TITLE, running.pid);
        return magnifier != NULL;
    });
    const POINT at = {400, 330};
    PlaceCursor(at.x, at.y);
    char xy[32];
    wsprintfA(xy, "X=%d, Y=%d", (int)at.x, (int)at.y);
    const bool followed = NudgeUntil(area, [&] {
        return magnifier && IsWindowVisible(magnifier) &&
               WindowText(GetDlgItem(magnifier, IDC_MAG_XY)) == xy;
    });
    ok(followed, "expected the installed picker's magnifier shown with \"%s\", got %s with \"%s\"",
       xy, magnifier && IsWindowVisible(magnifier) ? "shown" : "hidden or missing",
       magnifier ? WindowText(GetDlgItem(magnifier, IDC_MAG_XY)).c_str() : "");
    ReleaseCursor();
    DestroyWindow(area);
}

// ---- what is installed ------------------------------------------------------------------
// How many processes have the file at path mapped as a module, this one included.
static int ProcessesMapping(const std::string& path)
{
    DWORD ids[1024];
    DWORD bytes = 0;
    if (!EnumProcesses(ids, sizeof(ids), &bytes)) return 0;
    int count = 0;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process) continue;
        HMODULE modules[512];
        DWORD needed = 0;
        if (EnumProcessModules(process, modules, sizeof(modules), &needed)) {
            DWORD n = needed / sizeof(HMODULE);
            if (n > ARRAYSIZE(modules)) n = ARRAYSIZE(modules);
            for (DWORD m = 0; m < n; ++m) {
                char name[MAX_PATH];
                if (GetModuleFileNameExA(process, modules[m], name, MAX_PATH) &&
                    lstrcmpiA(name, path.c_str()) == 0) {
                    ++count;
                    break;
                }
            }
        }
        CloseHandle(process);
    }
    return count;
}

// Nothing of the package is left: no product, file, folder, shortcut, entry or start value.
// With hooked, picker's hook has entered other programs (this one and the desktop's):
// Windows lets go of the library in each at its next message, but Wine keeps it mapped
// until the program ends, and its Windows Installer leaves a file in use where it is
// (Windows removes it at the next restart). The library left while a program maps it is
// then a skip; left unmapped, or any other file left, is a failure.
static void CheckNothingInstalled(const char* when, bool hooked = false)
{
    std::string code;
    const std::string products = InstalledProducts(&code);
    ok(products.empty(), "%s: expected no product of the upgrade code, got \"%s\"", when,
       products.c_str());
    const std::string library = InstallFolder() + "nbmsg.dll";
    const int holding = ProcessesMapping(library);
    if (hooked && FilesIn(InstallFolder()) == "nbmsg.dll" && holding > 0)
        skip("%s: nbmsg.dll left in %s while %d programs keep it mapped (Wine never lets go of "
             "a hook library)",
             when, InstallFolder().c_str(), holding);
    else
        ok(!Exists(InstallFolder()), "%s: expected no folder %s, got one with \"%s\"", when,
           InstallFolder().c_str(), FilesIn(InstallFolder()).c_str());
    ok(!Exists(ShortcutPath()), "%s: expected no shortcut %s", when, ShortcutPath().c_str());
    const std::string run = RegString(HKEY_CURRENT_USER, kRunKey, kName);
    ok(run == "(none)", "%s: expected no value \"%s\" under HKCU\\%s, got \"%s\"", when, kName,
       kRunKey, run.c_str());
    ok(!KeyExists(HKEY_CURRENT_USER, kInstallerKey), "%s: expected no key HKCU\\%s", when,
       kInstallerKey);
    std::string key;
    const bool entry = !code.empty() && UninstallHive(code, &key) != NULL;
    ok(!entry, "%s: expected no uninstall entry, got %s", when, key.c_str());
}

// The product of that version is installed, alone, with all its parts.
static void CheckInstalled(const std::string& version, bool startAtSignIn, const char* when)
{
    std::string code;
    const std::string products = InstalledProducts(&code);
    ok(products.find(' ') != std::string::npos && products.find(' ') == products.rfind(' ') &&
           products.substr(products.find(' ') + 1) == version,
       "%s: expected one product of the upgrade code, version %s, got \"%s\"", when,
       version.c_str(), products.c_str());
    if (code.empty()) return;
    ok(MsiQueryProductStateA(code.c_str()) == INSTALLSTATE_DEFAULT,
       "%s: expected the product installed for this user, got state %d", when,
       (int)MsiQueryProductStateA(code.c_str()));

    const std::string folder = InstallFolder();
    for (const char* file : {"picker.exe", "nbmsg.dll", "README.txt"})
        ok(Exists(folder + file), "%s: expected %s%s", when, folder.c_str(), file);
    ok(!Exists(folder + "endpicker.dll"), "%s: expected no endpicker.dll installed", when);
    const std::string readme = ReadmeVersion();
    ok(readme == version, "%s: expected the installed README.txt of version %s, got %s", when,
       version.c_str(), readme.c_str());

    std::string target, workdir, icon;
    const bool shortcut = ReadShortcut(&target, &workdir, &icon);
    ok(shortcut, "%s: expected the shortcut %s", when, ShortcutPath().c_str());
    if (shortcut) {
        ok(lstrcmpiA(target.c_str(), (folder + "picker.exe").c_str()) == 0,
           "%s: expected the shortcut to start %spicker.exe, got %s", when, folder.c_str(),
           target.c_str());
        ok(!icon.empty() && Exists(icon), "%s: expected the shortcut's icon file, got \"%s\"", when,
           icon.c_str());
    }

    // The entry in the list of installed programs.
    ok(ProductInfo(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME) == kName,
       "%s: expected the product named \"%s\", got \"%s\"", when, kName,
       ProductInfo(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME).c_str());
    ok(ProductInfo(code, INSTALLPROPERTY_PUBLISHER) == "NEBRO",
       "%s: expected the publisher NEBRO, got \"%s\"", when,
       ProductInfo(code, INSTALLPROPERTY_PUBLISHER).c_str());
    const std::string productIcon = ProductInfo(code, INSTALLPROPERTY_PRODUCTICON);
    ok(productIcon != "(none)" && Exists(productIcon),
       "%s: expected the product's icon, got \"%s\"", when, productIcon.c_str());
    std::string key;
    HKEY hive = UninstallHive(code, &key);
    ok(hive != NULL, "%s: expected the uninstall entry %s", when, key.c_str());
    if (hive) {
        ok(RegString(hive, key.c_str(), "DisplayName") == kName &&
               RegString(hive, key.c_str(), "DisplayVersion") == version &&
               RegString(hive, key.c_str(), "Publisher") == "NEBRO",
           "%s: expected the entry \"%s\" %s by NEBRO, got \"%s\" %s by \"%s\"", when, kName,
           version.c_str(), RegString(hive, key.c_str(), "DisplayName").c_str(),
           RegString(hive, key.c_str(), "DisplayVersion").c_str(),
           RegString(hive, key.c_str(), "Publisher").c_str());
        // Windows counts EstimatedSize itself; Wine writes ARPSIZE as Size.
        const std::string estimated = RegString(hive, key.c_str(), "EstimatedSize");
        const std::string size = RegString(hive, key.c_str(), "Size");
        ok(atoi(estimated.c_str()) > 0 || atoi(size.c_str()) > 0,
           "%s: expected the entry's size in KB, got EstimatedSize %s, Size %s", when,
           estimated.c_str(), size.c_str());
    }

    const std::string run = RegString(HKEY_CURRENT_USER, kRunKey, kName);
    const std::string expected = startAtSignIn ? "\"" + folder + "picker.exe\"" : "(none)";
    ok(lstrcmpiA(run.c_str(), expected.c_str()) == 0,
       "%s: expected the value \"%s\" under HKCU\\%s to be %s, got %s", when, kName, kRunKey,
       expected.c_str(), run.c_str());
}

// ---- the parts ----------------------------------------------------------------------------
static void BadPackages()
{
    TestSection("a package cut short is refused and installs nothing");
    for (const char* cut : {"cut-half.msi", "cut-sector.msi"}) {
        const int code = Msiexec("/i \"" + g_packages + cut + "\"");
        // Windows: 1620, "This installation package could not be opened"; Wine: 1627.
        ok(code == 1620 || code == 1627, "%s: expected exit code 1620 (or Wine's 1627), got %d",
           cut, code);
        CheckNothingInstalled(cut);
    }
    std::string message;
    const int code = MsiexecShown("/i \"" + g_packages + "cut-half.msi\"", &message);
    ok(code != 0, "cut-half.msi with its interface: expected a failure, got exit code %d", code);
    if (message.empty())
        skip("Wine shows no message for a package it cannot open (Windows: error 1620)");
    else
        ok(message.find("could not be opened") != std::string::npos,
           "expected the message that the package could not be opened, got \"%s\"",
           message.c_str());

    TestSection("a folder that cannot be written: a message, and nothing installed");
    const std::string into = "INSTALLDIR=\"" + g_unwritable + "Nebro Color Picker\\\"";
    int shown = Msiexec("/i \"" + Package(g_old) + "\" " + into);
    ok(shown == kInstallFailure, "expected exit code %d, got %d", kInstallFailure, shown);
    CheckNothingInstalled("unwritable folder");
    shown = MsiexecShown("/i \"" + Package(g_old) + "\" " + into, &message);
    ok(shown == kInstallFailure, "with its interface: expected exit code %d, got %d",
       kInstallFailure, shown);
    ok(message.find("cannot be written") != std::string::npos &&
           message.find(g_unwritable) != std::string::npos,
       "expected a message that %s cannot be written, got \"%s\"", g_unwritable.c_str(),
       message.c_str());
    CheckNothingInstalled("unwritable folder, with its interface");
    ok(!Exists(g_unwritable + "Nebro Color Picker"), "expected nothing made in %s",
       g_unwritable.c_str());
}

static void StartOptionOff()
{
    TestSection("installed with start at sign-in off, and upgraded: no start value");
    int code = Msiexec("/i \"" + Package(g_old) + "\" STARTATSIGNIN=0");
    ok(code == 0, "expected exit code 0, got %d", code);
    CheckInstalled(g_old, false, "STARTATSIGNIN=0");
    // The upgrade keeps the choice.
    code = Msiexec("/i \"" + Package(g_new) + "\"");
    ok(code == 0, "upgrade: expected exit code 0, got %d", code);
    CheckInstalled(g_new, false, "upgraded after STARTATSIGNIN=0");

    // Paused, picker installs no hook: the library is in its process alone, and the
    // uninstall that ends it leaves nothing at all.
    SetSettingDword(SETTING_KEEP_LAST, 1);
    SetSettingDword(SETTING_CAPTURE_STATUS, 2);
    DWORD pid = 0;
    HANDLE started = LaunchProcess((InstallFolder() + "picker.exe").c_str(), NULL, &pid);
    Running running;
    ok(started && WaitPicker(&running) && running.pid == pid,
       "expected the installed picker started, paused");
    if (started) CloseHandle(started);
    code = Msiexec("/x \"" + Package(g_new) + "\"");
    ok(code == 0, "uninstall: expected exit code 0, got %d", code);
    DWORD exitCode = 99;
    const bool ended =
        running.process && WaitForSingleObject(running.process, kPickerTimeout) == WAIT_OBJECT_0;
    if (ended) GetExitCodeProcess(running.process, &exitCode);
    ok(ended && exitCode == 0, "expected the paused picker ended as by Exit (code 0), got %s %lu",
       ended ? "exit code" : "still running", exitCode);
    Forget(&running);
    CheckNothingInstalled("uninstalled after STARTATSIGNIN=0");
    DWORD type = 0, status = 99;
    ok(GetSetting(SETTING_CAPTURE_STATUS, &type, &status) && status == 2,
       "expected the settings kept (Capture status 2), got %lu", status);

    TestSection("uninstall leaves a picker that is not the installed one running");
    code = Msiexec("/i \"" + Package(g_new) + "\" STARTATSIGNIN=0");
    ok(code == 0, "install: expected exit code 0, got %d", code);
    // The build's picker, beside this program, paused as above.
    const std::string other = BinPath("picker.exe");
    started = LaunchProcess(other.c_str(), NULL, &pid);
    ok(started && WaitPicker(&running) && running.pid == pid, "expected %s started", other.c_str());
    if (started) CloseHandle(started);
    code = Msiexec("/x \"" + Package(g_new) + "\"");
    ok(code == 0, "uninstall: expected exit code 0, got %d", code);
    ok(running.process && WaitForSingleObject(running.process, 0) == WAIT_TIMEOUT,
       "expected %s left running by the uninstall", other.c_str());
    CheckNothingInstalled("uninstalled beside another picker");
    Forget(&running);
    EndAnyPicker();
    ResetSettings();
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        printf("usage: installcheck PACKAGES OLD NEW UPGRADECODE UNWRITABLE\n");
        return 2;
    }
    g_packages = argv[1];
    g_old = argv[2];
    g_new = argv[3];
    g_upgradeCode = argv[4];
    g_unwritable = argv[5];
    CoInitialize(NULL);
    ResetSettings();

    BadPackages();
    StartOptionOff();

    TestSection("install: files, shortcut, entry and start value");
    int code = Msiexec("/i \"" + Package(g_old) + "\"");
    ok(code == 0, "expected exit code 0, got %d", code);
    CheckInstalled(g_old, true, "installed");
    Running first = FindPicker();
    ok(first.process == NULL, "expected no picker started by a first install, got %s",
       first.image.c_str());
    Forget(&first);

    TestSection("picker started from the shortcut's target runs from there");
    std::string target, workdir, icon;
    ReadShortcut(&target, &workdir, &icon);
    DWORD pid = 0;
    HANDLE started = target.empty() ? NULL : LaunchProcess(target.c_str(), NULL, &pid);
    ok(started != NULL, "expected %s to start, error %lu", target.c_str(), GetLastError());
    if (started) CloseHandle(started);
    Running running;
    ok(WaitPicker(&running) && running.pid == pid,
       "expected the main window of the started picker (process %lu), got process %lu", pid,
       running.pid);
    const std::string folder = InstallFolder();
    ok(lstrcmpiA(LoadedModulePath(running.process, "nbmsg.dll").c_str(),
                 (folder + "nbmsg.dll").c_str()) == 0,
       "expected nbmsg.dll loaded from %s, got \"%s\"", folder.c_str(),
       LoadedModulePath(running.process, "nbmsg.dll").c_str());
    if (running.process) CheckFollows(running);
    // A setting changed in this run: stored only when picker ends as Exit does.
    SendMessageA(running.main, WM_COMMAND, IDM_RGB_DECIMAL, 0);

    TestSection("the same version again is refused, and changes nothing");
    std::string message;
    code = MsiexecShown("/i \"" + Package(g_old) + "\"", &message);
    ok(code == kInstallFailure, "expected exit code %d, got %d", kInstallFailure, code);
    ok(message.find("is already installed") != std::string::npos,
       "expected a message that %s %s is already installed, got \"%s\"", kName, g_old.c_str(),
       message.c_str());
    code = Msiexec("/i \"" + Package(g_old) + "\"");
    ok(code == kInstallFailure, "without interface: expected exit code %d, got %d", kInstallFailure,
       code);
    ok(WaitForSingleObject(running.process, 0) == WAIT_TIMEOUT,
       "expected the running picker left running");
    CheckInstalled(g_old, true, "after the same version again");

    TestSection("upgrade over the running picker");
    code = Msiexec("/i \"" + Package(g_new) + "\"");
    ok(code == 0, "expected exit code 0, got %d", code);
    DWORD exitCode = 99;
    const bool ended = WaitForSingleObject(running.process, kPickerTimeout) == WAIT_OBJECT_0;
    if (ended) GetExitCodeProcess(running.process, &exitCode);
    ok(ended && exitCode == 0, "expected the old picker ended as by Exit (code 0), got %s %lu",
       ended ? "exit code" : "still running", exitCode);
    CheckInstalled(g_new, true, "upgraded");
    DWORD type = 0, format = 99;
    ok(GetSetting(SETTING_RGB_FORMAT, &type, &format) && format == 1,
       "expected the setting changed in the old picker's run (RGB format 1) stored, got %lu",
       format);
    Running again;
    const DWORD oldPid = running.pid;
    ok(WaitPicker(&again, oldPid), "expected picker started again after the upgrade");
    ok(lstrcmpiA(again.image.c_str(), (folder + "picker.exe").c_str()) == 0,
       "expected the new picker from %spicker.exe, got \"%s\"", folder.c_str(),
       again.image.c_str());
    Forget(&running);

    TestSection("a lower version is refused, and changes nothing");
    code = MsiexecShown("/i \"" + Package(g_old) + "\"", &message);
    ok(code == kInstallFailure, "expected exit code %d, got %d", kInstallFailure, code);
    ok(message.find("newer version") != std::string::npos,
       "expected a message that a newer version is installed, got \"%s\"", message.c_str());
    ok(again.process && WaitForSingleObject(again.process, 0) == WAIT_TIMEOUT,
       "expected the running picker left running");
    CheckInstalled(g_new, true, "after the lower version");

    TestSection("uninstall ends picker and leaves only the settings");
    code = Msiexec("/x \"" + Package(g_new) + "\"");
    ok(code == 0, "expected exit code 0, got %d", code);
    exitCode = 99;
    const bool endedAgain =
        again.process && WaitForSingleObject(again.process, kPickerTimeout) == WAIT_OBJECT_0;
    if (endedAgain) GetExitCodeProcess(again.process, &exitCode);
    ok(endedAgain && exitCode == 0, "expected picker ended as by Exit (code 0), got %s %lu",
       endedAgain ? "exit code" : "still running", exitCode);
    Forget(&again);
    CheckNothingInstalled("uninstalled", true);
    format = 99;
    ok(SettingsKeyExists() && GetSetting(SETTING_RGB_FORMAT, &type, &format) && format == 1,
       "expected the settings kept under HKCU\\%s (RGB format 1), got %lu", SETTINGS_KEY, format);
    Running left = FindPicker();
    ok(left.process == NULL, "expected no picker started by the uninstall, got %s",
       left.image.c_str());
    Forget(&left);

    EndAnyPicker();
    return TestFinish();
}
