/*
 * Follows aircraft data from a plain identity with its text forms, through a spec that adds values
 * looked up by type, to a parked record that queues commands and can be removed. Commands,
 * creations and removals land in global queues, which the tests read back. Those queues, the
 * stands and the settings are shared by the whole process, so the fixture clears fleet and queues
 * around each of its tests, and tests that change a setting restore it at their end. Random
 * choices are checked by seeding the generator and replaying its draws with a std::mt19937.
 */
#include "fleet/aircraft_records.h"

#include <cmath>
#include <deque>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "fleet/aircraft_lists.h"
#include "fleet/sim_queues.h"
#include "fleet/stands.h"
#include "liveries/services.h"
#include "support/sample_dbase.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Categories and spans come from the sample aircraft data base.
class SampleDbase : public ::testing::Environment {
  public:
    // googletest runs this once before the first test, so specs built in any test find the data
    // base loaded.
    void SetUp() override { gf_readDbaseFile(test::sampleDbaseXml()); }
};
// Registered during static initialisation, so no main() has to know of it. googletest takes
// ownership of the pointer and deletes it.
[[maybe_unused]] const ::testing::Environment* const g_sampleDbase =
    ::testing::AddGlobalTestEnvironment(new SampleDbase);

// The fixed texts are all non-empty, so that a field found empty after a move has really been
// moved out.
AircraftIdentity identity(std::string callsign, std::string registration, std::string type) {
    AircraftIdentity id;
    id.airline = "BAW";
    id.type = std::move(type);
    id.origin = "EGLL";
    id.destination = "KJFK";
    id.callsign = std::move(callsign);
    id.coupledCs1 = "BAW1A";
    id.coupledCs2 = "BAW2B";
    id.registration = std::move(registration);
    id.coupledSearched = true;
    return id;
}

// ---- text forms and predicates -----------------------------------------------------------------------

TEST(AircraftIdentityText, Forms) {
    AircraftIdentity a;
    a.airline = "BA";
    a.type = "B77W";
    a.callsign = "BAW12";
    a.registration = "G-STBA";
    // One of the two blanks pads the airline to three characters, the other separates it from the
    // type.
    EXPECT_EQ(a.airlineTypeText(), "BA  B77W");
    EXPECT_EQ(a.callsignText(), "BAW12   ");
    // Each end is padded to three characters; with both ends empty the arrow turns blank too,
    // which gives 3 + 2 + 3 = 8 blanks.
    EXPECT_EQ(a.routeText(), "        ");
    EXPECT_EQ(a.summaryText(), "BAW12    G-STBA BA  B77W");
    EXPECT_EQ(a.textWithReg(), "BA  B77W G-STBA");

    a.origin = "EGLL";
    EXPECT_EQ(a.routeText(), "EGLL->   ");  // a four-letter code is not cut
    a.origin = "LHR";
    a.destination = "JFK";
    EXPECT_EQ(a.routeText(), "LHR->JFK");

    a.registration.clear();
    // An empty registration still takes up its column here, so the route keeps its place in a list
    // of lines.
    EXPECT_EQ(a.lineText(), "BAW12             LHR->JFK BA  B77W");
    // Twelve characters in a column of eight: the text form pads but does not cut.
    a.callsign = "LONGCALLSIGN";
    EXPECT_EQ(a.callsignText(), "LONGCALLSIGN");
}

// One to eight characters count as a callsign, so nine letters fail where eight pass. Eight at
// signs are refused although their length fits.
TEST(AircraftIdentityText, HasCallsign) {
    AircraftIdentity a;
    for (const auto& [callsign, expected] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"@@@@@@@@", false}, {"ABCDEFGHI", false}, {"ABCDEFGH", true}, {"B", true}}) {
        a.callsign = callsign;
        EXPECT_EQ(a.hasCallsign(), expected) << callsign;
    }
}

// The airline is taken only from three capital letters followed by a digit. BA12 has its digit too
// early, BAW has nothing after the letters and BAWX has a fourth letter. The XXX set beforehand
// shows that a refusal leaves the old airline alone.
TEST(AircraftIdentityText, AirlineFromCallsign) {
    for (const auto& [callsign, expected] : std::vector<std::pair<std::string, bool>>{{"BAW1", true},
                                                                                      {"BAW123A", true},
                                                                                      {"BA12", false},
                                                                                      {"baw1", false},
                                                                                      {"BAW", false},
                                                                                      {"BAWX", false}}) {
        AircraftIdentity a;
        a.airline = "XXX";
        a.callsign = callsign;
        EXPECT_EQ(a.airlineFromCallsign(), expected) << callsign;
        EXPECT_EQ(a.airline, expected ? "BAW" : "XXX") << callsign;
    }
}

