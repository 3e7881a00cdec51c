// The life of live aircraft in the simulator through the engine and the simulator model: identity changes,
// refused creations, MAX_LIVE, removals asked for while a creation is under way, creations the simulator
// never confirms, objects nobody wants and static creations. Every test ends with the traffic ended and
// nothing left behind (the fixture).
#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "support/case_name.h"
#include "traffic/engine_fixture.h"
#include "traffic/sim_link.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

constexpr AircraftKey kKey = 4200001;

class LifecycleTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        RANDOM.set(false);
    }

    // An airliner at cruise level on a straight course for the given seconds, from the given point.
    static TrackBuilder cruise(AircraftKey key, std::string callsign, const GeoPosition& from,
                               double seconds = 120.0, std::string type = "A320") {
        TrackBuilder track(key, std::move(callsign), std::move(type));
        track.startAt(from, 90.0, 30000.0).atSpeed(420.0).straight(seconds, 420.0);
        return track;
    }

    static std::vector<const SimObject*> objectsOf(const EngineSimModel& sim, AircraftKey key) {
        std::vector<const SimObject*> out;
        for (const auto& [id, object] : sim.objects()) {
            if (object.key == key) {
                out.push_back(&object);
            }
        }
        return out;
    }

    static bool inState(AircraftKey key, StaticState state) {
        const LiveAircraft* a = EngineHarness::find(key);
        return a != nullptr && a->inState(state);
    }

    EngineSimModel& sim() { return m_engine->sim(); }
};

// ---- identity changes --------------------------------------------------------------------------------

class IdentityChange : public LifecycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(IdentityChange, ANewCallsignRenamesOrCreatesTheAircraftAgain) {
    const bool guidChanges = GetParam();
    GUID_CHANGES.set(guidChanges);
    TrackBuilder track = cruise(kKey, "DLH400", {47.5, 8.5}, 180.0);
    track.identityChangeAt(90.0, "DLH9", "");
    m_engine->add(track);
    ASSERT_TRUE(m_engine->runUntil([] { return inState(kKey, StaticState::InSim); }, 5000));
    double headingAtChange = 0.0;
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            headingAtChange = a->heading;
            return a->callsign == "DLH9";
        },
        12000));
    m_engine->run(6000);

    const LiveAircraft* a = EngineHarness::find(kKey);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->callsign, "DLH9");
    EXPECT_EQ(a->coupledCs1, "DLH9");
    EXPECT_TRUE(a->inState(StaticState::InSim));
    const std::vector<const SimObject*> objects = objectsOf(sim(), kKey);
    if (!guidChanges) {
        // Renamed only: its object stays, with the callsign it was created with.
        ASSERT_THAT(objects, SizeIs(1));
        EXPECT_EQ(objects[0]->callsign, "DLH400");
        EXPECT_FALSE(objects[0]->removed);
        EXPECT_THAT(m_engine->observer().phasesOf(kKey), ElementsAre(kPhaseNew, kPhaseAirborne));
        return;
    }
    // Created again with the new identity once the old object was gone, keeping its phase and heading.
    ASSERT_THAT(objects, SizeIs(2));
    EXPECT_EQ(objects[0]->callsign, "DLH400");
    EXPECT_TRUE(objects[0]->removed);
    EXPECT_EQ(objects[1]->callsign, "DLH9");
    EXPECT_FALSE(objects[1]->removed);
    EXPECT_LT(objects[0]->removedTick, objects[1]->createdTick);
    EXPECT_NEAR(objects[1]->initialHeadingRad, headingAtChange, 1e-9);
    EXPECT_EQ(a->objectId, objects[1]->objectId);
    EXPECT_THAT(m_engine->observer().phasesOf(kKey), ElementsAre(kPhaseNew, kPhaseAirborne));
    EXPECT_TRUE(logHas(std::string(kIndent) + a->lineText()));
}

INSTANTIATE_TEST_SUITE_P(GuidChanges, IdentityChange, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& guid) {
                             return std::string(guid.param ? "on" : "off");
                         });

// ---- refused creations ---------------------------------------------------------------------------------

