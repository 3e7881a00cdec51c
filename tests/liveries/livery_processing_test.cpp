/*
 * Runs the processing of scanned liveries on prepared data and checks the global tables, the log
 * and the matches that come out of it. ProcessingTest begins with an installation its base has
 * already processed, so its tests look at that result, or switch g_liveriesProcessed off to
 * process another scan. LiveriesStartTest begins unprocessed and goes through gf_liveriesScan,
 * which either reads the cache file or scans anew. Scan, processing and matching hand their data
 * on through globals, so a test has to fill the list or the cache first and match last.
 */
#include "liveries/livery_processing.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/folders.h"
#include "core/panel_values.h"
#include "liveries/category_summary.h"
#include "liveries/livery_index.h"
#include "liveries/regcode_map.h"
#include "liveries/similar_models.h"
#include "matcher_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Where each line stands in the log; -1 when it is not there.
std::ptrdiff_t lineAt(const std::vector<std::string>& lines, const std::string& line) {
    // Finds the first line that equals the text as a whole; a line that only contains it does not
    // count. The result is signed so that -1 can stand for a missing line.
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
}

// The keys come in the map's own iteration order, so an ordered matcher such as ElementsAre fits
// only where a single key is expected.
std::vector<std::string> keysOf(const StringHashMap<TitleView>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, title] : map) {
        keys.push_back(key);
    }
    return keys;
}

class ProcessingTest : public MatcherTest {};

TEST_F(ProcessingTest, BuildsEverythingTheMatcherReadsAndLogsItInOrder) {
    // MatcherTest has processed its installation.
    EXPECT_TRUE(g_liveriesProcessed.load());
    EXPECT_THAT(g_scannedLiveries, IsEmpty());
    // The sum of the category lines below: 3 + 1 Light, 1 Buzjets, 6 Large, 4 + 2 Heavy and 1
    // Rotorcraft make 18.
    EXPECT_EQ(g_mainWindow.liveryCount.load(), 18);
    EXPECT_GE(m_shell.repaints(PanelStrip::connection), 1);

    const std::vector<std::string> lines = logLines();
    // Collects positions instead of checking each line by itself, so that one is_sorted shows the
    // whole order. The lower bound of 1 turns away the -1 of a missing line, and it must stay an
    // ASSERT: with order[0] at 0 or -1 the index order[0] - 1 further down would wrap round.
    const std::vector<std::ptrdiff_t> order{
        lineAt(lines, "Processing scanned liveries"),
        lineAt(lines,
               "4 registration codes"),  // D-AIZA in-line, three of the user's file, none of the site's
        lineAt(lines, "10 airlines, 9 pax aircraft models and 3 cargo aircraft models"),
        lineAt(lines, "8 similar model definitions"),
        lineAt(lines, "3 models have a generic livery"),
        lineAt(lines, "Category Light: 3 pax liveries and 1 cargo liverie"),
        lineAt(lines, "Category Buzjets: 1 pax liverie"),
        lineAt(lines, "Category Large: 6 pax liveries"),
        lineAt(lines, "Category Heavy: 4 pax liveries and 2 cargo liveries"),
        lineAt(lines, "Category HighPerf: No livery found"),
        lineAt(lines, "Category Rotorcraft: 1 pax liverie"),
    };
    // Every heading found, and a line before the first.
    ASSERT_THAT(order, ::testing::Each(::testing::Ge(1)));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
    EXPECT_EQ(lines[static_cast<std::size_t>(order[0]) - 1], "");  // an empty line before the heading

    EXPECT_THAT(g_lightModels, ElementsAre("C172", "C182", "C208"));
    EXPECT_THAT(g_buzjetModels, ElementsAre("C56X"));
    EXPECT_THAT(g_rotorcraftModels, ElementsAre("EC35"));
    EXPECT_FALSE(HIGH_PERF_AIRCRAFT.value());
}

TEST_F(ProcessingTest, AStartAfterARestartSkipsTheProcessingButEmptiesTheList) {
    const std::size_t airlines = g_liveryIndex.size();
    // The title is one the installation does not have, so the lookup below would find it if this
    // list had been indexed after all.
    setScanned({liv("XXX", "A320", "Another A320")});
    lf_processScannedLiveries();
    EXPECT_TRUE(logHas("Processing scanned liveries skipped; already done in previous start-up"));
    EXPECT_THAT(g_scannedLiveries, IsEmpty());
    EXPECT_EQ(g_liveryIndex.size(), airlines);
    EXPECT_TRUE(gf_findIndexedTitle("Another A320").empty());
    const std::vector<std::string> lines = logLines();
    // The skip message is a longer line and is not counted here, so the one hit is the heading
    // from the fixture's own processing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Processing scanned liveries"), 1);
}

