// The stand under the user, the free stand near a position and the choice of a plausible stand.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parking_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

// Adds an aircraft that is not parked anywhere yet, and a lookup that returns the chosen stand as
// text.
class StandChoiceTest : public ParkingTest {
  protected:
    // Sizes are given in metres for the reader and converted, since the program keeps them in
    // nautical miles. Stand number 0 and the zero position mean that the aircraft has no place so
    // far.
    static StaticAircraft aircraft(const std::string& airline, const std::string& type, double halfSpanM,
                                   const std::string& callsign = "DLH1") {
        AircraftSpec s = spec(airline, type, callsign);
        s.halfSpanNm = halfSpanM / kMetresPerNm;
        return StaticAircraft(std::move(s), 0, 0.0, 0.0, 0.0, false);
    }
    // A null result becomes "none", so a failed comparison prints stand names instead of
    // addresses.
    static std::string chosen(DaySlot stamp, const StaticAircraft& a, bool retry = true) {
        const Stand* stand = lf_chooseStand(stamp, a, retry);
        return stand == nullptr ? std::string("none") : stand->id;
    }
};

// S40 comes first in the list but is farther away, so distance decides. S30 and T30 share one
// position, and the earlier of the two wins the tie.
TEST_F(StandChoiceTest, TheStandUnderTheUserIsTheNearestWithin55Metres) {
    addStand("S40", gf_metresFromAirport(40, 0), 20);
    addStand("S30", gf_metresFromAirport(0, 30), 20);
    addStand("T30", gf_metresFromAirport(0, 30), 20);
    EXPECT_EQ(gf_standNameAt(kParkAirportAt.latitude, kParkAirportAt.longitude), "S30");

    // Not `far` or `near`: Windows' headers, which the thread library brings in, make both macros.
    const GeoPosition farAway = gf_metresFromAirport(0, -200);
    EXPECT_EQ(gf_standNameAt(farAway.latitude, farAway.longitude), "");
    // S30 is 50 m from here and within reach, so only the flag of the user being on the ground can
    // make the name empty.
    const GeoPosition between = gf_metresFromAirport(0, -20);
    g_userOnGround.store(false);
    EXPECT_EQ(gf_standNameAt(between.latitude, between.longitude), "") << "airborne over the stands";
}

TEST_F(StandChoiceTest, TheKeptNameLastsUntilANewStandListIsLoaded) {
    addStand("A1", gf_metresFromAirport(0, 20), 20);
    const GeoPosition user = kParkAirportAt;
    ASSERT_EQ(gf_standNameAt(user.latitude, user.longitude), "A1");
    // The same position after the list changed in place: the name computed before.
    g_stands.front().id = "Z9";
    // The name is kept per position and the list is not searched again, so renaming a stand in
    // place goes unnoticed.
    EXPECT_EQ(gf_standNameAt(user.latitude, user.longitude), "A1");
    // A new list at the same position: never the old list's name.
    g_stands.clear();
    addStand("B2", gf_metresFromAirport(0, 10), 20);
    // This call is what drops the kept name. The position has not changed, so without it the
    // answer would still be A1.
    gf_noteNewStandList();
    EXPECT_EQ(gf_standNameAt(user.latitude, user.longitude), "B2");
}

// One stand and one aircraft per case. Lengths are in metres, and the test converts them where the
// program expects nautical miles.
struct FreeStandCase {
    std::string name;
    double halfSpanM;
    double radiusM;
    double distanceM;
    double maxM;
    bool optionFallback;
    bool withOption;  // the stand has a real option of the aircraft's callsign
    StandKind kind;
    std::int32_t category;
    std::string expected;  // "" for none
    double radiusAfterM;   // 0: unchanged
};

class FreeStandTest : public StandChoiceTest, public ::testing::WithParamInterface<FreeStandCase> {};