TEST_F(LifecycleTest, ARefusedTitleIsNeverOfferedAgainAndTheTwentiethRefusalStopsTheTraffic) {
    RANDOM.set(false);  // the first installed title of a type first
    // Eighteen titles were refused earlier in this process.
    for (int i = 0; i < 18; ++i) {
        gf_noteRefusedCreation(fmt::format("Earlier title {}", i), "B738 RYR");
    }
    sim().refuseTitles({"Velmora A320 House", "FSLTL_B738 Velmora House"});
    m_engine->add(cruise(kKey, "SWR12", {47.5, 8.5}, 240.0));
    ASSERT_TRUE(m_engine->runUntil([] { return EngineHarness::find(kKey) == nullptr; }, 5000));
    // The 19th refusal: shown and logged, the record erased; the traffic goes on.
    EXPECT_EQ(statusText(), "SWR12 \"Velmora A320 House\" could not be created by your Sim!");
    EXPECT_TRUE(gf_isFailedTitle("Velmora A320 House"));
    EXPECT_EQ(errorText(), "");
    // Its next reports bring it back, but the refused title is never offered again: the first title of its
    // type is refused, so it has none (the matcher offers no other one) and stays out of the simulator.
    m_engine->run(3000);
    const LiveAircraft* again = EngineHarness::find(kKey);
    EXPECT_TRUE(again == nullptr || !again->inState(StaticState::InSim));

    // The 20th refusal raises user error 81 out of the tick.
    m_engine->add(cruise(kKey + 1, "RYR1", {47.6, 8.5}, 120.0, "B738"));
    bool stopped = false;
    try {
        m_engine->run(5000);
    } catch (const UserErrorException& e) {
        stopped = true;
        EXPECT_EQ(std::string(e.what()),
                  "81: there are too many liveries that could not be created by P3D!, see Log.txt");
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(EngineHarness::find(kKey + 1), nullptr);
    EXPECT_TRUE(logHas("===> Error 81, there are too many liveries that could not be created by P3D!"));
}

// A refusal that raises user error 81 ends the drain: the messages after it wait for the next one, and the
// one that raised it is not handled again.
TEST_F(LifecycleTest, MessagesAfterTheOneThatStopsTheTrafficAreHandledNextTimeAndNoneTwice) {
    for (int i = 0; i < 19; ++i) {
        gf_noteRefusedCreation(fmt::format("Earlier title {}", i), "B738 RYR");
    }
    for (const AircraftKey key : {kKey, kKey + 1}) {
        AircraftIdentity identity;
        identity.type = "A320";
        identity.callsign = fmt::format("SWR{}", key % 10);
        AircraftSpec spec(std::move(identity));
        spec.key = key;
        spec.liveryTitle = key == kKey ? "Refused one" : "Refused two";
        g_liveAircraft.emplace_back(PositionSample{}, std::move(spec), 0.0);
        g_liveAircraft.back().state = static_cast<std::int32_t>(StaticState::CreationQueued);
        gf_postEngineMessage({0, key, 0, kMsgCreateFailed, 0.0, 0.0});
    }
    EXPECT_THROW(gf_drainEngineMessages(), UserErrorException);
    EXPECT_THAT(g_liveAircraft, SizeIs(1));
    EXPECT_THAT(g_failedTitles, ::testing::Contains("Refused one"));
    EXPECT_FALSE(gf_isFailedTitle("Refused two"));
    EXPECT_THROW(gf_drainEngineMessages(), UserErrorException);  // the 21st refusal
    EXPECT_TRUE(g_liveAircraft.empty());
    EXPECT_TRUE(gf_isFailedTitle("Refused two"));
    EXPECT_EQ(gf_noteRefusedCreation("Another", "A320 SWR"), 22U);  // none was counted twice
    gf_drainEngineMessages();
}

// ---- MAX_LIVE ------------------------------------------------------------------------------------------

class MaxLiveTest : public LifecycleTest {
  protected:
    void SetUp() override {
        LifecycleTest::SetUp();
        UserAircraftData user;
        user.lat = kUser.latitude;
        user.lon = kUser.longitude;
        user.altitude = 2000.0;
        gf_setSimUserAircraft(user);
    }
    static GeoPosition east(double nm) { return gf_destinationPoint(kUser, kPi / 2.0, nm * kFeetPerNm); }
    std::size_t shown() const {
        const EngineSimModel& model = m_engine->sim();
        return model.objectsInSim();
    }
    static constexpr GeoPosition kUser{47.0, 8.0};
};

TEST_F(MaxLiveTest, AnAircraftNearerThanTheFarthestReplacesItAndOneFartherIsDropped) {
    MAX_LIVE.set(2);
    m_engine->add(cruise(kKey, "NEAR1", east(2.0), 400.0));
    m_engine->add(cruise(kKey + 1, "FAR1", east(20.0), 400.0));
    ASSERT_TRUE(m_engine->runUntil(
        [] { return inState(kKey, StaticState::InSim) && inState(kKey + 1, StaticState::InSim); }, 6000));

    m_engine->add(cruise(kKey + 2, "MID1", east(5.0), 400.0));
    ASSERT_TRUE(m_engine->runUntil([] { return inState(kKey + 2, StaticState::InSim); }, 6000));
    EXPECT_TRUE(inState(kKey, StaticState::InSim));
    const LiveAircraft* far = EngineHarness::find(kKey + 1);
    EXPECT_TRUE(far == nullptr || far->inState(StaticState::Removing));

    // Farther than every aircraft shown: dropped when its first sample falls due, whatever comes later.
    m_engine->add(cruise(kKey + 3, "OUT1", east(40.0), 30.0));
    std::size_t most = 0;
    m_engine->runUntil(
        [&] {
            most = std::max(most, shown());
            return false;
        },
        6000);
    EXPECT_EQ(EngineHarness::find(kKey + 3), nullptr);
    EXPECT_THAT(objectsOf(sim(), kKey + 3), SizeIs(0));
    EXPECT_LE(most, 2U);
}

// Aircraft whose creation is under way count: the limit holds even while the simulator has not yet
// confirmed or set up the ones before.
TEST_F(MaxLiveTest, AircraftOnTheirWayIntoTheSimulatorCount) {
    MAX_LIVE.set(1);
    // The second is considered a little after the first's creation went to the simulator, before it is
    // set up: it is dropped, although it is the nearer one.
    m_engine->add(cruise(kKey, "FAR1", east(30.0), 20.0));
    m_engine->add(cruise(kKey + 1, "NEAR1", east(1.0), 20.0), 60);
    std::size_t most = 0;
    bool nearConsideredWhileFarUnderWay = false;
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            most = std::max(most, shown());
            const LiveAircraft* far = EngineHarness::find(kKey);
            nearConsideredWhileFarUnderWay =
                nearConsideredWhileFarUnderWay ||
                (far != nullptr && far->creationSentTick >= 0 && far->inState(StaticState::CreationQueued) &&
                 EngineHarness::find(kKey + 1) == nullptr);
            return far != nullptr && far->inState(StaticState::InSim);
        },
        6000));
    EXPECT_TRUE(nearConsideredWhileFarUnderWay);
    EXPECT_EQ(EngineHarness::find(kKey + 1), nullptr);
    EXPECT_THAT(objectsOf(sim(), kKey + 1), SizeIs(0));
    EXPECT_EQ(most, 1U);
}