TEST(AircraftCategory, NamesAndOutOfRange) {
    const std::vector<std::string> names{"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(gf_categoryName(c), names[static_cast<std::size_t>(c)]);
    }
    // The two values just outside 0 to 5. The text compared below is the wording of MSVC's
    // unordered_map::at; other standard libraries word it differently, so a bare at() would fail
    // this test there.
    for (const int bad : {-1, 6}) {
        try {
            gf_categoryName(bad);
            ADD_FAILURE() << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
        }
    }
}

// ---- building a spec ---------------------------------------------------------------------------------

TEST(AircraftSpecBuild, TakesTheIdentityAndTheTypeValues) {
    AircraftIdentity source = identity("BAW12", "G-EUUA", "A320");
    const AircraftSpec spec(std::move(source));
    EXPECT_EQ(spec.airline, "BAW");
    EXPECT_EQ(spec.type, "A320");
    EXPECT_EQ(spec.callsign, "BAW12");
    EXPECT_EQ(spec.coupledCs2, "BAW2B");
    EXPECT_EQ(spec.registration, "G-EUUA");
    EXPECT_TRUE(spec.coupledSearched);
    // A copied text would leave its source filled. That a moved-from string is empty is usual
    // library behaviour, not a promise of the standard.
    for (const std::string* s :
         {&source.airline, &source.type, &source.origin, &source.destination, &source.callsign,
          &source.coupledCs1, &source.coupledCs2, &source.registration}) {
        EXPECT_TRUE(s->empty());
    }

    EXPECT_EQ(spec.category, kCategoryLarge);
    EXPECT_DOUBLE_EQ(spec.halfSpanNm, gf_halfWingspanNm("A320"));
    // These tick counts follow the category, not the single type: they are those of Large, while a
    // Light aircraft gets 250 flare ticks in a later test.
    EXPECT_EQ(spec.flareTicks, 400);
    EXPECT_EQ(spec.onGroundTicks, 350);
    EXPECT_EQ(spec.rotationTicks, 200);
    EXPECT_EQ(spec.climbTicks, 300);
    // Left for the caller.
    EXPECT_EQ(spec.key, 0U);
    EXPECT_TRUE(spec.liveryTitle.empty());
    EXPECT_EQ(spec.baseTurnRate, 0.0);
    EXPECT_EQ(spec.staticCgFt, 0.0);
    EXPECT_FALSE(spec.cargo);
    EXPECT_FALSE(spec.fsltlModel);
}

TEST(AircraftSpecBuild, PitchTargetsAreJitteredWhateverRandomSays) {
    const bool randomBefore = RANDOM.value();
    RANDOM.set(false);
    gf_seedRandomForTests(7);
    std::mt19937 expected(7);
    // Each spec takes exactly two draws. One more or one fewer would shift the sequence, and the
    // signs of the later specs would stop matching.
    for (int i = 0; i < 8; ++i) {
        const AircraftSpec spec(identity("DLH1", "", "B744"));  // Heavy: -5 and -12.5 degrees
        // The lowest bit of the first draw picks the rotation sign and that of the second the
        // climb sign, so the order matters. An even draw gives -5 - 0.125 = -5.125 degrees, an odd
        // one -4.875; for the climb the results are -13.125 and -11.875.
        const double rotationSign = (expected() & 1U) != 0 ? -1.0 : 1.0;
        const double climbSign = (expected() & 1U) != 0 ? -1.0 : 1.0;
        EXPECT_DOUBLE_EQ(spec.rotationPitch, (-5.0 + rotationSign * -5.0 * 0.025) * kDegreesToRadians);
        EXPECT_DOUBLE_EQ(spec.climbPitch, (-12.5 + climbSign * -12.5 * 0.05) * kDegreesToRadians);
    }
    RANDOM.set(randomBefore);
}

TEST(AircraftSpecBuild, UnknownTypeIsLightWithTheLightMeanSpan) {
    const AircraftSpec spec(identity("N1", "N1", "ZZ99"));
    EXPECT_EQ(spec.category, kCategoryLight);
    // The span lookup takes an unknown type as well, and its result must stay above zero and
    // within the largest half span.
    EXPECT_DOUBLE_EQ(spec.halfSpanNm, gf_halfWingspanNm("ZZ99"));
    EXPECT_GT(spec.halfSpanNm, 0.0);
    EXPECT_LE(spec.halfSpanNm, g_maxHalfWingspanNm);
    EXPECT_EQ(spec.flareTicks, 250);
}

