#include "liveries/livery_matcher.h"

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/livery_index.h"
#include "liveries/regcode_map.h"
#include "matcher_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// One live aircraft against the installation of MatcherTest, RANDOM off.
struct LiveCase {
    std::string name;
    TestAircraft aircraft;
    std::int32_t depth;
    std::string title;  // "" for no livery
    int step;           // 0 for none
    bool fsltl = false;
};

class LiveMatchTable : public MatcherTest, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveMatchTable, TakesTheFirstStepThatGivesALiveryAndCountsIt) {
    const LiveCase& c = GetParam();
    MATCHING_DEPTH.set(c.depth);
    TestAircraft a = withCategory(c.aircraft);
    a.fsltlModel = !c.fsltl;  // the matcher decides the flag whenever it finds a title
    gf_matchLiveLivery(a);

    EXPECT_EQ(std::string(a.liveryTitle), c.title);
    EXPECT_EQ(counts(), countedAt(c.step));
    if (c.step > 0) {
        // A view into the title store, never a copy of its own.
        EXPECT_EQ(a.liveryTitle.data(), gf_titleStore().find(c.title).data());
        EXPECT_EQ(a.fsltlModel, c.fsltl);
        EXPECT_TRUE(logHas(fmt::format("          {} ={}= {}", a.lineText(), c.step, c.title)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LiveMatchTable,
    ::testing::Values(
        // 1: the registration, under its spellings, also to a special livery.
        LiveCase{"RegistrationOfALivery", aircraft("DLH", "A320", "D-AIZA"), 4, "DLH A320 D-AIZA", 1},
        LiveCase{"RegistrationSpelledWithoutDash", aircraft("DLH", "A320", "DAIZA"), 4, "DLH A320 D-AIZA", 1},
        LiveCase{"RegistrationOfASpecialLivery", aircraft("DLH", "A320", "D-AIZX"), 4, "DLH A320 fleet", 1},
        LiveCase{"DepthOneRegistration", aircraft("DLH", "A320", "D-AIZA"), 1, "DLH A320 D-AIZA", 1},
        LiveCase{"DepthOneNothingElse", aircraft("DLH", "A320"), 1, "", 0},
        // 2: airline and model; the special livery is passed over, a cargo aircraft may wear pax colours.
        LiveCase{"AirlineModelPassesOverTheSpecial", aircraft("DLH", "A320"), 2, "DLH A320 D-AIZA", 2},
        LiveCase{"UnknownRegistrationFallsThrough", aircraft("DLH", "A321", "D-AXXX"), 4, "DLH A321", 2},
        LiveCase{"OperatedAircraftTakesTheOwnersLivery", aircraft("CFG", "A320", "D-AICF"), 2,
                 "DLH A320 D-AIZA", 2},
        LiveCase{"CargoAircraftCargoLivery", aircraft("DLH", "B744", "", true), 4, "DLH B744 freighter", 2},
        LiveCase{"CargoAircraftFallsBackToPax", aircraft("DLH", "A320", "", true), 4, "DLH A320 D-AIZA", 2},
        LiveCase{"PrivateAircraftsOwnLivery", aircraft("PVT", "C182"), 4, "PVT C182", 2},
        LiveCase{"FsltlTitle", aircraft("KLM", "B744"), 4, "FSLTL_KLM B744", 2, true},
        // 3: the airline's similar model; the owner's look-up still uses the aircraft airline's list.
        LiveCase{"AirlineSimilarModel", aircraft("BAW", "A320"), 3, "BAW A319", 3},
        LiveCase{"DepthTwoHasNoSimilarModels", aircraft("BAW", "A320"), 2, "", 0},
        LiveCase{"OwnerTriesTheAircraftAirlinesSimilarList", aircraft("CFG", "A319", "D-AICF"), 4, "", 0},
        // SPC's own B744 liveries are all special; its owner KLM has a B744.
        LiveCase{"OwnerLiveryOfASimilarModel", aircraft("SPC", "B748", "N747SP"), 3, "FSLTL_KLM B744", 3,
                 true},
        // 4: the generic livery: for a private aircraft from depth 2, for every aircraft at depth 4, for
        // light aircraft, business jets and helicopters from depth 3.
        LiveCase{"PrivateAircraftGenericAtDepthTwo", aircraft("PVT", "C172"), 2, "Generic C172", 4},
        LiveCase{"AirlinerGenericAtDepthFour", aircraft("KLM", "A320"), 4, "Generic A320", 4},
        LiveCase{"AirlinerNoGenericAtDepthThree", aircraft("KLM", "A320"), 3, "", 0},
        LiveCase{"PaxAircraftWithOnlyACargoLiveryOfItsAirline", aircraft("DLH", "B744"), 4, "Generic B744",
                 4},
        LiveCase{"OnlySpecialCandidatesGiveNothing", aircraft("SPC", "B744"), 3, "", 0},
        LiveCase{"OnlySpecialCandidatesThenGeneric", aircraft("SPC", "B744"), 4, "Generic B744", 4},
        LiveCase{"NoAirlineSkipsTheAirlineSteps", aircraft("", "A320"), 4, "Generic A320", 4},
        LiveCase{"LightAircraftGenericAtDepthThree", aircraft("ABC", "C172"), 3, "Generic C172", 4},
        // 5: the model over all airlines, cargo staying cargo.
        LiveCase{"ModelOnly", aircraft("ABC", "C208"), 3, "PVT C208", 5},
        LiveCase{"ModelOnlyCargo", aircraft("ABC", "C208", "", true), 3, "FDX C208 freighter", 5},
        LiveCase{"ModelOnlyNoPaxForCargo", aircraft("ABC", "C182", "", true), 4, "", 0},
        // 6: a similar model over all airlines, or one of the category's models.
        LiveCase{"SimilarModelOnly", aircraft("ABC", "CL60"), 3, "NJE C56X", 6},
        LiveCase{"LightCategoryModel", aircraft("ABC", "PA28"), 3, "Generic C172", 6},
        LiveCase{"HelicopterCategoryModel", aircraft("ABC", "EC45"), 3, "Heli EC35", 6},
        LiveCase{"HeavyWithoutLiveries", aircraft("ABC", "A388"), 4, "", 0}),
    CaseName());

// One static aircraft at a stand, RANDOM off, depth 4.
struct StaticCase {
    std::string name;
    TestAircraft aircraft;
    bool cargoStand;
    std::string title;
    bool cargo;  // the aircraft's cargo flag afterwards
};

class StaticMatchTable : public MatcherTest, public ::testing::WithParamInterface<StaticCase> {};

TEST_P(StaticMatchTable, TakesTheStandsCargoFlagAfterTheRegistrationAndCountsNothing) {
    const StaticCase& c = GetParam();
    TestAircraft a = withCategory(c.aircraft);
    a.fsltlModel = true;
    const TestStand stand{"B12", static_cast<std::uint8_t>(c.cargoStand ? 1 : 0)};
    EXPECT_EQ(gf_matchStaticLivery(a, stand), !c.title.empty());
    EXPECT_EQ(std::string(a.liveryTitle), c.title);
    EXPECT_EQ(a.cargo, c.cargo);
    EXPECT_TRUE(a.fsltlModel);  // the live matcher's flag only
    EXPECT_EQ(counts(), countedAt(0));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StaticMatchTable,
    ::testing::Values(
        StaticCase{"CargoStandCargoLivery", aircraft("DLH", "B744"), true, "DLH B744 freighter", true},
        StaticCase{"PaxStandPaxLivery", aircraft("DLH", "B744"), false, "Generic B744", false},
        StaticCase{"CargoFlagToPaxStand", aircraft("DLH", "B744", "", true), false, "Generic B744", false},
        StaticCase{"RegistrationKeepsTheCargoFlag", aircraft("DLH", "A320", "D-AIZA"), true,
                   "DLH A320 D-AIZA", false},
        // The airline look-ups run also without an airline, unlike the live matcher's.
        StaticCase{"NoAirlineStillLooksUpTheAirline", aircraft("", "A320"), false, "No airline A320", false},
        StaticCase{"Nothing", aircraft("ABC", "A388"), false, "", false}),
    CaseName());

TEST_F(MatcherTest, StaticMatchLogsItsOutcome) {
    TestAircraft matched = aircraft("BAW", "A320");
    EXPECT_TRUE(gf_matchStaticLivery(matched, TestStand{"A1", 0}));
    EXPECT_TRUE(logHas(fmt::format("          {} =3= BAW A319", matched.lineText())));

    TestAircraft none = aircraft("ABC", "A388", "N1ABC");
    EXPECT_FALSE(gf_matchStaticLivery(none, TestStand{"A12", 0}));
    EXPECT_TRUE(logHas(fmt::format("A12     : {} no livery match ...", none.summaryText())));

    // A title it carries stays, without a look-up, and is not held against the refused titles.
    gf_noteRefusedCreation("DLH A321", "A321 DLH");
    TestAircraft carrying = aircraft("KLM", "A388", "D-AIZA");
    carrying.liveryTitle = gf_findIndexedTitle("DLH A321");
    EXPECT_TRUE(gf_matchStaticLivery(carrying, TestStand{"A2", 1}));
    EXPECT_EQ(carrying.liveryTitle, "DLH A321");
    EXPECT_FALSE(carrying.cargo);
    EXPECT_TRUE(logHas(fmt::format("          {} =s= DLH A321", carrying.lineText())));

    LOG.set(false);
    const std::size_t lines = logLines().size();
    TestAircraft quiet = aircraft("BAW", "A320");
    EXPECT_TRUE(gf_matchStaticLivery(quiet, TestStand{"A1", 0}));
    TestAircraft quietNone = aircraft("ABC", "A388");
    EXPECT_FALSE(gf_matchStaticLivery(quietNone, TestStand{"A12", 0}));
    TestAircraft live = aircraft("BAW", "A320");
    gf_matchLiveLivery(live);
    EXPECT_EQ(live.liveryTitle, "BAW A319");
    EXPECT_EQ(logLines().size(), lines);
}

TEST_F(MatcherTest, RefusedTitlesAreNeverOfferedAgain) {
    gf_noteRefusedCreation("DLH A320 D-AIZA", "A320 DLH");
    gf_noteRefusedCreation("Generic B744", "B744 ZZZ");
    // Other candidates exist (the special fleet livery, the generic one), yet the match ends without a title
    // and counts nothing.
    TestAircraft live = aircraft("DLH", "A320");
    gf_matchLiveLivery(live);
    EXPECT_TRUE(live.liveryTitle.empty());
    TestAircraft byRegistration = aircraft("DLH", "A320", "D-AIZA");
    gf_matchLiveLivery(byRegistration);
    EXPECT_TRUE(byRegistration.liveryTitle.empty());
    EXPECT_EQ(counts(), countedAt(0));
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("=2= DLH A320 D-AIZA"))));

