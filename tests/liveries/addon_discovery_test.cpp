// The livery folders of the automatic mode: add-ons.cfg with the add-on.xml of its packages, simobjects.cfg.
#include "liveries/addon_discovery.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/system/utf8_path.h"
#include "scan_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AddOnTest : public ScanTest {
  protected:
    // The spelling used in the messages when the file is missing; one test below writes the file
    // under other letter case.
    fs::path addOnsCfg() const {
        return m_dir.path() / "appdata" / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg";
    }
};

// A path is held until an active line in the same section releases it. Keys match in any letter
// case, and a path ahead of the first section is ignored. Package 3 fails because Yes is not true,
// 7 for want of an equals sign and 9 because the value stands on the next line. Package 4 counts
// although its key is Inactive.
TEST_F(AddOnTest, ActivePackageSectionsGiveTheirTrimmedPaths) {
    const std::vector<std::string> packages = lf_packageFolders({
        "Path=D:\\Before",
        "Active=true",
        "[Package.0]",
        "Path=D:\\AI",
        "Active=true",
        "[Package.1]",
        "Path=D:\\Other",
        "Active=false",
        "[PACKAGE.2]",
        "PATH = D:\\Upper ",
        "ACTIVE=TRUE",
        "[Package.3]",
        "Path=D:\\Yes",
        "Active=Yes",
        "[Package.4]",
        "Path=D:\\In",
        "Inactive=True",
        "[Package.5]",
        "Path=D:\\MyPackage\\x",  // holds a header word: a new section without its path
        "Active=true",
        "[Package.6]",
        "path=D:\\mypackage",
        "Active=true",
        "[Package.7]",
        "Path D:\\NoEquals",
        "Active=true",
        "[Package.8]",
        "Path=D:\\Required",
        "Required=false, Active=true",
        "[Package.9]",
        "Path=D:\\Split",
        "Active=",
        "true",
    });
    EXPECT_THAT(packages, ElementsAre("D:\\AI", "D:\\Upper", "D:\\In", "D:\\mypackage"));
    // The log shows the text after the equals sign untrimmed, hence the blank on either side,
    // while the folder returned is trimmed.
    EXPECT_TRUE(logHas("path found: D:\\Upper "));
    EXPECT_FALSE(logHas("path found:D:\\Other"));
}

// A category line makes the next line the path line whatever that holds, and the wait then ends.
// The Name line therefore uses up its turn and D:\NotPending is not taken. Likewise a second
// category line is spent as the path of the first, which loses D:\After. The last path follows its
// category line directly and is still left out.
TEST_F(AddOnTest, TheLineAfterASimObjectsLineIsThePathLine) {
    // The entry already there shows that the function appends and does not clear.
    std::vector<std::string> folders = {"kept"};
    lf_addOnXmlFolders(
        {
            "<Category>SimObjects</Category>",
            "<Path>SimObjects\\Airplanes</Path>",
            "<Category>SIMOBJECTS</Category>",
            "<Name>no path here</Name>",
            "<Path>D:\\NotPending</Path>",
            "simobjects",
            "<Path>D:\\Lights Reborn\\x</Path>",
            "Simobjects",
            "<Path>  D:\\Blanks </Path>",
            "<Category>SimObjects</Category>",
            "<Category>SimObjects</Category>",  // the path line of the one before: it sets nothing pending
            "<Path>D:\\After</Path>",
            "<Category>SimObjects</Category>",
            "<Path>D:\\Aerosoft Geneva Professional</Path>",
        },
        folders);
    // Unlike the package paths, a path from the XML keeps its blanks.
    EXPECT_THAT(folders, ElementsAre("kept", "SimObjects\\Airplanes", "  D:\\Blanks "));
    EXPECT_TRUE(logHas("      Simobjects found:SimObjects\\Airplanes"));
}

