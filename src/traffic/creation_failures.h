#pragma once
// The liveries the simulator refuses and the aircraft for which no livery was found: the status line of a
// refusal, the user error once too many titles were refused, and the log of the unmatched aircraft.
// Main-loop thread (and the exit once the main loop has ended).
#include "fleet/aircraft_records.h"

namespace orv {

// The simulator refused to create the aircraft: the status line (logged) names its callsign and livery, the
// title is never offered again and its type and airline join the creation-failure list. At the twentieth
// refusal of the process, and at every one after it, throws UserErrorException 81 after logging it.
void gf_reportCreationFailure(const AircraftSpec& aircraft);

// With LOG on, the aircraft without a livery, one line each after a heading; nothing when there are none.
void gf_logUnmatched();

}  // namespace orv
