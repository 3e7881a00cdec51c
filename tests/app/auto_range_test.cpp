// The automatic traffic radius from the user aircraft's situation.
#include <string>

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

// One situation and what must come of it: rangeNm is the expected radius, and ten the expected
// state of the ten-mile mark, which is separate because a radius of 10 can also come without it.
struct AutoRangeCase {
    std::string name;
    bool onGround;
    double altitudeFt;
    double parkAirportNm;  // north of the user; below 0: no park airport listed
    bool autoRange;
    std::int32_t rangeNm;
    bool ten;
};

class AutoRangeTest : public ProgramTest, public ::testing::WithParamInterface<AutoRangeCase> {
  protected:
    // The shell state is global and outlives a test, so it is reset on both sides: after the base
    // set-up and before the base tear-down.
    void SetUp() override {
        ProgramTest::SetUp();
        resetShellState();
    }
    void TearDown() override {
        resetShellState();
        ProgramTest::TearDown();
    }
};

TEST_P(AutoRangeTest, SetsTheRadiusAndItsTenMileMark) {
    const AutoRangeCase& c = GetParam();
    AUTO_RANGE.set(c.autoRange);
    // Both limits are fixed here because the cases are written around them: 49000 ft and 18000 ft.
    AUTO_RANGE_ABOVE_HEIGHT.set(49000);
    AIRPORT_HEIGHT.set(18000);
    g_userOnGround = c.onGround;
    g_userAircraft.lat = 47.0;
    g_userAircraft.lon = 8.0;
    g_userAircraft.altitude = c.altitudeFt;
    if (c.parkAirportNm >= 0.0) {
        // A degree of latitude is 60 nm on the program's earth.
        g_parkAirports.push_back({"LSZH", "", 47.0 + c.parkAirportNm / 60.0, 8.0, 0.0});
    }
    gf_autoRange();
    EXPECT_EQ(LATERAL_RANGE.value(), c.rangeNm);
    EXPECT_EQ(g_trafficRadiusNm.load(), c.rangeNm);
    EXPECT_EQ(g_trafficRadiusM.load(), c.rangeNm * 1852);
    EXPECT_EQ(g_autoRangeTen.load(), c.ten);
    EXPECT_FALSE(std::filesystem::exists(g_parametersXmlPath));  // shown, never saved
}

// Above 49000 ft the radius is 100, at exactly 49000 it is 40, so the limit itself is not yet
// above. Low in the air the results fit the distance plus 3 nm, rounded: 15.4 gives 18.4 and so
// 18, 15.6 gives 18.6 and so 19, and 37.5 ends at 40. Above 18000 ft even an airport 3 nm away
// does not shrink the radius.
INSTANTIATE_TEST_SUITE_P(
    Situations, AutoRangeTest,
    ::testing::Values(AutoRangeCase{"OnTheGround", true, 0.0, 30.0, true, 10, true},
                      AutoRangeCase{"OnTheGroundWithoutAutoRange", true, 0.0, 30.0, false, 10, false},
                      AutoRangeCase{"AboveTheAutoRangeHeight", false, 49001.0, 30.0, true, 100, false},
                      AutoRangeCase{"AtTheAutoRangeHeight", false, 49000.0, 30.0, true, 40, false},
                      AutoRangeCase{"AboveTheAirportHeight", false, 20000.0, 3.0, true, 40, false},
                      AutoRangeCase{"NearTheParkAirport", false, 5000.0, 6.5, true, 10, true},
                      AutoRangeCase{"RoundedDown", false, 5000.0, 15.4, true, 18, false},
                      AutoRangeCase{"RoundedUp", false, 5000.0, 15.6, true, 19, false},
                      AutoRangeCase{"FarFromTheParkAirport", false, 5000.0, 37.5, true, 40, false},
                      AutoRangeCase{"NoParkAirport", false, 5000.0, -1.0, true, 40, false}),
    CaseName{});

}  // namespace
}  // namespace orv::test
