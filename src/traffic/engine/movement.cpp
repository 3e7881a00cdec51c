/*
 * Supplies the motion limits of each aircraft category and the angle, longitude and tick
 * arithmetic for moving aircraft. The category getters share one range-checked table, and the
 * angle helpers rest on a single wrap into 0 to 2 pi. The functions keep no state of their own, so
 * they can be called in any order.
 */
#include "traffic/engine/movement.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace orv {

namespace {

struct CategoryMotion {
    double rotationSpeedKt;
    double maxBankDeg;
    double bankRateDeg;   // per tick
    double pitchRateDeg;  // per tick
};

// The category number is the row index, so the rows must keep the order of the categories. A Large
// aircraft reaches its 30 degrees of bank in 30 / 0.02 = 1500 ticks, or 15 seconds.
constexpr std::array<CategoryMotion, kCategoryCount> kCategoryMotion = {{
    {90.0, 40.0, 0.035, 0.01},      // Light
    {110.0, 35.0, 0.0275, 0.0085},  // Buzjets
    {140.0, 30.0, 0.02, 0.0075},    // Large
    {150.0, 20.0, 0.015, 0.005},    // Heavy
    {220.0, 90.0, 0.1, 0.03},       // HighPerf
    {0.0, 75.0, 0.06, 0.03},        // Rotorcraft
}};

const CategoryMotion& lf_motion(std::int32_t category) {
    if (category < 0 || category >= kCategoryCount) {
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }
    return kCategoryMotion[static_cast<std::size_t>(category)];
}

}  // namespace

double gf_rotationSpeedKt(std::int32_t category) {
    return lf_motion(category).rotationSpeedKt;
}

double gf_maxBankRad(std::int32_t category) {
    return lf_motion(category).maxBankDeg * kDegreesToRadians;
}

double gf_bankRatePerTick(std::int32_t category) {
    return lf_motion(category).bankRateDeg * kDegreesToRadians;
}

double gf_pitchRatePerTick(std::int32_t category) {
    return lf_motion(category).pitchRateDeg * kDegreesToRadians;
}

double lf_wrapTwoPi(double angle) {
    double a = std::fmod(angle, kTwoPi);
    if (a < 0.0) {
        a += kTwoPi;
    }
    // A tiny negative angle plus 2 pi rounds to 2 pi itself.
    return a >= kTwoPi ? 0.0 : a;
}

// Result above -pi and up to pi: 350 degrees becomes -10, and pi itself stays.
double lf_wrapPi(double angle) {
    const double a = lf_wrapTwoPi(angle);
    return a > kPi ? a - kTwoPi : a;
}

// Shortest signed way in degrees: from 179 to -179 gives 2, not -358.
double lf_lonDelta(double from, double to) {
    double d = std::fmod(to - from + 180.0, 360.0);
    if (d < 0.0) {
        d += 360.0;
    }
    return d - 180.0;
}

// Corrects by one turn only, which suits inputs less than a turn out of range.
double lf_normaliseLon(double lon) {
    if (lon > 180.0) {
        return lon - 360.0;
    }
    if (lon < -180.0) {
        return lon + 360.0;
    }
    return lon;
}

double lf_meanLon(double a, double b) {
    return lf_normaliseLon(a + lf_lonDelta(a, b) / 2.0);
}

void lf_steerToward(double& heading, double target, double rate) {
    const double error = gf_angleDifference(heading, lf_wrapTwoPi(target));
    // Within half a degree the heading is left alone.
    if (std::fabs(error) <= kHalfDegree) {
        return;
    }
    // Never beyond the target: an inflated turn rate would otherwise swing the heading to and fro.
    const double step = std::min(std::fabs(rate), std::fabs(error));
    heading = lf_wrapTwoPi(heading + (error > 0.0 ? step : -step));
}

std::int64_t lf_roundTicks(double ticks) {
    if (!(ticks < static_cast<double>(kMaxComputedTicks))) {  // also NaN
        return kMaxComputedTicks;
    }
    if (ticks <= 0.0) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(ticks));
}

// A speed of zero, below zero or NaN gives the maximum instead of a division. 0.1 nm at 10 kt
// takes 3600 ticks.
std::int64_t lf_travelTicks(double distanceNm, double speedKt) {
    if (!(speedKt > 0.0)) {
        return kMaxComputedTicks;
    }
    return lf_roundTicks(distanceNm * kTicksPerHour / speedKt);
}

// An unknown stand gives a default position, not an error.
GeoPosition lf_standPosition(std::int32_t number) {
    const Stand* stand = gf_standByNumber(number);
    return stand == nullptr ? GeoPosition{} : lf_positionOf(*stand);
}

std::int64_t lf_nowHundredNs() {
    return gf_clockHundredNs();
}

}  // namespace orv
