// The shared run state of the shell, and the setter of the traffic radius.
#include "app/run_state.h"

#include "app/services.h"
#include "core/settings.h"
#include "traffic/traffic_radius.h"

namespace orv {

std::atomic<bool> g_rereadRequest{false};
std::atomic<bool> g_flushStaticRequest{false};
std::atomic<bool> g_renewalRequest{false};
std::atomic<bool> g_blockRequest{false};
std::atomic<bool> g_clearUnmatchedRequest{false};
std::atomic<std::int32_t> g_secondCount{0};

std::atomic<bool> g_parkingControlsLocked{false};
// Both start from LATERAL_RANGE's and MAX_LIVE's defaults; the start-up sets them from the settings read.
std::atomic<std::int32_t> g_savedLateralRange{40};
std::atomic<std::int32_t>& g_manualRange = g_savedLateralRange;
std::atomic<std::int32_t> g_userMaxLive{-1};

namespace {
constexpr std::int32_t kMetresPerNm = 1852;
}  // namespace

void gf_setTrafficRadius(std::int32_t nm) {
    LATERAL_RANGE.set(LATERAL_RANGE.clamped(nm));
    g_trafficRadiusNm.store(static_cast<double>(nm));
    g_trafficRadiusM.store(nm * kMetresPerNm);
}

// The automatic radius needs the user aircraft's position and altitude, which the simulator link gives;
// until that link exists the radius stays as it is.
void gf_autoRange() {}

}  // namespace orv
