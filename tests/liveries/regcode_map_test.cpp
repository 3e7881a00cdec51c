/*
 * Checks how g_regcodeMap, which leads from a registration to the title of an installed livery, is
 * filled from the scanned liveries, the downloaded file and the user's files. Tests first call
 * process to set up the index and the in-line registrations, then provide regcode sources and run
 * lf_processOfflineRegcodes. They compare the map, g_specialLiveries, the report files and the
 * log. Further tests cover the writing of reports, the line that counts changes, and the titles
 * not to use, which are read from the same sources.
 */
#include "liveries/regcode_map.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/livery_index.h"
#include "liveries/report_file.h"
#include "livery_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A report file's text: every line ended by carriage return and line feed.
std::string crlf(const std::vector<std::string>& lines) {
    // Reports are compared as whole texts, so a missing line end at the end of the file would show
    // as well.
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Copies the map into strings of its own, in the map's order of iteration. Tests with more than
// one pair therefore compare without regard to order.
std::vector<std::pair<std::string, std::string>> mapContents() {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const auto& [code, title] : g_regcodeMap) {
        contents.emplace_back(code, title);
    }
    return contents;
}

class RegcodeMapTest : public LiveryTest {
  protected:
    // The scanned liveries, the index and the in-line registrations, as the processing has them before the
    // regcode files.
    static void process(std::initializer_list<LiveryData> records) {
        // The order matters: in-line registrations are checked against the index, so the index has
        // to be built from the scanned records first.
        setScanned(records);
        lf_buildLiveryIndex();
        lf_buildAirlinePaxCargoMaps();
        lf_registerInlineRegcodes();
    }
};

