// The stand-in site's airport data (tools/airportdata/sample_description.txt), as scripts/run stages it: the
// program reads its airport list and archived files, and finds a stand under the stand-in simulator's user
// aircraft where it starts.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airportdata/generator.h"
#include "airports_fixture.h"
#include "simulator/world.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Builds the site from its description for each test, then offers it in two ways: the airport list
// as a file in the input folder, the archived airports as downloads from the served site.
class SampleSite : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a broken
        // description shows its parse errors instead of puzzling failures later on.
        const airportdata::ParsedSite parsed =
            airportdata::parseSiteDescription(readFile(VLMR_SAMPLE_AIRPORTS_DESCRIPTION));
        ASSERT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(parsed.errors);
        airportdata::writeSite(parsed.site, "site");
        fs::copy_file("site/airports_p3d.xml", g_inputFolder / g_airportListName);
        for (const airportdata::ArchivedAirport& airport : parsed.site.archived) {
            // One relative path serves twice: as the address on the served site and, below
            // site/P3D, as the place of the generated file.
            const std::string path = "archive/stock/" + airport.code + ".xml";
            serveSite(path, readFile("site/P3D/" + path));
        }
    }
    void TearDown() override {
        // The flag is global and outlives the fixture, so it is cleared for the tests that follow.
        g_userOnGround = false;
        AirportsTest::TearDown();
    }
};

TEST_F(SampleSite, HoldsTheStandUnderTheSimulatorsUserAircraft) {
    ASSERT_TRUE(gf_readAirports());
    const std::optional<Airport> zurich = gf_findAirport("LSZH");
    ASSERT_TRUE(zurich);
    // The park airport is taken from the list entry and set before its file is read, the order
    // both Zurich tests follow.
    g_parkAirport.set({zurich->code, zurich->iata, {zurich->lat, zurich->lon}, zurich->alt});
    const std::string location = gf_findApf("LSZH");
    EXPECT_EQ(location, "archive/stock/LSZH.xml");
    // An empty result means success. Besides filling its two arguments, the reading loads
    // g_stands, which is checked below.
    ASSERT_EQ(gf_readApf(location, g_parkAirportInfo, g_parkQuality), "");
    EXPECT_EQ(g_parkAirportInfo.airport_name, "Zurich Kloten");
    EXPECT_EQ(g_parkQuality, (QualityPair{62, 35}));
    EXPECT_EQ(g_stands.size(), 36U);

    // The default options hold the user's starting position, so moving either that start or stand
    // A1 in the description breaks this test.
    const simulator::WorldOptions simulator;
    // Without the flag the lookup gives an empty name, whatever the position.
    g_userOnGround = true;
    EXPECT_EQ(gf_standNameAt(simulator.userLatitudeDeg, simulator.userLongitudeDeg), "A1");
}

TEST_F(SampleSite, ZurichFillsTheWantedCountOfStaticAircraftAtEveryHalfHourOfTheWeek) {
    ASSERT_TRUE(gf_readAirports());
    const std::optional<Airport> zurich = gf_findAirport("LSZH");
    ASSERT_TRUE(zurich);
    g_parkAirport.set({zurich->code, zurich->iata, {zurich->lat, zurich->lon}, zurich->alt});
    ASSERT_EQ(gf_readApf(gf_findApf("LSZH"), g_parkAirportInfo, g_parkQuality), "");
    // The user parked at A1, as the demonstration's simulator has it.
    const simulator::WorldOptions simulator;
    g_userOnGround = true;
    g_userAircraft.lat = simulator.userLatitudeDeg;
    g_userAircraft.lon = simulator.userLongitudeDeg;
    // Short half-hours are collected instead of asserted one by one, so a failure lists all of the
    // 336 that fall short.
    std::vector<std::string> short_;
    for (int day = 1; day <= 7; ++day) {
        for (int slot = 0; slot < 48; ++slot) {
            // One minute into the half-hour, clear of its boundary. Day 2 with slot 3 gives 86400
            // + 5400 + 60 seconds after Monday midnight, which is Tuesday 01:31 UTC.
            const std::time_t at = 1767571200 + (day - 1) * 86400 + slot * 1800 + 60;  // Monday 2026-01-05
            // The time is captured by value, so the clock stays valid after this pass of the loop
            // has ended.
            gf_setClockSourceForTests([at] { return at; });
            gf_calculateStaticParking();
            if (static_cast<std::int32_t>(g_parkRequests.size()) < g_mainWindow.maxPark.load()) {
                short_.push_back(fmt::format("day {} slot {}: {}", day, slot, g_parkRequests.size()));
            }
        }
    }
    // The clock source is global, and this fixture's own TearDown does not restore it.
    gf_setClockSourceForTests(nullptr);
    gf_resetUserAircraft();
    // 30 % of 36 is 10.8, which comes out as 11.
    EXPECT_EQ(g_mainWindow.maxPark.load(), 11) << "30 % of 36 stands";
    EXPECT_THAT(short_, ::testing::IsEmpty());
}

TEST_F(SampleSite, ArchivedFilesReadAndTellTheirFitnessForOfflineLearning) {
    EXPECT_TRUE(gf_suitableForOfflineLearning("LSZH"));
    EXPECT_TRUE(gf_suitableForOfflineLearning("LSGG"));
    // Unfit for offline learning does not mean unreadable: the loop below reads the file of LSZB
    // without an error.
    EXPECT_FALSE(gf_suitableForOfflineLearning("LSZB"));
    EXPECT_FALSE(gf_airportFileExists("EDDF"));
    for (const char* code : {"LSGG", "LSZB"}) {
        // Clears what the previous airport left, so each file is read from a fresh state.
        gf_resetAirports();
        setParkAirport(code);
        EXPECT_EQ(gf_readApf(gf_findApf(code), g_parkAirportInfo, g_parkQuality), "") << code;
    }
}

}  // namespace
}  // namespace orv::test
