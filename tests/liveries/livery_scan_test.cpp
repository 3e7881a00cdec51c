// The rescan from its folder list to the cache file: folder indexes and counts, the errors 48 and 53, an
// exit during the walk, the data base's corrections, the priority rule, the reports, and the whole scan of
// the stand-in installation against the committed expectation.
#include "liveries/livery_scan.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/folders.h"
#include "core/panel_values.h"
#include "core/settings.h"
#include "core/shell.h"
#include "liveries/livery_index.h"
#include "platform/system/utf8_path.h"
#include "scan_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class RescanTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        fs::create_directories(g_outputErrorsFolder);
        fs::create_directories(g_appDataFolder);
        // The switch is on both in the file and in memory, so a test can tell whether a rescan
        // changed the setting only or saved it too.
        put(g_parametersXmlPath,
            R"(<parameters><parameter name="SCAN_LIVERIES" value="true"/></parameters>)");
        SCAN_LIVERIES.set(true);
        LIG_AUTOMATIC.set(false);  // its default is on; most cases here name their folders
    }

    // The error's message, or "none".
    static std::string errorOf(void (*step)()) {
        // Only the user's error is turned into text. Another exception passes through and fails
        // the test, so it cannot be mistaken for "none".
        try {
            step();
        } catch (const UserErrorException& e) {
            return e.what();
        }
        return "none";
    }

    // Searches the text of the whole file for the value and not for the parameter's name. It
    // therefore fits a file whose one value is the switch, as SetUp writes it.
    static bool scanSwitchSaved(bool on) {
        return readFile(g_parametersXmlPath).find(std::string("value=\"") + (on ? "true" : "false") + "\"") !=
               std::string::npos;
    }

    // An aircraft folder of one good livery below the test folder.
    fs::path liveryFolder(const std::string& name, const std::string& title) {
        // The aircraft lies one level below the returned folder, since that folder is what an
        // lfolder setting names and the walk goes down from there. The parking code DLH gives the
        // livery its airline.
        const fs::path folder = m_dir.path() / name;
        writeAircraft(folder / "A320", "A320", {{.title = title, .parkingCodes = "DLH"}});
        return folder;
    }
};

// ---- Folders, their indexes and counts

std::map<std::string, int>
    g_recordsOfFolder;  // folder name -> records its task gives; read on worker threads

// One record per count given for the task's folder (the folder above the file's), each marked with the
// folder index.
std::list<LiveryData> lf_countedTask(std::int32_t folderIndex, const fs::path& path) {
    gf_workerDone();
    std::list<LiveryData> records;
    // For dir/x/aircraft.cfg the first parent_path gives dir/x and the second gives dir, whose
    // last part is the key "dir".
    const std::string folder = path.parent_path().parent_path().filename().string();
    // find and not operator[], because tasks may read the map at the same time and operator[]
    // would insert a missing name.
    const auto it = g_recordsOfFolder.find(folder);
    // A folder without an entry gives no records, since the iterator is tested before it is read.
    // The counter becomes part of the title, so the records of one folder differ.
    for (int i = 0; it != g_recordsOfFolder.end() && i < it->second; ++i) {
        records.push_back({"DLH", "A320", fmt::format("{} {}", folder, i), "", folderIndex, false});
    }
    return records;
}

