// Ground movement one rule at a time: taxi power, the roll-out, turns and midpoints, leaving a stand by
// push-back, dead reckoning when the reports stop, claiming and reaching a stand, and static aircraft
// making way.
#include <cmath>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/panel_values.h"
#include "core/settings.h"
#include "core/traffic_radius.h"
#include "support/case_name.h"
#include "traffic/live_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The case tables give angles in degrees; headings and courses of an aircraft are in radians.
constexpr double kDeg = kDegreesToRadians;

// A ground aircraft at kHere going north to a second sample 0.05 nm (93 m) ahead.
LiveAircraft lf_taxiing(const char* type, double frontKt, double nextKt) {
    // The speeds are set freely and need not fit the distance: 0.05 nm in 1000 ticks (10 s) would
    // be 18 kt. The rules under test read the speeds of the samples, not the distance covered.
    return LiveAircraftTest::aircraft(
        type, {gf_groundSample(kHere, frontKt, g_tick.load()),
               gf_groundSample(gf_ahead(kHere, 0.0, 0.05), nextKt, g_tick.load() + 1000)});
}

// ---- taxi power and the roll-out
// ----------------------------------------------------------------------------

struct PowerCase {
    std::string name;
    const char* type;
    bool departing;
    double frontKt;
    double nextKt;
    // Data of the one throttle event expected. 4914 and 8191 are 30 and 50 percent of 16383, cut
    // to whole numbers.
    std::uint32_t expected;
};

class TaxiPower : public LiveAircraftTest, public ::testing::WithParamInterface<PowerCase> {};

// A power step is reached by the front sample's speed or by a next sample 5 kt above that limit:
// 15 or 20, 20 or 25, 25 or 30. With 14 and 20 kt the second condition alone gives 4914.
TEST_P(TaxiPower, ByTheSpeedOfTheTakeOffRun) {
    const PowerCase& c = GetParam();
    LiveAircraft a = lf_taxiing(c.type, c.frontKt, c.nextKt);
    a.departing = c.departing;
    a.nextSegment();
    // ElementsAre also demands that the segment sends the throttle exactly once.
    EXPECT_THAT(dataOf(takeEvents(), kThrottleSet), ElementsAre(c.expected));
}

// Each limit is met once by the front speed, with the next one a knot short, and once the other
// way round. A rotorcraft gets 16383 whether it taxies or departs.
INSTANTIATE_TEST_SUITE_P(Cases, TaxiPower,
                         ::testing::Values(PowerCase{"taxiIdles", "A320", false, 10.0, 10.0, 0U},
                                           PowerCase{"rotorcraftTaxiKeepsPower", "EC35", false, 10.0, 10.0,
                                                     16383U},
                                           PowerCase{"runBelowFifteen", "A320", true, 14.0, 19.0, 0U},
                                           PowerCase{"runFrontFifteen", "A320", true, 15.0, 19.0, 4914U},
                                           PowerCase{"runNextTwenty", "A320", true, 14.0, 20.0, 4914U},
                                           PowerCase{"runFrontTwenty", "A320", true, 20.0, 24.0, 8191U},
                                           PowerCase{"runNextTwentyFive", "A320", true, 19.0, 25.0, 8191U},
                                           PowerCase{"runFrontTwentyFive", "A320", true, 25.0, 29.0, 16383U},
                                           PowerCase{"runNextThirty", "A320", true, 24.0, 30.0, 16383U},
                                           PowerCase{"rotorcraftRun", "EC35", true, 10.0, 10.0, 16383U}),
                         CaseName{});

struct RollOutCase {
    std::string name;
    const char* type;
    // Heading away from a runway heading of 0; the limit for having left the runway lies between
    // 14.9 and 15.1 degrees.
    double offRunwayDeg;
    double frontKt;
    bool turnedOff;
    // Set only in cases still on the runway. Once turned off, the speed makes no difference to
    // what is expected.
    bool slowed;
};

class RollOut : public LiveAircraftTest, public ::testing::WithParamInterface<RollOutCase> {};

// Two triggers lead to the spoilers going in: slowing down on the runway, or leaving it. Only
// leaving it ends the roll-out, raises the flaps and switches the lights.
TEST_P(RollOut, SpoilersInBelow90KnotsFlapsUpOnceOffTheRunway) {
    const RollOutCase& c = GetParam();
    LiveAircraft a = lf_taxiing(c.type, c.frontKt, c.frontKt);
    a.rollingOut = true;
    a.heading = c.offRunwayDeg * kDeg;
    a.runwayHeading = 0.0;
    // Flaps are already at the roll-out setting, so a flaps event seen later can only come from
    // turning off.
    a.flapsIndex = 1;
    a.throttleIndex = 0;
    a.nextSegment();
    const std::vector<EventCommand> events = takeEvents();
    const bool rotorcraft = a.category == kCategoryRotorcraft;
    // A light aircraft gets no data write but still the spoiler event. For a rotorcraft it is the
    // reverse: the write happens and the event is left out.
    const bool sets = (c.turnedOff || c.slowed) && a.category != kCategoryLight;
    EXPECT_EQ(m_calls.sets.size(), sets ? 1U : 0U);
    EXPECT_EQ(dataOf(events, kSpoilersSet), (c.turnedOff || c.slowed) && !rotorcraft
                                                ? std::vector<std::uint32_t>{0U}
                                                : std::vector<std::uint32_t>{});
    // Slowing down leaves the flag set, because the turn-off is still to come.
    EXPECT_EQ(a.rollingOut, !c.turnedOff);
    if (c.turnedOff) {
        EXPECT_EQ(dataOf(events, kFlapsSet),
                  rotorcraft ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{0U});
        EXPECT_THAT(lightsOf(events), ::testing::ElementsAreArray(gf_lightEvents({1, 1, 0, 1, 0, 1, 1})));
        EXPECT_EQ(a.runwayHeading, 0.0);
    } else {
        EXPECT_THAT(dataOf(events, kFlapsSet), IsEmpty());  // flaps 1 already: kept
        EXPECT_THAT(lightsOf(events), IsEmpty());
    }
}

