// Colour texts and the HLS conversion: worked cases of every form, and a sweep of all colours.
#include "common/colortext.h"
#include "nbmsg/hlstext.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

const unsigned char kGuard = 0xA5;
const int kBufferSize = 64;

// Formats into a guard-filled buffer and checks that the text is terminated within
// kColorTextMax bytes and that nothing after the terminator was written.
struct GuardedText {
    char buffer[kBufferSize];

    GuardedText() { std::memset(buffer, kGuard, sizeof buffer); }

    // Empty string when the check failed, so that the caller's comparison fails too.
    const char* Checked()
    {
        const void* end = std::memchr(buffer, '\0', kColorTextMax);
        if (end == nullptr) {
            ADD_FAILURE() << "no terminator within " << kColorTextMax << " bytes";
            return "";
        }
        for (int i = static_cast<int>(static_cast<const char*>(end) - buffer) + 1; i < kBufferSize;
             ++i) {
            if (static_cast<unsigned char>(buffer[i]) != kGuard) {
                ADD_FAILURE() << "byte " << i << " beyond the terminator was written";
                return "";
            }
        }
        return buffer;
    }
};

std::string Rgb(COLORREF colour, int format)
{
    GuardedText t;
    FormatColorText(t.buffer, colour, format);
    return t.Checked();
}

std::string Text(COLORREF colour, int format, BOOL hls)
{
    GuardedText t;
    FormatColorText(t.buffer, colour, format, hls);
    return t.Checked();
}

struct TextCase {
    COLORREF colour;
    const char* hex;
    const char* decimal;
    const char* hash;
    const char* hls;
};

const TextCase kTextCases[] = {
    {RGB(0, 0, 0), "RGB(00, 00, 00)", "RGB(00, 00, 00)", "#000000", "HLS(160, 00, 00)"},
    {RGB(255, 255, 255), "RGB(ff, ff, ff)", "RGB(255, 255, 255)", "#FFFFFF", "HLS(160, 240, 00)"},
    {RGB(128, 128, 128), "RGB(80, 80, 80)", "RGB(128, 128, 128)", "#808080", "HLS(160, 120, 00)"},
    {RGB(255, 0, 0), "RGB(ff, 00, 00)", "RGB(255, 00, 00)", "#FF0000", "HLS(00, 120, 240)"},
    {RGB(0, 255, 0), "RGB(00, ff, 00)", "RGB(00, 255, 00)", "#00FF00", "HLS(80, 120, 240)"},
    {RGB(0, 0, 255), "RGB(00, 00, ff)", "RGB(00, 00, 255)", "#0000FF", "HLS(160, 120, 240)"},
    {RGB(255, 0, 255), "RGB(ff, 00, ff)", "RGB(255, 00, 255)", "#FF00FF", "HLS(200, 120, 240)"},
    {RGB(153, 102, 51), "RGB(99, 66, 33)", "RGB(153, 102, 51)", "#996633", "HLS(20, 96, 120)"},
    {RGB(15, 10, 5), "RGB(0f, 0a, 05)", "RGB(15, 10, 05)", "#0F0A05", "HLS(20, 09, 120)"},
    {RGB(224, 255, 255), "RGB(e0, ff, ff)", "RGB(224, 255, 255)", "#E0FFFF", "HLS(120, 225, 240)"},
    // A grey of any level.
    {RGB(192, 192, 192), "RGB(c0, c0, c0)", "RGB(192, 192, 192)", "#C0C0C0", "HLS(160, 181, 00)"},
    // The top byte is ignored.
    {0x01FF00FE, "RGB(fe, 00, ff)", "RGB(254, 00, 255)", "#FE00FF", "HLS(200, 120, 240)"},
    {0xFFFF00FE, "RGB(fe, 00, ff)", "RGB(254, 00, 255)", "#FE00FF", "HLS(200, 120, 240)"},
    // The saturation's denominator switches between lightness 120 and 121.
    {RGB(200, 56, 56), "RGB(c8, 38, 38)", "RGB(200, 56, 56)", "#C83838", "HLS(00, 120, 135)"},
    {RGB(200, 57, 57), "RGB(c8, 39, 39)", "RGB(200, 57, 57)", "#C83939", "HLS(00, 121, 136)"},
    // A negative hue is brought into range.
    {RGB(255, 0, 10), "RGB(ff, 00, 0a)", "RGB(255, 00, 10)", "#FF000A", "HLS(238, 120, 240)"},
    // Red's rule wins when red and green share the maximum.
    {RGB(255, 255, 0), "RGB(ff, ff, 00)", "RGB(255, 255, 00)", "#FFFF00", "HLS(40, 120, 240)"},
    // A near-grey keeps a small saturation.
    {RGB(128, 127, 127), "RGB(80, 7f, 7f)", "RGB(128, 127, 127)", "#807F7F", "HLS(00, 120, 01)"},
    // Green's rule wins over blue's; hex letters above 9 in every position.
    {RGB(10, 171, 171), "RGB(0a, ab, ab)", "RGB(10, 171, 171)", "#0AABAB", "HLS(120, 85, 213)"},
    // Rounded distances under green's and blue's rules.
    {RGB(30, 200, 90), "RGB(1e, c8, 5a)", "RGB(30, 200, 90)", "#1EC85A", "HLS(94, 108, 177)"},
    {RGB(50, 100, 200), "RGB(32, 64, c8)", "RGB(50, 100, 200)", "#3264C8", "HLS(147, 118, 144)"},
    {RGB(120, 60, 200), "RGB(78, 3c, c8)", "RGB(120, 60, 200)", "#783CC8", "HLS(177, 122, 134)"},
};

