// The airports scan end to end on a made-up scenery tree: the folders from the simulator's configuration or
// the settings, the walk and its filters, the file tasks with one and with several workers, the scan log, the
// TBLO folder, and the errors of manual mode.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/airports_scan.h"
#include "airports/scan_log.h"
#include "airports/scan_workers.h"
#include "airports/scenery_config.h"
#include "airports_fixture.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/installation.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/windows_paths.h"
#include "platform/system/utf8_path.h"
#include "support/bgl_builder.h"
#include "support/case_name.h"
#include "support/scenery_tree.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Adds a publisher whose name is also known without its blank, and an archived airport of that
// publisher with 10 parking positions. The tree below gives the same airport 12, so the scan has a
// difference to report.
const std::string kScanDbase = std::string(kAirportsDbase) + R"(
publisher Fly Tampa,FlyTampa
thirdparty Fly Tampa = EDDF 10
)";

// An archived stock file good for offline learning.
const std::string kSuitable = apf(param("Qf_real", "50") + param("Qf_soft", "20") + param("WEEK", "20"), "");

// Builds a simulator installation inside the temporary folder of the test. The tests put scenery
// and configuration into it, run the scan and compare the output folders and logs.
class AirportsScan : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        if (platform::windowsFileSystem()) {
            GTEST_SKIP()
                << "the simulator's C:\\ProgramData is the test's folder only through the drive map of Linux";
        }
        VLMR_REQUIRE_SYMLINKS();
        // Needed before a scan: it decides which airports are linked to the archive instead of
        // being generated.
        useDbase(kScanDbase);
        m_root = m_dir.path() / "sim";
        m_install = m_root / "Prepar3D v5";
        SIM_INSTALL_PATH.set(m_install.string());
        // What lies below this path counts as stock scenery; the walk passes it by and manual mode
        // refuses it.
        g_stockSceneryPath = m_install / "Scenery";
        // Drive C is m_root, the folder above the installation; drive D the folder "D" in it.
        gf_setDriveMapPathForTests(m_dir.path() / "drives.txt");
        writeFile(m_dir.path() / "drives.txt", "D=" + (m_root / "D").string() + "\n");
        // Generated files carry the date.
        gf_setClockSourceForTests([] { return std::time_t{1'767'225'600}; });
        m_config = m_root / "ProgramData" / "Lockheed Martin" / "Prepar3D v5";
        fs::create_directories(m_config);
        fs::create_directories(g_outputInfoFolder);
        fs::create_directories(fs::path(g_parametersXmlPath).parent_path());
        // The saved setting starts as true, so a test can tell whether the scan wrote it back, and
        // with which value.
        writeFile(g_parametersXmlPath,
                  R"(<parameters><parameter name="SCAN_AIRPORTS" value="true"/></parameters>)");
        SCAN_AIRPORTS.set(true);
        // One worker unless a test asks for more, so that the plain tests run their tasks one
        // after the other.
        g_maxWorkers = 1;
    }
    // These are globals that outlive the fixture; left as they are, they would change the tests
    // that run later in the same process. The base class comes last, because the temporary folder
    // and the server are its own.
    void TearDown() override {
        g_maxWorkers = 1;
        g_runningWorkers = 0;
        gf_setDriveMapPathForTests(std::nullopt);
        gf_setClockSourceForTests({});
        g_stockSceneryPath.clear();
        AirportsTest::TearDown();
    }

    // The tree of add-on scenery with every kind of file the walk must pass by, the simulator's configuration
    // naming its folders, and a site whose stock files make EHAM and EDDF suitable for offline learning.
    void writeTree() {
        const fs::path addons = m_install / "Addon Scenery";
        const fs::path flyTampa = m_root / "D" / "Fly Tampa" / "EDDF";
        const fs::path unknown = m_root / "D" / "Unknown Dev";
        // Stock scenery. The configuration names this folder in an active area and a link in the
        // add-on tree leads to it, yet LSGG must not turn up.
        bgl::writeBgl(m_install / "Scenery/World/scenery/STOCK.bgl", airportBgl("LSGG", 2, 0));
        // The two numbers are parking positions and helipads; the scan reports their sum, so EHAM
        // with 4 and 2 comes out as 6 positions, of which 2 helipads.
        bgl::writeBgl(addons / "ORBX/EGLL/scenery/ORBX_EGLL.bgl", airportBgl("EGLL", 3, 1));
        bgl::writeBgl(addons / "ORBX/EHAM/scenery/EHAM.BGL", airportBgl("EHAM", 4, 2));
        bgl::writeBgl(flyTampa / "scenery/EDDF_AP.bgl", airportBgl("EDDF", 12, 0));
        // This file and the three after it hold airports that must not be generated. Two lie in
        // folders the walk leaves out, statics and one ending in _heliports; the other two are
        // left out by their file names. Each has a code of its own, so a wrong pick shows up by
        // name in the scan log.
        bgl::writeBgl(flyTampa / "scenery/statics/EDDF_ST.bgl", airportBgl("KSTA", 2, 0));
        bgl::writeBgl(flyTampa / "scenery/Foo_heliports/H.bgl", airportBgl("KHEL", 2, 0));
        bgl::writeBgl(flyTampa / "scenery/AIRPORT.Bgl", airportBgl("KBGL", 2, 0));
        bgl::writeBgl(flyTampa / "scenery/EDDF.bgl.txt", airportBgl("KTXT", 2, 0));
        bgl::writeBgl(unknown / "LFPG/LFPG.bgl", airportBgl("LFPG", 5, 1));
        bgl::writeBgl(unknown / "LFPG/objects.bgl", objectsBgl(4000));
        bgl::Section broken = bgl::section(bgl::airportRecord(bgl::airport("", "LFPO")));
        // Points the section about two gigabytes into a file that is far smaller, so reading it
        // must end in an error. The airport in it, LFPO, may not appear in the scan log.
        broken.subsectionOffset = 0x7FFFFFF0U;
        bgl::writeBgl(unknown / "LFPG/BROKEN.bgl", bgl::file({broken}));
        // A link from a subfolder back to its own parent. Without a check for places already
        // visited, the walk would not end or would take LFPG more than once.
        fs::create_directory_symlink(unknown, unknown / "LFPG" / "loop");
        // A link out of the add-on tree into the stock scenery, which has to stay out by this way
        // too.
        fs::create_directory_symlink(m_install / "Scenery" / "World", unknown / "stock");
        // The first area is stock and the last is switched off, which leaves EGLL and EHAM. Active
        // is written once as TRUE and once as True, and both have to count.
        writeFile(m_config / "scenery.cfg",
                  "[General]\r\nTitle=Prepar3D\r\n"
                  "[Area.001]\r\nTitle=Default Terrain\r\nLocal=Scenery\\World\r\nActive=TRUE\r\n"
                  "[Area.002]\r\nTitle=EGLL\r\nLocal=Addon Scenery\\ORBX\\EGLL\r\nActive=TRUE\r\n"
                  "[Area.003]\r\nTitle=EHAM\r\nLocal=Addon Scenery\\ORBX\\EHAM\r\nActive=True\r\n"
                  "[Area.004]\r\nTitle=Old\r\nLocal=Addon Scenery\\Old\r\nActive=FALSE\r\n");
        // The first path is a Windows path on drive D, written in another case than the folder on
        // disk. Finding it takes the drive map and a lookup that ignores case. The second path is
        // a native one.
        writeFile(
            m_config / "scenery_add-ons.xml",
            fmt::format(
                "<SceneryAddons>\n<Entry>\n<Path>{}</Path>\n</Entry>\n<Entry>\n<Path>{}</Path>\n</Entry>\n"
                "</SceneryAddons>\n",
                "D:\\fly tampa\\EDDF", unknown.string()));
        // LFPG gets no stock file, so it is generated but never copied to TBLO.
        serveSite("archive/stock/EHAM.xml", kSuitable);
        serveSite("archive/stock/EDDF.xml", kSuitable);
        m_broken = unknown / "LFPG/BROKEN.bgl";
    }

    // What one scan left behind, in a form that can be compared between scans. The scan log is a
    // multiset because several workers write their lines in no fixed order, while a line written
    // twice must still count twice.
    struct Outcome {
        std::map<std::string, std::string> orbx;
        std::map<std::string, std::string> thirdparty;
        std::map<std::string, std::string> tblo;
        std::multiset<std::string> scanLog;  // without the lines of failed tasks
        std::vector<std::string> failures;   // the messages of failed tasks
    };

    // Runs one scan and copies its results at once, since the next scan clears the output folders.
    // The setting is switched on again each time because a successful scan turns it off.
    Outcome scanWith(int workers) {
        g_maxWorkers = workers;
        SCAN_AIRPORTS.set(true);
        gf_scanAirports();
        // TBLO exists only after a scan that copied something into it; without the folder the
        // result is an empty map.
        Outcome outcome{
            folderFiles(g_myOrbxFolder),
            folderFiles(g_myThirdpartyFolder),
            fs::exists(g_tbloFolder) ? folderFiles(g_tbloFolder) : std::map<std::string, std::string>{},
            {},
            {}};
        // Where a failed task's end is taken depends on the order in which the tasks end: the line of one
        // taken while the list was full holds its message, the count and the path on lines of their own.
        const std::vector<std::string> lines = readLines(g_airportsScanLogPath);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The long form takes four lines: this one, the message, the count and the path. With
            // the first at index 10 the message is taken from 11, and the step of 3 plus the
            // loop's own leads to 14. The bound keeps a cut log from being read past its end.
            if (lines[i].starts_with("===>  airports search aborted, futs inner, ") && i + 3 < lines.size()) {
                outcome.failures.push_back(lines[i + 1]);
                i += 3;
            } else if (lines[i].starts_with("===>  airports search")) {
                // The short form has its message on the same line, so the whole line is kept.
                outcome.failures.push_back(lines[i]);
            } else {
                outcome.scanLog.insert(lines[i]);
            }
        }
        return outcome;
    }

    // The map is ordered by name, so the list comes out sorted and can be compared in a fixed
    // order.
    static std::vector<std::string> names(const std::map<std::string, std::string>& files) {
        std::vector<std::string> list;
        for (const auto& [name, content] : files) {
            list.push_back(name);
        }
        return list;
    }

    fs::path m_root;
    fs::path m_install;
    fs::path m_config;
    fs::path m_broken;
};

