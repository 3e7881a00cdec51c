/*
 * Tests the program's link to RealTraffic over real loopback sockets, with a Peer in the test
 * acting as RealTraffic. The fixture opens the server on a free port, and calls that may block run
 * on a second thread while the test thread sends, reads or closes as the peer. The results are
 * then read from the link's global flags, the status text, the log and the bytes the peer
 * received. The cases follow the link's life: connection and version exchange, the messages sent,
 * loss and return, the close, and a server that cannot start.
 */
#include "traffic/rt_link.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/udp_socket.h"
#include "support/case_name.h"
#include "support/wait.h"
#include "traffic_fixture.h"

namespace orv {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using test::eventually;
using test::kPatience;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 1700000000 s: 22:13:20 UTC, the clock text of every status and log line here.
constexpr std::time_t kNow = 1700000000;
constexpr const char* kClock = "22:13:20";

// RealTraffic's side of the link.
class Peer {
  public:
    // The server must be listening by now. TCP completes the connection in the server's backlog,
    // so this returns before the program has accepted it.
    explicit Peer(std::uint16_t port) : m_stream(net::TcpStream::connectTo({net::kLoopbackAddress, port})) {}

    [[nodiscard]] bool connected() const { return m_stream.valid(); }

    // The next message with its CR LF; "" when the link closes first.
    std::string next() {
        // Text already received is searched before more is read, since one receive can bring
        // several messages or part of one. From "Qs123=1000\r\nexi" the first call returns the
        // whole first message and leaves "exi" for the next.
        for (;;) {
            if (const auto end = m_pending.find("\r\n"); end != std::string::npos) {
                std::string message = m_pending.substr(0, end + 2);
                m_pending.erase(0, end + 2);
                return message;
            }
            if (receiveSome() <= 0) {
                return {};
            }
        }
    }

    // The program closed the link and nothing is left unread.
    bool closedByProgram() { return m_pending.empty() && receiveSome() <= 0; }

    // Sends the text as it stands, without adding an end of line, so a test can send a reply in
    // pieces or without CR LF. A failed assertion ends this helper only, not the test that called
    // it.
    void send(const std::string& text) {
        ASSERT_EQ(m_stream.send(text), static_cast<std::ptrdiff_t>(text.size()));
    }

    // RealTraffic quits with a reset, so that the program's next send fails; waits until the program's end
    // of the connection has seen it.
    void quit() {
        // With this set, the close sends a reset instead of the normal end of a TCP connection.
        // After a normal end the program's first send could still succeed, and the loss would go
        // unnoticed.
        ASSERT_TRUE(m_stream.resetOnClose());
        m_stream.close();
        // The reset shows on the program's socket as readable. Without this wait the program could
        // send before the reset arrives and the send would not fail.
        ASSERT_TRUE(eventually([] {
            bool reset = false;
            return g_rtClientSocket.use([&](net::TcpStream& s) { reset = s.waitReadable(0ms) == 1; }) &&
                   reset;
        }));
    }

  private:
    // Adds one receive to the pending text and returns its size, or -1 when the socket did not
    // become readable within kPatience. Callers treat zero and negative alike, as no more text.
    std::ptrdiff_t receiveSome() {
        if (m_stream.waitReadable(kPatience) != 1) {
            return -1;
        }
        std::array<char, 1024> buffer{};
        const std::ptrdiff_t size = m_stream.receive(buffer);
        if (size > 0) {
            m_pending.append(buffer.data(), static_cast<std::size_t>(size));
        }
        return size;
    }

