// The live record, its estimates, the timing of segments, the per-tick integrator and the air movement,
// one rule at a time on a single aircraft.
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/settings.h"
#include "support/case_name.h"
#include "traffic/live_fixture.h"
#include "traffic/udp_readers.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The record holds heading, bank, pitch and their per-tick rates in radians, while the cases are
// written in degrees, so angles pass through this factor on the way in and in the expectations.
// Rates count ticks of 1/6000 minute: knots become nautical miles per tick by dividing by 360000,
// feet per minute become feet per tick by dividing by 6000.
constexpr double kDeg = kDegreesToRadians;

// ---- the record and its estimates ---------------------------------------------------------------------

TEST_F(LiveAircraftTest, NewRecordIsUnplacedWithNothingSent) {
    AircraftIdentity identity;
    identity.type = "A320";
    const PositionSample first = gf_groundSample(kHere, 0.0, 123);
    const LiveAircraft a(first, AircraftSpec(std::move(identity)), 1.7e9);
    EXPECT_EQ(a.phase, kPhaseNew);
    EXPECT_EQ(a.previousPhase, kPhaseNew);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(a.throttleIndex, 5);
    EXPECT_EQ(a.flapsIndex, 4);
    // Tests that leave agl alone run at this height, which is above the 2050 ft approach limit of
    // a Large, so the approach configuration does not start by height unless a test lowers it.
    EXPECT_EQ(a.agl, 2500.0);
    // Both windows start at the value that relaxTimingWindows later brings them back to. The
    // approach widens the delay window, so a fresh record has the tightest setting used here.
    EXPECT_EQ(a.maxAdvanceTicks, 1000);
    EXPECT_EQ(a.maxDelayTicks, 1000);
    // One is the resting value: onTookOff loads the rotation length here, integrateTick counts it
    // down, and the climb-out starts from one again.
    EXPECT_EQ(a.takeOffTicks, 1);
    EXPECT_FALSE(a.hasCurve());
    // A curve that has not been built carries NaN in its control point, so using it by mistake
    // yields NaN positions instead of a plausible place.
    EXPECT_TRUE(std::isnan(a.curve.controlEast));
    EXPECT_EQ(a.lastReportTime, 1.7e9);
    ASSERT_EQ(a.samples.size(), 1U);
    EXPECT_EQ(a.samples.front().dueTick, 123);

    // The record under test is const, so the phase changes are tried on a copy.
    LiveAircraft b = a;
    b.setPhase(kPhaseTaxi);
    // If a repeated phase were stored again, previousPhase would become kPhaseTaxi as well and the
    // phase the aircraft came from would be lost.
    b.setPhase(kPhaseTaxi);  // the phase already held changes nothing
    EXPECT_EQ(b.phase, kPhaseTaxi);
    EXPECT_EQ(b.previousPhase, kPhaseNew);
    b.setPhase(kPhaseToStand);
    EXPECT_EQ(b.previousPhase, kPhaseTaxi);
}

// Two ground samples, apartNm apart, give one segment; expectedKt is the speed the segment is
// flown at.
struct SpeedCase {
    std::string name;
    double frontKt;
    double nextKt;
    double apartNm;
    // Ticks from the front sample's due tick to the next one's. It may be negative, because
    // reports can leave the dues out of order.
    std::int32_t dueGap;
    double expectedKt;
};

// Deriving from the fixture and the parameter interface gives each case its own fresh fixture
// along with the aircraft helpers.
class SegmentSpeed : public LiveAircraftTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SegmentSpeed, IsFiniteAndAtLeastOneKnot) {
    const SpeedCase& c = GetParam();
    const LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, c.frontKt, 1000),
                          gf_groundSample(gf_ahead(kHere, 90.0, c.apartNm), c.nextKt, 1000 + c.dueGap)});
    // The tolerance is relative, one part in 1e9, because the distance comes back out of spherical
    // geometry and the expected speeds run from 1 to 1440 kt.
    EXPECT_NEAR(a.segmentSpeedKt(), c.expectedKt, c.expectedKt * 1e-9);
}

// When both samples report zero, the speed comes from distance over time: 0.1 nm in 3600 ticks is
// 0.1 * 360000 / 3600 = 10 kt. A gap of 10 or -100 ticks counts as 25, which gives 1440 kt and
// avoids a division by zero or a negative speed. Otherwise the mean of the two reports is used, 15
// kt for 10 and 20. Results under 1 kt are raised to 1, such as the mean of -5 and 3, so that a
// travel time can be computed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentSpeed,
    ::testing::Values(SpeedCase{"bothStoppedOverAtLeast25Ticks", 0.0, 0.0, 0.1, 10, 0.1 * 360000.0 / 25.0},
                      SpeedCase{"bothStoppedOverTheirGap", 0.0, 0.0, 0.1, 3600, 10.0},
                      SpeedCase{"bothStoppedDuesOutOfOrder", 0.0, 0.0, 0.1, -100, 0.1 * 360000.0 / 25.0},
                      SpeedCase{"bothStoppedSlowerThanOneKnot", 0.0, 0.0, 0.001, 3600, 1.0},
                      SpeedCase{"bothStoppedAtOnePlace", 0.0, 0.0, 0.0, 3600, 1.0},
                      SpeedCase{"meanOfTheTwo", 10.0, 20.0, 0.1, 100, 15.0},
                      SpeedCase{"meanBelowOneKnot", 0.0, 0.5, 0.1, 100, 1.0},
                      SpeedCase{"negativeReportedSpeed", -5.0, 3.0, 0.1, 100, 1.0}),
    CaseName{});

// The two reported vertical speeds, the height above ground and the pressure go in; expectedFpm is
// negative because it is a descent.
struct DescentCase {
    std::string name;
    double agl;
    std::int32_t qnh;
    double frontFpm;
    double nextFpm;
    double expectedFpm;
};

class ApproachDescentRate : public LiveAircraftTest, public ::testing::WithParamInterface<DescentCase> {};

TEST_P(ApproachDescentRate, FollowsTheDataButDescendsAtLeast601) {
    const DescentCase& c = GetParam();
    LiveAircraft a =
        aircraft("A320", {gf_airSample(kHere, 3000.0, 140.0, c.frontFpm, 1000),
                          gf_airSample(gf_ahead(kHere, 90.0, 1.0), 2500.0, 140.0, c.nextFpm, 2000)});
    a.agl = c.agl;
    // The pressure is a global read by approachDescentRate, so it has to be set before the call.
    g_qnh = c.qnh;
    EXPECT_DOUBLE_EQ(a.approachDescentRate(), c.expectedFpm);
}

