#pragma once
// The livery state from program start on, with the output folders the start-up makes, scanned liveries
// set by hand and registration-code files offered by the loopback download site or written into
// input/my_regcodes.
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "dbase/regcodes.h"
#include "dbase_fixture.h"
#include "liveries/livery_cache.h"
#include "liveries/regcode_files.h"
#include "liveries/services.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace orv {

inline void PrintTo(const RegcodeEntry& e, std::ostream* os) {
    *os << "{\"" << e.title << "\", " << ::testing::PrintToString(e.regs) << (e.special ? ", special}" : "}");
}

inline void PrintTo(const LiveryData& d, std::ostream* os) {
    *os << "{" << d.airl << " " << d.type << " \"" << d.title << "\" " << d.atcid << " " << d.folderIndex
        << (d.cargo ? " cargo}" : "}");
}

}  // namespace orv

namespace orv::test {

inline LiveryData liv(std::string airl, std::string type, std::string title, std::string atcid = "",
                      bool cargo = false) {
    return {std::move(airl), std::move(type), std::move(title), std::move(atcid), 0, cargo};
}

class LiveryTest : public DbaseTest {
  protected:
    void SetUp() override {
        DbaseTest::SetUp();
        gf_resetLiveries();
        std::filesystem::create_directories(g_outputInfoFolder);
    }

    void TearDown() override {
        gf_resetLiveries();
        DbaseTest::TearDown();
    }

    static void setScanned(std::initializer_list<LiveryData> records) { g_scannedLiveries.assign(records); }

    static std::string regcodesXmlOf(const std::string& description) {
        const dbase::ParsedRegcodes parsed = dbase::parseRegcodesDescription(description);
        EXPECT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(parsed.errors);
        return dbase::writeRegcodesXml(parsed.description);
    }

    // The site offers "AIG-regcodes.zip" of this description, or of this document as it stands.
    void serveRegcodes(const std::string& description) { serveRegcodesDocument(regcodesXmlOf(description)); }
    void serveRegcodesDocument(const std::string& document) {
        m_server.serve("/AIG-regcodes.zip", zipBytes({{"AIG-regcodes.xml", document}}));
    }

    // A file of the user's in input/my_regcodes.
    static void writeMyRegcodes(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(g_myRegcodesFolder);
        writeFile(g_myRegcodesFolder / name, content);
    }

    // The warnings of the log so far, without their prefix.
    static std::vector<std::string> logWarnings() {
        std::vector<std::string> warnings;
        for (const std::string& line : logLines()) {
            if (line.starts_with("===> ")) {
                warnings.push_back(line.substr(5));
            }
        }
        return warnings;
    }
};

}  // namespace orv::test
