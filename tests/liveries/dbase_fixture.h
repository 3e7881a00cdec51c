#pragma once
// Aircraft data bases written by the stand-in tool from short descriptions, either read straight from a file
// or offered as "dbase.zip" by a loopback download site.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/download/download.h"
#include "core/download/update_check.h"
#include "core/folders.h"
#include "dbase/generator.h"
#include "liveries/services.h"
#include "support/http_server.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace orv::test {

// A data base with every required section: one type of each category, a few airlines, one add-on airport.
inline constexpr const char* kMinimalDbase = R"(
type C172 light 11.0
type CL60 buzjet 19.6
type A320 large 35.8
type B744 heavy 64.4 cargo
type F16 highperf 9.96
type EC35 rotorcraft 10.2
airline DLH BAW KLM ZZZ PVT FDX
cargo-operator FDX
simaddon EGLL
)";

class DbaseTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        gf_resetDbaseForTests();
        gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 2});
        std::filesystem::create_directories(g_inputFolder);
    }

    void TearDown() override {
        gf_resetDbaseForTests();
        gf_setZipEntryLimitForTests(0);
        gf_resetDownloadSiteForTests();
        ProgramTest::TearDown();
    }

    static std::string xmlOf(const std::string& description) {
        const dbase::ParsedDescription parsed = dbase::parseDescription(description);
        EXPECT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(parsed.errors);
        return dbase::writeDbaseXml(parsed.description);
    }

    // The site offers the package of this description.
    void serve(const std::string& description) { serveDocument(xmlOf(description)); }
    void serveDocument(const std::string& document) {
        m_server.serve("/dbase.zip", zipBytes({{"dbase.xml", document}}));
    }

    // Reads the data base of this description from a file, without the download.
    static void readFrom(const std::string& description) {
        writeFile("db.xml", xmlOf(description));
        gf_readDbaseFile("db.xml");
    }

    HttpServer m_server;
};

}  // namespace orv::test