// 90.0 kt already counts as slowed and 95.0 does not. The C172 and EC35 rows cover the two
// categories whose commands differ from the A320's.
INSTANTIATE_TEST_SUITE_P(Cases, RollOut,
                         ::testing::Values(RollOutCase{"fastOnTheRunway", "A320", 14.9, 95.0, false, false},
                                           RollOutCase{"slowOnTheRunway", "A320", 14.9, 90.0, false, true},
                                           RollOutCase{"turnedOff", "A320", 15.1, 30.0, true, false},
                                           RollOutCase{"lightAircraftTurnedOff", "C172", 15.1, 30.0, true,
                                                       false},
                                           RollOutCase{"rotorcraftSlow", "EC35", 14.9, 50.0, false, true}),
                         CaseName{});

// ---- turns and midpoints ---------------------------------------------------------------------------------

struct TurnCase {
    std::string name;
    double turnDeg;
    double firstLegNm;
    double frontKt;
    // Time between the first two samples, in ticks of a hundredth of a second.
    std::int32_t firstLegTicks;
    bool curve;
    // With neither curve nor midpoint expected, the three samples stay as they are.
    bool midpoint;
};

class TurnPlanning : public LiveAircraftTest, public ::testing::WithParamInterface<TurnCase> {};

// A curve cuts the corner, a midpoint splits the leg before it, and otherwise the aircraft goes
// straight to the corner. The size of the queue after planning tells which was chosen.
TEST_P(TurnPlanning, CurvesMidpointsOrStraight) {
    const TurnCase& c = GetParam();
    const GeoPosition corner = gf_ahead(kHere, 0.0, c.firstLegNm);
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, c.frontKt, now()),
                                       gf_groundSample(corner, c.frontKt, now() + c.firstLegTicks),
                                       gf_groundSample(gf_ahead(corner, c.turnDeg, 0.05), c.frontKt,
                                                       now() + c.firstLegTicks + 1200)});
    a.heading = 0.0;
    // Deliberately 10 degrees off the heading, so that a straight segment has a turn of its own to
    // make, distinct from the turn at the corner.
    a.segmentCourse = 10.0 * kDeg;
    a.planGroundSegment();
    EXPECT_EQ(a.hasCurve(), c.curve);
    // A curve takes the corner out of the queue (2 left), a midpoint adds a sample (4), a straight
    // segment changes nothing (3).
    EXPECT_EQ(a.samples.size(), c.curve ? 2U : c.midpoint ? 4U : 3U);
    if (c.curve) {
        EXPECT_NEAR(a.curveTurnDeg, c.turnDeg, 0.1);
        // The curve does the turning itself; turning on the segment as well would add the 10
        // degrees a second time.
        EXPECT_FALSE(a.turnOnSegment);
    } else {
        EXPECT_NEAR(a.straightTurnDeg, 10.0, 1e-9);  // the course of the segment against the heading
        EXPECT_TRUE(a.turnOnSegment);
    }
}

// The midpoint row is the base: 90 degrees, 0.05 nm, 15 kt, 1200 ticks. The next three rows each
// change one value, to 0.02 nm, 44 kt or 599 ticks, and each gets a curve instead. At 170 degrees
// with a short leg neither is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnPlanning,
    ::testing::Values(TurnCase{"slightTurnStraight", 2.0, 0.05, 15.0, 1200, false, false},
                      TurnCase{"turnCurves", 40.0, 0.05, 15.0, 1200, true, false},
                      TurnCase{"sharpSlowLongGetsAMidpoint", 90.0, 0.05, 15.0, 1200, false, true},
                      TurnCase{"sharpButShortCurves", 90.0, 0.02, 15.0, 1200, true, false},
                      TurnCase{"sharpButFastCurves", 90.0, 0.05, 44.0, 1200, true, false},
                      TurnCase{"sharpButQuickCurves", 90.0, 0.05, 15.0, 599, true, false},
                      TurnCase{"almostBackShortStaysStraight", 170.0, 0.02, 15.0, 1200, false, false}),
    CaseName{});

