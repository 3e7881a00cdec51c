/*
 * Tests the feed from its text files to its sockets: reading and formatting traffic files,
 * generating reports from a description, holding the generated sample and demonstration against
 * the program's own line rules, replaying over real sockets, and the command line. The sample and
 * demonstration tests work on the program's global state, so guard objects set the park airport,
 * the radius and the report switch, and clear the airport at the end. Reports pass through one
 * global queue, which must be drained after each line to tell whose they are. In the link tests
 * runFeed has its own thread while the test plays the program.
 */
#include "feed/feed.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "airportdata/generator.h"
#include "airports/park_airport_state.h"
#include "core/geodesy.h"
#include "core/traffic_radius.h"
#include "feed/feed_file.h"
#include "feed/feed_options.h"
#include "feed/generator.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/udp_socket.h"
#include "simulator/world.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "traffic/traffic_line.h"
#include "traffic/udp_readers.h"

namespace orv::feed {

// Datagrams in failure messages as their time and text (found through their namespace).
void PrintTo(const TimedDatagram& datagram, std::ostream* os) {
    *os << formatFeedLine(datagram);
}

namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

const std::filesystem::path kDataFolder = VLMR_TEST_DATA_DIR;
const std::filesystem::path kSourceFolder = VLMR_SOURCE_DIR;
const std::filesystem::path kFeedExecutable = VLMR_FEED_EXECUTABLE;

// ---- the traffic file

struct FileCase {
    std::string name;
    std::string text;
    std::vector<TimedDatagram> datagrams;
    // Expected messages in the order of the lines; a line named here gives no datagram.
    std::vector<std::string> errors;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name and
// not by its bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedFileText : public ::testing::TestWithParam<FileCase> {};

TEST_P(FeedFileText, GivesTheDatagramsAndNamesTheBadLines) {
    // Both lists are compared whole, so a bad line that still slipped into the datagrams fails
    // just as one without its message does.
    const auto file = parseFeedText(GetParam().text);
    EXPECT_EQ(file.datagrams, GetParam().datagrams);
    EXPECT_EQ(file.errors, GetParam().errors);
}

// One blank ends the time and the rest is kept as it is: "1.25  two  blanks " gives " two  blanks
// ", with the second leading blank and the trailing one. So "3 " is an empty datagram, while "4"
// without a blank is refused. The time must be a number to its last character, which "1.5a" is
// not, and must fit a double, which "1e999" does not.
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
    // The title has to be written in a form the parser skips, or it would come back as a bad line.
    const auto file = parseFeedText(formatFeedText(datagrams, "title"));
    EXPECT_EQ(file.datagrams, datagrams);
    EXPECT_TRUE(file.errors.empty());
    // A file that cannot be read is told through the error list and not by an exception.
    EXPECT_FALSE(readFeedFile("/nonexistent/traffic.txt").errors.empty());
}

// ---- the generator

TEST(FeedGenerator, ReportsEachAircraftAtItsIntervalFromItsStart) {
    // The flight of 10 s starts at 7 and reports every 5 s, so reports fall at 7 and 12; the end
    // at 17 gets none.
    const auto generated = generateTraffic(
        "time 1700000000\ninterval 5\n"
        "cruise 3c6444 DLH400 A346 D-AIHA A5 from=52.0,4.0 track=90 fl=300 gs=360 nm=1 start=7\n");
    ASSERT_TRUE(generated.errors.empty());
    ASSERT_EQ(generated.datagrams.size(), 2u);  // 1 nm at 360 kt: 10 s
    EXPECT_EQ(generated.datagrams[0].atSeconds, 7.0);
    EXPECT_EQ(generated.datagrams[1].atSeconds, 12.0);
    // The second field is the hex id in decimal, 0x3c6444 = 3957828. Flight level 300 is written
    // as 30000 feet, and the report time is the 1700000000 of the time line plus the start of 7 s.
    EXPECT_EQ(
        generated.datagrams[0].text,
        "3c6444,3957828,52.000000,4.000000,30000,0,1,90.0,360.0,DLH400,A346,D-AIHA,null,null,1700000007.0,"
        "0,,adsb_icao,,,360,,,0,,90.0,,,A5");
}

TEST(FeedGenerator, SpoilsTheReportsItIsToldTo) {
    // The quotes keep the blank in the callsign. A "-" gives an empty field, as for the type,
    // while "null" is written out as a word. Without a time line the reports count from
    // 1718000000.
    const auto generated = generateTraffic(
        "interval 5\n"
        "cruise 2710 \"TOW 1\" - null - from=52.0,4.0 track=90 fl=300 gs=360 nm=1 flag=F repeat=1 "
        "bad=2:position\n");
    ASSERT_TRUE(generated.errors.empty()) << generated.errors.front();
    // The flight has two reports. The repeat adds a datagram after the first one, but bad=2 still
    // counts reports, so the spoilt one is the third datagram.
    EXPECT_THAT(generated.spoils, ElementsAre(Spoil::none, Spoil::repeat, Spoil::noPosition));
    ASSERT_EQ(generated.datagrams.size(), 3u);
    EXPECT_EQ(generated.datagrams[0].text,
              "2710,10000,52.000000,4.000000,30000,0,1,90.0,360.0,TOW 1,,null,null,null,1718000000.0,F,,adsb_"
              "icao,,,360,,,0,,90.0,,,");
    // The repeat has the same time as well as the same text.
    EXPECT_EQ(generated.datagrams[1], generated.datagrams[0]);
    EXPECT_EQ(generated.datagrams[2].atSeconds, 5.0);
    // Spoiling the position puts the aircraft close to 0,0 and leaves the other fields readable,
    // so the line fails for its position alone.
    EXPECT_THAT(generated.datagrams[2].text, ::testing::StartsWith("2710,10000,0.000500,0.010000,30000,"));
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

// Some cases rest on arithmetic. The endless taxi goes from latitude 52 to 60, about 480 nm, at
// speed 1, which passes 48 hours many times over. The report beyond the last asks for number 6 of
// a flight of 1 nm at 360 kt, which lasts 10 s and has 5 reports. A comma in a callsign is refused
// because it would shift the fields after it when the line is split.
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
        DescriptionCase{"BadHexId", "cruise 48g1 X B738 PH-BXA A3 from=52,4 track=1",
                        "hex id \"48g1\" is not 1 to 6 hex digits"},
        DescriptionCase{"QuoteNotClosed", "cruise 484a1b \"TOW 1 B738 PH-BXA A3 from=52,4 track=1",
                        "a quote is not closed"},
        DescriptionCase{"CommaInAField", "cruise 484a1b \"A,B\" B738 PH-BXA A3 from=52,4 track=1",
                        "callsign \"A,B\" holds a comma"},
        DescriptionCase{"TimeNotFinite", "time nan", "time is not a finite number: \"nan\""},
        DescriptionCase{"IntervalTooShort", "interval 0.05", "interval: 0.05 lies outside 0.1 to 3600"},
        DescriptionCase{"NegativeStart", "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=1 start=-1",
                        "start: -1 lies outside 0 to 86400"},
        DescriptionCase{"HugeDistance", "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=1 nm=1e30",
                        "nm: 1e30 lies outside 1 to 500"},
        DescriptionCase{"EndlessTaxi", "taxi 484a1b X B738 PH-BXA A3 from=52,4 stand=60,4 speed=1",
                        "the flight takes more than 48 hours"},
        DescriptionCase{"NoReportNumber", "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=1 repeat=0",
                        "repeat: \"0\" is not a report number (1, 2, ...)"},
        DescriptionCase{"ReportBeyondTheLast",
                        "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=1 gs=360 nm=1 bad=6:lat",
                        "report 6 is asked for, but the aircraft has 5 reports"},
        DescriptionCase{"UnknownBadField", "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=1 bad=1:wind",
                        "bad: no field \"wind\""},
        DescriptionCase{"TwoBadFieldsInAReport",
                        "cruise 484a1b X B738 PH-BXA A3 from=52,4 track=1 bad=1:lat;1:lon",
                        "bad: report 1 is given two bad fields"},
        DescriptionCase{"RollOnTheGround", "taxi 484a1b X B738 PH-BXA A3 from=52,4 stand=52.01,4 bad=1:roll",
                        "bad: report 1 is on the ground, where the roll is not read"}),
    test::CaseName{});

