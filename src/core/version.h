#pragma once
// The program version, its text form and its reading from text.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// major.minor.patch, compared field by field; 0.0.0 stands for no version.
struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    auto operator<=>(const Version&) const = default;
    [[nodiscard]] bool isSet() const { return major != 0 || minor != 0 || patch != 0; }
    // "major.minor.patch"
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::string text() const { return toString(); }
};

// "10.9.3" (any single character between the numbers), else a JSON object with the integer members "major",
// "minor" and "patch". A field that cannot be read (beyond the int32 range, not an integer, missing, text
// that is no JSON) ends the reading: the fields read before it keep their values, the others stay 0.
[[nodiscard]] Version gf_parseVersion(std::string_view text) noexcept;

// The version of this build.
extern const Version g_programVersion;

// Product string used in the log header, generated files and the window title.
inline constexpr const char* kProductName = "Velmora_P3D";

}  // namespace orv
