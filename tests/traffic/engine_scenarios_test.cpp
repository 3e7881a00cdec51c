// Whole tracks through the engine, from the first report to the end: what the aircraft does (its phases)
// and what the simulator is told (its commands), each within a window of ticks. Every tick's invariants are
// checked by the fixture.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/settings.h"
#include "support/case_name.h"
#include "traffic/engine/movement.h"
#include "traffic/engine_fixture.h"
#include "traffic/flight_plans.h"
#include "traffic/sim_link.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr double kFieldFt = 1400.0;
const GeoPosition kField{47.45, 8.55};
// Engine ticks from the first report to the aircraft moving in the simulator: the 30-s delay less the
// placement lead, the creation hand-off, the simulator's answer and the 200-pass set-up.
constexpr std::int32_t kFirstMoveTicks = 3400;

std::vector<SentEvent> lf_eventsWithId(const std::vector<SentEvent>& events, std::int32_t eventId) {
    std::vector<SentEvent> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [&](const SentEvent& e) { return e.eventId == eventId; });
    return out;
}

std::vector<std::uint32_t> lf_dataOf(const std::vector<SentEvent>& events) {
    std::vector<std::uint32_t> out;
    for (const SentEvent& e : events) {
        out.push_back(e.data);
    }
    return out;
}

// The ticks at which the light set was sent whole, in order (nav first).
std::vector<std::int64_t> lf_lightSetTicks(const std::vector<SentEvent>& events, const LightSet& lights) {
    const auto wanted = gf_lightEvents(lights);
    std::vector<std::int64_t> ticks;
    for (std::size_t i = 0; i + wanted.size() <= events.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < wanted.size() && match; ++j) {
            match = events[i + j].eventId == wanted[j].first && events[i + j].data == wanted[j].second;
        }
        if (match) {
            ticks.push_back(events[i].tick);
        }
    }
    return ticks;
}

// A command queued in one tick reaches the simulator at its next frame, at most three ticks later.
MATCHER_P(SentSoonAfter, tick, "") {
    return arg > tick && arg <= tick + 3;
}

class ScenarioTest : public EngineTest {
  protected:
    void SetUp() override {
        m_elevationFt = kFieldFt;
        EngineTest::SetUp();
        RANDOM.set(false);
        g_parkAirport.set({"LSZH", "ZRH", kField, kFieldFt});
    }

    static Stand& addStand(std::string id, std::int32_t number, const GeoPosition& at, double headingRad) {
        Stand stand;
        stand.id = std::move(id);
        stand.number = number;
        stand.lat = at.latitude;
        stand.lon = at.longitude;
        stand.heading = headingRad;
        stand.radius = 0.02;
        g_stands.push_back(stand);
        g_parkAirportLoaded = true;
        return g_stands.back();
    }

    // Runs until the aircraft is gone; the tick at which it went.
    std::optional<std::int64_t> runUntilGone(AircraftKey key, std::int32_t maxTicks) {
        if (m_engine->runUntil([&] { return EngineHarness::find(key) == nullptr; }, maxTicks)) {
            return EngineHarness::now();
        }
        return std::nullopt;
    }

    EngineSimModel& sim() { return m_engine->sim(); }
    InvariantObserver& observer() { return m_engine->observer(); }
};

// A cruise through the traffic radius: created on a creation tick, set up 200 passes after the simulator
// confirmed it (its lights toggled on the way), flown, and removed once its reports and its dead reckoning
// have ended. Once where the tick counter passes the 32-bit range on the way.
struct CruiseCase {
    std::string name;
    std::int64_t startTick;
};

class CruiseScenario : public ScenarioTest, public ::testing::WithParamInterface<CruiseCase> {
  protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        m_savedTick = g_tick.exchange(std::max(g_tick.load(), GetParam().startTick));
    }
    void TearDown() override {
        ScenarioTest::TearDown();
        g_tick = std::max(m_savedTick, g_tick.load());
    }
    std::int64_t m_savedTick = 0;
};

