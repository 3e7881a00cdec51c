#pragma once
// The static aircraft of the park airport: one creation from the last park request every 50 engine ticks,
// and the renewal every 20 minutes, which decides which parked live and static aircraft stay, which static
// ones go or come back under their second callsign, searches what is missing and trims it all to the wanted
// count. Owner thread.
#include <cstdint>
#include <string>
#include <vector>

#include "airports/static_parking.h"
#include "core/day_slot.h"
#include "fleet/services.h"

namespace orv {

// A static aircraft that stays through a renewal.
struct StaticStayer {
    std::string callsign;    // ends in "*"
    std::string coupledCs1;  // the callsign of the option it was made from
    std::string coupledCs2;  // that option's coupled callsign
    std::string registration;
    std::string airline;
    std::string type;
    DaySlot arrival;
    std::int32_t standNumber = 0;
    bool replace = false;  // to be made again under coupledCs2 in the next half-hour
};

// A static aircraft the renewal removes.
struct StaticToRemove {
    std::string callsign;
    std::int32_t standNumber = 0;
};

extern std::vector<StaticStayer> g_staticStayers;
extern std::vector<StaticToRemove> g_staticsToRemove;

// One creation: the last park request becomes a static aircraft with its livery, whose creation joins the
// static creation queue, unless a live aircraft stands on or next to its stand.
void gf_createNextStatic();

// The renewal of the static parking at the half-hour of now, without the callsigns RealTraffic reported
// since its first step.
void gf_adjustStaticParking();

// Whether the static aircraft stays (g_staticStayers) or goes (g_staticsToRemove); a request it settles
// with is taken out of `requests`.
void lf_checkStaticStayer(std::vector<ParkRequest>& requests, const StaticAircraft& aircraft, DaySlot now);
// The neighbour rule of lf_checkStaticStayer for one neighbour stand: true when a request there clashes
// with the aircraft and so decides; `stays` tells how.
bool lf_requestOnAdjacentStand(const StaticAircraft& aircraft, double halfSpanNm,
                               std::vector<ParkRequest>& requests, std::int32_t neighbour, DaySlot now,
                               bool& stays);
// Sets the replace flag of the stayers named after an option whose aircraft leaves in the next half-hour.
void lf_flagCoupledStayers(DaySlot now);
// The option test of lf_flagCoupledStayers; true when the option decides the stayer's flag.
bool lf_isCoupledStayer(StaticStayer& stayer, DaySlot now, const std::string& name, const Stand& stand,
                        const StandOption& option);

// The key of the next static aircraft: 1..9999, again from 1 after 9999, passing over a key that a static
// aircraft still holds. The counter runs for the life of the program.
AircraftKey lf_nextStaticKey();
// Sets the counter (tests).
void gf_setStaticKeyCounterForTests(AircraftKey latest);

}  // namespace orv
