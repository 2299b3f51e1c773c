// The hook library's run-flag index rule and the notice for each retrieved message.
#include "nbmsg/hookrules.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(HookRules, RunFlagIndex)
{
    const struct {
        int index;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, IsRunFlagIndex(c.index)) << c.index;
}

TEST(HookRules, NoticeForMessage)
{
    const struct {
        unsigned message;
        HookNotice notice;
    } cases[] = {
        {0x0200, NoticeMouse},                        // WM_MOUSEMOVE
        {0x00A0, NoticeMouse},                        // WM_NCMOUSEMOVE
        {0x0100, NoticeKey},                          // WM_KEYDOWN
        {0x0104, NoticeNone},                         // WM_SYSKEYDOWN: Alt combinations and F10
        {0x0101, NoticeNone},                         // WM_KEYUP
        {0x0201, NoticeNone},                         // WM_LBUTTONDOWN
        {0x0000, NoticeNone},  {0x10200, NoticeNone}, // only the exact message number counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.notice, NoticeForMessage(c.message)) << c.message;
}

} // namespace
