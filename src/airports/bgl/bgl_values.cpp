/*
 * Converts raw scenery numbers into the units the airport file uses and tests what comes out. The
 * functions keep no state; unusable input shows in the result instead, as false, a zero altitude,
 * a full-turn heading or a cleared `ok`. The decoders turn a position into degrees with
 * lf_bglPosition before lf_isUsablePosition judges it.
 */
#include "airports/bgl/bgl_values.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace orv {

namespace {

constexpr double kLongitudePerUnit = 4.470348358154297e-07;
constexpr double kLatitudePerUnit = 3.3527612686157227e-07;
constexpr double kFeetPerMetre = 3.2808399;
constexpr double kMillimetresPerMetre = 1000.0;
constexpr std::int64_t kLowestFeet = -20;
constexpr std::int64_t kHighestFeet = 10000;
constexpr std::uint32_t kIdentifierBase = 38;
constexpr std::size_t kIcaoLength = 4;

}  // namespace

// Latitude counts down from the north pole and longitude up from 180 west: x = 0x20000000 and y =
// 0x10000000 give latitude 0 and longitude 60.
GeoPosition lf_bglPosition(std::uint32_t x, std::uint32_t y) {
    return {90.0 - y * kLatitudePerUnit, x * kLongitudePerUnit - 180.0};
}

bool lf_isUsablePosition(const GeoPosition& position) {
    return position.latitude >= -90.0 && position.latitude <= 90.0 && position.longitude >= -180.0 &&
           position.longitude <= 180.0 && !gf_inNoFlightBox(position);
}

std::string lf_positionText(const GeoPosition& position) {
    return fmt::format("{:.6f},{:.6f}", position.latitude, position.longitude);
}

double lf_standHeading(float degrees) {
    if (degrees == 0.0F || !std::isfinite(degrees)) {
        return kTwoPi;
    }
    return static_cast<double>(degrees) * kDegreesToRadians;
}

std::int32_t lf_altitudeFeet(std::int32_t millimetres) {
    // 100000 mm come to 328.08 and give 328 ft; -7000 mm round to -23, which is below the lowest
    // value and gives 0.
    const auto feet =
        static_cast<std::int64_t>(std::llround(millimetres * kFeetPerMetre / kMillimetresPerMetre));
    return feet < kLowestFeet || feet > kHighestFeet ? 0 : static_cast<std::int32_t>(feet);
}

std::string lf_decodeIdentifierOrRegionCode(std::uint32_t code, bool& ok) {
    std::uint32_t value = code >> 5U;
    std::string text;
    bool blank = false;
    if (value >= kIdentifierBase) {
        while (value > 0) {
            // Division yields the last character first, hence the reversal below: 900199 gives the
            // digits 17, 15, 15, 16, which are F, D, D, E and become "EDDF".
            const std::uint32_t digit = value % kIdentifierBase;
            value /= kIdentifierBase;
            if (digit == 0) {
                blank = true;
                text += ' ';
            } else if (digit >= 2 && digit <= 11) {
                text += static_cast<char>(digit + 46);
            } else {
                text += static_cast<char>(digit + 53);
            }
        }
        std::reverse(text.begin(), text.end());
    }
    // A zero as the highest digit ends the loop instead of adding a blank, so such a code fails by
    // its length.
    ok = text.size() == kIcaoLength && !blank;
    return text;
}

}  // namespace orv
