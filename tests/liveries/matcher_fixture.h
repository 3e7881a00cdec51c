#pragma once
// A small installation for the matcher's tests: a data base with alike types, registrations and an
// operator, and scanned liveries processed as the start-up processes them (special liveries from a file of
// the user's). The aircraft and the stand are stand-ins with the fields the engine's records have.
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/random.h"
#include "core/settings.h"
#include "liveries/livery_processing.h"
#include "liveries/services.h"
#include "livery_fixture.h"

namespace orv::test {

// The fields of an engine aircraft record that the matcher reads and writes.
struct TestAircraft {
    std::string airline;
    std::string type;
    std::string registration;
    std::string callsign = "TST123";
    std::int32_t category = 0;
    bool cargo = false;
    TitleView liveryTitle;
    bool fsltlModel = false;

    [[nodiscard]] std::string lineText() const {
        return fmt::format("{} {} {} {}", callsign, registration, airline, type);
    }
    [[nodiscard]] std::string summaryText() const {
        return fmt::format("{:8} {} {}", callsign, registration, type);
    }
};

struct TestStand {
    std::string id;
    std::uint8_t cargo = 0;  // a byte flag, as the stand record keeps it
};

// The category from the data base read by the fixture (cases of a table are made before it is read).
inline TestAircraft withCategory(TestAircraft a) {
    a.category = gf_aircraftCategory(a.type);
    return a;
}

// An aircraft of that airline and type (category from the data base) and registration.
inline TestAircraft aircraft(std::string airline, std::string type, std::string registration = "",
                             bool cargo = false) {
    TestAircraft a;
    a.airline = std::move(airline);
    a.type = std::move(type);
    a.registration = std::move(registration);
    a.category = gf_aircraftCategory(a.type);
    a.cargo = cargo;
    return a;
}

inline constexpr const char* kMatcherDbase = R"(
type C172 light 11.0
type C182 light 11.0
type C208 light 15.9
type PA28 light 10.7
type CL60 buzjet 19.6
type C56X buzjet 17.2
type A319 large 35.8
type A320 large 35.8
type A321 large 35.8
type B744 heavy 64.4
type B748 heavy 68.4 cargo
type A388 heavy 79.75
type F16 highperf 9.96
type EC35 rotorcraft 10.2
type EC45 rotorcraft 11.0
similar A319 A320 A321
similar B744 B748
similar C172 C182
similar C56X CL60
airline DLH BAW KLM CFG FDX NJE SPC ABC ZZZ PVT
cargo-operator FDX
simaddon EGLL
reg D-AIZA DLH A320
reg D-AICF DLH A320 opr=CFG
reg G-EUPA BAW A319
reg N747SP KLM B748 opr=SPC
)";

class MatcherTest : public LiveryTest {
  protected:
    void SetUp() override {
        LiveryTest::SetUp();
        readFrom(kMatcherDbase);
        RANDOM.set(false);
        install();
    }

    void TearDown() override {
        gf_seedRandomForTests(std::random_device{}());
        LiveryTest::TearDown();
    }

    // The installation (in the scan's sorted order) and its processing. "DLH A320 fleet" and every SPC
    // livery are special: the user's file gives them one registration each.
    static void install() {
        setScanned({
            liv("", "A320", "No airline A320"),
            liv("BAW", "A319", "BAW A319"),
            liv("DLH", "A320", "DLH A320 fleet"),
            liv("DLH", "A320", "DLH A320 D-AIZA", "D-AIZA"),
            liv("DLH", "A321", "DLH A321"),
            liv("DLH", "B744", "DLH B744 freighter", "", true),
            liv("FDX", "B748", "FDX B748", "", true),
            liv("FDX", "C208", "FDX C208 freighter", "", true),
            liv("HEL", "EC35", "Heli EC35"),
            liv("KLM", "B744", "FSLTL_KLM B744"),
            liv("NJE", "C56X", "NJE C56X"),
            liv("PVT", "C182", "PVT C182"),
            liv("PVT", "C208", "PVT C208"),
            liv("SPC", "B744", "SPC B744 one"),
            liv("SPC", "B744", "SPC B744 two"),
            liv("ZZZ", "A320", "Generic A320"),
            liv("ZZZ", "B744", "Generic B744"),
            liv("ZZZ", "C172", "Generic C172"),
        });
        writeMyRegcodes("special.txt", "DLH A320 fleet;D-AIZX\nSPC B744 one;N101SP\nSPC B744 two;N102SP\n");
        lf_processScannedLiveries();
    }

    static std::vector<std::int64_t> counts() { return {g_matchCounts.begin(), g_matchCounts.end()}; }
    // The counts after one match at the step (0: none).
    static std::vector<std::int64_t> countedAt(int step) {
        std::vector<std::int64_t> expected(kMatchSteps, 0);
        if (step > 0) {
            expected[static_cast<std::size_t>(step - 1)] = 1;
        }
        return expected;
    }
};

}  // namespace orv::test