// Both conditions are needed: a large enough change of speed and more than 100 m between the
// samples. A change of 10 kt over 99.5 m gets no midpoint, nor does one of 5 kt over 150 m.
TEST_F(LiveAircraftTest, SpeedChangeOver100MetresGetsAMidpoint) {
    struct Case {
        double nextKt;
        double apartM;
        bool midpoint;
    };
    for (const Case& c : {Case{20.0, 100.5, true}, Case{20.0, 99.5, false}, Case{15.0, 150.0, false}}) {
        LiveAircraft a = aircraft(
            "A320", {gf_groundSample(kHere, 10.0, now()),
                     gf_groundSample(gf_ahead(kHere, 0.0, lf_metresToNm(c.apartM)), c.nextKt, now() + 1000)});
        a.insertSpeedMidpoint();
        ASSERT_EQ(a.samples.size(), c.midpoint ? 3U : 2U) << c.apartM;
        if (c.midpoint) {
            // The midpoint takes the mean of both speeds, (10 + 20) / 2, and half of the 1000
            // ticks, so neither half has to absorb the whole change.
            EXPECT_DOUBLE_EQ(a.samples[1].groundSpeed, 15.0);
            EXPECT_EQ(a.samples[1].dueTick, now() + 500);
            EXPECT_FALSE(a.samples[1].airborne);
        }
    }
}

// ---- push-back
// -----------------------------------------------------------------------------------------------

struct PushBackCase {
    std::string name;
    // Whether the direction of the turn has been reported; without it, noseRight has no effect on
    // the expected end.
    bool turnKnown;
    bool noseRight;
    double
        endSideDeg;  // from P1: 0 straight back to it, 270 to the left of the stand heading, 90 to the right
};

class PushBack : public LiveAircraftTest, public ::testing::WithParamInterface<PushBackCase> {};

// The first step lays out the whole push-back before the direction is known: the side point to the
// right waits in the queue, the one to the left is held in reserve. The report decides later which
// of them is used, or that neither is.
TEST_P(PushBack, BackThenStraightOrToTheSideTheTailSwings) {
    const PushBackCase& c = GetParam();
    lf_addStand(1, kHere, 0.0);
    PositionSample atStand = gf_groundSample(kHere, 0.0, now());
    // A parked aircraft's sample stands still. The next one, 0.06 nm behind it, is what shows that
    // it is leaving.
    atStand.stationary = true;
    LiveAircraft a =
        aircraft("A320", {atStand, gf_groundSample(gf_ahead(kHere, 180.0, 0.06), 5.0, now() + 1000)});
    a.phase = kPhaseParked;
    a.standId = 1;
    a.standLat = kHere.latitude;
    a.standLon = kHere.longitude;
    a.standHeading = 0.0;
    a.heading = 0.0;
    a.pushBackPending = true;
    // One step is enough to go from parked to push-back, since the next sample already lies away
    // from the stand.
    step(a);

    // Straight back 2.5 stand radii through a midpoint, with the two side points one half span away.
    ASSERT_EQ(a.phase, kPhasePushBack);
    // 0.02 nm is the stand radius, so P1 lies 0.05 nm, about 93 m, straight behind the stand.
    const GeoPosition p1 = gf_destinationPoint(kHere, kPi, 2.5 * 0.02 * kFeetPerNm);
    const double sideFt = a.halfSpanNm * kFeetPerNm;
    ASSERT_EQ(a.samples.size(), 3U);
    EXPECT_LT(gf_distanceNm(lf_positionOf(a.samples[1]), p1), 1e-9);
    EXPECT_LT(gf_distanceNm(lf_positionOf(a.samples[2]), gf_destinationPoint(p1, kPi / 2.0, sideFt)), 1e-9);
    EXPECT_LT(gf_distanceNm(lf_positionOf(a.pushBackAltSample), gf_destinationPoint(p1, 1.5 * kPi, sideFt)),
              1e-9);
    // A negative target speed moves the aircraft backwards while its nose keeps pointing forwards.
    EXPECT_DOUBLE_EQ(a.targetSpeed, -a.slowGroundKt);
    EXPECT_THAT(lightsOf(takeEvents()), ::testing::ElementsAreArray(gf_lightEvents({1, 1, 0, 1, 0, 1, 0})));

    // Set only after the push-back has begun, like a report arriving on the way. With the nose
    // going right the tail goes left, so the reserve point has to replace the queued one.
    a.pushBackTurnKnown = c.turnKnown;
    a.pushBackTurnRight = c.noseRight;
    // The bound keeps a push-back that never ends from hanging the test; the phase check after the
    // loop then fails instead.
    for (int i = 0; i < 20000 && a.phase == kPhasePushBack; ++i) {
        step(a);
    }
    ASSERT_EQ(a.phase, kPhaseLeavingStand);
    // Without a known turn the push-back ends at P1 and the side points are not visited.
    const GeoPosition end = c.endSideDeg == 0.0 ? p1 : gf_destinationPoint(p1, c.endSideDeg * kDeg, sideFt);
    EXPECT_LT(gf_distanceNm({a.lat, a.lon}, end), lf_metresToNm(0.5));
    if (c.turnKnown) {
        // The nose ends pointing away from the side the tail swung to.
        EXPECT_LT(std::fabs(gf_angleDifference(a.heading, lf_wrapTwoPi((c.endSideDeg + 180.0) * kDeg))),
                  10.0 * kDeg);
    } else {
        // Exact equality: a straight push-back must not touch the heading at all.
        EXPECT_EQ(a.heading, 0.0);
    }
    const std::vector<EventCommand> events = takeEvents();
    // Engines and flaps are commanded once, although thousands of steps may have run.
    EXPECT_THAT(dataOf(events, kEngineAutoStart), ElementsAre(0U));
    EXPECT_THAT(dataOf(events, kFlapsSet), ElementsAre(3072U));
    // The push-back state is back at its start, so the next planned segment is not taken for a
    // part of it.
    EXPECT_FALSE(a.pushBackPending);
    EXPECT_EQ(a.pushBackStep, 1);
    EXPECT_EQ(a.pullOutJump, 900.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PushBack,
                         ::testing::Values(PushBackCase{"noReportEndsStraight", false, false, 0.0},
                                           PushBackCase{"noseRightTailLeft", true, true, 270.0},
                                           PushBackCase{"noseLeftTailRight", true, false, 90.0}),
                         CaseName{});

TEST_F(LiveAircraftTest, PushBackCurveStepIsFiniteWhateverTheTurnRate) {
    // A huge, a vanishing and a zero turn rate: the extremes at which a step derived from the rate
    // could become zero, infinite or not a number.
    for (const double rate : {1e9, 1e-300, 0.0}) {
        LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 4.0, now()),
                                           gf_groundSample(gf_ahead(kHere, 180.0, 0.05), 4.0, now() + 1000),
                                           gf_groundSample(gf_ahead(kHere, 185.0, 0.06), 4.0, now() + 1500)});
        a.phase = kPhasePushBack;
        // Put in the middle of a push-back with a known turn, so that planning chooses the
        // push-back curve directly.
        a.pushBackStep = 2;
        a.pushBackTurnKnown = true;
        a.turnRate = rate;
        a.planGroundSegment();
        ASSERT_TRUE(a.hasCurve()) << rate;
        EXPECT_TRUE(std::isfinite(a.curveStep)) << rate;
        // The step must stay above 0, or the curve would never advance, and must not exceed 1, the
        // whole curve.
        EXPECT_GT(a.curveStep, 0.0) << rate;
        EXPECT_LE(a.curveStep, 1.0) << rate;
    }
}