// The base is the mean of the two vertical speeds, shifted by 6 ft/min for each hPa away from
// 1013: 1000 hPa turns -900 into -900 + 78 = -822, and 1020 hPa into -900 - 42 = -942. A result
// shallower than -601 becomes -601, as the mean of -500 does. At 100 ft above ground or lower the
// data no longer counts and the rate is -600; 100.5 ft still follows the general rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApproachDescentRate,
    ::testing::Values(DescentCase{"shallowIsCapped", 500.0, 1013, -400.0, -600.0, -601.0},
                      DescentCase{"steepKeepsTheMean", 500.0, 1013, -800.0, -1000.0, -900.0},
                      DescentCase{"lowPressureShallows", 500.0, 1000, -800.0, -1000.0, -822.0},
                      DescentCase{"highPressureSteepens", 500.0, 1020, -800.0, -1000.0, -942.0},
                      DescentCase{"atOneHundredFeet", 100.0, 1013, -800.0, -1000.0, -600.0},
                      DescentCase{"justAbove", 100.5, 1013, -400.0, -600.0, -601.0}),
    CaseName{});

TEST_F(LiveAircraftTest, QueueEstimates) {
    const GeoPosition next = gf_ahead(kHere, 90.0, 0.1);
    LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, 140.0, 1000), gf_groundSample(next, 139.9, 1100)});
    // The turn is measured toward the segment after the next one, which takes a third sample.
    // Without it the answer is zero, not an error.
    EXPECT_EQ(a.turnToFollowingSegment(), 0.0);  // two samples
    EXPECT_FALSE(a.allLaterAirborne());
    EXPECT_FALSE(a.laterSamplesAtRotationSpeed());  // 139.9 kt below the 140 kt of a Large
    // Reaching the rotation speed exactly is enough: the comparison includes 140 kt.
    a.samples[1].groundSpeed = 140.0;
    EXPECT_TRUE(a.laterSamplesAtRotationSpeed());

    a.samples.push_back(gf_groundSample(gf_ahead(next, 0.0, 0.1), 140.0, 1200));
    a.heading = 90.0 * kDeg;
    // The turn runs from the aircraft's heading, 90 degrees, to the course between the second and
    // third sample, due north. Left turns are negative.
    EXPECT_NEAR(a.turnToFollowingSegment(), -90.0 * kDeg, 0.01 * kDeg);
    a.heading = 350.0 * kDeg;
    a.samples[2] = gf_groundSample(gf_ahead(next, 10.0, 0.1), 140.0, 1200);
    // From 350 to 10 degrees is 20 degrees to the right across north; a plain subtraction would
    // give -340.
    EXPECT_NEAR(a.turnToFollowingSegment(), 20.0 * kDeg, 0.01 * kDeg);

    a.samples.resize(1);
    // With no later sample the condition holds vacuously, so callers cannot take a true result as
    // proof that an airborne sample follows.
    EXPECT_TRUE(a.allLaterAirborne());  // only the front
    EXPECT_THROW(gf_rotationSpeedKt(6), std::out_of_range);
}

// ---- timing -----------------------------------------------------------------------------------------------

struct WindowCase {
    // The front sample is due now, and both wanted and expectedIn count from now like reportedIn.
    // The default windows of 1000 ticks each way apply.
    std::string name;
    std::int32_t reportedIn;  // ticks from now
    std::int64_t wanted;
    bool extrapolating;
    std::int32_t expectedIn;
};

class DueWindow : public LiveAircraftTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(DueWindow, KeepsTheRetimedSampleNearItsReport) {
    const WindowCase& c = GetParam();
    LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, 10.0, now()),
                          gf_groundSample(gf_ahead(kHere, 0.0, 0.1), 10.0, now() + c.reportedIn)});
    // A nonzero step count marks the queue as extrapolated; its value beyond that does not matter
    // to these cases.
    a.extrapolationSteps = c.extrapolating ? 3 : 0;
    a.setNextDue(c.wanted);
    EXPECT_EQ(a.samples[1].dueTick - now(), c.expectedIn);
}

// The due tick may move at most 1000 ticks either side of the report: 2000 wanted against a report
// at 500 stops at 1500, and 25 against 2000 stops at 1000. For a report at -5000 the upper limit
// would be -4000, in the past, so the result is raised to now. An extrapolated sample has no real
// report to stay near, so 5000 is taken as asked.
INSTANTIATE_TEST_SUITE_P(Cases, DueWindow,
                         ::testing::Values(WindowCase{"within", 500, 700, false, 700},
                                           WindowCase{"lateIsCapped", 500, 2000, false, 1500},
                                           WindowCase{"earlyIsHeld", 2000, 25, false, 1000},
                                           WindowCase{"neverBeforeNow", -5000, 25, false, 0},
                                           WindowCase{"extrapolatingIsFree", 500, 5000, true, 5000}),
                         CaseName{});

TEST_F(LiveAircraftTest, TickCountsAreClampedAndDueTicksCountOnPastThirtyTwoBits) {
    // A zero speed, a NaN or an infinite distance must end in the largest computed count, because
    // converting such a double to an integer is undefined.
    EXPECT_EQ(lf_travelTicks(1.0, 0.0), kMaxComputedTicks);
    EXPECT_EQ(lf_travelTicks(1.0, std::numeric_limits<double>::quiet_NaN()), kMaxComputedTicks);
    EXPECT_EQ(lf_travelTicks(std::numeric_limits<double>::infinity(), 100.0), kMaxComputedTicks);
    EXPECT_EQ(lf_travelTicks(10000.0, 1.0), kMaxComputedTicks);  // 3.6e9 ticks
    // One mile at 144000 kt takes exactly 2.5 ticks, which rounds to 3; rounding to even would
    // give 2.
    EXPECT_EQ(lf_travelTicks(1.0, 360000.0 / 2.5), 3);           // halves away from zero
    EXPECT_EQ(lf_roundTicks(-5.0), 0);

    // After some 248 days the ticks pass the 32-bit range: due ticks go on counting, neither wrapping nor
    // stopping.
    const std::int64_t saved = g_tick.exchange(std::int64_t{std::numeric_limits<std::int32_t>::max()} - 1000);
    // The clock now stands 1000 ticks short of the 32-bit maximum, so a due tick 5000 ahead
    // already lies past it.
    const std::int64_t start = now();
    LiveAircraft far = aircraft("A320", {gf_airSample(kHere, 30000.0, 0.5, 0.0, start),
                                         gf_airSample({-47.0, -172.0}, 30000.0, 0.5, 0.0, start + 5000)});
    far.retimeAirSegment();  // 1 kt over half the world: capped at the window past the reported tick
    EXPECT_EQ(far.samples[1].dueTick, start + 5000 + far.maxDelayTicks);
    EXPECT_GT(far.samples[1].dueTick, std::numeric_limits<std::int32_t>::max());
    // While extrapolating, the window no longer limits the due tick, so the same segment now gets
    // the full clamped travel time, counted from its start.
    far.extrapolationSteps = 2;
    far.retimeAirSegment();
    EXPECT_EQ(far.samples[1].dueTick, start + kMaxComputedTicks);
    LiveAircraft parked = aircraft("A320", {gf_groundSample(kHere, 0.0, start)});
    parked.phase = kPhaseParked;
    parked.addExtrapolatedSample(1);  // a week later
    EXPECT_EQ(parked.samples.back().dueTick, start + kWeekTicks);
    // The tick counter is global, so the saved value is put back for later tests. The checks above
    // are EXPECT, which lets the test run on to this line after a failure.
    g_tick = saved;
}

