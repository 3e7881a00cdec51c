/*
 * Looks up the Prepar3D installations in the registry, settles the simulator's major version and
 * converts text between UTF-8 and UTF-16. The registry helpers throw RegException, and the public
 * probes turn that into false or an empty path. The two installed flags are filled during static
 * initialisation and refreshed by gf_probeInstalledVersions(). The conversions report failure by
 * exception, so their direct callers must expect one.
 */
#include "core/installation.h"

#include <fmt/format.h>

#include <limits>
#include <span>
#include <utility>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/system/app_data.h"
#include "platform/system/code_pages.h"
#include "platform/system/win_error.h"

namespace orv {

namespace winreg {

RegException::RegException(std::int32_t errorCode, const std::string& message)
    : std::system_error(std::error_code(errorCode, platform::windowsErrorCategory()), message) {}

}  // namespace winreg

namespace win32 {

Utf8ConversionException::Utf8ConversionException(const std::string& message, std::int32_t errorCode,
                                                 std::int32_t direction)
    : std::runtime_error(message), m_errorCode(errorCode), m_direction(direction) {}

}  // namespace win32

RegKey::~RegKey() {
    close();
}

RegKey::RegKey(RegKey&& other) noexcept : m_handle(std::exchange(other.m_handle, platform::kNullRegHandle)) {}

// Without the self-assignment check, close() would drop the handle before the exchange could read
// it. The source ends up null, so its destructor closes nothing.
RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, platform::kNullRegHandle);
    }
    return *this;
}

void RegKey::close() {
    // The root keys belong to the system and stay open.
    if (m_handle != platform::kNullRegHandle && !platform::isPredefinedRegKey(m_handle)) {
        platform::regCloseKey(m_handle);
    }
    // Nulling the handle makes a repeated close() do nothing; a root key is merely forgotten.
    m_handle = platform::kNullRegHandle;
}

namespace {

using win32::Utf8ConversionException;
using winreg::RegException;

// The 64-bit view flag makes a 32-bit process look at the same key as a 64-bit one, instead of
// being redirected. The returned RegKey owns the handle and closes it.
RegKey openP3dKey(std::int32_t major) {
    const std::string keyPath = fmt::format("SOFTWARE\\Lockheed Martin\\Prepar3D v{}", major);
    // The key path is plain ASCII, so its UTF-16 form is a widening of each character.
    const std::u16string wideKeyPath(keyPath.begin(), keyPath.end());
    platform::RegHandle handle = platform::kNullRegHandle;
    const std::int32_t result = platform::regOpenKeyEx(
        platform::kHkeyLocalMachine, wideKeyPath, 0, platform::kKeyRead | platform::kKeyWow64_64Key, &handle);
    if (result != platform::kErrorSuccess) {
        throw RegException(result, "RegOpenKeyExW failed.");
    }
    return RegKey(handle);
}

// Works in two calls: the first has no buffer and only learns the size in bytes, the second fills
// a buffer of that size. The second call's byte count sets the final length. The key must be open.
std::u16string readStringValue(const RegKey& key, std::u16string_view valueName) {
    std::uint32_t byteCount = 0;
    std::int32_t result =
        platform::regGetValue(key.get(), valueName, platform::kRegRestrictSz, nullptr, {}, &byteCount);
    if (result != platform::kErrorSuccess) {
        throw RegException(result, "Cannot get size of string value: RegGetValueW failed.");
    }
    std::u16string text(byteCount / sizeof(char16_t), u'\0');
    result = platform::regGetValue(key.get(), valueName, platform::kRegRestrictSz, nullptr,
                                   std::as_writable_bytes(std::span(text)), &byteCount);
    if (result != platform::kErrorSuccess) {
        throw RegException(result, "Cannot get string value: RegGetValueW failed.");
    }
    // Drop the terminating null; a value stored without one must not make the length wrap around.
    const std::size_t units = byteCount / sizeof(char16_t);
    // "C:\P3D" with its null takes 14 bytes, so 7 units, and is cut to 6. A count of 0 gives an
    // empty string.
    text.resize(units > 0 ? units - 1 : 0);
    return text;
}

// In this order: a path naming both "v6" and "V5" is a v5 installation.
constexpr std::pair<std::string_view, std::string_view> kVersionTags[] = {
    {"v5", "5"}, {"V5", "5"}, {"v6", "6"}, {"V6", "6"}};

}  // namespace

std::filesystem::path g_stockSceneryPath;

// After the functions they call exist; both only need the registry stand-in, which is ready at any time.
bool g_p3d5Installed = gf_isP3dInstalled(5);
bool g_p3d6Installed = gf_isP3dInstalled(6);

void gf_probeInstalledVersions() {
    g_p3d5Installed = gf_isP3dInstalled(5);
    g_p3d6Installed = gf_isP3dInstalled(6);
}

