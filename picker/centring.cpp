// Centres a window on the screen. Pure.
#include "centring.h"

#include "../common/wrap.h"

POINT CentredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    // Integer division truncates toward zero: one pixel too wide gives 0, not -1.
    POINT origin;
    origin.x = WrapSub(screenWidth, windowWidth) / 2;
    origin.y = WrapSub(screenHeight, windowHeight) / 2;
    return origin;
}