TEST_F(AirportsScan, AutomaticScanOfTheTreeGivesTheSameFilesWithOneAndWithEightWorkers) {
    writeTree();
    // Taken before the first scan, to show at the end that the scans changed nothing in the
    // scenery or the configuration.
    const std::map<std::string, std::string> tree = folderFiles(m_root);
    const Outcome one = scanWith(1);
    // Runs on the same tree; files left from the first scan would hide a missing one, so this also
    // relies on the scan clearing its outputs.
    const Outcome eight = scanWith(8);

    // EGLL is in the data base as archived, so it gets a link file. EHAM is not, so it gets a
    // generated one.
    EXPECT_THAT(names(one.orbx), ElementsAre("EGLL.txt", "EHAM.xml"));
    EXPECT_EQ(one.orbx.at("EGLL.txt"), "archive/simaddon/EGLL.xml\n");
    // EDDF's generated file went to TBLO, since its link file stands for it.
    EXPECT_THAT(names(one.thirdparty), ElementsAre("EDDF.txt", "LFPG.xml"));
    // The blank in the publisher's name is written as %20, since the path is part of a web
    // address.
    EXPECT_EQ(one.thirdparty.at("EDDF.txt"), "archive/thirdparty/Fly%20Tampa/EDDF.xml\n");
    EXPECT_THAT(names(one.tblo), ElementsAre("EDDF.xml", "EHAM.xml"));
    // The TBLO file is a copy and EHAM's own file stays in place; EDDF's does not, because a link
    // file stands for it.
    EXPECT_EQ(one.tblo.at("EHAM.xml"), one.orbx.at("EHAM.xml"));
    EXPECT_EQ(g_tbloCount.load(), 2);

    // Compared as a subset, because the scan writes further lines. The folder of EDDF appears in
    // the spelling found on disk.
    EXPECT_THAT(one.scanLog,
                IsSupersetOf(std::vector<std::string>{
                    "Scanning for addon airports in " + (m_install / "Addon Scenery/ORBX/EGLL").string(),
                    // Named D:\fly tampa\EDDF in the add-on list.
                    "Scanning for addon airports in " + (m_root / "D/Fly Tampa/EDDF").string(),
                    "simaddon airport EGLL linked to archive/simaddon/EGLL.xml",
                    "EHAM does not exist as simaddon", "Generated EHAM.xml: 6 positions, of which 2 helipads",
                    "thirdparty airport EDDF linked to archive/thirdparty/Fly%20Tampa/EDDF.xml",
                    "===> EDDF has 12 parkpos while archived one has 10", "Generated EDDF.xml: 12 positions",
                    "Generated LFPG.xml: 6 positions, of which 1 helipad"}));
    // The link back up the tree is walked once.
    EXPECT_EQ(one.scanLog.count("Generated LFPG.xml: 6 positions, of which 1 helipad"), 1U);
    // None of these codes may occur in a line of the scan log, not even as part of a longer text.
    for (const char* skipped : {"LSGG", "KSTA", "KHEL", "KBGL", "KTXT", "LFPO"}) {
        EXPECT_THAT(one.scanLog, Not(Contains(HasSubstr(skipped))));
    }
    // The damaged file cost its own task only, once, however the tasks ended.
    for (const Outcome* outcome : {&one, &eight}) {
        ASSERT_EQ(outcome->failures.size(), 1U);
        EXPECT_THAT(outcome->failures[0], HasSubstr("past its end"));
    }
    // The scan log has the message of the failed task; the program's log names the file it came
    // from.
    EXPECT_TRUE(logHas("===> Exception in lf_toParkingPositions: " + m_broken.string()));

    EXPECT_EQ(eight.orbx, one.orbx);
    EXPECT_EQ(eight.thirdparty, one.thirdparty);
    EXPECT_EQ(eight.tblo, one.tblo);
    // The multisets are equal when the same lines were written equally often, in whatever order
    // the eight workers wrote them.
    EXPECT_EQ(eight.scanLog, one.scanLog);
    // Nothing is written or removed in the scenery.
    EXPECT_EQ(folderFiles(m_root), tree);
    // Success switches the setting off in memory and in the saved file, so the next start does not
    // scan again.
    EXPECT_FALSE(SCAN_AIRPORTS.value());
    EXPECT_THAT(readFile(g_parametersXmlPath), HasSubstr(R"(name="SCAN_AIRPORTS" value="false")"));
    EXPECT_TRUE(logHas("Airports scan successful"));
    // The count of running workers has to return to zero although one task in each scan ended in
    // an exception.
    EXPECT_EQ(g_runningWorkers.load(), 0);
}

