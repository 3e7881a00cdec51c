/*
 * Drives the status line of a main window through showing, expiry, clearing and its rivalry with
 * the error text. Time is simulated: tickUntil calls the once-a-second handler directly, so no
 * test waits. The tests share g_mainWindow with the code they exercise, and the fixture puts the
 * shell's state back before each one.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/status_line.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

using StatusLineTest = WindowTest;

// Runs once-a-second ticks until the counter reaches `count`.
void tickUntil(std::int32_t count) {
    while (g_mainWindow.secondsCounter.load() < count) {
        lf_expireStatus();
    }
}

TEST_F(StatusLineTest, StatusSetAtCounterZeroStandsTwentyFiveTicks) {
    gf_showStatus("first", false);
    EXPECT_EQ(g_mainWindow.statusSetAt, 1);
    tickUntil(25);
    EXPECT_EQ(statusText(), "first");
    tickUntil(26);
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(g_mainWindow.statusSetAt, 0);
}

TEST_F(StatusLineTest, StatusSetAtCounterHundredIsClearedAtHundredTwentyFive) {
    tickUntil(100);
    gf_showStatus("later", true);
    tickUntil(124);
    EXPECT_EQ(statusText(), "later");
    tickUntil(125);
    EXPECT_EQ(statusText(), "");
    EXPECT_THAT(logLines(), Contains("later"));
}

TEST_F(StatusLineTest, EmptyStatusClearsTheLineAndNeverExpiresNorLogs) {
    gf_showStatus("something", false);
    const auto linesBefore = logLines().size();
    // Clearing also drops the stamp to 0, so there is no status left for a later tick to expire.
    gf_clearStatus();
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(g_mainWindow.statusSetAt, 0);
    EXPECT_EQ(logLines().size(), linesBefore);
}

TEST_F(StatusLineTest, ErrorBlocksEveryStatusUntilItIsCleared) {
    gf_showStatus("before", false);
    gf_showError("153: two simulators");
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(errorText(), "153: two simulators");
    EXPECT_THAT(logLines(), Contains("Error 153: two simulators"));

    // Passing true would put an accepted status in the log, as with "later" above, so its absence
    // there shows that the refusal comes before the logging.
    gf_showStatus("ignored", true);
    gf_clearStatus();
    tickUntil(100);  // an error never expires
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(errorText(), "153: two simulators");
    EXPECT_THAT(logLines(), Not(Contains("ignored")));

    gf_clearError();
    gf_showStatus("after", false);
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(statusText(), "after");
}

}  // namespace
}  // namespace orv::test
