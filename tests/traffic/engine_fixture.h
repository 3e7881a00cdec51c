#pragma once
// The traffic side at program start (TrafficTest) with the engine harness in place of the simulator, the
// twin-check list empty (the traffic reset keeps it) and this thread's random engine seeded. Every test
// ends with the invariants of every tick checked.
#include <memory>

#include <gtest/gtest.h>

#include "core/random.h"
#include "traffic/engine_harness.h"
#include "traffic/traffic_fixture.h"

namespace orv::test {

class EngineTest : public TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        g_twinCheckKeys.clear();
        gf_seedRandomForTests(20240611);
        m_engine = std::make_unique<EngineHarness>(m_elevationFt);
    }

    void TearDown() override {
        for (const std::string& violation : m_engine->observer().violations()) {
            ADD_FAILURE() << violation;
        }
        m_engine.reset();
        TrafficTest::TearDown();
    }

    // The ground elevation of the harness's simulator; set before SetUp runs.
    double m_elevationFt = 0.0;
    std::unique_ptr<EngineHarness> m_engine;
};

}  // namespace orv::test