// In-line codes, then the downloaded file overriding them, then the user's file overriding that.
TEST_F(RegcodeMapTest, EachLaterSourceOverridesTheEarlierWithTheReportsToShowIt) {
    process({
        liv("DLH", "A320", "DLH A320 fleet"),
        liv("DLH", "A320", "DLH A320 D-AIZA", "D-AIZA"),
        liv("DLH", "A320", "DLH A320 D-AIZA {bis}", "D-AIZA"),
        liv("DLH", "A320", "DLH A320 D-AIZB", "D-AIZB"),
        liv("ZZZ", "A320", "Generic A320"),
        // DLH again after another airline: not in the index.
        liv("DLH", "B748", "DLH B748 late", "D-ABYA"),
    });
    // Two kinds of clash are reported: a registration already taken, where the first title keeps
    // it, and a title that the index does not have. Neither changes the map, so D-ABYA is missing
    // from it below.
    EXPECT_EQ(readFile(g_inlineRegcodesReportPath),
              crlf({"D-AIZA \"DLH A320 D-AIZA {bis}\" => already in use by \"DLH A320 D-AIZA\"",
                    "==> [DLH B748] D-ABYA \"DLH B748 late\" not available?"}));
    EXPECT_TRUE(logHas(
        test::nativeSeparators("2 in-line regcode clashes, see \"output/errors/InlineRegcodes.txt\"")));
    EXPECT_THAT(mapContents(),
                UnorderedElementsAre(Pair("D-AIZA", "DLH A320 D-AIZA"), Pair("D-AIZB", "DLH A320 D-AIZB")));

    // D-AIZB moves from its in-line title to the fleet livery and is the one replaced. D-AIZC is
    // new, and D-AIZA counts as added although it already had this title, which makes two. The
    // title that is not installed and the one without a registration count for nothing.
    serveRegcodes(R"(
livery D-AIZB,D-AIZC = DLH A320 fleet
livery D-XXXX = A title that is not installed
livery D-AIZA special = DLH A320 D-AIZA
livery - = Generic A320
)");
    // The good line names a single registration, which makes its title special without a mark. It
    // also takes D-AIZC from the fleet livery, to which the downloaded file has just given it.
    writeMyRegcodes("mine.txt", "DLH A320 D-AIZB;D-AIZC\nnot;a;good;line\n");
    // The new report must replace this text, not be added to it.
    writeFile(gf_offlineRegcodesReportPath(), "the previous report");
    lf_processOfflineRegcodes();

    EXPECT_EQ(readFile(gf_offlineRegcodesReportPath()),
              crlf({test::nativeSeparators("Processing file input/AIG-regcodes.xml"),
                    "   regcode D-AIZB for \"DLH A320 fleet\", instead of the same for \"DLH A320 D-AIZB\"",
                    "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special",
                    test::nativeSeparators("Processing files in input/my_regcodes"),
                    "   regcode D-AIZC for \"DLH A320 D-AIZB\", instead of the same for \"DLH A320 fleet\"",
                    "0 new regcodes added, 1 regcode replaced, 1 regcode defined as special"}));
    EXPECT_THAT(mapContents(),
                UnorderedElementsAre(Pair("D-AIZA", "DLH A320 D-AIZA"), Pair("D-AIZB", "DLH A320 fleet"),
                                     Pair("D-AIZC", "DLH A320 D-AIZB")));
    EXPECT_THAT(std::vector<std::string>(g_specialLiveries.begin(), g_specialLiveries.end()),
                ElementsAre("DLH A320 D-AIZA", "DLH A320 D-AIZB"));
    // The map and the list refer to the index's titles.
    for (const auto& [code, title] : g_regcodeMap) {
        // Compares addresses, not text: a title in the map must point at the index's own
        // characters. A view into an entry that was read would dangle once that entry is gone.
        EXPECT_EQ(title.data(), gf_findIndexedTitle(title).data()) << code;
    }
    ASSERT_FALSE(g_specialLiveries.empty());
    EXPECT_EQ(g_specialLiveries.front().data(), gf_findIndexedTitle("DLH A320 D-AIZA").data());

    // The user's bad line goes to the status line, not to the report.
    EXPECT_EQ(statusText(), test::nativeSeparators("There were errors in processing the regcode files in "
                                                   "folder \"input/my_regcodes\", see the Log.txt"));
    const std::vector<std::string> lines = logLines();
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                ElementsAre(statusText(),
                            test::nativeSeparators("Offline regcode files processed, results can be found in "
                                                   "\"output/info/OfflineRegcodes.txt\""),
                            "2 special liveries"));
    // The download does not stay under its own name after the processing; what remains is the copy
    // kept as a generation.
    EXPECT_FALSE(fs::exists(gf_aigRegcodesPath()));
    EXPECT_TRUE(fs::exists("input/AIG-regcodes0.xml"));
}

TEST_F(RegcodeMapTest, NoInlineClashWritesNoReport) {
    process({liv("DLH", "A320", "DLH A320 D-AIZA", "D-AIZA"), liv("DLH", "A320", "DLH A320 fleet")});
    EXPECT_THAT(mapContents(), ElementsAre(Pair("D-AIZA", "DLH A320 D-AIZA")));
    // Not even the folder is made when there is nothing to report.
    EXPECT_FALSE(fs::exists(g_outputErrorsFolder));
}

TEST_F(RegcodeMapTest, AnInlineReportMakesItsFolderAndFailsLoudWhenItCannot) {
    // The list's elements live as long as this variable, so it can be processed twice.
    const std::initializer_list<LiveryData> clash = {liv("DLH", "A320", "A", "D-AIZA"),
                                                     liv("DLH", "A320", "B", "D-AIZA")};
    process(clash);
    EXPECT_EQ(readFile(g_inlineRegcodesReportPath), crlf({"D-AIZA \"B\" => already in use by \"A\""}));

    fs::remove_all(g_outputErrorsFolder);
    // A plain file under the folder's name makes it impossible to create the folder.
    writeFile(g_outputErrorsFolder, "a file where the folder should be");
    try {
        process(clash);
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("create_directory"));
    }
}

