// Parses the text pixel sources and writes them as Windows icon and cursor files.
#include "iconfile.h"

#include <sstream>
#include <utility>

namespace iconfile {

// Turns a text drawing into the bytes of a Windows icon or cursor file. ParseSource reads header
// lines into the size, hot spot and palette, then stores each pixel as an index into that palette.
// EncodeIco and EncodeCur check the parsed source against their format, then write headers, colour
// table, colour bits and mask in that order through shared helpers. The encoders look pixels up
// without range checks, so they need a source that ParseSource has accepted. Problems come back as
// false with a message.
const Colour kVgaPalette[16] = {
    {0, 0, 0},        // 0 black
    {128, 0, 0},      // 1 maroon
    {0, 128, 0},      // 2 green
    {128, 128, 0},    // 3 olive
    {0, 0, 128},      // 4 navy
    {128, 0, 128},    // 5 purple
    {0, 128, 128},    // 6 teal
    {192, 192, 192},  // 7 silver
    {128, 128, 128},  // 8 grey
    {255, 0, 0},      // 9 red
    {0, 255, 0},      // 10 lime
    {255, 255, 0},    // 11 yellow
    {0, 0, 255},      // 12 blue
    {255, 0, 255},    // 13 fuchsia
    {0, 255, 255},    // 14 aqua
    {255, 255, 255},  // 15 white
};

namespace {

constexpr int kMaxSide = 256;  // the largest side an icon directory entry can describe

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Digits only, no sign, within [0, limit].
bool ReadNumber(const std::string& word, int limit, int& value)
{
    // Four digits at most keep v within 9999, so the sum below cannot overflow. Leading zeros
    // count towards the length: "0255" is accepted, "00255" is not.
    if (word.empty() || word.size() > 4) return false;
    int v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > limit) return false;
    // Written only after the whole word has passed, so a rejected word leaves the caller's value
    // as it was.
    value = v;
    return true;
}

// The first character other than a space or tab decides, so an indented '#' also starts a comment.
// This applies among the pixel rows too, where a skipped line does not count as a row.
bool IsSkipped(const std::string& line)
{
    std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '#';
}

// Accepts codes 33 to 126. Blanks are excluded because trailing ones are trimmed from rows, and
// '#' because a row starting with it would be skipped as a comment. Bytes above 127 fail one of
// the comparisons whether char is signed or not.
bool IsPixelSymbol(char c)
{
    return c > ' ' && c < 127 && c != '#';
}

// Returns false so that a caller can store the message and give up in a single statement.
bool Fail(std::string& what, std::string text)
{
    what = std::move(text);
    return false;
}

std::string Quoted(char c)
{
    return std::string("'") + c + "'";
}

std::string Describe(Colour c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

// Returns the position that goes into PixelSource::pixels, or -1. Header parsing refuses a
// repeated symbol, so there is at most one match.
int FindSymbol(const PixelSource& source, char symbol)
{
    for (std::size_t i = 0; i < source.palette.size(); ++i)
        if (source.palette[i].symbol == symbol) return static_cast<int>(i);
    return -1;
}

// A header line: "size W H", "hotspot X Y", "C = R G B", "C = transparent".
bool ParseHeaderLine(const std::vector<std::string>& words, PixelSource& source, bool& sizeSeen,
                     std::string& what)
{
    const std::string& key = words[0];
    if (key == "size") {
        if (sizeSeen) return Fail(what, "size is given twice");
        // ReadNumber lets 0 through, so zero sides are tested separately.
        if (words.size() != 3 || !ReadNumber(words[1], kMaxSide, source.width) ||
            !ReadNumber(words[2], kMaxSide, source.height) || source.width == 0 ||
            source.height == 0)
            return Fail(what, "expected \"size WIDTH HEIGHT\" with sides from 1 to 256");
        sizeSeen = true;
        return true;
    }
    if (key == "hotspot") {
        if (source.hasHotspot) return Fail(what, "hotspot is given twice");
        // Only the general limit is checked here, because the size line may still follow.
        // ParseSource compares the hot spot with the real size at the end.
        if (words.size() != 3 || !ReadNumber(words[1], kMaxSide, source.hotspotX) ||
            !ReadNumber(words[2], kMaxSide, source.hotspotY))
            return Fail(what, "expected \"hotspot X Y\"");
        source.hasHotspot = true;
        return true;
    }
    // The equals sign must stand as a word of its own: "K = 0 0 0" matches, while "K=0 0 0" has
    // the key "K=0" and ends as an unknown line.
    if (key.size() == 1 && words.size() >= 2 && words[1] == "=") {
        char symbol = key[0];
        if (!IsPixelSymbol(symbol))
            return Fail(what, Quoted(symbol) + " cannot be a pixel character");
        if (FindSymbol(source, symbol) >= 0)
            return Fail(what, "pixel character " + Quoted(symbol) + " is defined twice");
        PaletteEntry entry{symbol, false, {0, 0, 0}};
        int r, g, b;
        if (words.size() == 3 && words[2] == "transparent") {
            entry.transparent = true;
        } else if (words.size() == 5 && ReadNumber(words[2], 255, r) &&
                   ReadNumber(words[3], 255, g) && ReadNumber(words[4], 255, b)) {
            entry.colour = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b)};
        } else {
            return Fail(what, "expected \"" + key + " = RED GREEN BLUE\" (0 to 255) or \"" + key +
                                  " = transparent\"");
        }
        source.palette.push_back(entry);
        return true;
    }
    return Fail(what, "unknown line \"" + key + "...\"");
}

