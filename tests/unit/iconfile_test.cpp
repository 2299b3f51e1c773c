// The pixel-source parser and the .ico and .cur encoders, on small fixtures and the real sources.
#include "tools/iconfile.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using iconfile::PixelSource;

namespace {

// Checks the path from a pixel-source text to the bytes of an icon or cursor file. Source builds a
// small text, ParseSource turns it into a PixelSource, and EncodeIco or EncodeCur writes the file,
// whose fields the tests read at fixed offsets through U16 and U32. Other tests feed malformed
// texts to the parser, and well-formed ones to the encoders that the formats cannot hold, and look
// for part of the error message. The last tests load the picker's own sources from disk and check
// their shapes and hot spot.
unsigned U16(const std::vector<std::uint8_t>& f, std::size_t at)
{
    return f[at] | f[at + 1] << 8;
}

std::uint32_t U32(const std::vector<std::uint8_t>& f, std::size_t at)
{
    return U16(f, at) | static_cast<std::uint32_t>(U16(f, at + 2)) << 16;
}

// A source of the given size, all '.', with a few pixels set; rows listed top first.
std::string Source(const std::string& header, int w, int h,
                   const std::vector<std::pair<std::pair<int, int>, char>>& set)
{
    std::vector<std::string> rows(h, std::string(w, '.'));
    // Each entry is ((x, y), character), so first.second picks the row and first.first the column.
    // Both must lie inside the given size, as neither is checked here.
    for (const auto& p : set)
        rows[p.first.second][p.first.first] = p.second;
    // The header goes after the size line because the parser wants the size first; a hotspot, for
    // one, is measured against it.
    std::string text =
        "size " + std::to_string(w) + " " + std::to_string(h) + "\n" + header + "pixels\n";
    for (const std::string& r : rows)
        text += r + "\n";
    return text;
}

const char kIconPalette[] = "# fixture\n"
                            ". = transparent\n"
                            "K = 0 0 0\n"
                            "R = 255 0 0\n"
                            "W = 255 255 255\n"
                            "s = 192 192 192\n";

// Offsets in a one-image file: directory 6, entry 16, bitmap header 40.
constexpr std::size_t kEntry = 6;
// The directory's 6 bytes and one 16-byte entry come first, so the bitmap header starts at 22.
constexpr std::size_t kHeader = 22;

// Failures are recorded with EXPECT because ASSERT can only be used in a function returning void.
// The file comes back even after a failure, so the header tests assert its size before they index
// into it.
std::vector<std::uint8_t> MustEncodeIco(const std::string& text)
{
    PixelSource source;
    std::string error;
    EXPECT_TRUE(iconfile::ParseSource(text, source, error)) << error;
    std::vector<std::uint8_t> file;
    EXPECT_TRUE(iconfile::EncodeIco(source, file, error)) << error;
    return file;
}

std::vector<std::uint8_t> MustEncodeCur(const std::string& text)
{
    PixelSource source;
    std::string error;
    EXPECT_TRUE(iconfile::ParseSource(text, source, error)) << error;
    std::vector<std::uint8_t> file;
    EXPECT_TRUE(iconfile::EncodeCur(source, file, error)) << error;
    return file;
}

TEST(IcoEncoding, HeadersDescribeOne16x16SixteenColourImage)
{
    std::vector<std::uint8_t> f = MustEncodeIco(Source(kIconPalette, 16, 16, {}));
    // After the two headers come 16 palette entries of 4 bytes, 16 colour rows of 8 bytes (two
    // pixels to a byte) and 16 mask rows of 4 bytes: 22 + 40 + 64 + 128 + 64 = 318.
    ASSERT_EQ(f.size(), 22u + 40 + 64 + 16 * 8 + 16 * 4);

    EXPECT_EQ(U16(f, 0), 0u);
    EXPECT_EQ(U16(f, 2), 1u) << "type 1 is an icon";
    EXPECT_EQ(U16(f, 4), 1u) << "image count";
    EXPECT_EQ(f[kEntry + 0], 16) << "width";
    EXPECT_EQ(f[kEntry + 1], 16) << "height";
    EXPECT_EQ(f[kEntry + 2], 16) << "colour count";
    EXPECT_EQ(U16(f, kEntry + 4), 1u) << "planes";
    EXPECT_EQ(U16(f, kEntry + 6), 4u) << "bits per pixel";
    EXPECT_EQ(U32(f, kEntry + 12), 22u) << "image offset";
    EXPECT_EQ(U32(f, kEntry + 8), f.size() - 22) << "bytes in resource";

    EXPECT_EQ(U32(f, kHeader + 0), 40u);
    EXPECT_EQ(U32(f, kHeader + 4), 16u);
    EXPECT_EQ(U32(f, kHeader + 8), 32u) << "height counts colour bits and mask";
    EXPECT_EQ(U16(f, kHeader + 14), 4u);
    EXPECT_EQ(U32(f, kHeader + 16), 0u) << "BI_RGB";

    // Palette entries are blue, green, red, 0: red is entry 9, white 15.
    const std::size_t palette = kHeader + 40;
    EXPECT_EQ(U32(f, palette + 0 * 4), 0x00000000u);
    // Red is stored as 00 00 FF 00 and read lowest byte first, which gives 0x00FF0000. With red
    // and blue exchanged the value would be 0x000000FF.
    EXPECT_EQ(U32(f, palette + 9 * 4), 0x00FF0000u);
    EXPECT_EQ(U32(f, palette + 15 * 4), 0x00FFFFFFu);
}

TEST(IcoEncoding, PixelsLandBottomUpWithTheirMaskBits)
{
    // Red at the top left, white at the bottom right, silver at (3, 1), black at (0, 15);
    // everything else transparent.
    std::vector<std::uint8_t> f = MustEncodeIco(Source(
        kIconPalette, 16, 16, {{{0, 0}, 'R'}, {{15, 15}, 'W'}, {{3, 1}, 's'}, {{0, 15}, 'K'}}));
    // The colour rows start at 22 + 40 + 64 = 126 and the mask rows at 126 + 128 = 254.
    const std::size_t xorBits = kHeader + 40 + 64;
    const std::size_t andBits = xorBits + 16 * 8;
    // Rows are stored bottom first: image row 15 is at 126 and row 0 at 126 + 15 * 8 = 246.
    auto xorRow = [&](int y) { return xorBits + (15 - y) * 8; };
    auto andRow = [&](int y) { return andBits + (15 - y) * 4; };

    EXPECT_EQ(f[xorRow(0)], 0x90) << "red (9) in the high nibble of the last stored row";
    EXPECT_EQ(f[xorRow(15) + 7], 0x0F) << "white (15) in the low nibble of the first stored row";
    // Two pixels share a byte with the left one in the high nibble, so x = 3 is the low nibble of
    // byte 3 / 2 = 1. Its neighbour at x = 2 is transparent and leaves the high nibble 0.
    EXPECT_EQ(f[xorRow(1) + 1], 0x07) << "silver (7) is the right pixel of byte 1";
    EXPECT_EQ(f[xorRow(15)], 0x00) << "black is colour 0 like transparent";

    // The leftmost pixel is the highest mask bit and a clear bit means opaque, so x = 0 gives
    // 0x7F. In the same way x = 15 gives 0xFE in byte 1, and x = 3 clears 0x10 and gives 0xEF.
    EXPECT_EQ(f[andRow(0)], 0x7F) << "only the red pixel of the top row is opaque";
    EXPECT_EQ(f[andRow(0) + 1], 0xFF);
    EXPECT_EQ(f[andRow(15)], 0x7F) << "black is opaque: mask 0";
    EXPECT_EQ(f[andRow(15) + 1], 0xFE);
    EXPECT_EQ(f[andRow(1)], 0xEF);
    EXPECT_EQ(f[andRow(7)], 0xFF) << "transparent row";
    // Sixteen mask bits fill two bytes, but bitmap rows are padded to a multiple of four, so bytes
    // 2 and 3 belong to no pixel.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(f[andRow(y) + 2], 0) << "row padding, row " << y;
        EXPECT_EQ(f[andRow(y) + 3], 0) << "row padding, row " << y;
    }
}

