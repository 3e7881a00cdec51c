// The once-a-second collision rules: live aircraft on the user's way in the air and on the ground, live and
// static aircraft whose wings would touch the parked user's, and static aircraft in the way of a taxiing
// live aircraft. Positions are laid out by hand at the equator, where a nautical mile is a minute of arc
// both ways.
#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "liveries/services.h"
#include "support/case_name.h"
#include "traffic/live_fixture.h"
#include "traffic/sim_client.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The user stands at latitude 0 and this longitude in all tests here, so offsets are measured from
// 0 N, 10 E.
constexpr double kUserLon = 10.0;
// The state the tests expect once a rule has picked an aircraft for removal. Aircraft left alone
// are expected to stay at state 2.
constexpr std::int32_t kRemoving = 4;

// North and east of the user, in nautical miles.
GeoPosition lf_fromUser(double northNm, double eastNm) {
    // Sixty nautical miles make one degree, so 3 nm north gives latitude 0.05. The longitude needs
    // no cosine correction only because the user is on the equator.
    return {northNm / 60.0, kUserLon + eastNm / 60.0};
}

double lf_feetToNm(double feet) {
    return feet / kFeetPerNm;
}

class CollisionTest : public LiveAircraftTest {
  protected:
    void SetUp() override {
        LiveAircraftTest::SetUp();
        // addLive hands out references into this vector and tests keep several of them at once.
        // Growing past the reserved capacity would move the elements and leave those references
        // dangling, so a test that adds more than eight must raise this number.
        g_liveAircraft.reserve(8);
        g_userAircraft.lat = 0.0;
        g_userAircraft.lon = kUserLon;
        g_userAircraft.heading = 0.0;  // north
    }

    // Builds an aircraft whose single sample and whose lat and lon describe the same point. Key
    // and object id are offset by the current list size, so they differ within a test and the
    // removal queue shows which aircraft was taken. List order is the order of the calls, and
    // several tests rely on it.
    static LiveAircraft& addLive(const GeoPosition& at, double altitudeFt, const std::string& callsign) {
        LiveAircraft a = aircraft("A320", {gf_airSample(at, altitudeFt, 250.0, 0.0, now())});
        a.lat = at.latitude;
        a.lon = at.longitude;
        a.callsign = callsign;
        a.key = kTestKey + static_cast<AircraftKey>(g_liveAircraft.size());
        a.objectId = kTestObject + static_cast<std::uint32_t>(g_liveAircraft.size());
        g_liveAircraft.push_back(std::move(a));
        return g_liveAircraft.back();
    }

    static StaticAircraft& addStatic(const GeoPosition& at, const std::string& callsign) {
        AircraftIdentity identity;
        identity.type = "A320";
        identity.callsign = callsign;
        // Taken before the push, so numbering starts at 1: the first aircraft gets stand 1, key 1
        // and object id 601. The stand is added under the same number before the aircraft that
        // refers to it.
        const auto number = static_cast<std::int32_t>(g_staticAircraft.size()) + 1;
        lf_addStand(number, at, 0.0);
        StaticAircraft s(AircraftSpec(std::move(identity)), number, at.latitude, at.longitude, 0.0, false);
        s.key = static_cast<AircraftKey>(number);
        s.state = 2;
        s.objectId = 600U + static_cast<std::uint32_t>(number);
        g_staticAircraft.push_back(std::move(s));
        return g_staticAircraft.back();
    }
};

// ---- the user in the air ----------------------------------------------------------------------------

struct AirCase {
    std::string name;
    // Negative values lie behind the user, who heads north.
    double northNm;
    // In feet because the sideways limits are in feet; larger offsets are written as multiples of
    // kFeetPerNm.
    double eastFt;
    bool onGround;
    double altitudeFt;
    double headingDeg;
    double userAltitudeFt;
    double userAglFt;
    bool removed;
};

class UserInAir : public CollisionTest, public ::testing::WithParamInterface<AirCase> {};

// The return value and the state must agree: an aircraft reported as removed has to be in the
// removing state, and one that is spared must not be.
TEST_P(UserInAir, AnAircraftOnTheUsersWayIsRemoved) {
    const AirCase& c = GetParam();
    g_userAircraft.altitude = c.userAltitudeFt;
    g_userAircraft.altAboveGround = c.userAglFt;
    LiveAircraft& a = addLive(lf_fromUser(c.northNm, lf_feetToNm(c.eastFt)), c.altitudeFt, "SWR12");
    a.onGround = c.onGround;
    a.heading = c.headingDeg * kDegreesToRadians;
    EXPECT_EQ(gf_avoidUserInAir(a), c.removed);
    EXPECT_EQ(a.state == kRemoving, c.removed);
}

