// The once-a-second rules that keep live aircraft clear of the user aircraft, in the air and on the ground,
// and static aircraft out of the way of taxiing live aircraft. Each rule removes what stands in the way;
// the user position is the engine's copy of the user block.
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"
#include "traffic/sim_client.h"

namespace orv {

GeoPosition g_lastStaticCheckPos;

namespace {

constexpr double kUserGroundSpanFactor = 1.15;
constexpr double kStaticSpanFactor = 1.1;

// Ground traffic ahead of or behind a user aircraft about to land or just lifted off.
constexpr double kLowUserAglFt = 500.0;
constexpr double kGroundReachNm = 1.0;
constexpr double kGroundLineFt = 50.0;
// Air traffic on a line through the user.
constexpr double kAirReachNm = 4.0;
constexpr double kAirLevelFt = 1000.0;
constexpr double kAirLineFt = 700.0;

bool lf_inSim(const StaticAircraft& aircraft) {
    return aircraft.state == static_cast<std::int32_t>(StaticState::InSim);
}

// The user's half wingspan; while the user's model has not told it, the largest of the data base, as for a
// model of unknown span.
double lf_userHalfSpanNm() {
    return gf_userHalfSpanNm().value_or(g_maxHalfWingspanNm);
}

}  // namespace

bool gf_avoidUserInAir(LiveAircraft& aircraft) {
    if (!lf_inSim(aircraft)) {
        return false;
    }
    const UserAircraftData& user = g_userAircraft;
    const GeoPosition userAt{user.lat, user.lon};
    const GeoPosition at{aircraft.lat, aircraft.lon};
    const double d = gf_distanceNm(userAt, at);
    const double bearing = gf_initialBearing(userAt, at);
    bool inTheWay = false;
    if (aircraft.onGround) {
        // Off the line the user flies along.
        const double offLineFt = d * std::fabs(std::sin(bearing - user.heading)) * kFeetPerNm;
        inTheWay = user.altAboveGround < kLowUserAglFt && d <= kGroundReachNm && offLineFt <= kGroundLineFt;
    } else {
        // The user off the line the aircraft flies along.
        const double offLineFt = d * std::fabs(std::sin(aircraft.heading - bearing)) * kFeetPerNm;
        inTheWay = d <= kAirReachNm && std::fabs(aircraft.altitude - user.altitude) < kAirLevelFt &&
                   offLineFt <= kAirLineFt;
    }
    if (inTheWay) {
        gf_removeAircraft(aircraft);
    }
    return inTheWay;
}

void gf_avoidUserOnGround() {
    const UserAircraftData& user = g_userAircraft;
    const GeoPosition userAt{user.lat, user.lon};
    const double userHalfSpanNm = lf_userHalfSpanNm();
    for (LiveAircraft& aircraft : g_liveAircraft) {
        if (aircraft.onGround && lf_inSim(aircraft) &&
            lf_spansMeet(gf_distanceNm(userAt, {aircraft.lat, aircraft.lon}), userHalfSpanNm,
                         aircraft.halfSpanNm, kUserGroundSpanFactor)) {
            gf_removeAircraft(aircraft);
            return;
        }
    }
    // A parked user next to a static aircraft: tested once for each position of the user.
    if (userAt == g_lastStaticCheckPos) {
        return;
    }
    g_lastStaticCheckPos = userAt;
    for (StaticAircraft& parked : g_staticAircraft) {
        if (lf_inSim(parked) && lf_spansMeet(gf_distanceNm(userAt, {parked.standLat, parked.standLon}),
                                             userHalfSpanNm, parked.halfSpanNm, kStaticSpanFactor)) {
            gf_removeAircraft(parked);
            return;
        }
    }
}

bool LiveAircraft::removeStaticInMyWay(StaticAircraft& parked) const {
    if (!lf_inSim(parked) || !lf_spansMeet(gf_distanceNm({lat, lon}, {parked.standLat, parked.standLon}),
                                           halfSpanNm, parked.halfSpanNm, kStaticSpanFactor)) {
        return false;
    }
    if (LOG.value()) {
        gf_writeLogLine(fmt::format("{:8}: {:8} removed for collision avoidance with live {}",
                                    gf_standLabel(parked.standId), parked.callsign, callsign));
    }
    gf_removeAircraft(parked);
    return true;
}

void gf_applyCollisionRules() {
    if (g_userOnGround.load()) {
        if (COLLISION_USER_GND.value()) {
            gf_avoidUserOnGround();
        }
    } else if (COLLISION_USER_AIR.value()) {
        for (LiveAircraft& aircraft : g_liveAircraft) {
            if (gf_avoidUserInAir(aircraft)) {
                break;
            }
        }
    }

    if (!COLLISION_LIVE_PARKED_GND.value() || g_staticAircraft.empty() || g_liveAircraft.empty()) {
        return;
    }
    for (LiveAircraft& aircraft : g_liveAircraft) {
        const bool taxiing = aircraft.phase == kPhaseTaxi || aircraft.phase == kPhaseToStand;
        const bool moved =
            aircraft.lat != aircraft.lastStaticTestLat || aircraft.lon != aircraft.lastStaticTestLon;
        if (!aircraft.onGround || !taxiing || !moved || !lf_inSim(aircraft) || aircraft.departing ||
            aircraft.rollingOut) {
            continue;
        }
        aircraft.lastStaticTestLat = aircraft.lat;
        aircraft.lastStaticTestLon = aircraft.lon;
        // The test reads the live aircraft only, so it runs on the record itself rather than on a copy.
        for (StaticAircraft& parked : g_staticAircraft) {
            if (aircraft.removeStaticInMyWay(parked)) {
                break;
            }
        }
    }
}

}  // namespace orv
