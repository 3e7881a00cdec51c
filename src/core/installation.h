#pragma once
// The simulator's installation (the registry keys of Prepar3D v5 and v6), the user's application-data
// folder, the simulator's major version, and the UTF-8 <-> UTF-16 conversions of the Windows interfaces.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/system/registry.h"

namespace orv {

namespace winreg {

// A failed registry call: the message followed by the description of the Windows error code.
class RegException : public std::system_error {
  public:
    RegException(std::int32_t errorCode, const std::string& message);
};

}  // namespace winreg

namespace win32 {

// A failed or refused conversion between UTF-8 and UTF-16.
class Utf8ConversionException : public std::runtime_error {
  public:
    static constexpr std::int32_t kFromUtf8ToUtf16 = 0;
    static constexpr std::int32_t kFromUtf16ToUtf8 = 1;

    Utf8ConversionException(const std::string& message, std::int32_t errorCode, std::int32_t direction);

    // The Windows error code of the failed conversion (1113 for invalid input).
    [[nodiscard]] std::int32_t errorCode() const { return m_errorCode; }
    // kFromUtf8ToUtf16 or kFromUtf16ToUtf8.
    [[nodiscard]] std::int32_t direction() const { return m_direction; }

  private:
    std::int32_t m_errorCode;
    std::int32_t m_direction;
};

}  // namespace win32

// An owned registry key handle, closed on destruction unless it is null or a predefined root key.
class RegKey {
  public:
    RegKey() = default;
    explicit RegKey(platform::RegHandle handle) : m_handle(handle) {}
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    [[nodiscard]] platform::RegHandle get() const { return m_handle; }

  private:
    void close();

    platform::RegHandle m_handle = platform::kNullRegHandle;
};

// The simulator's stock scenery folder, SIM_INSTALL_PATH followed by "Scenery": set by the start-up, read
// by the airports scan, emptied by the restart's reset. Start-up / main-loop thread.
extern std::filesystem::path g_stockSceneryPath;

// Whether Prepar3D v5 / v6 is installed, probed once during static initialisation.
extern bool g_p3d5Installed;
extern bool g_p3d6Installed;

// Probes both versions again (tests; the program never probes twice).
void gf_probeInstalledVersions();

// True when the registry key of that major version (5 or 6) opens; false on any failure.
bool gf_isP3dInstalled(std::int32_t major);

// The key's "SetupPath" value; an empty path when the key does not open or the value cannot be read.
std::filesystem::path gf_p3dSetupPath(std::int32_t major);

// The user's application-data folder; empty when it cannot be found.
std::filesystem::path gf_appDataFolder();

// "5" or "6": from SIM_INSTALL_PATH when it names the version, else P3D_VERSION. Throws
// UserErrorException 77 when neither tells.
std::string gf_p3dMajorVersion();

// Both throw win32::Utf8ConversionException on invalid input or a failed conversion, and
// std::overflow_error when the input is longer than the largest int32.
std::u16string gf_utf8ToUtf16(std::string_view text);
std::string gf_utf16ToUtf8(std::u16string_view text);

// The length check of the conversions, apart so that it can be tried without a 2 GiB string: throws
// std::overflow_error when `length` does not fit an int32.
void checkConversionLength(std::size_t length);

}  // namespace orv