TEST_F(ProcessingTest, AProcessingAgainLeavesOnlyTheNewScan) {
    // Taken before the tables are rebuilt, to show below that the text behind a view outlives the
    // index entry it came from.
    const TitleView oldTitle = gf_findIndexedTitle("DLH A321");
    // With the user's registration files gone, the scanned records are what is left to give
    // registrations, and D-AIZQ is the only one among them.
    fs::remove_all(g_myRegcodesFolder);
    // Without this reset the call below would take the skip path of the test above and leave the
    // old tables standing.
    g_liveriesProcessed.store(false);  // SCAN_LIVERIES switched on before the first connection
    setScanned({
        liv("DLH", "A320", "DLH A320 fleet"),
        liv("DLH", "A320", "DLH A320 D-AIZQ", "D-AIZQ"),
        liv("KLM", "A319", "KLM A319"),
    });
    lf_processScannedLiveries();

    EXPECT_EQ(g_mainWindow.liveryCount.load(), 3);
    EXPECT_TRUE(gf_findIndexedTitle("DLH A321").empty());
    EXPECT_EQ(oldTitle, "DLH A321");  // a view held elsewhere still reads its text
    EXPECT_THAT(keysOf(g_regcodeMap), ElementsAre("D-AIZQ"));
    EXPECT_THAT(g_specialLiveries, IsEmpty());
    // Only A319 and A320 are in the new scan, so only these two appear in the lists. A321 has no
    // livery but keeps its own entry, since an aircraft of that type can still be given a similar
    // one. The order inside each list is checked, the order of the entries is not.
    EXPECT_THAT(g_similarModels,
                UnorderedElementsAre(Pair("A319", ElementsAre("A320")), Pair("A320", ElementsAre("A319")),
                                     Pair("A321", ElementsAre("A319", "A320"))));
    EXPECT_EQ(g_airlineSimilarModels.count("BAW"), 0U);
    EXPECT_THAT(g_lightModels, IsEmpty());
    EXPECT_THAT(g_rotorcraftModels, IsEmpty());
    EXPECT_FALSE(HELICOPTERS.value());

    // The fleet livery is special no longer, and the old registrations are gone.
    TestAircraft dlh = aircraft("DLH", "A320");
    gf_matchLiveLivery(dlh);
    EXPECT_EQ(dlh.liveryTitle, "DLH A320 fleet");
    // Neither the airline XXX nor the type A388 occurs in the new scan, so a title could come only
    // from the old registration D-AIZA.
    TestAircraft old = aircraft("XXX", "A388", "D-AIZA");
    gf_matchLiveLivery(old);
    EXPECT_TRUE(old.liveryTitle.empty());
    // KLM has no A320 now, but A319 stands in the similar list of A320. The airline is kept and
    // the type gives way, although DLH has an exact A320.
    TestAircraft similar = aircraft("KLM", "A320");
    gf_matchLiveLivery(similar);
    EXPECT_EQ(similar.liveryTitle, "KLM A319");
}

TEST_F(ProcessingTest, ReservingTheMatchingVectorsChangesNoMatch) {
    gf_reserveMatchingVectors();
    // The second call shows that reserving may be repeated. Capacity grows while the 3 special
    // liveries stay, and the match below still reads them after the vector may have moved its
    // elements.
    gf_reserveMatchingVectors();
    EXPECT_GE(g_specialLiveries.capacity(), 4096U);
    EXPECT_EQ(g_specialLiveries.size(), 3U);
    TestAircraft a = aircraft("DLH", "A320");
    gf_matchLiveLivery(a);
    EXPECT_EQ(a.liveryTitle, "DLH A320 D-AIZA");
}

// The start-up's livery step on a livery cache file.
class LiveriesStartTest : public LiveryTest {
  protected:
    // Only the data base is read here and nothing is processed, so each test decides for itself
    // how the liveries get in.
    void SetUp() override {
        LiveryTest::SetUp();
        readFrom(std::string(kMinimalDbase) + R"(
type A319 large 35.8
similar A319 A320
reg D-AIZB DLH A320
)");
        RANDOM.set(false);
        fs::create_directories(g_outputFolder);
    }
};

