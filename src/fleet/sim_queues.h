#pragma once
// Commands for the simulator, queued by the main-loop, UI and exit threads and sent by the SimClient thread
// on the next simulator frame (the simulator link's frame flush), and the records that travel between those
// threads.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/aircraft_records.h"
#include "platform/simconnect/simconnect.h"

namespace orv {

// Client events, with the simulator event each is mapped to.
enum SimEvent : std::int32_t {
    kBeaconLightsSet = 207,     // "BEACON_LIGHTS_SET"
    kNavLightsSet = 208,        // "NAV_LIGHTS_SET"
    kTaxiLightsSet = 209,       // "TAXI_LIGHTS_SET"
    kStrobesSet = 210,          // "STROBES_SET"
    kLandingLightsSet = 211,    // "LANDING_LIGHTS_SET"
    kCabinLightsSet = 212,      // "CABIN_LIGHTS_SET"
    kLogoLightsSet = 213,       // "LOGO_LIGHTS_SET"
    kAllLightsToggle = 214,     // "ALL_LIGHTS_TOGGLE"
    kFreezeLatLonSet = 215,     // "FREEZE_LATITUDE_LONGITUDE_SET"
    kFreezeAltitudeSet = 216,   // "FREEZE_ALTITUDE_SET"
    kFreezeAttitudeSet = 217,   // "FREEZE_ATTITUDE_SET"
    kFlapsSet = 218,            // "FLAPS_SET"
    kSpoilersSet = 219,         // "SPOILERS_SET"
    kGearSet = 220,             // "GEAR_SET"
    kEngineAutoStart = 221,     // "ENGINE_AUTO_START"
    kEngineAutoShutdown = 222,  // "ENGINE_AUTO_SHUTDOWN"
    kThrottleSet = 223,         // "THROTTLE_SET"
};

struct EventCommand {
    std::uint32_t objectId = 0;
    std::int32_t eventId = 0;
    std::uint32_t data = 0;
};

// 1 on, 0 off.
struct LightSet {
    std::int32_t nav = 0;
    std::int32_t beacon = 0;
    std::int32_t landing = 0;
    std::int32_t taxi = 0;
    std::int32_t strobes = 0;
    std::int32_t logo = 0;
    std::int32_t cabin = 0;
};

// The initial position of a new AI object (degrees, feet, knots), as the simulator link takes it.
using InitPosition = platform::simconnect::InitPosition;

// One AI creation waiting to be sent.
struct CreateRequest {
    InitPosition initPosition;
    std::string callsign;          // sent as the tail number; the object reports it back as its ATC id
    std::string_view liveryTitle;  // a view of the livery index's title
    AircraftKey key = 0;
};

// A creation sent and not yet seen in the simulator.
struct PendingCreate {
    std::uint32_t sendId = 0;  // packet id of the creation call; 0 when it could not be had
    AircraftKey key = 0;
    std::string callsign;
};

// One aircraft's position for one frame. The eight doubles are the block of the position definition and
// go to the simulator as they lie in memory.
struct PositionUpdate {
    double lat = 0.0;  // degrees
    double lon = 0.0;
    double pitch = 0.0;  // radians
    double bank = 0.0;
    double heading = 0.0;
    double altitude = 0.0;       // feet
    double verticalSpeed = 0.0;  // feet per second
    double trueAirspeed = 0.0;   // knots
    std::uint32_t objectId = 0;
};
inline constexpr std::uint32_t kPositionBlockSize = 64;
static_assert(offsetof(PositionUpdate, objectId) == kPositionBlockSize);

// Guards the connection handle (g_hSimConnect of the simulator link), the three command queues below, the
// exchange of the position buffers and every SimConnect call made outside the SimClient thread's own
// dispatch. Taken after the engine-message mutex, never before it; no window operation and no exit request is
// made while it is held.
extern std::mutex g_simConnectMutex;
// Client events, creations and removals in the order queued; under g_simConnectMutex.
extern std::vector<EventCommand> g_simEvents;
extern std::vector<CreateRequest> g_simCreates;
extern std::vector<std::uint32_t> g_simRemovals;

// The two position buffers: the engine fills the one g_simPositionFill points at without the mutex, the
// frame flush sends the other; the pointers are exchanged under the mutex (gf_swapPositionBuffers).
extern std::array<std::vector<PositionUpdate>, 2> g_simPositionBuffers;
extern std::vector<PositionUpdate>* g_simPositionFill;
extern std::vector<PositionUpdate>* g_simPositionSend;

// Appends one entry under the mutex (waiting for it).
void gf_queueEvent(std::uint32_t objectId, std::int32_t eventId, std::uint32_t data);
void gf_queueCreateAircraft(CreateRequest request);
void gf_queueRemoveAircraft(std::uint32_t objectId);
// Under one hold of the mutex: NAV, BEACON, LANDING, TAXI, STROBES, LOGO and CABIN, in that order.
void gf_setLights(std::uint32_t objectId, const LightSet& lights);
// One NAV_LIGHTS_SET or CABIN_LIGHTS_SET.
void gf_setNavLights(std::uint32_t objectId, std::uint32_t value);
void gf_setCabinLights(std::uint32_t objectId, std::uint32_t value);

// The end of an engine tick: the filled buffer becomes the one to send and the new fill buffer is emptied
// (what the flush had not sent yet is dropped). When the mutex is busy and the frame rate is at most 50,
// the fill buffer is emptied instead, without waiting; above 50 it waits. True when exchanged.
bool gf_swapPositionBuffers();
// Both buffers emptied under the mutex (a spell without a running flight begins).
void gf_clearPositionBuffers();

// The simulator's frame rate, sampled on every 30th frame by the SimClient thread.
extern std::atomic<float> g_frameRate;

// Every queue and both position buffers emptied, the fill buffer again the first (the restart's reset,
// once the SimClient thread has ended).
void gf_clearSimQueues();

}  // namespace orv
