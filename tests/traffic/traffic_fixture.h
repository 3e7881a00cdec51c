#pragma once
// The program's start (support/program_fixture.h) with the traffic side as at program start: no aircraft,
// no park airport, no reports, the readers and the simulator link reset.
#include "support/program_fixture.h"
#include "traffic/services.h"

namespace orv::test {

class TrafficTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        gf_resetTraffic();
        gf_resetTrafficReaders();
        gf_resetSimClient();
    }

    void TearDown() override {
        gf_resetSimClient();
        gf_resetTraffic();
        ProgramTest::TearDown();
    }
};

}  // namespace orv::test