// A relative path is trimmed and put behind the install path, giving D:\P3D\SimObjects\AI_Traffic.
// SimObjects\Airplanes is left out, even under E:\Traffic on another drive, so the drive does not
// decide. E:\Mine\SimObjects\AI is absolute and stays unchanged. The Active=True inside the title
// of entry 4 does not outweigh its own Active=False.
TEST_F(AddOnTest, SimObjectsEntriesLeaveTheSimulatorsOwnFoldersOut) {
    SIM_INSTALL_PATH.set("D:\\P3D");
    std::vector<std::string> folders;
    lf_simObjectsFolders(
        {
            "[Entry.0]",
            "Title=Airplanes",
            "Path=SimObjects\\Airplanes",
            "Active=True",
            "[Entry.1]",
            "Path = SimObjects\\AI_Traffic ",
            "Active=True",
            "[Entry.2]",
            "Path=E:\\Traffic\\SimObjects\\Airplanes",
            "Active=True",
            "[Entry.3]",
            "Path=E:\\Traffic",
            "Active=True",
            "[Entry.4]",
            "Title=Off Active=True",
            "Path=E:\\Off",
            "Active=False",
            "[Entry.5]",
            "Path SimObjects\\NoEquals",
            "Active=True",
            "[Entry.6]",
            "Path=E:\\Mine\\SimObjects\\AI",
            "Active=True",
            "[ENTRY.7]",
            "PATH=E:\\Upper",
            "ACTIVE=TRUE",
        },
        folders);
    EXPECT_THAT(folders, ElementsAre("D:\\P3D\\SimObjects\\AI_Traffic", "E:\\Traffic",
                                     "E:\\Mine\\SimObjects\\AI", "E:\\Upper"));
}

TEST_F(AddOnTest, ReadsTheFilesWhereverTheirLettersStandInAnyEncoding) {
    if (platform::windowsFileSystem()) {
        GTEST_SKIP()
            << "drive D and C:\\ProgramData are the test's folders only through the drive map of Linux";
    }
    SIM_INSTALL_PATH.set((m_dir.path() / "Prepar3D v5").string());
    // Folder and file names differ in letter case from those the reader asks for, which matters on
    // a case-sensitive file system. The three files also differ in encoding or line ends, so each
    // combination has to be recognised from the file itself.
    writeTextFile(m_dir.path() / "appdata" / "lockheed martin" / "PREPAR3D V5" / "Add-Ons.cfg",
                  {"[Package.0]", "Path=D:\\Models\\Pack", "Active=true", "[Package.1]",
                   "Path=D:\\Models\\None", "Active=true"},
                  TextForm::utf16Le, LineEnd::crlf);
    writeTextFile(m_dir.path() / "models" / "pack" / "ADD-ON.XML",
                  {"<Category>SimObjects</Category>", "<Path>D:\\Models\\Pack\\SimObjects</Path>"},
                  TextForm::utf8Mark, LineEnd::crlf);
    writeTextFile(m_dir.path() / "ProgramData" / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg",
                  {"[Entry.0]", "Path=SimObjects\\AI_Traffic", "Active=true"}, TextForm::utf16Be,
                  LineEnd::lf);
    std::vector<std::string> folders;
    // Both readers append to the same list, so the expected order is that of these calls.
    lf_readAddOnsCfg(folders);
    lf_readSimObjectsCfg(folders);
    // The joint is a forward slash here, where the install path with backslashes in the test
    // before got a backslash. The backslash inside the entry stays as written.
    EXPECT_THAT(folders, ElementsAre("D:\\Models\\Pack\\SimObjects",
                                     (m_dir.path() / "Prepar3D v5").string() + "/SimObjects\\AI_Traffic"));
    const fs::path cfg = m_dir.path() / "appdata" / "lockheed martin" / "PREPAR3D V5" / "Add-Ons.cfg";
    // Both package paths are logged before the first package is explored, so the list is complete
    // before an add-on.xml is opened. The XML is named as it is spelled on disk.
    EXPECT_THAT(logFrom("Reading " + cfg.string() + " for AI add-on packages...", 5),
                ElementsAre("Reading " + cfg.string() + " for AI add-on packages...",
                            "path found:D:\\Models\\Pack", "path found:D:\\Models\\None",
                            "   exploring " + (m_dir.path() / "models" / "pack" / "ADD-ON.XML").string(),
                            "      Simobjects found:D:\\Models\\Pack\\SimObjects"));
    // Neither text is contained in the other, so both lines must be in the log.
    EXPECT_TRUE(logHas("1 AI add-on package found"));
    EXPECT_TRUE(logHas("1 AI add-on packages found"));
}

