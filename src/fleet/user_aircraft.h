#pragma once
// The user aircraft as the traffic engine and the airports see it. The SimClient thread writes the atomics;
// g_userAircraft and g_userStand belong to the main-loop thread.
#include <atomic>
#include <cstdint>
#include <string>

namespace orv {

// The user aircraft as the simulator reports it, in the order of its data definition.
struct UserAircraftData {
    double lat = 0.0;  // degrees
    double lon = 0.0;
    double pitch = 0.0;  // radians
    double bank = 0.0;
    double heading = 0.0;
    double altitude = 0.0;        // feet
    double altAboveGround = 0.0;  // feet
    double groundSpeed = 0.0;     // knots
    std::int64_t zuluTime = 0;    // seconds of the day
    std::int64_t zuluDayOfYear = 0;
    std::int64_t zuluYear = 0;
    std::int64_t lightStates = 0;  // bit mask
};

// The engine's copy of the user aircraft block, refreshed from the simulator link every 100 ticks (and by
// the run while it waits for the user position).
extern UserAircraftData g_userAircraft;

// The user aircraft is on the ground, as the latest on-ground answer with a set position said.
extern std::atomic<bool> g_userOnGround;
// An on-ground answer has come while the user position lay outside the no-flight box.
extern std::atomic<bool> g_userOnGroundKnown;
// The same value under the name the airports use.
extern std::atomic<bool>& g_userStateKnown;
// The stand under the user aircraft as the panel shows it; empty when it stands at none. Owner thread.
extern std::string g_lastUserStand;
extern std::string& g_userStand;

// All of the above back to their start values (the restart's reset, tests).
void gf_resetUserAircraft();

}  // namespace orv
