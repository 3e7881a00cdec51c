// The park-airport list and its file, the choice of the park airport, the loading of its stands, and its
// leaving with the learned file.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/airport_fetch.h"
#include "parking_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A position `nm` nautical miles north of the airport's position.
GeoPosition lf_north(double nm) {
    // One minute of latitude is about one nautical mile, so nm / 60 gives degrees: 200 nm is 3.33
    // degrees. The longitude stays the same, which lets distances between two such points be found
    // by subtraction: a user at lf_north(10.0) is 25 nm from an airport at lf_north(35.0).
    return {kParkAirportAt.latitude + nm / 60.0, kParkAirportAt.longitude};
}

// Without an iata the attribute is still written, as iata="". Eight decimals of a degree are about
// a millimetre, fine enough to keep airports at 4.99 and 5.01 nm on their own sides of a 5 nm
// limit.
std::string lf_airportLine(const std::string& code, GeoPosition at, const std::string& iata = "") {
    return fmt::format(R"(<airport code="{}" iata="{}" lat="{:.8f}" lon="{:.8f}" alt="1400"/>)", code, iata,
                       at.latitude, at.longitude);
}

// A stand of an airport file, `metresNorth` of the airport's position.
std::string lf_parkpos(const std::string& id, double metresNorth, const std::string& options = "") {
    // The stand lies on the airport's meridian, so the distance between two stands, or between a
    // stand and a user placed the same way, is the difference of their metresNorth values. The
    // options text goes between the tags as it is and must be well-formed XML.
    const GeoPosition at = gf_metresFromAirport(metresNorth, 0.0);
    return fmt::format(
        R"(<parkpos id="{}" latitude="{:.8f}" longitude="{:.8f}" heading="90" radius="30">{}</parkpos>)", id,
        at.latitude, at.longitude, options);
}

// Each test starts with LSZH at kParkAirportAt and the other three airports at least 200 nm north
// of it. A user near kParkAirportAt therefore has LSZH as the one airport around, unless the test
// writes another list.
class ParkAirportsTest : public ParkingTest {
  protected:
    void SetUp() override {
        ParkingTest::SetUp();
        // With look-ups run inline, a tick comes back with the answer already there. The tests
        // rely on this when they count ticks: one chooses the airport, the next loads its stands.
        gf_runAirportFetchesInlineForTests(true);
        // The park airport is global state. A leftover from an earlier test would make the first
        // tick go on with that airport instead of choosing one.
        g_parkAirport.clear();
        writeAirportList(lf_airportLine("EDDF", lf_north(200.0)) + lf_airportLine("EGLL", lf_north(300.0)) +
                         lf_airportLine("KSEA", lf_north(400.0)) +
                         lf_airportLine("LSZH", kParkAirportAt, "ZRH"));
    }
    void TearDown() override {
        // A test may have switched to background look-ups. They are waited for before the base
        // class tears down, so that none is still running once the next test sets up its own
        // files.
        gf_runAirportFetchesInlineForTests(false);
        gf_waitForAirportFetchesForTests();
        ParkingTest::TearDown();
    }

