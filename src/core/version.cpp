#include "core/version.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orv {

namespace {

// The three digit runs of a dotted version text.
struct DottedParts {
    std::string_view major;
    std::string_view minor;
    std::string_view patch;
};

bool lf_isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Any one character parts the numbers ("10.9.3", "10-9-3"), a digit too, but not a line break.
bool lf_isSeparator(char c) {
    return c != '\n' && c != '\r';
}

// Splits "<digits><any><digits><any><digits>" into its three runs. Every character that is no digit must
// be one of the two separators. As a separator may be a digit itself, a text with fewer than two other
// characters can be split in several ways: the major run takes as many digits as it can, then the minor
// run ("12345" is 1.3.5, "123.4" is 1.3.4). One pass, however long the text.
bool lf_splitDotted(std::string_view text, DottedParts& parts) {
    const std::size_t n = text.size();
    std::size_t others[2] = {0, 0};  // positions of the characters that are no digits
    std::size_t otherCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!lf_isDigit(text[i])) {
            if (otherCount == 2 || !lf_isSeparator(text[i])) {
                return false;
            }
            others[otherCount++] = i;
        }
    }
    std::size_t first = 0;   // the separator after the major run
    std::size_t second = 0;  // the separator after the minor run
    if (otherCount == 2) {
        first = others[0];
        second = others[1];
    } else if (otherCount == 1) {
        const std::size_t p = others[0];
        if (p >= 1 && n - p - 1 >= 3) {
            // The major run ends at the one non-digit; two digits of the rest are separator and patch.
            first = p;
            second = n - 2;
        } else {
            first = p - 2;  // wraps for p < 2 and is refused below
            second = p;
        }
    } else {
        if (n < 5) {
            return false;
        }
        first = n - 4;
        second = n - 2;
    }
    // Each run must hold at least one digit.
    if (first < 1 || first >= n || second < first + 2 || second + 2 > n) {
        return false;
    }
    parts = {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    return true;
}

// A run of digits as an int32; a value beyond its range throws, so the reading ends there.
std::int32_t lf_int32Digits(std::string_view digits) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        throw std::out_of_range(fmt::format("version number {} is out of range", digits));
    }
    return value;
}

// The integer value of a number member (a fraction is cut toward zero) when it fits an int32; anything else
// throws, so the reading ends there instead of narrowing a large number into a different version.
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
    } else if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // Written so that NaN fails both bounds.
        if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
            number <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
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
        DottedParts parts;
        if (lf_splitDotted(text, parts)) {
            v.major = lf_int32Digits(parts.major);
            v.minor = lf_int32Digits(parts.minor);
            v.patch = lf_int32Digits(parts.patch);
            return v;
        }
        const nlohmann::json object = nlohmann::json::parse(text.begin(), text.end());
        v.major = lf_int32Member(object, "major");
        v.minor = lf_int32Member(object, "minor");
        v.patch = lf_int32Member(object, "patch");
    } catch (const std::exception&) {
        // The fields read so far stand.
    }
    return v;
}

}  // namespace orv
