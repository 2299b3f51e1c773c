// The bounded text copy into fixed buffers.
#include "textcopy.h"

void CopyBounded(char* dest, const char* src, size_t size)
{
    if (size == 0) return;
    size_t n = 0;
    if (src) {
        while (n < size - 1 && src[n] != '\0') {
            dest[n] = src[n];
            ++n;
        }
    }
    dest[n] = '\0';
}
