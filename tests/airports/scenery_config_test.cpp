// The folders of the automatic airports scan from the simulator's scenery.cfg and scenery_add-ons.xml, and
// the tests that keep the stock scenery out.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/scenery_config.h"
#include "airports_fixture.h"
#include "core/installation.h"
#include "core/settings.h"
#include "core/sim_config_lines.h"
#include "core/text_file.h"
#include "core/windows_paths.h"
#include "platform/system/utf8_path.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lays out a small Windows-like drive in the test's folder, with the installation and ProgramData
// side by side, so that the readers find their configuration files without a real simulator.
class SceneryConfig : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        // The skip returns from SetUp at once and the test body does not run, but TearDown still
        // does. It therefore only resets globals and relies on nothing set up below.
        if (platform::windowsFileSystem()) {
            GTEST_SKIP()
                << "the simulator's C:\\ProgramData is the test's folder only through the drive map of Linux";
        }
        // The 5 at the end of the folder name matters: the program derives the configuration
        // folder "Prepar3D v5" from it.
        m_install = (m_dir.path() / "P3D v5").string();
        SIM_INSTALL_PATH.set(m_install);
        g_stockSceneryPath = fs::path(m_install) / "Scenery";
        // Drive C is the folder above the installation while the drive map names no folder for it.
        gf_setDriveMapPathForTests(m_dir.path() / "drives.txt");
        // Has to match the folder the program works out from the installation's name, or each test
        // would see its files as missing.
        m_config = m_dir.path() / "ProgramData" / "Lockheed Martin" / "Prepar3D v5";
        fs::create_directories(m_config);
    }
    void TearDown() override {
        gf_setDriveMapPathForTests(std::nullopt);
        g_stockSceneryPath.clear();
        AirportsTest::TearDown();
    }

    // Lines end in CR LF as on Windows. The expected folders carry no CR, so the readers have to
    // strip it.
    void writeConfig(const std::string& name, const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        writeFile(m_config / name, text);
    }

    // Starts from an empty list because the reader appends to what it is given.
    static std::vector<std::string> sceneryCfgFolders() {
        std::vector<std::string> folders;
        lf_readSceneryCfg(folders);
        return folders;
    }

    // Joins with the separator of the platform but leaves backslashes inside the relative part
    // alone, which is also how the program's result is expected to look.
    [[nodiscard]] std::string installed(const std::string& relative) const {
        return (fs::path(m_install) / relative).string();
    }

    std::string m_install;
    fs::path m_config;
};

struct ActiveCase {
    std::string name;
    std::string line;
    bool active;
};
void PrintTo(const ActiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ActiveLines : public ::testing::TestWithParam<ActiveCase> {};

// The function only ever raises the flag, so one flag can be passed through several lines without
// a later one undoing an earlier hit.
TEST_P(ActiveLines, NeedAnActiveAndATrueWordAndNeverClearTheFlag) {
    bool active = false;
    gf_isActiveLine(active, GetParam().line);
    EXPECT_EQ(active, GetParam().active);
    bool alreadySet = true;
    gf_isActiveLine(alreadySet, GetParam().line);
    EXPECT_TRUE(alreadySet);
}

// The words are found anywhere in the line and in either order, which is why "Inactive=True"
// counts as active. Only the spellings in lower case, in capitals and with a leading capital are
// shown to match; "aCtive=tRue" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveLines,
    ::testing::Values(ActiveCase{"Mixed", "Active=True", true}, ActiveCase{"Capitals", "ACTIVE=TRUE", true},
                      ActiveCase{"Lower", "active=true", true}, ActiveCase{"False", "Active=FALSE", false},
                      ActiveCase{"InactiveHoldsActive", "Inactive=True", true},
                      ActiveCase{"OtherCase", "aCtive=tRue", false}, ActiveCase{"NoTrue", "Active=", false},
                      ActiveCase{"AnyOrder", "True=active", true}),
    CaseName{});

