/*
 * Defines the tick counter, the static aircraft list and two queues, and empties the fleet's
 * shared state in one call, which leaves the counter running.
 */
#include "fleet/aircraft_lists.h"

#include <mutex>

#include "fleet/engine_messages.h"
#include "fleet/live_aircraft.h"
#include "fleet/parking_callsigns.h"
#include "fleet/stands.h"

namespace orv {

std::atomic<std::int64_t> g_tick{0};
std::vector<StaticAircraft> g_staticAircraft;
std::deque<std::uint32_t> g_removalQueue;
std::deque<CreateRequest> g_staticCreateQueue;

void gf_resetFleet() {
    g_liveAircraft.clear();
    gf_liveAircraftChanged();
    g_parkedLive.clear();
    g_staticAircraft.clear();
    g_removalQueue.clear();
    g_staticCreateQueue.clear();
    g_stands.clear();
    gf_noteNewStandList();
    {
        // Of the containers cleared here, only the message list is emptied under a lock.
        const std::lock_guard lock(g_engineMessageMutex);
        g_engineMessages.clear();
    }
    g_renewalCallsigns.take();
}

}  // namespace orv