// ---- the sample: every rule a line meets in processLine and in the traffic reader

TEST(FeedSample, IsWrittenFromItsDescription) {
    // The description is the source and the stored sample its product, so a change to the
    // description or to the generator shows here until the sample is written again.
    const auto described =
        generateTraffic(test::readFile(kSourceFolder / "tools/feed/sample_description.txt"));
    ASSERT_TRUE(described.errors.empty()) << described.errors.front();
    const auto sample = readFeedFile(kDataFolder / "sample_traffic.txt");
    ASSERT_TRUE(sample.errors.empty());
    EXPECT_EQ(described.datagrams, sample.datagrams)
        << "regenerate: velmora_feed --generate tools/feed/sample_description.txt "
           "tests/data/sample_traffic.txt";
}

// An outcome with no field to blame: code 0 and field -1. It serves the accepted lines too,
// whatever its name says.
constexpr LineOutcome dropped(LineResult result) {
    return {result, 0, -1};
}
// The field is the index from 0 in the split line, so latitude is 2 and longitude 3.
constexpr LineOutcome badField(std::int32_t code, std::int32_t field) {
    return {LineResult::BadField, code, field};
}

// What becomes of the lines of each aircraft of the sample (by hex id), with its airport as the park
// airport and the traffic radius at 60 nm around it, unless the generator spoilt a line.
const std::map<std::string, LineOutcome, std::less<>> kSampleAircraft = {
    {"484a1b", dropped(LineResult::Accepted)},  // approach
    {"484a1c", dropped(LineResult::Accepted)},  // taxi
    {"484a1d", dropped(LineResult::Accepted)},  // departure
    {"3c6444", dropped(LineResult::Accepted)},  // cruise, with a bad field of every kind
    {"4ca1f0", dropped(LineResult::Accepted)},  // no callsign
    {"406a11", dropped(LineResult::Accepted)},  // no registration
    {"406a12", dropped(LineResult::Accepted)},  // registration of 13 characters
    {"406a13", dropped(LineResult::Accepted)},  // callsign with "@"
    {"2711", dropped(LineResult::Accepted)},    // hex id 10001
    {"484f01", dropped(LineResult::Accepted)},  // " VEH": the reader never hands it on
    {"2710", dropped(LineResult::HexIdTooLow)},
    {"1f4", dropped(LineResult::HexIdTooLow)},
    {"484f10", dropped(LineResult::TowCallsign)},
    {"484f11", dropped(LineResult::BlockedCallsign)},
    {"484f12", dropped(LineResult::NoIdentity)},
    {"484f13", dropped(LineResult::NoRegistrationF)},
    {"484f14", dropped(LineResult::NoRegistrationF)},  // too long a registration counts as none
    {"484f20", dropped(LineResult::UnwantedKind)},     // categories B1, B2, B4, C1, C2, none
    {"484f21", dropped(LineResult::UnwantedKind)},
    {"484f22", dropped(LineResult::UnwantedKind)},
    {"484f23", dropped(LineResult::UnwantedKind)},
    {"484f24", dropped(LineResult::UnwantedKind)},
    {"484f25", dropped(LineResult::UnwantedKind)},
    {"484f30", dropped(LineResult::UnwantedKind)},  // types GRND ... EMER, null, 0, ZZZZ, 5 letters, none
    {"484f31", dropped(LineResult::UnwantedKind)},
    {"484f32", dropped(LineResult::UnwantedKind)},
    {"484f33", dropped(LineResult::UnwantedKind)},
    {"484f34", dropped(LineResult::UnwantedKind)},
    {"484f35", dropped(LineResult::UnwantedKind)},
    {"484f36", dropped(LineResult::UnwantedKind)},
    {"484f37", dropped(LineResult::UnwantedKind)},
    {"484f38", dropped(LineResult::UnwantedKind)},
    {"484f39", dropped(LineResult::UnwantedKind)},
    {"484f3a", dropped(LineResult::UnwantedKind)},
    {"484f3b", dropped(LineResult::UnwantedKind)},
    {"484f40", dropped(LineResult::OutsideRadius)},
    {"484f41", dropped(LineResult::GroundAwayFromPark)},
};
// Serves two purposes: " VEH" must stand in the text of these aircraft and of no others, and their
// reports are left out of what the reader is expected to hand on, although processLine accepts
// them.
const std::set<std::string, std::less<>> kSampleVehicles = {"484f01"};

