#pragma once
// The live-aircraft engine: one tick every 10 ms while a flight runs, the intake of traffic reports, the
// step of every live aircraft and the engine's own lists. Main-loop thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geodesy.h"

#include "fleet/services.h"
#include "traffic/traffic_line.h"

namespace orv {

// The most live aircraft the engine keeps (the simulator's own limit of AI objects): reports of new hex ids
// beyond it are dropped, so that a flood of made-up ids cannot exhaust the memory.
inline constexpr std::size_t kMaxLiveAircraft = 1000;
// Reports taken from the report queue in one tick at most. RealTraffic sends each aircraft about once a
// second: with 1,000 aircraft 10 reports arrive per tick, and every waiting report is taken at once.
inline constexpr std::size_t kMaxReportsPerTick = 64;
// Ticks a creation handed to the simulator may wait for its confirmation before it is given up.
inline constexpr std::int64_t kCreationTimeoutTicks = 6000;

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
// Callsigns (with their "_") of ghosts removed in favour of their main track; a new aircraft with one of
// them is not shown. Each name once, however often its ghost came back. Emptied by the reset and the exit.
extern std::set<std::string, std::less<>> g_ghosts;
// The user position at the last test of static aircraft against the parked user.
extern GeoPosition g_lastStaticCheckPos;
// A copy of a created message (kind 0 live, 1 static) waiting for its object's set-up; `waited` counts the
// passes, -1 once done.
using CreatedObject = EngineMessage;
extern std::vector<CreatedObject> g_createdObjects;
// The livery each hex id last had (a view of the title the livery index holds): a hex id that comes back
// gets the same livery. Survives the removal of its aircraft; emptied by the reset.
extern std::unordered_map<AircraftKey, std::string_view> g_liveryCache;
// Whether the traffic containers have had their room reserved in this process.
extern bool g_trafficContainersReserved;

// One engine tick. Called by the main loop once per 10-ms cycle while a flight runs.
void gf_trafficTick();
// One traffic report of the report queue (its strings may be moved out): an update of the live aircraft of
// its hex id, or a new live aircraft.
void gf_processReport(TrafficReport& report);
// The spawn decision for an aircraft not yet in the simulator.
void gf_considerNewLiveAircraft(LiveAircraft& aircraft);
// The simulator's messages in the order posted, then one pass over the created objects. The messages are
// taken out of their queue under the engine-message mutex and handled without it. Called by the tick and,
// while no flight runs, by the main loop.
void gf_drainEngineMessages();
// Takes every queued live creation with this callsign off g_liveCreateQueue and erases its aircraft (the
// last record moves into its place); true when there was one.
bool gf_cancelQueuedLiveCreation(std::string_view callsign);

// Reserves room in the traffic containers once per process (the run, before the SimClient thread starts).
void gf_reserveTrafficContainers();
// Removes the live aircraft in the simulator farthest from the user, unless none lies more than 0.1 nm
// farther than distanceNm; true when nothing was removed.
bool lf_removeFarthestLive(double distanceNm);

// The step of every live aircraft: one 10-ms movement of each in the simulator, the spawn decision of
// each not yet in it, their positions into the fill buffer, the purge of dropped records and the handing
// over of the batch.
void lf_advanceLiveAircraft();
// Ends the current segment of the aircraft: sets up the next, extrapolates, or removes the aircraft when
// its data has run out.
void nextPosMain(LiveAircraft& aircraft);

// For a callsign ending with "_": a live aircraft that is not going bears the callsign without it.
bool gf_ghostHasMainTrack(std::string_view callsign);
// Whether the live aircraft stands for the same flight as the static one in the simulator: the same
// registration, or a callsign coupled to the static one's (`shortened`: the live callsign without its last
// character).
bool gf_isReplacedByLive(const LiveAircraft& live, std::string_view shortened, bool onGround,
                         const StaticAircraft& parked);
// The first static aircraft that the live one (with a callsign) replaces is removed; true when there was one.
bool gf_removeReplacedStatic(const LiveAircraft& live);

// The user in the air: the aircraft is removed (true) when it lies on the user's way, on the ground below
// a low user, or in the air near the user's level with the user on its line.
bool gf_avoidUserInAir(LiveAircraft& aircraft);
// The user on the ground: the first live aircraft on the ground whose wings would touch the user's is
// removed; when there is none and the user has moved, the first such static aircraft.
void gf_avoidUserOnGround();
// The once-a-second collision rules: the user's (by the user's on-ground state and COLLISION_USER_GND or
// COLLISION_USER_AIR; at most one removal), then, with COLLISION_LIVE_PARKED_GND, static aircraft in the way
// of taxiing live aircraft that moved.
void gf_applyCollisionRules();

// The engine's own lists emptied (part of the traffic reset), the ghosts and the livery cache among them;
// g_twinCheckKeys stays.
void gf_resetEngine();

}  // namespace orv