    net::TcpStream m_stream;
    std::string m_pending;
};

// Sets the link's global state for each test and puts it back afterwards. It also holds the future
// of the one call that may be blocking, and what the replaced live-aircraft removal saw.
class RtLink : public test::TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        gf_setClockSourceForTests([] { return kNow; });
        // Stands in for the removal of the live aircraft. It notes the connection flag and the
        // pressure at the moment of the call, which is how a test proves the order of the steps in
        // a loss.
        gf_setLiveRemovalForTests([this] {
            ++m_removals;
            // What the loss had done before the removal.
            m_rtShownAtRemoval = g_mainWindow.rtConnected.load();
            m_qnhAtRemoval = g_weatherReader.lastQnh.load();
        });
        g_rtOnThisPc = true;
        // A fresh record at 52 N, 4 E, away from the no-flight box around 0/0, from which no
        // position would be sent.
        g_userAircraft = {};
        g_userAircraft.lat = 52.0;
        g_userAircraft.lon = 4.0;
    }

    void TearDown() override {
        lf_closeServer();  // ends a wait that a failed test left behind
        // The future is not valid when no call was started or its result was already fetched, and
        // waiting on it then is undefined. The wait comes before the hooks are taken out, so the
        // blocked thread does not lose them while it runs.
        if (m_waiting.valid()) {
            m_waiting.wait();
        }
        gf_setLiveRemovalForTests({});
        gf_setVersionReplyLimitForTests({});
        gf_setClockSourceForTests({});
        g_rtOnThisPc = false;
        gf_resetUserAircraft();
        TrafficTest::TearDown();
    }

    // Port "0" lets the system choose a free one, which is read back for the peer, so a run does
    // not depend on a fixed port being free.
    static std::uint16_t startServer() {
        lf_startServer("0");
        return g_rtServerSocket.localPort();
    }

    // A server and RealTraffic connected to it, without the version exchange.
    Peer connected() {
        // The order matters: the server listens first, then the peer connects, then waitForClient
        // accepts a connection that is already there and so does not block the test thread.
        Peer peer(startServer());
        EXPECT_TRUE(peer.connected());
        EXPECT_TRUE(waitForClient());
        return peer;
    }

    // Runs the call on a thread of its own, as the main-loop thread that blocks in it.
    void startBlocking(void (*call)()) { m_waiting = std::async(std::launch::async, call); }
    // The limit turns a call that never returns into a failed assertion instead of a hanging test
    // run.
    bool blockedCallEnded() { return m_waiting.wait_for(kPatience) == std::future_status::ready; }
    // A look without waiting; true says only that the call has not finished yet.
    bool blockedCallRunning() { return m_waiting.wait_for(0ms) == std::future_status::timeout; }

    // The readers' state as a run has left it; the reset puts it back.
    static void dirtyTheReaders() {
        // Each value differs from what readersReset expects, so that check cannot pass unless a
        // reset really took place.
        g_weatherReader.lastQnh = 1020;
        g_trafficReader.stop = true;
        g_trafficReader.setLastTimestamp(1718000000.0);
    }
    static bool readersReset() {
        return g_weatherReader.lastQnh == kStandardQnh && !g_trafficReader.stop &&
               g_trafficReader.lastTimestamp() == 0.0;
    }

    std::future<void> m_waiting;
    int m_removals = 0;
    // Starts as true, so that a later false can only come from the removal hook.
    bool m_rtShownAtRemoval = true;
    std::int32_t m_qnhAtRemoval = 0;
};

// ---- the connection of a run