// The samples are 3 ticks apart and 0.001 nm at 300 kt takes only 1.2 ticks. The 25-tick minimum
// keeps the per-tick step small, where dividing by one or two ticks would make the aircraft jump.
TEST_F(LiveAircraftTest, ShortSegmentIsFlownOver25Ticks) {
    const GeoPosition next = gf_ahead(kHere, 0.0, 0.001);
    LiveAircraft a = aircraft("A320", {gf_airSample(kHere, 5000.0, 300.0, 0.0, now()),
                                       gf_airSample(next, 5000.0, 300.0, 0.0, now() + 3)});
    a.nextSegment();
    // nextSegment drops the sample just reached, so the front is now the target of the segment
    // being flown and its due tick is the segment's end.
    ASSERT_EQ(a.samples.size(), 1U);
    EXPECT_EQ(a.samples.front().dueTick, now() + 25);
    EXPECT_NEAR(a.dLat * 25.0, next.latitude - kHere.latitude, 1e-15);
}

TEST_F(LiveAircraftTest, StopKeepsItsReportedLength) {
    // The segment began 100 ticks ago. A reported gap of 400 therefore leaves 300 ticks, while a
    // gap of 10 ended 90 ticks ago and gets the 25-tick minimum from now.
    for (const auto& [gap, expectedIn] : {std::pair{400, 300}, std::pair{10, 25}}) {
        PositionSample stop = gf_groundSample(kHere, 0.0, now() - 100 + gap);
        // The flag, not the zero speed, marks a stop. Its time is waiting time and cannot be
        // derived from distance and speed.
        stop.stationary = true;
        LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 5.0, now() - 100), stop});
        a.retimeGroundSegment();
        EXPECT_EQ(a.samples[1].dueTick - now(), expectedIn) << gap;
    }
}

// A fixed-wing aircraft cannot hover, so the stop is dropped and the onward sample becomes the
// target, leaving one in the queue. The rotorcraft flies to the stop first and keeps the onward
// sample behind it.
TEST_F(LiveAircraftTest, AircraftInTheAirSkipsStopsButRotorcraftKeepThem) {
    for (const char* type : {"A320", "EC35"}) {
        PositionSample stop = gf_airSample(gf_ahead(kHere, 0.0, 0.3), 3000.0, 0.0, 0.0, now() + 400);
        stop.stationary = true;
        const PositionSample onward =
            gf_airSample(gf_ahead(kHere, 0.0, 0.6), 3000.0, 140.0, 0.0, now() + 800);
        LiveAircraft a = aircraft(type, {gf_airSample(kHere, 3000.0, 140.0, 0.0, now()), stop, onward});
        nextPosMain(a);
        const bool rotorcraft = a.category == kCategoryRotorcraft;
        ASSERT_EQ(a.samples.size(), rotorcraft ? 2U : 1U) << type;
        EXPECT_EQ(a.samples.front().stationary, rotorcraft) << type;
    }
}

TEST_F(LiveAircraftTest, TimingWindowsRelaxTowardTheirDefault) {
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 0.0, 0)});
    // Only 50 above the default: the step of 100 must end at 1000, not at 950, while the delay
    // window takes its full step from 3000 to 2900.
    a.maxAdvanceTicks = 1050;
    a.maxDelayTicks = 3000;
    a.relaxTimingWindows();
    EXPECT_EQ(a.maxAdvanceTicks, 1000);
    EXPECT_EQ(a.maxDelayTicks, 2900);
    a.relaxTimingWindows();
    EXPECT_EQ(a.maxAdvanceTicks, 1000);
}

// ---- the integrator --------------------------------------------------------------------------------------

struct SteerCase {
    // One tick is integrated from heading zero. The course lies errorDeg to the right, or to the
    // left if negative, and expectedDeg is the heading afterwards.
    std::string name;
    LivePhase phase;
    bool turnOnSegment;
    double errorDeg;
    double rateDeg;
    double expectedDeg;
    // Whether the position changes in that tick as well as the heading.
    bool moves;
};

class Steering : public LiveAircraftTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(Steering, TurnsTowardTheCourseNeverBeyondIt) {
    const SteerCase& c = GetParam();
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 10.0, now()),
                                       gf_groundSample(gf_ahead(kHere, 0.0, 0.1), 10.0, now() + 2000)});
    a.phase = c.phase;
    a.heading = 0.0;
    // A course left of north is wrapped into 0 to 360 degrees, so -10 becomes 350 and the steering
    // has to find the short way itself.
    a.segmentCourse = lf_wrapTwoPi(c.errorDeg * kDeg);
    a.turnOnSegment = c.turnOnSegment;
    a.turnRate = c.rateDeg * kDeg;
    // A small northward step, so that a tick which moves the aircraft shows up in its latitude.
    a.dLat = 1e-6;
    a.integrateTick();
    EXPECT_NEAR(a.heading, lf_wrapTwoPi(c.expectedDeg * kDeg), 1e-12);
    EXPECT_EQ(a.lat != kHere.latitude, c.moves);
    // Once on course it stays there.
    if (c.expectedDeg == c.errorDeg) {
        a.integrateTick();
        EXPECT_NEAR(a.heading, lf_wrapTwoPi(c.expectedDeg * kDeg), 1e-12);
    }
}

// An error of up to half a degree counts as on course and the heading is left as it is. Above that
// the heading moves by the turn rate, but not past the course: a rate of 10 against an error of 3
// ends at 3, otherwise it would swing back and forth. Driving to the stand turns without the flag,
// taxiing needs turnOnSegment, and leaving the stand turns without moving forward.
INSTANTIATE_TEST_SUITE_P(
    Cases, Steering,
    ::testing::Values(
        SteerCase{"halfADegreeIsOnCourse", kPhaseToStand, false, 0.5, 0.07, 0.0, true},
        SteerCase{"toStandTurnsByTheRate", kPhaseToStand, false, 0.6, 0.07, 0.07, true},
        SteerCase{"toStandTurnsLeftAcrossNorth", kPhaseToStand, false, -10.0, 0.07, -0.07, true},
        SteerCase{"inflatedRateStopsOnCourse", kPhaseToStand, false, 3.0, 10.0, 3.0, true},
        SteerCase{"taxiUnflaggedKeepsHeading", kPhaseTaxi, false, 10.0, 0.07, 0.0, true},
        SteerCase{"taxiFlaggedTurns", kPhaseTaxi, true, 10.0, 0.07, 0.07, true},
        SteerCase{"pushBackFlaggedTurns", kPhasePushBack, true, -2.0, 0.07, -0.07, true},
        SteerCase{"leavingStandTurnsInPlace", kPhaseLeavingStand, true, 10.0, 0.07, 0.07, false}),
    CaseName{});

