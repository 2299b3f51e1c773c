// Centres a window on the screen. Pure.
#include "centring.h"

#include <cstdint>

// screen - window as 32-bit two's complement, without signed overflow.
static int32_t WrappedDifference(int screen, int window)
{
    return static_cast<int32_t>(static_cast<uint32_t>(screen) - static_cast<uint32_t>(window));
}

POINT CentredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    // Integer division truncates toward zero: one pixel too wide gives 0, not -1.
    POINT origin;
    origin.x = WrappedDifference(screenWidth, windowWidth) / 2;
    origin.y = WrappedDifference(screenHeight, windowHeight) / 2;
    return origin;
}
