// The snapper tip's layout at a display's DPI (margins, swatch, height and the font's
// size) and its place beside the cursor. Pure.
#pragma once

#include "../common/wintypes.h"

// The tip's geometry at 96 DPI, in pixels: the swatch 2 in from the top-left corner,
// the text 2 right of it, 4 more to the right of the text.
const int kTipBaseDpi = 96;

struct TipLayout {
    LONG margin;      // left of and above the swatch, and below the taller of swatch and text
    LONG swatchSize;  // the swatch square
    LONG gap;         // between swatch and text
    LONG rowHeight;   // the text's row: the taller of the swatch and the font
    LONG width;       // the whole tip for a text of the given width
    LONG height;      // the whole tip
};

// Each 96-DPI length scaled by dpi / 96 (rounded to nearest; a DPI below 1 counts as 96),
// and the height taken from the font's height so that no text is ever cut. At 96 DPI
// and a font no taller than 16 pixels it is the 96-DPI tip: 20 high, text width + 24 wide.
TipLayout ComputeTipLayout(int dpi, LONG textWidth, LONG textHeight);

// A length of the tip's font (a LOGFONT height or width, of either sign) made for the
// system DPI, scaled for a monitor of dpi by dpi / systemDpi, rounded to nearest. The length
// itself when the two agree or either DPI is below 1.
LONG ScaleFontLength(LONG length, int dpi, int systemDpi);

// The tip's screen rectangle, width x height: its top-left corner half a cursor right of
// and below the cursor (fractions discarded), the whole tip then kept inside the cursor's
// monitor by KeepRectInside.
RECT PlaceTipBesideCursor(POINT cursor, int cursorWidth, int cursorHeight, LONG width, LONG height,
                          const RECT* monitor);
