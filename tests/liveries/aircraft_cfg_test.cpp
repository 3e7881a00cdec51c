// The ordinary scan task: one aircraft.cfg or sim.cfg file, its section numbers, its type code and the
// livery of each [fltsim.N] section.
#include "liveries/aircraft_cfg.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/regcode_map.h"
#include "scan_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The cases below lean on single entries here. A32N is not a type but a fix that leads to A320,
// PH-BXA belongs to KLM and N4XY to the private PVT. C172 is light, so it may go without an
// airline, while A320 and B744 may not. Removing an entry changes the reason a case gives, not
// just its text.
constexpr const char* kDbase = R"(
type C172 light 11.0
type A320 large 35.8
type B744 heavy 64.4 cargo
airline DLH BAW KLM ZZZ PVT FDX
fix A32N A320
reg PH-BXA KLM A320
reg N4XY PVT C172
)";

// Registration and cargo mark are left out when they are missing, so a livery without either reads
// "DLH A320 T 3" and one with both has them between the title and the folder index. An expected
// text without a registration therefore also checks that none was found.
std::string text(const LiveryData& d) {
    return d.airl + " " + d.type + " " + d.title + (d.atcid.empty() ? "" : " " + d.atcid) +
           (d.cargo ? " cargo" : "") + " " + std::to_string(d.folderIndex);
}

// Keeps the order of the list, so a comparison with ElementsAre checks the sorting of the liveries
// as well as their content.
std::vector<std::string> texts(const std::list<LiveryData>& liveries) {
    std::vector<std::string> result;
    for (const LiveryData& d : liveries) {
        result.push_back(text(d));
    }
    return result;
}

class AircraftCfgTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        // The types, airlines and registrations must be in the tables before a task starts, since
        // the task looks its codes up there.
        readFrom(std::string(kDbase) + kOtherCategories);
    }

    // The task as the walk runs it: counted in before it starts.
    static std::list<LiveryData> runTask(const fs::path& path, std::int32_t folderIndex = 3) {
        // The task takes itself off this counter when it ends, also when it ends by an exception.
        // Without the increment the counter would drop below zero. The default folder index 3 is
        // the number at the end of the expected livery texts.
        g_runningWorkers.fetch_add(1);
        return lf_searchLiveriesinFile(folderIndex, path);
    }

    // An aircraft folder with the files of a plain section (model, texture.1, plane.air) and a file of
    // these lines.
    fs::path writeCfg(const std::string& folder, const std::vector<std::string>& cfgLines) {
        const fs::path dir = m_dir.path() / folder;
        writeSectionFiles(dir, {});
        writeTextFile(dir / "aircraft.cfg", cfgLines);
        return dir / "aircraft.cfg";
    }

    static std::vector<std::string> incomplete() { return lines(g_incompleteSections.lines); }
};

// ---- Section numbers and type code

struct NumberCase {
    std::string name;
    std::vector<std::string> headers;
    bool passes;
    // When empty, the test demands that nothing at all was put on the list of invalid files.
    std::string invalidLine{};  // after "<path> contains "
};

class FltsimNumbersTest : public AircraftCfgTest, public ::testing::WithParamInterface<NumberCase> {};

// The headers follow a [General] section, so the check has to pick them out of other lines. The
// report must match in full, which fixes the number it names and not only the fact that the file
// was refused.
TEST_P(FltsimNumbersTest, SortedNumbersMustCountFromZero) {
    std::vector<std::string> cfg = {"[General]", "atc_model=A320"};
    cfg.insert(cfg.end(), GetParam().headers.begin(), GetParam().headers.end());
    EXPECT_EQ(lf_checkFltsimNumbers(cfg, "x/aircraft.cfg"), GetParam().passes);
    if (GetParam().invalidLine.empty()) {
        EXPECT_THAT(g_invalidCfgFiles.lines, IsEmpty());
    } else {
        EXPECT_THAT(lines(g_invalidCfgFiles.lines),
                    ElementsAre("x/aircraft.cfg contains " + GetParam().invalidLine));
    }
    // A file with wrong numbers still has headers, so it must not be noted as empty as well.
    EXPECT_THAT(g_emptyCfgFiles.lines, IsEmpty());
}