    static void writeAirportList(const std::string& airports) {
        // SetUp has already read a list, so the old one must be dropped before another can take
        // its place. The ClosestAirportTest case that expects no airport depends on this: SetUp's
        // LSZH lies exactly at the user's position and would be found.
        gf_resetAirportListForTests();
        writeFile(g_inputFolder / "airports_p3d.xml",
                  "<?xml version=\"1.0\"?>\n<airports>" + airports + "</airports>\n");
        // A failing ASSERT leaves just this helper, not the test that called it; the test goes on
        // and is reported as failed.
        ASSERT_TRUE(gf_readAirports());
    }
    static void writeListFile(const std::string& text) { writeFile(g_myParkAirportsPath, text); }
    static std::string listFile() { return readFile(g_myParkAirportsPath); }
    // The comma is put in even when there is no stand, so an entry without one reads "LSZH,". The
    // file may hold the same entry as "LSZH" or "LSZH,", which is why the tests compare listFile()
    // separately. The order is that of the list in memory, not the sorted order of the file.
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (const ParkAirport& entry : g_parkAirports) {
            out.push_back(entry.icao + "," + entry.stand);
        }
        return out;
    }
    // An airport file of the airport in airports/my_thirdparty (found without the network).
    static void writeLocalFile(const std::string& icao, const std::string& parkpositions,
                               const std::string& quality = "30") {
        // Some of these values come back in the expectations: the publisher is a folder in the
        // path of the learned file (thirdparty/Nice/LSZH.xml), and airport_name is what the main
        // window shows. The quality goes into Qf_real, while Qf_soft stays at 10.
        writeFile(g_myThirdpartyFolder / (icao + ".xml"),
                  apf(param("publisher", "Nice") + param("altitude", "1416") +
                          param("airport_name", icao + " Intl") + param("Qf_real", quality) +
                          param("Qf_soft", "10"),
                      parkpositions));
    }
    static void tick(bool first = false) { gf_parkAirportTick(first); }
    // The ground speed is not set here; a test that needs the user to stand still sets it after
    // this call.
    static void userAt(GeoPosition at, bool onGround, double aglFt = 0.0) {
        g_userAircraft.lat = at.latitude;
        g_userAircraft.lon = at.longitude;
        g_userAircraft.altAboveGround = aglFt;
        g_userOnGround.store(onGround);
        g_userOnGroundKnown.store(true);
    }
};

// ---- the list file -----------------------------------------------------------------------------------

struct ListCase {
    std::string name;
    std::string file;
    std::vector<std::string> entries;
    // The expected return value. An unknown airport code makes it false, although the lines after
    // it are still taken; a line skipped for wrong syntax or as a double leaves it true.
    bool read;
    std::string logLine;
};

class ParkAirportListFile : public ParkAirportsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ParkAirportListFile, Reads) {
    const ListCase& c = GetParam();
    writeListFile(c.file);
    EXPECT_EQ(lf_readMyParkAirports(), c.read);
    // Checked after a read that returned false too, because the good lines must reach the list
    // even then.
    EXPECT_EQ(entries(), c.entries);
    EXPECT_TRUE(logHas(c.logLine)) << c.logLine;
}

// Blanks around the code and the stand are dropped: "LSZH , E52 " becomes "LSZH,E52". Letter case
// is kept, so "eddf" does not match EDDF. Of two lines with one code the first wins along with its
// stand, hence EDDF,A1 and not B2. Lines may end in CR LF, in LF alone or, for the last one, in
// nothing, and lines of blanks are passed over without a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkAirportListFile,
    ::testing::Values(
        ListCase{
            "LowerCaseIsAnotherCode", " eddf , A1\r\nLSZH\r\n", {"LSZH,"}, false, "airport eddf is unknown"},
        ListCase{"ThreeParts",
                 "EDDF,A1,B2\r\nLSZH\r\n",
                 {"LSZH,"},
                 true,
                 "===> my_park_airports.txt:EDDF,A1,B2 wrong syntax, skipped"},
        ListCase{"TrailingComma",
                 "EDDF,\r\n",
                 {"EDDF,"},
                 true,
                 "1 park airport read from \"my_park_airports.txt\""},
        ListCase{"Double",
                 "EDDF,A1\r\nEDDF,B2\r\nEGLL\n",
                 {"EDDF,A1", "EGLL,"},
                 true,
                 "===> my_park_airports.txt:EDDF double, skipped"},
        ListCase{"BlanksAndEmptyLines",
                 "\r\n \t\r\nLSZH , E52 \r\nEDDF",
                 {"LSZH,E52", "EDDF,"},
                 true,
                 "2 park airports read from \"my_park_airports.txt\""},
        ListCase{"NoPathInACode", "../EDDF\r\nEDDF\r\n", {"EDDF,"}, false, "airport ../EDDF is unknown"}),
    CaseName());