// Calls the walk directly, without clearing outputs or writing the log file, so the lines are
// checked in memory.
TEST_F(AirportsScan, TasksOfOneFolderRunTogetherEachWithItsOwnHelipads) {
    const fs::path folder = m_root / "many";
    for (int i = 0; i < 24; ++i) {
        // Helipads go round 1, 2, 3. For i = 5 the airport is K005 with 3 helipads and 6 positions
        // in total.
        bgl::writeBgl(folder / fmt::format("AP{:02}.bgl", i),
                      airportBgl(fmt::format("K{:03}", i), 3, 1 + i % 3));
    }
    g_maxWorkers = 8;
    lf_scanFolderForAirports(folder);
    for (int i = 0; i < 24; ++i) {
        const int helipads = 1 + i % 3;
        const std::string icao = fmt::format("K{:03}", i);
        EXPECT_THAT(g_scanLogLines,
                    Contains(fmt::format("Generated {}.xml: {} positions, of which {} helipad{}", icao,
                                         3 + helipads, helipads, helipads == 1 ? "" : "s")));
        const std::string file = readFile(g_myThirdpartyFolder / (icao + ".xml"));
        // Helipads are numbered from 1 within each airport, so the highest number equals the count
        // and the next one must be missing. A counter shared between the tasks would run on from
        // one file into another.
        EXPECT_THAT(file, HasSubstr(fmt::format("helipad{}", helipads)));
        EXPECT_THAT(file, Not(HasSubstr(fmt::format("helipad{}", helipads + 1))));
    }
    EXPECT_EQ(g_runningWorkers.load(), 0);
}