// ---- when the reports stop
// -----------------------------------------------------------------------------------

struct DeadReckoningCase {
    std::string name;
    bool rollingOut;
    bool departing;
    bool airborne;
    bool approaching;
    // Number of extrapolation steps passed in. On an approach it also decides the speed: with 4
    // the aircraft still slows down, with 3 it holds.
    std::int32_t steps;
    double frontKt;
    double expectedKt;
    double expectedFpm;
};

class DeadReckoning : public LiveAircraftTest, public ::testing::WithParamInterface<DeadReckoningCase> {};

// One extra sample is derived from the last real one. The phase flags choose the new speed and
// vertical speed, and the heading gives the direction.
TEST_P(DeadReckoning, OneStepAlongTheHeading) {
    const DeadReckoningCase& c = GetParam();
    PositionSample front = c.airborne ? gf_airSample(kHere, 3000.0, c.frontKt, -100.0, now())
                                      : gf_groundSample(kHere, c.frontKt, now());
    LiveAircraft a = aircraft("A320", {front});
    a.rollingOut = c.rollingOut;
    a.departing = c.departing;
    a.approaching = c.approaching;
    a.heading = 45.0 * kDeg;
    a.addExtrapolatedSample(c.steps);
    ASSERT_EQ(a.samples.size(), 2U);
    const PositionSample& s = a.samples.back();
    EXPECT_DOUBLE_EQ(s.groundSpeed, c.expectedKt);
    EXPECT_DOUBLE_EQ(s.verticalSpeed, c.expectedFpm);
    // Adding the sample does not count the step down; the value passed in is stored as it is.
    EXPECT_EQ(a.extrapolationSteps, c.steps);
    // A step covers 8 s in the air and 3 s on the ground, which makes 800 or 300 ticks.
    const double seconds = c.airborne ? 8.0 : 3.0;
    EXPECT_EQ(s.dueTick - front.dueTick, static_cast<std::int32_t>(seconds * 100.0));
    EXPECT_EQ(s.stationary, c.expectedKt == 0.0);
    // The distance follows from the new speed, not the old one. Departing at 30 kt, the next is 40
    // kt, so 3 s cover 3 * 40 / 3600 = 0.033 nm.
    EXPECT_NEAR(gf_distanceNm(kHere, lf_positionOf(s)), seconds * c.expectedKt / 3600.0, 1e-9);
    if (c.approaching) {
        // 10.005 ft/s is 90 percent of 667 ft/min. In 8 s the aircraft comes down 80.04 ft, to
        // 2919.96 ft, also in the case where its speed is held.
        EXPECT_DOUBLE_EQ(s.altitude, 3000.0 - seconds * 10.005);
    }
}