TEST_P(FreeStandTest, Finds) {
    const FreeStandCase& c = GetParam();
    Stand& stand = addStand("G1", gf_metresFromAirport(0, c.distanceM), c.radiusM, c.kind);
    if (c.withOption) {
        // The option carries the aircraft's callsign but another airline and type (DLH A320
        // against SWR B744), so the fallback can only match by callsign.
        addOption(stand, opt({20}).callsign("DLH1"));
    }
    StaticAircraft a = aircraft("SWR", "B744", c.halfSpanM);
    a.category = c.category;
    const auto found = gf_findFreeStandNear(kParkAirportAt, a, c.maxM / kMetresPerNm, c.optionFallback);
    // No match is the end iterator, which must not be dereferenced; it is turned into the empty
    // name the cases use.
    EXPECT_EQ(found == g_stands.end() ? std::string() : found->id, c.expected);
    // Enlarging changes the stand itself: the aircraft of 20 m half-span raises the radius from 17
    // m to 19 m, marks it as changed and counts one update. In the other cases the search has to
    // leave the stand untouched.
    if (c.radiusAfterM > 0.0) {
        EXPECT_NEAR(gf_metres(g_stands.front().radius), c.radiusAfterM, 1e-9);
        EXPECT_TRUE(g_stands.front().radiusChange);
        EXPECT_EQ(g_learnedUpdates, 1);
        EXPECT_EQ(g_mainWindow.standUpdates.load(), 1);
    } else {
        EXPECT_NEAR(gf_metres(g_stands.front().radius), c.radiusM, 1e-9);
        EXPECT_FALSE(g_stands.front().radiusChange);
    }
}

// The cases bracket each limit. In a radius of 17 m a half-span of 18.7 m is accepted and 18.9 m
// is not. The same oversize aircraft gets the stand at 15 m but not at 25 m. With the normal reach
// at 55 m, the option fallback still finds a stand at 70 m but none at 90 m. A helipad takes only
// the helicopter, and the helicopter takes no gate.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeStandTest,
    ::testing::Values(
        FreeStandCase{"Fits", 17, 18, 30, 55, false, false, kGate, kCategoryLarge, "G1", 0},
        FreeStandCase{"TooSmallWithin20mIsEnlarged", 20, 17, 15, 55, false, false, kGate, kCategoryHeavy,
                      "G1", 19},
        FreeStandCase{"TooSmallBeyond20mIsSkipped", 20, 17, 25, 55, false, false, kGate, kCategoryHeavy, "",
                      0},
        FreeStandCase{"WithinTheMargin", 18.7, 17, 30, 55, false, false, kGate, kCategoryLarge, "G1", 0},
        FreeStandCase{"BeyondTheMargin", 18.9, 17, 30, 55, false, false, kGate, kCategoryLarge, "", 0},
        FreeStandCase{"OptionFallbackAt70m", 30, 35, 70, 55, true, true, kGate, kCategoryHeavy, "G1", 0},
        FreeStandCase{"NoFallbackWithoutTheFlag", 30, 35, 70, 55, false, true, kGate, kCategoryHeavy, "", 0},
        FreeStandCase{"NoFallbackWithoutAnOption", 30, 35, 70, 55, true, false, kGate, kCategoryHeavy, "", 0},
        FreeStandCase{"NoFallbackBeyond85m", 30, 35, 90, 55, true, true, kGate, kCategoryHeavy, "", 0},
        FreeStandCase{"RotorcraftAtAGate", 5, 15, 10, 55, false, false, kGate, kCategoryRotorcraft, "", 0},
        FreeStandCase{"RotorcraftAtAHelipad", 5, 15, 10, 55, false, false, kHelipad, kCategoryRotorcraft,
                      "G1", 0},
        FreeStandCase{"AirlinerAtAHelipad", 17, 20, 10, 55, false, false, kHelipad, kCategoryLarge, "", 0}),
    CaseName());