    TestAircraft atStand = aircraft("DLH", "B744");
    EXPECT_FALSE(gf_matchStaticLivery(atStand, TestStand{"C3", 0}));
    EXPECT_TRUE(atStand.liveryTitle.empty());
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("C3      :"))));
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("Generic B744"))));

    // A title not refused still comes.
    TestAircraft other = aircraft("DLH", "A321");
    gf_matchLiveLivery(other);
    EXPECT_EQ(other.liveryTitle, "DLH A321");
    EXPECT_EQ(counts(), countedAt(2));
}

TEST_F(MatcherTest, CountersAddUpOverMatches) {
    for (const TestAircraft& a :
         {aircraft("DLH", "A320", "D-AIZA"), aircraft("DLH", "A321"), aircraft("DLH", "A321"),
          aircraft("BAW", "A320"), aircraft("ABC", "A388")}) {
        TestAircraft copy = a;
        gf_matchLiveLivery(copy);
    }
    EXPECT_THAT(counts(), ElementsAre(1, 2, 1, 0, 0, 0));
}

TEST_F(MatcherTest, LiveMatchStartsAfresh) {
    TestAircraft a = aircraft("ABC", "A388");
    a.liveryTitle = gf_findIndexedTitle("DLH A321");
    gf_matchLiveLivery(a);
    EXPECT_TRUE(a.liveryTitle.empty());
    EXPECT_EQ(counts(), countedAt(0));
}

