#include "feed/feed.h"

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "airports/park_airport_state.h"
#include "core/traffic_radius.h"
#include "feed/feed_file.h"
#include "feed/generator.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/udp_socket.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "traffic/traffic_line.h"

namespace orv::feed {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

const std::filesystem::path kDataFolder = VLMR_TEST_DATA_DIR;
const std::filesystem::path kSourceFolder = VLMR_SOURCE_DIR;

// ---- the traffic file

struct FileCase {
    std::string name;
    std::string text;
    std::vector<TimedDatagram> datagrams;
    std::vector<std::string> errors;
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedFileText : public ::testing::TestWithParam<FileCase> {};

TEST_P(FeedFileText, GivesTheDatagramsAndNamesTheBadLines) {
    const auto file = parseFeedText(GetParam().text);
    EXPECT_EQ(file.datagrams, GetParam().datagrams);
    EXPECT_EQ(file.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedFileText,
    ::testing::Values(
        FileCase{
            "CommentsBlankLinesAndCrLf", "# title\n\n0.5 a,b ,c\r\n2 x\n", {{0.5, "a,b ,c"}, {2.0, "x"}}, {}},
        FileCase{"DatagramKeepsItsBlanks", "1.25  two  blanks ", {{1.25, " two  blanks "}}, {}},
        FileCase{"EmptyDatagram", "3 \n", {{3.0, ""}}, {}},
        FileCase{"BadTimes",
                 "x a\n-1 a\n1e999 a\n4\n1.5a b\n",
                 {},
                 {"line 1: expected \"<seconds> <datagram>\"", "line 2: expected \"<seconds> <datagram>\"",
                  "line 3: expected \"<seconds> <datagram>\"", "line 4: expected \"<seconds> <datagram>\"",
                  "line 5: expected \"<seconds> <datagram>\""}}),
    test::CaseName{});

TEST(FeedFile, FormattedTextReadsBackTheSame) {
    const std::vector<TimedDatagram> datagrams = {{0.0, "first"}, {1.5, "second, with blanks"}};
    const auto file = parseFeedText(formatFeedText(datagrams, "title"));
    EXPECT_EQ(file.datagrams, datagrams);
    EXPECT_TRUE(file.errors.empty());
    EXPECT_FALSE(readFeedFile("/nonexistent/traffic.txt").errors.empty());
}

// ---- the generator

TEST(FeedGenerator, WritesTheSampleFileFromItsDescription) {
    const auto described =
        generateTraffic(test::readFile(kSourceFolder / "tools/feed/sample_description.txt"));
    ASSERT_TRUE(described.errors.empty()) << described.errors.front();
    const auto sample = readFeedFile(kDataFolder / "sample_traffic.txt");
    ASSERT_TRUE(sample.errors.empty());
    EXPECT_EQ(described.datagrams, sample.datagrams)
        << "regenerate: velmora_feed --generate tools/feed/sample_description.txt "
           "tests/data/sample_traffic.txt";
}

TEST(FeedGenerator, EveryLineOfTheSampleIsATrafficReport) {
    // The sample's airport as the park airport, so that its ground lines count as well.
    g_parkAirport.set({"EHAM", "AMS", {52.3086, 4.7639}, -11.0});
    g_trafficRadiusNm = 60.0;
    TrafficLineState reader;
    reader.setCentre({52.3086, 4.7639});
    gf_setAcceptReports(true);
    std::vector<std::string_view> fields;
    const auto sample = readFeedFile(kDataFolder / "sample_traffic.txt");
    ASSERT_GT(sample.datagrams.size(), 100u);
    std::size_t airborne = 0;
    for (const auto& datagram : sample.datagrams) {
        gf_splitTrafficLine(datagram.text, fields);
        ASSERT_EQ(processLine(fields, reader).result, LineResult::Accepted) << datagram.text;
        const std::lock_guard lock(g_reportMutex);
        airborne += g_reportQueue.back().sample.airborne ? 1U : 0U;
    }
    // Both in the air and on the ground.
    EXPECT_GT(airborne, 50u);
    EXPECT_LT(airborne, sample.datagrams.size() - 50);
    gf_setAcceptReports(false);
    {
        const std::lock_guard lock(g_reportMutex);
        g_reportQueue.clear();
    }
    g_parkAirport.clear();
}

TEST(FeedGenerator, ReportsEachAircraftAtItsIntervalFromItsStart) {
    const auto generated = generateTraffic(
        "time 1700000000\ninterval 5\n"
        "cruise 3c6444 DLH400 A346 D-AIHA A5 from=52.0,4.0 track=90 fl=300 gs=360 nm=1 start=7\n");
    ASSERT_TRUE(generated.errors.empty());
    ASSERT_EQ(generated.datagrams.size(), 2u);  // 1 nm at 360 kt: 10 s
    EXPECT_EQ(generated.datagrams[0].atSeconds, 7.0);
    EXPECT_EQ(generated.datagrams[1].atSeconds, 12.0);
    EXPECT_EQ(
        generated.datagrams[0].text,
        "3c6444,3957828,52.000000,4.000000,30000,0,1,90.0,360.0,DLH400,A346,D-AIHA,null,null,1700000007.0,"
        "0,,adsb_icao,,,360,,,0,,90.0,,,A5");
}

struct DescriptionCase {
    std::string name;
    std::string line;
    std::string error;
};
void PrintTo(const DescriptionCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedGeneratorErrors : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(FeedGeneratorErrors, NameTheLineAndTheFault) {
    const auto generated = generateTraffic("# first line\n" + GetParam().line + "\n");
    EXPECT_TRUE(generated.datagrams.empty());
    EXPECT_THAT(generated.errors, ElementsAre("line 2: " + GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedGeneratorErrors,
    ::testing::Values(
        DescriptionCase{"UnknownKind", "hover 484a1b X B738 PH-BXA A3", "unknown kind \"hover\""},
        DescriptionCase{"TooFewWords", "cruise 484a1b X B738 from=1,2 track=3",
                        "expected: kind hex callsign type registration category options"},
        DescriptionCase{"MissingOption", "taxi 484a1b X B738 PH-BXA A3 from=52,4", "stand= is missing"},
        DescriptionCase{"BadPosition", "taxi 484a1b X B738 PH-BXA A3 from=52 stand=52,4",
                        "from is not lat,lon: \"52\""},
        DescriptionCase{"OffTheGlobe", "cruise 484a1b X B738 PH-BXA A3 from=95,4 track=1",
                        "from lies outside the globe: \"95,4\""},
        DescriptionCase{"BadNumber", "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=east",
                        "track is not a number: \"east\""},
        DescriptionCase{"LowHexId", "cruise 2710 X B738 PH-BXA A3 from=52,4 track=1",
                        "hex id \"2710\" is not a hex number above 2710"}),
    test::CaseName{});

// ---- the feed against a stand-in of the program

// The program's side: the two UDP ports and the TCP server, all on ports the system chose.
struct ProgramSide {
    net::UdpSocket traffic = net::UdpSocket::open();
    net::UdpSocket weather = net::UdpSocket::open();
    net::TcpListener server = net::TcpListener::open();

    ProgramSide() {
        EXPECT_TRUE(traffic.bind({net::kLoopbackAddress, 0}));
        EXPECT_TRUE(weather.bind({net::kLoopbackAddress, 0}));
        EXPECT_TRUE(server.setReuseAddress(true));
        EXPECT_TRUE(server.bind(net::Ipv4Endpoint{net::kLoopbackAddress, 0}));
        EXPECT_TRUE(server.listen());
    }

    FeedOptions options() const {
        FeedOptions o;
        o.trafficPort = traffic.localPort();
        o.weatherPort = weather.localPort();
        o.linkPort = server.localPort();
        o.startDelaySeconds = 0.0;
        o.maxSeconds = 20.0;
        return o;
    }
};

// One datagram, or "" when none comes within the time.
std::string receiveDatagram(net::UdpSocket& socket, std::chrono::milliseconds within = 5s) {
    if (socket.waitReadable(within) != 1) {
        return {};
    }
    std::array<char, 2048> buffer{};
    const auto size = socket.receive(buffer);
    return size > 0 ? std::string(buffer.data(), static_cast<std::size_t>(size)) : std::string();
}

std::string receiveText(net::TcpStream& stream) {
    if (stream.waitReadable(5s) != 1) {
        return {};
    }
    std::array<char, 2048> buffer{};
    const auto size = stream.receive(buffer);
    return size > 0 ? std::string(buffer.data(), static_cast<std::size_t>(size)) : std::string();
}

TEST(Feed, AnswersTheVersionRequestThenReplaysAndLogsWhatItReceives) {
    ProgramSide program;
    const std::vector<TimedDatagram> file = {{0.0, "first,line"}, {0.2, "second,line"}, {0.4, "third,line"}};
    std::ostringstream log;
    auto run = std::async(std::launch::async, [&] { return runFeed(file, program.options(), log); });

    ASSERT_EQ(program.server.waitReadable(5s), 1);
    net::TcpStream link = program.server.accept();
    ASSERT_TRUE(link.valid());
    // Nothing is replayed before RealTraffic has answered the version request.
    EXPECT_EQ(receiveDatagram(program.traffic, 300ms), "");

    ASSERT_EQ(link.send("Qs999=version\r\n"), 15);
    const std::string reply = receiveText(link);
    ASSERT_TRUE(reply.ends_with("\r\n")) << reply;
    const auto json = nlohmann::json::parse(reply);
    EXPECT_EQ(json.at("version"), "9.0.1");
    EXPECT_EQ(json.at("level"), 2);

    const auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(receiveDatagram(program.traffic), "first,line");
    EXPECT_EQ(receiveDatagram(program.traffic), "second,line");
    EXPECT_EQ(receiveDatagram(program.traffic), "third,line");
    EXPECT_GE(std::chrono::steady_clock::now() - first, 350ms);  // at the file's pace, not at once
    EXPECT_EQ(receiveDatagram(program.weather), R"({"QNH":1013})");

    // Two messages in one segment, then the end of the link.
    ASSERT_GT(link.send("Qs121=5e+03;0;1.500000;4e+07;450000;0.907571;0.069813\r\nQs123=1718000000000\r\n"),
              0);
    ASSERT_GT(link.send("exit\r\n"), 0);
    program.server.close();  // as the program closes its server: the feed cannot connect again
    link.close();

    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    const FeedResult result = run.get();
    EXPECT_THAT(result.received,
                ElementsAre("Qs999=version", "Qs121=5e+03;0;1.500000;4e+07;450000;0.907571;0.069813",
                            "Qs123=1718000000000", "exit"));
    EXPECT_EQ(result.trafficSent, 3u);
    EXPECT_GE(result.qnhSent, 1u);
    EXPECT_EQ(result.connections, 1u);
    EXPECT_EQ(result.versionReplies, 1u);
    EXPECT_FALSE(result.timeLimitReached);
    EXPECT_THAT(log.str(), ::testing::HasSubstr("] received Qs123=1718000000000\n"));
    EXPECT_THAT(log.str(), ::testing::HasSubstr("] sent {\"level\":2,\"version\":\"9.0.1\"}\n"));
}

TEST(Feed, ConnectsAgainAfterTheProgramClosedTheLink) {
    ProgramSide program;
    FeedOptions options = program.options();
    options.level.reset();
    std::ostringstream log;
    // The second datagram keeps the replay going while the link is down.
    auto run = std::async(std::launch::async, [&] {
        return runFeed({{0.0, "only"}, {1.0, "later"}}, options, log);
    });

    {
        ASSERT_EQ(program.server.waitReadable(5s), 1);
        net::TcpStream link = program.server.accept();
        ASSERT_GT(link.send("Qs999=version\r\n"), 0);
        EXPECT_EQ(receiveText(link), "{\"version\":\"9.0.1\"}\r\n");
        EXPECT_EQ(receiveDatagram(program.traffic), "only");
    }  // closed without "exit", as a program that stops
    ASSERT_EQ(program.server.waitReadable(5s), 1);
    net::TcpStream again = program.server.accept();
    ASSERT_GT(again.send("Qs121=0;0;0.000000;0;0;0.100000;0.100000\r\n"), 0);
    EXPECT_EQ(receiveDatagram(program.traffic), "later");
    program.server.close();
    again.close();

    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    const FeedResult result = run.get();
    EXPECT_EQ(result.connections, 2u);
    EXPECT_THAT(result.received, ElementsAre("Qs999=version", "Qs121=0;0;0.000000;0;0;0.100000;0.100000"));
}

TEST(Feed, StopsAtItsLimits) {
    ProgramSide program;
    FeedOptions options = program.options();
    options.link = false;
    options.qnhJson.clear();
    options.maxDatagrams = 2;
    std::ostringstream log;
    const auto counted = runFeed({{0.0, "a"}, {0.0, "b"}, {0.0, "c"}}, options, log);
    EXPECT_EQ(counted.trafficSent, 2u);
    EXPECT_EQ(receiveDatagram(program.traffic), "a");
    EXPECT_EQ(receiveDatagram(program.traffic), "b");
    EXPECT_EQ(receiveDatagram(program.traffic, 200ms), "");

    options.maxDatagrams = 100;
    options.maxSeconds = 0.3;
    const auto start = std::chrono::steady_clock::now();
    const auto timed = runFeed({{0.0, "now"}, {3600.0, "in an hour"}}, options, log);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(timed.trafficSent, 1u);
    EXPECT_TRUE(timed.timeLimitReached);

    // With the link and no program to connect to, nothing is replayed.
    options.link = true;
    const auto unanswered = runFeed({{0.0, "never"}}, options, log);
    EXPECT_EQ(unanswered.trafficSent, 0u);
    EXPECT_TRUE(unanswered.timeLimitReached);
}

}  // namespace
}  // namespace orv::feed