TEST_P(CruiseScenario, CreatedSetUpFlownAndRemovedWhenTheReportsEnd) {
    constexpr AircraftKey kKey = 4000001;
    g_parkAirport.clear();
    TrackBuilder track(kKey, "DLH400", "A320");
    track.route("EDDF", "EGLL").startAt({47.5, 8.5}, 90.0, 35000.0).straight(120.0, 450.0);
    const std::int64_t base = EngineHarness::now();
    m_engine->add(track);

    std::int64_t sentAt = -1;
    std::int64_t confirmedAt = -1;
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            if (a != nullptr && sentAt < 0 && a->creationSentTick >= 0) {
                sentAt = a->creationSentTick;
            }
            if (a != nullptr && confirmedAt < 0 && a->objectId != 0) {
                confirmedAt = EngineHarness::now() - 1;
            }
            return a != nullptr && a->inState(StaticState::InSim);
        },
        10000));
    const std::int64_t setUpAt = EngineHarness::now() - 1;
    EXPECT_EQ(sentAt % 50, 0);
    EXPECT_GE(sentAt - base, 2900);
    EXPECT_EQ(setUpAt - confirmedAt, 200);
    const std::uint32_t objectId = sim().objectOf(kKey);
    std::vector<std::int64_t> toggles;
    for (const DirectCall& call : sim().lightToggles()) {
        EXPECT_EQ(call.objectId, objectId);
        toggles.push_back(call.tick);
    }
    EXPECT_THAT(toggles, ElementsAre(confirmedAt + 49, confirmedAt + 99));
    // The flight plan of its route, handed to the simulator with the object.
    ASSERT_THAT(sim().flightPlans(), ::testing::SizeIs(1));
    EXPECT_EQ(sim().flightPlans()[0].tick, confirmedAt);
    const std::filesystem::path plan = gf_flightPlanPath(objectId);
    EXPECT_EQ(sim().flightPlans()[0].text, plan.string());
    EXPECT_TRUE(std::filesystem::exists(plan));
    // The set-up of an aircraft in the air above 10000 ft, cabin lit.
    m_engine->run(3);
    const std::vector<SentEvent> setUp = sim().eventsOf(kKey);
    ASSERT_GE(setUp.size(), 9U);
    EXPECT_EQ(setUp[0].eventId, kEngineAutoStart);
    EXPECT_THAT(setUp[0].tick, SentSoonAfter(setUpAt));
    EXPECT_EQ(setUp[1].eventId, kSpoilersSet);
    EXPECT_THAT(lf_lightSetTicks(setUp, LightSet{1, 1, 0, 0, 1, 0, 1}), ElementsAre(setUp[0].tick));

    // The aircraft flies its data, then dead-reckons 8 steps of 8 s at 95 % of its speed each.
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a != nullptr && a->extrapolationSteps == 8;
        },
        20000));
    const std::int64_t dataEnd = EngineHarness::now();
    EXPECT_NEAR(static_cast<double>(dataEnd - base), 15000, 400);  // the last report's sample, a bit late
    const LiveAircraft& extrapolating = EngineHarness::get(kKey);
    ASSERT_THAT(extrapolating.samples, ::testing::SizeIs(1));
    const PositionSample& step = extrapolating.samples.front();
    EXPECT_NEAR(step.groundSpeed, 450.0 * 0.95, 1e-9);
    EXPECT_NEAR(gf_distanceNm({extrapolating.lat, extrapolating.lon}, lf_positionOf(step)),
                8.0 * 450.0 * 0.95 / 3600.0, 0.01);

    const std::optional<std::int64_t> gone = runUntilGone(kKey, 8000);
    ASSERT_TRUE(gone);
    EXPECT_GE(*gone - dataEnd, 8 * 800 - 800);
    EXPECT_LE(*gone - dataEnd, 8 * 800 + 100);
    EXPECT_TRUE(sim().objects().at(objectId).removed);
    EXPECT_FALSE(std::filesystem::exists(plan));  // deleted with the object

    EXPECT_THAT(observer().phasesOf(kKey), ElementsAre(kPhaseNew, kPhaseAirborne));
    // Above 10000 ft: the high light set once, cruise power, gear up and flaps up, all at the first segment.
    const std::vector<SentEvent> events = sim().eventsOf(kKey);
    const std::vector<std::int64_t> highLights = lf_lightSetTicks(events, LightSet{1, 1, 0, 0, 0, 0, 1});
    ASSERT_THAT(highLights, ::testing::SizeIs(1));
    EXPECT_GT(highLights[0], setUpAt);
    EXPECT_LE(highLights[0] - base, kFirstMoveTicks);
    EXPECT_THAT(lf_dataOf(lf_eventsWithId(events, kThrottleSet)), ElementsAre(11468U));
    EXPECT_THAT(lf_dataOf(lf_eventsWithId(events, kGearSet)), ElementsAre(0U));
    EXPECT_THAT(lf_dataOf(lf_eventsWithId(events, kFlapsSet)), ElementsAre(0U));
    EXPECT_EQ(events.size(), 19U);
}

