// Taskbar edge and menu alignment, tip text and the add/modify/delete choice.
#include "picker/trayrules.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct EdgeCase {
    const char* name;
    RECT work;
    int edge;
    UINT flags;
};

// A 1024 x 768 primary screen with the taskbar in each place.
const EdgeCase kEdgeCases[] = {
    {"bottom", {0, 0, 1024, 738}, ABE_BOTTOM, 0x28},
    {"top", {0, 30, 1024, 768}, ABE_TOP, 0x08},
    {"left", {60, 0, 1024, 768}, ABE_LEFT, 0x20},
    {"right", {0, 0, 964, 768}, ABE_RIGHT, 0x28},
    {"hidden taskbar", {0, 0, 1024, 768}, ABE_BOTTOM, 0x28},
    {"top and bottom reduced: bottom first", {0, 30, 1024, 738}, ABE_BOTTOM, 0x28},
    {"left and top reduced: top first", {60, 30, 1024, 768}, ABE_TOP, 0x08},
};

TEST(TaskbarEdge, EdgesAndMenuFlagsOnA1024x768Screen)
{
    for (const EdgeCase& c : kEdgeCases) {
        const int edge = TaskbarEdge(1024, 768, &c.work);
        EXPECT_EQ(c.edge, edge) << c.name;
        EXPECT_EQ(c.flags, MenuFlagsForEdge(edge)) << c.name;
    }
}

TEST(TaskbarEdge, ComparisonsAreSigned)
{
    // A work area reaching past the screen's left or top edge is not a taskbar there.
    const RECT negative = {-100, -100, 900, 768};
    EXPECT_EQ(ABE_RIGHT, TaskbarEdge(1024, 768, &negative));
    const RECT leftOfScreen = {-5, 0, 1024, 768};
    EXPECT_EQ(ABE_BOTTOM, TaskbarEdge(1024, 768, &leftOfScreen));
}

TEST(TaskbarEdge, ExtremeWorkAreaWidthDoesNotWrap)
{
    // INT_MAX - INT_MIN is far wider than the screen, not a negative width.
    const RECT huge = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_EQ(ABE_BOTTOM, TaskbarEdge(1024, 768, &huge));
    EXPECT_EQ(ABE_BOTTOM, TaskbarEdge(1024, 768, nullptr));
}

TEST(MenuFlagsForEdge, UnknownEdgeOpensLeftAndAbove)
{
    EXPECT_EQ(0x28u, MenuFlagsForEdge(4));
    EXPECT_EQ(0x28u, MenuFlagsForEdge(-1));
}

// Fills the buffer with a marker first, so a missing terminator or a write past 63
// characters shows.
std::string TipOf(const char* tip)
{
    char buffer[kTipSize + 8];
    std::memset(buffer, 'X', sizeof buffer);
    CopyTipText(buffer, tip);
    for (size_t i = kTipSize; i < sizeof buffer; ++i)
        EXPECT_EQ('X', buffer[i]) << "byte " << i << " written past the tip field";
    EXPECT_NE(nullptr, std::memchr(buffer, '\0', kTipSize)) << "tip not terminated";
    return buffer;
}

TEST(CopyTipText, CutTo63Characters)
{
    const std::string seventy(70, 'a');
    EXPECT_EQ(std::string(63, 'a'), TipOf(seventy.c_str()));
    const std::string sixtyThree(63, 'b');
    EXPECT_EQ(sixtyThree, TipOf(sixtyThree.c_str()));
    const std::string sixtyFour(64, 'c');
    EXPECT_EQ(std::string(63, 'c'), TipOf(sixtyFour.c_str()));
}

TEST(CopyTipText, ShortEmptyAndAbsentTips)
{
    EXPECT_EQ("Capture Paused", TipOf("Capture Paused"));
    EXPECT_EQ("", TipOf(""));
    EXPECT_EQ("", TipOf(nullptr));
}

TEST(TrayRequestFor, FirstRequestAddsLaterOnesModifyOrDelete)
{
    struct {
        bool added, visible;
        TrayRequest request;
    } const cases[] = {
        {false, true, TrayAdd},
        {false, false, TrayNone},
        {true, true, TrayModify},
        {true, false, TrayDelete},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.request, TrayRequestFor(c.added, c.visible))
            << "added " << c.added << ", visible " << c.visible;
}

}  // namespace