// The pick rule on its own, with the special liveries "S1" to "S3".
class PickRuleTest : public MatcherTest {
  protected:
    void SetUp() override {
        MatcherTest::SetUp();
        TitleStore& store = gf_titleStore();
        for (const char* text : {"S1", "S2", "S3", "N1", "N2", "N3"}) {
            m_titles.push_back(store.intern(text));
        }
        g_specialLiveries = {m_titles[0], m_titles[1], m_titles[2]};
        lf_indexSpecialLiveries();
    }

    std::string pick(const std::vector<TitleView>& candidates) {
        LiveryMatch match;
        match.title = gf_titleStore().intern("before");
        lf_pickTitle(match, candidates);
        return std::string(match.title);
    }

    TitleView t(std::size_t i) const { return m_titles[i]; }
    std::vector<TitleView> m_titles;
};

TEST_F(PickRuleTest, RandomOffTakesTheFirstThatIsNotSpecial) {
    EXPECT_EQ(pick({t(0), t(1), t(4), t(3)}), "N2");
    EXPECT_EQ(pick({t(3), t(0)}), "N1");
    EXPECT_EQ(pick({t(0), t(2)}), "");  // all special: the title is emptied
    g_specialLiveries.clear();
    lf_indexSpecialLiveries();
    EXPECT_EQ(pick({t(0), t(3)}), "S1");
}

