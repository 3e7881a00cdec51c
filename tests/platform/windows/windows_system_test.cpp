// The Windows platform layer against the system itself (run under Wine in CI). The key
// HKLM\SOFTWARE\Velmora_P3D-test is written into the test prefix by scripts/build-windows.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/app_data.h"
#include "platform/system/code_pages.h"
#include "platform/system/file.h"
#include "platform/system/registry.h"
#include "platform/system/single_instance.h"
#include "platform/system/utf8_path.h"
#include "platform/system/win_error.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// The path is relative to the root handle passed beside it, so it does not name the root itself.
constexpr std::u16string_view kTestKey = u"SOFTWARE\\Velmora_P3D-test";
// A user name and a folder outside every ANSI code page.
constexpr const char* kWideName = "J\xC3\xB6rg \xE4\xB8\xAD\xE6\x96\x87";

// Converts in two passes: the call with an empty output only counts the UTF-16 units, the second
// fills a string of that size. The 12 bytes of kWideName, for example, become 7 units.
std::u16string u16(std::string_view utf8) {
    const ConversionCount counted = utf8ToUtf16(utf8, {});
    std::u16string wide(static_cast<std::size_t>(counted.length), u'\0');
    utf8ToUtf16(utf8, wide);
    return wide;
}

// Opens the test key for each test and checks afterwards that every key was closed again, so a
// leaked handle fails the test that leaked it.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flag selects the 64-bit view of the registry; a 32-bit process would otherwise be
        // redirected to another branch.
        ASSERT_EQ(regOpenKeyEx(kHkeyLocalMachine, kTestKey, 0, kKeyRead | kKeyWow64_64Key, &m_key),
                  kErrorSuccess)
            << "scripts/build-windows writes the test key into the Wine prefix";
    }
    void TearDown() override {
        EXPECT_EQ(regCloseKey(m_key), kErrorSuccess);
        EXPECT_EQ(openRegKeyCount(), 0u) << "a key was left open";
    }
    RegHandle m_key = kNullRegHandle;
};

TEST_F(Registry, StringsComeAsUtf16WithTheirNullAndDwordsAsFourBytes) {
    for (const auto& [name, expected] : {std::pair{u"SetupPath", u16("D:\\Prepar3D v5\\")},
                                         std::pair{u"setuppath", u16("D:\\Prepar3D v5\\")},  // any case
                                         std::pair{u"Wide", u16(std::string("C:\\Users\\") + kWideName)}}) {
        std::uint32_t size = 0;
        // With no buffer the call only reports the size needed, in bytes and including the closing
        // null. The 15 characters of the setup path give (15 + 1) * 2 = 32.
        ASSERT_EQ(regGetValue(m_key, name, kRegRestrictSz, nullptr, {}, &size), kErrorSuccess);
        ASSERT_EQ(size, (expected.size() + 1) * sizeof(char16_t));
        // Filled with 'x' so that the null at the end can only have come from the call.
        std::u16string text(expected.size() + 1, u'x');
        RegType type = RegType::none;
        ASSERT_EQ(
            regGetValue(m_key, name, kRegRestrictSz, &type, std::as_writable_bytes(std::span(text)), &size),
            kErrorSuccess);
        EXPECT_EQ(type, RegType::sz);
        EXPECT_EQ(text, expected + u'\0');
    }
    std::uint32_t count = 0;
    // Goes in as the room available and comes back as the bytes written.
    std::uint32_t size = sizeof count;
    ASSERT_EQ(regGetValue(m_key, u"Count", kRegRestrictDword, nullptr,
                          std::as_writable_bytes(std::span(&count, 1)), &size),
              kErrorSuccess);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(size, 4u);
}

// A read that must fail: the value asked for, the type it is restricted to, the room offered and
// the code expected.
struct RegFailure {
    std::string name;
    std::u16string value;
    std::uint32_t restriction;
    std::size_t bufferBytes;
    std::int32_t error;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const RegFailure& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture that holds the open key with the parameter, so a case can use both m_key and
// GetParam().
class RegistryFailures : public Registry, public ::testing::WithParamInterface<RegFailure> {};

// The same codes as the Linux stand-in gives.
TEST_P(RegistryFailures, GiveTheSystemsCode) {
    const RegFailure& c = GetParam();
    std::vector<std::byte> buffer(c.bufferBytes);
    std::uint32_t size = 0;
    EXPECT_EQ(regGetValue(m_key, c.value, c.restriction, nullptr, buffer, &size), c.error);
}

// The three cases fail for different reasons: no such value, a number asked for as a string, and 4
// bytes offered where the path needs 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFailures,
    ::testing::Values(RegFailure{"missingValue", u"Nothing", kRegRestrictSz, 64, kErrorFileNotFound},
                      RegFailure{"wrongType", u"Count", kRegRestrictSz, 64, kErrorUnsupportedType},
                      RegFailure{"tooSmall", u"SetupPath", kRegRestrictSz, 4, kErrorMoreData}),
    test::CaseName{});

