#pragma once
// Shared by the movement files of the engine: per-category motion tables, distances named in metres,
// angle wrapping and the tick arithmetic of segments. Private to the engine.
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/geodesy.h"
#include "fleet/live_aircraft.h"

namespace orv {

inline constexpr double kTicksPerHour = 360000.0;
inline constexpr std::int32_t kMinSegmentTicks = 25;
inline constexpr std::int32_t kTicksPerMinute = 6000;
inline constexpr std::int32_t kWeekTicks = 60480000;
// A computed duration never exceeds this (about 115 days): far beyond any segment; a due tick built from
// it (64 bits) never overflows.
inline constexpr std::int64_t kMaxComputedTicks = 1'000'000'000;

inline constexpr double kNm2m = 0.0010799136069114472;  // 2 m
inline constexpr double kNm20m = 0.010799136069114472;  // 20 m
inline constexpr double kNm35m = 0.018898488120950324;  // 35 m
inline constexpr double kNm50m = 0.02699784017278618;   // 50 m
inline constexpr double kNm55m = 0.029697624190064796;  // 55 m
inline constexpr double kNm100m = 0.05399568034557235;  // 100 m
inline constexpr double kHalfDegree = 0.5 * kDegreesToRadians;
inline constexpr double kMinus4Degrees = -4.0 * kDegreesToRadians;
inline constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// Per-category values of the movement (category 0..5; another throws std::out_of_range).
double gf_rotationSpeedKt(std::int32_t category);
double gf_maxBankRad(std::int32_t category);
double gf_bankRatePerTick(std::int32_t category);   // radians
double gf_pitchRatePerTick(std::int32_t category);  // radians

// [0, 2 pi).
double lf_wrapTwoPi(double angle);
// (-pi, pi].
double lf_wrapPi(double angle);
// The longitude change from `from` to `to` the short way round, degrees in [-180, 180).
double lf_lonDelta(double from, double to);
// Back into [-180, 180] after a step across the antimeridian.
double lf_normaliseLon(double lon);
// The mean of two longitudes along the short way between them.
double lf_meanLon(double a, double b);
// Moves the heading toward the target the shorter way by the rate, never beyond the target; nothing when
// it lies within half a degree.
void lf_steerToward(double& heading, double target, double rate);

// A count of ticks from a computed value: rounded half away from zero, computed wide and clamped to
// [0, kMaxComputedTicks] before it becomes an integer (NaN and infinity give the largest).
std::int64_t lf_roundTicks(double ticks);
// distance x 360000 / speed, rounded as above; a speed that is not above 0 gives the largest count.
std::int64_t lf_travelTicks(double distanceNm, double speedKt);

inline GeoPosition lf_positionOf(const PositionSample& s) {
    return {s.lat, s.lon};
}
inline double lf_distanceNm(const PositionSample& a, const PositionSample& b) {
    return gf_distanceNm(a.lat, a.lon, b.lat, b.lon);
}
inline bool lf_samePosition(const PositionSample& a, const PositionSample& b) {
    return a.lat == b.lat && a.lon == b.lon;
}

// Where a stand lies; a stand number without a stand counts as lying at 0, 0.
inline GeoPosition lf_positionOf(const Stand& stand) {
    return {stand.lat, stand.lon};
}
GeoPosition lf_standPosition(std::int32_t number);

// The span test of two aircraft: at this distance their wings may touch.
inline bool lf_spansMeet(double distanceNm, double halfSpanNmA, double halfSpanNmB, double factor) {
    return distanceNm <= factor * (halfSpanNmA + halfSpanNmB);
}

// System-clock time in 100-ns units since 1970-01-01 UTC.
std::int64_t lf_nowHundredNs();

}  // namespace orv