// The numbers are sorted and then compared with their position, and the report names the number
// found, not the one expected. So 0, 2, 1 passes. With 0, 1, 3 position 2 holds 3 and the report
// says .x=3; with 0, 0 position 1 holds 0 and it says .x=0. A header without a readable number has
// a report text of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, FltsimNumbersTest,
    ::testing::Values(
        NumberCase{"AnyOrder", {"[fltsim.0]", "[fltsim.2]", "[fltsim.1]"}, true, ""},
        NumberCase{
            "NotFromZero", {"[fltsim.1]", "[fltsim.2]"}, false, "non-consecutive [fltsim.x] numbers at .x=1"},
        NumberCase{
            "Repeated", {"[fltsim.0]", "[fltsim.0]"}, false, "non-consecutive [fltsim.x] numbers at .x=0"},
        NumberCase{"Gap",
                   {"[fltsim.0]", "[fltsim.1]", "[fltsim.3]"},
                   false,
                   "non-consecutive [fltsim.x] numbers at .x=3"},
        NumberCase{"Damaged",
                   {"[fltsim.0]", "[fltsim.1]", "[fltsim.x]"},
                   false,
                   "a [fltsim.] section without a number"}),
    CaseName());

TEST_F(AircraftCfgTest, ANumberBeyondInt32OnlyLogsAndAFileWithoutHeadersIsNoted) {
    // 2147483648 is one more than the largest 32-bit signed value, 2147483647. The file is
    // refused, but the reason goes to the log and not to the list of invalid files.
    EXPECT_FALSE(lf_checkFltsimNumbers({"[fltsim.0]", "[fltsim.2147483648]"}, "big.cfg"));
    EXPECT_THAT(logWarnings(), ElementsAre("fltsim num [fltsim.2147483648] incorrect"));
    EXPECT_THAT(g_invalidCfgFiles.lines, IsEmpty());
    // A file without any [fltsim.N] header passes the check, so the return value alone does not
    // tell that there is nothing to scan; the list of empty files does.
    EXPECT_TRUE(lf_checkFltsimNumbers({"[General]", "atc_model=A320"}, "none.cfg"));
    EXPECT_THAT(lines(g_emptyCfgFiles.lines), ElementsAre("none.cfg"));
}

// A header of a million digits goes into the log with its first 1,000 characters only.
TEST_F(AircraftCfgTest, AHugeHeaderLineIsCutInTheLog) {
    // The header has 8 + 1,000,000 + 1 = 1,000,009 characters. The log keeps "[fltsim." and 992 of
    // the nines, then three dots to show the cut.
    const std::string header = "[fltsim." + std::string(1'000'000, '9') + "]";
    EXPECT_FALSE(lf_checkFltsimNumbers({header}, "huge.cfg"));
    EXPECT_THAT(logWarnings(), ElementsAre("fltsim num " + header.substr(0, 1000) + "... incorrect"));
}

TEST_F(AircraftCfgTest, TheFirstAtcModelLineAnywhereGivesTheTypeRepairedOrReported) {
    // The first line wins although it stands inside [fltsim.0] and a [General] section with
    // another type follows.
    EXPECT_EQ(lf_modelFromAtcModel("a.cfg", {"[fltsim.0]", "atc_model=A320", "[General]", "atc_model=B744"}),
              "A320");
    // The type found in the file is replaced through the table of fixes, and the change is noted
    // with both codes. An unknown type without a fix, as ZZ99 below, gives an empty result and a
    // report.
    EXPECT_EQ(lf_modelFromAtcModel("b.cfg", {"atc_model=A32N"}), "A320");
    EXPECT_EQ(lf_modelFromAtcModel("c.cfg", {"atc_model=ZZ99"}), "");
    // A key without a value counts as a missing line: it goes to the invalid files and not to the
    // invalid model codes, which is why that list holds ZZ99 alone.
    EXPECT_EQ(lf_modelFromAtcModel("d.cfg", {"atc_model=", "model=x"}), "");
    EXPECT_THAT(lines(g_invalidModelCodes.lines), ElementsAre("ZZ99             in c.cfg"));
    EXPECT_THAT(g_codeFixes.lines, ElementsAre("Model fix: A32N found in b.cfg changed into A320"));
    EXPECT_THAT(lines(g_invalidCfgFiles.lines),
                ElementsAre("Line atc_model= is missing in [General] section of d.cfg"));
}

