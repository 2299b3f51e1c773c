// RECT and POINT compared and printed in the unit tests' messages.
#pragma once

#include "common/wintypes.h"

#include <ostream>

// Found by argument-dependent lookup, so at global scope beside RECT itself.
inline std::ostream& operator<<(std::ostream& os, const RECT& rc)
{
    return os << "(" << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom << ")";
}

inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
