#pragma once
// What the other subsystems use of this one.
#include <atomic>

#include "liveries/aircraft_dbase.h"
#include "liveries/aircraft_types.h"
#include "liveries/failed_titles.h"

namespace orv {

// The scanned liveries have been turned into the livery index in this process; a later start-up then
// skips that work. Cleared when a rescan is asked for before a restart.
extern std::atomic<bool> g_liveriesProcessed;

}  // namespace orv
