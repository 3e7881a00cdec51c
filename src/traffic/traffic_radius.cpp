#include "traffic/traffic_radius.h"

namespace orv {

// LATERAL_RANGE's default until the settings are read.
std::atomic<double> g_trafficRadiusNm{40.0};
std::atomic<std::int32_t> g_trafficRadiusM{40 * 1852};
std::atomic<bool> g_autoRangeTen{false};

}  // namespace orv