TEST_F(MaxLiveTest, AppliedToTheAircraftShownItRemovesTheFarthest) {
    struct Case {
        std::int32_t maxLive;
        std::vector<AircraftKey> staying;
    };
    const double distancesNm[] = {3.0, 9.0, 1.0, 7.0};
    for (const Case& c : {Case{-1, {0, 1, 2, 3}}, Case{2, {0, 2}}, Case{0, {}}}) {
        gf_resetTraffic();
        for (std::size_t i = 0; i < std::size(distancesNm); ++i) {
            AircraftIdentity identity;
            identity.type = "A320";
            AircraftSpec spec(std::move(identity));
            spec.key = kKey + static_cast<AircraftKey>(i);
            g_liveAircraft.emplace_back(PositionSample{}, std::move(spec), 0.0);
            LiveAircraft& a = g_liveAircraft.back();
            a.state = static_cast<std::int32_t>(StaticState::InSim);
            a.objectId = 900 + static_cast<std::uint32_t>(i);
            const GeoPosition at = east(distancesNm[i]);
            a.lat = at.latitude;
            a.lon = at.longitude;
        }
        g_userAircraft = gf_simUserAircraft();
        MAX_LIVE.set(c.maxLive);
        gf_applyMaxLive();
        std::vector<AircraftKey> staying;
        for (const LiveAircraft& a : g_liveAircraft) {
            if (a.inState(StaticState::InSim)) {
                staying.push_back(a.key - kKey);
            }
        }
        EXPECT_EQ(staying, c.staying) << "MAX_LIVE " << c.maxLive;
    }
    gf_resetTraffic();
}

