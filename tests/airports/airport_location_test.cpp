// Where an airport's file is found, the probe of the archive, downloads of airport files, the
// offline-learning test and the quality text.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using AirportLocation = AirportsTest;

// An airport file with its three blocks empty; finding a file and probing for it need no more than
// that.
const std::string kFile = "<meta/><parameters/><parkpositions/>";

struct LocationCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path, content
    bool archived;                                           // the site's stock folder has EGLL
    std::string location;
    // Kept apart from the location because the two can disagree: the last case finds no location
    // and still counts as existing.
    bool exists;
};
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class Locations : public AirportLocation, public ::testing::WithParamInterface<LocationCase> {};

// The order the cases fix: my_thirdparty, then my_ORBX, then the stock folder of the site. Within
// my_thirdparty the link file (.txt) is asked before the airport file (.xml).
TEST_P(Locations, FirstCandidateThatAppliesDecides) {
    const LocationCase& c = GetParam();
    for (const auto& [path, content] : c.files) {
        writeFile(path, content);
    }
    if (c.archived) {
        // Without this the site has nothing at that path, and the last candidate fails as well.
        serveSite("archive/stock/EGLL.xml", kFile);
    }
    EXPECT_EQ(gf_findApf("EGLL"), c.location);
    EXPECT_EQ(gf_airportFileExists("EGLL"), c.exists);
    // The probe's copy never stays.
    EXPECT_FALSE(fs::exists("EGLL.xml"));
    // Local candidates need no look at the site.
    if (!c.files.empty() && !c.location.starts_with("archive/stock")) {
        // Covers both calls above. It also holds for the link file without a usable path: it gives
        // an empty location, but the search ends there and the site is not asked.
        EXPECT_THAT(siteRequests(), IsEmpty());
    }
}

// In both folders the .xml is an airport file and the .txt a link file, whose text names a path on
// the site.
const std::string kThirdpartyXml = "airports/my_thirdparty/EGLL.xml";
const std::string kThirdpartyTxt = "airports/my_thirdparty/EGLL.txt";
const std::string kOrbxXml = "airports/my_ORBX/EGLL.xml";
const std::string kOrbxTxt = "airports/my_ORBX/EGLL.txt";

// A link file gives its first line up to and including the last lower-case l, which drops blanks
// and the carriage return after ".xml". The l in "second line" has no effect, since it stands on
// the second line. In "archive/thirdparty/Cool%20Sim/EGLL.XML" the last such letter is the one in
// Cool, so the path ends there; "ARCHIVE/STOCK/EGLL.XML" has none and nothing is left. An empty
// link file, in contrast, lets the search go on.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locations,
    ::testing::Values(
        LocationCase{"ThirdpartyFile", {{kThirdpartyXml, kFile}}, true, kThirdpartyXml, true},
        LocationCase{"RedirectBeforeItsFileCutAfterTheLastL",
                     {{kThirdpartyTxt, "archive/thirdparty/Some%20Scenery/EGLL.xml \r\nsecond line\n"},
                      {kThirdpartyXml, kFile}},
                     true,
                     "archive/thirdparty/Some%20Scenery/EGLL.xml",
                     true},
        LocationCase{"ThirdpartyBeforeOrbx",
                     {{kThirdpartyXml, kFile}, {kOrbxTxt, "archive/simaddon/EGLL.xml"}},
                     false,
                     kThirdpartyXml,
                     true},
        LocationCase{"OrbxRedirect",
                     {{kOrbxTxt, "archive/simaddon/EGLL.xml\r\n"}},
                     false,
                     "archive/simaddon/EGLL.xml",
                     true},
        LocationCase{"OrbxFile", {{kOrbxXml, kFile}}, false, kOrbxXml, true},
        LocationCase{
            "EmptyRedirectGoesOnToTheArchive", {{kOrbxTxt, ""}}, true, "archive/stock/EGLL.xml", true},
        LocationCase{"Archive", {}, true, "archive/stock/EGLL.xml", true},
        LocationCase{"Missing", {}, false, "", false},
        LocationCase{"OnlyTheLowerCaseLCounts",
                     {{kThirdpartyTxt, "archive/thirdparty/Cool%20Sim/EGLL.XML\n"}},
                     true,
                     "archive/thirdparty/Cool",
                     true},
        LocationCase{"RedirectWithoutAnyLIsNoFileButExists",
                     {{kThirdpartyTxt, "ARCHIVE/STOCK/EGLL.XML\n"}},
                     true,
                     "",
                     true}),
    CaseName{});

