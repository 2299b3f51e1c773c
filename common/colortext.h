// Colour texts ("#FF8000", "RGB(ff, 80, 00)", "RGB(255, 128, 00)"), the same in both
// deliverables. Pure: no Win32 calls.
#pragma once

#include "wintypes.h"

// Colour forms, as picker stores and sends them. Any other value gives the decimal form.
enum RgbFormat { RgbHex = 0, RgbDecimal = 1, RgbHash = 2 };

// The longest text, "RGB(255, 255, 255)" or "HLS(239, 240, 240)", is 18 characters;
// the routines never write more than this many bytes, the terminator included.
const int kColorTextMax = 19;

// RGB text of the colour in the given form; the top byte of the colour is ignored.
void FormatColorText(char* text, COLORREF colour, int format);

// "PREFIX(a, b, c)": each value in at least two digits of base 10 or 16 (lower case), the
// whole cut to kColorTextMax bytes. The shape of the RGB texts and of the HLS text.
void FormatTriple(char* text, const char* prefix, unsigned a, unsigned b, unsigned c,
                  unsigned base);
