#pragma once
// What the other subsystems use of this one.
#include <atomic>

#include "liveries/aircraft_dbase.h"
#include "liveries/aircraft_types.h"
#include "liveries/failed_titles.h"
#include "liveries/title_store.h"

namespace orv {

// The scanned liveries have been turned into the livery index in this process; a later start-up then
// skips that work. Cleared when a rescan is asked for before a restart.
extern std::atomic<bool> g_liveriesProcessed;

// The livery state back to program start (tests): no scanned liveries, no index or maps, no registration
// codes, special liveries or titles not to use, g_liveriesProcessed cleared. The aircraft data base, read
// once per process, and the title store, whose views may still be held, stay. A restart calls nothing here:
// the processed liveries last for the whole run.
void gf_resetLiveries();

// ---- What the start-up, the run, the main loop and the exit call. Owner thread. ----

// Rescans the installed liveries (and switches SCAN_LIVERIES off, saved, after a successful scan), or
// reads the livery cache file; then builds the livery index once per process. UserErrorException 43 or 48.
void gf_liveriesScan(bool rescan);
// Reserves the livery matcher's lists once per process.
void gf_reserveMatchingVectors();
// Writes the livery-matching summary to the log.
void gf_logMatchingSummary();

}  // namespace orv
