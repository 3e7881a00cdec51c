// The spawn decision of a new live aircraft, rule by rule, and its first placement: which aircraft is shown
// now (placed: state 1, its key queued for a creation request), later (its front sample skipped), not yet
// (it waits) or never (dropped).
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/settings.h"
#include "support/case_name.h"
#include "traffic/engine/movement.h"
#include "traffic/live_fixture.h"

namespace orv::test {
namespace {

// Each case builds a list entry under preset global conditions, passes it once to
// gf_considerNewLiveAircraft and then reads the verdict from the aircraft and the shared lists. A
// placed aircraft leaves its key in the creation queue. The other three outcomes leave it NotInSim
// and are told apart by the drop flag and by whether the front sample is gone. The second group of
// tests adds a park airport with two stands and follows the same call into the choice of parking,
// taxiing, waiting or dropping.
enum class Outcome { placed, skipped, waits, dropped };

// The aircraft under test carries this key. Neighbours in the rule cases get kKey + 1 or kKey + 2,
// so a lookup by key finds the right one.
constexpr AircraftKey kKey = 4400001;

// An altitude of zero or less selects a ground sample, and the altitude is then not passed on.
// Airborne samples share a fixed descent of 1200 ft/min, on which the pitch expected in the first
// case depends.
PositionSample lf_at(const GeoPosition& p, double altitudeFt, double groundSpeedKt, std::int64_t dueTick) {
    return altitudeFt > 0.0 ? gf_airSample(p, altitudeFt, groundSpeedKt, -1200.0, dueTick)
                            : gf_groundSample(p, groundSpeedKt, dueTick);
}

// A new aircraft in the list: an airliner in the air, its first sample due now.
LiveAircraft& lf_newAircraft(std::vector<PositionSample> samples, std::string callsign = "SWR12",
                             std::string type = "A320", std::string registration = "") {
    AircraftIdentity identity;
    identity.type = std::move(type);
    identity.callsign = std::move(callsign);
    identity.registration = std::move(registration);
    AircraftSpec spec(std::move(identity));
    spec.key = kKey;
    gf_applyMotionValues(spec);
    // The front sample goes to the constructor, so the loop below starts at index 1. The vector
    // must hold at least one sample, as front() on an empty one is undefined.
    g_liveAircraft.emplace_back(samples.front(), std::move(spec), 0.0);
    LiveAircraft& a = g_liveAircraft.back();
    for (std::size_t i = 1; i < samples.size(); ++i) {
        a.samples.push_back(samples[i]);
    }
    // The reference is good only until the list grows, since another append may move the elements.
    // Callers therefore finish changing one aircraft before they add the next, and find earlier
    // ones again by key or index.
    return a;
}

// Both samples shift by dueIn together, so a case changes how long the aircraft must wait without
// changing its path, 1 nm due east.
std::vector<PositionSample> lf_cruise(std::int64_t dueIn = 0) {
    const std::int64_t now = g_tick.load();
    return {lf_at(kHere, 20000.0, 300.0, now + dueIn),
            lf_at(gf_ahead(kHere, 90.0, 1.0), 20000.0, 300.0, now + dueIn + 1200)};
}

// An aircraft of another key in the simulator, `nm` east of here.
void lf_inSimEast(AircraftKey key, double nm) {
    // Callsign and object id are derived from the key to keep the neighbours distinct: 4400002
    // gives KLM2 and object 2, 4400003 gives KLM3 and object 3.
    LiveAircraft& a = lf_newAircraft(lf_cruise(), "KLM" + std::to_string(key % 100));
    // lf_newAircraft has just given this entry kKey, so the key must be replaced before the
    // aircraft under test is added.
    a.key = key;
    a.state = static_cast<std::int32_t>(StaticState::InSim);
    a.objectId = key % 1000;
    const GeoPosition at = gf_ahead(kHere, 90.0, nm);
    // The cruise samples start at kHere, so the wanted distance is written to the current position
    // alone.
    a.lat = at.latitude;
    a.lon = at.longitude;
}

// MAX_LIVE 2 with two aircraft in the simulator, the user here on the ground and the new aircraft 1 nm
// east.
LiveAircraft& lf_newBesideTwoInSim(double firstNm, double secondNm) {
    // The two aircraft added below already fill this limit, so the newcomer can be shown only if
    // one of them goes.
    MAX_LIVE.set(2);
    g_userAircraft.lat = kHere.latitude;
    g_userAircraft.lon = kHere.longitude;
    g_userOnGround = true;
    lf_inSimEast(kKey + 1, firstNm);
    lf_inSimEast(kKey + 2, secondNm);
    const std::int64_t now = g_tick.load();
    const GeoPosition at = gf_ahead(kHere, 90.0, 1.0);
    return lf_newAircraft(
        {lf_at(at, 20000.0, 300.0, now), lf_at(gf_ahead(at, 90.0, 1.0), 20000.0, 300.0, now + 1200)});
}

// Throwing on an unknown key makes a vanished aircraft fail the test instead of passing for some
// default state.
StaticState lf_stateOf(AircraftKey key) {
    for (const LiveAircraft& a : g_liveAircraft) {
        if (a.key == key) {
            return static_cast<StaticState>(a.state);
        }
    }
    throw std::runtime_error("no such aircraft");
}

// Standing on the ground: the track filter has marked the repeated position stationary.
std::vector<PositionSample> lf_standingAt(const GeoPosition& at) {
    const std::int64_t now = g_tick.load();
    // Only the second sample carries the stationary mark; the first is an ordinary report at zero
    // speed.
    PositionSample still = lf_at(at, 0.0, 0.0, now + 500);
    still.stationary = true;
    return {lf_at(at, 0.0, 0.0, now), still};
}

// The aircraft is made by a function because the parameters are built before a fixture runs, while
// the tick, settings and lists have to be those of the running test. An empty check means that the
// outcome alone is tested.
struct SpawnCase {
    std::string name;
    std::function<LiveAircraft&()> make;
    Outcome outcome;
    std::function<void(const LiveAircraft&)> check = {};
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name where it
// would otherwise print the raw bytes of the struct.
void PrintTo(const SpawnCase& c, std::ostream* os) {
    *os << c.name;
}

class SpawnRules : public LiveAircraftTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnRules, DecideWhetherANewAircraftIsShown) {
    const SpawnCase& c = GetParam();
    LiveAircraft& made = c.make();
    // Key and sample count are copied before the call, because the call may shorten the queue and
    // the aircraft is looked up afresh afterwards.
    const AircraftKey key = made.key;
    const std::size_t samples = made.samples.size();
    gf_considerNewLiveAircraft(made);
    LiveAircraft* a = nullptr;
    for (LiveAircraft& candidate : g_liveAircraft) {
        if (candidate.key == key) {
            a = &candidate;
        }
    }
    // Even a dropped aircraft must still be in the list at this point: the decision only marks it
    // and does not erase it.
    ASSERT_NE(a, nullptr);
    switch (c.outcome) {
        case Outcome::placed:
            EXPECT_TRUE(a->inState(StaticState::CreationQueued));
            // ElementsAre demands exactly one key, so a second entry for the same aircraft would
            // fail too.
            EXPECT_THAT(g_liveCreationKeys, ::testing::ElementsAre(key));
            EXPECT_THAT(g_twinCheckKeys, ::testing::ElementsAre(key));
            EXPECT_FALSE(a->liveryTitle.empty());
            break;
        case Outcome::skipped:
            EXPECT_TRUE(a->inState(StaticState::NotInSim));
            EXPECT_FALSE(a->drop);
            // Losing exactly one sample is what separates a skip from a wait; state and drop flag
            // are the same in both.
            EXPECT_EQ(a->samples.size(), samples - 1);
            break;
        case Outcome::waits:
            EXPECT_TRUE(a->inState(StaticState::NotInSim));
            EXPECT_FALSE(a->drop);
            EXPECT_EQ(a->samples.size(), samples);
            break;
        case Outcome::dropped:
            EXPECT_TRUE(a->drop);
            EXPECT_TRUE(a->inState(StaticState::NotInSim));
            break;
    }
    if (c.outcome != Outcome::placed) {
        EXPECT_TRUE(g_liveCreationKeys.empty());
    }
    if (c.check) {
        c.check(*a);
    }
}

// The user in the air at the aircraft's level, or parked next to it.
void lf_userAt(const GeoPosition& p, double altitudeFt, bool onGround, double headingRad = 0.0) {
    g_userAircraft.lat = p.latitude;
    g_userAircraft.lon = p.longitude;
    g_userAircraft.altitude = altitudeFt;
    // Height above ground is set equal to altitude, as if the terrain lay at sea level, so a user
    // at 900 ft is also 900 ft above the ground.
    g_userAircraft.altAboveGround = altitudeFt;
    g_userAircraft.heading = headingRad;
    g_userOnGround = onGround;
}

// Several cases stand in pairs on either side of a limit: 100 and 101 ticks in the air, 300 and
// 301 on the ground, 10 and 11 waiting creations, 149 and 151 m from the user. If a limit moves,
// one of its pair fails.
INSTANTIATE_TEST_SUITE_P(
    Rules, SpawnRules,
    ::testing::Values(
        SpawnCase{"airborneConsidered100TicksAhead",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(100)); }, Outcome::placed,
                  [](const LiveAircraft& a) {
                      EXPECT_EQ(a.phase, kPhaseAirborne);
                      // 1200 ft/min down: 3 degrees nose up less 2.2 degrees per 600 ft/min of half of it.
                      EXPECT_NEAR(a.pitch, -0.8 * kDegreesToRadians, 1e-12);
                      // The heading is expected to follow the line from the first sample to the
                      // second, in radians.
                      EXPECT_NEAR(a.heading, gf_initialBearing(kHere, gf_ahead(kHere, 90.0, 1.0)), 1e-12);
                  }},
        SpawnCase{"airborneWaits101TicksAhead",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(101)); }, Outcome::waits},
        SpawnCase{"movingOnTheGroundConsidered300TicksAhead",
                  []() -> LiveAircraft& {
                      const std::int64_t now = g_tick.load();
                      return lf_newAircraft({lf_at(kHere, 0.0, 10.0, now + 300),
                                             lf_at(gf_ahead(kHere, 0.0, 0.05), 0.0, 10.0, now + 1500)});
                  },
                  Outcome::placed, [](const LiveAircraft& a) { EXPECT_EQ(a.phase, kPhaseTaxi); }},
        SpawnCase{"movingOnTheGroundWaits301TicksAhead",
                  []() -> LiveAircraft& {
                      // Only the front sample moves, from 300 to 301 ticks ahead. The second stays
                      // at 1500, so the front one's due tick decides.
                      const std::int64_t now = g_tick.load();
                      return lf_newAircraft({lf_at(kHere, 0.0, 10.0, now + 301),
                                             lf_at(gf_ahead(kHere, 0.0, 0.05), 0.0, 10.0, now + 1500)});
                  },
                  Outcome::waits},
        SpawnCase{
            "aSingleSample",
            []() -> LiveAircraft& { return lf_newAircraft({lf_at(kHere, 20000.0, 300.0, g_tick.load())}); },
            Outcome::dropped},
        SpawnCase{"aGhostRemovedBefore",
                  []() -> LiveAircraft& {
                      // No other track of this flight is in the list, so the case rests on the
                      // remembered callsign, trailing underscore included.
                      g_ghosts.insert("SWR12_");
                      return lf_newAircraft(lf_cruise(), "SWR12_");
                  },
                  Outcome::dropped},
        SpawnCase{"aTakeOffInTheQueue",
                  []() -> LiveAircraft& {
                      // The front sample is still on the ground at 140 kt while the next is at 500
                      // ft. Skipping the front leaves the airborne sample as the next one to be
                      // considered.
                      const std::int64_t now = g_tick.load();
                      return lf_newAircraft({lf_at(kHere, 0.0, 140.0, now),
                                             lf_at(gf_ahead(kHere, 90.0, 0.5), 500.0, 160.0, now + 400)});
                  },
                  Outcome::skipped},
        SpawnCase{"tenCreationsWaiting",
                  []() -> LiveAircraft& {
                      // The entries are default-constructed, as the case needs only the length of
                      // the queue. Ten still let a new aircraft through.
                      g_liveCreateQueue.resize(10);
                      return lf_newAircraft(lf_cruise());
                  },
                  Outcome::placed},
        SpawnCase{"elevenCreationsWaiting",
                  []() -> LiveAircraft& {
                      // One more than ten costs the aircraft its front sample but does not drop
                      // it, so it can be considered again later.
                      g_liveCreateQueue.resize(11);
                      return lf_newAircraft(lf_cruise());
                  },
                  Outcome::skipped},
        SpawnCase{"maxLiveTheFarthestOnlyFiveHundredthsNmFarther",
                  []() -> LiveAircraft& { return lf_newBesideTwoInSim(0.5, 1.05); }, Outcome::dropped,
                  [](const LiveAircraft& /*a*/) {
                      // The newcomer is 1.0 nm from the user and the farthest aircraft 1.05 nm. A
                      // lead of 0.05 nm is too small for an exchange, so the shown aircraft stays
                      // and the newcomer is dropped.
                      EXPECT_EQ(lf_stateOf(kKey + 2), StaticState::InSim);
                      EXPECT_TRUE(g_removalQueue.empty());
                  }},
        SpawnCase{"maxLiveTheFarthestFifteenHundredthsNmFartherGoes",
                  []() -> LiveAircraft& { return lf_newBesideTwoInSim(1.12, 1.15); }, Outcome::placed,
                  [](const LiveAircraft& /*a*/) {
                      // Both shown aircraft are farther out than the newcomer at 1.0 nm, but only
                      // the farthest gives way: 1.15 nm is 0.15 nm more, and the one at 1.12 nm
                      // stays.
                      EXPECT_EQ(lf_stateOf(kKey + 1), StaticState::InSim);
                      EXPECT_EQ(lf_stateOf(kKey + 2), StaticState::Removing);
                  }},
        SpawnCase{"aBlockedCallsign",
                  []() -> LiveAircraft& {
                      BLOCK_CALLSIGN.set("SWR12");
                      return lf_newAircraft(lf_cruise());
                  },
                  Outcome::dropped},
        SpawnCase{"theRegistrationsRecordWithItsOperator",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(), "", "A320", "9HQAA"); },
                  Outcome::placed,
                  [](const LiveAircraft& a) {
                      // The record found by registration supplies the operator and also overrides
                      // the reported type, A320 becoming B738. The empty callsign is filled with
                      // the registration, and the livery follows the corrected type.
                      EXPECT_EQ(a.airline, "MAY");
                      EXPECT_EQ(a.type, "B738");
                      EXPECT_EQ(a.callsign, "9HQAA");
                      EXPECT_EQ(a.liveryTitle, "FSLTL_B738 Velmora House");
                      EXPECT_TRUE(a.fsltlModel);
                  }},
        SpawnCase{"neitherCallsignNorRegistration",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(), ""); }, Outcome::dropped},
        SpawnCase{"anUnusableCallsign",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(), "SWISS1234"); },
                  Outcome::dropped},
        SpawnCase{"noAirlineInTheCallsign",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(), "N123AB", "C172"); },
                  Outcome::placed, [](const LiveAircraft& a) { EXPECT_EQ(a.airline, "PVT"); }},
        SpawnCase{"theAirlineOfTheCallsign",
                  []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(), "BAW12"); }, Outcome::placed,
                  [](const LiveAircraft& a) { EXPECT_EQ(a.airline, "BAW"); }},
        SpawnCase{"noLiveryOnceBefore",
                  []() -> LiveAircraft& {
                      // The text has to match the recorded form exactly, trailing space included;
                      // the next case shows that form being written.
                      g_unmatchedAircraft.insert("SWR A388 ");
                      return lf_newAircraft(lf_cruise(), "SWR12", "A388");
                  },
                  Outcome::dropped},
        SpawnCase{"noLivery", []() -> LiveAircraft& { return lf_newAircraft(lf_cruise(), "SWR12", "A388"); },
                  Outcome::dropped,
                  [](const LiveAircraft& /*a*/) {
                      EXPECT_THAT(g_unmatchedAircraft, ::testing::ElementsAre("SWR A388 "));
                  }},
        SpawnCase{"aGhostWhoseMainTrackIsShown",
                  []() -> LiveAircraft& {
                      // The main track gets its own key and state before the ghost is appended.
                      // The ghost's callsign less its underscore is SWR12, and g_ghosts is not
                      // filled here, so the shown main track is what matters.
                      LiveAircraft& main = lf_newAircraft(lf_cruise(), "SWR12");
                      main.key = kKey + 1;
                      main.state = static_cast<std::int32_t>(StaticState::InSim);
                      return lf_newAircraft(lf_cruise(), "SWR12_");
                  },
                  Outcome::dropped},
        SpawnCase{"nearTheUserInTheAir",
                  []() -> LiveAircraft& {
                      // The user is 5 nm away and 1000 ft below the aircraft. In the next case the
                      // distance is the same but the gap is 3000 ft, and the aircraft is placed.
                      lf_userAt(gf_ahead(kHere, 0.0, 5.0), 19000.0, false);
                      return lf_newAircraft(lf_cruise());
                  },
                  Outcome::skipped, [](const LiveAircraft& a) { EXPECT_TRUE(a.nearUserSkipped); }},
        SpawnCase{"beyondTheUsersLevel",
                  []() -> LiveAircraft& {
                      lf_userAt(gf_ahead(kHere, 0.0, 5.0), 17000.0, false);
                      return lf_newAircraft(lf_cruise());
                  },
                  Outcome::placed},
        SpawnCase{"onTheLineOfTheLowUser",
                  []() -> LiveAircraft& {
                      // The user is 1.4 nm south and the default heading of 0 points north,
                      // straight at the standing aircraft.
                      lf_userAt(gf_ahead(kHere, 180.0, 1.4), 900.0, false);
                      return lf_newAircraft(lf_standingAt(kHere));
                  },
                  Outcome::skipped, [](const LiveAircraft& a) { EXPECT_TRUE(a.nearUserSkipped); }},
        SpawnCase{"nextToTheUserOnTheGround",
                  []() -> LiveAircraft& {
                      lf_userAt(gf_ahead(kHere, 0.0, lf_metresToNm(149.0)), 0.0, true);
                      return lf_newAircraft(lf_standingAt(kHere));
                  },
                  Outcome::skipped},
        SpawnCase{"clearOfTheUserOnTheGround",
                  []() -> LiveAircraft& {
                      lf_userAt(gf_ahead(kHere, 0.0, lf_metresToNm(151.0)), 0.0, true);
                      return lf_newAircraft(lf_standingAt(kHere));
                  },
                  Outcome::placed,
                  [](const LiveAircraft& a) {
                      EXPECT_EQ(a.phase, kPhaseTaxi);
                      ASSERT_FALSE(a.samples.empty());
                      // lf_standingAt leaves its first sample unmarked, so a marked front shows
                      // that the placement has changed the queue.
                      EXPECT_TRUE(a.samples.front().stationary);
                      // Nose up is negative: the airborne case expects -0.8 for 0.8 degrees nose
                      // up. This positive value is therefore slightly nose down.
                      EXPECT_DOUBLE_EQ(a.pitch, 0.6 * kDegreesToRadians);
                  }}),
    CaseName{});

