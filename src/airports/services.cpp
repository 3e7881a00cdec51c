// The data and operations of this subsystem that the shell uses. The airport list and the park-airport list
// are not read yet: until they are, no airport is known and there is no list to change.
#include "airports/services.h"

namespace orv {

std::atomic<bool> g_parkParametersChanged{false};
SharedText g_reservedStand;
std::atomic<std::int32_t> g_parkAirportTrafficWeek{0};
std::atomic<std::int32_t> g_tbloCount{0};

std::string Airport::displayName(const Airport& airport) {
    std::string name = airport.code.empty() ? std::string("?") : airport.code;
    if (!airport.iata.empty()) {
        name += " (" + airport.iata + ")";
    }
    return name;
}

void gf_resetAirports() {
    g_parkAirport.clear();
    g_parkAirportLoaded = false;
    g_parkAirports.clear();
    g_reservedStand.clear();
    g_parkParametersChanged = false;
    g_parkAirportTrafficWeek = 0;
    g_learnedChangeCount = 0;
}

std::optional<Airport> gf_findAirport(const std::string& /*code*/) {
    return std::nullopt;
}

void gf_moveParkAirportToFront(const std::string& /*code*/, const GeoPosition& /*position*/) {}

std::int32_t gf_countParkedLive(bool /*updatePanel*/) {
    return 0;
}

std::int32_t gf_countParkedStatic(bool /*updatePanel*/) {
    return 0;
}

}  // namespace orv