// A missing add-ons.cfg costs only its own packages; a missing simobjects.cfg is not even mentioned.
TEST_F(AddOnTest, MissingFilesGiveNoFolders) {
    std::vector<std::string> folders;
    lf_readAddOnsCfg(folders);
    lf_readSimObjectsCfg(folders);
    EXPECT_THAT(folders, IsEmpty());
    // Four lines are asked for and three expected: a fourth would show that the second reader had
    // logged something.
    EXPECT_THAT(logFrom("Reading " + addOnsCfg().string() + " for AI add-on packages...", 4),
                ElementsAre("Reading " + addOnsCfg().string() + " for AI add-on packages...",
                            addOnsCfg().string() + " not found!", "0 AI add-on packages found"));
}

// Nothing but a regular file is opened: a folder or a pipe at a file's name is not read (a pipe would block).
TEST_F(AddOnTest, OnlyRegularFilesAreOpened) {
    fs::create_directories(addOnsCfg());
    std::vector<std::string> folders;
    lf_readAddOnsCfg(folders);
    EXPECT_TRUE(logHas(addOnsCfg().string() + " not found!"));

#ifndef _WIN32  // named pipes of the file system are Linux's
    // The empty folder has to go before a file can take its name.
    fs::remove(addOnsCfg());
    writeTextFile(addOnsCfg(), {"[Package.0]", "Path=" + (m_dir.path() / "pipe").string(), "Active=true"});
    fs::create_directories(m_dir.path() / "pipe");
    // The pipe has no writer, so a reader that opened it would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo((m_dir.path() / "pipe" / "add-on.xml").c_str(), 0600), 0);
    lf_readAddOnsCfg(folders);
    EXPECT_TRUE(logHas((m_dir.path() / "pipe" / "add-on.xml").string() + " not found!"));
    EXPECT_THAT(folders, IsEmpty());
#endif
}

// A file that cannot even be looked at (a link to itself) is logged with its reason and passed over, like a
// missing one: the scan goes on instead of ending the start-up.
TEST_F(AddOnTest, AFileThatCannotBeCheckedIsLoggedAndPassedOver) {
    VLMR_REQUIRE_SYMLINKS();
    fs::create_directories(addOnsCfg().parent_path());
    // The target is relative to the link's own folder, so the link leads back to itself. Resolving
    // it is an error, not a plain absence, and takes another branch than a missing file.
    fs::create_symlink("add-ons.cfg", addOnsCfg());
    std::vector<std::string> folders;
    EXPECT_NO_THROW(lf_readAddOnsCfg(folders));
    EXPECT_THAT(folders, IsEmpty());
    // The text in brackets is the system's own message for a link loop.
    EXPECT_TRUE(
        logHas(addOnsCfg().string() + " cannot be checked (Too many levels of symbolic links), skipped!"));
    // The closing count shows that the reader ran to its end.
    EXPECT_TRUE(logHas("0 AI add-on packages found"));
}

TEST_F(AddOnTest, AnUnknownSimulatorVersionStopsTheReaders) {
    P3D_VERSION.set(0);
    // An install path is given, so that only the version is left for the readers to object to.
    SIM_INSTALL_PATH.set("/opt/sim");
    std::vector<std::string> folders;
    // Caught by hand because the start of the message is checked too, which EXPECT_THROW cannot
    // do.
    try {
        lf_readAddOnsCfg(folders);
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("77: "));
    }
    EXPECT_THROW(lf_readSimObjectsCfg(folders), UserErrorException);
}

}  // namespace
}  // namespace orv::test
