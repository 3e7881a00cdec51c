// Reading the park airport's file: the stands, their numbers and neighbours, the quality factors, the
// state and panel values it sets, its errors; the learned-file path and the nearest stand of another
// airport.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "core/errors.h"
#include "core/settings.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads whole airport files, archived ones from the test's site and local ones from disk, and
// checks the stands, globals, panel values and log lines that result. Most tests go through read,
// which calls gf_readApf; that function answers with an empty text on success, an error text for
// files it cannot use, and an exception for errors in the content. The remaining tests call
// smaller functions directly: the learned-file path, the quality factors, the MAX_FIT limit and
// the search for the nearest stand of another airport.
constexpr double kLat = 47.45;
constexpr double kLon = 8.55;

// Latitude degrees for a distance in metres (60 nm to the degree).
double north(double metres) {
    // 50 m give about 0.00045 degrees.
    return metres / 1852.0 / 60.0;
}

// The argument more is placed inside the start tag. The body stays empty, so these stands have no
// options.
std::string stand(const std::string& id, double lat, double radiusM, const std::string& more = "") {
    return fmt::format(R"(<parkpos id="{}" latitude="{:.8f}" longitude="{}" heading="90" radius="{}" {}>)",
                       id, lat, kLon, radiusM, more) +
           "</parkpos>";
}

// The altitude is the one parameter that cannot be left out: without it gf_readApf throws user
// error 65.
std::string zurichParameters() {
    return param("RT_traffic_week", "12") + param("publisher", "stock") + param("altitude", "1416") +
           param("airport_name", "Zurich") + param("Qf_real", "30") + param("Qf_soft", "12");
}

class ParkAirportFile : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        // Differs from the 1416 ft in the files, so the elevation checked after a read can only
        // come from the file.
        setParkAirport("LSZH", 1400.0);
    }

    // Stands go to g_stands, while the airport's details and quality are written to the two
    // globals passed along.
    static std::string read(const std::string& location) {
        return gf_readApf(location, g_parkAirportInfo, g_parkQuality);
    }
};

