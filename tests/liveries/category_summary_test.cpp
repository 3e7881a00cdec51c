/*
 * Checks the summary of one aircraft category: its log lines, its list of models and its effect on
 * the optional aircraft settings. Each test reads a type database, puts livery records in the
 * scanned list, builds the index and the maps, and then calls lf_categorySummary. The results are
 * read back from the log, the global model lists, the settings objects and the stored parameters
 * file. A setting's value and its enabled state are checked separately, since the summary can
 * change one without the other.
 */
#include "liveries/category_summary.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/settings.h"
#include "liveries/livery_index.h"
#include "livery_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CategorySummaryTest : public LiveryTest {
  protected:
    void SetUp() override {
        LiveryTest::SetUp();
        readFrom(kMinimalDbase);
    }

    // Takes the scanned records through the index and both map builders, and must run before
    // lf_categorySummary. The records' types have to be in the database that was read beforehand.
    static void build(std::initializer_list<LiveryData> records) {
        setScanned(records);
        lf_buildLiveryIndex();
        lf_buildAirlinePaxCargoMaps();
        lf_buildModelMaps();
    }

    // The value of the setting's element in parameters.xml; none when it was never stored.
    static std::optional<std::string> stored(const std::string& name) {
        pugi::xml_document doc;
        if (!doc.load_file(g_parametersXmlPath.c_str())) {
            return std::nullopt;
        }
        // A null node converts to false, so a missing element gives no value, just like a file
        // that can't be loaded. An element without the attribute would give an empty string
        // instead.
        const pugi::xml_node element = doc.select_node(gf_parameterXPath(name).c_str()).node();
        return element ? std::optional(std::string(element.attribute("value").as_string())) : std::nullopt;
    }

    // The log lines from the first that starts with `first` on.
    static std::vector<std::string> logFrom(const std::string& first) {
        const std::vector<std::string> lines = logLines();
        // Set-up may log lines of its own, so they are cut off here. If nothing matches, the
        // iterator is at the end and the result is empty.
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.starts_with(first); });
        return {it, lines.end()};
    }
};

TEST_F(CategorySummaryTest, AnOptionalCategoryWithoutLiveriesIsSwitchedOffAndGreyedOut) {
    build({liv("DLH", "A320", "DLH A320")});
    // With the setting already off, HighPerf logs just its "No livery found" line, and nothing is
    // written for it to the parameters file. Its box is greyed out all the same, which shows that
    // disabling doesn't depend on the switch-off.
    HIGH_PERF_AIRCRAFT.set(false);  // already off: not switched, not stored
    for (std::int32_t category = 0; category < kAircraftCategoryCount; ++category) {
        lf_categorySummary(category);
    }
    EXPECT_THAT(
        logFrom("Category "),
        ElementsAre("Category Light: No livery found", "LIGHT_AIRCRAFT=false",
                    "LIGHT_AIRCRAFT temporary switched off because you do not have light aircraft installed",
                    "Category Buzjets: No livery found", "Category Large: 1 pax liverie", "  A320",
                    "Category Heavy: No livery found", "Category HighPerf: No livery found",
                    "Category Rotorcraft: No livery found", "HELICOPTERS=false",
                    "HELICOPTERS temporary switched off because you do not have Helicopters installed"));
    EXPECT_FALSE(LIGHT_AIRCRAFT.value());
    EXPECT_FALSE(HELICOPTERS.value());
    EXPECT_EQ(stored("LIGHT_AIRCRAFT"), "false");
    EXPECT_EQ(stored("HELICOPTERS"), "false");
    EXPECT_EQ(stored("HIGH_PERF_AIRCRAFT"), std::nullopt);
    EXPECT_FALSE(LIGHT_AIRCRAFT.isEnabled());
    EXPECT_FALSE(HIGH_PERF_AIRCRAFT.isEnabled());
    EXPECT_FALSE(HELICOPTERS.isEnabled());
    EXPECT_THAT(g_lightModels, IsEmpty());
}

// Here the setting is still on when the summary runs, so the switch-off is logged and stored, the
// branch that the test above bypasses for this category.
TEST_F(CategorySummaryTest, HighPerfSwitchOffLine) {
    build({liv("DLH", "A320", "DLH A320")});
    lf_categorySummary(kHighPerfCategory);
    EXPECT_TRUE(logHas(
        "HIGH_PERF_AIRCRAFT temporary switched off because you do not have High Perf aircraft installed"));
    EXPECT_EQ(stored("HIGH_PERF_AIRCRAFT"), "false");
}

