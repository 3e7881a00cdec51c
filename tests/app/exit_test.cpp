// The exit request, FinalExit's final exits and restarts, and the exception reporter.
#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/exit.h"
#include "core/errors.h"
#include "run_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class ExitTest : public WindowTest {
  protected:
    // The clock goes in after the base set-up and comes out after the base teardown, so it is
    // still there while the window is taken down. It must be removed before the fixture is
    // destroyed, since the program holds only a pointer to it.
    void SetUp() override {
        WindowTest::SetUp();
        gf_setRunClockForTests(&m_clock);
    }
    void TearDown() override {
        WindowTest::TearDown();
        gf_setRunClockForTests(nullptr);
    }
    ManualClock m_clock;
};

TEST_F(ExitTest, TwoRequestsAtTheSameMomentStartOneExit) {
    std::thread first([] { gf_exitProgram(ExitReason::SystemError, 0); });
    std::thread second([] { gf_exitProgram(ExitReason::UserClosedSim, 0); });
    first.join();
    second.join();
    ASSERT_TRUE(gf_waitForExitThreads(std::chrono::seconds(30)));
    const std::vector<std::string> log = logLines();
    // Either thread may win, so the lines are counted by their common prefix and not by a
    // particular reason.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("Exiting: "); }),
              1);
}

TEST(ExitReasonText, NamesEveryReason) {
    EXPECT_STREQ(gf_exitReasonText(ExitReason::NotYetSet), "NOT_YET_SET");
    EXPECT_STREQ(gf_exitReasonText(ExitReason::SimWasClosed), "SIM WAS CLOSED");
    EXPECT_STREQ(gf_exitReasonText(ExitReason::RestartIpp), "RESTART_IPP");
    EXPECT_STREQ(gf_exitReasonText(ExitReason::SystemError), "SYSTEM ERROR");
    // 9 matches no enumerator; the lookup throws instead of returning a null or empty text.
    EXPECT_THROW(gf_exitReasonText(static_cast<ExitReason>(9)), std::out_of_range);
}

// ---- The reporter

struct ReportCase {
    std::string name;
    // Throws the exception under test. Should it return normally, no handler would run and the
    // check of the error text would fail.
    std::function<void()> fail;
    std::string error;
    bool exit;
};

class ReporterTest : public ProgramTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReporterTest, ShowsWhatReachedTheThreadAndAsksForAnExitWhenItMust) {
    const ReportCase& c = GetParam();
    try {
        c.fail();
    } catch (...) {
        // The reporter receives only the name of the place and has to get at the exception through
        // the one being handled, so it must be called from inside a catch block.
        lf_handleException("mainLoop");
    }
    EXPECT_EQ(errorText(), c.error);
    EXPECT_THAT(logLines(), Contains("Error " + c.error));
    if (c.exit) {
        // The shell records the request instead of ending anything, so the reason and the delay of
        // 0 seconds can be compared directly.
        EXPECT_EQ(m_shell.exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::SystemError, 0}}));
    } else {
        EXPECT_TRUE(m_shell.exits().empty());
    }
}

// User errors, format errors and thrown values of no standard type are shown without the thread's
// name and ask for no exit; the others carry "mainLoop: " and do. fmt::format_error is itself a
// std::exception, so it has to be recognized before the general case or it would end the program.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReporterTest,
    ::testing::Values(
        ReportCase{"UserError", [] { throw UserErrorException(81, "too many refused"); },
                   "81: too many refused", false},
        ReportCase{"FormatError", [] { throw fmt::format_error("bad field"); },
                   "std::format error: bad field", false},
        ReportCase{"AllocationFailure", [] { throw std::bad_alloc(); }, "mainLoop: std::bad_alloc", true},
        ReportCase{"OutOfRange", [] { throw std::out_of_range("no key"); }, "mainLoop: no key", true},
        ReportCase{"SystemError", [] { throw SysErrorException(23, "no data base"); },
                   "mainLoop: sys error 23: no data base", true},
        ReportCase{"OtherStandard", [] { throw std::logic_error("odd"); }, "mainLoop: odd", true},
        ReportCase{"NoStandardType", [] { throw 5; }, "Unknown exception", false}),
    CaseName{});

// ---- FinalExit on the whole program, whose start-up stops at the missing installation (error 151); the
// exit's pauses pass on a clock of the test's own.

constexpr const char* kNoInstallation =
    "151: No P3D install path detected, type full Install Path above, and press Enter";