// ---- One section

struct SectionCase {
    // The fields after the lines default to empty, and an empty livery or report is a real
    // expectation: the test then checks that none was produced. An empty log line is the
    // exception, as it switches its check off.
    std::string name;
    std::string model;               // atc_model of the file
    std::vector<std::string> lines;  // after the header [fltsim.0]
    std::string livery{};            // text() of the one livery, or empty for none
    std::string incomplete{};        // the report line, "<f>" standing for the folder; empty for none
    std::string airlineReport{};     // the invalid airline line, "<p>" standing for the file; empty for none
    std::string logLine{};           // a line the log must hold (warnings with their prefix)
};

class SectionTest : public AircraftCfgTest, public ::testing::WithParamInterface<SectionCase> {};

// Runs the whole task on a file with one section, so a case passes through type look-up, repeated
// keys, file checks, registration and airline together. A case must therefore be right in
// everything but the point it tests, or it fails for another reason.
TEST_P(SectionTest, GivesOneLiveryOrTheReason) {
    const SectionCase& c = GetParam();
    std::vector<std::string> cfg = {"[General]", "atc_model=" + c.model, "", "[fltsim.0]"};
    cfg.insert(cfg.end(), c.lines.begin(), c.lines.end());
    const fs::path path = writeCfg("Aircraft", cfg);
    const std::string folder = (m_dir.path() / "Aircraft").string();
    // Puts the real paths in place of the marks, as the temporary folder is known only when the
    // test runs. Just the first "<f>" and the first "<p>" are replaced, 3 being the length of a
    // mark. Only the separator directly after the inserted path is turned into the native one, so
    // "<f>/texture.2" matches on Windows too.
    const auto fill = [&](std::string line) {
        for (const auto& [mark, value] : {std::pair{"<f>", folder}, std::pair{"<p>", path.string()}}) {
            if (const auto at = line.find(mark); at != std::string::npos) {
                // A name joined to the folder: with the separator of the folder's own paths.
                line.replace(at, 3, value);
                if (line.size() > at + value.size() && line[at + value.size()] == '/') {
                    line[at + value.size()] = test::nativeSeparators("/").front();
                }
            }
        }
        return line;
    };
    // Must be set before the task runs. The NotToUse case carries this title and expects neither a
    // livery nor a report line.
    g_dontUseTitles = {"Not to use"};

    const std::list<LiveryData> liveries = runTask(path);
    if (c.livery.empty()) {
        EXPECT_THAT(texts(liveries), IsEmpty());
    } else {
        EXPECT_THAT(texts(liveries), ElementsAre(c.livery));
    }
    // The reports are compared whole, so an extra line fails the case just as a missing one does.
    // The log is treated more loosely further down, since other lines may stand in it.
    EXPECT_EQ(incomplete(), c.incomplete.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{fill(c.incomplete)});
    EXPECT_EQ(lines(g_invalidAirlineCodes.lines), c.airlineReport.empty()
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{fill(c.airlineReport)});
    if (!c.logLine.empty()) {
        EXPECT_TRUE(logHas(c.logLine)) << c.logLine;
    }
}

// These two keys match the plane.air and texture.1 that writeCfg creates. Without them a case
// would end at a missing file before its own point is reached.
const std::vector<std::string> kFiles = {"sim=plane", "texture=1"};

