#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace orv::test {
namespace {

using ExitTest = WindowTest;

TEST_F(ExitTest, TwoRequestsAtTheSameMomentStartOneExit) {
    std::thread first([] { gf_exitProgram(ExitReason::SystemError, 0); });
    std::thread second([] { gf_exitProgram(ExitReason::UserClosedSim, 0); });
    first.join();
    second.join();
    ASSERT_TRUE(gf_waitForExitThreads(std::chrono::seconds(10)));
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("Exiting: "); }),
              1);
}

TEST(ExitReasonText, NamesEveryReason) {
    EXPECT_STREQ(gf_exitReasonText(ExitReason::NotYetSet), "NOT_YET_SET");
    EXPECT_STREQ(gf_exitReasonText(ExitReason::SimWasClosed), "SIM WAS CLOSED");
    EXPECT_STREQ(gf_exitReasonText(ExitReason::RestartIpp), "RESTART_IPP");
    EXPECT_STREQ(gf_exitReasonText(ExitReason::SystemError), "SYSTEM ERROR");
    EXPECT_THROW(gf_exitReasonText(static_cast<ExitReason>(9)), std::out_of_range);
}

}  // namespace
}  // namespace orv::test