TEST_F(RtLink, ConnectionAsksTheVersionAndANewRunAsksAgainAfterTheClose) {
    // Follows one whole run: waiting, version request, reply, connection, close. It then starts a
    // second run to show that the version is asked for again and that its reply replaces the first
    // one's result.
    const std::uint16_t port = startServer();
    net::Ipv4Endpoint bound;
    ASSERT_TRUE(g_rtServerSocket.use([&](net::TcpListener& s) { bound = s.localEndpoint(); }));
    EXPECT_EQ(bound.address, net::kLoopbackAddress);  // RealTraffic runs on this PC: no one else may connect
    dirtyTheReaders();

    startBlocking(lf_connectRealTraffic);
    // The server socket in use means that the other thread has reached its wait. Only then are the
    // status text and the reset of the readers certain to be done.
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));
    EXPECT_EQ(statusText(), "Waiting for RealTraffic to connect to Velmora_P3D ...");
    EXPECT_TRUE(readersReset());
    Peer peer(port);
    EXPECT_EQ(peer.next(), "Qs999=version\r\n");
    EXPECT_TRUE(blockedCallRunning());  // until RealTraffic answers
    EXPECT_FALSE(g_mainWindow.rtConnected);
    peer.send("{\"version\":\"9.0.1\",\"level\":2}\r\n");
    ASSERT_TRUE(blockedCallEnded());
    // Fetching the result rethrows an exception from the other thread, so an error there fails the
    // test.
    m_waiting.get();

    EXPECT_TRUE(g_rtClientConnected);
    EXPECT_TRUE(g_mainWindow.rtConnected);
    EXPECT_FALSE(g_beforeFirstRtConnection);
    EXPECT_TRUE(g_rtTimeExchange);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "RT prof edition: 9.0.1");
    EXPECT_EQ(statusText(), "");
    EXPECT_TRUE(logHas("Waiting for RealTraffic to connect to Velmora_P3D ..."));
    EXPECT_TRUE(logHas("RealTraffic connected"));
    EXPECT_FALSE(waitForClient());  // already connected: returns at once

    lf_closeServer();
    EXPECT_EQ(peer.next(), "exit\r\n");
    EXPECT_TRUE(peer.closedByProgram());
    EXPECT_FALSE(g_rtClientConnected);
    EXPECT_FALSE(g_rtServerSocket.valid());
    EXPECT_FALSE(g_rtClientSocket.valid());

    const std::uint16_t again = startServer();
    startBlocking(lf_connectRealTraffic);
    Peer second(again);
    EXPECT_EQ(second.next(), "Qs999=version\r\n");
    // No CR LF this time: the reply counts as complete once its JSON is. Level 1 also turns off
    // the time exchange that the first run had turned on.
    second.send("{\"version\":\"9.1\",\"level\":1}");
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_FALSE(g_rtTimeExchange);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "RT stnd edition: 9.1");
}

// The link is up at socket level, so only the setting holds the messages back. Both calls run on
// the test thread and must return at once.
TEST_F(RtLink, RealTrafficOnAnotherPcMeansNoLinkAtAll) {
    Peer peer = connected();
    g_rtOnThisPc = false;
    const std::size_t logged = logLines().size();
    lf_connectRealTraffic();
    gf_sendUserPosition();
    EXPECT_EQ(logLines().size(), logged);  // not even the waiting message
    EXPECT_FALSE(g_mainWindow.rtConnected);

    g_rtOnThisPc = true;
    gf_sendUserPosition();
    EXPECT_THAT(peer.next(), HasSubstr("Qs121="));  // the first message sent is this one
}

TEST_F(RtLink, AnUnansweredVersionRequestTurnsTheTimeExchangeOff) {
    const std::uint16_t port = startServer();
    // Set beforehand, so that the false checked below is the work of the missing reply.
    g_rtTimeExchange = true;
    startBlocking(lf_connectRealTraffic);
    {
        Peer peer(port);
        EXPECT_EQ(peer.next(), "Qs999=version\r\n");
    }  // RealTraffic goes without a word
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_FALSE(g_rtTimeExchange);
    EXPECT_TRUE(logHas("No RealTraffic version received?"));
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "");
    // The connection itself was made.
    EXPECT_TRUE(g_mainWindow.rtConnected);
    EXPECT_TRUE(logHas("RealTraffic connected"));
}

TEST_F(RtLink, ARefusedVersionReplyLeavesTheRunWithTheJsonError) {
    const std::uint16_t port = startServer();
    startBlocking(lf_connectRealTraffic);
    Peer peer(port);
    EXPECT_EQ(peer.next(), "Qs999=version\r\n");
    // This is not JSON. The error passes through the blocked call and is kept in the future until
    // the result is fetched below.
    peer.send("version 9.0.1\r\n");
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_THROW(m_waiting.get(), nlohmann::json::parse_error);
    EXPECT_FALSE(g_mainWindow.rtConnected);
    EXPECT_TRUE(g_beforeFirstRtConnection);
    EXPECT_TRUE(g_rtClientConnected);  // so that the run closes the link with "exit"
}

