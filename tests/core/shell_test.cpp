/*
 * Drives the status and error lines and reads back their texts and the log. An empty status sets
 * the time stamp to 0 and adds no log line; an error blanks the status and holds back new ones
 * until gf_clearError is called.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/shell.h"
#include "support/program_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

using StatusLineTest = ProgramTest;

TEST_F(StatusLineTest, EmptyStatusClearsTheLineAndNeverExpiresNorLogs) {
    gf_showStatus("something", false);
    // The count is compared before and after, since the log already holds lines at this point.
    const auto linesBefore = logLines().size();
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

    gf_showStatus("ignored", true);
    gf_clearStatus();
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
