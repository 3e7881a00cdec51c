/*
 * Runs lf_initParameters on a settings file in a temporary data folder and compares the values in
 * memory, in the file, on the recorded check boxes and in the log. A test writes the file it
 * needs, or none, makes the start-up call and then checks the results. Settings, log, view pointer
 * and traffic radius are globals, so the fixture redirects them first and restores them
 * afterwards. The log is read last, because reading it closes it.
 */
#include "core/settings_startup.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/traffic_radius.h"
#include "core/version.h"
#include "support/case_name.h"
#include "support/control_view_recorder.h"
#include "support/temp_dir.h"
#include "support/version_steps.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kScanLiveriesId = "32797";
const std::string kScanAirportsId = "32802";

Version older() {
    return test::olderVersion();
}

class SettingsStartUp : public ::testing::Test {
  protected:
    // The old root is taken before it is replaced. The log starts after the switch, so that its
    // file lands in the temporary folder, where logLines() looks for it.
    void SetUp() override {
        m_previousRoot = g_appDataFolder.parent_path();
        gf_setAppDataRoot(m_work.path());
        gf_resetAllParametersToDefaults();
        gf_setControlView(&m_view);
        test::setAllControlsExist(true);
        gf_startLog();
    }
    // The view pointer is cleared because m_view is destroyed right after. The radius globals go
    // back to a matching pair: 40 NM are 40 * 1852 = 74080 m.
    void TearDown() override {
        gf_closeLog();
        test::setAllControlsExist(false);
        gf_setControlView(nullptr);
        gf_resetAllParametersToDefaults();
        gf_setAppDataRoot(m_previousRoot);
        g_trafficRadiusNm = 40.0;
        g_trafficRadiusM = 74080;
    }

    // Both scans are stored as false while their defaults are true, so a true after start-up comes
    // from the update and not from the file. The extra text goes in unescaped and has to be
    // complete parameter elements.
    static void writeSettings(const std::string& programVersion, const std::string& extra = {}) {
        fs::create_directories(fs::path(g_parametersXmlPath).parent_path());
        test::writeFile(g_parametersXmlPath,
                        fmt::format("<?xml version=\"1.0\"?>\n<parameters>"
                                    "<parameter name=\"PROGRAM_VERSION\" value=\"{}\"/>"
                                    "<parameter name=\"SCAN_LIVERIES\" value=\"false\"/>"
                                    "<parameter name=\"SCAN_AIRPORTS\" value=\"false\"/>{}</parameters>\n",
                                    programVersion, extra));
    }
    // A missing element gives nullopt, which differs from an empty value. The name stands between
    // single quotes in the XPath and must not contain one.
    static std::optional<std::string> fileValue(const std::string& name) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(g_parametersXmlPath.c_str()));
        const pugi::xml_node element =
            doc.select_node(fmt::format("/parameters/parameter[@name='{}']", name).c_str()).node();
        return element ? std::optional<std::string>(element.attribute("value").as_string()) : std::nullopt;
    }
    // The mark the check box shows last.
    std::string lastMark(const std::string& controlId) const {
        // The search runs from the end: after "check 32797 0" and "check 32797 1" the result is
        // "1". A box that was never drawn gives an empty string, which matches neither mark.
        const std::vector<std::string> calls = m_view.calls();
        const auto last = std::find_if(calls.rbegin(), calls.rend(), [&](const std::string& call) {
            return call.starts_with("check " + controlId + " ");
        });
        return last == calls.rend() ? std::string() : last->substr(last->size() - 1);
    }
    std::vector<std::string> logLines() {
        gf_closeLog();
        return test::readLines(m_work / kLogFileName);
    }

    test::TempWorkDir m_work;
    test::ControlViewRecorder m_view;
    fs::path m_previousRoot;
};

TEST_F(SettingsStartUp, FirstStartRecordsTheVersionWithoutAnUpdate) {
    lf_initParameters();
    EXPECT_EQ(PROGRAM_VERSION.value(), g_programVersion.toString());
    EXPECT_EQ(fileValue("PROGRAM_VERSION"), g_programVersion.toString());
    EXPECT_TRUE(SCAN_LIVERIES.value());
    EXPECT_TRUE(SCAN_AIRPORTS.value());
    EXPECT_THAT(logLines(), Not(Contains(HasSubstr("This is a version update"))));
}

