// Pixel sources in text form, and their encoding as .ico and .cur files (build-time tool).
//
// A source is a few header lines, then the pixel rows, top row first:
//
//   # a comment
//   size 16 16           width and height, required
//   hotspot 6 0          cursors only: the hot spot, column and row from the top left
//   K = 0 0 0            a pixel character and its colour as red, green, blue
//   . = transparent      a pixel character that lets the background through
//   pixels               the rows follow: exactly height lines of width characters
//   ....KKKK........
//
// Blank lines and lines starting with '#' are skipped anywhere; trailing blanks of a row are
// ignored. A pixel character is any printable character except blank and '#'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iconfile {

struct Colour {
    std::uint8_t r, g, b;
};

inline bool operator==(Colour a, Colour b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// One pixel character of a source and what it stands for.
struct PaletteEntry {
    char symbol;
    bool transparent;
    Colour colour;  // black when transparent
};

struct PixelSource {
    int width = 0;
    int height = 0;
    bool hasHotspot = false;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<PaletteEntry> palette;
    // Index into palette for each pixel, row by row from the top.
    std::vector<int> pixels;

    const PaletteEntry& At(int x, int y) const { return palette[pixels[y * width + x]]; }
};

// The 16 colours of a 4-bit icon, in the order of the standard VGA palette. Index 0 is black,
// so the colour bits of a transparent pixel (0) leave the screen as it is.
extern const Colour kVgaPalette[16];

constexpr int kIconSize = 16;
constexpr int kCursorSize = 32;

// Reads a source. On failure returns false and sets error to "line N: what is wrong".
bool ParseSource(const std::string& text, PixelSource& source, std::string& error);

// A 16 x 16 icon, 4 bits per pixel, every colour of the source one of kVgaPalette.
bool EncodeIco(const PixelSource& source, std::vector<std::uint8_t>& file, std::string& error);

// A 32 x 32 monochrome cursor: colours black and white only, the hot spot declared.
bool EncodeCur(const PixelSource& source, std::vector<std::uint8_t>& file, std::string& error);

}  // namespace iconfile
