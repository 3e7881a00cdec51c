// The airport list read once per process from input/airports_p3d.xml.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "core/errors.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using AirportList = AirportsTest;

// Relative, so it resolves against the working folder of the test; the same text comes back in the
// log line and in the error messages expected below.
const std::filesystem::path kListPath = "input/airports_p3d.xml";

// The attributes go in as raw XML text, so a case can leave one out or give one that does not
// convert.
std::string airport(const std::string& code, const std::string& attributes) {
    return fmt::format(R"(<airport code="{}" {}/>)", code, attributes);
}

// Overwrites the file of an earlier call; an empty argument gives an airports element without
// children, which is still well-formed XML.
void writeList(const std::string& airports) {
    writeFile(kListPath, "<?xml version=\"1.0\"?>\n<airports>" + airports + "</airports>\n");
}

// The two LSZH entries differ in their iata, which shows which of them came first in the file once
// the codes are sorted.
TEST_F(AirportList, ReadSortedByCodeWithEqualCodesInFileOrder) {
    writeList(airport("LSZH", R"(iata="ZRH" lat="47.458056" lon="8.548056" alt="1416")") +
              "<heliport code=\"XXXX\" lat=\"1\" lon=\"2\" alt=\"3\"/>" +
              airport("EDDF", R"(lat="50.033" lon="8.570" alt="364.5")") +
              airport("LSZH", R"(iata="2ND" lat="1" lon="2" alt="3")") +
              airport("EDDB", R"(iata="BER" lat="52.36" lon="13.50" alt="-12")"));
    EXPECT_TRUE(gf_readAirports());
    // Five elements were written; the heliport is passed by because of its element name, though it
    // has a code and a complete position.
    ASSERT_EQ(g_airports.size(), 4U);
    EXPECT_EQ(g_airports[0].code, "EDDB");
    EXPECT_EQ(g_airports[1].code, "EDDF");
    EXPECT_EQ(g_airports[2].iata, "ZRH");
    EXPECT_EQ(g_airports[3].iata, "2ND");
    // The list keeps no spare room after the read.
    EXPECT_EQ(g_airports.capacity(), g_airports.size());
    EXPECT_TRUE(logHas(test::nativeSeparators("4 airports read from \"input/airports_p3d.xml\"")));

    const std::optional<Airport> zurich = gf_findAirport("LSZH");
    ASSERT_TRUE(zurich);
    EXPECT_EQ(zurich->iata, "ZRH");  // the first of two
    EXPECT_DOUBLE_EQ(zurich->lat, 47.458056);
    EXPECT_DOUBLE_EQ(zurich->lon, 8.548056);
    EXPECT_DOUBLE_EQ(zurich->alt, 1416.0);
    // The altitude goes through a float (the error cases below name stof for it, stod for the
    // latitude). 364.5 has an exact float value, so widening it to double loses nothing.
    EXPECT_DOUBLE_EQ(gf_findAirport("EDDF")->alt, static_cast<double>(364.5F));
    EXPECT_TRUE(gf_findAirport("EDDF")->iata.empty());
    // The lookup is case-sensitive.
    EXPECT_FALSE(gf_findAirport("lszh"));
    EXPECT_FALSE(gf_findAirport("XXXX"));

    EXPECT_EQ(Airport::displayName(*zurich), "LSZH (ZRH)");
    EXPECT_EQ(Airport::displayName(*gf_findAirport("EDDF")), "EDDF");
    // An airport without code and iata still gives a visible text.
    EXPECT_EQ(Airport::displayName({}), "?");
}

// Many codes in no order, of several lengths and with repeats: the order of a stable sort by code.
TEST_F(AirportList, AShuffledListComesOutInTheOrderOfAStableSortByCode) {
    std::vector<std::pair<std::string, std::string>> airports;  // code, iata (the place in the file)
    // A fixed seed, and mt19937 gives the same sequence on every platform, so a failure can be
    // repeated.
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 1 to 10. About 300 of the 3000 codes have one letter, and with three
        // letters to choose from each such code comes up about 100 times.
        std::string code(1 + random() % 10U, 'A');
        for (char& c : code) {
            c = static_cast<char>('A' + random() % 3U);  // few letters: many repeats and long common starts
        }
        // The index is unique, so it tells equal codes apart after sorting.
        airports.emplace_back(code, std::to_string(i));
    }
    std::string list;
    for (const auto& [code, place] : airports) {
        list += airport(code, fmt::format(R"(iata="{}" lat="1" lon="2" alt="3")", place));
    }
    writeList(list);
    ASSERT_TRUE(gf_readAirports());
    // Sorted only now, since the file text had to be built in the unsorted order. The comparison
    // looks at the code alone, so equal codes keep their rising index; comparing whole pairs would
    // order them by the index as text, "10" before "9".
    std::stable_sort(airports.begin(), airports.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(g_airports.size(), airports.size());
    for (std::size_t i = 0; i < airports.size(); ++i) {
        ASSERT_EQ(g_airports[i].code, airports[i].first) << i;
        ASSERT_EQ(g_airports[i].iata, airports[i].second) << i;
    }
}

