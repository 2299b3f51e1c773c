// The global key decision: order of the keys, the cursor bounds of a single monitor,
// and the unbounded zoom value.
#include "picker/keyrules.h"

#include <climits>
#include <initializer_list>

#include <gtest/gtest.h>

namespace {

// Pointers to members let a table row name its keys as data. A flag that is not listed stays
// false, so an empty list means no key is down, and a key listed twice changes nothing.
KeyState Keys(std::initializer_list<bool KeyState::*> pressed)
{
    // The empty braces leave no flag indeterminate; a stray true in an unlisted key could win the
    // decision and make a row fail at random.
    KeyState keys{};
    for (bool KeyState::*key : pressed)
        keys.*key = true;
    return keys;
}

using K = KeyState;

// Shift held with the given keys.
KeyState Shift(std::initializer_list<bool KeyState::*> pressed)
{
    KeyState keys = Keys(pressed);
    // Set after the list is applied, so Shift({}) is the shift key alone.
    keys.shift = true;
    return keys;
}

// The command expected for an arrow with shift even when the cursor stays put, so only the
// position in a row tells a step from a held one.
const KeyCommand Move = KeyMoveCursor;
// Right and bottom are exclusive, as usual for a RECT: the last pixel is 1023, 767. Shift and
// right therefore steps from column 1022 to 1023, and from 1023 goes nowhere.
const RECT kPrimary = {0, 0, 1024, 768};

// On the default screen, the primary 1024 x 768 monitor alone.
class DefaultScreen : public ::testing::Test {
  protected:
    // Keeps no state between calls: the outcome depends on the keys and the position passed in, so
    // the rows of a table can stand in any order.
    static KeyDecision Decide(const KeyState& keys, POINT cursor)
    {
        return DecideKeyCommand(keys, cursor, &kPrimary, 1);
    }
};

struct KeyCase {
    const char* name;
    KeyState keys;
    POINT cursor;
    KeyCommand command;
    // Checked for every command, not only for moves: copy, zoom, pause and none must hand the
    // cursor back unchanged.
    POINT result;
};

// The rows fix three levels. Shift hides ctrl and esc, so shift, ctrl and keypad plus give KeyNone
// instead of a zoom; ctrl in turn hides esc, which pauses only without either. Among the shift
// keys one match ends the search, even if its step is refused: up at row 0 with left also held
// stays at 10, 0 and does not slide to column 9.
const KeyCase kKeyCases[] = {
    // Each arrow away from its bound and at it; at the bound the position is kept but
    // still set.
    {"up", Shift({&K::up}), {10, 20}, Move, {10, 19}},
    {"up at row 0", Shift({&K::up}), {10, 0}, Move, {10, 0}},
    {"down", Shift({&K::down}), {10, 766}, Move, {10, 767}},
    {"down at last row", Shift({&K::down}), {10, 767}, Move, {10, 767}},
    {"left", Shift({&K::left}), {1, 20}, Move, {0, 20}},
    {"left at column 0", Shift({&K::left}), {0, 20}, Move, {0, 20}},
    {"right", Shift({&K::right}), {1022, 20}, Move, {1023, 20}},
    {"right at last column", Shift({&K::right}), {1023, 20}, Move, {1023, 20}},

    // First match wins.
    {"up and left: up only", Shift({&K::up, &K::left}), {10, 20}, Move, {10, 19}},
    {"up held at row 0 with left: up only", Shift({&K::up, &K::left}), {10, 0}, Move, {10, 0}},
    {"down before right", Shift({&K::down, &K::right, &K::space}), {10, 20}, Move, {10, 21}},
    {"shift space copies", Shift({&K::space}), {10, 20}, KeyCopyColor, {10, 20}},
    {"shift ctrl keypad plus", Shift({&K::ctrl, &K::add}), {10, 20}, KeyNone, {10, 20}},
    {"shift esc", Shift({&K::escape}), {10, 20}, KeyNone, {10, 20}},
    {"shift alone", Shift({}), {10, 20}, KeyNone, {10, 20}},
    {"ctrl keypad plus", Keys({&K::ctrl, &K::add}), {10, 20}, KeyZoomIn, {10, 20}},
    {"ctrl keypad minus", Keys({&K::ctrl, &K::subtract}), {10, 20}, KeyZoomOut, {10, 20}},
    {"plus before minus", Keys({&K::ctrl, &K::add, &K::subtract}), {10, 20}, KeyZoomIn, {10, 20}},
    {"ctrl esc", Keys({&K::ctrl, &K::escape}), {10, 20}, KeyNone, {10, 20}},
    {"ctrl alone", Keys({&K::ctrl}), {10, 20}, KeyNone, {10, 20}},
    {"ctrl with an arrow", Keys({&K::ctrl, &K::up}), {10, 20}, KeyNone, {10, 20}},
    {"esc alone pauses", Keys({&K::escape}), {10, 20}, KeyPause, {10, 20}},
    {"arrow without shift", Keys({&K::up}), {10, 20}, KeyNone, {10, 20}},
    {"keypad plus without ctrl", Keys({&K::add}), {10, 20}, KeyNone, {10, 20}},
    {"nothing", Keys({}), {10, 20}, KeyNone, {10, 20}},

    // Off the only monitor (in a gap): no step leads onto it, so none is taken.
    {"outside: up", Shift({&K::up}), {1500, 900}, Move, {1500, 900}},
    {"outside: down", Shift({&K::down}), {1500, 900}, Move, {1500, 900}},
    {"outside: left", Shift({&K::left}), {1500, 900}, Move, {1500, 900}},
    {"outside: right", Shift({&K::right}), {1500, 900}, Move, {1500, 900}},
    // Left of and above it.
    {"outside: up from above", Shift({&K::up}), {-300, -200}, Move, {-300, -200}},
    {"outside: down from above", Shift({&K::down}), {-300, -200}, Move, {-300, -200}},
    {"outside: left from the left", Shift({&K::left}), {-300, -200}, Move, {-300, -200}},
    {"outside: right from the left", Shift({&K::right}), {-300, -200}, Move, {-300, -200}},

    // Extreme positions: no overflow in the bounds or the step.
    {"down from INT_MIN", Shift({&K::down}), {0, INT_MIN}, Move, {0, INT_MIN}},
    {"up from INT_MIN", Shift({&K::up}), {0, INT_MIN}, Move, {0, INT_MIN}},
    {"left from INT_MIN", Shift({&K::left}), {INT_MIN, 0}, Move, {INT_MIN, 0}},
    {"up from INT_MAX", Shift({&K::up}), {0, INT_MAX}, Move, {0, INT_MAX}},
};

// EXPECT rather than ASSERT lets the loop go on after a mismatch, and the name tells which row
// failed.
TEST_F(DefaultScreen, KeyOrderAndBounds)
{
    for (const KeyCase& c : kKeyCases) {
        const KeyDecision d = Decide(c.keys, c.cursor);
        EXPECT_EQ(c.command, d.command) << c.name;
        EXPECT_EQ(c.result.x, d.cursor.x) << c.name;
        EXPECT_EQ(c.result.y, d.cursor.y) << c.name;
    }
}

// Screens of extreme sizes: every case is a move, taken or held.
struct ScreenCase {
    const char* name;
    KeyState keys;
    POINT cursor;
    // Signed and used directly as right and bottom of a screen at the origin, so a row can
    // describe an empty or inverted rectangle.
    int w, h;
    POINT result;
};

// With a width of INT_MAX the last column is INT_MAX - 1, so a step from INT_MAX - 2 is still
// taken. A cursor at INT_MAX is already outside, and adding 1 to it would overflow. With a height
// of INT_MIN or 0 the rectangle holds no point, so the cursor stays at 0, 0.
const ScreenCase kScreenCases[] = {
    {"down, h INT_MIN", Shift({&K::down}), {0, 0}, 1024, INT_MIN, {0, 0}},
    {"right, w INT_MIN", Shift({&K::right}), {0, 0}, INT_MIN, 768, {0, 0}},
    {"down at INT_MAX, h INT_MAX", Shift({&K::down}), {0, INT_MAX}, 1024, INT_MAX, {0, INT_MAX}},
    {"right to INT_MAX - 1", Shift({&K::right}), {INT_MAX - 2, 0}, INT_MAX, 768, {INT_MAX - 1, 0}},
    {"right at INT_MAX", Shift({&K::right}), {INT_MAX, 0}, INT_MAX, 768, {INT_MAX, 0}},
    {"empty screen: no move down", Shift({&K::down}), {0, 0}, 0, 0, {0, 0}},
};

TEST(DecideKeyCommand, BoundsOfExtremeScreens)
{
    for (const ScreenCase& c : kScreenCases) {
        const RECT screen = {0, 0, c.w, c.h};
        const KeyDecision d = DecideKeyCommand(c.keys, c.cursor, &screen, 1);
        EXPECT_EQ(KeyMoveCursor, d.command) << c.name;
        EXPECT_EQ(c.result.x, d.cursor.x) << c.name;
        EXPECT_EQ(c.result.y, d.cursor.y) << c.name;
    }
}

TEST_F(DefaultScreen, HeldShiftRightWalksToTheLastColumnAndStays)
{
    const KeyState keys = Shift({&K::right});
    POINT cursor = {1019, 5};
    int lastX[6];
    for (int& x : lastX) {
        // Each press starts from the position the previous one returned, as with a key held down,
        // so an error in one step would carry into the later ones.
        cursor = Decide(keys, cursor).cursor;
        x = cursor.x;
    }
    // Four steps lead from 1019 to 1023; the last two presses must repeat it, neither passing the
    // edge nor wrapping round.
    const int expected[6] = {1020, 1021, 1022, 1023, 1023, 1023};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], lastX[i]) << "press " << i + 1;
}

// Zero and negative zooms are valid results here: 1 steps to 0 and 0 to -1. Only the ends of the
// int range hold, where a plain addition would be signed overflow, which is undefined in C++.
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

}  // namespace