TEST_F(StandChoiceTest, TheNearestFreeStandWinsAndAFoundStandEndsTheFallback) {
    // The reference stays valid while more stands are added, because the fixture has reserved room
    // for them.
    Stand& nearStand = addStand("N", gf_metresFromAirport(0, 10), 20);
    addStand("M", gf_metresFromAirport(0, 25), 20);
    addOption(addStand("F", gf_metresFromAirport(0, 60), 30), opt({20}).callsign("DLH1"));
    const StaticAircraft a = aircraft("DLH", "A320", 17);
    // The reach is 55 m written in nautical miles, so N and M are within it and F at 60 m is not.
    auto found = gf_findFreeStandNear(kParkAirportAt, a, 0.029697624190064796, true);
    ASSERT_NE(found, g_stands.end());
    EXPECT_EQ(found->id, "N");
    nearStand.occupied = true;
    found = gf_findFreeStandNear(kParkAirportAt, a, 0.029697624190064796, true);
    ASSERT_NE(found, g_stands.end());
    // F has the option of this very callsign and the fallback is on, yet it is not considered as
    // long as a stand within reach is free.
    EXPECT_EQ(found->id, "M") << "a stand within reach comes before the option fallback";
}

// At this K airport the rule is strict and random plays no part. The ramp is the nearest stand of
// the three and still comes last, so distance does not decide either.
TEST_F(StandChoiceTest, AnAirlinerAtAKAirportTakesAFreeGateBeforeTheRamp) {
    setParkAirport("KSEA");
    addStand("R1", gf_metresFromAirport(0, 100), 25, kRamp);
    Stand& bigGate = addStand("G40", gf_metresFromAirport(0, 200), 40);
    Stand& gate = addStand("G18", gf_metresFromAirport(0, 300), 18);
    const StaticAircraft a = aircraft("DLH", "A320", 17);
    // Both gates are large enough. The radius of 18 m is closer to the half-span of 17 m than 40 m
    // is.
    EXPECT_EQ(chosen({1, 20}, a), "G18") << "the closer fit first";
    // Not free in this half-hour: a learned option uses it.
    addOption(gate, opt({20}).of("BAW", "A320"));
    EXPECT_EQ(chosen({1, 20}, a), "G40");
    addOption(bigGate, opt({20}).of("BAW", "A320"));
    EXPECT_EQ(chosen({1, 20}, a), "R1") << "the ramp when no gate is free";
    // The options were added for Monday only, so the same half-hour on Tuesday finds the gates
    // free.
    EXPECT_EQ(chosen({2, 20}, a), "G18") << "free again on another day";
}

// The fixture's airport is LSZH, so the strict rule of the K airports does not apply. RANDOM is
// off in the fixture, which shows that this draw does not depend on that setting.
TEST_F(StandChoiceTest, ElsewhereNineAirlinersInTenTakeGatesFirstWhateverRandomSays) {
    addStand("R1", gf_metresFromAirport(0, 100), 25, kRamp);
    addStand("G1", gf_metresFromAirport(0, 200), 25);
    const StaticAircraft a = aircraft("DLH", "A320", 17);
    int gates = 0;
    // About 900 gates are expected. The bounds of 850 and 950 lie some five standard deviations
    // away, and the fixture's fixed seed makes the result repeatable.
    for (int i = 0; i < 1000; ++i) {
        gates += chosen({1, 20}, a) == "G1" ? 1 : 0;
    }
    EXPECT_GT(gates, 850);
    EXPECT_LT(gates, 950);
}

TEST_F(StandChoiceTest, BucketsOf21MetresAbove17Point8AndTheMatchWithinABucket) {
    setParkAirport("KSEA");
    addStand("G40", gf_metresFromAirport(0, 100), 40);
    addStand("G18", gf_metresFromAirport(0, 200), 18);
    // (40 - 17.8) / 21 is 1.06 and gives bucket 1, while (18 - 17.8) / 21 is 0.01 and gives bucket
    // 0. The lower bucket is tried first.
    EXPECT_EQ(chosen({1, 20}, aircraft("DLH", "A320", 18)), "G18") << "buckets 1 and 0";
    g_stands.clear();
    addStand("A", gf_metresFromAirport(0, 100), 20);
    addStand("B", gf_metresFromAirport(0, 200), 20);
    EXPECT_EQ(chosen({1, 20}, aircraft("DLH", "A320", 18)), "B") << "equal ones: the last collected first";
    // The option is for Wednesday in slot 5, so it does not occupy A on Monday in slot 20. It only
    // ties the callsign to the stand, which is enough to beat the order of collection.
    addOption(g_stands.front(), opt({5}).callsign("DLH1").on(3));
    EXPECT_EQ(chosen({1, 20}, aircraft("DLH", "A320", 18)), "A") << "a learned option of its callsign first";
}

