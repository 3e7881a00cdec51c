#pragma once
// Commands for the simulator, queued by the main-loop and UI threads and sent by the SimClient thread on
// the next simulator frame.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/simconnect/simconnect.h"
#include "traffic/aircraft_records.h"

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

// Guards the connection and the command queues. Taken after the engine-message mutex, never before it.
extern std::mutex g_simConnectMutex;
// Client events in the order queued; under g_simConnectMutex.
extern std::vector<EventCommand> g_simEvents;

// Appends one event under the mutex.
void gf_queueEvent(std::uint32_t objectId, std::int32_t eventId, std::uint32_t data);
// Under one hold of the mutex: NAV, BEACON, LANDING, TAXI, STROBES, LOGO and CABIN, in that order.
void gf_setLights(std::uint32_t objectId, const LightSet& lights);

}  // namespace orv