TEST_F(ParkAirportFile, AnArchivedFileWithoutALearnedOneGivesNumberedStandsWithNeighbours) {
    // A1 and A2 50 m apart with radii of 30 m overlap (60 > 55); A2 and A3 60 m apart do not (60 < 66).
    serveSite("archive/stock/LSZH.xml",
              apf(zurichParameters(), stand("A1", kLat, 30) + stand("A2", kLat + north(50), 30) +
                                          stand("A3", kLat + north(110), 30)));
    // Set beforehand to show that reading an airport file clears it.
    g_parkParamsChanged = true;
    EXPECT_EQ(read("archive/stock/LSZH.xml"), "");

    ASSERT_EQ(g_stands.size(), 3U);
    EXPECT_EQ(g_stands[0].number, 1);
    EXPECT_EQ(g_stands[2].number, 3);
    // Neighbours are stored as stand numbers, not as indexes: the 2 means A2, which is
    // g_stands[1].
    EXPECT_THAT(g_stands[0].neighbours, ElementsAre(2));
    EXPECT_THAT(g_stands[1].neighbours, ElementsAre(1));
    EXPECT_THAT(g_stands[2].neighbours, IsEmpty());
    // A stand without neighbours holds no reserved memory either.
    EXPECT_EQ(g_stands[2].neighbours.capacity(), 0U);

    EXPECT_EQ(g_parkAirportInfo.publisher, "stock");
    EXPECT_EQ(g_parkAirportInfo.airport_name, "Zurich");
    EXPECT_EQ(g_parkAirportInfo.altitude, 1416);
    // These are the figures written in the file. Stands without options would give -1/-1 if the
    // factors were computed here.
    EXPECT_EQ(g_parkQuality, (QualityPair{30, 12}));
    EXPECT_EQ(g_parkRtTrafficWeek.load(), 12);
    EXPECT_DOUBLE_EQ(g_parkAirport.get().elevationFt, 1416.0);
    // The reference elevation follows the altitude from the file too, not the 1400 set at first.
    EXPECT_EQ(gf_parkElevationReference(), 1416.0);
    EXPECT_TRUE(g_parkStandsLoaded.load());
    EXPECT_FALSE(g_parkParamsChanged.load());
    EXPECT_FALSE(g_parkApfHandmade);
    EXPECT_TRUE(FLUSH_STATIC.isEnabled());
    EXPECT_EQ(parking_percentage.value(), 30);
    // Without a learned file the percentage falls back to 30 and its field is disabled.
    EXPECT_FALSE(parking_percentage.isEnabled());
    EXPECT_THAT(m_controls.calls(), Contains(fmt::format("text {} 30", parking_percentage.controlId())));
    EXPECT_EQ(g_mainWindow.standCount.load(), 3);
    EXPECT_EQ(g_mainWindow.parkAirportPublisher.get(), "stock");
    EXPECT_EQ(g_mainWindow.parkAirportQuality.get(), "30/12");
    EXPECT_FALSE(g_mainWindow.handmadeFile.load());
    EXPECT_GT(m_shell.repaints(PanelStrip::park), 0);
    EXPECT_TRUE(fs::exists(gf_parkAirportCopyPath()));

    const std::vector<std::string> lines = logLines();
    const std::vector<std::string> expected = {"          parking_percentage      : 30%",
                                               "Airport file read from \"archive/stock/LSZH.xml\" for Zurich",
                                               "          publisher               : stock",
                                               "          altitude                : 1416 ft",
                                               "          num_parkpos             : 3",
                                               "          quality factor          : 30/12",
                                               "          RT traffic week         : 12"};
    // Looks for the first expected line and compares from there, so the lines have to follow each
    // other in this order with nothing in between.
    auto first = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

// 57 m apart, the sum of the radii against 1.1 times the distance (62.7 m): 63 m makes neighbours, 60 m not.
TEST_F(ParkAirportFile, NeighboursAt57MetresHangOnTheTenthAboveTheDistance) {
    // The B pair has radii of 32 + 31 = 63 m and the C pair 30 + 30 = 60 m. The pairs lie about a
    // kilometre apart, so they cannot become neighbours of each other.
    serveSite("archive/stock/LSZH.xml",
              apf(zurichParameters(), stand("B1", kLat, 32) + stand("B2", kLat + north(57), 31) +
                                          stand("C1", kLat + north(1000), 30) +
                                          stand("C2", kLat + north(1057), 30)));
    EXPECT_EQ(read("archive/stock/LSZH.xml"), "");
    ASSERT_EQ(g_stands.size(), 4U);
    EXPECT_THAT(g_stands[0].neighbours, ElementsAre(2));
    EXPECT_THAT(g_stands[1].neighbours, ElementsAre(1));
    EXPECT_THAT(g_stands[2].neighbours, IsEmpty());
    EXPECT_THAT(g_stands[3].neighbours, IsEmpty());
}

// A local file needs no request to the site. Absent quality factors become -1 and show as blanks
// on the panel, and absent traffic counts as 0. An absent publisher or airport name stays empty,
// which is why the log line ends after "for ".
TEST_F(ParkAirportFile, ALocalFileIsReadInPlaceWithMissingValuesAsNone) {
    writeFile("airports/my_ORBX/LSZH.xml", apf(param("altitude", "1416"), stand("A1", kLat, 30)));
    EXPECT_EQ(read("airports/my_ORBX/LSZH.xml"), "");
    EXPECT_THAT(siteRequests(), IsEmpty());
    EXPECT_EQ(g_parkQuality, (QualityPair{-1, -1}));
    EXPECT_EQ(g_parkRtTrafficWeek.load(), 0);
    EXPECT_EQ(g_parkAirportInfo.publisher, "");
    EXPECT_EQ(g_mainWindow.parkAirportQuality.get(), "  ");
    EXPECT_TRUE(logHas("Airport file read from \"airports/my_ORBX/LSZH.xml\" for "));
}

// Describes one failing read: where the file is, what it contains and the text that gf_readApf
// should return.
struct ReadErrorCase {
    std::string name;
    std::string location;
    std::string content;  // written to the location, or served when it is an archive path; "" : none
    std::string result;   // with {base} for the site's base address
    // Defaults to true, so only the case without a park airport has to name it.
    bool parkAirport = true;
};
// Gives GoogleTest a readable name for the case in its messages.
void PrintTo(const ReadErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadErrors : public ParkAirportFile, public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ReadErrors, AreReturnedAsTheirText) {
    const ReadErrorCase& c = GetParam();
    if (!c.parkAirport) {
        g_parkAirport.clear();
    }
    // With no content nothing is served or written, which makes the download fail or the local
    // file not be found.
    if (!c.content.empty()) {
        if (c.location.starts_with("archive")) {
            serveSite(c.location, c.content);
        } else {
            writeFile(c.location, c.content);
        }
    }
    // The base address is known only at run time, so the expected text is formatted through
    // fmt::runtime. A result containing other braces would have to double them.
    EXPECT_EQ(read(c.location),
              fmt::format(fmt::runtime(c.result), fmt::arg("base", m_server.baseAddress())));
    // A file without stands was still read to its end, so the airport counts as loaded although an
    // error text comes back. The other errors stop before that.
    EXPECT_EQ(g_parkStandsLoaded.load(), c.result == "no stands found");
}

// The cases follow the order of the obstacles: no park airport, no file, unreadable XML, no meta
// block, no stands. The altitude in the last two keeps user error 65 from coming first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadErrors,
    ::testing::Values(
        ReadErrorCase{"NoParkAirport", "archive/stock/LSZH.xml", "", "gf_readApf, no park airport set",
                      false},
        ReadErrorCase{"DownloadFailed", "archive/stock/LSZH.xml", "",
                      "failed to download: \"{base}P3D/archive/stock/LSZH.xml\""},
        ReadErrorCase{"NotXml", "airports/my_thirdparty/LSZH.xml", "<parameters>",
                      "airports/my_thirdparty/LSZH.xml could not be loaded: Start-end tags mismatch"},
        ReadErrorCase{"MissingFile", "airports/my_thirdparty/LSZH.xml", "",
                      "airports/my_thirdparty/LSZH.xml could not be loaded: File was not found"},
        ReadErrorCase{"NoMetaBlock", "archive/stock/LSZH.xml",
                      apf(param("altitude", "1"), stand("A1", kLat, 30), false),
                      "archive/stock/LSZH.xml but refused to load, copyright problem"},
        ReadErrorCase{"NoStands", "archive/stock/LSZH.xml", apf(param("altitude", "1"), ""),
                      "no stands found"}),
    CaseName{});

