/*
 * Checks how scanned liveries become the index by airline and model, the passenger and cargo maps,
 * the title look-ups and the log lines, and how the title store keeps their texts. Each index test
 * fills the global scanned list by hand, runs the builders and reads the global maps, so a change
 * to the list shows up once they have run. The fixture resets this shared state around each test.
 * Titles are compared by text, or by data address where the point is that two views share the same
 * stored characters. The title store test at the end uses a store of its own.
 */
#include "liveries/livery_index.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/regcode_map.h"
#include "livery_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

std::vector<std::string> titlesOf(const std::vector<LiveryTitle>& titles) {
    std::vector<std::string> texts;
    for (const LiveryTitle& t : titles) {
        texts.emplace_back(t.title);
    }
    return texts;
}

// Copies the views into strings, keeping their order, so that matchers compare text and a view's
// address plays no part.
std::vector<std::string> textsOf(const std::vector<TitleView>& views) {
    return {views.begin(), views.end()};
}

// Keys of a map.
template <class Map>
std::vector<std::string> keysOf(const Map& map) {
    // The keys come out in the map's own iteration order, so expectations of several keys use
    // UnorderedElementsAre and ElementsAre is left for a single key.
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

// A scanned list in the scan's order: passenger and cargo liveries of one airline, an airline with only
// cargo liveries, a private and two generic ones.
class IndexTest : public LiveryTest {
  protected:
    void SetUp() override {
        // The base set-up resets the livery state, so the list is filled after it. Records of one
        // airline and model stand next to each other here, because a pair that comes back later in
        // the list is not added to the index.
        LiveryTest::SetUp();
        setScanned({
            liv("DLH", "A320", "DLH A320 fleet"),
            liv("DLH", "A320", "DLH A320 D-AIZA", "D-AIZA"),
            liv("DLH", "A320", "DLH A320 D-AIZB", "D-AIZB"),
            liv("DLH", "B744", "DLH B744 cargo", "", true),
            liv("FDX", "B744", "FDX B744", "N702FD", true),
            liv("PVT", "C172", "C172 N12A", "N12A"),
            liv("ZZZ", "A320", "Generic A320"),
            liv("ZZZ", "C172", "Generic C172"),
        });
    }

    // Builds the index first, then the maps. Registrations are not part of it: a test that reads
    // g_regcodeMap also calls lf_registerInlineRegcodes afterwards.
    static void buildAll() {
        lf_buildLiveryIndex();
        lf_buildAirlinePaxCargoMaps();
        lf_buildModelMaps();
    }
};

TEST_F(IndexTest, TheIndexKeepsTheScannedOrderPerAirlineAndModel) {
    buildAll();
    EXPECT_THAT(keysOf(g_liveryIndex), UnorderedElementsAre("DLH", "FDX", "PVT", "ZZZ"));
    EXPECT_THAT(keysOf(g_liveryIndex.at("DLH")), UnorderedElementsAre("A320", "B744"));
    EXPECT_THAT(titlesOf(g_liveryIndex.at("DLH").at("A320")),
                ElementsAre("DLH A320 fleet", "DLH A320 D-AIZA", "DLH A320 D-AIZB"));
    EXPECT_TRUE(g_liveryIndex.at("DLH").at("B744").front().cargo);
    EXPECT_FALSE(g_liveryIndex.at("DLH").at("A320").front().cargo);
    EXPECT_THAT(keysOf(g_liveryIndex.at("ZZZ")), UnorderedElementsAre("A320", "C172"));
}

TEST_F(IndexTest, PerAirlineMapsLeaveOutWhatAnAirlineHasNone) {
    buildAll();
    // FDX flies cargo only, so it has no passenger entry; DLH's B744 is cargo, so not among its passengers.
    EXPECT_THAT(keysOf(g_paxByAirline), UnorderedElementsAre("DLH", "PVT", "ZZZ"));
    EXPECT_THAT(keysOf(g_cargoByAirline), UnorderedElementsAre("DLH", "FDX"));
    EXPECT_THAT(keysOf(g_paxByAirline.at("DLH")), ElementsAre("A320"));
    EXPECT_THAT(textsOf(g_paxByAirline.at("DLH").at("A320")),
                ElementsAre("DLH A320 fleet", "DLH A320 D-AIZA", "DLH A320 D-AIZB"));
    EXPECT_THAT(keysOf(g_cargoByAirline.at("DLH")), ElementsAre("B744"));
    EXPECT_THAT(textsOf(g_cargoByAirline.at("FDX").at("B744")), ElementsAre("FDX B744"));
}

TEST_F(IndexTest, ModelMapsGatherEveryAirlineGenericAndPrivateIncluded) {
    buildAll();
    // B744 is missing among the passenger models because both of its liveries, DLH's and FDX's,
    // are cargo. C172 is there through the private and the generic airline alone.
    EXPECT_THAT(keysOf(g_paxByModel), UnorderedElementsAre("A320", "C172"));
    EXPECT_THAT(textsOf(g_paxByModel.at("A320")),
                UnorderedElementsAre("DLH A320 fleet", "DLH A320 D-AIZA", "DLH A320 D-AIZB", "Generic A320"));
    EXPECT_THAT(textsOf(g_paxByModel.at("C172")), UnorderedElementsAre("C172 N12A", "Generic C172"));
    EXPECT_THAT(keysOf(g_cargoByModel), ElementsAre("B744"));
    EXPECT_THAT(textsOf(g_cargoByModel.at("B744")), UnorderedElementsAre("DLH B744 cargo", "FDX B744"));
}

TEST_F(IndexTest, LookUps) {
    buildAll();
    const TitleView found = gf_findIndexedTitle("DLH A320 D-AIZA");
    EXPECT_EQ(found, "DLH A320 D-AIZA");
    // The very text the index and its maps hold, not a copy.
    EXPECT_EQ(found.data(), g_liveryIndex.at("DLH").at("A320")[1].title.data());
    // Comparing views with == would compare text, so the count goes by address: exactly one of the
    // four A320 entries must point at the characters the look-up returned.
    const std::vector<TitleView>& a320 = g_paxByModel.at("A320");
    EXPECT_EQ(std::count_if(a320.begin(), a320.end(), [&](TitleView v) { return v.data() == found.data(); }),
              1);
    // A look-up needs the whole title in the same case: neither the lower-case spelling nor "DLH
    // A320", the mere beginning of three indexed titles, finds anything.
    EXPECT_TRUE(gf_findIndexedTitle("dlh a320 d-aiza").empty());
    EXPECT_TRUE(gf_findIndexedTitle("DLH A320").empty());

    // A cargo livery is enough for a yes here, as FDX has no other kind.
    EXPECT_TRUE(gf_airlineHasModelLivery("FDX", "B744"));
    EXPECT_FALSE(gf_airlineHasModelLivery("FDX", "A320"));
    EXPECT_FALSE(gf_airlineHasModelLivery("BAW", "A320"));
    EXPECT_TRUE(gf_modelHasLivery("B744"));  // cargo only
    EXPECT_TRUE(gf_modelHasLivery("C172"));
    EXPECT_FALSE(gf_modelHasLivery("B738"));
}

TEST_F(IndexTest, AirlinePrefixesAreTheFirstThreeCharacters) {
    // Added before the build, so both reach the index. "ZZZZ1" is cut to "ZZZ" and stands beside
    // the real ZZZ, since the result keeps duplicates; "Q" is shorter than three characters and
    // stays whole.
    g_scannedLiveries.push_back(liv("ZZZZ1", "A320", "long airline code"));
    g_scannedLiveries.push_back(liv("Q", "A320", "short airline code"));
    buildAll();
    EXPECT_THAT(gf_indexedAirlinePrefixes(), UnorderedElementsAre("DLH", "FDX", "PVT", "ZZZ", "ZZZ", "Q"));
}

TEST_F(LiveryTest, AKeyAlreadyStoredKeepsWhatItHas) {
    // Not in scan order: DLH comes back after BAW, and A320 after B744 within BAW.
    setScanned({
        liv("DLH", "A320", "first DLH A320"),
        liv("BAW", "A320", "BAW A320"),
        liv("BAW", "B744", "BAW B744"),
        liv("BAW", "A320", "second BAW A320"),
        liv("DLH", "A320", "second DLH A320"),
        liv("DLH", "B738", "DLH B738"),
    });
    // Within BAW, A320 is already stored when it returns after B744, so its second title is
    // dropped. When DLH returns after BAW, its whole second run is dropped, even B738, a model DLH
    // did not have yet.
    lf_buildLiveryIndex();
    EXPECT_THAT(titlesOf(g_liveryIndex.at("DLH").at("A320")), ElementsAre("first DLH A320"));
    EXPECT_THAT(keysOf(g_liveryIndex.at("DLH")), ElementsAre("A320"));
    EXPECT_THAT(titlesOf(g_liveryIndex.at("BAW").at("A320")), ElementsAre("BAW A320"));
    EXPECT_TRUE(gf_findIndexedTitle("second DLH A320").empty());
    EXPECT_TRUE(gf_findIndexedTitle("DLH B738").empty());
    EXPECT_TRUE(gf_findIndexedTitle("second BAW A320").empty());
    EXPECT_EQ(gf_findIndexedTitle("BAW B744"), "BAW B744");
}

TEST_F(IndexTest, AViewOfATitleStaysValidWhenTheIndexIsBuiltAgain) {
    buildAll();
    lf_registerInlineRegcodes();
    const TitleView kept = gf_findIndexedTitle("DLH A320 D-AIZA");
    const TitleView mapped = g_regcodeMap.at("D-AIZB");
    const TitleView model = g_paxByModel.at("C172").front();
    // Separate copies of the texts, taken before the rebuild. Without them a view whose characters
    // had been overwritten would have nothing independent to be compared with.
    const std::string keptText(kept);
    const std::string mappedText(mapped);
    const std::string modelText(model);

    // A rescan: other liveries, one title kept.
    setScanned(
        {liv("BAW", "A320", "BAW A320 G-EUUA", "G-EUUA"), liv("DLH", "A320", "DLH A320 D-AIZA", "D-AIZA")});
    // Built again with no reset in between, so the builders themselves have to replace the entries
    // of the first scan.
    buildAll();
    lf_registerInlineRegcodes();

    // Every view taken before still shows its text (the old texts were not freed or overwritten) ...
    EXPECT_EQ(kept, keptText);
    EXPECT_EQ(mapped, mappedText);
    EXPECT_EQ(model, modelText);
    // ... a title of both scans is the same view ...
    EXPECT_EQ(gf_findIndexedTitle("DLH A320 D-AIZA").data(), kept.data());
    // ... and the index, its maps and the registrations show the new scan alone.
    EXPECT_TRUE(gf_findIndexedTitle("DLH A320 D-AIZB").empty());
    EXPECT_THAT(keysOf(g_liveryIndex), UnorderedElementsAre("BAW", "DLH"));
    EXPECT_THAT(keysOf(g_paxByModel), ElementsAre("A320"));
    EXPECT_THAT(g_cargoByModel, IsEmpty());
    EXPECT_THAT(g_cargoByAirline, IsEmpty());
    EXPECT_THAT(keysOf(g_regcodeMap), UnorderedElementsAre("G-EUUA", "D-AIZA"));
    EXPECT_FALSE(fs::exists(g_inlineRegcodesReportPath));
}

// ---- log lines

TEST_F(IndexTest, GenericLiveriesAreLoggedWithTheirModels) {
    g_scannedLiveries.push_back(liv("ZZZ", "B738", "Generic B738"));
    g_scannedLiveries.push_back(liv("ZZZ", "A320", "Generic A320 again"));  // A320 once in the list
    buildAll();
    lf_logGenericLiveries();
    // The builders may log lines of their own, so the check takes just the last two: the count and
    // the list of models.
    const std::vector<std::string> lines = logLines();
    // Sorted, whatever the index's order.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre("3 models have a generic livery", "  A320,B738,C172"));
}

TEST_F(LiveryTest, OneGenericModelOrNone) {
    setScanned({liv("DLH", "A320", "DLH A320")});
    lf_buildLiveryIndex();
    // Without a generic livery the result holds no value, as opposed to an empty list.
    EXPECT_FALSE(lf_genericModels().has_value());
    lf_logGenericLiveries();
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "No generic liveries");

    setScanned({liv("DLH", "A320", "DLH A320"), liv("ZZZ", "B738", "Generic B738 one"),
                liv("ZZZ", "B738", "Generic B738 two")});
    // Two generic liveries of the same model count once, hence 1 model and a single B738.
    lf_buildLiveryIndex();
    lf_logGenericLiveries();
    const std::vector<std::string> lines = logLines();
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre("1 model have a generic livery", "  B738"));
}

