// The run and the main loop against the stand-in simulator and the stand-in feed, and the exits from a run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

bool startsWithUtcTime(const std::string& line) {
    // "Www Mmm dd hh:mm:ss yyyy"
    return line.size() == 24 && line[3] == ' ' && line[7] == ' ' && line[13] == ':' && line[16] == ':';
}

std::size_t simulatorClients(simulator::SimulatorThread& sim) {
    std::size_t n = 0;
    sim.call([&](simulator::Simulator& s) { n = s.clients().size(); });
    return n;
}

TEST_F(RunTest, TheUserClosesTheWindowDuringARunWithRealTrafficOnThisPc) {
    rtOnThisPc();
    prepareInstallation(R"(<parameter name="PORT_NUMBER" value="0"/>)"
                        R"(<parameter name="DESTINATION" value="EHAM"/>)"
                        R"(<parameter name="BLOCK_CALLSIGN" value="KLM99"/>)");
    startProgram();
    // The run waits in the server until RealTraffic connects.
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));
    EXPECT_EQ(statusText(), "Waiting for RealTraffic to connect to Velmora_P3D ...");
    const std::size_t feed = startFeed(passingTraffic(), feedOptions(true));
    ASSERT_TRUE(mainLoopRuns());
    EXPECT_TRUE(logHas("RealTraffic connected"));
    EXPECT_TRUE(logHas("          QNH Reader connected"));
    EXPECT_TRUE(logHas("          Traffic Reader connected"));
    EXPECT_EQ(gf_readerThreadCount(), 2);
    // The main loop drives the engine: the reported aircraft becomes a live aircraft.
    std::size_t live = 0;
    ASSERT_TRUE(eventually([&] {
        onOwner([&] { live = g_liveAircraft.size(); });
        return live > 0;
    }));

    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    EXPECT_EQ(m_exitCode, 0);

    const std::vector<std::string> log = readLines(kLogFileName);
    EXPECT_THAT(log, Contains("Exiting: USER CLOSED SIM"));
    EXPECT_THAT(log, Contains("User closed Velmora_P3D"));
    EXPECT_THAT(log, Contains("QNH Reader has stopped"));
    EXPECT_THAT(log, Contains("Traffic Reader has stopped"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(startsWithUtcTime(log.back())) << log.back();
    EXPECT_FALSE(g_logger.isOpen());
    EXPECT_EQ(stored("DESTINATION"), "");
    EXPECT_EQ(stored("BLOCK_CALLSIGN"), "");
    EXPECT_EQ(stored("MAIN_WINDOW_X"), "400");
    // Every thread of the run has ended: the run, the readers, the SimClient thread.
    EXPECT_TRUE(gf_waitForRunEnd(std::chrono::milliseconds(0)));
    EXPECT_EQ(gf_readerThreadCount(), 0);
    EXPECT_EQ(simulatorClients(*m_sim), 0U);
    const feed::FeedResult result = feedResult(feed);
    ASSERT_FALSE(result.received.empty());
    EXPECT_EQ(result.received.front(), "Qs999=version");
    EXPECT_THAT(result.received[1], HasSubstr("Qs121="));
    EXPECT_EQ(result.received.back(), "exit");
}

TEST_F(RunTest, TheExitSendsTheQueuedRemovalsBeforeItStopsTheSimulatorLink) {
    prepareInstallation();
    startProgram();
    const std::size_t feed = startFeed(passingTraffic(), feedOptions(false));
    ASSERT_TRUE(mainLoopRuns());
    // No engine tick while no flight runs: the removal waits in the engine's queue for the exit.
    onSim([](simulator::Simulator& s) { s.setFlightRunning(false); });
    ASSERT_TRUE(eventually([] { return logMentions(" Flight not running"); }));
    std::uint32_t objectId = 0;
    onSim([&](simulator::Simulator& s) {
        objectId = s.addObject(platform::simconnect::SimObjectType::aircraft, "Velmora Test Jet", "PHTST",
                               52.31, 4.76, 0.0, 90.0);
    });
    ASSERT_TRUE(onOwner([&] { g_removalQueue.push_back(objectId); }));

    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    bool present = true;
    onSim([&](simulator::Simulator& s) { present = s.world().find(objectId) != nullptr; });
    // The simulator's own object does not leave with the connection: only the exit's removal took it.
    EXPECT_FALSE(present);
    EXPECT_EQ(simulatorClients(*m_sim), 0U);
    static_cast<void>(feedResult(feed));
}

// The window closes while the simulator holds a creation of the program's that it answers half a second
// later, during the exit's pauses (in real time here): the exit removes that aircraft too.
TEST_F(RunTest, TheExitRemovesAnAircraftWhoseCreationIsAnsweredWhileItRuns) {
    m_sim.reset();
    startSimulator(30);
    prepareInstallation();
    startProgram();
    // Slow enough that every report is taken while the engine's time runs ten times as fast as the feed's.
    const feed::GeneratedTraffic slow = feed::generateTraffic(
        "interval 1\ncruise 484a1c KLM1235 B738 PH-BXB A3 from=52.2000,4.6000 track=45 fl=60 gs=110 nm=3\n");
    ASSERT_TRUE(slow.errors.empty());
    const std::size_t feed = startFeed(slow.datagrams, feedOptions(false));
    ASSERT_TRUE(mainLoopRuns());
    const auto stateValue = [this](const char* key) {
        std::uint64_t value = 0;
        onSim([&](simulator::Simulator& s) { value = s.state().at(key).get<std::uint64_t>(); });
        return value;
    };
    ASSERT_TRUE(eventually([&] { return stateValue("pendingCreations") > 0; }));
    gf_setRunClockForTests(nullptr);
    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    std::size_t aiObjects = 0;
    onSim([&](simulator::Simulator& s) {
        for (const auto& [id, object] : s.world().objects()) {
            aiObjects += object.user ? 0U : 1U;
        }
    });
    EXPECT_EQ(aiObjects, 0U);
    EXPECT_EQ(stateValue("removedWithClient"), 0U);
    EXPECT_EQ(stateValue("pendingCreations"), 0U);
    EXPECT_FALSE(logMentions("could not be removed in time"));
    static_cast<void>(feedResult(feed));
}

TEST_F(RunTest, WhenTheSimulatorQuitsTheProgramRestartsAndWaitsForItAgain) {
    prepareInstallation();
    startProgram();
    ASSERT_TRUE(mainLoopRuns());
    onSim([](simulator::Simulator& s) { s.quit(); });
    ASSERT_TRUE(logHasSoon("Exiting: RESTART"));
    EXPECT_TRUE(logMentions(" Flight Simulator no longer connected, Velmora_P3D waits for it again ..."));
    m_sim.reset();
    // The new run waits for the simulator, and the panel shows no simulator and no traffic meanwhile.
    ASSERT_TRUE(eventually([] { return logCount("Waiting for Prepar3Dv5 ...") == 2; }));
    EXPECT_FALSE(g_mainWindow.simConnected.load());
    EXPECT_FALSE(g_mainWindow.flightRunning.load());
    EXPECT_EQ(g_mainWindow.liveInSim.load(), 0);
    EXPECT_FALSE(m_ended.load());

    startSimulator();
    ASSERT_TRUE(eventually([] { return g_mainWindow.simConnected.load(); }));
    ASSERT_TRUE(mainLoopRuns());
}

TEST_F(RunTest, TheThirdFailedRequestRestartsTheRun) {
    prepareInstallation();
    gf_resetDbaseForTests();  // so that this test sees the one reading of the process
    startProgram();
    ASSERT_TRUE(mainLoopRuns());
    // Both scans asked for during the run (from the window, say): the restart switches them off again.
    onOwner([] {
        for (CheckBoxParameter* scan : {&SCAN_LIVERIES, &SCAN_AIRPORTS}) {
            scan->set(true);
            gf_saveBoolParameter(*scan);
        }
    });
    ASSERT_EQ(stored("SCAN_LIVERIES"), "true");
    for (int i = 0; i < 3; ++i) {
        gf_simConnectRequestFailed();
    }
    ASSERT_TRUE(logHasSoon("Exiting: RESTART"));
    ASSERT_TRUE(eventually([] { return logCount("Waiting for Prepar3Dv5 ...") == 2; }));
    ASSERT_TRUE(mainLoopRuns());

    const std::vector<std::string> log = readLines(kLogFileName);
    EXPECT_THAT(log, Contains("SimConnect request error 3, see Log.txt"));
    EXPECT_THAT(log, Contains("Prepare for a restart ..."));
    const auto countdown = std::find(log.begin(), log.end(), "Restarting after 10 seconds");
    ASSERT_NE(countdown, log.end());
    ASSERT_GE(log.end() - countdown, 6);
    EXPECT_EQ(std::vector<std::string>(countdown + 1, countdown + 6), std::vector<std::string>(5, ""));
    EXPECT_EQ(stored("SCAN_LIVERIES"), "false");
    EXPECT_EQ(stored("SCAN_AIRPORTS"), "false");
    // The restart skips the update check and keeps the data base of the first start.
    EXPECT_EQ(logCount("===> Program Version file not found?"), 1U);
    EXPECT_EQ(logCount("2514 dbase records read"), 1U);
    EXPECT_TRUE(g_restarting.load());
    EXPECT_FALSE(m_ended.load());
}

TEST_F(RunTest, AnExceptionInTheMainLoopEndsTheProgramWithSystemError) {
    prepareInstallation();
    gf_setMainLoopProbeForTests([] { throw std::runtime_error("probe failure"); });
    startProgram();
    ASSERT_TRUE(programEnds());
    const std::vector<std::string> log = readLines(kLogFileName);
    EXPECT_THAT(log, Contains("Error mainLoop: probe failure"));
    EXPECT_THAT(log, Contains("Exiting: SYSTEM ERROR"));
    EXPECT_THAT(log, Not(Contains("User closed Velmora_P3D")));
    const std::lock_guard lock(g_reportMutex);
    EXPECT_FALSE(g_acceptReports);
}

TEST_F(RunTest, RealTrafficLeavesAndComesBack) {
    rtOnThisPc();
    prepareInstallation(R"(<parameter name="PORT_NUMBER" value="0"/>)");
    std::atomic<int> removals{0};
    gf_setLiveRemovalForTests([&] { ++removals; });
    startProgram();
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));
    const std::size_t first = startFeed({}, feedOptions(true));
    ASSERT_TRUE(mainLoopRuns());
    // Without a flight the loop sends the user position every 100 cycles.
    onSim([](simulator::Simulator& s) { s.setFlightRunning(false); });
    ASSERT_TRUE(eventually([] { return logMentions(" Flight not running"); }));
    EXPECT_EQ(removals.load(), 0);

    endFeed(first);
    ASSERT_TRUE(
        eventually([] { return logMentions(" RealTraffic gone? Wait for RealTraffic to re-connect ..."); }));
    EXPECT_EQ(removals.load(), 1);
    EXPECT_FALSE(g_mainWindow.rtConnected.load());
    // The loop waits in the server until RealTraffic is back.
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));

    const std::size_t second = startFeed({}, feedOptions(true));
    ASSERT_TRUE(eventually([] { return logMentions(" RealTraffic re-connected"); }));
    EXPECT_TRUE(g_mainWindow.rtConnected.load());
    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    gf_setLiveRemovalForTests({});
    // The connection made again is used without a new version request.
    const feed::FeedResult result = feedResult(second);
    EXPECT_THAT(result.received, Not(Contains("Qs999=version")));
    ASSERT_FALSE(result.received.empty());
    EXPECT_EQ(result.received.back(), "exit");
}