const char kCursorPalette[] = "hotspot 6 0\n. = transparent\nK = 0 0 0\nW = 255 255 255\n";

TEST(CurEncoding, HeadersCarryTheHotspot)
{
    std::vector<std::uint8_t> f = MustEncodeCur(Source(kCursorPalette, 32, 32, {{{6, 0}, 'W'}}));
    // The palette has two entries, and a row of 32 pixels at one bit each is exactly 4 bytes, so
    // nothing is padded: 22 + 40 + 8 + 128 + 128 = 326.
    ASSERT_EQ(f.size(), 22u + 40 + 8 + 32 * 4 + 32 * 4);

    EXPECT_EQ(U16(f, 2), 2u) << "type 2 is a cursor";
    EXPECT_EQ(U16(f, 4), 1u);
    EXPECT_EQ(f[kEntry + 0], 32);
    EXPECT_EQ(f[kEntry + 1], 32);
    EXPECT_EQ(f[kEntry + 2], 2) << "colour count";
    // A cursor's directory entry holds the hot spot in the two words where an icon's has planes
    // and bits per pixel; the bitmap header below still carries those.
    EXPECT_EQ(U16(f, kEntry + 4), 6u) << "hot spot x";
    EXPECT_EQ(U16(f, kEntry + 6), 0u) << "hot spot y";
    EXPECT_EQ(U32(f, kEntry + 12), 22u);
    EXPECT_EQ(U32(f, kEntry + 8), f.size() - 22);

    EXPECT_EQ(U32(f, kHeader + 4), 32u);
    EXPECT_EQ(U32(f, kHeader + 8), 64u);
    EXPECT_EQ(U16(f, kHeader + 12), 1u) << "planes";
    EXPECT_EQ(U16(f, kHeader + 14), 1u) << "bits per pixel";
    EXPECT_EQ(U32(f, kHeader + 40), 0x00000000u) << "colour 0 black";
    EXPECT_EQ(U32(f, kHeader + 44), 0x00FFFFFFu) << "colour 1 white";
}