TEST_F(RescanTest, FoldersThatAreNoDirectoriesAreSkippedWithoutAnIndex) {
    if (platform::windowsFileSystem()) {
        GTEST_SKIP() << "Windows opens DIR as it is written; the folder's own letter case is found on Linux";
    }
    lf_setScanTasksForTests(&lf_countedTask, &lf_countedTask);
    g_recordsOfFolder = {{"dir", 12}};
    put(m_dir.path() / "a file", "x");
    put(m_dir.path() / "dir" / "x" / "aircraft.cfg", "");
    fs::create_symlink("loop", m_dir.path() / "loop");  // a link to itself: it cannot be checked
    // Four entries that cannot be walked come before the good one, so an index used up by any of
    // them would show below. "DIR" differs in letter case from the folder made above and still has
    // to be found.
    const std::vector<std::string> folders = {
        (m_dir.path() / "a file").string(), "", (m_dir.path() / "gone").string(),
        (m_dir.path() / "loop").string(), (m_dir.path() / "DIR").string()};
    FolderTally tally;
    for (const std::string& folder : folders) {
        lf_processLiveryFolder(tally, folder);
    }
    // The skipped entries leave the index at 0, so the first folder that is really walked gets 1,
    // and its 12 records are the whole total.
    EXPECT_EQ(tally.folderIndex, 1);
    EXPECT_EQ(tally.total, 12);
    EXPECT_TRUE(logHas(folders[0] + " is not a folder name, skipped!"));
    EXPECT_TRUE(logHas(folders[2] + " does not exist, skipped!"));
    // The text in brackets is the system's own message for a link that leads back to itself.
    EXPECT_TRUE(logHas(folders[3] + " cannot be checked (Too many levels of symbolic links), skipped!"));
    EXPECT_TRUE(logHas("12 liveries found in " + folders[4]));
    for (const LiveryData& d : g_scannedLiveries) {
        EXPECT_EQ(d.folderIndex, 1);
    }
}

// One record titled by the first folder below the walked folder D:\AI.
fs::path g_walkedDrive;
std::list<LiveryData> lf_firstFolderTask(std::int32_t folderIndex, const fs::path& path) {
    // A calculation on the path text alone: AI/Near/aircraft.cfg relative to AI is
    // Near/aircraft.cfg, and its first part, "Near", becomes the title. g_walkedDrive has to be
    // set before the walk starts.
    gf_workerDone();
    return {{"DLH", "A320", path.lexically_relative(g_walkedDrive / "AI").begin()->string(), "", folderIndex,
             false}};
}

// The walk's cut-offs read the folder as the setting names it: a drive D that lies on this machine below a
// folder named "airport", and deeper than the simulator's paths may go, changes nothing.
TEST_F(RescanTest, TheWalkTestsThePathAsWindowsNamesIt) {
    if (platform::windowsFileSystem()) {
        GTEST_SKIP() << "drive D is the test's folder only through the drive map of Linux";
    }
    lf_setScanTasksForTests(&lf_firstFolderTask, &lf_firstFolderTask);
    // The drive's place on this machine is 200 characters long and contains "airport". If the walk
    // tested that path instead of D:\AI, Near would be lost too.
    g_walkedDrive = pathOfLength(m_dir.path() / "my airport drive", 200);
    put(m_dir.path() / "drives.txt", "D=" + g_walkedDrive.string() + "\n");
    put(g_walkedDrive / "AI" / "Near" / "aircraft.cfg", "");
    // The two sides of the length limit, counted on the path as it is named from drive D: at 249
    // characters the folder is still walked, at 250 it is cut off.
    put(windowsPathOfLength(g_walkedDrive / "AI" / "Deep", "D:/AI/Deep", 249) / "aircraft.cfg", "");
    put(windowsPathOfLength(g_walkedDrive / "AI" / "Deeper", "D:/AI/Deeper", 250) / "aircraft.cfg", "");
    // Here the word lies below the walked folder and so does count: this aircraft is left out.
    put(g_walkedDrive / "AI" / "Parked airport" / "aircraft.cfg", "");
    FolderTally tally;
    lf_processLiveryFolder(tally, "D:\\AI");
    EXPECT_THAT(scannedTitles(), ElementsAre("Deep", "Near"));
}

TEST_F(RescanTest, TwelveFoldersGetTheIndexesOneToTenAndThenTen) {
    lf_setScanTasksForTests(&lf_countedTask, &lf_countedTask);
    g_recordsOfFolder.clear();
    FolderTally tally;
    std::vector<std::int32_t> indexes;
    for (int i = 0; i < 12; ++i) {
        const std::string name = fmt::format("f{:02}", i);
        // The entry has to be there before the folder is walked, because the task looks its count
        // up in this map.
        g_recordsOfFolder[name] = 1;
        put(m_dir.path() / name / "x" / "aircraft.cfg", "");
        lf_processLiveryFolder(tally, (m_dir.path() / name).string());
        indexes.push_back(tally.folderIndex);
    }
    // From the eleventh folder on the index stays at 10, so the last three folders share it.
    EXPECT_THAT(indexes, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10));
    ASSERT_FALSE(g_scannedLiveries.empty());
    // The capped index also has to reach the records, not just the tally, as the priority rule
    // compares the index in the record.
    EXPECT_EQ(g_scannedLiveries.back().folderIndex, 10);
}