TEST_F(AirportLocation, AFolderAtACandidateCountsAsItsEntry) {
    // Makes a folder whose own name is EGLL.xml; the lookup asks whether something has that name,
    // not whether it is a file.
    fs::create_directories(kOrbxXml);
    EXPECT_EQ(gf_findApf("EGLL"), kOrbxXml);
}

TEST_F(AirportLocation, TheArchiveProbeFetchesTheStockFileAndRemovesItsCopy) {
    serveSite("archive/stock/LSZH.xml", kFile);
    EXPECT_TRUE(lf_inOnlineArchive("LSZH"));
    EXPECT_FALSE(lf_inOnlineArchive("LSGG"));
    // One request for each call, in the order of the calls, so a negative answer is not tried
    // again.
    EXPECT_THAT(siteRequests(), ElementsAre("/P3D/archive/stock/LSZH.xml", "/P3D/archive/stock/LSGG.xml"));
    // Neither LSZH.xml nor LSGG.xml stays in the working folder; what is left are the folders the
    // fixture made.
    EXPECT_THAT(entryNames(".", kLogFileName), ElementsAre("airports", "input"));
}

// The arrange function sets up the server's answer for kSitePath, and fetched tells whether that
// answer may replace the local file.
struct DownloadCase {
    std::string name;
    std::function<void(HttpServer&)> arrange;
    bool fetched;
};
void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.name;
}

class Downloads : public AirportLocation, public ::testing::WithParamInterface<DownloadCase> {};

// The path as the server sees it; the download functions are given the part after /P3D/.
constexpr const char* kSitePath = "/P3D/archive/stock/EDDF.xml";

// The file replaces what stood at the local path only when it arrived whole and within the limits.
TEST_P(Downloads, ReplaceTheLocalFileOnlyWhenWhole) {
    // The first limit is a size in bytes, the second a time. The cases sit on the edge of the
    // size: 100 bytes pass, 101 do not.
    gf_setAirportDownloadLimitsForTests(100, 0);
    GetParam().arrange(m_server);
    // An older copy is put in place first, so a failed download that removed or cut it would show.
    writeFile(gf_parkAirportCopyPath(), "older");
    const std::string result = lf_downloadFromSite("archive/stock/EDDF.xml", gf_parkAirportCopyPath());
    const std::string failure =
        fmt::format("failed to download: \"{}P3D/archive/stock/EDDF.xml\"", m_server.baseAddress());
    if (GetParam().fetched) {
        // The result is the error text, so an empty string means success.
        EXPECT_EQ(result, "");
        EXPECT_EQ(readFile(gf_parkAirportCopyPath()), std::string(100, 'x'));
    } else {
        EXPECT_EQ(result, failure);
        EXPECT_TRUE(logHas(failure));
        EXPECT_EQ(readFile(gf_parkAirportCopyPath()), "older");
    }
    // No temporary file may stay beside the target, whether the download succeeded or not.
    EXPECT_THAT(entryNames(g_airportsFolder),
                ElementsAre("learned", "my_ORBX", "my_thirdparty", "park_airport.xml"));
}

// Partial announces 100 bytes and sends 50: within the size limit, but not whole. The chunked
// bodies come in pieces of 30, so the oversized one reaches 90 after three pieces and passes the
// limit with the last 11 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Downloads,
    ::testing::Values(
        DownloadCase{"Found", [](HttpServer& s) { s.serve(kSitePath, std::string(100, 'x')); }, true},
        DownloadCase{"Missing", [](HttpServer&) {}, false},
        DownloadCase{"Refused", [](HttpServer& s) { s.status(kSitePath, 403, "no"); }, false},
        DownloadCase{"Oversized", [](HttpServer& s) { s.serve(kSitePath, std::string(101, 'x')); }, false},
        DownloadCase{"Partial", [](HttpServer& s) { s.truncate(kSitePath, std::string(50, 'x'), 100); },
                     false},
        // Without a size announced the bytes are counted as they come.
        DownloadCase{"Chunked", [](HttpServer& s) { s.chunked(kSitePath, std::string(100, 'x'), 30); }, true},
        DownloadCase{"ChunkedOversized",
                     [](HttpServer& s) { s.chunked(kSitePath, std::string(101, 'x'), 30); }, false},
        DownloadCase{"Unsized", [](HttpServer& s) { s.unsized(kSitePath, std::string(100, 'x')); }, true},
        DownloadCase{"UnsizedOversized", [](HttpServer& s) { s.unsized(kSitePath, std::string(101, 'x')); },
                     false}),
    CaseName{});