// scenery.cfg naming one folder in two areas (and the add-on list naming it once more): one walk.
TEST_F(AirportsScan, AFolderTheConfigurationNamesTwiceIsScannedOnce) {
    bgl::writeBgl(m_install / "Addon Scenery" / "LSZH" / "LSZH.bgl", airportBgl("LSZH", 2, 0));
    writeFile(m_config / "scenery.cfg",
              "[Area.001]\r\nLocal=Addon Scenery\\LSZH\r\nActive=TRUE\r\n"
              "[Area.002]\r\nLocal=Addon Scenery\\LSZH\r\nActive=TRUE\r\n");
    writeFile(m_config / "scenery_add-ons.xml",
              "<Path>" + (m_install / "Addon Scenery" / "LSZH").string() + "</Path>\n");
    gf_scanAirports();
    const std::vector<std::string> scanLog = readLines(g_airportsScanLogPath);
    // Counting the airport alone would miss a second walk that generated nothing; the lines
    // announcing a folder are therefore counted as well.
    EXPECT_EQ(std::count(scanLog.begin(), scanLog.end(), "Generated LSZH.xml: 2 positions"), 1);
    EXPECT_EQ(std::count_if(scanLog.begin(), scanLog.end(),
                            [](const std::string& line) {
                                return line.starts_with("Scanning for addon airports in ");
                            }),
              1);
}

