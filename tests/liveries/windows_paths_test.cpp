// The Windows file-system rules the livery scan relies on, on this machine: drive letters, separators,
// letter case and trailing dots, links; and the active-line test of the simulator's configuration files.
#include "core/windows_paths.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/sim_config_lines.h"
#include "platform/system/utf8_path.h"
#include "scan_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// How Windows paths map onto a Linux machine (the drive map, the look-up of names in any case): on Windows
// the paths are the system's own and these rules do not apply.
class WindowsPathTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        if (platform::windowsFileSystem()) {
            GTEST_SKIP() << "Windows paths are the system's own here";
        }
    }
};

struct LocalCase {
    std::string name;
    std::string text;
    std::string local;
};

class LocalPathTest : public WindowsPathTest, public ::testing::WithParamInterface<LocalCase> {};

// D has a line of its own, e a relative folder; every other drive is the simulator's parent folder.
TEST_P(LocalPathTest, MapsDrivesAndSeparators) {
    put(m_dir.path() / "drives.txt",
        "; the machine's drives\n# D=/wrong\nD=/wrong\nD = /mnt/d \ne=relative/e\n"
        "Z=\nnot a line\n");
    SIM_INSTALL_PATH.set("/opt/sims/Prepar3D v5/");
    EXPECT_EQ(gf_localPath(GetParam().text).string(), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPathTest,
    ::testing::Values(LocalCase{"MappedDrive", "D:\\AI\\Pack", "/mnt/d/AI/Pack"},
                      LocalCase{"LowerCaseLetterAndSlashes", "d:/AI/Pack", "/mnt/d/AI/Pack"},
                      LocalCase{"DriveAlone", "D:", "/mnt/d"}, LocalCase{"DriveRoot", "D:\\", "/mnt/d"},
                      LocalCase{"RelativeMapEntry", "E:\\Traffic", "relative/e/Traffic"},
                      LocalCase{"DefaultIsTheSimulatorsParent", "C:\\ProgramData\\Lockheed Martin",
                                "/opt/sims/ProgramData/Lockheed Martin"},
                      LocalCase{"EmptyEntryIsNoDrive", "Z:\\x", ""},
                      LocalCase{"RootedWithoutDriveIsOnC", "\\AI\\x", "/opt/sims/AI/x"},
                      LocalCase{"NetworkPathNamesNothing", "\\\\server\\share\\x", ""},
                      LocalCase{"PathOfThisMachine", "/home/user/AI", "/home/user/AI"},
                      LocalCase{"RelativeStaysRelative", "SimObjects\\Airplanes",
                                test::nativeSeparators("SimObjects/Airplanes")},
                      LocalCase{"Empty", "", ""}),
    CaseName());

TEST_F(WindowsPathTest, WithoutALocalSimulatorFolderAnUnlistedDriveNamesNothing) {
    SIM_INSTALL_PATH.set("D:\\Prepar3D v5\\");
    EXPECT_EQ(gf_localPath("C:\\ProgramData"), fs::path());
    SIM_INSTALL_PATH.set("");
    EXPECT_EQ(gf_localPath("C:\\ProgramData"), fs::path());
    put(m_dir.path() / "drives.txt", "c=/mnt/c\n");
    EXPECT_EQ(gf_localPath("C:\\ProgramData"), fs::path("/mnt/c/ProgramData"));
}

// On Windows the text is the system's own path, whatever its letters: drives, shares and names outside
// the ANSI code page stay as they are.
TEST(WindowsLocalPath, IsTheSystemsPathOfTheText) {
    if (!platform::windowsFileSystem()) {
        GTEST_SKIP() << "Linux maps the drives (LocalPathTest)";
    }
    EXPECT_EQ(gf_localPath("C:\\Users\\J\xC3\xB6rg \xE4\xB8\xAD\\AI"),
              fs::path(u8"C:\\Users\\J\u00F6rg \u4E2D\\AI"));
    EXPECT_EQ(gf_localPath("\\\\server\\share\\AI"), fs::path(u8"\\\\server\\share\\AI"));
    EXPECT_EQ(gf_localPath("SimObjects\\Airplanes"), fs::path(u8"SimObjects\\Airplanes"));
    EXPECT_EQ(gf_localPath(""), fs::path());
}

TEST(WindowsJoin, JoinsAsWindowsDoes) {
    EXPECT_EQ(gf_joinWindowsPath("D:\\P3D", "SimObjects\\AI"), "D:\\P3D\\SimObjects\\AI");
    EXPECT_EQ(gf_joinWindowsPath("D:\\P3D\\", "SimObjects"), "D:\\P3D\\SimObjects");
    EXPECT_EQ(gf_joinWindowsPath("/opt/P3D", "SimObjects\\AI"), "/opt/P3D/SimObjects\\AI");
    EXPECT_EQ(gf_joinWindowsPath("/opt/P3D", "E:\\Traffic"), "E:\\Traffic");
    EXPECT_EQ(gf_joinWindowsPath("/opt/P3D", "\\Traffic"), "\\Traffic");
    EXPECT_EQ(gf_joinWindowsPath("", "SimObjects"), "SimObjects");
}

class FindEntryTest : public WindowsPathTest {
  protected:
    void SetUp() override {
        WindowsPathTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        fs::create_directories(m_base / "Model");
        fs::create_directories(m_base / "TEXTURE.BLUE");
        fs::create_directories(m_base / "Same");
        fs::create_directories(m_base / "same");
        put(m_base / "plane.AIR", "air");
        fs::create_symlink("nowhere", m_base / "dangling");
        fs::create_symlink("loop", m_base / "loop");
        fs::create_directory_symlink("Model", m_base / "link");
    }

    std::string found(const std::string& name) {
        std::error_code ec;
        const fs::path path = gf_findEntry(m_base / name, ec);
        EXPECT_FALSE(ec) << name << ": " << ec.message();
        return path.empty() ? std::string() : path.lexically_relative(m_base).string();
    }

    fs::path m_base = m_dir.path() / "base";
};

TEST_F(FindEntryTest, NamesMatchWhateverTheirCaseWithoutTheirTrailingDotsAndBlanks) {
    EXPECT_EQ(found("model."), "Model");
    EXPECT_EQ(found("MODEL. "), "Model");
    EXPECT_EQ(found("texture.blue"), "TEXTURE.BLUE");
    EXPECT_EQ(found("PLANE.air"), "plane.AIR");
    EXPECT_EQ(found("LINK"), "link");
    // "." and ".." go by name first, as Windows takes them out before it looks at the disk.
    EXPECT_EQ(found("nothing/../model"), "Model");
    EXPECT_EQ(found("./TEXTURE.blue/."), "TEXTURE.BLUE");
    // The exact name first, else the first in byte order.
    EXPECT_EQ(found("same"), "same");
    EXPECT_EQ(found("SAME"), "Same");
}

TEST_F(FindEntryTest, NothingThereIsNoError) {
    EXPECT_EQ(found("missing"), "");
    EXPECT_EQ(found("dangling"), "");
    EXPECT_EQ(found("plane.air/below"), "");
    EXPECT_EQ(found("missing/model"), "");
    EXPECT_FALSE(gf_isWindowsFolder(m_base / "missing"));
    EXPECT_FALSE(gf_isWindowsFile(m_base / "missing"));
    EXPECT_TRUE(gf_isWindowsFolder(m_base / "texture.Blue"));
    EXPECT_FALSE(gf_isWindowsFile(m_base / "texture.Blue"));
    EXPECT_TRUE(gf_isWindowsFile(m_base / "Plane.Air."));
}

TEST_F(FindEntryTest, ALookUpThatFailsOtherwiseIsAnError) {
    std::error_code ec;
    EXPECT_EQ(gf_findEntry(m_base / "loop" / "x", ec), fs::path());
    EXPECT_TRUE(ec);
    EXPECT_THROW(static_cast<void>(gf_isWindowsFolder(m_base / "loop")), fs::filesystem_error);
    EXPECT_THROW(static_cast<void>(gf_isWindowsFile(m_base / "LOOP" / "x")), fs::filesystem_error);
}

TEST(WindowsPathLength, CountsUtf16Units) {
    EXPECT_EQ(gf_windowsPathLength("abc"), 3U);
    EXPECT_EQ(gf_windowsPathLength("\xC3\xA9t\xC3\xA9"), 3U);  // two-byte letters count one each
    EXPECT_EQ(gf_windowsPathLength("\xF0\x9F\x98\x80"), 2U);   // beyond the basic plane: a surrogate pair
    EXPECT_EQ(gf_windowsPathLength("\xFF\xC3"), 2U);           // stray bytes count one each
    EXPECT_EQ(gf_lastPathSeparator("a\\b/c"), 3U);
    EXPECT_EQ(gf_lastPathSeparator("a/b\\c"), 3U);
    EXPECT_EQ(gf_lastPathSeparator("abc"), std::string::npos);
}

TEST(ActiveLine, NeedsAnActiveAndATrueWordOnTheSameLineAndNeverClears) {
    const auto active = [](const std::string& line) {
        bool flag = false;
        gf_isActiveLine(flag, line);
        return flag;
    };
    EXPECT_TRUE(active("Active=true"));
    EXPECT_TRUE(active("ACTIVE=TRUE"));
    EXPECT_TRUE(active("active = True"));
    EXPECT_TRUE(active("Inactive=True"));
    EXPECT_FALSE(active("Active=Yes"));
    EXPECT_FALSE(active("Active=FALSE"));
    EXPECT_FALSE(active("AcTive=true"));
    EXPECT_FALSE(active("Title=True"));
    bool flag = true;
    gf_isActiveLine(flag, "Active=false");
    EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace orv::test