// ---- the first placement at the park airport -----------------------------------------------------------

class FirstPlacement : public LiveAircraftTest {
  protected:
    void SetUp() override {
        LiveAircraftTest::SetUp();
        g_parkAirport.set({"LSZH", "ZRH", kHere, 1400.0});
        g_parkAirportLoaded = true;
        // Stand 1 faces east at the airport position and stand 2 faces north 200 m away, so
        // heading and latitude both tell which one was taken.
        lf_addStand(1, kHere, kPi / 2.0);
        lf_addStand(2, gf_ahead(kHere, 0.0, lf_metresToNm(200.0)), 0.0);
    }
    // Standing at the position (the track filter marked the repeats stationary), or moving off north.
    static LiveAircraft& standing(const GeoPosition& at, bool staying) {
        const std::int64_t now = g_tick.load();
        if (!staying) {
            return lf_newAircraft(
                {lf_at(at, 0.0, 0.0, now), lf_at(gf_ahead(at, 0.0, 0.1), 0.0, 10.0, now + 1000)});
        }
        // Three samples are queued here, so that one can be skipped and two remain for another
        // attempt.
        PositionSample still = lf_at(at, 0.0, 0.0, now + 500);
        still.stationary = true;
        PositionSample later = still;
        later.dueTick = now + 1000;
        return lf_newAircraft({lf_at(at, 0.0, 0.0, now), still, later});
    }
};

