/*
 * Checks the great-circle functions and the curved ground path against figures worked out
 * independently or by hand. Positions are in degrees, courses in radians clockwise from north,
 * distances in nautical miles when measured and in feet when travelled. Tables cover distance,
 * destination, bearing and angle difference, and one test chains bearing and distance into the
 * destination function to show that they agree. Separate tests hold inputs where rounding pushes a
 * term past 1. The Bezier tests share one path, which some of them alter before asking for a
 * position.
 */
#include "core/geodesy.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace orv {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Latitude comes first; south and west are negative.
const GeoPosition kHeathrow{51.47, -0.4543};
const GeoPosition kKennedy{40.6413, -73.7781};
const GeoPosition kSydney{-33.9461, 151.1772};
const GeoPosition kSantiago{-33.3930, -70.7858};

// Reference figures below were computed with an independent vector method on the same sphere.
struct DistanceCase {
    const char* name;
    GeoPosition a;
    GeoPosition b;
    double nm;
    double tolerance;
};

class DistanceNm : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceNm, MatchesTheSphereInBothDirections) {
    const DistanceCase& c = GetParam();
    EXPECT_NEAR(gf_distanceNm(c.a, c.b), c.nm, c.tolerance);
    EXPECT_NEAR(gf_distanceNm(c.b, c.a), c.nm, c.tolerance);
    EXPECT_EQ(gf_distanceNm(c.a.latitude, c.a.longitude, c.b.latitude, c.b.longitude),
              gf_distanceNm(c.a, c.b));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DistanceNm,
    ::testing::Values(DistanceCase{"oneDegreeEast", {0, 0}, {0, 1}, 60.0, 1e-12},
                      DistanceCase{"oneDegreeNorth", {0, 0}, {1, 0}, 60.0, 1e-12},
                      DistanceCase{"samePoint", kHeathrow, kHeathrow, 0.0, 0.0},
                      DistanceCase{"diagonal", {0, 0}, {1, 1}, 84.85065965712684, 1e-9},
                      DistanceCase{"heathrowKennedy", kHeathrow, kKennedy, 2989.3511251743644, 1e-7},
                      DistanceCase{"acrossTheDateLine", kSydney, kSantiago, 6119.164102852953, 1e-7},
                      DistanceCase{"poleToPole", {90, 0}, {-90, 0}, 10800.0, 1e-9}),
    test::CaseName{});

TEST(DistanceNm, NearlyAntipodalPointsGiveHalfTheCircumferenceNotNan) {
    // For this pair the haversine term rounds to just above 1; the result must still be half the circle.
    const double nm =
        gf_distanceNm(11.620689719854511, -5.1993062212691257, -11.620689719854511, 174.80069377873087);
    EXPECT_FALSE(std::isnan(nm));
    EXPECT_NEAR(nm, 10800.0, 1e-6);
}

struct DestinationCase {
    const char* name;
    GeoPosition start;
    double courseRad;
    double distanceFt;
    GeoPosition reached;
    double tolerance;
};

class DestinationPoint : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationPoint, ReachesTheIndependentFigure) {
    const DestinationCase& c = GetParam();
    const GeoPosition p = gf_destinationPoint(c.start, c.courseRad, c.distanceFt);
    EXPECT_NEAR(p.latitude, c.reached.latitude, c.tolerance);
    EXPECT_NEAR(p.longitude, c.reached.longitude, c.tolerance);
    EXPECT_GE(p.longitude, -180.0);
    EXPECT_LE(p.longitude, 180.0);
}

// A nautical mile is about 6076.1155 ft, so 6076.12 ft goes slightly past 1/60 degree. In the date
// line case 60000 ft is about 0.16458 degrees: 179.99 + 0.16458 = 180.15458, which wraps to
// -179.84542.
INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationPoint,
    ::testing::Values(
        DestinationCase{"oneMinuteNorth", {0, 0}, 0.0, 6076.12, {0.016666679037508996, 0}, 1e-12},
        DestinationCase{"oneMinuteEast", {0, 0}, kPi / 2, 6076.12, {0, 0.016666679037508996}, 1e-12},
        DestinationCase{"acrossTheDateLine", {0, 179.99}, kPi / 2, 60000, {0, -179.84542116642683}, 1e-9},
        DestinationCase{
            "southEast", kSydney, 2.534223653594701, 1e6, {-36.183424730581024, 153.11634526799284}, 1e-9},
        DestinationCase{"longWaySouth", {60, 10}, 3.0, 1e7, {32.72704675853403, 14.431986089748948}, 1e-9}),
    test::CaseName{});

