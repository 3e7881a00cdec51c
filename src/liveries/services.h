#pragma once
// What the other subsystems use of this one.
#include <atomic>

#include "liveries/aircraft_dbase.h"
#include "liveries/aircraft_types.h"
#include "liveries/title_store.h"

namespace orv {

// The scanned liveries have been turned into the livery index in this process; a later start-up then
// skips that work. Cleared when a rescan is asked for before a restart.
extern std::atomic<bool> g_liveriesProcessed;

// The livery state back to program start (tests): no scanned liveries, no index or maps, no registration
// codes, special liveries or titles not to use, empty scan report lists and seen titles, g_liveriesProcessed
// cleared. The aircraft data base, read once per process, and the title store, whose views may still be
// held, stay. A restart calls nothing here: the processed liveries last for the whole run.
void gf_resetLiveries();

// Placeholder of the livery processing (g_scannedLiveries into the index and maps): does nothing yet.
void lf_processScannedLiveries();

}  // namespace orv
