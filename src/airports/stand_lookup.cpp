// Until the stand choice of the static parking is built, the stand under a position is a plain walk over
// the stands.
#include "airports/stand_lookup.h"

#include "airports/park_airport_state.h"
#include "core/geodesy.h"
#include "fleet/services.h"

namespace orv {

namespace {
constexpr double kStandReachNm = 0.029697624190064796;  // 55 m
}  // namespace

// No result is kept between calls: a parked user sits at exactly the same position for a long time, and a
// result kept from before the stands were loaded would hide the stand under the user until the user moved.
// The walk is short (the stands of one airport).
std::string gf_standNameAt(double lat, double lon) {
    if (!g_userOnGround.load() || g_stands.empty()) {
        return {};
    }
    const Stand* nearest = nullptr;
    double nearestNm = kStandReachNm;
    for (const Stand& stand : g_stands) {
        const double distanceNm = gf_distanceNm(lat, lon, stand.lat, stand.lon);
        if (distanceNm <= nearestNm && (nearest == nullptr || distanceNm < nearestNm)) {
            nearest = &stand;
            nearestNm = distanceNm;
        }
    }
    return nearest == nullptr ? std::string() : nearest->id;
}

// Will also test the stand's size against the aircraft and fall back to a stand with a matching learned
// option; for now the nearest stand that is not occupied.
std::vector<Stand>::iterator gf_findFreeStandNear(const GeoPosition& position,
                                                  const StaticAircraft& /*aircraft*/, double radiusNm,
                                                  bool /*stationary*/) {
    auto nearest = g_stands.end();
    double nearestNm = radiusNm;
    for (auto stand = g_stands.begin(); stand != g_stands.end(); ++stand) {
        if (stand->occupied) {
            continue;
        }
        const double distanceNm = gf_distanceNm(position, {stand->lat, stand->lon});
        if (distanceNm <= nearestNm && (nearest == g_stands.end() || distanceNm < nearestNm)) {
            nearest = stand;
            nearestNm = distanceNm;
        }
    }
    return nearest;
}

}  // namespace orv
