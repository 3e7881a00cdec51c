// Ghosts (a second track of one aircraft, its callsign followed by "_") and static twins of live aircraft.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "fleet/engine_messages.h"
#include "support/case_name.h"
#include "traffic/engine/conflicts.h"
#include "traffic/live_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// State 2 is the one for which addLive hands out an object id. State 1, written as a bare number
// below, is a track placed but not yet confirmed as created.
constexpr std::int32_t kInSim = 2;
// An entry in this state stays in g_liveAircraft but no longer counts as a main track, and
// removeGhost passes over it.
constexpr std::int32_t kRemoving = 4;

// The tests hold references returned by addLive and addNew while adding more aircraft. That works
// only because the vector's storage does not move, so a test that needs more than eight aircraft
// must raise the reserve in SetUp.
class GhostTest : public LiveAircraftTest {
  protected:
    void SetUp() override {
        LiveAircraftTest::SetUp();
        // logHas can only find lines that were written, so logging is switched on before any test
        // body runs.
        LOG.set(true);
        g_liveAircraft.reserve(8);
    }

    // A live aircraft in the simulator, taxiing north from kHere.
    static LiveAircraft& addLive(const std::string& callsign, std::int32_t state = kInSim) {
        LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 5.0, now()),
                                           gf_groundSample(gf_ahead(kHere, 0.0, 0.05), 5.0, now() + 1000)});
        a.callsign = callsign;
        // Key and object id are offset by the list size before the push: the first aircraft gets
        // kTestKey, the second kTestKey + 1. A test can therefore tell from a queue which aircraft
        // was entered.
        a.key = kTestKey + static_cast<AircraftKey>(g_liveAircraft.size());
        // Only an aircraft in the simulator has an object. In any other state the id stays 0,
        // which the creation tests rely on.
        a.objectId = state == kInSim ? kTestObject + static_cast<std::uint32_t>(g_liveAircraft.size()) : 0;
        a.state = state;
        g_liveAircraft.push_back(std::move(a));
        return g_liveAircraft.back();
    }

    // A new aircraft whose first sample is due now: the spawn decision runs on it.
    static LiveAircraft& addNew(const std::string& callsign) {
        // State 0 means neither placed nor created, so this entry has no object id.
        LiveAircraft& a = addLive(callsign, 0);
        a.phase = kPhaseNew;
        a.samples[0].dueTick = now();
        return a;
    }
};

// ---- ghosts -------------------------------------------------------------------------------------------

TEST_F(GhostTest, AMainTrackPlacedRemovesItsGhostAndTheGhostNameIsNotShownAgain) {
    const LiveAircraft& ghost = addLive("SWR12_");
    addNew("SWR12");
    // Called on the main track, the spawn decision places it and in the same call removes the
    // ghost already shown.
    gf_considerNewLiveAircraft(g_liveAircraft[1]);
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    ASSERT_EQ(g_liveAircraft[1].state, 1);  // placed
    EXPECT_EQ(ghost.state, kRemoving);
    EXPECT_THAT(g_removalQueue, ElementsAre(ghost.objectId));
    EXPECT_TRUE(g_ghosts.contains("SWR12_"));
    EXPECT_TRUE(logHas("          SWR12_   is a ghost and will be removed, continue with SWR12"));

    // The ghost's track comes back under a new hex id while the main track is gone: still not shown.
    g_liveAircraft[1].state = kRemoving;
    // With the main track in kRemoving, gf_ghostHasMainTrack can no longer hold this one back. The
    // drop has to come from the name remembered in g_ghosts.
    LiveAircraft& back = addNew("SWR12_");
    gf_considerNewLiveAircraft(back);
    EXPECT_TRUE(back.drop);
    // The one key queued is that of the main track from the first decision; the returning ghost
    // added none.
    EXPECT_THAT(g_liveCreationKeys, ElementsAre(g_liveAircraft[1].key));
}

TEST_F(GhostTest, AParkedGhostIsLoggedAtItsStand) {
    lf_addStand(7, kHere, 0.0);
    g_stands[0].occupied = true;
    LiveAircraft& ghost = addLive("SWR12_");
    ghost.phase = kPhaseParked;
    // The stand number turns the blank start of the log line into "B7", and it is how the removal
    // finds the stand to free.
    ghost.standId = 7;
    LiveAircraft& main = addLive("SWR12");
    // removeGhost takes the main callsign without underscore and looks for the ghost itself. The
    // test calls it directly, with no spawn decision around it.
    main.removeGhost(main.callsign);
    EXPECT_TRUE(logHas("B7      : SWR12_   is a ghost and will be removed, continue with SWR12"));
    EXPECT_FALSE(g_stands[0].occupied);
}

// The reverse order of arrival: the main track is already shown when the ghost turns up, so the
// ghost is dropped before a creation key is queued.
TEST_F(GhostTest, ANewGhostWaitsOutItsMainTrack) {
    addLive("SWR12");
    LiveAircraft& ghost = addNew("SWR12_");
    gf_considerNewLiveAircraft(ghost);
    EXPECT_TRUE(ghost.drop);
    EXPECT_THAT(g_liveCreationKeys, IsEmpty());
    EXPECT_THAT(g_ghosts, IsEmpty());  // never shown, so never removed as a ghost
}

