#pragma once
// What the files of the engine's life cycle (spawn, intake, tick, creation) share. Private to the engine;
// main-loop thread.
#include <cstddef>
#include <cstdint>

#include "fleet/live_aircraft.h"

namespace orv {

// A record placed but never in the simulator (its creation queued or unconfirmed) lets go of the stand it
// was placed at before it is erased or dropped.
void lf_releaseStandOfUnsent(const StaticAircraft& aircraft);
// A creation handed to the simulator and not confirmed within kCreationTimeoutTicks is given up: the
// record is dropped (an object that still comes is then removed).
void lf_giveUpUnconfirmedCreation(LiveAircraft& aircraft);
// The static parking's side of a creation tick and of a live aircraft parked in the simulator.
void lf_prepareNextStatic();
void lf_dropParkRequestsOfStand(std::int32_t standNumber);

// The limit line of the report intake is written at once again (the reset).
void lf_resetReportIntakeLog();
// Room for this many messages in the drain's own batch (the reservation).
void lf_reserveMessageBatch(std::size_t count);

// The live aircraft in the simulator and those whose creation is under way, as MAX_LIVE counts them.
std::int32_t lf_countShownLive();

}  // namespace orv