TEST_F(ParkAirportsTest, WithoutTheFileTheThirdpartyFoldersStillCount) {
    // Three names, of which one qualifies. EGLL is a folder and a listed airport; NOPE is a
    // folder, but no airport of the list; KSEA is a listed airport, but a plain file.
    fs::create_directories(g_myThirdpartyFolder / "EGLL");
    fs::create_directories(g_myThirdpartyFolder / "NOPE");
    writeFile(g_myThirdpartyFolder / "KSEA", "a file, not a folder");
    EXPECT_TRUE(lf_readMyParkAirports());
    EXPECT_THAT(entries(), ElementsAre("EGLL,"));
    EXPECT_TRUE(logHas("airports/my_park_airports.txt not found"));
    EXPECT_TRUE(logHas("1 park airport added from my_thirdparty folder(-s) "));
}

TEST_F(ParkAirportsTest, SavingWritesTheFirstEntrySortedWithCrLf) {
    writeListFile("LSZH,B3\r\nEGLL\r\n");
    ASSERT_TRUE(lf_readMyParkAirports());
    // EDDF is not in the list yet, so the move adds it at the front and saves the file at once.
    // The file comes out sorted by code, although LSZH stood before EGLL in it.
    gf_moveParkAirportToFront("EDDF", lf_north(200.0));
    EXPECT_EQ(listFile(), "EDDF\r\nEGLL\r\nLSZH,B3\r\n");
    EXPECT_TRUE(logHas("my_park_airports.txt:EDDF new entry"));
    // Saving works on the front entry, so the stand is changed there. The lines of the other
    // airports must come through unchanged.
    g_parkAirports.front().stand = "A12";
    gf_saveMyParkAirports();
    EXPECT_EQ(listFile(), "EDDF,A12\r\nEGLL\r\nLSZH,B3\r\n");
    EXPECT_TRUE(logHas("my_park_airports.txt:EDDF,A12 updated stand"));
    g_parkAirports.front().stand.clear();
    gf_saveMyParkAirports();
    EXPECT_EQ(listFile(), "EDDF,\r\nEGLL\r\nLSZH,B3\r\n") << "no stand: a line ending in a comma";

    // A DESTINATION already listed goes first; the file stays as it is.
    const std::vector<std::string> before = logLines();
    // Moving a listed airport changes the order in memory alone. The log is compared as a whole to
    // show that nothing was saved or reported.
    gf_moveParkAirportToFront("LSZH", kParkAirportAt);
    EXPECT_THAT(entries(), ElementsAre("LSZH,B3", "EDDF,", "EGLL,"));
    EXPECT_EQ(listFile(), "EDDF,\r\nEGLL\r\nLSZH,B3\r\n");
    EXPECT_EQ(logLines(), before);

    // With the file gone, saving creates it from the front entry alone: the list in memory still
    // holds EDDF and EGLL, but they are not written.
    fs::remove(g_myParkAirportsPath);
    gf_saveMyParkAirports();
    EXPECT_EQ(listFile(), "LSZH,B3\r\n");
    EXPECT_TRUE(logHas("my_park_airports.txt created with LSZH,B3"));
}

// ---- the closest airport -----------------------------------------------------------------------------

struct ClosestCase {
    std::string name;
    std::vector<std::pair<std::string, double>> airports;  // code, nm north of the user
    std::string localFile;                                 // an airport with a stand 300 m north of the user
    std::string expected;                                  // "" for none
    std::string logLine;                                   // "" for none to check
};

class ClosestAirportTest : public ParkAirportsTest, public ::testing::WithParamInterface<ClosestCase> {};