// The run's pauses on a clock that passes only by sleeping, each sleep recorded.
class RunOnManualClockTest : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        gf_setRunClockForTests(&m_manual);
    }
    ManualClock m_manual;
};

TEST_F(RunOnManualClockTest, WithoutTrafficTheMainLoopStartsAfter150PollsAndLogsIt) {
    prepareInstallation();
    startProgram();
    ASSERT_TRUE(mainLoopRuns());
    EXPECT_TRUE(logHas("No traffic in this region?"));
    EXPECT_TRUE(g_mainWindow.rtConnected.load());  // no link to wait for
    // The 2-s pause between the readers, then the first-traffic wait: 150 polls of 100 ms.
    const std::vector<std::chrono::milliseconds> sleeps = m_manual.lengths();
    const auto pause = std::find(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(2000));
    ASSERT_NE(pause, sleeps.end());
    const auto polls = std::find_if(pause + 1, sleeps.end(), [](std::chrono::milliseconds s) {
        return s != std::chrono::milliseconds(100);
    });
    EXPECT_EQ(polls - (pause + 1), 150);
}

TEST_F(RunTest, ClosingTheWindowWhileNoFlightRunsEndsTheRunBeforeTheReaders) {
    prepareInstallation();
    onSim([](simulator::Simulator& s) { s.setFlightRunning(false); });
    startProgram();
    ASSERT_TRUE(eventually([] { return g_mainWindow.simConnected.load(); }));
    ASSERT_TRUE(m_window.pressClose());
    ASSERT_TRUE(programEnds());
    EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
    EXPECT_FALSE(logMentions("Reader connected"));
    EXPECT_EQ(gf_readerThreadCount(), 0);
}

// AEROWINX on, or RealTraffic on another PC: no TCP server, the link counts as up at once.
class NoLinkTest : public RunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoLinkTest, NoServerIsOpenedAndTheReadersStart) {
    const bool aerowinx = GetParam();
    if (aerowinx) {
        rtOnThisPc();
        prepareInstallation(R"(<parameter name="AEROWINX" value="true"/>)");
    } else {
        prepareInstallation();
    }
    startProgram();
    ASSERT_TRUE(mainLoopRuns());
    EXPECT_EQ(logHas("RealTraffic detected at this PC"), aerowinx);
    EXPECT_FALSE(logMentions("Waiting for RealTraffic to connect"));
    EXPECT_FALSE(g_rtServerSocket.valid());
    EXPECT_TRUE(g_mainWindow.rtConnected.load());
    EXPECT_FALSE(g_rtTimeExchange.load());
    EXPECT_TRUE(logHas("          Traffic Reader connected"));
}

INSTANTIATE_TEST_SUITE_P(Links, NoLinkTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Aerowinx" : "RealTrafficOnAnotherPc";
                         });

}  // namespace
}  // namespace orv::test
