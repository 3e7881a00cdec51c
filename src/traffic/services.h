#pragma once
// What the other subsystems use of this one.
#include <atomic>
#include <cstdint>

#include "traffic/aircraft_records.h"
#include "traffic/engine_messages.h"
#include "traffic/engine_state.h"
#include "traffic/sim_client.h"
#include "traffic/sim_link.h"
#include "traffic/sim_queues.h"
#include "traffic/traffic_line.h"
#include "traffic/traffic_radius.h"
#include "traffic/udp_readers.h"

namespace orv {

// RealTraffic has not yet connected and answered in this run (true at start and after a restart).
extern std::atomic<bool> g_beforeFirstRtConnection;

// Removes the farthest live aircraft while more than MAX_LIVE are shown. Owner thread.
void gf_applyMaxLive();
// Sets the navigation lights of every parked aircraft in the simulator (static ones, and live ones parked
// at a stand) on or off. Owner thread.
void gf_setNavLightsOfParked(bool on);
// The number of live aircraft in the simulator that are not parked. Owner thread.
std::int32_t gf_countLiveInSim();

}  // namespace orv
