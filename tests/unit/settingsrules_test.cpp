// Settings store rules: name copies into their slots, the INI path beside the program and stored
// bytes.
#include "picker/settingsrules.h"
#include "common/names.h"
#include "common/textcopy.h"
#include "picker/settings.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Pins the names under which settings are stored, then checks three helpers by example: the
// bounded copy into a fixed slot, the INI path made from the module path, and the assembly of
// stored bytes into an int. Where a stray write matters, the buffer is filled with this marker
// before the call, and a byte behind the allowed size must still hold it afterwards. The tests
// share no changing state, so they can run in any order.
const char kMarker = 'X';

// Stored files and other programs know these names: spelled out here, so that an edit of
// the headers cannot change them unnoticed.
TEST(StoredNames, AreTheOnesAlreadyInUse)
{
    const struct {
        const char* named;
        const char* expected;
    } names[] = {
        {SETTINGS_COMPANY, "NEBRO"},
        {SETTINGS_APPLICATION, "Nebro Color Picker"},
        {SETTINGS_SECTION, "Options"},
        {SETTING_KEEP_LAST, "Keep last setting"},
        {SETTING_RGB_FORMAT, "RGB format"},
        {SETTING_CAPTURE_STATUS, "Capture status"},
        {SETTING_ZOOM, "Zoom"},
        {SETTING_SHOW_CURSOR, "Show Cursor"},
        {PICKER_MAIN_CLASS, "Nebro_ClrPicker"},
        {PICKER_MAIN_TITLE, "Nebro_Color_Picker"},
    };
    for (const auto& name : names)
        EXPECT_STREQ(name.expected, name.named);
}

// The size passed to CopyBounded counts the terminator, so a slot of 260 bytes keeps 259 of the
// 300 characters.
TEST(CopyBounded, CutTo259CharactersAndTerminated)
{
    // The four extra bytes belong to the same array, so an overrun lands in memory the test owns
    // and can inspect.
    char slot[kSettingNameSize + 4];
    std::memset(slot, kMarker, sizeof slot);
    const std::string company(300, 'n');
    CopyBounded(slot, company.c_str(), kSettingNameSize);
    EXPECT_EQ(std::string(259, 'n'), slot);
    for (size_t i = kSettingNameSize; i < sizeof slot; ++i)
        EXPECT_EQ(kMarker, slot[i]) << "byte " << i << " written past the slot";

    // The slot still holds earlier text here, so these checks also show that each call terminates
    // its own result. A null source gives an empty string, and a size of 1 has room for the
    // terminator only.
    CopyBounded(slot, "NEBRO", kSettingNameSize);
    EXPECT_STREQ("NEBRO", slot);
    CopyBounded(slot, nullptr, kSettingNameSize);
    EXPECT_STREQ("", slot);
    CopyBounded(slot, "NEBRO", 1);
    EXPECT_STREQ("", slot);
}

struct PathCase {
    const char* name;
    const char* module;
    const char* ini;
};

// Only a dot after the last slash or backslash starts an ending. If the folder's dot counted,
// "C:\Tools.v2\picker" would lose its file name and become "C:\Tools.ini".
const PathCase kPathCases[] = {
    {"exe beside", "C:\\Tools\\picker.exe", "C:\\Tools\\picker.ini"},
    {"last dot of the file name", "C:\\Tools\\picker.v1.exe", "C:\\Tools\\picker.v1.ini"},
    {"no dot", "C:\\Tools\\picker", "C:\\Tools\\picker.ini"},
    {"dot in a folder name only", "C:\\Tools.v2\\picker", "C:\\Tools.v2\\picker.ini"},
    {"dot in a folder and the file", "C:\\Tools.v2\\picker.exe", "C:\\Tools.v2\\picker.ini"},
    {"forward slash", "C:/Tools.v2/picker", "C:/Tools.v2/picker.ini"},
    {"trailing dot", "C:\\Tools\\picker.", "C:\\Tools\\picker.ini"},
    {"empty", "", ".ini"},
};

TEST(IniPathFromModulePath, EndingReplacedOrAppended)
{
    for (const PathCase& c : kPathCases) {
        char ini[kSettingNameSize];
        EXPECT_TRUE(IniPathFromModulePath(ini, sizeof ini, c.module)) << c.name;
        EXPECT_STREQ(c.ini, ini) << c.name;
    }
}