// There is no scenery.cfg and no add-on list here, so automatic mode finds no folder to scan.
TEST_F(AirportsScan, AutomaticScanWithoutConfiguredFoldersStillClearsTheOutputs) {
    writeFile(g_myOrbxFolder / "OLD1.xml", "old");
    writeFile(g_myThirdpartyFolder / "OLD2.txt", "old");
    fs::create_directories(g_tbloFolder);
    writeFile(g_tbloFolder / "OLD3.xml", "old");
    writeFile(g_airportsScanLogPath, "old\n");
    // This flag and the count below start with values the scan has to change; otherwise the checks
    // after it would pass without it doing anything.
    g_mainWindow.simaddonScanComplete.store(false);
    g_tbloCount.store(5);
    gf_scanAirports();
    EXPECT_TRUE(g_mainWindow.simaddonScanComplete.load());
    EXPECT_EQ(m_shell.repaints(PanelStrip::connection), 1);
    EXPECT_EQ(g_tbloCount.load(), 0);
    EXPECT_THAT(entryNames(g_myOrbxFolder), IsEmpty());
    EXPECT_THAT(entryNames(g_myThirdpartyFolder), IsEmpty());
    EXPECT_FALSE(fs::exists(g_tbloFolder));
    // The log file is there but empty: the old text is gone and no folder was announced.
    EXPECT_EQ(readFile(g_airportsScanLogPath), "");
    EXPECT_TRUE(logHas("Warning: Scan has not found any add-on airports"));
    EXPECT_TRUE(
        logHas("++++++++++++++++++++++++ airports scan automatic starts +++++++++++++++++++++++++++++"));
    EXPECT_TRUE(logHas("-------------------------- airports scan ends    ----------------------------"));
    // Finding nothing counts as a finished scan, so the setting goes off, its control is unchecked
    // and the parameters file is saved.
    EXPECT_FALSE(SCAN_AIRPORTS.value());
    EXPECT_THAT(m_controls.calls(), Contains(fmt::format("check {} 0", SCAN_AIRPORTS.controlId())));
    EXPECT_EQ(m_shell.repaints(PanelStrip::controls), 1);
    EXPECT_THAT(readFile(g_parametersXmlPath), HasSubstr(R"(name="SCAN_AIRPORTS" value="false")"));
}

// Manual mode takes its folders from the parameters afolder0 to afolder5. The old file in my_ORBX
// is a marker: while it is there, the outputs have not been cleared.
class ManualScan : public AirportsScan {
  protected:
    void SetUp() override {
        AirportsScan::SetUp();
        AFG_AUTOMATIC.set(false);
        writeFile(g_myOrbxFolder / "OLD1.xml", "old");
    }
    void TearDown() override {
        // The parameters are globals, and a folder left in one would join the scan of the next
        // test.
        for (StringParameter* folder : {&afolder0, &afolder1, &afolder2, &afolder3, &afolder4, &afolder5}) {
            folder->set({});
        }
        AirportsScan::TearDown();
    }
};

// The check of the folders comes before the clearing, so a user who has not set them yet loses
// nothing. The start line is logged before the check.
TEST_F(ManualScan, WithoutAFolderStopsBeforeRemovingAnything) {
    try {
        gf_scanAirports();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
    }
    EXPECT_TRUE(fs::exists(g_myOrbxFolder / "OLD1.xml"));
    EXPECT_TRUE(SCAN_AIRPORTS.value());
    EXPECT_TRUE(logHas("++++++++++++++++++++++++ airports scan manual starts +++++++++++++++++++++++++++++"));
}

TEST_F(ManualScan, FolderInTheStockSceneryIsRefused) {
    afolder0.set((m_root / "addons").string());
    // This folder is never created, so the refusal rests on the path alone. The folder in afolder0
    // does not prevent it, and the message names the parameter at fault.
    afolder3.set((m_install / "Scenery" / "Foo").string());
    try {
        gf_scanAirports();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "42: parameter afolder3 points to stock airports instead of add-on airports!");
    }
    EXPECT_TRUE(fs::exists(g_myOrbxFolder / "OLD1.xml"));
    EXPECT_TRUE(SCAN_AIRPORTS.value());
}

