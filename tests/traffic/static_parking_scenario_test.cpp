// The static parking through the engine and the stand-in simulator: a loaded park airport's plan becomes AI
// objects on its stands, one every 50 engine ticks, and a renewal half an hour later takes one away and
// adds another.
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/day_slot.h"
#include "core/settings.h"
#include "simulator/world.h"
#include "support/simconnect_support.h"
#include "traffic/engine_harness.h"
#include "traffic/flight_plans.h"
#include "traffic/sim_link.h"
#include "traffic/traffic_fixture.h"

namespace orv::test {
namespace {

using ::testing::UnorderedElementsAre;

constexpr double kAirportLat = 47.4580;
constexpr double kAirportLon = 8.5480;
// Monday 2026-01-05 00:00 UTC.
constexpr std::time_t kMonday = 1767571200;

class StaticParkingScenario : public TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        RANDOM.set(false);
        CUSTOM_PARKING_PERCENTAGE.set(100);
        // Three is both the number of requests the first plan must hold and the number of objects
        // expected after the renewal, so the newcomer has to replace an aircraft that leaves.
        CUSTOM_MAX_PARK.set(3);
        gf_initSimQueues(5);
        ASSERT_TRUE(gf_createFlightPlanFolder());
        simulator::WorldOptions world;
        world.startUtcSeconds = kStartUtc;
        world.script.clear();  // the user stays parked, away from the stands
        // 0.02 degrees of latitude is 1.2 nm north, while the stands lie 150 to 900 m east of the
        // airport point.
        world.userLatitudeDeg = kAirportLat + 0.02;
        world.userLongitudeDeg = kAirportLon;
        // The world is moved into the link here, so its start time, script and user position have
        // to be complete before this line.
        m_engine = std::make_unique<EngineHarness>(
            std::make_unique<StandInLink>(m_dir.path() / "sim" / "simconnect.sock", std::move(world)));
        setNow(1, 20);
        loadStands();
    }
    void TearDown() override {
        // The engine goes first, while the clock and the traffic state it works on are still in
        // place; the base class resets that state afterwards.
        m_engine.reset();
        gf_setClockSourceForTests(nullptr);
        TrafficTest::TearDown();
    }

    // Sets the clock and the stored day slot together so that they agree. Day 1, slot 20 gives
    // Monday 00:00 plus 36000 s plus 600 s, which is 10:10, ten minutes into the half hour. The
    // lambda copies the time because it is called after this function has returned.
    static void setNow(std::int32_t day, std::int32_t slot) {
        const std::time_t at = kMonday + (day - 1) * 86400 + slot * 1800 + 600;
        gf_setClockSourceForTests([at] { return at; });
        g_nowDaySlot.store({day, slot});
    }

    // A slot is a half hour of the day counted from midnight, so 20 sets the bit for 10:00 and 21
    // the one for 10:30.
    static StandOption option(const std::string& airline, const std::string& callsign,
                              std::vector<int> slots) {
        StandOption o;
        o.airl = airline;
        o.type = "A320";
        o.cs = callsign;
        o.day = 1;
        o.real = 1;
        o.fromFile = 1;
        o.ordinal = 1;
        for (const int slot : slots) {
            o.hh.set(static_cast<std::size_t>(slot));
        }
        return o;
    }

    // Six stands 150 m apart east of the airport, each facing its own heading; what they learned:
    //   S1 DLH1 at 10:00 and 10:30, S2 EZY3 at 10:00, S3 KLM5 at 09:30, S4 SWR4 at 10:30 (Mondays).
    static void loadStands() {
        g_parkAirport.set({"LSZH", "ZRH", {kAirportLat, kAirportLon}, 1416.0});
        g_stands.reserve(16);
        const std::map<int, StandOption> options{{1, option("DLH", "DLH1", {20, 21})},
                                                 {2, option("EZY", "EZY3", {20})},
                                                 {3, option("KLM", "KLM5", {19})},
                                                 {4, option("SWR", "SWR4", {21})}};
        for (int i = 1; i <= 6; ++i) {
            // Metres become nautical miles, then degrees at 60 nm each; dividing by the cosine of
            // the latitude allows for the shorter degree of longitude. Here 150 m is about 0.0020
            // degrees.
            const double lon =
                kAirportLon + 150.0 * i / (kMetresPerNm * 60.0 * std::cos(kAirportLat * kDegreesToRadians));
            std::vector<StandOption> learned;
            if (const auto found = options.find(i); found != options.end()) {
                learned.push_back(found->second);
            }
            // The headings are in radians and differ by 0.5 per stand, so stand 4 faces 2.0 and an
            // object put on the wrong stand shows by its heading as well as its position.
            Stand stand(fmt::format("S{}", i), std::move(learned), kAirportLat, lon, 0.5 * i, 30.0, false,
                        false, false);
            stand.number = i;
            g_stands.push_back(std::move(stand));
        }
        gf_noteNewStandList();
        g_parkStandsLoaded.store(true);
    }

