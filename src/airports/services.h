#pragma once
// What the other subsystems use of this one.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "airports/airport_list.h"
#include "airports/learned_file.h"
#include "airports/park_airport_list.h"
#include "airports/park_airport_state.h"
#include "airports/stand_learning.h"
#include "airports/stand_lookup.h"
#include "core/day_slot.h"
#include "core/geodesy.h"
#include "core/panel_values.h"

namespace orv {

// Puts the airport first in the park-airport list (a new entry with that position when it is not listed)
// and writes the list file. Owner thread.
void gf_moveParkAirportToFront(const std::string& code, const GeoPosition& position);

// The number of live aircraft parked in the simulator; with updatePanel also the panel's average fit of
// them (repainting the park strip when it changed). Owner thread.
std::int32_t gf_countParkedLive(bool updatePanel);
// The same for the static aircraft in the simulator.
std::int32_t gf_countParkedStatic(bool updatePanel);

// The number of airport files the last airports scan put into the TBLO folder.
extern std::atomic<std::int32_t> g_tbloCount;

// The park airport forgotten: its state and flags, its stands, the park-airport list and the reserved stand
// (the restart's reset, and tests). The airport list stays: it is read once per process. Owner thread.
void gf_resetAirports();

// ---- What the start-up, the main loop and the exit call. Owner thread. ----

// Reads the airport list "airports_p3d.xml" once per process; true when it is not empty. UserErrorException
// 87 or 88.
bool gf_readAirports();
// Scans the simulator's scenery for airports (reads g_stockSceneryPath) and switches SCAN_AIRPORTS off,
// saved, when it ends. UserErrorException 42 or 49.
void gf_scanAirports();
// Reads "my_park_airports.txt" into g_parkAirports; true when it was read.
bool lf_readMyParkAirports();
// Reads the park-airport list again; with `apply`, takes over a changed reserved stand of the park
// airport. `text` gets what the status line is to say. True when the list was read.
bool gf_rereadParkAirports(bool apply, std::string& text);
// The park-airport step of the main loop: selection, loading of the stands, distances. `first` only for
// the main loop's first call.
void gf_parkAirportTick(bool first);
// The renewal of the static parking at the current weekday and half-hour, leaving out the callsigns the
// traffic reader collected.
void gf_adjustStaticParking();
// Leaves the park airport: its requests cleared, its static aircraft removed, its learned file saved.
void gf_leaveParkAirport();
// Removes every static aircraft from the simulator (queued creations are cancelled).
void gf_removeAllStatic();
// Removes the aircraft that stands on the reserved stand.
void gf_clearReservedStand();
// Removes the static aircraft that duplicates the live aircraft on the ground.
void gf_removeStaticTwinOfLive(LiveAircraft& aircraft);
// Copies the coupled callsigns of a learned option that matches the aircraft around the half-hour.
void lf_searchForCoupledCsAroundThisTime(DaySlot now, LiveAircraft& aircraft);

// The automatic traffic radius from the user aircraft's situation: 10 nm on the ground, 100 nm above
// AUTO_RANGE_ABOVE_HEIGHT, 40 nm above AIRPORT_HEIGHT, else from the distance to the first park airport
// (10 nm within 7 nm, then that distance + 3, 40 nm from 37 nm on). LATERAL_RANGE shows it (not saved);
// g_autoRangeTen tells whether AUTO_RANGE is on at 10 nm. Owner thread.
void gf_autoRange();

}  // namespace orv
