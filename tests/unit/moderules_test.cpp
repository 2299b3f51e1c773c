// Run flags of the snapper and the magnifier for each capture mode, stored values out of
// range included.
#include "picker/moderules.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(RunFlagsForMode, OneLiveWindowPerCaptureMode)
{
    struct {
        int mode;
        int snapper, magnifier;
        bool capturing;
    } const cases[] = {
        {CaptureColor, 1, 0, true},
        {ShowMagnifier, 0, 1, true},
        {Paused, 0, 0, false},
        // A stored mode out of range installs the hook, yet no window is live.
        {7, 0, 0, true},
        {-1, 0, 0, true},
        {INT_MIN, 0, 0, true},
    };
    for (const auto& c : cases) {
        const RunFlags flags = RunFlagsForMode(c.mode);
        EXPECT_EQ(c.snapper, flags.snapper) << "mode " << c.mode;
        EXPECT_EQ(c.magnifier, flags.magnifier) << "mode " << c.mode;
        EXPECT_EQ(c.capturing, IsCapturing(c.mode)) << "mode " << c.mode;
    }
}

}  // namespace
