// Dialog templates as the resource holds them. Pure.
#include "dialogtemplate.h"

#include <string.h>

static const unsigned long kVisible = 0x10000000UL;  // WS_VISIBLE
// DLGTEMPLATE starts with its style; DLGTEMPLATEEX with version, signature, help id and
// extended style. Their fixed parts are 18 and 26 bytes long.
static const size_t kClassicStyleAt = 0, kClassicFixed = 18;
static const size_t kExtendedStyleAt = 12, kExtendedFixed = 26;

static bool IsExtended(const unsigned char* bytes, size_t size)
{
    return size >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
}

bool CopyHiddenTemplate(unsigned char* out, size_t outSize, const void* in, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(in);
    const bool extended = IsExtended(bytes, size);
    if (size < (extended ? kExtendedFixed : kClassicFixed) || size > outSize) return false;
    memcpy(out, bytes, size);
    // Little-endian, as every Windows resource is.
    unsigned char* style = out + (extended ? kExtendedStyleAt : kClassicStyleAt);
    style[3] = static_cast<unsigned char>(style[3] & ~(kVisible >> 24));
    return true;
}