// Two pairs share a field and differ only in the code: 742 and 744 both point at the latitude, 745
// and 746 both at the heading. A bad hex id is blamed on field 1, the decimal form, so field 0
// still names the aircraft for the lookup.
const std::map<Spoil, LineOutcome> kSpoiltOutcome = {
    {Spoil::badTime, badField(741, 14)},         {Spoil::badLat, badField(742, 2)},
    {Spoil::badLon, badField(743, 3)},           {Spoil::noPosition, badField(744, 2)},
    {Spoil::badHexId, badField(640, 1)},         {Spoil::badGroundSpeed, badField(747, 8)},
    {Spoil::badAltitude, badField(641, 4)},      {Spoil::badTrack, badField(648, 7)},
    {Spoil::badVerticalSpeed, badField(748, 5)}, {Spoil::badRoll, badField(750, 23)},
    {Spoil::badTrueAirspeed, badField(691, 20)}, {Spoil::badHeading, badField(745, 25)},
    {Spoil::headingAbove360, badField(746, 25)},
};

// The program's state in which the sample's outcomes hold; the state of program start again afterwards.
class SampleSurroundings {
  public:
    // The table's outcomes depend on these values: another airport or radius would change which
    // lines count as outside the radius or as ground traffic away from the park airport.
    SampleSurroundings() {
        g_parkAirport.set({"EHAM", "AMS", {52.3086, 4.7639}, -11.0});
        g_trafficRadiusNm = 60.0;
        gf_setAcceptReports(true);
    }
    // Reports are switched off before the queue is drained, so that nothing is added behind the
    // draining and the next test starts with an empty queue.
    ~SampleSurroundings() {
        gf_setAcceptReports(false);
        takeReports();
        g_parkAirport.clear();
    }
    // A copy would clear the global state at its own end, while the other object still needs it.
    SampleSurroundings(const SampleSurroundings&) = delete;
    SampleSurroundings& operator=(const SampleSurroundings&) = delete;

    // The same point as the park airport above, so the radius is measured around the airport.
    static constexpr GeoPosition kCentre{52.3086, 4.7639};

    // Copies the queue and clears it under one lock, so no report can fall between the two steps.
    // The reports keep their order. It is static because the demonstration's test and its guard
    // drain the same queue without an object of this class.
    static std::vector<TrafficReport> takeReports() {
        const std::lock_guard lock(g_reportMutex);
        std::vector<TrafficReport> reports(g_reportQueue.begin(), g_reportQueue.end());
        g_reportQueue.clear();
        return reports;
    }
};

