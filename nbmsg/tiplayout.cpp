// The snapper tip's layout at a display's DPI and its place beside the cursor. Pure.
#include "tiplayout.h"

#include <cstdint>

#include "rect.h"

namespace {

const LONG kMargin = 2, kSwatch = 16, kGap = 2, kRightMargin = 4;

LONG Scale(LONG length, int dpi)
{
    return static_cast<LONG>((int64_t{length} * dpi + kTipBaseDpi / 2) / kTipBaseDpi);
}

LONG Clamp(int64_t value)
{
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(value);
}

}  // namespace

TipLayout ComputeTipLayout(int dpi, LONG textWidth, LONG textHeight)
{
    // Far beyond any display (2400 % scaling), so the sums below stay small.
    if (dpi < 1) dpi = kTipBaseDpi;
    if (dpi > 24 * kTipBaseDpi) dpi = 24 * kTipBaseDpi;
    TipLayout t;
    t.margin = Scale(kMargin, dpi);
    t.swatchSize = Scale(kSwatch, dpi);
    t.gap = Scale(kGap, dpi);
    t.rowHeight = textHeight > t.swatchSize ? textHeight : t.swatchSize;
    const int64_t beside = int64_t{t.margin} + t.swatchSize + t.gap + Scale(kRightMargin, dpi);
    t.width = Clamp(beside + textWidth);
    t.height = Clamp(int64_t{t.rowHeight} + 2 * t.margin);
    return t;
}

LONG ScaleFontLength(LONG length, int dpi, int systemDpi)
{
    if (dpi < 1 || systemDpi < 1 || dpi == systemDpi) return length;
    // Halves away from zero, so that a negative (character) height scales like its size.
    const int64_t magnitude = length < 0 ? -int64_t{length} : int64_t{length};
    const int64_t size = (magnitude * dpi + systemDpi / 2) / systemDpi;
    return Clamp(length < 0 ? -size : size);
}

RECT PlaceTipBesideCursor(POINT cursor, int cursorWidth, int cursorHeight, LONG width, LONG height,
                          const RECT* monitor)
{
    OffsetPointByHalf(&cursor, cursorWidth, cursorHeight);
    RECT placed;
    SetRectFromSize(&placed, cursor.x, cursor.y, width, height);
    KeepRectInside(&placed, monitor);
    return placed;
}
