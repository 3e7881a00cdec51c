// The start-up against the settings and installations it meets: its errors, its log lines and what it
// stores. A start-up that passes ends in the run, which waits for a simulator that is not there.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/case_name.h"
#include "support/sim_tree.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The two types name each other: a case's `prepare` takes the fixture, and the fixture takes the
// case as its parameter type. A reference parameter needs no complete class, so this declaration
// is enough.
class StartUpTest;

struct StartUpCase {
    std::string name;
    // Prepares the folders, the settings and the registry; the folder of the test is its argument.
    std::function<void(StartUpTest&, const fs::path&)> prepare;
    // Compared whole with the text on display, so the leading number, as in "41: ", belongs to it.
    std::string error;  // empty: the start-up enters the run
    // Parts of log lines, looked for once the outcome is known and without further waiting. A part
    // listed here must therefore be logged before `kRunStarted` or, in a failing case, before the
    // run ends.
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

class StartUpTest : public ProgramRunTest, public ::testing::WithParamInterface<StartUpCase> {
  public:
    // Public for the cases' preparations.
    using ProgramRunTest::prepareWorkingFolder;
    using ProgramRunTest::rtOnThisPc;
    using ProgramRunTest::writeRegistry;
    // Called from `prepare`, after `SetUp` and before `startProgram`, so the start-up finds the
    // settings of the case.
    static void parameters(const std::string& elements) { storeRunParameters(elements); }

  protected:
    // The clock is set before any case can start the program. It is handed over by address and, as
    // a member of the fixture, lasts through the test body and `TearDown`.
    void SetUp() override {
        ProgramRunTest::SetUp();
        gf_setRunClockForTests(&m_clock);
        storeRunParameters({});  // no scans, unless a case stores other settings
    }
    ManualClock m_clock;
};

// The mark of a start-up that passed: with no simulator there, the run logs this line and waits.
constexpr const char* kRunStarted = "Waiting for Prepar3Dv5 ...";
constexpr const char* kNoPath =
    "151: No P3D install path detected, type full Install Path above, and press Enter";

// Registry text with one section and one value. An empty `setupPath` still writes the section,
// which gives a version that is present but has no path. The closing newline lets another key
// follow, as in `v5Key(...) + kV6Key`.
std::string v5Key(const std::string& setupPath) {
    return "[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=sz:" + setupPath + "\n";
}
const std::string kV6Key = "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\nSetupPath=sz:/p3d/v6\n";

TEST_P(StartUpTest, MeetsItsSettingsAndInstallation) {
    const StartUpCase& c = GetParam();
    // Must come before `startProgram`, since the start-up reads the folders, settings and registry
    // as it goes.
    c.prepare(*this, m_dir.path());
    startProgram();
    if (c.error.empty()) {
        ASSERT_TRUE(logHasSoon(kRunStarted));
        EXPECT_EQ(errorText(), "");
    } else {
        ASSERT_TRUE(eventually([&] { return errorText() == c.error; })) << errorText();
        // The absence checks below count only once the run has ended; before that, a line could be
        // missing merely because it was not written yet.
        EXPECT_TRUE(gf_waitForRunEnd(kPatience));
        EXPECT_FALSE(logHas(kRunStarted));
        EXPECT_FALSE(m_ended.load());  // the window stays open
    }
    for (const std::string& part : c.logged) {
        EXPECT_TRUE(logMentions(part)) << part;
    }
    for (const std::string& part : c.notLogged) {
        EXPECT_FALSE(logMentions(part)) << part;
    }
}

// Relative, so each use joins it to the folder of the test. The space in it also takes the stored
// settings and the registry text through a path with a space.
const fs::path kInstall = "P3D v5";

// Without `scenery` only the installation folder exists, so the start-up logs that the stock
// airports path is missing. With it, `create_directories` makes both levels at once.
void installation(const fs::path& dir, bool scenery) {
    fs::create_directories(scenery ? dir / kInstall / "Scenery" : dir / kInstall);
}

// The first four cases stop with an error and the last four enter the run. `NoDocsFolder` prepares
// nothing at all, which is what brings error 41.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpTest,
    ::testing::Values(
        StartUpCase{"NoDocsFolder",
                    [](StartUpTest&, const fs::path&) {},
                    "41: Velmora_P3D must be run from the Velmora_P3D folder!",
                    {},
                    {"parameters", "detected"}},
        StartUpCase{
            "TwoVersionsWithoutAPath",
            [](StartUpTest& test, const fs::path& dir) {
                test.prepareWorkingFolder();
                // Two version keys and no typed path leave the choice open, hence error 153. The
                // v5 folder is never created here.
                test.writeRegistry(v5Key((dir / kInstall).string()) + kV6Key);
            },
            "153: More than one P3D version detected, type full Install Path to wanted version above and "
            "press Enter",
            {},
            {"P3Dv5detected", "P3Dv6detected"}},
        StartUpCase{"OneVersionWithoutItsPath",
                    [](StartUpTest& test, const fs::path&) {
                        test.prepareWorkingFolder();
                        // The key alone gets the version detected, but its empty path leaves
                        // nothing to use, so error 151 follows the detection line.
                        test.writeRegistry(v5Key(""));
                    },
                    kNoPath,
                    {"P3Dv5detected"},
                    {}},
        StartUpCase{"NoVersionAndNoFolders",
                    [](StartUpTest& test, const fs::path&) { test.prepareWorkingFolder(); },
                    kNoPath,
                    {"P3D not detected?"},
                    {}},
        StartUpCase{"NoVersionButALiveryFolder",
                    [](StartUpTest& test, const fs::path&) {
                        test.prepareWorkingFolder();
                        // The only difference from the case before, and enough to turn error 151
                        // into a pass. With no installation path the stock airports path is just
                        // the relative "Scenery".
                        StartUpTest::parameters(R"(<parameter name="lfolder3" value="/liveries"/>)");
                    },
                    "",
                    {"P3D not detected?", "Stock airports path does not exist: Scenery",
                     "RealTraffic not detected at this PC"},
                    {}},
        StartUpCase{"OneVersionFromTheRegistry",
                    [](StartUpTest& test, const fs::path& dir) {
                        test.prepareWorkingFolder();
                        installation(dir, true);
                        test.writeRegistry(v5Key((dir / kInstall).string()));
                    },
                    "",
                    {"P3Dv5detected"},
                    {"Stock airports path does not exist"}},
        StartUpCase{"ATypedPathLeavesTheRegistryAlone",
                    [](StartUpTest& test, const fs::path& dir) {
                        test.prepareWorkingFolder();
                        installation(dir, false);
                        // The same pair of versions that gives error 153 without a typed path.
                        // Here no detection line may appear, and "/elsewhere" differs from the
                        // typed folder, so the two sources cannot be confused.
                        test.writeRegistry(v5Key("/elsewhere") + kV6Key);
                        StartUpTest::parameters(R"(<parameter name="SIM_INSTALL_PATH" value=")" +
                                                (dir / kInstall).string() + R"("/>)");
                    },
                    "",
                    {"Stock airports path does not exist: /", (fs::path("P3D v5") / "Scenery").string()},
                    {"P3Dv5detected", "P3Dv6detected", "P3D not detected?"}},
        StartUpCase{"RealTrafficOnThisPc",
                    [](StartUpTest& test, const fs::path& dir) {
                        test.prepareWorkingFolder();
                        // Apart from this call, the preparation is that of
                        // `OneVersionFromTheRegistry`.
                        test.rtOnThisPc();
                        installation(dir, true);
                        test.writeRegistry(v5Key((dir / kInstall).string()));
                    },
                    "",
                    {"RealTraffic detected at this PC"},
                    {"is gone, rescan liveries"}}),
    CaseName{});