// The count is what the folder added; its suffix follows the size of the whole list.
TEST_F(RescanTest, EachFolderLogsWhatItAdded) {
    lf_setScanTasksForTests(&lf_countedTask, &lf_countedTask);
    g_recordsOfFolder = {{"none", 0}, {"one", 1}, {"forty", 40}};
    for (const char* name : {"none", "one", "forty"}) {
        put(m_dir.path() / name / "x" / "aircraft.cfg", "");
    }
    const auto scan = [this](std::initializer_list<const char*> names) {
        // Each scan begins with an empty list and a new tally. Records left from the scan before
        // would change the suffix of the lines, which follows the length of the list.
        g_scannedLiveries.clear();
        FolderTally tally;
        for (const char* name : names) {
            lf_processLiveryFolder(tally, (m_dir.path() / name).string());
        }
        return tally.total;
    };
    const std::string in = "found in " + m_dir.path().string() + test::nativeSeparators("/");
    // With the list still empty the line says "No"; a folder that adds nothing to a list already
    // filled is logged with the number 0.
    EXPECT_EQ(scan({"none"}), 0);
    EXPECT_TRUE(logHas("No liveries " + in + "none"));
    // When "one" is logged the list already holds 40 + 1 = 41 records, hence "1 liveries". In the
    // last scan the list holds 1 record, and even the count 0 takes the singular.
    EXPECT_EQ(scan({"forty", "one", "none"}), 41);
    EXPECT_TRUE(logHas("40 liveries " + in + "forty"));
    EXPECT_TRUE(logHas("1 liveries " + in + "one"));
    EXPECT_TRUE(logHas("0 liveries " + in + "none"));
    EXPECT_EQ(scan({"one", "none"}), 1);
    EXPECT_TRUE(logHas("1 liverie " + in + "one"));
    EXPECT_TRUE(logHas("0 liverie " + in + "none"));
}

// ---- The whole rescan

TEST_F(RescanTest, ManualModeWithOneFolder) {
    readFrom(kMinimalDbase);
    // The fourth setting is the only one filled, so the empty ones before it must not end the
    // search for folders.
    lfolder3.set(liveryFolder("Third", "DLH A320 third").string());
    lf_rescanLiveries();
    // Written to the cache and processed: in the livery index, the scanned list handed over.
    EXPECT_NE(readFile(g_liveriesScannedPath).find("title=\"DLH A320 third\""), std::string::npos);
    EXPECT_FALSE(gf_findIndexedTitle("DLH A320 third").empty());
    EXPECT_TRUE(g_scannedLiveries.empty());
    EXPECT_FALSE(SCAN_LIVERIES.value());
    EXPECT_TRUE(scanSwitchSaved(false));
    EXPECT_TRUE(fs::exists(g_liveriesScannedPath));
    const std::vector<std::string> log = logLines();
    // With one folder the total would only repeat that folder's count, so no such line may appear.
    EXPECT_TRUE(
        std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.ends_with(" in total"); }));
    EXPECT_TRUE(
        logHas("++++++++++++++++++++++++ liveries scan manual starts ++++++++++++++++++++++++++++++++"));
    EXPECT_TRUE(logHas("-------------------------- liveries scan ends   --------------------------------"));
    EXPECT_EQ(statusText(), "");
}

// Two entries are more than one, also when one of them names nothing.
TEST_F(RescanTest, TwoFolderEntriesLogTheTotal) {
    readFrom(kMinimalDbase);
    // The entries are not neighbours and the second leads nowhere. The total is logged all the
    // same, and it is 1 because the missing folder adds nothing.
    lfolder0.set(liveryFolder("First", "DLH A320 first").string());
    lfolder5.set((m_dir.path() / "gone").string());
    lf_rescanLiveries();
    EXPECT_TRUE(logHas("1 in total"));
}