// The limits belong to different sides: a departure at exactly 160 kt is still in the lower band,
// while a roll-out at exactly 60 kt is in the upper one. The airborne row falls to 95 percent, 200
// to 190 kt, and keeps its vertical speed. A taxiing aircraft stops at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeadReckoning,
    ::testing::Values(
        DeadReckoningCase{"departingAt30", false, true, false, false, 10, 30.0, 40.0, 0.0},
        DeadReckoningCase{"departingAt60", false, true, false, false, 10, 60.0, 80.0, 0.0},
        DeadReckoningCase{"departingAt95", false, true, false, false, 10, 95.0, 110.0, 0.0},
        DeadReckoningCase{"departingAt140", false, true, false, false, 10, 140.0, 150.0, 600.0},
        DeadReckoningCase{"departingAt160", false, true, false, false, 10, 160.0, 170.0, 1200.0},
        DeadReckoningCase{"departingAbove160", false, true, false, false, 10, 161.0, 180.0, 2400.0},
        DeadReckoningCase{"rollingAt140", true, false, false, false, 10, 140.0, 100.0, 0.0},
        DeadReckoningCase{"rollingAt100", true, false, false, false, 10, 100.0, 80.0, 0.0},
        DeadReckoningCase{"rollingAt80", true, false, false, false, 10, 80.0, 60.0, 0.0},
        DeadReckoningCase{"rollingAt60", true, false, false, false, 10, 60.0, 30.0, 0.0},
        DeadReckoningCase{"rollingBelow60", true, false, false, false, 10, 59.0, 20.0, 0.0},
        DeadReckoningCase{"taxiingStops", false, false, false, false, 10, 15.0, 0.0, 0.0},
        DeadReckoningCase{"airborneAt95Percent", false, false, true, false, 8, 200.0, 190.0, -100.0},
        DeadReckoningCase{"approachingEarlySteps", false, false, true, true, 4, 200.0, 180.0, -667.0},
        DeadReckoningCase{"approachingLastSteps", false, false, true, true, 3, 200.0, 200.0, -667.0}),
    CaseName{});

// A parked aircraft needs no movement, only a sample far enough away. A single step lasting a week
// takes the place of many short ones.
TEST_F(LiveAircraftTest, ParkedAircraftWithoutReportsStaysAWeek) {
    Stand& stand = lf_addStand(4, kHere, 0.0);
    stand.occupied = true;
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 0.0, now())});
    a.phase = kPhaseParked;
    a.standId = 4;
    a.atStand = true;
    ASSERT_TRUE(a.extrapolateOrHold());
    EXPECT_EQ(a.extrapolationSteps, 1);
    ASSERT_EQ(a.samples.size(), 2U);
    // 60480000 ticks at 100 per second are 604800 s, seven days.
    EXPECT_EQ(a.samples.back().dueTick - now(), 60480000);
    EXPECT_TRUE(a.samples.back().stationary);
    EXPECT_FALSE(a.atStand);
    EXPECT_FALSE(g_stands[0].occupied);
    // The step used, nothing more is added and the data has ended.
    a.samples.pop_front();
    EXPECT_FALSE(a.extrapolateOrHold());
    EXPECT_EQ(a.extrapolationSteps, -1);
    // Asking again after the end changes nothing: -1 is not taken for steps that are left.
    EXPECT_FALSE(a.extrapolateOrHold());
}

TEST_F(LiveAircraftTest, HowManyDeadReckoningSteps) {
    // The radius is a global that other tests read too; it is put back at the end.
    const double radius = g_trafficRadiusNm.load();
    g_trafficRadiusNm = 20.0;
    struct Case {
        const char* name;
        const char* type;
        bool airborne;
        // An unknown position is given to the engine as latitude and longitude 0, and the radius
        // then does not limit the steps.
        std::optional<GeoPosition> user;  // none: the user position is not known yet
        bool autoRangeTen;
        bool lightOn;
        std::int32_t expected;
    };
    // With a radius of 20 nm, 19.4 nm still gets its steps and 19.6 nm does not: extrapolation
    // ends a little inside the radius.
    const GeoPosition nearUser = gf_ahead(kHere, 0.0, 19.4);
    const GeoPosition edgeUser = gf_ahead(kHere, 0.0, 19.6);
    // A departure on the ground gets 10 steps and an airborne aircraft 8. For the latter, the
    // automatic range, the distance to the user or a hidden light aircraft reduces the count to 0.
    for (const Case& c : {Case{"groundDeparture", "A320", false, std::nullopt, false, true, 10},
                          Case{"airUserUnknown", "A320", true, std::nullopt, false, true, 8},
                          Case{"airAutoRangeTen", "A320", true, std::nullopt, true, true, 0},
                          Case{"airInsideTheRadius", "A320", true, nearUser, false, true, 8},
                          Case{"airAtTheRadiusEdge", "A320", true, edgeUser, false, true, 0},
                          Case{"lightAircraftShown", "C172", true, std::nullopt, false, true, 8},
                          Case{"lightAircraftHidden", "C172", true, std::nullopt, false, false, 0}}) {
        g_userAircraft.lat = c.user ? c.user->latitude : 0.0;
        g_userAircraft.lon = c.user ? c.user->longitude : 0.0;
        g_autoRangeTen = c.autoRangeTen;
        LIGHT_AIRCRAFT.set(c.lightOn);
        LiveAircraft a = aircraft(c.type, {c.airborne ? gf_airSample(kHere, 5000.0, 200.0, 0.0, now())
                                                      : gf_groundSample(kHere, 80.0, now())});
        // Without this flag a ground aircraft would count as taxiing, which has other rules when
        // the reports stop.
        a.departing = !c.airborne;
        // The return value says whether a sample was added, so it has to agree with the number of
        // steps.
        EXPECT_EQ(a.extrapolateOrHold(), c.expected > 0) << c.name;
        EXPECT_EQ(a.extrapolationSteps, c.expected) << c.name;
    }
    g_autoRangeTen = false;
    g_trafficRadiusNm = radius;
}

