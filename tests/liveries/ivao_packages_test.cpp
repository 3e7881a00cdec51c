// The scan task of IVAO model-matching packages: the type from the folder, the airline from the title.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/aircraft_cfg.h"
#include "scan_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The cases lean on these lines: the fix turns B73X into B738, and the two registrations supply
// DLH and KLM where a title names no airline.
constexpr const char* kDbase = R"(
type A320 large 35.8
type B738 large 35.8
type B744 heavy 64.4
type T154 large 37.5
type GLID light 15.0
airline DLH BAW KLM ZZZ PVT
fix B73X B738
reg D-ABKA DLH B738
reg PH-BXA KLM B738
)";

class IvaoTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        readFrom(std::string(kDbase) + kOtherCategories);
    }

    // Counts a worker in before the call, because the task counts itself out when it ends. The
    // folder index 2 passed here comes back in the records.
    static std::list<LiveryData> runTask(const fs::path& path) {
        g_runningWorkers.fetch_add(1);
        return lf_searchIvaoLiveriesInFile(2, path);
    }
};

// An empty model means that the path gives no known type.
struct FolderCase {
    std::string name;
    std::string path;
    std::string model;
    std::string invalidCode;  // the code reported in g_invalidModelCodes; empty for none
};

class IvaoFolderTest : public IvaoTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(IvaoFolderTest, TakesTheTypeFromTheFolderName) {
    EXPECT_EQ(lf_modelFromIvaoFolder(GetParam().path), GetParam().model);
    if (GetParam().invalidCode.empty()) {
        EXPECT_THAT(g_invalidModelCodes.lines, IsEmpty());
    } else {
        // The code is padded to 16 columns. Two blanks as the code mean that none could be taken
        // from the path, unlike B738W, which was read but is not a known type.
        EXPECT_THAT(lines(g_invalidModelCodes.lines),
                    ElementsAre(fmt::format("{:16} in {}", GetParam().invalidCode, GetParam().path)));
    }
}

// A trailing lower-case w is dropped, so B738w gives B738, while B738W is refused whole instead of
// being cut to B738. T154B2, GLID_KA8 and B744F do fall back to their first four characters. The
// rest fix the shape of the path: a folder above IVAO_MTL, then IVAO_ and the code, then
// aircraft.cfg directly inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, IvaoFolderTest,
    ::testing::Values(FolderCase{"LowerWDropped", "/ai/IVAO_MTL/IVAO_B738w/aircraft.cfg", "B738", ""},
                      FolderCase{"UpperWStays", "/ai/IVAO_MTL/IVAO_B738W/aircraft.cfg", "", "B738W"},
                      FolderCase{"CutToFour", "/ai/IVAO_MTL/IVAO_T154B2/aircraft.cfg", "T154", ""},
                      FolderCase{"GliderCutToFour", "/ai/IVAO_MTL/IVAO_GLID_KA8/aircraft.cfg", "GLID", ""},
                      FolderCase{"FreighterCutToFour", "/ai/IVAO_MTL/IVAO_B744F/aircraft.cfg", "B744", ""},
                      FolderCase{"Backslashes", "D:\\ai\\IVAO_MTL\\IVAO_A320\\aircraft.cfg", "A320", ""},
                      FolderCase{"NamesInAnyCase", "/ai/ivao_mtl/Ivao_A320/AIRCRAFT.CFG", "A320", ""},
                      FolderCase{"Fixed", "/ai/IVAO_MTL/IVAO_B73X/aircraft.cfg", "B738", ""},
                      FolderCase{"SimCfg", "/ai/IVAO_MTL/IVAO_A320/sim.cfg", "", "  "},
                      FolderCase{"CslFolder", "/ai/ivao_x-csl/A320/aircraft.cfg", "", "  "},
                      FolderCase{"NotAWordCode", "/ai/IVAO_MTL/IVAO_A3-0/aircraft.cfg", "", "  "},
                      FolderCase{"NothingBefore", "/IVAO_MTL/IVAO_A320/aircraft.cfg", "", "  "},
                      FolderCase{"DeeperBelowTheCode", "/ai/IVAO_MTL/IVAO_A320/x/aircraft.cfg", "", "  "}),
    CaseName());

// The code must open the title, in either case, and blanks or tabs after it are skipped. The next
// three characters must be letters, digits or underscores and are returned as written, so "dlh"
// stays lower case. In "B738 D-A" the hyphen falls within those three and there is no result.
TEST(IvaoTitle, TheThreeWordCharactersAfterTheCode) {
    EXPECT_EQ(lf_ivaoTitleAirline("B738DLH IVAO", "B738"), "DLH");
    EXPECT_EQ(lf_ivaoTitleAirline("b738 \t dlh", "B738"), "dlh");
    EXPECT_EQ(lf_ivaoTitleAirline("B738_XX", "B738"), "_XX");
    EXPECT_EQ(lf_ivaoTitleAirline("B738 D-A", "B738"), std::nullopt);
    EXPECT_EQ(lf_ivaoTitleAirline("B73", "B738"), std::nullopt);
    EXPECT_EQ(lf_ivaoTitleAirline("Boeing B738DLH", "B738"), std::nullopt);
    // The code is plain text, never a pattern.
    EXPECT_EQ(lf_ivaoTitleAirline("B738DLH", "B7.8"), std::nullopt);
    EXPECT_EQ(lf_ivaoTitleAirline("B7.8DLH", "B7.8"), "DLH");
}