std::mutex g_seenStatusMutex;  // guards g_seenStatus
std::string g_seenStatus;

// The status line while the walk runs.
std::list<LiveryData> lf_statusTask(std::int32_t folderIndex, const fs::path& path) {
    gf_workerDone();
    std::string status;
    {
        // The text is copied in a block of its own, so this lock is released before the next one
        // is taken and the two are never held together.
        std::lock_guard lock(g_mainWindow.statusMutex);
        status = g_mainWindow.statusText;
    }
    std::lock_guard lock(g_seenStatusMutex);
    g_seenStatus = status;
    // A record is returned so that the scan finds something; an empty result would end it with
    // error 53 before the checks.
    return {LiveryData{"DLH", "A320", path.string(), "", folderIndex, false}};
}

TEST_F(RescanTest, ThePriorityTextShowsInManualModeOnly) {
    readFrom(kMinimalDbase);
    lf_setScanTasksForTests(&lf_statusTask, &lf_statusTask);
    lfolder0.set(liveryFolder("First", "DLH A320 first").string());
    LIG_PRIORITIZE.set(true);
    lf_rescanLiveries();
    EXPECT_EQ(g_seenStatus, "Scanning prioritized for liveries ...");
    // The text belongs to the status line alone. It must not reach the log, and after the scan the
    // status line is empty again.
    EXPECT_FALSE(logHas("Scanning prioritized for liveries ..."));
    EXPECT_EQ(statusText(), "");

    // LIG_PRIORITIZE stays on from the first half, so the plain text below shows that automatic
    // mode does not use it. The add-on files lead to the folder of lfolder0, which is walked again
    // by way of the package this time.
    LIG_AUTOMATIC.set(true);
    writeTextFile(m_dir.path() / "appdata" / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg",
                  {"[Package.0]", "Path=" + (m_dir.path() / "Pack").string(), "Active=true"});
    writeTextFile(m_dir.path() / "Pack" / "add-on.xml",
                  {"<Category>SimObjects</Category>", "<Path>" + lfolder0.value() + "</Path>"});
    lf_rescanLiveries();
    EXPECT_EQ(g_seenStatus, "Scanning for liveries ...");
    EXPECT_TRUE(
        logHas("++++++++++++++++++++++++ liveries scan automatic starts ++++++++++++++++++++++++++++++++"));
}