// The first leg runs north and the second 40 degrees to the right. Rather than stopping at the
// corner to turn, the aircraft flies both legs as one curve.
TEST_F(LiveAircraftTest, TaxiTurnFollowsItsCurve) {
    const GeoPosition corner = gf_ahead(kHere, 0.0, 0.05);
    const GeoPosition end = gf_ahead(corner, 40.0, 0.05);
    LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, 15.0, now()), gf_groundSample(corner, 15.0, now() + 1200),
                          gf_groundSample(end, 15.0, now() + 2400)});
    a.heading = 0.0;
    nextPosMain(a);
    ASSERT_TRUE(a.hasCurve());
    EXPECT_NEAR(a.curveTurnDeg, 40.0, 0.1);
    // The curve steers the heading, so the flag for turning along a straight segment has to stay
    // off.
    EXPECT_FALSE(a.turnOnSegment);
    ASSERT_EQ(a.samples.size(), 1U);  // the corner is the curve's control point
    const auto ticks = static_cast<double>(a.samples.front().dueTick - now());
    // The curve parameter runs from 0 to 1, and a step of 1/ticks brings it to the end of the
    // curve on the tick the remaining sample is due.
    EXPECT_DOUBLE_EQ(a.curveStep, 1.0 / ticks);

    double previousHeading = a.heading;
    for (std::int32_t i = 0; i < ticks; ++i) {
        a.integrateTick();
        GeoPosition onPath;
        double pathHeading = 0.0;
        // The position is recomputed from the curve at the parameter just reached and must match
        // exactly, which shows that the aircraft follows the curve itself and not summed-up
        // latitude steps.
        ASSERT_TRUE(a.curve.position(a.curveParam, onPath, pathHeading));
        EXPECT_EQ(a.lat, onPath.latitude);
        // The heading chases the tangent of the curve by at most the turn rate per tick. It can
        // lag behind a tight bend, which is why the final heading is allowed 3 degrees.
        EXPECT_LE(std::fabs(gf_angleDifference(previousHeading, a.heading)), a.turnRate + 1e-15);
        previousHeading = a.heading;
    }
    EXPECT_LT(gf_distanceNm({a.lat, a.lon}, end), kNm2m);
    EXPECT_NEAR(a.heading, 40.0 * kDeg, 3.0 * kDeg);
}

TEST_F(LiveAircraftTest, RotationLiftsTheNose) {
    LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, 150.0, now()),
                          gf_airSample(gf_ahead(kHere, 0.0, 1.0), 1500.0, 160.0, 2000.0, now() + 2000)});
    a.departing = true;
    // Positive pitch is nose down and negative is nose up, so the rotation runs from here toward a
    // negative rotationPitch.
    a.pitch = 0.7 * kDeg;
    a.onTookOff();
    EXPECT_EQ(a.phase, kPhaseTakeOff);
    EXPECT_EQ(a.takeOffTicks, a.rotationTicks);
    const double altitude = a.altitude;
    // The counter starts at rotationTicks and stops at one, so the rotation takes one tick fewer
    // than the count.
    for (std::int32_t i = 0; i < a.rotationTicks - 1; ++i) {
        a.integrateTick();
    }
    EXPECT_FALSE(a.onGround);
    EXPECT_EQ(a.takeOffTicks, 1);
    // The tolerance is one pitch step, since the last step need not land exactly on the target.
    EXPECT_NEAR(a.pitch, a.rotationPitch, std::fabs(a.dPitch) * 1.01);
    EXPECT_EQ(a.altitude, altitude);  // it climbs only once the rotation is done
}

TEST_F(LiveAircraftTest, ClimbOutRampsTheClimbAndRaisesTheGear) {
    for (const char* type : {"A320", "EC35"}) {
        LiveAircraft a = aircraft(type, {gf_airSample(kHere, 1500.0, 160.0, 2000.0, now())});
        a.phase = kPhaseTakeOff;
        a.onGround = false;
        // This is the state right after a finished rotation; with the nose already at the climb
        // pitch, only the ramp is left to run.
        a.takeOffTicks = 1;
        a.dAltitude = 1.0;
        a.pitch = a.climbPitch;
        // One foot short of the change to airborne. integrateTick does not raise agl along with
        // the altitude: the loop climbs about 180 ft and the phase still holds, so the test
        // decides when the limit is reached.
        a.agl = 799.0;
        std::vector<double> climb;
        for (int i = 0; i < 400; ++i) {
            const double before = a.altitude;
            a.integrateTick();
            climb.push_back(a.altitude - before);
        }
        // The entries sit on both sides of each step of the ramp. The first tick only starts the
        // climb, then 10, 20 and 50 percent of dAltitude are flown until calls 100, 200 and 300,
        // and all of it from call 301.
        for (const auto& [call, expected] : std::vector<std::pair<int, double>>{{1, 0.0},
                                                                                {2, 0.1},
                                                                                {100, 0.1},
                                                                                {101, 0.2},
                                                                                {200, 0.2},
                                                                                {201, 0.5},
                                                                                {300, 0.5},
                                                                                {301, 1.0},
                                                                                {400, 1.0}}) {
            EXPECT_NEAR(climb[static_cast<std::size_t>(call - 1)], expected, 1e-12)
                << type << " call " << call;
        }
        // Not below 800 ft above ground.
        EXPECT_EQ(a.phase, kPhaseTakeOff);
        a.agl = 800.0;
        a.integrateTick();
        EXPECT_EQ(a.phase, kPhaseAirborne);
        EXPECT_EQ(a.takeOffTicks, 1);
        const std::vector<EventCommand> events = takeEvents();
        const bool rotorcraft = a.category == kCategoryRotorcraft;
        // A rotorcraft gets no gear event on the change to airborne and keeps full power; the
        // others raise the gear and reduce to 70 percent of 16383.
        EXPECT_EQ(dataOf(events, kGearSet),
                  rotorcraft ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{0U})
            << type;
        EXPECT_THAT(dataOf(events, kThrottleSet), ElementsAre(rotorcraft ? 16383U : 11468U)) << type;
    }
}