INSTANTIATE_TEST_SUITE_P(Ticks, CruiseScenario,
                         ::testing::Values(CruiseCase{"fromProgramStart", 0},
                                           CruiseCase{"acrossThirtyTwoBits",
                                                      std::int64_t{std::numeric_limits<std::int32_t>::max()} -
                                                          5000}),
                         CaseName{});

TEST_F(ScenarioTest, ArrivalFromApproachToStand) {
    constexpr AircraftKey kKey = 4000002;
    TrackBuilder track(kKey, "SWR12", "A320");
    const GeoPosition start = gf_destinationPoint(kField, 270.0 * kDegreesToRadians, 8.0 * kFeetPerNm);
    track.groundElevation(kFieldFt).startAt(start, 90.0, 3900.0).straight(1.0, 140.0);
    track.straight(183.0, 140.0, 90.0, kFieldFt + 50.0);  // 800 ft/min down to the threshold
    const double touchdownSecond = track.seconds();
    track.straight(35.0, 20.0, 90.0, 0.0);   // the landing roll
    track.straight(20.0, 15.0, 150.0, 0.0);  // turning off
    track.straight(40.0, 12.0, 180.0, 0.0).straight(12.0, 2.0, 180.0, 0.0);
    addStand("B12", 1, track.position(), kPi);
    track.stop(120.0);
    const std::int64_t base = EngineHarness::now();
    m_engine->add(track);
    m_engine->run(40000);

    const LiveAircraft* parked = EngineHarness::find(kKey);
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->phase, kPhaseParked);
    EXPECT_EQ(parked->standId, 1);
    EXPECT_LE(gf_distanceNm({parked->lat, parked->lon}, {parked->standLat, parked->standLon}), kNm2m);
    EXPECT_DOUBLE_EQ(parked->altitude, parked->staticCgFt + kFieldFt);
    EXPECT_THAT(observer().phasesOf(kKey),
                ElementsAre(kPhaseNew, kPhaseAirborne, kPhaseTaxi, kPhaseToStand, kPhaseParked));

    const std::vector<SentEvent> events = sim().eventsOf(kKey);
    // Approach configuration inside 10 nm: approach power, flaps 3, gear down, once.
    const std::vector<SentEvent> flaps = lf_eventsWithId(events, kFlapsSet);
    const auto flaps3 =
        std::find_if(flaps.begin(), flaps.end(), [](const SentEvent& e) { return e.data == 16383; });
    ASSERT_NE(flaps3, flaps.end());
    const std::vector<SentEvent> throttle = lf_eventsWithId(events, kThrottleSet);
    // Approach power, idle in the third flare stage; the taxi keeps idle.
    ASSERT_THAT(lf_dataOf(throttle), ElementsAre(4914U, 0U));
    EXPECT_EQ(throttle[0].tick, flaps3->tick);

    // The flare: every stage entered before the touchdown, which ends it.
    const std::int64_t touchdown = observer().enteredAt(kKey, kPhaseTaxi).value();
    EXPECT_NEAR(static_cast<double>(touchdown - base), touchdownSecond * 100.0 + 3000.0, 1500.0);
    EXPECT_LT(throttle[1].tick, touchdown);
    EXPECT_GT(throttle[1].tick, touchdown - 800);
    EXPECT_FALSE(g_flareActive);

    // The roll-out: flaps 1 and spoilers in below 90 kt, then flaps 0 and the taxi lights once the aircraft
    // has turned 15 degrees off the runway heading.
    const auto flaps1 = std::find_if(
        flaps.begin(), flaps.end(), [&](const SentEvent& e) { return e.data == 3072 && e.tick > touchdown; });
    ASSERT_NE(flaps1, flaps.end());
    const std::vector<std::int64_t> taxiLights = lf_lightSetTicks(events, LightSet{1, 1, 0, 1, 0, 1, 1});
    ASSERT_THAT(taxiLights, ::testing::SizeIs(1));
    EXPECT_GT(taxiLights[0], flaps1->tick);
    EXPECT_EQ(flaps.back().data, 0U);
    EXPECT_EQ(flaps.back().tick, taxiLights[0]);
    // The touchdown (the simulator's on-ground report) sets spoilers handle and both throttle levers at
    // once (forward: no FSLTL model), before the first ground segment begins.
    ASSERT_FALSE(sim().directSets().empty());
    const DirectSet& atTouchdown = sim().directSets().front();
    EXPECT_LT(atTouchdown.tick, touchdown);
    EXPECT_GT(atTouchdown.tick, touchdown - 400);
    EXPECT_DOUBLE_EQ(atTouchdown.values.spoilers, 100.0);
    EXPECT_DOUBLE_EQ(atTouchdown.values.throttle1, 100.0);
    EXPECT_TRUE(logHas(std::string(kIndent) + "SWR12    landed"));
    // Spoilers fully out at the touchdown, in with flaps 1 below 90 kt, and again with the taxi lights.
    std::vector<SentEvent> spoilers;
    for (const SentEvent& e : lf_eventsWithId(events, kSpoilersSet)) {
        if (e.tick > atTouchdown.tick) {
            spoilers.push_back(e);
        }
    }
    ASSERT_GE(spoilers.size(), 3U);
    EXPECT_EQ(spoilers.front().data, 16383U);
    EXPECT_THAT(spoilers.front().tick, SentSoonAfter(atTouchdown.tick));
    EXPECT_EQ(spoilers[1].data, 0U);
    EXPECT_EQ(spoilers[1].tick, flaps1->tick);
    EXPECT_EQ(spoilers.back().tick, taxiLights[0]);

    // Parked: engines off and the parked lights, after the stand claim.
    const std::int64_t atStand = observer().enteredAt(kKey, kPhaseParked).value();
    EXPECT_GT(atStand, observer().enteredAt(kKey, kPhaseToStand).value());
    const std::vector<SentEvent> shutdown = lf_eventsWithId(events, kEngineAutoShutdown);
    ASSERT_THAT(shutdown, ::testing::SizeIs(1));
    EXPECT_THAT(shutdown[0].tick, SentSoonAfter(atStand));
    const std::int32_t nav = NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0;
    EXPECT_THAT(lf_lightSetTicks(events, LightSet{nav, 0, 0, 0, 0, 1, 1}), ElementsAre(shutdown[0].tick));
    EXPECT_THAT(g_twinCheckKeys, ::testing::Contains(kKey));
}