// Errors in the content of the file are thrown as UserErrorException and not returned as text, so
// a caller has to handle both ways.
TEST_F(ParkAirportFile, AMissingAltitudeIsUserError65AndARepeatedStandUserError94) {
    writeFile("airports/my_ORBX/LSZH.xml", apf(param("publisher", "stock"), stand("A1", kLat, 30)));
    try {
        read("airports/my_ORBX/LSZH.xml");
        // Reached only when the read did not throw.
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "65: Parameter altitude not found");
    }
    writeFile(
        "airports/my_ORBX/LSZH.xml",
        apf(param("altitude", "5"), stand("A1", kLat, 30) + stand("A2", kLat, 30) + stand("A1", kLat, 30)));
    // Emptied so that the two stands counted below can only come from this read.
    g_stands.clear();
    EXPECT_THROW(read("airports/my_ORBX/LSZH.xml"), UserErrorException);
    // A1 and A2 were stored before the second A1 raised the error. They stay in the list, but the
    // stands do not count as loaded.
    EXPECT_EQ(g_stands.size(), 2U);
    EXPECT_FALSE(g_parkStandsLoaded.load());
}

// The location and publisher of an airport file, and the path where its learned file belongs.
struct LearnedPathCase {
    std::string name;
    std::string location;
    std::string publisher;
    std::string path;
};
void PrintTo(const LearnedPathCase& c, std::ostream* os) {
    *os << c.name;
}

class LearnedPaths : public AirportsTest, public ::testing::WithParamInterface<LearnedPathCase> {};

