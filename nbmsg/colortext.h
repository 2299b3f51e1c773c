// Colour texts ("#FF8000", "RGB(ff, 80, 00)", "RGB(255, 128, 00)", "HLS(20, 96, 120)")
// and the integer RGB to HLS conversion on the 0..240 scale. Pure: no Win32 calls.
#pragma once

#include "wintypes.h"

// Colour forms, as picker stores and sends them. Any other value gives the decimal form.
enum RgbFormat { RgbHex = 0, RgbDecimal = 1, RgbHash = 2 };

// The longest text, "RGB(255, 255, 255)" or "HLS(239, 240, 240)", is 18 characters;
// the routines never write more than this many bytes, the terminator included.
const int kColorTextMax = 19;

// RGB text of the colour in the given form; the top byte of the colour is ignored.
void FormatColorText(char* text, COLORREF colour, int format);

#ifndef COLORTEXT_RGB_ONLY
// Hue 0..239, lightness 0..240, saturation 0..240; greys give hue 160, saturation 0.
void RgbToHls(COLORREF colour, WORD* hue, WORD* lightness, WORD* saturation);

// The RGB text, or with hls non-zero the HLS text (the format is then not looked at).
void FormatColorText(char* text, COLORREF colour, int format, BOOL hls);
#endif
