// Stands for live aircraft: who keeps a stand at a first placement, the neighbour stands whose wings would
// overlap, the claim of a taxiing aircraft that comes to a halt, and one stand for one aircraft.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "support/case_name.h"
#include "traffic/engine/conflicts.h"
#include "traffic/live_fixture.h"
#include "traffic/sim_link.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int32_t kStateInSim = 2;
constexpr std::int32_t kStateRemoving = 4;

class StandClaimTest : public LiveAircraftTest {
  protected:
    void SetUp() override {
        LiveAircraftTest::SetUp();
        LOG.set(true);
        g_liveAircraft.reserve(16);
    }

    // A live aircraft in the simulator on the stand (its standing position), in the phase.
    static LiveAircraft onStand(const Stand& stand, const std::string& callsign, LivePhase phase,
                                const std::string& type = "A320") {
        LiveAircraft a = aircraft(type, {gf_groundSample(lf_positionOf(stand), 0.0, now())});
        a.callsign = callsign;
        a.key = kTestKey + static_cast<AircraftKey>(g_liveAircraft.size()) + 1;
        a.objectId = kTestObject + static_cast<std::uint32_t>(g_liveAircraft.size()) + 1;
        a.phase = phase;
        a.standId = stand.number;
        a.standLat = lf_positionOf(stand).latitude;
        a.standLon = lf_positionOf(stand).longitude;
        return a;
    }

    static LiveAircraft& add(LiveAircraft a) {
        g_liveAircraft.push_back(std::move(a));
        return g_liveAircraft.back();
    }

    // A taxiing aircraft whose reports end standing at the position: it claims with a wide search.
    static LiveAircraft& haltingAt(const GeoPosition& at, const std::string& callsign) {
        PositionSample halt = gf_groundSample(at, 0.0, now() + 2000);
        halt.stationary = true;
        LiveAircraft a = aircraft("A320", {gf_groundSample(gf_ahead(at, 180.0, 0.01), 3.0, now()), halt});
        a.callsign = callsign;
        a.key = kTestKey + 100 + static_cast<AircraftKey>(g_liveAircraft.size());
        a.objectId = kTestObject + 100 + static_cast<std::uint32_t>(g_liveAircraft.size());
        return add(std::move(a));
    }

    static void parkAirportAt(const GeoPosition& at) {
        g_parkAirport.set(ParkAirportData{"LSZH", "ZRH", at, 1400.0});
        g_parkAirportLoaded = true;
    }
};

// ---- the stand owner at a first placement -------------------------------------------------------------

struct OwnerCase {
    std::string name;
    std::string parked;  // the callsign of the live aircraft on the wanted stand
    std::string wanting;
    LivePhase phase;
    std::int32_t state;
    bool atStand;
    bool applies;
    bool mayPark;
    std::string log;  // the line logged when the parked aircraft is removed; "" when it stays
};

class StandOwner : public StandClaimTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(StandOwner, TheFirstMatchingRuleDecides) {
    const OwnerCase& c = GetParam();
    const Stand& wanted = lf_addStand(1, kHere, 0.0);
    LiveAircraft& parked = add(onStand(wanted, c.parked, c.phase));
    parked.state = c.state;
    parked.atStand = c.atStand;
    LiveAircraft& wanting = add(onStand(wanted, c.wanting, kPhaseNew));
    wanting.state = 0;
    wanting.standId = 0;

