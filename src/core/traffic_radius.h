#pragma once
// The traffic radius around the centre of the traffic reader: set from LATERAL_RANGE and by the automatic
// radius on the main-loop thread or the UI thread, read by the traffic reader for every line.
#include <atomic>
#include <cstdint>

namespace orv {

extern std::atomic<double> g_trafficRadiusNm;
// The same radius in whole metres (nautical miles x 1852), the radius of the range request.
extern std::atomic<std::int32_t> g_trafficRadiusM;
// AUTO_RANGE is on and the automatic radius stands at exactly 10 nm.
extern std::atomic<bool> g_autoRangeTen;

// The traffic radius becomes `nm` (and nm x 1852 m); LATERAL_RANGE becomes nm limited to its range.
void gf_setTrafficRadius(std::int32_t nm);
// The traffic radius from LATERAL_RANGE's value as it stands, limited to its range (start and restart).
void gf_trafficRadiusFromSetting();

// LATERAL_RANGE's value kept while AUTO_RANGE is on, given back when it is switched off.
extern std::atomic<std::int32_t> g_savedLateralRange;
extern std::atomic<std::int32_t>& g_manualRange;  // the same value

}  // namespace orv