TEST_F(CategorySummaryTest, LiveriesFoundEnableTheBoxAndLeaveTheSettingAlone) {
    build({liv("HEL", "EC35", "Heli EC35")});
    // Both states start as off. Finding a livery must make the box usable again, but turning the
    // setting back on would override a user who had chosen to leave helicopters out.
    HELICOPTERS.set(false);
    HELICOPTERS.setEnabled(false);
    lf_categorySummary(kRotorcraftCategory);
    EXPECT_TRUE(HELICOPTERS.isEnabled());
    EXPECT_FALSE(HELICOPTERS.value());
    EXPECT_EQ(stored("HELICOPTERS"), std::nullopt);
    EXPECT_THAT(g_rotorcraftModels, ElementsAre("EC35"));
}

struct CountCase {
    std::string name;
    std::vector<bool> cargoFlags;  // one B744 livery each
    std::string line;
};

class CategoryCountLine : public CategorySummaryTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CategoryCountLine, CountsLiveriesWithTheirPlurals) {
    std::vector<LiveryData> records;
    for (std::size_t i = 0; i < GetParam().cargoFlags.size(); ++i) {
        // The running number gives each record a title of its own, while airline and type stay the
        // same.
        records.push_back(liv("KLM", "B744", "KLM B744 " + std::to_string(i), "", GetParam().cargoFlags[i]));
    }
    // The number of records is known only at run time, so they can't go through build, which takes
    // an initializer list. The list is assigned directly, and the same builders follow in the same
    // order.
    g_scannedLiveries.assign(records.begin(), records.end());
    lf_buildLiveryIndex();
    lf_buildAirlinePaxCargoMaps();
    lf_buildModelMaps();
    lf_categorySummary(kHeavyCategory);
    // The pax count is printed even when it is zero, and zero takes the plural. The cargo part is
    // left out when there is none, as in the case of three pax liveries. Flags of false, true,
    // true, false, true give 2 pax and 3 cargo, and the model still appears once.
    EXPECT_THAT(logFrom("Category "), ElementsAre(GetParam().line, "  B744"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CategoryCountLine,
    ::testing::Values(
        CountCase{"OnePaxOneCargo", {false, true}, "Category Heavy: 1 pax liverie and 1 cargo liverie"},
        CountCase{"NoPaxTwoCargo", {true, true}, "Category Heavy: 0 pax liveries and 2 cargo liveries"},
        CountCase{"ThreePax", {false, false, false}, "Category Heavy: 3 pax liveries"},
        CountCase{"TwoPaxThreeCargo",
                  {false, true, true, false, true},
                  "Category Heavy: 2 pax liveries and 3 cargo liveries"}),
    CaseName());

TEST_F(CategorySummaryTest, AModelOfPaxAndCargoIsListedOnceAndTheListsAreSorted) {
    readFrom(R"(
type C152 light 10.1
type C172 light 11.0
type C208 light 15.9
type CL60 buzjet 19.6
type A320 large 35.8
type B744 heavy 64.4 cargo
type F16 highperf 9.96
type EC35 rotorcraft 10.2
airline ZZZ PVT FDX
cargo-operator FDX
simaddon EGLL
)");
    // C208 occurs once as pax and twice as cargo. Together with C152 and C172 that makes 3 pax and
    // 2 cargo liveries but three models. The records start with C208, so the expected list also
    // proves the sorting.
    build({liv("FDX", "C208", "FDX C208", "", true), liv("PVT", "C152", "PVT C152"),
           liv("PVT", "C208", "PVT C208"), liv("ZZZ", "C172", "Generic C172"),
           liv("ZZZ", "C208", "Generic C208", "", true)});
    lf_categorySummary(kLightCategory);
    // Checked before the second summary, whose lines would otherwise be in this tail of the log
    // too.
    EXPECT_THAT(logFrom("Category "),
                ElementsAre("Category Light: 3 pax liveries and 2 cargo liveries", "  C152,C172,C208"));
    EXPECT_THAT(g_lightModels, ElementsAre("C152", "C172", "C208"));
    EXPECT_TRUE(LIGHT_AIRCRAFT.isEnabled());
    // A summary again fills the list afresh.
    lf_categorySummary(kLightCategory);
    EXPECT_THAT(g_lightModels, ElementsAre("C152", "C172", "C208"));
}

}  // namespace
}  // namespace orv::test