TEST_F(RescanTest, ManualModeWithoutFoldersIsError48AndDeletesNothing) {
    // The error comes before anything is removed, so the user keeps a usable cache. Setting and
    // file stay on as well, and the next start asks for the scan again.
    put(g_liveriesScannedPath, "the old cache");
    EXPECT_EQ(
        errorOf(&lf_rescanLiveries),
        "48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
    EXPECT_TRUE(fs::exists(g_liveriesScannedPath));
    EXPECT_TRUE(SCAN_LIVERIES.value());
    EXPECT_TRUE(scanSwitchSaved(true));
}

TEST_F(RescanTest, AutomaticModeWithoutFoldersIsError53) {
    readFrom(kMinimalDbase);
    LIG_AUTOMATIC.set(true);
    // Unlike error 48, this one comes after the clearing up: the old cache is deleted, and the
    // planted model code and the count of 7 must be gone, although the scan then fails.
    put(g_liveriesScannedPath, "the old cache");
    g_invalidModelCodes.append("left over");
    g_mainWindow.liveryCount = 7;
    EXPECT_EQ(errorOf(&lf_rescanLiveries), "53: no liveries found");
    EXPECT_FALSE(fs::exists(g_liveriesScannedPath));
    EXPECT_EQ(g_mainWindow.liveryCount.load(), 0);
    EXPECT_THAT(g_invalidModelCodes.lines, IsEmpty());
    EXPECT_TRUE(SCAN_LIVERIES.value());
}

std::list<LiveryData> lf_exitingTask(std::int32_t folderIndex, const fs::path& path) {
    gf_workerDone();
    // The exit is asked for while the first folder is being walked. The task still returns its
    // record, so that folder is finished and logged before the scan stops.
    gf_exitProgram(ExitReason::Restart, 2);
    return {LiveryData{"DLH", "A320", path.string(), "", folderIndex, false}};
}

// An exit asked for during the walk: no further folder, no cache file, and the switch goes off all the same,
// so that the next start finds the cache missing and rescans.
TEST_F(RescanTest, AnExitDuringTheWalkLeavesNoCacheFile) {
    readFrom(kMinimalDbase);
    lf_setScanTasksForTests(&lf_exitingTask, &lf_exitingTask);
    lfolder0.set(liveryFolder("One", "first").string());
    lfolder1.set(liveryFolder("Two", "second").string());
    // An old cache left in place would let the next start read it and miss the liveries of this
    // scan, as the switch is already off by then.
    put(g_liveriesScannedPath, "the old cache");
    lf_rescanLiveries();
    EXPECT_FALSE(fs::exists(g_liveriesScannedPath));
    EXPECT_FALSE(logHas("1 liverie found in " + lfolder1.value()));
    EXPECT_TRUE(logHas("1 liverie found in " + lfolder0.value()));
    EXPECT_FALSE(SCAN_LIVERIES.value());
    EXPECT_TRUE(scanSwitchSaved(false));
}

// ---- The data base's corrections and the priority rule

struct CorrectionCase {
    std::string name;
    LiveryData livery;
    // Only airline, type and cargo are compared with this one. Title and registration are compared
    // with the input instead, so the cases leave the registration out here.
    LiveryData corrected;
    // The complete expected content of g_airlineModelConversions, in order. Left empty, it says
    // that nothing was corrected and nothing may be reported.
    std::vector<std::string> lines{};
};

class CorrectionTest : public RescanTest, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectionTest, TheDataBaseWins) {
    // Each registration tests one thing: D-AIPX another type, D-AIRA an operator that differs from
    // the airline, N601FE cargo, airline and type together, and D-XXXX an airline written as "-",
    // which is read as empty.
    readFrom(R"(
type A320 large 35.8
type A321 large 35.8
type B744 heavy 64.4
airline DLH CLH FDX
reg D-AIPX DLH A321
reg D-AIRA DLH A320 opr=CLH
reg N601FE FDX B744 cargo
reg D-XXXX - A320
)" + std::string(kOtherCategories));
    // A copy, because the correction changes the record in place and the parameter is still needed
    // for the comparison.
    LiveryData livery = GetParam().livery;
    lf_applyDbaseRegistrationData(livery);
    EXPECT_EQ(livery.airl, GetParam().corrected.airl);
    EXPECT_EQ(livery.type, GetParam().corrected.type);
    EXPECT_EQ(livery.cargo, GetParam().corrected.cargo);
    EXPECT_EQ(livery.title, GetParam().livery.title);
    EXPECT_EQ(livery.atcid, GetParam().livery.atcid);
    EXPECT_EQ(g_airlineModelConversions, GetParam().lines);
}

// The title takes up 80 columns in a report line, so "T" is followed by 79 spaces, and then by the
// one that separates the fields.
const std::string kPad = std::string(80 - 1, ' ');  // after a title of one character