// The server announces more than the limit and then sends nothing: the reply is refused at its header, long
// before the stall limit or the time limit would end it.
TEST_F(AirportLocation, AReplyAnnouncingMoreThanTheLimitIsRefusedBeforeItsBody) {
    gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 600});
    // The time limit and the stall limit are both at 600, so a quick end of this test can only
    // come from the announced size.
    gf_setAirportDownloadLimitsForTests(100, 600);
    // Announces 101 bytes, one more than allowed, and sends none of them.
    m_server.stall(kSitePath, "", 101);
    EXPECT_NE(lf_downloadFromSite("archive/stock/EDDF.xml", gf_parkAirportCopyPath()), "");
    // There was no local file before, so a refused reply must not create one, not even an empty
    // one.
    EXPECT_FALSE(fs::exists(gf_parkAirportCopyPath()));
}

TEST_F(AirportLocation, ADownloadEndsAtItsTimeLimitEvenWhileBytesStillMayCome) {
    // No stall limit to speak of: only the airport download's own time limit ends the transfer.
    gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 600});
    gf_setAirportDownloadLimitsForTests(0, 1);
    // Sends 7 of 1000 announced bytes and then keeps the connection open, so the transfer is
    // neither finished nor broken off.
    m_server.stall(kSitePath, "<meta/>", 1000);
    EXPECT_NE(lf_downloadFromSite("archive/stock/EDDF.xml", gf_parkAirportCopyPath()), "");
    EXPECT_FALSE(fs::exists(gf_parkAirportCopyPath()));
}

// The two results are separate: an airport can be unsuitable without a warning, when its file was
// read but its values are too low.
struct OfflineCase {
    std::string name;
    std::string served;  // "" : none
    bool suitable;
    bool warned;
};
void PrintTo(const OfflineCase& c, std::ostream* os) {
    *os << c.name;
}

class OfflineLearning : public AirportLocation, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineLearning, NeedsQualityFactorsAndAWeekAbove15) {
    if (!GetParam().served.empty()) {
        serveSite("archive/stock/EDDF.xml", GetParam().served);
    }
    EXPECT_EQ(gf_suitableForOfflineLearning("EDDF"), GetParam().suitable);
    // Checks both directions. The warning belongs to a file that could not be fetched or parsed; a
    // file with a low week or without factors is turned down silently.
    EXPECT_EQ(logHas("===> EDDF Not suitable for offline learning"), GetParam().warned);
    // The copy fetched for the test must go away again, also when it could not be parsed.
    EXPECT_FALSE(fs::exists("EDDF.xml"));
}

// One factor that is not below zero is enough, as -1 and 50 show, and the week must be above 15:
// 16 passes, 15 does not. A missing week or missing factors make the airport unsuitable without a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineLearning,
    ::testing::Values(
        OfflineCase{"SoftFactorAndWeek16",
                    apf(param("Qf_real", "-1") + param("Qf_soft", "50") + param("WEEK", "16"), ""), true,
                    false},
        OfflineCase{"Week15", apf(param("Qf_real", "-1") + param("Qf_soft", "50") + param("WEEK", "15"), ""),
                    false, false},
        OfflineCase{"NoWeek", apf(param("Qf_real", "70"), ""), false, false},
        OfflineCase{"NoFactors", apf(param("WEEK", "30"), ""), false, false},
        OfflineCase{"BothFactorsBelowZero",
                    apf(param("Qf_real", "-1") + param("Qf_soft", "-1") + param("WEEK", "30"), ""), false,
                    false},
        OfflineCase{"NotDownloaded", "", false, true}, OfflineCase{"NotXml", "<parameters>", false, true}),
    CaseName{});

// The pair is the real factor, then the soft one. Numbers are padded to two places, so 5 and 3
// give " 5/ 3". From a real factor of 45 on, the soft one is left out. Two factors of -1 give two
// blanks, while a single -1 is printed as it is.
TEST_F(AirportLocation, QualityTextShowsTheSoftFactorOnlyWhileTheRealOneIsLow) {
    EXPECT_EQ(lf_qualityFactorText({30, 12}), "30/12");
    EXPECT_EQ(lf_qualityFactorText({5, 3}), " 5/ 3");
    EXPECT_EQ(lf_qualityFactorText({44, 3}), "44/ 3");
    EXPECT_EQ(lf_qualityFactorText({45, 3}), "45");
    EXPECT_EQ(lf_qualityFactorText({80, 5}), "80");
    EXPECT_EQ(lf_qualityFactorText({-1, -1}), "  ");
    EXPECT_EQ(lf_qualityFactorText({-1, 20}), "-1/20");
    EXPECT_EQ(lf_qualityFactorText({7, -1}), " 7/-1");
}

}  // namespace
}  // namespace orv::test
