// What the tests read and patch in a loaded module's image: the library's shared section,
// and a module's import slots (for test hooks that play the system's part inside a
// process). Header-only, since the test DLLs share it with the programs.
#pragma once

#include <windows.h>

#include <cstring>

static inline const IMAGE_NT_HEADERS* ImageHeaders(HMODULE module)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// The library's pending mark: the word at offset 4 of its shared section (the tick of the
// mouse notice on its way to the owner, 0 when none is), in this process's mapping.
static inline volatile LONG* PendingMarkIn(HMODULE library)
{
    if (!library) return NULL;
    BYTE* base = reinterpret_cast<BYTE*>(library);
    const IMAGE_NT_HEADERS* nt = ImageHeaders(library);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (memcmp(section->Name, ".TAV", 5) == 0)
            return reinterpret_cast<volatile LONG*>(base + section->VirtualAddress + 4);
    return NULL;
}

// The slot of module's import table through which it calls function (from dll, or from
// any module when dll is NULL), found by the import's name; NULL when there is none.
static inline void** ImportSlot(HMODULE module, const char* dll, const char* function)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& imports =
        ImageHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return NULL;
    for (const IMAGE_IMPORT_DESCRIPTOR* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry) {
        if (dll && lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // The names stand in the lookup table, the bound addresses in the other.
        if (!entry->OriginalFirstThunk) continue;
        const IMAGE_THUNK_DATA* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return NULL;
}

// Writes an import slot, which the loader leaves read-only.
static inline bool WriteImportSlot(void** slot, void* value)
{
    DWORD was;
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &was)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), was, &was);
    return true;
}

// Points module's import of dll's function at replacement, its former target into
// *original; false where the module has no such import or the slot cannot be written.
static inline bool PatchImport(HMODULE module, const char* dll, const char* function,
                               void* replacement, void** original)
{
    void** slot = ImportSlot(module, dll, function);
    if (!slot) return false;
    void* was = *slot;
    if (!WriteImportSlot(slot, replacement)) return false;
    *original = was;
    return true;
}
