// The simulator's messages to the engine one kind at a time, the set-up of a created aircraft by its
// phase, the touchdown, the livery and its cache, and the cancelling and removing of live aircraft.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "traffic/engine/movement.h"
#include "traffic/flight_plans.h"
#include "traffic/live_fixture.h"
#include "traffic/services.h"

namespace orv::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::SizeIs;

// Puts records straight into the live list and posts single engine messages, so that each test
// sees the effect of one message without a simulator or a report behind it.
class CreationTest : public LiveAircraftTest {
  protected:
    // An aircraft in the list in the given state, airborne unless told, its object `objectId`.
    static LiveAircraft& listed(AircraftKey key, StaticState state, std::uint32_t objectId,
                                bool airborne = true) {
        const PositionSample s =
            airborne ? gf_airSample(kHere, 20000.0, 300.0, 0.0, now()) : gf_groundSample(kHere, 0.0, now());
        LiveAircraft a = aircraft("A320", {s, s});
        a.key = key;
        a.state = static_cast<std::int32_t>(state);
        a.objectId = objectId;
        g_liveAircraft.push_back(std::move(a));
        // The reference is to the element just appended. Finish with it before appending or
        // erasing records, as the tests here do.
        return g_liveAircraft.back();
    }
    static void post(std::uint32_t objectId, AircraftKey value, EngineMessageKind kind, double a = 0.0,
                     double b = 0.0) {
        // The meaning of value, a and b depends on the kind: value is a key for creations and
        // refusals, but the on-ground flag for kMsgNearGround, where a is the ground elevation and
        // b the height above it, both in feet.
        gf_postEngineMessage({objectId, value, 0, kind, a, b});
    }
};

TEST_F(CreationTest, ACreatedObjectOfIdOneOrTwoIsNotTaken) {
    // For these two ids the record keeps object id 0, and the object is neither noted as created
    // nor queued for removal.
    for (const std::uint32_t id : {1U, 2U}) {
        g_liveAircraft.clear();
        LiveAircraft& a = listed(kTestKey, StaticState::CreationQueued, 0);
        post(id, kTestKey, kMsgLiveCreated, 0.0, 500.0);
        gf_drainEngineMessages();
        EXPECT_EQ(a.objectId, 0U);
        EXPECT_TRUE(g_createdObjects.empty());
        EXPECT_TRUE(g_removalQueue.empty());
    }
}

TEST_F(CreationTest, ALiveAircraftCreatedParkedTakesThePlansOfItsStandAway) {
    lf_addStand(1, kHere, 0.0);
    lf_addStand(2, gf_ahead(kHere, 0.0, 0.1), 0.0);
    // The callsign takes the queue's size before the push, so the requests are DLH0 for stand 2,
    // DLH1 for stand 1, DLH2 for stand 2 and DLH3 for stand 1.
    for (const std::int32_t stand : {2, 1, 2, 1}) {
        ParkRequest request;
        request.standNumber = stand;
        request.callsign = fmt::format("DLH{}", g_parkRequests.size());
        g_parkRequests.push_back(request);
    }
    LiveAircraft& a = listed(kTestKey, StaticState::CreationQueued, 0, false);
    a.phase = kPhaseParked;
    a.standId = 1;
    post(3001, kTestKey, kMsgLiveCreated, 0.0, 0.0);
    gf_drainEngineMessages();
    ASSERT_EQ(a.objectId, 3001U);
    // DLH1 and DLH3 wanted stand 1, which the live aircraft now occupies. The requests for stand 2
    // stay, in their old order.
    ASSERT_EQ(g_parkRequests.size(), 2U);
    EXPECT_EQ(g_parkRequests[0].callsign, "DLH0");
    EXPECT_EQ(g_parkRequests[1].callsign, "DLH2");
}

