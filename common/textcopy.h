// The one bounded copy of a text into a caller's fixed buffer. Pure.
#pragma once

#include <cstddef>

// Copies at most size-1 characters of src (null: none) into dest, always terminated;
// size 0 writes nothing.
void CopyBounded(char* dest, const char* src, size_t size);