TEST_P(LearnedPaths, FollowTheFileLocationAndThePublisher) {
    // The path is worked out from the two texts alone, so no park airport or file is set up.
    EXPECT_EQ(lf_learnedFilePath(GetParam().location, GetParam().publisher), GetParam().path);
}

// An archived location names its own folder and the publisher is ignored; a local one takes the
// folder from the publisher. "simaddon" gets a folder directly under learned, while XYZ goes under
// thirdparty. Each %20 becomes a blank, so "A%20%20B" keeps two of them, and the incomplete "%2"
// stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, LearnedPaths,
    ::testing::Values(
        LearnedPathCase{"Stock", "archive/stock/LSZH.xml", "ignored", "airports/learned/stock/LSZH.xml"},
        LearnedPathCase{"ArchivedThirdpartyWithBlanks", "archive/thirdparty/Nice%20Field/ABCD.xml", "XYZ",
                        "airports/learned/thirdparty/Nice Field/ABCD.xml"},
        LearnedPathCase{"EveryBlankOfTheName", "archive/thirdparty/A%20%20B%20C%2/ABCD.xml", "XYZ",
                        "airports/learned/thirdparty/A  B C%2/ABCD.xml"},
        LearnedPathCase{"LocalThirdparty", "airports/my_thirdparty/ABCD.xml", "XYZ",
                        "airports/learned/thirdparty/XYZ/ABCD.xml"},
        LearnedPathCase{"LocalThirdparty2024", "airports/my_thirdparty2024/ABCD.xml", "XYZ",
                        "airports/learned/thirdparty/XYZ/ABCD.xml"},
        LearnedPathCase{"LocalOrbx", "airports/my_ORBX/ABCD.xml", "simaddon",
                        "airports/learned/simaddon/ABCD.xml"}),
    CaseName{});

// Stands whose radius in nautical miles is below 7 all weigh the same: the factors are plain means.
Stand scored(std::vector<std::pair<std::int32_t, std::vector<int>>> options, std::int32_t real = 1) {
    // Builds one stand from pairs of a day and its half-hours. With real = 0 its options are soft
    // ones.
    Stand s("S", {}, kLat, kLon, 0.0, 30.0, false, false, false);
    for (const auto& [day, slots] : options) {
        StandOption o;
        // Counts from 1, because 0 would mark the option inactive.
        o.ordinal = static_cast<std::int32_t>(s.options.size() + 1);
        o.day = day;
        o.real = real;
        for (const int slot : slots) {
            o.hh.set(static_cast<std::size_t>(slot));
        }
        s.options.push_back(o);
    }
    return s;
}

// A stand with options scores 10000 + 20 per option + 100 per day + 2 per half-hour, and the
// weighted mean times 0.00625 gives the factor, real and soft apart. If no stand has an option
// both factors are -1, but if only one kind occurs the other is 0.
TEST_F(AirportsTest, QualityFactorsAreWeightedMeanStandScores) {
    EXPECT_EQ(lf_QualityFactor(), (QualityPair{-1, -1}));  // no stands
    g_stands = {scored({}), scored({})};
    EXPECT_EQ(lf_QualityFactor(), (QualityPair{-1, -1}));

    // One stand of four with one real option on one day in one slot: (10000 + 20 + 100 + 2) / 4 x 0.00625.
    g_stands = {scored({{1, {5}}}), scored({}), scored({}), scored({})};
    EXPECT_EQ(lf_QualityFactor(), (QualityPair{16, 0}));

    // Several options and days; an inactive option and a day outside 1..7 are not counted as such.
    Stand busy = scored({{1, {1, 2}}, {2, {3}}, {2, {4}}, {9, {5}}});
    // A copy of the first option, made inactive on the next line, so it adds nothing to the four
    // that count.
    busy.options.push_back(busy.options[0]);
    busy.options.back().ordinal = 0;
    g_stands = {busy};
    // n = 4, d = 2, b = 5: 10000 + 80 + 200 + 10 = 10290 -> 64.3
    EXPECT_EQ(lf_QualityFactor(), (QualityPair{64, 0}));

    // Soft options only; the score is capped at 100.
    Stand soft = scored({}, 0);
    // Seven days of 30 options are 210, and 210 x 20 = 4200 is cut to 4000. The half-hours, all
    // set in each option, are cut to 1200 in the same way.
    for (int day = 1; day <= 7; ++day) {
        for (int i = 0; i < 30; ++i) {
            StandOption o;
            // Runs from 100 to 729, so no option is inactive by accident.
            o.ordinal = day * 100 + i;
            o.day = day;
            o.real = 0;
            o.hh.set();
            soft.options.push_back(o);
        }
    }
    g_stands = {soft};
    // 10000 + 4000 + 700 + 1200 = 15900 -> 99.4
    EXPECT_EQ(lf_QualityFactor(), (QualityPair{0, 99}));
    Stand large = soft;
    large.radius = 8.0;  // nautical miles: weighs 1.5
    // The stand without options scores nothing but still weighs in the divisor, with 0.3: 1.5 +
    // 0.3 = 1.8. This pulls the factor down from 99 to 83.
    g_stands = {large, scored({})};
    // 1.5 x 15900 / 1.8 x 0.00625 = 82.8
    EXPECT_EQ(lf_QualityFactor(), (QualityPair{0, 83}));
}