TEST_F(CreationTest, LeavingTheParkAirportTakesBackEveryQueuedCreationOnItsStands) {
    // Four neighbours in the list: a loop that stepped on after each erase would take the first
    // and the third and leave the other two.
    for (AircraftKey key = 4100010; key < 4100014; ++key) {
        LiveAircraft& a = listed(key, StaticState::CreationQueued, 0, false);
        a.callsign = fmt::format("Q{}", key);
        a.phase = kPhaseTaxi;
        CreateRequest request;
        request.callsign = a.callsign;
        request.key = key;
        g_liveCreateQueue.push_back(request);
    }
    // This one is airborne and already has an object, so leaving the park airport must not touch
    // it.
    listed(4100020, StaticState::InSim, 3020).phase = kPhaseAirborne;
    gf_leaveParkAirport();
    ASSERT_EQ(g_liveAircraft.size(), 1U) << "each queued one erased, none passed over";
    EXPECT_EQ(g_liveAircraft.front().key, 4100020U);
    EXPECT_TRUE(g_liveAircraft.front().inState(StaticState::InSim));
    EXPECT_TRUE(g_liveCreateQueue.empty());
}

// The centre of gravity and the pitch arrive in one message but are judged separately: a bad value
// of one does not discard the other.
TEST_F(CreationTest, TheStaticCentreOfGravityIsTakenWithinItsBounds) {
    struct Case {
        double cgFt;
        double pitchDeg;
        double keptCgFt;
        double keptPitchDeg;
    };
    // Heights of 1 ft and 35 ft are still taken, while 0.5 and 40 leave the field as it was.
    // Pitches of 1.0 and 2.5 degrees are taken; -1.0 and 2.6 end as 0.7 degrees.
    for (const Case c : {Case{0.5, 1.0, 0.0, 1.0}, Case{40.0, 1.0, 0.0, 1.0}, Case{1.0, -1.0, 1.0, 0.7},
                         Case{35.0, 2.5, 35.0, 2.5}, Case{8.0, 2.6, 8.0, 0.7}}) {
        g_liveAircraft.clear();
        LiveAircraft& a = listed(kTestKey, StaticState::InSim, kTestObject);
        // Zeroed first, so that a refused height shows as 0 and cannot be confused with an earlier
        // value.
        a.staticCgFt = 0.0;
        // The message carries the pitch in radians, the cases in degrees.
        post(kTestObject, 0, kMsgStaticCg, c.cgFt, c.pitchDeg * kDegreesToRadians);
        gf_drainEngineMessages();
        ASSERT_EQ(g_liveAircraft.size(), 1U) << c.cgFt;
        EXPECT_DOUBLE_EQ(a.staticCgFt, c.keptCgFt) << c.cgFt;
        EXPECT_NEAR(a.staticPitch, c.keptPitchDeg * kDegreesToRadians, 1e-12) << c.pitchDeg;
    }
    // The line comes from the second case. The record in the list is by now that of the last case,
    // but it was built from the same data, so its text is the same.
    EXPECT_TRUE(logHas("===> " + g_liveAircraft[0].lineText() + ": static CG 40.0ft wrong?"));
}

TEST_F(CreationTest, OnTheGroundDuringItsTakeOffRunNoTouchdownButItsGroundAltitude) {
    LiveAircraft& a = listed(kTestKey, StaticState::InSim, kTestObject);
    a.staticCgFt = 8.0;
    // A take-off run under way: the value 1 in the message says the object is on the ground, and
    // this must not be taken for a landing.
    a.takeOffTicks = 2;
    post(kTestObject, 1, kMsgNearGround, 1400.0, 3.0);
    gf_drainEngineMessages();
    EXPECT_FALSE(a.onGround);
    EXPECT_DOUBLE_EQ(a.agl, 3.0);
    // Ground elevation plus static centre of gravity, 1400 + 8. The 3 ft of the message go to agl
    // and do not enter the altitude.
    EXPECT_DOUBLE_EQ(a.altitude, 1408.0);
}