TEST(CurEncoding, WhiteBlackAndTransparentMasks)
{
    // White at (6, 0), black at (7, 0) and at (31, 31), the rest transparent.
    std::vector<std::uint8_t> f = MustEncodeCur(
        Source(kCursorPalette, 32, 32, {{{6, 0}, 'W'}, {{7, 0}, 'K'}, {{31, 31}, 'K'}}));
    const std::size_t xorBits = kHeader + 40 + 8;
    const std::size_t andBits = xorBits + 32 * 4;
    auto xorRow = [&](int y) { return xorBits + (31 - y) * 4; };
    auto andRow = [&](int y) { return andBits + (31 - y) * 4; };

    // Pixel 6 is bit 0x80 >> 6 = 0x02. In the mask, pixels 6 and 7 clear 0x02 and 0x01, which
    // leaves 0xFC.
    EXPECT_EQ(f[xorRow(0)], 0x02) << "white: colour bit 1";
    EXPECT_EQ(f[andRow(0)], 0xFC) << "white and black: mask 0, transparent: mask 1";
    EXPECT_EQ(f[andRow(0) + 1], 0xFF);
    // Black and transparent have the same colour bit, so only the mask tells them apart. Pixel 31
    // is the lowest bit of byte 3, hence 0xFE there.
    EXPECT_EQ(f[xorRow(31) + 3], 0x00) << "black: colour bit 0";
    EXPECT_EQ(f[andRow(31) + 3], 0xFE);
    EXPECT_EQ(f[xorRow(15)], 0x00) << "transparent: colour bit 0";
    EXPECT_EQ(f[andRow(15)], 0xFF);
}

