// The HLS colour text ("HLS(20, 96, 120)") and the integer RGB to HLS conversion on the
// 0..240 scale, which only the magnifier shows. Pure: no Win32 calls.
#pragma once

#include "../common/colortext.h"

// Hue 0..239, lightness 0..240, saturation 0..240; greys give hue 160, saturation 0.
void RgbToHls(COLORREF colour, WORD* hue, WORD* lightness, WORD* saturation);

// The RGB text, or with hls non-zero the HLS text (the format is then not looked at).
void FormatColorText(char* text, COLORREF colour, int format, BOOL hls);
