// The engine against the stand-in simulator itself: traffic lines as RealTraffic sends them go through
// processLine, the report queue and the engine tick, and the program's SimConnect side (definitions, frame
// flush, dispatch procedure) carries the engine's queues to the simulator, in-process, on this thread.
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "simulator/world.h"
#include "support/simconnect_support.h"
#include "traffic/engine_harness.h"
#include "traffic/flight_plans.h"
#include "traffic/sim_link.h"
#include "traffic/traffic_fixture.h"

namespace orv::test {
namespace {

constexpr const char* kCallsign = "SWR123";
constexpr double kUserLat = 47.4580;
constexpr double kUserLon = 8.5550;
constexpr double kStartLat = 47.62;  // about 10 nm north of the user
constexpr double kStartLon = 8.40;

// A line of an airliner at 20000 ft flying east at 300 kt, `seconds` after the first.
std::string lf_line(double seconds) {
    const double lon =
        kStartLon + 300.0 / 3600.0 * seconds / (60.0 * std::cos(kStartLat * kDegreesToRadians));
    return fmt::format(
        "4b1805,4921861,{:.6f},{:.6f},20000,0,1,90.0,300.0,{},A320,null,LSZH,EGLL,{:.1f},0,,adsb_icao,,,310,,"
        ","
        "0,,90.0,,,A3",
        kStartLat, lon, kCallsign, 1718000000.0 + seconds);
}

class StandInReplay : public TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        RANDOM.set(false);
        gf_initSimQueues(5);
        ASSERT_TRUE(gf_createFlightPlanFolder());
        simulator::WorldOptions world;
        world.startUtcSeconds = kStartUtc;
        world.script.clear();  // the user stays parked
        world.userLatitudeDeg = kUserLat;
        world.userLongitudeDeg = kUserLon;
        m_engine = std::make_unique<EngineHarness>(
            std::make_unique<StandInLink>(m_dir.path() / "sim" / "simconnect.sock", std::move(world)));
        m_engine->lineState().setCentre({kUserLat, kUserLon});
        gf_setAcceptReports(true);
    }
    void TearDown() override {
        m_engine.reset();
        TrafficTest::TearDown();
    }

    // The AI object of the aircraft in the stand-in simulator as it is now; none while there is none.
    std::optional<simulator::SimObject> aiObject() {
        for (const auto& [id, object] : m_engine->standIn().simulator().world().objects()) {
            if (!object.user && object.atcId == kCallsign) {
                return object;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<EngineHarness> m_engine;
};

TEST_F(StandInReplay, ATrafficLineBecomesAnAiObjectThatMovesAndGoes) {
    const std::int64_t start = EngineHarness::now();
    for (int second = 0; second <= 60; second += 4) {
        m_engine->addLine(start + second * 100, lf_line(second));
    }
    ASSERT_TRUE(m_engine->runUntil([&] { return aiObject().has_value(); }, 4000));
    const simulator::SimObject created = aiObject().value();
    EXPECT_EQ(created.title, "Velmora A320 House");
    EXPECT_GE(EngineHarness::now() - start, 2900);  // 30 s behind the first line
    const std::uint32_t objectId = created.id;

    // Taken over at once, set up 200 passes later: its engines run; then it flies its samples.
    ASSERT_TRUE(m_engine->runUntil(
        [&] {
            const std::optional<simulator::SimObject> o = aiObject();
            return o && o->released && o->freezeLatLon && o->freezeAltitude && o->freezeAttitude &&
                   o->enginesRunning;
        },
        600));
    const simulator::SimObject setUp = aiObject().value();
    EXPECT_FALSE(setUp.flightPlan.empty());
    m_engine->run(1000);
    const simulator::SimObject later = aiObject().value();
    const double movedNm =
        gf_distanceNm(setUp.latitudeDeg, setUp.longitudeDeg, later.latitudeDeg, later.longitudeDeg);
    EXPECT_NEAR(movedNm, 300.0 / 360.0, 0.15);  // 10 s at 300 kt
    EXPECT_NEAR(later.altitudeFt, 20000.0, 1.0);

    // The lines end: dead reckoning, then the object leaves the simulator and the record the engine.
    ASSERT_TRUE(m_engine->runUntil([&] { return !aiObject() && g_liveAircraft.empty(); }, 12000));
    EXPECT_EQ(m_engine->standIn().simulator().world().find(objectId), nullptr);
    EXPECT_EQ(m_engine->standIn().simulator().world().anomalyCount(), 0U);
    EXPECT_FALSE(std::filesystem::exists(gf_flightPlanPath(objectId)));
}

}  // namespace
}  // namespace orv::test
