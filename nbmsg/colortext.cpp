// Colour texts in the three RGB forms and the HLS form, and the integer RGB to HLS conversion.
#include "colortext.h"

namespace {

// Appends characters to a caller's buffer and never lets the text, terminator included,
// grow past kColorTextMax bytes, whatever it is asked to write.
struct TextWriter {
    char* text;
    int length;

    void Put(char c)
    {
        if (length < kColorTextMax - 1) text[length++] = c;
    }

    void Puts(const char* s)
    {
        while (*s != '\0')
            Put(*s++);
    }

    void Finish() { text[length] = '\0'; }
};

// The %02d, %02x and %02X directives: at least two digits, zero-padded on the left.
void PutNumber(TextWriter& out, unsigned value, unsigned base, bool upper)
{
    char digits[10];
    int count = 0;
    do {
        unsigned d = value % base;
        digits[count++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + (d - 10));
        value /= base;
    } while (value != 0 && count < static_cast<int>(sizeof digits));
    if (count < 2) digits[count++] = '0';
    while (count > 0)
        out.Put(digits[--count]);
}

// Three values between a prefix, ", " separators and a closing parenthesis, as in
// "RGB(%02x, %02x, %02x)".
void PutTriple(TextWriter& out, const char* prefix, unsigned a, unsigned b, unsigned c,
               unsigned base)
{
    out.Puts(prefix);
    PutNumber(out, a, base, false);
    out.Puts(", ");
    PutNumber(out, b, base, false);
    out.Puts(", ");
    PutNumber(out, c, base, false);
    out.Put(')');
}

} // namespace

void FormatColorText(char* text, COLORREF colour, int format)
{
    const unsigned red = colour & 0xFF;
    const unsigned green = (colour >> 8) & 0xFF;
    const unsigned blue = (colour >> 16) & 0xFF;

    TextWriter out{text, 0};
    if (format == RgbHex) {
        PutTriple(out, "RGB(", red, green, blue, 16);
    } else if (format == RgbHash) {
        out.Put('#');
        PutNumber(out, red, 16, true);
        PutNumber(out, green, 16, true);
        PutNumber(out, blue, 16, true);
    } else {
        // RgbDecimal, and every value that names no form of its own.
        PutTriple(out, "RGB(", red, green, blue, 10);
    }
    out.Finish();
}

#ifndef COLORTEXT_RGB_ONLY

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
    TextWriter out{text, 0};
    PutTriple(out, "HLS(", h, l, s, 10);
    out.Finish();
}

#endif
