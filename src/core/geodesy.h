#pragma once
// Geometry on a spherical Earth (1 nautical mile = 1 minute of arc). Positions in degrees, north and east
// positive; courses and headings in radians, true, clockwise from north.
namespace orv {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;
// Twice the Earth's radius of 3437.746770784939 nm: the haversine half-angle in radians to nautical miles.
inline constexpr double kHaversineNmPerRadian = 6875.493541569878;
// Radians of arc per foot of distance (a radius of about 20888146.4 ft).
inline constexpr double kRadiansPerFoot = 4.787404208238998e-8;
// 1 nautical mile = 1852 m = 6076.115... ft.
inline constexpr double kMetresPerNm = 1852.0;
inline constexpr int kMetresPerNmInt = 1852;
inline constexpr double kNmPerMetre = 1.0 / kMetresPerNm;
inline constexpr double kFeetPerNm = 6076.115485564304;
// Metres per degree of latitude in the local plane; a degree of longitude is this times cos(latitude).
inline constexpr double kMetresPerDegreeLat = 111132.95;

struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    friend bool operator==(const GeoPosition&, const GeoPosition&) = default;
};

// The position the simulator reports while no flight is loaded: latitude 0..0.0009 and longitude 0..0.05
// degrees, bounds included. It counts as no position at all.
constexpr bool gf_inNoFlightBox(double lat, double lon) {
    return lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05;
}
constexpr bool gf_inNoFlightBox(const GeoPosition& p) {
    return gf_inNoFlightBox(p.latitude, p.longitude);
}

// Great-circle distance in nautical miles.
double gf_distanceNm(const GeoPosition& a, const GeoPosition& b);
double gf_distanceNm(double lat1, double lon1, double lat2, double lon2);

// The position reached from start on a true course over a distance in feet; longitude in [-180, 180].
GeoPosition gf_destinationPoint(const GeoPosition& start, double courseRad, double distanceFt);

// The initial true course from one position to another, in [0, 2π).
double gf_initialBearing(const GeoPosition& from, const GeoPosition& to);

// Signed difference from a to b in radians, wrapped; positive when b lies clockwise of a.
double gf_angleDifference(double a, double b);

// A quadratic curve in a local plane of metres (north, east) that starts at the origin position.
struct BezierPath {
    double originLat = 0.0;
    double originLon = 0.0;
    double tStart = 0.0;
    double endNorth = 0.0;
    double endEast = 0.0;
    double tEnd = 1.0;
    // NaN in either means the path has no curve and must not be used.
    double controlEast = 0.0;
    double controlNorth = 0.0;

    // The position and tangent heading at parameter t in [tStart, tEnd]; false when the path cannot give one.
    bool position(double t, GeoPosition& out, double& headingRad) const;
};

}  // namespace orv