class DepartureTest : public ScenarioTest {
  protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        addStand("A3", 3, kStand, 0.0);
    }

    // At the stand facing north, then away: backwards (a push-back) or forwards to the north-east.
    TrackBuilder departure(AircraftKey key, bool pushBack) {
        TrackBuilder track(key, "SWR34", "A320");
        track.groundElevation(kFieldFt).startAt(kStand, 0.0, 0.0).stop(90.0);
        if (pushBack) {
            track.straight(40.0, 3.0, 180.0, 0.0).stop(20.0);
        } else {
            track.straight(40.0, 4.0, 40.0, 0.0);
        }
        track.straight(180.0, 12.0, 90.0, 0.0).stop(10.0);
        // The take-off run, reported every second: slowly at first, so that the power comes in steps, then
        // to rotation speed.
        track.every(1.0).straight(30.0, 42.0, 90.0, 0.0).straight(15.0, 160.0, 90.0, 0.0);
        track.straight(90.0, 170.0, 90.0, kFieldFt + 3000.0);
        return track;
    }

    static constexpr GeoPosition kStand{47.452, 8.56};
};

TEST_F(DepartureTest, PushBackWithKnownTurnThenTakeOff) {
    constexpr AircraftKey kKey = 4000003;
    m_engine->add(departure(kKey, true));
    const std::int64_t base = EngineHarness::now();

    // Parked at the stand first.
    m_engine->run(kFirstMoveTicks);
    ASSERT_NE(EngineHarness::find(kKey), nullptr);
    EXPECT_EQ(EngineHarness::find(kKey)->phase, kPhaseParked);

    ASSERT_TRUE(
        m_engine->runUntil([&] { return EngineHarness::find(kKey)->phase == kPhaseLeavingStand; }, 30000));
    // The taxi reports show the nose turned right, so the tail swung left: west of the stand's line.
    const LiveAircraft& pushedBack = EngineHarness::get(kKey);
    EXPECT_TRUE(pushedBack.pushBackTurnKnown);
    EXPECT_TRUE(pushedBack.pushBackTurnRight);
    const double halfSpanNm = pushedBack.halfSpanNm;
    const GeoPosition p1 = gf_destinationPoint(kStand, kPi, 2.5 * 0.02 * kFeetPerNm);
    const GeoPosition p2 = gf_destinationPoint(p1, 1.5 * kPi, halfSpanNm * kFeetPerNm);
    EXPECT_LT(gf_distanceNm({pushedBack.lat, pushedBack.lon}, p2), kNm2m);

    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a == nullptr || (a->phase == kPhaseAirborne && a->takeOffTicks == 1);
        },
        40000));
    ASSERT_NE(EngineHarness::find(kKey), nullptr);
    EXPECT_THAT(observer().phasesOf(kKey),
                ElementsAre(kPhaseNew, kPhaseParked, kPhasePushBack, kPhaseLeavingStand, kPhaseTaxi,
                            kPhaseTakeOff, kPhaseAirborne));
    EXPECT_GE(EngineHarness::find(kKey)->agl, 800.0);

    const std::vector<SentEvent> events = sim().eventsOf(kKey);
    const std::int64_t pushBack = observer().enteredAt(kKey, kPhasePushBack).value();
    const std::int64_t leaving = observer().enteredAt(kKey, kPhaseLeavingStand).value();
    const std::int64_t rotation = observer().enteredAt(kKey, kPhaseTakeOff).value();
    const std::int64_t airborne = observer().enteredAt(kKey, kPhaseAirborne).value();
    // As soon as a report shows the aircraft gone from the stand (once it lies more than its half span
    // farther than it first moved), not 30 s later when that report's sample falls due.
    EXPECT_GT(pushBack - base, 9000);
    EXPECT_LT(pushBack - base, 12000);
    EXPECT_THAT(lf_lightSetTicks(events, LightSet{1, 1, 0, 1, 0, 1, 0}),
                ElementsAre(SentSoonAfter(pushBack)));
    // Engines started at the end of the push-back, then flaps 1.
    const std::vector<SentEvent> start = lf_eventsWithId(events, kEngineAutoStart);
    ASSERT_THAT(start, ::testing::SizeIs(1));
    EXPECT_THAT(start[0].tick, SentSoonAfter(leaving));
    // The take-off run: its lights, then power in steps with the speed (idle, 1, 2, full), then rotation.
    const std::vector<std::int64_t> runLights = lf_lightSetTicks(events, LightSet{1, 1, 1, 1, 1, 1, 0});
    ASSERT_THAT(runLights, ::testing::SizeIs(1));
    std::vector<std::uint32_t> runPower;
    for (const SentEvent& e : lf_eventsWithId(events, kThrottleSet)) {
        if (e.tick >= runLights[0] && e.tick <= rotation + 2) {
            runPower.push_back(e.data);
        }
    }
    EXPECT_THAT(runPower, ElementsAre(4914U, 8191U, 16383U));
    // Climbing out below the approach height the aircraft is cleaned up at its first airborne segment
    // (full power, gear up, flaps up); the climb-out itself raises the gear again 300 ticks after the
    // rotation ends, and climb power comes at 800 ft above ground.
    m_engine->run(3);
    const LiveAircraft& climbing = EngineHarness::get(kKey);
    const std::vector<SentEvent> after = sim().eventsOf(kKey);
    const std::vector<SentEvent> gear = lf_eventsWithId(after, kGearSet);
    ASSERT_THAT(gear, ::testing::SizeIs(2));
    EXPECT_THAT(lf_dataOf(gear), ElementsAre(0U, 0U));
    const std::int64_t climbOutGear = rotation + climbing.rotationTicks + 299;
    const bool climbOutFirst = gear[0].tick <= climbOutGear + 3;
    const SentEvent& cleanUp = climbOutFirst ? gear[1] : gear[0];
    EXPECT_THAT((climbOutFirst ? gear[0] : gear[1]).tick, SentSoonAfter(climbOutGear));
    EXPECT_GT(cleanUp.tick, rotation + 25);
    const std::vector<SentEvent> flapsAfter = lf_eventsWithId(after, kFlapsSet);
    ASSERT_FALSE(flapsAfter.empty());
    EXPECT_EQ(flapsAfter.back().tick, cleanUp.tick);
    EXPECT_EQ(flapsAfter.back().data, 0U);
    const std::vector<SentEvent> power = lf_eventsWithId(after, kThrottleSet);
    ASSERT_FALSE(power.empty());
    EXPECT_EQ(power.back().data, 11468U);
    EXPECT_THAT(power.back().tick, SentSoonAfter(airborne));
    EXPECT_GT(airborne, climbOutGear);
}