TEST_F(CreationTest, ATouchdownWithoutAFlareOnlyPutsTheAircraftOnTheGround) {
    LiveAircraft& a = listed(kTestKey, StaticState::InSim, kTestObject);
    // Takes away whatever was queued before, so that the check below sees only what the touchdown
    // sends.
    takeEvents();
    post(kTestObject, 1, kMsgNearGround, 1400.0, 0.0);
    gf_drainEngineMessages();
    EXPECT_TRUE(a.onGround);
    // The touchdown itself sets the tick count to 1, with or without a flare.
    EXPECT_EQ(a.takeOffTicks, 1);
    EXPECT_FALSE(a.rollingOut);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(m_calls.sets.empty());
    EXPECT_TRUE(g_twinCheckKeys.empty());

    // With a flare: the roll-out, spoilers out and reverse on an FSLTL model.
    LiveAircraft& b = listed(kTestKey + 1, StaticState::InSim, kTestObject + 1);
    // A flare in progress is what makes the same message count as a landing.
    b.flareStage = 3;
    b.fsltlModel = true;
    post(kTestObject + 1, 1, kMsgNearGround, 1400.0, 0.0);
    gf_drainEngineMessages();
    EXPECT_TRUE(b.rollingOut);
    EXPECT_EQ(dataOf(takeEvents(), kSpoilersSet), (std::vector<std::uint32_t>{16383}));
    ASSERT_THAT(m_calls.sets, SizeIs(1));
    EXPECT_DOUBLE_EQ(m_calls.sets[0].second.throttle1, -100.0);
    // Only the second aircraft is listed; the first touched down without a flare and was not
    // added.
    EXPECT_THAT(g_twinCheckKeys, ElementsAreArray({kTestKey + 1}));
}

TEST_F(CreationTest, AnObjectRemovedForALiveryChangeLeavesTheRecordToBeCreatedAgain) {
    LiveAircraft& a = listed(kTestKey, StaticState::LiveryChange, kTestObject);
    // Set to values other than the none-sent marks, so that their reset below can be seen.
    a.throttleIndex = 2;
    a.flapsIndex = 1;
    post(kTestObject, 0, kMsgObjectRemoved);
    gf_drainEngineMessages();
    ASSERT_THAT(g_liveAircraft, SizeIs(1));
    EXPECT_TRUE(a.inState(StaticState::NotInSim));
    EXPECT_EQ(a.objectId, 0U);
    EXPECT_TRUE(a.recreated);
    // The new object knows nothing of what the old one was sent, so both indexes go back to none
    // sent.
    EXPECT_EQ(a.throttleIndex, kThrottleNoneSent);
    EXPECT_EQ(a.flapsIndex, kFlapsNoneSent);

    // Otherwise the record goes, and its flight plan with it.
    LiveAircraft& b = listed(kTestKey + 1, StaticState::Removing, kTestObject + 1);
    // The flight plan is written for an aircraft with an origin and a destination; its file is
    // named by the object id, not by the key.
    b.origin = "LSZH";
    b.destination = "EGLL";
    ASSERT_TRUE(gf_createFlightPlanFolder());
    b.createFlightPlan();
    ASSERT_TRUE(b.flightPlanWritten);
    ASSERT_TRUE(std::filesystem::exists(gf_flightPlanPath(kTestObject + 1)));
    post(kTestObject + 1, 0, kMsgObjectRemoved);
    post(0, 0, kMsgObjectRemoved);  // no object: matches none of those without one
    gf_drainEngineMessages();
    ASSERT_THAT(g_liveAircraft, SizeIs(1));
    // The first record now has object id 0, the very id of the second message, and still it must
    // survive.
    EXPECT_EQ(g_liveAircraft[0].key, kTestKey);
    EXPECT_FALSE(std::filesystem::exists(gf_flightPlanPath(kTestObject + 1)));
}

TEST_F(CreationTest, ARefusedCreationIsLookedForByItsKey) {
    // The keys 10001 and 10000 are neighbours, one live and one static. Both refusals come with
    // object id 0, so only the key can tell the two aircraft apart.
    LiveAircraft& live = listed(10001, StaticState::CreationQueued, 0);
    live.liveryTitle = "Live title";
    AircraftIdentity identity;
    identity.callsign = "EZY1*";
    identity.type = "A320";
    AircraftSpec spec(std::move(identity));
    spec.key = 10000;
    spec.liveryTitle = "Static title";
    g_staticAircraft.emplace_back(std::move(spec), 0, 0.0, 0.0, 0.0, false);
    g_staticAircraft.back().state = static_cast<std::int32_t>(StaticState::CreationQueued);
    post(0, 10000, kMsgCreateFailed);
    gf_drainEngineMessages();
    EXPECT_TRUE(g_staticAircraft.empty());
    // The refusal of the static aircraft leaves the live one waiting; its own message follows.
    EXPECT_THAT(g_liveAircraft, SizeIs(1));
    EXPECT_TRUE(gf_isFailedTitle("Static title"));
    post(0, 10001, kMsgCreateFailed);
    gf_drainEngineMessages();
    EXPECT_TRUE(g_liveAircraft.empty());
    EXPECT_TRUE(gf_isFailedTitle("Live title"));
}