// A folder listed twice (by another spelling, or inside one listed before) is scanned once; one that cannot
// be checked (a link to itself) is passed over with its reason, as a missing one is.
TEST_F(ManualScan, FoldersAreCheckedOneByOneAndEachIsScannedOnce) {
    const fs::path addons = m_root / "addons";
    bgl::writeBgl(addons / "LSZH.bgl", airportBgl("LSZH", 2, 0));
    bgl::writeBgl(addons / "inner" / "LSGG.bgl", airportBgl("LSGG", 2, 0));
    fs::create_directories(m_root);
    writeFile(m_root / "plain.txt", "x");
    // A link to its own name cannot be resolved, so asking for its type gives an error instead of
    // a plain "not there".
    fs::create_symlink("loop", m_root / "loop");
    afolder0.set((m_root / "missing").string());
    afolder1.set((m_root / "plain.txt").string());
    afolder2.set(addons.string());
    afolder3.set((m_root / "loop").string());
    // The same folder as afolder2 in another spelling, which a comparison of the two texts alone
    // would take for a new one.
    afolder4.set((m_root / "ADDONS").string());
    // Lies inside afolder2, whose walk reaches LSGG already; a second walk would generate it
    // twice.
    afolder5.set((addons / "inner").string());
    gf_scanAirports();
    EXPECT_TRUE(logHas((m_root / "missing").string() + " does not exist, skipped!"));
    EXPECT_TRUE(logHas((m_root / "plain.txt").string() + " is not a folder name, skipped!"));
    EXPECT_TRUE(logHas((m_root / "loop").string() +
                       " cannot be checked (Too many levels of symbolic links), skipped!"));
    const std::vector<std::string> scanLog = readLines(g_airportsScanLogPath);
    EXPECT_EQ(std::count(scanLog.begin(), scanLog.end(), "Scanning for addon airports in " + addons.string()),
              1);
    EXPECT_EQ(std::count(scanLog.begin(), scanLog.end(), "Generated LSZH.xml: 2 positions"), 1);
    EXPECT_EQ(std::count(scanLog.begin(), scanLog.end(), "Generated LSGG.xml: 2 positions"), 1);
    EXPECT_THAT(entryNames(g_myThirdpartyFolder), ElementsAre("LSGG.xml", "LSZH.xml"));
    // Three of the six entries could not be used, and the scan still cleared the old outputs and
    // ran for the rest.
    EXPECT_FALSE(fs::exists(g_myOrbxFolder / "OLD1.xml"));
}

// A full disk under the generated files and the scan log: the scan says what it could not write, logs no
// success and keeps SCAN_AIRPORTS on, saved so, so that the next start scans again; no file is left cut.
TEST_F(ManualScan, FilesThatCouldNotBeWrittenKeepTheScanOnForTheNextStart) {
    const fs::path addons = m_root / "addons";
    bgl::writeBgl(addons / "LSZH.bgl", airportBgl("LSZH", 2, 0));
    bgl::writeBgl(addons / "LSGG.bgl", airportBgl("LSGG", 2, 0));
    afolder0.set(addons.string());
    // The function is asked with the target of a write and answers whether the disk is full for
    // it. Here that holds for files directly in my_thirdparty and for the scan log.
    gf_setFullDiskForTests([](const fs::path& target) {
        return target.parent_path() == g_myThirdpartyFolder || target == g_airportsScanLogPath;
    });
    gf_scanAirports();
    // Removed before the checks, because it is global and would otherwise stay in force for later
    // tests.
    gf_setFullDiskForTests({});
    // The three files are LSZH.xml, LSGG.xml and the scan log itself.
    const std::string warning =
        "Warning: airports scan could not write 3 files, it scans again at the next start";
    EXPECT_EQ(statusText(), warning);
    EXPECT_TRUE(logHas(warning));
    EXPECT_TRUE(logHas("===> " + g_airportsScanLogPath.string() + " could not be written"));
    EXPECT_FALSE(logHas(g_airportsScanLogPath.string() + " written"));
    EXPECT_FALSE(logHas("Airports scan successful"));
    EXPECT_TRUE(SCAN_AIRPORTS.value());
    EXPECT_THAT(readFile(g_parametersXmlPath), HasSubstr(R"(name="SCAN_AIRPORTS" value="true")"));
    // A file that could not be completed must not stay behind, since it would be taken for the
    // airport's file.
    EXPECT_THAT(entryNames(g_myThirdpartyFolder), IsEmpty());
    EXPECT_FALSE(fs::exists(g_airportsScanLogPath));
}

// A link file that cannot be written links nothing (the airport is generated instead), and a TBLO copy that
// cannot be written leaves the generated file where it is; both keep the scan on.
TEST_F(ManualScan, ALinkFileOrATbloCopyThatCouldNotBeWrittenIsCounted) {
    // Airports below a folder named ORBX go to my_ORBX. EGLL would get a link file there, and EHAM
    // would be copied to TBLO thanks to its stock file.
    const fs::path addons = m_root / "addons" / "ORBX";
    bgl::writeBgl(addons / "EGLL.bgl", airportBgl("EGLL", 2, 0));
    bgl::writeBgl(addons / "EHAM.bgl", airportBgl("EHAM", 2, 0));
    afolder0.set(addons.string());
    serveSite("archive/stock/EHAM.xml", kSuitable);
    gf_setFullDiskForTests([](const fs::path& target) {
        return target == g_myOrbxFolder / "EGLL.txt" || target.parent_path() == g_tbloFolder;
    });
    gf_scanAirports();
    gf_setFullDiskForTests({});
    // EGLL now has a generated file in place of the link, and EHAM keeps its own although the copy
    // failed.
    EXPECT_THAT(entryNames(g_myOrbxFolder), ElementsAre("EGLL.xml", "EHAM.xml"));
    EXPECT_THAT(readLines(g_airportsScanLogPath),
                Contains("===> Writing " + (g_myOrbxFolder / "EGLL.txt").string() + " did not succeed"));
    EXPECT_TRUE(logHas("===> EHAM could not be copied to TBLO/EHAM.xml"));
    EXPECT_EQ(g_tbloCount.load(), 0);
    // Two failures: the link file of EGLL and the copy of EHAM. The copy that failed is not
    // counted among the TBLO files.
    EXPECT_EQ(statusText(),
              "Warning: airports scan could not write 2 files, it scans again at the next start");
    EXPECT_TRUE(SCAN_AIRPORTS.value());
}