TEST_F(DepartureTest, StraightPushBackEndsBehindTheStand) {
    constexpr AircraftKey kKey = 4000004;
    STRAIGHT_PBS_ONLY.set(true);
    m_engine->add(departure(kKey, true));
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a != nullptr && a->phase == kPhaseLeavingStand;
        },
        40000));
    const LiveAircraft& a = EngineHarness::get(kKey);
    EXPECT_FALSE(a.pushBackTurnKnown);
    const GeoPosition p1 = gf_destinationPoint(kStand, kPi, 2.5 * 0.02 * kFeetPerNm);
    EXPECT_LT(gf_distanceNm({a.lat, a.lon}, p1), kNm2m);
    EXPECT_NEAR(a.heading, 0.0, 1e-9);  // pushed straight back, the nose still north
}

TEST_F(DepartureTest, PullOutAheadOfTheStand) {
    constexpr AircraftKey kKey = 4000005;
    m_engine->add(departure(kKey, false));
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a != nullptr && a->previousPhase == kPhaseParked && a->phase == kPhaseTaxi;
        },
        40000));
    const std::int64_t pullOut = EngineHarness::now() - 1;
    EXPECT_THAT(observer().phasesOf(kKey), ElementsAre(kPhaseNew, kPhaseParked, kPhaseTaxi));
    m_engine->run(3);
    const std::vector<SentEvent> events = sim().eventsOf(kKey);
    EXPECT_THAT(lf_lightSetTicks(events, LightSet{1, 1, 0, 1, 0, 1, 0}), ElementsAre(SentSoonAfter(pullOut)));
    EXPECT_THAT(lf_eventsWithId(events, kEngineAutoStart), ::testing::SizeIs(1));
    EXPECT_TRUE(logHas("A3      : SWR34    pulling out"));
    // It first rolls two half spans ahead of the stand, slowly.
    const LiveAircraft& a = EngineHarness::get(kKey);
    const GeoPosition target = gf_destinationPoint(kStand, 0.0, 2.0 * a.halfSpanNm * kFeetPerNm);
    ASSERT_FALSE(a.samples.empty());
    EXPECT_LT(gf_distanceNm(lf_positionOf(a.samples.front()), target), 1e-9);
    EXPECT_DOUBLE_EQ(a.targetSpeed, a.slowGroundKt);
}