// Walks the sample twice. The first walk gives each line to processLine and compares the outcome
// with the tables; the second gives the same text to a TrafficReader. The reports of the first
// walk, less those of vehicles and repeats, are what the second must produce.
TEST(FeedSample, EveryLineEndsAsItsAircraftOrItsSpoilSays) {
    // Generated afresh and not read from the stored file, because only the generator tells which
    // line was spoilt and how.
    const auto sample = generateTraffic(test::readFile(kSourceFolder / "tools/feed/sample_description.txt"));
    ASSERT_TRUE(sample.errors.empty()) << sample.errors.front();
    // The two lists run in parallel, and one index serves both in the loop below.
    ASSERT_EQ(sample.spoils.size(), sample.datagrams.size());
    // Has to live to the end of the test, as the second walk needs the same airport, radius and
    // open queue.
    const SampleSurroundings surroundings;
    TrafficLineState state;
    state.setCentre(SampleSurroundings::kCentre);

    // Views into the datagram's text, not copies: they hold only while that text lives and until
    // the next split fills the vector again.
    std::vector<std::string_view> fields;
    std::map<LineResult, std::size_t> results;
    std::set<std::int32_t> codes;
    std::set<std::string, std::less<>> aircraftSeen;
    // These counters are checked against zero at the end, so a branch of the loop that the sample
    // never reaches does not pass unnoticed.
    std::size_t repeats = 0;
    std::size_t vehicleLines = 0;
    std::size_t airborne = 0;
    std::size_t onTheGround = 0;
    // The reports that the program makes of the sample when RealTraffic runs on another PC.
    std::vector<std::pair<std::uint32_t, double>> reported;
    // The outcome expected of the line before. A repeat takes it over, so the repeat of a spoilt
    // line must fail just as that line did.
    LineOutcome previous;
    for (std::size_t i = 0; i < sample.datagrams.size(); ++i) {
        const std::string& text = sample.datagrams[i].text;
        const Spoil spoil = sample.spoils[i];
        gf_splitTrafficLine(text, fields);
        const auto aircraft = kSampleAircraft.find(fields.at(0));
        // Stops the test on an aircraft without a table entry, since the iterator is read right
        // below.
        ASSERT_NE(aircraft, kSampleAircraft.end()) << text;
        aircraftSeen.insert(aircraft->first);
        const bool vehicle = kSampleVehicles.contains(aircraft->first);
        EXPECT_EQ(vehicle, text.find(" VEH") != std::string::npos) << text;

        LineOutcome expected = aircraft->second;
        if (spoil == Spoil::repeat) {
            // A repeat needs a line before it; this also keeps the index i - 1 in range.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text, sample.datagrams[i - 1].text);
            expected = previous;
            ++repeats;
        } else if (spoil != Spoil::none) {
            // The spoil outweighs the aircraft's own entry. at throws for a spoil that the table
            // lacks, so a new kind of spoil needs its entry there.
            expected = kSpoiltOutcome.at(spoil);
        }
        const LineOutcome outcome = processLine(fields, state);
        EXPECT_EQ(outcome, expected) << text;
        previous = expected;
        ++results[outcome.result];
        if (outcome.result == LineResult::BadField) {
            codes.insert(outcome.errorCode);
        }
        vehicleLines += vehicle ? 1U : 0U;
        // Draining after each line ties the reports to that line. A refused line is expected to
        // give none, an accepted one may.
        for (const TrafficReport& report : SampleSurroundings::takeReports()) {
            (report.sample.airborne ? airborne : onTheGround) += 1;
            // processLine also makes a report of a repeated line, but the reader drops repeats, so
            // these are kept out of the expected list.
            if (!vehicle && spoil != Spoil::repeat) {
                reported.emplace_back(report.hexId, report.reportTime);
            }
        }
    }

    // Through the traffic reader the vehicles and the repeats go no further.
    TrafficReader reader;
    // The reader needs the same centre as the first walk, or the lines near the radius could end
    // differently.
    reader.setCentre(SampleSurroundings::kCentre);
    for (const auto& datagram : sample.datagrams) {
        reader.handleBytes(datagram.text, false);
    }
    std::vector<std::pair<std::uint32_t, double>> read;
    for (const TrafficReport& report : SampleSurroundings::takeReports()) {
        read.emplace_back(report.hexId, report.reportTime);
    }
    // Compares pairs of hex id and report time in order, so a report that is lost, doubled or
    // moved fails.
    EXPECT_EQ(read, reported);

    // The sample holds every aircraft of the table, every rule that does not depend on the program's
    // state, and every bad field.
    EXPECT_EQ(aircraftSeen.size(), kSampleAircraft.size());
    for (const LineResult result :
         {LineResult::Accepted, LineResult::BadField, LineResult::NoRegistrationF, LineResult::OutsideRadius,
          LineResult::UnwantedKind, LineResult::HexIdTooLow, LineResult::TowCallsign,
          LineResult::BlockedCallsign, LineResult::NoIdentity, LineResult::GroundAwayFromPark}) {
        // Looking up a result that never occurred makes an entry of 0, which then fails here under
        // its number.
        EXPECT_GT(results[result], 0u) << static_cast<int>(result);
    }
    // These are the 13 codes of kSpoiltOutcome. The sets must be equal, so both a spoil missing
    // from the sample and an unexpected code fail.
    EXPECT_EQ(codes,
              (std::set<std::int32_t>{640, 641, 648, 691, 741, 742, 743, 744, 745, 746, 747, 748, 750}));
    EXPECT_GT(repeats, 0u);
    EXPECT_GT(vehicleLines, 0u);
    EXPECT_GT(airborne, 0u);
    EXPECT_GT(onTheGround, 0u);
}

// ---- the demonstration's traffic (scripts/run), around the stand-in simulator's user aircraft

// By callsign: whether the aircraft is an arrival (its last report on the ground), a departure (its first
// one on the ground) or crossing traffic (neither).
enum class DemoKind { arrival, departure, crossing };
const std::map<std::string, DemoKind, std::less<>> kDemoAircraft = {
    {"SWR12", DemoKind::arrival},    {"EZY34LT", DemoKind::arrival}, {"BAW712", DemoKind::arrival},
    {"SWR2CX", DemoKind::departure}, {"AUA57", DemoKind::departure}, {"SWR85", DemoKind::crossing},
    {"HBCAB", DemoKind::crossing},   {"DLH2NA", DemoKind::crossing},
};

// LSZH of the stand-in site, where the stand-in simulator's user aircraft stands: its entry in the airport
// list and the stands of its archived file.
struct DemoAirport {
    airportdata::ListedAirport listed;
    std::vector<GeoPosition> stands;
};

// Gathers the airport from two parts of the site description: the list entry directly, and the
// stands by writing the archived file as XML and reading its parkpos elements back, so they are
// the positions as that file gives them. Without LSZH the code and the stands stay empty, which
// the caller checks.
DemoAirport lf_demoAirport() {
    const auto parsed = airportdata::parseSiteDescription(test::readFile(VLMR_SAMPLE_AIRPORTS_DESCRIPTION));
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function has one to give.
    EXPECT_TRUE(parsed.errors.empty());
    DemoAirport airport;
    for (const auto& listed : parsed.site.airports) {
        if (listed.code == "LSZH") {
            airport.listed = listed;
        }
    }
    for (const auto& archived : parsed.site.archived) {
        if (archived.code != "LSZH") {
            continue;
        }
        pugi::xml_document file;
        const std::string xml = airportdata::writeArchivedFileXml(archived);
        EXPECT_TRUE(file.load_string(xml.c_str()));
        for (const auto& stand : file.child("parkpositions").children("parkpos")) {
            airport.stands.push_back(
                {stand.attribute("latitude").as_double(), stand.attribute("longitude").as_double()});
        }
    }
    return airport;
}

double lf_metresToNearestStand(const DemoAirport& airport, const GeoPosition& position) {
    // Starts beyond any distance on the globe in metres, so an airport without stands fails the
    // limit of 5 m.
    double nearest = 1e9;
    for (const auto& stand : airport.stands) {
        nearest = std::min(nearest, gf_distanceNm(stand, position) * kMetresPerNm);
    }
    return nearest;
}

