#pragma once
// The traffic side at program start (TrafficTest) with the engine harness in place of the simulator, the
// twin-check list empty (the traffic reset keeps it), the flight-plan folder made and this thread's random
// engine seeded. Every test ends with the invariants of every tick checked and, unless it says otherwise,
// with the traffic ended: every live aircraft removed, and then no record, no object in the simulator and
// no removal left over.
#include <memory>

#include <gtest/gtest.h>

#include "core/random.h"
#include "traffic/engine_harness.h"
#include "traffic/flight_plans.h"
#include "traffic/traffic_fixture.h"

namespace orv::test {

class EngineTest : public TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        g_twinCheckKeys.clear();
        gf_seedRandomForTests(20240611);
        ASSERT_TRUE(gf_createFlightPlanFolder());
        m_engine = std::make_unique<EngineHarness>(m_elevationFt);
    }

    void TearDown() override {
        if (m_endTraffic && !HasFatalFailure()) {
            EXPECT_TRUE(m_engine->endTraffic()) << g_liveAircraft.size() << " records left";
        }
        for (const std::string& violation : m_engine->observer().violations()) {
            ADD_FAILURE() << violation;
        }
        m_engine.reset();
        TrafficTest::TearDown();
    }

    // The ground elevation of the harness's simulator; set before SetUp runs.
    double m_elevationFt = 0.0;
    // End the traffic in TearDown and check that it leaves nothing behind.
    bool m_endTraffic = true;
    std::unique_ptr<EngineHarness> m_engine;
};

}  // namespace orv::test