TEST(ParseSource, ReadsHeaderPaletteAndRows)
{
    PixelSource s;
    std::string error;
    // The text mixes what the parser has to tolerate: CR LF line ends, a comment before the size,
    // spaces after a row, and a blank line and a comment between two rows. None of these may count
    // as a row or a pixel.
    ASSERT_TRUE(iconfile::ParseSource("# c\r\nsize 3 2\r\nhotspot 2 1\r\n. = transparent\r\n"
                                      "x = 1 2 3\r\npixels\r\n.x.  \r\n\r\n# between\r\nxx.\r\n",
                                      s, error))
        << error;
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    EXPECT_TRUE(s.hasHotspot);
    EXPECT_EQ(s.hotspotX, 2);
    EXPECT_EQ(s.hotspotY, 1);
    EXPECT_TRUE(s.At(0, 0).transparent);
    EXPECT_EQ(s.At(1, 0).symbol, 'x');
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_TRUE((s.At(1, 0).colour == iconfile::Colour{1, 2, 3}));
    EXPECT_EQ(s.At(0, 1).symbol, 'x');
    EXPECT_TRUE(s.At(2, 1).transparent);
}

struct BadSource {
    const char* name;
    const char* text;
    const char* message;  // part of the error
};

const BadSource kBadSources[] = {
    {"short row", "size 3 2\n. = transparent\npixels\n...\n..\n", "line 5: row has 2 pixels"},
    {"long row", "size 3 2\n. = transparent\npixels\n....\n...\n", "line 4: row has 4 pixels"},
    {"unknown character", "size 3 2\n. = transparent\npixels\n...\n.x.\n",
     "line 5: unknown pixel character 'x' in column 1"},
    {"too few rows", "size 3 2\n. = transparent\npixels\n...\n", "expected 2 rows, found 1"},
    {"too many rows", "size 3 2\n. = transparent\npixels\n...\n...\n...\n",
     "line 6: more than 2 rows"},
    {"no pixels line", "size 3 2\n. = transparent\n", "no \"pixels\" line"},
    {"no size", ". = transparent\npixels\n...\n", "\"size\" must come before"},
    {"zero size", "size 0 2\n", "line 1: expected \"size WIDTH HEIGHT\""},
    {"colour out of range", "size 1 1\nx = 0 256 0\npixels\nx\n", "line 2: expected \"x = RED"},
    {"defined twice", "size 1 1\nx = 0 0 0\nx = transparent\npixels\nx\n", "defined twice"},
    {"'#' starts a comment", "size 1 1\n# = 0 0 0\n. = 1 1 1\nfoo\n", "line 4: unknown line"},
    {"hotspot outside", "size 2 2\nhotspot 2 0\n. = transparent\npixels\n..\n..\n",
     "hotspot 2 0 lies outside"},
    {"words after pixels", "size 1 1\n. = transparent\npixels .\n.\n", "nothing may follow"},
};