class FinalExitTest : public ProgramRunTest {
  protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        prepareWorkingFolder();
        // Installed before any test starts the program, so that no pause of the exit runs on real
        // time.
        gf_setRunClockForTests(&m_clock);
    }

    void startAndStop(const std::string& parameters = {}) {
        // Must come before the start, because the start-up reads the stored parameters.
        storeParameters(parameters);
        startProgram();
        ASSERT_TRUE(startUpsStopped(1));
    }

    // The start-up has stopped at the installation `count` times.
    static bool startUpsStopped(std::size_t count) {
        // The log keeps growing across restarts, so a count of 2 means that a second start-up got
        // this far. The error is logged before the run is over, hence the further wait for its
        // end.
        return eventually([count] { return logCount(std::string("Error ") + kNoInstallation) == count; }) &&
               gf_waitForRunEnd(kPatience);
    }

    ManualClock m_clock;
    // Runs at ten times real speed, for tests that have to step in while a countdown is still
    // going on.
    FastClock m_fastClock{10.0};
};

TEST_F(FinalExitTest, ARestartCountsDownSwitchesTheScansOffAndStartsAgain) {
    startAndStop(
        R"(<parameter name="SCAN_LIVERIES" value="true"/><parameter name="SCAN_AIRPORTS" value="true"/>)");
    gf_exitProgram(ExitReason::Restart, 30);
    ASSERT_TRUE(startUpsStopped(2));
    EXPECT_FALSE(m_ended.load());
    EXPECT_TRUE(g_restarting.load());

    std::vector<std::string> countdown;
    for (const ManualClock::Sleep& sleep : m_clock.sleeps()) {
        // The exit makes other pauses as well; one-second sleeps under this status are the
        // countdown's own.
        if (sleep.length == 1s && sleep.status.starts_with("Restarting after")) {
            countdown.push_back(sleep.status);
        }
    }
    ASSERT_EQ(countdown.size(), 30U);
    EXPECT_EQ(countdown.front(), "Restarting after 30 seconds");
    // Entry i shows 30 - i seconds, so index 28 shows 2; the last one checks the singular
    // "second".
    EXPECT_EQ(countdown[28], "Restarting after 2 seconds");
    EXPECT_EQ(countdown.back(), "Restarting after 1 second");

    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("Exiting: RESTART"));
    // "Prepare for a restart ..." is not shown: the status line drops it while the start-up's error stands.
    const auto line = std::find(log.begin(), log.end(), "Restarting after 30 seconds");
    ASSERT_NE(line, log.end());
    // Five empty lines after it, then the new start-up's parameters under their banner, which begins
    // with a line feed of its own.
    ASSERT_GE(std::distance(line, log.end()), 8);
    // Five empty lines and the banner's line feed make the six at line + 1 to line + 6, and the
    // banner is line[7], hence the distance of at least 8 above. It also shows that only the first
    // second of the countdown is logged.
    EXPECT_EQ(std::vector<std::string>(line + 1, line + 7), std::vector<std::string>(6, ""));
    EXPECT_EQ(line[7], std::string(34, '*') + " parameters " + std::string(34, '*'));
    // A plain restart writes both scans as false, where one after an install path leaves them
    // true, as the next test checks.
    EXPECT_EQ(stored("SCAN_LIVERIES"), "false");
    EXPECT_EQ(stored("SCAN_AIRPORTS"), "false");
}

TEST_F(FinalExitTest, ARestartAfterAnInstallPathKeepsTheScansAndWithoutSecondsStartsAtOnce) {
    startAndStop(
        R"(<parameter name="SCAN_LIVERIES" value="true"/><parameter name="SCAN_AIRPORTS" value="true"/>)");
    gf_exitProgram(ExitReason::RestartIpp, 0);
    ASSERT_TRUE(startUpsStopped(2));
    EXPECT_TRUE(logHas("Exiting: RESTART_IPP"));
    EXPECT_FALSE(logMentions("Restarting after"));
    EXPECT_FALSE(logHas("Prepare for a restart ..."));
    EXPECT_EQ(stored("SCAN_LIVERIES"), "true");
    EXPECT_EQ(stored("SCAN_AIRPORTS"), "true");
}

