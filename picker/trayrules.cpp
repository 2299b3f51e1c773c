// Tray icon and menu rules: taskbar edge, menu alignment, tip text, request kind. Pure.
#include "trayrules.h"

#include <cstdint>

int TaskbarEdge(int screenWidth, int screenHeight, const RECT* workArea)
{
    // No work area to compare with: take the usual place of the taskbar.
    if (!workArea) return ABE_BOTTOM;
    if (screenHeight > workArea->bottom) return ABE_BOTTOM;
    if (workArea->top > 0) return ABE_TOP;
    if (workArea->left > 0) return ABE_LEFT;
    // 64-bit, so that a work area wider than the int range is not taken for a narrow one.
    const int64_t workWidth = int64_t{workArea->right} - workArea->left;
    if (workWidth < screenWidth) return ABE_RIGHT;
    return ABE_BOTTOM;
}

UINT MenuFlagsForEdge(int edge)
{
    switch (edge) {
    case ABE_LEFT: return TPM_LEFTALIGN | TPM_BOTTOMALIGN;
    case ABE_TOP: return TPM_RIGHTALIGN | TPM_TOPALIGN;
    default: return TPM_RIGHTALIGN | TPM_BOTTOMALIGN;
    }
}

TrayRequest TrayRequestFor(bool iconAdded, bool visible)
{
    if (!iconAdded) return visible ? TrayAdd : TrayNone;
    return visible ? TrayModify : TrayDelete;
}