TEST_F(RegcodeMapTest, AnAigFileThatCannotBeLoadedIsReportedInThreeLines) {
    process({liv("DLH", "A320", "DLH A320 fleet")});
    serveRegcodesDocument("<AIG-regcodes><livery title=\"x\"></AIG-regcodes>");
    lf_processOfflineRegcodes();
    // The line with the counts is written even after a failure. The user's folder does not exist
    // here, so it gets no section.
    EXPECT_EQ(readFile(gf_offlineRegcodesReportPath()),
              crlf({test::nativeSeparators("Processing file input/AIG-regcodes.xml"),
                    test::nativeSeparators("There were errors in processing the AIG-regcode file "
                                           "\"input/AIG-regcodes.xml\", see the Log.txt"),
                    "0 new regcodes added"}));
    EXPECT_FALSE(fs::exists(gf_aigRegcodesPath()));
    // The number of special liveries is logged only when there are some.
    EXPECT_FALSE(logHas("0 special liveries"));
}

TEST_F(RegcodeMapTest, NothingToReadDeletesTheOldReportAndSaysNothing) {
    process({liv("DLH", "A320", "DLH A320 fleet")});
    // If this stayed, it would pass for the result of the present run.
    writeFile(gf_offlineRegcodesReportPath(), "the previous report");
    fs::create_directories(g_myRegcodesFolder);  // empty
    lf_processOfflineRegcodes();
    EXPECT_FALSE(fs::exists(gf_offlineRegcodesReportPath()));
    // Nothing is served, so the download fails and the reading after it too. Both go to the log
    // only; the status line stays empty.
    EXPECT_THAT(logWarnings(),
                ElementsAre("downloading AIG-regcodes failed?", "reading AIG-regcodes failed?"));
    EXPECT_FALSE(logHas("Processing files in input/my_regcodes"));
    EXPECT_TRUE(g_offlineRegcodeLines.empty());
    EXPECT_EQ(statusText(), "");
}

TEST_F(RegcodeMapTest, AStoredRegistrationTooLongDoesNotStopTheProcessing) {
    process({liv("DLH", "A320", "DLH A320 fleet")});
    // The first item loses its only code and is left out. The item after it must still reach the
    // map, which gives the one registration counted below.
    serveRegcodes("stored " + std::string(30, 'Q') + " = DLH A320 fleet\nlivery D-AIZA = DLH A320 fleet\n");
    EXPECT_NO_THROW(lf_processOfflineRegcodes());
    EXPECT_THAT(mapContents(), ElementsAre(Pair("D-AIZA", "DLH A320 fleet")));
    ASSERT_FALSE(g_offlineRegcodeLines.empty());
    EXPECT_EQ(g_offlineRegcodeLines.back(), "1 new regcode added");
}

TEST_F(LiveryTest, AReportThatCannotBeWrittenLeavesTheOldOne) {
    const fs::path report = gf_offlineRegcodesReportPath();
    // Both functions must write the same bytes, and the braces must come out as text, not be taken
    // for a format.
    EXPECT_TRUE(lf_writeReportLines({"first", "{} second"}, report));
    EXPECT_TRUE(lf_writeListToFile({"first", "{} second"}, g_outputInfoFolder / "list.txt"));
    EXPECT_EQ(readFile(report), crlf({"first", "{} second"}));
    EXPECT_EQ(readFile(g_outputInfoFolder / "list.txt"), readFile(report));
    // The temporary file cannot be made where a folder with a file in it stands.
    fs::create_directories(report.string() + ".tmp/x");
    // The lines go to the temporary file first and replace the report only when that has worked,
    // so a failure here cannot damage the report.
    EXPECT_FALSE(lf_writeReportLines({"new"}, report));
    EXPECT_EQ(readFile(report), crlf({"first", "{} second"}));
}

struct CountCase {
    std::string name;
    std::vector<RegcodeEntry> entries;
    // Only the last report line is compared, the one with the counts.
    std::string line;
};
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class RegcodeCounts : public RegcodeMapTest, public ::testing::WithParamInterface<CountCase> {};