TEST_F(CreationTest, TheLiveryComesFromTheCacheUnlessTheSimulatorRefusedItSince) {
    RANDOM.set(false);  // the matcher takes the first installed title of the type
    LiveAircraft a = aircraft("A320", {gf_airSample(kHere, 20000.0, 300.0, 0.0, now())});
    // Emptied so that findLivery has to supply the title and the check cannot pass on the
    // fixture's own.
    a.liveryTitle = {};
    // Deliberately not the title the matcher would choose, which is the House one, so the result
    // shows that the cache was used.
    g_liveryCache[kTestKey] = "Velmora A320 Second";
    EXPECT_TRUE(a.findLivery());
    EXPECT_EQ(a.liveryTitle, "Velmora A320 Second");

    // The cached title is refused after it was stored. The next search must pass it over, ask the
    // matcher and overwrite the cache entry with the new choice.
    gf_noteRefusedCreation("Velmora A320 Second", "A320 SWR");
    a.liveryTitle = {};
    EXPECT_TRUE(a.findLivery());
    EXPECT_EQ(a.liveryTitle, "Velmora A320 House");
    EXPECT_EQ(g_liveryCache.at(kTestKey), "Velmora A320 House");

    LiveAircraft unknown = aircraft("A388", {gf_airSample(kHere, 20000.0, 300.0, 0.0, now())});
    unknown.key = kTestKey + 1;
    EXPECT_FALSE(unknown.findLivery());
    // A failed search leaves no entry, so no empty title can be served from the cache later.
    EXPECT_FALSE(g_liveryCache.contains(kTestKey + 1));
}

struct SetUpCase {
    std::string name;
    bool airborne;
    double altitudeFt;
    double aglFt;
    LivePhase phase;
    LightSet lights;
};

TEST_F(CreationTest, TheSetUpAfterCreationFitsThePhase) {
    // The navigation lights of a parked aircraft follow a user setting, so the expected value is
    // read from it.
    const std::int32_t nav = NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0;
    for (const SetUpCase& c : {
             SetUpCase{"climbingLow", true, 3000.0, 1500.0, kPhaseAirborne, LightSet{1, 1, 1, 0, 1, 1, 0}},
             SetUpCase{"cruising", true, 30000.0, 28000.0, kPhaseAirborne, LightSet{1, 1, 0, 0, 1, 0, 1}},
             SetUpCase{"parked", false, 0.0, 0.0, kPhaseParked, LightSet{nav, 0, 0, 0, 0, 1, 1}},
             SetUpCase{"taxiing", false, 0.0, 0.0, kPhaseTaxi, LightSet{1, 1, 0, 1, 0, 1, 1}},
         }) {
        g_liveAircraft.clear();
        LiveAircraft& a = listed(kTestKey, StaticState::CreationQueued, kTestObject, c.airborne);
        a.altitude = c.altitudeFt;
        a.agl = c.aglFt;
        a.phase = c.phase;
        // Drops earlier events; the order and the count below must be those of the set-up alone.
        takeEvents();
        a.setupAfterCreation();
        EXPECT_TRUE(a.inState(StaticState::InSim)) << c.name;
        const std::vector<EventCommand> events = takeEvents();
        std::vector<std::int32_t> ids;
        for (const EventCommand& e : events) {
            ids.push_back(e.eventId);
        }
        if (c.airborne) {
            // In the air the engine start comes first; seven of the other eight events are the
            // lights compared below.
            ASSERT_EQ(ids.size(), 9U) << c.name;
            EXPECT_EQ(ids.front(), kEngineAutoStart) << c.name;
        } else {
            // On the ground the spoilers come first, then the engines: shut down when parked,
            // started when taxiing. The ASSERT guards the two reads by index.
            ASSERT_GE(ids.size(), 2U) << c.name;
            EXPECT_EQ(ids[0], kSpoilersSet) << c.name;
            EXPECT_EQ(ids[1], c.phase == kPhaseParked ? kEngineAutoShutdown : kEngineAutoStart) << c.name;
            EXPECT_EQ(dataOf(events, kFlapsSet),
                      std::vector<std::uint32_t>{c.phase == kPhaseTaxi ? 3072U : 0U})
                << c.name;
            EXPECT_EQ(dataOf(events, kThrottleSet), (std::vector<std::uint32_t>{0})) << c.name;
        }
        const auto expected = gf_lightEvents(c.lights);
        std::vector<std::pair<std::int32_t, std::uint32_t>> sent;
        for (const EventCommand& e : events) {
            // The filter relies on the event ids of all seven lights lying between these two. The
            // comparison below covers their order as well as their values.
            if (e.eventId >= kBeaconLightsSet && e.eventId <= kLogoLightsSet) {
                sent.emplace_back(e.eventId, e.data);
            }
        }
        EXPECT_EQ(sent, expected) << c.name;
    }
}