TEST(ParseSource, RejectsMalformedSources)
{
    for (const BadSource& c : kBadSources) {
        PixelSource s;
        std::string error;
        EXPECT_FALSE(iconfile::ParseSource(c.text, s, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.name << ": expected \"" << c.message << "\" in \"" << error << "\"";
    }
}

TEST(Encoding, RejectsSourcesTheFormatCannotHold)
{
    struct Case {
        const char* name;
        std::string text;
        bool cursor;
        const char* message;
    };
    // The orange and the grey are only defined in the palette and no pixel uses them, so these
    // rows require the encoders to check the palette itself and not just the colours drawn.
    const Case cases[] = {
        {"icon of the wrong size", Source(kIconPalette, 16, 15, {}), false, "16 x 15"},
        {"icon colour outside the palette", Source("o = 255 128 0\n. = transparent\n", 16, 16, {}),
         false, "255 128 0 of 'o' is not one of the 16"},
        {"icon with a hotspot", Source("hotspot 1 1\n. = transparent\n", 16, 16, {}), false,
         "no hotspot"},
        {"cursor of the wrong size", Source(kCursorPalette, 16, 16, {}), true, "32 x 32"},
        {"grey in a cursor", Source("hotspot 0 0\ng = 128 128 128\n. = transparent\n", 32, 32, {}),
         true, "neither black nor white"},
        {"cursor without hotspot", Source(". = transparent\n", 32, 32, {}), true, "hotspot"},
    };
    for (const Case& c : cases) {
        PixelSource s;
        std::string error;
        // Each text has to parse first, so that the refusal below comes from the encoder and not
        // from the parser.
        ASSERT_TRUE(iconfile::ParseSource(c.text, s, error)) << c.name << ": " << error;
        std::vector<std::uint8_t> file;
        bool ok =
            c.cursor ? iconfile::EncodeCur(s, file, error) : iconfile::EncodeIco(s, file, error);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.name << ": expected \"" << c.message << "\" in \"" << error << "\"";
    }
}

// The real sources, found from this file's place in tests/unit/.
PixelSource ReadResource(const char* name)
{
    std::string root = __FILE__;
    // Removes the file name, then "unit", then "tests": "/src/tests/unit/iconfile_test.cpp"
    // becomes "/src". The path needs three separators, because erase throws std::out_of_range when
    // none is found.
    for (int i = 0; i < 3; ++i)
        root.erase(root.find_last_of("/\\"));
    std::string path = root + "/picker/res/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::ostringstream text;
    text << in.rdbuf();
    PixelSource source;
    std::string error;
    EXPECT_TRUE(iconfile::ParseSource(text.str(), source, error)) << path << ": " << error;
    return source;
}

TEST(RealSources, IconsEncodeAndThePausedOneIsTheSameShapeInBlack)
{
    PixelSource app = ReadResource("app.txt");
    PixelSource paused = ReadResource("paused.txt");
    std::vector<std::uint8_t> file;
    std::string error;
    EXPECT_TRUE(iconfile::EncodeIco(app, file, error)) << error;
    EXPECT_TRUE(iconfile::EncodeIco(paused, file, error)) << error;
    // The loops use the same coordinates in both images, so the sizes must agree before any pixel
    // is compared.
    ASSERT_EQ(paused.width, app.width);
    ASSERT_EQ(paused.height, app.height);

    const iconfile::Colour black{0, 0, 0};
    for (int y = 0; y < app.height; ++y) {
        for (int x = 0; x < app.width; ++x) {
            EXPECT_EQ(paused.At(x, y).transparent, app.At(x, y).transparent)
                << "shape differs at " << x << ", " << y;
            // The colour matters only where a pixel is opaque; the line above has already compared
            // the transparency.
            if (!paused.At(x, y).transparent) {
                EXPECT_TRUE(paused.At(x, y).colour == black) << "not black at " << x << ", " << y;
            }
        }
    }
}

TEST(RealSources, HandCursorHasItsHotspotOnTheFingertip)
{
    PixelSource hand = ReadResource("hand.txt");
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(iconfile::EncodeCur(hand, file, error)) << error;
    EXPECT_EQ(hand.hotspotX, 6);
    EXPECT_EQ(hand.hotspotY, 0);
    EXPECT_FALSE(hand.At(6, 0).transparent) << "the hot spot lies on the fingertip";
    for (int x = 0; x < hand.width; ++x) {
        // Columns 5 to 7 are the tip itself. Column 6 was checked above, and its two neighbours
        // may be either opaque or transparent.
        if (x < 5 || x > 7) {
            EXPECT_TRUE(hand.At(x, 0).transparent) << "top row beside the tip, x " << x;
        }
    }
}

}  // namespace