// The file keys go after the given ones, so the last key of a case is not the last line of its
// section. Cases about trailing lines or missing file keys have to spell out their lines instead.
std::vector<std::string> with(std::vector<std::string> keys) {
    keys.insert(keys.end(), kFiles.begin(), kFiles.end());
    return keys;
}

// The first parking code decides: "DLH,BAW" gives DLH. Four characters ending in X or C lose the
// last one, so DLHX becomes DLH, while DLHA stays whole and is reported. Failing that, the
// registration is looked up, with or without its dash: PHBXA finds the record of PH-BXA and gives
// KLM, but the livery keeps the spelling of the file. A light type then falls back to PVT, an
// airliner is dropped with a reason. An unknown code is reported even when the livery survives.
INSTANTIATE_TEST_SUITE_P(
    Airline, SectionTest,
    ::testing::Values(
        SectionCase{
            "KnownAirlineAndCargo", "A320",
            with({"title=DLH A320", "atc_parking_codes=DLH,BAW", "atc_parking_types=gate_heavy, cargo"}),
            "DLH A320 DLH A320 cargo 3"},
        SectionCase{"FourCharactersEndingInXLoseIt", "A320", with({"title=T", "atc_parking_codes=DLHX"}),
                    "DLH A320 T 3"},
        SectionCase{"FourCharactersEndingInC", "A320", with({"title=T", "atc_parking_codes= BAWC "}),
                    "BAW A320 T 3"},
        SectionCase{"OtherFourCharactersStay", "C172", with({"title=T", "atc_parking_codes=DLHA"}),
                    "PVT C172 T 3", "", "DLHA         in <p> [fltsim.0]"},
        SectionCase{"RfoGivesNothingAndNoReport", "A320", with({"title=T", "atc_parking_codes=RFO"}), ""},
        SectionCase{"EmptyFirstCodeIsReportedAndALaterLineReadAgain", "A320",
                    with({"title=T", "atc_parking_codes=,DLH", "atc_parking_codes=KLM"}), "KLM A320 T 3", "",
                    "             in <p> [fltsim.0]"},
        SectionCase{
            "AirlinerWithoutAirlineOrRegistration", "A320", with({"title=T", "atc_parking_codes=XYZ"}), "",
            "\"<f>\" \"[fltsim.0]\" has no airline and no regcode info", "XYZ          in <p> [fltsim.0]"},
        SectionCase{
            "AirlinerWithAnUnknownRegistration", "B744", with({"title=T", "atc_id=D-XXXX"}), "",
            "\"<f>\" \"[fltsim.0]\" has no airline and its regcode is not in my dbase (very old liv?)"},
        SectionCase{"AirlineFromTheRegistration", "A320", with({"title=T", "atc_id=PHBXA"}),
                    "KLM A320 T PHBXA 3"},
        SectionCase{"LightWithoutAirlineIsPrivate", "C172", with({"title=Cessna N4XY", "atc_id=D-XXXX"}),
                    "PVT C172 Cessna N4XY D-XXXX 3"},
        SectionCase{"PrivateRegistrationFromTheTitle", "C172", with({"title=Cessna N4XY"}),
                    "PVT C172 Cessna N4XY N4XY 3"},
        SectionCase{"GenericLiveriesHaveNoRegistration", "A320",
                    with({"title=T", "atc_parking_codes=ZZZ", "atc_id=PH-BXA"}), "ZZZ A320 T 3"}),
    CaseName());

