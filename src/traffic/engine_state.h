#pragma once
// The engine's counter and the queues of the aircraft records that other parts of the traffic side reach.
// All belong to the main-loop thread except g_tick, which the traffic reader also reads.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "traffic/aircraft_records.h"
#include "traffic/sim_queues.h"

namespace orv {

// +1 at the end of every 10-ms engine tick, from 0 at program start, never reset.
extern std::atomic<std::int32_t> g_tick;

// The static aircraft of the park airport.
extern std::vector<StaticAircraft> g_staticAircraft;
// Object ids waiting to be removed from the simulator; the engine passes one on every 10 ticks.
extern std::deque<std::uint32_t> g_removalQueue;
// Static creations waiting for a creation tick.
extern std::deque<CreateRequest> g_staticCreateQueue;
// The engine's copy of the user aircraft block, refreshed from the simulator link every 100 ticks (and by
// the run while it waits for the user position).
extern UserAircraftData g_userAircraft;

}  // namespace orv