// The program as it stands in the demonstration once it has chosen LSZH as its park airport: the traffic
// radius of a user on the ground.
class DemoSurroundings {
  public:
    // The initialiser saves the radius before the body sets it to 10 nm; the destructor puts the
    // saved value back.
    explicit DemoSurroundings(const airportdata::ListedAirport& airport)
        : m_radiusBefore(g_trafficRadiusNm.load()) {
        g_parkAirport.set({airport.code, airport.iata, {airport.lat, airport.lon}, airport.altFt});
        g_trafficRadiusNm = 10.0;
        gf_setAcceptReports(true);
    }
    ~DemoSurroundings() {
        gf_setAcceptReports(false);
        SampleSurroundings::takeReports();
        g_parkAirport.clear();
        g_trafficRadiusNm = m_radiusBefore;
    }
    DemoSurroundings(const DemoSurroundings&) = delete;
    DemoSurroundings& operator=(const DemoSurroundings&) = delete;

  private:
    double m_radiusBefore;
};

TEST(FeedDemo, IsTrafficThatTheProgramTakesAtTheStandInUserAircraftsAirport) {
    const auto demo = generateTraffic(test::readFile(kSourceFolder / "tools/feed/demo_description.txt"));
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    const DemoAirport airport = lf_demoAirport();
    ASSERT_EQ(airport.listed.code, "LSZH");
    ASSERT_FALSE(airport.stands.empty());
    // Where the stand-in simulator parks its user aircraft.
    const simulator::WorldOptions world;
    const GeoPosition user{world.userLatitudeDeg, world.userLongitudeDeg};
    const DemoSurroundings surroundings(airport.listed);
    TrafficLineState state;
    // Here the radius is measured around the user aircraft, while the sample's test measures it
    // around the park airport.
    state.setCentre(user);

    std::vector<std::string_view> fields;
    std::map<std::string, std::vector<TrafficReport>, std::less<>> reports;
    for (const auto& datagram : demo.datagrams) {
        gf_splitTrafficLine(datagram.text, fields);
        // Copied out of the views, because the next split overwrites them and the callsign is
        // needed as a key of the map.
        const std::string callsign(fields.at(9));
        ASSERT_TRUE(kDemoAircraft.contains(callsign)) << datagram.text;
        // Crossing traffic starts or ends beyond the radius and departures climb out of what is kept;
        // nothing else is dropped.
        const LineResult result = processLine(fields, state).result;
        // On the ground at the airport's elevation, which the demonstration's simulator takes as its ground.
        if (fields.at(6) == "0") {
            // Compared as text: the line holds whole feet, so the elevation is rounded to none
            // after the point before the two are held against each other.
            EXPECT_EQ(fields.at(4), fmt::format("{:.0f}", airport.listed.altFt)) << datagram.text;
        }
        EXPECT_TRUE(result == LineResult::Accepted || result == LineResult::OutsideRadius ||
                    result == LineResult::HighAboveParkAirport)
            << static_cast<int>(result) << ": " << datagram.text;
        for (TrafficReport& report : SampleSurroundings::takeReports()) {
            // The queue was empty before this line, so its reports belong to this callsign. They
            // collect in flight order, which the checks of the first and last one need.
            reports[callsign].push_back(std::move(report));
        }
    }

    for (const auto& [callsign, kind] : kDemoAircraft) {
        // An aircraft without reports gets an empty list here, and the next line then fails with
        // its callsign.
        const auto& own = reports[callsign];
        // Besides asking for a flight of some length, this keeps front and back from reading an
        // empty list.
        ASSERT_GT(own.size(), 20u) << callsign;
        const PositionSample& first = own.front().sample;
        const PositionSample& last = own.back().sample;
        // This check and the next run for each aircraft, whatever its kind. So an arrival must
        // also begin in the air, a departure must end there, and crossing traffic must be airborne
        // at both ends.
        EXPECT_EQ(!last.airborne, kind == DemoKind::arrival) << callsign;
        EXPECT_EQ(!first.airborne, kind == DemoKind::departure) << callsign;
        // Arrivals park at a stand of the airport file, departures leave from one.
        if (kind != DemoKind::crossing) {
            // The report at the stand is the last one of an arrival and the first one of a
            // departure.
            const PositionSample& parked = kind == DemoKind::arrival ? last : first;
            EXPECT_LT(lf_metresToNearestStand(airport, {parked.lat, parked.lon}), 5.0) << callsign;
        }
        for (const TrafficReport& report : own) {
            if (!report.sample.airborne) {
                // Ground traffic nearer than 150 m to a user on the ground would be held back.
                EXPECT_GT(gf_distanceNm(user, {report.sample.lat, report.sample.lon}) * kMetresPerNm, 150.0)
                    << callsign;
            }
        }
    }
}

// ---- the feed against a stand-in of the program

// The program's side: the two UDP ports and the TCP server, all on ports the system chose.
struct ProgramSide {
    net::UdpSocket traffic = net::UdpSocket::open();
    net::UdpSocket weather = net::UdpSocket::open();
    net::TcpListener server = net::TcpListener::open();

    ProgramSide() {
        // Port 0 lets the system choose, so tests that run side by side do not meet on a port;
        // options() reads the real numbers afterwards.
        EXPECT_TRUE(traffic.bind({net::kLoopbackAddress, 0}));
        EXPECT_TRUE(weather.bind({net::kLoopbackAddress, 0}));
        // Has to come before bind, as the option has its effect when the address is bound.
        EXPECT_TRUE(server.setReuseAddress(true));
        EXPECT_TRUE(server.bind(net::Ipv4Endpoint{net::kLoopbackAddress, 0}));
        EXPECT_TRUE(server.listen());
    }

