#pragma once
// The engine's counter and the lists and queues of the aircraft records that the traffic engine and the
// airports share. All belong to the main-loop thread except g_tick, which the traffic reader also reads.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "fleet/aircraft_records.h"
#include "fleet/sim_queues.h"

namespace orv {

// +1 at the end of every 10-ms engine tick, from 0 at program start, never reset. 64 bits: it never
// overflows, however long the program runs, and neither does a due tick built from it.
extern std::atomic<std::int64_t> g_tick;

// The static aircraft of the park airport.
extern std::vector<StaticAircraft> g_staticAircraft;
// Object ids waiting to be removed from the simulator; the engine passes one on every 10 ticks.
extern std::deque<std::uint32_t> g_removalQueue;
// Static creations waiting for a creation tick.
extern std::deque<CreateRequest> g_staticCreateQueue;

// The aircraft lists (live, parked live and static), the engine's queues, the engine messages, the stands
// and the parking callsign collection emptied (the restart's reset once the main loop has ended, and
// tests). g_tick stays; the simulator's queues and the user aircraft are the simulator link's to reset.
void gf_resetFleet();

}  // namespace orv