TEST(AircraftSpecBuild, MotionValuesByCategory) {
    AircraftSpec spec(identity("BAW1", "", "EC35"));
    // The values below belong to this category alone, so going on with another one would only add
    // misleading failures.
    ASSERT_EQ(spec.category, kCategoryRotorcraft);
    // The constructor leaves the turn rates to this call, which picks the values by the category
    // already in the spec. The rate is stored in radians: 0.2 degrees become about 0.00349. The
    // current rate starts equal to the base rate.
    gf_applyMotionValues(spec);
    EXPECT_DOUBLE_EQ(spec.baseTurnRate, 0.2 * kDegreesToRadians);
    EXPECT_EQ(spec.turnRate, spec.baseTurnRate);
    EXPECT_EQ(spec.maxClimbPerTick, 0.75);
    EXPECT_EQ(spec.slowGroundKt, 5.0);
    EXPECT_EQ(gf_motionValues(kCategoryHeavy).slowGroundKt, 3.0);
    EXPECT_THROW(gf_motionValues(6), std::out_of_range);
}

// ---- the records on the simulator side ---------------------------------------------------------------

class StaticAircraftTest : public ::testing::Test {
  protected:
    // Cleared before as well as after, since tests outside this fixture may have left entries in
    // the same globals.
    void SetUp() override { clearAll(); }
    void TearDown() override { clearAll(); }
    static void clearAll() {
        gf_resetFleet();
        gf_clearSimQueues();
    }

    // Gives a record on stand 3 with object id 77, as if the simulator had created it, but with
    // state still 0. Tests of later stages set the state themselves.
    static StaticAircraft parked(std::string type, bool cargoStand = false) {
        StaticAircraft a(AircraftSpec(identity("BAW1*", "G-EUUA", std::move(type))), 3, 51.47, -0.45, 1.5,
                         cargoStand);
        a.objectId = 77;
        return a;
    }

    // Keeps the order of sending, so a test can compare the sequence as well as the content.
    static std::vector<std::int32_t> eventIds() {
        std::vector<std::int32_t> ids;
        for (const EventCommand& e : g_simEvents) {
            ids.push_back(e.eventId);
        }
        return ids;
    }
};

TEST_F(StaticAircraftTest, ConstructorSetsTheStandAndNothingSent) {
    const StaticAircraft a(AircraftSpec(identity("BAW1*", "G-EUUA", "A320")), 12, 51.1, -0.2, 3.0, true);
    EXPECT_EQ(a.objectId, 0U);
    EXPECT_EQ(a.standId, 12);
    EXPECT_EQ(a.standLat, 51.1);
    EXPECT_EQ(a.standLon, -0.2);
    EXPECT_EQ(a.standHeading, 3.0);
    EXPECT_EQ(a.arrival, DaySlot{});
    EXPECT_EQ(a.state, 0);
    // Both indices start at the last valid entry of their tables, not at 0. A first command with
    // index 0 is therefore a change and goes out, which the parked configuration depends on.
    EXPECT_EQ(a.throttleIndex, 5);
    EXPECT_EQ(a.flapsIndex, 4);
    EXPECT_TRUE(a.atCargoStand);
    EXPECT_FALSE(a.removeWhenCreated);
    EXPECT_FALSE(a.drop);
    EXPECT_EQ(a.callsign, "BAW1*");
}

TEST_F(StaticAircraftTest, CommandsAreSentOnceAndNotToRotorcraft) {
    StaticAircraft a = parked("A320");
    a.setFlaps(1);
    a.setFlaps(1);
    a.setThrottle(2);
    a.setThrottle(2);
    a.setGear(1);
    a.setGear(1);  // gear keeps no state
    // Six calls give four events: the repeated flaps and throttle settings are dropped because the
    // index is unchanged, while both gear commands pass.
    ASSERT_EQ(g_simEvents.size(), 4u);
    EXPECT_EQ(g_simEvents[0].eventId, kFlapsSet);
    // The index is translated through a table: flaps 1 sends 3072 and throttle 2 sends 8191. Gear
    // sends its argument as it is.
    EXPECT_EQ(g_simEvents[0].data, 3072U);
    EXPECT_EQ(g_simEvents[0].objectId, 77U);
    EXPECT_EQ(g_simEvents[1].eventId, kThrottleSet);
    EXPECT_EQ(g_simEvents[1].data, 8191U);
    EXPECT_EQ(g_simEvents[2].eventId, kGearSet);
    EXPECT_EQ(g_simEvents[2].data, 1U);

    g_simEvents.clear();
    // Index 5 lies within the table, yet it queues nothing even though the throttle was last set
    // to 2.
    a.setThrottle(5);
    EXPECT_TRUE(g_simEvents.empty());
    a.setThrottle(0);
    ASSERT_EQ(g_simEvents.size(), 1u);
    EXPECT_EQ(g_simEvents[0].data, 0U);

    g_simEvents.clear();
    StaticAircraft heli = parked("EC35");
    heli.setFlaps(1);
    heli.setGear(0);
    EXPECT_TRUE(g_simEvents.empty());
    // The command is dropped before the index is stored, so the record does not claim a flap
    // setting that was never sent.
    EXPECT_EQ(heli.flapsIndex, 4);
}

