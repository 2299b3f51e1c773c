// Where a window goes to be centred on the screen. Pure.
#pragma once

#include "../common/wintypes.h"

// ((screen - window) / 2) on each axis, truncated toward zero; a window wider than the
// screen by one pixel gets 0. Wraps as 32-bit two's complement at the ends of int.
POINT CentredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight);
