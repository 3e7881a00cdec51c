/*
 * Tests the traffic and QNH readers at two levels: real threads fed over loopback UDP, and direct
 * handleBytes calls that need neither socket nor thread. The socket tests start a thread, poll
 * until its port is bound, send datagrams and then poll for the result, because receiving happens
 * on the other thread. Results are read from shared state: the report queue under its mutex, the
 * log lines, the panel states in g_mainWindow and g_qnh. Threads have to be stopped and joined
 * before a test's state is torn down. The last tests cover the watchdog, which compares datagram
 * counts between calls, and what each kind of reset clears or keeps.
 */
#include "traffic/udp_readers.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/log.h"
#include "core/log_throttle.h"
#include "core/traffic_radius.h"
#include "platform/net/udp_socket.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "traffic/traffic_line.h"
#include "traffic_fixture.h"

namespace orv {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using test::eventually;
using test::TrafficTest;
using ::testing::Contains;
using ::testing::HasSubstr;

// An airborne traffic line that processLine turns into a report near (52.3, 4.76).
std::string trafficLine(double timestamp, const std::string& tail = "") {
    // The timestamp is written with one decimal, and tail is glued to the last field, so a tail
    // that starts with a comma adds a further field. Two calls with the same arguments give
    // identical text, which the repeat tests rely on.
    return fmt::format(
        "484a1b,4737563,52.300000,4.760000,35000,0,1,90.0,450.0,KLM1234,B738,PH-BXA,EHAM,EGLL,{:.1f},0,,adsb_"
        "icao,"
        ",,460,,,0,,90.0,,,A3{}",
        timestamp, tail);
}

// Takes the mutex because a reader thread may be adding to the queue while a test polls this.
std::size_t queuedReports() {
    const std::lock_guard lock(g_reportMutex);
    return g_reportQueue.size();
}

// Fixture for the reader tests. It owns the threads a test starts, while the readers themselves
// are globals that outlive the test, so tests compare counts with a value taken beforehand.
class UdpReaders : public TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        // With false the readers bind to any address and an identical repeat of the previous
        // traffic datagram is skipped. A test that wants the loopback behaviour has to set it to
        // true before it starts a thread, since the bind depends on it.
        g_rtOnThisPc = false;
        g_mainWindow.rtConnected = true;
        g_trafficReader.setCentre({52.3, 4.76});
        gf_setAcceptReports(true);
    }

    // The order matters: the stop wakes receives that would otherwise block join() for ever, and
    // the base class may clean up only once no reader thread can still touch the shared state. A
    // test that has joined its threads itself must clear m_threads, because joining a thread twice
    // throws.
    void TearDown() override {
        gf_stopTrafficReaders();
        for (auto& thread : m_threads) {
            thread.join();
        }
        TrafficTest::TearDown();
    }

    // Starts a reader thread on a port of the system's choice; gives the port once it is bound.
    std::uint16_t startReader(UdpReader& reader, void (*body)(std::uint16_t), std::uint16_t port = 0) {
        m_threads.emplace_back(body, port);
        std::uint16_t bound = 0;
        // The lambda stores the port as a side effect of polling. If the bind never shows within
        // the patience of eventually, the result is 0, which callers can assert on.
        eventually([&] { return (bound = reader.boundEndpoint().port) != 0; });
        return bound;
    }

    // Returns void because ASSERT_TRUE needs that. A failure here leaves only this helper, not the
    // calling test. Loopback also reaches a reader that is bound to any address.
    static void send(std::uint16_t port, const std::string& datagram) {
        net::UdpSocket socket = net::UdpSocket::open();
        ASSERT_TRUE(socket.sendTo(datagram, {net::kLoopbackAddress, port}));
    }

    // Still joinable threads must not remain when the vector is destroyed, as that would terminate
    // the program.
    std::vector<std::thread> m_threads;
};