// Flaps accept 0 to 4 and throttle 0 to 5. The index is checked before anything is queued, so a
// bad one leaves no half-made command. The message is the wording of MSVC's array::at.
TEST_F(StaticAircraftTest, CommandIndexOutsideItsTableThrows) {
    StaticAircraft a = parked("A320");
    for (const auto& command :
         {std::function<void()>([&] { a.setFlaps(5); }), std::function<void()>([&] { a.setFlaps(-1); }),
          std::function<void()>([&] { a.setThrottle(6); })}) {
        try {
            command();
            ADD_FAILURE();
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
        }
    }
    EXPECT_TRUE(g_simEvents.empty());
}

TEST_F(StaticAircraftTest, ParkedConfiguration) {
    const bool navBefore = NAV_LIGHTS_WHILE_PARKED.value();
    const bool randomBefore = RANDOM.value();
    // With random choices off the cabin lights are certain to be on, so the data can be compared
    // exactly.
    RANDOM.set(false);
    NAV_LIGHTS_WHILE_PARKED.set(true);
    StaticAircraft a = parked("A320");
    a.setParkedConfiguration();
    EXPECT_EQ(eventIds(),
              (std::vector<std::int32_t>{kThrottleSet, kFlapsSet, kEngineAutoShutdown, kNavLightsSet,
                                         kBeaconLightsSet, kLandingLightsSet, kTaxiLightsSet, kStrobesSet,
                                         kLogoLightsSet, kCabinLightsSet}));
    std::vector<std::uint32_t> data;
    for (const EventCommand& e : g_simEvents) {
        data.push_back(e.data);
    }
    // The values stand in the order of the ids above: only navigation, logo and cabin lights are
    // switched on.
    EXPECT_EQ(data, (std::vector<std::uint32_t>{0, 0, 0, 1, 0, 0, 0, 0, 1, 1}));

    g_simEvents.clear();
    NAV_LIGHTS_WHILE_PARKED.set(false);
    StaticAircraft cargo = parked("B77W", true);
    cargo.setParkedConfiguration();
    // Still ten events: a light that is to be dark is sent as an explicit 0, not left out, so
    // positions 3 and 9 keep their meaning.
    ASSERT_EQ(g_simEvents.size(), 10u);
    EXPECT_EQ(g_simEvents[3].data, 0U);  // navigation
    EXPECT_EQ(g_simEvents[9].data, 0U);  // no cabin lights at a cargo stand

    NAV_LIGHTS_WHILE_PARKED.set(navBefore);
    RANDOM.set(randomBefore);
}

TEST_F(StaticAircraftTest, WithRandomOneInTenCabinsStaysDark) {
    const bool randomBefore = RANDOM.value();
    RANDOM.set(true);
    int dark = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        g_simEvents.clear();
        StaticAircraft a = parked("A320");
        // Seeded only after the record is built, because building a spec already takes two draws
        // for the pitch targets. This way the first draw after the seed is the one for the cabin
        // lights.
        gf_seedRandomForTests(seed);
        a.setParkedConfiguration();
        // The first draw modulo 10 decides: a remainder of 9 leaves the cabin dark, 0 to 8 light
        // it.
        const bool expectDark = std::mt19937(seed)() % 10 == 9;
        ASSERT_FALSE(g_simEvents.empty()) << seed;
        // The cabin lights are the last event of the configuration, hence back().
        EXPECT_EQ(g_simEvents.back().data, expectDark ? 0U : 1U) << seed;
        dark += expectDark ? 1 : 0;
    }
    // Without one dark cabin among the sixty seeds the loop would pass without having tested that
    // case.
    EXPECT_GT(dark, 0);
    RANDOM.set(randomBefore);
}