// ---- removals while a creation is under way ---------------------------------------------------------------

// A removal asked for at each stage of a creation: the object the simulator creates never stays and the
// set-up never runs; the record goes.
struct RemovalCase {
    std::string name;
    bool (*stage)(const LiveAircraft&);
    bool objectCreated;
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class RemovalDuringCreation : public LifecycleTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalDuringCreation, NeverLeavesTheObjectNorSetsItUp) {
    const RemovalCase& c = GetParam();
    m_engine->add(cruise(kKey, "SWR12", {47.5, 8.5}, 60.0));
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a != nullptr && c.stage(*a);
        },
        5000));
    // Other removals wait before it: the simulator takes its time, longer than the set-up's 200 passes.
    for (std::uint32_t other = 0; other < 30; ++other) {
        g_removalQueue.push_back(90000 + other);
    }
    gf_removeAircraft(EngineHarness::get(kKey));
    gf_removeAircraft(EngineHarness::get(kKey));  // a second request changes nothing
    ASSERT_TRUE(m_engine->runUntil([] { return EngineHarness::find(kKey) == nullptr; }, 2000));
    EXPECT_TRUE(g_createdObjects.empty());
    const std::vector<const SimObject*> objects = objectsOf(sim(), kKey);
    ASSERT_THAT(objects, SizeIs(c.objectCreated ? 1 : 0));
    if (c.objectCreated) {
        m_engine->run(20);
        EXPECT_TRUE(objects[0]->removed);
    }
    // No set-up reached the simulator, and no light was toggled.
    EXPECT_TRUE(sim().eventsOf(kKey).empty());
    EXPECT_TRUE(sim().lightToggles().empty());
}

INSTANTIATE_TEST_SUITE_P(Stages, RemovalDuringCreation,
                         ::testing::Values(RemovalCase{"requestQueued",
                                                       [](const LiveAircraft& a) {
                                                           return a.inState(StaticState::CreationQueued) &&
                                                                  a.creationSentTick < 0;
                                                       },
                                                       false},
                                           RemovalCase{"sentNotConfirmed",
                                                       [](const LiveAircraft& a) {
                                                           return a.creationSentTick >= 0 && a.objectId == 0;
                                                       },
                                                       true},
                                           RemovalCase{"confirmedNotSetUp",
                                                       [](const LiveAircraft& a) {
                                                           return a.objectId != 0 &&
                                                                  a.inState(StaticState::CreationQueued);
                                                       },
                                                       true}),
                         CaseName{});

// ---- creations the simulator never confirms, and objects nobody wants ------------------------------------

TEST_F(LifecycleTest, ACreationNeverConfirmedIsGivenUpAndItsLateObjectRemoved) {
    sim().withholdConfirmations(true);
    m_engine->add(cruise(kKey, "SWR12", {47.5, 8.5}, 30.0));
    ASSERT_TRUE(m_engine->runUntil(
        [] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a != nullptr && a->creationSentTick >= 0;
        },
        5000));
    const std::int64_t sentAt = EngineHarness::find(kKey)->creationSentTick;
    ASSERT_TRUE(m_engine->runUntil([] { return EngineHarness::find(kKey) == nullptr; }, 7000));
    EXPECT_EQ(EngineHarness::now() - 1 - sentAt, kCreationTimeoutTicks);
    AircraftIdentity shown;
    shown.airline = "SWR";
    shown.type = "A320";
    shown.callsign = "SWR12";
    EXPECT_TRUE(logHas("===> " + shown.lineText() + " not created by the simulator within 60 s, given up"));

    // The object still comes: nobody wants it, so it goes.
    sim().withholdConfirmations(false);
    m_engine->run(30);
    const std::vector<const SimObject*> objects = objectsOf(sim(), kKey);
    ASSERT_THAT(objects, SizeIs(1));
    EXPECT_TRUE(objects[0]->removed);
}