TEST_F(UdpReaders, TrafficDatagramBecomesAReportAndARepeatIsCountedButSkipped) {
    // The count belongs to a global reader, so the test checks the increase and not the absolute
    // number.
    const std::int32_t before = g_trafficReader.datagramCount;
    const std::uint16_t port = startReader(g_trafficReader, lf_trafficReaderThread);
    ASSERT_NE(port, 0);
    EXPECT_EQ(g_trafficReader.boundEndpoint().address, net::kAnyAddress);  // RealTraffic on another PC
    // The reader shows itself on the panel and in the log just after its bind.
    EXPECT_TRUE(eventually([] { return g_mainWindow.trafficState == kReaderReceiving; }));
    EXPECT_TRUE(eventually([&] {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), std::string(kIndent) + "Traffic Reader connected") !=
               lines.end();
    }));

    // Three datagrams are counted but give two reports: the second is identical to the first and
    // is skipped, the third differs in its timestamp.
    send(port, trafficLine(1718000000.0));
    send(port, trafficLine(1718000000.0));
    send(port, trafficLine(1718000002.0));
    // Waits for both numbers together, since the count and the queue are changed on the reader
    // thread at different moments.
    ASSERT_TRUE(
        eventually([&] { return g_trafficReader.datagramCount - before == 3 && queuedReports() == 2; }));
    EXPECT_EQ(g_trafficReader.lastTimestamp(), 1718000002.0);
    {
        const std::lock_guard lock(g_reportMutex);
        EXPECT_EQ(g_reportQueue.front().callsign, "KLM1234");
        EXPECT_EQ(g_reportQueue.front().hexId, 4737563u);
    }

    // Too large for the receive buffer: logged with its real size and dropped.
    send(port, std::string(20000, 'x'));
    ASSERT_TRUE(
        eventually([] { return !logLines().empty() && logLines().back() == "buffer overrun: 20000 bytes"; }));
    // An overrun does not count as a received datagram, so the increase stays at 3.
    EXPECT_EQ(g_trafficReader.datagramCount - before, 3);
}

TEST_F(UdpReaders, OnThisPcTheReadersListenOnLoopback) {
    g_rtOnThisPc = true;
    ASSERT_NE(startReader(g_weatherReader, lf_qnhReaderThread), 0);
    EXPECT_EQ(g_weatherReader.boundEndpoint().address, net::kLoopbackAddress);
    EXPECT_TRUE(eventually([] { return g_mainWindow.weatherState == kReaderReceiving; }));
    EXPECT_TRUE(eventually([&] {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), std::string(kIndent) + "QNH Reader connected") !=
               lines.end();
    }));
}

// One row of the traffic table: the datagrams are handed over in order to one fresh reader.
struct DatagramCase {
    std::string name;
    std::vector<std::string> datagrams;
    bool rtOnThisPc = false;
    // Datagrams the reader counts, including those that give no report; compare with the queue
    // length below.
    std::int32_t counted = 0;
    std::size_t reports = 0;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DatagramCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficDatagrams : public UdpReaders, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(TrafficDatagrams, AreCountedAndProcessedByTheRules) {
    // A local reader starts with no previous line and a count of zero. It needs its own centre,
    // because the fixture sets only that of the global reader. The report queue is still the
    // shared one.
    TrafficReader reader;
    reader.setCentre({52.3, 4.76});
    for (const auto& datagram : GetParam().datagrams) {
        reader.handleBytes(datagram, GetParam().rtOnThisPc);
    }
    EXPECT_EQ(reader.datagramCount, GetParam().counted);
    EXPECT_EQ(queuedReports(), GetParam().reports);
}

const std::string kLine = trafficLine(1718000000.0);

// The size cases meet at the limit: line, comma and padding add up to 16383 bytes, which is
// accepted, or 16384, which is dropped uncounted. Strings with an embedded NUL are built with an
// explicit length, as they would otherwise end at it: "\0 VEH" is 5 characters, and the VEH after
// the NUL must not make the line a vehicle.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficDatagrams,
    ::testing::Values(
        DatagramCase{"RepeatFromAnotherPcIsSkipped", {kLine, kLine}, false, 2, 1},
        DatagramCase{"RepeatOnThisPcIsProcessed", {kLine, kLine}, true, 2, 2},
        DatagramCase{"NotARepeatAfterAnotherDatagram", {kLine, "other", kLine}, false, 3, 2},
        DatagramCase{"VehicleLineIsIgnored", {trafficLine(1718000000.0, ",GROUND VEH")}, false, 1, 0},
        DatagramCase{"TextEndsAtTheFirstNul", {kLine + std::string("\0 VEH", 5)}, false, 1, 1},
        DatagramCase{
            "LargestDatagram", {kLine + "," + std::string(16383 - kLine.size() - 1, 'x')}, false, 1, 1},
        DatagramCase{
            "OverrunIsDropped", {kLine + "," + std::string(16384 - kLine.size() - 1, 'x')}, false, 0, 0},
        DatagramCase{"EmptyTextCountsOnly", {std::string("\0abc", 4)}, true, 1, 0}),
    test::CaseName{});