// The title is asked first and the registration second. "Boeing 737 IVAO" does not begin with
// B738, so D-ABKA supplies DLH; an unknown or absent registration then drops the section.
TEST_F(IvaoTest, EachSectionGivesTheAirlineOfItsTitleOrOfItsRegistration) {
    const fs::path folder = m_dir.path() / "IVAO_MTL" / "IVAO_B738w";
    // B738 in the records comes from this folder's name, with its w dropped. In the "closed"
    // section the line starting with description contains brackets, and the atc_id after it is no
    // longer read, so that record has no registration.
    writeAircraft(folder, "",
                  {
                      {.title = "B738DLH IVAO"},
                      {.title = "B738 KLM IVAO", .atcId = "PH-BXA;x"},
                      {.title = "Boeing 737 IVAO", .atcId = "D-ABKA"},
                      {.title = "Boeing 737 other", .atcId = "D-XXXX"},
                      {.title = "Boeing 737 none"},
                      {.title = "B738_XX IVAO", .atcId = "D-ABKA"},
                      {.title = "B738ZZZ generic", .atcId = "PH-BXA"},
                      {.title = "B738BAW cargo", .parkingCodes = "DLH", .parkingTypes = "CARGO"},
                      {.title = "B738KLM closed", .extraLines = {"description=see [notes]", "atc_id=PH-BXA"}},
                      {.title = "B738KLM long", .atcId = "ABCDEFGHIJKLM"},
                      {.title = "B738DLH IVAO", .texture = "2"},
                      {.title = "B738DLH no files", .texture = "gone", .sim = "gone", .makeFiles = false},
                  });
    // One string per record, so that a single matcher checks the fields together. An empty
    // registration leaves two blanks before the folder index. The word cargo in the BAW line
    // belongs to its title: the flag is not set although the section has CARGO parking, and its
    // parking code DLH does not replace BAW.
    std::vector<std::string> got;
    for (const LiveryData& d : runTask(folder / "aircraft.cfg")) {
        got.push_back(d.airl + " " + d.type + " " + d.title + " " + d.atcid + (d.cargo ? " cargo" : "") +
                      " " + std::to_string(d.folderIndex));
    }
    EXPECT_THAT(got, ElementsAre("DLH B738 B738DLH IVAO  2", "KLM B738 B738 KLM IVAO PH-BXA;x 2",
                                 "DLH B738 Boeing 737 IVAO D-ABKA 2", "ZZZ B738 B738ZZZ generic  2",
                                 "BAW B738 B738BAW cargo  2", "KLM B738 B738KLM closed  2",
                                 "KLM B738 B738KLM long  2"));
    const std::string f = folder.string();
    // Section numbers count from zero, so fltsim.3 is the fourth entry above. A repeated title is
    // reported and its second section dropped, even with another texture.
    EXPECT_THAT(
        lines(g_incompleteSections.lines),
        ElementsAre(
            f + " [fltsim.3] misses airlinecode in title: Boeing 737 other, and regcode unknownD-XXXX",
            f + " [fltsim.4] misses airlinecode in title: Boeing 737 none, and no regcode",
            f + " [fltsim.10] title already exists: B738DLH IVAO",
            f + test::nativeSeparators("/gone.air [fltsim.11] does not exist")));
    // An unknown code in the title ends the matter: D-ABKA would give DLH, but the registration is
    // not used to replace _XX.
    EXPECT_THAT(lines(g_invalidAirlineCodes.lines),
                ElementsAre("_XX          in " + (folder / "aircraft.cfg").string() + " [fltsim.5]"));
    // A registration of 13 characters is logged and left empty, while the record itself is kept
    // with KLM from its title.
    EXPECT_TRUE(logHas("regcode: 13, has more than 12 chars in title: B738KLM long"));
}

// The link points to itself, so looking up a file below it throws. The ordinary reader logs such
// an exception itself before passing it on; this task leaves the logging to its caller.
TEST_F(IvaoTest, AnExceptionPassesWithoutALogLine) {
    VLMR_REQUIRE_SYMLINKS();
    const fs::path folder = m_dir.path() / "IVAO_MTL" / "IVAO_A320";
    fs::create_directories(folder);
    fs::create_symlink("loop", folder / "loop");
    writeAircraft(folder, "", {{.title = "A320DLH", .sim = "loop\\x", .makeFiles = false}});
    writeSectionFiles(folder, {.sim = ""});
    g_runningWorkers.fetch_add(1);
    EXPECT_THROW(static_cast<void>(lf_searchIvaoLiveriesInFile(1, folder / "aircraft.cfg")),
                 fs::filesystem_error);
    // The count must also come down when the task leaves by an exception, or a task that has ended
    // would go on counting as running.
    EXPECT_EQ(g_runningWorkers.load(), 0);
    for (const std::string& line : logLines()) {
        EXPECT_FALSE(line.starts_with("exception in")) << line;
    }
}

// Neither folder nor file is made here. The task returns an empty list and one warning instead of
// throwing, and the warning speaks of the character set because none could be found.
TEST_F(IvaoTest, AFileThatCannotBeOpenedIsNamed) {
    const fs::path path = m_dir.path() / "IVAO_MTL" / "IVAO_A320" / "aircraft.cfg";
    EXPECT_THAT(runTask(path), IsEmpty());
    EXPECT_THAT(logWarnings(), ElementsAre("no character set found for " + path.string()));
}

}  // namespace
}  // namespace orv::test
