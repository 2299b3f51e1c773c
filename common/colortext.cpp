// Colour texts in the three RGB forms, and the triple shape they share with the HLS text.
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

}  // namespace

void FormatTriple(char* text, const char* prefix, unsigned a, unsigned b, unsigned c, unsigned base)
{
    TextWriter out{text, 0};
    PutTriple(out, prefix, a, b, c, base);
    out.Finish();
}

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
