// The data and operations of this subsystem that the shell uses. The park-airport list is not read yet:
// until it is, there is no list to change.
#include "airports/services.h"

#include <cmath>

#include "airports/safe_names.h"
#include "airports/scan_log.h"
#include "core/settings.h"
#include "core/traffic_radius.h"
#include "fleet/services.h"

namespace orv {

std::atomic<std::int32_t> g_tbloCount{0};

void gf_resetAirports() {
    lf_resetParkAirportState();
    lf_resetStaticParking();
    g_stands.clear();
    gf_noteNewStandList();
    g_parkAirports.clear();
    lf_resetUnsafeLog();
    // No scan runs when the airports are reset, so its log needs no lock.
    g_scanLogLines.clear();
    g_airportsFound.store(false);
}

void gf_moveParkAirportToFront(const std::string& /*code*/, const GeoPosition& /*position*/) {}

// ---- Until the park airports are built, the start-up, the main loop and the exit find no park airport.

// Will read the park-airport list file.
bool lf_readMyParkAirports() {
    return false;
}

// Will read the park-airport list again and take over a changed reserved stand.
bool gf_rereadParkAirports(bool /*apply*/, std::string& /*text*/) {
    return false;
}

// Will choose the park airport, load its stands and start the static parking.
void gf_parkAirportTick(bool /*first*/) {}

// Will clear the park requests, remove the static aircraft and save the learned file.
void gf_leaveParkAirport() {}

// Will copy the coupled callsigns of a matching learned option.
void lf_searchForCoupledCsAroundThisTime(DaySlot /*now*/, LiveAircraft& /*aircraft*/) {}

// ---- The automatic traffic radius

namespace {
constexpr std::int32_t kGroundRangeNm = 10;
constexpr std::int32_t kHighRangeNm = 100;
constexpr std::int32_t kAirportHeightRangeNm = 40;
constexpr double kNearAirportNm = 7.0;
constexpr double kFarAirportNm = 37.0;
constexpr double kNoParkAirportNm = 10000.0;
}  // namespace

void gf_autoRange() {
    const std::int32_t before = LATERAL_RANGE.value();
    const UserAircraftData& user = g_userAircraft;
    std::int32_t range = kAirportHeightRangeNm;
    if (g_userOnGround.load()) {
        range = kGroundRangeNm;
    } else if (user.altitude > AUTO_RANGE_ABOVE_HEIGHT.value()) {
        range = kHighRangeNm;
    } else if (user.altitude > AIRPORT_HEIGHT.value()) {
        range = kAirportHeightRangeNm;
    } else {
        const double distanceNm =
            g_parkAirports.empty()
                ? kNoParkAirportNm
                : gf_distanceNm(user.lat, user.lon, g_parkAirports.front().lat, g_parkAirports.front().lon);
        if (distanceNm <= kNearAirportNm) {
            range = kGroundRangeNm;
        } else if (distanceNm < kFarAirportNm) {
            range = static_cast<std::int32_t>(std::round(distanceNm)) + 3;
        }
    }
    gf_setTrafficRadius(range);
    if (LATERAL_RANGE.value() != before) {
        LATERAL_RANGE.showValue();
    }
    g_autoRangeTen.store(AUTO_RANGE.value() && range == kGroundRangeNm);
}

}  // namespace orv