TEST_P(ClosestAirportTest, Chooses) {
    const ClosestCase& c = GetParam();
    std::string airports;
    for (const auto& [code, nm] : c.airports) {
        airports += lf_airportLine(code, lf_north(nm));
    }
    // This replaces the list of SetUp, whose LSZH would otherwise be closest at 0 nm in each case.
    writeAirportList(airports);
    if (!c.localFile.empty()) {
        // The stand is placed near the user, not near its own airport: AAAA has its position 3 nm
        // away, yet its stand is 300 m from the user.
        writeLocalFile(c.localFile, lf_parkpos("S1", 300.0));
    }
    bool pending = false;
    const std::optional<Airport> closest =
        gf_closestAirport(kParkAirportAt.latitude, kParkAirportAt.longitude, &pending);
    // Look-ups run inline here, so no answer may be outstanding when the call returns.
    EXPECT_FALSE(pending);
    EXPECT_EQ(closest ? closest->code : std::string(), c.expected);
    if (!c.logLine.empty()) {
        EXPECT_TRUE(logHas(c.logLine)) << c.logLine;
    }
}

// The first two cases hold the 5 nm limit between 4.99 and 5.01. In the third, AAAA is best first,
// then BBBB at 2.0 nm replaces it and AAAA becomes the neighbour; CCCC at 2.5 nm is nearer than
// AAAA but never was the best, so it does not become the neighbour. In the last, the stand of AAAA
// at 300 m beats the 2 nm (3704 m) to BBBB, so the neighbour is chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosestAirportTest,
    ::testing::Values(ClosestCase{"NoneWithin5Nm", {{"AAAA", 5.01}, {"BBBB", 8.0}}, "", "", ""},
                      ClosestCase{"JustWithin5Nm", {{"AAAA", 4.99}, {"BBBB", 8.0}}, "", "AAAA", ""},
                      ClosestCase{"TheNeighbourIsTheBestBeforeTheBest",
                                  {{"AAAA", 3.0}, {"BBBB", 2.0}, {"CCCC", 2.5}},
                                  "",
                                  "BBBB",
                                  "Airport BBBB is closest, neighbour is AAAA"},
                      ClosestCase{"ANeighbourWithAStandNearby",
                                  {{"AAAA", 3.0}, {"BBBB", 2.0}},
                                  "AAAA",
                                  "AAAA",
                                  "Airport BBBB is closest, but stand S1 at neighbouring airport AAAA is "
                                  "closest at 300 meters ..."}),
    CaseName());

TEST_F(ParkAirportsTest, ASlowSiteNeverHoldsTheTickUp) {
    // An inline look-up would make the tick itself wait for the site, so this test needs the
    // background one.
    gf_runAirportFetchesInlineForTests(false);
    gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 1});
    // The archive announces the file and then sends nothing: the look-up waits for its time limit.
    m_server.stall("/P3D/archive/stock/LSZH.xml", "<?xml", 5000);
    // No local file of LSZH is written in this test, which sends the look-up to the stalling
    // server.
    userAt(gf_metresFromAirport(1000, 0), true);
    tick();
    EXPECT_EQ(gf_airportFileAnswer("LSZH").state, AirportFileAnswer::State::pending)
        << "the tick came back while the site kept the look-up waiting";
    EXPECT_TRUE(g_parkAirport.get().icao.empty());
    // Waiting here makes the result certain before it is checked: the look-up that ran into its
    // limit counts as "no file", and the next tick reports that in the status.
    gf_waitForAirportFetchesForTests();
    EXPECT_EQ(gf_airportFileAnswer("LSZH").state, AirportFileAnswer::State::none);
    tick();
    EXPECT_EQ(statusText(), "User aircraft on the ground at LSZH, no airport file found")
        << "the answer is kept for the run";
}

// ---- choosing, loading and leaving ---------------------------------------------------------------------