// DAIPX finds the entry D-AIPX, but the report line keeps the spelling of the livery. Where
// several values change, the lines come in the order cargo, airline, type. A title of 90
// characters is longer than its field and stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorrectionTest,
    ::testing::Values(
        CorrectionCase{"NoRegistration", liv("DLH", "A320", "T"), liv("DLH", "A320", "T"), {}},
        CorrectionCase{"UnknownRegistration", liv("XYZ", "A320", "T", "D-QQQQ"), liv("XYZ", "A320", "T"), {}},
        CorrectionCase{"FoundThroughASpellingVariant",
                       liv("DLH", "A320", "T", "DAIPX"),
                       liv("DLH", "A321", "T"),
                       {"T" + kPad + " DAIPX model A320 => A321"}},
        CorrectionCase{"TheOperatorWins",
                       liv("DLH", "A320", "T", "D-AIRA"),
                       liv("CLH", "A320", "T"),
                       {"T" + kPad + " D-AIRA airl DLH => CLH"}},
        CorrectionCase{"AlreadyTheOperator", liv("CLH", "A320", "T", "D-AIRA"), liv("CLH", "A320", "T"), {}},
        CorrectionCase{"BecomesCargoAndAllThreeInOrder",
                       liv("DLH", "A320", "T", "N601FE"),
                       liv("FDX", "B744", "T", "", true),
                       {"T" + kPad + " N601FE cargo false => true", "T" + kPad + " N601FE airl DLH => FDX",
                        "T" + kPad + " N601FE model A320 => B744"}},
        CorrectionCase{"AnEmptyAirlineWinsToo",
                       liv("DLH", "A320", "T", "D-XXXX"),
                       liv("", "A320", "T"),
                       {"T" + kPad + " D-XXXX airl DLH => "}},
        CorrectionCase{"TheTitleFieldPadsButNeverCuts",
                       liv("DLH", "A320", std::string(90, 't'), "DAIPX"),
                       liv("DLH", "A321", ""),
                       {std::string(90, 't') + " DAIPX model A320 => A321"}}),
    CaseName());

TEST_F(RescanTest, PriorityKeepsTheLowestFolderOfEachAirlineAndType) {
    std::list<LiveryData> list;
    // ABC with A320 has the indexes 3, 2 and 2, so "a" goes and both records with 2 stay, even
    // though "a" came first. ABC with A321 has only index 3 and keeps it, because each pair of
    // airline and type is judged by itself. Equal indexes, like the two tens of XYZ, are all kept.
    for (const auto& [airline, type, index, title] :
         std::vector<std::tuple<std::string, std::string, int, std::string>>{{"ABC", "A320", 3, "a"},
                                                                             {"ABC", "A320", 2, "b"},
                                                                             {"ABC", "A321", 3, "c"},
                                                                             {"XYZ", "A320", 10, "d"},
                                                                             {"XYZ", "A320", 10, "e"},
                                                                             {"ABC", "A320", 2, "f"}}) {
        list.push_back({airline, type, title, "", index, false});
    }
    lf_keepLowestFolderIndex(list);
    std::vector<std::string> titles;
    for (const LiveryData& d : list) {
        titles.push_back(d.title);
    }
    EXPECT_THAT(titles, ElementsAre("b", "c", "d", "e", "f"));
}

// ---- Reports

TEST_F(RescanTest, AScanWithoutProblemsWritesNoReportAndNoErrorFolder) {
    readFrom(kMinimalDbase);
    lfolder0.set(liveryFolder("Clean", "DLH A320 clean").string());
    // Reports from an earlier scan, which this one has to remove even though it writes none
    // itself. The error folder made in SetUp is empty after that and goes too.
    put(g_noFltsimReportPath, "old");
    put(g_skippedOnPriorityReportPath, "old");  // written by no scan, removed by every one
    lf_rescanLiveries();
    EXPECT_FALSE(fs::exists(g_outputErrorsFolder));
    EXPECT_FALSE(fs::exists(g_noFltsimReportPath));
    EXPECT_FALSE(fs::exists(g_skippedOnPriorityReportPath));
    EXPECT_THAT(logFrom("No errors", 3), ElementsAre("No errors", "", "Information:"));
}