// One tick is flown from the given stage and height. Expectations that repeat -0.2 ft per tick and
// -700 ft/min mean that no new stage began.
struct FlareCase {
    std::string name;
    std::int32_t stage;
    double agl;
    std::optional<double> aboveField;  // with a park airport: the height above its elevation
    bool approaching;
    std::int32_t expectedStage;
    double expectedDescent;  // per tick
    double expectedFrontFpm;
    bool idle;
};

class FlareStages : public LiveAircraftTest, public ::testing::WithParamInterface<FlareCase> {};

TEST_P(FlareStages, BeginAtTheirHeightsAboveTheStaticCg) {
    const FlareCase& c = GetParam();
    constexpr double kField = 1400.0;
    // The flare uses the height above the park airport's elevation when one is set, and agl
    // otherwise. The altitude below is built so that both agree unless a case separates them.
    if (c.aboveField) {
        g_parkAirport.set({"LSZH", "ZRH", {47.45, 8.55}, kField});
    }
    LiveAircraft a = aircraft("A320", {gf_airSample(kHere, 1500.0, 130.0, -700.0, now() + 100)});
    a.approaching = c.approaching;
    a.flareStage = c.stage;
    a.agl = c.agl;
    a.altitude = kField + c.aboveField.value_or(c.agl);
    a.dAltitude = -0.2;
    a.pitch = -2.0 * kDeg;
    a.throttleIndex = 1;
    a.integrateTick();
    EXPECT_EQ(a.flareStage, c.expectedStage);
    EXPECT_DOUBLE_EQ(a.dAltitude, c.expectedDescent);
    EXPECT_DOUBLE_EQ(a.samples.front().verticalSpeed, c.expectedFrontFpm);
    EXPECT_EQ(dataOf(takeEvents(), kThrottleSet),
              c.idle ? std::vector<std::uint32_t>{0U} : std::vector<std::uint32_t>{});
    if (c.stage == 0 && c.expectedStage == 1) {
        EXPECT_TRUE(g_flareActive);
        // The pitch moves from the present -2 to -4 degrees, spread evenly over the flare ticks.
        EXPECT_NEAR(a.dPitch, (-4.0 * kDeg + 2.0 * kDeg) / a.flareTicks, 1e-15);
    }
}

// The heights are those of the wheels plus 8 ft for the static CG, so 30, 20, 10 and 3 ft become
// 38, 28, 18 and 11, each inclusive. The descents are 600, 450, 300 and 150 ft/min divided by
// 6000, although the first stage stores -601 in the front sample. An elevation-based height of 10
// ft does not count while agl is above 400, as over a valley below the field's level.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlareStages,
    ::testing::Values(FlareCase{"firstAtThirtyFeet", 0, 38.0, std::nullopt, true, 1, -0.1, -601.0, false},
                      FlareCase{"notAboveThat", 0, 38.1, std::nullopt, true, 0, -0.2, -700.0, false},
                      FlareCase{"heightAboveTheFieldCounts", 0, 100.0, 38.0, true, 1, -0.1, -601.0, false},
                      FlareCase{"notAbove400FeetAboveGround", 0, 400.5, 10.0, true, 0, -0.2, -700.0, false},
                      FlareCase{"notWithoutApproach", 0, 20.0, std::nullopt, false, 0, -0.2, -700.0, false},
                      FlareCase{"secondAtTwentyFeet", 1, 28.0, std::nullopt, true, 2, -0.075, -450.0, false},
                      FlareCase{"secondNotAboveThat", 1, 28.1, std::nullopt, true, 1, -0.2, -700.0, false},
                      FlareCase{"thirdIdlesAtTenFeet", 2, 18.0, std::nullopt, true, 3, -0.05, -300.0, true},
                      FlareCase{"fourthAtThreeFeet", 3, 11.0, std::nullopt, true, 4, -0.025, -150.0, false},
                      FlareCase{"fourthIsTheLast", 4, 5.0, std::nullopt, true, 4, -0.2, -700.0, false}),
    CaseName{});

TEST_F(LiveAircraftTest, FlareNeverPitchesUpBeyondFourDegreesAndTheNoseComesDown) {
    LiveAircraft a = aircraft("A320", {gf_airSample(kHere, 1420.0, 130.0, -700.0, now() + 100)});
    a.approaching = true;
    a.flareStage = 1;
    a.agl = 25.0;
    // From -3.95 one step of -0.1 would pass the limit and is cut to -4. A nose already at -6 is
    // brought back to -4 in the same tick.
    for (const double startDeg : {-3.95, -6.0}) {
        a.pitch = startDeg * kDeg;
        a.dPitch = -0.1 * kDeg;
        a.integrateTick();
        EXPECT_DOUBLE_EQ(a.pitch, -4.0 * kDeg) << startDeg;
    }
    // After the touchdown the nose comes down to the static pitch and the flare ends.
    a.onGround = true;
    a.noseLowering = true;
    a.bank = 0.01;
    a.dBank = -0.001;
    a.dPitch = 0.5 * kDeg;
    // Twenty ticks of half a degree could travel 10 degrees, and the bank needs 10 ticks to reach
    // level. The surplus ticks show that both stop on their target and do not run through it.
    for (int i = 0; i < 20; ++i) {
        a.integrateTick();
    }
    EXPECT_DOUBLE_EQ(a.pitch, a.staticPitch);
    EXPECT_FALSE(a.noseLowering);
    EXPECT_EQ(a.flareStage, 0);
    EXPECT_EQ(a.bank, 0.0);
}

TEST_F(LiveAircraftTest, SegmentAcrossTheAntimeridianGoesTheShortWay) {
    // The two points are 0.02 degrees apart across the date line. A plain longitude difference
    // would be nearly -360 and send the aircraft around the world.
    const PositionSample west = gf_airSample({10.0, 179.99}, 30000.0, 450.0, 0.0, now());
    const PositionSample east = gf_airSample({10.0, -179.99}, 30000.0, 450.0, 0.0, now() + 1000);
    LiveAircraft a = aircraft("A320", {west, east});
    a.nextSegment();
    EXPECT_GT(a.dLon, 0.0);
    ASSERT_FALSE(a.samples.empty());
    const std::int64_t ticks = a.samples.front().dueTick - now();
    EXPECT_LT(std::fabs(a.dLon * static_cast<double>(ticks) - 0.02), 1e-12);
    for (std::int64_t i = 0; i < ticks; ++i) {
        a.integrateTick();
        // The longitude must be wrapped during the crossing tick, not only at the end; ASSERT
        // stops at the first value out of range.
        ASSERT_LE(std::fabs(a.lon), 180.0);
    }
    EXPECT_NEAR(a.lon, -179.99, 1e-9);

    LiveAircraft b = aircraft("A320", {west, east});
    b.insertMidpoint();
    // The midpoint lies on the meridian itself, where 180 and -180 are the same place, so the sign
    // is ignored. Averaging the raw longitudes would put it near zero.
    EXPECT_NEAR(std::fabs(b.samples[1].lon), 180.0, 1e-9);
}