TEST_F(ParkAirportsTest, OnTheGroundTheClosestAirportWithAFileIsChosenAndLoadedAtTheNextTick) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100) + lf_parkpos("A12", 200) + lf_parkpos("A3", 300));
    const GeoPosition a12 = gf_metresFromAirport(200, 0);
    // The user stands exactly on A12. Loading picks the reserved stand from this, and the list
    // file gets it as well, since no entry named a stand before.
    userAt(a12, true);
    g_userAircraft.groundSpeed = 0.0;
    tick(true);
    EXPECT_TRUE(logHas("User aircraft on the ground at LSZH"));
    EXPECT_TRUE(logHas("The park airport is LSZH (ZRH)"));
    EXPECT_EQ(g_parkAirport.get().icao, "LSZH");
    // Between the two ticks the airport is chosen but its stands are not loaded. During that time
    // the load request is pending, the parking controls are locked and callsigns are being
    // collected.
    EXPECT_TRUE(g_loadStandsRequested);
    EXPECT_TRUE(g_parkingControlsLocked.load());
    EXPECT_TRUE(g_renewalCallsigns.collecting());
    EXPECT_EQ(statusText(), "Calculating static parked aircraft ...");

    // The second tick carries out the request: it loads the three stands, reserves A12 and clears
    // the request.
    tick();
    ASSERT_EQ(g_stands.size(), 3U);
    EXPECT_TRUE(g_parkStandsLoaded.load());
    EXPECT_FALSE(g_loadStandsRequested);
    EXPECT_EQ(g_reservedStand.get(), "A12");
    EXPECT_TRUE(g_mainWindow.reservedStandFound.load());
    // The test wrote no list file; loading created it with the chosen airport and the reserved
    // stand.
    EXPECT_EQ(listFile(), "LSZH,A12\r\n");
    EXPECT_EQ(g_mainWindow.parkAirportName.get(), "LSZH Intl");
    EXPECT_TRUE(g_mainWindow.standsLoaded.load());
    EXPECT_FALSE(g_renewalCallsigns.collecting()) << "the calculation took the callsigns over";
    EXPECT_TRUE(logHas("no parking positions found"));
}

TEST_F(ParkAirportsTest, OnTheGroundWithoutAnAirportOrItsFile) {
    // The nearest airport is LSZH, 50 nm away and so far beyond the 5 nm within which a closest
    // airport is looked for.
    userAt(lf_north(50.0), true);
    tick();
    EXPECT_EQ(statusText(), "User aircraft on the ground, no airport in sight");
    // This is the position of EDDF itself. The airport is found and named in the status, but
    // without a file it does not become the park airport.
    userAt(lf_north(200.0), true);
    tick();
    tick();
    EXPECT_EQ(statusText(), "User aircraft on the ground at EDDF, no airport file found");
    EXPECT_TRUE(g_parkAirport.get().icao.empty());
}

TEST_F(ParkAirportsTest, AnAirportOfTheListNamingAStandTheFileLacksReservesNone) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100));
    writeListFile("LSZH,Z9\r\n");
    ASSERT_TRUE(lf_readMyParkAirports());
    // The user is 900 m from A1, the one stand of the file, and so at no stand. Neither the user's
    // place nor the list's Z9 yields a stand to reserve.
    userAt(gf_metresFromAirport(1000, 0), true);
    tick();
    tick();
    ASSERT_TRUE(g_parkStandsLoaded.load());
    EXPECT_TRUE(g_reservedStand.empty());
    EXPECT_FALSE(g_mainWindow.reservedStandFound.load());
    EXPECT_EQ(listFile(), "LSZH,Z9\r\n") << "the user stands at no stand: the entry keeps its stand";
}

