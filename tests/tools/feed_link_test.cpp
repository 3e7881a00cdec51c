// The stand-in RealTraffic against the program's own TCP link.
#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/day_slot.h"
#include "feed/feed.h"
#include "support/wait.h"
#include "traffic/rt_link.h"
#include "traffic/traffic_fixture.h"

namespace orv::feed {
namespace {

using ::testing::ElementsAre;

// Runs the program's link server and the feed in one process, the feed on a thread of its own.
// Each test starts the feed, lets the program connect, and then takes the outcome through
// feedResult.
class FeedLink : public test::TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        g_rtOnThisPc = true;
        // Port 0 lets the system choose a free port, so the server must be started before its real
        // number is read for the options.
        lf_startServer("0");
        m_options.linkPort = g_rtServerSocket.localPort();
        m_options.qnhJson.clear();
        m_options.startDelaySeconds = 0.0;
        // Ends the feed even when the link never closes, so the wait in TearDown cannot last for
        // ever.
        m_options.maxSeconds = 20.0;
    }

    void TearDown() override {
        lf_closeServer();
        // After feedResult the future is no longer valid. One that still is belongs to a test that
        // ended early, and its thread uses m_options and m_log, so it must finish first.
        if (m_feed.valid()) {
            m_feed.wait();
        }
        g_rtOnThisPc = false;
        TrafficTest::TearDown();
    }

    void startFeed() {
        m_feed = std::async(std::launch::async, [this] { return runFeed({}, m_options, m_log); });
    }

    // What the feed received, once the program has closed the link.
    FeedResult feedResult() {
        // Closing the server ends the link and with it the feed; the tests that check the whole
        // list expect "exit" as its last message.
        lf_closeServer();
        EXPECT_EQ(m_feed.wait_for(test::kPatience), std::future_status::ready);
        return m_feed.get();
    }

    FeedOptions m_options;
    std::ostringstream m_log;
    std::future<FeedResult> m_feed;
};

TEST_F(FeedLink, TheProgramReadsTheVersionReplyAndTheFeedLogsTheMessages) {
    startFeed();
    lf_connectRealTraffic();
    EXPECT_TRUE(g_mainWindow.rtConnected);
    EXPECT_TRUE(g_rtTimeExchange);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "RT prof edition: 9.0.1");
    // Seconds go in and milliseconds go out: 1718000000 is received as Qs123=1718000000000.
    gf_sendSimTime(1718000000);
    EXPECT_THAT(feedResult().received, ElementsAre("Qs999=version", "Qs123=1718000000000", "exit"));
}

// The user position comes every second: the log shows the first and then counts the others.
TEST_F(FeedLink, TheFeedLogsTheFirstUserPositionAndCountsTheOthers) {
    startFeed();
    lf_connectRealTraffic();
    g_userAircraft.lat = 52.0;
    g_userAircraft.lon = 4.0;
    for (int i = 0; i < 3; ++i) {
        gf_sendUserPosition();
    }
    const FeedResult result = feedResult();
    EXPECT_EQ(std::count_if(result.received.begin(), result.received.end(),
                            [](const std::string& m) { return m.starts_with("Qs121="); }),
              3);
    std::vector<std::string> positionLines;
    std::istringstream log(m_log.str());
    for (std::string line; std::getline(log, line);) {
        if (line.find("Qs121") != std::string::npos) {
            // A log line starts with a stamp in brackets; the text begins two characters after the
            // closing one, past the blank.
            positionLines.push_back(line.substr(line.find(']') + 2));
        }
    }
    // Three positions give two lines: the first in full, the other two as one count.
    ASSERT_EQ(positionLines.size(), 2U);
    EXPECT_TRUE(positionLines[0].starts_with("received Qs121=")) << positionLines[0];
    EXPECT_TRUE(positionLines[0].ends_with(" (the user position; further ones are counted)"));
    EXPECT_EQ(positionLines[1], "received 2 more Qs121 messages");
}

TEST_F(FeedLink, AReplyThatIsNoJsonIsRefused) {
    m_options.versionReplyText = "RealTraffic 9.0.1";
    startFeed();
    // The parse error leaves the connect call before the connected flag and the edition text are
    // set, yet the link still ends with "exit".
    EXPECT_THROW(lf_connectRealTraffic(), nlohmann::json::parse_error);
    EXPECT_FALSE(g_mainWindow.rtConnected);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "");
    EXPECT_THAT(feedResult().received, ElementsAre("Qs999=version", "exit"));
}

}  // namespace
}  // namespace orv::feed