TEST_F(AirportList, ASecondCallAfterASuccessfulReadDoesNotOpenTheFile) {
    writeList(airport("LSZH", R"(lat="47" lon="8" alt="1416")"));
    ASSERT_TRUE(gf_readAirports());
    // With the file gone a fresh read would end in error 88, as the NoFile case shows, so the
    // second true can only come from the list in memory.
    std::filesystem::remove(kListPath);
    EXPECT_TRUE(gf_readAirports());
    EXPECT_EQ(g_airports.size(), 1U);
}

// An empty list is no error, unlike a file without the airports element, which throws.
TEST_F(AirportList, AnEmptyListReadsAsFalseOnce) {
    writeList("");
    EXPECT_FALSE(gf_readAirports());
    writeList(airport("LSZH", R"(lat="47" lon="8" alt="1416")"));
    // The file now has an airport, yet the answer stays false: the empty read counted as the one
    // read of the process.
    EXPECT_FALSE(gf_readAirports());
}

struct ListErrorCase {
    std::string name;
    std::string content;  // "" : no file
    std::string message;
};
// GoogleTest finds this by argument-dependent lookup and prints the name of a case instead of its
// bytes.
void PrintTo(const ListErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class AirportListErrors : public AirportList, public ::testing::WithParamInterface<ListErrorCase> {};

TEST_P(AirportListErrors, EndInUserError88WithTheReason) {
    if (!GetParam().content.empty()) {
        writeFile(kListPath, GetParam().content);
    }
    try {
        // Must throw; coming back normally reaches FAIL. An exception of another type passes the
        // handler and fails the test too.
        gf_readAirports();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()), test::nativeSeparators(GetParam().message));
    }
}

// The conversion errors carry just the name of the function that failed, so a missing altitude and
// one out of range read alike: 1e40 is above the largest float, about 3.4e38. In AltitudeReadFirst
// both numbers are bad and stof is reported, which fixes the order: altitude before latitude.
INSTANTIATE_TEST_SUITE_P(
    Cases, AirportListErrors,
    ::testing::Values(
        ListErrorCase{"NoFile", "", "88: input/airports_p3d.xml not loaded File was not found"},
        ListErrorCase{"NotXml", "<airports><airport",
                      "88: input/airports_p3d.xml not loaded Error parsing start element tag"},
        ListErrorCase{"NoAirportsElement", "<places/>", "88: input/airports_p3d.xml not found"},
        ListErrorCase{"MissingAltitude", R"(<airports><airport code="A" lat="1" lon="2"/></airports>)",
                      "88: stof"},
        ListErrorCase{"AltitudeOutOfFloatRange",
                      R"(<airports><airport code="A" lat="1" lon="2" alt="1e40"/></airports>)", "88: stof"},
        ListErrorCase{"AltitudeReadFirst",
                      R"(<airports><airport code="A" lat="x" lon="2" alt="y"/></airports>)", "88: stof"},
        ListErrorCase{"BadLatitude",
                      R"(<airports><airport code="A" lat="north" lon="2" alt="5"/></airports>)", "88: stod"}),
    CaseName{});

TEST_F(AirportList, ARetryAfterAFailureReadsTheFileAfreshWithoutRepeats) {
    // LSZH has no alt, so the read fails at the second element, after EDDF was stored.
    writeList(airport("EDDF", R"(lat="50" lon="8" alt="364")") + airport("LSZH", R"(lat="47" lon="8")"));
    EXPECT_THROW(gf_readAirports(), UserErrorException);
    EXPECT_EQ(g_airports.size(), 1U);  // what was read before the failure stays until the next read

    writeList(airport("EDDF", R"(lat="50" lon="8" alt="364")") +
              airport("LSZH", R"(lat="47" lon="8" alt="1416")"));
    // A failed read does not count as the one read of the process. Were the leftover EDDF not
    // dropped first, the list would have three entries.
    EXPECT_TRUE(gf_readAirports());
    ASSERT_EQ(g_airports.size(), 2U);
    EXPECT_EQ(g_airports[0].code, "EDDF");
    EXPECT_EQ(g_airports[1].code, "LSZH");
}

}  // namespace
}  // namespace orv::test
