#include "liveries/similar_models.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/random.h"
#include "core/settings.h"
#include "liveries/category_summary.h"
#include "liveries/livery_index.h"
#include "livery_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

using SimilarMap = std::map<std::string, std::vector<std::string>>;

template <class Map>
SimilarMap sorted(const Map& map) {
    return {map.begin(), map.end()};
}

std::map<std::string, SimilarMap> airlineMaps() {
    std::map<std::string, SimilarMap> maps;
    for (const auto& [airline, models] : g_airlineSimilarModels) {
        maps[airline] = sorted(models);
    }
    return maps;
}

// The minimal data base (C172, CL60, A320, B744, F16, EC35) and alike types.
const std::string kSimilarDbase = std::string(kMinimalDbase) + R"(
type C182 light 11.0
type A319 large 35.8
type A321 large 35.8
type B738 large 35.8
type B748 heavy 68.4
type EC45 rotorcraft 11.0
similar A320 B738
similar A319 A320 A321
similar B744 B748
)";

class SimilarModelsTest : public LiveryTest {
  protected:
    void SetUp() override {
        LiveryTest::SetUp();
        readFrom(kSimilarDbase);
        RANDOM.set(false);
    }

    void TearDown() override {
        gf_seedRandomForTests(std::random_device{}());
        LiveryTest::TearDown();
    }

    // The index and its maps of these liveries, the category model lists, then the similar models.
    static void build(std::initializer_list<LiveryData> records) {
        setScanned(records);
        lf_buildLiveryIndex();
        lf_buildAirlinePaxCargoMaps();
        lf_buildModelMaps();
        for (std::int32_t category = 0; category < kAircraftCategoryCount; ++category) {
            lf_categorySummary(category);
        }
        gf_buildSimilarModels();
    }
};

TEST_F(SimilarModelsTest, OnlyModelsWithLiveriesAreOffered) {
    build({liv("DLH", "A320", "DLH A320")});
    // Of the group A319, A320, A321 (and of A320, B738) only the A320 has liveries.
    EXPECT_THAT(sorted(g_similarModels),
                ElementsAre(Pair("A319", ElementsAre("A320")), Pair("A321", ElementsAre("A320")),
                            Pair("B738", ElementsAre("A320"))));
    EXPECT_TRUE(logHas("3 similar model definitions"));
    // DLH has the A320 itself: lists only for the others.
    EXPECT_THAT(airlineMaps(), ElementsAre(Pair("DLH", ElementsAre(Pair("A319", ElementsAre("A320")),
                                                                   Pair("A321", ElementsAre("A320")),
                                                                   Pair("B738", ElementsAre("A320"))))));
}

TEST_F(SimilarModelsTest, ListsKeepTheGroupOrderAndTheFirstSortedDefinitionWins) {
    // The A320 is in two groups: "A320,A319,A321" sorts before "A320,B738", whatever the groups' order.
    build({liv("BAW", "A319", "BAW A319"), liv("DLH", "A321", "DLH A321"), liv("DLH", "B738", "DLH B738"),
           liv("ZZZ", "B744", "Generic B744")});
    EXPECT_THAT(sorted(g_similarModels),
                ElementsAre(Pair("A319", ElementsAre("A321")), Pair("A320", ElementsAre("A319", "A321")),
                            Pair("A321", ElementsAre("A319")), Pair("B748", ElementsAre("B744"))));
    EXPECT_THAT(
        airlineMaps(),
        UnorderedElementsAre(
            Pair("BAW", ElementsAre(Pair("A320", ElementsAre("A319")), Pair("A321", ElementsAre("A319")))),
            Pair("DLH", ElementsAre(Pair("A319", ElementsAre("A321")), Pair("A320", ElementsAre("A321")))),
            Pair("ZZZ", ElementsAre(Pair("B748", ElementsAre("B744"))))));
    // With RANDOM off every call gives the same list in the same order.
    for (int i = 0; i < 3; ++i) {
        EXPECT_THAT(gf_similarTypes("A320"), ElementsAre("A319", "A321"));
        EXPECT_THAT(gf_similarTypesFor("DLH", "A320"), ElementsAre("A321"));
    }
    EXPECT_THAT(gf_similarTypesFor("BAW", "A319"), IsEmpty());  // BAW has the A319 itself
    EXPECT_THAT(gf_similarTypesFor("KLM", "A320"), IsEmpty());
}