TEST_F(LiveryTest, ModelListsGoTwentyToALine) {
    std::vector<std::string> models;
    // 21 names are one more than a line holds, so M21 must wrap onto a second line.
    for (int i = 1; i <= 21; ++i) {
        models.push_back(fmt::format("M{:02}", i));
    }
    // Reads the log afresh at each call. The log must hold at least n lines, or the start iterator
    // would lie before its beginning.
    const auto lastLines = [](std::size_t n) {
        const std::vector<std::string> lines = logLines();
        return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(n), lines.end());
    };
    const std::string twenty =
        "  M01,M02,M03,M04,M05,M06,M07,M08,M09,M10,M11,M12,M13,M14,M15,M16,M17,M18,M19,M20";

    std::vector<std::string> category;
    lf_logModelList(models, &category);
    EXPECT_THAT(lastLines(2), ElementsAre(twenty, "  M21"));
    EXPECT_EQ(category, models);

    const std::size_t before = logLines().size();
    // Exactly twenty names fill one line and must not leave an empty second one. A null category
    // is allowed and just means that the names are not collected.
    lf_logModelList({models.begin(), models.begin() + 20}, nullptr);
    ASSERT_EQ(logLines().size(), before + 1);
    EXPECT_EQ(logLines().back(), twenty);

    lf_logModelList({"A320", "B738", "C172"}, nullptr);
    EXPECT_EQ(logLines().back(), "  A320,B738,C172");
    const std::size_t none = logLines().size();
    // An empty list logs nothing at all, not even a blank line.
    lf_logModelList({}, nullptr);
    EXPECT_EQ(logLines().size(), none);
}

