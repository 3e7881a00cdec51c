// The data and operations of this subsystem that the shell uses.
#include "airports/services.h"

#include <cmath>

#include "airports/airport_fetch.h"
#include "airports/park_airport_selection.h"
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
    lf_resetAirportFetches();
    g_lastListPosition = {};
    g_stands.clear();
    gf_noteNewStandList();
    g_parkAirports.clear();
    lf_resetUnsafeLog();
    // No scan runs when the airports are reset, so its log needs no lock.
    g_scanLogLines.clear();
    g_airportsFound.store(false);
}

// ---- The automatic traffic radius

namespace {
constexpr std::int32_t kGroundRangeNm = 10;
constexpr std::int32_t kHighRangeNm = 100;
constexpr std::int32_t kAirportHeightRangeNm = 40;
// The two limits fit the "+ 3" of the range: 7 + 3 gives the 10 nm used up to the near limit, and
// 37 + 3 the 40 nm used from the far one, so the radius does not jump at either.
constexpr double kNearAirportNm = 7.0;
constexpr double kFarAirportNm = 37.0;
// Beyond the far limit, so an empty park-airport list leads to the 40 nm range.
constexpr double kNoParkAirportNm = 10000.0;
}  // namespace

// The first case that holds decides: on the ground, then the two heights from the higher down,
// then the distance.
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
            // Rounded to whole miles first: 20.6 nm gives 21 + 3 = 24, and 7.2 nm gives 7 + 3 =
            // 10.
            range = static_cast<std::int32_t>(std::round(distanceNm)) + 3;
        }
    }
    gf_setTrafficRadius(range);
    // The display is refreshed only when the radius has changed, not on each call.
    if (LATERAL_RANGE.value() != before) {
        LATERAL_RANGE.showValue();
    }
    // Tells the range and not the situation: besides the ground, a distance that rounds to 7 nm or
    // less below airport height also sets it.
    g_autoRangeTen.store(AUTO_RANGE.value() && range == kGroundRangeNm);
}

}  // namespace orv