// A bad registration costs the livery its registration but not its place, because DLH already
// settles the airline. The limit lies between 12 characters, kept, and 13, dropped with a log
// line. Text from a semicolon on is cut, so ";x" leaves nothing. After "A,B", which names two and
// gives none, a later atc_id line is still read; once one has been accepted, a second line is a
// repeat.
INSTANTIATE_TEST_SUITE_P(
    Registration, SectionTest,
    ::testing::Values(
        SectionCase{"One", "A320", with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-BXA"}),
                    "DLH A320 T PH-BXA 3"},
        SectionCase{"CutAtSemicolon", "A320", with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-BXA;old"}),
                    "DLH A320 T PH-BXA 3"},
        SectionCase{"TwoGiveNone", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-BXA, PH-BXB"}), "DLH A320 T 3"},
        SectionCase{"WildCard", "A320", with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-*"}),
                    "DLH A320 T 3", "", "", "===> T PH-* wild cards no longer supported, atc_id skipped "},
        SectionCase{"ThirteenCharacters", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "atc_id=ABCDEFGHIJKLM"}), "DLH A320 T 3", "",
                    "", "regcode: ABCDEFGHIJKLM, has more than 12 chars or contains UTF16 chars in \"T\"?"},
        SectionCase{"TwelveCharacters", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "atc_id=ABCDEFGHIJKL"}),
                    "DLH A320 T ABCDEFGHIJKL 3"},
        SectionCase{"StartsWithSemicolon", "A320", with({"title=T", "atc_parking_codes=DLH", "atc_id=;x"}),
                    "DLH A320 T 3", "", "", "invalid atc_id= ==> in: T"},
        SectionCase{"EmptyItem", "A320", with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-BXA,,X"}),
                    "DLH A320 T 3", "", "", "empty regcode in T PH-BXA,,X"},
        SectionCase{"AgainAfterAFailedOne", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "atc_id=A,B", "atc_id=PH-BXA"}),
                    "DLH A320 T PH-BXA 3"}),
    CaseName());

// A repeated title, parking code, parking type or atc_id rejects the section, whereas sim, texture
// and model quietly take their first value. Letter case matters differently: TITLE counts as a
// repeat of title, but ATC_ID does not count as one of atc_id. A commented-out key counts while
// other lines follow it; blanks and comments at the end of the section are removed first, so the
// same comment does no harm there.
INSTANTIATE_TEST_SUITE_P(
    RepeatedKeys, SectionTest,
    ::testing::Values(
        SectionCase{"Title", "A320", with({"title=T", "atc_parking_codes=DLH", "TITLE=U"}), "",
                    "<f> [fltsim.0] has more than one title key"},
        SectionCase{"ParkingCodesEvenInAComment", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "//atc_parking_codes=BAW", "x=1"}), "",
                    "<f> [fltsim.0] has more than one atc_parking_codes key"},
        SectionCase{
            "TrailingCommentsAndBlanksDoNotCount",
            "A320",
            {"title=T", "atc_parking_codes=DLH", "sim=plane", "texture=1", "", "//atc_parking_codes=BAW", ""},
            "DLH A320 T 3"},
        SectionCase{
            "ParkingTypes", "A320",
            with({"title=T", "atc_parking_codes=DLH", "atc_parking_types=GATE", "atc_parking_types=RAMP"}),
            "", "<f> [fltsim.0] has more than one atc_parking_types key"},
        SectionCase{"AtcId", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-BXA", "atc_id=PH-BXB"}), "",
                    "<f>, [fltsim.0], has more than one atc_id key"},
        SectionCase{"UpperCaseAtcIdIsNoRepeat", "A320",
                    with({"title=T", "atc_parking_codes=DLH", "atc_id=PH-BXA", "ATC_ID=PH-BXB"}),
                    "DLH A320 T PH-BXA 3"},
        SectionCase{"FileKeysTakeTheFirst",
                    "A320",
                    {"title=T", "atc_parking_codes=DLH", "sim=plane", "sim=other", "texture=1", "texture=2",
                     "model=.", "model=x"},
                    "DLH A320 T 3"}),
    CaseName());