TEST_F(LiveriesStartTest, ReadsTheCacheProcessesItAndTheMatchersUseIt) {
    fs::copy_file(fs::path(VLMR_TEST_DATA_DIR) / "liveries_scanned.xml", g_liveriesScannedPath);
    SCAN_LIVERIES.set(false);
    gf_liveriesScan(false);
    gf_reserveMatchingVectors();

    const std::vector<std::string> lines = logLines();
    // The start and end markers enclose the rest: the processing belongs to the scan step and has
    // to be finished before the end line is written.
    const std::vector<std::ptrdiff_t> order{
        lineAt(lines, "++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++"),
        lineAt(lines, fmt::format("No scan done, 7 liveries read from {}", g_liveriesScannedPath.string())),
        lineAt(lines, "Processing scanned liveries"),
        lineAt(lines, "Category Rotorcraft: 1 pax liverie"),
        lineAt(lines, "-------------------------- liveries scan ends   --------------------------------"),
    };
    // Every heading found, and a line before the first.
    ASSERT_THAT(order, ::testing::Each(::testing::Ge(1)));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
    EXPECT_FALSE(SCAN_LIVERIES.value());
    EXPECT_TRUE(g_liveriesProcessed.load());

    // The registration decides over the type: an A320 was asked for, and the livery titled G-EUPA
    // is an A319.
    TestAircraft live = aircraft("BAW", "A320", "G-EUPA");
    gf_matchLiveLivery(live);
    EXPECT_EQ(live.liveryTitle, "British Airways A319 G-EUPA");
    TestAircraft byAirline = aircraft("DLH", "A320", "D-AIZB");
    gf_matchLiveLivery(byAirline);
    EXPECT_EQ(byAirline.liveryTitle, "Lufthansa A320 fleet");
    // Two matches so far, each counted in a slot of its own: one through the registration, one
    // that ended with the airline's fleet livery.
    EXPECT_THAT(std::vector<std::int64_t>(g_matchCounts.begin(), g_matchCounts.end()),
                ElementsAre(1, 1, 0, 0, 0, 0));

    // No cargo was asked for, yet the title found is a cargo one, so the matcher has to set the
    // flag on the aircraft as well.
    TestAircraft parked = aircraft("DLH", "B744");
    EXPECT_TRUE(gf_matchStaticLivery(parked, TestStand{"C1", 1}));
    EXPECT_EQ(parked.liveryTitle, "Lufthansa Cargo 747");
    EXPECT_TRUE(parked.cargo);

    // The start after a restart reads the file again and keeps what was built.
    gf_liveriesScan(false);
    EXPECT_TRUE(logHas("Processing scanned liveries skipped; already done in previous start-up"));
    EXPECT_THAT(g_scannedLiveries, IsEmpty());
    TestAircraft again = aircraft("DLH", "A320");
    gf_matchLiveLivery(again);
    EXPECT_EQ(again.liveryTitle, "Lufthansa A320 fleet");
}

TEST_F(LiveriesStartTest, AMissingCacheEndsTheStepWithItsUserError) {
    try {
        gf_liveriesScan(false);
        // Reached only when nothing was thrown. FAIL records the failure and returns, so the
        // checks after the catch block are not run then.
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()),
                  fmt::format("51: File {} not found", g_liveriesScannedPath.string()));
    }
    // The flag stays off after the error, so a later start still processes its liveries instead of
    // skipping them.
    EXPECT_FALSE(g_liveriesProcessed.load());
    EXPECT_THAT(g_liveryIndex, IsEmpty());
    EXPECT_FALSE(logHas("-------------------------- liveries scan ends   --------------------------------"));
}

TEST_F(LiveriesStartTest, ARescanRequestScansInsteadOfReadingTheCache) {
    // The test above reads this same file without an error, so the exception below shows that the
    // cache was passed over although it was there.
    fs::copy_file(fs::path(VLMR_TEST_DATA_DIR) / "liveries_scanned.xml", g_liveriesScannedPath);
    SCAN_LIVERIES.set(true);
    // No livery folder in this installation: the scan finds nothing, and the switch stays on.
    EXPECT_THROW(gf_liveriesScan(true), UserErrorException);
    EXPECT_TRUE(SCAN_LIVERIES.value());
    EXPECT_TRUE(gf_findIndexedTitle("EC135 generic").empty());
}

}  // namespace
}  // namespace orv::test