// A reply that comes in pieces is read until it is whole; one past the size of a receive is not waited for
// (its reader refuses it); a connection without a reply in time is closed, and the wait begins again.
TEST_F(RtLink, AVersionReplyInTwoPiecesIsReadWhole) {
    const std::uint16_t port = startServer();
    startBlocking(lf_connectRealTraffic);
    Peer peer(port);
    EXPECT_EQ(peer.next(), "Qs999=version\r\n");
    // The piece ends after a comma, so it is no complete object and the call has to go on reading.
    // Taken alone, it would raise a parse error.
    peer.send(R"({"version":"9.0.1",)");
    ASSERT_TRUE(eventually([] { return g_rtClientSocket.inUse(); }));
    EXPECT_TRUE(blockedCallRunning());
    peer.send(R"("level":2})");
    ASSERT_TRUE(blockedCallEnded());
    m_waiting.get();
    EXPECT_TRUE(g_rtTimeExchange);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "RT prof edition: 9.0.1");
}

TEST_F(RtLink, AVersionReplyPastTheSizeOfAReceiveIsNotWaitedFor) {
    const std::uint16_t port = startServer();
    startBlocking(lf_connectRealTraffic);
    Peer peer(port);
    EXPECT_EQ(peer.next(), "Qs999=version\r\n");
    // The text is 12 characters longer than a receive and its string is never closed. Waiting for
    // complete JSON would not end, so the call has to stop at the size and let the parser refuse
    // the text.
    peer.send(R"({"version":")" + std::string(kRtReceiveSize, '9'));
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_THROW(m_waiting.get(), nlohmann::json::parse_error);
}

TEST_F(RtLink, ASilentRealTrafficIsDroppedAfterTheLimitAndTheWaitBeginsAgain) {
    // Shortened so that the test need not sit out the normal limit; the log line names the value
    // in force, here 0.2 s.
    gf_setVersionReplyLimitForTests(200ms);
    const std::uint16_t port = startServer();
    startBlocking(lf_connectRealTraffic);
    Peer silent(port);
    EXPECT_EQ(silent.next(), "Qs999=version\r\n");
    EXPECT_TRUE(silent.closedByProgram());
    EXPECT_TRUE(logHas("===> RealTraffic gave no version reply within 0.2 s: its connection is closed"));
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));
    EXPECT_EQ(statusText(), "Waiting for RealTraffic to connect to Velmora_P3D ...");
    EXPECT_FALSE(g_rtClientConnected);
    EXPECT_FALSE(g_mainWindow.rtConnected);

    // The same blocked call serves this second connection and asks it for the version as well. The
    // silent peer has left no trace in the result.
    Peer answering(port);
    EXPECT_EQ(answering.next(), "Qs999=version\r\n");
    answering.send(R"({"version":"9.0.1","level":1})");
    ASSERT_TRUE(blockedCallEnded());
    m_waiting.get();
    EXPECT_TRUE(g_mainWindow.rtConnected);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "RT stnd edition: 9.0.1");
}

// ---- the version reply

struct ReplyCase {
    std::string name;
    std::string reply;
    bool timeExchange;
    std::string edition;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class RtVersionReply : public RtLink, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RtVersionReply, DecidesTheTimeExchangeAndTheEdition) {
    const ReplyCase& c = GetParam();
    // Starts as the opposite of the expected value, so the reply has to set the flag in every
    // case.
    g_rtTimeExchange = !c.timeExchange;
    lf_readRtVersionReply(c.reply);
    EXPECT_EQ(g_rtTimeExchange, c.timeExchange);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), c.edition);
}

