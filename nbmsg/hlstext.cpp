// The integer RGB to HLS conversion on the 0..240 scale and the HLS colour text.
#include "hlstext.h"

void RgbToHls(COLORREF colour, WORD* hue, WORD* lightness, WORD* saturation)
{
    const int r = static_cast<int>(colour & 0xFF);
    const int g = static_cast<int>((colour >> 8) & 0xFF);
    const int b = static_cast<int>((colour >> 16) & 0xFF);

    int max = r > g ? r : g;
    if (b > max) max = b;
    int min = r < g ? r : g;
    if (b < min) min = b;

    // Adding half the divisor rounds to the nearest value, a half going up.
    const int l = (240 * (max + min) + 255) / 510;
    int h = 160;
    int s = 0;
    if (max != min) {
        const int diff = max - min;
        const int d = l <= 120 ? max + min : 510 - max - min;
        s = (240 * diff + d / 2) / d;

        const int deltaR = (40 * (max - r) + diff / 2) / diff;
        const int deltaG = (40 * (max - g) + diff / 2) / diff;
        const int deltaB = (40 * (max - b) + diff / 2) / diff;
        // Red's rule wins a shared maximum, then green's.
        if (r == max)
            h = deltaB - deltaG;
        else if (g == max)
            h = 80 + deltaR - deltaB;
        else
            h = 160 + deltaG - deltaR;
        if (h < 0) h += 240;
    }

    *hue = static_cast<WORD>(h);
    *lightness = static_cast<WORD>(l);
    *saturation = static_cast<WORD>(s);
}

void FormatColorText(char* text, COLORREF colour, int format, BOOL hls)
{
    if (!hls) {
        FormatColorText(text, colour, format);
        return;
    }
    WORD h, l, s;
    RgbToHls(colour, &h, &l, &s);
    FormatTriple(text, "HLS(", h, l, s, 10);
}