// The result, its terminator and nothing more must fit; a marker shows stray writes.
TEST(IniPathFromModulePath, ExactFitAndOneTooLong)
{
    const char* module = "C:\\Tools\\picker.exe";  // gives 19 characters
    // The path has 19 characters, so 20 bytes are needed and buffer[20] must keep the marker. With
    // 19 bytes the call has to fail.
    const size_t needed = std::strlen("C:\\Tools\\picker.ini") + 1;
    char buffer[64];

    std::memset(buffer, kMarker, sizeof buffer);
    EXPECT_TRUE(IniPathFromModulePath(buffer, needed, module));
    EXPECT_STREQ("C:\\Tools\\picker.ini", buffer);
    EXPECT_EQ(kMarker, buffer[needed]);

    std::memset(buffer, kMarker, sizeof buffer);
    EXPECT_FALSE(IniPathFromModulePath(buffer, needed - 1, module));
    // A failed call leaves an empty string, not a shortened path that could name another file.
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(kMarker, buffer[needed - 1]);

    // In a 260-byte slot: ".exe" to ".ini" keeps the length, so only an appended ending
    // can overflow.
    char slot[kSettingNameSize + 1];
    const std::string longest = "C:\\" + std::string(252, 'p') + ".exe";  // 259 characters
    std::memset(slot, kMarker, sizeof slot);
    EXPECT_TRUE(IniPathFromModulePath(slot, kSettingNameSize, longest.c_str()));
    EXPECT_EQ("C:\\" + std::string(252, 'p') + ".ini", slot);
    EXPECT_EQ(kMarker, slot[kSettingNameSize]);

    const std::string fits = "C:\\" + std::string(252, 'p');  // 255 + ".ini" = 259
    EXPECT_TRUE(IniPathFromModulePath(slot, kSettingNameSize, fits.c_str()));
    EXPECT_EQ(fits + ".ini", slot);

    const std::string tooLong = "C:\\" + std::string(253, 'p');  // 256 + ".ini" = 260
    std::memset(slot, kMarker, sizeof slot);
    EXPECT_FALSE(IniPathFromModulePath(slot, kSettingNameSize, tooLong.c_str()));
    EXPECT_STREQ("", slot);
    EXPECT_EQ(kMarker, slot[kSettingNameSize]);
}

TEST(IniPathFromModulePath, NoRoomOrNoPath)
{
    // With a size of 0 not even a terminator may be written, so the old text has to survive. A
    // null path with room available yields the empty string instead.
    char buffer[8] = "unset";
    EXPECT_FALSE(IniPathFromModulePath(buffer, 0, "a.exe"));
    EXPECT_STREQ("unset", buffer);
    EXPECT_FALSE(IniPathFromModulePath(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("", buffer);
}

TEST(StoredBytesToInt, LittleEndianZeroExtendedUpToFourBytes)
{
    // The fifth byte is there so that the five-byte case passes a size the array really has.
    const unsigned char bytes[5] = {0x78, 0x56, 0x34, 0x82, 0x01};
    struct {
        unsigned long size;
        bool ok;
        int value;
    } const cases[] = {
        {0, false, -7},
        {1, true, 0x78},
        {2, true, 0x5678},
        {3, true, 0x345678},
        {4, true, static_cast<int>(0x82345678u)},
        {5, false, -7},
    };
    for (const auto& c : cases) {
        // -7 is a value no successful case yields, so finding it afterwards proves that a refused
        // size left the output alone.
        int value = -7;
        EXPECT_EQ(c.ok, StoredBytesToInt(bytes, c.size, &value)) << c.size << " bytes";
        EXPECT_EQ(c.value, value) << c.size << " bytes";
    }

    // Only a full four bytes can reach the sign bit: 0xFFFFFFFF reads as -1, while shorter values
    // are filled up with zeros and stay positive.
    const unsigned char minusOne[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    int value = 0;
    EXPECT_TRUE(StoredBytesToInt(minusOne, 4, &value));
    EXPECT_EQ(-1, value);
    const unsigned char zoom40[4] = {40, 0, 0, 0};
    EXPECT_TRUE(StoredBytesToInt(zoom40, 4, &value));
    EXPECT_EQ(40, value);
    const unsigned char intMin[4] = {0, 0, 0, 0x80};
    EXPECT_TRUE(StoredBytesToInt(intMin, 4, &value));
    EXPECT_EQ(INT_MIN, value);
}

}  // namespace