// The output folders hold a link to a file, a link to a folder and an empty folder; TBLO is itself
// a link, and so is the scan log. Clearing has to remove the links and leave alone what they point
// to.
TEST_F(ManualScan, RemovingTheOutputsNeverFollowsALink) {
    VLMR_REQUIRE_SYMLINKS();
    const fs::path outside = m_root / "outside";
    fs::create_directories(outside / "folder");
    writeFile(outside / "keep.xml", "keep");
    writeFile(outside / "folder" / "keep.txt", "keep");
    fs::create_symlink(outside / "keep.xml", g_myOrbxFolder / "LINK.xml");
    fs::create_directory_symlink(outside / "folder", g_myOrbxFolder / "folder");
    fs::create_directories(g_myOrbxFolder / "empty");
    fs::create_directory_symlink(fs::absolute(outside / "folder"), g_tbloFolder);
    fs::create_symlink(fs::absolute(outside / "log.txt"), g_airportsScanLogPath);  // points to nothing yet
    // Has no scenery files, so the scan comes down to clearing the outputs and writing its log.
    afolder0.set(outside.string());
    gf_scanAirports();
    EXPECT_THAT(entryNames(g_myOrbxFolder), IsEmpty());
    EXPECT_EQ(readFile(outside / "keep.xml"), "keep");
    EXPECT_EQ(readFile(outside / "folder" / "keep.txt"), "keep");
    // Asks about the link itself. Without symlink_status the question would go to the folder it
    // points to, which must still exist.
    EXPECT_FALSE(fs::exists(fs::symlink_status(g_tbloFolder)));
    // Opening the log through the link would have created this file; the link has to be replaced
    // by a regular file instead.
    EXPECT_FALSE(fs::exists(outside / "log.txt"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(g_airportsScanLogPath)));
}

TEST_F(ManualScan, OutputThatCannotBeRemovedStopsTheScanBeforeAnyFolder) {
    // A folder with a file in it is not removed, unlike the empty one in the test before, and the
    // scan has to stop there.
    fs::create_directories(g_myThirdpartyFolder / "full");
    writeFile(g_myThirdpartyFolder / "full" / "file.xml", "x");
    afolder0.set((m_root / "addons").string());
    bgl::writeBgl(m_root / "addons" / "LSZH.bgl", airportBgl("LSZH", 2, 0));
    try {
        gf_scanAirports();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("5: "));
    }
    // No folder was announced, so the error came before the walk. The setting stays on as well.
    EXPECT_THAT(g_scanLogLines, IsEmpty());
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "LSZH.xml"));
    EXPECT_TRUE(SCAN_AIRPORTS.value());
}

TEST_F(ManualScan, ExitUnderWayStartsNoTask) {
    afolder0.set((m_root / "addons").string());
    bgl::writeBgl(m_root / "addons" / "LSZH.bgl", airportBgl("LSZH", 2, 0));
    g_exiting = true;
    // The scan still runs to its end, but no airport is generated, so it reports that none was
    // found.
    gf_scanAirports();
    g_exiting = false;
    EXPECT_THAT(entryNames(g_myThirdpartyFolder), IsEmpty());
    EXPECT_TRUE(logHas("Warning: Scan has not found any add-on airports"));
    // The walk itself stops at its first candidate.
    g_exiting = true;
    lf_scanFolderForAirports(m_root / "addons");
    g_exiting = false;
    // The folder is announced before the first file is looked at, so this one line remains.
    EXPECT_THAT(g_scanLogLines,
                ElementsAre("Scanning for addon airports in " + (m_root / "addons").string()));
    EXPECT_THAT(entryNames(g_myThirdpartyFolder), IsEmpty());
}

