// Settings store rules that need no Win32 call: the INI path and how stored bytes
// become an int. Pure.
#pragma once

#include <cstddef>

// Name slots hold 259 characters and the terminator.
const int kSettingNameSize = 260;

// The INI file beside the program: everything from the last '.' of the module path's
// file name on replaced by ".ini", or ".ini" appended when the file name has no '.' (a
// '.' in a folder name does not count). Returns false, with dest empty, when the result
// does not fit in size bytes (size > 0) or there is no module path.
bool IniPathFromModulePath(char* dest, size_t size, const char* modulePath);

// A stored value of size bytes (at most 4 were read) as a little-endian int, shorter
// values zero-extended. Returns false when there is nothing to read (size 0 or above 4).
bool StoredBytesToInt(const unsigned char* data, unsigned long size, int* value);
