// 32-bit two's complement arithmetic, wrapping as the platform's own coordinates do,
// without the undefined behaviour of signed overflow. Pure.
#pragma once

#include <cstdint>

#include "wintypes.h"

inline LONG WrapAdd(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline LONG WrapSub(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline LONG WrapMul(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
