#pragma once
// The livery state with a data base read and the scan's surroundings of this machine pinned down: the
// drive map (a file of the test's own, missing unless a test writes it), the application-data folder
// (XDG_CONFIG_HOME), one worker and no task running.
#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/random.h"
#include "core/settings.h"
#include "core/windows_paths.h"
#include "liveries/folder_walk.h"
#include "liveries/livery_cache.h"
#include "liveries/scan_reports.h"
#include "livery_fixture.h"
#include "platform/system/app_data.h"
#include "support/sim_tree.h"

namespace orv::test {

// Types of the categories a data base must have, for descriptions that need none of them.
inline constexpr const char* kOtherCategories = R"(
type CL60 buzjet 19.6
type F16 highperf 9.96
type EC35 rotorcraft 10.2
type B77F heavy 64.8 cargo
cargo-operator FDX
simaddon EGLL
)";

class ScanTest : public LiveryTest {
  protected:
    void SetUp() override {
        LiveryTest::SetUp();
        platform::setAppDataFolderForTests(m_dir.path() / "appdata");
        gf_setDriveMapPathForTests(m_dir.path() / "drives.txt");
        g_maxWorkers = 1;
        g_runningWorkers = 0;
        P3D_VERSION.set(5);
    }

    void TearDown() override {
        EXPECT_EQ(g_runningWorkers.load(), 0) << "a scan task is still counted";
        lf_setScanTasksForTests(nullptr, nullptr);
        gf_setDriveMapPathForTests(std::nullopt);
        platform::setAppDataFolderForTests(std::nullopt);
        LiveryTest::TearDown();
    }

    static std::vector<std::string> lines(const std::list<std::string>& list) {
        return {list.begin(), list.end()};
    }

    static std::vector<std::string> scannedTitles() {
        std::vector<std::string> titles;
        for (const LiveryData& d : g_scannedLiveries) {
            titles.push_back(d.title);
        }
        return titles;
    }

    // The log lines from the first one equal to `first` on, `count` of them (fewer at the end of the log).
    static std::vector<std::string> logFrom(const std::string& first, std::size_t count) {
        const std::vector<std::string> all = logLines();
        const auto at = std::find(all.begin(), all.end(), first);
        if (at == all.end()) {
            return {};
        }
        const auto left = static_cast<std::size_t>(all.end() - at);
        return {at, at + static_cast<std::ptrdiff_t>(std::min(count, left))};
    }

    // Writes the file, making its folders first.
    static void put(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, content);
    }
};

}  // namespace orv::test
