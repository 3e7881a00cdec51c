#include "core/version.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orv {

namespace {

static_assert(sizeof(int) == sizeof(std::int32_t), "std::stoi must refuse what does not fit an int32");

// The regex engine recurses once per character and overflows the stack on a long line; three numbers that
// fit an int32 and their two separators are far shorter than this.
constexpr std::size_t kMaxDottedLength = 64;

// An integer member that fits an int32; anything else throws, so the reading ends there instead of
// narrowing a large number into a different version.
std::int32_t lf_int32Member(const nlohmann::json& object, const char* name) {
    const nlohmann::json& value = object.at(name);
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(number);
        }
    } else if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return static_cast<std::int32_t>(number);
        }
    } else {
        throw std::invalid_argument(fmt::format("version member {} is not an integer", name));
    }
    throw std::out_of_range(fmt::format("version member {} is out of range", name));
}

}  // namespace

// Constant initialisation: other objects may read the version during their own static initialisation.
const Version g_programVersion{VLMR_VERSION_MAJOR, VLMR_VERSION_MINOR, VLMR_VERSION_PATCH};

std::string Version::toString() const {
    return fmt::format("{}.{}.{}", major, minor, patch);
}

Version gf_parseVersion(std::string_view text) noexcept {
    Version v;
    if (text.empty()) {
        return v;
    }
    try {
        static const std::regex kDotted(R"((\d+).(\d+).(\d+))");
        const std::string whole(text);
        std::smatch match;
        if (whole.size() <= kMaxDottedLength && std::regex_match(whole, match, kDotted)) {
            // std::stoi throws std::out_of_range beyond the int32 range (int is 32 bits here).
            v.major = std::stoi(match[1].str());
            v.minor = std::stoi(match[2].str());
            v.patch = std::stoi(match[3].str());
            return v;
        }
        const nlohmann::json object = nlohmann::json::parse(whole);
        v.major = lf_int32Member(object, "major");
        v.minor = lf_int32Member(object, "minor");
        v.patch = lf_int32Member(object, "patch");
    } catch (const std::exception&) {
        // The fields read so far stand.
    }
    return v;
}

}  // namespace orv
