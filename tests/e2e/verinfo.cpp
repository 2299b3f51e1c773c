// Reads what the release binaries carry for the shell checks: their version resource and
// the settings the loader takes from picker.exe's manifest, printed as NAME=value lines,
// and the embedded manifest itself, written to a file.
//   verinfo.exe version FILE    verinfo.exe context FILE    verinfo.exe manifest FILE OUT
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

static const char* const kStringNames[] = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion",
};

// The compatibility information of an activation context as Windows 10 and Wine give it:
// the elements carry MaxVersionTested, which the older declaration of the headers lacks.
static const DWORD kMaxElements = 16;
struct CompatibilityElement {
    GUID Id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
    ULONGLONG MaxVersionTested;
};
struct CompatibilityInfo {
    DWORD ElementCount;
    CompatibilityElement Elements[kMaxElements];
};

static void PrintVersion(const char* name, DWORD high, DWORD low)
{
    printf("%s=%lu.%lu.%lu.%lu\n", name, (unsigned long)HIWORD(high), (unsigned long)LOWORD(high),
           (unsigned long)HIWORD(low), (unsigned long)LOWORD(low));
}

// The fixed part as FILEVERSION, PRODUCTVERSION and FILETYPE, then the translation and
// each string of the first translation's table (empty when absent).
static int ShowVersion(const char* file)
{
    BYTE data[16384];
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0 || size > sizeof(data) || !GetFileVersionInfoA(file, 0, size, data)) {
        printf("verinfo: no version resource in %s (error %lu)\n", file, GetLastError());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (!VerQueryValueA(data, "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof(*fixed) || fixed->dwSignature != VS_FFI_SIGNATURE) {
        printf("verinfo: no fixed version part in %s\n", file);
        return 1;
    }
    PrintVersion("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintVersion("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    printf("FILETYPE=%lu\n", (unsigned long)fixed->dwFileType);

    WORD* translation = NULL;
    if (!VerQueryValueA(data, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        length < 2 * sizeof(WORD)) {
        printf("verinfo: no translation in %s\n", file);
        return 1;
    }
    printf("Translation=%04x%04x\n", translation[0], translation[1]);
    for (const char* name : kStringNames) {
        char query[96];
        wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
        char* value = NULL;
        if (!VerQueryValueA(data, query, reinterpret_cast<void**>(&value), &length)) value = NULL;
        printf("%s=%s\n", name, value ? value : "");
    }
    return 0;
}

// Copies the RT_MANIFEST resource that the loader reads for a program (id 1) to out.
static int SaveManifest(const char* file, const char* out)
{
    HMODULE module = LoadLibraryExA(file, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        printf("verinfo: cannot load %s (error %lu)\n", file, GetLastError());
        return 1;
    }
    int result = 1;
    HRSRC found = FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    const void* bytes = loaded ? LockResource(loaded) : NULL;
    DWORD size = found ? SizeofResource(module, found) : 0;
    if (!bytes || size == 0) {
        printf("verinfo: no manifest (RT_MANIFEST 1) in %s\n", file);
    } else {
        HANDLE target =
            CreateFileA(out, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD written = 0;
        if (target != INVALID_HANDLE_VALUE) {
            if (WriteFile(target, bytes, size, &written, NULL) && written == size) result = 0;
            CloseHandle(target);
        }
        if (result != 0) printf("verinfo: cannot write %s (error %lu)\n", out, GetLastError());
    }
    FreeLibrary(module);
    return result;
}

// One application setting of the context (empty when it has none), as NAME=value.
static void PrintSetting(HANDLE context, const wchar_t* space, const char* name)
{
    wchar_t wideName[32];
    MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, ARRAYSIZE(wideName));
    wchar_t value[128];
    SIZE_T written = 0;
    char text[128] = "";
    if (QueryActCtxSettingsW(0, context, space, wideName, value, ARRAYSIZE(value), &written))
        WideCharToMultiByte(CP_ACP, 0, value, -1, text, sizeof(text), NULL, NULL);
    printf("%s=%s\n", name, text);
}

// The settings of the activation context that Windows makes from FILE's manifest when it
// starts the program: the two DPI settings and each supported OS, as the loader read them.
static int ShowContext(const char* file)
{
    char path[MAX_PATH];
    if (!GetFullPathNameA(file, MAX_PATH, path, NULL)) {
        printf("verinfo: no full path for %s\n", file);
        return 1;
    }
    ACTCTXA request = {sizeof(request)};
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path;
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxA(&request);
    if (context == INVALID_HANDLE_VALUE) {
        printf("verinfo: the loader rejects the manifest of %s (error %lu)\n", file,
               GetLastError());
        return 1;
    }
    PrintSetting(context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", "dpiAware");
    PrintSetting(context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", "dpiAwareness");

    CompatibilityInfo info;
    SIZE_T needed = 0;
    if (QueryActCtxW(0, context, NULL, CompatibilityInformationInActivationContext, &info,
                     sizeof(info), &needed)) {
        DWORD count = info.ElementCount;
        if (count > kMaxElements || needed != offsetof(CompatibilityInfo, Elements) +
                                                  count * sizeof(CompatibilityElement)) {
            printf("verinfo: compatibility information of another layout (%lu elements in %lu "
                   "bytes)\n",
                   (unsigned long)count, (unsigned long)needed);
            count = 0;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (info.Elements[i].Type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
            const GUID& id = info.Elements[i].Id;
            printf("supportedOS={%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n",
                   (unsigned long)id.Data1, id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                   id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
        }
    }
    ReleaseActCtx(context);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "version") == 0) return ShowVersion(argv[2]);
    if (argc == 4 && strcmp(argv[1], "manifest") == 0) return SaveManifest(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "context") == 0) return ShowContext(argv[2]);
    printf("usage: verinfo version FILE | verinfo manifest FILE OUT | verinfo context FILE\n");
    return 2;
}