TEST_F(StaticAircraftTest, Removal) {
    // Two stands carry the number 3, and the aircraft from parked() stand on number 3, so the
    // lookup has to choose between them.
    for (const auto& [name, number] : {std::pair{"A1", 1}, std::pair{"A3", 3}, std::pair{"A3bis", 3}}) {
        Stand stand;
        stand.id = name;
        stand.number = number;
        stand.occupied = true;
        g_stands.push_back(stand);
    }

    // Never sent to the simulator: only marked to drop.
    StaticAircraft never = parked("A320");
    // The record carries object id 77 here as well; it is the state 0 that tells it was never
    // sent.
    gf_removeAircraft(never);
    EXPECT_TRUE(never.drop);
    EXPECT_EQ(never.state, 0);
    EXPECT_TRUE(g_stands[1].occupied);
    EXPECT_TRUE(g_removalQueue.empty());

    // In the simulator: the first stand of its number is freed and its object queued for removal.
    StaticAircraft inSim = parked("A320");
    inSim.state = 2;
    gf_removeAircraft(inSim);
    // State 4 means the removal is under way. The record itself is not marked to drop yet.
    EXPECT_EQ(inSim.state, 4);
    EXPECT_FALSE(inSim.drop);
    EXPECT_TRUE(g_stands[0].occupied);
    EXPECT_FALSE(g_stands[1].occupied);
    EXPECT_TRUE(g_stands[2].occupied);
    EXPECT_EQ(g_removalQueue, (std::deque<std::uint32_t>{77}));
}

// Without an object yet (the creation queued or not confirmed) there is nothing to queue: the aircraft is
// removed as soon as its creation is confirmed, or its request taken back. A second removal, or one of an
// aircraft whose object is on its way out already, queues nothing more.
TEST_F(StaticAircraftTest, RemovalBeforeTheObjectIsKnownWaitsForItAndIsAskedOnce) {
    StaticAircraft queued = parked("A320");
    queued.objectId = 0;
    queued.state = 1;
    // Queuing now would put object id 0 in the removal queue, so the request is kept as a flag on
    // the record.
    gf_removeAircraft(queued);
    EXPECT_EQ(queued.state, 4);
    EXPECT_TRUE(queued.removeWhenCreated);
    EXPECT_FALSE(queued.drop);
    EXPECT_TRUE(g_removalQueue.empty());

    StaticAircraft inSim = parked("A320");
    inSim.state = 2;
    gf_removeAircraft(inSim);
    gf_removeAircraft(inSim);
    EXPECT_EQ(g_removalQueue, (std::deque<std::uint32_t>{77}));
    EXPECT_FALSE(inSim.removeWhenCreated);

    StaticAircraft changing = parked("A320");
    changing.state = 3;  // its object's removal is queued already
    gf_removeAircraft(changing);
    EXPECT_EQ(changing.state, 4);
    // The one entry is still that of the aircraft before.
    EXPECT_EQ(g_removalQueue.size(), 1U);
}

TEST_F(StaticAircraftTest, CancelTakesEveryQueuedCreationOfTheCallsign) {
    // Keys 2 and 4 share a callsign and 4 is last on purpose: erasing 2 moves 4 into the gap, so a
    // loop that steps on after an erasure would miss it.
    for (const AircraftKey key : {1U, 2U, 3U, 4U}) {
        StaticAircraft a = parked("A320");
        a.key = key;
        a.callsign = key == 2 || key == 4 ? "EZY1*" : fmt::format("OTHER{}*", key);
        g_staticAircraft.push_back(std::move(a));
        // The callsign is read from the stored record because the local one has been moved from.
        // The key ties the request to its record.
        g_staticCreateQueue.push_back(CreateRequest{{}, g_staticAircraft.back().callsign, {}, key});
    }
    EXPECT_TRUE(gf_cancelQueuedStaticCreation("EZY1*"));

    std::vector<AircraftKey> queuedKeys;
    for (const CreateRequest& r : g_staticCreateQueue) {
        queuedKeys.push_back(r.key);
    }
    EXPECT_EQ(queuedKeys, (std::vector<AircraftKey>{1, 3}));
    std::vector<AircraftKey> recordKeys;
    for (const StaticAircraft& a : g_staticAircraft) {
        recordKeys.push_back(a.key);
        // Key and callsign must still belong together after the records have changed places.
        EXPECT_EQ(a.callsign, fmt::format("OTHER{}*", a.key));
    }
    // Key 2 was replaced by the last record (4), which was erased next; 3 moved into 2's place.
    EXPECT_EQ(recordKeys, (std::vector<AircraftKey>{1, 3}));

    // Nothing is left under that callsign, so the second call reports false and the other two
    // records stay.
    EXPECT_FALSE(gf_cancelQueuedStaticCreation("EZY1*"));
    EXPECT_EQ(g_staticAircraft.size(), 2u);
}

}  // namespace
}  // namespace orv