// A missing key is taken as an empty name, which leads to "texture." and ".air" in the reports.
// The first missing item ends the section, so a case with both model and texture gone reports the
// model alone. File names match in any letter case, also where the file system itself tells them
// apart: sim=PLANE finds plane.air.
INSTANTIATE_TEST_SUITE_P(
    Files, SectionTest,
    ::testing::Values(SectionCase{"MissingTextureFolder",
                                  "A320",
                                  {"title=T", "atc_parking_codes=DLH", "sim=plane", "texture=2"},
                                  "",
                                  "<f>/texture.2 [fltsim.0] does not exist"},
                      SectionCase{"NoTextureKeyIsTheFolderTexture",
                                  "A320",
                                  {"title=T", "atc_parking_codes=DLH", "sim=plane"},
                                  "",
                                  "<f>/texture. [fltsim.0] does not exist"},
                      SectionCase{"NoSimKeyIsAFileNamedAir",
                                  "A320",
                                  {"title=T", "atc_parking_codes=DLH", "texture=1"},
                                  "",
                                  "<f>/.air [fltsim.0] does not exist"},
                      SectionCase{"MissingModelFolderIsCheckedFirst",
                                  "A320",
                                  {"title=T", "atc_parking_codes=DLH", "model=gone", "texture=gone"},
                                  "",
                                  "<f>/model.gone [fltsim.0] does not exist"},
                      SectionCase{"NamesInAnyLetterCase",
                                  "A320",
                                  {"title=T", "atc_parking_codes=DLH", "sim=PLANE", "texture=1", "model=."},
                                  "DLH A320 T 3"},
                      SectionCase{"MissesTitle", "A320", with({"atc_parking_codes=DLH"}), "",
                                  "<f> [fltsim.0] misses title"},
                      SectionCase{"NotToUse", "A320", with({"title=Not to use", "atc_parking_codes=DLH"}),
                                  ""}),
    CaseName());

// The titles already taken are shared by the tasks of a scan. The second file loses its livery
// although its folder and its airline differ, and the report names the folder that came later.
TEST_F(AircraftCfgTest, ATitleGivesOneLiveryPerScan) {
    const fs::path first = writeCfg("One", {"[General]", "atc_model=A320", "[fltsim.0]", "title=Shared",
                                            "sim=plane", "texture=1", "atc_parking_codes=DLH"});
    const fs::path second = writeCfg("Two", {"[General]", "atc_model=A320", "[fltsim.0]", "title=Shared",
                                             "sim=plane", "texture=1", "atc_parking_codes=BAW"});
    EXPECT_THAT(texts(runTask(first)), ElementsAre("DLH A320 Shared 3"));
    EXPECT_THAT(texts(runTask(second)), IsEmpty());
    EXPECT_THAT(incomplete(),
                ElementsAre((m_dir.path() / "Two").string() + " [fltsim.0] title \"Shared\" already exists"));
}

// Closing lines, ignored lines and the order of a file's liveries.
TEST_F(AircraftCfgTest, CutsTheFileIntoSectionsAndOrdersItsLiveries) {
    // Section 0 survives the bracket in its description, because that stands far into the line,
    // and ends at the indented [General]. Section 3 ends at "[fltsim]", so its three last keys are
    // lost. Its report names the texture folder and not the .air file or the airline, which shows
    // that the texture is checked before both.
    const fs::path path = writeCfg("Cut", {
                                              "title=before any header",
                                              "[fltsim.0]",
                                              "title=KLM first in the file",
                                              "description=a long text [with a bracket]",
                                              "atc_parking_codes=KLM",
                                              "sim=plane",
                                              "texture=1",
                                              "  [General]",
                                              "title=ignored after a closing line",
                                              "atc_model=A320",
                                              "[fltsim.1]",
                                              "title=DLH second",
                                              "sim=plane",
                                              "texture=1",
                                              "atc_parking_codes=DLH",
                                              "[fltsim.2]",
                                              "title=DLH third",
                                              "sim=plane",
                                              "texture=1",
                                              "atc_parking_codes=DLH",
                                              "atc_id=PH-BXA",
                                              "[fltsim.3]",
                                              "title=BAW last",
                                              "[fltsim]",
                                              "sim=plane",
                                              "texture=1",
                                              "atc_parking_codes=BAW",
                                          });
    // The liveries come back sorted: both DLH ones stand before the KLM one, though KLM is first
    // in the file. The titles outside a section appear in no result, while atc_model is found
    // there.
    EXPECT_THAT(texts(runTask(path)), ElementsAre("DLH A320 DLH second 3", "DLH A320 DLH third PH-BXA 3",
                                                  "KLM A320 KLM first in the file 3"));
    EXPECT_THAT(incomplete(), ElementsAre((m_dir.path() / "Cut").string() +
                                          test::nativeSeparators("/texture. [fltsim.3] does not exist")));
}