TEST_F(ParkAirportsTest, InTheAirTheDestinationBecomesTheParkAirportInRange) {
    // The user 10 nm from LSZH and 25 nm from EDDF, DESTINATION EDDF.
    writeAirportList(lf_airportLine("EDDF", lf_north(35.0)) + lf_airportLine("LSZH", kParkAirportAt, "ZRH"));
    writeListFile("LSZH\r\nEDDF\r\n");
    ASSERT_TRUE(lf_readMyParkAirports());
    // The range of 30 nm covers both airports, LSZH at 10 nm and EDDF at 35 - 10 = 25 nm. The
    // nearer one would be LSZH, so choosing EDDF shows that DESTINATION goes before distance.
    AIRPORT_RANGE.set(30);
    DESTINATION.set("EDDF");
    gf_moveParkAirportToFront("EDDF", lf_north(35.0));
    userAt(lf_north(10.0), false, 3000.0);
    tick();
    EXPECT_EQ(g_parkAirport.get().icao, "EDDF");
    EXPECT_TRUE(logHas("EDDF in sight at 25.0 nm"));
    EXPECT_THAT(entries(), ElementsAre("EDDF,", "LSZH,")) << "it stays first";
    EXPECT_TRUE(g_loadStandsRequested);
}

TEST_F(ParkAirportsTest, FarAwayTheDestinationIsNotInSight) {
    writeListFile("EDDF\r\n");
    ASSERT_TRUE(lf_readMyParkAirports());
    DESTINATION.set("EDDF");
    userAt(lf_north(100.0), false, 3000.0);
    tick();
    EXPECT_TRUE(g_parkAirport.get().icao.empty())
        << "the distance of now, 100 nm, not the distance of 0 it was listed with";
    // The tick works out the distance anew: EDDF at 200 nm less the user at 100 nm. The tolerance
    // leaves room for a minute of latitude not being exactly one nautical mile.
    EXPECT_NEAR(g_parkAirports.front().distance, 100.0, 0.01);
}

TEST_F(ParkAirportsTest, ALoadedParkAirportOutOfSightIsLeft) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100) + lf_parkpos("A2", 200));
    userAt(gf_metresFromAirport(1000, 0), true);
    tick();
    tick();
    ASSERT_TRUE(g_parkStandsLoaded.load());
    // Here 25 nm is out of sight, because AIRPORT_RANGE is not set to 30 as in the DESTINATION
    // test, where the same distance is in sight.
    userAt(lf_north(25.0), false, 3000.0);
    tick();
    EXPECT_TRUE(g_parkAirport.get().icao.empty());
    EXPECT_FALSE(g_parkStandsLoaded.load());
    EXPECT_TRUE(g_stands.empty());
    const std::vector<std::string> lines = logLines();
    // The end of the line is compared, because other text comes before the airport's code in it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.ends_with(" LSZH (ZRH) is out of sight (25.0 nm), parked aircraft will be removed");
    }));
    EXPECT_FALSE(fs::exists("airports/learned/thirdparty/Nice/LSZH.xml"))
        << "nothing learned, nothing written";
}

TEST_F(ParkAirportsTest, ANearerAirportOfTheListInSightTakesOver) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100));
    writeAirportList(lf_airportLine("EDDF", lf_north(12.0)) + lf_airportLine("LSZH", kParkAirportAt, "ZRH"));
    writeListFile("LSZH\r\nEDDF\r\n");
    ASSERT_TRUE(lf_readMyParkAirports());
    AIRPORT_RANGE.set(30);
    // LSZH is 2 nm away and EDDF 12 - 2 = 10 nm. Both are in range, so the nearer one is chosen
    // and loaded.
    userAt(lf_north(2.0), false, 2000.0);
    tick();
    tick();
    ASSERT_EQ(g_parkAirport.get().icao, "LSZH");
    ASSERT_TRUE(g_parkStandsLoaded.load());
    userAt(lf_north(8.0), false, 2000.0);
    // The change takes two ticks: this one leaves LSZH, the next one chooses EDDF. In between
    // there is no park airport.
    tick();
    EXPECT_TRUE(g_parkAirport.get().icao.empty()) << "EDDF, 4 nm away, is nearer than LSZH at 8 nm";
    tick();
    EXPECT_EQ(g_parkAirport.get().icao, "EDDF");
}