TEST_F(LifecycleTest, AnObjectCreatedTwiceForOneAircraftIsRemoved) {
    m_engine->add(cruise(kKey, "SWR12", {47.5, 8.5}, 60.0));
    ASSERT_TRUE(m_engine->runUntil([] { return inState(kKey, StaticState::InSim); }, 5000));
    const std::uint32_t own = EngineHarness::find(kKey)->objectId;
    const std::uint32_t extra = sim().createObjectFor(kKey, "SWR12");
    m_engine->run(30);
    EXPECT_TRUE(sim().objects().at(extra).removed);
    EXPECT_FALSE(sim().objects().at(own).removed);
    EXPECT_EQ(EngineHarness::find(kKey)->objectId, own);
}

// The simulator's thread posts while the engine handles messages: the engine holds the message mutex only
// to take them out.
TEST_F(LifecycleTest, MessagesAreHandledWithoutTheEngineMessageMutex) {
    TrackBuilder track = cruise(kKey, "SWR12", {47.5, 8.5}, 60.0);
    track.route("LSZH", "EGLL");
    m_engine->add(track);
    ASSERT_TRUE(m_engine->runUntil([] { return inState(kKey, StaticState::InSim); }, 5000));
    EXPECT_THAT(sim().flightPlans(), SizeIs(1));
    EXPECT_THAT(sim().lightToggles(), SizeIs(2));
    EXPECT_TRUE(sim().messageMutexWasFree());
}

TEST_F(LifecycleTest, AFlightPlanTheSimulatorRefusesIsShown) {
    sim().refuseFlightPlans(true);
    TrackBuilder track = cruise(kKey, "SWR12", {47.5, 8.5}, 30.0);
    track.route("LSZH", "EGLL");
    m_engine->add(track);
    ASSERT_TRUE(m_engine->runUntil([] { return inState(kKey, StaticState::InSim); }, 5000));
    EXPECT_FALSE(EngineHarness::find(kKey)->flightPlanWritten);
    EXPECT_EQ(statusText(), "SWR12     SWR A320 creating a flight plan failed !");
}

// ---- static aircraft -------------------------------------------------------------------------------------

TEST_F(LifecycleTest, AStaticCreationGoesOnACreationTickWithoutALiveOneAndIsSetUpParked) {
    AircraftIdentity identity;
    identity.airline = "EZY";
    identity.type = "A320";
    identity.callsign = "EZY1*";
    AircraftSpec spec(std::move(identity));
    spec.key = 7;
    spec.liveryTitle = "Velmora A320 House";
    g_staticAircraft.emplace_back(std::move(spec), 0, 47.45, 8.55, 0.0, false);
    g_staticAircraft.back().state = static_cast<std::int32_t>(StaticState::CreationQueued);
    CreateRequest request;
    request.callsign = "EZY1*";
    request.liveryTitle = "Velmora A320 House";
    request.key = 7;
    g_staticCreateQueue.push_back(request);
    ASSERT_TRUE(m_engine->runUntil(
        [] {
            return !g_staticAircraft.empty() &&
                   g_staticAircraft[0].state == static_cast<std::int32_t>(StaticState::InSim);
        },
        600));
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    const std::vector<const SimObject*> objects = objectsOf(sim(), 7);
    ASSERT_THAT(objects, SizeIs(1));
    EXPECT_EQ(g_staticAircraft[0].objectId, objects[0]->objectId);
    EXPECT_TRUE(logHas("sid==0? : EZY1*    parked"));
    m_engine->run(3);
    EXPECT_THAT(sim().eventsOf(7),
                ::testing::Contains(::testing::Field(&SentEvent::eventId, kEngineAutoShutdown)));
    gf_removeAircraft(g_staticAircraft[0]);
    ASSERT_TRUE(m_engine->runUntil([] { return g_staticAircraft.empty(); }, 100));
}

}  // namespace
}  // namespace orv::test
