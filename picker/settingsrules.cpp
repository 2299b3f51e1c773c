// Settings store rules: the INI path beside the program, stored bytes as an
// int. Pure.
#include "settingsrules.h"

#include <cstdint>
#include <cstring>

bool IniPathFromModulePath(char* dest, size_t size, const char* modulePath)
{
    if (size == 0) return false;
    dest[0] = '\0';
    if (!modulePath) return false;

    // Only a '.' in the file name itself counts: one in a folder name ("C:\Tools.v2\picker")
    // would otherwise put the file beside that folder under the folder's name.
    const size_t length = std::strlen(modulePath);
    size_t stem = length;
    for (size_t i = length; i > 0; --i) {
        const char c = modulePath[i - 1];
        if (c == '\\' || c == '/') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }

    static const char kEnding[] = ".ini";
    const size_t endingLength = sizeof kEnding - 1;
    if (stem + endingLength >= size) return false;
    std::memcpy(dest, modulePath, stem);
    std::memcpy(dest + stem, kEnding, endingLength + 1);
    return true;
}

bool StoredBytesToInt(const unsigned char* data, unsigned long size, int* value)
{
    if (!data || !value || size == 0 || size > 4) return false;
    uint32_t bits = 0;
    for (unsigned long i = 0; i < size; ++i)
        bits |= uint32_t{data[i]} << (8 * i);
    // Two's complement, as the registry's DWORD is read back into a signed int.
    *value = static_cast<int32_t>(bits);
    return true;
}