TEST_F(ParkAirportsTest, ReReadingTakesOverAReservedStandChangedInTheFile) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100) + lf_parkpos("A2", 200));
    writeListFile("LSZH,A1\r\n");
    ASSERT_TRUE(lf_readMyParkAirports());
    // Away from both stands, so that the user's own place does not replace the A1 named in the
    // list.
    userAt(gf_metresFromAirport(1000, 0), true);
    tick();
    tick();
    ASSERT_EQ(g_reservedStand.get(), "A1");
    // Choosing the airport locked the parking controls. They are unlocked first, then the stands
    // are set up as in use: A1 blocked as the reserved stand, A2 with a static aircraft on it.
    gf_unlockParkingControls();
    g_stands[0].blocked = true;
    addStatic("KLM1*", g_stands[1]);

    writeListFile("LSZH,A2\r\n");
    std::string message;
    g_parkingControlsLocked.store(true);
    // While the controls are locked the read still succeeds, but the new stand is not taken over.
    // The same file is read again below with the lock off, so the lock is the one thing that
    // differs.
    ASSERT_TRUE(gf_rereadParkAirports(true, message));
    EXPECT_EQ(message, "park airports and stands are okay") << "not while the parking controls are locked";
    EXPECT_EQ(g_reservedStand.get(), "A1");
    g_parkingControlsLocked.store(false);
    message.clear();
    ASSERT_TRUE(gf_rereadParkAirports(true, message));
    EXPECT_EQ(message, "reserved stand changed from \"A1\" to \"A2\"");
    EXPECT_EQ(g_reservedStand.get(), "A2");
    // The block moves along with the reservation, from A1 to A2.
    EXPECT_FALSE(g_stands[0].blocked);
    EXPECT_TRUE(g_stands[1].blocked);
    EXPECT_EQ(g_staticAircraft.front().state, static_cast<std::int32_t>(StaticState::Removing))
        << "the static aircraft on the new reserved stand goes";

    writeListFile("XXXX\r\n");
    message = "kept";
    // XXXX is no airport of the list, so the read fails, and a failed read must leave the caller's
    // message alone.
    EXPECT_FALSE(gf_rereadParkAirports(true, message));
    EXPECT_EQ(message, "kept");
}

struct SoftCase {
    std::string name;
    int stands;
    std::string quality;
    bool allowed;
};

class SoftLearningDecision : public ParkAirportsTest, public ::testing::WithParamInterface<SoftCase> {};

TEST_P(SoftLearningDecision, Decides) {
    const SoftCase& c = GetParam();
    std::string stands;
    for (int i = 0; i < c.stands; ++i) {
        // The stands are 100 m apart, from P0 at 0 m to P24 at 2400 m when there are 25. The user
        // at 5000 m is therefore at none of them.
        stands += lf_parkpos(fmt::format("P{}", i), 100.0 * i);
    }
    writeLocalFile("LSZH", stands, c.quality);
    userAt(gf_metresFromAirport(5000, 0), true);
    tick();
    tick();
    ASSERT_TRUE(g_parkStandsLoaded.load());
    EXPECT_EQ(g_softLearningAllowed, c.allowed);
    EXPECT_EQ(LEARN_SOFT.value(), c.allowed) << "switched off for this airport only";
    // The flag tells that a parameter was changed, so it is set exactly when LEARN_SOFT was
    // switched off.
    EXPECT_EQ(g_parkParamsChanged.load(), !c.allowed);
}

// It takes both good quality and many stands to switch soft learning off: quality 60 with 25
// stands does, but quality 60 with 19 stands or 25 stands with quality 44 does not.
INSTANTIATE_TEST_SUITE_P(Cases, SoftLearningDecision,
                         ::testing::Values(SoftCase{"GoodQualityManyStands", 25, "60", false},
                                           SoftCase{"GoodQualityFewStands", 19, "60", true},
                                           SoftCase{"PoorQuality", 25, "44", true}),
                         CaseName());

