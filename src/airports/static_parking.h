#pragma once
// The static parking of the park airport: how many parked aircraft the airport shows, and which learned
// option (airline, type, callsign, registration) fills which free stand. A search runs in passes, pass i
// offering each free stand the options recorded there i half-hours before now, so the stands get the
// aircraft recorded closest to now first; real options before soft ones. The result is the request list,
// which the creation step takes from its end. Owner thread, but for the callsign collection of the traffic
// reader.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/day_slot.h"
#include "fleet/services.h"

namespace orv {

// One wanted static aircraft.
struct ParkRequest {
    std::int32_t standNumber = 0;
    // How many half-hours before now the option was recorded at the stand (the pass that found it); the
    // creation dates the aircraft's arrival that far back.
    std::int32_t offset = 0;
    std::string airline;
    std::string type;
    std::string callsign;         // may be empty
    std::string coupledCallsign;  // may be empty
    std::string registration;     // may be empty
    // The aircraft is named after the callsign (true) or the coupled callsign (false): true when the option
    // has no coupled callsign or the same aircraft is also recorded at the stand in the next half-hour.
    bool nextHalfHour = false;
};

// The requests of the current plan; a finished calculation leaves them sorted by offset, largest first.
extern std::vector<ParkRequest> g_parkRequests;
// The callsigns RealTraffic reported inside the traffic radius before the calculation: flights that are
// live now are not parked as well.
extern std::set<std::string, std::less<>> g_rtCallsigns;
// The passes at which the latest real and soft searches stopped (0 and -1 at start); the renewal's fit
// window of the static aircraft that stay.
extern std::int32_t g_lastRealPass;
extern std::int32_t g_lastSoftPass;

inline constexpr std::int32_t kRealKind = 1;
inline constexpr std::int32_t kSoftKind = 0;

// The wanted count of static aircraft (max park), from the parking percentage and CUSTOM_MAX_PARK; shown on
// the panel with its percentage (repainted) and returned.
std::int32_t gf_wantedStaticCount();

// Locks the parking controls and starts the traffic reader's collection of callsigns; with showStatus also
// "Calculating static parked aircraft ..." on the status line.
void lf_startStaticParking(bool showStatus);
// Ends the collection and takes its callsigns into g_rtCallsigns.
void lf_takeRealTrafficParkingData();

// The full calculation once the park airport's stands are loaded.
void gf_calculateStaticParking();

// The real search, then the soft one when PARK_SOFT or PARK_FAKE is on, appending requests until the list
// holds wanted - present.
void lf_findParkPositions(DaySlot now, std::int32_t wanted, std::int32_t present);
// The passes of one kind until `wanted` stands are selected (true: the last pass's finds are left in
// `last`) or MAX_FIT is reached (false: every find is in the list).
bool lf_searchStandsUntilEnough(DaySlot now, std::int32_t kind, std::int32_t wanted,
                                std::vector<ParkRequest>& last);
// One pass over all stands: the half-hour `pass` half-hours before now. Appends its finds to `found`.
void lf_searchStands(DaySlot now, std::int32_t kind, std::int32_t pass, std::vector<ParkRequest>& found);
// With RANDOM shuffles the requests, then drops `count` of them from the end.
void lf_shuffleAndTrim(std::int64_t count, std::vector<ParkRequest>& requests);
// Drops `count` requests from the end of g_parkRequests.
void lf_popParkRequests(std::int64_t count);
// Blocks the reserved stand and the stand under the user aircraft for static aircraft.
void lf_blockReservedAndUserStand();
// Logs the day and half-hour of now and returns its stamp.
DaySlot lf_logCurrentDay();
// The first request in [first, last) whose callsign is the option's callsign or coupled callsign, or whose
// registration is the option's; an empty text equals nothing here. `last` when none.
std::vector<ParkRequest>::const_iterator lf_findBySameNames(std::vector<ParkRequest>::const_iterator first,
                                                            std::vector<ParkRequest>::const_iterator last,
                                                            const StandOption& option);

// `offset` half-hours before the stamp (0..47), Monday going back to Sunday.
DaySlot lf_stampBefore(DaySlot stamp, std::int32_t offset);

// The plan forgotten: requests, callsigns, stayers, search progress (the airports' reset).
void lf_resetStaticParking();

}  // namespace orv