// Only the opening of the key is tested, not its values or the files on disk. Catching everything
// matters because the flags above call this during static initialisation, where an escaping
// exception would end the program.
bool gf_isP3dInstalled(std::int32_t major) {
    try {
        const RegKey key = openP3dKey(major);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty path stands for several failures alike: the key does not open, the value cannot be
// read, or its text cannot be converted.
std::filesystem::path gf_p3dSetupPath(std::int32_t major) {
    try {
        const RegKey key = openP3dKey(major);
        return std::filesystem::path(gf_utf16ToUtf8(readStringValue(key, u"SetupPath")));
    } catch (const std::exception&) {
        return {};
    }
}

std::filesystem::path gf_appDataFolder() {
    return platform::appDataFolder();
}

// The install path is asked first, and P3D_VERSION counts only when no tag occurs in it. A path
// such as "D:\Prepar3D v5" gives "5" whatever the parameter says.
std::string gf_p3dMajorVersion() {
    const std::string installPath = SIM_INSTALL_PATH.value();
    // The tags are two characters long, so a shorter path cannot contain one.
    if (installPath.size() >= 2) {
        for (const auto& [tag, major] : kVersionTags) {
            if (installPath.find(tag) != std::string::npos) {
                return std::string(major);
            }
        }
    }
    // The setting is accepted from 5 up; 0 or 4, for example, goes on to the exception.
    const std::int32_t p3dVersion = P3D_VERSION.value();
    if (p3dVersion > 4) {
        return std::to_string(p3dVersion);
    }
    // The message names the parameter, so that the user can settle the version by hand.
    throw UserErrorException(
        77,
        fmt::format("P3D install path does not contain v5 or v6? Use hidden parameter {}, set it at 5 or 6",
                    P3D_VERSION.name()));
}

// The Windows conversion functions take lengths as a signed 32-bit int. 2147483647 passes and
// 2147483648 throws, before any narrowing could change the value.
void checkConversionLength(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
    }
}

// Converts in two passes: one counts the UTF-16 units needed, the other writes them. Empty input
// returns early because a length of 0 signals failure below, and an empty text would look like
// one.
std::u16string gf_utf8ToUtf16(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    checkConversionLength(text.size());
    constexpr std::int32_t direction = Utf8ConversionException::kFromUtf8ToUtf16;
    constexpr const char* invalid = "Invalid UTF-8 sequence found in input string.";
    // The empty output asks for the length only. Both passes must get the same text, since the
    // second writes into a buffer sized by the first.
    const platform::ConversionCount counted = platform::utf8ToUtf16(text, {});
    if (counted.length == 0) {
        throw Utf8ConversionException(
            counted.error == platform::kErrorNoUnicodeTranslation
                ? invalid
                : "Cannot get result string length when converting from UTF-8 to UTF-16 "
                  "(MultiByteToWideChar failed).",
            counted.error, direction);
    }
    std::u16string result(static_cast<std::size_t>(counted.length), u'\0');
    const platform::ConversionCount written = platform::utf8ToUtf16(text, result);
    // The writing pass can fail on its own, so it is tested separately; the partly filled buffer
    // is then dropped by the exception.
    if (written.length == 0) {
        throw Utf8ConversionException(
            written.error == platform::kErrorNoUnicodeTranslation
                ? invalid
                : "Cannot convert from UTF-8 to UTF-16 (MultiByteToWideChar failed).",
            written.error, direction);
    }
    return result;
}

// The reverse of gf_utf8ToUtf16(), with the same two passes and early return. The length checked
// is in UTF-16 units, while the counted length is in bytes: the euro sign is 1 unit and 3 bytes, a
// surrogate pair is 2 units and 4 bytes.
std::string gf_utf16ToUtf8(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    checkConversionLength(text.size());
    constexpr std::int32_t direction = Utf8ConversionException::kFromUtf16ToUtf8;
    constexpr const char* invalid = "Invalid UTF-16 sequence found in input string.";
    const platform::ConversionCount counted = platform::utf16ToUtf8(text, {});
    // Invalid input gets its own message; other errors name the failed step. The Windows error
    // code travels along in both cases, so callers can tell them apart without reading the text.
    if (counted.length == 0) {
        throw Utf8ConversionException(
            counted.error == platform::kErrorNoUnicodeTranslation
                ? invalid
                : "Cannot get result string length when converting from UTF-16 to UTF-8 "
                  "(WideCharToMultiByte failed).",
            counted.error, direction);
    }
    std::string result(static_cast<std::size_t>(counted.length), '\0');
    const platform::ConversionCount written = platform::utf16ToUtf8(text, result);
    if (written.length == 0) {
        throw Utf8ConversionException(
            written.error == platform::kErrorNoUnicodeTranslation
                ? invalid
                : "Cannot convert from UTF-16 to UTF-8 (WideCharToMultiByte failed).",
            written.error, direction);
    }
    return result;
}

}  // namespace orv