// ---- reports that stop --------------------------------------------------------------------------------

class ReportsStopTest : public ScenarioTest {
  protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        MAX_HOLDING_MINUTES.set(1);
    }

    static TrackBuilder taxi(AircraftKey key, const GeoPosition& from, double courseDeg) {
        TrackBuilder track(key, "TAX" + std::to_string(key % 100), "A320");
        track.groundElevation(kFieldFt).startAt(from, courseDeg, 0.0).straight(60.0, 15.0, courseDeg, 0.0);
        return track;
    }
};

TEST_F(ReportsStopTest, TaxiingAircraftHoldsThenGoes) {
    constexpr AircraftKey kKey = 4000006;
    m_engine->add(taxi(kKey, {47.455, 8.54}, 90.0));
    ASSERT_TRUE(m_engine->runUntil([&] { return EngineHarness::find(kKey)->holding; }, 20000));
    const std::int64_t holdStart = EngineHarness::find(kKey)->holdStartTick;
    const GeoPosition heldAt{EngineHarness::find(kKey)->lat, EngineHarness::find(kKey)->lon};

    // It stands still in 3-s steps and is removed once more than one whole minute has passed.
    m_engine->run(2 * 6000 - 200);
    const LiveAircraft* held = EngineHarness::find(kKey);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->state, static_cast<std::int32_t>(StaticState::InSim));
    EXPECT_EQ(gf_distanceNm(heldAt, {held->lat, held->lon}), 0.0);
    ASSERT_FALSE(held->samples.empty());
    EXPECT_TRUE(held->samples.front().stationary);
    const std::optional<std::int64_t> gone = runUntilGone(kKey, 1000);
    ASSERT_TRUE(gone);
    EXPECT_GE(*gone - holdStart, 2 * 6000);
    EXPECT_LE(*gone - holdStart, 2 * 6000 + 300 + 50);
}