// The stands keep their order of adding, so the indexes used further down are 0 for H1, 1 for R1,
// 2 for C1 and 3 for G1.
TEST_F(StandChoiceTest, KindsOfAircraftAndTheirStands) {
    setParkAirport("KSEA");
    addStand("H1", gf_metresFromAirport(0, 100), 15, kHelipad);
    addStand("R1", gf_metresFromAirport(0, 200), 15, kRamp);
    addStand("C1", gf_metresFromAirport(0, 300), 40, kCargoStand);
    addStand("G1", gf_metresFromAirport(0, 400), 40);
    StaticAircraft heli = aircraft("PVT", "EC35", 5);
    heli.category = kCategoryRotorcraft;
    EXPECT_EQ(chosen({1, 20}, heli), "H1");
    StaticAircraft freighter = aircraft("FDX", "B744", 32);
    freighter.cargo = true;
    EXPECT_EQ(chosen({1, 20}, freighter), "C1");
    StaticAircraft light = aircraft("SWR", "C172", 5);
    light.category = kCategoryLight;
    EXPECT_EQ(chosen({1, 20}, light), "R1");
    // The airline PVT sends this jet to the ramp although a gate is free and its half-span of 17 m
    // is more than the ramp's radius of 15 m.
    StaticAircraft privateJet = aircraft("PVT", "A320", 17);
    privateJet.category = kCategoryLarge;
    EXPECT_EQ(chosen({1, 20}, privateJet), "R1");

    // The helipad busy: the ramp; both busy: the helipad all the same.
    addOption(g_stands[0], opt({20}));
    EXPECT_EQ(chosen({1, 20}, heli), "R1");
    addOption(g_stands[1], opt({20}));
    // A helicopter is never sent to a gate here, even though G1 is free; it gets the busy helipad
    // instead.
    EXPECT_EQ(chosen({1, 20}, heli), "H1");
    // No cargo stand free: any stand but a helipad.
    addOption(g_stands[2], opt({20}));
    // H1 and R1 are busy by now as well, so G1 is the only stand left for the freighter.
    EXPECT_EQ(chosen({1, 20}, freighter), "G1");
}

TEST_F(StandChoiceTest, AnAirportOfAtMostTenStandsTriesTheNextHalfHourOnce) {
    setParkAirport("KSEA");
    for (int i = 1; i <= 10; ++i) {
        addOption(addStand(fmt::format("G{}", i), gf_metresFromAirport(0, 100.0 * i), 20), opt({20}));
    }
    // In slot 21 G5 is taken by a second option and G7 by its extended first one, while the other
    // eight become free.
    addOption(g_stands[4], opt({21}));
    g_stands[6].options.front().hh.set(21);
    const StaticAircraft a = aircraft("DLH", "A320", 17);
    EXPECT_EQ(chosen({1, 20}, a), "G10") << "free at 21, the last collected first";
    // The last argument switches the retry off, and in slot 20 itself each stand is taken.
    EXPECT_EQ(chosen({1, 20}, a, false), "none");
    // Now slots 20 and 21 are both full but 22 is free, so a second retry would find a stand.
    for (std::size_t i = 0; i < 10; ++i) {
        g_stands[i].options.front().hh.set(21);
    }
    EXPECT_EQ(chosen({1, 20}, a), "none") << "the retry is made once only";
    // Frees slot 21 again except at G5, whose second option remains. A retry would therefore
    // succeed once more, and only the stand added next can prevent it.
    for (std::size_t i = 0; i < 10; ++i) {
        g_stands[i].options.front().hh.reset(21);
    }
    // G11 is itself free in slot 21, so the result below comes from the number of stands and not
    // from a lack of room.
    addOption(addStand("G11", gf_metresFromAirport(0, 1100), 20), opt({20}));
    EXPECT_EQ(chosen({1, 20}, a), "none") << "eleven stands: no retry";
}

}  // namespace
}  // namespace orv::test
