#pragma once
// The airports' tests: a working folder with the airport folders, a loopback download site, a small aircraft
// data base, a recorder of the window's controls, and builders of airport files.
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/airport_file.h"
#include "airports/airport_location.h"
#include "airports/park_airport_file.h"
#include "airports/safe_names.h"
#include "airports/services.h"
#include "core/download/download.h"
#include "core/folders.h"
#include "dbase/generator.h"
#include "fleet/services.h"
#include "liveries/services.h"
#include "support/control_view_recorder.h"
#include "support/http_server.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace orv::test {

// One type of each category (the data base needs them), and registrations with and without an operator.
inline constexpr const char* kAirportsDbase = R"(
type C172 light 11.0
type CL60 buzjet 19.6
type A320 large 35.8
type B744 heavy 64.4 cargo
type F16 highperf 9.96
type EC35 rotorcraft 10.2
airline DLH BAW KLM CFG EWG ZZZ PVT FDX
cargo-operator FDX
simaddon EGLL
reg D-AIZA DLH A320
reg D-AIZB DLH A320 opr=CFG
reg N702FD FDX B744 cargo
)";

// <parameter name="..." value="..."/>
inline std::string param(const std::string& name, const std::string& value) {
    return fmt::format(R"(<parameter name="{}" value="{}"/>)", name, value);
}
// An airport file: the meta block (unless left out), the parameters and the parkpos elements.
inline std::string apf(const std::string& parameters, const std::string& parkpositions, bool meta = true) {
    const std::string metaBlock =
        meta ? R"(<meta><info name="author" value="Velmora_P3D"/><info name="version" value="10.9.3"/>)"
               R"(<info name="date" value="Jan  1, 2026"/></meta>)"
             : "";
    return fmt::format(
        "<?xml version=\"1.0\"?>\n{}\n<parameters>{}</parameters>\n<parkpositions>{}</parkpositions>\n",
        metaBlock, parameters, parkpositions);
}

class AirportsTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        gf_resetAirports();
        gf_resetAirportListForTests();
        gf_resetDbaseForTests();
        gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 2});
        for (const std::filesystem::path* folder :
             {&g_inputFolder, &g_myThirdpartyFolder, &g_myOrbxFolder, &g_learnedStockFolder,
              &g_learnedSimaddonFolder, &g_learnedThirdpartyFolder}) {
            std::filesystem::create_directories(*folder);
        }
        gf_setControlView(&m_controls);
        setAllControlsExist(true);
    }

    void TearDown() override {
        setAllControlsExist(false);
        gf_setControlView(nullptr);
        gf_resetAirports();
        gf_resetAirportListForTests();
        gf_resetDbaseForTests();
        gf_resetDownloadSiteForTests();
        gf_setAirportDownloadLimitsForTests(0, 0);
        gf_setAutoRangeFunction(nullptr);
        ProgramTest::TearDown();
    }

    static void useDbase(const std::string& description = kAirportsDbase) {
        const dbase::ParsedDescription parsed = dbase::parseDescription(description);
        ASSERT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(parsed.errors);
        writeFile("db.xml", dbase::writeDbaseXml(parsed.description));
        gf_readDbaseFile("db.xml");
    }

    // The download site offers the file at the path below its folder for this simulator.
    void serveSite(const std::string& relativePath, std::string body) {
        m_server.serve("/P3D/" + relativePath, std::move(body));
    }
    [[nodiscard]] std::vector<std::string> siteRequests() const { return m_server.requestedPaths(); }

    static void setParkAirport(const std::string& icao, double elevationFt = 0.0) {
        g_parkAirport.set({icao, "", {47.458, 8.548}, elevationFt});
    }

    HttpServer m_server;
    ControlViewRecorder m_controls;
};

}  // namespace orv::test