TEST_F(ParkAirportsTest, WhatWasLearnedIsSavedWhenTheParkAirportIsLeft) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100) + lf_parkpos("A2", 200));
    userAt(gf_metresFromAirport(1000, 0), true);
    tick();
    tick();
    ASSERT_TRUE(g_parkStandsLoaded.load());
    // Stand ids count from 1, and 0 means no stand: the aircraft is on stand 1, which is
    // g_stands[0], and the option learned for it is looked for there after reloading.
    LiveAircraft& parked = addLive("SWR12", 4400001, 1, kPhaseParked, "A320", "HB-JLA");
    ASSERT_TRUE(lf_addRealOption(1, parked, false, {1, 20}, false));
    // Leaving must write the learned options before the stands are dropped, since they hang on the
    // stands.
    gf_leaveParkAirport();
    EXPECT_TRUE(parked.inState(StaticState::Removing)) << "no stand is left for it";
    EXPECT_EQ(parked.standId, 0);
    const fs::path learned = "airports/learned/thirdparty/Nice/LSZH.xml";
    ASSERT_TRUE(fs::exists(learned));
    const std::string saved = readFile(learned);
    EXPECT_THAT(saved, ::testing::HasSubstr(R"(reg="HB-JLA")"));
    EXPECT_THAT(saved, ::testing::HasSubstr(R"(cs="SWR12")"));
    EXPECT_FALSE(g_parkStandsLoaded.load());
    // Nothing is left to save once the file is written, so the count of learned updates starts
    // again at 0.
    EXPECT_EQ(g_learnedUpdates, 0);

    // Chosen again, the airport has what was learned.
    tick();
    tick();
    ASSERT_TRUE(g_parkStandsLoaded.load());
    // Stops the test before the index below would reach into an empty list.
    ASSERT_FALSE(g_stands[0].options.empty());
    EXPECT_EQ(g_stands[0].options[0].reg, "HB-JLA");
    // Marks the option as read from a file; before leaving, the same option had been learned from
    // a live aircraft.
    EXPECT_EQ(g_stands[0].options[0].fromFile, 1);
}

TEST_F(ParkAirportsTest, LeavingTakesQueuedCreationsBackWithoutLosingItsWayThroughTheList) {
    writeLocalFile("LSZH", lf_parkpos("A1", 100) + lf_parkpos("A2", 200));
    userAt(gf_metresFromAirport(1000, 0), true);
    tick();
    tick();
    ASSERT_TRUE(g_parkStandsLoaded.load());
    for (AircraftKey key = 4400001; key <= 4400004; ++key) {
        LiveAircraft& a = addLive(fmt::format("Q{}", key), key, 1, kPhaseTaxi);
        // The state is set directly, so each of the four counts as queued for creation on stand 1
        // without any creation having been started.
        a.state = static_cast<std::int32_t>(StaticState::CreationQueued);
    }
    // The fifth aircraft has no stand and is in the air. Coming last, it also shows that the pass
    // over the list ends properly.
    addLive("AIR", 4400010, 0, kPhaseAirborne);
    gf_leaveParkAirport();
    // Without the engine's queue no creation is taken back: each is removed as soon as it is created.
    ASSERT_EQ(g_liveAircraft.size(), 5U);
    // Each of the four is checked by itself: if the pass lost its place after handling one
    // aircraft, a later one would be skipped and keep stand 1.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(g_liveAircraft[i].removeWhenCreated) << i;
        EXPECT_EQ(g_liveAircraft[i].standId, 0);
    }
    EXPECT_FALSE(g_liveAircraft[4].removeWhenCreated) << "airborne: untouched";
    EXPECT_TRUE(g_liveAircraft[4].inState(StaticState::InSim));
}

}  // namespace
}  // namespace orv::test