    // Gives a fresh copy with each call, which a test may change freely. The ports are those bound
    // above, and the limit of 20 s ends the feed even when the test does not finish its part.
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
std::string receiveDatagram(net::UdpSocket& socket, std::chrono::milliseconds within = test::kPatience) {
    // Anything but 1 counts as nothing received, so a failed wait also gives "". An empty datagram
    // cannot be told from silence here.
    if (socket.waitReadable(within) != 1) {
        return {};
    }
    std::array<char, 2048> buffer{};
    const auto size = socket.receive(buffer);
    return size > 0 ? std::string(buffer.data(), static_cast<std::size_t>(size)) : std::string();
}

// Takes one read of at most 2048 bytes. A link that the other side has closed gives "", just as a
// wait without data does.
std::string receiveText(net::TcpStream& stream) {
    if (stream.waitReadable(test::kPatience) != 1) {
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
    // The lambda works on program, file and log by reference. The future is declared after them
    // and so goes first, and the destructor of a future from std::async waits for its thread, so
    // these objects outlive the feed even when an ASSERT leaves the test early.
    auto run = std::async(std::launch::async, [&] { return runFeed(file, program.options(), log); });

    // Waiting first keeps accept from blocking without end when the feed never connects.
    ASSERT_EQ(program.server.waitReadable(test::kPatience), 1);
    net::TcpStream link = program.server.accept();
    ASSERT_TRUE(link.valid());
    // Nothing is replayed before RealTraffic has answered the version request.
    EXPECT_EQ(receiveDatagram(program.traffic, 300ms), "");

    // 13 characters and the CR LF that ends a message make 15 bytes.
    ASSERT_EQ(link.send("Qs999=version\r\n"), 15);
    const std::string reply = receiveText(link);
    ASSERT_TRUE(reply.ends_with("\r\n")) << reply;
    const auto json = nlohmann::json::parse(reply);
    EXPECT_EQ(json.at("version"), "9.0.1");
    EXPECT_EQ(json.at("level"), 2);

    // The third datagram is due 0.4 s into the replay. This clock starts only after the reply has
    // been read, when the replay may already be running, so the limit is 350 ms and not the full
    // 400.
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

    // The bounded wait turns a feed that does not end into a failure. get can be called only once,
    // as it empties the future.
    ASSERT_EQ(run.wait_for(test::kPatience), std::future_status::ready);
    const FeedResult result = run.get();
    // The two messages that went out in one send must come back apart, split at their CR LF.
    EXPECT_THAT(result.received,
                ElementsAre("Qs999=version", "Qs121=5e+03;0;1.500000;4e+07;450000;0.907571;0.069813",
                            "Qs123=1718000000000", "exit"));
    EXPECT_EQ(result.trafficSent, 3u);
    // The number of QNH messages depends on how long the run takes, so only a lower bound is
    // checked; the traffic count is exact.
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
    // Without a level the reply leaves the key out altogether, as the exact text below shows.
    options.level.reset();
    std::ostringstream log;
    // The second datagram keeps the replay going while the link is down.
    auto run = std::async(std::launch::async, [&] {
        return runFeed({{0.0, "only"}, {1.0, "later"}}, options, log);
    });

    {
        ASSERT_EQ(program.server.waitReadable(test::kPatience), 1);
        net::TcpStream link = program.server.accept();
        ASSERT_GT(link.send("Qs999=version\r\n"), 0);
        EXPECT_EQ(receiveText(link), "{\"version\":\"9.0.1\"}\r\n");
        EXPECT_EQ(receiveDatagram(program.traffic), "only");
    }  // closed without "exit", as a program that stops
    // The same listener takes the second connection, since the feed comes back by itself to the
    // port it was given.
    ASSERT_EQ(program.server.waitReadable(test::kPatience), 1);
    net::TcpStream again = program.server.accept();
    ASSERT_GT(again.send("Qs121=0;0;0.000000;0;0;0.100000;0.100000\r\n"), 0);
    // No second version request was sent, so the one answered on the first link is enough for the
    // replay to go on.
    EXPECT_EQ(receiveDatagram(program.traffic), "later");
    program.server.close();
    again.close();

    ASSERT_EQ(run.wait_for(test::kPatience), std::future_status::ready);
    const FeedResult result = run.get();
    EXPECT_EQ(result.connections, 2u);
    // The messages of both links stand in one list. There is no "exit" in it, since neither link
    // sent one.
    EXPECT_THAT(result.received, ElementsAre("Qs999=version", "Qs121=0;0;0.000000;0;0;0.100000;0.100000"));
}

TEST(Feed, StopsAtItsLimits) {
    ProgramSide program;
    FeedOptions options = program.options();
    // Without the link the replay starts without a version request.
    options.link = false;
    options.qnhJson.clear();
    options.maxDatagrams = 2;
    std::ostringstream log;
    // runFeed can run on this thread, because the datagrams wait in the socket's buffer until they
    // are read below.
    const auto counted = runFeed({{0.0, "a"}, {0.0, "b"}, {0.0, "c"}}, options, log);
    EXPECT_EQ(counted.trafficSent, 2u);
    EXPECT_EQ(receiveDatagram(program.traffic), "a");
    EXPECT_EQ(receiveDatagram(program.traffic), "b");
    // "c" is due at the same time as the other two, so the silence comes from the count and not
    // from a later time.
    EXPECT_EQ(receiveDatagram(program.traffic, 200ms), "");

    options.maxDatagrams = 100;
    options.maxSeconds = 0.3;
    const auto start = std::chrono::steady_clock::now();
    const auto timed = runFeed({{0.0, "now"}, {3600.0, "in an hour"}}, options, log);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);  // far below the hour: the time limit ended it
    // Only the datagram due at 0 goes out; the one at 3600 s is still waiting when the 0.3 s are
    // over.
    EXPECT_EQ(timed.trafficSent, 1u);
    EXPECT_TRUE(timed.timeLimitReached);

    // With the link and no program to connect to, nothing is replayed.
    options.link = true;
    // Nobody sends a version request in this run, so the replay never begins and the 0.3 s set
    // above end it.
    const auto unanswered = runFeed({{0.0, "never"}}, options, log);
    EXPECT_EQ(unanswered.trafficSent, 0u);
    EXPECT_TRUE(unanswered.timeLimitReached);
}

// An address of this machine besides the loopback network, if it has one (host byte order).
std::optional<std::uint32_t> otherAddressOfThisMachine() {
    // getifaddrs allocates the list and the caller frees it. The address is kept as a number, so
    // nothing points into the list after it is freed.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> found;
    // Stops at the first address that fits; a machine with several gives the first one the system
    // lists.
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, and the list also holds entries of
        // other families, which must not be read as sockaddr_in.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            const std::uint32_t address =
                ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            // In host byte order the first part of the address is the top byte, so this passes
            // over all of 127.x.x.x and not just 127.0.0.1.
            if ((address >> 24U) != 127U) {
                found = address;
            }
        }
    }
    ::freeifaddrs(list);
    return found;
}

