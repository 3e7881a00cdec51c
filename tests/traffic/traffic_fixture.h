#pragma once
// The program's start (support/program_fixture.h) with the traffic side as at program start: no aircraft,
// no park airport, no reports, no refused creations, the readers and the simulator link reset.
#include "liveries/services.h"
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
        gf_forgetRefusedCreations();
    }

    void TearDown() override {
        gf_resetSimClient();
        gf_resetTraffic();
        gf_forgetRefusedCreations();
        ProgramTest::TearDown();
    }
};

}  // namespace orv::test