// ---- stands
// ------------------------------------------------------------------------------------------------

TEST_F(LiveAircraftTest, ArrivesOnlyWithinTwoMetresOfItsStand) {
    RANDOM.set(false);
    g_parkAirport.set({"LSZH", "ZRH", kHere, 1400.0});
    // The distance that fails comes first, so the parking lists checked in the second pass hold
    // entries from that pass alone.
    for (const double metres : {2.1, 1.9}) {
        lf_addStand(2, kHere, 0.0);
        LiveAircraft a =
            aircraft("A320", {gf_groundSample(gf_ahead(kHere, 90.0, lf_metresToNm(metres)), 0.0, now())});
        a.phase = kPhaseToStand;
        a.standId = 2;
        a.standLat = kHere.latitude;
        a.standLon = kHere.longitude;
        a.checkArrivalAtStand();
        const bool arrived = metres < 2.0;
        // Missing the stand sends the aircraft back to taxiing; it does not go on waiting in the
        // to-stand phase.
        EXPECT_EQ(a.phase, arrived ? kPhaseParked : kPhaseTaxi) << metres;
        EXPECT_EQ(g_stands[0].occupied, arrived);
        const std::vector<EventCommand> events = takeEvents();
        if (arrived) {
            ASSERT_FALSE(a.samples.empty()) << metres;
            EXPECT_TRUE(a.samples.front().stationary);
            EXPECT_GT(a.parkedSince, 0);
            EXPECT_THAT(dataOf(events, kEngineAutoShutdown), ElementsAre(0U));
            EXPECT_THAT(dataOf(events, kThrottleSet), ElementsAre(0U));
            // The first light depends on the user's setting, so the expected list is built from
            // its current value.
            const std::int32_t nav = NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0;
            EXPECT_THAT(lightsOf(events),
                        ::testing::ElementsAreArray(gf_lightEvents({nav, 0, 0, 0, 0, 1, 1})));
            // Static twins are not looked for here. The key is queued for a later check.
            EXPECT_THAT(g_twinCheckKeys, ElementsAre(kTestKey));
            ASSERT_THAT(g_parkedLive, ::testing::SizeIs(1));
            // The pair of key and arrival slot records which live aircraft parked.
            EXPECT_EQ(g_parkedLive[0].first, kTestKey);
            EXPECT_EQ(g_parkedLive[0].second, a.arrival.slot);
            EXPECT_TRUE(logHas("B2      : SWR1     arrived at stand"));
        } else {
            // An aircraft that goes on taxiing must not have its engines shut down or its lights
            // changed.
            EXPECT_THAT(events, IsEmpty());
        }
        // Cleared so that index 0 is the new stand in the next pass.
        g_stands.clear();
    }
}

// A cargo aircraft on a stand not marked for cargo changes the stand itself: the attribute is set,
// flagged as a change, counted, and the window is told once.
TEST_F(LiveAircraftTest, CargoAircraftTeachesItsStand) {
    g_parkAirport.set({"LSZH", "ZRH", kHere, 1400.0});
    lf_addStand(3, kHere, 0.0);
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 0.0, now())});
    a.phase = kPhaseToStand;
    a.standId = 3;
    a.standLat = kHere.latitude;
    a.standLon = kHere.longitude;
    a.cargo = true;
    a.checkArrivalAtStand();
    EXPECT_TRUE(g_stands[0].cargo);
    // Kept apart from the attribute, so that a learned value can be told from one that was there
    // before.
    EXPECT_TRUE(g_stands[0].cargoChange);
    EXPECT_EQ(g_learnedChangeCount, 1);
    EXPECT_EQ(g_mainWindow.standUpdates.load(), 1);
    EXPECT_TRUE(logHas("===> LSZH stand: B3, cargo attribute set to true, " + a.lineText() + " parked here"));
    // A cargo aircraft on a stand not known as a cargo stand is no evidence for the passenger parking.
    EXPECT_THAT(g_parkedLive, IsEmpty());
}