// One datagram and the address it was sent to (host byte order), or "" when none comes.
std::pair<std::string, std::uint32_t> receiveWithDestination(net::UdpSocket& socket) {
    const int on = 1;
    // The destination comes as a control message, and only when the socket has asked for it before
    // recvmsg; without this it would stay 0.
    EXPECT_EQ(::setsockopt(static_cast<int>(socket.descriptor()), IPPROTO_IP, IP_PKTINFO, &on, sizeof on), 0);
    if (socket.waitReadable(test::kPatience) != 1) {
        return {};
    }
    std::array<char, 2048> buffer{};
    iovec part{buffer.data(), buffer.size()};
    // CMSG_SPACE counts the header and the padding along with the data. The alignment is needed
    // because the CMSG macros read cmsghdr structures straight from this buffer.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const auto size = ::recvmsg(static_cast<int>(socket.descriptor()), &message, 0);
    std::uint32_t destination = 0;
    // Control messages of other kinds are passed over; without the wanted one the destination
    // stays 0.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // Copied out, because the data of a control message need not be aligned for
            // in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            destination = ntohl(info.ipi_addr.s_addr);
        }
    }
    return {size > 0 ? std::string(buffer.data(), static_cast<std::size_t>(size)) : std::string(),
            destination};
}

TEST(Feed, SendsToTheChosenAddressOfThisMachine) {
    const auto address = otherAddressOfThisMachine();
    if (!address) {
        GTEST_SKIP() << "this machine has no address besides the loopback network";
    }
    // The program's readers when RealTraffic runs on another PC: all addresses.
    net::UdpSocket traffic = net::UdpSocket::open();
    // Bound to all addresses, the socket takes datagrams for the other address and for the
    // loopback one alike, so the destination of each packet has to tell them apart.
    ASSERT_TRUE(traffic.bind({net::kAnyAddress, 0}));
    FeedOptions options;
    options.toAddress = *address;
    options.trafficPort = traffic.localPort();
    options.link = false;
    options.qnhJson.clear();
    std::ostringstream log;
    // The datagram stays in the socket's buffer after runFeed has returned, which is why it can be
    // read afterwards on the same thread.
    EXPECT_EQ(runFeed({{0.0, "first,line"}}, options, log).trafficSent, 1u);
    EXPECT_EQ(receiveWithDestination(traffic), std::pair(std::string("first,line"), *address));
    EXPECT_THAT(log.str(),
                ::testing::HasSubstr(fmt::format("to {}:{}", addressText(*address), options.trafficPort)));

    // Only the target changes while the socket stays the same, so a different destination can come
    // only from the option.
    options.toAddress = net::kLoopbackAddress;
    runFeed({{0.0, "second,line"}}, options, log);
    EXPECT_EQ(receiveWithDestination(traffic), std::pair(std::string("second,line"), net::kLoopbackAddress));
}

// ---- the command line