    bool mayPark = true;
    EXPECT_EQ(lf_resolveStandOwner(wanted, wanting, g_liveAircraft[0], mayPark), c.applies);
    EXPECT_EQ(mayPark, c.mayPark);
    const bool removed = !c.log.empty();
    EXPECT_EQ(g_liveAircraft[0].state, removed ? kStateRemoving : c.state);
    if (removed) {
        EXPECT_TRUE(logHas(c.log)) << c.log;
        EXPECT_THAT(g_removalQueue, ElementsAre(g_liveAircraft[0].objectId));
    } else {
        EXPECT_THAT(g_removalQueue, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StandOwner,
    ::testing::Values(
        OwnerCase{"sameCallsignReplacesTheParkedOne", "SWR12", "SWR12", kPhaseParked, 2, true, true, true,
                  "B1      : SWR12    ac with same callsign SWR12 wants it, remove existing ... "},
        OwnerCase{"aGhostOfTheParkedOneStaysAway", "SWR12", "SWR12_", kPhaseParked, 2, false, true, false,
                  ""},
        OwnerCase{"theMainTrackReplacesItsParkedGhost", "SWR12_", "SWR12", kPhaseParked, 2, true, true, true,
                  "B1      : SWR12_   ghost, replace by SWR12"},
        OwnerCase{"aParkedGhostOfAnotherFlightGoes", "EZY9_", "SWR12", kPhaseParked, 2, true, true, true,
                  "B1      : EZY9_    ghost, replace by SWR12"},
        OwnerCase{"aNewGhostLeavesAParkedMainTrack", "EZY9", "SWR12_", kPhaseParked, 2, false, true, false,
                  ""},
        OwnerCase{"onItsStandItStays", "EZY9", "SWR12", kPhaseParked, 2, true, true, false, ""},
        OwnerCase{"notYetOnItsStandItGoes", "EZY9", "SWR12", kPhaseParked, 2, false, true, true,
                  "B1      : EZY9     removed because another live SWR12 wants the stand ..."},
        OwnerCase{"pushingBackItGoes", "EZY9", "SWR12", kPhasePushBack, 2, false, true, true,
                  "B1      : EZY9     removed because another live SWR12 wants the stand ..."},
        OwnerCase{"leavingTheStandItGoes", "EZY9", "SWR12", kPhaseLeavingStand, 2, false, true, true,
                  "B1      : EZY9     removed because another live SWR12 wants the stand ..."},
        // An empty callsign has no shortened form: "A" less its last character does not match it.
        OwnerCase{"anEmptyCallsignIsNoShortenedForm", "", "A", kPhaseParked, 2, false, true, true,
                  "B1      :"
                  "          "
                  "removed because another live A wants the stand ..."},
        OwnerCase{"taxiingIsNoOwner", "EZY9", "SWR12", kPhaseTaxi, 2, false, false, true, ""},
        OwnerCase{"onItsWayIsNoOwnerHere", "EZY9", "SWR12", kPhaseToStand, 2, false, false, true, ""},
        OwnerCase{"notYetInTheSimulatorIsNoOwner", "EZY9", "SWR12", kPhaseParked, 1, false, false, true, ""}),
    CaseName{});

TEST_F(StandClaimTest, AnOwnerOfAnotherStandIsNoOwner) {
    const Stand& wanted = lf_addStand(1, kHere, 0.0);
    const Stand& other = lf_addStand(2, gf_ahead(kHere, 90.0, 0.1), 0.0);
    LiveAircraft& parked = add(onStand(other, "SWR12", kPhaseParked));
    const LiveAircraft wanting = onStand(wanted, "SWR12", kPhaseNew);
    bool mayPark = true;
    EXPECT_FALSE(lf_resolveStandOwner(wanted, wanting, parked, mayPark));
    EXPECT_TRUE(mayPark);
}

// ---- neighbour stands: the span test with type spans ----------------------------------------------------

struct NeighbourCase {
    std::string name;
    double apartOfSpans;  // the stands' distance over 1.1 x (half span A320 + half span B744)
    LivePhase phase;
    std::int32_t state;
    std::string callsign;
    bool refused;
};

class NeighbourStand : public StandClaimTest, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(NeighbourStand, WingsThatWouldOverlapKeepTheNewAircraftAway) {
    const NeighbourCase& c = GetParam();
    const double reachNm = 1.1 * (gf_halfWingspanNm("A320") + gf_halfWingspanNm("B744"));
    Stand& wanted = lf_addStand(1, kHere, 0.0);
    wanted.neighbours = {3, 2};
    lf_addStand(2, gf_ahead(kHere, 90.0, c.apartOfSpans * reachNm), 0.0);
    lf_addStand(3, gf_ahead(kHere, 270.0, 1.0), 0.0);  // far off: never in the way
    LiveAircraft& beside = add(onStand(g_stands[1], c.callsign, c.phase, "B744"));
    beside.state = c.state;
    add(onStand(g_stands[2], "EZY3", kPhaseParked, "B744"));
    LiveAircraft& wanting = add(onStand(g_stands[0], "SWR12", kPhaseNew));
    wanting.standId = 0;

    bool mayPark = true;
    EXPECT_EQ(lf_checkNeighbourStand(2, wanting, g_stands[0], g_liveAircraft[0], mayPark), c.refused);
    EXPECT_EQ(mayPark, !c.refused);
    EXPECT_EQ(lf_mayParkAt(g_stands[0], g_liveAircraft[2]), !c.refused);
    // A neighbour is never removed for the new aircraft.
    EXPECT_THAT(g_removalQueue, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Spans, NeighbourStand,
    ::testing::Values(NeighbourCase{"justInside", 0.999, kPhaseParked, 2, "EZY2", true},
                      NeighbourCase{"justOutside", 1.001, kPhaseParked, 2, "EZY2", false},
                      NeighbourCase{"pushingBack", 0.5, kPhasePushBack, 2, "EZY2", true},
                      NeighbourCase{"leavingIsGoneAlready", 0.5, kPhaseLeavingStand, 2, "EZY2", false},
                      NeighbourCase{"notInTheSimulator", 0.5, kPhaseParked, 1, "EZY2", false},
                      NeighbourCase{"itselfUnderItsCallsign", 0.5, kPhaseParked, 2, "SWR12", false}),
    CaseName{});

TEST_F(StandClaimTest, AnOwnerThatGoesLetsTheNewAircraftParkUnlessANeighbourIsInTheWay) {
    Stand& wanted = lf_addStand(1, kHere, 0.0);
    wanted.neighbours = {2};
    lf_addStand(2, gf_ahead(kHere, 90.0, lf_metresToNm(200.0)), 0.0);
    add(onStand(g_stands[0], "EZY9", kPhaseParked));
    LiveAircraft& wanting = add(onStand(g_stands[0], "SWR12", kPhaseNew));
    wanting.standId = 0;
    EXPECT_TRUE(lf_mayParkAt(g_stands[0], g_liveAircraft[1]));
    EXPECT_EQ(g_liveAircraft[0].state, kStateRemoving);

    // Now with a wide-bodied aircraft on the neighbour 30 m away: the owner is still settled first.
    g_liveAircraft.clear();
    g_removalQueue.clear();
    g_stands.pop_back();
    lf_addStand(2, gf_ahead(kHere, 90.0, lf_metresToNm(30.0)), 0.0);
    add(onStand(g_stands[0], "EZY9", kPhaseParked));
    add(onStand(g_stands[1], "EZY2", kPhaseParked, "B744"));
    LiveAircraft& again = add(onStand(g_stands[0], "SWR12", kPhaseNew));
    again.standId = 0;
    EXPECT_FALSE(lf_mayParkAt(g_stands[0], g_liveAircraft[2]));
    EXPECT_EQ(g_liveAircraft[0].state, kStateRemoving);
    EXPECT_EQ(g_liveAircraft[1].state, 2);
}

// ---- the claim of a taxiing aircraft --------------------------------------------------------------------

TEST_F(StandClaimTest, TheReservedStandAndTheUsersStandAreNeverClaimed) {
    g_parkAirportLoaded = true;
    lf_addStand(1, kHere, 0.0);
    g_reservedStand.set("B1");
    LiveAircraft& a = haltingAt(kHere, "SWR12");
    EXPECT_FALSE(a.claimStand(true));

    // The user aircraft stands on it (as the simulator link's latest user block says).
    g_reservedStand.clear();
    g_userOnGround = true;
    UserAircraftData user;
    user.lat = kHere.latitude;
    user.lon = gf_ahead(kHere, 90.0, lf_metresToNm(10.0)).longitude;
    gf_setSimUserAircraft(user);
    a.lastClaimLat = a.lastClaimLon = 0.0;
    EXPECT_FALSE(a.claimStand(true));

    // Airborne, the user stands on no stand.
    g_userOnGround = false;
    a.lastClaimLat = a.lastClaimLon = 0.0;
    EXPECT_TRUE(a.claimStand(true));
    EXPECT_EQ(a.phase, kPhaseToStand);
    EXPECT_EQ(a.standId, 1);
}

TEST_F(StandClaimTest, AnUnmovedBackSampleIsNotSearchedAgain) {
    g_parkAirportLoaded = true;
    lf_addStand(1, kHere, 0.0);
    g_reservedStand.set("B1");
    LiveAircraft& a = haltingAt(kHere, "SWR12");
    EXPECT_FALSE(a.claimStand(true));
    g_reservedStand.clear();
    EXPECT_FALSE(a.claimStand(true));  // the stand is free now, but the halt is where it was
    a.samples.back().lat += 0.00001;
    EXPECT_TRUE(a.claimStand(true));
}

TEST_F(StandClaimTest, AClaimRemovesTheParkedAircraftAndTheCollidingNeighbours) {
    Stand& wanted = lf_addStand(1, kHere, 0.5);
    wanted.neighbours = {2, 3, 4};
    wanted.cargo = true;
    lf_addStand(2, gf_ahead(kHere, 90.0, lf_metresToNm(30.0)), 0.0);
    lf_addStand(3, gf_ahead(kHere, 270.0, lf_metresToNm(30.0)), 0.0);
    lf_addStand(4, gf_ahead(kHere, 270.0, lf_metresToNm(200.0)), 0.0);
    // Its occupied flag was cleared while it stood there without reports.
    add(onStand(g_stands[0], "EZY1", kPhaseParked));
    add(onStand(g_stands[1], "EZY2", kPhaseParked, "B744"));
    add(onStand(g_stands[2], "EZY3", kPhasePushBack, "B744"));
    add(onStand(g_stands[3], "EZY4", kPhaseParked, "B744"));
    LiveAircraft& a = haltingAt(kHere, "SWR12");
    const std::size_t queued = a.samples.size();
    ASSERT_TRUE(a.claimStand(false));

    EXPECT_EQ(g_liveAircraft[0].state, kStateRemoving);
    EXPECT_EQ(g_liveAircraft[1].state, kStateRemoving);
    EXPECT_EQ(g_liveAircraft[2].state, kStateRemoving);
    EXPECT_EQ(g_liveAircraft[3].state, 2);  // 200 m away
    EXPECT_TRUE(logHas("B1      : EZY1     removed, SWR12 wants to park there"));
    EXPECT_TRUE(
        logHas("B2      : EZY2     removed by parking SWR12 at adjacent and possibly colliding stand B1"));
    EXPECT_TRUE(
        logHas("B3      : EZY3     removed by parking SWR12 at adjacent and possibly colliding stand B1"));

    EXPECT_EQ(a.phase, kPhaseToStand);
    EXPECT_EQ(a.previousPhase, kPhaseTaxi);
    EXPECT_EQ(a.standId, 1);
    EXPECT_DOUBLE_EQ(a.standHeading, 0.5);
    EXPECT_TRUE(a.atCargoStand);
    // Cut to the front, then the two stop samples.
    EXPECT_EQ(queued, 2U);
    ASSERT_EQ(a.samples.size(), 3U);
    EXPECT_EQ(lf_positionOf(a.samples[2]), kHere);
}

// ---- one stand, one aircraft ------------------------------------------------------------------------------

TEST_F(StandClaimTest, AStandAnotherAircraftIsOnItsWayToIsNotClaimed) {
    g_parkAirportLoaded = true;
    lf_addStand(1, kHere, 0.0);
    lf_addStand(2, gf_ahead(kHere, 90.0, lf_metresToNm(40.0)), 0.0);
    LiveAircraft& first = add(onStand(g_stands[0], "EZY1", kPhaseToStand));
    first.lat = gf_ahead(kHere, 180.0, 0.2).latitude;  // still taxiing toward it

    LiveAircraft& second = haltingAt(kHere, "SWR12");
    ASSERT_TRUE(second.claimStand(true));
    EXPECT_EQ(second.standId, 2);
    // The search marked nothing for good: the stand on the way is free for the static parking's view.
    EXPECT_FALSE(g_stands[0].occupied);
    EXPECT_FALSE(g_stands[1].occupied);

    // Once the first gives the stand up by being removed, it can be claimed again.
    g_liveAircraft[0].state = kStateRemoving;
    LiveAircraft& third = haltingAt(kHere, "SWR13");
    ASSERT_TRUE(third.claimStand(true));
    EXPECT_EQ(third.standId, 1);
}

TEST_F(StandClaimTest, AStandAnotherAircraftIsOnItsWayToIsNotTakenAtAFirstPlacement) {
    parkAirportAt(kHere);
    lf_addStand(1, kHere, 0.0);
    add(onStand(g_stands[0], "EZY1", kPhaseToStand));

    PositionSample standing = gf_groundSample(kHere, 0.0, now());
    standing.stationary = true;
    PositionSample later = standing;
    later.dueTick = now() + 1000;
    LiveAircraft n = aircraft("A320", {standing, later, later});
    n.samples[2].dueTick = now() + 2000;
    n.callsign = "SWR12";
    n.key = kTestKey + 50;
    n.phase = kPhaseNew;
    n.state = 0;
    add(std::move(n)).place();
    // No other stand: it waits for its next sample instead of parking on the claimed one.
    EXPECT_EQ(g_liveAircraft[1].phase, kPhaseNew);
    EXPECT_EQ(g_liveAircraft[1].standId, 0);
    EXPECT_EQ(g_liveAircraft[1].samples.size(), 2U);

    // With the claim gone it parks there.
    g_liveAircraft[0].phase = kPhaseTaxi;
    g_liveAircraft[1].place();
    EXPECT_EQ(g_liveAircraft[1].phase, kPhaseParked);
    EXPECT_EQ(g_liveAircraft[1].standId, 1);
    EXPECT_TRUE(g_stands[0].occupied);
}

TEST_F(StandClaimTest, AFirstPlacementAtTheReservedStandOrOneItMustNotTakeIsDropped) {
    parkAirportAt(kHere);
    lf_addStand(1, kHere, 0.0);
    const auto newcomer = [&](const std::string& callsign) -> LiveAircraft& {
        PositionSample standing = gf_groundSample(kHere, 0.0, now());
        standing.stationary = true;
        LiveAircraft n = aircraft("A320", {standing, standing});
        n.samples[1].dueTick = now() + 1000;
        n.callsign = callsign;
        n.key = kTestKey + 60 + static_cast<AircraftKey>(g_liveAircraft.size());
        n.phase = kPhaseNew;
        n.state = 0;
        return add(std::move(n));
    };
    g_reservedStand.set("B1");
    LiveAircraft& atReserved = newcomer("SWR12");
    atReserved.place();
    EXPECT_TRUE(atReserved.drop);
    EXPECT_THAT(g_liveCreationKeys, IsEmpty());

    // A parked aircraft that has come onto the stand keeps it.
    g_reservedStand.clear();
    g_liveAircraft.clear();
    LiveAircraft& owner = add(onStand(g_stands[0], "EZY9", kPhaseParked));
    owner.atStand = true;
    LiveAircraft& refused = newcomer("SWR12");
    refused.place();
    EXPECT_TRUE(g_liveAircraft[1].drop);
    EXPECT_EQ(g_liveAircraft[0].state, kStateInSim);
}

}  // namespace
}  // namespace orv::test