// ---- air movement
// ------------------------------------------------------------------------------------------

// An airborne aircraft with the front and next sample 0.1 nm apart at 120 kt: the segment lasts 300 ticks.
LiveAircraft lf_airborne(const char* type, double frontFt, double nextFt, double frontFpm, double nextFpm) {
    PositionSample front = gf_airSample(kHere, frontFt, 120.0, frontFpm, g_tick.load());
    PositionSample next =
        gf_airSample(gf_ahead(kHere, 90.0, 0.1), nextFt, 120.0, nextFpm, g_tick.load() + 300);
    return LiveAircraftTest::aircraft(type, {front, next});
}

TEST_F(LiveAircraftTest, LightsAndPowerByHeight) {
    LiveAircraft a = lf_airborne("A320", 11000.0, 11000.0, 0.0, 0.0);
    a.samples.push_back(gf_airSample(gf_ahead(kHere, 90.0, 0.2), 9000.0, 120.0, -1000.0, now() + 600));
    a.samples.push_back(gf_airSample(gf_ahead(kHere, 90.0, 0.3), 9000.0, 120.0, -1000.0, now() + 900));
    // The height tested is that of the front sample on entry, before it is dropped. This is why
    // the second call below still counts as high although it flies toward 9000 ft.
    a.nextSegment();
    std::vector<EventCommand> events = takeEvents();
    EXPECT_THAT(lightsOf(events), ::testing::ElementsAreArray(gf_lightEvents({1, 1, 0, 0, 0, 0, 1})));
    EXPECT_THAT(dataOf(events, kThrottleSet), ElementsAre(11468U));
    EXPECT_THAT(dataOf(events, kGearSet), ElementsAre(0U));
    EXPECT_THAT(dataOf(events, kFlapsSet), ElementsAre(0U));
    // Moves the clock to the end of the 300-tick segment, so that the next call starts on time.
    g_tick.fetch_add(300);
    a.nextSegment();  // still at or above 10000 ft at the front: nothing again
    EXPECT_THAT(takeEvents(), IsEmpty());
    g_tick.fetch_add(300);
    a.nextSegment();  // below: every light once, then the climb and cruise configuration
    events = takeEvents();
    const auto lights = lightsOf(events);
    // This has to be an ASSERT, because the slice below would read past the end of a shorter list.
    ASSERT_GE(lights.size(), 7U);
    EXPECT_THAT(std::vector(lights.begin(), lights.begin() + 7),
                ::testing::ElementsAreArray(gf_lightEvents({1, 1, 1, 1, 1, 1, 1})));
    EXPECT_THAT(dataOf(events, kCabinLightsSet), ElementsAre(1U, 1U));  // the set, then the cruise's cabin
}

// The height, the distance to the park airport and a vertical speed used for both samples go in;
// approaching and cleanedUp are the flags expected after one segment.
struct ApproachCase {
    std::string name;
    const char* type;
    double fromParkNm;
    double agl;
    double frontFpm;
    bool approaching;
    bool cleanedUp;
    bool departing = false;  // take-off power was set: the wider delay window
};

class ApproachConfiguration : public LiveAircraftTest, public ::testing::WithParamInterface<ApproachCase> {};

TEST_P(ApproachConfiguration, ByHeightDistanceAndVerticalSpeed) {
    const ApproachCase& c = GetParam();
    g_parkAirport.set({"LSZH", "ZRH", gf_ahead(kHere, 90.0, c.fromParkNm), 0.0});
    LiveAircraft a = lf_airborne(c.type, 3000.0, 2800.0, c.frontFpm, c.frontFpm);
    a.agl = c.agl;
    // The lights for low flight count as already sent, so the only cabin event left is the one of
    // the chosen configuration, checked at the end.
    a.lowLightsSet = true;
    // Any stand other than zero will do: starting the approach must release it.
    a.standId = 7;
    a.departing = c.departing;
    a.nextSegment();
    EXPECT_EQ(a.approaching, c.approaching);
    EXPECT_EQ(a.cleanedUp, c.cleanedUp);
    const std::vector<EventCommand> events = takeEvents();
    if (c.approaching) {
        EXPECT_THAT(dataOf(events, kThrottleSet),
                    ElementsAre(a.category == kCategoryRotorcraft ? 16383U : 4914U));
        EXPECT_THAT(dataOf(events, kFlapsSet), ElementsAre(16383U));
        EXPECT_THAT(dataOf(events, kGearSet), ElementsAre(1U));
        EXPECT_EQ(a.standId, 0);
        // The approach widens the delay window to 3000 ticks, or to 5000 for an aircraft that also
        // set take-off power. relaxTimingWindows works on this same value.
        EXPECT_EQ(a.maxDelayTicks, c.departing ? 5000 : 3000);
        EXPECT_THAT(g_twinCheckKeys, ElementsAre(kTestKey));
    } else if (c.cleanedUp) {
        EXPECT_THAT(dataOf(events, kThrottleSet), ElementsAre(16383U));
        EXPECT_THAT(dataOf(events, kGearSet), ElementsAre(0U));
    } else {
        EXPECT_THAT(dataOf(events, kFlapsSet), ::testing::Not(::testing::Contains(16383U)));
    }
    // The cabin light follows the height alone. The Large at 12 nm and 2000 ft is too far out to
    // approach, yet its cabin light is already off.
    const bool approachHeight = c.agl <= (a.category >= 1 && a.category <= 3 ? 2050.0 : 625.0);
    EXPECT_THAT(dataOf(events, kCabinLightsSet), ElementsAre(approachHeight ? 0U : 1U));
}

// The height limits are inclusive: 2050 ft for categories 1 to 3 and 625 ft for the others, with
// one foot more as the counter-case. Low height is not enough: the airport must be near and the
// descent steep enough, which -249 ft/min is not. Climbing at 700 ft/min at the same low height
// retracts gear and flaps for the climb instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApproachConfiguration,
    ::testing::Values(ApproachCase{"largeInside10nm", "A320", 9.9, 2000.0, -800.0, true, false},
                      ApproachCase{"departedInside10nm", "A320", 9.9, 2000.0, -800.0, true, false, true},
                      ApproachCase{"largeAt12nmKeepsCruise", "A320", 12.0, 2000.0, -800.0, false, false},
                      ApproachCase{"largeAt2050ft", "A320", 5.0, 2050.0, -800.0, true, false},
                      ApproachCase{"largeAbove2050ft", "A320", 5.0, 2051.0, -800.0, false, false},
                      ApproachCase{"lightAt625ft", "C172", 5.0, 625.0, -800.0, true, false},
                      ApproachCase{"lightAbove625ft", "C172", 5.0, 626.0, -800.0, false, false},
                      ApproachCase{"notDescendingEnough", "A320", 5.0, 1500.0, -249.0, false, false},
                      ApproachCase{"climbingOutCleansUp", "A320", 5.0, 1000.0, 700.0, false, true}),
    CaseName{});

