/*
 * Checks how the installed simulator versions, their setup paths and the major version are found,
 * and how text is converted between UTF-8 and UTF-16. The registry tests run on a text file in a
 * temporary folder that stands in for the registry, and the number of open keys is checked after
 * each of them. The major version tests set two global settings that the fixture puts back
 * afterwards. The conversion tests feed malformed and well-formed text through both directions.
 */
#include "core/installation.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/system/registry_store.h"
#include "platform/system/win_error.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

class RegistryStore : public ::testing::Test {
  protected:
    // Only the path is set here; a test that wants a store calls writeStore(), which leaves room
    // for the case of no file.
    void SetUp() override { platform::setRegistryStorePath(m_dir / "registry.txt"); }
    void TearDown() override {
        platform::setRegistryStorePath(std::nullopt);
        // TearDown also runs after a failed assertion, so a key left open by an early return is
        // still counted.
        EXPECT_EQ(platform::openRegKeyCount(), 0u) << "a key was left open";
    }
    void writeStore(const std::string& content) const { test::writeFile(m_dir / "registry.txt", content); }

    test::TempDir m_dir;
};

struct InstallCase {
    const char* name;
    std::optional<std::string> store;  // no store file at all when empty
    bool v5Installed;
    bool v6Installed;
    std::string v5Path;
    std::string v6Path;
};

// WithParamInterface adds just the parameter: TestWithParam would bring in a second
// ::testing::Test base beside the one from RegistryStore.
class Installation : public RegistryStore, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(Installation, FlagsAndSetupPath) {
    const InstallCase& c = GetParam();
    // An empty string still writes a file, while nullopt writes none; both must read as nothing
    // installed.
    if (c.store) {
        writeStore(*c.store);
    }
    EXPECT_EQ(gf_isP3dInstalled(5), c.v5Installed);
    EXPECT_EQ(gf_isP3dInstalled(6), c.v6Installed);
    // The path as a string: no terminating null may have slipped into it.
    EXPECT_EQ(gf_p3dSetupPath(5).string(), c.v5Path);
    EXPECT_EQ(gf_p3dSetupPath(6).string(), c.v6Path);
    // The probe stores its findings in the two globals, so it has to run before they are read and
    // must overwrite what an earlier case left there.
    gf_probeInstalledVersions();
    EXPECT_EQ(g_p3d5Installed, c.v5Installed);
    EXPECT_EQ(g_p3d6Installed, c.v6Installed);
}

const std::string kV5Key = "[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n";
const std::string kV6Key = "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n";

// Installed means that the key exists, whatever its values: a missing, empty or differently typed
// SetupPath gives true with an empty path. A trailing backslash and UTF-8 bytes come back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Installation,
    ::testing::Values(
        InstallCase{"onlyV5", kV5Key + "SetupPath=sz:D:\\Prepar3D v5\\\n", true, false, "D:\\Prepar3D v5\\",
                    ""},
        InstallCase{"noSetupPath", kV5Key + "Other=sz:x\n", true, false, "", ""},
        InstallCase{"setupPathOfAnotherType", kV5Key + "SetupPath=dword:5\n", true, false, "", ""},
        InstallCase{"emptySetupPath", kV5Key + "SetupPath=sz:\n", true, false, "", ""},
        InstallCase{"nonAsciiPath", kV5Key + "SetupPath=sz:E:\\Sims\xC3\xA9\\P3D v5\n", true, false,
                    "E:\\Sims\xC3\xA9\\P3D v5", ""},
        // The v6 key's value must not be taken for v5's.
        InstallCase{"both", kV5Key + "SetupPath=sz:C:\\five\n" + kV6Key + "SetupPath=sz:C:\\six\n", true,
                    true, "C:\\five", "C:\\six"},
        InstallCase{"emptyStore", "", false, false, "", ""},
        InstallCase{"noStoreFile", std::nullopt, false, false, "", ""}),
    test::CaseName());

TEST_F(RegistryStore, RegKeyClosesWhatItOwns) {
    writeStore(kV5Key);
    platform::RegHandle handle = platform::kNullRegHandle;
    ASSERT_EQ(platform::regOpenKeyEx(platform::kHkeyLocalMachine, u"SOFTWARE\\Lockheed Martin\\Prepar3D v5",
                                     0, platform::kKeyRead, &handle),
              platform::kErrorSuccess);
    {
        RegKey first(handle);
        RegKey second(std::move(first));
        EXPECT_EQ(first.get(),
                  platform::kNullRegHandle);  // NOLINT(bugprone-use-after-move): moved-from is null
        EXPECT_EQ(second.get(), handle);
        // Two objects, yet one open key: ownership moved and was not duplicated, so the end of the
        // scope closes the handle once.
        EXPECT_EQ(platform::openRegKeyCount(), 1u);
    }
    EXPECT_EQ(platform::openRegKeyCount(), 0u);
    { const RegKey root(platform::kHkeyLocalMachine); }
    // The predefined root was not counted as opened, so destroying its owner must leave the count
    // at 0.
    EXPECT_EQ(platform::openRegKeyCount(), 0u);
}