// Two samples replace whatever was to follow: one that brings the aircraft to the stand and one
// that makes it halt there.
TEST_F(LiveAircraftTest, StopSamplesBringTheAircraftOntoTheStand) {
    const GeoPosition stand = gf_ahead(kHere, 0.0, lf_metresToNm(30.0));
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 3.0, now())});
    a.extrapolationSteps = 4;
    // Start values that differ from the expected ones, so that the checks at the end prove they
    // were changed.
    a.maxAdvanceTicks = a.maxDelayTicks = 1200;
    a.addStopSample(stand, 45.0 * kDeg);
    ASSERT_EQ(a.samples.size(), 3U);
    const PositionSample& moving = a.samples[1];
    const PositionSample& halt = a.samples[2];
    // The arrival time is not given but follows from the distance at slow ground speed, cut to
    // whole ticks.
    const std::int32_t ticks = static_cast<std::int32_t>(lf_travelTicks(lf_metresToNm(30.0), a.slowGroundKt));
    // The front sample is raised from 3 kt to the slow speed too. Otherwise the time computed for
    // the way would not fit the speed driven.
    EXPECT_EQ(a.samples[0].groundSpeed, a.slowGroundKt);
    EXPECT_EQ(lf_positionOf(moving), stand);
    EXPECT_FALSE(moving.stationary);
    EXPECT_EQ(moving.groundSpeed, a.slowGroundKt);
    // The heading is passed in radians, but a sample's track is in degrees.
    EXPECT_DOUBLE_EQ(moving.track, 45.0);
    EXPECT_EQ(moving.dueTick - now(), ticks);
    EXPECT_TRUE(halt.stationary);
    EXPECT_EQ(halt.groundSpeed, 0.0);
    // Half a second separates reaching the stand from the halt, so the two samples do not fall due
    // together.
    EXPECT_EQ(halt.dueTick - moving.dueTick, 50);
    EXPECT_DOUBLE_EQ(a.segmentCourse, 45.0 * kDeg);
    // The way is now known to its end, so the dead reckoning steps left over are cancelled.
    EXPECT_EQ(a.extrapolationSteps, 0);
    EXPECT_EQ(a.maxAdvanceTicks, 3000);

    // Already there: both samples stand still, the first at least a second later.
    LiveAircraft there = aircraft("A320", {gf_groundSample(stand, 0.0, now())});
    there.addStopSample(stand, 0.0);
    EXPECT_TRUE(there.samples[1].stationary);
    // No distance gives a travel time of 0. The minimum of 100 ticks keeps the new sample from
    // being due at the same moment as the front one.
    EXPECT_EQ(there.samples[1].dueTick - now(), 100);
}

struct ClaimCase {
    std::string name;
    LivePhase previousPhase;
    bool towed;
    double nextKt;
    double haltAheadM;  // of the current position
    // Measured to the east of the halt, across the direction of taxi.
    double standFromHaltM;
    // The wide claim needs both: the landing was seen live, and the reports have since stopped.
    bool extrapolatingAfterLiveLanding;
    bool claims;
};

class StandClaimAtAHalt : public LiveAircraftTest, public ::testing::WithParamInterface<ClaimCase> {};

// Planning looks ahead to a halt in the queue. If it is close, slow enough and near a free stand,
// the aircraft is redirected to that stand.
TEST_P(StandClaimAtAHalt, WhenTheTaxiEndsNearAFreeStand) {
    const ClaimCase& c = GetParam();
    g_parkAirportLoaded = true;
    const GeoPosition halt = gf_ahead(kHere, 0.0, lf_metresToNm(c.haltAheadM));
    lf_addStand(5, gf_ahead(halt, 90.0, lf_metresToNm(c.standFromHaltM)), 0.0);
    PositionSample last = gf_groundSample(halt, 0.0, now() + 2000);
    // The stationary flag is what makes this the end of the taxi rather than just another slow
    // sample.
    last.stationary = true;
    LiveAircraft a = aircraft(
        "A320",
        {gf_groundSample(kHere, 3.0, now()),
         gf_groundSample(gf_ahead(kHere, 0.0, lf_metresToNm(c.haltAheadM / 2.0)), c.nextKt, now() + 1000),
         last});
    a.previousPhase = c.previousPhase;
    a.towed = c.towed;
    if (c.extrapolatingAfterLiveLanding) {
        a.extrapolationSteps = 3;
        a.landedLive = true;
    }
    a.planGroundSegment();
    EXPECT_EQ(a.phase == kPhaseToStand, c.claims);
    EXPECT_EQ(a.standId, c.claims ? 5 : 0);
    if (c.claims) {
        // The two reported samples behind the front are gone; the aircraft no longer follows the
        // reported way to the halt.
        ASSERT_EQ(a.samples.size(), 3U);  // the front and the two stop samples
        // The halt is put exactly on the stand, not at the reported position, which may be 10 or
        // 30 m off.
        EXPECT_EQ(lf_positionOf(a.samples[2]), GeoPosition(g_stands[0].lat, g_stands[0].lon));
    }
}

// The first row is the base and claims. Coming from its own stand it does not, unless towed. 6 kt,
// a halt 36 m ahead or a stand 30 m from it each prevent the claim, and the last row accepts those
// same 30 m because the claim is wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandClaimAtAHalt,
    ::testing::Values(
        ClaimCase{"afterLanding", kPhaseAirborne, false, 3.0, 20.0, 10.0, false, true},
        ClaimCase{"fromItsOwnStand", kPhaseParked, false, 3.0, 20.0, 10.0, false, false},
        ClaimCase{"towedFromItsStand", kPhaseParked, true, 3.0, 20.0, 10.0, false, true},
        ClaimCase{"stillTooFast", kPhaseAirborne, false, 6.0, 20.0, 10.0, false, false},
        ClaimCase{"haltTooFarAhead", kPhaseAirborne, false, 3.0, 36.0, 10.0, false, false},
        ClaimCase{"standTooFarForANarrowClaim", kPhaseAirborne, false, 3.0, 20.0, 30.0, false, false},
        ClaimCase{"wideClaimAfterALiveLanding", kPhaseAirborne, false, 3.0, 20.0, 30.0, true, true}),
    CaseName{});