// The steps that leave something behind for the next start.
class StartUpStoresTest : public ProgramRunTest {
  protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        gf_setRunClockForTests(&m_clock);
        std::filesystem::create_directories(m_dir.path() / "docs");
        std::filesystem::create_directories(m_dir.path() / "input");
        // `copy_file` does not create missing folders, so "input" has to exist by now.
        std::filesystem::copy_file(sampleAirportList(), m_dir.path() / "input" / "airports_p3d.xml");
        std::filesystem::create_directories(m_dir.path() / "P3D v5" / "Scenery");
        writeRegistry(v5Key((m_dir.path() / "P3D v5").string()));
    }
    ManualClock m_clock;
};

TEST_F(StartUpStoresTest, TheInstallationFromTheRegistryAndTheFoldersAreKept) {
    // One livery folder with one livery, for the rescan that the missing cache asks for.
    const fs::path liveries = m_dir.path() / "liveries";
    writeGeneratedLiveries(liveries, 1, 1, {"DLH"}, {"A320"});
    // Both scans are stored as off, so the rescan can come only from the missing cache. As
    // `SCAN_LIVERIES` begins and ends as "false", it is the log line and the new file that show
    // the rescan took place.
    storeParameters(
        R"(<parameter name="SCAN_LIVERIES" value="false"/><parameter name="SCAN_AIRPORTS" value="false"/>)"
        R"(<parameter name="LIG_AUTOMATIC" value="false"/><parameter name="lfolder0" value=")" +
        liveries.string() + R"("/>)");
    startProgram();
    // The start-up works alongside the test; this line marks that it has passed, so the stored
    // values, folders and controls can be read from here on.
    ASSERT_TRUE(logHasSoon(kRunStarted));
    const std::string install = (m_dir.path() / "P3D v5").string();
    // No installation path is among the settings stored above: the value has come from the
    // registry and been saved for the next start.
    EXPECT_EQ(stored("SIM_INSTALL_PATH"), install);
    EXPECT_EQ(fieldText(ALL_INSTALL_PATH), install);
    EXPECT_EQ(stored("PROGRAM_INSTALL_PATH"), std::filesystem::current_path().string());
    for (const char* folder :
         // (output/errors too, which the rescan removes again when it found no errors)
         {"output/info", "airports/learned/stock", "airports/learned/simaddon", "airports/learned/thirdparty",
          "airports/my_ORBX", "airports/my_thirdparty", "input/my_regcodes"}) {
        EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / folder)) << folder;
    }
    // The livery cache is missing: the liveries are rescanned at once, and the rescan that succeeded switches
    // the scan off again.
    EXPECT_TRUE(logHas("File " + (fs::path("output") / "LiveriesScanned.xml").string() +
                       " is gone, rescan liveries"));
    EXPECT_TRUE(fs::exists(m_dir.path() / "output" / "LiveriesScanned.xml"));
    EXPECT_EQ(stored("SCAN_LIVERIES"), "false");
    // The controls of a start-up that passed.
    EXPECT_TRUE(RE_READ.isEnabled());
    EXPECT_FALSE(FLUSH_STATIC.isEnabled());
    EXPECT_TRUE(MAX_LIVE.isEnabled());
    EXPECT_FALSE(DESTINATION.isEnabled());
    EXPECT_EQ(parking_percentage.value(), 30);
}

}  // namespace
}  // namespace orv::test