TEST_F(CreationTest, QueuedCreationsOfACallsignAreAllCancelled) {
    for (const AircraftKey key : {kTestKey, kTestKey + 1, kTestKey + 2}) {
        LiveAircraft& a = listed(key, StaticState::CreationQueued, 0);
        // The middle one of the three belongs to another callsign, so the cancelling has to go on
        // past a record that does not match.
        a.callsign = key == kTestKey + 1 ? "OTHER" : "SWR1";
        g_liveCreateQueue.push_back(CreateRequest{{}, a.callsign, {}, key});
    }
    EXPECT_TRUE(gf_cancelQueuedLiveCreation("SWR1"));
    ASSERT_THAT(g_liveCreateQueue, SizeIs(1));
    EXPECT_EQ(g_liveCreateQueue[0].key, kTestKey + 1);
    ASSERT_THAT(g_liveAircraft, SizeIs(1));
    EXPECT_EQ(g_liveAircraft[0].key, kTestKey + 1);
    // Nothing of that callsign is left, and the result says so.
    EXPECT_FALSE(gf_cancelQueuedLiveCreation("SWR1"));
}

// RealTraffic has gone: every live aircraft leaves the simulator, once each.
TEST_F(CreationTest, RemovingAllLiveAircraftVisitsEachOnce) {
    listed(kTestKey, StaticState::InSim, kTestObject);
    LiveAircraft& queued = listed(kTestKey + 1, StaticState::CreationQueued, 0);
    queued.callsign = "QUEUED1";
    // Still in the create queue, so it can be withdrawn: both the request and the record
    // disappear.
    g_liveCreateQueue.push_back(CreateRequest{{}, "QUEUED1", {}, kTestKey + 1});
    // Waiting for its creation but no longer in the queue, as after the request has been sent.
    // There is no object id to remove yet, so the record stays and is flagged for removal once it
    // is created.
    LiveAircraft& sent = listed(kTestKey + 2, StaticState::CreationQueued, 0);
    sent.callsign = "SENT1";
    listed(kTestKey + 3, StaticState::NotInSim, 0);
    listed(kTestKey + 4, StaticState::InSim, kTestObject + 4);
    gf_removeAllLiveAircraft();
    std::vector<std::pair<AircraftKey, std::int32_t>> states;
    for (const LiveAircraft& a : g_liveAircraft) {
        states.emplace_back(a.key - kTestKey, a.state);
        if (a.key == kTestKey + 2) {
            EXPECT_TRUE(a.removeWhenCreated);
        }
    }
    std::sort(states.begin(), states.end());
    // Key offset and state: the two in the simulator and the one already sent end in state 4, the
    // one not in the simulator stays at 0, and offset 1 is gone.
    EXPECT_EQ(states, (std::vector<std::pair<AircraftKey, std::int32_t>>{{0, 4}, {2, 4}, {3, 0}, {4, 4}}));
    // Each object id stands once in the queue. The aircraft already sent adds none, since it has
    // no object yet.
    EXPECT_EQ(g_removalQueue, (std::deque<std::uint32_t>{kTestObject, kTestObject + 4}));
    EXPECT_TRUE(g_liveCreateQueue.empty());
}

}  // namespace
}  // namespace orv::test