// Level 2 means the prof edition with the time exchange on, also when written as 2.0; levels 1 and
// 3 give the stnd edition without it. A level that is absent or null counts as 2, and a version
// that is absent or null is shown as "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, RtVersionReply,
    ::testing::Values(
        ReplyCase{"LevelTwo", R"({"version":"9.0.1","level":2})", true, "RT prof edition: 9.0.1"},
        ReplyCase{"LevelOne", R"({"version":"9.0.1","level":1})", false, "RT stnd edition: 9.0.1"},
        ReplyCase{"LevelThree", R"({"version":"9.0.1","level":3})", false, "RT stnd edition: 9.0.1"},
        ReplyCase{"LevelTwoAsFraction", R"({"version":"9.0.1","level":2.0})", true, "RT prof edition: 9.0.1"},
        ReplyCase{"NoLevel", "{\"version\":\"9.0.1\"}\r\n", true, "RT prof edition: 9.0.1"},
        ReplyCase{"NullMembers", R"({"version":null,"level":null})", true, "RT prof edition: ?"},
        ReplyCase{"EmptyObject", "{}", true, "RT prof edition: ?"}),
    test::CaseName{});

// Empty text is how a peer that left without answering appears. It raises no error, unlike text
// that is not valid JSON, and leaves the edition shown before in place.
TEST_F(RtLink, AnEmptyVersionReplyIsNoVersion) {
    g_rtTimeExchange = true;
    g_mainWindow.rtEditionText.set("RT prof edition: 9.0.1");
    lf_readRtVersionReply("");
    EXPECT_FALSE(g_rtTimeExchange);
    EXPECT_EQ(statusText(), "No RealTraffic version received?");
    EXPECT_TRUE(logHas("No RealTraffic version received?"));
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "RT prof edition: 9.0.1");
}

class RtRefusedReply : public RtLink, public ::testing::WithParamInterface<const char*> {};

// Both the flag and the edition text must stay as they were, so a reply has to be checked as a
// whole before any part of it is applied.
TEST_P(RtRefusedReply, RaisesTheJsonErrorAndChangesNothing) {
    g_rtTimeExchange = true;
    EXPECT_THROW(lf_readRtVersionReply(GetParam()), nlohmann::json::exception);
    EXPECT_TRUE(g_rtTimeExchange);
    EXPECT_EQ(g_mainWindow.rtEditionText.get(), "");
}

// The refused kinds are broken or cut-off text, valid JSON that is not an object, members of the
// wrong type, and an object followed by more text. They raise different errors, which is why the
// test expects the common base class.
INSTANTIATE_TEST_SUITE_P(Cases, RtRefusedReply,
                         ::testing::Values("not json", R"({"version":"9.0)", "[1,2]", "null", R"("9.0.1")",
                                           R"({"version":9})", R"({"level":"2"})", R"({"level":true})",
                                           R"({"version":"9"} {"level":2})"));

// ---- the messages

struct PositionCase {
    std::string name;
    UserAircraftData user;
    std::string message;
};
void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.name;
}

UserAircraftData userAt(double lat, double lon, double pitch, double bank, double heading, double altitudeFt,
                        double groundSpeedKt) {
    UserAircraftData user;
    user.lat = lat;
    user.lon = lon;
    user.pitch = pitch;
    user.bank = bank;
    user.heading = heading;
    user.altitude = altitudeFt;
    user.groundSpeed = groundSpeedKt;
    return user;
}

class RtPositionMessage : public RtLink, public ::testing::WithParamInterface<PositionCase> {};

// Traced for Cruise: the pitch 0.05 times 100000 gives 5000, the heading keeps six decimals, 36000
// ft become 36000000 and 450 kt become 450000, both in thousandths. Latitude and longitude go out
// in radians, so 52 degrees become 0.907571. In Rounding the pitch of 9.4 units becomes 9 and the
// bank of 9.6 becomes 10.
TEST_P(RtPositionMessage, IsSentAsFormatted) {
    Peer peer = connected();
    g_userAircraft = GetParam().user;
    gf_sendUserPosition();
    EXPECT_EQ(peer.next(), GetParam().message);
}