TEST_F(GhostTest, AGhostBeingRemovedIsNeitherRemovedAgainNorAMainTrack) {
    LiveAircraft& going = addLive("SWR12_");
    going.state = kRemoving;
    LiveAircraft& main = addLive("SWR12");
    // The name matches, but the state is already kRemoving. A second pass would queue the same
    // object twice.
    main.removeGhost("SWR12");
    EXPECT_THAT(g_removalQueue, IsEmpty());
    EXPECT_THAT(g_ghosts, IsEmpty());

    going.callsign = "SWR1";
    main.callsign = "SWR1_";  // as if the ghost were the one left
    // The underscore is taken off and "SWR1" is looked up. The entry exists, yet it is on its way
    // out and cannot stand in for the ghost.
    EXPECT_FALSE(gf_ghostHasMainTrack("SWR1_"));
    going.state = kInSim;
    EXPECT_TRUE(gf_ghostHasMainTrack("SWR1_"));
    // The state is still kInSim here, so it is the drop flag alone that rules the entry out.
    going.drop = true;
    EXPECT_FALSE(gf_ghostHasMainTrack("SWR1_"));
    // No main track for what has no callsign before its underscore.
    going.drop = false;
    // An entry with an empty callsign would equal "_" without its underscore. The lookup must
    // refuse the empty name rather than match it.
    going.callsign = "";
    EXPECT_FALSE(gf_ghostHasMainTrack("_"));
    EXPECT_FALSE(gf_ghostHasMainTrack(""));
}

TEST_F(GhostTest, TheGhostListHoldsEachNameOnce) {
    LiveAircraft& main = addLive("SWR12");
    addLive("SWR12_");
    // Two tracks may carry the same ghost name. One call removes both, while the name goes into
    // g_ghosts once, and the repeated call below adds nothing.
    addLive("SWR12_");
    main.removeGhost("SWR12");
    main.removeGhost("SWR12");
    EXPECT_EQ(g_liveAircraft[1].state, kRemoving);
    EXPECT_EQ(g_liveAircraft[2].state, kRemoving);
    EXPECT_THAT(g_ghosts, ElementsAre("SWR12_"));
    // The remembered names last until the engine is reset; otherwise a callsign would stay blocked
    // in the next session.
    gf_resetEngine();
    EXPECT_THAT(g_ghosts, IsEmpty());
}

// A ghost whose creation has not yet been confirmed has no object to remove: it goes with its request, or,
// when the request has gone to the simulator, as soon as its object is confirmed.
TEST_F(GhostTest, AGhostStillWaitingForItsCreationDoesNotReachTheSimulator) {
    LiveAircraft& main = addLive("SWR12");
    LiveAircraft& keyed = addLive("SWR12_", 1);
    // First stage: only the key is queued. Removal erases the key and drops the track.
    g_liveCreationKeys.push_back(keyed.key);
    main.removeGhost("SWR12");
    EXPECT_TRUE(keyed.drop);
    EXPECT_THAT(g_liveCreationKeys, IsEmpty());

    // Renamed so that the next removeGhost call cannot match this entry again and blur the result.
    keyed.callsign = "GONE";
    LiveAircraft& requested = addLive("SWR12_", 1);
    CreateRequest request;
    request.key = requested.key;
    request.callsign = "SWR12_";
    // Second stage: a full request is waiting. It is withdrawn from the queue, and the track is
    // dropped as before.
    g_liveCreateQueue.push_back(request);
    main.removeGhost("SWR12");
    EXPECT_TRUE(requested.drop);
    EXPECT_THAT(g_liveCreateQueue, IsEmpty());
    EXPECT_THAT(g_removalQueue, IsEmpty());

    requested.callsign = "GONE";
    // Third stage: neither a key nor a request is left, so the creation can no longer be called
    // back. The track must stay in the list, marked kRemoving, to receive its object.
    LiveAircraft& sent = addLive("SWR12_", 1);
    main.removeGhost("SWR12");
    EXPECT_FALSE(sent.drop);
    EXPECT_EQ(sent.state, kRemoving);
    EXPECT_THAT(g_removalQueue, IsEmpty());
    // Its object is confirmed and set up: then it is removed.
    EngineMessage created;
    created.kind = kMsgLiveCreated;
    created.objectId = 4242;
    // The key ties the confirmation to its track; the object id is only known from this message
    // on.
    created.value = sent.key;
    gf_postEngineMessage(created);
    // Setting up a created object is spread over several passes, so the queue is drained 202 times
    // before the removal is checked.
    for (int pass = 0; pass <= 201; ++pass) {
        gf_drainEngineMessages();
    }
    // The two dropped tracks are still in the list, which keeps the sent one at index 3.
    ASSERT_EQ(g_liveAircraft.size(), 4U);
    EXPECT_EQ(g_liveAircraft[3].state, kRemoving);
    EXPECT_THAT(g_removalQueue, ElementsAre(4242U));
}

