// Until the container reservation, the flight plans, the livery cache, the ghosts and the collision rules
// are built, the run, the main loop and the exit call these, which change nothing.
#include "traffic/services.h"

namespace orv {

// Will give every traffic container its reserved room, once per process.
void gf_reserveTrafficContainers() {}

// Will set the flight-plan folder below the application-data folder and create it.
bool gf_createFlightPlanFolder() {
    return true;
}

// Will remove the flight-plan folder with everything in it.
bool gf_removeFlightPlanFolder() {
    return true;
}

// Will log "No match found for: " and the unmatched aircraft when LOG is on.
void gf_logUnmatched() {}

// Will empty the livery cache of the live keys.
void gf_clearLiveryCache() {}

// Will empty the ghost list.
void gf_clearGhosts() {}

// Will compare registrations and callsigns of the live aircraft and the static one.
bool gf_isReplacedByLive(const LiveAircraft& /*live*/, std::string_view /*shortCallsign*/, bool /*onGround*/,
                         const StaticAircraft& /*candidate*/) {
    return false;
}

// Will remove a live aircraft too close to the user aircraft on the ground.
void gf_avoidUserOnGround() {}

// Will remove the live aircraft when it comes too close to the user aircraft in the air.
bool gf_avoidUserInAir(LiveAircraft& /*aircraft*/) {
    return false;
}

// Will remove the static aircraft when it stands in the taxiing aircraft's way.
bool gf_removeStaticInMyWay(LiveAircraft& /*aircraft*/, StaticAircraft& /*candidate*/) {
    return false;
}

}  // namespace orv
