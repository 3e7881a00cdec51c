/*
 * Writes small text files that stand for the registry, opens keys in them through the registry
 * calls, and checks values, types, sizes and error codes. The fixture points the store at a file
 * in a temporary folder, and its teardown puts the default path back and counts the keys left
 * open, so a test must close what it opens. The store path and the count of open keys are shared
 * by the whole process. The last test leaves the fixture aside to check the default path, which
 * depends on the environment.
 */
#include "platform/system/registry_store.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/win_error.h"
#include "support/temp_dir.h"

namespace orv::platform {
namespace {

// Has a folder and a store path of its own for the length of a test. The file itself does not
// exist until writeStore is called.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override { setRegistryStorePath(m_dir / "store.txt"); }
    void TearDown() override {
        // Runs before the folder member is destroyed, so the store path does not go on pointing
        // into a folder that is gone.
        setRegistryStorePath(std::nullopt);
        EXPECT_EQ(openRegKeyCount(), 0u) << "a key was left open";
    }

    // Replaces the whole content of the store, so a second call in a test leaves nothing of the
    // first.
    void writeStore(const std::string& content) const { test::writeFile(m_dir / "store.txt", content); }

    // Opens a key below HKEY_LOCAL_MACHINE; the null handle when it does not open.
    static RegHandle open(std::u16string_view path, std::int32_t* result = nullptr) {
        // Starts as the null handle, which a failed opening leaves in place, so callers can
        // compare the result with it.
        RegHandle handle = kNullRegHandle;
        const std::int32_t rc = regOpenKeyEx(kHkeyLocalMachine, path, 0, kKeyRead | kKeyWow64_64Key, &handle);
        if (result != nullptr) {
            *result = rc;
        }
        return handle;
    }

    // A string value read the way a caller must: size first, then the bytes. Empty with `rc` set on failure.
    static std::u16string readString(RegHandle key, std::u16string_view name, std::int32_t* rc) {
        std::uint32_t size = 0;
        *rc = regGetValue(key, name, kRegRestrictSz, nullptr, {}, &size);
        if (*rc != kErrorSuccess) {
            // On failure the size means nothing, so the code in `rc` is all the caller gets.
            return {};
        }
        // The size is in bytes and includes the null unit: "abc" gives 8, which makes 4 units of 2
        // bytes.
        std::u16string text(size / 2, u'\0');
        *rc = regGetValue(key, name, kRegRestrictSz, nullptr, std::as_writable_bytes(std::span(text)), &size);
        // The second call stores the size again, and it must match what the first one promised.
        EXPECT_EQ(size, text.size() * 2);
        // A size of 0 would make back() and pop_back() undefined, so it is reported as a failure
        // and handled before them.
        if (text.empty()) {
            ADD_FAILURE() << "a string value holds at least its null unit";
            return {};
        }
        EXPECT_EQ(text.back(), u'\0') << "a string value ends with a null unit";
        // Drops the null unit, so tests can compare with plain literals.
        text.pop_back();
        return text;
    }

