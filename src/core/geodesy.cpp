/*
 * Computes distances, destinations and bearings on a sphere, and points on a quadratic curve in a
 * flat local plane. Positions come in as degrees and are converted to radians on entry, while
 * courses are radians throughout. The functions share no state.
 */
#include "core/geodesy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

// The haversine formula: asin gives half the central angle, which is why the factor is twice the
// radius. Two points one degree apart on a meridian give 0.0087266 rad, times 6875.49 = 60 nm.
// Longitudes on both sides of 180 degrees need no wrapping, because the sine is squared.
double gf_distanceNm(const GeoPosition& a, const GeoPosition& b) {
    const double lat1 = a.latitude * kDegreesToRadians;
    const double lat2 = b.latitude * kDegreesToRadians;
    const double halfDLat = std::sin((lat1 - lat2) / 2.0);
    const double halfDLon = std::sin((a.longitude - b.longitude) * kDegreesToRadians / 2.0);
    double h = std::cos(lat2) * std::cos(lat1) * halfDLon * halfDLon + halfDLat * halfDLat;
    // Rounding can push h just past 1 for nearly antipodal points, where asin would give NaN.
    h = std::clamp(h, 0.0, 1.0);
    return std::asin(std::sqrt(h)) * kHaversineNmPerRadian;
}

double gf_distanceNm(double lat1, double lon1, double lat2, double lon2) {
    return gf_distanceNm(GeoPosition{lat1, lon1}, GeoPosition{lat2, lon2});
}

GeoPosition gf_destinationPoint(const GeoPosition& start, double courseRad, double distanceFt) {
    const double delta = distanceFt * kRadiansPerFoot;
    const double lat1 = start.latitude * kDegreesToRadians;
    const double lon1 = start.longitude * kDegreesToRadians;
    // Clamped like the haversine term: a course that ends at a pole can round the sine just past 1.
    const double lat2 = std::asin(
        std::clamp(std::cos(courseRad) * std::cos(lat1) * std::sin(delta) + std::sin(lat1) * std::cos(delta),
                   -1.0, 1.0));
    const double dLon = std::atan2(std::sin(courseRad) * std::sin(delta) * std::cos(lat1),
                                   std::cos(delta) - std::sin(lat2) * std::sin(lat1));
    // fmod keeps the sign of its dividend, so this lies between -π and 3π and one turn is enough
    // to correct it. From 179 degrees with a change of 2 degrees it gives 181, which becomes -179.
    double lon2 = kPi - std::fmod(kPi - lon1 - dLon, kTwoPi);
    if (lon2 < -kPi) {
        lon2 += kTwoPi;
    } else if (lon2 > kPi) {
        lon2 -= kTwoPi;
    }
    return {lat2 * kRadiansToDegrees, lon2 * kRadiansToDegrees};
}

double gf_initialBearing(const GeoPosition& from, const GeoPosition& to) {
    const double lat1 = from.latitude * kDegreesToRadians;
    const double lat2 = to.latitude * kDegreesToRadians;
    const double dLon = (to.longitude - from.longitude) * kDegreesToRadians;
    double course =
        std::atan2(std::sin(dLon) * std::cos(lat2),
                   std::sin(lat2) * std::cos(lat1) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon));
    // atan2 returns -π to π; due west comes out as -π/2 and is turned into 3π/2.
    if (course < 0.0) {
        course += kTwoPi;
    }
    return course;
}

// The difference is formed with the smaller angle first and negated for the other order, so the
// recursion is one level deep. From 350 to 10 degrees (in radians here), the swapped call gets
// 340, wraps it to -20, and the result is +20. One turn is taken off at most, so both angles
// should come from the same full circle.
double gf_angleDifference(double a, double b) {
    if (a < b) {
        const double d = b - a;
        return d > kPi ? d - kTwoPi : d;
    }
    if (a > b) {
        return -gf_angleDifference(b, a);
    }
    return 0.0;
}

bool BezierPath::position(double t, GeoPosition& out, double& headingRad) const {
    if (std::isnan(controlEast) || std::isnan(controlNorth)) {
        return false;
    }
    if (!(t >= tStart && t <= tEnd)) {  // also rejects a NaN t
        return false;
    }
    const double u = (t - tStart) / (tEnd - tStart);
    // Written so that a NaN u (tStart == tEnd) is rejected as well.
    if (!(u >= 0.0 && u <= 1.0)) {
        return false;
    }
    // The curve starts at the plane's origin, so the start point's term is zero and left out. With
    // control point (east 0, north 100), end (100, 100) and u = 0.5, the point is east 25, north
    // 75, and the tangent heads π/4.
    const double v = 1.0 - u;
    const double east = 2.0 * u * v * controlEast + u * u * endEast;
    const double north = 2.0 * u * v * controlNorth + u * u * endNorth;
    headingRad = std::atan2(2.0 * u * (endEast - controlEast) + 2.0 * v * controlEast,
                            2.0 * u * (endNorth - controlNorth) + 2.0 * v * controlNorth);
    if (headingRad < 0.0) {
        headingRad += kTwoPi;
    }
    if (std::isnan(east) || std::isnan(north)) {
        out = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    } else {
        // A degree of longitude shrinks with the cosine of the latitude, taken once at the origin;
        // this suits short paths. At 60 degrees, 111132.95 m east is 2 degrees of longitude.
        out.latitude = originLat + north / kMetresPerDegreeLat;
        out.longitude = originLon + east / (std::cos(originLat * kDegreesToRadians) * kMetresPerDegreeLat);
    }
    return true;
}

}  // namespace orv