// The fields in small units go as whole numbers, the ground speed in its shortest exact form.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtPositionMessage,
    ::testing::Values(PositionCase{"Cruise", userAt(52, 4, 0.05, 0, 1.5, 36000, 450),
                                   "Qs121=5000;0;1.500000;36000000;450000;0.907571;0.069813\r\n"},
                      PositionCase{"Negative",
                                   userAt(-33.9461, -151.1772, -0.05, -0.3, 6.2831853, -1400, 12.5),
                                   "Qs121=-5000;-30000;6.283185;-1400000;12500;-0.592471;-2.638540\r\n"},
                      PositionCase{"JustOutsideTheNoFlightBox", userAt(0.0009001, 0, 0, 0, 0, 0, 0),
                                   "Qs121=0;0;0.000000;0;0;0.000016;0.000000\r\n"},
                      PositionCase{"Rounding", userAt(0.5, -0.5, 0.000094, 0.000096, 0, 14999, 1.0 / 3.0),
                                   "Qs121=9;10;0.000000;14999000;333.3333333333333;0.008727;-0.008727\r\n"},
                      PositionCase{"Large", userAt(89.999, 179.999, 0.7, -1.5, 3.14159265, 60000, 1e13),
                                   "Qs121=70000;-150000;3.141593;60000000;1e+16;1.570779;3.141575\r\n"}),
    test::CaseName{});

// The box reaches to 0.0009 degrees of latitude and 0.05 of longitude, limits included. Only the
// third position lies outside, by its longitude. As the peer reads messages in order, finding
// 0.0500001 degrees (0.000873 rad) first shows that the other two sent nothing.
TEST_F(RtLink, NoPositionIsSentFromTheNoFlightBox) {
    Peer peer = connected();
    g_userAircraft = userAt(0.0005, 0.01, 0, 0, 0, 0, 0);
    gf_sendUserPosition();
    g_userAircraft = userAt(0.0009, 0.05, 0, 0, 0, 0, 0);  // its corner still counts
    gf_sendUserPosition();
    g_userAircraft = userAt(0.0009, 0.0500001, 0, 0, 0, 0, 0);
    gf_sendUserPosition();
    EXPECT_EQ(peer.next(), "Qs121=0;0;0.000000;0;0;0.000016;0.000873\r\n");
}

struct TimeCase {
    std::string name;
    std::int64_t seconds;
    // Without a value, nothing may be sent for these seconds.
    std::optional<std::string> message;
};
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

class RtSimTimeMessage : public RtLink, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(RtSimTimeMessage, GoesInMillisecondsOrNotAtAll) {
    Peer peer = connected();
    gf_sendSimTime(GetParam().seconds);
    gf_sendSimTime(1);  // what arrives first when the case sent nothing
    EXPECT_EQ(peer.next(), GetParam().message.value_or("Qs123=1000\r\n"));
}

// The most seconds whose milliseconds still fit into 64 bits: 9223372036854775 s give
// 9223372036854775000 ms. One second more would overflow, so that time must not be sent.
constexpr std::int64_t kLargestSeconds = std::numeric_limits<std::int64_t>::max() / 1000;

INSTANTIATE_TEST_SUITE_P(
    Cases, RtSimTimeMessage,
    ::testing::Values(TimeCase{"Now", 1718000000, "Qs123=1718000000000\r\n"},
                      TimeCase{"Zero", 0, std::nullopt}, TimeCase{"Negative", -1718000000, std::nullopt},
                      TimeCase{"Largest", kLargestSeconds, "Qs123=9223372036854775000\r\n"},
                      TimeCase{"BeyondMilliseconds", kLargestSeconds + 1, std::nullopt}),
    test::CaseName{});

// ---- failed sends, the loss of RealTraffic and its return