// Values other than 0 and 2 name no form of their own and give the decimal form.
const int kDecimalFormats[] = {RgbDecimal, 3, -1, 7, 256, INT_MIN, INT_MAX};
const int kAnyFormats[] = {RgbHex, RgbDecimal, RgbHash, 3, -1, INT_MIN, INT_MAX};
const BOOL kHlsFlags[] = {TRUE, 2, -1};

TEST(ColorText, FormsOfTheWorkedCases)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(testing::Message() << "colour 0x" << std::hex << c.colour);
        EXPECT_EQ(c.hex, Rgb(c.colour, RgbHex));
        EXPECT_EQ(c.hash, Rgb(c.colour, RgbHash));
        for (int format : kDecimalFormats)
            EXPECT_EQ(c.decimal, Rgb(c.colour, format)) << format;

        // The four-argument form writes the same RGB texts with the flag clear...
        EXPECT_EQ(c.hex, Text(c.colour, RgbHex, FALSE));
        EXPECT_EQ(c.hash, Text(c.colour, RgbHash, FALSE));
        for (int format : kDecimalFormats)
            EXPECT_EQ(c.decimal, Text(c.colour, format, FALSE)) << format;
        // ...and with the flag set the HLS text, whatever the format.
        for (BOOL hls : kHlsFlags)
            for (int format : kAnyFormats)
                EXPECT_EQ(c.hls, Text(c.colour, format, hls)) << format << ", flag " << hls;
    }
}

// The directives against the C library's own, for every value in every position and for
// a spread of colours.
TEST(ColorText, TextsMatchThePrintfDirectives)
{
    auto check = [](COLORREF c) {
        const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        WORD h, l, s;
        RgbToHls(c, &h, &l, &s);
        char want[kBufferSize];
        std::snprintf(want, sizeof want, "RGB(%02x, %02x, %02x)", r, g, b);
        EXPECT_EQ(want, Rgb(c, RgbHex));
        std::snprintf(want, sizeof want, "RGB(%02d, %02d, %02d)", r, g, b);
        EXPECT_EQ(want, Rgb(c, RgbDecimal));
        std::snprintf(want, sizeof want, "#%02X%02X%02X", r, g, b);
        EXPECT_EQ(want, Rgb(c, RgbHash));
        std::snprintf(want, sizeof want, "HLS(%02d, %02d, %02d)", h, l, s);
        EXPECT_EQ(want, Text(c, RgbHex, TRUE));
    };
    for (unsigned v = 0; v < 256; ++v)
        check(RGB(v, v ^ 0x55, 255 - v));
    for (COLORREF c = 0; c < 0x1000000; c += 4099)
        check(c);
}

TEST(ColorText, RgbToHlsWritesItsThreeOutputs)
{
    WORD out[5] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
    RgbToHls(RGB(153, 102, 51), &out[1], &out[2], &out[3]);
    EXPECT_EQ(0xBEEF, out[0]);
    EXPECT_EQ(20, out[1]);
    EXPECT_EQ(96, out[2]);
    EXPECT_EQ(120, out[3]);
    EXPECT_EQ(0xBEEF, out[4]);
}

int Digits(unsigned v)
{
    return v >= 100 ? 3 : 2;
}

// Every colour: the ranges of the scale, the grey rule, the hue sector of the largest
// component, lightness and saturation independent of the order of the components, the top
// byte ignored, and every HLS text of the length its values give and inside its buffer.
TEST(ColorText, SweepOfAllColours)
{
    for (COLORREF c = 0; c < 0x1000000; ++c) {
        const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
        WORD h, l, s;
        RgbToHls(c, &h, &l, &s);

        bool ok = h <= 239 && l <= 240 && s <= 240;
        if (r == g && g == b) {
            ok = ok && h == 160 && s == 0;
        } else {
            ok = ok && s >= 1;
            if (r >= g && r >= b)
                ok = ok && (h <= 40 || h >= 200);
            else if (g >= b)
                ok = ok && h >= 40 && h <= 120;
            else
                ok = ok && h >= 120 && h <= 200;
        }

        // Components rotated (b, r, g) and the top byte set to a value that varies.
        const COLORREF rotated = RGB(b, r, g) | ((c * 2654435761u) & 0xFF000000u);
        WORD h2, l2, s2;
        RgbToHls(rotated, &h2, &l2, &s2);
        ok = ok && l2 == l && s2 == s;
        WORD h3, l3, s3;
        RgbToHls(c | ((c * 40503u) << 24), &h3, &l3, &s3);
        ok = ok && h3 == h && l3 == l && s3 == s;

        char text[kColorTextMax + 1];
        text[kColorTextMax] = static_cast<char>(kGuard);
        FormatColorText(text, c, RgbHex, TRUE);
        const size_t expected = 9 + Digits(h) + Digits(l) + Digits(s);
        ok = ok && static_cast<unsigned char>(text[kColorTextMax]) == kGuard &&
             std::memchr(text, '\0', kColorTextMax) == text + expected;

        if (!ok) {
            FAIL() << "colour 0x" << std::hex << c << std::dec << ": H " << h << " L " << l << " S "
                   << s << ", rotated L " << l2 << " S " << s2 << ", with top byte H " << h3
                   << " L " << l3 << " S " << s3;
        }
    }
}

}  // namespace