TEST(DestinationPoint, GoingOutOnTheInitialBearingArrives) {
    const double course = gf_initialBearing(kHeathrow, kKennedy);
    // Dividing by kHaversineNmPerRadian yields half the central angle, hence the doubling;
    // dividing that angle by kRadiansPerFoot turns it into feet.
    const double feet = gf_distanceNm(kHeathrow, kKennedy) / kHaversineNmPerRadian * 2.0 / kRadiansPerFoot;
    const GeoPosition p = gf_destinationPoint(kHeathrow, course, feet);
    EXPECT_NEAR(p.latitude, kKennedy.latitude, 1e-9);
    EXPECT_NEAR(p.longitude, kKennedy.longitude, 1e-9);
}

TEST(DestinationPoint, EndingExactlyAtThePoleIsNotNan) {
    // For this start and distance the sine of the new latitude rounds to just above 1.
    const GeoPosition p = gf_destinationPoint({89.000230000000002, 0.0}, 0.0, 364483.0);
    EXPECT_FALSE(std::isnan(p.latitude));
    // Only the latitude is compared, since at the pole any longitude names the same point.
    EXPECT_NEAR(p.latitude, 90.0, 1e-9);
}

struct BearingCase {
    const char* name;
    GeoPosition from;
    GeoPosition to;
    double courseRad;
};

class InitialBearing : public ::testing::TestWithParam<BearingCase> {};

TEST_P(InitialBearing, IsTrueCourseInZeroToTwoPi) {
    const BearingCase& c = GetParam();
    const double course = gf_initialBearing(c.from, c.to);
    EXPECT_NEAR(course, c.courseRad, 1e-12);
    EXPECT_GE(course, 0.0);
    // The upper end is open: a full turn has to come out as 0, not as kTwoPi.
    EXPECT_LT(course, kTwoPi);
}

// The diagonal lies just under kPi / 4 (0.785398) because a degree of longitude shortens away from
// the equator. From kSydney the course is about 145 degrees, south-east over the date line, though
// the raw longitudes suggest going west.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialBearing,
    ::testing::Values(BearingCase{"north", {0, 0}, {1, 0}, 0.0}, BearingCase{"east", {0, 0}, {0, 1}, kPi / 2},
                      BearingCase{"south", {0, 0}, {-1, 0}, kPi},
                      BearingCase{"west", {0, 0}, {0, -1}, 3 * kPi / 2},
                      BearingCase{"diagonal", {0, 0}, {1, 1}, 0.7853220051761581},
                      BearingCase{"heathrowKennedy", kHeathrow, kKennedy, 5.025556682448848},
                      BearingCase{"acrossTheDateLine", kSydney, kSantiago, 2.534223653594701}),
    test::CaseName{});

struct AngleCase {
    const char* name;
    double a;
    double b;
    double difference;
};

