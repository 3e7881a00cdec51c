// The data and operations of this subsystem that the shell uses. The park-airport list is not read yet:
// until it is, there is no list to change.
#include "airports/services.h"

#include "airports/safe_names.h"
#include "fleet/services.h"

namespace orv {

std::atomic<std::int32_t> g_tbloCount{0};

void gf_resetAirports() {
    lf_resetParkAirportState();
    g_stands.clear();
    g_parkAirports.clear();
    lf_resetUnsafeLog();
}

void gf_moveParkAirportToFront(const std::string& /*code*/, const GeoPosition& /*position*/) {}

std::int32_t gf_countParkedLive(bool /*updatePanel*/) {
    return 0;
}

std::int32_t gf_countParkedStatic(bool /*updatePanel*/) {
    return 0;
}

}  // namespace orv