// The cases sit in pairs on either side of a limit. At 4100 ft against the user's 5000 ft the gap
// is 900 ft and the aircraft goes; at 4000 ft it is exactly 1000 ft and it stays. Lines count in
// both directions, so an aircraft flying away along the user's line is removed too, as is one on
// the ground behind the user.
INSTANTIATE_TEST_SUITE_P(
    Geometry, UserInAir,
    ::testing::Values(
        // In the air: within 4 nm, less than 1000 ft apart, the user within 700 ft of the aircraft's line.
        AirCase{"headOn3nmAhead900ftBelow", 3.0, 0.0, false, 4100.0, 180.0, 5000.0, 5000.0, true},
        AirCase{"headOn1000ftBelow", 3.0, 0.0, false, 4000.0, 180.0, 5000.0, 5000.0, false},
        AirCase{"parallel800ftToTheSide", 3.0, 800.0, false, 4100.0, 180.0, 5000.0, 5000.0, false},
        AirCase{"parallel690ftToTheSide", 3.0, 690.0, false, 4100.0, 180.0, 5000.0, 5000.0, true},
        AirCase{"headOn3point9nmAhead", 3.9, 0.0, false, 5000.0, 180.0, 5000.0, 5000.0, true},
        AirCase{"headOn4point1nmAhead", 4.1, 0.0, false, 5000.0, 180.0, 5000.0, 5000.0, false},
        AirCase{"crossingStraightAtTheUser", 0.0, 2.0 * kFeetPerNm, false, 5000.0, 270.0, 5000.0, 5000.0,
                true},
        AirCase{"flyingAwayOnTheSameLine", 2.0, 0.0, false, 5000.0, 0.0, 5000.0, 5000.0, true},
        AirCase{"flyingNorthBesideTheUser", 0.0, 2.0 * kFeetPerNm, false, 5000.0, 0.0, 5000.0, 5000.0, false},
        // On the ground: the user below 500 ft, within 1 nm, the aircraft within 50 ft of the user's line.
        AirCase{"groundHalfAMileAhead", 0.5, 0.0, true, 0.0, 90.0, 400.0, 400.0, true},
        AirCase{"groundHalfAMileBehind", -0.5, 0.0, true, 0.0, 90.0, 400.0, 400.0, true},
        AirCase{"ground100ftToTheSide", 0.5, 100.0, true, 0.0, 90.0, 400.0, 400.0, false},
        AirCase{"ground45ftToTheSide", 0.5, 45.0, true, 0.0, 90.0, 400.0, 400.0, true},
        AirCase{"groundUser500ftUp", 0.5, 0.0, true, 0.0, 90.0, 500.0, 500.0, false},
        AirCase{"ground1point1nmAhead", 1.1, 0.0, true, 0.0, 90.0, 400.0, 400.0, false}),
    CaseName{});

TEST_F(CollisionTest, OnlyAircraftInTheSimulatorAreRemovedAndOnePerSecond) {
    g_userAircraft.altitude = g_userAircraft.altAboveGround = 5000.0;
    LiveAircraft& queued = addLive(lf_fromUser(1.0, 0.0), 5000.0, "SWR1");
    // State 1 keeps this aircraft out of the rule although it is the nearest and level with the
    // user.
    queued.state = 1;
    addLive(lf_fromUser(2.0, 0.0), 5000.0, "SWR2");
    addLive(lf_fromUser(3.0, 0.0), 5000.0, "SWR3");
    EXPECT_FALSE(gf_avoidUserInAir(g_liveAircraft[0]));

    // With the setting off the same geometry must leave the queue empty, which shows that the
    // setting alone makes the difference in the next call.
    COLLISION_USER_AIR.set(false);
    gf_applyCollisionRules();
    EXPECT_THAT(g_removalQueue, IsEmpty());
    COLLISION_USER_AIR.set(true);
    gf_applyCollisionRules();
    EXPECT_THAT(g_removalQueue, ElementsAre(g_liveAircraft[1].objectId));
    // The queue is not emptied between calls, so the second pass must skip the aircraft already
    // being removed and append the next one in the list.
    gf_applyCollisionRules();
    EXPECT_THAT(g_removalQueue, ElementsAre(g_liveAircraft[1].objectId, g_liveAircraft[2].objectId));
}

// ---- the user on the ground ---------------------------------------------------------------------------

