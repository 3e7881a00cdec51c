/*
 * Appends client events to one shared list under one mutex, so events from several threads keep a
 * single queue order.
 */
#include "traffic/sim_queues.h"

namespace orv {

std::mutex g_simConnectMutex;
std::vector<EventCommand> g_simEvents;

void gf_queueEvent(std::uint32_t objectId, std::int32_t eventId, std::uint32_t data) {
    const std::lock_guard lock(g_simConnectMutex);
    g_simEvents.push_back({objectId, eventId, data});
}

void gf_setLights(std::uint32_t objectId, const LightSet& lights) {
    // The cast is explicit because braces reject a signed-to-unsigned narrowing; values pass
    // unchanged, 1 as 1.
    const auto on = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    // Held across all seven appends so no other thread's event lands between them; calling
    // gf_queueEvent here would lock the non-recursive mutex twice.
    const std::lock_guard lock(g_simConnectMutex);
    g_simEvents.push_back({objectId, kNavLightsSet, on(lights.nav)});
    g_simEvents.push_back({objectId, kBeaconLightsSet, on(lights.beacon)});
    g_simEvents.push_back({objectId, kLandingLightsSet, on(lights.landing)});
    g_simEvents.push_back({objectId, kTaxiLightsSet, on(lights.taxi)});
    g_simEvents.push_back({objectId, kStrobesSet, on(lights.strobes)});
    g_simEvents.push_back({objectId, kLogoLightsSet, on(lights.logo)});
    g_simEvents.push_back({objectId, kCabinLightsSet, on(lights.cabin)});
}

}  // namespace orv