TEST_F(FinalExitTest, TheUserClosingClearsDestinationAndBlockAndEndsTheProgram) {
    startAndStop(
        R"(<parameter name="DESTINATION" value="EHAM"/><parameter name="BLOCK_CALLSIGN" value="KLM99"/>)");
    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    EXPECT_EQ(m_exitCode, 0);
    // The elements stay in the file with empty values; a removed element would give std::nullopt.
    EXPECT_EQ(stored("DESTINATION"), "");
    EXPECT_EQ(stored("BLOCK_CALLSIGN"), "");
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("Exiting: USER CLOSED SIM"));
    EXPECT_THAT(log, Contains("User closed Velmora_P3D"));
    EXPECT_THAT(m_clock.lengths(), ElementsAre(500ms, 1000ms));
    // The program is ending: a later request starts nothing.
    EXPECT_TRUE(g_exiting.load());
    // g_exiting stays set after the final exit, and that is what turns this request away.
    gf_exitProgram(ExitReason::Restart, 0);
    EXPECT_TRUE(gf_waitForExitThreads(kPatience));
    EXPECT_EQ(logCount("Exiting: RESTART"), 0U);
}

TEST_F(FinalExitTest, ASystemErrorWaitsLongerBeforeTheProgramEnds) {
    startAndStop();
    gf_exitProgram(ExitReason::SystemError, 0);
    ASSERT_TRUE(programEnds());
    // The first two pauses are those of a user's close; a system error adds five seconds.
    EXPECT_THAT(m_clock.lengths(), ElementsAre(500ms, 1000ms, 5000ms));
    EXPECT_FALSE(logHas("User closed Velmora_P3D"));
}

TEST_F(FinalExitTest, AFailedExitIsReportedAndStillEndsTheProgram) {
    startAndStop();
    // No text exists for 9, so the exit itself fails with an exception, which is reported under
    // the name FinalExit.
    gf_exitProgram(static_cast<ExitReason>(9), 0);
    ASSERT_TRUE(programEnds());
    EXPECT_THAT(logLines(), Contains("Error FinalExit: invalid unordered_map<K, T> key"));
    EXPECT_FALSE(g_exiting.load());
}

TEST_F(FinalExitTest, TheStartMessageStartsNoSecondRunAndNothingWhileAnExitIsUnderWay) {
    startAndStop();
    // Marks a run as under way without starting one, so the start message meets a run that seems
    // not to have ended.
    ASSERT_TRUE(gf_noteRunStarting());  // as if the run had not ended
    m_window.postAppMessage(ui::kStartMessage);
    ASSERT_TRUE(logHasSoon("===> The previous run has not ended; no second one is started"));
    gf_noteRunEnded();
    g_exiting = true;
    m_window.postAppMessage(ui::kStartMessage);
    ASSERT_TRUE(m_window.click(LOG.controlId()));  // handled after the message: it had its chance
    g_exiting = false;
    // With no time to wait, this succeeds only if no run is under way at this moment, so the
    // second message started none.
    EXPECT_TRUE(gf_waitForRunEnd(0ms));
    EXPECT_EQ(logCount(std::string("Error ") + kNoInstallation), 1U);
}

TEST_F(FinalExitTest, ACloseDuringTheCountdownIsTheFinalExit) {
    // The countdown's seconds pass ten times as fast, but there are 300 of them.
    gf_setRunClockForTests(&m_fastClock);
    startAndStop();
    gf_exitProgram(ExitReason::Restart, 300);
    ASSERT_TRUE(eventually([] { return statusText().starts_with("Restarting after"); }));
    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    const std::vector<std::string> log = logLines();
    const auto restart = std::find(log.begin(), log.end(), "Exiting: RESTART");
    const auto close = std::find(log.begin(), log.end(), "Exiting: USER CLOSED SIM");
    ASSERT_NE(restart, log.end());
    ASSERT_NE(close, log.end());
    // Both are positions in the same log, so the smaller one was written first: the restart had
    // begun when the close overtook it.
    EXPECT_LT(restart, close);
    // No new start-up followed.
    EXPECT_EQ(logCount(std::string("Error ") + kNoInstallation), 1U);
}

TEST_F(FinalExitTest, ARestartAskedForDuringTheCountdownIsTheFinalExitToo) {
    gf_setRunClockForTests(&m_fastClock);
    startAndStop();
    gf_exitProgram(ExitReason::Restart, 300);
    ASSERT_TRUE(eventually([] { return statusText().starts_with("Restarting after"); }));
    // Neither the restart reason nor the 3 seconds count here: a second request during a countdown
    // closes the program instead of starting another countdown.
    gf_exitProgram(ExitReason::RestartIpp, 3);  // a typed install path, say
    ASSERT_TRUE(programEnds());
    EXPECT_TRUE(logHas("RESTART_IPP asked for during a restart countdown: Velmora_P3D closes"));
    EXPECT_EQ(logCount(std::string("Error ") + kNoInstallation), 1U);  // no new start-up
}

}  // namespace
}  // namespace orv::test
