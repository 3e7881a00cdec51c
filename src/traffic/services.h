#pragma once
// What the other subsystems use of this one.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/traffic_radius.h"
#include "fleet/aircraft_lists.h"
#include "fleet/aircraft_records.h"
#include "fleet/engine_messages.h"
#include "fleet/live_aircraft.h"
#include "fleet/sim_queues.h"
#include "traffic/creation_failures.h"
#include "traffic/engine/engine.h"
#include "traffic/flight_plans.h"
#include "traffic/rt_link.h"
#include "traffic/sim_client.h"
#include "traffic/sim_link.h"
#include "traffic/traffic_line.h"
#include "traffic/udp_readers.h"

namespace orv {

// RealTraffic has not yet connected and answered in this run (true at start and after a restart).
extern std::atomic<bool> g_beforeFirstRtConnection;

// Removes the farthest live aircraft while more than MAX_LIVE are shown or on their way into the simulator.
// Owner thread.
void gf_applyMaxLive();
// Takes every live aircraft out of the simulator (RealTraffic gone): one in it is removed, one whose creation
// is queued is taken off the queue or removed as soon as it is created. Owner thread.
void gf_removeAllLiveAircraft();
// The exit's step for creations the simulator already had when the aircraft were removed: one pass of the
// engine messages (an object that was created is queued for removal), and the simulator asked for the
// aircraft around the user, so that it tells of such an object. True while a creation of ours is still
// unanswered. Owner thread; the exit calls it until it gives false or its time is up.
bool gf_removeCreationsUnderWay();
// Sets the navigation lights of every parked aircraft in the simulator (static ones, and live ones parked
// at a stand) on or off. Owner thread.
void gf_setNavLightsOfParked(bool on);
// The number of live aircraft in the simulator that are not parked. Owner thread.
std::int32_t gf_countLiveInSim();

// ---- What the run, the main loop and the exit call of the engine. Owner thread. ----

// Reserves room in the traffic containers once per process.
void gf_reserveTrafficContainers();
// Empties the engine's livery cache, so that every live key is matched again.
void gf_clearLiveryCache();
// Empties the list of ghost callsigns.
void gf_clearGhosts();

// The whole traffic state emptied (the restart's reset once the main loop has ended, and tests): the
// aircraft, their queues, the engine's lists and the engine messages, the stands and the park airport, the
// report queue and the reports' acceptance, the QNH back to 1013, a reader error forgotten, the parking lock
// released, RealTraffic not yet connected. g_tick is never reset. The readers and the simulator link have
// their own resets.
void gf_resetTraffic();

}  // namespace orv