TEST(RegistryKeys, AMissingKeyOrAParentThatIsNoRootFails) {
    RegHandle key = kNullRegHandle;
    EXPECT_EQ(regOpenKeyEx(kHkeyLocalMachine, u"SOFTWARE\\Velmora_P3D-missing", 0, kKeyRead | kKeyWow64_64Key,
                           &key),
              kErrorFileNotFound);
    // A failed open leaves the handle null, so there is nothing to close.
    EXPECT_EQ(key, kNullRegHandle);
    // This handle is neither a predefined root nor a key opened here.
    EXPECT_EQ(regOpenKeyEx(RegHandle{0x4242}, u"SOFTWARE", 0, kKeyRead, &key), kErrorInvalidHandle);
    EXPECT_EQ(openRegKeyCount(), 0u);
}

// A failed Windows call is described by the system's own text, never by a number alone.
TEST(WindowsErrors, AreDescribedByTheSystemsText) {
    for (const int code : {kErrorFileNotFound, kErrorMoreData, kErrorUnsupportedType}) {
        const std::string text = windowsErrorCategory().message(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find("Unknown error"), std::string::npos) << code;
        // System messages normally end in a line break, which has to be cut off before the text
        // goes into a longer one.
        EXPECT_NE(text.back(), '\n') << code;
    }
}

TEST(NamedMutex, OneHolderPerNameUntilItEnds) {
    // The process id keeps test runs going on at the same time from holding each other's names.
    const std::string name = "Velmora_P3D-test-" + std::to_string(processId());
    {
        SingleInstance first(name);
        ASSERT_EQ(first.acquire(), SingleInstance::Result::acquired);
        EXPECT_EQ(first.acquire(), SingleInstance::Result::acquired);  // the holder asking again
        SingleInstance second(name);
        // Both objects live in one process, so the lock belongs to the object that acquired it and
        // not to the process.
        EXPECT_EQ(second.acquire(), SingleInstance::Result::heldByAnother);
        SingleInstance other(name + "-other");
        EXPECT_EQ(other.acquire(), SingleInstance::Result::acquired);
    }
    SingleInstance later(name);
    EXPECT_EQ(later.acquire(), SingleInstance::Result::acquired);  // released with its holder
}

TEST(NamedMutex, TheProgramsLockIsTheSessionsMutexOfItsName) {
    // Built without a name, it takes the program's own, which the second object then finds held.
    // The test therefore cannot pass while another holder of that name is running.
    SingleInstance program;
    ASSERT_EQ(program.acquire(), SingleInstance::Result::acquired);
    SingleInstance byName("$Velmora_P3D$");
    EXPECT_EQ(byName.acquire(), SingleInstance::Result::heldByAnother);
}

TEST(AppData, IsTheUsersRoamingFolderAndCanBeMovedForTests) {
    const fs::path folder = appDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(fs::is_directory(folder));
    test::TempDir dir;
    setAppDataFolderForTests(dir.path());
    EXPECT_EQ(appDataFolder(), dir.path());
    // Clears the override, so later tests see the real folder again and not a temporary one that
    // is about to go.
    setAppDataFolderForTests(std::nullopt);
    EXPECT_EQ(appDataFolder(), folder);
}

TEST(Files, ANewFileNeverReplacesWhatStandsAtItsName) {
    test::TempDir dir;
    const fs::path path = dir.path() / "taken.txt";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before createNew tries the same name.
    std::ofstream(path) << "kept";
    std::int32_t error = 0;
    const File file = File::createNew(path, error);
    EXPECT_FALSE(file.valid());
    EXPECT_TRUE(File::isExistsError(error)) << error;
    EXPECT_EQ(removeFile(path), 0);
    // The first removal took the file away, so the second has to report an error.
    EXPECT_NE(removeFile(path), 0);
    // The text starts from the number, 2 for a missing file, with the description in brackets
    // after it.
    EXPECT_NE(fileErrorText(kErrorFileNotFound).find("2 ("), std::string::npos);
}

// Only a file of a disk is opened for reading: a device opens by name too, and is refused like a folder.
TEST(Files, OnlyAFileOfADiskIsOpenedForReading) {
    test::TempDir dir;
    const fs::path path = dir.path() / "five.txt";
    // Written in binary so that the size on disk is exactly the five characters.
    std::ofstream(path, std::ios::binary) << "12345";
    std::int32_t error = 0;
    const File file = File::openRead(path, error);
    ASSERT_TRUE(file.valid()) << error;
    EXPECT_EQ(file.size(), 5U);
    // NUL opens by name from any folder, so a successful open alone does not prove that there is a
    // file.
    EXPECT_FALSE(File::openRead("NUL", error).valid());
    EXPECT_EQ(error, 87);  // ERROR_INVALID_PARAMETER
    EXPECT_FALSE(File::openRead(dir.path(), error).valid());
    EXPECT_EQ(error, 5);  // ERROR_ACCESS_DENIED
}

// Files written without waiting are flushed later by name: one removed since has nothing to write.
TEST(Files, WrittenFilesAreFlushedByNameAndAGoneOneIsNoFailure) {
    test::TempDir dir;
    const fs::path written = dir.path() / "written.xml";
    std::ofstream(written) << "x";
    const std::vector<fs::path> folders{dir.path()};
    // The second path was never created; it stands for a file removed between its writing and the
    // flush.
    const std::vector<fs::path> files{written, dir.path() / "gone.xml"};
    EXPECT_TRUE(flushWrittenFilesToDisk(folders, files));
    // A missing folder does count as a failure, unlike a missing file in the list above.
    EXPECT_FALSE(flushFolderToDisk(dir.path() / "missing"));
}

}  // namespace
}  // namespace orv::platform