// The airports in suitable get a stock file on the site that qualifies them for offline learning.
// The rest says what TBLO and the log must then show.
struct TbloCase {
    std::string name;
    std::vector<std::string> suitable;
    std::vector<std::string> tblo;  // empty: no TBLO folder
    std::int32_t count;
    std::vector<std::string> logLines;
};
void PrintTo(const TbloCase& c, std::ostream* os) {
    *os << c.name;
}

class Tblo : public ManualScan, public ::testing::WithParamInterface<TbloCase> {};

TEST_P(Tblo, HoldsTheGeneratedFilesSuitableForOfflineLearning) {
    const fs::path addons = m_root / "addons";
    // The folder name decides where the result goes: EHAM to my_ORBX, LFPG to my_thirdparty. That
    // gives one airport for each of the two groups TBLO is filled from.
    bgl::writeBgl(addons / "ORBX" / "EHAM.bgl", airportBgl("EHAM", 2, 0));
    bgl::writeBgl(addons / "Other" / "LFPG.bgl", airportBgl("LFPG", 2, 0));
    afolder0.set(addons.string());
    for (const std::string& icao : GetParam().suitable) {
        serveSite("archive/stock/" + icao + ".xml", kSuitable);
    }
    // Starts as false, so the true at the end has to come from this scan.
    g_mainWindow.simaddonScanComplete.store(false);
    gf_scanAirports();
    if (GetParam().tblo.empty()) {
        EXPECT_FALSE(fs::exists(g_tbloFolder));
    } else {
        EXPECT_EQ(entryNames(g_tbloFolder), GetParam().tblo);
    }
    EXPECT_EQ(g_tbloCount.load(), GetParam().count);
    for (const std::string& line : GetParam().logLines) {
        EXPECT_TRUE(logHas(line)) << line;
    }
    // The generated files stay: neither has a link file.
    EXPECT_THAT(entryNames(g_myOrbxFolder), ElementsAre("EHAM.xml"));
    EXPECT_THAT(entryNames(g_myThirdpartyFolder), ElementsAre("LFPG.xml"));
    // Cleared while my_ORBX is looked at, set when that step is done.
    EXPECT_TRUE(g_mainWindow.simaddonScanComplete.load());
    // One repaint for clearing the flag and one for setting it; the automatic scan without folders
    // has just one.
    EXPECT_EQ(m_shell.repaints(PanelStrip::connection), 2);
}

// Expected as soon as at least one file was copied, whichever group it came from.
const std::string kZip = "===> zip folder \"TBLO\", and mail to \"support@velmora-p3d.org\" please!";

// Each group without a copied file gets its own line saying it is done, so with one suitable
// airport the request to send the folder and the line of the other group appear together.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tblo,
    ::testing::Values(TbloCase{"None",
                               {},
                               {},
                               0,
                               {"All your ORBX airports are done, no off line learning needed.",
                                "All your third party airports are done, no off line learning needed."}},
                      TbloCase{"OrbxOnly",
                               {"EHAM"},
                               {"EHAM.xml"},
                               1,
                               {"EHAM copied to TBLO/EHAM.xml", kZip,
                                "All your third party airports are done, no off line learning needed."}},
                      TbloCase{"ThirdpartyOnly",
                               {"LFPG"},
                               {"LFPG.xml"},
                               1,
                               {"All your ORBX airports are done, no off line learning needed.",
                                "LFPG copied to TBLO/LFPG.xml", kZip}},
                      TbloCase{"Both", {"EHAM", "LFPG"}, {"EHAM.xml", "LFPG.xml"}, 2, {kZip}}),
    CaseName{});

TEST_F(AirportsScan, AirportFilesAreFourByteStemsWithAnXmlExtension) {
    VLMR_REQUIRE_SYMLINKS();
    const fs::path folder = "list";
    fs::create_directories(folder);
    // The extension counts in upper, lower and mixed case, while stems of three or five letters
    // and other extensions are left out.
    for (const char* name : {"EGLL.xml", "EDDF.XML", "LSZH.Xml", "EGL.xml", "EGLLX.xml", "EHAM.txt"}) {
        writeFile(folder / name, "x");
    }
    // A folder with a fitting name is not a file and must not be listed.
    fs::create_directories(folder / "LFPG.xml");
    // A link is left out even though it points to a file that is listed. Its target is made
    // absolute because a relative one would be looked up from the folder of the link.
    fs::create_symlink(fs::absolute(folder / "EGLL.xml"), folder / "KTST.xml");
    std::vector<std::string> stems = gf_listAirportXmlFiles(folder);
    // Sorted here because the order in which a folder gives its entries is not specified.
    std::sort(stems.begin(), stems.end());
    EXPECT_THAT(stems, ElementsAre("EDDF", "EGLL", "LSZH"));
}

}  // namespace
}  // namespace orv::test
