/*
 * Keeps the traffic radius as two atomics, in nautical miles and in metres, filled from a given
 * value or from LATERAL_RANGE.
 */
#include "core/traffic_radius.h"

#include "core/geodesy.h"
#include "core/settings.h"

namespace orv {

// LATERAL_RANGE's default until the settings are read.
std::atomic<double> g_trafficRadiusNm{40.0};
std::atomic<std::int32_t> g_trafficRadiusM{40 * kMetresPerNmInt};
std::atomic<bool> g_autoRangeTen{false};
std::atomic<std::int32_t> g_savedLateralRange{40};
std::atomic<std::int32_t>& g_manualRange = g_savedLateralRange;

namespace {
void lf_storeRadius(std::int32_t nm) {
    // The two stores are separate: a reader between them sees the new miles with the old metres.
    g_trafficRadiusNm.store(static_cast<double>(nm));
    g_trafficRadiusM.store(nm * kMetresPerNmInt);
}
}  // namespace

void gf_setTrafficRadius(std::int32_t nm) {
    LATERAL_RANGE.set(LATERAL_RANGE.clamped(nm));
    lf_storeRadius(nm);
}

void gf_trafficRadiusFromSetting() {
    lf_storeRadius(LATERAL_RANGE.clamped(LATERAL_RANGE.value()));
}

}  // namespace orv