// A line whose first "[" stands among its first six characters closes the section: its parking code line
// is then lost and the airliner has no airline.
TEST_F(AircraftCfgTest, ABracketAtIndexFiveClosesTheSectionAndAtSixItStays) {
    for (const auto& [line, livery] : {std::pair<std::string, bool>{"12345[", false}, {"123456[", true}}) {
        // Both rounds use the title T. The list of titles taken has to be emptied between them, or
        // the second round could be refused for a title that already exists.
        lf_releaseScanLists();
        const fs::path path = writeCfg("Bracket", {"[General]", "atc_model=A320", "[fltsim.0]", "title=T",
                                                   "sim=plane", "texture=1", line, "atc_parking_codes=DLH"});
        EXPECT_EQ(texts(runTask(path)),
                  livery ? std::vector<std::string>{"DLH A320 T 3"} : std::vector<std::string>{})
            << line;
    }
}

// One file written in six encodings and line ends: the same liveries, also with letters beyond ASCII.
TEST_F(AircraftCfgTest, EveryEncodingGivesTheSameLiveries) {
    // The titles hold UTF-8 bytes of two and three per letter or sign. A hex escape runs on while
    // hex digits follow; here a "t" or a blank ends each one, so a new title must not put a digit
    // or a letter from a to f straight after an escape.
    const std::vector<Fltsim> sections = {
        {.title = "Lufthansa \xC3\x89t\xC3\xA9 A320", .parkingCodes = "DLH", .atcId = "PH-BXA"},
        {.title = "British Airways \xE2\x80\x93 A320", .parkingCodes = "BAW", .parkingTypes = "CARGO"},
    };
    const std::vector<std::pair<TextForm, LineEnd>> forms = {
        {TextForm::utf8, LineEnd::lf},      {TextForm::utf8, LineEnd::crlf},
        {TextForm::utf8Mark, LineEnd::lf},  {TextForm::utf8Mark, LineEnd::crlf},
        {TextForm::utf16Le, LineEnd::crlf}, {TextForm::utf16Be, LineEnd::lf}};
    std::vector<std::vector<std::string>> results;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const fs::path folder = m_dir.path() / ("Form" + std::to_string(i));
        writeAircraft(folder, "A320", sections, forms[i].first, forms[i].second);
        // Each form carries the same two titles, so without this the forms after the first would
        // give no livery.
        lf_releaseScanLists();
        results.push_back(texts(runTask(folder / "aircraft.cfg")));
    }
    // Stops here if the first form gave nothing. Otherwise six empty results would be equal to
    // each other and the comparison below would pass.
    ASSERT_EQ(results.front().size(), 2U);
    // BAW comes first although it is second in the file, and CARGO in capitals sets the cargo
    // mark. The title must come out in UTF-8 whatever the encoding of the file.
    EXPECT_EQ(results.front()[0], "BAW A320 British Airways \xE2\x80\x93 A320 cargo 3");
    for (const auto& result : results) {
        EXPECT_EQ(result, results.front());
    }
}