TEST_F(ReportsStopTest, TaxiingAircraftInAnothersWayGoesAtOnce) {
    constexpr AircraftKey kKey = 4000007;
    constexpr AircraftKey kOther = 4000008;
    const TrackBuilder first = taxi(kKey, {47.455, 8.54}, 90.0);
    m_engine->add(first);
    // The other one stands on its taxiway 30 m from where this one's data ends (within 1.2 x their half
    // spans of 18 m each).
    TrackBuilder other(kOther, "TAX08", "A320");
    other.groundElevation(kFieldFt)
        .startAt(gf_destinationPoint(first.position(), 0.0, 30.0 / kMetresPerNm * kFeetPerNm), 90.0, 0.0)
        .stop(200.0);
    m_engine->add(other);
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a == nullptr || a->holding || a->state == static_cast<std::int32_t>(StaticState::Removing);
        },
        20000));
    const LiveAircraft* a = EngineHarness::find(kKey);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->holding);
    EXPECT_EQ(a->state, static_cast<std::int32_t>(StaticState::Removing));
    const LiveAircraft* o = EngineHarness::find(kOther);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->state, static_cast<std::int32_t>(StaticState::InSim));
    EXPECT_EQ(o->phase, kPhaseTaxi);
}

TEST_F(ReportsStopTest, TakeOffRunContinuesByDeadReckoning) {
    constexpr AircraftKey kKey = 4000009;
    TrackBuilder track(kKey, "SWR99", "A320");
    track.groundElevation(kFieldFt).startAt({47.455, 8.54}, 90.0, 0.0).straight(30.0, 10.0, 90.0, 0.0);
    track.straight(20.0, 95.0, 90.0, 0.0);
    m_engine->add(track);
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const LiveAircraft* a = EngineHarness::find(kKey);
            return a != nullptr && a->extrapolationSteps == 10;
        },
        20000));
    const LiveAircraft& a = EngineHarness::get(kKey);
    EXPECT_TRUE(a.departing);
    ASSERT_THAT(a.samples, ::testing::SizeIs(1));
    const PositionSample& step = a.samples.front();
    EXPECT_DOUBLE_EQ(step.groundSpeed, 110.0);
    // 3 s at 110 kt straight on along the runway.
    EXPECT_NEAR(gf_distanceNm({a.lat, a.lon}, lf_positionOf(step)), 3.0 * 110.0 / 3600.0, 0.002);
    EXPECT_NEAR(gf_initialBearing({a.lat, a.lon}, lf_positionOf(step)) * kRadiansToDegrees, 90.0, 0.5);
}