TEST_F(FirstPlacement, AnAircraftStandingAtAFreeStandParksThere) {
    LiveAircraft& a = standing(gf_ahead(kHere, 90.0, lf_metresToNm(30.0)), true);
    gf_considerNewLiveAircraft(a);
    EXPECT_EQ(a.phase, kPhaseParked);
    EXPECT_EQ(a.standId, 1);
    EXPECT_TRUE(g_stands[0].occupied);
    // The heading comes from the stand, in radians, while the track of the remaining sample below
    // is in degrees; both mean east.
    EXPECT_DOUBLE_EQ(a.heading, kPi / 2.0);
    ASSERT_EQ(a.samples.size(), 1U);  // the queue cut down to the stand position
    EXPECT_DOUBLE_EQ(a.samples[0].lat, kHere.latitude);
    EXPECT_DOUBLE_EQ(a.samples[0].track, 90.0);
    EXPECT_TRUE(a.inState(StaticState::CreationQueued));
}

TEST_F(FirstPlacement, APlacementBeyondMaxParkRemovesTheLiveAircraftParkedLongest) {
    // With room for one parked aircraft and one already parked, the newcomer makes two and the
    // older one has to go.
    g_mainWindow.maxPark.store(1);
    LiveAircraft& parked = lf_newAircraft(lf_standingAt(gf_ahead(kHere, 0.0, lf_metresToNm(200.0))));
    parked.key = kTestKey + 1;
    parked.callsign = "SWR9";
    parked.phase = kPhaseParked;
    parked.standId = 2;
    parked.state = static_cast<std::int32_t>(StaticState::InSim);
    parked.objectId = 4242;
    // The clock counts units of 100 ns, so 600,000,000 of them put the start of parking 60 seconds
    // back.
    parked.parkedSince = gf_clockHundredNs() - 600'000'000;
    // The index is kept because standing() appends to the list, which may leave the reference to
    // the parked aircraft dangling.
    const std::size_t parkedIndex = g_liveAircraft.size() - 1;
    LiveAircraft& a = standing(gf_ahead(kHere, 90.0, lf_metresToNm(30.0)), true);
    gf_considerNewLiveAircraft(a);
    EXPECT_EQ(a.phase, kPhaseParked);
    EXPECT_TRUE(g_liveAircraft[parkedIndex].inState(StaticState::Removing));
    EXPECT_EQ(g_removalQueue.back(), 4242U);
}