TEST_F(RescanTest, SummaryLinesCountTheirReports) {
    readFrom(kMinimalDbase);
    const fs::path folder = m_dir.path() / "Reports";
    // Three codes that fail for different reasons: XY has two letters, the next one has fourteen,
    // and QQQ has the usual length but is no airline of the data base.
    writeAircraft(folder / "One", "C172", {{.title = "one", .parkingCodes = "XY"}});
    writeAircraft(
        folder / "Two", "C172",
        {{.title = "two", .parkingCodes = "ABCDEFGHIJKLMN"}, {.title = "three", .parkingCodes = "QQQ"}});
    lfolder0.set(folder.string());
    lf_rescanLiveries();
    const std::vector<std::string> report = readLines(g_invalidAirlineCodesReportPath);
    ASSERT_EQ(report.size(), 3U);
    // The lines stand in the order of the codes, not of the folders. A code is padded to 12
    // columns, so QQQ gets 9 spaces before the separating one, while the code of 14 letters is not
    // cut. The \r is the first half of the report's line end.
    EXPECT_EQ(report[0], "ABCDEFGHIJKLMN in " + (folder / "Two" / "aircraft.cfg").string() + " [fltsim.0]\r");
    EXPECT_EQ(report[1], "QQQ          in " + (folder / "Two" / "aircraft.cfg").string() + " [fltsim.1]\r");
    EXPECT_EQ(report[2], "XY           in " + (folder / "One" / "aircraft.cfg").string() + " [fltsim.0]\r");
    EXPECT_TRUE(
        logHas(test::nativeSeparators("3 invalid airline codes, see output/errors/InvalidAirlineCodes.txt")));

    // An emptied file gives no liveries, so only XY remains. The summary then uses the singular,
    // and the single line shows that the report is written anew and not added to.
    put(folder / "Two" / "aircraft.cfg", "");
    lf_rescanLiveries();
    EXPECT_TRUE(
        logHas(test::nativeSeparators("1 invalid airline code, see output/errors/InvalidAirlineCodes.txt")));
    EXPECT_EQ(readLines(g_invalidAirlineCodesReportPath).size(), 1U);
}

// A file of the user's keeps output/errors: the removal says so and the scan goes on.
TEST_F(RescanTest, AnErrorFolderThatIsNotEmptyStays) {
    readFrom(kMinimalDbase);
    lfolder0.set(liveryFolder("Mine", "DLH A320 mine").string());
    // A file that no scan writes keeps the folder from being empty. The scan's own old report
    // beside it still has to go.
    put(g_outputErrorsFolder / "my notes.txt", "mine");
    put(g_fixesReportPath, "old fixes");
    lf_rescanLiveries();
    EXPECT_TRUE(fs::exists(g_outputErrorsFolder / "my notes.txt"));
    EXPECT_FALSE(fs::exists(g_fixesReportPath));
    const std::vector<std::string> log = logLines();
    // Only the start of the line is compared, since the rest depends on the system's message. A
    // count of exactly 1 shows that the problem is reported once and not for each file.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.starts_with("problems with removing previous files: ");
                            }),
              1);
    EXPECT_TRUE(fs::exists(g_liveriesScannedPath));
}

// ---- The stand-in installation, end to end

// The committed expectation: below tests/liveries/golden/stand_in, one file per output file, the test's
// folder written as "<root>" and the cache file from its <liveries> element on (its meta block holds the
// date). VLMR_UPDATE_GOLDEN=1 writes them anew.
const fs::path kGolden = fs::path(VLMR_SOURCE_DIR) / "tests" / "liveries" / "golden" / "stand_in";

// The search goes on at the place of the replacement, which ends because "<root>" cannot contain
// the path it replaces. root must not be empty: an empty text is found at every position, and the
// loop would never finish.
std::string normalised(std::string text, const std::string& root) {
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
        text.replace(at, root.size(), "<root>");
    }
    return text;
}

// The parameter is the number of workers.
class StandInTest : public RescanTest, public ::testing::WithParamInterface<int> {};