// ---- the title store

TEST(TitleStore, EqualTextsShareOneViewThatOutlivesEveryBlock) {
    TitleStore store;
    const TitleView first = store.intern("Lufthansa A320");
    // The temporary string is gone after this statement; the matching address shows that the store
    // hands back its first copy and not a view of the argument.
    EXPECT_EQ(store.intern(std::string("Lufthansa A320")).data(), first.data());
    EXPECT_EQ(store.find("Lufthansa A320").data(), first.data());
    EXPECT_TRUE(store.find("Lufthansa A321").empty());
    EXPECT_TRUE(store.intern("").empty());

    // Enough titles for several blocks, and one larger than a block.
    std::vector<TitleView> views;
    // Each title has 27 to 31 characters, so the loop stores about 600 KB in total.
    for (int i = 0; i < 20000; ++i) {
        views.push_back(store.intern(fmt::format("title number {} of the store", i)));
    }
    const std::string huge(100 * 1024, 'x');
    const TitleView big = store.intern(huge);
    views.push_back(store.intern("after the big one"));
    // Checked after all the additions, because a store that moved its texts while growing would
    // leave the earliest views dangling. ASSERT stops at the first mismatch instead of reporting
    // thousands.
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(views[static_cast<std::size_t>(i)], fmt::format("title number {} of the store", i));
    }
    EXPECT_EQ(big, huge);
    EXPECT_EQ(views.back(), "after the big one");
    EXPECT_EQ(first, "Lufthansa A320");
    // 20003 is the first title, the 20000 numbered ones, the huge one and the one after it. The
    // repeated title, the failed look-up and the empty text add nothing.
    EXPECT_EQ(store.size(), 20003U);
}

}  // namespace
}  // namespace orv::test