TEST_F(UdpReaders, AZeroByteDatagramIsIgnoredAndTheReaderGoesOn) {
    const std::uint16_t port = startReader(g_trafficReader, lf_trafficReaderThread);
    ASSERT_NE(port, 0);
    const std::int32_t before = g_trafficReader.datagramCount;
    send(port, "");
    send(port, trafficLine(1718000000.0));
    // The report of the second datagram proves that the thread survived the empty one and that
    // both have been dealt with, so the count can be checked at once.
    ASSERT_TRUE(eventually([] { return queuedReports() == 1; }));
    EXPECT_EQ(g_trafficReader.datagramCount - before, 1);  // the empty one was not counted
    EXPECT_FALSE(g_readerError);
}

TEST_F(UdpReaders, OverrunIsLoggedWithItsSize) {
    TrafficReader reader;
    // 16384 is the smallest size that overruns.
    reader.handleBytes(std::string(16384, 'x'), true);
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "buffer overrun: 16384 bytes");
}

// A flood of bad datagrams writes one line of each kind a minute, never a line per datagram.
TEST_F(UdpReaders, AFloodOfBadDatagramsWritesALineAMinuteWithTheCountLeftOut) {
    LogThrottle::Clock::time_point now{1h};
    // The clock refers to the local variable now, so the test can move time on without sleeping,
    // but the clock has to be put back before now goes out of scope.
    LogThrottle::setClockForTests([&now] { return now; });
    TrafficReader traffic;
    WeatherReader weather;
    const std::size_t linesBefore = logLines().size();
    // Each round makes one overrun and two bad QNH datagrams. Of the 100 and 200 events one each
    // is logged, which leaves 99 and 199 to be reported with the next line.
    for (int i = 0; i < 100; ++i) {
        traffic.handleBytes(std::string(16384, 'x'), true);
        weather.handleBytes(R"({"QNH":"abc"})", true);
        weather.handleBytes(R"({"QNH":5})", true);  // another bad QNH, the same kind
    }
    EXPECT_EQ(logLines().size(), linesBefore + 2);
    now += 60s;
    traffic.handleBytes(std::string(16385, 'x'), true);
    weather.handleBytes(R"({"wind":1})", true);
    // Done before the ASSERT below, which could leave the test early with the clock still pointing
    // at a dead variable.
    LogThrottle::setClockForTests({});
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), linesBefore + 4);
    EXPECT_EQ(lines[lines.size() - 2], "buffer overrun: 16385 bytes (99 more left out)");
    EXPECT_EQ(lines.back(), R"(no QNH {"wind":1} (199 more left out))");
}