TEST_F(AircraftCfgTest, UnreadableTextGivesNothing) {
    const fs::path folder = m_dir.path() / "Odd";
    writeSectionFiles(folder, {});
    std::string odd = encodedText(aircraftCfgLines("A320", {{.title = "T", .parkingCodes = "DLH"}}),
                                  TextForm::utf16Le, LineEnd::crlf);
    // One extra byte makes the length odd, so the text no longer divides into 16-bit units. The
    // string itself stays even and is used again for the next file.
    put(folder / "odd.cfg", odd + "x");
    // A lone high surrogate in the middle of the title line.
    odd.insert(odd.find(std::string("T\0", 2)), std::string("\x00\xD8", 2));
    // The inserted bytes 00 D8 are the little-endian unit 0xD800, which needs a low surrogate
    // after it but is followed by T. The lengths of 2 given above are needed because a string
    // built from a plain pointer would stop at the zero byte.
    put(folder / "surrogate.cfg", odd);
    // The folder has its model, texture and .air files, so the text alone can be what keeps the
    // livery out. A file that does not exist ends the same way, without an exception.
    EXPECT_THAT(texts(runTask(folder / "odd.cfg")), IsEmpty());
    EXPECT_THAT(texts(runTask(folder / "surrogate.cfg")), IsEmpty());
    EXPECT_THAT(texts(runTask(folder / "missing.cfg")), IsEmpty());
    EXPECT_FALSE(statusText().empty());
}

// A file far larger than any aircraft.cfg is not read at all: it would cost every worker its size many times.
TEST_F(AircraftCfgTest, AFileAbove16MiBIsSkippedWithALine) {
    // The content is a complete section that would give a livery, so an empty result can only come
    // from the size.
    const fs::path path = writeCfg("Huge", {"[General]", "atc_model=A320", "[fltsim.0]", "title=T",
                                            "sim=plane", "texture=1", "atc_parking_codes=DLH"});
    // 16 x 1024 x 1024 is 16,777,216 bytes; the one byte more puts the file just over the limit
    // and gives the 16777217 of the log line.
    fs::resize_file(path, 16U * 1024U * 1024U + 1U);  // sparse: no disk taken
    EXPECT_THAT(texts(runTask(path)), IsEmpty());
    EXPECT_TRUE(logHas(path.string() + " skipped: larger than 16 MiB (16777217 bytes)"));
}

// A file-system error inside one section ends the file: nothing of it survives, the count still goes down.
TEST_F(AircraftCfgTest, AnExceptionEndsTheWholeFile) {
    VLMR_REQUIRE_SYMLINKS();
    const fs::path folder = m_dir.path() / "Failing";
    fs::create_directories(folder);
    // The link points to itself. Looking up something below it fails with an error of the file
    // system instead of a plain "not found", and that is what makes the check throw. The folder
    // has to exist before the link can be made, hence its creation ahead of writeCfg.
    fs::create_symlink("loop", folder / "loop");
    const fs::path path =
        writeCfg("Failing", {"[General]", "atc_model=A320", "[fltsim.0]", "title=Good", "sim=plane",
                             "texture=1", "atc_parking_codes=DLH", "[fltsim.1]", "title=Bad", "sim=loop\\x",
                             "texture=1", "atc_parking_codes=DLH"});
    g_runningWorkers.fetch_add(1);
    // The section titled Good has been read by then, but the exception leaves no list to return,
    // so its livery is lost with the rest of the file.
    EXPECT_THROW(static_cast<void>(lf_searchLiveriesinFile(1, path)), fs::filesystem_error);
    // Anything that waits for the counter to reach zero would wait for ever if the exception path
    // did not lower it.
    EXPECT_EQ(g_runningWorkers.load(), 0);
    const std::vector<std::string> log = logLines();
    // Compares the beginnings only, since the rest of each line is the text of the system error.
    // One line from the section and one from the file show that the exception is logged at the
    // inner level and passed on to the outer one.
    const auto starts = [&log](const std::string& prefix) {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_EQ(starts("exception in lf_procesFltSimSection: "), 1);
    EXPECT_EQ(starts("exception in lf_searchLiveriesinFile " + path.string() + ": "), 1);
}

}  // namespace
}  // namespace orv::test