    test::TempDir m_dir;
};

constexpr std::u16string_view kV5 = u"SOFTWARE\\Lockheed Martin\\Prepar3D v5";

TEST_F(Registry, ReadsStringValuesOfAKeyCaseInsensitively) {
    // The backslash before the line end belongs to the data. The store has no escapes, so it
    // neither joins lines nor disappears.
    writeStore("[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=sz:D:\\Prepar3D v5\\\n");
    const RegHandle key = open(u"software\\LOCKHEED MARTIN\\prepar3d V5");
    ASSERT_NE(key, kNullRegHandle);
    std::int32_t rc = -1;
    EXPECT_EQ(readString(key, u"setuppath", &rc), u"D:\\Prepar3D v5\\");
    EXPECT_EQ(rc, kErrorSuccess);
    EXPECT_EQ(regCloseKey(key), kErrorSuccess);
}

TEST_F(Registry, StoreSyntax) {
    // Blanks around section names, value names and types are dropped. The section that appears
    // twice, in different case, counts as one key, and the later "twice" replaces the earlier
    // "Twice". The value of the same name under the other key stays out of it.
    writeStore(
        "; comment\r\n"
        "# another comment\r\n"
        "Orphan=sz:before any key\r\n"
        "  [ SOFTWARE\\Lockheed Martin\\Prepar3D v5 ]  \r\n"
        "\r\n"
        "  Setup Path  = sz :C:\\a b \r\n"  // data kept exactly, trailing blank included; CR dropped
        "Empty=sz:\r\n"
        "Utf8=sz:\xC3\xA9\r\n"
        "no equals sign\r\n"
        "Unknown=binary:00\r\n"
        "BadNumber=dword:5x\r\n"
        "Twice=sz:first\r\n"
        "[SOFTWARE\\Other]\r\n"
        "Twice=sz:other key\r\n"
        "[software\\lockheed martin\\prepar3d v5]\r\n"
        "twice=sz:second\r\n");
    const RegHandle key = open(kV5);
    ASSERT_NE(key, kNullRegHandle);
    std::int32_t rc = -1;
    EXPECT_EQ(readString(key, u"Setup Path", &rc), u"C:\\a b ");
    EXPECT_EQ(readString(key, u"Empty", &rc), u"");
    EXPECT_EQ(rc, kErrorSuccess);
    EXPECT_EQ(readString(key, u"Utf8", &rc), u"\u00E9");
    EXPECT_EQ(readString(key, u"Twice", &rc), u"second");
    // A line that cannot be used is passed over by itself: its name is not found, while the values
    // around it still read well. "5x" shows that a number must be good to its last character.
    for (const std::u16string_view missing : {u"Orphan", u"Unknown", u"BadNumber", u"no equals sign"}) {
        readString(key, missing, &rc);
        EXPECT_EQ(rc, kErrorFileNotFound);
    }
    EXPECT_EQ(regCloseKey(key), kErrorSuccess);
}

TEST_F(Registry, KeysThatDoNotOpen) {
    writeStore("[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n");
    std::int32_t rc = -1;
    EXPECT_EQ(open(u"SOFTWARE\\Lockheed Martin\\Prepar3D v6", &rc), kNullRegHandle);
    EXPECT_EQ(rc, kErrorFileNotFound);
    EXPECT_EQ(open(u"SOFTWARE\\Lockheed Martin", &rc), kNullRegHandle);  // only sections are keys
    EXPECT_EQ(rc, kErrorFileNotFound);

    RegHandle handle = kNullRegHandle;
    // The store's sections lie below the local machine root, so the same path under another root
    // is not found. A handle that is no root and no open key gives a different error.
    EXPECT_EQ(regOpenKeyEx(kHkeyCurrentUser, kV5, 0, kKeyRead, &handle), kErrorFileNotFound);
    EXPECT_EQ(regOpenKeyEx(RegHandle{0x12345}, kV5, 0, kKeyRead, &handle), kErrorInvalidHandle);
    EXPECT_EQ(handle, kNullRegHandle);

    // A store file that does not exist counts as one without keys, so the caller sees the same
    // error as for an unknown key.
    setRegistryStorePath(m_dir / "missing.txt");
    EXPECT_EQ(open(kV5, &rc), kNullRegHandle);
    EXPECT_EQ(rc, kErrorFileNotFound);
}

TEST_F(Registry, ValueErrors) {
    writeStore("[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nNumber=dword:4294967295\nText=sz:abc\n");
    const RegHandle key = open(kV5);
    ASSERT_NE(key, kNullRegHandle);
    std::uint32_t size = 0;
    // The flags name the types the caller accepts. A value of another type gives an error of its
    // own, apart from that of a missing value, even when just the size is asked for.
    EXPECT_EQ(regGetValue(key, u"Number", kRegRestrictSz, nullptr, {}, &size), kErrorUnsupportedType);
    EXPECT_EQ(regGetValue(key, u"Text", kRegRestrictDword, nullptr, {}, &size), kErrorUnsupportedType);
    EXPECT_EQ(regGetValue(key, u"Missing", kRegRestrictSz, nullptr, {}, &size), kErrorFileNotFound);

    std::uint32_t number = 0;
    RegType type = RegType::none;
    // 4294967295 is the largest 32-bit number, so this also shows that the text is not read as a
    // signed one.
    EXPECT_EQ(regGetValue(key, u"Number", kRegRestrictDword, &type,
                          std::as_writable_bytes(std::span(&number, 1)), &size),
              kErrorSuccess);
    EXPECT_EQ(number, 4294967295u);
    EXPECT_EQ(type, RegType::dword);

    // The call gets 6 of the 7 bytes, and the seventh keeps its pattern to show that nothing was
    // written behind the span.
    std::vector<std::byte> small(7, std::byte{0x5A});  // "abc" needs 8 bytes with its null
    EXPECT_EQ(regGetValue(key, u"Text", kRegRestrictSz, nullptr, std::span(small).first(6), &size),
              kErrorMoreData);
    // A buffer that is too small still yields the size needed, so a caller can enlarge it and ask
    // again.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(small[6], std::byte{0x5A});

    EXPECT_EQ(regCloseKey(key), kErrorSuccess);
}

TEST_F(Registry, ClosedHandlesAreDead) {
    writeStore("[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nText=sz:abc\n");
    const RegHandle first = open(kV5);
    const RegHandle second = open(kV5);
    ASSERT_NE(first, kNullRegHandle);
    // Opening a key twice gives two handles with separate lives: closing the first must leave the
    // second readable.
    EXPECT_NE(first, second);
    EXPECT_EQ(openRegKeyCount(), 2u);
    EXPECT_EQ(regCloseKey(first), kErrorSuccess);
    std::uint32_t size = 0;
    EXPECT_EQ(regGetValue(first, u"Text", kRegRestrictSz, nullptr, {}, &size), kErrorInvalidHandle);
    // A second close is an error and must not lower the count of open keys again.
    EXPECT_EQ(regCloseKey(first), kErrorInvalidHandle);
    EXPECT_EQ(regGetValue(second, u"Text", kRegRestrictSz, nullptr, {}, &size), kErrorSuccess);
    EXPECT_EQ(regCloseKey(second), kErrorSuccess);
    EXPECT_EQ(regCloseKey(kHkeyLocalMachine), kErrorSuccess);  // root keys are never really closed
}

TEST_F(Registry, StoreIsReadAtEveryOpening) {
    writeStore("[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nText=sz:old\n");
    const RegHandle before = open(kV5);
    // Changes the file while the first key is open, so the two handles below must differ in what
    // they read.
    writeStore("[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nText=sz:new\n");
    const RegHandle after = open(kV5);
    std::int32_t rc = -1;
    EXPECT_EQ(readString(before, u"Text", &rc), u"old");  // an open key keeps what it read
    EXPECT_EQ(readString(after, u"Text", &rc), u"new");
    regCloseKey(before);
    regCloseKey(after);
}

TEST_F(Registry, StoreTextGivesWhatTheFileGives) {
    // Mixes CRLF and LF line ends and ends without one, so the last value is lost if a reader
    // waits for the line end.
    const std::string store =
        "[SOFTWARE\\Lockheed Martin\\Prepar3D v5]\r\nSetupPath=sz:D:\\P3D\\\r\nLevel=dword:7\r\n"
        "[SOFTWARE\\Other]\nLast=dword:1";  // the last line has no line end
    writeStore(store);
    const auto values = parseRegistryKey(store, u"software\\lockheed martin\\PREPAR3D V5");
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 2u);
    // The names come back in lower case, and not in the order of the file, where SetupPath stands
    // first.
    EXPECT_EQ((*values)[0].name, u"level");
    EXPECT_EQ((*values)[1].name, u"setuppath");
    const RegHandle key = open(kV5);
    for (const RegStoreValue& value : *values) {
        RegType type = RegType::none;
        std::vector<std::byte> bytes(64);
        std::uint32_t size = 0;
        // With both type flags set, one call serves strings and numbers, and `type` tells which it
        // was. The 64 bytes are enough: the path takes 16 with its null and the number 4.
        ASSERT_EQ(regGetValue(key, value.name, kRegRestrictSz | kRegRestrictDword, &type, bytes, &size),
                  kErrorSuccess);
        // Cuts the buffer to the bytes written, or the comparison would count the unused rest.
        bytes.resize(size);
        EXPECT_EQ(type, value.type);
        EXPECT_EQ(bytes, value.bytes);
    }
    EXPECT_EQ(regCloseKey(key), kErrorSuccess);