TEST_F(UdpReaders, StopWakesTheBlockedReceivesAndANewRunReceivesAgain) {
    startReader(g_weatherReader, lf_qnhReaderThread);
    const std::uint16_t firstPort = startReader(g_trafficReader, lf_trafficReaderThread);
    send(firstPort, kLine);
    ASSERT_TRUE(eventually([] { return queuedReports() == 1; }));
    std::this_thread::sleep_for(50ms);  // both now wait in their receive

    // Run on another thread so that a stop that hangs shows up as a timeout of wait_for. The
    // future's destructor still waits for the call to finish.
    auto stopped = std::async(std::launch::async, [] { gf_stopTrafficReaders(); });
    ASSERT_EQ(stopped.wait_for(test::kPatience), std::future_status::ready);
    // After the joins the sockets, states and log lines are final and can be checked without
    // polling.
    for (auto& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
    EXPECT_FALSE(g_trafficReader.socketValid());
    EXPECT_FALSE(g_weatherReader.socketValid());
    EXPECT_EQ(g_mainWindow.trafficState, kReaderStopped);
    EXPECT_EQ(g_mainWindow.weatherState, kReaderReceiving);  // left as it is
    const auto lines = logLines();
    EXPECT_THAT(lines, Contains("Traffic Reader has stopped"));
    EXPECT_THAT(lines, Contains("QNH Reader has stopped"));
    EXPECT_FALSE(g_readerError);

    // The reset of a restart lets a new thread use the same reader; the same line as the last one of the
    // previous run is no repeat.
    gf_resetTrafficReaders();
    const std::uint16_t port = startReader(g_trafficReader, lf_trafficReaderThread);
    send(port, kLine);
    // The total is 2 because the report of the first run is still queued. Had the reader kept its
    // last line over the reset, this identical one would have been skipped as a repeat.
    EXPECT_TRUE(eventually([] { return queuedReports() == 2; }));
}

TEST_F(UdpReaders, AStopBeforeTheThreadRunsEndsItQuietly) {
    // The stop is set before the thread exists, so the thread has to notice it by itself; a missed
    // stop would leave the join below hanging.
    gf_stopTrafficReaders();
    m_threads.emplace_back(lf_trafficReaderThread, std::uint16_t{0});
    m_threads.back().join();
    m_threads.clear();
    EXPECT_FALSE(g_trafficReader.socketValid());
    EXPECT_FALSE(g_readerError);
    EXPECT_THAT(logLines(), Contains("Traffic Reader has stopped"));
}

TEST_F(UdpReaders, AFailedBindStopsTheReaderWithAnError) {
    // This socket holds the port for the whole test, so the reader's bind to the same port must
    // fail. The thread then ends by itself and can be joined without a stop.
    net::UdpSocket taken = net::UdpSocket::open();
    ASSERT_TRUE(taken.bind({net::kAnyAddress, 0}));
    m_threads.emplace_back(lf_trafficReaderThread, taken.localPort());
    m_threads.back().join();
    m_threads.clear();

    // Compared character by character, including the two blanks after TrafficReader; the
    // WeatherReader text further down has one.
    const std::string message =
        "The TrafficReader  has stopped with an error: sys error 32: bind to stream socket failed with "
        "error: "
        "10048 Address already in use";
    EXPECT_EQ(statusText(), message);
    EXPECT_TRUE(g_readerError);
    EXPECT_EQ(g_mainWindow.trafficState, kReaderStopped);
    const auto lines = logLines();
    EXPECT_THAT(lines, Contains(std::string(kIndent) + "Traffic Reader disconnected"));
    EXPECT_THAT(lines, Contains(message));

    // The first argument picks the reader: true is the traffic reader, false the weather reader.
    gf_readerStopped(false, "text");
    EXPECT_EQ(statusText(), "The WeatherReader has stopped with an error: text");
}

// ---- the QNH datagram

struct QnhCase {
    std::string name;
    std::string datagram;
    std::int32_t qnh = 0;  // g_qnh afterwards; 1000 is the value stored before
    std::string logLine;   // the line the datagram logs; empty: none
};
void PrintTo(const QnhCase& c, std::ostream* os) {
    *os << c.name;
}

class QnhDatagrams : public UdpReaders, public ::testing::WithParamInterface<QnhCase> {};

TEST_P(QnhDatagrams, StoreOnlyAPlausibleQnhAndLogTheRest) {
    WeatherReader reader;
    // Starting from 1000 separates two outcomes for bad input: 1000 afterwards means the old value
    // was kept, 1013 means the standard value was stored in its place.
    reader.handleBytes(R"({"QNH":1000})", true);
    ASSERT_EQ(g_qnh, 1000);
    const std::size_t linesBefore = logLines().size();

    reader.handleBytes(GetParam().datagram, true);
    EXPECT_EQ(g_qnh, GetParam().qnh);
    // The reader's own copy, the global and the panel must agree, whether the value was accepted,
    // replaced or refused.
    EXPECT_EQ(reader.lastQnh, GetParam().qnh);
    EXPECT_EQ(g_mainWindow.qnhValue, GetParam().qnh);
    const auto lines = logLines();
    if (GetParam().logLine.empty()) {
        EXPECT_EQ(lines.size(), linesBefore);
    } else {
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.back(), GetParam().logLine);
    }
}