TEST_F(LiveAircraftTest, NearTheGroundAClimbIsAtLeast1200FeetAMinute) {
    struct Case {
        double agl;
        double climbFt;  // over the 300 ticks of the segment
        double expected;
    };
    // 1200 ft/min is 0.2 ft per tick. At 900 ft, 15 ft over 300 ticks would be 0.05 and is raised
    // to 0.2, while 300 ft would be 1.0 and is held to the climb limit of 0.6. Descent and level
    // flight are left alone, and at 1001 ft the 0.05 stands.
    for (const Case& c : {Case{900.0, 15.0, 0.2}, Case{900.0, 300.0, 0.6}, Case{900.0, -60.0, -0.2},
                          Case{900.0, 0.0, 0.0}, Case{1001.0, 15.0, 0.05}}) {
        LiveAircraft a = lf_airborne("A320", 2000.0, 2000.0 + c.climbFt, 0.0, 0.0);
        a.agl = c.agl;
        a.nextSegment();
        EXPECT_NEAR(a.dAltitude, c.expected, 1e-12) << c.agl << " " << c.climbFt;
    }
}

TEST_F(LiveAircraftTest, LandingSegmentDescentByPressureAndPark) {
    // High pressure, no park airport: the approach descent rate.
    g_qnh = 1020;
    LiveAircraft a = lf_airborne("A320", 1000.0, 0.0, -1500.0, -500.0);
    // An airborne front followed by a ground sample makes this the landing segment.
    a.samples[1].airborne = false;
    a.nextSegment();
    ASSERT_FALSE(a.samples.empty());
    // The mean of -1500 and -500 is -1000, and 7 hPa above 1013 adds 42 ft/min. The result
    // replaces the reported value in the new front sample and, divided by 6000, gives the step per
    // tick.
    EXPECT_DOUBLE_EQ(a.samples.front().verticalSpeed, -1042.0);
    EXPECT_DOUBLE_EQ(a.dAltitude, -1042.0 / 6000.0);
    EXPECT_THAT(dataOf(takeEvents(), kGearSet), ::testing::Contains(1U));

    // Standard pressure and a park airport at 50 ft: down to its elevation by the next sample.
    g_qnh = 1013;
    g_parkAirport.set({"LSZH", "ZRH", kHere, 50.0});
    LiveAircraft b = lf_airborne("A320", 1000.0, 0.0, -1500.0, -500.0);
    b.samples[1].airborne = false;
    b.nextSegment();
    // The aim is the park airport's 50 ft, not the 0 ft reported by the ground sample: 950 ft in
    // 300 ticks.
    EXPECT_DOUBLE_EQ(b.dAltitude, (50.0 - 1000.0) / 300.0);
}

TEST_F(LiveAircraftTest, FinalDescentAboveGroundSamples) {
    // Builds an aircraft that is still flying at 1450 ft while its front and next samples already
    // say ground; the samples passed in decide what the data does afterwards.
    const auto above = [&](std::vector<PositionSample> later) {
        PositionSample front = gf_groundSample(kHere, 130.0, now());
        PositionSample next = gf_groundSample(gf_ahead(kHere, 90.0, 0.1), 130.0, now() + 300);
        std::vector<PositionSample> all{front, next};
        all.insert(all.end(), later.begin(), later.end());
        LiveAircraft a = aircraft("A320", all);
        a.onGround = false;
        a.phase = kPhaseAirborne;
        a.altitude = 1450.0;
        a.dAltitude = -0.3;
        return a;
    };
    // Approaching: down at the approach descent rate.
    LiveAircraft approaching = above({});
    approaching.approaching = true;
    approaching.nextSegment();
    // The ground samples report no descent, so the mean is zero and the minimum of 601 ft/min
    // applies.
    EXPECT_DOUBLE_EQ(approaching.dAltitude, -601.0 / 6000.0);

    // The data climbs again with an airborne sample: it becomes the target, flown toward directly.
    const PositionSample airborne =
        gf_airSample(gf_ahead(kHere, 90.0, 0.3), 1800.0, 140.0, 1500.0, now() + 900);
    const PositionSample beyond =
        gf_airSample(gf_ahead(kHere, 90.0, 0.6), 2300.0, 140.0, 1500.0, now() + 1800);
    LiveAircraft goAround = above({airborne, beyond});
    goAround.nextSegment();
    // Both the ground sample and the front are dropped. Flying to the ground sample first would
    // bring the aircraft down before the climb.
    ASSERT_EQ(goAround.samples.size(), 2U);
    EXPECT_EQ(goAround.samples.front().lat, airborne.lat);
    const auto ticks = static_cast<double>(goAround.samples.front().dueTick - now());
    // The step is measured from where the aircraft is now, so the path is straight from there to
    // the airborne sample.
    EXPECT_NEAR(goAround.dLon * ticks, airborne.lon - kHere.longitude, 1e-12);
    // The 350 ft are spread over the segment but limited by the aircraft's climb rate, so it may
    // arrive below the sample's altitude.
    EXPECT_NEAR(goAround.dAltitude, std::min((1800.0 - 1450.0) / ticks, goAround.maxClimbPerTick), 1e-12);

    // Climbing data without an airborne sample: at least 601 ft/min up.
    PositionSample climbing = gf_groundSample(gf_ahead(kHere, 90.0, 0.2), 135.0, now() + 600);
    climbing.verticalSpeed = 500.0;
    LiveAircraft noAirborne = above({climbing});
    noAirborne.nextSegment();
    EXPECT_DOUBLE_EQ(noAirborne.dAltitude, 601.0 / 6000.0);

    // Level data: the descent goes on as it was.
    LiveAircraft level = above({gf_groundSample(gf_ahead(kHere, 90.0, 0.2), 120.0, now() + 600)});
    level.nextSegment();
    EXPECT_DOUBLE_EQ(level.dAltitude, -0.3);
}