// A and B are installed, D-AIZA is mapped to A in-line.
TEST_P(RegcodeCounts, CountLine) {
    // Set up anew for each case, since applying the entries changes the map.
    process({liv("DLH", "A320", "A", "D-AIZA"), liv("DLH", "A320", "B")});
    lf_applyRegcodeEntries(GetParam().entries);
    ASSERT_FALSE(g_offlineRegcodeLines.empty());
    EXPECT_EQ(g_offlineRegcodeLines.back(), GetParam().line);
}

// Entries are applied in order, each seeing the map as the one before left it. In TwoReplaced, B
// takes D-AIZA from A (one replaced) and gets D-AIZB (one added), then A takes D-AIZB from B (two
// replaced). Specials are counted by entry, so naming A twice gives two. The part for added codes
// is written even when it is 0; the other two appear only when they are not.
INSTANTIATE_TEST_SUITE_P(
    , RegcodeCounts,
    ::testing::Values(
        CountCase{"Nothing", {}, "0 new regcodes added"},
        CountCase{"NotInstalledCountsNothing", {{"C", {"D-AIZX"}, true}}, "0 new regcodes added"},
        CountCase{"OneAdded", {{"B", {"D-AIZB"}, false}}, "1 new regcode added"},
        CountCase{"SameTitleCountsAsAdded", {{"A", {"D-AIZA", "D-AIZB"}, false}}, "2 new regcodes added"},
        CountCase{"OneReplaced", {{"B", {"D-AIZA"}, false}}, "0 new regcodes added, 1 regcode replaced"},
        CountCase{"TwoReplaced",
                  {{"B", {"D-AIZA", "D-AIZB"}, false}, {"A", {"D-AIZB"}, false}},
                  "1 new regcode added, 2 regcodes replaced"},
        CountCase{"SpecialWithoutNewCodes",
                  {{"A", {"D-AIZA"}, true}},
                  "1 new regcode added, 1 regcode defined as special"},
        CountCase{"TwoSpecials",
                  {{"A", {}, true}, {"A", {}, true}},
                  "0 new regcodes added, 2 regcodes defined as special"}),
    CaseName());

// ---- titles not to use

TEST_F(LiveryTest, DontUseTitlesComeFromTheDownloadAndTheUsersFiles) {
    // Must be gone afterwards: the reading starts a new list.
    g_dontUseTitles.emplace_back("left from an earlier scan");
    // A title without registrations is one not to use, whether marked special or not. One with a
    // registration is wanted.
    serveRegcodes(R"(
livery - = Not this one
livery D-AIZA = Has a registration
livery - special = Nor this one
)");
    writeMyRegcodes("mine.TXT", "My own unwanted title\nWanted;D-AIZB\n");
    lf_readDontUseTitles();
    // The titles from the download come first, then those from the user's files.
    EXPECT_THAT(g_dontUseTitles, ElementsAre("Not this one", "Nor this one", "My own unwanted title"));
    EXPECT_TRUE(logHas("2 don't use titles read"));
    EXPECT_TRUE(logHas(test::nativeSeparators("1 don't use title read from files in input/my_regcodes")));
    EXPECT_FALSE(fs::exists(gf_aigRegcodesPath()));
    EXPECT_TRUE(lf_isDontUseTitle("Nor this one"));
    // Titles are compared exactly, letter case included.
    EXPECT_FALSE(lf_isDontUseTitle("nor this one"));
    EXPECT_FALSE(lf_isDontUseTitle("Has a registration"));
}

TEST_F(LiveryTest, DontUseTitlesWithoutDownloadOrFiles) {
    // Neither a download nor the user's folder exists here. The list stays empty, and the failed
    // download is only a warning.
    lf_readDontUseTitles();
    EXPECT_THAT(g_dontUseTitles, IsEmpty());
    ASSERT_FALSE(logWarnings().empty());
    EXPECT_EQ(logWarnings().back(), test::nativeSeparators("reading input/AIG-regcodes.xml failed?"));
    EXPECT_FALSE(logHas("0 don't use titles read from files in input/my_regcodes"));
}

}  // namespace
}  // namespace orv::test
