// The once-a-second expiry of the status line.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/panel.h"
#include "core/shell.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

using StatusExpiryTest = WindowTest;

// Runs once-a-second ticks until the counter reaches `count`.
void tickUntil(std::int32_t count) {
    // The count is a reading of secondsCounter, not a number of ticks, so nothing runs when it is
    // already reached. The loop relies on every call moving the counter on.
    while (g_mainWindow.secondsCounter.load() < count) {
        lf_expireStatus();
    }
}

TEST_F(StatusExpiryTest, StatusSetAtCounterZeroStandsTwentyFiveTicks) {
    gf_showStatus("first", false);
    // Zero stands for no timed status, so a status set at counter 0 is stamped 1 instead and runs
    // out at 1 + 25 = 26.
    EXPECT_EQ(g_mainWindow.statusSetAt, 1);
    tickUntil(25);
    EXPECT_EQ(statusText(), "first");
    tickUntil(26);
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(g_mainWindow.statusSetAt, 0);
}

TEST_F(StatusExpiryTest, StatusSetAtCounterHundredIsClearedAtHundredTwentyFive) {
    // Away from zero the stamp needs no shift, so the limit is 100 + 25 = 125.
    tickUntil(100);
    gf_showStatus("later", true);
    tickUntil(124);
    EXPECT_EQ(statusText(), "later");
    tickUntil(125);
    EXPECT_EQ(statusText(), "");
    EXPECT_THAT(logLines(), Contains("later"));
}

TEST_F(StatusExpiryTest, AnErrorNeverExpires) {
    gf_showError("153: two simulators");
    tickUntil(100);
    EXPECT_EQ(errorText(), "153: two simulators");
}

}  // namespace
}  // namespace orv::test