// The install folder is known only once the test runs, so the cases mark it with a sign that the
// test body replaces.
struct CfgCase {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> folders;  // "@" stands for the install folder joined with the rest
};
void PrintTo(const CfgCase& c, std::ostream* os) {
    *os << c.name;
}

class SceneryCfgBlocks : public SceneryConfig, public ::testing::WithParamInterface<CfgCase> {};

TEST_P(SceneryCfgBlocks, GiveTheLocalPathsOfActiveAreas) {
    writeConfig("scenery.cfg", GetParam().lines);
    std::vector<std::string> expected;
    for (const std::string& folder : GetParam().folders) {
        // "@Addon Scenery\Foo" loses its sign and is joined to the install folder, while a folder
        // with a drive letter is compared unchanged.
        expected.push_back(folder.starts_with("@") ? installed(folder.substr(1)) : folder);
    }
    EXPECT_EQ(sceneryCfgFolders(), expected);
    EXPECT_TRUE(logHas(fmt::format("{} scenery add-on paths found", expected.size())));
}

// A block needs its folder and an active line together. "Bay Area" contains the word Area and so
// opens a new block: D:\A is lost with the old one, and Active=TRUE then finds no folder. Likewise
// "Active=yes" followed by "Enabled=True" is not enough, since both words have to stand in one
// line. D:\Layer1 is dropped although active, but a Required line does not keep D:\B out. A
// repeated folder is kept twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneryCfgBlocks,
    ::testing::Values(
        CfgCase{
            "StockRegion", {"[Area.001]", "Title=Some Scenery", "Local=Scenery\\0106", "Active=TRUE"}, {}},
        CfgCase{"StockRegionOnADrive", {"[Area.001]", "Local=D:\\Scenery\\0106", "Active=TRUE"}, {}},
        CfgCase{"RelativeBelowTheInstallFolder",
                {"[Area.001]", "Local=Addon Scenery\\Foo", "Active=True"},
                {"@Addon Scenery\\Foo"}},
        CfgCase{"DriveAsItStands", {"[Area.001]", "Local=D:\\Foo", "Active=True"}, {"D:\\Foo"}},
        CfgCase{"Trimmed", {"[Area.001]", "  Local =  D:\\Foo \t", "Active=True"}, {"D:\\Foo"}},
        CfgCase{"ActiveFalse", {"[Area.001]", "Local=D:\\Foo", "Active=FALSE"}, {}},
        CfgCase{"InactiveTrue", {"[Area.001]", "Local=D:\\Foo", "Inactive=True"}, {"D:\\Foo"}},
        CfgCase{"ActiveAndTrueOnTwoLines", {"[Area.001]", "Local=D:\\Foo", "Active=yes", "Enabled=True"}, {}},
        CfgCase{"AreaInATitleStartsANewBlock",
                {"[Area.001]", "Local=D:\\A", "Title=Bay Area", "Active=TRUE"},
                {}},
        CfgCase{"LinesBeforeTheFirstAreaIgnored",
                {"Local=D:\\X", "Active=TRUE", "[Area.002]", "Local=D:\\Y", "Active=TRUE"},
                {"D:\\Y"}},
        CfgCase{"DroppedWords",
                {"[Area.001]", "Local=D:\\Layer1", "Active=TRUE", "[Area.002]", "Required=TRUE",
                 "Local=D:\\B", "Active=TRUE"},
                {"D:\\B"}},
        CfgCase{"InsideTheStockFolder", {"[Area.001]", "Local=Scenery\\Airports", "Active=TRUE"}, {}},
        CfgCase{"NoEquals", {"[Area.001]", "Local D:\\Foo", "Active=TRUE"}, {}},
        CfgCase{"SameFolderTwice",
                {"[Area.001]", "Local=D:\\Foo", "Active=TRUE", "[Area.002]", "Local=D:\\Foo", "Active=TRUE"},
                {"D:\\Foo", "D:\\Foo"}}),
    CaseName{});

