/*
 * Collects simulator commands under one mutex and passes positions on through a pair of buffers.
 * Events, creations and removals pile up in their own lists until they are sent, so order is kept
 * within a list but not between lists. Positions are written without the lock, and only the
 * exchange of the two pointers at the end of a tick needs it.
 */
#include "fleet/sim_queues.h"

#include <utility>

namespace orv {

std::mutex g_simConnectMutex;
std::vector<EventCommand> g_simEvents;
std::vector<CreateRequest> g_simCreates;
std::vector<std::uint32_t> g_simRemovals;
std::array<std::vector<PositionUpdate>, 2> g_simPositionBuffers;
// The two pointers must name different buffers, or filling would collide with sending; the
// exchange preserves this.
std::vector<PositionUpdate>* g_simPositionFill = &g_simPositionBuffers[0];
std::vector<PositionUpdate>* g_simPositionSend = &g_simPositionBuffers[1];
std::atomic<float> g_frameRate{0.0F};

void gf_queueEvent(std::uint32_t objectId, std::int32_t eventId, std::uint32_t data) {
    const std::lock_guard lock(g_simConnectMutex);
    g_simEvents.push_back({objectId, eventId, data});
}

void gf_queueCreateAircraft(CreateRequest request) {
    const std::lock_guard lock(g_simConnectMutex);
    g_simCreates.push_back(std::move(request));
}

void gf_queueRemoveAircraft(std::uint32_t objectId) {
    const std::lock_guard lock(g_simConnectMutex);
    g_simRemovals.push_back(objectId);
}

void gf_setLights(std::uint32_t objectId, const LightSet& lights) {
    const auto on = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    // One hold keeps the seven events together in the queue. Calling gf_queueEvent from here would
    // lock the same non-recursive mutex twice.
    const std::lock_guard lock(g_simConnectMutex);
    g_simEvents.push_back({objectId, kNavLightsSet, on(lights.nav)});
    g_simEvents.push_back({objectId, kBeaconLightsSet, on(lights.beacon)});
    g_simEvents.push_back({objectId, kLandingLightsSet, on(lights.landing)});
    g_simEvents.push_back({objectId, kTaxiLightsSet, on(lights.taxi)});
    g_simEvents.push_back({objectId, kStrobesSet, on(lights.strobes)});
    g_simEvents.push_back({objectId, kLogoLightsSet, on(lights.logo)});
    g_simEvents.push_back({objectId, kCabinLightsSet, on(lights.cabin)});
}

void gf_setNavLights(std::uint32_t objectId, std::uint32_t value) {
    gf_queueEvent(objectId, kNavLightsSet, value);
}

void gf_setCabinLights(std::uint32_t objectId, std::uint32_t value) {
    gf_queueEvent(objectId, kCabinLightsSet, value);
}

bool gf_swapPositionBuffers() {
    std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // At a low frame rate a frame is long: rather drop this tick's batch than hold the engine up.
        if (g_frameRate.load() <= 50.0F) {
            g_simPositionFill->clear();
            return false;
        }
        lock.lock();
    }
    std::swap(g_simPositionFill, g_simPositionSend);
    // After the exchange this is the buffer sent earlier; left uncleared, its old positions would
    // go out again with the next batch.
    g_simPositionFill->clear();
    return true;
}

void gf_clearPositionBuffers() {
    // The lock does not cover the engine's filling, so this must not run while the engine is
    // writing positions.
    const std::lock_guard lock(g_simConnectMutex);
    g_simPositionBuffers[0].clear();
    g_simPositionBuffers[1].clear();
}

void gf_clearSimQueues() {
    const std::lock_guard lock(g_simConnectMutex);
    g_simEvents.clear();
    g_simCreates.clear();
    g_simRemovals.clear();
    g_simPositionBuffers[0].clear();
    g_simPositionBuffers[1].clear();
    // An odd number of exchanges leaves the pointers crossed, so they are set back explicitly.
    g_simPositionFill = &g_simPositionBuffers[0];
    g_simPositionSend = &g_simPositionBuffers[1];
}

}  // namespace orv
