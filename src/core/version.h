#pragma once
// The program version and its text form.
#include <compare>
#include <string>

namespace orv {

// major.minor.patch, compared field by field; 0.0.0 stands for no version.
struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;

    auto operator<=>(const Version&) const = default;
    [[nodiscard]] bool isSet() const { return major != 0 || minor != 0 || patch != 0; }
    [[nodiscard]] std::string text() const;
};

// The version of this build.
extern const Version g_programVersion;

// Product string used in the log header, generated files and the window title.
inline constexpr const char* kProductName = "Velmora_P3D";

}  // namespace orv
