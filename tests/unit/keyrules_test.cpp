// The global key decision: order of the keys, the cursor bounds of a single monitor,
// and the unbounded zoom value.
#include "picker/keyrules.h"

#include <climits>
#include <initializer_list>

#include <gtest/gtest.h>

namespace {

KeyState Keys(std::initializer_list<bool KeyState::*> pressed)
{
    KeyState keys{};
    for (bool KeyState::*key : pressed)
        keys.*key = true;
    return keys;
}

struct KeyCase {
    const char* name;
    KeyState keys;
    POINT cursor;
    int width, height;
    KeyCommand command;
    POINT result;
};

using K = KeyState;

const RECT kPrimary = {0, 0, 1024, 768};

const KeyCase kKeyCases[] = {
    // Each arrow away from its bound and at it; at the bound the position is kept but
    // still set.
    {"up", Keys({&K::shift, &K::up}), {10, 20}, 1024, 768, KeyMoveCursor, {10, 19}},
    {"up at row 0", Keys({&K::shift, &K::up}), {10, 0}, 1024, 768, KeyMoveCursor, {10, 0}},
    {"down", Keys({&K::shift, &K::down}), {10, 766}, 1024, 768, KeyMoveCursor, {10, 767}},
    {"down at last row",
     Keys({&K::shift, &K::down}),
     {10, 767},
     1024,
     768,
     KeyMoveCursor,
     {10, 767}},
    {"left", Keys({&K::shift, &K::left}), {1, 20}, 1024, 768, KeyMoveCursor, {0, 20}},
    {"left at column 0", Keys({&K::shift, &K::left}), {0, 20}, 1024, 768, KeyMoveCursor, {0, 20}},
    {"right", Keys({&K::shift, &K::right}), {1022, 20}, 1024, 768, KeyMoveCursor, {1023, 20}},
    {"right at last column",
     Keys({&K::shift, &K::right}),
     {1023, 20},
     1024,
     768,
     KeyMoveCursor,
     {1023, 20}},

    // First match wins.
    {"up and left: up only",
     Keys({&K::shift, &K::up, &K::left}),
     {10, 20},
     1024,
     768,
     KeyMoveCursor,
     {10, 19}},
    {"up held at row 0 with left: still up only",
     Keys({&K::shift, &K::up, &K::left}),
     {10, 0},
     1024,
     768,
     KeyMoveCursor,
     {10, 0}},
    {"down before right",
     Keys({&K::shift, &K::down, &K::right, &K::space}),
     {10, 20},
     1024,
     768,
     KeyMoveCursor,
     {10, 21}},
    {"shift space copies",
     Keys({&K::shift, &K::space}),
     {10, 20},
     1024,
     768,
     KeyCopyColor,
     {10, 20}},
    {"shift ctrl keypad plus",
     Keys({&K::shift, &K::ctrl, &K::add}),
     {10, 20},
     1024,
     768,
     KeyNone,
     {10, 20}},
    {"shift esc", Keys({&K::shift, &K::escape}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"shift alone", Keys({&K::shift}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"ctrl keypad plus", Keys({&K::ctrl, &K::add}), {10, 20}, 1024, 768, KeyZoomIn, {10, 20}},
    {"ctrl keypad minus",
     Keys({&K::ctrl, &K::subtract}),
     {10, 20},
     1024,
     768,
     KeyZoomOut,
     {10, 20}},
    {"ctrl plus before minus",
     Keys({&K::ctrl, &K::add, &K::subtract}),
     {10, 20},
     1024,
     768,
     KeyZoomIn,
     {10, 20}},
    {"ctrl esc", Keys({&K::ctrl, &K::escape}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"ctrl alone", Keys({&K::ctrl}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"ctrl with an arrow", Keys({&K::ctrl, &K::up}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"esc alone pauses", Keys({&K::escape}), {10, 20}, 1024, 768, KeyPause, {10, 20}},
    {"arrow without shift", Keys({&K::up}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"keypad plus without ctrl", Keys({&K::add}), {10, 20}, 1024, 768, KeyNone, {10, 20}},
    {"nothing", Keys({}), {10, 20}, 1024, 768, KeyNone, {10, 20}},

    // Off the only monitor (in a gap): no step leads onto it, so none is taken.
    {"outside: up", Keys({&K::shift, &K::up}), {1500, 900}, 1024, 768, KeyMoveCursor, {1500, 900}},
    {"outside: down",
     Keys({&K::shift, &K::down}),
     {1500, 900},
     1024,
     768,
     KeyMoveCursor,
     {1500, 900}},
    {"outside: left",
     Keys({&K::shift, &K::left}),
     {1500, 900},
     1024,
     768,
     KeyMoveCursor,
     {1500, 900}},
    {"outside: right",
     Keys({&K::shift, &K::right}),
     {1500, 900},
     1024,
     768,
     KeyMoveCursor,
     {1500, 900}},
    // Left of and above it.
    {"outside: up from above",
     Keys({&K::shift, &K::up}),
     {-300, -200},
     1024,
     768,
     KeyMoveCursor,
     {-300, -200}},
    {"outside: down from above",
     Keys({&K::shift, &K::down}),
     {-300, -200},
     1024,
     768,
     KeyMoveCursor,
     {-300, -200}},
    {"outside: left from the left",
     Keys({&K::shift, &K::left}),
     {-300, -200},
     1024,
     768,
     KeyMoveCursor,
     {-300, -200}},
    {"outside: right from the left",
     Keys({&K::shift, &K::right}),
     {-300, -200},
     1024,
     768,
     KeyMoveCursor,
     {-300, -200}},

    // Extreme values: no overflow in the bounds or the step.
    {"down, height INT_MIN",
     Keys({&K::shift, &K::down}),
     {0, 0},
     1024,
     INT_MIN,
     KeyMoveCursor,
     {0, 0}},
    {"right, width INT_MIN",
     Keys({&K::shift, &K::right}),
     {0, 0},
     INT_MIN,
     768,
     KeyMoveCursor,
     {0, 0}},
    {"down from INT_MIN",
     Keys({&K::shift, &K::down}),
     {0, INT_MIN},
     1024,
     768,
     KeyMoveCursor,
     {0, INT_MIN}},
    {"up from INT_MIN",
     Keys({&K::shift, &K::up}),
     {0, INT_MIN},
     1024,
     768,
     KeyMoveCursor,
     {0, INT_MIN}},
    {"left from INT_MIN",
     Keys({&K::shift, &K::left}),
     {INT_MIN, 0},
     1024,
     768,
     KeyMoveCursor,
     {INT_MIN, 0}},
    {"up from INT_MAX",
     Keys({&K::shift, &K::up}),
     {0, INT_MAX},
     1024,
     768,
     KeyMoveCursor,
     {0, INT_MAX}},
    {"down at INT_MAX, height INT_MAX",
     Keys({&K::shift, &K::down}),
     {0, INT_MAX},
     1024,
     INT_MAX,
     KeyMoveCursor,
     {0, INT_MAX}},
    {"right to INT_MAX - 1, width INT_MAX",
     Keys({&K::shift, &K::right}),
     {INT_MAX - 2, 0},
     INT_MAX,
     768,
     KeyMoveCursor,
     {INT_MAX - 1, 0}},
    {"right at INT_MAX, width INT_MAX",
     Keys({&K::shift, &K::right}),
     {INT_MAX, 0},
     INT_MAX,
     768,
     KeyMoveCursor,
     {INT_MAX, 0}},
    {"empty screen: no move down",
     Keys({&K::shift, &K::down}),
     {0, 0},
     0,
     0,
     KeyMoveCursor,
     {0, 0}},
};

TEST(DecideKeyCommand, KeyOrderAndBounds)
{
    for (const KeyCase& c : kKeyCases) {
        const RECT screen = {0, 0, c.width, c.height};
        const KeyDecision d = DecideKeyCommand(c.keys, c.cursor, &screen, 1);
        EXPECT_EQ(c.command, d.command) << c.name;
        EXPECT_EQ(c.result.x, d.cursor.x) << c.name;
        EXPECT_EQ(c.result.y, d.cursor.y) << c.name;
    }
}

TEST(DecideKeyCommand, HeldShiftRightWalksToTheLastColumnAndStays)
{
    const KeyState keys = Keys({&K::shift, &K::right});
    POINT cursor = {1019, 5};
    int lastX[6];
    for (int& x : lastX) {
        cursor = DecideKeyCommand(keys, cursor, &kPrimary, 1).cursor;
        x = cursor.x;
    }
    const int expected[6] = {1020, 1021, 1022, 1023, 1023, 1023};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], lastX[i]) << "press " << i + 1;
}

TEST(StepZoom, UnboundedStepsSaturatingAtTheIntRange)
{
    struct {
        int zoom, delta, result;
    } const cases[] = {
        {16, +1, 17},
        {17, -1, 16},
        {16, -1, 15},
        {2, +1, 3},
        {1, -1, 0},
        {0, -1, -1},
        {-1, +1, 0},
        {0, +1, 1},
        {INT_MAX, +1, INT_MAX},
        {INT_MAX, -1, INT_MAX - 1},
        {INT_MIN, -1, INT_MIN},
        {INT_MIN, +1, INT_MIN + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, StepZoom(c.zoom, c.delta)) << c.zoom << " " << c.delta;
}

} // namespace