    // The AI objects of the stand-in simulator by ATC id.
    std::map<std::string, simulator::SimObject> aiObjects() {
        // Two objects with the same ATC id would share one entry, as emplace keeps the first; the
        // size checks would then come out short.
        std::map<std::string, simulator::SimObject> out;
        for (const auto& [id, object] : m_engine->standIn().simulator().world().objects()) {
            if (!object.user) {
                out.emplace(object.atcId, object);
            }
        }
        return out;
    }

    // Counts by the engine's own records, whereas aiObjects() asks the simulator; the tests wait
    // until both sides agree.
    static std::size_t staticsInSim() {
        return static_cast<std::size_t>(
            std::count_if(g_staticAircraft.begin(), g_staticAircraft.end(), [](const StaticAircraft& a) {
                return a.state == static_cast<std::int32_t>(StaticState::InSim);
            }));
    }

    std::unique_ptr<EngineHarness> m_engine;
};

TEST_F(StaticParkingScenario, ThePlanIsParkedAndRenewedHalfAnHourLater) {
    gf_calculateStaticParking();
    // At slot 20 stands 1 and 2 match directly and stand 3 comes in with its 09:30 option. Stand 4
    // knows only 10:30 and is not asked for yet.
    ASSERT_EQ(g_parkRequests.size(), 3U);
    ASSERT_TRUE(m_engine->runUntil([] { return staticsInSim() == 3; }, 2000));
    std::map<std::string, simulator::SimObject> objects = aiObjects();
    ASSERT_EQ(objects.size(), 3U);
    // A static aircraft's ATC id is the learned callsign with an asterisk behind it.
    for (const auto& [name, stand] : std::map<std::string, int>{{"DLH1*", 1}, {"EZY3*", 2}, {"KLM5*", 3}}) {
        ASSERT_TRUE(objects.contains(name)) << name;
        const simulator::SimObject& object = objects.at(name);
        const Stand& s = g_stands[static_cast<std::size_t>(stand - 1)];
        EXPECT_NEAR(gf_distanceNm(object.latitudeDeg, object.longitudeDeg, s.lat, s.lon), 0.0, 1e-6) << name;
        EXPECT_NEAR(object.headingRad, s.heading, 1e-6) << name;
        // Standing on the flat ground at 0 ft: its centre of gravity above it.
        EXPECT_NEAR(object.altitudeFt, object.staticCgToGroundFt, 0.1) << name;
        EXPECT_EQ(object.title, "Velmora A320 House");
        EXPECT_FALSE(object.enginesRunning);
    }
    EXPECT_TRUE(g_parkRequests.empty());

    // Half an hour later, with EZY3 reported live during the renewal's first step.
    setNow(1, 21);
    g_renewalCallsigns.start();
    g_renewalCallsigns.offer("EZY3");
    gf_adjustStaticParking();
    // DLH1 also knows slot 21 and stays, EZY3 makes room, and SWR4 is now due on stand 4. KLM5
    // stays although its option names only slot 19.
    EXPECT_TRUE(logHas("Parking adjustments: 1 to be removed, 1 to be added"));
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            // Three objects were there before the renewal too, so the size alone would end the
            // wait at once; SWR4* among three shows that one has left and the new one has arrived.
            const auto now = aiObjects();
            return now.size() == 3 && now.contains("SWR4*") && staticsInSim() == 3;
        },
        2000));
    objects = aiObjects();
    std::vector<std::string> names;
    for (const auto& [name, object] : objects) {
        names.push_back(name);
    }
    EXPECT_THAT(names, UnorderedElementsAre("DLH1*", "KLM5*", "SWR4*"));
    EXPECT_NEAR(objects.at("SWR4*").headingRad, g_stands[3].heading, 1e-6);
    EXPECT_EQ(m_engine->standIn().simulator().world().anomalyCount(), 0U);

    // Clearing has to empty both sides: the objects in the simulator and the engine's records of
    // them.
    gf_removeAllStatic();
    ASSERT_TRUE(m_engine->runUntil([&] { return aiObjects().empty() && g_staticAircraft.empty(); }, 2000));
}

}  // namespace
}  // namespace orv::test