TEST_F(ReportsStopTest, AirborneNearTheRadiusEdgeIsNotExtrapolated) {
    g_parkAirport.clear();
    UserAircraftData user;
    user.lat = 47.5;
    user.lon = 8.5;
    gf_setSimUserAircraft(user);  // the engine's copy follows once a second
    const double radiusNm = g_trafficRadiusNm.exchange(20.0);
    struct Case {
        AircraftKey key;
        double fromUserNm;
        bool extrapolated;
    };
    for (const Case& c : {Case{4000010, 10.0, true}, Case{4000011, 19.8, false}}) {
        TrackBuilder track(c.key, "AIR" + std::to_string(c.key % 100), "A320");
        // It flies toward the user and ends its data where given.
        const GeoPosition end = gf_destinationPoint({47.5, 8.5}, 0.0, c.fromUserNm * kFeetPerNm);
        track.startAt(gf_destinationPoint(end, 0.0, 4.0 * kFeetPerNm), 180.0, 8000.0)
            .greatCircleTo(end, 240.0);
        m_engine->add(track);
    }
    m_engine->run(3000 + 6000 + 500);
    const LiveAircraft* inside = EngineHarness::find(4000010);
    ASSERT_NE(inside, nullptr);
    EXPECT_GT(inside->extrapolationSteps, 0);
    const LiveAircraft* edge = EngineHarness::find(4000011);
    EXPECT_TRUE(edge == nullptr || edge->state == static_cast<std::int32_t>(StaticState::Removing));
    g_trafficRadiusNm = radiusNm;
}

// ---- ghosts ------------------------------------------------------------------------------------------

// Two tracks of one aircraft: the ghost's callsign is the main track's followed by "_". A ghost that got
// into the simulator first leaves it when the main track is placed; one that comes while the main track is
// known is never shown. Either way its name is not shown again and one object stays in the simulator.
struct GhostCase {
    std::string name;
    std::int32_t ghostAfterTicks;
    std::int32_t mainAfterTicks;
    bool ghostWasShown;
};

class GhostScenario : public ScenarioTest, public ::testing::WithParamInterface<GhostCase> {};

TEST_P(GhostScenario, OnlyTheMainTrackStays) {
    const GhostCase& c = GetParam();
    constexpr AircraftKey kGhost = 4000101;
    constexpr AircraftKey kMain = 4000102;
    g_parkAirport.clear();
    TrackBuilder ghost(kGhost, "SWR12_", "A320");
    ghost.startAt({47.5, 8.5}, 90.0, 20000.0).straight(240.0, 400.0);
    TrackBuilder main(kMain, "SWR12", "A320");
    main.startAt({47.5, 8.501}, 90.0, 20000.0).straight(240.0, 400.0);
    m_engine->add(ghost, c.ghostAfterTicks);
    m_engine->add(main, c.mainAfterTicks);
    const auto countInSim = [&](const std::string& callsign) {
        std::int32_t count = 0;
        for (const auto& [id, object] : sim().objects()) {
            count += !object.removed && object.callsign == callsign ? 1 : 0;
        }
        return count;
    };
    std::int64_t ghostShownAt = -1;
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            if (ghostShownAt < 0 && countInSim("SWR12_") > 0) {
                ghostShownAt = EngineHarness::now();
            }
            const LiveAircraft* a = EngineHarness::find(kMain);
            return a != nullptr && a->inState(StaticState::InSim);
        },
        12000));
    // The ghost's reports go on for a while after the main track took over.
    m_engine->run(3000);

    EXPECT_EQ(ghostShownAt >= 0, c.ghostWasShown);
    // Shown or not yet, the ghost's record went when the main track was placed, and with it its name.
    EXPECT_TRUE(g_ghosts.contains("SWR12_"));
    EXPECT_EQ(countInSim("SWR12_"), 0);
    EXPECT_EQ(countInSim("SWR12"), 1);
    const LiveAircraft* left = EngineHarness::find(kGhost);
    EXPECT_TRUE(left == nullptr || left->inState(StaticState::NotInSim));
}

INSTANTIATE_TEST_SUITE_P(Order, GhostScenario,
                         ::testing::Values(GhostCase{"ghostFirst", 0, 3000, true},
                                           GhostCase{"mainFirst", 1000, 0, false}),
                         CaseName{});

}  // namespace
}  // namespace orv::test