// Large values are taken as hundredths of an inch and scaled by about 0.33865: 2992 gives 1013,
// 3100 gives 1050, and 1081 gives 366, which is refused as strange. Unusable strings, booleans and
// filled arrays end at 1013, while null, a missing key and an empty object keep 1000. 4294968316
// would wrap round to 1020 in 32 bits; it is held at 2147483647 instead, which the scaling turns
// into 727251930. Negative values are not scaled.
INSTANTIATE_TEST_SUITE_P(
    Cases, QnhDatagrams,
    ::testing::Values(
        QnhCase{"Integer", R"({"QNH":1020})", 1020, ""},
        QnhCase{"FloatRounded", R"({"QNH":1013.4})", 1013, ""},
        QnhCase{"FloatHalfAwayFromZero", R"({"QNH":1019.5})", 1020, ""},
        QnhCase{"HundredthsOfAnInch", R"({"QNH":2992})", 1013, ""},
        QnhCase{"HundredthsOfAnInchHigh", R"({"QNH":3100})", 1050, ""},
        QnhCase{"String", R"({"QNH":"1020"})", 1020, ""},
        QnhCase{"StringWithBlanksSignAndRest", R"({"QNH":" +1015 hPa"})", 1015, ""},
        QnhCase{"StringWithoutDigits", R"({"QNH":"abc"})", 1013,
                "===> QNH string invalid arg: invalid stoi argument"},
        QnhCase{"StringNan", R"({"QNH":"nan"})", 1013, "===> QNH string invalid arg: invalid stoi argument"},
        QnhCase{"StringOutOfRange", R"({"QNH":"99999999999"})", 1013,
                "===> QNH string out of range: stoi argument out of range"},
        QnhCase{"Boolean", R"({"QNH":true})", 1013, R"(no QNH {"QNH":true})"},
        QnhCase{"NonEmptyArray", R"({"QNH":[1020]})", 1013, R"(no QNH {"QNH":[1020]})"},
        QnhCase{"Null", R"({"QNH":null})", 1000, R"(no QNH {"QNH":null})"},
        QnhCase{"Missing", R"({"qnh":1020})", 1000, R"(no QNH {"qnh":1020})"},
        QnhCase{"EmptyObject", R"({"QNH":{}})", 1000, R"(no QNH {"QNH":{}})"},
        QnhCase{"NullDocument", "null", 1000, "no QNH null"},
        QnhCase{"TooLow", R"({"QNH":900})", 1000, R"(? Strange QNH 900 found in {"QNH":900})"},
        QnhCase{"HundredthsTooLow", R"({"QNH":1081})", 1000, R"(? Strange QNH 366 found in {"QNH":1081})"},
        QnhCase{"NegativeInteger", R"({"QNH":-1013})", 1000, R"(? Strange QNH -1013 found in {"QNH":-1013})"},
        // Beyond 32 bits: not wrapped round into a plausible value, but taken as the largest one.
        QnhCase{"IntegerBeyond32Bits", R"({"QNH":4294968316})", 1000,
                R"(? Strange QNH 727251930 found in {"QNH":4294968316})"},
        QnhCase{"UnsignedMaximum", R"({"QNH":18446744073709551615})", 1000,
                R"(? Strange QNH 727251930 found in {"QNH":18446744073709551615})"},
        QnhCase{"NegativeBeyond32Bits", R"({"QNH":-4294966276})", 1000,
                R"(? Strange QNH -2147483648 found in {"QNH":-4294966276})"},
        QnhCase{"FloatBeyondSinglePrecision", R"({"QNH":1e300})", 1000,
                R"(? Strange QNH 727251930 found in {"QNH":1e300})"}),
    test::CaseName{});

TEST_F(UdpReaders, QnhDatagramThatIsNoObjectLogsTheException) {
    WeatherReader reader;
    reader.handleBytes(R"({"QNH":1000})", true);
    // Three ways to fail: no JSON at all, valid JSON that is an array, and an object without its
    // closing brace. In each case the exception is logged with the datagram at the end, and the
    // stored QNH stays.
    for (const std::string datagram : {"QNH=1013", "[1013]", "{\"QNH\":1013"}) {
        reader.badQnhLog.reset();  // each form of the line, not the minute's limit
        reader.handleBytes(datagram, true);
        ASSERT_FALSE(logLines().empty());
        const std::string line = logLines().back();
        EXPECT_TRUE(line.starts_with("Exception [json.exception.")) << line;
        EXPECT_TRUE(line.ends_with(", in " + datagram)) << line;
    }
    EXPECT_EQ(g_qnh, 1000);
}

TEST_F(UdpReaders, OutsideTextReachesTheLogBoundedAndEscaped) {
    WeatherReader reader;
    // The control character is a literal of its own because a hex escape takes in every hex digit
    // that follows, and 'A' is one.
    const std::string datagram = "\x01" + std::string(5000, 'A') + "\n";
    reader.handleBytes(datagram, true);
    reader.badQnhLog.reset();  // both lines, not the minute's limit
    reader.handleBytes(R"({"QNH":true, "pad":")" + std::string(5000, 'B') + "\x02\"}", true);
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : {lines[lines.size() - 2], lines.back()}) {
        EXPECT_LT(line.size(), 1000u) << line.substr(0, 100);
        // The test for c >= 0 keeps bytes above 0x7f out where char is signed, since they are
        // negative there and are not control characters.
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return c >= 0 && c < 0x20; }));
    }
    EXPECT_THAT(lines[lines.size() - 2], HasSubstr(", in \\x01AAAA"));
}

