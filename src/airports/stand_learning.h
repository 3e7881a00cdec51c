#pragma once
// What the park airport learns from the live aircraft that use its stands. Owner thread.
#include <atomic>
#include <cstdint>

#include "core/day_slot.h"
#include "fleet/services.h"

namespace orv {

// Learns a real stand option of the aircraft (airline, type, registration, callsign) at the stand for the
// weekday and half-hour of the stamp; true when something was learned.
bool lf_addRealOption(std::int32_t standNumber, const StaticAircraft& aircraft, bool inferred,
                      DaySlot arrival, bool soft);
// Learns a soft stand option for the stand that a departing or vanishing live aircraft used.
void lf_learnDepartureStand(const LiveAircraft& aircraft, bool departing);

}  // namespace orv