TEST_F(RtLink, AFailedPositionIsTheLossOfRealTrafficAndTheNextContactWaitsForItsReturn) {
    Peer peer = connected();
    // Set by hand, because connected() accepts the peer without going through
    // lf_connectRealTraffic, which normally sets it.
    g_mainWindow.rtConnected = true;
    dirtyTheReaders();
    peer.quit();

    gf_sendUserPosition();
    EXPECT_FALSE(g_rtClientConnected);
    EXPECT_FALSE(g_rtClientSocket.valid());
    EXPECT_FALSE(g_mainWindow.rtConnected);
    EXPECT_EQ(m_removals, 1);
    EXPECT_FALSE(m_rtShownAtRemoval);  // shown as down first
    EXPECT_EQ(m_qnhAtRemoval, 1020);   // the readers reset after the removal
    EXPECT_TRUE(readersReset());
    const std::string gone =
        fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", kClock);
    EXPECT_EQ(statusText(), gone);
    const auto lines = logLines();
    // Makes sure there are three lines before the iterator steps back by three; going past the
    // beginning would be undefined.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                ElementsAre("sendDataPacket to RealTraffic failed: 10054 Connection reset by peer",
                            "RealTraffic client socket closed", gone));

    // The next contact waits in the server until RealTraffic is back.
    startBlocking(gf_sendUserPosition);
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));
    EXPECT_TRUE(blockedCallRunning());
    // The server socket outlives the loss of the client, so RealTraffic comes back on the same
    // port.
    Peer back(g_rtServerSocket.localPort());
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_TRUE(g_rtClientConnected);
    EXPECT_TRUE(g_mainWindow.rtConnected);
    EXPECT_TRUE(logHas(fmt::format("{} RealTraffic re-connected", kClock)));
    EXPECT_EQ(statusText(), "");
    // The removal belongs to the loss; the return must not run it a second time.
    EXPECT_EQ(m_removals, 1);
    // No version request on the return, and no position in the call that waited.
    gf_sendUserPosition();
    EXPECT_EQ(back.next(), "Qs121=0;0;0.000000;0;0;0.907571;0.069813\r\n");
}

// A failed time message closes the client socket but runs none of the loss steps: no removal, no
// reset of the readers, no change on the main window. Those belong to a failed position.
TEST_F(RtLink, AFailedTimeTakesTheLinkDownWithoutTheLossAndTheCloseEndsTheWait) {
    Peer peer = connected();
    g_mainWindow.rtConnected = true;
    dirtyTheReaders();
    peer.quit();

    gf_sendSimTime(1718000000);
    EXPECT_FALSE(g_rtClientConnected);
    EXPECT_TRUE(logHas("sendDataPacket to RealTraffic failed: 10054 Connection reset by peer"));
    EXPECT_TRUE(logHas("RealTraffic client socket closed"));
    EXPECT_EQ(m_removals, 0);
    EXPECT_TRUE(g_mainWindow.rtConnected);
    EXPECT_FALSE(readersReset());
    EXPECT_EQ(statusText(), "");

    // The next contact waits; the close at exit ends that wait.
    startBlocking(gf_sendUserPosition);
    ASSERT_TRUE(eventually([] { return g_rtServerSocket.inUse(); }));
    // Called from the test thread while the other one waits in the server socket. The waiting call
    // must return without reporting a return of RealTraffic.
    lf_closeServer();
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_FALSE(g_rtClientConnected);
    EXPECT_FALSE(g_rtServerSocket.valid());
    EXPECT_FALSE(logHas(fmt::format("{} RealTraffic re-connected", kClock)));
    EXPECT_EQ(m_removals, 0);
}

// Two reasons not to wait with the link down: an exit reason is set, or there is no server socket
// to wait in. The calls run on their own thread, so that one that did wait would fail the test and
// not hang it.
TEST_F(RtLink, NoWaitOnceAnExitIsAskedForOrWithoutAServer) {
    Peer peer = connected();
    peer.quit();
    gf_sendSimTime(1718000000);  // the link is down now
    g_exitReason = ExitReason::UserClosedSim;
    startBlocking(gf_sendUserPosition);
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_FALSE(logHas(fmt::format("{} RealTraffic re-connected", kClock)));

    // AEROWINX on: RealTraffic on this PC, but no server was opened.
    g_exitReason = ExitReason::NotYetSet;
    // Puts the link back to its state before any start. The exit reason was cleared just before,
    // so the missing server alone has to prevent the wait.
    gf_resetRtLink();
    startBlocking(gf_sendUserPosition);
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_FALSE(g_rtClientConnected);
}

