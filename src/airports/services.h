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
#include "airports/stand_lookup.h"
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

}  // namespace orv
