#pragma once
// What the other subsystems use of this one.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "airports/park_airport_list.h"
#include "airports/park_airport_state.h"
#include "airports/stand_learning.h"
#include "airports/stand_lookup.h"
#include "core/geodesy.h"
#include "core/panel_values.h"

namespace orv {

// An entry of the airport list.
struct Airport {
    std::string code;  // ICAO
    std::string iata;  // may be empty
    GeoPosition position;
    double altitudeFt = 0.0;

    // The code ("?" when it is empty), followed by " (<IATA>)" when the IATA code is set.
    static std::string displayName(const Airport& airport);
};

// The entry of the airport list with exactly that code. Owner thread.
std::optional<Airport> gf_findAirport(const std::string& code);
// Puts the airport first in the park-airport list (a new entry with that position when it is not listed)
// and writes the list file. Owner thread.
void gf_moveParkAirportToFront(const std::string& code, const GeoPosition& position);

// The number of live aircraft parked in the simulator; with updatePanel also the panel's average fit of
// them (repainting the park strip when it changed). Owner thread.
std::int32_t gf_countParkedLive(bool updatePanel);
// The same for the static aircraft in the simulator.
std::int32_t gf_countParkedStatic(bool updatePanel);

// A parking setting changed: the park airport's learned file is saved with the current parking settings at
// its next save.
extern std::atomic<bool> g_parkParametersChanged;
// The name of the reserved stand of the park airport (the user's stand); empty when none.
extern SharedText g_reservedStand;
// The RT_traffic_week value of the park airport's file.
extern std::atomic<std::int32_t> g_parkAirportTrafficWeek;
// The number of airport files the last airports scan put into the TBLO folder.
extern std::atomic<std::int32_t> g_tbloCount;

// The park airport forgotten: its state, its flags, the park-airport list and the reserved stand (the
// restart's reset, and tests). Owner thread.
void gf_resetAirports();

}  // namespace orv