// ---- the close

TEST_F(RtLink, TheCloseSaysExitOnlyWhenConnected) {
    const std::uint16_t port = startServer();
    Peer waiting(port);  // connected, but never accepted
    lf_closeServer();
    EXPECT_FALSE(g_rtServerSocket.valid());
    EXPECT_TRUE(waiting.closedByProgram());
    EXPECT_FALSE(logHas("RealTraffic client socket closed"));  // no "exit" was tried

    // A new server can be opened right after the close. This time the client is accepted, so it
    // gets "exit" before the connection ends.
    Peer peer = connected();
    lf_closeServer();
    EXPECT_EQ(peer.next(), "exit\r\n");
    EXPECT_TRUE(peer.closedByProgram());
    gf_sendSimTime(1718000000);  // closed: nothing is tried
    EXPECT_FALSE(logHas("RealTraffic client socket closed"));
}

TEST_F(RtLink, TheCloseEndsTheWaitForTheVersionReply) {
    const std::uint16_t port = startServer();
    startBlocking(lf_connectRealTraffic);
    Peer peer(port);
    EXPECT_EQ(peer.next(), "Qs999=version\r\n");
    // Waits until the other thread uses the client socket, so that the close meets a call that is
    // reading and not one that is still to start.
    ASSERT_TRUE(eventually([] { return g_rtClientSocket.inUse(); }));
    lf_closeServer();
    ASSERT_TRUE(blockedCallEnded());
    EXPECT_EQ(peer.next(), "exit\r\n");
    EXPECT_FALSE(g_rtTimeExchange);
}

// ---- the server's start

// Closing a link that never started (no RealTraffic on this PC) or was closed already leaves the socket
// library to the other sockets of the program: on Windows an extra clean-up would end it under them.
TEST_F(RtLink, ClosingALinkThatDidNotStartLeavesTheOtherSocketsWorking) {
    lf_closeServer();
    lf_closeServer();
    // A start that fails at the port lookup, followed by a close, must leave the socket library as
    // usable as the two closes without a start.
    EXPECT_THROW(lf_startServer("no-such-service-here"), SysErrorException);
    lf_closeServer();
    net::UdpSocket udp = net::UdpSocket::open();
    ASSERT_TRUE(udp.valid());
    EXPECT_TRUE(udp.bind({net::kLoopbackAddress, 0}));
}

// Covers the two places where a start can fail, each with its own "sys error" number: the lookup
// of the port name and the bind. Either way no server socket may be left behind.
TEST_F(RtLink, AServerThatCannotStartRaisesItsCode) {
    EXPECT_THAT(
        [] { lf_startServer("no-such-service-here"); },
        ::testing::ThrowsMessage<SysErrorException>("sys error 1: getaddrinfo failed with error 10109"));
    EXPECT_FALSE(g_rtServerSocket.valid());

    // Holds a port chosen by the system until the test ends, so the server's bind to the same port
    // has to fail as already in use.
    net::TcpListener other = net::TcpListener::open();
    ASSERT_TRUE(other.bind(net::Ipv4Endpoint{net::kLoopbackAddress, 0}));
    ASSERT_TRUE(other.listen());
    const std::string port = std::to_string(other.localPort());
    EXPECT_THAT([&] { lf_startServer(port); },
                ::testing::ThrowsMessage<SysErrorException>("sys error 5: Bind failed at port " + port +
                                                            " with error 10048 Address already in use"));
    EXPECT_FALSE(g_rtServerSocket.valid());
}

}  // namespace
}  // namespace orv