TEST_F(LiveAircraftTest, BankTargetFollowsTheTurnWithinTheCategoryLimits) {
    LiveAircraft a = aircraft("A320", {gf_airSample(kHere, 5000.0, 200.0, 0.0, now())});
    a.setBankTarget(10.0 * kDeg, 100);  // a right turn banks to the negative side, at the bank rate
    // setBankTarget changes only dBank and leaves bank to the integrator. With 100 ticks the
    // needed step would exceed the bank rate, so 0.02 degrees per tick is used.
    EXPECT_DOUBLE_EQ(a.dBank, -0.02 * kDeg);
    a.setBankTarget(60.0 * kDeg, 100000);  // at most 30 degrees for a Large
    // Over a long time the step is simply the remaining bank divided by the ticks, which makes the
    // 30-degree limit visible: 60 degrees of turn do not give more.
    EXPECT_DOUBLE_EQ(a.dBank, -30.0 * kDeg / 100000.0);
    a.bank = -30.0 * kDeg;
    // With no turn left the target is wings level, so the step reverses to take out the existing
    // bank.
    a.setBankTarget(0.0, 100000);
    EXPECT_DOUBLE_EQ(a.dBank, 30.0 * kDeg / 100000.0);
}

// Either a climb or an airborne sample ahead is enough to lift off, provided the aircraft is fast
// enough. At 42 kt it stays on the run even though the data already climbs.
TEST_F(LiveAircraftTest, TakeOffDecisionOnTheRun) {
    struct Case {
        const char* name;
        double frontKt;
        double laterFpm;
        bool laterAirborne;
        bool takesOff;
    };
    for (const Case& c :
         {Case{"climbingData", 150.0, 1500.0, true, true}, Case{"levelButAirborne", 150.0, 0.0, true, true},
          Case{"groundRollAhead", 150.0, 0.0, false, false}, Case{"tooSlow", 42.0, 1500.0, true, false}}) {
        PositionSample later = gf_airSample(gf_ahead(kHere, 90.0, 0.2), c.laterAirborne ? 1600.0 : 0.0,
                                            c.frontKt + 2.0, c.laterFpm, now() + 300);
        // The helper makes an airborne sample, so the flag is overwritten for the case that stays
        // on the ground.
        later.airborne = c.laterAirborne;
        LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, c.frontKt, now()), later});
        a.departing = true;
        a.nextSegment();
        EXPECT_EQ(a.phase == kPhaseTakeOff, c.takesOff) << c.name;
    }
}

TEST_F(LiveAircraftTest, TouchAndGoSetsFullPowerAndLeavesTheApproach) {
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 120.0, now())});
    // The aircraft is on its landing roll. onTookOff must clear these approach and roll-out flags,
    // or later segments would go on treating it as landing.
    a.rollingOut = a.approaching = a.landedLive = true;
    a.onTookOff();
    EXPECT_FALSE(a.rollingOut);
    EXPECT_FALSE(a.approaching);
    EXPECT_TRUE(a.departing);
    const std::vector<EventCommand> events = takeEvents();
    // The order matters: the events of the take-off run come first, so the final setting is the
    // one that stays in force.
    EXPECT_THAT(dataOf(events, kThrottleSet), ElementsAre(0U, 16383U));  // the run's idle, then full
    EXPECT_THAT(dataOf(events, kSpoilersSet), ElementsAre(0U, 16383U));  // the run's, then fully out
    EXPECT_THAT(dataOf(events, kFlapsSet), ElementsAre(3072U));
}

TEST_F(LiveAircraftTest, TakeOffLogLineNamesTheDestinationFromThePark) {
    g_parkAirport.set({"LSZH", "ZRH", kHere, 1400.0});
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 150.0, now())});
    a.origin = "ZRH";
    a.destination = "LHR";
    a.onTookOff();
    EXPECT_TRUE(logHas("          SWR1     took-off to LHR"));
    LiveAircraft b = aircraft("A320", {gf_groundSample(kHere, 150.0, now())});
    // A different callsign keeps this line apart from the first one in the log.
    b.callsign = "SWR2";
    // This origin is not the park airport, so the line ends without a destination.
    b.origin = "GVA";
    b.destination = "LHR";
    b.onTookOff();
    EXPECT_TRUE(logHas("          SWR2     took-off"));
}

// The route held before, the route reported, and what is held after the merge; unchanged is the
// value mergeRoute returns.
struct RouteCase {
    std::string name;
    std::string origin;
    std::string destination;
    std::string reportedOrigin;
    std::string reportedDestination;
    LivePhase phase;
    bool unchanged;
    std::string expectedOrigin;
    std::string expectedDestination;
    LivePhase expectedPhase;
};

class RouteMerge : public LiveAircraftTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteMerge, TakesWhatTheReportAdds) {
    const RouteCase& c = GetParam();
    // The merge compares the reported destination with the park airport, so its codes must be set
    // first.
    g_parkAirport.set({"LSZH", "ZRH", kHere, 1400.0});
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 10.0, now())});
    a.origin = c.origin;
    a.destination = c.destination;
    a.phase = c.phase;
    AircraftIdentity report;
    report.origin = c.reportedOrigin;
    report.destination = c.reportedDestination;
    EXPECT_EQ(a.mergeRoute(report), c.unchanged);
    EXPECT_EQ(a.origin, c.expectedOrigin);
    EXPECT_EQ(a.destination, c.expectedDestination);
    EXPECT_EQ(a.phase, c.expectedPhase);
}

// An empty field is filled, but a differing destination alone does not replace a known one. If
// both ends change, the new route is taken and an aircraft on the ground goes to taxi, unless it
// is parked. A reported LHR to ZRH against a held ZRH to LHR is the return flight to the park and
// leaves the present route in place.
INSTANTIATE_TEST_SUITE_P(Cases, RouteMerge,
                         ::testing::Values(RouteCase{"newDestinationOnly", "LSZH", "EGLL", "", "KJFK",
                                                     kPhaseAirborne, true, "LSZH", "EGLL", kPhaseAirborne},
                                           RouteCase{"fillsAnEmptyDestination", "LSZH", "", "", "EGLL",
                                                     kPhaseAirborne, false, "LSZH", "EGLL", kPhaseAirborne},
                                           RouteCase{"bothChangedOnTheGround", "LSZH", "EGLL", "LFPG", "EDDF",
                                                     kPhaseAirborne, false, "LFPG", "EDDF", kPhaseTaxi},
                                           RouteCase{"flyingBackToThePark", "ZRH", "LHR", "LHR", "ZRH",
                                                     kPhaseTaxi, true, "ZRH", "LHR", kPhaseTaxi},
                                           RouteCase{"parkedKeepsItsPhase", "LSZH", "EGLL", "LFPG", "EDDF",
                                                     kPhaseParked, false, "LFPG", "EDDF", kPhaseParked}),
                         CaseName{});

TEST_F(LiveAircraftTest, TakeRouteBeforeTheSimulator) {
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 10.0, now())});
    a.origin = "LSZH";
    AircraftIdentity report;
    report.destination = "EGLL";
    a.takeRoute(report);
    // The report has no origin, and an empty field must not erase the one already known.
    EXPECT_EQ(a.origin, "LSZH");
    EXPECT_EQ(a.destination, "EGLL");
}

}  // namespace
}  // namespace orv::test