    ASSERT_TRUE(parseRegistryKey(store, u"SOFTWARE\\Other").has_value());
    EXPECT_EQ(parseRegistryKey(store, u"SOFTWARE\\Other")->size(), 1u);
    EXPECT_FALSE(parseRegistryKey(store, u"SOFTWARE\\Missing").has_value());
}

TEST(RegistryStore, DefaultFileFollowsTheApplicationDataFolderAtTheTimeOfUse) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied now, since setenv may invalidate the string that getenv returned.
    const std::string saved = old != nullptr ? old : "";
    test::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The variable was changed while the program ran, so this fails if the path is worked out once
    // and kept.
    EXPECT_EQ(registryStorePath(), dir / "Velmora_P3D-registry.txt");
    test::writeFile(dir / "Velmora_P3D-registry.txt", "[SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n");
    RegHandle key = kNullRegHandle;
    EXPECT_EQ(regOpenKeyEx(kHkeyLocalMachine, u"SOFTWARE\\Lockheed Martin\\Prepar3D v6", 0, kKeyRead, &key),
              kErrorSuccess);
    EXPECT_EQ(regCloseKey(key), kErrorSuccess);
    // Later tests in the process share the environment. A variable that was not set before is
    // removed and not set to an empty text, which would be a different state. The checks above are
    // EXPECTs, so a failed one does not skip this step.
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace orv::platform