TEST(RegException, IsASystemErrorWithTheDescriptionOfItsCode) {
    const winreg::RegException error(platform::kErrorFileNotFound, "RegOpenKeyExW failed.");
    const std::runtime_error& base = error;
    EXPECT_STREQ(base.what(), "RegOpenKeyExW failed.: The system cannot find the file specified.");
    EXPECT_EQ(error.code().value(), 2);
}

struct MajorVersionCase {
    const char* name;
    const char* installPath;
    std::int32_t p3dVersion;
    const char* expected;
};

class MajorVersion : public ::testing::TestWithParam<MajorVersionCase> {
  protected:
    void TearDown() override {
        // Both settings are global and would otherwise carry over into later tests.
        SIM_INSTALL_PATH.resetToDefault();
        P3D_VERSION.resetToDefault();
    }
};

TEST_P(MajorVersion, FromInstallPathElseSetting) {
    const MajorVersionCase& c = GetParam();
    SIM_INSTALL_PATH.set(c.installPath);
    P3D_VERSION.set(c.p3dVersion);
    EXPECT_EQ(gf_p3dMajorVersion(), c.expected);
}

// Where the path carries a tag, the setting holds the other version, so the result shows which
// source won. In the v5WinsOverV6 path v6 stands first and v5 is still returned: position in the
// path does not decide.
INSTANTIATE_TEST_SUITE_P(Cases, MajorVersion,
                         ::testing::Values(MajorVersionCase{"upperV6", "C:\\P3DV6", 5, "6"},
                                           MajorVersionCase{"lowerV5", "C:\\Sims\\Prepar3D v5", 6, "5"},
                                           MajorVersionCase{"lowerV6", "C:\\Prepar3D v6", 5, "6"},
                                           MajorVersionCase{"upperV5", "D:\\P3DV5", 6, "5"},
                                           MajorVersionCase{"v5WinsOverV6", "C:\\v6\\V5", 6, "5"},
                                           MajorVersionCase{"noTagUsesSetting", "C:\\Sim", 6, "6"},
                                           MajorVersionCase{"emptyUsesSetting", "", 5, "5"}),
                         test::CaseName());

// Uses the fixture for its clean-up but has no parameter, so GetParam() must not be called here.
TEST_F(MajorVersion, NeitherPathNorSettingTells) {
    SIM_INSTALL_PATH.set("C:\\Sim");
    P3D_VERSION.set(4);  // below the setting's range, which only a fault could bring about
    try {
        gf_p3dMajorVersion();
        FAIL() << "expected a user error";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(
            e.what(),
            "77: P3D install path does not contain v5 or v6? Use hidden parameter P3D_VERSION, set it at 5 "
            "or 6");
    }
}

template <class Convert>
void expectConversionError(Convert convert, const char* message, std::int32_t direction) {
    try {
        convert();
        FAIL() << "expected a conversion error";
    } catch (const win32::Utf8ConversionException& e) {
        EXPECT_STREQ(e.what(), message);
        EXPECT_EQ(e.errorCode(), 1113);
        EXPECT_EQ(e.direction(), direction);
    }
}

TEST(Utf8ToUtf16, InvalidInputThrows) {
    // 0xC3 opens a two-byte character but 0x28 is no continuation byte; the next input stops after
    // two of three bytes.
    expectConversionError([] { return gf_utf8ToUtf16("\xC3\x28"); },
                          "Invalid UTF-8 sequence found in input string.", 0);
    expectConversionError([] { return gf_utf8ToUtf16("abc\xE2\x82"); },
                          "Invalid UTF-8 sequence found in input string.", 0);
}

TEST(Utf16ToUtf8, LoneSurrogatesThrow) {
    // A high half alone, a low half alone, and a pair in the wrong order.
    for (const std::u16string_view text : {u"\xD800", u"ab\xDC00", u"\xDE00\xD83D"}) {
        expectConversionError([text] { return gf_utf16ToUtf8(text); },
                              "Invalid UTF-16 sequence found in input string.", 1);
    }
}

TEST(Utf8Utf16, RoundTrips) {
    // Holds characters of one to four bytes, 16 bytes in total; the last one needs a surrogate
    // pair, making 11 UTF-16 units.
    const std::string utf8 = "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80";
    const std::u16string utf16 = u"Z\u00FCrich \u20AC \xD83D\xDE00";
    EXPECT_EQ(gf_utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(gf_utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(gf_utf8ToUtf16(""), u"");
    EXPECT_EQ(gf_utf16ToUtf8(u""), "");
}

TEST(Utf8Utf16, LengthLimitIsTheLargestInt32) {
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Checking the length apart from the conversion lets 2147483647 be tried without a string of
    // that size.
    EXPECT_NO_THROW(checkConversionLength(largest));
    try {
        checkConversionLength(largest + 1);
        FAIL() << "expected an overflow error";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Input string too long: size_t-length doesn't fit into int.");
    }
}

}  // namespace
}  // namespace orv