TEST_F(CollisionTest, OnTheGroundTheWingsDecideAtOnePointFifteenTimesTheSpans) {
    // gf_applyCollisionRules needs this flag to reach the ground rule; tests that call
    // gf_avoidUserOnGround directly leave it alone.
    g_userOnGround = true;
    g_userHalfSpanNm.store(lf_metresToNm(10.0));
    const double liveHalfNm = gf_halfWingspanNm("A320");
    // Reach is 1.15 times the sum of both half spans. If the other half span were 18 m, that would
    // be 1.15 * (10 + 18) = 32.2 m.
    const double reachNm = 1.15 * (lf_metresToNm(10.0) + liveHalfNm);
    LiveAircraft& outside = addLive(lf_fromUser(1.001 * reachNm, 0.0), 0.0, "SWR1");
    LiveAircraft& airborne = addLive(lf_fromUser(0.5 * reachNm, 0.0), 300.0, "SWR2");
    // Further away than the next one but earlier in the list, so its removal first shows that list
    // order decides, not distance.
    LiveAircraft& first = addLive(lf_fromUser(0.0, 0.999 * reachNm), 0.0, "SWR3");
    LiveAircraft& second = addLive(lf_fromUser(-0.5 * reachNm, 0.0), 0.0, "SWR4");
    outside.onGround = first.onGround = second.onGround = true;
    airborne.onGround = false;
    // A static aircraft in reach waits while a live one is removed.
    addStatic(lf_fromUser(0.0, 0.0), "EZY1*");

    COLLISION_USER_GND.set(false);
    gf_applyCollisionRules();
    EXPECT_THAT(g_removalQueue, IsEmpty());
    COLLISION_USER_GND.set(true);
    gf_applyCollisionRules();
    EXPECT_THAT(g_removalQueue, ElementsAre(first.objectId));
    gf_avoidUserOnGround();
    EXPECT_THAT(g_removalQueue, ElementsAre(first.objectId, second.objectId));
    EXPECT_EQ(outside.state, 2);
    EXPECT_EQ(airborne.state, 2);
    EXPECT_EQ(g_staticAircraft[0].state, 2);
    // No live aircraft in reach is left, so this pass gets to the static one. It is tested
    // although the user has not moved, because the earlier passes ended with a live aircraft.
    gf_avoidUserOnGround();
    EXPECT_EQ(g_staticAircraft[0].state, kRemoving);
}

TEST_F(CollisionTest, AStaticAircraftNearTheParkedUserIsTestedOnlyAfterTheUserMoved) {
    g_userHalfSpanNm.store(lf_metresToNm(10.0));
    // Static aircraft use a factor of 1.1, tighter than the 1.15 for live ones.
    const double reachNm = 1.1 * (lf_metresToNm(10.0) + gf_halfWingspanNm("A320"));
    addStatic(lf_fromUser(1.001 * reachNm, 0.0), "EZY1*");
    addStatic(lf_fromUser(0.999 * reachNm, 0.0), "EZY2*");
    // Well within reach from the start, yet it survives the first pass because only one aircraft
    // is removed per pass.
    addStatic(lf_fromUser(-0.5 * reachNm, 0.0), "EZY3*");
    gf_avoidUserOnGround();
    EXPECT_EQ(g_staticAircraft[0].state, 2);
    EXPECT_EQ(g_staticAircraft[1].state, kRemoving);
    EXPECT_EQ(g_staticAircraft[2].state, 2);

    gf_avoidUserOnGround();  // the user has not moved
    EXPECT_EQ(g_staticAircraft[2].state, 2);
    // This step is about 11 cm, while EZY1 is only 0.1 percent of the reach outside, a few
    // centimetres. A step north would bring it within reach, and being first in the list it would
    // be taken instead of EZY3.
    g_userAircraft.lat -= 0.000001;  // away from the one just outside
    gf_avoidUserOnGround();
    EXPECT_EQ(g_staticAircraft[2].state, kRemoving);
}

TEST_F(CollisionTest, AnUnknownUserSpanCountsAsTheLargest) {
    // NaN stands for a span that is not known. Used as it is, it would make every distance
    // comparison false and nothing would be removed.
    g_userHalfSpanNm.store(std::numeric_limits<double>::quiet_NaN());
    // The largest half span must be filled in, or the reach below would not test the fallback.
    ASSERT_GT(g_maxHalfWingspanNm, 0.0);
    const double reachNm = 1.15 * (g_maxHalfWingspanNm + gf_halfWingspanNm("A320"));
    LiveAircraft& near = addLive(lf_fromUser(0.99 * reachNm, 0.0), 0.0, "SWR1");
    near.onGround = true;
    gf_avoidUserOnGround();
    EXPECT_EQ(near.state, kRemoving);
}

