/*
 * Holds the shared user aircraft state; each reference is a second name for the variable above it,
 * so the reset clears both.
 */
#include "fleet/user_aircraft.h"

namespace orv {

UserAircraftData g_userAircraft;
std::atomic<bool> g_userOnGround{false};
std::atomic<bool> g_userOnGroundKnown{false};
std::atomic<bool>& g_userStateKnown = g_userOnGroundKnown;
std::string g_lastUserStand;
std::string& g_userStand = g_lastUserStand;

void gf_resetUserAircraft() {
    g_userAircraft = {};
    g_userOnGround = false;
    g_userOnGroundKnown = false;
    g_lastUserStand.clear();
}

}  // namespace orv