TEST_F(FirstPlacement, TheReservedStandIsNeverTaken) {
    // Stand 1 goes by the name B1. The aircraft stands exactly on it and is dropped, not moved to
    // the free stand 200 m away.
    g_reservedStand.set("B1");
    LiveAircraft& a = standing(kHere, true);
    gf_considerNewLiveAircraft(a);
    EXPECT_TRUE(a.drop);
    EXPECT_FALSE(g_stands[0].occupied);
}

TEST_F(FirstPlacement, FarFromAFreeStandItTaxisOrWaitsForTheNextSample) {
    // Halfway between the stands, 100 m from each, so neither is close enough to park on.
    const GeoPosition between = gf_ahead(kHere, 0.0, lf_metresToNm(100.0));
    LiveAircraft& moving = standing(between, false);
    gf_considerNewLiveAircraft(moving);
    EXPECT_EQ(moving.phase, kPhaseTaxi);
    EXPECT_TRUE(moving.inState(StaticState::CreationQueued));

    // standing() uses kKey again, so the first aircraft and its queued key must both go before the
    // second run. The reference to the first aircraft is not valid after this.
    g_liveAircraft.clear();
    g_liveCreationKeys.clear();
    LiveAircraft& staying = standing(between, true);
    gf_considerNewLiveAircraft(staying);
    EXPECT_TRUE(staying.inState(StaticState::NotInSim));
    EXPECT_EQ(staying.samples.size(), 2U);  // placed again at the next tick, with the next sample
    EXPECT_FALSE(staying.drop);
}

}  // namespace
}  // namespace orv::test
