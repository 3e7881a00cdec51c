#pragma once
// The program's side of the SimConnect connection: the ids it defines on the connection, the connection
// handle, the frame flush that sends the queued commands (sim_queues.h), the creation, removal and
// take-over of AI objects, the requests on the user aircraft and the count of failed requests.
//
// Threads: the SimClient thread (sim_client.h) owns the connection and runs the flush inside its dispatch.
// Every other thread makes its SimConnect calls with g_simConnectMutex held. None of the functions here
// that take that mutex may be called with it held.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "fleet/sim_queues.h"
#include "fleet/user_aircraft.h"
#include "platform/simconnect/simconnect.h"

namespace orv {

// System events, subscribed in the order Sim, ObjectAdded, ObjectRemoved, PositionChanged, FlightLoaded,
// Frame.
enum SimSystemEvent : std::uint32_t {
    kEventSim = 201,              // "Sim"
    kEventObjectAdded = 202,      // "ObjectAdded"
    kEventObjectRemoved = 203,    // "ObjectRemoved"
    kEventFrame = 204,            // "Frame"
    kEventPositionChanged = 205,  // "PositionChanged"
    kEventFlightLoaded = 206,     // "FlightLoaded"
};

// Data definitions.
enum SimDefinition : std::uint32_t {
    kDefSpoilersThrottle = 401,  // spoilers handle and two throttle levers, set directly on an object
    kDefPosition = 402,          // the per-frame position (PositionUpdate)
    kDefUserAircraft = 403,      // UserAircraftData
    kDefNearGround = 404,        // height above ground, ground altitude, on ground, ATC ID
    kDefStaticCg = 405,          // static CG to ground, static pitch
    kDefLightOnStates = 406,     // defined, never requested
    kDefTitle = 407,
    kDefAtcModel = 408,
    kDefOnGround = 409,
};

// The one notification group; every client event is transmitted with it.
inline constexpr std::uint32_t kSimGroup = 301;

// Request ids.
enum SimRequest : std::uint32_t {
    kReqAircraftInRange = 101,  // definition 404 by type within the traffic radius
    kReqStaticCg = 102,         // definition 405 of one object
    kReqReleaseControl = 103,   // AIReleaseControl
    kReqCreateAircraft = 104,   // AICreateNonATCAircraft
    kReqRemoveObject = 105,     // AIRemoveObject
    kReqUserTitle = 106,        // definition 407 of the user aircraft
    kReqUserModel = 107,        // definition 408 of the user aircraft
    kReqUserOnGround = 108,     // definition 409 of the user aircraft, once a second: the second clock
    kReqUserPosition = 109,     // definition 403 of the user aircraft
    kReqFlightPlan = 110,       // AISetAircraftFlightPlan
};

// Creations whose key is at most this are of static aircraft.
inline constexpr AircraftKey kLastStaticCreateKey = 10000;

// The connection; null while there is none. Written by the SimClient thread (and by the one that retires
// it) under g_simConnectMutex; read by other threads under that mutex.
extern platform::simconnect::Handle g_hSimConnect;
// Creations sent and not yet seen, and objects added since their first by-type answer: SimClient thread
// only (reset only after that thread has ended).
extern std::vector<PendingCreate> g_pendingCreates;
extern std::vector<std::uint32_t> g_justAddedIds;
// The user aircraft's object id; objects not above it (unsigned) are never moved, removed or taken for new
// AI aircraft. 2 at start and after a reset.
extern std::atomic<std::uint32_t> g_userObjectId;
// The layer has given up after the third failed request; cleared by gf_initSimQueues.
extern std::atomic<bool> g_simConnectFailed;
extern std::atomic<std::int32_t> g_simRequestFailures;
// The installed simulator's major version found at start (5 or 6).
extern std::atomic<std::int32_t> g_p3dMajor;

// The latest answer to the user-position request. Written by the SimClient thread, read as a whole copy.
UserAircraftData gf_simUserAircraft();
void gf_setSimUserAircraft(const UserAircraftData& data);

// The start of a run, before the SimClient thread starts: stores the major version, reserves the queues and
// clears the failed state.
void gf_initSimQueues(std::int32_t major);
// The restart reset of this layer, once the SimClient thread has ended: pending creations, just-added ids,
// both position buffers (the fill pointer again on the first) and the three queues emptied; the handle
// cleared (the caller has closed the connection), the user's object id 2, the failure count 0, the user
// block zeroed and the count of failed position updates 0.
void gf_resetSimQueues();

// Defines the ids above on a fresh connection (SimClient thread). Results are ignored.
void lf_defineSimData();

// Sends what is queued, in the order queued: positions, client events, creations (each remembered in
// g_pendingCreates with the packet id of its call), removals. On every Frame event inside the SimClient
// thread's dispatch. Does nothing in a frame in which another thread holds the mutex; drops everything
// once the layer has failed. Position updates that the connection refuses are counted, and the count is
// logged (a warning, once the mutex is free) at most once a minute.
void lf_flushSimQueues();
// A created object is the program's from now on: AI control released at once and the object frozen in
// position, altitude and attitude (SimClient thread, inside the dispatch).
void lf_takeOverCreatedAircraft(std::uint32_t objectId);

// Asks for a fresh user block (unless the layer has failed) and returns the previous answer.
UserAircraftData gf_requestUserPosition();
// Asks for the user aircraft's title and then its ATC model.
void gf_requestUserTitleAndModel();
// Counts one failed request; the third and every later one shows "SimConnect request error {}, see
// Log.txt", marks the layer failed and asks for a restart after 10 s. Not with the mutex held.
void gf_simConnectRequestFailed();

}  // namespace orv