// ---- static aircraft in the way of a taxiing live aircraft
// --------------------------------------------------

struct InWayCase {
    std::string name;
    LivePhase phase;
    bool onGround;
    bool departing;
    bool rollingOut;
    bool setting;
    bool removed;
};

class StaticInTheWay : public CollisionTest, public ::testing::WithParamInterface<InWayCase> {};

TEST_P(StaticInTheWay, OnlyTaxiingAircraftThatMovedClearTheirWay) {
    const InWayCase& c = GetParam();
    // Logging has to be on because the test also checks the log line.
    LOG.set(true);
    // Both user rules are off, so a removal can only come from the rule for taxiing aircraft.
    COLLISION_USER_GND.set(false);
    COLLISION_USER_AIR.set(false);
    COLLISION_LIVE_PARKED_GND.set(c.setting);
    const GeoPosition at = lf_fromUser(5.0, 0.0);
    // Both aircraft are A320s, hence twice the same half span, times the static factor of 1.1.
    const double reachNm = 1.1 * 2.0 * gf_halfWingspanNm("A320");
    LiveAircraft& live = addLive(at, 0.0, "SWR12");
    live.phase = c.phase;
    live.onGround = c.onGround;
    live.departing = c.departing;
    live.rollingOut = c.rollingOut;
    addStatic(gf_ahead(at, 90.0, 1.001 * reachNm), "EZY1*");
    addStatic(gf_ahead(at, 90.0, 0.999 * reachNm), "EZY2*");
    gf_applyCollisionRules();
    EXPECT_EQ(g_staticAircraft[0].state, 2);
    EXPECT_EQ(g_staticAircraft[1].state, c.removed ? kRemoving : 2);
    EXPECT_EQ(logHas("B2      : EZY2*    removed for collision avoidance with live SWR12"), c.removed);
}

// Each row that expects no removal differs from the first row in just one input, so a failure
// points at the condition that broke.
INSTANTIATE_TEST_SUITE_P(
    Rules, StaticInTheWay,
    ::testing::Values(InWayCase{"taxiing", kPhaseTaxi, true, false, false, true, true},
                      InWayCase{"toStand", kPhaseToStand, true, false, false, true, true},
                      InWayCase{"settingOff", kPhaseTaxi, true, false, false, false, false},
                      InWayCase{"parked", kPhaseParked, true, false, false, true, false},
                      InWayCase{"departing", kPhaseTaxi, true, true, false, true, false},
                      InWayCase{"rollingOut", kPhaseTaxi, true, false, true, true, false},
                      InWayCase{"inTheAir", kPhaseTaxi, false, false, false, true, false}),
    CaseName{});

TEST_F(CollisionTest, ATaxiingAircraftIsTestedAgainOnlyOnceItMoved) {
    COLLISION_USER_GND.set(false);
    COLLISION_USER_AIR.set(false);
    COLLISION_LIVE_PARKED_GND.set(true);
    const GeoPosition at = lf_fromUser(5.0, 0.0);
    LiveAircraft& live = addLive(at, 0.0, "SWR12");
    live.onGround = true;
    const double nearNm = 0.5 * gf_halfWingspanNm("A320");
    addStatic(gf_ahead(at, 90.0, nearNm), "EZY1*");
    // As near as EZY1 but on the other side, so only list order puts it second.
    addStatic(gf_ahead(at, 270.0, nearNm), "EZY2*");
    gf_applyCollisionRules();
    EXPECT_EQ(g_staticAircraft[0].state, kRemoving);
    EXPECT_EQ(g_staticAircraft[1].state, 2);  // one per aircraft and second
    // The rule remembers where the live aircraft was when last tested; that position is compared
    // with the current one to tell whether it moved.
    EXPECT_EQ(lf_positionOf(live.samples[0]), GeoPosition(live.lastStaticTestLat, live.lastStaticTestLon));
    gf_applyCollisionRules();
    EXPECT_EQ(g_staticAircraft[1].state, 2);
    // A shift of about 11 cm counts as movement and leaves EZY2 well within reach.
    live.lat += 0.000001;
    gf_applyCollisionRules();
    EXPECT_EQ(g_staticAircraft[1].state, kRemoving);
}

}  // namespace
}  // namespace orv::test