bool ParseRow(std::string row, PixelSource& source, std::string& what)
{
    // Without trailing blanks, "KK..  " is a valid row of width 4. Leading blanks stay and count
    // as pixels. If nothing but blanks were found, npos + 1 would wrap to 0 and clear the row.
    std::size_t end = row.find_last_not_of(" \t");
    row.erase(end + 1);
    // Equal row lengths are what make y * width + x the right position in pixels.
    if (static_cast<int>(row.size()) != source.width)
        return Fail(what, "row has " + std::to_string(row.size()) + " pixels, expected " +
                              std::to_string(source.width));
    for (std::size_t x = 0; x < row.size(); ++x) {
        int index = FindSymbol(source, row[x]);
        if (index < 0)
            return Fail(what, "unknown pixel character " + Quoted(row[x]) + " in column " +
                                  std::to_string(x));
        source.pixels.push_back(index);
    }
    return true;
}

// Low byte first, as these file formats require: 0x1234 becomes 34 12. Higher bits are dropped.
void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Rounds up to whole 32-bit units. A 16-pixel row takes 64 bits, or 8 bytes, at 4 bits per pixel;
// at 1 bit its 16 bits are padded to 4 bytes.
int RowBytes(int width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Filled by position in both encoders, so the field order must match their initialisers. The hot
// spot is read only when cursor is set.
struct Layout {
    int width, height, bitsPerPixel, paletteSize;
    bool cursor;
    int hotspotX, hotspotY;
};

// The directory, the entry and the bitmap header; then the caller appends the palette, the
// colour bits and the mask, in that order.
void PutHeaders(const Layout& l, std::vector<std::uint8_t>& out)
{
    // For the icon this gives 128 colour bytes and 64 mask bytes, so imageSize is 40 + 64 + 128 +
    // 64 = 296. The sum must agree with what the caller appends later, since it is written before
    // those bytes exist.
    const std::uint32_t xorSize = RowBytes(l.width, l.bitsPerPixel) * l.height;
    const std::uint32_t andSize = RowBytes(l.width, 1) * l.height;
    const std::uint32_t imageSize = 40 + 4 * l.paletteSize + xorSize + andSize;
    // The 6-byte directory plus one 16-byte entry: the bitmap header starts at offset 22.
    const std::uint32_t headersSize = 6 + 16;

    // A reserved zero, the type (1 for icons, 2 for cursors) and the number of images.
    Put16(out, 0);
    Put16(out, l.cursor ? 2 : 1);
    Put16(out, 1);

    out.push_back(static_cast<std::uint8_t>(l.width));  // 256 is written as 0
    out.push_back(static_cast<std::uint8_t>(l.height));
    out.push_back(static_cast<std::uint8_t>(l.paletteSize < 256 ? l.paletteSize : 0));
    out.push_back(0);
    // Icons give planes and bit count here; cursors give the hot spot in the same place.
    Put16(out, l.cursor ? l.hotspotX : 1);
    Put16(out, l.cursor ? l.hotspotY : l.bitsPerPixel);
    Put32(out, imageSize);
    Put32(out, headersSize);

    Put32(out, 40);
    Put32(out, l.width);
    Put32(out, 2 * l.height);  // the colour bits and the mask stacked
    Put16(out, 1);
    Put16(out, l.bitsPerPixel);
    Put32(out, 0);  // BI_RGB
    Put32(out, xorSize + andSize);
    // Resolution and colour counts stay zero; a zero colour count means the full table for the bit
    // depth, 16 or 2 entries here.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
}

// Bitmap rows run bottom-up, each padded to 4 bytes; the leftmost pixel is in the high bits.
template <typename Bits>
void PutBitmap(const PixelSource& source, int bitsPerPixel, Bits bits,
               std::vector<std::uint8_t>& out)
{
    const int rowBytes = RowBytes(source.width, bitsPerPixel);
    for (int y = source.height - 1; y >= 0; --y) {
        // Starts as zeros because pixels are merged in with OR, which also leaves the padding
        // zero.
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < source.width; ++x) {
            // At 4 bits per pixel, x = 3 gives bit 12, byte 1 and shift 0, the low half. At 1 bit,
            // x = 10 gives byte 1 and shift 5. The depth must divide 8 so that no pixel straddles
            // two bytes, and bits() must return a value that fits the depth.
            int bit = x * bitsPerPixel;
            int shift = 8 - bitsPerPixel - bit % 8;
            row[bit / 8] |= static_cast<std::uint8_t>(bits(source.At(x, y)) << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

bool CheckSize(const PixelSource& source, int side, const char* kind, std::string& error)
{
    if (source.width == side && source.height == side) return true;
    error = std::string(kind) + " must be " + std::to_string(side) + " x " + std::to_string(side) +
            ", the source is " + std::to_string(source.width) + " x " +
            std::to_string(source.height);
    return false;
}

}  // namespace

bool ParseSource(const std::string& text, PixelSource& source, std::string& error)
{
    // Clears any earlier result; otherwise palette entries and pixels would be appended to the old
    // ones.
    source = PixelSource();
    bool sizeSeen = false;
    bool inRows = false;
    int rows = 0;
    int lineNumber = 0;
    std::string what;

    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Skipped lines are counted too, so the number in a message matches the text as written.
        ++lineNumber;
        // With CRLF line ends getline can leave the '\r', which would count as one more pixel in a
        // row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsSkipped(line)) continue;

        bool ok = true;
        if (inRows) {
            // Tested before parsing, so a surplus row is reported as such whatever it contains.
            if (rows == source.height)
                ok = Fail(what, "more than " + std::to_string(source.height) + " rows");
            else
                ok = ParseRow(line, source, what);
            ++rows;
        } else {
            std::vector<std::string> words = Words(line);
            // Once this word is seen, later lines are read as rows only, so size and palette must
            // come first. ParseRow needs both.
            if (words[0] == "pixels") {
                if (words.size() != 1)
                    ok = Fail(what, "nothing may follow \"pixels\" on its line");
                else if (!sizeSeen)
                    ok = Fail(what, "\"size\" must come before \"pixels\"");
                inRows = true;
            } else {
                ok = ParseHeaderLine(words, source, sizeSeen, what);
            }
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        }
    }

    // These checks need the whole text. The hot spot counts from 0, so a width of 32 allows
    // columns 0 to 31.
    if (!inRows)
        what = "no \"pixels\" line";
    else if (rows != source.height)
        what = "expected " + std::to_string(source.height) + " rows, found " + std::to_string(rows);
    else if (source.hasHotspot &&
             (source.hotspotX >= source.width || source.hotspotY >= source.height))
        what = "hotspot " + std::to_string(source.hotspotX) + " " +
               std::to_string(source.hotspotY) + " lies outside the image";
    else
        return true;
    error = "end of source: " + what;
    return false;
}

bool EncodeIco(const PixelSource& source, std::vector<std::uint8_t>& file, std::string& error)
{
    // Every check comes before the first byte is written, so a failed call leaves the file empty.
    file.clear();
    if (!CheckSize(source, kIconSize, "an icon", error)) return false;
    if (source.hasHotspot) {
        error = "an icon has no hotspot";
        return false;
    }
    // Runs parallel to source.palette: vga[i] is the standard colour index of entry i. Entries
    // that no pixel uses are checked as well.
    std::vector<int> vga;
    for (const PaletteEntry& entry : source.palette) {
        int found = 0;  // transparent pixels take colour 0, black
        if (!entry.transparent) {
            found = -1;
            for (int i = 0; i < 16 && found < 0; ++i)
                if (kVgaPalette[i] == entry.colour) found = i;
        }
        if (found < 0) {
            error = "colour " + Describe(entry.colour) + " of " + Quoted(entry.symbol) +
                    " is not one of the 16 standard colours";
            return false;
        }
        vga.push_back(found);
    }

    PutHeaders({kIconSize, kIconSize, 4, 16, false, 0, 0}, file);
    for (const Colour& c : kVgaPalette) {
        // Bitmap colour tables store blue, green, red and a zero byte.
        file.push_back(c.b);
        file.push_back(c.g);
        file.push_back(c.r);
        file.push_back(0);
    }
    // Finds an entry's position from its address. This works only because At returns a reference
    // into source.palette and the entry is passed on by reference; a copy would give a meaningless
    // index.
    auto index = [&](const PaletteEntry& e) { return vga[&e - source.palette.data()]; };
    PutBitmap(source, 4, index, file);
    // The mask comes second: 1 lets the screen through, 0 replaces it with the colour.
    PutBitmap(
        source, 1, [](const PaletteEntry& e) { return e.transparent ? 1 : 0; }, file);
    return true;
}

bool EncodeCur(const PixelSource& source, std::vector<std::uint8_t>& file, std::string& error)
{
    file.clear();
    if (!CheckSize(source, kCursorSize, "a cursor", error)) return false;
    // The hot spot fills the two entry fields where an icon has planes and bit count, so a cursor
    // cannot go without it.
    if (!source.hasHotspot) {
        error = "a cursor needs a \"hotspot X Y\" line";
        return false;
    }
    const Colour black{0, 0, 0}, white{255, 255, 255};
    for (const PaletteEntry& entry : source.palette) {
        if (!entry.transparent && !(entry.colour == black) && !(entry.colour == white)) {
            error = "colour " + Describe(entry.colour) + " of " + Quoted(entry.symbol) +
                    " is neither black nor white, as a monochrome cursor needs";
            return false;
        }
    }

    PutHeaders({kCursorSize, kCursorSize, 1, 2, true, source.hotspotX, source.hotspotY}, file);
    // The two-colour table: index 0 is black, index 1 white. Low byte first, the second value
    // becomes FF FF FF 00.
    Put32(file, 0x00000000);
    Put32(file, 0x00FFFFFF);
    // Screen = (screen AND mask) XOR colour: white 1/0, black 0/0, transparent 0/1.
    PutBitmap(
        source, 1, [&](const PaletteEntry& e) { return !e.transparent && e.colour == white; },
        file);
    // Same mask rule as for icons. Transparent pixels got colour bit 0 above, so the XOR leaves
    // the screen unchanged instead of inverting it.
    PutBitmap(
        source, 1, [](const PaletteEntry& e) { return e.transparent ? 1 : 0; }, file);
    return true;
}

}  // namespace iconfile