// Planning a turn and claiming a stand happen in the same call. The turn of 40 degrees would get a
// curve, and the halt behind it lies within reach of a stand, so the claim has to undo what the
// turn set up.
TEST_F(LiveAircraftTest, ClaimDropsACurvePlannedOverTheOldQueue) {
    g_parkAirportLoaded = true;
    const GeoPosition corner = gf_ahead(kHere, 0.0, lf_metresToNm(12.0));
    const GeoPosition turned = gf_ahead(corner, 40.0, lf_metresToNm(12.0));
    lf_addStand(6, gf_ahead(turned, 90.0, lf_metresToNm(5.0)), 0.0);
    PositionSample halt = gf_groundSample(turned, 0.0, now() + 3000);
    halt.stationary = true;
    LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, 3.0, now()), gf_groundSample(corner, 3.0, now() + 1000),
                          gf_groundSample(turned, 3.0, now() + 2000), halt});
    a.heading = 0.0;
    a.previousPhase = kPhaseAirborne;
    a.planGroundSegment();
    // If the claim did not happen, the checks that follow would say nothing about the curve.
    ASSERT_EQ(a.phase, kPhaseToStand);
    // The curve led to the turned sample, which the stop samples replaced: it goes straight to the stand.
    EXPECT_FALSE(a.hasCurve());
    // At least the front and one stop sample must be there before the second is read.
    ASSERT_GE(a.samples.size(), 2U);
    EXPECT_EQ(lf_positionOf(a.samples[1]), GeoPosition(g_stands[0].lat, g_stands[0].lon));
}

TEST_F(LiveAircraftTest, StaticAircraftMakeWayForALiveOneThatParks) {
    const Stand& wanted = lf_addStand(1, kHere, 0.0);
    lf_addStand(2, gf_ahead(kHere, 90.0, lf_metresToNm(30.0)), 0.0);
    lf_addStand(3, gf_ahead(kHere, 270.0, lf_metresToNm(300.0)), 0.0);
    // Both are listed as neighbours, so the list alone does not decide. The distance between the
    // stands must be checked as well.
    g_stands[0].neighbours = {2, 3};
    const auto addStatic = [](std::int32_t standNumber, std::string callsign, std::int32_t state) {
        AircraftIdentity identity;
        identity.type = "A320";
        identity.callsign = std::move(callsign);
        identity.registration = "HB-S" + std::to_string(standNumber);
        StaticAircraft s(AircraftSpec(std::move(identity)), standNumber, 0.0, 0.0, 0.0, false);
        s.key = static_cast<AircraftKey>(standNumber);
        s.state = state;
        // 500 plus the stand number, so an id in the removal queue names its stand.
        s.objectId = 500U + static_cast<std::uint32_t>(standNumber);
        g_staticAircraft.push_back(std::move(s));
    };
    addStatic(1, "EZY1*", 2);
    addStatic(2, "EZY2*", 2);
    addStatic(3, "EZY3*", 2);
    LiveAircraft live = aircraft("A320", {gf_groundSample(kHere, 0.0, now())});
    // Clears the stand itself first and then its neighbours, which gives the order 501, 502 in the
    // queue.
    live.makeWayAtStand(g_stands[0]);
    (void)wanted;
    EXPECT_EQ(g_staticAircraft[0].state, 4);
    EXPECT_EQ(g_staticAircraft[1].state, 4);  // 30 m away: the wings would overlap
    EXPECT_EQ(g_staticAircraft[2].state, 2);  // 300 m away
    EXPECT_THAT(g_removalQueue, ElementsAre(501U, 502U));
    EXPECT_TRUE(logHas("B1      : EZY1*    HB-S1 makes way for SWR1 HB-JLA"));
    EXPECT_TRUE(logHas("B2      : EZY2*    removed by SWR1 parking at adjacent stand B1"));

    // One whose creation is still queued is taken off the queue; one already sent is removed when created.
    g_staticAircraft.clear();
    g_removalQueue.clear();
    addStatic(1, "EZY4*", 1);
    CreateRequest request;
    request.callsign = "EZY4*";
    request.key = 1;
    // The request carries the same key and callsign as the static aircraft. Both the request and
    // the aircraft then disappear at once.
    g_staticCreateQueue.push_back(request);
    live.makeWayAtStand(g_stands[0]);
    EXPECT_THAT(g_staticAircraft, IsEmpty());
    EXPECT_THAT(g_staticCreateQueue, IsEmpty());
    // No request is queued this time, which means it has already been sent. The entry has to stay
    // until the object exists.
    addStatic(1, "EZY5*", 1);
    live.makeWayAtStand(g_stands[0]);
    ASSERT_THAT(g_staticAircraft, ::testing::SizeIs(1));
    EXPECT_TRUE(g_staticAircraft[0].removeWhenCreated);
    // The helper gave this entry an object id, yet nothing is queued: the state decides, not the
    // id.
    EXPECT_THAT(g_removalQueue, IsEmpty());
}

}  // namespace
}  // namespace orv::test
