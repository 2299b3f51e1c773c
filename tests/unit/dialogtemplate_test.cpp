// A dialog template copied so that the dialog manager makes the dialog hidden.
#include "nbmsg/dialogtemplate.h"

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds dialog templates as raw bytes, in the classic and the extended layout, and runs
// CopyHiddenTemplate over them. Classic and Extended fill a vector with 0x5A and set the leading
// fields, mostly through PutDword. One test reads the copied style back with GetDword and compares
// the copy with its input; the other gives templates that must be refused and checks that the
// output keeps its fill.
typedef std::vector<unsigned char> Bytes;

void PutDword(Bytes* bytes, size_t at, unsigned long value)
{
    // Lowest byte first, the order of a DWORD in a template: 0x10C800C0 becomes C0 00 C8 10.
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned long GetDword(const unsigned char* bytes, size_t at)
{
    unsigned long value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// A classic template: style, extended style, count, x, y, cx, cy, then a tail of names.
Bytes Classic(unsigned long style, size_t size = 24)
{
    Bytes bytes(size, 0x5A);
    PutDword(&bytes, 0, style);
    PutDword(&bytes, 4, 0x80);
    return bytes;
}

// An extended one: version 1, signature 0xFFFF, help id, extended style, style, ...
Bytes Extended(unsigned long style, size_t size = 32)
{
    Bytes bytes(size, 0x5A);
    bytes[0] = 1, bytes[1] = 0, bytes[2] = 0xFF, bytes[3] = 0xFF;
    PutDword(&bytes, 4, 0x11223344);
    PutDword(&bytes, 8, 0x80);
    PutDword(&bytes, 12, style);
    return bytes;
}

const unsigned long kMagnifierStyle = 0x90800240;  // WS_POPUP | WS_VISIBLE | WS_BORDER | ...
const unsigned long kVisible = 0x10000000;

TEST(DialogTemplate, ClearsOnlyTheVisibleBitOfTheStyle)
{
    struct Case {
        const char* name;
        Bytes in;
        size_t styleAt;
        unsigned long style;
    };
    // The shortest sizes end right after the four coordinates: 4 + 4 + 2 + 8 = 18 bytes classic, 2
    // + 2 + 4 + 4 + 4 + 2 + 8 = 26 extended. With every style bit set, the second word is 0xFFFF
    // as in an extended template, but the first is not 1, so it must still count as classic.
    const Case cases[] = {
        {"extended, visible", Extended(kMagnifierStyle), 12, kMagnifierStyle & ~kVisible},
        {"extended, already hidden", Extended(0x80C800C0), 12, 0x80C800C0},
        {"classic, visible", Classic(0x10C800C0), 0, 0x00C800C0},
        {"classic, every bit set", Classic(0xFFFFFFFF), 0, 0xFFFFFFFF & ~kVisible},
        {"extended at its shortest", Extended(kMagnifierStyle, 26), 12,
         kMagnifierStyle & ~kVisible},
        {"classic at its shortest", Classic(kVisible, 18), 0, 0},
    };
    for (const Case& c : cases) {
        unsigned char out[64];
        ASSERT_TRUE(CopyHiddenTemplate(out, sizeof(out), c.in.data(), c.in.size())) << c.name;
        EXPECT_EQ(c.style, GetDword(out, c.styleAt)) << c.name;
        // Everything else as it was: the extended style, the controls, the names.
        Bytes expected = c.in;
        PutDword(&expected, c.styleAt, c.style);
        EXPECT_EQ(0, memcmp(out, expected.data(), expected.size())) << c.name;
    }
}

TEST(DialogTemplate, RefusesWhatCannotHoldOrFitAStyle)
{
    struct Case {
        const char* name;
        Bytes in;
        size_t room;
    };
    // Each size misses its limit by one byte: 17 of 18, 25 of 26, and 40 bytes for a room of 39.
    const Case cases[] = {
        {"empty", Bytes(), 64},
        {"classic cut short", Classic(kVisible, 17), 64},
        {"extended cut short", Extended(kMagnifierStyle, 25), 64},
        {"larger than the room", Extended(kMagnifierStyle, 40), 39},
    };
    for (const Case& c : cases) {
        unsigned char out[64];
        memset(out, 0xEE, sizeof(out));
        EXPECT_FALSE(CopyHiddenTemplate(out, c.room, c.in.data(), c.in.size())) << c.name;
        EXPECT_EQ(0xEE, out[0]) << c.name << ": nothing copied";
    }
}

}  // namespace