struct RefusedCase {
    std::string name;
    std::vector<std::string> args;
    std::string error;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedCommandLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FeedCommandLine, RefusesABadValueNamingTheOptionAndWhy) {
    // Nearly every case also names a traffic file, so the message is about the value and not about
    // a missing file.
    EXPECT_EQ(parseFeedCommand(GetParam().args).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedCommandLine,
    ::testing::Values(
        RefusedCase{"TimeAboveItsRange",
                    {"--max-seconds", "1000000.5", "f"},
                    "--max-seconds: \"1000000.5\" is above 1000000 seconds"},
        RefusedCase{"TimeFarOutOfRange",
                    {"--start-delay", "1e30", "f"},
                    "--start-delay: \"1e30\" is above 86400 seconds"},
        RefusedCase{"TimeBeyondADouble",
                    {"--max-seconds", "1e999", "f"},
                    "--max-seconds: \"1e999\" is out of range (0 to 1000000 seconds)"},
        RefusedCase{"TimeInfinite",
                    {"--start-delay", "inf", "f"},
                    "--start-delay: \"inf\" is not a finite number of seconds"},
        RefusedCase{
            "TimeNaN", {"--qnh-every", "nan", "f"}, "--qnh-every: \"nan\" is not a finite number of seconds"},
        RefusedCase{"TimeNegative", {"--max-seconds", "-1", "f"}, "--max-seconds: \"-1\" is below 0 seconds"},
        RefusedCase{
            "QnhTooOften", {"--qnh-every", "0.09", "f"}, "--qnh-every: \"0.09\" is below 0.1 seconds"},
        RefusedCase{
            "TimeWithAUnit", {"--qnh-every", "5s", "f"}, "--qnh-every: \"5s\" is not a number of seconds"},
        RefusedCase{
            "PortZero", {"--traffic-port", "0", "f"}, "--traffic-port: \"0\" is not a port (1 to 65535)"},
        RefusedCase{"PortTooHigh",
                    {"--link-port", "65536", "f"},
                    "--link-port: \"65536\" is not a port (1 to 65535)"},
        RefusedCase{"NoDatagrams",
                    {"--max-datagrams", "0", "f"},
                    "--max-datagrams: \"0\" is not a whole number from 1 to 1000000000"},
        RefusedCase{"LevelBeyondAnInt",
                    {"--level", "2147483648", "f"},
                    "--level: \"2147483648\" is neither a whole number nor none"},
        RefusedCase{
            "NotAnAddress", {"--to", "127.1", "f"}, "--to: \"127.1\" is not an IPv4 address (a.b.c.d)"},
        RefusedCase{"AddressOfAnotherMachine",
                    {"--to", "203.0.113.7", "f"},
                    "--to: 203.0.113.7 is not an address of this machine"},
        RefusedCase{"MissingValue", {"f", "--log"}, "--log needs a value"},
        RefusedCase{"UnknownOption", {"--fast", "f"}, "unknown option --fast"},
        RefusedCase{"NoTrafficFile", {"--no-link"}, "no traffic file given"},
        RefusedCase{"TwoTrafficFiles", {"a", "b"}, "more than one traffic file given"},
        RefusedCase{"GenerateWithAnOption",
                    {"--generate", "d", "o", "--no-link"},
                    "--generate takes DESCRIPTION OUTPUT and no other option"}),
    test::CaseName{});

TEST(FeedCommandLine, TakesEveryOptionUpToItsBounds) {
    // Many numbers stand exactly on a limit, such as ports 1 and 65535, 0.1 s between QNH
    // messages, a delay of 86400 s and the least 32-bit level. With the refused cases above this
    // shows that the limits themselves are allowed.
    const std::vector<std::string> args = {"--to",
                                           "127.0.0.2",
                                           "--traffic-port",
                                           "1",
                                           "--weather-port",
                                           "65535",
                                           "--link-port",
                                           "10748",
                                           "--no-link",
                                           "--qnh",
                                           "",
                                           "--qnh-every",
                                           "0.1",
                                           "--version",
                                           "1.0",
                                           "--level",
                                           "-2147483648",
                                           "--start-delay",
                                           "86400",
                                           "--max-datagrams",
                                           "1000000000",
                                           "--max-seconds",
                                           "1000000",
                                           "--log",
                                           "feed.log",
                                           "traffic.txt"};
    const FeedCommand command = parseFeedCommand(args);
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.action, FeedCommand::Action::replay);
    EXPECT_EQ(command.trafficPath, "traffic.txt");
    EXPECT_EQ(command.logPath, "feed.log");
    const FeedOptions& o = command.options;
    EXPECT_EQ(o.toAddress, 0x7f000002u);
    EXPECT_EQ(o.trafficPort, 1);
    EXPECT_EQ(o.weatherPort, 65535);
    EXPECT_EQ(o.linkPort, 10748);
    EXPECT_FALSE(o.link);
    EXPECT_EQ(o.qnhJson, "");
    EXPECT_EQ(o.qnhEverySeconds, 0.1);
    EXPECT_EQ(o.versionText, "1.0");
    EXPECT_EQ(o.level, -2147483648);
    EXPECT_EQ(o.startDelaySeconds, 86400.0);
    EXPECT_EQ(o.maxDatagrams, 1000000000u);
    EXPECT_EQ(o.maxSeconds, 1000000.0);

    // "none" leaves the optional empty, which is not the same as a level of 0.
    EXPECT_FALSE(
        parseFeedCommand(std::vector<std::string>{"--level", "none", "f"}).options.level.has_value());
    const FeedCommand generate = parseFeedCommand(std::vector<std::string>{"--generate", "d.txt", "o.txt"});
    EXPECT_EQ(generate.action, FeedCommand::Action::generate);
    EXPECT_EQ(generate.descriptionPath, "d.txt");
    EXPECT_EQ(generate.outputPath, "o.txt");
    // Parsing ends at the first bad value, so --help is never reached and the action keeps its
    // default. In the check after this one nothing is wrong before --help, and help is chosen
    // although a file was given.
    EXPECT_EQ(parseFeedCommand(std::vector<std::string>{"--max-seconds", "nan", "--help"}).action,
              FeedCommand::Action::replay)
        << "the refusal comes first";
    EXPECT_EQ(parseFeedCommand(std::vector<std::string>{"f", "--help"}).action, FeedCommand::Action::help);
}

struct ToolRun {
    // Stays -1 for a program that did not end by itself, for instance after a signal.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built program through the shell and catches its two outputs in files. The arguments go
// in without quotes, so the shell splits them into words; the paths are quoted and may hold
// blanks.
ToolRun runFeedExecutable(const std::string& arguments) {
    const test::TempDir dir;
    const std::string command = fmt::format("'{}' {} >'{}' 2>'{}'", kFeedExecutable.string(), arguments,
                                            (dir / "out").string(), (dir / "err").string());
    const int status = std::system(command.c_str());
    // std::system gives a wait status and not the exit code, so the code is taken out only after a
    // normal exit. Both files are read before the temporary folder goes at the end of the
    // function.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readFile(dir / "out"),
            test::readFile(dir / "err")};
}

TEST(FeedCommandLine, HelpGoesToTheStandardOutputAndARefusalEndsWithCode2) {
    const ToolRun help = runFeedExecutable("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, feedUsage());
    EXPECT_EQ(help.err, "");

    const ToolRun refused = runFeedExecutable("--max-seconds 1e30 traffic.txt");
    EXPECT_EQ(refused.exitCode, kExitBadArguments);
    EXPECT_EQ(refused.out, "");
    // Only the beginning is compared, so the program may write more after the line that names the
    // fault.
    EXPECT_THAT(refused.err,
                ::testing::StartsWith("velmora_feed: --max-seconds: \"1e30\" is above 1000000 seconds\n"));
}

}  // namespace
}  // namespace orv::feed