// ---- static twins -----------------------------------------------------------------------------------------

struct TwinCase {
    std::string name;
    std::string liveCallsign;
    std::string liveCoupled2;
    std::string liveRegistration;
    std::string staticCoupled1;
    std::string staticCoupled2;
    std::string staticRegistration;
    // 2 is a static aircraft in the simulator, 1 one whose creation is still outstanding.
    std::int32_t staticState;
    bool replaced;
    // Left empty, the log is not checked; only the returned decision counts.
    std::string log;
};

class StaticTwin : public GhostTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(StaticTwin, TheSameFlightReplacesTheStaticAircraft) {
    const TwinCase& c = GetParam();
    lf_addStand(3, kHere, 0.0);
    LiveAircraft& live = addLive(c.liveCallsign);
    live.coupledCs1 = c.liveCallsign;
    live.coupledCs2 = c.liveCoupled2;
    live.registration = c.liveRegistration;
    AircraftIdentity identity;
    identity.type = "A320";
    // This displayed callsign equals none of the live ones. A match can only come from the coupled
    // callsigns or the registration.
    identity.callsign = "EZY8*";
    identity.coupledCs1 = c.staticCoupled1;
    identity.coupledCs2 = c.staticCoupled2;
    identity.registration = c.staticRegistration;
    StaticAircraft parked(AircraftSpec(std::move(identity)), 3, kHere.latitude, kHere.longitude, 0.0, false);
    parked.state = c.staticState;
    parked.objectId = 777;

    // The shortened callsign is passed in for every aircraft, also for one that is no ghost. The
    // function itself must decide whether it may be used.
    EXPECT_EQ(gf_isReplacedByLive(live, lf_shortened(live.callsign), true, parked), c.replaced);
    if (!c.log.empty()) {
        EXPECT_TRUE(logHas(c.log)) << c.log;
    }
}

// State 1 blocks the replacement even where registration and callsign both match. "SWR12_" matches
// "SWR12", but "SWR121" must not, though it too gives "SWR12" without its last character. Empty
// registrations and empty second callsigns on both sides are no match.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticTwin,
    ::testing::Values(
        TwinCase{"sameRegistration", "SWR12", "", "HB-JLA", "EZY8", "", "HB-JLA", 2, true,
                 "B3      : EZY8*    HB-JLA removed, new on ground SWR12 has same regcode HB-JLA"},
        TwinCase{"stillWaitingForItsCreation", "SWR12", "", "HB-JLA", "SWR12", "", "HB-JLA", 1, false, ""},
        TwinCase{
            "sameFirstCallsign", "SWR12", "", "HB-JLA", "SWR12", "SWR13", "HB-XXX", 2, true,
            "B3      : EZY8*    \"SWR12 SWR13\" removed, new on ground SWR12 \"SWR12 \" has same callsign"},
        TwinCase{"callsignIsTheSecond", "SWR13", "", "", "SWR12", "SWR13", "", 2, true,
                 "B3      : EZY8*    \"SWR12 SWR13\" removed, new on ground SWR13 \"SWR13 \" has coupled "
                 "callsign"},
        TwinCase{"coupledSecondMatches", "SWR99", "SWR13", "", "SWR12", "SWR13", "", 2, true, ""},
        TwinCase{"ghostShortenedMatches", "SWR12_", "", "", "SWR12", "SWR13", "", 2, true, ""},
        TwinCase{"shortenedOnlyForAGhost", "SWR121", "", "", "SWR12", "SWR13", "", 2, false, ""},
        TwinCase{"emptySecondMatchesNoEmptyField", "SWR99", "", "", "SWR12", "", "", 2, false, ""},
        TwinCase{"otherFlight", "SWR99", "SWR98", "HB-JLB", "SWR12", "SWR13", "HB-JLA", 2, false, ""}),
    CaseName{});

TEST_F(GhostTest, TheFirstStaticTwinGoesAndNoOther) {
    const auto addStatic = [](const std::string& registration, std::uint32_t objectId) {
        AircraftIdentity identity;
        identity.type = "A320";
        identity.callsign = "EZY8*";
        identity.registration = registration;
        StaticAircraft s(AircraftSpec(std::move(identity)), 0, 0.0, 0.0, 0.0, false);
        s.state = kInSim;
        s.objectId = objectId;
        g_staticAircraft.push_back(std::move(s));
    };
    addStatic("HB-JLB", 701);
    // The first entry has another registration and the last two share one. This separates "first
    // match" from "first in the list" and from "all matches".
    addStatic("HB-JLA", 702);
    addStatic("HB-JLA", 703);
    LiveAircraft& live = addLive("");
    live.registration = "HB-JLA";
    // The registration already matches here, so the missing callsign alone stops the check.
    EXPECT_FALSE(gf_removeReplacedStatic(live));  // no callsign: no twin check
    live.callsign = "SWR12";
    EXPECT_TRUE(gf_removeReplacedStatic(live));
    EXPECT_THAT(g_removalQueue, ElementsAre(702U));
}

}  // namespace
}  // namespace orv::test