// With one worker as the expectation was written, and with eight: the folders are walked one after the other
// and the results taken in the order the files were found, so more workers give the very same files.
TEST_P(StandInTest, TheStandInInstallationGivesTheExpectedCacheAndReports) {
    if (platform::windowsFileSystem()) {
        GTEST_SKIP()
            << "the stand-in installation's C:\\ProgramData is reached only through the drive map of Linux";
    }
    readFrom(std::string(kStandInDbase) + kOtherCategories);
    writeMyRegcodes("mine.txt", kStandInMyRegcodes);
    const StandInInstallation sim = writeStandInInstallation(m_dir.path() / "sim");
    platform::setAppDataFolderForTests(sim.appData);
    SIM_INSTALL_PATH.set(sim.simFolder.string());
    LIG_AUTOMATIC.set(true);
    g_maxWorkers = GetParam();
    lf_rescanLiveries();

    // A sorted map, so the names come out in the order that goldenNames is sorted into below and
    // the two lists can be compared directly.
    std::map<std::string, std::string> outputs;
    for (const fs::path& folder : {g_outputErrorsFolder, g_outputInfoFolder}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            // The name keeps the output folder in front, and it has to be relative: joining
            // kGolden with an absolute path would give that path alone.
            outputs[(folder / entry.path().filename()).string()] = readFile(entry.path());
        }
    }
    const std::string cache = readFile(g_liveriesScannedPath);
    // A cache without this element makes substr throw, so the test fails here instead of comparing
    // an empty text.
    outputs[g_liveriesScannedPath.string()] = cache.substr(cache.find("<liveries>"));
    // Only the run with one worker writes the expectation. The run with eight is compared with it
    // even during an update, so a result that depends on the number of workers still shows.
    const bool update = std::getenv("VLMR_UPDATE_GOLDEN") != nullptr && GetParam() == 1;
    // Removing the folder first gets rid of expectations for files that are no longer written.
    if (update) {
        fs::remove_all(kGolden);
    }
    std::vector<std::string> names;
    for (const auto& [name, content] : outputs) {
        names.push_back(name);
        const fs::path golden = kGolden / name;
        const std::string text = normalised(content, sim.root.string());
        if (update) {
            fs::create_directories(golden.parent_path());
            put(golden, text);
        }
        EXPECT_EQ(text, readFile(golden)) << name;
    }
    std::vector<std::string> goldenNames;
    // The loop above compares only the files that were written. This list also catches an expected
    // file for which the scan gave no output.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kGolden)) {
        if (entry.is_regular_file()) {
            goldenNames.push_back(entry.path().lexically_relative(kGolden).string());
        }
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(goldenNames.begin(), goldenNames.end());
    EXPECT_EQ(names, goldenNames);

    const std::string root = sim.root.string();
    // The three folders found give 6 + 4 + 4 = 14; the relative one does not exist and adds
    // nothing.
    for (const std::string& line :
         {std::string("6 liveries found in D:\\AI Models\\PackA\\SimObjects\\Airplanes"),
          std::string("SimObjects\\Relative does not exist, skipped!"),
          "4 liveries found in " + root + "/Prepar3D v5/SimObjects\\AI_Traffic",
          std::string("4 liveries found in E:\\Traffic"), std::string("14 in total")}) {
        EXPECT_TRUE(logHas(line)) << line;
    }
    EXPECT_FALSE(SCAN_LIVERIES.value());

    // A start without a rescan reads the cache back, and the index built from it finds the liveries.
    g_scannedLiveries.clear();
    lf_readLiveriesScanned();
    std::size_t records = 0;
    // The space after "<liv" keeps the enclosing <liveries> element out of the count, which leaves
    // one hit for each record.
    for (std::size_t at = cache.find("<liv "); at != std::string::npos; at = cache.find("<liv ", at + 1)) {
        ++records;
    }
    EXPECT_EQ(g_scannedLiveries.size(), records);
    // The build steps are called one by one, because the rescan has already processed its liveries
    // and the complete step would now be skipped.
    lf_buildLiveryIndex();
    lf_buildAirlinePaxCargoMaps();
    lf_buildModelMaps();
    EXPECT_EQ(gf_findIndexedTitle("DLH B738 D-ABKA"), "DLH B738 D-ABKA");
    EXPECT_TRUE(gf_airlineHasModelLivery("KLC", "B738"));
    EXPECT_TRUE(gf_airlineHasModelLivery("FDX", "B744"));
    // The type is there for FDX but not for DLH, so the maps must keep the models of each airline
    // apart.
    EXPECT_FALSE(gf_airlineHasModelLivery("DLH", "B744"));
}

// The number becomes the end of the test's name, so a failure shows at once whether it came with
// one worker or with eight.
INSTANTIATE_TEST_SUITE_P(Workers, StandInTest, ::testing::Values(1, 8),
                         [](const ::testing::TestParamInfo<int>& workers) {
                             return std::to_string(workers.param);
                         });

}  // namespace
}  // namespace orv::test