struct StoredVersionCase {
    const char* name;
    std::string stored;
    bool update;
    std::string storedInLog;  // the stored version's text in the update line
};

class StoredVersion : public SettingsStartUp, public ::testing::WithParamInterface<StoredVersionCase> {};

TEST_P(StoredVersion, OnlyANewerRunningVersionIsAnUpdate) {
    const StoredVersionCase& c = GetParam();
    writeSettings(c.stored);
    test::writeFile(m_work / "install_new_version.exe", "installer");
    lf_initParameters();

    const std::string running = g_programVersion.toString();
    EXPECT_EQ(PROGRAM_VERSION.value(), running);
    EXPECT_EQ(fileValue("PROGRAM_VERSION"), running);
    EXPECT_EQ(SCAN_LIVERIES.value(), c.update);
    EXPECT_EQ(SCAN_AIRPORTS.value(), c.update);
    EXPECT_EQ(fileValue("SCAN_LIVERIES"), c.update ? "true" : "false");
    EXPECT_EQ(fileValue("SCAN_AIRPORTS"), c.update ? "true" : "false");
    EXPECT_EQ(lastMark(kScanLiveriesId), c.update ? "1" : "0");
    EXPECT_EQ(lastMark(kScanAirportsId), c.update ? "1" : "0");
    EXPECT_EQ(fs::exists(m_work / "install_new_version.exe"), !c.update);

    const std::vector<std::string> log = logLines();
    const std::string line = fmt::format("This is a version update from {} -> {}", c.storedInLog, running);
    if (c.update) {
        EXPECT_THAT(log, Contains(line));
    } else {
        EXPECT_THAT(log, Not(Contains(HasSubstr("This is a version update"))));
    }
    // The read logs the stored value, and a save logs the value it stores.
    const auto versionLines = std::count_if(
        log.begin(), log.end(), [](const std::string& l) { return l.starts_with("PROGRAM_VERSION="); });
    // Newer has two lines as well: the running version replaces the higher stored one, although no
    // update takes place.
    EXPECT_EQ(versionLines, c.stored == running ? 1 : 2);
}

// The text "abc" counts as 0.0.0 and so as older. For Newer, a running 2.3.1 would give 2.4.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredVersion,
    ::testing::Values(StoredVersionCase{"Older", older().toString(), true, older().toString()},
                      StoredVersionCase{"Unreadable", "abc", true, "0.0.0"},
                      StoredVersionCase{
                          "Newer", Version{g_programVersion.major, g_programVersion.minor + 1, 0}.toString(),
                          false, ""},
                      StoredVersionCase{"Equal", g_programVersion.toString(), false, ""}),
    test::CaseName{});

TEST_F(SettingsStartUp, InstallerThatCannotBeRemovedStopsBeforeTheScans) {
    writeSettings(older().toString());
    // A folder with content cannot be removed like a file, so the removal throws. By then the new
    // version is already saved, while the scans, which come later, are still off.
    fs::create_directories(m_work / "install_new_version.exe" / "inside");
    EXPECT_THROW(lf_initParameters(), fs::filesystem_error);
    EXPECT_EQ(fileValue("PROGRAM_VERSION"), g_programVersion.toString());
    EXPECT_FALSE(SCAN_LIVERIES.value());
    EXPECT_EQ(fileValue("SCAN_LIVERIES"), "false");
}

TEST_F(SettingsStartUp, TrafficRadiusFollowsLateralRange) {
    // An equal stored version keeps the update out of this test. 25 NM are 25 * 1852 = 46300 m.
    writeSettings(g_programVersion.toString(), R"(<parameter name="LATERAL_RANGE" value="25"/>)");
    lf_initParameters();
    EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), 25.0);
    EXPECT_EQ(g_trafficRadiusM.load(), 46300);
}

}  // namespace
}  // namespace orv