// The value is cut to 47 half-hours, the last slot of a day, and shown in hours as half of it plus
// 0.5: 47 / 2 + 0.5 = 24 and 6 / 2 + 0.5 = 3.5.
TEST_F(AirportsTest, MaxFitFromALearnedFileIsLimitedAndShownInHours) {
    lf_setMaxFit(60);
    EXPECT_EQ(MAX_FIT.value(), 47);
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value(), 24.0F);
    lf_setMaxFit(6);
    EXPECT_EQ(MAX_FIT.value(), 6);
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value(), 3.5F);
    EXPECT_TRUE(
        logHas("          MAX_FIT                 : 6 (max number of half hours, is 3.5 hrs decimal)"));
    // The control shows the hours, not the number of half-hours.
    EXPECT_THAT(m_controls.calls(), Contains(fmt::format("text {} 3.5", MAX_FIT_FL.controlId())));
}

// The search starts from 100 nautical miles and takes a stand only when it is strictly nearer than
// the best so far. So 100.0 with an unchanged id means that nothing was found, and the first of
// two equal stands wins.
TEST_F(AirportsTest, TheNearestStandOfAnotherAirportIsTheFirstWithinItsFile) {
    const Airport lsgg{.code = "LSGG", .iata = "GVA", .lat = kLat, .lon = kLon, .alt = 0};
    // A marker that no file contains, to show that the id is left alone when no stand is found.
    std::string id = "none";
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lsgg, kLat, kLon, id), 100.0);  // no file at all
    EXPECT_EQ(id, "none");

    // A stand 100 nm or more away never counts.
    serveSite("archive/stock/LSGG.xml", apf("", stand("FAR", kLat + 100.5 / 60.0, 30)));
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lsgg, kLat, kLon, id), 100.0);
    EXPECT_EQ(id, "none");
    // Of two stands at the same distance the first is kept.
    serveSite("archive/stock/LSGG.xml",
              apf("", stand("FAR", kLat + 99.0 / 60.0, 30) + stand("B1", kLat + north(300), 30) +
                          stand("B2", kLat + north(300), 30) + stand("B3", kLat + north(400), 30)));
    // The tolerance covers the latitude being written with eight decimals, which can shift a stand
    // by about 3e-7 nautical miles.
    EXPECT_NEAR(gf_readDestApfForClosestStand(lsgg, kLat, kLon, id), 300.0 / 1852.0, 1e-6);
    EXPECT_EQ(id, "B1");
    EXPECT_TRUE(fs::exists(gf_otherAirportCopyPath()));  // the copy stays

    // The site still serves the file with B1, yet the result is 100.0: the local file is used in
    // place of the archived one.
    writeFile("airports/my_ORBX/LSGG.xml", "<parameters/>");
    id = "none";
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand(lsgg, kLat, kLon, id), 100.0);
    EXPECT_EQ(id, "none");
    // The copy left by the earlier download is gone after a read that used the local file.
    EXPECT_FALSE(fs::exists(gf_otherAirportCopyPath()));
}

}  // namespace
}  // namespace orv::test