// UTF-16 of either byte order with its mark, or UTF-8 with its mark.
std::string lf_encoded(const std::string& utf8, int encoding) {
    // The text is UTF-8 already, so only the mark is put in front.
    if (encoding == kEncodingUtf8Mark) {
        return "\xEF\xBB\xBF" + utf8;
    }
    std::string bytes = encoding == kEncodingUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
    // ü is the unit 00FC, written as FC 00 in little endian and as 00 FC in big endian.
    for (const char16_t unit : gf_utf8ToUtf16(utf8)) {
        const auto low = static_cast<char>(unit & 0xFFU);
        const auto high = static_cast<char>(unit >> 8U);
        // The braces build a string of exactly two characters, so the zero byte of each ASCII
        // letter is kept instead of ending the text.
        bytes += encoding == kEncodingUtf16Le ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

class SceneryCfgEncodings : public SceneryConfig, public ::testing::WithParamInterface<int> {};

TEST_P(SceneryCfgEncodings, AreReadAsUtf8) {
    // The ü makes the test meaningful: a reader that merely dropped zero bytes would pass with
    // plain ASCII but fail here.
    writeFile(m_config / "scenery.cfg",
              lf_encoded("[Area.001]\r\nLocal=D:\\Szenerie Z\xC3\xBCrich\r\nActive=TRUE\r\n", GetParam()));
    // The mark must be gone as well, or the first line would not be recognised as the start of an
    // area.
    EXPECT_THAT(sceneryCfgFolders(), ElementsAre("D:\\Szenerie Z\xC3\xBCrich"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, SceneryCfgEncodings,
                         ::testing::Values(kEncodingUtf8Mark, kEncodingUtf16Le, kEncodingUtf16Be),
                         [](const ::testing::TestParamInfo<int>& encoding) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each has to be unique.
                             return std::string(encoding.param == kEncodingUtf8Mark  ? "Utf8Mark"
                                                : encoding.param == kEncodingUtf16Le ? "Utf16Le"
                                                                                     : "Utf16Be");
                         });

// The file is searched line by line for a Path pair and not treated as XML. The entry marked
// active="false" still counts, blanks are kept, only the first pair of a line is used (G:\Z is
// missed), and an unclosed or empty Path gives nothing.
TEST_F(SceneryConfig, AddonsXmlGivesEveryPathAsItStands) {
    writeConfig("scenery_add-ons.xml", {"<?xml version=\"1.0\"?>", "<SceneryAddons>",
                                        "  <Entry active=\"false\">", "    <Path>E:\\Scenery\\X</Path>",
                                        "  </Entry>", "  <Path>  F:\\Y  </Path><Path>G:\\Z</Path>",
                                        "  <Path>H:\\open", "  <Path></Path>", "</SceneryAddons>"});
    // The entry already in the list shows that the reader appends. It is left out of the logged
    // count of 2.
    std::vector<std::string> folders = {"kept"};
    lf_readSceneryAddonsXml(folders);
    EXPECT_THAT(folders, ElementsAre("kept", "E:\\Scenery\\X", "  F:\\Y  "));
    EXPECT_TRUE(logHas("found path:E:\\Scenery\\X"));
    EXPECT_TRUE(logHas("2 scenery add-on paths found"));
}

// A missing file is not an error for either reader: it is named in the log and the list stays as
// it was.
TEST_F(SceneryConfig, MissingFilesGiveNoFolder) {
    fs::remove_all(m_config);
    std::vector<std::string> folders;
    lf_readSceneryCfg(folders);
    lf_readSceneryAddonsXml(folders);
    EXPECT_THAT(folders, IsEmpty());
    EXPECT_TRUE(logHas((m_config / "scenery.cfg").string() + " not found!"));
    EXPECT_TRUE(logHas((m_config / "scenery_add-ons.xml").string() + " not found!"));
    EXPECT_TRUE(
        logHas(fmt::format("Reading: {} for airport add-ons ...", (m_config / "scenery.cfg").string())));
    EXPECT_TRUE(logHas("0 scenery add-on paths found"));
}

// Neither reader looks for duplicates, within a file or across the two, so whoever uses the list
// has to cope with them.
TEST_F(SceneryConfig, FolderNamedInBothFilesComesTwice) {
    writeConfig("scenery.cfg", {"[Area.001]", "Local=D:\\Foo", "Active=TRUE"});
    writeConfig("scenery_add-ons.xml", {"<Path>D:\\Foo</Path>"});
    std::vector<std::string> folders;
    lf_readSceneryCfg(folders);
    lf_readSceneryAddonsXml(folders);
    EXPECT_THAT(folders, ElementsAre("D:\\Foo", "D:\\Foo"));
    EXPECT_TRUE(logHas("      found:D:\\Foo"));
}

TEST_F(SceneryConfig, ConfigurationFilesAreFoundAsWindowsFindsThem) {
    // No such file exists yet. The path is returned all the same, spelled as asked, which lets the
    // readers name it when they log that it was not found.
    EXPECT_EQ(lf_sceneryConfigFile("scenery.cfg"), m_config / "scenery.cfg");
    // Whatever the letter case of the file's name.
    writeFile(m_config / "SCENERY.CFG", "x");
    // Once a file with the same letters exists, its real spelling is returned, as a file system
    // that heeds letter case needs it.
    EXPECT_EQ(lf_sceneryConfigFile("scenery.cfg"), m_config / "SCENERY.CFG");
    // On the drive the drive map names for C, in the folder of the installation's major version.
    writeFile(m_dir.path() / "drives.txt", "C=" + (m_dir.path() / "c").string() + "\n");
    // The capital V of the folder name is accepted, yet the result has "v6" in lower case. The
    // file is not there, so this too is the path as worked out, now below the folder mapped to C.
    SIM_INSTALL_PATH.set("/sim/Prepar3D V6");
    EXPECT_EQ(lf_sceneryConfigFile("scenery_add-ons.xml"),
              m_dir.path() /
                  test::nativeSeparators("c/ProgramData/Lockheed Martin/Prepar3D v6/scenery_add-ons.xml"));
}

TEST_F(SceneryConfig, StockSceneryTests) {
    // This check looks at names in the whole Local line and needs no installation. The next one
    // compares locations, so "Scenery\world" passes here while the World folder inside the stock
    // scenery is caught there.
    EXPECT_TRUE(lf_isStockSceneryFolder("Local=Scenery\\Global"));
    EXPECT_TRUE(lf_isStockSceneryFolder("Local=D:\\x\\Bathymetry"));
    EXPECT_FALSE(lf_isStockSceneryFolder("Local=Scenery\\world"));
    EXPECT_TRUE(lf_isInStockScenery(installed("Scenery") + "/World"));
    // Sharing the install folder is not enough; the path has to lie below its Scenery folder.
    EXPECT_FALSE(lf_isInStockScenery(installed("Addon Scenery")));
    // A Windows path that names the stock folder through the drive map.
    writeFile(m_dir.path() / "drives.txt", "D=" + m_dir.path().string() + "\n");
    // The drive map turns D: into the test's folder, so this names the same place as the
    // installation's own Scenery folder.
    EXPECT_TRUE(lf_isInStockScenery("D:\\P3D v5\\Scenery\\Airports"));
    EXPECT_FALSE(lf_isInStockScenery("D:\\P3D v5\\Addon Scenery"));
    // With no stock path known, no folder counts as stock, not even the one that did a moment ago.
    g_stockSceneryPath.clear();
    EXPECT_FALSE(lf_isInStockScenery(installed("Scenery")));
}

}  // namespace
}  // namespace orv::test