TEST_F(SimilarModelsTest, WithoutAGroupEntryLightBuzjetAndRotorcraftDrawFromTheirCategory) {
    build({liv("ZZZ", "C182", "Generic C182"), liv("ZZZ", "C172", "Generic C172"),
           liv("HEL", "EC45", "Heli EC45"), liv("HEL", "EC35", "Heli EC35"), liv("DLH", "A320", "DLH A320")});
    EXPECT_THAT(gf_similarTypes("EC99"), ElementsAre("C172"));  // an unknown type counts as light
    EXPECT_THAT(gf_similarTypes("EC35"), ElementsAre("EC35"));  // the category's first, even the type itself
    EXPECT_THAT(gf_similarTypes("CL60"), IsEmpty());            // no business jet livery installed
    EXPECT_THAT(gf_similarTypes("B744"), IsEmpty());            // heavy: no category draw

    RANDOM.set(true);
    std::set<std::string> drawn;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        gf_seedRandomForTests(seed);
        const ModelList& models = gf_similarTypes("EC99");
        ASSERT_EQ(models.size(), 1U);
        drawn.insert(models.front());
    }
    EXPECT_EQ(drawn, (std::set<std::string>{"C172", "C182"}));
}

TEST_F(SimilarModelsTest, RandomShufflesTheStoredList) {
    build({liv("BAW", "A319", "BAW A319"), liv("DLH", "A321", "DLH A321"), liv("DLH", "B738", "DLH B738")});
    RANDOM.set(true);
    std::set<std::vector<std::string>> orders;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        gf_seedRandomForTests(seed);
        const ModelList& shuffled = gf_similarTypes("A320");
        orders.insert(shuffled);
        // The next call with RANDOM off starts from the order the shuffle left.
        RANDOM.set(false);
        EXPECT_EQ(gf_similarTypes("A320"), shuffled);
        RANDOM.set(true);
    }
    EXPECT_EQ(orders.size(), 2U);
}

// The airline maps by the rule as it reads: for each prefix of an indexed airline, each similar-model entry
// whose model the airline (looked up by the prefix) has no livery of, the similar models it has, in order.
std::map<std::string, SimilarMap> referenceAirlineMaps() {
    std::map<std::string, SimilarMap> maps;
    for (const std::string& prefix : gf_indexedAirlinePrefixes()) {
        SimilarMap models;
        for (const auto& [model, list] : g_similarModels) {
            if (gf_airlineHasModelLivery(prefix, model)) {
                continue;
            }
            std::vector<std::string> own;
            for (const std::string& similar : list) {
                if (gf_airlineHasModelLivery(prefix, similar)) {
                    own.push_back(similar);
                }
            }
            if (!own.empty()) {
                models[model] = own;
            }
        }
        if (!models.empty()) {
            maps.try_emplace(prefix, models);
        }
    }
    return maps;
}

TEST_F(SimilarModelsTest, AirlineMapsAreThoseOfTheRuleOnRandomInstallations) {
    // Groups with repeated and overlapping members, airline codes sharing a prefix, longer codes.
    readFrom(std::string(kMinimalDbase) + R"(
type M1 large 30
type M2 large 30
type M3 large 30
type M4 large 30
type M5 large 30
type M6 large 30
type M7 large 30
similar M1 M2 M3
similar M3 M4 M5 M3
similar M5 M6
similar M7
)");
    const std::vector<std::string> airlines{"AAA", "AAAB", "BBB", "BBBX", "CC", "DDD", "EEE", "ZZZ"};
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        std::vector<LiveryData> records;
        for (const std::string& airline : airlines) {
            for (int model = 1; model <= 7; ++model) {
                if (rng() % 3 == 0) {
                    records.push_back(liv(airline, fmt::format("M{}", model),
                                          fmt::format("{} M{}", airline, model), "", rng() % 4 == 0));
                }
            }
        }
        gf_resetLiveries();
        g_scannedLiveries.assign(records.begin(), records.end());
        lf_buildLiveryIndex();
        lf_buildAirlinePaxCargoMaps();
        lf_buildModelMaps();
        gf_buildSimilarModels();
        EXPECT_EQ(airlineMaps(), referenceAirlineMaps()) << "seed " << seed;
        for (const auto& [model, list] : g_similarModels) {
            EXPECT_THAT(list, ::testing::Not(::testing::Contains(model))) << "seed " << seed;
        }
    }
}

TEST_F(SimilarModelsTest, ABuildAgainForgetsTheLastOne) {
    build({liv("DLH", "A320", "DLH A320")});
    build({liv("BAW", "B744", "BAW B744")});
    EXPECT_THAT(sorted(g_similarModels), ElementsAre(Pair("B748", ElementsAre("B744"))));
    EXPECT_THAT(airlineMaps(), ElementsAre(Pair("BAW", ElementsAre(Pair("B748", ElementsAre("B744"))))));
}

}  // namespace
}  // namespace orv::test
