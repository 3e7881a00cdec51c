#pragma once
// The livery state from program start on, with the output folders the start-up makes and scanned liveries
// set by hand.
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "dbase_fixture.h"
#include "liveries/livery_cache.h"
#include "liveries/services.h"
#include "support/temp_dir.h"

namespace orv {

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
