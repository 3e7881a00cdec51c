#pragma once
// Live and static aircraft sharing the stands of the park airport: how many of each are parked and for how
// long on average, which parked live aircraft stay through a renewal, the max-park limit, the static twin
// of a live aircraft, the reserved stand, and the removal of every static aircraft. Owner thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/day_slot.h"
#include "fleet/services.h"

namespace orv {

// A parked live aircraft that stays through a renewal.
struct LiveStayer {
    std::string callsign;
    std::int32_t standNumber = 0;
    std::int32_t minutes = 0;  // since its latest report at the stand; 0 while it is still reported there
};

// Sorted by minutes, fewest first: the last one is parked longest without reports.
extern std::vector<LiveStayer> g_liveStayers;

// Half-hours parked from the arrival to now, in week order: from Sunday to Monday the week wraps; an
// arrival later than now gives 0.
std::int32_t lf_parkedHalfHours(DaySlot arrival, DaySlot now);
// Half-hours since the arrival, counted back from now over at most a week (0..335): the order of arrivals,
// latest first, for sorting. Unlike the pairwise week order this is an order of all arrivals at once.
std::int32_t lf_halfHoursSince(DaySlot arrival, DaySlot now);

// The live aircraft parked in the simulator (phase 6, state 2); with updatePanel also their average fit on
// the panel (repainted when it changed).
std::int32_t gf_countParkedLive(bool updatePanel);
// The static aircraft in the simulator (states 2 and 4); with updatePanel and WEEK off also their average
// fit.
std::int32_t gf_countParkedStatic(bool updatePanel);
// The count predicates: whether the aircraft counts, adding its parked half-hours to `halfHours` when the
// panel is to be updated.
bool lf_addLiveParkedHalfHours(const LiveAircraft& aircraft, bool updatePanel, std::int64_t& halfHours);
bool lf_addStaticParkedHalfHours(const StaticAircraft& aircraft, bool updatePanel, std::int64_t& halfHours);

// Removes the first static aircraft in the simulator named after the live aircraft (its callsign and "*",
// or its registration), once the live aircraft is on the ground in the simulator.
void gf_removeStaticTwinOfLive(LiveAircraft& aircraft);

// Fills g_liveStayers with the parked live aircraft that stay, removing those whose reports at the stand
// stopped more than 90 minutes ago (180 for a Heavy), unless INITIAL_LOAD_ONLY is on.
void lf_collectLiveStayers();

// When a live aircraft parks (extra 0) or is placed parked (extra 1) and more aircraft are parked than max
// park: removes the live aircraft parked longest without reports, and, when static aircraft make the count
// too high, the static aircraft that arrived earliest.
void gf_enforceMaxPark(std::uint8_t extra);
// Removes the live aircraft when its key is the one given and it is in the simulator; true when it was.
bool lf_removeMaxParkExceeded(AircraftKey key, LiveAircraft& aircraft);
// Removes `count` parked live aircraft, those whose latest report at the stand is oldest first.
void lf_removeLongestParkedLive(std::int64_t count);

// Removes the static aircraft, else the live aircraft, parked on the reserved stand.
void gf_clearReservedStand();
// Removes every static aircraft from the simulator; a queued creation is cancelled, or, when it is on its
// way to the simulator already, the aircraft is removed as soon as it is created.
void gf_removeAllStatic();

}  // namespace orv