TEST_F(UdpReaders, QnhRepaintsWhenItChangesAndAlwaysFor1013) {
    WeatherReader reader;
    const auto connectionRepaints = [&] { return m_shell.repaints(PanelStrip::connection); };
    g_mainWindow.weatherState = kReaderNoData;
    m_shell.clear();
    // The first 1020 changes the value and repaints once; the second changes nothing and adds no
    // repaint.
    reader.handleBytes(R"({"QNH":1020})", true);
    reader.handleBytes(R"({"QNH":1020})", true);
    EXPECT_EQ(connectionRepaints(), 1);
    EXPECT_EQ(g_mainWindow.weatherState, kReaderReceiving);
    EXPECT_EQ(g_mainWindow.qnhValue, 1020);

    m_shell.clear();
    reader.handleBytes(R"({"QNH":1013})", true);
    reader.handleBytes(R"({"QNH":1013})", true);
    // Both datagrams repaint, although the second brings the same value.
    EXPECT_EQ(connectionRepaints(), 2);
}

// ---- the watchdog and the reset

TEST_F(UdpReaders, WatchdogShowsAReaderWithoutDatagramsAndItsReturn) {
    g_mainWindow.trafficState = kReaderReceiving;
    g_mainWindow.weatherState = kReaderReceiving;
    // Without a connection the watchdog leaves the states alone, however many calls find no new
    // datagrams.
    g_mainWindow.rtConnected = false;
    gf_checkReadersAlive();
    gf_checkReadersAlive();
    EXPECT_EQ(g_mainWindow.trafficState, kReaderReceiving);
    EXPECT_EQ(g_mainWindow.weatherState, kReaderReceiving);

    // Two calls are needed from here: the first only records the counts, and the second finds them
    // unchanged and reports no data.
    g_mainWindow.rtConnected = true;
    gf_checkReadersAlive();  // takes the counts
    gf_checkReadersAlive();  // nothing since
    EXPECT_EQ(g_mainWindow.trafficState, kReaderNoData);
    EXPECT_EQ(g_mainWindow.weatherState, kReaderNoData);

    // A vehicle line gives no report but is counted, and that is enough to show the traffic reader
    // as alive. The weather reader received nothing and keeps its state.
    g_trafficReader.handleBytes("a VEH line", true);
    gf_checkReadersAlive();
    EXPECT_EQ(g_mainWindow.trafficState, kReaderReceiving);
    EXPECT_EQ(g_mainWindow.weatherState, kReaderNoData);
}

TEST_F(UdpReaders, ResetPreparesANewRun) {
    // Every field is first set to something other than its value after a reset, so that each check
    // below can fail.
    g_trafficReader.setLastTimestamp(1718000000.0);
    g_trafficReader.renewal.start();
    g_trafficReader.renewal.offer("KLM1");
    g_trafficReader.stop = true;
    g_weatherReader.stop = true;
    g_weatherReader.lastQnh = 1020;
    g_trafficReader.shownReceiving = false;

    gf_resetTrafficReaders();
    EXPECT_EQ(g_trafficReader.lastTimestamp(), 0.0);
    EXPECT_TRUE(g_trafficReader.renewal.snapshot().empty());
    EXPECT_FALSE(g_trafficReader.stop);
    EXPECT_FALSE(g_weatherReader.stop);
    EXPECT_EQ(g_weatherReader.lastQnh, kStandardQnh);
    EXPECT_TRUE(g_trafficReader.shownReceiving);
}

// A lost RealTraffic link resets the readers; a reader that stopped with an error still ends the run. The
// restart's reset forgets the error, and the park airport's elevation for the ground test with it.
TEST_F(UdpReaders, AReaderErrorOutlivesTheReadersResetButNotTheRestarts) {
    // Sets g_readerError without a real bind or thread; true stands for the traffic reader.
    gf_readerStopped(true, "bind failed");
    gf_setParkElevationReference(1416.0);
    gf_resetTrafficReaders();
    EXPECT_TRUE(g_readerError);
    // The wider reset clears what gf_resetTrafficReaders just left in place.
    gf_resetTraffic();
    EXPECT_FALSE(g_readerError);
    EXPECT_EQ(gf_parkElevationReference(), std::nullopt);
}

}  // namespace
}  // namespace orv