class AngleDifference : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleDifference, IsSignedAndWrapped) {
    const AngleCase& c = GetParam();
    EXPECT_NEAR(gf_angleDifference(c.a, c.b), c.difference, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AngleDifference,
    ::testing::Values(AngleCase{"wrapsCounterClockwise", 0.1, 6.2, 6.1 - kTwoPi},
                      AngleCase{"wrapsClockwise", 6.2, 0.1, kTwoPi - 6.1}, AngleCase{"equal", 1.0, 1.0, 0.0},
                      AngleCase{"clockwise", 1.0, 2.0, 1.0}, AngleCase{"counterClockwise", 2.0, 1.0, -1.0},
                      AngleCase{"halfTurnUp", 0.0, kPi, kPi}, AngleCase{"halfTurnDown", kPi, 0.0, -kPi},
                      AngleCase{"threeQuarters", 0.0, 3 * kPi / 2, -kPi / 2}),
    test::CaseName{});

class Bezier : public ::testing::Test {
  protected:
    // Starts towards the control point (30 m east, 40 m north) and ends 100 m north and 100 m east.
    BezierPath m_path{50.0, 8.0, 10.0, 100.0, 100.0, 20.0, 30.0, 40.0};
    GeoPosition m_at;
    double m_heading = -1.0;
    static double eastDegrees(double metres) {
        // A degree of longitude shrinks with the cosine of the latitude; the latitude of the
        // origin, 50 degrees, is used for the whole path.
        return metres / (std::cos(50.0 * kDegreesToRadians) * kMetresPerDegreeLat);
    }
};

TEST_F(Bezier, StartsAtTheOriginHeadingForTheControlPoint) {
    ASSERT_TRUE(m_path.position(10.0, m_at, m_heading));
    EXPECT_DOUBLE_EQ(m_at.latitude, 50.0);
    EXPECT_DOUBLE_EQ(m_at.longitude, 8.0);
    // East is the first argument and north the second, which makes the angle run clockwise from
    // north: about 0.6435 here.
    EXPECT_NEAR(m_heading, std::atan2(30.0, 40.0), 1e-12);
}

TEST_F(Bezier, EndsAtTheEndPointHeadingAwayFromTheControlPoint) {
    ASSERT_TRUE(m_path.position(20.0, m_at, m_heading));
    EXPECT_NEAR(m_at.latitude, 50.0 + 100.0 / kMetresPerDegreeLat, 1e-12);
    EXPECT_NEAR(m_at.longitude, 8.0 + eastDegrees(100.0), 1e-12);
    EXPECT_NEAR(m_heading, std::atan2(100.0 - 30.0, 100.0 - 40.0), 1e-12);
}

TEST_F(Bezier, MidParameterIsTheMidCurvePoint) {
    ASSERT_TRUE(m_path.position(15.0, m_at, m_heading));
    // u = 0.5: east = 0.5 * 30 + 0.25 * 100, north = 0.5 * 40 + 0.25 * 100.
    EXPECT_NEAR(m_at.latitude, 50.0 + 45.0 / kMetresPerDegreeLat, 1e-12);
    EXPECT_NEAR(m_at.longitude, 8.0 + eastDegrees(40.0), 1e-12);
    // At u = 0.5 the control point cancels out of the tangent, leaving the direction from start to
    // end.
    EXPECT_NEAR(m_heading, std::atan2(100.0, 100.0), 1e-12);
}

TEST_F(Bezier, WestwardHeadingIsMadePositive) {
    m_path.controlEast = -30.0;
    ASSERT_TRUE(m_path.position(10.0, m_at, m_heading));
    // atan2 gives about -0.6435, and a full turn is added: about 5.6397.
    EXPECT_NEAR(m_heading, kTwoPi + std::atan2(-30.0, 40.0), 1e-12);
}

TEST_F(Bezier, RefusesParametersOutsideTheRange) {
    // NaN compares false with both < and >, so a check that only looks for values outside the
    // range would let it through.
    for (double t : {9.999, 20.001, kNan}) {
        EXPECT_FALSE(m_path.position(t, m_at, m_heading)) << t;
    }
}

TEST_F(Bezier, PathWithoutCurveGivesNothing) {
    BezierPath noEast = m_path;
    noEast.controlEast = kNan;
    BezierPath noNorth = m_path;
    noNorth.controlNorth = kNan;
    for (double t : {10.0, 15.0, 20.0}) {
        EXPECT_FALSE(noEast.position(t, m_at, m_heading)) << t;
        EXPECT_FALSE(noNorth.position(t, m_at, m_heading)) << t;
    }
}

TEST_F(Bezier, EmptyParameterRangeGivesNothing) {
    m_path.tEnd = m_path.tStart;
    // The parameter does lie on the range, but u would be 0 / 0.
    EXPECT_FALSE(m_path.position(10.0, m_at, m_heading));
}

TEST_F(Bezier, NanEndPointGivesANanPosition) {
    m_path.endEast = kNan;
    // Unlike a NaN control point, a NaN end still counts as success, so a true result does not
    // promise finite coordinates. Both coordinates turn NaN though only the east value was
    // changed.
    ASSERT_TRUE(m_path.position(15.0, m_at, m_heading));
    EXPECT_TRUE(std::isnan(m_at.latitude));
    EXPECT_TRUE(std::isnan(m_at.longitude));
}

}  // namespace
}  // namespace orv