TEST_F(PickRuleTest, SeededRandomDrawsFromTheCandidatesAndAvoidsSpecials) {
    RANDOM.set(true);
    const std::vector<TitleView> candidates{t(0), t(3), t(1), t(4), t(2), t(5)};
    std::set<std::string> picked;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        gf_seedRandomForTests(seed);
        const std::string first = pick(candidates);
        gf_seedRandomForTests(seed);
        EXPECT_EQ(pick(candidates), first) << "seed " << seed;  // the same seed, the same choice
        picked.insert(first);
    }
    EXPECT_EQ(picked, (std::set<std::string>{"N1", "N2", "N3"}));

    // A first draw that is not special is taken at once.
    for (std::uint32_t seed = 1;; ++seed) {
        std::mt19937 reference(seed);
        const TitleView first = candidates[reference() % candidates.size()];
        if (first.starts_with("S")) {
            continue;
        }
        gf_seedRandomForTests(seed);
        EXPECT_EQ(pick(candidates), first) << "seed " << seed;
        break;
    }
}

TEST_F(PickRuleTest, FiveSpecialDrawsFallBackToTheOthersInCandidateOrder) {
    RANDOM.set(true);
    const std::vector<TitleView> candidates{t(0), t(1), t(2), t(3), t(4)};  // three special, then N1 and N2
    // A seed whose first five draws all fall on the specials; the sixth then chooses among N1 and N2.
    for (std::uint32_t seed = 1;; ++seed) {
        std::mt19937 reference(seed);
        bool allSpecial = true;
        for (int draw = 0; draw < 5; ++draw) {
            allSpecial = allSpecial && reference() % candidates.size() < 3;
        }
        if (!allSpecial) {
            continue;
        }
        const std::string expected = reference() % 2 == 0 ? "N1" : "N2";
        gf_seedRandomForTests(seed);
        EXPECT_EQ(pick(candidates), expected) << "seed " << seed;
        break;
    }
}

TEST_F(MatcherTest, SeededRandomVariesTheLiveryAmongTheStepsCandidates) {
    RANDOM.set(true);
    // DLH has no A319: its similar models A320 (one livery not special) and A321 are shuffled.
    std::set<std::string> titles;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        gf_seedRandomForTests(seed);
        TestAircraft a = aircraft("DLH", "A319");
        gf_matchLiveLivery(a);
        titles.insert(std::string(a.liveryTitle));
    }
    EXPECT_EQ(titles, (std::set<std::string>{"DLH A320 D-AIZA", "DLH A321"}));
    EXPECT_EQ(g_matchCounts[2], 30);
}

}  // namespace
}  // namespace orv::test
