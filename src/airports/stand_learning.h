#pragma once
// What the park airport learns from the live aircraft that use its stands: real options when an aircraft
// is seen parked at a stand, soft options for one seen departing or vanishing near the airport without a
// stand, the half-hours between two learnings of one aircraft filled in, and the coupled callsigns of a
// new live aircraft taken from what was learned. Owner thread.
#include <cstdint>

#include "core/day_slot.h"
#include "fleet/services.h"

namespace orv {

// Real learning of the aircraft at the stand for the stamp's weekday and half-hour; `gapFill` fills the
// half-hours since its last learning at the stand (up to 5), `forgetKey` forgets that learning afterwards.
// True when a learning step was counted.
bool lf_addRealOption(std::int32_t standNumber, const StaticAircraft& aircraft, bool gapFill, DaySlot stamp,
                      bool forgetKey);
// Soft learning, the same for a soft option; the aircraft's key is never forgotten.
bool lf_addSoftOption(std::int32_t standNumber, const StaticAircraft& aircraft, bool gapFill, DaySlot stamp);
// The i - 1 half-hours before the stamp marked in the option of the ordinal, then the stamp itself.
void lf_fillGapSameDay(DaySlot stamp, const StaticAircraft& aircraft, std::int32_t gap,
                       std::int32_t standNumber, std::int32_t ordinal);
// The half-hours before the stamp: those of the previous day in the previous option, those of the stamp's
// day in the new one.
void lf_fillGapAcrossMidnight(DaySlot stamp, const StaticAircraft& aircraft, std::int32_t gap,
                              std::int32_t newOrdinal, std::int32_t standNumber,
                              std::int32_t previousOrdinal);
// Whether soft learning may learn for the aircraft now (not within the two half-hours after its last
// learning, unless forced); records the stamp's slot when it may.
bool lf_checkLearnInterval(DaySlot stamp, AircraftKey key, bool forced);
// Soft learning for a live aircraft that departs (`onGround`) or vanishes near the park airport.
void lf_learnDepartureStand(const LiveAircraft& aircraft, bool onGround);
// The aircraft's two coupled callsigns from the first learned option of its airline and callsign around the
// stamp's half-hour.
void lf_searchForCoupledCsAroundThisTime(DaySlot stamp, LiveAircraft& aircraft);
// The option test of lf_searchForCoupledCsAroundThisTime.
bool lf_coupledOptionMatches(const StandOption& option, DaySlot stamp, std::int32_t firstSlot,
                             std::int32_t lastSlot, const std::string& airline, const std::string& callsign);

}  // namespace orv
