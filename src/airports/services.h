#pragma once
// What the other subsystems use of this one.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "airports/airport_list.h"
#include "airports/learned_file.h"
#include "airports/live_and_static.h"
#include "airports/park_airport_list.h"
#include "airports/park_airport_selection.h"
#include "airports/park_airport_state.h"
#include "airports/stand_learning.h"
#include "airports/stand_lookup.h"
#include "airports/static_parking.h"
#include "airports/static_renewal.h"
#include "core/day_slot.h"
#include "core/geodesy.h"
#include "core/panel_values.h"

namespace orv {

// The number of airport files the last airports scan put into the TBLO folder.
extern std::atomic<std::int32_t> g_tbloCount;

// The park airport forgotten: its state and flags, its stands, the park-airport list and the reserved stand,
// and the airports scan's log lines and found flag (the restart's reset, and tests). The airport list stays:
// it is read once per process. Owner thread.
void gf_resetAirports();

// ---- What the start-up, the main loop and the exit call. Owner thread. ----

// Reads the airport list "airports_p3d.xml" once per process; true when it is not empty. UserErrorException
// 87 or 88.
bool gf_readAirports();
// Scans the simulator's scenery for airports (reads g_stockSceneryPath), writes the airport and link files,
// the scan log and the TBLO folder, and switches SCAN_AIRPORTS off, saved, when it ends. UserErrorException
// 42, 49 or 5; other exceptions of the file system pass through, SCAN_AIRPORTS then staying set.
void gf_scanAirports();
// The automatic traffic radius from the user aircraft's situation: 10 nm on the ground, 100 nm above
// AUTO_RANGE_ABOVE_HEIGHT, 40 nm above AIRPORT_HEIGHT, else from the distance to the first park airport
// (10 nm within 7 nm, then that distance + 3, 40 nm from 37 nm on). LATERAL_RANGE shows it (not saved);
// g_autoRangeTen tells whether AUTO_RANGE is on at 10 nm. Owner thread.
void gf_autoRange();

}  // namespace orv
