#pragma once
// The live-aircraft engine: one tick every 10 ms while a flight runs, the intake of traffic reports, the
// step of every live aircraft and the engine's own lists. Main-loop thread only.
#include <cstdint>
#include <deque>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "fleet/services.h"
#include "traffic/traffic_line.h"

namespace orv {

// Keys of placed aircraft whose creation request the tick still has to build (taken from the back).
extern std::vector<AircraftKey> g_liveCreationKeys;
// Keys of aircraft just placed, parked or come near the park airport; the once-a-second work looks up
// their coupled callsigns and removes their static twins. Not emptied by the reset.
extern std::list<AircraftKey> g_twinCheckKeys;
// The identity-with-registration texts of aircraft for which no livery was found.
extern std::set<std::string, std::less<>> g_unmatchedAircraft;
// A live aircraft is flaring: the range request then runs every 20 ticks instead of every 100.
extern bool g_flareActive;
// Live creations waiting for a creation tick (one every 50 ticks).
extern std::deque<CreateRequest> g_liveCreateQueue;

// One engine tick. Called by the main loop once per 10-ms cycle while a flight runs.
void gf_trafficTick();
// One traffic report of the report queue (its strings may be moved out).
void gf_processReport(TrafficReport& report);
// The spawn decision for an aircraft not yet in the simulator.
void gf_considerNewLiveAircraft(LiveAircraft& aircraft);
// The simulator's messages and the set-up of freshly created objects.
void gf_drainEngineMessages();

// The step of every live aircraft: one 10-ms movement of each in the simulator, the spawn decision of
// each not yet in it, their positions into the fill buffer, the purge of dropped records and the handing
// over of the batch.
void lf_advanceLiveAircraft();
// Ends the current segment of the aircraft: sets up the next, extrapolates, or removes the aircraft when
// its data has run out.
void nextPosMain(LiveAircraft& aircraft);

// The created objects waiting for their set-up forgotten.
void lf_clearCreatedObjects();

// The engine's own lists emptied (part of the traffic reset); g_twinCheckKeys stays.
void gf_resetEngine();

}  // namespace orv
